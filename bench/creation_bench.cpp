// The creation, path-building and copying commands at the sizes the frame and pen tools meet:
// "frame.grid" of 100 × 100 cells (aim 100 ms); "path.moveAnchors" and "path.setAnchor" on a path of
// 1,000 anchors in a 500-page document, each one drag frame (aim 2 ms); "frame.create" in that
// document (aim 2 ms); and duplicate_from copying 1,000 items, 200 of them frames of one threaded
// story. The commands run through Session::execute, as the tools run them, undo steps included.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/object/creation.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "story_document.hpp"

namespace qv {
namespace {

json::Value creation_bench_json(std::string_view text) {
  auto v = json::parse(text);
  if (!v) std::abort();
  return *v;
}

std::unique_ptr<Session> creation_bench_session(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// bench::document's 500 pages of threaded text (10,000 paragraphs) with the layer its frames sit on.
Document creation_bench_pages(std::size_t pages) {
  Document doc = bench::document(pages, pages * 20, 0);
  doc.layers.emplace_back().id = LayerId{1};
  doc.next_id = 1'000'000;
  return doc;
}

void creation_bench_run(benchmark::State& state, Session& s, std::string_view name, const json::Value& params) {
  const EngineResult<json::Value> r = s.execute(name, params);
  if (!r) state.SkipWithError(r.error().message().c_str());
  benchmark::DoNotOptimize(r);
}

// Each iteration makes the 10,000 frames in a fresh one-page document: graphic frames (0), or text
// frames (1), each with a story of its own.
void BM_FrameGrid100x100(benchmark::State& state) {
  const json::Value params = creation_bench_json(state.range(0) == 0
      ? R"({"rect": [0, 0, 5000, 5000], "cols": 100, "rows": 100, "gutter": 2})"
      : R"({"rect": [0, 0, 5000, 5000], "cols": 100, "rows": 100, "gutter": 2, "content": "text"})");
  std::size_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = creation_bench_session(creation_bench_pages(1));
    state.ResumeTiming();
    const EngineResult<json::Value> r = s->execute("frame.grid", params);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      break;
    }
    made = r->find("ids")->if_array()->size();
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.counters["frames"] = double(made);
}
BENCHMARK(BM_FrameGrid100x100)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 500-page document whose first spread holds a zigzag path of 1,000 anchors; gives its id too.
std::unique_ptr<Session> creation_bench_path_session(std::uint64_t& id) {
  auto s = creation_bench_session(creation_bench_pages(500));
  std::string anchors = R"({"anchors": [)";
  for (int i = 0; i < 1000; ++i) {
    if (i) anchors += ',';
    anchors += R"({"p": [)" + std::to_string(50 + i * 0.5) + "," + std::to_string(100 + (i % 2) * 40) + "]}";
  }
  anchors += "]}";
  const EngineResult<json::Value> made = s->execute("path.create", creation_bench_json(anchors));
  if (!made || !made->find("id")->as_u64()) std::abort();
  id = *made->find("id")->as_u64();
  return s;
}

// One drag frame of the direct selection tool: `count` anchors move by a point.
void creation_bench_move(benchmark::State& state, int count) {
  std::uint64_t id = 0;
  auto s = creation_bench_path_session(id);
  std::string list = "[";
  for (int i = 0; i < count; ++i) list += (i ? ",[0," : "[0,") + std::to_string(i * (1000 / count)) + "]";
  list += "]";
  const json::Value params = creation_bench_json(R"({"id": )" + std::to_string(id) + R"(, "anchors": )" + list + R"(, "dx": 1, "dy": 0.5})");
  for (auto _ : state) creation_bench_run(state, *s, "path.moveAnchors", params);
}
void BM_MoveAnchors1Of1000In500Pages(benchmark::State& state) { creation_bench_move(state, 1); }
BENCHMARK(BM_MoveAnchors1Of1000In500Pages)->Unit(benchmark::kMicrosecond);
void BM_MoveAnchors1000Of1000In500Pages(benchmark::State& state) { creation_bench_move(state, 1000); }
BENCHMARK(BM_MoveAnchors1000Of1000In500Pages)->Unit(benchmark::kMicrosecond);

// One drag frame of the pen tool pulling a direction line out of the middle anchor.
void BM_SetAnchorOf1000In500Pages(benchmark::State& state) {
  std::uint64_t id = 0;
  auto s = creation_bench_path_session(id);
  const json::Value params = creation_bench_json(R"({"id": )" + std::to_string(id) + R"(, "anchor": 500, "p": [300, 120], "out": [310, 125]})");
  for (auto _ : state) creation_bench_run(state, *s, "path.setAnchor", params);
}
BENCHMARK(BM_SetAnchorOf1000In500Pages)->Unit(benchmark::kMicrosecond);

// A rectangle frame drawn on the first spread of the 500-page document (it grows by one frame per
// iteration; the undo history keeps its usual 1,000 steps).
void BM_FrameCreateIn500Pages(benchmark::State& state) {
  auto s = creation_bench_session(creation_bench_pages(500));
  const json::Value params = creation_bench_json(R"({"rect": [100, 100, 300, 250]})");
  for (auto _ : state) creation_bench_run(state, *s, "frame.create", params);
}
BENCHMARK(BM_FrameCreateIn500Pages)->Unit(benchmark::kMicrosecond);

// A text frame drawn there too: a new story besides the frame.
void BM_TextFrameCreateIn500Pages(benchmark::State& state) {
  auto s = creation_bench_session(creation_bench_pages(500));
  const json::Value params = creation_bench_json(R"({"rect": [100, 100, 300, 250], "content": "text"})");
  for (auto _ : state) creation_bench_run(state, *s, "frame.create", params);
}
BENCHMARK(BM_TextFrameCreateIn500Pages)->Unit(benchmark::kMicrosecond);

// One spread of 1,000 items: 800 rectangles and 200 text frames threading one story of 400
// paragraphs. Each iteration copies all of them onto the spread of a copy of the document.
void BM_Duplicate1000ItemsWith200ThreadedFrames(benchmark::State& state) {
  Document source = creation_bench_pages(1);
  Spread spread = *source.spreads.front();
  spread.items.clear();
  std::vector<ItemId> ids, thread;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    const double x = double(i % 40) * 14, y = double(i / 40) * 30;
    const ItemId id{10 + i};
    ids.push_back(id);
    if (i % 5 == 0) {
      spread.items.push_back(share(bench::text_frame(id.value, {x, y, x + 12, y + 28})));
      thread.push_back(id);
    } else {
      spread.items.push_back(share(Item(id, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{x, y, x + 12, y + 28}))));
    }
  }
  source.spreads.front() = share(std::move(spread));
  Story story = **source.stories.get(StoryId{1});
  story.frames = thread;
  source.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  source.next_id = 10'000;
  std::size_t copies = 0;
  for (auto _ : state) {
    Document dest = source;
    const auto made = cmd::object::duplicate_from(dest, source, ids, SpreadRef::doc(0), {5, 5});
    if (!made) {
      state.SkipWithError(made.error().message().c_str());
      break;
    }
    copies = made->size();
    benchmark::DoNotOptimize(dest);
  }
  state.counters["copies"] = double(copies);
}
BENCHMARK(BM_Duplicate1000ItemsWith200ThreadedFrames)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
