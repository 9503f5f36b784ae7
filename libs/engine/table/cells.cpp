// "table.setCell": the fill, insets, vertical justification, text and side strokes of the target cells,
// and the stroke and inset notation the table commands share.
//
// A side's stroke is changed from the look drawn there now: on the table's outer edge, while the cell
// does not override it, that is the table border. Every side one command changes carries one stroke
// priority, above any the table held before, so where two strokes meet the later setting can be told
// from the earlier. The changed sides on the edge of the selected block are copied onto the facing
// sides of the cells outside it, so a shared edge looks the same from both cells; merged cells take
// no part in that copy, in either direction, since their sides face more than one cell.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/detail/story_text.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/table/commands.hpp"
#include "engine/table/detail/common.hpp"
#include "engine/table/detail/strokes.hpp"

namespace qv::cmd::table {

namespace detail {

CellStroke parse_stroke(const json::Value& value, CellStroke base) {
  if (!value.if_object()) return base;
  if (const json::Value* w = value.find("weight")) {
    if (const std::optional<double> n = w->as_f64()) base.weight = std::max(*n, 0.0);
  }
  if (const std::optional<std::string> c = str_param(value, "color")) base.color = *c;
  if (const std::optional<float> t = detail::tint_value(value.find("tint"))) base.tint = *t;
  if (const std::optional<std::string> type = str_param(value, "type")) {
    if (*type == "solid") {
      base.kind = StrokeType(StrokeType::Plain<StrokeType::Kind::solid>{});
    } else if (*type == "dashed") {
      // The weight is at most the largest number, so three times it could overflow: a dash past
      // the largest number has no JSON form and would keep the document from being saved.
      const double w = std::min(std::max(base.weight, 1.0), std::numeric_limits<double>::max() / 3);
      base.kind = StrokeType(StrokeType::Dashed{{3 * w, 2 * w}});
    } else if (*type == "dotted") {
      base.kind = StrokeType(StrokeType::Plain<StrokeType::Kind::dotted>{});
    }
  }
  return base;
}

std::optional<std::array<double, 4>> insets_param(const json::Value& params) {
  const json::Value* v = params.find("insets");
  if (!v) return std::nullopt;
  if (const std::optional<double> n = v->as_f64()) {
    const double each = std::max(*n, 0.0);
    return std::array<double, 4>{each, each, each, each};
  }
  const json::Array* a = v->if_array();
  if (!a || a->size() != 4) return std::nullopt;
  std::array<double, 4> sides{};
  for (std::size_t k = 0; k < 4; ++k) sides[k] = std::max((*a)[k].as_f64().value_or(0.0), 0.0);
  return sides;
}

std::optional<CellStroke> stroke_param(const json::Value* value) {
  if (!value || !value->if_object()) return std::nullopt;
  json::Object keys;
  for (const std::string_view key : {"weight", "color", "tint"}) {
    if (const json::Value* v = value->find(key)) keys.insert_or_assign(std::string(key), *v);
  }
  return parse_stroke(json::Value(std::move(keys)), CellStroke{});
}

}  // namespace detail

namespace {

using detail::bad;

constexpr std::size_t kTop = 0, kLeft = 1, kBottom = 2, kRight = 3;
constexpr std::array<std::string_view, 4> kSideNames{"top", "left", "bottom", "right"};

std::optional<VerticalJustification> vj_named(std::string_view name) {
  if (name == "top") return VerticalJustification::top;
  if (name == "center") return VerticalJustification::center;
  if (name == "bottom") return VerticalJustification::bottom;
  if (name == "justify") return VerticalJustification::justify;
  return std::nullopt;
}

// What one "table.setCell" sets, read before the edit.
struct CellChange {
  std::optional<std::string> fill;
  std::optional<float> tint;
  std::optional<std::array<double, 4>> insets;
  std::optional<VerticalJustification> vj;
  std::optional<std::string> text;
  const json::Value* stroke = nullptr;  // any value counts, null included
  std::string edges = "all";

