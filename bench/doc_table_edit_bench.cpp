// The table model's structural edits on large tables: inserting, deleting and moving a row of a
// 1,000 × 10 table (aim: under 1 ms each), merging a 100 × 100 table of 2,500 merged cells into one
// (aim: under 10 ms; growing the range to whole merged cells must not be quadratic in their number),
// and 10,000 random edits on 20 × 20 tables (aim: under 1 s). Every cell holds a short text, so the
// edits move real stories.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "doc/tables/table.hpp"

namespace {

using namespace qv;

Table texted_table(std::uint32_t rows, std::uint32_t cols) {
  Table t = Table::new_(1, rows, cols, 0, 0, 10.0 * cols);
  for (std::size_t i = 0; i < t.cells.size(); ++i) t.cells[i] = Cell::with_text("cell " + std::to_string(i), ParaFormat{});
  return t;
}

void BM_InsertRow(benchmark::State& state) {
  Table t = texted_table(1000, 10);
  for (auto _ : state) {
    t.insert_rows(500, 1);
    state.PauseTiming();
    t.delete_rows(500, 1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertRow)->Unit(benchmark::kMicrosecond);

void BM_DeleteRow(benchmark::State& state) {
  Table t = texted_table(1000, 10);
  for (auto _ : state) {
    t.delete_rows(500, 1);
    state.PauseTiming();
    t.insert_rows(500, 1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteRow)->Unit(benchmark::kMicrosecond);

void BM_MoveRow(benchmark::State& state) {
  Table t = texted_table(1000, 10);
  for (auto _ : state) {
    if (!t.move_row(1, 999)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(t.cells);
  }
}
BENCHMARK(BM_MoveRow)->Unit(benchmark::kMicrosecond);

// 2,500 merged cells of 2 × 2; the range starts at one corner cell and grows over all of them.
void BM_MergeWholeTable(benchmark::State& state) {
  Table start = texted_table(100, 100);
  for (std::size_t r = 0; r < 100; r += 2) {
    for (std::size_t c = 0; c < 100; c += 2) {
      start.cells[r * 100 + c].row_span = 2;
      start.cells[r * 100 + c].col_span = 2;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    Table t = start;
    std::uint64_t next_id = 1;
    state.ResumeTiming();
    if (!t.merge(CellRange{0, 0, 99, 99}, next_id)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(t.cells);
    state.PauseTiming();
    t = Table{};  // freed outside the timing
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MergeWholeTable)->Unit(benchmark::kMillisecond);

void BM_RandomEdits(benchmark::State& state) {
  for (auto _ : state) {
    std::mt19937 rng(7);
    const auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    Table t = texted_table(18, 20);
    std::uint64_t next_id = 1000;
    for (int i = 0; i < 10000; ++i) {
      const std::size_t rows = t.rows.size(), cols = t.columns.size();
      if (rows > 40 || cols > 40) t = texted_table(18, 20);
      const CellRange range{static_cast<std::uint32_t>(pick(rows)), static_cast<std::uint32_t>(pick(cols)),
                            static_cast<std::uint32_t>(pick(rows)), static_cast<std::uint32_t>(pick(cols))};
      switch (pick(9)) {
        case 0: t.insert_rows(pick(rows + 1), 1); break;
        case 1: t.insert_cols(pick(cols + 1), 1, 12); break;
        case 2: t.delete_rows(pick(rows), 1 + pick(2)); break;
        case 3: t.delete_cols(pick(cols), 1 + pick(2)); break;
        case 4: (void)t.move_row(pick(rows), pick(rows)); break;
        case 5: (void)t.move_col(pick(cols), pick(cols)); break;
        case 6: t.unmerge(range); break;
        case 7: (void)t.merge(CellRange{range.r0, range.c0, range.r0 + 1u, range.c0 + 1u}, next_id); break;
        default: (void)t.split_cells(CellRange{range.r0, range.c0, range.r0, range.c0}, pick(2) == 0); break;
      }
    }
    benchmark::DoNotOptimize(t.cells);
  }
}
BENCHMARK(BM_RandomEdits)->Unit(benchmark::kMillisecond);

}  // namespace
