// Table grids as a damaged file or an importer may leave them: any row, column and cell counts, row
// kinds and spans (0 and 2^32 - 1 included). The check must report them and the queries must stay
// inside the grid.
#include <cstdint>

#include "doc/table.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"

QV_FUZZ_TARGET(table_grid) {
  using namespace qv;
  fuzz::Input in(data);
  const auto span = [&in]() -> std::uint32_t {
    const std::uint8_t b = in.byte();
    if (b >= 0xF0) return 0xFFFFFFFFu - (b & 0x0F);
    return b % 6;
  };
  Table t;
  t.id = in.byte();
  const std::size_t rows = in.byte() % 9;
  const std::size_t cols = in.byte() % 9;
  for (std::size_t r = 0; r < rows; ++r)
    t.rows.push_back(Row{3, RowHeightMode::atLeast, static_cast<RowKind>(in.byte() % 3)});
  t.columns.assign(cols, Column{10});
  const std::size_t cells = (in.byte() & 1) ? rows * cols : in.byte() % 80;
  t.cells.resize(cells);
  for (Cell& c : t.cells) {
    c.row_span = span();
    c.col_span = span();
  }
  (void)t.check();
  (void)t.owners();
  (void)t.regions();
  (void)t.plain_text();
  const CellRange range{in.byte() % 10u, in.byte() % 10u, span(), span()};
  (void)t.selected_owners(range);
}
