// PDF export of a document: 100 pages of 2,000 items each (rectangles and ovals filled with process,
// spot and gradient swatches, some translucent or grouped), and the sheet geometry of a 1,000-page
// document in page and spread mode. The file size is reported, so a change that alters the output
// shows in the counters.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/item.hpp"
#include "geom/shapes.hpp"
#include "pdf/export.hpp"

namespace {

using namespace qv;

constexpr LayerId kLayer{1};

// `pages` pages in facing spreads of two (the first alone), each holding `items` items.
Document bench_document(std::size_t pages, std::size_t items) {
  Document doc;
  doc.layers = {Layer{.id = kLayer, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(Swatch{.name = "Spot", .value = SwatchValue::Color{Color::cmyk(0, 0.6f, 1, 0), ColorType::Spot}});
  Gradient g{GradientKind::Linear, {{0, Color::cmyk(1, 0, 0, 0), 1, 0.5f}, {1, Color::cmyk(0, 0, 1, 0.2f), 1, 0.3f}}};
  doc.swatches.push_back(Swatch{.name = "Lin", .value = SwatchValue::Gradient{g}});
  g.kind = GradientKind::Radial;
  doc.swatches.push_back(Swatch{.name = "Rad", .value = SwatchValue::Gradient{g}});
  const char* fills[] = {"[Black]", "C=100 M=0 Y=0 K=0", "Spot", "Lin", "Rad", "C=0 M=100 Y=0 K=0"};
  std::mt19937 rng(58);
  std::uniform_real_distribution<double> pos(0, 560), size(2, 60);
  std::uint64_t id = 10;
  std::size_t made = 0;
  while (made < pages) {
    const std::size_t n = made == 0 ? 1 : std::min<std::size_t>(2, pages - made);
    Spread s;
    s.id = SpreadId{id++};
    for (std::size_t i = 0; i < n; ++i) {
      Page p;
      p.width = 595;
      p.height = 842;
      p.x = 595.0 * static_cast<double>(i);
      p.side = n == 1 ? PageSide::right : (i == 0 ? PageSide::left : PageSide::right);
      for (std::size_t k = 0; k < items; ++k) {
        const double x = p.x + pos(rng), y = pos(rng) * 1.4, w = size(rng), h = size(rng);
        const bool oval = rng() % 3 == 0;
        Item item(ItemId{id++}, kLayer, oval ? Shape::oval : Shape::rectangle,
                  oval ? shapes::ellipse({x, y, x + w, y + h}) : shapes::rectangle({x, y, x + w, y + h}));
        item.fill = Fill::with_swatch(fills[rng() % 6]);
        if (rng() % 20 == 0) item.opacity = 0.5f;
        s.items.push_back(share(std::move(item)));
      }
      s.pages.push_back(std::move(p));
    }
    made += n;
    doc.spreads.push_back(share(std::move(s)));
  }
  return doc;
}

void BM_ExportPdf(benchmark::State& state) {
  const Document doc = bench_document(100, 2000);
  compose::cache::Cache cache;
  pdf::PdfOptions options;
  options.time = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = pdf::export_pdf(doc, cache, options);
    if (!out) state.SkipWithError("export failed");
    bytes = out ? out->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["items_per_s"] =
      benchmark::Counter(100.0 * 2000 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Sheets(benchmark::State& state) {
  const Document doc = bench_document(1000, 0);
  pdf::PdfOptions options;
  options.spreads = state.range(0) != 0;
  options.bleed = true;
  options.marks.crop = true;
  std::size_t count = 0;
  for (auto _ : state) {
    const auto sheets = pdf::sheets(doc, options);
    count = sheets ? sheets->size() : 0;
    benchmark::DoNotOptimize(count);
  }
  state.counters["sheets"] = static_cast<double>(count);
}
BENCHMARK(BM_Sheets)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
