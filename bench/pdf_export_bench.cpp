// PDF export of a document: 100 pages of 2,000 items each (rectangles and ovals filled with process,
// spot and gradient swatches, some translucent or grouped), the same pages of stroked items (plain and
// centred, or dashed, aligned inside and arrowed), a placed 24-megapixel picture (opaque and re-encoded
// as JPEG beside cjpeg on the same pixels, or half transparent and embedded losslessly with its mask),
// documents of 10,000 and 100,000 pages, and the sheet geometry of a 1,000-page document in page and
// spread mode. The file size is reported, so a change that alters the output shows in the counters.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <random>
#include <vector>

#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "geom/shapes.hpp"
#include "pdf/export.hpp"
#include "peak_memory.hpp"
#include "render/rendered.hpp"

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

// With QV_PDF_BENCH_OUT set to a folder, each benchmark leaves its last file there (named after the
// benchmark), so a change made for speed can be shown to write the same bytes (cmp).
void keep_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const char* dir = std::getenv("QV_PDF_BENCH_OUT");
  if (dir == nullptr || *dir == '\0') return;
  std::ofstream(std::string(dir) + "/" + name + ".pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The CPU seconds this process and its waited-for children have used.
double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Exports `doc` once per iteration and reports the file size.
void export_loop(benchmark::State& state, const std::string& name, const Document& doc, pdf::PdfOptions options = {}) {
  compose::cache::Cache cache;
  options.time = 0;
  std::vector<std::uint8_t> last;
  for (auto _ : state) {
    auto out = pdf::export_pdf(doc, cache, options);
    if (!out) state.SkipWithError("export failed");
    benchmark::DoNotOptimize(out);
    if (out) last = std::move(*out);
  }
  state.counters["file_bytes"] = static_cast<double>(last.size());
  keep_file(name, last);
}

// The resident memory one more export adds at its peak, as a counter.
void peak_counter(benchmark::State& state, const Document& doc, const pdf::PdfOptions& options) {
  const std::optional<std::size_t> added = bench::peak_added([&] {
    compose::cache::Cache cache;
    pdf::PdfOptions o = options;
    o.time = 0;
    benchmark::DoNotOptimize(pdf::export_pdf(doc, cache, o));
  });
  state.counters["peak_MB"] = added ? static_cast<double>(*added) / 1e6 : -1;
}

void BM_ExportPdf(benchmark::State& state) {
  const Document doc = bench_document(100, 2000);
  export_loop(state, "export", doc);
  state.counters["items_per_s"] =
      benchmark::Counter(100.0 * 2000 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->MinTime(2);

// 100 pages of 2,000 stroked items: plain centred strokes (0), or dashed strokes aligned inside on
// closed shapes and dashed arrowed lines (1).
void BM_ExportStrokes(benchmark::State& state) {
  Document doc = bench_document(100, 0);
  std::mt19937 rng(112);
  std::uniform_real_distribution<double> pos(0, 560), size(2, 60);
  std::uint64_t id = 1u << 30;
  for (auto& spread : doc.spreads) {
    Spread s = *spread;
    for (const Page& p : s.pages) {
      for (std::size_t k = 0; k < 2000; ++k) {
        const double x = p.x + pos(rng), y = pos(rng) * 1.4, w = size(rng), h = size(rng);
        const bool line = k % 2 == 0;
        PathData path = shapes::rectangle({x, y, x + w, y + h});
        if (line) {
          path = PathData{};
          SubPath sp;
          sp.anchors = {Anchor::corner({x, y}), Anchor::corner({x + w, y + h})};
          path.subpaths.push_back(sp);
        }
        Item item(ItemId{id++}, kLayer, line ? Shape::path : Shape::rectangle, std::move(path));
        item.stroke.weight = 0.5 + static_cast<double>(k % 4);
        item.stroke.swatch = k % 3 == 0 ? "Spot" : "[Black]";
        if (state.range(0) != 0) {
          item.stroke.type = StrokeType::Dashed{{4, 2, 1}};
          item.stroke.align = StrokeAlign::inside;
          item.stroke.end = Arrowhead::triangle;
          item.stroke.start = Arrowhead::circleSolid;
        }
        s.items.push_back(share(std::move(item)));
      }
    }
    spread = share(std::move(s));
  }
  export_loop(state, "strokes_" + std::to_string(state.range(0)), doc);
}
BENCHMARK(BM_ExportStrokes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

// A 6000 x 4000 picture of smooth colour, alpha `alpha` everywhere.
Rendered bench_picture(std::uint8_t alpha) {
  Rendered r;
  r.width = 6000;
  r.height = 4000;
  r.pixels.resize(std::size_t{r.width} * r.height * 4);
  for (std::uint32_t y = 0; y < r.height; ++y) {
    for (std::uint32_t x = 0; x < r.width; ++x) {
      std::uint8_t* p = r.pixels.data() + (std::size_t{y} * r.width + x) * 4;
      const unsigned c[3] = {x * 255 / r.width, y * 255 / r.height, ((x ^ y) & 63) + 96};
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(c[k] * alpha / 255);
      p[3] = alpha;
    }
  }
  return r;
}

Document bench_placed(std::vector<std::uint8_t> png) {
  Document doc = bench_document(1, 0);
  Asset a;
  a.id = AssetId{5};
  a.name = "picture.png";
  a.bytes = share(std::move(png));
  doc.assets.insert_or_assign(a.id, share(std::move(a)));
  Spread s = *doc.spreads[0];
  Item frame(ItemId{6}, kLayer, Shape::rectangle, shapes::rectangle({0, 0, 595, 842}));
  Graphic g;
  g.asset = AssetId{5};
  g.size = {595, 397};
  frame.content = g;
  s.items.push_back(share(std::move(frame)));
  doc.spreads[0] = share(std::move(s));
  return doc;
}

// compressImages on an opaque 24-megapixel PNG, and cjpeg -quality 90 on the same pixels (a PPM) in
// the same run, as counters.
void BM_CompressImage(benchmark::State& state) {
  const Rendered picture = bench_picture(255);
  const Document doc = bench_placed(picture.to_png());
  // Files of this run's own, so that a run beside it neither reads a half-written picture nor removes it.
  const std::string stem = "/tmp/qv_bench_picture_" + std::to_string(::getpid());
  {
    std::ofstream ppm(stem + ".ppm", std::ios::binary);
    ppm << "P6\n6000 4000\n255\n";
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) ppm.write(reinterpret_cast<const char*>(&picture.pixels[i]), 3);
  }
  pdf::PdfOptions options;
  options.compress_images = true;
  const double own0 = cpu_seconds(RUSAGE_SELF);
  export_loop(state, "compress_image", doc, options);
  const double own = (cpu_seconds(RUSAGE_SELF) - own0) / static_cast<double>(state.iterations());
  // cjpeg as many times, its CPU time (the shell's few milliseconds included) beside ours. Like the
  // export it writes optimised Huffman tables.
  int rc = 0;
  const double child0 = cpu_seconds(RUSAGE_CHILDREN);
  for (benchmark::IterationCount i = 0; i < state.iterations() && rc == 0; ++i) {
    rc = std::system(("cjpeg -quality 90 -optimize " + stem + ".ppm > " + stem + ".jpg").c_str());
  }
  const double cjpeg = (cpu_seconds(RUSAGE_CHILDREN) - child0) / static_cast<double>(state.iterations());
  std::remove((stem + ".ppm").c_str());
  std::remove((stem + ".jpg").c_str());
  state.counters["cpu_s"] = own;
  state.counters["cjpeg_cpu_s"] = rc == 0 ? cjpeg : -1;
  state.counters["x_cjpeg"] = rc == 0 && cjpeg > 0 ? own / cjpeg : -1;
  peak_counter(state, doc, options);
}
BENCHMARK(BM_CompressImage)->Unit(benchmark::kMillisecond)->Iterations(3);

// A half-transparent 24-megapixel PNG embedded losslessly with its soft mask.
void BM_LosslessImage(benchmark::State& state) {
  const Document doc = bench_placed(bench_picture(128).to_png());
  export_loop(state, "lossless_image", doc);
  peak_counter(state, doc, {});
}
BENCHMARK(BM_LosslessImage)->Unit(benchmark::kMillisecond)->Iterations(3);

// Documents of 10,000 and 100,000 pages in facing spreads, one rectangle on each: the export's cost
// per page should not grow with the page count (aim: 100,000 pages under 2 s).
void BM_ExportManyPages(benchmark::State& state) {
  const auto pages = static_cast<std::size_t>(state.range(0));
  const Document doc = bench_document(pages, 1);
  export_loop(state, "pages_" + std::to_string(pages), doc);
  state.counters["s_per_page"] = benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExportManyPages)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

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
