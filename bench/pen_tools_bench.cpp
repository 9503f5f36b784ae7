// The pen and anchor point tools at the sizes a pointer event meets: a pen Move with snapping over
// 300 items (aim under 1 ms an event), the endpoint lookup over 500 selected paths of 10,000 anchors
// (aim under 0.1 ms), and an add-anchor press on a path of 10,000 segments (aim under 1 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "doc/document.hpp"
#include "doc/items/hit_index.hpp"
#include "geom/shapes.hpp"
#include "tools/anchors.hpp"
#include "tools/canvas_layout.hpp"
#include "tools/context.hpp"
#include "tools/pen.hpp"
#include "tool_scenes.hpp"

namespace qv {
namespace {

// 300 boxes in a 20 × 15 grid; the pen holds one anchor and the pointer wanders over the grid, each
// Move snapped (alignment and equal dimensions of a point) with the rubber band's guides.
void BM_PenMoveSnap300Items(benchmark::State& state) {
  std::vector<Item> items;
  for (std::uint64_t i = 0; i < 300; ++i) {
    const double x = 20 + 90.0 * double(i % 20), y = 20 + 120.0 * double(i / 20);
    items.emplace_back(ItemId{i + 1}, LayerId{1}, Shape::rectangle, shapes::rectangle({x, y, x + 60, y + 80}));
  }
  const tools::ToolContext ctx = bench::one_page_context(std::move(items));
  const Affine to_canvas = ctx.layout->slot(SpreadRef::doc(0))->xf;
  tools::PenTool pen;
  pen.pointer(ctx, {to_canvas.apply({5, 5}), 1, tools::PointerPhase::Down, {}});
  pen.pointer(ctx, {to_canvas.apply({5, 5}), 1, tools::PointerPhase::Up, {}});
  double x = 7, y = 11;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pen.pointer(ctx, {to_canvas.apply({x, y}), 1, tools::PointerPhase::Move, {}}));
    x = x > 1800 ? 7 : x + 3.3;
    y = y > 1800 ? 11 : y + 2.1;
  }
}
BENCHMARK(BM_PenMoveSnap300Items)->Unit(benchmark::kMicrosecond);

