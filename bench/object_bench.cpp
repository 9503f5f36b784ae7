// The object commands on large spreads, run through Session::execute as the interface runs them:
// "object.findByLabel" over 10,000 items (a tenth of them groups), "object.arrange" forward with 200
// targets in a spread of 5,000 items, and "object.content" turning 1,000 empty frames into text
// frames and back; "transform.move" of 500 selected items in a spread of 5,000.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "story_document.hpp"

namespace qv {
namespace {

Item object_bench_shape(std::uint64_t id, double x, double y) {
  return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{x, y, x + 20, y + 20}));
}

// One spread of one page holding `count` items in all: with `groups`, every tenth top-level item is a
// group of nine shapes. Every 1,000th item is labelled "wanted", the others "item {id}".
Document object_bench_doc(std::size_t count, bool groups) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Spread spread;
  spread.id = SpreadId{1};
  Page page;
  page.id = PageId{2};
  page.width = 600;
  page.height = 800;
  spread.pages.push_back(page);
  layout_pages(spread.pages);
  std::uint64_t id = 10;
  const auto labelled = [](Item item) {
    item.label = item.id.value % 1000 == 0 ? "wanted" : "item " + std::to_string(item.id.value);
    return item;
  };
  std::size_t made = 0;
  while (made < count) {
    const double x = double(made % 25) * 22, y = double(made / 25 % 35) * 22;
    if (groups && made % 100 == 0 && made + 10 <= count) {
      Item g(ItemId{id++}, LayerId{1}, Shape::group, PathData{});
      std::vector<Shared<Item>> members;
      for (int k = 0; k < 9; ++k) members.push_back(share(labelled(object_bench_shape(id++, x, y))));
      g.content = Content::Group(std::move(members));
      spread.items.push_back(share(labelled(std::move(g))));
      made += 10;
    } else {
      spread.items.push_back(share(labelled(object_bench_shape(id++, x, y))));
      ++made;
    }
  }
  doc.spreads.push_back(share(std::move(spread)));
  doc.next_id = id;
  return doc;
}

