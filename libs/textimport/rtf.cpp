// A single pass over the text with a stack of group states; text goes to the story whenever the
// format is about to change, so each piece keeps the format it was read in.
#include "textimport/rtf.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "textimport/detail/link_field.hpp"
#include "textimport/detail/scripts.hpp"
#include "textimport/detail/story_builder.hpp"
#include "textimport/detail/table_grid.hpp"
#include "textimport/docx.hpp"

namespace qv::textimport::rtf {
namespace {

// The paragraph formatting of one group: the alignment (-1 unset, else an attrs::Align), indents,
// spaces and line spacing in twips (kUnset when not given), whether that spacing is a multiple of
// single lines (in 240ths) and the direction.
constexpr std::int64_t kUnset = INT64_MIN;
struct ParaProps {
  int align = -1;
  std::int64_t left = kUnset, right = kUnset, first = kUnset, before = kUnset, after = kUnset;
  std::int64_t line = kUnset;
  bool line_multiple = false;
  bool rtl = false;
  std::int64_t style = 0;  // \s: a paragraph style of the style sheet, 0 its Normal (not part of key())

  auto key() const { return std::make_tuple(align, left, right, first, before, after, line, line_multiple, rtl); }
};

// What a paragraph's formatting makes: its attributes, and the leading under all its runs that an
// exact line spacing gives.
struct ParaSet {
  attrs::ParaAttrs para;
  attrs::CharAttrs chars;
  bool at_least = false;  // an "at least" line spacing, placed as exact, which the warnings name
};

// The characters an \af names the font of: those the \loch, \hich or \dbch before it say, or
// right-to-left ones after \rtlch (whose font is not read).
enum class FontFor : std::uint8_t { low, high, east_asian, other };

// The formatting of one group.
struct State {
  ParaProps para;
  std::int64_t font = -1;  // \f: a number of the font table, -1 for none
  std::int64_t east_asian_font = -1;  // \af after \dbch: the font of East Asian characters
  FontFor font_for = FontFor::low;
  std::int64_t char_style = -1;  // \cs: a character style of the style sheet, -1 for none
  std::optional<double> size;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool small_caps = false;
  std::uint64_t fallback = 1;  // characters that stand after each \u as its substitute
  bool skipped = false;        // an ignored destination: text and words are dropped
};

// The destinations whose groups are skipped whole.
// "nonesttables" holds the text of nested tables for readers that know none; this one reads the
// nested cells themselves.
constexpr std::array<std::string_view, 18> kSkipped{
    "info",      "pict",      "header",     "footer",       "object",           "fonttbl",           "rsidtbl",
    "fldinst",   "colortbl",  "xmlnstbl",   "listtable",    "generator",        "themedata",         "datastore",
    "latentstyles", "listoverridetable", "colorschememapping", "nonesttables"};

// One entry of the style sheet: a paragraph style (\s) or a character style (\cs), its number, the
// style it is based on (\sbasedon), its name and the formatting it sets.
struct StyleDef {
  bool character = false;
  std::int64_t number = 0;
  std::optional<std::int64_t> based_on;
  std::string name;
  State state;
  bool coloured = false;  // sets a text colour, which no style here carries
};
// The style sheet's entries kept, and the longest name; real files stay far below both.
constexpr std::size_t kMaxStyles = 10'000;
constexpr std::size_t kMaxStyleName = 256;

// A border as the row definition holds it, small since a row may define a thousand cells: its kind
// of line (unset: the file gave none), its width in twips (-1: none given) and whether it has a colour
// other than black.
struct Edge {
  enum class Kind : std::uint8_t { unset, none, solid, double_, dotted, wavy, other } kind = Kind::unset;
  std::int32_t width = -1;
  bool coloured = false;
};

// Insets a cell or a row definition gives, top, left, bottom, right, in twips: -1 for none given (or
// given in a unit of none, which \clpadf and \trpaddf 0 say).
using Insets = std::array<std::int32_t, 4>;
constexpr Insets kNoInsets{-1, -1, -1, -1};

// One cell of a row definition: its right edge in twips, its merges, its borders and its insets.
struct CellDef {
  std::int64_t right = 0;
  // \clmrg: goes on with the merge across of the cell before it (which \clmgf starts, or which
  // is taken as started when a file leaves \clmgf out).
  bool merge_cont = false;
  detail::GridCell::Down down = detail::GridCell::Down::none;
  std::array<Edge, 4> edges;
  std::optional<VerticalJustification> align;  // \clvertalt, c, b
  Insets insets = kNoInsets;
};

// A row definition (\trowd to its last \cellx): the rows that follow without one of their own share it.
struct RowDef {
  std::int64_t left = 0;  // \trleft, twips
  bool header = false;    // \trhdr
  std::int64_t height = 0;  // \trrh, twips: above 0 the least, below 0 exact, 0 the text's
  std::vector<CellDef> cells;
  // The table's borders, \trbrdrt, l, b, r, then the lines between rows and between columns.
  std::array<Edge, 6> borders;
  Insets insets = kNoInsets;  // \trpadd: every cell's that gives none of its own
};

// A row read: its definition and its cells' text.
struct ReadRow {
  std::shared_ptr<const RowDef> def;
  std::vector<Story> texts;
};

// Positions a file gives in twips are held to 22 inches either way, Word's own page limit, so sums
// of them stay far from overflow.
constexpr std::int64_t kFarthest = 31680;
// The fonts of a font table kept, and the longest name; real files stay far below both.
constexpr std::size_t kMaxFonts = 10'000;
constexpr std::size_t kMaxFontName = 256;
// The width a cell gets that has no \cellx of its own: an inch.
constexpr std::int64_t kCellWithoutEdge = 1440;

// Word processors mark the footnote group as one a reader may ignore ("{\*\footnote"); this one reads it.
constexpr std::string_view kStarredFootnote = "\\*\\footnote";

// Windows-1252 as the WHATWG Encoding Standard maps it, for bytes 80 to 9F; its five undefined bytes
// stay the C1 control of their number.
constexpr std::array<char16_t, 32> kCp1252{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The UTF-16 units of \u words made characters: a pair of surrogates gives one.
struct Utf16Units {
  std::optional<std::int64_t> high;  // the first half of a pair

  // A character, the first half of a pair (held), or nothing.
  std::optional<char32_t> push(std::int64_t unit) {
    const std::optional<std::int64_t> pending = high;
    high.reset();
    if (unit >= 0xDC00 && unit <= 0xDFFF && pending) {
      return static_cast<char32_t>(0x10000 + ((*pending - 0xD800) << 10) + (unit - 0xDC00));
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high = unit;
      return std::nullopt;
    }
    if (unit < 0 || unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(unit);
  }
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// The paragraph words read: \pard, the direction, the alignment, the indents and the spaces.
enum class ParaWord : std::uint8_t {
  none, reset, rtl, ltr, left, center, right, justify, left_indent, right_indent, first_indent, before, after, line,
  line_multiple
};
ParaWord para_word(std::string_view name) {
  static constexpr std::pair<std::string_view, ParaWord> kWords[] = {
      {"pard", ParaWord::reset},     {"rtlpar", ParaWord::rtl},       {"ltrpar", ParaWord::ltr},
      {"ql", ParaWord::left},        {"qc", ParaWord::center},        {"qr", ParaWord::right},
      {"qj", ParaWord::justify},     {"qd", ParaWord::justify},       {"li", ParaWord::left_indent},
      {"ri", ParaWord::right_indent}, {"fi", ParaWord::first_indent}, {"sb", ParaWord::before},
      {"sa", ParaWord::after},       {"sl", ParaWord::line},          {"slmult", ParaWord::line_multiple},
  };
  for (const auto& [word, kind] : kWords) {
    if (name == word) return kind;
  }
  return ParaWord::none;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::expected<Imported, ImportError> run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '{') {
        ++pos_;
        if (!open_group()) {
          return std::unexpected(
              ImportError::unreadable("groups nest more than " + std::to_string(kMaxDepth) + " deep"));
        }
      } else if (c == '}') {
        ++pos_;
        flush();
        if (styles_depth_ && stack_.size() == styles_depth_ + 1) end_style_entry();
        if (stack_.size() == styles_depth_) styles_depth_ = 0;
        if (stack_.size() == colour_table_) colour_table_ = 0;
        if (stack_.size() == font_table_) font_table_ = 0;
        if (stack_.size() == note_depth_) end_note();
        if (stack_.size() > 1) stack_.pop_back();
      } else if (c == '\\') {
        ++pos_;
        if (pos_ < text_.size() && is_letter(text_[pos_])) {
          word();
        } else {
          symbol();
        }
      } else if (c == '\n' || c == '\r') {
        ++pos_;
      } else {
        const char32_t ch = utf8::next_code_point(text_, pos_);
        if (font_table_ && (stack_.size() == font_table_ || stack_.size() == font_table_ + 1)) font_char(ch);
        if (ch == ';' && colour_table_ == stack_.size()) {
          colours_.push_back(colours_.empty() ? 0xFFFFFFFF : colour_);  // the automatic colour first
          colour_ = 0;
        }
        if (drop_ > 0) {
          --drop_;
        } else if (!top().skipped) {
          literal(ch);
        }
      }
    }
    flush();
    end_note();
    end_table();
    if (columns_cut_) warn("only the first " + std::to_string(detail::kMaxGridColumns) + " columns were placed");
    if (rows_cut_) warn(kTableCellsWarning);
    story_.drop_final_line_feed();
    Imported out;
    out.story = std::move(story_).finish();
    styles_of(out);
    out.warnings = std::move(warnings_);
    return out;
  }

 private:
  State& top() { return stack_.back(); }

  bool open_group() {
    flush();
    const bool entry = styles_depth_ && stack_.size() == styles_depth_ && !top().skipped;
    if (opened_) {
      if (stack_.size() >= kMaxDepth) return false;
      stack_.push_back(top());
    }
    opened_ = true;
    const std::string_view rest = text_.substr(pos_);
    if (entry) {
      // An entry of the style sheet sets its formatting from nothing; a character style's is marked
      // as one a reader may ignore ("{\*\cs"), which this one reads. Table and section styles are
      // not read.
      State fresh;
      fresh.fallback = top().fallback;
      top() = fresh;
      entry_.emplace();
      if (rest.starts_with("\\*") && !(rest.starts_with("\\*\\cs") && rest.size() > 5 && !is_letter(rest[5]))) {
        top().skipped = true;
        entry_.reset();
      }
      return true;
    }
    if (rest.starts_with("\\*") &&
        !(rest.starts_with(kStarredFootnote) && (rest.size() == kStarredFootnote.size() || !is_letter(rest[kStarredFootnote.size()])))) {
      top().skipped = true;
    }
    return true;
  }

  // One format per distinct state, shared by every run in it: each set costs a kilobyte or two, so
  // past kMaxDistinctFormats of a kind the runs or paragraphs of a new one keep no formatting, and
  // the warnings say so.
  // The attributes a group's character formatting sets, in font `font` of the font table.
  attrs::CharAttrFields char_fields(const State& s, std::int64_t font) const {
    attrs::CharAttrFields f;
    f.size = s.size;
    if (s.bold || s.italic) f.font_style = s.bold && s.italic ? "Bold Italic" : s.bold ? "Bold" : "Italic";
    if (s.underline) f.underline = true;
    if (s.strikethrough) f.strikethrough = true;
    if (s.small_caps) f.capitalization = attrs::Capitalization::smallCaps;
    if (const auto it = fonts_.find(font); it != fonts_.end()) f.font_family = it->second;
    return f;
  }

  // The format of text read now; East Asian characters take the group's \dbch font when it has one.
  const CharFormat& format(bool east_asian_text = false) {
    const State& s = top();
    // A run names its font (\f); one that does not, which the document's default font (\deff) would
    // set, keeps the story's, as a Word run without fonts does. A number the table does not give is none.
    std::int64_t font = east_asian_text && fonts_.contains(s.east_asian_font) ? s.east_asian_font : s.font;
    if (!fonts_.contains(font)) font = -1;
    const std::int64_t style = char_names_.contains(s.char_style) ? s.char_style : -1;
    const auto key = std::make_tuple(s.size.has_value(), s.size.value_or(0), s.bold, s.italic, s.underline,
                                     s.strikethrough, s.small_caps, font, style);
    if (formats_.size() >= kMaxDistinctFormats && !formats_.contains(key)) {
      warn(kFormatsWarning);
      return plain_format_;
    }
    const auto [it, made] = formats_.try_emplace(key);
    if (made) {
      it->second.over = attrs::CharAttrs(char_fields(s, font));
      if (style >= 0) it->second.style = char_names_.at(style);
    }
    return it->second;
  }

  const ParaSet& para_format() {
    const ParaProps& p = top().para;
    const auto key = p.key();
    if (para_formats_.size() >= kMaxDistinctFormats && !para_formats_.contains(key)) {
      warn(kFormatsWarning);
      return plain_para_;
    }
    const auto [it, made] = para_formats_.try_emplace(key);
    if (made) {
      it->second = para_set(p);
      if (it->second.at_least) warn(kLineSpacingWarning);
    }
    return it->second;
  }

  ParaSet para_set(const ParaProps& p) {
    ParaSet out;
    {
      attrs::ParaAttrFields f;
      const auto points = [](std::int64_t twips) {
        return twips == kUnset ? std::nullopt : std::optional<double>(static_cast<double>(twips) / 20);
      };
      if (p.align >= 0) f.align = static_cast<attrs::Align>(p.align);
      f.left_indent = points(p.left);
      f.right_indent = points(p.right);
      f.first_line_indent = points(p.first);
      f.space_before = points(p.before);
      f.space_after = points(p.after);
      if (p.rtl) f.direction = attrs::TextDirection::rightToLeft;
      // \sl: a multiple of single lines (\slmult1, in 240ths), which the automatic leading's 120% of
      // the size stands for; else exactly its height when negative, at least it when positive, which
      // the leading here cannot say, so it is placed as exact, and named; 0 the text's own.
      if (p.line != kUnset && p.line != 0) {
        if (p.line_multiple) {
          if (p.line > 0) f.auto_leading = 1.2 * static_cast<double>(p.line) / 240;
        } else {
          attrs::CharAttrFields c;
          c.leading = attrs::Leading::points(static_cast<double>(p.line < 0 ? -p.line : p.line) / 20);
          out.chars = attrs::CharAttrs(std::move(c));
          out.at_least = p.line > 0;
        }
      }
      out.para = attrs::ParaAttrs(std::move(f));
    }
    return out;
  }

  // The cell being read, begun when it first takes text.
  detail::StoryBuilder& cell() {
    if (!cell_) cell_.emplace(false);
    return *cell_;
  }

  // The paragraph being written in `to` takes the paragraph formatting read for it.
  void set_paragraph(detail::StoryBuilder& to) {
    const ParaSet& set = para_format();
    const auto style = para_names_.find(top().para.style);
    const std::string_view name = style == para_names_.end() ? std::string_view("[Basic Paragraph]") : style->second;
    const ParaFormat& last = to.last_paragraph();
    if (last.para == set.para && last.chars == set.chars && last.style == name) return;
    ParaFormat f = last;
    f.para = set.para;
    f.chars = set.chars;
    f.style = std::string(name);
    to.set_format(std::move(f));
  }

  // The cell's paragraph being written takes the paragraph formatting read for it, as the story's do.
  void cell_paragraph() { set_paragraph(cell()); }

  // The story's paragraph being written takes the paragraph formatting read for it; text for the
  // story first ends the table being read.
  void story_paragraph() {
    end_table();
    set_paragraph(out());
  }

  // A character of the font table: the name of the entry being read runs to its ';'.
  void font_char(char32_t c) {
    if (!font_entry_) return;
    if (c == ';') {
      const auto first = font_name_.find_first_not_of(' ');
      if (first != std::string::npos && fonts_.size() < kMaxFonts && !detail::replace_markers(font_name_)) {
        fonts_.try_emplace(*font_entry_, font_name_.substr(first, font_name_.find_last_not_of(' ') + 1 - first));
      }
      font_entry_.reset();
      font_name_.clear();
    } else if (font_name_.size() < kMaxFontName) {
      utf8::append(font_name_, c);
    }
  }

  void warn(std::string_view w) {
    for (const std::string& have : warnings_) {
      if (have == w) return;
    }
    warnings_.emplace_back(w);
  }

  void flush() {
    if (pending_.empty()) return;
    if (detail::replace_markers(pending_)) warn(kMarkerWarning);
    if (in_styles()) {
      // The text of a style sheet's entry is its name.
      if (entry_ && entry_->name.size() < kMaxStyleName) entry_->name += pending_.substr(0, kMaxStyleName);
      pending_.clear();
      return;
    }
    if (in_cell()) {
      cell_paragraph();
    } else {
      story_paragraph();
    }
    detail::StoryBuilder& to = in_cell() ? cell() : out();
    const State& s = top();
    if (!fonts_.contains(s.east_asian_font) || s.east_asian_font == s.font) {
      to.append(pending_, format());
    } else {
      // East Asian characters in the \dbch font, the others in the run's own.
      detail::split_east_asian(pending_, [&](std::string_view piece, bool east) { to.append(piece, format(east)); });
    }
    pending_.clear();
  }

  // Whether text and words read now are the style sheet's.
  bool in_styles() const { return styles_depth_ && stack_.size() > styles_depth_; }

  // The end of a style sheet's entry: its name runs to its ';'. An entry without a name, past the
  // entries kept or whose number is taken by one before it is left out.
  void end_style_entry() {
    flush();
    if (!entry_) return;
    StyleDef d = std::move(*entry_);
    entry_.reset();
    d.name = d.name.substr(0, d.name.find(';'));
    const auto first = d.name.find_first_not_of(' ');
    if (first == std::string::npos || style_defs_.size() >= kMaxStyles) return;
    d.name = d.name.substr(first, d.name.find_last_not_of(' ') + 1 - first);
    d.state = top();
    auto& names = d.character ? char_names_ : para_names_;
    std::string shown = !d.character && d.name == "Normal"                 ? std::string("[Basic Paragraph]")
                        : d.character && d.name == "Default Paragraph Font" ? std::string("[None]")
                                                                            : d.name;
    if (!names.try_emplace(d.number, std::move(shown)).second) return;
    style_defs_.push_back(std::move(d));
  }

  // The styles of the style sheet the text uses, with the styles they are based on, as the Word
  // import returns them: Normal and Default Paragraph Font stand for the built-in styles.
  void styles_of(Imported& out) {
    std::vector<ImportedStyle> paras, chars;
    std::set<std::string, std::less<>> listed_paras, listed_chars;
    std::set<std::string, std::less<>> coloured, at_least;
    for (const StyleDef& d : style_defs_) {
      auto& names = d.character ? char_names_ : para_names_;
      const std::string& name = names.at(d.number);
      if (name == "[Basic Paragraph]" || name == "[None]") continue;
      if (!(d.character ? listed_chars : listed_paras).insert(name).second) continue;
      ImportedStyle s;
      s.name = name;
      if (d.based_on && *d.based_on != d.number) {
        if (const auto it = names.find(*d.based_on); it != names.end() && it->second != "[None]") s.parent = it->second;
      }
      attrs::CharAttrFields c = char_fields(d.state, d.state.font);
      if (!d.character) {
        ParaSet set = para_set(d.state.para);
        s.para = std::move(set.para);
        if (!set.chars.is_empty()) c.leading = set.chars->leading;
        if (set.at_least) at_least.insert(name);
      }
      s.chars = attrs::CharAttrs(std::move(c));
      if (d.coloured) coloured.insert(name);
      (d.character ? chars : paras).push_back(std::move(s));
    }
    std::vector<std::string_view> para_used, char_used;
    detail::styles_used(out.story, para_used, char_used);
    out.para_styles = docx::keep_used(std::move(paras), std::move(para_used));
    out.char_styles = docx::keep_used(std::move(chars), std::move(char_used));
    for (const auto* list : {&out.para_styles, &out.char_styles}) {
      for (const ImportedStyle& s : *list) {
        if (coloured.contains(s.name)) warn(kColoursWarning);
      }
    }
    // A style's "at least" spacing is named only when the style is kept.
    for (const ImportedStyle& s : out.para_styles) {
      if (at_least.contains(s.name)) warn(kLineSpacingWarning);
    }
  }

  // Whether text read now is a table cell's: a paragraph marked \intbl, outside a note.
  bool in_cell() const { return intbl_ && !note_; }

  // Text for the story ends the table being read, if any: its rows become a table of the story. The
  // pending text is the story's, so a row the file did not end is closed without it.
  void end_table() {
    if (!row_texts_.empty() || cell_) close_row();
    if (rows_.empty()) return;
    std::vector<ReadRow> rows = std::move(rows_);
    rows_.clear();
    place_table(rows, std::exchange(rows_slots_, 0));
  }

  // \cell and \row: the pending text is the cell's.
  void end_cell() {
    flush();
    if (cell_) cell_paragraph();  // the last paragraph's formatting as it stands at its end
    close_cell();
  }
  void end_row() {
    flush();
    close_row();
  }

  void close_cell() {
    if (row_texts_.size() <= detail::kMaxGridColumns) {
      row_texts_.push_back(cell_ ? std::move(*cell_).finish() : Story());
    } else {
      columns_cut_ = true;
    }
    cell_.reset();
  }

  void close_row() {
    if (cell_) close_cell();
    if (!row_def_) row_def_ = std::make_shared<RowDef>();
    // A row costs its slots however little text it holds: past the file's budget the rows are left
    // out, and so named.
    const std::size_t slots = std::max<std::size_t>({row_texts_.size(), row_def_->cells.size(), 1});
    if (slots <= cells_left_) {
      cells_left_ -= slots;
      rows_slots_ += slots;
      rows_.push_back(ReadRow{row_def_, std::move(row_texts_)});
    } else {
      rows_cut_ = true;
    }
    row_texts_.clear();
  }

  // The rows of one table as a table of the story. The grid's columns lie between every edge any row
  // gives (its left edge and each cell's right edge), so a cell wider than those below it spans
  // their columns, as the file shows it. The rows took `slots_read` of the budget as they were read.
  void place_table(std::vector<ReadRow>& rows, std::size_t slots_read) {
    struct Placed {
      std::int64_t left, right;
      const CellDef* def;  // none for a cell the definition does not give
      Story* text;         // none for a cell the row does not hold
    };
    std::vector<std::vector<Placed>> placed(rows.size());
    std::vector<std::int64_t> edges;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const RowDef& def = *rows[r].def;
      std::int64_t at = def.left;
      edges.push_back(at);
      const std::size_t n = std::max(def.cells.size(), rows[r].texts.size());
      for (std::size_t i = 0; i < n; ++i) {
        const CellDef* cell = i < def.cells.size() ? &def.cells[i] : nullptr;
        // Edges run left to right: one at or left of the cell before it makes a cell a twip wide.
        const std::int64_t right = std::max(cell ? cell->right : at + kCellWithoutEdge, at + 1);
        placed[r].push_back(Placed{at, right, cell, i < rows[r].texts.size() ? &rows[r].texts[i] : nullptr});
        edges.push_back(right);
        at = right;
      }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    if (edges.size() > detail::kMaxGridColumns + 1) {
      edges.resize(detail::kMaxGridColumns + 1);
      columns_cut_ = true;
    }
    const std::size_t columns = std::max<std::size_t>(edges.size(), 2) - 1;
    const auto column_of = [&](std::int64_t x) {
      return static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), x) - edges.begin());
    };

    detail::GridTable grid;
    grid.columns = columns;
    for (std::size_t c = 0; c + 1 < edges.size(); ++c) grid.widths.push_back(static_cast<double>(edges[c + 1] - edges[c]) / 20);
    if (!rows.empty()) {
      const RowDef& first = *rows.front().def;
      for (std::size_t e = 0; e < 4; ++e) grid.borders[e] = stroke_of(first.borders[e]);
      grid.inside_rows = stroke_of(first.borders[4]);
      grid.inside_cols = stroke_of(first.borders[5]);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      detail::GridRow& row = grid.rows.emplace_back();
      row.header = rows[r].def->header;
      if (const std::int64_t h = rows[r].def->height; h != 0) {
        row.height = static_cast<double>(h < 0 ? -h : h) / 20;
        row.exact = h < 0;
      }
      for (const Placed& p : placed[r]) {
        const std::size_t col = column_of(p.left);
        if (col >= columns) break;
        const std::size_t end = std::min(column_of(p.right), columns);
        detail::GridCell& cell = row.cells.emplace_back();
        cell.joins_left = p.def && p.def->merge_cont;
        cell.col = col;
        cell.span = std::max(end, col + 1) - col;
        if (p.text) cell.story = std::move(*p.text);
        if (p.def) {
          cell.down = p.def->down;
          cell.align = p.def->align;
          for (std::size_t e = 0; e < 4; ++e) cell.edges[e] = stroke_of(p.def->edges[e]);
        }
        for (std::size_t e = 0; e < 4; ++e) {
          const std::int32_t own = p.def ? p.def->insets[e] : -1;
          const std::int32_t inset = own >= 0 ? own : rows[r].def->insets[e];
          if (inset >= 0) cell.insets[e] = static_cast<double>(inset) / 20;
        }
      }
    }
    // The grid may hold more slots than the rows read did (rows of different edges): past the file's
    // budget only the rows that fit are placed.
    const std::size_t budget = cells_left_ + slots_read;
    if (grid.rows.size() > budget / columns) {
      grid.rows.resize(budget / columns);
      rows_cut_ = true;
    }
    if (grid.rows.empty()) return;
    cells_left_ = budget - grid.rows.size() * columns;
    bool merges_left = false;
    story_.append_table(detail::make_table(++tables_, std::move(grid), merge_work_, merges_left));
    if (merges_left) warn(kMergesWarning);
  }

  // A border of the file as the table's line; none when the file gave none.
  std::optional<CellStroke> stroke_of(const Edge& e) {
    if (e.kind == Edge::Kind::unset) return std::nullopt;
    if (e.kind == Edge::Kind::none) return CellStroke::none();
    CellStroke s;
    if (e.width >= 0) s.weight = std::min(static_cast<double>(e.width) / 20, 12.0);
    using Kind = StrokeType::Kind;
    if (e.kind == Edge::Kind::double_) s.kind = StrokeType::of(Kind::thinThin);
    if (e.kind == Edge::Kind::dotted) s.kind = StrokeType::of(Kind::dotted);
    if (e.kind == Edge::Kind::wavy) s.kind = StrokeType::of(Kind::wavy);
    if (e.kind == Edge::Kind::other) warn(kBorderStylesWarning);
    if (e.coloured) warn(kBorderColoursWarning);
    return s;
  }

  // The border the \brdr words describe now, if any.
  Edge* border() {
    if (border_ < 0) return nullptr;
    if (border_ < 4) return &cell_def_.edges[static_cast<std::size_t>(border_)];
    return &mut_row_def().borders[static_cast<std::size_t>(border_ - 4)];
  }

  // The row definition to change: the rows read with it keep it as it was.
  RowDef& mut_row_def() {
    if (!row_def_ || row_def_.use_count() > 1) {
      row_def_ = row_def_ ? std::make_shared<RowDef>(*row_def_) : std::make_shared<RowDef>();
    }
    return *row_def_;
  }

  // A table word (row definitions, cell definitions, borders, cells and rows): true when `name` was one.
  bool table_word(std::string_view name, std::optional<std::int64_t> param) {
    const auto twips = [&] { return std::clamp<std::int64_t>(param.value_or(0), -kFarthest, kFarthest); };
    if (note_) {
      // A note holds no tables: a table in one stays its text, a tab after each cell, a paragraph
      // per row.
      if (name == "cell" || name == "nestcell") {
        text() += '\t';
        return true;
      }
      if (name == "row" || name == "nestrow") {
        flush();
        out().append("\n", format());
        return true;
      }
      if (name == "trowd" || name == "intbl" || name == "itap") return true;
    }
    if (name == "trowd") {
      // A row's paragraphs follow its definition; a file may leave their \intbl out.
      flush();
      intbl_ = true;
      row_def_ = std::make_shared<RowDef>();
      cell_def_ = CellDef{};
      border_ = -1;
    } else if (name == "trleft") {
      mut_row_def().left = twips();
    } else if (name == "trhdr") {
      mut_row_def().header = true;
    } else if (name == "trrh") {
      mut_row_def().height = twips();
    } else if (name == "clvertalt" || name == "clvertalc" || name == "clvertalb") {
      using VJ = VerticalJustification;
      cell_def_.align = name.back() == 't' ? VJ::top : name.back() == 'c' ? VJ::center : VJ::bottom;
    } else if (name == "clmgf") {
    } else if (name == "clmrg") {
      cell_def_.merge_cont = true;
    } else if (name == "clvmgf") {
      cell_def_.down = detail::GridCell::Down::restart;
    } else if (name == "clvmrg") {
      cell_def_.down = detail::GridCell::Down::cont;
    } else if (name.starts_with("clpad") || name.starts_with("trpadd")) {
      // Word writes a cell's top inset as \clpadl and its left as \clpadt (LibreOffice reads and
      // writes them so too); the row's \trpadd words mean what they say.
      const bool cell = name[0] == 'c';
      const std::string_view rest = name.substr(cell ? 5 : 6);
      const bool unit = rest.size() == 2 && rest[0] == 'f';
      const std::string_view side = unit ? rest.substr(1) : rest;
      static constexpr std::string_view kCellSides = "ltbr", kRowSides = "tlbr";
      const std::size_t e = side.size() == 1 ? (cell ? kCellSides : kRowSides).find(side[0]) : std::string_view::npos;
      if (e == std::string_view::npos || !param) return true;
      std::int32_t& inset = cell ? cell_def_.insets[e] : mut_row_def().insets[e];
      if (unit) {
        if (*param == 0) inset = -1;  // a unit of none: the inset is not given
      } else {
        inset = static_cast<std::int32_t>(std::clamp<std::int64_t>(*param, 0, kFarthest));
      }
    } else if (name == "clcbpat" || name == "clcfpat") {
      if (param && *param > 0) warn(kCellFillsWarning);
    } else if (name == "cellx") {
      RowDef& def = mut_row_def();
      if (def.cells.size() <= detail::kMaxGridColumns) {
        cell_def_.right = twips();
        def.cells.push_back(cell_def_);
      } else {
        columns_cut_ = true;
      }
      cell_def_ = CellDef{};
      border_ = -1;
    } else if (name.starts_with("clbrdr") || name.starts_with("trbrdr")) {
      static constexpr std::string_view kSides = "tlbrhv";
      const std::size_t side = name.size() == 7 ? kSides.find(name[6]) : std::string_view::npos;
      const bool cell = name[0] == 'c';
      border_ = side == std::string_view::npos || (cell && side >= 4) ? -1 : static_cast<int>(side) + (cell ? 0 : 4);
      if (Edge* e = border()) *e = Edge{Edge::Kind::solid};
    } else if (name == "brdrt" || name == "brdrl" || name == "brdrb" || name == "brdrr" || name == "brdrbtw" ||
               name == "brdrbar" || name == "box") {
      border_ = -1;  // a paragraph's border, which is not read
    } else if (name.starts_with("brdr")) {
      Edge* e = border();
      if (!e) return true;
      if (name == "brdrw") {
        if (param) e->width = static_cast<std::int32_t>(std::clamp<std::int64_t>(*param, 0, 255));
      } else if (name == "brdrcf") {
        e->coloured = param && *param > 0 && !black(*param);
      } else if (name == "brdrnone" || name == "brdrnil") {
        e->kind = Edge::Kind::none;
      } else if (name == "brdrs" || name == "brdrth" || name == "brdrhair" || name == "brdrsh") {
        e->kind = Edge::Kind::solid;
      } else if (name == "brdrdb") {
        e->kind = Edge::Kind::double_;
      } else if (name == "brdrdot") {
        e->kind = Edge::Kind::dotted;
      } else if (name == "brdrwavy") {
        e->kind = Edge::Kind::wavy;
      } else if (name != "brdrsp") {
        e->kind = Edge::Kind::other;
      }
    } else if (name == "intbl") {
      flush();
      intbl_ = true;
    } else if (name == "itap") {
      flush();
      intbl_ = param && *param > 0;
      if (param && *param > 1) warn(kNestedTablesWarning);
    } else if (name == "nestcell") {
      text() += '\t';
    } else if (name == "nestrow") {
      text() += '\n';
    } else if (name == "cell") {
      intbl_ = true;
      end_cell();
    } else if (name == "row") {
      end_row();
    } else {
      return false;
    }
    return true;
  }

  // Whether colour `index` of the file's colour table is black.
  bool black(std::int64_t index) const {
    return index >= 0 && static_cast<std::uint64_t>(index) < colours_.size() && colours_[static_cast<std::size_t>(index)] == 0;
  }

  // Where text goes: the footnote being read, else the story.
  detail::StoryBuilder& out() { return note_ ? *note_ : story_; }

  // A footnote group: its text is read into a note of its own, which goes where the group stands when
  // the group ends; an endnote when the group says so ("\ftnalt"). A footnote inside a note stays
  // text of that note (a note holds no notes here).
  void begin_note() {
    flush();
    if (note_) return;
    if (in_cell()) {
      // A cell's text holds no notes here: the note is left out, and so named.
      warn(kCellNotesWarning);
      top().skipped = true;
      return;
    }
    end_table();
    note_.emplace(true);
    note_depth_ = stack_.size();
    note_lead_ = true;
    endnote_ = false;
  }
  void end_note() {
    if (!note_) return;
    note_->drop_final_line_feed();
    Story note = std::move(*note_).finish();
    note_.reset();
    note_depth_ = 0;
    if (endnote_) {
      story_.append_endnote(std::move(note));
    } else {
      story_.append_note(std::move(note));
    }
  }

  // The pending text, for appending to.
  std::string& text() { return pending_; }

  // A character of the file's text (plain or from \'hh), outside a skipped group.
  void literal(char32_t c) {
    units_.high.reset();
    // The space between a note's automatic number and its text belongs to neither.
    if (note_lead_ && (c == ' ' || c == '\t')) return;
    note_lead_ = false;
    utf8::append(text(), c);
  }

  void set_flag(bool State::*flag, bool on) {
    flush();
    top().*flag = on;
  }

  void append_break(char32_t c) {
    flush();
    if (in_cell()) return;  // a cell holds no breaks
    story_paragraph();
    out().append_break(c, format());
  }

  void word() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_letter(text_[pos_])) ++pos_;
    const std::string_view name = text_.substr(start, pos_ - start);
    std::optional<std::int64_t> param;
    if (pos_ < text_.size() && (text_[pos_] == '-' || is_digit(text_[pos_]))) {
      const bool negative = text_[pos_] == '-';
      if (negative) ++pos_;
      const std::size_t digits = pos_;
      constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // the magnitude of INT64_MIN
      std::uint64_t v = 0;
      bool fits = true;
      for (; pos_ < text_.size() && is_digit(text_[pos_]); ++pos_) {
        const auto d = static_cast<std::uint64_t>(text_[pos_] - '0');
        if (v > (kLimit - d) / 10) fits = false;
        if (fits) v = v * 10 + d;
      }
      if (fits && !negative && v == kLimit) fits = false;
      if (pos_ > digits && fits) param = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    }
    if (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;

    if (font_table_ && (stack_.size() == font_table_ || stack_.size() == font_table_ + 1) && name == "f" && param) {
      font_entry_ = *param;
      font_name_.clear();
      return;
    }
    if (colour_table_ == stack_.size() && (name == "red" || name == "green" || name == "blue") && param) {
      const int shift = name == "red" ? 16 : name == "green" ? 8 : 0;
      colour_ |= static_cast<std::uint32_t>(std::clamp<std::int64_t>(*param, 0, 255)) << shift;
      return;
    }
    if (name == "stylesheet" && !top().skipped) {
      // Read once: a second style sheet is skipped.
      flush();
      if (style_defs_.empty() && !styles_depth_) {
        styles_depth_ = stack_.size();
      } else {
        top().skipped = true;
      }
      return;
    }
    if (in_styles() && !top().skipped && !style_word(name, param)) return;
    for (const std::string_view d : kSkipped) {
      if (name == d) {
        flush();
        top().skipped = true;
        if (name == "fonttbl" && fonts_.empty()) {
          font_table_ = stack_.size();
          font_entry_.reset();
        }
        if (name == "colortbl" && colours_.empty()) {
          colour_table_ = stack_.size();
          colour_ = 0;
        }
        if (name == "pict") warn(kPictureWarning);
        if (name == "fldinst" && link_instruction()) warn(kLinksWarning);
        return;
      }
    }
    if (top().skipped) return;
    if (name == "footnote") {
      begin_note();
      return;
    }
    if (name == "ftnalt") {
      if (note_ && stack_.size() == note_depth_) endnote_ = true;
      return;
    }
    const bool on = !param || *param != 0;
    if (name == "b") {
      set_flag(&State::bold, on);
    } else if (name == "i") {
      set_flag(&State::italic, on);
    } else if (name == "ul") {
      set_flag(&State::underline, on);
    } else if (name == "ulnone") {
      set_flag(&State::underline, false);
    } else if (name == "strike") {
      set_flag(&State::strikethrough, on);
    } else if (name == "scaps") {
      set_flag(&State::small_caps, on);
    } else if (table_word(name, param)) {
    } else if ((name == "cf" || name == "cb" || name == "highlight" || name == "chcbpat") && param && *param > 0) {
      // Colour 0 is the automatic one; any other stands for a colour of the table, which runs here
      // do not carry. Black text is text as it is set anyway; a highlight or shading of black is not.
      if (name != "cf" || !black(*param)) warn(kColoursWarning);
    } else if (const auto para = para_word(name); para != ParaWord::none) {
      // The paragraph's formatting, as the group holds it when its paragraph ends; a new paragraph
      // keeps it until \pard. \pard also ends the paragraph's place in a table.
      flush();
      ParaProps& p = top().para;
      const auto twips = std::clamp<std::int64_t>(param.value_or(0), -kFarthest, kFarthest);
      switch (para) {
        case ParaWord::reset:
          p = ParaProps{};
          intbl_ = false;
          break;
        case ParaWord::rtl: p.rtl = true; break;
        case ParaWord::ltr: p.rtl = false; break;
        case ParaWord::left: p.align = static_cast<int>(attrs::Align::left); break;
        case ParaWord::center: p.align = static_cast<int>(attrs::Align::center); break;
        case ParaWord::right: p.align = static_cast<int>(attrs::Align::right); break;
        case ParaWord::justify: p.align = static_cast<int>(attrs::Align::leftJustified); break;
        case ParaWord::left_indent: p.left = twips; break;
        case ParaWord::right_indent: p.right = twips; break;
        case ParaWord::first_indent: p.first = twips; break;
        case ParaWord::before: p.before = std::max<std::int64_t>(twips, 0); break;
        case ParaWord::after: p.after = std::max<std::int64_t>(twips, 0); break;
        case ParaWord::line: p.line = twips; break;
        case ParaWord::line_multiple: p.line_multiple = on; break;
        case ParaWord::none: break;
      }
    } else if (name == "fs") {
      flush();
      // A size of nothing or less has no meaning for type: the override goes.
      top().size = param && *param > 0 ? std::optional<double>(static_cast<double>(*param) / 2) : std::nullopt;
    } else if (name == "f") {
      flush();
      top().font = param.value_or(-1);
    } else if (name == "loch" || name == "hich" || name == "dbch" || name == "rtlch" || name == "ltrch") {
      top().font_for = name == "loch"   ? FontFor::low
                       : name == "hich" ? FontFor::high
                       : name == "dbch" ? FontFor::east_asian
                                        : FontFor::other;
    } else if (name == "af") {
      // The font of the characters the word before it names: of those only East Asian text's is
      // read, the others' being the run's \f.
      flush();
      if (top().font_for == FontFor::east_asian) top().east_asian_font = param.value_or(-1);
    } else if (name == "cs") {
      flush();
      top().char_style = param.value_or(-1);
    } else if (name == "s") {
      flush();
      top().para.style = param.value_or(0);
    } else if (name == "plain") {
      flush();
      State& s = top();
      s.font = -1;
      s.east_asian_font = -1;
      s.font_for = FontFor::low;
      s.char_style = -1;
      s.size.reset();
      s.bold = s.italic = s.underline = s.strikethrough = s.small_caps = false;
    } else if (name == "u") {
      if (!param) return;
      if (const auto c = units_.push(*param < 0 ? *param + 65536 : *param)) utf8::append(text(), *c);
      drop_ = top().fallback;
    } else if (name == "uc") {
      if (param) top().fallback = *param < 0 ? 0 : static_cast<std::uint64_t>(*param);
    } else if (name == "par" || name == "sect") {
      flush();
      note_lead_ = false;
      if (in_cell()) {
        cell_paragraph();
        cell().append("\n", format());  // a paragraph of the cell
      } else {
        story_paragraph();
        out().append("\n", format());
      }
    } else if (name == "page") {
      append_break(story::PAGE_BREAK);
    } else if (name == "column") {
      append_break(story::COLUMN_BREAK);
    } else {
      static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kChars{{
          {"tab", "\t"},
          {"line", "\xE2\x80\xA8"},
          {"emdash", "\xE2\x80\x94"},
          {"endash", "\xE2\x80\x93"},
          {"bullet", "\xE2\x80\xA2"},
          {"lquote", "\xE2\x80\x98"},
          {"rquote", "\xE2\x80\x99"},
          {"ldblquote", "\xE2\x80\x9C"},
          {"rdblquote", "\xE2\x80\x9D"},
      }};
      for (const auto& [w, s] : kChars) {
        if (name == w) text() += s;
      }
    }
  }

  // Inside the style sheet: the words that say what an entry is are taken, and true is given for the
  // formatting words, which then set the entry's formatting as they set a group's; every other word
  // is dropped there.
  bool style_word(std::string_view name, std::optional<std::int64_t> param) {
    if (!entry_ || stack_.size() != styles_depth_ + 1) return false;  // between entries, or in a group inside one
    if (name == "s" || name == "cs") {
      entry_->character = name == "cs";
      entry_->number = param.value_or(0);
      return false;
    }
    if (name == "ds" || name == "ts" || name == "tsrowd") {
      top().skipped = true;  // a section or table style, not read
      entry_.reset();
      return false;
    }
    if (name == "sbasedon") {
      entry_->based_on = param;
      return false;
    }
    if (name == "cf" || name == "cb" || name == "highlight" || name == "chcbpat") {
      if (param && *param > 0 && (name != "cf" || !black(*param))) entry_->coloured = true;
      return false;
    }
    static constexpr std::string_view kFormatting[] = {"b",  "i",   "ul",   "ulnone", "strike", "scaps", "fs",
                                                       "f",  "plain", "af", "dbch",   "loch",   "hich",  "rtlch",
                                                       "ltrch", "u", "uc"};
    for (const std::string_view w : kFormatting) {
      if (name == w) return true;
    }
    return para_word(name) != ParaWord::none;
  }

  // Whether the field instruction that follows makes a link.
  bool link_instruction() const {
    return detail::is_link_instruction(std::string_view(text_).substr(pos_), " {\r\n");
  }

  void symbol() {
    if (pos_ >= text_.size()) return;  // a backslash at the very end
    const char c = text_[pos_];
    if (c == '\'') {
      ++pos_;
      int value = -1;
      char32_t chars[2] = {0, 0};
      int got = 0;
      for (; got < 2 && pos_ < text_.size(); ++got) chars[got] = utf8::next_code_point(text_, pos_);
      if (got == 2) {
        if (chars[0] == '+') {
          value = hex_digit(chars[1]);
        } else if (hex_digit(chars[0]) >= 0 && hex_digit(chars[1]) >= 0) {
          value = hex_digit(chars[0]) * 16 + hex_digit(chars[1]);
        }
      }
      if (drop_ > 0) {
        --drop_;
      } else if (value >= 0 && !top().skipped) {
        literal(value >= 0x80 && value <= 0x9F ? kCp1252[static_cast<std::size_t>(value - 0x80)]
                                               : static_cast<char32_t>(value));
      }
      return;
    }
    const char32_t sym = utf8::next_code_point(text_, pos_);
    if (top().skipped || (in_styles() && (sym == '\n' || sym == '\r'))) return;
    switch (sym) {
      case '\n':
      case '\r':
        flush();
        note_lead_ = false;
        if (in_cell()) {
          cell_paragraph();
          cell().new_paragraph();
        } else {
          story_paragraph();
          out().new_paragraph();
        }
        break;
      case '-': text() += "\xC2\xAD"; break;
      case '_': text() += "\xE2\x80\x91"; break;
      case '~': text() += "\xC2\xA0"; break;
      case '\\':
      case '{':
      case '}': text() += static_cast<char>(sym); break;
      default: break;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<State> stack_{State{}};
  bool opened_ = false;  // the document group's brace was read
  std::string pending_;
  std::uint64_t drop_ = 0;  // fallback characters still to drop
  // The table being read: the row definition the next rows share, the cell definition the next
  // \cellx ends, the border the \brdr words describe (0 to 3 the cell's edges, 4 to 9 the row's, -1
  // none), whether the paragraph is in a table, the text of the cell and of the row read so far, and
  // the rows ended.
  std::shared_ptr<RowDef> row_def_;
  CellDef cell_def_;
  int border_ = -1;
  bool intbl_ = false;
  std::optional<detail::StoryBuilder> cell_;  // the cell being read, once it holds anything
  std::vector<Story> row_texts_;
  std::vector<ReadRow> rows_;
  std::size_t rows_slots_ = 0;  // what rows_ took of cells_left_
  std::uint64_t tables_ = 0;
  std::size_t cells_left_ = detail::kMaxGridCells;      // for all the file's tables together
  std::size_t merge_work_ = detail::kMaxGridMergeWork;  // for all the file's tables together
  bool columns_cut_ = false;
  bool rows_cut_ = false;
  // The file's colour table, each colour 0xRRGGBB (entry 0 the automatic colour), read while the
  // group at depth `colour_table_` is open.
  std::vector<std::uint32_t> colours_;
  std::size_t colour_table_ = 0;
  std::uint32_t colour_ = 0;
  Utf16Units units_;
  std::vector<std::string> warnings_;
  detail::StoryBuilder story_{true};
  std::optional<detail::StoryBuilder> note_;  // the footnote being read
  std::size_t note_depth_ = 0;               // the depth of its group (0: none)
  bool note_lead_ = false;                   // nothing of the note's text read yet
  bool endnote_ = false;                     // the note being read is an endnote
  std::map<std::tuple<bool, double, bool, bool, bool, bool, bool, std::int64_t, std::int64_t>, CharFormat> formats_;
  // The style sheet read while the group at depth `styles_depth_` is open: the entry being read (at
  // the depth below), the entries kept in file order, and each number's name by kind, the built-in
  // names for Normal and Default Paragraph Font.
  std::size_t styles_depth_ = 0;
  std::optional<StyleDef> entry_;
  std::vector<StyleDef> style_defs_;
  std::map<std::int64_t, std::string> para_names_, char_names_;
  // The file's font table (number to family name), read while the group at depth `font_table_` is
  // open: the entry being read and its name so far.
  std::map<std::int64_t, std::string> fonts_;
  std::size_t font_table_ = 0;
  std::optional<std::int64_t> font_entry_;
  std::string font_name_;
  std::map<decltype(ParaProps().key()), ParaSet> para_formats_;
  const CharFormat plain_format_;
  const ParaSet plain_para_;
};

}  // namespace

std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes) {
  const std::string text = decode_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // White space before the document group is dropped, not read as text.
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < text.size(); start = pos) {
    if (!utf8::is_white_space(utf8::next_code_point(text, pos))) break;
  }
  const std::string_view body = std::string_view(text).substr(start);
  if (!body.starts_with("{\\rtf")) return std::unexpected(ImportError::unreadable("not an RTF file"));
  return Reader(body).run();
}

}  // namespace qv::textimport::rtf
