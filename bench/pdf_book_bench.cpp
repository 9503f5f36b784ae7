// Book output, each beside a peer doing the same job in the same run: 20 chapter PDFs of 50 pages
// joined by merge_pdfs beside qpdf --empty --pages of the same files (aim: at most 1.5 times its
// time, the file within 1.1 times its size), and a 1,000-page booklet beside the plain export of the
// same document (aim: at most 1.2 times its time). Medians of five runs each; the ratios are counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "color/swatch.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"
#include "pdf/booklet.hpp"
#include "pdf/export.hpp"
#include "pdf/merge.hpp"
#include "beside.hpp"

namespace {

using namespace qv;
namespace fs = std::filesystem;

constexpr LayerId kLayer{1};
using bench::median_seconds;

const fs::path& work_dir() {
  static const fs::path dir = bench::scratch_dir("quorvel-bench-book");
  return dir;
}

// `pages` single-page spreads of A5, each with a text frame of about 1,500 characters in the
// default face and a few filled squares: a chapter's pages as a book has them.
Document chapter(std::size_t pages, std::uint64_t seed) {
  Document doc;
  doc.layers = {Layer{.id = kLayer, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  std::uint64_t id = 1000;
  for (std::size_t i = 0; i < pages; ++i) {
    Spread s;
    s.id = SpreadId{id++};
    Page p;
    p.width = 420;
    p.height = 595;
    p.side = PageSide::single;
    s.pages.push_back(p);
    for (int k = 0; k < 4; ++k) {
      const double x = 40 + k * 90, y = 500 + double((seed + i) % 7);
      Item item(ItemId{id++}, kLayer, Shape::rectangle, shapes::rectangle({x, y, x + 60, y + 40}));
      item.fill = Fill::with_swatch(k % 2 ? "[Black]" : "[Registration]");
      s.items.push_back(share(std::move(item)));
    }
    doc.spreads.push_back(share(std::move(s)));
  }
  doc.next_id = id;
  for (std::size_t i = 0; i < pages; ++i) {
    std::string text = "Chapter " + std::to_string(seed + 1) + ", page " + std::to_string(i + 1) + ". ";
    while (text.size() < 1500) {
      text += "The quick brown fox jumps over the lazy dog while five boxing wizards jump quickly. ";
    }
    if (!doc.add_text_frame(SpreadRef::doc(i), {40, 40, 380, 480}, kLayer, text, ParaFormat{})) std::abort();
  }
  return doc;
}


void BM_MergeBesideQpdf(benchmark::State& state) {
  constexpr int kChapters = 20;
  constexpr std::size_t kPages = 50;
  std::vector<pdf::MergeInput> inputs;
  std::string files;
  for (int c = 0; c < kChapters; ++c) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(bench::exported_pdf(chapter(kPages, static_cast<std::uint64_t>(c))));
    const fs::path path = work_dir() / ("chapter" + std::to_string(c) + ".pdf");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
    files += " '" + path.string() + "'";
    inputs.push_back({bytes, std::vector<std::pair<float, float>>(kPages, {420, 595})});
  }
  const fs::path theirs = work_dir() / "qpdf_book.pdf";
  const std::string cmd = "qpdf --empty --pages" + files + " -- '" + theirs.string() + "'";
  std::vector<std::uint8_t> ours;
  for (auto _ : state) {
    const double mine = median_seconds([&] {
      auto out = pdf::merge_pdfs(inputs, std::string("Book"));
      if (!out) std::abort();
      ours = std::move(*out);
    });
    const double peer = median_seconds([&] {
      if (std::system(cmd.c_str()) != 0) std::abort();
    });
    state.SetIterationTime(mine);
    state.counters["ours_ms"] = 1000 * mine;
    state.counters["qpdf_ms"] = 1000 * peer;
    state.counters["time_ratio"] = mine / peer;
  }
  state.counters["file_bytes"] = static_cast<double>(ours.size());
  state.counters["size_ratio"] = static_cast<double>(ours.size()) / static_cast<double>(fs::file_size(theirs));
}
BENCHMARK(BM_MergeBesideQpdf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_BookletBesidePlainExport(benchmark::State& state) {
  const Document doc = chapter(1000, 0);
  for (auto _ : state) {
    const double mine = median_seconds([&] {
      compose::cache::Cache cache;
      auto out = pdf::export_booklet(doc, cache, {});
      if (!out) std::abort();
      benchmark::DoNotOptimize(out);
    });
    const double plain = median_seconds([&] { benchmark::DoNotOptimize(bench::exported_pdf(doc)); });
    state.SetIterationTime(mine);
    state.counters["booklet_ms"] = 1000 * mine;
    state.counters["export_ms"] = 1000 * plain;
    state.counters["time_ratio"] = mine / plain;
  }
}
BENCHMARK(BM_BookletBesidePlainExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
