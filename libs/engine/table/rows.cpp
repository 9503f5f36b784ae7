// Inserting, deleting and moving the rows and columns of one table. The structural work is the table
// model's (Table::insert_rows and its kin); the commands choose the indices, carry the selection along
// with inserted rows and columns, and take a deletion of every row or column for a deletion of the
// table.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "doc/document.hpp"
#include "doc/tables/table.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/table/commands.hpp"
#include "engine/table/detail/common.hpp"

namespace qv::cmd::table {
namespace {

using detail::bad;
using detail::find_table;

constexpr std::size_t kMaxInsert = 1000;

// `count`: a whole number from 0 up, 0 read as 1 and at most kMaxInsert; 1 for anything else.
std::size_t insert_count(const json::Value& params) {
  const std::optional<std::uint64_t> v = id_param(params, "count");
  return v ? static_cast<std::size_t>(std::clamp<std::uint64_t>(*v, 1, kMaxInsert)) : 1;
}

// Whether the side is the first one (above, left): fixed, or exactly `word` under "where".
bool first_side(Side side, const json::Value& params, std::string_view word) {
  if (side != Side::from_params) return side == Side::first;
  return str_param(params, "where") == word;
}

std::uint32_t plus32(std::uint32_t v, std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{v} + n, UINT32_MAX));
}

// Keeps a selection in table `at` on the same cells after `count` rows (or columns) went in before
// `index`: a caret's cell and each corner of a cell selection at or past the index move on by count.
SelectionShift shift_after_insert(const TableTarget& at, std::size_t index, std::size_t count, bool rows) {
  return [at, index, count, rows](Selection& selection) {
    if (selection.text && selection.text->story == at.story && selection.text->cell &&
        !selection.text->cell->is_footnote() && selection.text->cell->table == at.table) {
      std::uint64_t& v = rows ? selection.text->cell->row : selection.text->cell->col;
      if (v >= index) v = v > UINT64_MAX - count ? UINT64_MAX : v + count;
    }
    if (selection.cells && selection.cells->story == at.story && selection.cells->table == at.table) {
      CellRange& r = selection.cells->range;
      for (std::uint32_t* v : rows ? std::array{&r.r0, &r.r1} : std::array{&r.c0, &r.c1}) {
        if (*v >= index) *v = plus32(*v, count);
      }
    }
  };
}

json::Value count_result(std::string_view key, std::size_t n) {
  json::Object out;
  out.insert_or_assign(std::string(key), n);
  return json::Value(std::move(out));
}

}  // namespace

EngineResult<json::Value> insert_row(Session& session, const json::Value& params, Side side) {
  constexpr std::string_view name = "table.insertRow";
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  const bool above = first_side(side, params, "above");
  const std::size_t count = insert_count(params);
  const std::size_t index = above ? t->range.r0 : std::size_t{t->range.r1} + 1;
  return edit_table(
      session, *t, name,
      [&](Table& table, const TableTarget&) -> EngineResult<json::Value> {
        table.insert_rows(index, count);
        return count_result("rows", table.rows.size());
      },
      shift_after_insert(*t, index, count, true));
}

EngineResult<json::Value> insert_col(Session& session, const json::Value& params, Side side) {
  constexpr std::string_view name = "table.insertColumn";
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  const bool left = first_side(side, params, "left");
  const std::size_t count = insert_count(params);
  // A width from outside keeps to the bounds every column keeps: a column of no or negative width,
  // or one of 1e308 points, has no sound place on a page.
  std::optional<double> width;
  if (const json::Value* w = params.find("width")) {
    if (const std::optional<double> v = w->as_f64()) {
      width = std::clamp(*v, detail::kMinColumnWidth, detail::kMaxColumnWidth);
    }
  }
  // The sides are the sides as drawn: in a right-to-left table the first column is on the right.
  const DocState* d = session.active_doc();
  const Table* now = d ? find_table(*d->document, t->story, t->table) : nullptr;
  const bool rtl = now && now->options.direction == attrs::TextDirection::rightToLeft;
  const std::size_t index = left != rtl ? t->range.c0 : std::size_t{t->range.c1} + 1;
  return edit_table(
      session, *t, name,
      [&](Table& table, const TableTarget& at) -> EngineResult<json::Value> {
        const std::size_t cols = table.columns.size();
        const double each = width       ? *width
                            : cols == 0 ? detail::kMinColumnWidth
                                        : table.columns[std::min<std::size_t>(at.range.c0, cols - 1)].width;
        table.insert_cols(index, count, each);
        return count_result("columns", table.columns.size());
      },
      shift_after_insert(*t, index, count, false));
}

