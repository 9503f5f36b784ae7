#pragma once
// The Word reader: a .docx package's main text, with its paragraph and character styles, direct
// formatting, tables (plain-text cells at their grid columns, with their merges, header rows,
// column widths and borders), footnotes and endnotes, tabs, breaks and special hyphens,
// as one story. What it leaves out is named in a warning of each kind: images and drawings, list
// numbers, headers and footers, comments, equations, notes in cells or in notes, and the text of any
// other element. Only word/document.xml, word/styles.xml, word/footnotes.xml and word/endnotes.xml
// are opened.
//
// Word measures spacing and indents in twentieths of a point and type in half-points; the story uses
// points. The file's "Normal" paragraph style and "Default Paragraph Font" character style stand for
// the built-in "[Basic Paragraph]" and "[None]" and are never returned as styles.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "textimport/detail/table_grid.hpp"
#include "textimport/import.hpp"
#include "textimport/office_xml.hpp"

namespace qv::textimport::docx {

// Reads the whole file.
std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes);

// The attributes a paragraph-properties element (pPr) sets: spacing, indents, alignment and a line
// spacing that is a multiple of single lines. Numbers that do not read, or read as infinite, leave
// their attribute unset.
attrs::ParaAttrs para_attrs(const std::optional<El>& pPr);
// The attributes a run-properties element (rPr) sets: bold and italic as a font style, underline,
// strikethrough, size (unset when not a positive finite number), font family, capitals, position.
// With `east_asian`, those of the run's East Asian characters: their font is rFonts' eastAsia when
// it names one.
attrs::CharAttrs run_attrs(const std::optional<El>& rPr, bool east_asian = false);
// Whether run properties give East Asian characters a font other than the rest of the run's.
bool east_asian_font_differs(const std::optional<El>& rPr);

// A paragraph's line spacing (spacing's line and lineRule): a multiple of single lines (auto, in
// 240ths) as the paragraph's automatic leading, or a height in points (exact, and atLeast, which the
// leading here cannot say and which is placed as exactly that height and named), which the
// paragraph's character formatting carries as its leading. A height or multiple of nothing or less
// gives neither.
struct LineSpacing {
  std::optional<double> auto_leading;
  std::optional<double> exact;  // points
  bool at_least = false;
};
LineSpacing line_spacing(const std::optional<El>& pPr);

// Distinct attribute sets one import makes, of paragraphs and of runs each, styles included. Equal
// formatting shares one set, but a distinct one holds every attribute's slot (one to two kilobytes),
// so a file of a few megabytes giving each run a size of its own would take gigabytes: past this many
// the file is refused (kFormatsMessage).
inline constexpr std::size_t kMaxDistinctFormats = 100'000;

// The attribute sets of one import: equal formatting shares one set. Counts the distinct ones, and
// once either kind passes kMaxDistinctFormats gives empty sets and says so (`over`).
class FormatSets {
 public:
  attrs::ParaAttrs para_of(const std::optional<El>& pPr);
  // The run properties' set, with a leading of `leading` points when given (a paragraph's or a
  // paragraph style's exact line spacing), or that of the run's East Asian characters.
  attrs::CharAttrs char_of(const std::optional<El>& rPr, std::optional<double> leading = std::nullopt,
                           bool east_asian = false);
  // The kind of formats that passed the limit ("paragraph" or "character"), or none.
  std::optional<std::string_view> over() const { return over_; }

 private:
  std::unordered_map<std::string, attrs::ParaAttrs> para_;
  std::unordered_map<std::string, attrs::CharAttrs> char_;
  std::optional<std::string_view> over_;
};

// "the Word file has more than {count} distinct paragraph formats; the limit is {limit}", or the
// same of character formats: two whole forms, so the interface translates each as it stands.
std::string formats_message(std::string_view kind);

// A table style: its borders, when it gives any, and the id of the style it is based on, whose
// borders show on every edge its own leave unsaid.
struct TableStyle {
  std::optional<El> borders;
  std::optional<std::string> based_on;
};

// The style table of a styles part: style ids to the names the story uses, and the styles the file
// defines, in file order, without the two that stand for the built-in defaults. Their attribute sets
// come from `sets`, which the body's formatting then shares.
struct StyleTable {
  std::map<std::string, std::string, std::less<>> para_style_names;
  std::map<std::string, std::string, std::less<>> char_style_names;
  std::vector<ImportedStyle> para_styles;
  std::vector<ImportedStyle> char_styles;
  // The names of the styles that set a text colour, a highlight or a shading, which no style here
  // carries.
  std::set<std::string, std::less<>> coloured;
  // The names of the styles whose line spacing is "at least" a height, placed as exactly it.
  std::set<std::string, std::less<>> at_least;
  // By style id, each table style's borders (tblBorders, elements of the styles part, which must stay
  // parsed while they are read) and the style it is based on.
  std::map<std::string, TableStyle, std::less<>> table_styles;
};
// Whether run properties set a text colour, a highlight or a shading.
bool coloured(const std::optional<El>& rPr);
StyleTable style_table(const El& styles_root, FormatSets& sets);
StyleTable style_table(const El& styles_root);

// The styles of `list` whose names are in `used`, with their ancestors, in list order.
std::vector<ImportedStyle> keep_used(std::vector<ImportedStyle> list, std::vector<std::string_view> used);

// A decimal number as Word writes one: an optional sign, digits, a fraction, an exponent, nothing
// else. Infinity, NaN and what overflows to them are none.
std::optional<double> read_number(std::string_view text);
// A whole number: an optional sign and decimal digits within the signed 64-bit range.
std::optional<std::int64_t> read_integer(std::string_view text);
// An on/off property's value that turns it off ("0", "false", "none").
bool is_off(std::string_view v);

// Word tables are placed as sheets are: at most this many columns, and cells in all (for all the
// document's tables together, since each cell costs about a kilobyte).
inline constexpr std::size_t kMaxTableColumns = detail::kMaxGridColumns;
inline constexpr std::size_t kMaxTableCells = detail::kMaxGridCells;
// Grid slots the merging of table cells may look at (each merge looks at its table's whole grid).
inline constexpr std::size_t kMaxMergeWork = detail::kMaxGridMergeWork;

// The warnings the reader gives.
inline constexpr std::string_view kDrawingWarning =
    "Images and drawings in the Word file were not imported (place them separately).";
inline constexpr std::string_view kHeadersWarning =
    "Headers and footers in the Word file were not imported (put them on parent pages).";
inline constexpr std::string_view kNumberingWarning =
    "List numbers and bullets in the Word file were not imported: the paragraphs are kept without them.";
inline constexpr std::string_view kRubyWarning =
    "Ruby (readings set above the text) in the Word file was not imported: the base text is kept.";
inline constexpr std::string_view kSymbolsWarning =
    "Symbols inserted from symbol fonts in the Word file were not imported.";
inline constexpr std::string_view kCommentsWarning = "Comments in the Word file were not imported.";
inline constexpr std::string_view kEquationsWarning = "Equations in the Word file were not imported.";
inline constexpr std::string_view kCellNotesWarning =
    "Footnotes and endnotes in table cells were not imported.";
inline constexpr std::string_view kLineSpacingWarning =
    "Line spacing of at least a height in the Word file was placed as exactly that height.";
inline constexpr std::string_view kColoursWarning =
    "Text colours and highlighting in the Word file were not imported.";
inline constexpr std::string_view kLinksWarning =
    "Hyperlinks in the Word file were not imported: their text is kept without the link.";
inline constexpr std::string_view kCellFillsWarning =
    "Table cell fills (shading) in the Word file were not imported.";
inline constexpr std::string_view kNestedTablesWarning =
    "Tables inside table cells in the Word file were not imported.";
inline constexpr std::string_view kMergesWarning =
    "Some merged table cells in the Word file were placed as separate cells: the table has too many merges.";
inline constexpr std::string_view kBorderColoursWarning =
    "Table border colours in the Word file were not imported: the borders are drawn in black.";
inline constexpr std::string_view kBorderStylesWarning =
    "Some table border styles in the Word file were placed as solid lines.";
inline constexpr std::string_view kNestedNotesWarning =
    "Notes referenced inside footnotes or endnotes were not imported (a note holds no notes).";
inline constexpr std::string_view kFootnoteBudgetWarning =
    "some footnote references were left out: copying their footnotes again would have made the story "
    "too large";

}  // namespace qv::textimport::docx
