// "table.merge", "table.unmerge", the two split commands and "table.dropCells": how cells are joined,
// divided and where whole rows or columns lie. The table model does the structural work; these
// commands pick the cells, keep the selection on what the person acted on, and tell a drag of
// selected rows or columns from a drag that selects text.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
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

// Runs both split commands, which differ only in the flag handed to `split_cells`, so a failure of
// either one is reported under the name "table.split". The target is resolved before the edit
// opens, and a bad target returns without touching the document.
EngineResult<json::Value> split(Session& session, const json::Value& params, bool horizontally) {
  constexpr std::string_view name = "table.split";
  EngineResult<TableTarget> at = target(session, params, name);
  if (!at) return std::unexpected(std::move(at).error());
  return edit_table(session, *at, name, [&](Table& table, const TableTarget& t) -> EngineResult<json::Value> {
    if (auto done = table.split_cells(t.range, horizontally); !done)
      return std::unexpected(bad(name, done.error().message()));
    // The counts are read after the split, so the caller gets the size of the grid as it now
    // stands.
    json::Object out;
    out.insert_or_assign("cols", json::Value(std::uint64_t{table.columns.size()}));
    out.insert_or_assign("rows", json::Value(std::uint64_t{table.rows.size()}));
    return json::Value(std::move(out));
  });
}

// A canvas point under `key`: an array whose first two elements are x and y, a missing or
// non-numeric element counting as 0.
std::optional<Point> drag_point(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  const json::Array* a = v ? v->if_array() : nullptr;
  if (!a) return std::nullopt;
  const auto at = [&](std::size_t k) { return k < a->size() ? (*a)[k].as_f64().value_or(0.0) : 0.0; };
  return Point{at(0), at(1)};
}

// Replays the drag as two text commands: the caret goes down at `from`, then the selection is
// stretched to `to`. The order matters because the second call extends what the first one placed.
// If placing fails, its error is the answer and nothing is extended.
EngineResult<json::Value> text_drag(Session& session, ItemId frame, Point from, Point to) {
  const auto args = [&](Point p) {
    json::Object o;
    o.insert_or_assign("frame", json::Value(frame.value));
    o.insert_or_assign("point", json::Value(json::Array{json::Value(p.x), json::Value(p.y)}));
    return json::Value(std::move(o));
  };
  EngineResult<json::Value> placed = session.execute("text.placeCaret", args(from));
  if (!placed) return placed;
  return session.execute("text.extendTo", args(to));
}

}  // namespace

// Joins the target range into one cell and leaves the caret in it. Two callbacks share `merged`:
// `merge_range` writes it and `caret` reads it, so the selection callback has to run after the
// merge has succeeded.
EngineResult<json::Value> merge(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.merge";
  EngineResult<TableTarget> at = target(session, params, name);
  if (!at) return std::unexpected(std::move(at).error());
  // The merged cell's top-left: the model grows the range to whole merged cells, so it owns the
  // range's first slot afterwards.
  CellPos merged;
  const auto merge_range = [&](Document& doc, Table& table, const TableTarget& t) -> EngineResult<json::Value> {
    if (auto m = table.merge(t.range, doc.next_id); !m) return std::unexpected(bad(name, m.error().message()));
    // Slots count row by row, and the corners may come in any order. With 4 columns and corners
    // (2,3) and (1,1), the slot is 1 * 4 + 1 = 5. Owners are asked for after the merge, so if the
    // range grew upwards to take in a cell starting at (0,1), slot 5 answers (0,1) and the caret
    // goes there.
    const std::size_t slot = std::size_t{std::min(t.range.r0, t.range.r1)} * table.columns.size() +
                             std::min(t.range.c0, t.range.c1);
    merged = table.owners()[slot];
    return json::Value();
  };
  // The caret goes to the start of the merged cell, in the frame the text selection was in.
  const auto caret = [&](Selection& s) {
    // The frame has to be read before the next line clears the selection, which also drops the
    // cell selection that was merged.
    const std::optional<ItemId> frame = s.text ? s.text->frame : std::nullopt;
    s = Selection{};
    s.text = TextSel{at->story, 0, 0, frame, CellAddr{at->table, merged.row, merged.col}};
  };
  EngineResult<json::Value> done = edit_table_in(session, *at, name, merge_range, caret);
  if (!done) return done;
  return json::Value();
}

EngineResult<json::Value> unmerge(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.unmerge";
  EngineResult<TableTarget> at = target(session, params, name);
  if (!at) return std::unexpected(std::move(at).error());
  return edit_table(session, *at, name, [](Table& table, const TableTarget& t) -> EngineResult<json::Value> {
    table.unmerge(t.range);
    return json::Value();
  });
}

EngineResult<json::Value> split_horizontally(Session& session, const json::Value& params) {
  return split(session, params, true);
}

EngineResult<json::Value> split_vertically(Session& session, const json::Value& params) {
  return split(session, params, false);
}

// Ends a drag that began inside a table. The press point, the drop point and the present cell
// selection together decide between moving whole rows, moving whole columns and plain text
// selection. Parameters are checked first, and the document is changed only inside the
// `session.edit` call at the end.
EngineResult<json::Value> drop_cells(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.dropCells";
  const std::optional<std::uint64_t> frame_id = id_param(params, "frame");
  if (!frame_id) return std::unexpected(bad(name, "`frame` required"));
  const std::optional<Point> from = drag_point(params, "from");
  if (!from) return std::unexpected(bad(name, "`from` required"));
  const std::optional<Point> to = drag_point(params, "to");
  if (!to) return std::unexpected(bad(name, "`to` required"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const ItemId frame{*frame_id};

  const std::optional<std::pair<StoryId, CellAddr>> under_from = cell_at(session, frame, from->x, from->y);
  const std::optional<std::pair<StoryId, CellAddr>> under_to = cell_at(session, frame, to->x, to->y);
  const std::optional<TableSel> cells = d->selection.cells;
  // Stays null without a cell selection or when its table is gone; `same_table` includes this
  // pointer, so the code that depends on it may dereference it freely.
  const Table* table = cells ? find_table(*d->document, cells->story, cells->table) : nullptr;
  const bool same_table = cells && under_from && under_to && under_from->first == cells->story &&
                          under_from->second.table == cells->table && under_to->first == under_from->first &&
                          under_to->second.table == cells->table && table;
  // A selection made by hand may hold its corners in any order.
  const CellRange range =
      cells
          ? CellRange{std::min(cells->range.r0, cells->range.r1), std::min(cells->range.c0, cells->range.c1),
                      std::max(cells->range.r0, cells->range.r1), std::max(cells->range.c0, cells->range.c1)}
          : CellRange{};
  // Three states: true moves rows, false moves columns, and empty means the drag selects text.
  std::optional<bool> rows_mode;
  if (same_table) {
    const std::size_t cols = table->columns.size();
    const std::vector<CellPos> owners = table->owners();
    const std::size_t slot = under_from->second.row * cols + under_from->second.col;
    // The press is compared by owning cell, not by slot, so pressing on any part of a merged cell
    // counts as pressing on the selection.
    const std::vector<CellPos> selected = table->selected_owners(range);
    const bool on_selection = under_from->second.row < table->grid_rows() && under_from->second.col < cols &&
                              slot < owners.size() &&
                              std::find(selected.begin(), selected.end(), owners[slot]) != selected.end();
    // Rows move only when the selection spans the full width, such as columns 0 to 3 of 4. This is
    // tested before the full height, so a selection of the whole table counts as rows.
    if (on_selection && range.c0 == 0 && range.c1 + 1 == cols) {
      rows_mode = true;
    } else if (on_selection && range.r0 == 0 && range.r1 + 1 == table->rows.size()) {
      rows_mode = false;
    }
  }
  // Past this line `cells`, `under_to` and `table` are all set, since `rows_mode` gets a value
  // only under `same_table`.
  if (!rows_mode) return text_drag(session, frame, *from, *to);

  const std::size_t start = *rows_mode ? range.r0 : range.c0;
  const std::size_t end = *rows_mode ? range.r1 : range.c1;
  const std::size_t n = end - start + 1;
  const std::size_t index = *rows_mode ? under_to->second.row : under_to->second.col;
  // A drop inside the block itself leaves everything in place: no edit is opened, and the answer
  // has `moved` 0 and no `to`.
  if (start <= index && index <= end) {
    json::Object out;
    out.insert_or_assign("moved", json::Value(std::uint64_t{0}));
    return json::Value(std::move(out));
  }
  // Dropped further on, the block ends at the target; dropped further back, it starts there. Rows
  // 1 to 2 dropped on row 5 start at 5 + 1 - 2 = 4, and rows 4 to 5 dropped on row 1 start at 1.
  // The subtraction cannot wrap, because `index` is past `end`.
  const std::size_t new_start = index > end ? index + 1 - n : index;
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    Story* story = doc.story_mut(cells->story);
    Table* t = story ? story->table_mut(cells->table) : nullptr;
    if (!t) return std::unexpected(bad(name, "no table"));
    // One row or column moves per pass, and the block keeps its order. Going forward, each move
    // out of `start` brings the next one into that place: with A B C D E F, moving 1 to 5 twice
    // gives A C D E F B, then A D E F B C. Going back, source and target both advance: 4 to 1,
    // then 5 to 2, gives A E F B C D.
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t move_from = index > end ? start : start + i;
      const std::size_t move_to = index > end ? index : index + i;
      auto moved = *rows_mode ? t->move_row(move_from, move_to) : t->move_col(move_from, move_to);
      if (!moved) return std::unexpected(bad(name, moved.error().message()));
    }
    // Only the moved axis changes; the other still spans the table. Starting from the ordered
    // `range` also means the stored corners come out in order.
    CellRange block = range;
    const auto last = static_cast<std::uint32_t>(new_start + n - 1);
    if (*rows_mode) {
      block.r0 = static_cast<std::uint32_t>(new_start);
      block.r1 = last;
    } else {
      block.c0 = static_cast<std::uint32_t>(new_start);
      block.c1 = last;
    }
    if (selection.cells) selection.cells->range = block;
    clamp_selection(doc, selection);
    json::Object out;
    out.insert_or_assign("moved", json::Value(std::uint64_t{n}));
    // This is where the block now starts, not the index it was dropped on: 4, not 5, for rows 1 to
    // 2 dropped on row 5.
    out.insert_or_assign("to", json::Value(std::uint64_t{new_start}));
    return json::Value(std::move(out));
  });
}

}  // namespace qv::cmd::table
