// Finding what a table command acts on, and the edit frame every table change runs in.
//
// A caret in a footnote carries a CellAddr too (CellAddr::kFootnote); it is never a table cell here,
// and its offsets count in the note's text, so it is never read as a place in the story's own text.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/table/commands.hpp"
#include "engine/table/detail/common.hpp"

namespace qv::cmd::table {
namespace {

using detail::bad;
using detail::find_table;

constexpr std::string_view kNoDocument = "no document open";
// Used by in_table() and by target() when there is no selection at all, so both refuse in the same
// words.
constexpr std::string_view kPlaceInTable = "place the insertion point in a table";

// Copies the view into a string of its own, so the refusal does not depend on the constant it came
// from.
CheckResult refuse(std::string_view reason) {
  return std::unexpected(std::string(reason));
}

// False for a footnote caret even though its `cell` is set. Code that goes on to read story text
// must therefore also test that `cell` is empty; a false answer here is not enough.
bool in_table_cell(const TextSel& t) {
  return t.cell && !t.cell->is_footnote();
}

// A row or column index: a JSON integer from 0 up.
std::optional<std::uint64_t> index_of(const json::Value& v) {
  return v.as_u64();
}

// Narrows [lo, hi] by the array under `pair_key`, else the index under `one_key`.
void narrow(const json::Value& params, std::string_view pair_key, std::string_view one_key, std::uint64_t& lo,
            std::uint64_t& hi) {
  // The pair replaces the bounds and is not intersected with them: [0, 9] over a selected 2 to 3
  // gives 0 to 9. When the value is missing or no array, the single index is tried instead.
  if (const json::Value* v = params.find(pair_key); v && v->if_array()) {
    const json::Array& a = *v->if_array();
    // An empty array, or one whose first entry is no index, leaves the bounds as they were, and
    // `one_key` is not looked at either.
    if (a.empty()) return;
    const std::optional<std::uint64_t> first = index_of(a[0]);
    if (!first) return;
    // Stands in for a missing or unusable second entry, so [3] means 3 to 3.
    std::uint64_t second = *first;
    if (a.size() >= 2) {
      if (const std::optional<std::uint64_t> b = index_of(a[1])) second = *b;
    }
    // Puts the ends in order: [5, 2] gives 2 to 5.
    lo = std::min(*first, second);
    hi = std::max(*first, second);
    return;
  }
  if (const std::optional<std::uint64_t> one = id_param(params, one_key)) lo = hi = *one;
}

// Offset moved back to a character start and limited to the text.
std::uint64_t on_boundary(std::string_view text, std::uint64_t offset) {
  // The limit is applied while the value is still 64 bits wide, so the cast to size_t cannot cut
  // off high bits.
  return story::snap(text, static_cast<std::size_t>(std::min<std::uint64_t>(offset, text.size())));
}

}  // namespace

// Accepts selected cells, a caret in a cell, or a caret in story text where table_at() finds a
// table. It sees only the session and not the parameters, and it does not look up the table of a
// cell selection; target() does that.
CheckResult in_table(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return refuse(kNoDocument);
  if (d->selection.cells) return {};
  if (const std::optional<TextSel>& t = d->selection.text) {
    if (in_table_cell(*t)) return {};
    // Keeps footnote carets out: they have a `cell`, and their offset would be looked up in the
    // wrong text.
    if (!t->cell) {
      const Story* story = d->document->story(t->story);
      if (story && story->table_at(on_boundary(story->text, t->focus))) return {};
    }
  }
  return refuse(kPlaceInTable);
}

// Stricter than in_table(): selected cells or a caret beside a table do not pass, only a caret
// inside a cell.
CheckResult in_cell(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return refuse(kNoDocument);
  if (d->selection.text && in_table_cell(*d->selection.text)) return {};
  return refuse("not in a table cell");
}

// A check gets no parameters, so it cannot tell whether ids were given; an open document is enough
// here, and target() can still refuse.
CheckResult in_table_or_ids(const Session& session) {
  if (!session.active_doc()) return refuse(kNoDocument);
  return {};
}

// Settles the table first, from the `table` parameter, then selected cells, then the caret. The
// range starts as the selection's cells or the whole table, is replaced where the parameters say
// so, and is checked against the table's size last.
EngineResult<TableTarget> target(const Session& session, const json::Value& params, std::string_view name) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;

