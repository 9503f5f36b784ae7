// "table.get": one table as data. The report always covers the whole table; the narrowing parameters
// only change the `range` it gives back. It changes nothing.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/session.hpp"
#include "engine/table/commands.hpp"
#include "engine/table/detail/common.hpp"
#include "format/enums.hpp"
#include "format/table.hpp"

namespace qv::cmd::table {
namespace {

using detail::bad;
using detail::find_table;

// Members given in ascending key order and made into the object at once: ten thousand cells grown
// one member at a time spent most of the report reallocating their members.
json::Value cell_json(const Cell& cell, std::size_t row, std::size_t col) {
  // `row` and `col` come from the caller, which works them out from the cell's slot in the grid.
  json::Array insets;
  insets.reserve(4);
  for (const double v : cell.insets) insets.emplace_back(v);
  std::vector<json::Member> m;
  m.reserve(9);
  m.push_back({"col", json::Value(col)});
  // A stored span of 0 is reported as 1, so a reader can add spans to positions without a special
  // case; `rowSpan` below does the same.
  m.push_back({"colSpan", json::Value(std::max<std::uint32_t>(cell.col_span, 1))});
  m.push_back({"fill", json::Value(cell.fill)});
  m.push_back({"insets", json::Value(std::move(insets))});
  m.push_back({"row", json::Value(row)});
  m.push_back({"rowSpan", json::Value(std::max<std::uint32_t>(cell.row_span, 1))});
  m.push_back({"style", json::Value(cell.style)});
  m.push_back({"text", json::Value(cell.text->text.get())});
  // The enum's value is the index into the name table, so the names must stay in the order of the
  // enumerators.
  m.push_back({"vj", json::Value(format::EnumNames<VerticalJustification>::names[static_cast<std::size_t>(cell.vj)])});
  return json::Value(json::Object::from_members(std::move(m)));
}

}  // namespace

// Resolves the target, then reads straight from the active document without opening an edit. The
// story is needed beside the table because the anchor is looked up there.
EngineResult<json::Value> get(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.get";
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Story* story = d->document->story(t->story);
  const Table* found = find_table(*d->document, t->story, t->table);
  if (!story || !found) return std::unexpected(bad(name, "no table"));
  const Table& table = *found;

  json::Array cells;
  cells.reserve(table.cells.size());
  const std::size_t cols = table.columns.size();
  const std::vector<CellPos> owners = table.owners();
  // `owners` and `table.cells` share one row-by-row index, so with 3 columns slot 4 is row 1,
  // column 1. A slot covered by a merged cell names another position as its owner and is skipped;
  // each merged cell thus appears once, at its top-left.
  for (std::size_t i = 0; i < owners.size(); ++i) {
    const CellPos at{i / cols, i % cols};
    if (owners[i] != at) continue;
    cells.push_back(cell_json(table.cells[i], at.row, at.col));
  }
  json::Array rows;
  rows.reserve(table.rows.size());
  for (const Row& r : table.rows) rows.push_back(json::to_value(r));
  json::Array columns;
  columns.reserve(table.columns.size());
  for (const Column& c : table.columns) columns.push_back(json::to_value(c));
  // Only the unbroken run of header rows from the top counts, and below only the run of footer
  // rows from the bottom. Kinds header, body, footer, footer give 1 and 2; a header row after a
  // body row is left out of the count.
  std::size_t header = 0;
  while (header < table.rows.size() && table.rows[header].kind == RowKind::header) ++header;
  std::size_t footer = 0;
  while (footer < table.rows.size() && table.rows[table.rows.size() - 1 - footer].kind == RowKind::footer) ++footer;

  json::Object out;
  const std::optional<std::size_t> anchor = story->table_anchor(t->table);
  // Null when the story has no anchor for this table, so the key is present either way.
  out.insert_or_assign("anchor", anchor ? json::Value(*anchor) : json::Value());
  out.insert_or_assign("cells", std::move(cells));
  out.insert_or_assign("columns", std::move(columns));
  out.insert_or_assign("footerRows", footer);
  out.insert_or_assign("headerRows", header);
  out.insert_or_assign("options", json::to_value(table.options));
  // The range as `target` resolved it, which need not cover all the cells listed above.
  out.insert_or_assign("range", json::to_value(t->range));
  out.insert_or_assign("rows", std::move(rows));
  out.insert_or_assign("story", t->story.value);
  out.insert_or_assign("style", table.style);
  out.insert_or_assign("table", t->table);
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::table
