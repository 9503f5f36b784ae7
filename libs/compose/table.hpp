#pragma once
// Carets and hits inside the cells of placed tables: pure reads of a composed story's table
// fragments, for the engine's text commands and the canvas.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "compose/caret.hpp"
#include "compose/composed.hpp"
#include "geom/point.hpp"

namespace qv::compose::table {

// The caret of byte `offset` of the text of cell (row, col) of table `table`, in the frame
// coordinates of the fragment that shows the cell: its first occurrence that is not a repeated header
// or footer, else the first repeated one. A caret the cell's own text cannot give (an offset in text
// cut off below the cell) stands at the cell's origin + (0, 10), 9 up and 3 down. Nothing when no
// fragment shows the cell.
std::optional<CaretPos> cell_caret(const ComposedStory& story, std::uint64_t table, std::uint64_t row,
                                   std::uint64_t col, std::uint64_t offset);

// A point inside a placed cell: the table's key, the cell's slot and the offset in the cell's text.
struct CellHit {
  std::uint64_t table = 0;
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  std::uint64_t offset = 0;

  friend bool operator==(const CellHit&, const CellHit&) = default;
};

// The first cell of frame `frame` whose rect holds `at` (half open: x0 <= x < x1, y0 <= y < y1, so a
// point on a shared edge belongs to the next cell), among the fragments whose bounds hold it, hit with
// `hit` in the cell's own text at `at` less the cell's origin (offset 0 when that gives nothing).
// Nothing for a frame index past the frames or a point in no cell.
std::optional<CellHit> hit_cell_with(const ComposedStory& story, std::size_t frame, HitFn hit, Point at);
// hit_cell_with by the caret placement rule (compose::hit).
std::optional<CellHit> hit_cell(const ComposedStory& story, std::size_t frame, Point at);

}  // namespace qv::compose::table
