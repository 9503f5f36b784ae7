// Tables from a file's rows, for the Word and RTF readers (table_grid.hpp).
#include "textimport/detail/table_grid.hpp"

#include <algorithm>
#include <cmath>

#include "doc/selection.hpp"

namespace qv::textimport::detail {

namespace {

// The narrowest column the table model makes, which is also its lowest row; and the highest row
// kept, a page of 22 inches.
constexpr double kNarrowest = 3;
constexpr double kHighest = 1584;

}  // namespace

Table make_table(std::uint64_t id, GridTable grid, std::size_t& merge_work, bool& merges_left) {
  const std::size_t columns = std::max<std::size_t>(grid.columns, 1);
  const std::size_t rows = std::max<std::size_t>(grid.rows.size(), 1);
  // Each cell's text goes to the slot of its first grid column; the slots a span or a merge down
  // covers stay empty until the merges below join them to their cell.
  std::vector<std::vector<std::string>> texts(rows, std::vector<std::string>(columns));
  std::vector<CellRange> merges;
  // Per grid column: the merge down that the row above left open there, as an index into `merges`.
  std::vector<std::size_t> open(columns, SIZE_MAX), next_open(columns, SIZE_MAX);
  for (std::size_t r = 0; r < grid.rows.size(); ++r) {
    std::fill(next_open.begin(), next_open.end(), SIZE_MAX);
    // The cell before in the row: its first column, and the merge it started in this row, if any.
    std::optional<std::size_t> before;
    std::size_t before_merge = SIZE_MAX;
    for (const GridCell& g : grid.rows[r].cells) {
      if (g.col >= columns) break;
      if (!g.story) texts[r][g.col] = g.text;
      const std::size_t span = std::max<std::size_t>(g.span, 1);
      const auto last_col = static_cast<std::uint32_t>(std::min(g.col + span, columns) - 1);
      const std::size_t above = open[g.col];
      if (g.joins_left && before && (before_merge != SIZE_MAX || open[*before] == SIZE_MAX)) {
        // One merge with the cell before: it reaches this cell's last column.
        if (before_merge == SIZE_MAX) {
          merges.push_back(CellRange{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(*before),
                                     static_cast<std::uint32_t>(r), last_col});
          before_merge = merges.size() - 1;
        }
        merges[before_merge].c1 = last_col;
        continue;
      }
      before = g.col;
      before_merge = SIZE_MAX;
      if (g.down == GridCell::Down::cont && above != SIZE_MAX && merges[above].c1 == last_col) {
        // Goes on with the cell above: one row more of its merge.
        merges[above].r1 = static_cast<std::uint32_t>(r);
        next_open[g.col] = above;
      } else if (g.down != GridCell::Down::none || last_col > g.col) {
        // A merge of its own: across its span, and down the rows that go on with it. A continuing
        // cell with nothing open above it starts one, as Word shows it.
        merges.push_back(CellRange{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g.col),
                                   static_cast<std::uint32_t>(r), last_col});
        if (g.down != GridCell::Down::none) next_open[g.col] = merges.size() - 1;
        before_merge = merges.size() - 1;
      }
    }
    std::swap(open, next_open);
  }

  const bool widths = grid.widths.size() == columns;
  double total = 0;
  for (const double w : grid.widths) total += std::isfinite(w) ? std::max(w, kNarrowest) : kNarrowest;
  Table t = Table::from_strings(id, texts, ParaFormat{}, CharFormat{}, widths ? total : 300);
  if (widths) {
    for (std::size_t c = 0; c < columns; ++c) {
      const double w = grid.widths[c];
      t.columns.mut()[c].width = std::isfinite(w) ? std::max(w, kNarrowest) : kNarrowest;
    }
  }
  // The header rows the file repeats lead the table; a table of header rows only keeps its last as body.
  for (std::size_t r = 0; r + 1 < grid.rows.size() && grid.rows[r].header; ++r) t.rows.mut()[r].kind = RowKind::header;
  for (std::size_t r = 0; r < grid.rows.size(); ++r) {
    const GridRow& row = grid.rows[r];
    if (!row.height || !std::isfinite(*row.height)) continue;
    Row& to = t.rows.mut()[r];
    to.height = std::clamp(*row.height, kNarrowest, kHighest);
    to.mode = row.exact ? RowHeightMode::exactly : RowHeightMode::atLeast;
  }

  // The lines: the table's between rows and columns on every cell, then each cell's own, which win
  // over the table's on every edge, its outer edges too.
  for (std::size_t e = 0; e < 4; ++e) {
    if (grid.borders[e]) t.options.borders[e] = *grid.borders[e];
  }
  const auto set_inside = [&](const std::optional<CellStroke>& stroke, std::size_t first_edge) {
    if (!stroke) return;
    for (std::size_t slot = 0; slot < rows * columns; ++slot) {
      Cell& cell = t.cells[slot];
      for (const std::size_t e : {first_edge, first_edge + 2}) {
        cell.strokes[e] = *stroke;
        cell.stroke_defined[e] = true;
      }
    }
  };
  set_inside(grid.inside_rows, 0);
  set_inside(grid.inside_cols, 1);
  for (std::size_t r = 0; r < grid.rows.size(); ++r) {
    for (GridCell& g : grid.rows[r].cells) {
      if (g.col >= columns) break;
      if (g.story) t.cells[r * columns + g.col].text = CellText(std::move(*g.story));
      Cell* cell = nullptr;
      if (g.align) {
        cell = &t.cells[r * columns + g.col];
        cell->vj = *g.align;
      }
      for (std::size_t e = 0; e < 4; ++e) {
        if (!g.insets[e] || !std::isfinite(*g.insets[e])) continue;
        if (!cell) cell = &t.cells[r * columns + g.col];
        cell->insets[e] = std::clamp(*g.insets[e], 0.0, kHighest);
      }
      for (std::size_t e = 0; e < 4; ++e) {
        if (!g.edges[e]) continue;
        if (!cell) cell = &t.cells[r * columns + g.col];
        cell->strokes[e] = *g.edges[e];
        cell->stroke_defined[e] = true;
        cell->border_overrides[e] = true;
      }
    }
  }

  // The budget of slots looked at is for all the tables of the file together.
  if (!merge_within(t, merges, merge_work)) merges_left = true;
  return t;
}

bool merge_within(Table& t, std::span<const CellRange> ranges, std::size_t& merge_work) {
  const std::size_t slots = t.grid_rows() * t.columns.size();
  std::uint64_t next_id = 0;  // the readers put no tables in cells: none moves into a merged cell
  for (const CellRange& range : ranges) {
    if (range.r0 == range.r1 && range.c0 == range.c1) continue;
    if (slots > merge_work) return false;
    merge_work -= slots;
    (void)t.merge(range, next_id);
  }
  return true;
}

}  // namespace qv::textimport::detail
