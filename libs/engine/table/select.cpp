// "table.select" with its three menu forms, and stepping the caret from cell to cell. Both write the
// active document's selection in place, outside the edit transaction, and push no undo step; the one
// document change made here is the row that stepping on from the last cell appends, which runs as an
// ordinary table edit (and so becomes part of the undo step of "text.insert" when a typed Tab asked
// for it).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/detail/counts.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/table/commands.hpp"
#include "engine/table/detail/common.hpp"

namespace qv::cmd::table {
namespace {

using detail::bad;
using detail::find_table;

// Every error of the stepping carries this name, in both directions and when a typed Tab asked.
constexpr std::string_view kStep = "table.nextCell";

json::Value cell_result(std::uint64_t row, std::uint64_t col) {
  json::Object out;
  out.insert_or_assign("col", col);
  out.insert_or_assign("row", row);
  return json::Value(std::move(out));
}

}  // namespace

EngineResult<json::Value> select(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.select";
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Table* table = find_table(*d->document, t->story, t->table);
  if (!table || table->rows.empty() || table->columns.empty()) return std::unexpected(bad(name, "no table"));

  const auto last_row = static_cast<std::uint32_t>(std::min<std::size_t>(table->rows.size() - 1, UINT32_MAX));
  const auto last_col =
      static_cast<std::uint32_t>(std::min<std::size_t>(table->columns.size() - 1, UINT32_MAX));
  CellRange range = t->range;
  const std::optional<std::string> what = str_param(params, "what");
  if (what == "table") {
    range = CellRange{0, 0, last_row, last_col};
  } else if (what == "row") {
    range.c0 = 0;
    range.c1 = last_col;
  } else if (what == "column") {
    range.r0 = 0;
    range.r1 = last_row;
  }

  const std::optional<ItemId> frame = d->selection.text ? d->selection.text->frame : std::nullopt;
  Selection next;
  next.cells = TableSel{t->story, t->table, range};
  next.text = TextSel{t->story, 0, 0, frame, CellAddr{t->table, range.r0, range.c0}};
  d->set_selection(std::move(next));

  json::Object out;
  out.insert_or_assign("range", json::to_value(range));
  out.insert_or_assign("story", t->story.value);
  out.insert_or_assign("table", t->table);
  return json::Value(std::move(out));
}

EngineResult<json::Value> select_table(Session& session, const json::Value& params) {
  return select(session, with_param(params, "what", json::Value("table")));
}

EngineResult<json::Value> select_row(Session& session, const json::Value& params) {
  return select(session, with_param(params, "what", json::Value("row")));
}

EngineResult<json::Value> select_column(Session& session, const json::Value& params) {
  return select(session, with_param(params, "what", json::Value("column")));
}

EngineResult<json::Value> step_cell(Session& session, bool next) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->selection.text) return std::unexpected(bad(kStep, "no caret"));
  const TextSel caret = *d->selection.text;
  if (!caret.cell || caret.cell->is_footnote()) return std::unexpected(bad(kStep, "not in a cell"));
  const std::uint64_t key = caret.cell->table;
  const Table* table = find_table(*d->document, caret.story, key);
  if (!table || table->grid_rows() == 0 || table->columns.empty())
    return std::unexpected(bad(kStep, "no table"));

  const std::size_t cols = table->columns.size();
  const std::vector<CellPos> owners = table->owners();
  const std::size_t slots = owners.size();
  // A caret kept outside the grid (the selection is only clamped after table edits) counts from the
  // nearest slot, so its index stays inside the grid.
  const std::size_t row =
      static_cast<std::size_t>(std::min<std::uint64_t>(caret.cell->row, slots / cols - 1));
  const std::size_t col = static_cast<std::size_t>(std::min<std::uint64_t>(caret.cell->col, cols - 1));
  const std::size_t from = row * cols + col;
  const auto visible = [&](std::size_t i) { return owners[i] == CellPos{i / cols, i % cols}; };

  std::optional<std::size_t> found;
  if (next) {
    for (std::size_t i = from + 1; i < slots; ++i) {
      if (visible(i)) {
        found = i;
        break;
      }
    }
  } else {
    for (std::size_t i = from; i-- > 0;) {
      if (visible(i)) {
        found = i;
        break;
      }
    }
    if (!found) return json::Value();
  }

  std::uint64_t new_row = 0, new_col = 0;
  if (found) {
    new_row = *found / cols;
    new_col = *found % cols;
  } else {
    // On from the last cell: a row after every row, footer rows included, as insert_rows makes it
    // there (the last row's height and mode, its kind unless that is header).
    const std::size_t rows = table->rows.size();
    const auto last = static_cast<std::uint32_t>(std::min<std::size_t>(rows - 1, UINT32_MAX));
    const TableTarget at{CellRange{last, 0, last, 0}, caret.story, key};
    EngineResult<json::Value> appended = edit_table(session, at, kStep, [](Table& t, const TableTarget&) {
      t.insert_rows(t.rows.size(), 1);
      return EngineResult<json::Value>(json::Value());
    });
    if (!appended) return std::unexpected(std::move(appended).error());
    new_row = rows;
  }

  DocState* now = session.active_doc();
  if (!now) return std::unexpected(EngineError::no_document());
  const CellAddr cell{key, new_row, new_col};
  const Story* text = now->document->text_story(caret.story, cell);
  const std::uint64_t length = text ? text->text.size() : 0;
  Selection selection;
  selection.text = TextSel{caret.story, 0, length, caret.frame, cell};
  now->set_selection(std::move(selection));
  return cell_result(new_row, new_col);
}

EngineResult<json::Value> next_cell(Session& session, const json::Value&) {
  return step_cell(session, true);
}

EngineResult<json::Value> prev_cell(Session& session, const json::Value&) {
  return step_cell(session, false);
}

}  // namespace qv::cmd::table