std::unique_ptr<Session> object_bench_session(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// {"ids": [...], ...extra}: ids from `first`, `count` of them, `step` apart.
json::Value object_bench_params(std::uint64_t first, std::size_t count, std::uint64_t step, std::string_view key,
                                std::string_view value) {
  json::Array ids;
  for (std::size_t k = 0; k < count; ++k) ids.emplace_back(first + k * step);
  json::Object o;
  o.insert_or_assign("ids", json::Value(std::move(ids)));
  o.insert_or_assign(std::string(key), json::Value(value));
  return json::Value(std::move(o));
}

void BM_FindByLabel10000Items(benchmark::State& state) {
  auto s = object_bench_session(object_bench_doc(10'000, true));
  json::Object params;
  params.insert_or_assign("label", json::Value("wanted"));
  const json::Value p(std::move(params));
  std::size_t found = 0;
  for (auto _ : state) {
    const EngineResult<json::Value> r = s->execute("object.findByLabel", p);
    found = r->find("ids")->if_array()->size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = double(found);
}
BENCHMARK(BM_FindByLabel10000Items)->Unit(benchmark::kMicrosecond);

// Each step moves the 200 targets one place forward; the history keeps its usual number of steps.
void BM_ArrangeForward200Of5000(benchmark::State& state) {
  auto s = object_bench_session(object_bench_doc(5'000, false));
  const json::Value p = object_bench_params(10, 200, 24, "to", "forward");
  for (auto _ : state) {
    const EngineResult<json::Value> r = s->execute("object.arrange", p);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ArrangeForward200Of5000)->Unit(benchmark::kMicrosecond);

// One iteration turns the 1,000 empty frames into text frames (1,000 new stories) and back.
void BM_Content1000Frames(benchmark::State& state) {
  auto s = object_bench_session(object_bench_doc(1'000, false));
  const json::Value to_text = object_bench_params(10, 1'000, 1, "type", "text");
  const json::Value to_empty = object_bench_params(10, 1'000, 1, "type", "unassigned");
  for (auto _ : state) {
    const EngineResult<json::Value> a = s->execute("object.content", to_text);
    const EngineResult<json::Value> b = s->execute("object.content", to_empty);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  state.counters["stories"] = double(s->active_doc()->document->stories.size());
}
BENCHMARK(BM_Content1000Frames)->Unit(benchmark::kMillisecond);

// One drag step's worth: 500 selected items moved by one Session::execute, with its undo step,
// Transform Again record and log entry. Aim: under 2 ms.
void BM_Move500Selected(benchmark::State& state) {
  auto s = object_bench_session(object_bench_doc(5'000, false));
  std::vector<ItemId> selected;
  for (std::uint64_t k = 0; k < 500; ++k) selected.push_back(ItemId{10 + k * 10});
  s->active_doc()->selection.items = selected;
  json::Object o;
  o.insert_or_assign("dx", json::Value(1.5));
  o.insert_or_assign("dy", json::Value(-0.5));
  const json::Value p(std::move(o));
  std::uint64_t moved = 0;
  for (auto _ : state) {
    const EngineResult<json::Value> r = s->execute("transform.move", p);
    moved = *r->find("moved")->as_u64();
    benchmark::DoNotOptimize(moved);
  }
  const Item* first = s->active_doc()->document->item(ItemId{10});
  state.counters["moved"] = double(moved);
  state.counters["x"] = first ? first->xf.e : -1;
}
BENCHMARK(BM_Move500Selected)->Unit(benchmark::kMicrosecond);

// One change in the Stroke or Effects panel: 1,000 selected items of a spread of 5,000 given a new
// weight (or their shadow switched), by one Session::execute with its undo step and log entry; the
// spread and the changed items are copied, the other 4,000 items shared. Aim: under 5 ms.
void object_bench_selected(benchmark::State& state, std::string_view command, std::string_view key) {
  auto s = object_bench_session(object_bench_doc(5'000, false));
  std::vector<ItemId> selected;
  for (std::uint64_t k = 0; k < 1'000; ++k) selected.push_back(ItemId{10 + k * 5});
  s->active_doc()->selection.items = selected;
  std::uint64_t changed = 0;
  double value = 1;
  for (auto _ : state) {
    json::Object o;
    o.insert_or_assign(std::string(key), json::Value(value));
    value = value == 1 ? 2 : 1;
    const EngineResult<json::Value> r = s->execute(command, json::Value(std::move(o)));
    changed = *r->find("changed")->as_u64();
    benchmark::DoNotOptimize(changed);
  }
  state.counters["changed"] = double(changed);
  state.counters["undo"] = double(s->active_doc()->history.undo.size());
}

void BM_Stroke1000Selected(benchmark::State& state) { object_bench_selected(state, "object.stroke", "weight"); }
BENCHMARK(BM_Stroke1000Selected)->Unit(benchmark::kMicrosecond);

void BM_DropShadow1000Selected(benchmark::State& state) { object_bench_selected(state, "object.dropShadow", "distance"); }
BENCHMARK(BM_DropShadow1000Selected)->Unit(benchmark::kMicrosecond);

// Type > Story Direction through Text Frame Options on every frame of a 300-page story, with its undo
// step; the story is copied once and its frames' options written. Nothing is composed here. Aim:
// under 2 ms.
void BM_TextFrameOptionsVertical300Pages(benchmark::State& state) {
  auto s = object_bench_session(bench::document(300, 6'000, 0));
  json::Array ids;
  for (const ItemId id : s->active_doc()->document->story(StoryId{1})->frames) ids.emplace_back(id.value);
  bool vertical = true;
  for (auto _ : state) {
    json::Object o;
    o.insert_or_assign("ids", json::Value(ids));
    o.insert_or_assign("vertical", json::Value(vertical));
    vertical = !vertical;
    const EngineResult<json::Value> r = s->execute("object.textFrameOptions", json::Value(std::move(o)));
    benchmark::DoNotOptimize(r);
  }
  state.counters["frames"] = double(ids.size());
  state.counters["rev"] = double(s->active_doc()->document->story(StoryId{1})->rev);
}
BENCHMARK(BM_TextFrameOptionsVertical300Pages)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv
