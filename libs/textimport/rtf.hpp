#pragma once
// The RTF reader: the text of a Rich Text Format file, its paragraph breaks, a set of special
// characters, and five character properties (size, bold, italic, underline, strikethrough), as one
// story in "[Basic Paragraph]" and "[None]". Fonts, colours, style sheets, paragraph formatting,
// fields and pictures are not read; the groups that hold them are skipped, pictures with one warning.
// Tables come as text: their cells apart by tabs, each row a paragraph. Footnotes come as footnotes
// of their text where their references stand (a footnote inside one stays text of the outer note).
//
// The bytes are read as UTF-8 (bad sequences become U+FFFD); the code page the file declares counts
// only for its \'hh escapes, which are read as Windows-1252.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "textimport/import.hpp"

namespace qv::textimport::rtf {

// Reads the whole file. Unreadable "not an RTF file" unless the bytes begin, after white space, with
// "{\rtf"; Unreadable too when groups nest deeper than kMaxDepth. Anything else is tolerated.
std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes);

// The deepest groups may nest; real files stay far below it.
inline constexpr std::size_t kMaxDepth = 1000;

inline constexpr std::string_view kPictureWarning = "Pictures in the RTF file were not imported.";
inline constexpr std::string_view kTablesWarning =
    "Tables in the RTF file were placed as text: a tab between cells, a paragraph per row.";
inline constexpr std::string_view kColoursWarning = "Text colours and highlighting in the RTF file were not imported.";
inline constexpr std::string_view kLinksWarning =
    "Hyperlinks in the RTF file were not imported: their text is kept without the link.";

}  // namespace qv::textimport::rtf
