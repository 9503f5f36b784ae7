// Table grids as a damaged file or an importer may leave them: any row, column and cell counts, row
// kinds and spans (0 and 2^32 - 1 included). The check must report them, and the queries and a
// sequence of edits driven by the rest of the bytes must stay inside the grid; an edit of a table
// that passed the check must leave one that passes it.
#include <cstdint>
#include <cstdlib>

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

  std::uint64_t next_id = 1000;
  for (int step = 0; step < 16 && !in.empty(); ++step) {
    const bool sound = bool(t.check());
    const std::size_t a = in.byte() % 10u, b = in.byte() % 4u;
    const CellRange r{in.byte() % 10u, in.byte() % 10u, in.byte() % 10u, in.byte() % 10u};
    switch (in.byte() % 11) {
      case 0: t.insert_rows(a, b); break;
      case 1: t.insert_cols(a, b, in.length()); break;
      case 2: t.delete_rows(a, b); break;
      case 3: t.delete_cols(a, b); break;
      case 4: (void)t.move_row(a, b); break;
      case 5: (void)t.move_col(a, b); break;
      case 6: t.unmerge(a, b); break;
      case 7: t.unmerge(r); break;
      case 8: (void)t.merge(r, next_id); break;
      case 9: (void)t.split_cells(r, true); break;
      default: (void)t.split_cells(r, false); break;
    }
    if (sound && !t.check()) std::abort();
    (void)t.owners();
    (void)t.regions();
    (void)t.selected_owners(r);
  }
}
