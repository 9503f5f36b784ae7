// Composing tables: a 1,000-row table of 5 columns composed cold across 40 frames (aim: under
// 300 ms), a keystroke in one cell of a 200-row table recomposed through the composition cache (aim:
// under 30 ms), a keystroke in a cell of a table of 20 to 2,000 rows within a long story and beside
// it (aim: under 2 ms, flat in the table's rows), and the fragment of 10,000 cells with their
// boundary strokes merged (aim: under 5 ms). Composes with the compiled-in fonts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/release.hpp"
#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/detail/table.hpp"
#include "compose_digest.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "fonts/fontdb.hpp"
#include "story_document.hpp"

namespace {

using namespace qv;

constexpr std::uint64_t kTableKey = 5000;

Table bench_table(std::uint32_t rows) { return bench::words_table(kTableKey, rows); }

// `pages` A4 pages threaded by story 1, which holds a line of text and then the table.
Document table_document(std::size_t pages, std::uint32_t rows) {
  Document doc = bench::document(pages, 1, 0, 8);
  Story& story = *doc.story_mut(StoryId{1});
  story.insert_table(story.text.size(), bench_table(rows));
  return doc;
}

void count(benchmark::State& state, const compose::ComposedStory& c) {
  std::size_t fragments = 0, cells = 0;
  for (const compose::FrameText& f : c.frames) {
    fragments += f.tables.size();
    for (const compose::table::TableFrag& t : f.tables) cells += t.cells.size();
  }
  state.counters["fragments"] = static_cast<double>(fragments);
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["overset"] = c.overset.has_value() ? 1 : 0;
  state.counters["digest"] = static_cast<double>(bench::composition_digest(c) >> 32);
}

void BM_ComposeTable1000Rows40Frames(benchmark::State& state) {
  const Document doc = table_document(40, 1000);
  fonts::FontDb::global();
  compose::ComposedStory c;
  for (auto _ : state) {
    c = compose::compose_story(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  count(state, c);
}
BENCHMARK(BM_ComposeTable1000Rows40Frames)->Unit(benchmark::kMillisecond);

// A character typed into the middle cell of the middle row and taken away by turns, then the story
// asked for again.
void BM_TableCellKeystroke(benchmark::State& state) {
  Document doc = table_document(8, 200);
  compose::cache::Cache cache;
  cache.get(doc, StoryId{1});
  bool type = true;
  compose::ComposedRef c;
  for (auto _ : state) {
    Story& story = *doc.story_mut(StoryId{1});
    Table& t = make_mut(story.tables.edit().at(kTableKey));
    Story& cell = t.cells[100 * 5 + 2].text.mut();
    if (type)
      cell.insert(3, "x");
    else
      cell.delete_(3, 4);
    type = !type;
    c = cache.get(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  count(state, *c);
}
BENCHMARK(BM_TableCellKeystroke)->Unit(benchmark::kMillisecond);

// One keystroke of BM_KeystrokeInStoryWithTable: a character typed at `at` (or taken away there) in
// story 1 or, given `cell`, in that cell of its table, and the story asked for again. Kept out of the
// loop so that a profiler can count a keystroke's instructions apart from making the document.
[[gnu::noinline]] compose::ComposedRef keystroke_in_story(Document& doc, compose::cache::Cache& cache,
                                                          std::optional<std::uint32_t> cell, std::size_t at,
                                                          bool type) {
  Story& story = *doc.story_mut(StoryId{1});
  Story* target = &story;
  if (cell) target = &story.table_mut(kTableKey)->cells[*cell].text.mut();
  if (type)
    target->insert(at, "x");
  else
    target->delete_(at, at + 1);
  // Not a tail call: a profiler that counts from this function's entry to its return (callgrind's
  // --toggle-collect) would otherwise stop at the jump into the cache and miss the composition.
  compose::ComposedRef c = cache.get(doc, StoryId{1});
  benchmark::DoNotOptimize(c);
  return c;
}

// A story of 300 paragraphs over 40 pages and more with a table of `rows` rows (first argument: 20,
// 200 or 2,000) of 5 columns after its 150th paragraph; a character typed (second argument) into the
// middle cell of the middle row (0) or into the paragraph after the table (1), and taken away by
// turns, the story asked for again (aim: under 2 ms either way, flat in the table's rows). Counters
// changed_frames: the frames changed_frames reports for the last keystroke; rows_settled: the table
// rows it took over with the rest of the story from the frame after the cell's; fragments_passed: the
// fragments before the cell's it passed at once, with their frames; fragments_trusted: of those, the
// fragments passed on what the keystroke before found of them, without a look at each.
void BM_KeystrokeInStoryWithTable(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const bool in_cell = state.range(1) == 0;
  // Pages enough for the table too, so that the paragraph after it is placed at every size.
  Document doc = bench::document_with_table(kTableKey, rows);
  // The place after the table: two paragraphs on from the table's own (the typing does not move it).
  std::size_t after = 0;
  {
    const Story& story = *doc.story(StoryId{1});
    std::size_t p = 0;
    while (!story.para_format(p).table) ++p;
    after = story.para_ranges()[p + 2].start + 4;
  }
  compose::cache::Cache cache;
  cache.get(doc, StoryId{1});
  bool type = true;
  compose::ComposedRef c, before;
  for (auto _ : state) {
    before = std::move(c);
    c = keystroke_in_story(doc, cache, in_cell ? std::optional<std::uint32_t>((rows / 2) * 5 + 2) : std::nullopt,
                           in_cell ? 3 : after, type);
    type = !type;
    benchmark::DoNotOptimize(c);
    // What the keystroke let go is freed before the next one, as between a person's keystrokes: the
    // heap each keystroke starts from, and so what callgrind counts of malloc in it, does not hang
    // on how far the releasing thread has got.
    state.PauseTiming();
    base::release_pending();
    state.ResumeTiming();
  }
  count(state, *c);
  // The table rows the last keystroke took over with the rest of the story, not placed again.
  state.counters["rows_settled"] = static_cast<double>(compose::composition_work(*c).table_rows_settled);
  state.counters["fragments_passed"] = static_cast<double>(compose::composition_work(*c).table_fragments_passed);
  state.counters["fragments_trusted"] = static_cast<double>(compose::composition_work(*c).table_fragments_trusted);
  // The frames the damage step draws again after the last keystroke.
  if (before)
    state.counters["changed_frames"] =
        static_cast<double>(compose::cache::Cache::changed_frames(*before, *c).size());
}
BENCHMARK(BM_KeystrokeInStoryWithTable)->ArgsProduct({{20, 200, 2000}, {0, 1}})->Unit(benchmark::kMillisecond);

// Flatness in the table's rows: BM_KeystrokeInStoryWithTable's keystroke (in the middle cell, 0, or
// in the paragraph after the table, 1) in the story holding 200 rows and in the one holding 2,000,
// by turns in one loop so that the machine's load falls on both alike, what each let go freed before
// the next. Counters: the median elapsed time of each, and `ratio`, 2,000 rows' over 200 rows' (aim:
// at most 1.05). The same ratio in instructions, which callgrind counts repeatably whatever the load
// (BM_KeystrokeInStoryWithTable's keystrokes from keystroke_in_story's entry to its return, on the
// main thread, medians): in a cell 1.020 (248.0 K, 253.0 K), in the paragraph after the table 1.019
// (234.1 K, 238.5 K).
void BM_KeystrokeFlatInTableRows(benchmark::State& state) {
  const bool in_cell = state.range(0) == 0;
  struct Side {
    std::uint32_t rows = 0;
    Document doc;
    compose::cache::Cache cache;
    std::size_t after = 0;
    compose::ComposedRef c, before;
    std::vector<double> seconds;
  };
  const auto side = [&](std::uint32_t rows) {
    auto s = std::make_unique<Side>();
    s->rows = rows;
    s->doc = bench::document_with_table(kTableKey, rows);
    const Story& story = *s->doc.story(StoryId{1});
    std::size_t p = 0;
    while (!story.para_format(p).table) ++p;
    s->after = story.para_ranges()[p + 2].start + 4;
    s->cache.get(s->doc, StoryId{1});
    return s;
  };
  const std::unique_ptr<Side> sides[] = {side(200), side(2000)};
  bool type = true;
  for (auto _ : state) {
    for (const std::unique_ptr<Side>& s : sides) {
      s->before = std::move(s->c);
      const auto t0 = std::chrono::steady_clock::now();
      s->c = keystroke_in_story(s->doc, s->cache,
                                in_cell ? std::optional<std::uint32_t>((s->rows / 2) * 5 + 2) : std::nullopt,
                                in_cell ? 3 : s->after, type);
      s->seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      benchmark::DoNotOptimize(s->c);
      base::release_pending();
    }
    type = !type;
  }
  const auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  if (sides[0]->seconds.empty()) return;
  const double small = median(sides[0]->seconds), large = median(sides[1]->seconds);
  state.counters["ms_200_rows"] = small * 1e3;
  state.counters["ms_2000_rows"] = large * 1e3;
  state.counters["ratio"] = large / small;
}
BENCHMARK(BM_KeystrokeFlatInTableRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One fragment of 2,000 rows by 5 columns, every cell stroked on every edge with the priorities
// varying: the cells placed and 10,000 cells' strokes chosen and merged.
void BM_TableFragment10000Cells(benchmark::State& state) {
  Table t = Table::new_(kTableKey, 2000, 5, 0, 0, 500);
  for (std::size_t i = 0; i < t.cells.size(); ++i)
    for (int e = 0; e < 4; ++e) t.cells[i].stroke_priorities[e] = static_cast<std::int32_t>((i + e) % 3);
  compose::table::Measured m;
  m.table = &t;
  m.rows = t.rows.size();
  m.cols = 5;
  m.footer_from = m.rows;
  m.owners = compose::table::OwnerGrid::of(t, m.rows, m.cols);
  m.heights.assign(m.rows, 12);
  m.edges = {0, 100, 200, 300, 400, 500};
  auto cells = std::make_shared<compose::table::LaidCells>();
  cells->layouts.assign(m.rows * m.cols, std::make_shared<const compose::table::CellLayout>());
  m.cells = cells;
  std::vector<compose::table::PlacedRow> rows;
  for (std::size_t r = 0; r < m.rows; ++r) rows.push_back({r, 12.0 * r, false});
  const compose::table::FragmentPlace place{0, 0, 0, 12.0 * m.rows, 0, 500, true, true};
  std::vector<compose::table::StrokeSeg> strokes;
  for (auto _ : state) {
    std::vector<compose::FrameText> frames(1);
    compose::table::emit(m, rows, place, frames);
    strokes = frames[0].tables[0].strokes.get();
    benchmark::DoNotOptimize(frames);
  }
  state.counters["segments"] = static_cast<double>(strokes.size());
  // A digest of the segments in drawing order (their ends and weights), the top 32 bits: equal
  // before and after a change meant only to make this faster.
  std::uint64_t h = 1469598103934665603ull;
  for (const compose::table::StrokeSeg& seg : strokes)
    for (const double v : {seg.x0, seg.y0, seg.x1, seg.y1, seg.weight}) {
      h ^= std::bit_cast<std::uint64_t>(v);
      h *= 1099511628211ull;
    }
  state.counters["digest"] = static_cast<double>(h >> 32);
}
BENCHMARK(BM_TableFragment10000Cells)->Unit(benchmark::kMillisecond);

}  // namespace
