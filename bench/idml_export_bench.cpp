// IDML export of the worst kinds of story text and swatch lists at 10^3 to 10^6 elements: paragraphs
// of one character, one paragraph of alternating runs, page-number markers (instructions inside one
// Content), and swatches with gradients whose stops look for their colours. Time per element stays
// flat when the export grows in step with the document.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "idml/export.hpp"

namespace {

// A one-page document whose only text frame shows `story`.
qv::Document document_with(qv::Story story) {
  qv::NewDocument nd;
  qv::Document doc = qv::Document::new_(nd);
  const auto frame = doc.add_text_frame(qv::SpreadRef::doc(0), qv::Rect{36, 36, 500, 700}, doc.layers.front().id, "",
                                        qv::ParaFormat{});
  if (!frame) return doc;
  story.id = frame->second;
  story.frames = {frame->first};
  doc.stories.insert_or_assign(frame->second, qv::share(std::move(story)));
  return doc;
}

void export_each_iteration(benchmark::State& state, const qv::Document& doc, std::size_t n) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto package = qv::idml::export_idml_with(doc, true);
    if (!package) state.SkipWithError(package.error().c_str());
    bytes = package ? package->size() : 0;
    benchmark::DoNotOptimize(package);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
  state.counters["package_bytes"] = double(bytes);
}

std::string repeated(std::string_view piece, std::size_t n) {
  std::string s;
  s.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

void BM_ExportParagraphsOfOneCharacter(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  export_each_iteration(state, document_with(qv::Story::with_text({}, repeated("a\n", n), qv::ParaFormat{})), n);
}

void BM_ExportAlternatingRuns(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  qv::Story story = qv::Story::with_text({}, std::string(n, 'a'), qv::ParaFormat{});
  std::vector<qv::CharRun> runs;
  runs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    qv::CharFormat f;
    if (i % 2) f.style = "Emphasis";
    runs.emplace_back(std::move(f), 1);
  }
  story.chars = std::move(runs);
  export_each_iteration(state, document_with(std::move(story)), n);
}

void BM_ExportPageNumberMarkers(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  export_each_iteration(state, document_with(qv::Story::with_text({}, repeated("\xEE\x80\x80", n), qv::ParaFormat{})), n);
}

void BM_ExportGradientSwatches(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  qv::NewDocument nd;
  qv::Document doc = qv::Document::new_(nd);
  for (std::size_t i = 0; i < n; ++i) {
    const float v = float(i) / float(n);
    doc.swatches.push_back({"C" + std::to_string(i), qv::SwatchValue::Color{qv::Color::cmyk(v, 0, 0, 0)}});
    qv::Gradient g;
    // One stop finds a swatch's colour, one a colour made up for an earlier gradient, one is new.
    g.stops = {{0, qv::Color::cmyk(v, 0, 0, 0), 1, 0.5f},
               {0.5f, qv::Color::rgb(float(i / 2) / float(n), 0, 0), 1, 0.5f},
               {1, qv::Color::gray(v), 1, 0.5f}};
    doc.swatches.push_back({"G" + std::to_string(i), qv::SwatchValue::Gradient{std::move(g)}});
  }
  export_each_iteration(state, doc, n);
}

}  // namespace

BENCHMARK(BM_ExportParagraphsOfOneCharacter)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAlternatingRuns)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPageNumberMarkers)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportGradientSwatches)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond);