  bool any() const { return fill || tint || insets || vj || text || stroke; }
};

EngineResult<CellChange> read_change(const json::Value& params, std::string_view name) {
  CellChange c;
  if (!params.if_object()) return c;
  c.fill = str_param(params, "fill");
  c.tint = detail::tint_value(params.find("tint"));
  c.insets = detail::insets_param(params);
  std::optional<std::string> vj = str_param(params, "vj");
  if (!vj) vj = str_param(params, "verticalJustification");
  if (vj) {
    c.vj = vj_named(*vj);
    if (!c.vj) return std::unexpected(bad(name, "unknown vj `" + *vj + "`"));
  }
  if (const json::Value* t = params.find("text"); t && t->if_string()) {
    c.text = story_text_param(params);
  }
  c.stroke = params.find("stroke");
  if (c.stroke) {
    if (const std::optional<std::string> e = str_param(*c.stroke, "edges")) c.edges = *e;
  }
  return c;
}

// The priority every side changed by this command carries: one above the largest in the table. Once
// the largest is the largest 32-bit number, the positive priorities are first numbered again from 1
// in their order (equal ones sharing a number), so a saturated table still orders later settings
// after earlier ones.
std::int32_t next_cell_stroke_priority(Table& table) {
  if (table.cells.empty()) return 1;
  std::int32_t most = std::numeric_limits<std::int32_t>::min();
  for (const Cell& cell : table.cells) {
    for (const std::int32_t p : cell.stroke_priorities) most = std::max(most, p);
  }
  if (most != std::numeric_limits<std::int32_t>::max()) return std::max(most, 0) + 1;
  std::set<std::int32_t> positive;
  for (const Cell& cell : table.cells) {
    for (const std::int32_t p : cell.stroke_priorities) {
      if (p > 0) positive.insert(p);
    }
  }
  const std::vector<std::int32_t> order(positive.begin(), positive.end());
  for (Cell& cell : table.cells) {
    for (std::int32_t& p : cell.stroke_priorities) {
      if (p > 0)
        p = static_cast<std::int32_t>(std::lower_bound(order.begin(), order.end(), p) - order.begin()) + 1;
    }
  }
  // At most four sides per cell are distinct, so the count stays below the largest number unless the
  // table holds more than half a billion cells.
  const std::int64_t next = static_cast<std::int64_t>(order.size()) + 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>(next, std::numeric_limits<std::int32_t>::max()));
}

// Copies side `side` of the cell at (row, col) onto side `to_side` of the cell at (to_row, to_col):
// only between two cells of one grid slot each, neither covered by a merged cell nor merged itself.
void mirror_cell_edge(Table& table, const std::vector<CellPos>& owners, std::size_t row, std::size_t col,
                      std::size_t side, std::size_t to_row, std::size_t to_col, std::size_t to_side) {
  const std::size_t rows = table.grid_rows(), cols = table.columns.size();
  if (row >= rows || col >= cols || to_row >= rows || to_col >= cols) return;
  const std::size_t from = row * cols + col, to = to_row * cols + to_col;
  if (from >= owners.size() || to >= owners.size()) return;
  if (owners[from] != CellPos{row, col} || owners[to] != CellPos{to_row, to_col}) return;
  const auto single = [](const Cell& c) {
    return std::max<std::uint32_t>(c.row_span, 1) == 1 && std::max<std::uint32_t>(c.col_span, 1) == 1;
  };
  const Cell& source = table.cells[from];
  Cell& target = table.cells[to];
  if (!single(source) || !single(target)) return;
  target.strokes[to_side] = source.strokes[side];
  target.border_overrides[to_side] = source.border_overrides[side];
  target.stroke_defined[to_side] = source.stroke_defined[side];
  target.stroke_priorities[to_side] = source.stroke_priorities[side];
}

// The sides of one owner cell that lie on the table's outer edge, or on the edge of the block `range`,
// as drawn: in a right-to-left table the first column stands at the right.
std::array<bool, 4> edge_flags(std::size_t row, std::size_t col, std::size_t rs, std::size_t cs,
                               std::size_t lo_row, std::size_t hi_row, std::size_t lo_col, std::size_t hi_col,
                               bool rtl) {
  const bool first_col = col == lo_col, last_col = col + cs - 1 == hi_col;
  return {row == lo_row, rtl ? last_col : first_col, row + rs - 1 == hi_row, rtl ? first_col : last_col};
}

void set_strokes(Table& table, const CellChange& change, const CellRange& range,
                 const std::array<CellStroke, 4>& borders, std::int32_t priority, std::size_t row,
                 std::size_t col) {
  const std::size_t rows = table.rows.size(), cols = table.columns.size();
  Cell& cell = table.cells[row * cols + col];
  const std::size_t rs = std::max<std::uint32_t>(cell.row_span, 1),
                    cs = std::max<std::uint32_t>(cell.col_span, 1);
  const bool rtl = table.options.direction == attrs::TextDirection::rightToLeft;
  const std::array<bool, 4> on_table = edge_flags(row, col, rs, cs, 0, rows - 1, 0, cols - 1, rtl);
  const std::array<bool, 4> on_block =
      edge_flags(row, col, rs, cs, range.r0, range.r1, range.c0, range.c1, rtl);
  for (std::size_t k = 0; k < 4; ++k) {
    const bool changed = change.edges == "all" || change.edges == kSideNames[k] ||
                         (change.edges == "outer" && on_block[k]) ||
                         (change.edges == "inner" && !on_block[k]);
    if (!changed) continue;
    const CellStroke& start = on_table[k] && !cell.border_overrides[k] ? borders[k] : cell.strokes[k];
    cell.strokes[k] = detail::parse_stroke(*change.stroke, start);
    cell.stroke_defined[k] = true;
    cell.stroke_priorities[k] = priority;
    cell.border_overrides[k] = true;
  }
}

// The changed sides on the block's edge, copied onto the cells facing them outside the block.
void mirror_block_edges(Table& table, const std::string& edges, const CellRange& range) {
  const std::vector<CellPos> owners = table.owners();
  const std::size_t rows = table.rows.size(), cols = table.columns.size();
  const bool rtl = table.options.direction == attrs::TextDirection::rightToLeft;
  const bool all = edges == "all" || edges == "outer";
  if ((all || edges == "top") && range.r0 > 0) {
    for (std::size_t c = range.c0; c <= range.c1; ++c)
      mirror_cell_edge(table, owners, range.r0, c, kTop, range.r0 - 1, c, kBottom);
  }
  if ((all || edges == "bottom") && range.r1 + 1 < rows) {
    for (std::size_t c = range.c0; c <= range.c1; ++c)
      mirror_cell_edge(table, owners, range.r1, c, kBottom, range.r1 + 1, c, kTop);
  }
  // The side facing the column before the block, and the one facing the column after it.
  const std::size_t start_side = rtl ? kRight : kLeft, end_side = rtl ? kLeft : kRight;
  if ((all || edges == kSideNames[start_side]) && range.c0 > 0) {
    for (std::size_t r = range.r0; r <= range.r1; ++r) {
      mirror_cell_edge(table, owners, r, range.c0, start_side, r, range.c0 - 1, end_side);
    }
  }
  if ((all || edges == kSideNames[end_side]) && range.c1 + 1 < cols) {
    for (std::size_t r = range.r0; r <= range.r1; ++r) {
      mirror_cell_edge(table, owners, r, range.c1, end_side, r, range.c1 + 1, start_side);
    }
  }
}

}  // namespace

