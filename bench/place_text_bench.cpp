// Placing text files: fit of a story threaded through 100 pages, one autoflow round adding 50 pages
// (both composing with the compiled-in fonts), and the style mapping of 500 imported paragraph
// styles against a document holding 500 of the same names.
#include <benchmark/benchmark.h>

#include <string>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "engine/place_text/place_text.hpp"
#include "textimport/import.hpp"

namespace qv {
namespace {

std::string place_bench_text(std::size_t lines) {
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) {
    out += "Line " + std::to_string(i) + " of the story, long enough to wrap once in a frame the width of a letter page.";
    if (i + 1 < lines) out += '\n';
  }
  return out;
}

// `pages` letter pages with threaded primary frames, the story holding `lines` lines.
Document place_bench_doc(std::size_t pages, std::size_t lines) {
  NewDocument n;
  n.pages = pages;
  n.primary_text_frame = true;
  Document doc = Document::new_(n);
  (void)doc.set_story_text(*doc.settings.primary_story, place_bench_text(lines));
  return doc;
}

// About 48 lines of text (each set on two) per page: the story fills the pages it is given.
constexpr std::size_t kLinesPerPage = 48;

void BM_FitOf100Pages(benchmark::State& state) {
  const Document doc = place_bench_doc(100, 100 * kLinesPerPage);
  const StoryId id = *doc.settings.primary_story;
  for (auto _ : state) benchmark::DoNotOptimize(place_text::fit(doc, id));
  const place_text::Fit f = place_text::fit(doc, id);
  state.counters["frames"] = double(f.measured_frames);
  state.counters["overset"] = f.overset ? 1 : 0;
}
BENCHMARK(BM_FitOf100Pages)->Unit(benchmark::kMillisecond);

// A one-page document whose story needs more than 50 further pages: one round adds 50 (the limit).
void BM_AutoflowRoundOf50Pages(benchmark::State& state) {
  const Document start = place_bench_doc(1, 60 * kLinesPerPage);
  const StoryId id = *start.settings.primary_story;
  std::size_t pages = 0;
  for (auto _ : state) {
    Document doc = start;
    benchmark::DoNotOptimize(place_text::autoflow(doc, id, 50, "bench"));
    pages = doc.spreads.size();
  }
  state.counters["spreads"] = double(pages);
}
BENCHMARK(BM_AutoflowRoundOf50Pages)->Unit(benchmark::kMillisecond);

void BM_MapStyles500Against500(benchmark::State& state) {
  styles::Styles doc_styles;
  textimport::Imported start;
  std::string text;
  for (int i = 0; i < 500; ++i) {
    const std::string name = "Style " + std::to_string(i);
    doc_styles.paragraph.push_back({.name = name, .based_on = std::nullopt, .next_style = std::nullopt, .para = {}, .chars = {}, .shortcut = {}});
    textimport::ImportedStyle s;
    s.name = name;
    if (i > 0) s.parent = "Style " + std::to_string(i - 1);
    start.para_styles.push_back(std::move(s));
    text += (i ? "\n" : "") + std::string("paragraph");
  }
  start.story = Story::with_text(StoryId{0}, text, ParaFormat{});
  for (int i = 0; i < 500; ++i) start.story.paras[i].style = "Style " + std::to_string(i);
  for (auto _ : state) {
    textimport::Imported imported = start;
    place_text::map_styles(imported, place_text::Conflicts::autoRename, {}, doc_styles);
    benchmark::DoNotOptimize(imported);
  }
}
BENCHMARK(BM_MapStyles500Against500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv
