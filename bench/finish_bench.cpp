// Finishing the frames and the selection highlight: a 20-page story with every paragraph shaded
// and bordered, column rules and centred frames against the same story plain, and the highlight of
// a long line of mixed directions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "compose/compose.hpp"
#include "compose/highlight.hpp"
#include "compose_digest.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "story_document.hpp"

namespace {

using namespace qv;

// The 20-page story in two-column frames; `finished`: every paragraph shaded and bordered, column
// rules and vertically centred frames.
Document two_column_story(bool finished) {
  Document doc = bench::document(20, 300, 0);
  TextFrameOptions options;
  options.columns = 2;
  options.gutter = 12;
  if (finished) {
    options.column_rule = true;
    options.vertical_justification = VerticalJustification::center;
  }
  for (Shared<Spread>& spread : doc.spreads) {
    Spread s = *spread;
    for (Shared<Item>& item : s.items) {
      Item it = *item;
      it.content = TextFrame{StoryId{1}, options};
      item = share(std::move(it));
    }
    spread = share(std::move(s));
  }
  if (finished) {
    Story story = *doc.story(StoryId{1});
    for (ParaFormat& f : story.paras) {
      attrs::ParaAttrFields& a = f.para.edit();
      a.shading_on = true;
      a.border_on = true;
    }
    doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  }
  return doc;
}

void compose_20_pages(benchmark::State& state, bool finished) {
  const Document doc = two_column_story(finished);
  fonts::FontDb::global();
  compose::ComposedStory c;
  for (auto _ : state) {
    c = compose::compose_story(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  std::size_t lines = 0, decos = 0;
  for (const compose::FrameText& f : c.frames) {
    lines += f.lines.size();
    decos += f.decos.size();
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["decos"] = static_cast<double>(decos);
  state.counters["digest"] = static_cast<double>(bench::composition_digest(c) >> 32);
}

// The plain story (the aim: the finished one within 10 % of it).
void BM_Compose20PagesPlain(benchmark::State& state) { compose_20_pages(state, false); }
BENCHMARK(BM_Compose20PagesPlain)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
void BM_Compose20PagesShadedBorderedRuledCentred(benchmark::State& state) { compose_20_pages(state, true); }
BENCHMARK(BM_Compose20PagesShadedBorderedRuledCentred)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A line of 500 glyphs, 6 pt each, in runs of 10 that alternate between left to right and right to
// left (each right-to-left run laid out backwards), on baseline 20.
compose::Line mixed_line() {
  compose::Line line;
  line.baseline = 20;
  line.ascent = 9;
  line.descent = 3;
  line.end = 500;
  line.end_x = 3000;
  line.last_in_para = true;
  std::vector<compose::PlacedGlyph> glyphs;
  for (std::uint64_t i = 0; i < 500; ++i) {
    const std::uint64_t run = i / 10, k = i % 10;
    const bool rtl = run % 2 == 1;
    compose::PlacedGlyph g;
    g.offset = i;
    g.len = 1;
    g.advance = 6;
    g.x = 6.0 * static_cast<double>(rtl ? run * 10 + (9 - k) : i);
    g.rtl = rtl;
    glyphs.push_back(g);
  }
  line.glyphs = std::move(glyphs);
  return line;
}

// The aim: under 10 µs a call.
void BM_HighlightMixedLine500(benchmark::State& state) {
  const compose::Line line = mixed_line();
  std::size_t quads = 0;
  for (auto _ : state) {
    const std::vector<compose::Quad> q = compose::highlight_quads(line, 35, 465, true);
    quads = q.size();
    benchmark::DoNotOptimize(q.data());
  }
  state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_HighlightMixedLine500)->Unit(benchmark::kMicrosecond);

}  // namespace
