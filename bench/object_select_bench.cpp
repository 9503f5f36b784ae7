// Selection navigation, parent-page overrides, live captions and clipping paths at the sizes users
// meet: "select.nextAbove" on a spread of 1,000 items (aim 1 ms); "layout.overrideParentItems" of
// 100 parent items (aim 10 ms); the live-caption check after an undoable command on 10,000 items
// without captions (aim 0.1 ms) and the refresh with 100 live captions (aim 2 ms); and
// "object.clippingPath" on a 24 MP JPEG decoded afresh each time (aim 300 ms, peak memory under
// 150 MB beside the file).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/neighbours.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

json::Value select_bench_json(std::string_view text) {
  auto v = json::parse(text);
  if (!v) std::abort();
  return *v;
}

std::unique_ptr<Session> select_bench_session(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// A new one-page document with `n` small squares on its spread.
Document select_bench_items(std::size_t n) {
  Document doc = Document::new_(NewDocument{});
  Spread& s = *doc.spread_mut(SpreadRef::doc(0));
  for (std::size_t i = 0; i < n; ++i) {
    const double x = double(i % 100) * 5;
    const double y = double(i / 100) * 5;
    s.items.push_back(share(Item(ItemId{100'000 + i}, doc.layers.front().id, Shape::rectangle,
                                 shapes::rectangle({x, y, x + 4, y + 4}))));
  }
  doc.next_id = 1'000'000;
  return doc;
}

void BM_SelectNextAbove1000(benchmark::State& state) {
  auto s = select_bench_session(select_bench_items(1000));
  s->active_doc()->selection.items = {ItemId{100'000}};
  const json::Value params = select_bench_json("{}");
  for (auto _ : state) {
    // From the back, stepping forward; at the front it stays there, as costly as any other step.
    const EngineResult<json::Value> r = s->execute("select.nextAbove", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SelectNextAbove1000)->Unit(benchmark::kMicrosecond);

void BM_OverrideParentItems100(benchmark::State& state) {
  Document doc = Document::new_(NewDocument{});
  Spread& parent = *doc.spread_mut(SpreadRef::parent(0));
  // On the parent page that page 0 takes: the last.
  const double left = parent.pages.back().x;
  for (std::size_t i = 0; i < 100; ++i) {
    const double x = left + double(i % 10) * 20;
    parent.items.push_back(share(Item(ItemId{100'000 + i}, doc.layers.front().id, Shape::rectangle,
                                      shapes::rectangle({x, x, x + 10, x + 10}))));
  }
  doc.next_id = 1'000'000;
  auto s = select_bench_session(std::move(doc));
  const DocPtr start = s->active_doc()->document;
  const json::Value params = select_bench_json(R"({"page": 0})");
  for (auto _ : state) {
    state.PauseTiming();
    s->active_doc()->document = start;
    state.ResumeTiming();
    const EngineResult<json::Value> r = s->execute("layout.overrideParentItems", params);
    if (!r || r->find("ids")->if_array()->size() != 100) state.SkipWithError("not 100 copies");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_OverrideParentItems100)->Unit(benchmark::kMillisecond);

// The check an undoable command pays for each spread it changed: 10,000 items, no live caption, all of
// them walked (a command that changed every spread).
void BM_LiveCaptionCheck10000(benchmark::State& state) {
  const Document doc = select_bench_items(10'000);
  for (auto _ : state) {
    bool live = false;
    for (const Shared<Spread>& spread : doc.spreads) live = live || captions::any_live(*spread);
    benchmark::DoNotOptimize(live);
  }
}
BENCHMARK(BM_LiveCaptionCheck10000)->Unit(benchmark::kMicrosecond);

// "object.label" on 10,000 items of which 100 are live captions of items whose label it changes in
// turn: the command, its caption refresh and its undo step.
void BM_LabelWith100LiveCaptions(benchmark::State& state) {
  auto s = select_bench_session(select_bench_items(10'000));
  std::string ids;
  for (std::size_t i = 0; i < 100; ++i) ids += (i ? "," : "") + std::to_string(100'000 + i * 50);
  const EngineResult<json::Value> made =
      s->execute("object.caption", select_bench_json(R"({"text": "{label}", "live": true, "ids": [)" + ids + "]}"));
  if (!made) {
    state.SkipWithError(made.error().message().c_str());
    return;
  }
  std::size_t n = 0;
  for (auto _ : state) {
    const EngineResult<json::Value> r = s->execute(
        "object.label", select_bench_json(R"({"ids": [100000], "label": "L)" + std::to_string(n++) + R"("})"));
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LabelWith100LiveCaptions)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> select_bench_magick(const std::string& args) {
  std::vector<std::uint8_t> out;
  FILE* p = popen(("convert " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  unsigned char buf[65536];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

void BM_ClippingPath24MP(benchmark::State& state) {
  static const std::vector<std::uint8_t> jpeg = select_bench_magick(
      "-size 6000x4000 xc:white -fill black -draw \"circle 3000,2000 3000,400\" -quality 90 jpg:-");
  if (jpeg.empty()) {
    state.SkipWithError("no ImageMagick");
    return;
  }
  Document doc = Document::new_(NewDocument{});
  Item frame(ItemId{10}, doc.layers.front().id, Shape::rectangle, shapes::rectangle({0, 0, 600, 400}));
  Graphic g;
  g.asset = AssetId{1};
  g.size = {600, 400};
  frame.content = g;
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(std::move(frame)));
  doc.next_id = 100;
  auto s = select_bench_session(std::move(doc));
  s->active_doc()->selection.items = {ItemId{10}};
  const DocPtr start = s->active_doc()->document;
  const json::Value params = select_bench_json(R"({"type": "edges"})");
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    state.PauseTiming();
    // A buffer of its own each time, so the picture is decoded afresh rather than found in the cache.
    Document fresh = *start;
    Asset asset;
    asset.id = AssetId{1};
    asset.mime = "image/jpeg";
    asset.bytes = share(std::vector<std::uint8_t>(jpeg));
    fresh.assets.insert_or_assign(AssetId{1}, share(std::move(asset)));
    s->active_doc()->document = std::make_shared<const Document>(std::move(fresh));
    state.ResumeTiming();
    const EngineResult<json::Value> r = s->execute("object.clippingPath", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  state.counters["peak_MB"] = double(use.ru_maxrss) / 1024;
  state.counters["before_MB"] = double(before.ru_maxrss) / 1024;
  state.counters["file_MB"] = double(jpeg.size()) / 1e6;
}
// One iteration: each decode stays in the shared image cache, so more would add up there.
BENCHMARK(BM_ClippingPath24MP)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qv
