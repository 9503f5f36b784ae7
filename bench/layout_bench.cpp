// The ruler guide and layout commands on large documents, run through Session::execute as the
// interface runs them: "layout.createGuides" making 10,000 guides on a spread of ten pages (aim: 5 ms)
// and "guide.list" of a spread holding 10,000 guides (aim: 2 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"

namespace qv {
namespace {

// One spread of `pages` Letter pages with 36 pt margins on one layer.
Document layout_bench_spread(std::size_t pages) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Spread s;
  s.id = SpreadId{2};
  for (std::size_t p = 0; p < pages; ++p) {
    Page page;
    page.id = PageId{10 + p};
    page.width = 612;
    page.height = 792;
    page.margins = {36, 36, 36, 36};
    s.pages.push_back(page);
  }
  layout_pages(s.pages);
  doc.spreads.push_back(share(std::move(s)));
  doc.next_id = 1000;
  return doc;
}

std::unique_ptr<Session> layout_bench_session(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// 501 rows and 501 columns without gutters: 1,000 guides on each of the ten pages.
void BM_CreateGuides10000(benchmark::State& state) {
  auto s = layout_bench_session(layout_bench_spread(10));
  const DocPtr start = s->active_doc()->document;
  const json::Value params = *json::parse(R"({"rows": 501, "columns": 501, "rowGutter": 0, "columnGutter": 0})");
  std::uint64_t made = 0;
  for (auto _ : state) {
    s->active_doc()->document = start;
    s->active_doc()->history = History{};
    auto r = s->execute("layout.createGuides", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    made = r ? r->find("guides")->as_u64().value_or(0) : 0;
    benchmark::DoNotOptimize(r);
  }
  state.counters["guides"] = double(made);
}
BENCHMARK(BM_CreateGuides10000)->Unit(benchmark::kMillisecond);

void BM_ListGuides10000(benchmark::State& state) {
  auto s = layout_bench_session(layout_bench_spread(10));
  (void)s->execute("layout.createGuides", *json::parse(R"({"rows": 501, "columns": 501, "rowGutter": 0, "columnGutter": 0})"));
  const json::Value params = *json::parse("{}");
  std::size_t listed = 0;
  for (auto _ : state) {
    auto r = s->execute("guide.list", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    listed = r && r->if_array() ? r->if_array()->size() : 0;
    benchmark::DoNotOptimize(r);
  }
  state.counters["guides"] = double(listed);
}
BENCHMARK(BM_ListGuides10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