EngineResult<json::Value> delete_rc(Session& session, const json::Value& params, Axis axis) {
  const bool rows = axis == Axis::rows;
  const std::string_view name = rows ? "table.deleteRow" : "table.deleteColumn";
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Table* now = find_table(*d->document, t->story, t->table);
  const std::size_t first = rows ? t->range.r0 : t->range.c0;
  const std::size_t last = rows ? t->range.r1 : t->range.c1;
  // No table is left without a row or a column: taking every one takes the table.
  if (now && first == 0 && last + 1 >= (rows ? now->rows.size() : now->columns.size())) {
    return delete_table(session, params);
  }
  return edit_table(session, *t, name, [&](Table& table, const TableTarget&) -> EngineResult<json::Value> {
    if (rows) {
      table.delete_rows(first, last - first + 1);
      return count_result("rows", table.rows.size());
    }
    table.delete_cols(first, last - first + 1);
    return count_result("columns", table.columns.size());
  });
}

EngineResult<json::Value> move_rc(Session& session, const json::Value& params, Axis axis) {
  constexpr std::string_view name = "table.move";
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  const bool rows = axis == Axis::rows;
  const std::uint64_t from = id_param(params, "from").value_or(rows ? t->range.r0 : t->range.c0);
  const std::optional<std::uint64_t> to = id_param(params, "to");
  if (!to) return std::unexpected(bad(name, "`to` required"));
  return edit_table(session, *t, name, [&](Table& table, const TableTarget&) -> EngineResult<json::Value> {
    const std::expected<void, DocError> moved = rows ? table.move_row(from, *to) : table.move_col(from, *to);
    if (!moved) return std::unexpected(bad(name, moved.error().message()));
    json::Object out;
    out.insert_or_assign("from", from);
    out.insert_or_assign("to", *to);
    return json::Value(std::move(out));
  });
}

EngineResult<json::Value> insert_row_where(Session& s, const json::Value& p) {
  return insert_row(s, p, Side::from_params);
}
EngineResult<json::Value> insert_row_above(Session& s, const json::Value& p) { return insert_row(s, p, Side::first); }
EngineResult<json::Value> insert_row_below(Session& s, const json::Value& p) { return insert_row(s, p, Side::second); }
EngineResult<json::Value> insert_col_where(Session& s, const json::Value& p) {
  return insert_col(s, p, Side::from_params);
}
EngineResult<json::Value> insert_col_left(Session& s, const json::Value& p) { return insert_col(s, p, Side::first); }
EngineResult<json::Value> insert_col_right(Session& s, const json::Value& p) { return insert_col(s, p, Side::second); }
EngineResult<json::Value> delete_rows(Session& s, const json::Value& p) { return delete_rc(s, p, Axis::rows); }
EngineResult<json::Value> delete_cols(Session& s, const json::Value& p) { return delete_rc(s, p, Axis::columns); }
EngineResult<json::Value> move_row(Session& s, const json::Value& p) { return move_rc(s, p, Axis::rows); }
EngineResult<json::Value> move_column(Session& s, const json::Value& p) { return move_rc(s, p, Axis::columns); }

}  // namespace qv::cmd::table
