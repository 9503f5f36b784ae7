// The Transform panel and Transform Again through Session::execute: "transform.info" of an item on
// the last page of a 500-page document (the panel asks every frame; aim under 20 us), and of a
// selection that changes at every call,
// "transform.set" on 500 selected items of a spread of 5,000, its values part and its geometry part
// (aim under 5 ms each), and a recorded sequence of 10 transforms replayed on 100 items one by one
// (aim under 20 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

Item panel_bench_shape(std::uint64_t id, double x, double y) {
  return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{x, y, x + 20, y + 20}));
}

// `spreads` spreads of one 600 × 800 page, each holding `per_spread` items, ids from 10.
Document panel_bench_doc(std::size_t spreads, std::size_t per_spread) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  std::uint64_t id = 10;
  for (std::size_t k = 0; k < spreads; ++k) {
    Spread spread;
    spread.id = SpreadId{1'000'000 + k};
    Page page;
    page.width = 600;
    page.height = 800;
    spread.pages.push_back(page);
    layout_pages(spread.pages);
    for (std::size_t i = 0; i < per_spread; ++i) {
      spread.items.push_back(share(panel_bench_shape(id++, double(i % 25) * 22, double(i / 25 % 35) * 22)));
    }
    doc.spreads.push_back(share(std::move(spread)));
  }
  doc.next_id = 2'000'000;
  return doc;
}

std::unique_ptr<Session> panel_bench_session(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

json::Value panel_bench_params(std::initializer_list<std::pair<std::string_view, double>> members) {
  json::Object o;
  for (const auto& [key, value] : members) o.insert_or_assign(key, json::Value(value));
  return json::Value(std::move(o));
}

void BM_TransformInfo500Pages(benchmark::State& state) {
  auto s = panel_bench_session(panel_bench_doc(500, 8));
  // The last item of the last page: the whole document lies before it.
  s->active_doc()->selection.items = {ItemId{10 + 500 * 8 - 1}};
  const json::Value p{json::Object{}};
  double rotation = -1;
  for (auto _ : state) {
    const EngineResult<json::Value> r = s->execute("transform.info", p);
    rotation = *r->find("rotation")->as_f64();
    benchmark::DoNotOptimize(rotation);
  }
  state.counters["rotation"] = rotation;
}
BENCHMARK(BM_TransformInfo500Pages)->Unit(benchmark::kMicrosecond);

// A selection that changes at every call, between the last items of the last two pages: each call
// searches the document (what the first frame after a new selection pays).
void BM_TransformInfo500PagesNewSelection(benchmark::State& state) {
  auto s = panel_bench_session(panel_bench_doc(500, 8));
  const std::vector<ItemId> ids[] = {{ItemId{10 + 500 * 8 - 1}}, {ItemId{10 + 499 * 8 - 1}}};
  const json::Value p{json::Object{}};
  std::size_t k = 0;
  for (auto _ : state) {
    s->active_doc()->selection.items = ids[k++ % 2];
    const EngineResult<json::Value> r = s->execute("transform.info", p);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_TransformInfo500PagesNewSelection)->Unit(benchmark::kMicrosecond);

// Each iteration sets values the items do not have yet, so every run changes all 500.
void panel_bench_set500(benchmark::State& state, const json::Value& a, const json::Value& b) {
  auto s = panel_bench_session(panel_bench_doc(1, 5'000));
  std::vector<ItemId> selected;
  for (std::uint64_t k = 0; k < 500; ++k) selected.push_back(ItemId{10 + k * 10});
  s->active_doc()->selection.items = selected;
  bool flip = false;
  for (auto _ : state) {
    const EngineResult<json::Value> r = s->execute("transform.set", flip ? a : b);
    flip = !flip;
    benchmark::DoNotOptimize(r);
  }
  state.counters["steps"] = double(s->active_doc()->history.undo.size());
}

void BM_TransformSetValues500Selected(benchmark::State& state) {
  panel_bench_set500(state, panel_bench_params({{"rotation", 10}, {"scaleX", 120}}),
                     panel_bench_params({{"rotation", 20}, {"scaleX", 80}}));
}
BENCHMARK(BM_TransformSetValues500Selected)->Unit(benchmark::kMicrosecond);

void BM_TransformSetGeometry500Selected(benchmark::State& state) {
  panel_bench_set500(state, panel_bench_params({{"x", 10}, {"width", 400}}),
                     panel_bench_params({{"x", 20}, {"width", 300}}));
}
BENCHMARK(BM_TransformSetGeometry500Selected)->Unit(benchmark::kMicrosecond);

// Ten recorded steps that leave the items where they began (a turn a tenth of the way round and
// back, scalings and moves that undo each other), replayed on each of 100 items by itself.
void BM_TransformAgainSequence10On100(benchmark::State& state) {
  auto s = panel_bench_session(panel_bench_doc(1, 1'000));
  std::vector<ItemId> selected;
  for (std::uint64_t k = 0; k < 100; ++k) selected.push_back(ItemId{10 + k * 10});
  s->active_doc()->selection.items = selected;
  const std::pair<const char*, json::Value> steps[] = {
      {"transform.rotate", panel_bench_params({{"angle", 36}})},
      {"transform.move", panel_bench_params({{"dx", 3}, {"dy", -2}})},
      {"transform.scale", panel_bench_params({{"sx", 2}, {"sy", 0.5}})},
      {"transform.shear", panel_bench_params({{"angle", 10}})},
      {"transform.flip", json::Value(json::Object{})},
      {"transform.flip", json::Value(json::Object{})},
      {"transform.shear", panel_bench_params({{"angle", -10}})},
      {"transform.scale", panel_bench_params({{"sx", 0.5}, {"sy", 2}})},
      {"transform.move", panel_bench_params({{"dx", -3}, {"dy", 2}})},
      {"transform.rotate", panel_bench_params({{"angle", -36}})},
  };
  for (const auto& [name, params] : steps) (void)s->execute(name, params);
  json::Object o;
  o.insert_or_assign("sequence", json::Value(true));
  o.insert_or_assign("individually", json::Value(true));
  const json::Value p(std::move(o));
  std::uint64_t repeated = 0;
  for (auto _ : state) {
    const EngineResult<json::Value> r = s->execute("transform.again", p);
    repeated = *r->find("repeated")->as_u64();
    benchmark::DoNotOptimize(repeated);
  }
  state.counters["repeated"] = double(repeated);
  state.counters["x"] = s->active_doc()->document->item(ItemId{10})->xf.e;
}
BENCHMARK(BM_TransformAgainSequence10On100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
