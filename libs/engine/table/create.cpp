// "table.insert", "table.convertFromText", "table.convertToText" and "table.delete": the commands that
// bring a table into a story or take it out again. A table lives in its story's table map and is
// anchored by the one U+E009 of the paragraph whose format names its key; the story's own table
// operations keep that, so everything here goes through them.
//
// Converting moves text between a story and cell stories. The objects whose markers sit in that text
// (footnotes, endnotes, text anchors, cross-references, index entries, anchored objects, editorial
// notes) move with their characters: the text edits make a new, empty object for every marker they
// insert, and `carry_objects` then puts the old object's content in its place, so a footnote keeps
// its text and an anchored frame its item. Only U+E009 is dropped on the way: a table marker in a
// cell's text or in converted paragraphs has no table to anchor once moved.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "compose/frame_spec.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/tables/table.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/table/commands.hpp"
#include "engine/table/detail/common.hpp"

namespace qv::cmd::table {
namespace {

using detail::bad;
using detail::find_table;

// ---- Parameters ----

// A count under `key`: a JSON integer from 0 up, limited to `most`; none for anything else.
std::optional<std::uint32_t> count_param(const json::Value& params, std::string_view key, std::uint32_t most) {
  const std::optional<std::uint64_t> v = id_param(params, key);
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(*v, most));
}

// The width of the first column of the frame showing the selection's story: the selection's frame
// when it is in the story's thread, else the thread's first frame; 300 pt without either.
double column_width(const Document& doc, const TextSel& sel) {
  const std::vector<compose::FrameSpec> specs = compose::frame_specs(doc, sel.story);
  if (specs.empty()) return 300;
  const compose::FrameSpec* spec = &specs.front();
  if (sel.frame) {
    for (const compose::FrameSpec& s : specs) {
      if (s.frame == *sel.frame) {
        spec = &s;
        break;
      }
    }
  }
  const std::vector<Rect> columns = spec->columns();
  if (columns.empty()) return 300;
  return columns.front().x1 - columns.front().x0;
}

// The total width a table of `columns` columns gets from `width`: every column between 3 and 10000
// pt, the bounds a column width keeps everywhere else.
double table_width(double width, std::size_t columns) {
  const double n = static_cast<double>(std::max<std::size_t>(columns, 1));
  const double each = std::isfinite(width) ? std::clamp(width / n, detail::kMinColumnWidth, detail::kMaxColumnWidth)
                                           : detail::kMinColumnWidth;
  return each * n;
}

// `width` when it is a number, else the default from the caret's frame.
double width_param(const Session& session, const json::Value& params, const TextSel& sel) {
  if (const json::Value* w = params.find("width")) {
    if (const std::optional<double> v = w->as_f64()) return *v;
  }
  return column_width(*session.active_doc()->document, sel);
}

// The direction of the paragraph holding `pos`; left to right for a story that does not exist.
attrs::TextDirection para_direction(const Document& doc, StoryId story_id, std::size_t pos) {
  const Story* story = doc.story(story_id);
  if (!story) return attrs::TextDirection::leftToRight;
  const std::size_t p = story->para_at(story::snap(story->text, pos));
  if (p >= story->paras.size()) return attrs::TextDirection::leftToRight;
  const ParaFormat& f = story->paras[p];
  return doc.styles_or_default().resolve_para(f.style, f.para, f.chars).para.direction;
}

// ---- Objects travelling with their markers ----

// A number per marker kind whose objects a text edit makes, in the order of kMarks.
struct Kinds {
  std::array<std::size_t, 7> counts{};
};

constexpr std::array<char32_t, 7> kMarks = {story::FOOTNOTE_MARK, story::ENDNOTE_MARK, story::ANCHOR_MARK,
                                            story::XREF_MARK,     story::INDEX_MARK,   story::OBJECT_MARK,
                                            story::EDITORIAL_MARK};

// The markers of each kind in `text`; all zero, without a count, when it holds no private-use
// character of the markers' block.
Kinds count_marks(std::string_view text) {
  Kinds k;
  if (text.find("\xEE\x80") == std::string_view::npos) return k;
  for (std::size_t i = 0; i < kMarks.size(); ++i) k.counts[i] = story::count_char(text, kMarks[i]);
  return k;
}

bool any(const Kinds& k) {
  return std::any_of(k.counts.begin(), k.counts.end(), [](std::size_t n) { return n > 0; });
}

// Puts from[from_at + i] in place of to[to_at + i] for i < n; notes and editorial notes keep the id
// the edit gave the new entry (ids count per story), the rest come whole. Nothing when either vector
// is shorter than the markers say (a damaged story keeps the new, empty objects).
template <class T>
void carry(SharedList<Shared<T>>& to_list, std::size_t to_at, const SharedList<Shared<T>>& from, std::size_t from_at,
           std::size_t n) {
  if (n == 0 || to_at > to_list.size() || to_list.size() - to_at < n || from_at > from.size() ||
      from.size() - from_at < n) {
    return;
  }
  std::vector<Shared<T>>& to = to_list.edit();
  for (std::size_t i = 0; i < n; ++i) {
    const Shared<T>& source = from[from_at + i];
    Shared<T>& slot = to[to_at + i];
    if (!source) continue;
    if constexpr (requires(T t) { t.id; }) {
      if constexpr (!std::is_same_v<T, TextAnchor>) {
        T moved = *source;
        moved.id = slot ? slot->id : moved.id;
        slot = share(std::move(moved));
        continue;
      }
    }
    slot = source;
  }
}

// Every kind at once: `counts` markers of each kind, from index `from_at` of `from` to index `to_at`
// of `to`.
void carry_objects(Story& to, const Kinds& to_at, const Story& from, const Kinds& from_at, const Kinds& counts) {
  carry(to.notes, to_at.counts[0], from.notes, from_at.counts[0], counts.counts[0]);
  carry(to.endnotes, to_at.counts[1], from.endnotes, from_at.counts[1], counts.counts[1]);
  carry(to.anchors, to_at.counts[2], from.anchors, from_at.counts[2], counts.counts[2]);
  carry(to.xrefs, to_at.counts[3], from.xrefs, from_at.counts[3], counts.counts[3]);
  carry(to.index_refs, to_at.counts[4], from.index_refs, from_at.counts[4], counts.counts[4]);
  carry(to.objects, to_at.counts[5], from.objects, from_at.counts[5], counts.counts[5]);
  carry(to.editorial, to_at.counts[6], from.editorial, from_at.counts[6], counts.counts[6]);
}

void add(Kinds& a, const Kinds& b) {
  for (std::size_t i = 0; i < a.counts.size(); ++i) a.counts[i] += b.counts[i];
}

// ---- Splitting text into cells ----

// One cell's text in the story: its byte range after trimming.
struct Piece {
  std::size_t start = 0;
  std::size_t end = 0;
};

}  // namespace