EngineResult<json::Value> set_cell(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.setCell";
  EngineResult<CellChange> read = read_change(params, name);
  if (!read) return std::unexpected(std::move(read).error());
  const CellChange& change = *read;
  EngineResult<TableTarget> at = target(session, params, name);
  if (!at) return std::unexpected(std::move(at).error());
  if (!change.any()) return json::Value();
  return edit_table(session, *at, name, [&](Table& table, const TableTarget& t) -> EngineResult<json::Value> {
    std::array<CellStroke, 4> borders;
    for (std::size_t k = 0; k < 4; ++k) borders[k] = table.options.borders[k].value_or(table.options.border);
    const std::int32_t priority = change.stroke ? next_cell_stroke_priority(table) : 0;
    const std::size_t rows = table.rows.size(), cols = table.columns.size();
    for (const CellPos& p : table.selected_owners(t.range)) {
      if (p.row >= rows || p.col >= cols || p.row * cols + p.col >= table.cells.size()) continue;
      Cell& cell = table.cells[p.row * cols + p.col];
      if (change.fill) cell.fill = *change.fill;
      if (change.tint) cell.fill_tint = *change.tint;
      if (change.insets) cell.insets = *change.insets;
      if (change.vj) cell.vj = *change.vj;
      if (change.text) cell.text.mut().replace(0, cell.text->text.size(), *change.text);
      if (change.stroke) set_strokes(table, change, t.range, borders, priority, p.row, p.col);
    }
    if (change.stroke) mirror_block_edges(table, change.edges, t.range);
    return json::Value();
  });
}

}  // namespace qv::cmd::table
