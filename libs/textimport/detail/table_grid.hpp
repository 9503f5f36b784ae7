#pragma once
// What the Word and RTF readers share to make a table from a file's rows: each cell at its grid
// column, merges across and down, header rows, row heights, column widths, where each cell's text
// sits and the lines on cell edges, with the merging held to one budget of work for the whole file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "doc/tables/table.hpp"

namespace qv::textimport::detail {

// The readers' tables hold at most this many columns, and cells in all (for all the tables of a file
// together, since each cell costs about a kilobyte).
inline constexpr std::size_t kMaxGridColumns = 1000;
inline constexpr std::size_t kMaxGridCells = 100'000;
// Grid slots the merging of table cells may look at, for all the tables of a file together (each
// merge looks at its table's whole grid).
inline constexpr std::size_t kMaxGridMergeWork = 50'000'000;

// The lines a file gives the edges of a cell or of a table, top, left, bottom, right; an edge the
// file says nothing of is none and keeps the table model's default.
using EdgeStrokes = std::array<std::optional<CellStroke>, 4>;

struct GridCell {
  std::size_t col = 0;   // the first grid column
  std::size_t span = 1;  // grid columns it is wide
  // A cell that starts a merge down, one that goes on with the merge above it, or neither.
  enum class Down : std::uint8_t { none, restart, cont } down = Down::none;
  // Merged across into the cell before it in its row (RTF's \clmrg): its text stays in its own slot
  // until the merge joins it to that cell's.
  bool joins_left = false;
  std::string text;  // plain text, markers already replaced
  // The cell's text with its paragraphs' and runs' formats, which then stands for `text`.
  std::optional<Story> story;
  EdgeStrokes edges;
  std::optional<VerticalJustification> align;  // where the text sits in the cell, when the file says
  std::array<std::optional<double>, 4> insets;  // points, top, left, bottom, right, where the file says
};

struct GridRow {
  std::vector<GridCell> cells;  // in column order
  bool header = false;          // a row the file repeats on each page
  std::optional<double> height;  // points, when the file gives one
  bool exact = false;            // the height is exact, not the least
};

struct GridTable {
  std::vector<GridRow> rows;
  std::size_t columns = 1;
  // Each column's width in points; when not one per column, the columns share 300 points evenly.
  std::vector<double> widths;
  EdgeStrokes borders;                    // the table's outer edges
  std::optional<CellStroke> inside_rows;  // the lines between rows
  std::optional<CellStroke> inside_cols;  // the lines between columns
};

// The table of `grid`, under the key `id`. Cells past the last column are left out and spans cut at
// it. A continuing cell under a cell of the same columns extends that cell's merge down; one under
// anything else is a cell of its own. The leading header rows become header rows (a table of header
// rows only keeps its last as body). Each merge looks at the whole grid, so merges stop once they
// would take `merge_work` below the grid's size; `merges_left` then says some were not made and the
// cells stay apart, each at its own column.
Table make_table(std::uint64_t id, GridTable grid, std::size_t& merge_work, bool& merges_left);

// Merges `ranges` of table `t` in turn (a range of one slot is passed over) while `merge_work` holds
// the grid's size, each merge taking it from there, since each looks at the whole grid; false when
// the budget ran out and the rest were not made, their cells left apart, each at its own column.
bool merge_within(Table& t, std::span<const CellRange> ranges, std::size_t& merge_work);

}  // namespace qv::textimport::detail
