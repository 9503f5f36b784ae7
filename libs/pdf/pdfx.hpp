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

// The file with one incremental update appended: the generic CMYK output profile, a PDF/X output
// intent naming it, the catalog's /OutputIntents, the document information and the XMP packet marked
// PDF/X-4 and untrapped. The information dictionary gets `title` only when the file has none. None,
// and nothing of the update, when the file is not of the writer's shape (no trailer, catalog or
// information dictionary where the trailer says, a dictionary without ">>", a metadata stream that is
// compressed or lacks "stream", "endstream" or /Length) or the profile could not be made.
std::optional<std::vector<std::uint8_t>> make_pdfx4(const std::vector<std::uint8_t>& bytes, std::string_view title);

// What keeps a written file from being PDF/X-4, one text each: the quick tests on the bytes first
// (version, output intent, identification, interpolation, encryption, trim boxes, Type 3 fonts), then
// the device RGB the colour scan found. Never fails; the file is not changed.
std::vector<std::string> check_pdfx4(const std::vector<std::uint8_t>& bytes);

// The colour scan alone: device RGB that a CMYK output intent leaves uncharacterised, one text per
// kind with the pages it is on. Empty without a PDF/X output intent whose profile is CMYK; one finding
// when the file cannot be read.
std::vector<std::string> device_rgb(const std::vector<std::uint8_t>& bytes);

// A PDF string for an update's dictionary: ASCII text in parentheses with "(", ")" and backslash
// escaped and every other byte as it is; text with any other character as UTF-16BE in hex, as readers
// take PDF text strings.
std::string lit(std::string_view text);

}  // namespace qv::pdf::pdfx
