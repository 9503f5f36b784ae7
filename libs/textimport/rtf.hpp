#pragma once
// The RTF reader: the text of a Rich Text Format file, its paragraph breaks, a set of special
// characters, five character properties (size, bold, italic, underline, strikethrough), small
// capitals and the font family the font table names for a run that gives one (\f; the font of its
// East Asian text from \dbch's \af), the paragraphs' alignment, indents, spaces before and after,
// line spacing and direction, and the style sheet's paragraph and character styles (\s, \cs, with
// their parents), returned as the Word reader returns its styles. Tables come as tables: cells at
// the grid columns their edges give (\cellx), keeping their paragraphs' and runs' formatting, merged
// across (\clmgf, \clmrg, or a cell wider than those below it) and down (\clvmgf, \clvmrg), with their
// header rows (\trhdr), column widths, borders and insets; a table inside a cell stays text of its
// cell. Footnotes come as footnotes of their text where their references stand (a footnote inside
// one stays text of the outer note; one in a table cell is left out). Colours, table styles, fields
// and pictures are not read; the groups that hold them are skipped, and what a user would miss is
// named in the warnings.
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
// Distinct formats kept, of runs and of paragraphs each: a distinct one holds every attribute's slot
// (a kilobyte or two), so past this many a file of a few megabytes would take gigabytes.
inline constexpr std::size_t kMaxDistinctFormats = 100'000;

inline constexpr std::string_view kFormatsWarning =
    "Some formatting in the RTF file was not kept: the file has too many distinct formats.";
inline constexpr std::string_view kPictureWarning = "Pictures in the RTF file were not imported.";
inline constexpr std::string_view kColoursWarning = "Text colours and highlighting in the RTF file were not imported.";
inline constexpr std::string_view kLinksWarning =
    "Hyperlinks in the RTF file were not imported: their text is kept without the link.";
inline constexpr std::string_view kCellFillsWarning = "Table cell fills (shading) in the RTF file were not imported.";
inline constexpr std::string_view kNestedTablesWarning =
    "Tables inside table cells in the RTF file were placed as text of their cell: a tab between cells, a line per row.";
inline constexpr std::string_view kMergesWarning =
    "Some merged table cells in the RTF file were placed as separate cells: the table has too many merges.";
inline constexpr std::string_view kBorderColoursWarning =
    "Table border colours in the RTF file were not imported: the borders are drawn in black.";
inline constexpr std::string_view kBorderStylesWarning =
    "Some table border styles in the RTF file were placed as solid lines.";
inline constexpr std::string_view kTableCellsWarning =
    "Some table rows in the RTF file were left out: its tables have too many cells.";
inline constexpr std::string_view kLineSpacingWarning =
    "Line spacing of at least a height in the RTF file was placed as exactly that height.";
// As the Word reader says it.
inline constexpr std::string_view kCellNotesWarning =
    "Footnotes and endnotes in table cells were not imported.";

}  // namespace qv::textimport::rtf