// ---- table.insert ----

EngineResult<json::Value> insert(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.insert";
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->selection.text) return std::unexpected(bad(name, "no insertion point"));
  const TextSel sel = *d->selection.text;
  if (sel.cell && (sel.cell->is_footnote() || sel.cell->note)) {
    return std::unexpected(bad(name, "tables can't be placed in footnotes"));
  }
  if (sel.cell) return std::unexpected(bad(name, "tables can't be nested in cells"));

  const std::uint32_t rows = std::max<std::uint32_t>(count_param(params, "rows", 500).value_or(4), 1);
  std::optional<std::uint32_t> cols = count_param(params, "cols", 200);
  if (!cols) cols = count_param(params, "columns", 200);
  const std::uint32_t columns = std::max<std::uint32_t>(cols.value_or(4), 1);
  const std::uint32_t header = count_param(params, "headerRows", 100).value_or(0);
  const std::uint32_t footer = count_param(params, "footerRows", 100).value_or(0);
  const double width = table_width(width_param(session, params, sel), columns);

  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    const std::size_t lo = static_cast<std::size_t>(std::min(sel.anchor, sel.focus));
    const std::size_t hi = static_cast<std::size_t>(std::max(sel.anchor, sel.focus));
    const std::uint64_t key = ids::take(doc.next_id);
    Table table = Table::new_(key, rows, columns, header, footer, width);
    table.options.direction = para_direction(doc, sel.story, lo);

    Story* story = doc.story_mut(sel.story);
    if (!story) return std::unexpected(bad(name, "no story"));
    const std::size_t p = story::snap(story->text, lo);
    ParaFormat para = story->para_format_at(p);
    para.table.reset();
    const CharFormat chars = story->insertion_format(p);
    // Every new cell is empty: one text in the formats at the insertion point, shared until edited.
    Story empty;
    empty.paras.front() = para;
    empty.chars.front().format() = chars;
    const CellText text(std::move(empty));
    for (Cell& cell : table.cells) cell.text = text;
    story->delete_(lo, hi);
    story->insert_table(lo, std::move(table));

    selection = Selection{};
    selection.text = TextSel{sel.story, 0, 0, sel.frame, CellAddr{key, 0, 0}};
    json::Object out;
    out.insert_or_assign("story", sel.story.value);
    out.insert_or_assign("table", key);
    return json::Value(std::move(out));
  });
}

