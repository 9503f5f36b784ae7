// The output commands' heavy paths with their aims (two cores): the transparency flattener at
// 300 ppi over 100 A4 spreads of 20 transparent items each (aim 20 s); a 100-page fixed-layout EPUB
// (aim 4 s); "file.exportEpub" and "file.exportHtml" of export_book's document with its composition
// cached (aim 100 ms each). Each prints its time, output size and the memory its run added at its
// peak (peak_memory.hpp), and digests of the flattener's images (their pixels) and of the fixed-layout
// book (its bytes) so a faster path can show its output unchanged.
//
// Usage: export_outputs [text file] [repeats]   (taskset -c 0,1 for the two-core figures)
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "base/json.hpp"
#include "book_document.hpp"
#include "book_text.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "engine/export/commands.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "images/raster.hpp"
#include "peak_memory.hpp"

namespace {

using namespace qv;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// 100 A4 spreads, each with 20 overlapping half-transparent boxes of two colours.
Document transparent_spreads(std::size_t spreads, std::size_t items) {
  Document doc;
  doc.title = "Flatten";
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(Swatch{.name = "Red", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  doc.swatches.push_back(Swatch{.name = "Blue", .value = SwatchValue::Color{Color::rgb(0, 0, 1)}});
  std::uint64_t id = 1;
  for (std::size_t s = 0; s < spreads; ++s) {
    Spread spread;
    spread.id = SpreadId{id++};
    Page page;
    page.id = PageId{id++};
    page.width = bench::kA4Width;
    page.height = bench::kA4Height;
    spread.pages.push_back(page);
    for (std::size_t i = 0; i < items; ++i) {
      const double x = 40 + static_cast<double>(i % 4) * 120, y = 40 + static_cast<double>(i / 4) * 150;
      Item box(ItemId{id++}, LayerId{1}, Shape::rectangle, shapes::rectangle({x, y, x + 150, y + 120}));
      box.fill = Fill::with_swatch(i % 2 ? "Red" : "Blue");
      box.opacity = 0.6f;
      spread.items.push_back(share(std::move(box)));
    }
    doc.spreads.push_back(share(std::move(spread)));
  }
  doc.next_id = id;
  return doc;
}

// FNV-1a over the pixels of every PNG asset, decoded, with their sizes, in id order: the same for any
// lossless encoding of the same images.
std::uint64_t digest(const Document& doc) {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 1099511628211ull; };
  for (const auto& [id, asset] : doc.assets) {
    if (!asset || !asset->bytes) continue;
    const std::optional<images::RgbaRaster> r = images::decode_rgba(*asset->bytes);
    if (!r) {
      mix(0xff);
      continue;
    }
    for (const std::uint32_t side : {r->width, r->height}) {
      for (int k = 0; k < 4; ++k) mix(static_cast<std::uint8_t>(side >> (8 * k)));
    }
    for (std::size_t i = 0; i < r->pixels.size(); ++i) mix(r->pixels.data()[i]);
  }
  return h;
}

void report(const char* what, double seconds, double aim, std::size_t bytes, std::optional<std::size_t> peak) {
  std::printf("%-40s %8.3f s (aim %.3f s) %10zu bytes, peak +%.1f MB\n", what, seconds, aim, bytes,
              peak ? double(*peak) / 1048576 : -1.0);
}

std::unique_ptr<Session> session_of(Document doc) {
  auto s = std::make_unique<Session>();
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : bench::kBookTextPath;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;

  {
    const Document doc = transparent_spreads(100, 20);
    compose::cache::Cache cache;
    std::size_t count = 0, bytes = 0;
    std::uint64_t hash = 0;
    const auto t = std::chrono::steady_clock::now();
    const cmd::exports::Prepared out = cmd::exports::flatten(doc, cache, 300);
    const double s = seconds_since(t);
    count = out.count;
    if (out.doc) {
      for (const auto& [id, asset] : out.doc->assets) bytes += asset && asset->bytes ? asset->bytes->size() : 0;
      hash = digest(*out.doc);
    }
    const std::optional<std::size_t> peak = bench::peak_added([&] { (void)cmd::exports::flatten(doc, cache, 300); });
    report("flatten 100 spreads x 20 items, 300 ppi", s, 20, bytes, peak);
    std::printf("  %zu regions, digest %016llx\n", count, static_cast<unsigned long long>(hash));
  }

  {
    Document doc = transparent_spreads(100, 3);
    auto session = session_of(std::move(doc));
    const auto t = std::chrono::steady_clock::now();
    const EngineResult<json::Value> r = session->execute("file.exportFixedEpub", json::Value(json::Object{}));
    const double s = seconds_since(t);
    if (!r) {
      std::fprintf(stderr, "fixed EPUB failed: %s\n", r.error().message().c_str());
      return 1;
    }
    const std::optional<std::size_t> peak = bench::peak_added(
        [&] { (void)session->execute("file.exportFixedEpub", json::Value(json::Object{})); });
    report("file.exportFixedEpub, 100 A4 pages", s, 4, static_cast<std::size_t>(r->find("bytes")->as_u64().value_or(0)),
           peak);
    // The book's bytes, so that a faster export can show it writes the same book.
    std::uint64_t book = 1469598103934665603ull;
    if (const json::Value* b64 = r->find("base64"); b64 && b64->if_string()) {
      for (const char c : *b64->if_string()) book = (book ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    std::printf("  book digest %016llx\n", static_cast<unsigned long long>(book));
  }

  const std::optional<std::string> text = bench::book_text(path, repeats);
  if (!text) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  Document book = bench::book_document(*text);
  book.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  book.swatches = swatch::default_swatches();
  auto session = session_of(std::move(book));
  for (const char* command : {"file.exportEpub", "file.exportHtml"}) {
    (void)session->execute(command, json::Value(json::Object{}));  // warms the composition cache
    const auto t = std::chrono::steady_clock::now();
    const EngineResult<json::Value> r = session->execute(command, json::Value(json::Object{}));
    const double s = seconds_since(t);
    if (!r) {
      std::fprintf(stderr, "%s failed: %s\n", command, r.error().message().c_str());
      return 1;
    }
    const std::optional<std::size_t> peak =
        bench::peak_added([&] { (void)session->execute(command, json::Value(json::Object{})); });
    report((std::string(command) + ", the book, cache warm").c_str(), s, 0.1,
           static_cast<std::size_t>(r->find("bytes")->as_u64().value_or(0)), peak);
  }
  return 0;
}