// 500 selected open paths of 10,000 anchors each, 20 points apart. Arg 0: the pointer on the last
// path's end (every selected path tried first); arg 1: over empty page, so the item under the pointer
// is looked for too.
void BM_EndpointAt500Paths(benchmark::State& state) {
  std::vector<Item> items;
  std::vector<ItemId> selected;
  for (std::uint64_t i = 0; i < 500; ++i) {
    SubPath sp;
    for (int k = 0; k < 10'000; ++k) sp.anchors.push_back(Anchor::corner({10 + double(k) * 0.1, 10 + double(i) * 3}));
    PathData path;
    path.subpaths.push_back(std::move(sp));
    items.emplace_back(ItemId{i + 1}, LayerId{1}, Shape::path, std::move(path));
    selected.push_back(ItemId{i + 1});
  }
  const tools::ToolContext ctx = bench::one_page_context(std::move(items), selected);
  const Affine to_canvas = ctx.layout->slot(SpreadRef::doc(0))->xf;
  const Point at = to_canvas.apply(state.range(0) == 0 ? Point{10 + 9999 * 0.1, 10 + 499 * 3} : Point{1500, 1900});
  for (auto _ : state) benchmark::DoNotOptimize(tools::pen::endpoint_at(ctx, at));
}
BENCHMARK(BM_EndpointAt500Paths)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The item under the pointer over the same 500 paths, none selected, as the selection tool's hover
// asks it. Arg 0: over empty page; arg 1: on the last path, near its middle; arg 2: a point
// with 500 long diagonal paths, every one's box holding the pointer and the 180th under it.
void BM_HitUnderPointer500Paths(benchmark::State& state) {
  std::vector<Item> items;
  for (std::uint64_t i = 0; i < 500; ++i) {
    SubPath sp;
    for (int k = 0; k < 10'000; ++k) {
      const double t = double(k) * 0.1;
      sp.anchors.push_back(Anchor::corner(state.range(0) == 2 ? Point{10 + t, 10 + t + double(i) * 0.5}
                                                              : Point{10 + t, 10 + double(i) * 3}));
    }
    PathData path;
    path.subpaths.push_back(std::move(sp));
    items.emplace_back(ItemId{i + 1}, LayerId{1}, Shape::path, std::move(path));
  }
  tools::ToolContext ctx = bench::one_page_context(std::move(items));
  ctx.hits = std::make_shared<HitIndex>();
  const Affine to_canvas = ctx.layout->slot(SpreadRef::doc(0))->xf;
  const Point at = to_canvas.apply(state.range(0) == 0   ? Point{1500, 1900}
                                   : state.range(0) == 1 ? Point{510, 10 + 499 * 3}
                                                         : Point{510, 600.2});
  // The first lookup measures every outline it tests (about the time of the plain walk); the hover's
  // later ones, timed here, reuse what it measured.
  benchmark::DoNotOptimize(ctx.hit(at));
  for (auto _ : state) benchmark::DoNotOptimize(ctx.hit(at));
}
BENCHMARK(BM_HitUnderPointer500Paths)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The first lookup over the same 500 paths after a load, over empty page: arg 0 measures every
// outline it tests then and there; arg 1 comes after the index's helper has measured them ahead
// (prepare, then settle, both untimed).
void BM_FirstHitAfterLoad500Paths(benchmark::State& state) {
  std::vector<Item> items;
  for (std::uint64_t i = 0; i < 500; ++i) {
    SubPath sp;
    for (int k = 0; k < 10'000; ++k) sp.anchors.push_back(Anchor::corner(Point{10 + double(k) * 0.1, 10 + double(i) * 3}));
    PathData path;
    path.subpaths.push_back(std::move(sp));
    items.emplace_back(ItemId{i + 1}, LayerId{1}, Shape::path, std::move(path));
  }
  tools::ToolContext ctx = bench::one_page_context(std::move(items));
  const Point at = ctx.layout->slot(SpreadRef::doc(0))->xf.apply(Point{1500, 1900});
  for (auto _ : state) {
    state.PauseTiming();
    ctx.hits = std::make_shared<HitIndex>();
    if (state.range(0) == 1) {
      ctx.hits->prepare(ctx.doc);
      ctx.hits->settle();
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(ctx.hit(at));
  }
}
BENCHMARK(BM_FirstHitAfterLoad500Paths)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(5);

// A selected closed path of 10,000 curved segments round the page; the add-anchor press finds the
// nearest point of the whole path.
void BM_AnchorPress10000Segments(benchmark::State& state) {
  SubPath sp;
  for (int k = 0; k < 10'000; ++k) {
    const double t = double(k) / 10'000 * 6.283185307179586;
    const Point p{1000 + 900 * std::cos(t), 1000 + 900 * std::sin(t)};
    const Point d{-std::sin(t) * 0.2, std::cos(t) * 0.2};
    sp.anchors.push_back(Anchor::with_handles(p, p - d, p + d));
  }
  sp.closed = true;
  PathData path;
  path.subpaths.push_back(std::move(sp));
  std::vector<Item> items;
  items.emplace_back(ItemId{1}, LayerId{1}, Shape::path, std::move(path));
  const tools::ToolContext ctx = bench::one_page_context(std::move(items), {ItemId{1}});
  const Affine to_canvas = ctx.layout->slot(SpreadRef::doc(0))->xf;
  tools::AnchorTool tool(tools::AnchorKind::add);
  const Point at = to_canvas.apply({1000 + 900 * std::cos(2.0), 1000 + 900 * std::sin(2.0) + 2});
  std::size_t hits = 0;
  for (auto _ : state) {
    const std::vector<tools::Action> a = tool.pointer(ctx, {at, 1, tools::PointerPhase::Down, {}});
    hits += a.size();
    benchmark::DoNotOptimize(a);
  }
  state.counters["hit"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AnchorPress10000Segments)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv
