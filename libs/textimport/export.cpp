#include "textimport/export.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "base/utf8.hpp"
#include "color/swatch.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/variable_marks.hpp"
#include "doc/story/vars.hpp"
#include "doc/tables/drawn.hpp"
#include "textimport/detail/export_pieces.hpp"
#include "textimport/detail/scripts.hpp"

namespace qv::textimport {
namespace detail {

std::vector<TextRange> deleted_ranges(const Story& story) {
  std::vector<TextRange> out;
  for (const RunSpan& r : story.runs()) {
    if (r.format->over->change == attrs::ChangeMark::deleted && r.end > r.start) out.push_back({r.start, r.end});
  }
  return out;
}

const Table* paragraph_table(const Story& story, std::size_t para) {
  const auto& key = story.para_format(para).table;
  if (!key) return nullptr;
  const auto it = story.tables.find(*key);
  return it == story.tables.end() ? nullptr : &*it->second;
}

bool hidden_by_conditions(const Document& document, const std::vector<std::string>& names) {
  if (names.empty() || document.conditions.empty()) return false;
  for (const std::string& n : names) {
    bool hidden = false;
    for (const Condition& c : document.conditions) {
      if (c.name == n) {
        hidden = !c.visible;
        break;
      }
    }
    if (!hidden) return false;
  }
  return true;
}

std::vector<std::size_t> mark_positions(std::string_view text, std::string_view mark) {
  std::vector<std::size_t> out;
  for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + mark.size()))
    out.push_back(at);
  return out;
}

const std::string* xref_shown(const exports::Shown& shown, const std::vector<std::size_t>& xref_marks, std::size_t at) {
  const auto k = static_cast<std::size_t>(std::lower_bound(xref_marks.begin(), xref_marks.end(), at) - xref_marks.begin());
  return k < shown.xrefs.size() ? &shown.xrefs[k] : nullptr;
}

const std::string* label_of(const exports::Shown& shown, std::size_t para) {
  return para < shown.labels.size() && !shown.labels[para].empty() ? &shown.labels[para] : nullptr;
}

namespace {

template <typename Set>
bool same_set(const Set& a, const Set& b) {
  return a.shares_with(b) || a == b;
}
bool same_format(const ParaFormat& a, const ParaFormat& b) {
  return a.style == b.style && same_set(a.para, b.para) && same_set(a.chars, b.chars);
}
bool same_format(const CharFormat& a, const CharFormat& b) { return a.style == b.style && same_set(a.over, b.over); }

}  // namespace

const styles::ResolvedPara& Resolver::para(const ParaFormat& format) {
  if (!last_para_ || !same_format(*last_para_, format)) {
    paras_.push_back(styles_.resolve_para(format.style, format.para, format.chars));
    last_para_ = &format;
    known_runs_.clear();
  }
  return paras_.back();
}

const attrs::CharProps& Resolver::run(const CharFormat& format) {
  const auto known = std::find_if(known_runs_.begin(), known_runs_.end(),
                                  [&](const auto& r) { return same_format(*r.first, format); });
  if (known != known_runs_.end()) return *known->second;
  if (known_runs_.size() == 16) known_runs_.clear();
  runs_.push_back(styles_.resolve_char(paras_.back().chars, format.style, format.over));
  known_runs_.emplace_back(&format, &runs_.back());
  return runs_.back();
}

bool plain_fill(const Document& document, std::string_view fill) {
  const Swatch* s = document.swatch(fill);
  for (int steps = 0; s && steps < 16; ++steps) {
    if (s->value.kind() == SwatchValue::Kind::Gradient) return false;
    const auto* t = s->value.get_if<SwatchValue::Tint>();
    if (!t) break;
    s = document.swatch(t->base);
  }
  return swatch::resolve(document.swatches, fill, 1.0f).has_value();
}

void LostColours::note(const Document& document, const attrs::CharProps& props) {
  const float tint = std::isnan(props.fill_tint) ? 1.0f : props.fill_tint;
  if (props.fill == "[Black]" && tint >= 1.0f) return;
  if (plain_fill(document, props.fill)) return;
  lost_.emplace(props.fill, tint);
}

}  // namespace detail

namespace exports {
namespace {

using detail::is_page_number;
using detail::kEndnoteMark;
using detail::kNoteMark;
using detail::kTableMark;
using detail::kXrefMark;

bool is_object_marker(char32_t c) { return c >= 0xE000 && c <= 0xE0FF; }

// Rounded to the nearest integer, halves away from zero, saturating; NaN is 0.
long long to_int(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
  return static_cast<long long>(r);
}

// A cell's text on one line: its paragraph ends and forced line breaks spaces, a page number "#" as
// in body text, and no marker of the program's own (a cell's cross-references, notes, anchors and
// variables), which would otherwise reach the file as private-use characters.
void append_cell(std::string& out, const Table& table, std::size_t slot) {
  if (slot >= table.cells.size()) return;
  const std::string_view text = table.cells[slot].text->text;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(text, pos);
    if (is_page_number(c)) {
      out += '#';
    } else if (c == '\n' || c == story::LINE_SEPARATOR) {
      out += ' ';
    } else if (c < 0xE000 || c > 0xE1FF) {
      out.append(text.substr(at, pos - at));
    }
  }
}

}  // namespace

std::vector<std::string> table_text(const Table& table) {
  const std::size_t cols = table.columns.size();
  std::vector<std::string> rows;
  rows.reserve(table.rows.size());
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    std::string& row = rows.emplace_back();
    for (std::size_t c = 0; c < cols; ++c) {
      if (c > 0) row += '\t';
      append_cell(row, table, r * cols + c);
    }
  }
  return rows;
}

std::string plain_text(const Document& document, const Story& story, const Shown& shown) {
  const std::vector<TextRange> deleted = detail::deleted_ranges(story);
  const std::vector<std::size_t> xref_marks = detail::mark_positions(story.text, kXrefMark);
  std::string out;
  out.reserve(story.text.size() + 16);
  std::size_t d = 0;  // the first deleted range that may still hold a character
  const std::vector<TextRange> paras = story.para_ranges();
  for (std::size_t p = 0; p < paras.size(); ++p) {
    if (p > 0) out += "\r\n";
    if (const std::string* label = detail::label_of(shown, p)) {
      out += vars::inline_text(*label);
      out += '\t';
    }
    for (std::size_t pos = paras[p].start; pos < paras[p].end;) {
      const std::size_t at = pos;
      const char32_t c = utf8::next_code_point(story.text, pos);
      while (d < deleted.size() && deleted[d].end <= at) ++d;
      if (d < deleted.size() && deleted[d].start <= at) continue;
      if (is_page_number(c)) {
        out += '#';
      } else if (c == story::LINE_SEPARATOR) {
        out += '\n';
      } else if (c == story::TABLE_MARK) {
        if (const Table* t = detail::paragraph_table(story, p)) {
          const std::vector<std::string> rows = table_text(*t);
          for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r > 0) out += "\r\n";
            out += rows[r];
          }
        }
      } else if (c == story::XREF_MARK) {
        if (const std::string* text = detail::xref_shown(shown, xref_marks, at)) out += vars::inline_text(*text);
      } else if (const std::optional<std::size_t> var = story::variable_at(story.text, at)) {
        // A text variable as its text, as far as it has one without a page: its marker is ours and
        // no reader's character.
        if (const std::optional<std::string> value = document.variable_value(*var, std::nullopt))
          out += vars::inline_text(*value);
      } else if (!is_object_marker(c)) {
        out.append(story.text, at, pos - at);
      }
    }
  }
  return out;
}

namespace {

bool rtf_plain_byte(char b) {
  return static_cast<unsigned char>(b) < 0x80 && b != '\\' && b != '{' && b != '}' && b != '\t';
}

void rtf_escape(std::string& out, std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // ASCII that needs no escape goes out in one piece.
    std::size_t plain = pos;
    while (plain < text.size() && rtf_plain_byte(text[plain])) ++plain;
    if (plain > pos) {
      out.append(text, pos, plain - pos);
      pos = plain;
      continue;
    }
    const char32_t c = utf8::next_code_point(text, pos);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c == story::LINE_SEPARATOR) {
      out += "\\line ";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      std::u16string units;
      utf8::append_utf16(units, c);
      for (const char16_t u : units) {
        out += "\\u";
        out += std::to_string(static_cast<std::int16_t>(u));
        out += '?';
      }
    }
  }
}

// A footnote where its reference stands, as word processors write one: the automatic number, then
// the note's own paragraphs in a footnote group (its text only, the note's formatting left to the
// reader's footnote style), its list labels and cross-references as print shows them. An endnote is
// the same group marked \ftnalt, which word processors number and place as their endnotes.
void append_footnote(std::string& out, const Document& document, const Story& note, const Shown& shown, bool endnote) {
  out += endnote ? "{\\super\\chftn}{\\footnote\\ftnalt\\pard\\plain{\\super\\chftn} "
                 : "{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} ";
  const std::string text = plain_text(document, note, shown);
  for (std::size_t from = 0;;) {
    const std::size_t end = std::min(text.find("\r\n", from), text.size());
    rtf_escape(out, std::string_view(text).substr(from, end - from));
    if (end == text.size()) break;
    out += "\\par ";
    from = end + 2;
  }
  out += '}';
}

struct Piece {
  const attrs::CharProps* props;
  const std::string* style;  // the run's character style
  std::size_t start = 0, end = 0;
};
struct ParaEntry {
  const styles::ResolvedPara* resolved;
  const std::string* style;  // the paragraph's style
  const Story* story = nullptr;  // whose text the pieces index
  const Table* table = nullptr;
  bool shows_table = false;  // the table's mark is in text written (not deleted, not hidden)
  std::vector<Piece> pieces;
  // A table the paragraph of a story anchors: the paragraphs of each cell that owns its slot, slot by
  // slot (none for a slot a merged cell covers). A table in a cell is written as its cell's text.
  std::vector<std::vector<ParaEntry>> cells;
};

// Font families in order of first use, each looked up by name (a story may name thousands).
class FontList {
 public:
  void add(const std::string& name) {
    if (index_.try_emplace(name, names_.size()).second) names_.push_back(&index_.find(name)->first);
  }
  std::size_t number(const std::string& name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? 0 : it->second;
  }
  const std::vector<const std::string*>& names() const { return names_; }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<const std::string*> names_;  // keys of index_, which never move
};

// Names in order of first use, each numbered by its place from `first`: the colours of the colour
// table (from 1, entry 0 being the reader's automatic colour) and the styles of the style sheet.
template <typename Key>
class Numbered {
 public:
  explicit Numbered(std::size_t first) : first_(first) {}
  void add(const Key& key) {
    if (index_.try_emplace(key, keys_.size()).second) keys_.push_back(key);
  }
  std::optional<std::size_t> number(const Key& key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? std::nullopt : std::optional<std::size_t>(first_ + it->second);
  }
  const std::vector<Key>& keys() const { return keys_; }

 private:
  std::size_t first_;
  std::map<Key, std::size_t, std::less<>> index_;
  std::vector<Key> keys_;
};

using Rgb = std::array<int, 3>;

// A swatch at a tint as 0-255 sRGB components; none for a fill RTF cannot give (a gradient, none, a
// swatch the document lacks).
std::optional<Rgb> swatch_rgb(const Document& document, const std::string& fill, float tint) {
  if (std::isnan(tint)) tint = 1.0f;
  if (!detail::plain_fill(document, fill)) return std::nullopt;
  const std::optional<Color> color = swatch::resolve(document.swatches, fill, tint);
  if (!color) return std::nullopt;
  const Rgb3 rgb = color->to_rgb();
  Rgb out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const double c = std::isnan(rgb[i]) ? 0.0 : std::clamp(static_cast<double>(rgb[i]), 0.0, 1.0);
    out[i] = static_cast<int>(std::lround(c * 255.0));
  }
  return out;
}

// The colour of text in `props`; none for text in the reader's automatic colour (full black, which
// the document's default text has) and for a fill RTF cannot give text.
std::optional<Rgb> text_color(const Document& document, const attrs::CharProps& props) {
  const float tint = std::isnan(props.fill_tint) ? 1.0f : props.fill_tint;
  if (props.fill == "[Black]" && tint >= 1.0f) return std::nullopt;
  return swatch_rgb(document, props.fill, tint);
}

// The line print draws on edge `e` (top, left, bottom, right) of grid slot (row, col), which
// doc/tables/drawn decides from the cells on both sides and the table's own lines: none inside a
// merged cell, where one cell stands on both sides. Columns go left to right in the order the row
// writes them. A copy: the table's line between body rows or columns is made here.
CellStroke edge_stroke(const Table& table, const std::vector<CellPos>& owners, std::size_t row, std::size_t col,
                       std::size_t rows, int e) {
  const std::size_t cols = table.columns.size();
  const auto at = [&](std::size_t r, std::size_t c) -> const Cell* {
    const CellPos p = owners[r * cols + c];
    return &table.cells[p.row * cols + p.col];
  };
  const TableOptions& o = table.options;
  const auto body = [&](std::size_t r) { return table.rows[r].kind == RowKind::body; };
  const std::optional<CellStroke> none;
  const Cell* self = at(row, col);
  const Cell* a = self;
  const Cell* b = self;
  std::optional<CellStroke> inner;
  if (e == 0 || e == 2) {
    const std::size_t other = e == 0 ? row - 1 : row + 1;
    const bool inside = e == 0 ? row > 0 : row + 1 < rows;
    (e == 0 ? a : b) = inside ? at(other, col) : nullptr;
    if (inside && body(row) && body(other) && o.row_strokes) inner = o.row_strokes->uniform_stroke();
  } else {
    const std::size_t other = e == 1 ? col - 1 : col + 1;
    const bool inside = e == 1 ? col > 0 : col + 1 < cols;
    (e == 1 ? a : b) = inside ? at(row, other) : nullptr;
    if (body(row) && o.column_strokes) inner = o.column_strokes->uniform_stroke();
  }
  if (a == b) return CellStroke::none();
  const int ea = e == 0 || e == 2 ? 2 : 3;
  return *table::boundary_line(o, a, ea, b, ea - 2, inner).stroke;
}

bool contains_any(const std::string& lower, std::initializer_list<std::string_view> words) {
  for (const std::string_view w : words) {
    if (lower.find(w) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string rtf(const Document& document, const Story& story, const Shown& shown, std::size_t* colours_left_out) {
  const styles::Styles& styles = *document.styles;
  FontList fonts;
  Numbered<Rgb> colors(1);
  // The styles the story's paragraphs and runs name, as far as the document holds them; the default
  // paragraph style and no character style are the reader's own.
  Numbered<std::string> sheet(1), char_sheet(0);
  // Entries point at the resolver's results, which stay where they are made.
  detail::Resolver resolver(styles);
  detail::LostColours lost;
  // The paragraphs of `text` with the fonts, colours and styles they use, and where `text` is the
  // story the paragraphs of its tables' cells (a table in a cell is written as its cell's text), the
  // colours of the cells' edges and fills joining the colour table.
  const auto collect = [&](const auto& self, const Story& text, bool in_cell) -> std::vector<ParaEntry> {
    std::vector<ParaEntry> list;
    const std::vector<TextRange> paras = text.para_ranges();
    list.reserve(paras.size());
    const std::vector<RunSpan> runs = detail::run_spans(text);
    std::size_t next_run = 0;
    for (std::size_t p = 0; p < paras.size(); ++p) {
      const ParaFormat& format = text.para_format(p);
      ParaEntry e;
      e.resolved = &resolver.para(format);
      e.style = &format.style.str();
      e.story = &text;
      if (format.style != styles::basic_paragraph && styles.para(format.style)) {
        if (!sheet.number(format.style)) fonts.add(styles.resolve_para_style(format.style).chars.font_family);
        sheet.add(format.style);
      }
      e.table = detail::paragraph_table(text, p);
      detail::for_each_piece(runs, next_run, paras[p], [&](const RunSpan& span, std::size_t start, std::size_t end) {
        const attrs::CharProps& props = resolver.run(*span.format);
        if (detail::hidden_by_conditions(document, props.conditions)) return;
        if (props.change == attrs::ChangeMark::deleted) return;
        fonts.add(props.font_family);
        if (const std::optional<Rgb> rgb = text_color(document, props)) colors.add(*rgb);
        else lost.note(document, props);
        if (span.format->style != styles::no_character_style && styles.char_style(span.format->style))
          char_sheet.add(span.format->style);
        e.pieces.push_back(Piece{&props, &span.format->style, start, end});
        if (std::string_view(text.text).substr(start, end - start).find(kTableMark) != std::string_view::npos)
          e.shows_table = true;
      });
      if (e.pieces.empty() || (!in_cell && detail::label_of(shown, p))) fonts.add(e.resolved->chars.font_family);
      if (e.table && e.shows_table && !in_cell) {
        const Table& t = *e.table;
        const std::size_t cols = t.columns.size(), rows = t.grid_rows();
        const std::vector<CellPos> owners = t.owners();
        e.cells.resize(rows * cols);
        for (std::size_t slot = 0; slot < rows * cols; ++slot) {
          const std::size_t own = owners[slot].row * cols + owners[slot].col;
          const Cell& cell = t.cells[own];
          for (int edge = 0; edge < 4; ++edge) {
            const CellStroke& st = edge_stroke(t, owners, slot / cols, slot % cols, rows, edge);
            if (const std::optional<Rgb> rgb = swatch_rgb(document, st.color, st.tint)) colors.add(*rgb);
          }
          if (own != slot) continue;
          if (cell.fill != table::no_fill()) {
            if (const std::optional<Rgb> rgb = swatch_rgb(document, cell.fill, cell.fill_tint)) colors.add(*rgb);
          }
          e.cells[slot] = self(self, *cell.text, true);
        }
      }
      list.push_back(std::move(e));
    }
    return list;
  };
  const std::vector<ParaEntry> entries = collect(collect, story, false);
  if (colours_left_out) *colours_left_out = lost.count();

  const std::vector<std::size_t> note_marks = detail::mark_positions(story.text, kNoteMark);
  const std::vector<std::size_t> endnote_marks = detail::mark_positions(story.text, kEndnoteMark);
  const std::vector<std::size_t> xref_marks = detail::mark_positions(story.text, kXrefMark);

  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
  for (std::size_t i = 0; i < fonts.names().size(); ++i) {
    out += "{\\f" + std::to_string(i) + "\\fnil ";
    rtf_escape(out, *fonts.names()[i]);
    out += ";}";
  }
  out += "}\n";
  if (!colors.keys().empty()) {
    out += "{\\colortbl;";
    for (const Rgb& c : colors.keys())
      out += "\\red" + std::to_string(c[0]) + "\\green" + std::to_string(c[1]) + "\\blue" + std::to_string(c[2]) + ";";
    out += "}\n";
  }
  const std::size_t char_first = sheet.keys().size() + 1;  // the character styles follow the paragraph styles
  const auto char_number = [&](const std::string& name) -> std::optional<std::size_t> {
    const std::optional<std::size_t> n = char_sheet.number(name);
    return n ? std::optional<std::size_t>(char_first + *n) : std::nullopt;
  };
  const auto twips = [](double pt) { return std::to_string(to_int(pt * 20)); };
  const auto para_words = [&](const attrs::ParaProps& pp) {
    using attrs::Align;
    std::string w = pp.align == Align::left ? "\\ql" : pp.align == Align::center ? "\\qc" : pp.align == Align::right ? "\\qr" : "\\qj";
    w += "\\li" + twips(pp.left_indent) + "\\ri" + twips(pp.right_indent) + "\\fi" + twips(pp.first_line_indent) +
         "\\sb" + twips(pp.space_before) + "\\sa" + twips(pp.space_after);
    return w;
  };
  // The words of a run's look after \plain: font, size, weight and slant (from the font style's
  // name), underline, strikethrough, position, case, tracking (thousandths of an em, in twips at the
  // run's size), baseline shift (half-points, up or down) and colour.
  const auto char_words = [&](const attrs::CharProps& cp) {
    std::string w = "\\f" + std::to_string(fonts.number(cp.font_family)) + "\\fs" + std::to_string(to_int(cp.size * 2));
    std::string style = cp.font_style;
    for (char& c : style) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (contains_any(style, {"bold", "black", "heavy", "semibold"})) w += "\\b";
    if (contains_any(style, {"italic", "oblique"})) w += "\\i";
    if (cp.underline) w += "\\ul";
    if (cp.strikethrough) w += "\\strike";
    using attrs::Position;
    if (cp.position == Position::superscript || cp.position == Position::otSuperscript) w += "\\super";
    if (cp.position == Position::subscript || cp.position == Position::otSubscript) w += "\\sub";
    using attrs::Capitalization;
    if (cp.capitalization == Capitalization::smallCaps || cp.capitalization == Capitalization::openTypeAllSmallCaps)
      w += "\\scaps";
    if (cp.capitalization == Capitalization::allCaps) w += "\\caps";
    if (const long long t = to_int(cp.tracking / 1000 * cp.size * 20); t != 0) w += "\\expndtw" + std::to_string(t);
    if (const long long b = to_int(cp.baseline_shift * 2); b != 0)
      w += (b > 0 ? "\\up" : "\\dn") + std::to_string(b > 0 ? b : (b == std::numeric_limits<long long>::min() ? std::numeric_limits<long long>::max() : -b));
    if (const std::optional<Rgb> rgb = text_color(document, cp)) w += "\\cf" + std::to_string(colors.number(*rgb).value_or(0));
    return w;
  };
  if (!sheet.keys().empty() || !char_sheet.keys().empty()) {
    // Each paragraph style with its own look, so that a reader that applies styles shows the same
    // text; a character style by its name, its look given on each run.
    out += "{\\stylesheet";
    for (const std::string& name : sheet.keys()) {
      const styles::ResolvedPara st = styles.resolve_para_style(name);
      out += "{\\s" + std::to_string(*sheet.number(name)) + para_words(st.para) + char_words(st.chars) + " ";
      rtf_escape(out, name);
      out += ";}";
    }
    for (const std::string& name : char_sheet.keys()) {
      out += "{\\*\\cs" + std::to_string(*char_number(name)) + "\\additive ";
      rtf_escape(out, name);
      out += ";}";
    }
    out += "}\n";
  }
  // A paragraph of the story (`in_cell` false) or of a table's cell, ended by `end` (\par, or \cell
  // for a cell's last). A cell's paragraphs carry no list labels, notes or cross-references, which
  // `shown` and the notes give the story's only, and a table in a cell is written as its text, rows
  // by line breaks.
  const auto write_para = [&](const ParaEntry& e, std::size_t p, bool in_cell, std::string_view end) {
    const attrs::ParaProps& pp = e.resolved->para;
    out += in_cell ? "\\pard\\intbl" : "\\pard";
    if (const std::optional<std::size_t> n = sheet.number(*e.style)) out += "\\s" + std::to_string(*n);
    out += para_words(pp);
    const std::string base_font = "\\plain\\f" + std::to_string(fonts.number(e.resolved->chars.font_family)) + "\\fs" +
                                  std::to_string(to_int(e.resolved->chars.size * 2)) + " ";
    if (const std::string* label = in_cell ? nullptr : detail::label_of(shown, p)) {
      // The label in the paragraph's own font, as text: a reader shows it whatever it makes of lists.
      out += "{" + base_font;
      rtf_escape(out, vars::inline_text(*label));
      out += "\\tab }";
    }
    if (e.pieces.empty()) out += base_font;
    for (const Piece& piece : e.pieces) {
      const attrs::CharProps& cp = *piece.props;
      out += "{\\plain";
      if (const std::optional<std::size_t> n = char_number(*piece.style)) out += "\\cs" + std::to_string(*n);
      out += char_words(cp);
      // Markers all start with the byte EE: the text between them is escaped in one piece.
      const std::string_view text = std::string_view(e.story->text).substr(piece.start, piece.end - piece.start);
      // Readers take the font of East Asian text from the run's \dbch\af, not from \f, and fall back
      // to a font of their own where the file names none.
      if (detail::has_east_asian(text)) out += "\\dbch\\af" + std::to_string(fonts.number(cp.font_family));
      out += ' ';
      for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t lead = std::min(text.find('\xEE', pos), text.size());
        rtf_escape(out, text.substr(pos, lead - pos));
        if (lead == text.size()) break;
        pos = lead;
        const char32_t c = utf8::next_code_point(text, pos);
        if (is_page_number(c)) {
          out += '#';
        } else if (c == story::TABLE_MARK) {
          // The story's tables stand before their paragraphs as tables of the file.
          if (!in_cell || !e.table) continue;
          std::string cells;
          const std::vector<std::string> rows = table_text(*e.table);
          for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r > 0) cells += "\xE2\x80\xA8";
            cells += rows[r];
          }
          rtf_escape(out, cells);
        } else if (in_cell && (c == story::FOOTNOTE_MARK || c == story::ENDNOTE_MARK || c == story::XREF_MARK)) {
          continue;
        } else if (c == story::FOOTNOTE_MARK || c == story::ENDNOTE_MARK) {
          const bool endnote = c == story::ENDNOTE_MARK;
          const std::vector<std::size_t>& marks = endnote ? endnote_marks : note_marks;
          const auto& notes = endnote ? story.endnotes : story.notes;
          const std::vector<Shown>& notes_shown = endnote ? shown.endnotes : shown.notes;
          const std::size_t at = piece.start + lead;
          const auto k = static_cast<std::size_t>(std::lower_bound(marks.begin(), marks.end(), at) - marks.begin());
          static const Shown kNothingShown;
          if (k < notes.size() && notes[k])
            append_footnote(out, document, notes[k]->text, k < notes_shown.size() ? notes_shown[k] : kNothingShown, endnote);
        } else if (c == story::XREF_MARK) {
          if (const std::string* shown_text = detail::xref_shown(shown, xref_marks, piece.start + lead))
            rtf_escape(out, vars::inline_text(*shown_text));
        } else if (const std::optional<std::size_t> var = story::variable_at(text, lead)) {
          // A text variable as its text, as far as it has one without a page; its marker is ours
          // and no reader's character.
          if (const std::optional<std::string> value = document.variable_value(*var, std::nullopt))
            rtf_escape(out, vars::inline_text(*value));
        } else if (!is_object_marker(c)) {
          rtf_escape(out, text.substr(lead, pos - lead));
        }
      }
      out += '}';
    }
    out += end;
  };
  // Where a stroke or fill has no colour of the table, \brdrcf and \clcbpat are left out: the reader's
  // automatic colour.
  const auto colour_word = [&](std::string_view word, const std::string& swatch_name, float tint) {
    if (const std::optional<Rgb> rgb = swatch_rgb(document, swatch_name, tint)) {
      if (const std::optional<std::size_t> n = colors.number(*rgb)) out += std::string(word) + std::to_string(*n);
    }
  };
  // A table at paragraph level: each row its definition (\trowd, the cells' merges, edges, fill and
  // right edges from the column widths) and then its cells' paragraphs, a merged cell's text in its
  // first slot and the slots it covers empty.
  const auto write_table = [&](const ParaEntry& e) {
    const Table& t = *e.table;
    const std::size_t cols = t.columns.size(), rows = t.grid_rows();
    if (cols == 0 || rows == 0) return;
    const std::vector<CellPos> owners = t.owners();
    std::vector<long long> right(cols);
    double x = 0;
    for (std::size_t c = 0; c < cols; ++c) {
      x += t.columns[c].width;
      right[c] = to_int(x * 20);
    }
    static constexpr std::array<std::string_view, 4> kEdgeWords{"\\clbrdrt", "\\clbrdrl", "\\clbrdrb", "\\clbrdrr"};
    for (std::size_t r = 0; r < rows; ++r) {
      const Row& row = t.rows[r];
      const Cell& first = t.cells[r * cols];
      out += "\\trowd\\trgaph" + std::to_string(to_int((first.insets[1] + first.insets[3]) * 10)) + "\\trleft0";
      if (row.kind == RowKind::header) out += "\\trhdr";
      if (const long long h = to_int(row.height * 20); h > 0) {
        out += "\\trrh" + std::string(row.mode == RowHeightMode::exactly ? "-" : "") + std::to_string(h);
      }
      out += '\n';
      for (std::size_t c = 0; c < cols; ++c) {
        const CellPos o = owners[r * cols + c];
        const Cell& cell = t.cells[o.row * cols + o.col];
        const std::size_t down = std::min<std::size_t>(std::max<std::uint32_t>(cell.row_span, 1), rows - o.row);
        const std::size_t across = std::min<std::size_t>(std::max<std::uint32_t>(cell.col_span, 1), cols - o.col);
        if (down > 1) out += o.row == r ? "\\clvmgf" : "\\clvmrg";
        if (across > 1) out += o.col == c ? "\\clmgf" : "\\clmrg";
        using VJ = VerticalJustification;
        out += cell.vj == VJ::center ? "\\clvertalc" : cell.vj == VJ::bottom ? "\\clvertalb" : "\\clvertalt";
        for (int edge = 0; edge < 4; ++edge) {
          const CellStroke& st = edge_stroke(t, owners, r, c, rows, edge);
          out += kEdgeWords[static_cast<std::size_t>(edge)];
          const long long w = std::clamp<long long>(to_int(st.weight * 20), 0, 255);
          if (w == 0) {
            out += "\\brdrnone";
            continue;
          }
          using K = StrokeType::Kind;
          const K kind = st.kind.kind();
          out += kind == K::thinThin ? "\\brdrdb" : kind == K::dotted ? "\\brdrdot" : kind == K::wavy ? "\\brdrwavy" : "\\brdrs";
          out += "\\brdrw" + std::to_string(w);
          colour_word("\\brdrcf", st.color, st.tint);
        }
        if (cell.fill != table::no_fill()) colour_word("\\clcbpat", cell.fill, cell.fill_tint);
        out += "\\cellx" + std::to_string(right[c]) + '\n';
      }
      for (std::size_t c = 0; c < cols; ++c) {
        const std::vector<ParaEntry>& paras = e.cells[r * cols + c];
        if (paras.empty()) out += "\\pard\\intbl\\cell\n";
        for (std::size_t i = 0; i < paras.size(); ++i)
          write_para(paras[i], i, true, i + 1 == paras.size() ? "\\cell\n" : "\\par\n");
      }
      out += "\\row\n";
    }
  };
  for (std::size_t p = 0; p < entries.size(); ++p) {
    const ParaEntry& e = entries[p];
    if (!e.table || !e.shows_table) {
      write_para(e, p, false, "\\par\n");
      continue;
    }
    write_table(e);
    // The paragraph that anchors the table is written after it only when it holds more than the
    // table (or a label), or ends the story, which a reader wants to end in a paragraph of its own.
    bool more = detail::label_of(shown, p) != nullptr || p + 1 == entries.size();
    for (const Piece& piece : e.pieces) {
      const std::string_view text = std::string_view(e.story->text).substr(piece.start, piece.end - piece.start);
      for (std::size_t pos = 0; pos < text.size() && !more; pos += kTableMark.size()) {
        if (!text.substr(pos).starts_with(kTableMark)) more = true;
      }
    }
    if (more) write_para(e, p, false, "\\par\n");
  }
  out += '}';
  return out;
}

Objects objects_in(const Document& document, const Story& story) {
  Objects out;
  const std::vector<TextRange> deleted = detail::deleted_ranges(story);
  // A variable is written as its text where the document gives it one without a page; the others
  // are counted, each value looked up once by variable. Markers come in text order, and so does the
  // first deleted range that may still hold one.
  std::vector<signed char> has_text;
  std::size_t v = 0;
  story::for_each_variable(story.text, [&](std::size_t at, std::size_t n) {
    if (n >= has_text.size()) has_text.resize(n + 1, -1);
    if (has_text[n] < 0) has_text[n] = document.variable_value(n, std::nullopt) ? 1 : 0;
    while (v < deleted.size() && deleted[v].end <= at) ++v;
    if (has_text[n] == 0 && !(v < deleted.size() && deleted[v].start <= at)) ++out.variables;
  });
  std::size_t d = 0;
  // Every object marker starts with EE 80: the text is searched for that pair, not decoded.
  for (std::size_t at = story.text.find("\xEE\x80"); at != std::string::npos && at + 2 < story.text.size();
       at = story.text.find("\xEE\x80", at + 1)) {
    const auto last = static_cast<unsigned char>(story.text[at + 2]);
    std::size_t* count = last == 0x8A   ? &out.footnotes
                         : last == 0x8F ? &out.endnotes
                         : last == 0x8E ? &out.anchored
                         : last == 0x89 ? &out.tables
                                        : nullptr;
    if (!count) continue;
    while (d < deleted.size() && deleted[d].end <= at) ++d;
    if (d < deleted.size() && deleted[d].start <= at) continue;
    ++*count;
    // The tables in the cells of a table written: the cells that own their slots, a table deleted
    // there left out as the table's text leaves it.
    const Table* table = last == 0x89 ? detail::paragraph_table(story, story.para_at(at)) : nullptr;
    if (!table) continue;
    const std::size_t cols = table->columns.size();
    const std::vector<CellPos> owners = table->owners();
    for (std::size_t slot = 0; slot < owners.size(); ++slot) {
      if (owners[slot].row * cols + owners[slot].col != slot) continue;
      const Story& cell = *table->cells[slot].text;
      const std::vector<TextRange> gone = detail::deleted_ranges(cell);
      std::size_t g = 0;
      for (std::size_t m = cell.text.find(kTableMark); m != std::string::npos; m = cell.text.find(kTableMark, m + 1)) {
        while (g < gone.size() && gone[g].end <= m) ++g;
        if (!(g < gone.size() && gone[g].start <= m)) ++out.cell_tables;
      }
    }
  }
  return out;
}

}  // namespace exports
}  // namespace qv::textimport
