// The link commands over 200 linked graphics: "links.list" when every file has the size of its copy
// (each file read whole and compared; aim: 100 ms) and when every size differs (one stat each; aim:
// 2 ms), with reading the same 200 files through read_file alone beside it as the floor; and
// "links.relinkFolder" repairing 200 missing links from one folder (aim: 50 ms). Each run checks its
// answer (every status, the relinked count) so a faster wrong path cannot pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/file/commands.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "images/png_write.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kGraphics = 200;
constexpr std::size_t kFileBytes = 1 << 20;

fs::path folder() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("qv_links_bench_" + std::to_string(::getpid()));
    fs::create_directories(d / "found");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("qv_links_bench_" + std::to_string(::getpid())), ec);
    });
    return d;
  }();
  return dir;
}

void write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A document of one layer and `pages` pages, one spread each.
qv::Document pages_document(int pages) {
  qv::Document doc;
  qv::Layer layer;
  layer.id = qv::LayerId{1};
  doc.layers.push_back(layer);
  for (int p = 0; p < pages; ++p) {
    qv::Spread spread;
    qv::Page page;
    page.width = 612;
    page.height = 792;
    spread.pages.push_back(page);
    doc.spreads.push_back(qv::share(std::move(spread)));
  }
  return doc;
}

// Asset `asset` (a 64 × 64 PNG named g{i}.png) shown by frame `item` on spread `spread`.
qv::Asset& add_graphic(qv::Document& doc, std::uint64_t asset, std::uint64_t item_id, std::size_t spread) {
  qv::Asset a;
  a.id = qv::AssetId{asset};
  a.name = "g" + std::to_string(asset - 1) + ".png";
  a.mime = "image/png";
  a.pixels = std::pair{64u, 64u};
  qv::Item item(qv::ItemId{item_id}, qv::LayerId{1}, qv::Shape::rectangle, qv::shapes::rectangle({0, 0, 64, 64}));
  qv::Graphic g;
  g.asset = a.id;
  g.size = {64, 64};
  item.content = g;
  qv::make_mut(doc.spreads[spread]).items.push_back(qv::share(std::move(item)));
  return qv::make_mut(doc.assets.insert_or_assign(a.id, qv::share(std::move(a))).first->second);
}

// 200 graphics on one page, asset i linked to `path(i)` holding `bytes(i)`.
template <typename Path, typename Bytes>
qv::Document linked(Path path, Bytes bytes) {
  qv::Document doc = pages_document(1);
  for (int i = 0; i < kGraphics; ++i) {
    qv::Asset& a = add_graphic(doc, std::uint64_t(1 + i), std::uint64_t(1000 + i), 0);
    a.link = path(i);
    a.bytes = qv::share(bytes(i));
  }
  doc.next_id = 10'000;
  return doc;
}

std::vector<std::uint8_t> megabyte(int i) {
  std::vector<std::uint8_t> b(kFileBytes);
  for (std::size_t k = 0; k < b.size(); ++k) b[k] = std::uint8_t((k * 131 + std::size_t(i)) >> 3);
  return b;
}

std::string big_path(int i) { return (folder() / ("big" + std::to_string(i) + ".png")).string(); }

// The 200 files of a megabyte each, written once.
void big_files() {
  static const bool written = [] {
    for (int i = 0; i < kGraphics; ++i) write(big_path(i), megabyte(i));
    return true;
  }();
  (void)written;
}

std::size_t count_status(const qv::json::Value& rows, std::string_view word) {
  std::size_t n = 0;
  for (const qv::json::Value& row : *rows.if_array()) n += row.find("status")->as_string() == word;
  return n;
}

void run_list(benchmark::State& state, qv::Document doc, std::string_view want, std::size_t rows_wanted = kGraphics) {
  qv::Session s;
  s.add_document(qv::DocState(std::move(doc), std::nullopt));
  for (auto _ : state) {
    auto rows = s.execute("links.list", qv::json::Value(qv::json::Object{}));
    if (!rows || count_status(*rows, want) != rows_wanted) {
      state.SkipWithError("links.list gave another answer");
      return;
    }
    benchmark::DoNotOptimize(rows);
  }
}

void BM_ListSameSizes(benchmark::State& state) {
  big_files();
  run_list(state, linked(big_path, megabyte), "ok");
}
BENCHMARK(BM_ListSameSizes)->Unit(benchmark::kMillisecond);

void BM_ListOtherSizes(benchmark::State& state) {
  big_files();
  run_list(state, linked(big_path, [](int i) {
             std::vector<std::uint8_t> b = megabyte(i);
             b.push_back(0);
             return b;
           }),
           "modified");
}
BENCHMARK(BM_ListOtherSizes)->Unit(benchmark::kMillisecond);

// The floor under BM_ListSameSizes: the same files read through read_file and nothing else.
void BM_ReadFilesOnly(benchmark::State& state) {
  big_files();
  for (auto _ : state) {
    std::size_t total = 0;
    for (int i = 0; i < kGraphics; ++i) total += qv::cmd::file::read_file(big_path(i))->size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadFilesOnly)->Unit(benchmark::kMillisecond);

// Growth: n embedded graphics on n / 100 pages (no file is asked about), each shown by one frame;
// the work should grow as n log n.
void BM_ListEmbedded(benchmark::State& state) {
  const int n = int(state.range(0));
  qv::Document doc = pages_document(std::max(1, n / 100));
  for (int i = 0; i < n; ++i) {
    add_graphic(doc, std::uint64_t(1 + i), std::uint64_t(10'000'000 + i), std::size_t(i / 100) % doc.spreads.size());
  }
  doc.next_id = 20'000'000;
  run_list(state, std::move(doc), "embedded", std::size_t(n));
  state.SetComplexityN(n);
}
BENCHMARK(BM_ListEmbedded)->RangeMultiplier(10)->Range(100, 100'000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_RelinkFolder(benchmark::State& state) {
  const std::vector<std::uint8_t> pic = *qv::images::encode_png(std::vector<std::uint8_t>(64 * 64 * 4, 90), 64, 64);
  for (int i = 0; i < kGraphics; ++i) write(folder() / "found" / ("g" + std::to_string(i) + ".png"), pic);
  const qv::Document doc = linked([](int i) { return "/nowhere/g" + std::to_string(i) + ".png"; },
                                  [&](int) { return pic; });
  qv::json::Object params;
  params.insert_or_assign("dir", qv::json::Value((folder() / "found").string()));
  const qv::json::Value args(std::move(params));
  std::optional<qv::Session> s;
  for (auto _ : state) {
    state.PauseTiming();
    s.emplace();
    s->add_document(qv::DocState(doc, std::nullopt));
    state.ResumeTiming();
    auto r = s->execute("links.relinkFolder", args);
    if (!r || r->find("relinked")->as_u64() != std::uint64_t(kGraphics)) {
      state.SkipWithError("links.relinkFolder gave another answer");
      return;
    }
    state.PauseTiming();
    benchmark::DoNotOptimize(r);
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RelinkFolder)->Unit(benchmark::kMillisecond);

}  // namespace
