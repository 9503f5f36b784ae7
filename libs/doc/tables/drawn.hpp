#pragma once
// What print draws of a table's cells besides their text: the line each boundary between cells
// draws, and the alternating fill a body row or column shows. The composer, which places them, and
// the HTML page, which writes them as CSS, both take them from here, so the page shows what print
// does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "doc/tables/table.hpp"

namespace qv::table {

// Whether a line draws anything: a weight above 0 and a colour.
bool line_draws(const CellStroke& s);

// Whether cell `c` set its edge `e` (0 top, 1 left, 2 bottom, 3 right) itself: a stroke given there,
// its own line on the table's outer edge, or a stamp of when it was set.
bool defines_edge(const Cell& c, int e);

// The line a boundary draws, the priority it is drawn at (the edge's stamp; 0 for the table's own
// lines) and whose edge it is drawn as: the first cell's, the second's, or the table's line between
// body rows or columns.
struct BoundaryLine {
  enum class Of : std::uint8_t { first, second, table };
  const CellStroke* stroke = nullptr;
  std::int32_t priority = 0;
  Of of = Of::table;
};

// The line drawn between cell `a`'s edge `ea` (above or left; null on the table's outer edge) and
// `b`'s edge `eb` (below or right; null there too), `a` and `b` two cells: a cell that set its edge
// later, else the one that set it at all, else the one whose line shows; where neither set one, the
// table's own line between body rows or columns (`inner`) when it has one, else the later cell's. On
// the outer edge the table's border, unless the cell set its own there. The line lives in `o` or in
// the cells.
BoundaryLine boundary_line(const TableOptions& o, const Cell* a, int ea, const Cell* b, int eb,
                           const std::optional<CellStroke>& inner);

// The alternating fill of body row or column `index` of `count` (swatch and tint, viewing `alt`):
// none outside [skipFirst, count - skipLast) or where the pattern chooses "[None]".
std::optional<std::pair<std::string_view, float>> alternating_fill(const std::optional<AltFills>& alt,
                                                                   std::size_t index, std::size_t count);

}  // namespace qv::table