// ---- table.convertFromText ----

EngineResult<json::Value> convert_from_text(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.convertFromText";
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->selection.text) return std::unexpected(bad(name, "no text selected"));
  const TextSel sel = *d->selection.text;
  if (sel.cell && (sel.cell->is_footnote() || sel.cell->note)) {
    return std::unexpected(bad(name, "tables can't be placed in footnotes"));
  }
  if (sel.cell) return std::unexpected(bad(name, "select text outside tables"));
  const std::optional<std::string> sep_name = str_param(params, "columnSeparator");
  const char separator = sep_name && *sep_name == "comma" ? ',' : '\t';
  const double width = width_param(session, params, sel);

  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    const std::uint64_t key = ids::take(doc.next_id);
    const std::size_t lo = static_cast<std::size_t>(std::min(sel.anchor, sel.focus));
    const std::size_t hi = static_cast<std::size_t>(std::max(sel.anchor, sel.focus));
    const attrs::TextDirection direction = para_direction(doc, sel.story, lo);
    Story* story = doc.story_mut(sel.story);
    if (!story) return std::unexpected(bad(name, "no story"));

    const std::string_view text = story->text;
    const std::size_t first = story->para_at(story::snap(text, lo));
    const std::size_t last = story->para_at(story::snap(text, hi));
    for (std::size_t p = first; p <= last; ++p) {
      const ParaFormat& f = story->para_format(p);
      if (f.table && story->tables.contains(*f.table)) {
        return std::unexpected(bad(name, "the selection contains a table"));
      }
    }
    // The paragraphs' extent: from the line feed before `first` to the one ending `last`.
    std::size_t start = 0;
    std::size_t end = text.size();
    {
      const std::size_t lo_at = story::snap(text, lo), hi_at = story::snap(text, hi);
      start = lo_at == 0 ? 0 : text.rfind('\n', lo_at - 1) + 1;  // npos + 1 == 0
      end = std::min(text.find('\n', hi_at), text.size());
    }

    // The grid, counted before anything is built: a line of a million separators or a quarter of a
    // million lines is refused here.
    std::size_t lines = 1, widest = 1, in_line = 1;
    for (std::size_t i = start; i < end; ++i) {
      if (text[i] == '\n') {
        widest = std::max(widest, in_line);
        in_line = 1;
        ++lines;
      } else if (text[i] == separator) {
        ++in_line;
      }
    }
    widest = std::max(widest, in_line);
    if (widest > kMaxTextColumns) {
      return std::unexpected(bad(name, "the text would make a table of " + std::to_string(widest) +
                                           " columns; at most " + std::to_string(kMaxTextColumns) + " are possible"));
    }
    if (lines * widest > kMaxTextCells) {
      return std::unexpected(bad(name, "the text would make a table of " + std::to_string(lines) + " × " +
                                           std::to_string(widest) + " cells; at most " +
                                           std::to_string(kMaxTextCells) + " cells are possible"));
    }

    std::vector<std::vector<std::string>> strings;
    std::vector<std::vector<Piece>> pieces;
    strings.reserve(lines);
    pieces.reserve(lines);
    std::size_t line_start = start;
    while (true) {
      const std::size_t line_end = std::min(text.find('\n', line_start), end);
      std::vector<std::string>& row = strings.emplace_back();
      std::vector<Piece>& where = pieces.emplace_back();
      std::size_t a = line_start;
      while (true) {
        std::size_t b = text.find(separator, a);
        if (b == std::string_view::npos || b > line_end) b = line_end;
        const std::string_view cell = utf8::trim_white_space(text.substr(a, b - a));
        const auto s = static_cast<std::size_t>(cell.data() - text.data());
        row.emplace_back(cell);
        where.push_back(Piece{s, s + cell.size()});
        if (b == line_end) break;
        a = b + 1;
      }
      if (line_end >= end) break;
      line_start = line_end + 1;
    }

    const ParaFormat para = story->para_format(first);
    const CharFormat chars = story->format_at(start);
    Table table = Table::from_strings(key, strings, para, chars, table_width(width, widest));
    table.options.direction = direction;

    // The objects of markers in the cells' text move from the story into the cells, in text order.
    Kinds at;
    for (std::size_t i = 0; i < kMarks.size(); ++i) at.counts[i] = story->marks_before(kMarks[i], start);
    const std::size_t cols = table.columns.size();
    for (std::size_t r = 0; r < pieces.size(); ++r) {
      std::size_t before = r == 0 ? start : pieces[r - 1].back().end;
      for (std::size_t c = 0; c < pieces[r].size(); ++c) {
        const Piece& piece = pieces[r][c];
        // Markers are never white space nor separators, so none lies between two pieces; counting
        // the gap anyway keeps the index right on any text.
        add(at, count_marks(text.substr(before, piece.start - before)));
        const Kinds here = count_marks(text.substr(piece.start, piece.end - piece.start));
        if (any(here)) carry_objects(table.cells[r * cols + c].text.mut(), Kinds{}, *story, at, here);
        add(at, here);
        before = piece.end;
      }
    }

    story->delete_(start, end);
    const std::size_t mark = story->insert_table(start, std::move(table));
    selection = Selection{};
    selection.text = TextSel{sel.story, mark, mark, std::nullopt, std::nullopt};
    json::Object out;
    out.insert_or_assign("rows", lines);
    out.insert_or_assign("table", key);
    return json::Value(std::move(out));
  });
}

// ---- table.convertToText ----

EngineResult<json::Value> convert_to_text(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.convertToText";
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    Story* story = doc.story_mut(t->story);
    if (!story) return std::unexpected(bad(name, "no story"));
    const auto it = story->tables.find(t->table);
    // Held here: the story lets go of the table when its marker goes.
    const Shared<Table> table = it == story->tables.end() ? nullptr : it->second;
    const std::string text = table ? story::strip_table_marks(table->plain_text()) : std::string();
    const std::optional<std::size_t> mark = story->table_anchor(t->table);
    if (!mark) return std::unexpected(bad(name, "no anchor"));

    Kinds at;
    for (std::size_t i = 0; i < kMarks.size(); ++i) at.counts[i] = story->marks_before(kMarks[i], *mark);
    story->replace(*mark, *mark + 3, text);
    if (table && any(count_marks(text))) {
      // plain_text visits every cell row by row; so does this.
      for (const Cell& cell : table->cells) {
        const Kinds here = count_marks(cell.text->text);
        if (any(here)) carry_objects(*story, at, cell.text, Kinds{}, here);
        add(at, here);
      }
    }

    selection = Selection{};
    const std::size_t caret = story::snap(story->text, *mark + text.size());
    selection.text = TextSel{t->story, caret, caret, std::nullopt, std::nullopt};
    return json::Value();
  });
}

// ---- table.delete ----

EngineResult<json::Value> delete_table(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.delete";
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    Story* story = doc.story_mut(t->story);
    if (!story) return std::unexpected(bad(name, "no story"));
    const std::optional<std::size_t> found = story->table_anchor(t->table);
    if (!found) return std::unexpected(bad(name, "no anchor"));
    const std::size_t m = *found;
    const std::string_view text = story->text;
    const std::size_t n = text.size();
    const bool lf_before = m > 0 && text[m - 1] == '\n';
    const bool lf_after = m + 3 < n && text[m + 3] == '\n';
    std::size_t from = m, to = m + 3;
    if (m + 4 == n && lf_after && lf_before) {
      from = m - 1;
      to = m + 4;
    } else if (lf_after) {
      to = m + 4;
    } else if (m == 0) {
      to = 3;
    } else if (lf_before) {
      from = m - 1;
    }
    story->delete_(from, to);
    selection = Selection{};
    const std::size_t caret = story::snap(story->text, from);
    selection.text = TextSel{t->story, caret, caret, std::nullopt, std::nullopt};
    return json::Value();
  });
}

}  // namespace qv::cmd::table
