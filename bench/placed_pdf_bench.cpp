// Placed PDFs: a LibreOffice Writer A4 page decoded for the canvas at 3000 pixels (aim: under 300 ms)
// beside pdftoppm -scale-to 3000 in the same run, and the page placed on a spread redrawn warm from
// the decoded-image cache (aim: under 1 ms for the graphic); layers of a 20 MB PDF switched off by an
// incremental update (aim: under 50 ms); and 200 damaged PDFs placed, drawn and the document let go
// of, after which none of their bytes may still be held (the failed-decode records keep none).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "geom/shapes.hpp"
#include "render/image_cache.hpp"
#include "render/pdf_layers.hpp"
#include "render/pdf_pages.hpp"
#include "render/renderer.hpp"
#include "render/tests/pdf_util.hpp"
#include "test/source_dir.hpp"

namespace {

using namespace qv;

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string& writer_page() {
  static const std::string path = std::string(QV_SOURCE_DIR) + "/libs/render/tests/data/layers/writer_a4.pdf";
  return path;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double g_decode_seconds = 0;

// decode_pixmap_page of the page, as the decoded-image cache calls it on a miss (2122 × 3000 pixels).
void BM_PlacedWriterPageDecodedAt3000Px(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = read_file(writer_page());
  std::uint64_t sum = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::optional<Rendered> px = decode_pixmap_page(bytes, 0);
    if (!px) {
      state.SkipWithError("the page did not decode");
      return;
    }
    sum += px->pixels[px->pixels.size() / 2];
    benchmark::DoNotOptimize(sum);
  }
  g_decode_seconds = seconds_since(t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlacedWriterPageDecodedAt3000Px)->Unit(benchmark::kMillisecond)->UseRealTime();

// pdftoppm drawing the same page at the same size, to standard output as PPM (no PNG encoding).
void BM_PlacedWriterPagePdftoppmAt3000Px(benchmark::State& state) {
  const std::string command = "pdftoppm -scale-to 3000 '" + writer_page() + "' > /dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("pdftoppm failed");
      return;
    }
  }
  // Above 1 we are faster.
  if (g_decode_seconds > 0) {
    state.counters["pdftoppm/ours"] = seconds_since(t0) / static_cast<double>(state.iterations()) / g_decode_seconds;
  }
}
BENCHMARK(BM_PlacedWriterPagePdftoppmAt3000Px)->Unit(benchmark::kMillisecond)->UseRealTime();

// A document of one A4 page holding one frame per asset, each the page's size; the assets' bytes.
struct PlacedDoc {
  Document doc;
  std::vector<std::weak_ptr<const std::vector<std::uint8_t>>> bytes;
};

PlacedDoc placed(const std::vector<std::vector<std::uint8_t>>& files, double w, double h) {
  PlacedDoc d;
  d.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  d.doc.swatches = swatch::default_swatches();
  Spread spread;
  Page page;
  page.width = w;
  page.height = h;
  spread.pages.push_back(page);
  for (std::size_t i = 0; i < files.size(); ++i) {
    Asset asset;
    asset.id = AssetId{1000 + i};
    asset.mime = "application/pdf";
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(files[i]);
    d.bytes.push_back(shared);
    asset.bytes = std::move(shared);
    d.doc.assets.insert_or_assign(asset.id, share(std::move(asset)));
    Item frame(ItemId{10 + i}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{0, 0, w, h}));
    Graphic g;
    g.asset = AssetId{1000 + i};
    g.size = {w, h};
    frame.content = g;
    spread.items.push_back(share(std::move(frame)));
  }
  d.doc.spreads = {share(std::move(spread))};
  return d;
}