  StoryId story_id;
  std::uint64_t key = 0;
  // The corners stay 64 bits wide until the bounds check: a caret's cell may name a row past 2^32.
  std::optional<std::array<std::uint64_t, 4>> range;
  const std::optional<std::uint64_t> table_param = id_param(params, "table");
  // A named table sets the selection aside altogether: `range` stays empty, so the target is the
  // whole table unless rows or columns are given.
  if (table_param) {
    key = *table_param;
    if (const std::optional<std::uint64_t> s = id_param(params, "story")) {
      story_id = StoryId{*s};
    } else {
      bool found = false;
      // Without `story`, the first story in the map's order that holds the key is taken.
      for (const auto& [id, story] : doc.stories) {
        if (story && story->tables.contains(key)) {
          story_id = id;
          found = true;
          break;
        }
      }
      if (!found) return std::unexpected(bad(name, "no table " + std::to_string(key)));
    }
  } else if (const std::optional<TableSel>& cells = d->selection.cells) {
    story_id = cells->story;
    key = cells->table;
    range = std::array<std::uint64_t, 4>{cells->range.r0, cells->range.c0, cells->range.r1, cells->range.c1};
  } else if (!d->selection.text) {
    return std::unexpected(bad(name, std::string(kPlaceInTable)));
  } else if (const TextSel& t = *d->selection.text; in_table_cell(t)) {
    story_id = t.story;
    key = t.cell->table;
    // A caret counts as a range of one cell, with both corners the same.
    range = std::array<std::uint64_t, 4>{t.cell->row, t.cell->col, t.cell->row, t.cell->col};
  } else {
    story_id = t.story;
    const Story* s = doc.story(t.story);
    // A footnote caret gets nullopt here and is refused like one outside a table.
    const std::optional<std::uint64_t> at =
        s && !t.cell ? s->table_at(on_boundary(s->text, t.focus)) : std::nullopt;
    if (!at) return std::unexpected(bad(name, "the insertion point is not in a table"));
    key = *at;
  }

  const Table* found = find_table(doc, story_id, key);
  if (!found) return std::unexpected(bad(name, "no table " + std::to_string(key)));
  const Table& table = *found;
  const std::uint64_t rows = table.rows.size(), cols = table.columns.size();
  // A 3×4 table gives (0, 0) to (2, 3). An empty one gives last index 0, which the bounds check
  // then refuses, since 0 >= 0.
  std::uint64_t r0 = 0, c0 = 0, r1 = rows == 0 ? 0 : rows - 1, c1 = cols == 0 ? 0 : cols - 1;
  if (range) {
    r0 = (*range)[0];
    c0 = (*range)[1];
    r1 = (*range)[2];
    c1 = (*range)[3];
  }
  if (params.if_object()) {
    // Rows and columns are replaced separately: with the caret at row 2, column 1, rows [0, 3]
    // alone gives rows 0 to 3 of column 1.
    narrow(params, "rows", "row", r0, r1);
    narrow(params, "cols", "col", c0, c1);
  }
  if (r1 >= rows || c1 >= cols) {
    return std::unexpected(bad(
        name, "cell range out of bounds (" + std::to_string(rows) + "×" + std::to_string(cols) + " table)"));
  }
  // r1 < rows and c1 < cols fit 32 bits whenever the table does; r0 and c0 are at most r1 and c1
  // unless a selection held them otherwise.
  const auto narrow32 = [](std::uint64_t v) {
    // Stops at the largest 32-bit value, where a bare cast would wrap 2^32 round to row 0.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX));
  };
  return TableTarget{CellRange{narrow32(r0), narrow32(c0), narrow32(r1), narrow32(c1)}, story_id, key};
}

// Carries the point back through the frame's and its parents' transforms into the coordinates of
// the composed text, then asks cell_in(). Each step that finds nothing, such as an item without
// text, ends in nullopt.
std::optional<std::pair<StoryId, CellAddr>> cell_at(Session& session, ItemId frame, double x, double y) {
  const DocState* d = session.active_doc();
  if (!d || !session.cache) return std::nullopt;
  const DocPtr doc = d->document;  // held: the composition is read against this state
  const std::optional<ItemLocation> where = doc->find(frame);
  const Item* item = where ? doc->item_at(*where) : nullptr;
  const TextFrame* text = item ? item->content.text() : nullptr;
  if (!text) return std::nullopt;
  // A transform that collapses the plane has no inverse, and a point carried past the finite numbers
  // lies in no cell.
  const std::optional<Affine> inverse = (doc->parent_xf(*where) * doc->text_xf(*item)).inverse();
  if (!inverse) return std::nullopt;
  const Point local = inverse->apply(Point{x, y});
  if (!is_finite(local)) return std::nullopt;
  const compose::ComposedRef composed = session.cache->get(*doc, text->story);
  if (!composed) return std::nullopt;
  const std::optional<CellAddr> cell = cell_in(*composed, frame, local);
  if (!cell) return std::nullopt;
  return std::pair{text->story, *cell};
}

std::optional<CellAddr> cell_in(const compose::ComposedStory& composed, ItemId frame, Point at) {
  for (const compose::FrameText& f : composed.frames) {
    if (f.frame != frame) continue;
    for (const compose::table::TableFrag& fragment : f.tables) {
      for (const compose::table::PlacedCell& cell : fragment.cells) {
        // Half-open, so a point on the edge shared by two cells falls in just one of them.
        if (cell.rect.contains_half_open(at)) return CellAddr{fragment.table, cell.row, cell.col};
      }
    }
    // The first entry for the frame decides; later entries are not searched.
    return std::nullopt;
  }
  return std::nullopt;
}

EngineResult<json::Value> edit_table(Session& session, const TableTarget& target, std::string_view name,
                                     const TableChange& change) {
  return edit_table(session, target, name, change, {});
}

EngineResult<json::Value> edit_table(Session& session, const TableTarget& target, std::string_view name,
                                     const TableChange& change, const SelectionShift& shift) {
  // Wraps the change so that it fits edit_table_in(), dropping the document argument it has no use
  // for.
  return edit_table_in(
      session, target, name,
      [&](Document&, Table& table, const TableTarget& at) { return change(table, at); }, shift);
}

// Looks the story and table up again in the document being edited, because the target holds only
// ids, then runs the change, the shift and the clamp in that order.
EngineResult<json::Value> edit_table_in(Session& session, const TableTarget& target, std::string_view name,
                                        const TableDocChange& change, const SelectionShift& shift) {
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    Story* story = doc.story_mut(target.story);
    if (!story) return std::unexpected(bad(name, "no story"));
    Table* table = story->table_mut(target.table);
    if (!table) return std::unexpected(bad(name, "no table"));
    EngineResult<json::Value> result = change(doc, *table, target);
    // A refused change returns before the selection is shifted or clamped.
    if (!result) return result;
    // Comes before the clamp, which limits whatever addresses the shift leaves; the other way
    // round, the shift could move a clamped cell out of the table again.
    if (shift) shift(selection);
    clamp_selection(doc, selection);
    return result;
  });
}

void clamp_selection(const Document& document, Selection& selection) {
  if (selection.cells) {
    const Table* table = find_table(document, selection.cells->story, selection.cells->table);
    if (!table || table->rows.empty() || table->columns.empty()) {
      selection.cells.reset();
    } else {
      const auto last_row =
          static_cast<std::uint32_t>(std::min<std::size_t>(table->rows.size() - 1, UINT32_MAX));
      const auto last_col =
          static_cast<std::uint32_t>(std::min<std::size_t>(table->columns.size() - 1, UINT32_MAX));
      CellRange& r = selection.cells->range;
      // Limits each corner first and sorts afterwards: rows 5 and 2 in a table of four become 3
      // and 2, stored as 2 to 3.
      r = CellRange{std::min(std::min(r.r0, last_row), std::min(r.r1, last_row)),
                    std::min(std::min(r.c0, last_col), std::min(r.c1, last_col)),
                    std::max(std::min(r.r0, last_row), std::min(r.r1, last_row)),
                    std::max(std::min(r.c0, last_col), std::min(r.c1, last_col))};
    }
  }
  if (selection.text && in_table_cell(*selection.text)) {
    TextSel& t = *selection.text;
    const Story* story = document.story(t.story);
    if (!story) {
      t.cell.reset();
      t.anchor = t.focus = 0;
      return;
    }
    const Table* table = find_table(document, t.story, t.cell->table);
    // Also guards the arithmetic below, where a count of zero minus one would wrap to a huge
    // index.
    if (!table || table->grid_rows() == 0 || table->columns.empty()) {
      t.cell.reset();
      t.anchor = t.focus = on_boundary(story->text, t.anchor);
      return;
    }
    const std::size_t cols = table->columns.size();
    const std::size_t row = std::min<std::uint64_t>(t.cell->row, table->grid_rows() - 1);
    const std::size_t col = std::min<std::uint64_t>(t.cell->col, cols - 1);
    // Cells are stored row by row, so row 1, column 2 of four columns is index 6. A caret on a
    // position covered by a merged cell moves to the cell that owns it.
    const CellPos owner = table->owners()[row * cols + col];
    t.cell->row = owner.row;
    t.cell->col = owner.col;
    const Story& cell_text = table->cells[owner.row * cols + owner.col].text;
    const Story* note_text = nullptr;
    if (t.cell->note) {
      const auto note = std::find_if(cell_text.notes.begin(), cell_text.notes.end(),
                                     [&](const Shared<Footnote>& n) { return n && n->id == *t.cell->note; });
      // A caret in a footnote the cell no longer holds goes to the cell's own text.
      if (note != cell_text.notes.end()) note_text = &(*note)->text;
      else t.cell->note.reset();
    }
    // Offsets count in the note's text while the caret is in a note, otherwise in the cell's, so
    // the text is chosen before either end is limited.
    const std::string& text = note_text ? note_text->text : cell_text.text;
    t.anchor = on_boundary(text, t.anchor);
    t.focus = on_boundary(text, t.focus);
  }
}

}  // namespace qv::cmd::table
