// The ruler guide and layout commands on large documents, run through Session::execute as the
// interface runs them: "layout.createGuides" making 10,000 guides on a spread of ten pages (aim: 5 ms),
// "guide.list" of a spread holding 10,000 guides (aim: 2 ms), "layout.documentSetup" growing a
// one-page document to 9,999 pages (aim: 1 s) and changing the width of 500 liquid pages holding
// 5,000 items (aim: 1 s), "layer.delete" of a layer of 10,000 items (aim: 20 ms) and
// "layout.marginsAndColumns" with the objects following the margins over 500 pages (aim: 100 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/heap.hpp"
#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

// The heap set up as the application sets it up at start: freed memory stays with the process, so a
// command that builds and drops a large answer does not hand its pages back to the kernel each time.
[[maybe_unused]] const bool kAppHeap = heap::prefer_huge_pages();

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

// `pages` single Letter pages with 36 pt margins, each its own spread, each holding `per_page`
// rectangles (a group every fifth) on layer 1, and as many on layer 2 when `second_layer`.
Document layout_bench_pages(std::size_t pages, std::size_t per_page, LiquidRule rule, bool second_layer = false) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.layers.emplace_back().id = LayerId{2};
  doc.settings.facing_pages = false;
  std::uint64_t id = 10;
  for (std::size_t p = 0; p < pages; ++p) {
    Spread s;
    s.id = SpreadId{id++};
    Page page;
    page.id = PageId{id++};
    page.width = 612;
    page.height = 792;
    page.margins = {36, 36, 36, 36};
    page.liquid = rule;
    s.pages.push_back(page);
    for (const std::uint64_t layer : {std::uint64_t{1}, std::uint64_t{2}}) {
      if (layer == 2 && !second_layer) break;
      for (std::size_t b = 0; b < per_page; ++b) {
        const double x = 40 + double(b % 10) * 50;
        const double y = 40 + double(b / 10 % 14) * 50;
        Item item(ItemId{id++}, LayerId{layer}, Shape::rectangle, shapes::rectangle(Rect{x, y, x + 40, y + 40}));
        if (b % 5 == 4) {
          Item group(ItemId{id++}, LayerId{layer}, Shape::group, {});
          group.content = Content::Group({share(std::move(item))});
          s.items.push_back(share(std::move(group)));
        } else {
          s.items.push_back(share(std::move(item)));
        }
      }
    }
    doc.spreads.push_back(share(std::move(s)));
  }
  doc.next_id = id + 10;
  return doc;
}

void BM_DocumentSetupTo9999Pages(benchmark::State& state) {
  auto s = layout_bench_session(layout_bench_pages(1, 5, LiquidRule::off));
  const DocPtr start = s->active_doc()->document;
  const json::Value params = *json::parse(R"({"pages": 9999})");
  std::uint64_t pages = 0;
  for (auto _ : state) {
    s->active_doc()->document = start;
    s->active_doc()->history = History{};
    auto r = s->execute("layout.documentSetup", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    pages = r ? r->find("pages")->as_u64().value_or(0) : 0;
    benchmark::DoNotOptimize(r);
  }
  state.counters["pages"] = double(pages);
}
BENCHMARK(BM_DocumentSetupTo9999Pages)->Unit(benchmark::kMillisecond);

// 500 re-centring or object-based pages of ten items each take a new width.
void BM_DocumentSetupWidthOfLiquidPages(benchmark::State& state) {
  const LiquidRule rule = state.range(0) == 0 ? LiquidRule::reCenter : LiquidRule::objectBased;
  auto s = layout_bench_session(layout_bench_pages(500, 10, rule));
  const DocPtr start = s->active_doc()->document;
  const json::Value params = *json::parse(R"({"width": 700})");
  for (auto _ : state) {
    s->active_doc()->document = start;
    s->active_doc()->history = History{};
    auto r = s->execute("layout.documentSetup", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["items"] = 5000;
}
BENCHMARK(BM_DocumentSetupWidthOfLiquidPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One page holding 10,000 items on layer 2 among 10,000 on layer 1.
void BM_DeleteLayerOf10000Items(benchmark::State& state) {
  auto s = layout_bench_session(layout_bench_pages(1, 10'000, LiquidRule::off, true));
  const DocPtr start = s->active_doc()->document;
  const json::Value params = *json::parse(R"({"id": 2})");
  std::size_t left = 0;
  for (auto _ : state) {
    s->active_doc()->document = start;
    s->active_doc()->history = History{};
    auto r = s->execute("layer.delete", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    left = s->active_doc()->document->spreads.front()->items.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["left"] = double(left);
}
BENCHMARK(BM_DeleteLayerOf10000Items)->Unit(benchmark::kMillisecond);

void BM_MarginsWithAdjustLayout500Pages(benchmark::State& state) {
  auto s = layout_bench_session(layout_bench_pages(500, 10, LiquidRule::off));
  const DocPtr start = s->active_doc()->document;
  const json::Value params = *json::parse(R"({"margins": 54, "adjustLayout": true})");
  for (auto _ : state) {
    s->active_doc()->document = start;
    s->active_doc()->history = History{};
    auto r = s->execute("layout.marginsAndColumns", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["items"] = 5000;
}
BENCHMARK(BM_MarginsWithAdjustLayout500Pages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
