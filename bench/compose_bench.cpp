#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "compose/breaker.hpp"
#include "compose/caret.hpp"
#include "compose/composed.hpp"
#include "compose/detail/hyphen_data.hpp"
#include "compose/detail/liang.hpp"
#include "compose/dictionary.hpp"
#include "compose/hyphen.hpp"

namespace {

using qv::shape::Glyph;

// A paragraph of `words` words from the built-in word list (a fixed spread of it), set in 12 pt with
// advances of 0.4 to 0.7 em by letter and 3 pt spaces, and the glyphs its text gives: one per
// character, a break after each space.
struct Paragraph {
  std::string text;
  std::vector<Glyph> glyphs;
};

Paragraph paragraph(std::size_t words) {
  const auto& dict = qv::hyphen::Dictionary::en_us();
  Paragraph p;
  for (std::size_t i = 0; i < words; ++i) {
    if (i) p.text += ' ';
    p.text += dict.word((i * 7919 + 13) % dict.word_count());
  }
  const auto run = std::make_shared<qv::shape::RunMetrics>();
  run->size = 12;
  run->space_width = 3;
  for (std::size_t pos = 0; pos < p.text.size();) {
    Glyph g;
    g.text_pos = pos;
    g.ch = qv::utf8::next_code_point(p.text, pos);
    g.text_len = pos - g.text_pos;
    g.run = run;
    g.advance = g.ch == U' ' ? 3 : 12 * (0.4 + 0.1 * (g.ch % 4));
    g.break_after = g.ch == U' ' ? qv::shape::MAY_BREAK : qv::shape::NO_BREAK;
    p.glyphs.push_back(g);
  }
  return p;
}

// About 500 glyphs (80 words), hyphenated, justified in lines of 180 pt.
std::vector<Glyph> five_hundred() {
  Paragraph p = paragraph(80);
  p.glyphs.resize(500);
  qv::hyphen::hyphenation_points(p.glyphs, p.text, {}, nullptr, qv::hyphen::Settings{});
  return p.glyphs;
}

qv::breaker::Params params(bool justified) {
  qv::breaker::Params p;
  p.justified = justified;
  p.penalty_length = 24;
  return p;
}

const qv::breaker::LineWidth kWidth = [](std::size_t) { return 180.0; };

void BM_TotalFit500(benchmark::State& state) {
  const auto glyphs = five_hundred();
  const auto p = params(state.range(0) != 0);
  std::size_t lines = 0;
  for (auto _ : state) {
    const auto breaks = qv::breaker::knuth_plass(glyphs, kWidth, {}, p);
    lines = breaks.size();
    benchmark::DoNotOptimize(breaks.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_TotalFit500)->ArgName("justified")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_FirstFit500(benchmark::State& state) {
  const auto glyphs = five_hundred();
  const auto p = params(true);
  for (auto _ : state) benchmark::DoNotOptimize(qv::breaker::greedy(glyphs, kWidth, {}, p).data());
}
BENCHMARK(BM_FirstFit500)->Unit(benchmark::kMicrosecond);

void BM_Balanced500(benchmark::State& state) {
  const auto glyphs = five_hundred();
  const auto p = params(false);
  for (auto _ : state) benchmark::DoNotOptimize(qv::breaker::balanced(glyphs, kWidth, {}, p).data());
}
BENCHMARK(BM_Balanced500)->Unit(benchmark::kMicrosecond);

// Total fit of the longest paragraph composition gives it (4000 glyphs), to show the cost grows
// with the length and not faster.
void BM_TotalFit4000(benchmark::State& state) {
  Paragraph p = paragraph(700);
  p.glyphs.resize(4000);
  qv::hyphen::hyphenation_points(p.glyphs, p.text, {}, nullptr, qv::hyphen::Settings{});
  const auto par = params(true);
  for (auto _ : state) benchmark::DoNotOptimize(qv::breaker::knuth_plass(p.glyphs, kWidth, {}, par).data());
}
BENCHMARK(BM_TotalFit4000)->Unit(benchmark::kMicrosecond);

// Marking the hyphenation points of a 10,000-word paragraph: English words from the word list, and
// the same text as Spanish, which goes to the patterns for every word.
void BM_Hyphenate10000Words(benchmark::State& state) {
  Paragraph p = paragraph(10000);
  std::vector<qv::hyphen::LangRange> ranges;
  if (state.range(0)) ranges.push_back({0, p.text.size(), qv::hyphen::Lang::spanish});
  const qv::hyphen::Settings settings;
  qv::hyphen::hyphenation_points(p.glyphs, p.text, ranges, nullptr, settings);  // loads the data once
  for (auto _ : state) {
    qv::hyphen::hyphenation_points(p.glyphs, p.text, ranges, nullptr, settings);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_Hyphenate10000Words)->ArgName("spanish")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BuildDictionary(benchmark::State& state) {
  std::size_t words = 0;
  for (auto _ : state) {
    const auto d = qv::hyphen::Dictionary::build_en_us();
    words = d.word_count();
    benchmark::DoNotOptimize(words);
  }
  state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_BuildDictionary)->Unit(benchmark::kMillisecond);

// Loading the English pattern machine, as the first English word missing from the word list does.
void BM_LoadEnglishPatterns(benchmark::State& state) {
  for (auto _ : state) {
    const auto set = qv::hyphen::detail::load_machine(qv::hyphen::detail::pattern_machine(qv::hyphen::Lang::english));
    benchmark::DoNotOptimize(set.get());
  }
}
BENCHMARK(BM_LoadEnglishPatterns)->Unit(benchmark::kMillisecond);

// A story of one frame holding `line`, the last of its paragraph, which ends at `end` and whose content
// ends at `end_x`.
qv::compose::ComposedStory one_line_story(qv::compose::Line line, std::uint64_t end, double end_x) {
  line.end = end;
  line.end_x = end_x;
  line.right = end_x;
  line.ascent = 8;
  line.descent = 2;
  line.last_in_para = true;
  qv::compose::ComposedStory story;
  story.frames.emplace_back();
  story.frames[0].lines.push_back(std::move(line));
  story.frames[0].end = end;
  return story;
}

// Lines of n letters of two bytes each for a click (hit) and a step of the caret (visual_step), which
// place every caret stop of a line holding right-to-left glyphs: n Hebrew letters as composition
// places them (in text order, each left of the one before; a line of them in display order instead
// gave every stop one x, so a click met no real line), and n Latin letters followed by one Hebrew letter (as a right-to-left paragraph ending in a long
// left-to-right run shows it), where placing each stop walked the line from its start.
qv::compose::ComposedStory caret_line(std::size_t n, bool latin) {
  qv::compose::Line line;
  std::vector<qv::compose::PlacedGlyph> glyphs;
  glyphs.reserve(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    qv::compose::PlacedGlyph g;
    g.offset = 2 * i;
    g.len = 2;
    g.x = 6.0 * static_cast<double>(latin ? i : n - 1 - i);
    g.advance = 6;
    g.rtl = !latin;
    glyphs.push_back(g);
  }
  if (latin) {
    qv::compose::PlacedGlyph g;
    g.offset = 2 * n;
    g.len = 2;
    g.x = 6.0 * static_cast<double>(n);
    g.advance = 6;
    g.rtl = true;
    glyphs.push_back(g);
  }
  line.glyphs = qv::compose::GlyphList(glyphs);
  const double end_x = 6.0 * static_cast<double>(line.glyphs.size());
  const std::uint64_t end = 2 * line.glyphs.size();
  return one_line_story(std::move(line), end, end_x);
}

// A click on a line clicked before: what the first click learns of the line is kept with it, and is
// learnt outside the timing (BM_CaretFirstHit times that), so a million-glyph line's figure is not
// that pass spread over the few runs the benchmark makes of it.
void BM_CaretHit(benchmark::State& state) {
  const auto story = caret_line(static_cast<std::size_t>(state.range(1)), state.range(0) != 0);
  const double x = story.frames[0].lines[0].end_x / 3;
  benchmark::DoNotOptimize(qv::compose::hit(story, 0, {x, 0}));
  for (auto _ : state) benchmark::DoNotOptimize(qv::compose::hit(story, 0, {x, 0}));
}
BENCHMARK(BM_CaretHit)
    ->ArgNames({"latin", "letters"})
    ->ArgsProduct({{0, 1}, {1000, 10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond);

// The first click, or the first step of the caret, on a line. `from` 0: the line carries the form
// composition records as it sets the line, so the answer reads a few glyphs; 1: a line without it
// (one made by hand), whose glyphs are all read once to learn it; 2: the full caret index, with its
// sorts and tables, built first by adjacent_row (the cost every first click had before, and still
// has on lines of other forms). The learnt form is kept with the line for later questions (the
// benchmarks above and below). A fresh copy of the line each time, made outside the timing.
template <bool Step>
void caret_first(benchmark::State& state) {
  auto story = caret_line(static_cast<std::size_t>(state.range(1)), state.range(0) != 0);
  const std::int64_t from = state.range(2);
  qv::compose::Line& line = story.frames[0].lines.edit()[0];
  if (from == 0) line.caret_form.value = qv::compose::caret_form(line);
  const double x = line.end_x / 3;
  const std::uint64_t at = story.frames[0].end / 2;
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<qv::compose::ComposedStory>(story);
    state.ResumeTiming();
    if (from == 2) benchmark::DoNotOptimize(qv::compose::adjacent_row(fresh->frames[0].lines[0], true, 0, 0));
    if (Step) benchmark::DoNotOptimize(qv::compose::visual_step(*fresh, at, true));
    else benchmark::DoNotOptimize(qv::compose::hit(*fresh, 0, {x, 0}));
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
}
void BM_CaretFirstHit(benchmark::State& state) { caret_first<false>(state); }
void BM_CaretFirstStep(benchmark::State& state) { caret_first<true>(state); }
BENCHMARK(BM_CaretFirstHit)
    ->ArgNames({"latin", "letters", "from"})
    ->ArgsProduct({{0, 1}, {1000, 10000, 100000, 1000000}, {0, 1, 2}})
    ->Iterations(20)  // each copies the line outside the timing: a million glyphs take 0.1 s
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaretFirstStep)
    ->ArgNames({"latin", "letters", "from"})
    ->ArgsProduct({{0, 1}, {1000, 10000, 100000, 1000000}, {0, 1, 2}})
    ->Iterations(20)  // each copies the line outside the timing: a million glyphs take 0.1 s
    ->Unit(benchmark::kMillisecond);

void BM_CaretVisualStep(benchmark::State& state) {
  const auto story = caret_line(static_cast<std::size_t>(state.range(1)), state.range(0) != 0);
  const std::uint64_t at = story.frames[0].end / 2;
  benchmark::DoNotOptimize(qv::compose::visual_step(story, at, true));  // the index, as in BM_CaretHit
  for (auto _ : state) benchmark::DoNotOptimize(qv::compose::visual_step(story, at, true));
}
BENCHMARK(BM_CaretVisualStep)
    ->ArgNames({"latin", "letters"})
    ->ArgsProduct({{0, 1}, {1000, 10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond);

// A line of one letter under n combining marks, each mark on a row of its own above the one before:
// every glyph is stacked on the others, which asking each glyph against every other made quadratic.
qv::compose::ComposedStory stacked_line(std::size_t n) {
  qv::compose::Line line;
  std::vector<qv::compose::PlacedGlyph> glyphs;
  glyphs.reserve(n + 1);
  qv::compose::PlacedGlyph base;
  base.len = 1;
  base.advance = 6;
  glyphs.push_back(base);
  for (std::size_t i = 0; i < n; ++i) {
    qv::compose::PlacedGlyph g;
    g.offset = 1 + 2 * i;
    g.len = 2;
    g.x = 1;
    g.y = -3.0 * static_cast<double>(i + 1);
    g.advance = 4;
    glyphs.push_back(g);
  }
  line.glyphs = qv::compose::GlyphList(glyphs);
  return one_line_story(std::move(line), 1 + 2 * n, 6);
}

void BM_CaretStackedHit(benchmark::State& state) {
  const auto story = stacked_line(static_cast<std::size_t>(state.range(0)));
  const qv::Point at{3, -1.5 * static_cast<double>(state.range(0))};
  benchmark::DoNotOptimize(qv::compose::hit(story, 0, at));  // the index, as in BM_CaretHit
  for (auto _ : state) benchmark::DoNotOptimize(qv::compose::hit(story, 0, at));
}
BENCHMARK(BM_CaretStackedHit)->ArgName("marks")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The caret on a mark halfway up, and the row above it (the step of the caret up a stack).
void BM_CaretStackedStep(benchmark::State& state) {
  const auto story = stacked_line(static_cast<std::size_t>(state.range(0)));
  const std::uint64_t at = story.frames[0].end / 2 | 1;
  const qv::compose::Line& line = story.frames[0].lines[0];
  for (auto _ : state) {
    const auto pos = qv::compose::caret(story, at);
    benchmark::DoNotOptimize(qv::compose::adjacent_row(line, true, 3, pos ? pos->y : 0));
  }
}
BENCHMARK(BM_CaretStackedStep)->ArgName("marks")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
