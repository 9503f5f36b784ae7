// Composing stories through their frames, building the frame specs of a long thread, and what the
// composition cache and the caret operations cost on such a story.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "compose/compose.hpp"
#include "compose/frame_spec.hpp"
#include "compose_digest.hpp"
#include "doc/document.hpp"
#include "doc/story.hpp"
#include "fonts/fontdb.hpp"
#include "story_document.hpp"

namespace {

using namespace qv;
using bench::document;

// The last composition's line count, whether it ran over and the top 32 bits of its digest (exact in
// a double; compare them with --benchmark_format=json), as the benchmark's counters: a change meant
// only to make composing faster leaves all three as they were for the same number of iterations.
void count_lines(benchmark::State& state, const compose::ComposedStory& c) {
  std::size_t lines = 0;
  for (const compose::FrameText& f : c.frames) lines += f.lines.size();
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["overset"] = c.overset.has_value() ? 1 : 0;
  state.counters["digest"] = static_cast<double>(bench::composition_digest(c) >> 32);
}

// 300 paragraphs of 20 words over 20 pages with the compiled-in fonts (aim: under 30 ms).
void BM_ComposeStory20Pages(benchmark::State& state) {
  const Document doc = document(20, 300, 0);
  fonts::FontDb::global();  // made once, outside the timing
  compose::ComposedStory c;
  for (auto _ : state) {
    c = compose::compose_story(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  count_lines(state, c);
}
BENCHMARK(BM_ComposeStory20Pages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same 20 pages, but each time with words composed for the first time: no shaping remembered
// from the composition before.
void BM_ComposeStory20PagesNewText(benchmark::State& state) {
  fonts::FontDb::global();
  const std::size_t per_story = 300 * 20;
  std::size_t first = 0;
  compose::ComposedStory c;
  for (auto _ : state) {
    state.PauseTiming();
    first += per_story;
    const Document doc = document(20, 300, 0, 20, first);
    state.ResumeTiming();
    c = compose::compose_story(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  count_lines(state, c);
}
// CPU time here is the whole process's: composition may shape on helper threads.
BENCHMARK(BM_ComposeStory20PagesNewText)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Stories of new text from 5 to 80 paragraphs of 20 words (some 1 to 15 KB), composed with new text
// shaped ahead on helper threads (second argument 1) or in turn (0): where handing text to the
// helpers starts to pay.
void BM_ComposeNewTextAhead(benchmark::State& state) {
  fonts::FontDb::global();
  const auto paragraphs = static_cast<std::size_t>(state.range(0));
  compose::ComposeOptions options;
  options.shape_ahead = state.range(1) != 0;
  std::size_t first = 1'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    first += paragraphs * 20;
    const Document doc = document(4, paragraphs, 0, 20, first);
    state.ResumeTiming();
    benchmark::DoNotOptimize(compose::compose_story(doc, StoryId{1}, options));
  }
}
BENCHMARK(BM_ComposeNewTextAhead)
    ->ArgsProduct({{5, 10, 20, 40, 80}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// 1,000 paragraphs of 12 words over 50 frames from a cold start: a new font database each time, so faces are read
// and prepared for shaping again (aim: under 1 s).
void BM_Compose1000ParagraphsCold(benchmark::State& state) {
  const Document doc = document(50, 1000, 0, 12);
  const Story& story = *doc.story(StoryId{1});
  const std::vector<compose::FrameSpec> specs = compose::frame_specs(doc, StoryId{1});
  compose::ComposedStory c;
  for (auto _ : state) {
    const fonts::FontDb db;
    c = compose::compose_with_db(doc, story, specs, {}, db);
    benchmark::DoNotOptimize(c);
  }
  count_lines(state, c);
}
BENCHMARK(BM_Compose1000ParagraphsCold)->Unit(benchmark::kMillisecond);

// The frame specs of a thread of 500 frames, each page with two wrapping boxes.
void BM_FrameSpecs500(benchmark::State& state) {
  const Document doc = document(500, 1, 2);
  for (auto _ : state) benchmark::DoNotOptimize(compose::frame_specs(doc, StoryId{1}));
}
BENCHMARK(BM_FrameSpecs500)->Unit(benchmark::kMicrosecond);

// ---- The composition cache and carets, on the 300-paragraph story over 20 pages ----

// A lookup whose signature still holds: one story lookup, the signature walk over the frames'
// spreads and one map lookup (aim: under 20 µs).
void BM_CacheHit(benchmark::State& state) {
  const Document doc = document(20, 300, 0);
  compose::cache::Cache cache;
  const compose::ComposedRef first = cache.get(doc, StoryId{1});
  for (auto _ : state) {
    compose::ComposedRef c = cache.get(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  state.counters["same"] = cache.get(doc, StoryId{1}) == first ? 1 : 0;
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);

// One character typed in the middle of the story, then the story asked for again: the edit's story
// copy and a whole recomposition (aim: under 30 ms).
void BM_RecomposeAfterKeystroke(benchmark::State& state) {
  Document doc = document(20, 300, 0);
  compose::cache::Cache cache;
  cache.get(doc, StoryId{1});
  const std::size_t middle = doc.story(StoryId{1})->text.size() / 2;
  bool type = true;
  for (auto _ : state) {
    Story& story = *doc.story_mut(StoryId{1});
    if (type)
      story.insert(middle, "x");
    else
      story.delete_(middle, middle + 1);
    type = !type;
    compose::ComposedRef c = cache.get(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_RecomposeAfterKeystroke)->Unit(benchmark::kMillisecond);

// The story with a line of Arabic and Latin in its middle paragraph, composed once; the caret
// operations are asked there, past some 400 lines of the thread.
struct CaretStory {
  compose::ComposedRef composed;
  std::uint64_t offset = 0;  // inside the mixed line
  compose::CaretPos caret;
};

const CaretStory& caret_story() {
  static const CaretStory out = [] {
    Document doc = document(20, 300, 0);
    doc.settings.glyph_fallback = true;
    Story& story = *doc.story_mut(StoryId{1});
    const std::size_t at = story.para_ranges()[150].start;
    const std::string mixed = "\xD8\xB3\xD9\x85\xD9\x83 \xD9\x83\xD8\xAA\xD8\xA8 abc ";  // Arabic, then Latin
    story.insert(at, mixed);
    CaretStory c;
    compose::cache::Cache cache;
    c.composed = cache.get(doc, StoryId{1});
    c.offset = at + 4;
    c.caret = *compose::caret(*c.composed, c.offset);
    return c;
  }();
  return out;
}

void BM_Caret(benchmark::State& state) {
  const CaretStory& s = caret_story();
  for (auto _ : state) benchmark::DoNotOptimize(compose::caret(*s.composed, s.offset));
}
BENCHMARK(BM_Caret)->Unit(benchmark::kMicrosecond);

void BM_Hit(benchmark::State& state) {
  const CaretStory& s = caret_story();
  const Point at{s.caret.x + 1, s.caret.y - 2};
  for (auto _ : state)
    benchmark::DoNotOptimize(compose::hit(*s.composed, static_cast<std::size_t>(s.caret.frame), at));
}
BENCHMARK(BM_Hit)->Unit(benchmark::kMicrosecond);

void BM_VisualStep(benchmark::State& state) {
  const CaretStory& s = caret_story();
  for (auto _ : state) benchmark::DoNotOptimize(compose::visual_step(*s.composed, s.offset, true));
}
BENCHMARK(BM_VisualStep)->Unit(benchmark::kMicrosecond);

}  // namespace