// The placed page drawn again at 0.5 px/pt (298 × 421 pixels) once its pixels are cached: the
// redraw chooses a halved level and paints it; `decodes` must stay at the one cold decode.
void BM_PlacedWriterPageRedrawnWarm(benchmark::State& state) {
  const PlacedDoc d = placed({read_file(writer_page())}, 595.276, 841.89);
  Renderer r;
  r.threads = 0;
  RenderOptions o;
  o.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
  const Placed spread{SpreadRef::doc(0), Affine::identity()};
  (void)r.render(d.doc, std::span(&spread, 1), 298, 421, Affine::scale(0.5, 0.5), o);
  const std::uint64_t decodes = images::cache_stats().decodes;
  for (auto _ : state) {
    auto img = r.render(d.doc, std::span(&spread, 1), 298, 421, Affine::scale(0.5, 0.5), o);
    benchmark::DoNotOptimize(img);
  }
  state.counters["decodes"] = static_cast<double>(images::cache_stats().decodes - decodes);
}
BENCHMARK(BM_PlacedWriterPageRedrawnWarm)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same spread with the frame's asset gone (the frame draws nothing): what the render costs
// without the graphic, so the graphic's own share is the difference.
void BM_PlacedWriterPageRedrawnWithoutTheGraphic(benchmark::State& state) {
  PlacedDoc d = placed({read_file(writer_page())}, 595.276, 841.89);
  d.doc.assets.clear();
  Renderer r;
  r.threads = 0;
  RenderOptions o;
  o.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
  const Placed spread{SpreadRef::doc(0), Affine::identity()};
  for (auto _ : state) {
    auto img = r.render(d.doc, std::span(&spread, 1), 298, 421, Affine::scale(0.5, 0.5), o);
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_PlacedWriterPageRedrawnWithoutTheGraphic)->Unit(benchmark::kMicrosecond)->UseRealTime();

// images::mip of the placed page at the redraw's scale once cached: what draw_graphic asks the
// decoded-image cache for on every redraw.
void BM_PlacedWriterPageMipWarm(benchmark::State& state) {
  const PlacedDoc d = placed({read_file(writer_page())}, 595.276, 841.89);
  const images::ByteBuffer bytes = (*d.doc.assets.get(AssetId{1000}))->bytes;
  (void)images::mip(bytes, 0, 595.276, 0.5);
  const std::uint64_t decodes = images::cache_stats().decodes;
  for (auto _ : state) benchmark::DoNotOptimize(images::mip(bytes, 0, 595.276, 0.5));
  state.counters["decodes"] = static_cast<double>(images::cache_stats().decodes - decodes);
}
BENCHMARK(BM_PlacedWriterPageMipWarm)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A PDF of about 20 MB: 50,000 objects of 400 bytes behind a cross-reference table, two layers.
std::vector<std::uint8_t> big_layered_pdf() {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R] /D << /Order [4 0 R 5 0 R] >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /OCG /Name (Art) >>",
      "<< /Type /OCG /Name (Notes) >>",
  };
  objects.resize(50'000, "(" + std::string(380, 'x') + ")");
  return test::bytes_of(test::pdf_of(objects));
}

void BM_HideLayersOf20MbPdf(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = big_layered_pdf();
  const std::vector<std::string> hidden{"Notes"};
  for (auto _ : state) {
    auto out = pdf_layers::pdf_hide_layers(bytes, hidden);
    if (!out) {
      state.SkipWithError("the layers were not switched off");
      return;
    }
    benchmark::DoNotOptimize(out->data());
  }
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_HideLayersOf20MbPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 damaged PDFs of 100 kB each (a header, then nothing a reader can use), placed on one page and
// drawn; the document is then let go of. `held` counts the files whose bytes are still alive
// afterwards (must be 0), `failed` the failed-decode records whose buffers still live (0).
void BM_DamagedPdfsPlacedDrawnAndClosed(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> files;
  for (int i = 0; i < 200; ++i) {
    std::string f = "%PDF-1.7\n%" + std::to_string(i) + "\n" + std::string(100'000, 'z');
    files.emplace_back(f.begin(), f.end());
  }
  std::size_t held = 0;
  for (auto _ : state) {
    std::vector<std::weak_ptr<const std::vector<std::uint8_t>>> watched;
    {
      PlacedDoc d = placed(files, 100, 100);
      watched = d.bytes;
      Renderer r;
      r.threads = 0;
      RenderOptions o;
      const Placed spread{SpreadRef::doc(0), Affine::identity()};
      auto img = r.render(d.doc, std::span(&spread, 1), 100, 100, Affine::identity(), o);
      benchmark::DoNotOptimize(img);
    }
    held = 0;
    for (const auto& w : watched) held += !w.expired();
  }
  state.counters["held"] = static_cast<double>(held);
  state.counters["failed"] = static_cast<double>(images::cache_stats().failed);
}
BENCHMARK(BM_DamagedPdfsPlacedDrawnAndClosed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
