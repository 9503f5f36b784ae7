#pragma once
// Making the writer's output fit for CMYK print and PDF/X-4: transparency groups blended in
// DeviceCMYK, the PDF/X-4 output intent, and the PDF/X-4 check of a written file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::pdf::pdfx {

// Rewrites, in place and without moving a byte, the transparency group dictionaries the writer gives
// DeviceRGB so that they blend in DeviceCMYK (dropping the optional /Type/Group to make room). Only
// the dictionaries of the objects the cross-reference table lists are searched, never stream data.
// Gives how many were rewritten; 0, with nothing changed, for a file of another shape.
std::size_t cmyk_group_spaces(std::vector<std::uint8_t>& bytes);

// The file with a PDF/X-4 output intent added by an incremental update; none when it cannot be
// added (the caller keeps the file and warns). Not written yet: gives none.
std::optional<std::vector<std::uint8_t>> make_pdfx4(const std::vector<std::uint8_t>& bytes, std::string_view title);
// The PDF/X-4 problems of a written file, one text each.
std::vector<std::string> check_pdfx4(const std::vector<std::uint8_t>& bytes);

// A PDF literal string: the text in parentheses with "(", ")" and backslash escaped, every other
// byte as it is.
std::string lit(std::string_view text);

}  // namespace qv::pdf::pdfx
