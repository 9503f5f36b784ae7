// Table grids as a damaged file or an importer may leave them: any row, column and cell counts, row
// kinds and spans (0 and 2^32 - 1 included). The check must report them and the queries must stay
// inside the grid.
#include <cstdint>

#include "doc/table.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(table_grid) {
  using namespace qv;
  std::size_t pos = 0;
  const auto byte = [&]() -> std::uint8_t { return pos < data.size() ? data[pos++] : 0; };
  const auto span = [&]() -> std::uint32_t {
    const std::uint8_t b = byte();
    if (b >= 0xF0) return 0xFFFFFFFFu - (b & 0x0F);
    return b % 6;
  };
  Table t;
  t.id = byte();
  const std::size_t rows = byte() % 9;
  const std::size_t cols = byte() % 9;
  for (std::size_t r = 0; r < rows; ++r) t.rows.push_back(Row{3, RowHeightMode::atLeast, static_cast<RowKind>(byte() % 3)});
  t.columns.assign(cols, Column{10});
  const std::size_t cells = (byte() & 1) ? rows * cols : byte() % 80;
  t.cells.resize(cells);
  for (Cell& c : t.cells) {
    c.row_span = span();
    c.col_span = span();
  }
  (void)t.check();
  (void)t.owners();
  (void)t.regions();
  (void)t.plain_text();
  const CellRange range{byte() % 10u, byte() % 10u, span(), span()};
  (void)t.selected_owners(range);
}
