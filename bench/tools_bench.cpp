// The canvas tools at the sizes a pointer event meets: a move snap with 1,000 boxes across the moving
// box (aim under 1 ms an event); the stored gaps of equal spacing from 10^3 to 10^5 boxes in rows
// (sorted once and swept: n log n); a frame-drag event through Session::pointer, its
// "frame.create" preview included, on a 100-page document (aim under 2 ms), and the Page tool's
// handle drag with its "layout.pageSize" preview on the same document (aim under 2 ms); and the selection tool:
// a move-drag event with snapping and its preview, 50 of 1,000 items selected (aim under 5 ms), a
// marquee release over 2,000 items (aim under 1 ms) and the cursor over a 500-item selection (aim
// under 50 µs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "story_document.hpp"
#include "tools/canvas_layout.hpp"
#include "tools/context.hpp"
#include "tools/select.hpp"
#include "tools/snap.hpp"

namespace qv {
namespace {

// One spread of one wide page with `n` boxes in a row, 20 wide and 10 apart, all across from the
// moving box.
tools::ToolContext tools_bench_row(std::size_t n) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Spread spread;
  Page page;
  page.width = 30.0 * static_cast<double>(n) + 600;
  page.height = 800;
  spread.pages = {page};
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 30.0 * static_cast<double>(i);
    spread.items.push_back(share(Item(ItemId{i + 1}, LayerId{1}, Shape::rectangle, shapes::rectangle({x, 300, x + 20, 340}))));
  }
  doc.spreads.push_back(share(std::move(spread)));
  tools::ToolContext ctx;
  ctx.layout = tools::CanvasLayout::make(doc, false);
  ctx.doc = std::make_shared<const Document>(std::move(doc));
  return ctx;
}

// The box is moved along the row, each event a little further: alignment and equal spacing both
// search the 1,000 boxes on both axes.
void BM_MoveSnap1000Boxes(benchmark::State& state) {
  const tools::ToolContext ctx = tools_bench_row(1000);
  tools::snap::SnapRequest request;
  request.spread = SpreadRef::doc(0);
  request.kind = tools::snap::SnapKind::Move;
  double x = 15004;
  std::size_t snapped = 0;
  for (auto _ : state) {
    request.rect = {x, 305, x + 20, 345};
    const tools::snap::Snap s = tools::snap::snap(ctx, request);
    snapped += s.dx != 0;
    benchmark::DoNotOptimize(s);
    x = x > 16000 ? 15004 : x + 1.7;
  }
  state.counters["snapped"] = benchmark::Counter(double(snapped), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MoveSnap1000Boxes)->Unit(benchmark::kMicrosecond);

// Boxes in rows of 100 with random widths and gaps.
void BM_StoredGaps(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> len(5, 40), gap(1, 30);
  std::vector<tools::snap::Interval> v;
  for (std::size_t row = 0; v.size() < n; ++row) {
    double x = 0;
    for (std::size_t i = 0; i < 100 && v.size() < n; ++i) {
      const double l = len(rng);
      v.push_back({x, x + l, row * 50.0, row * 50.0 + 40});
      x += l + gap(rng);
    }
  }
  std::size_t gaps = 0;
  for (auto _ : state) {
    const auto g = tools::snap::stored_gaps(v);
    gaps = g.size();
    benchmark::DoNotOptimize(g);
  }
  state.counters["gaps"] = double(gaps);
  state.SetComplexityN(static_cast<benchmark::IterationCount>(n));
}
BENCHMARK(BM_StoredGaps)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond)->Complexity();

// One drag event of the Rectangle Frame tool on the first spread of a 100-page document of threaded
// text: the tool snaps, and the session puts the document back and runs the "frame.create" preview.
void BM_FrameDragEventIn100Pages(benchmark::State& state) {
  Document doc = bench::document(100, 2000, 0);
  doc.layers.emplace_back().id = LayerId{1};
  doc.next_id = 1'000'000;
  Session s;
  s.prefs.smart_text_reflow = false;
  s.add_document(DocState(std::move(doc), std::nullopt));
  s.set_tool("rectangleFrame");
  const tools::ViewOptions view;
  const tools::CanvasLayout layout = tools::CanvasLayout::make(*s.active_doc()->document, false);
  const Affine xf = layout.slots.at(0).xf;
  if (!s.pointer({xf.apply({100, 100}), 1, tools::PointerPhase::Down, {}}, view)) std::abort();
  double x = 200;
  for (auto _ : state) {
    const EngineResult<void> r = s.pointer({xf.apply({x, 260}), 1, tools::PointerPhase::Drag, {}}, view);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      break;
    }
    x = x > 400 ? 200 : x + 3.3;
  }
  const std::size_t before = s.active_doc()->document->spreads[0]->items.size();
  if (!s.pointer({xf.apply({x, 260}), 1, tools::PointerPhase::Up, {}}, view)) std::abort();
  // The drag previewed a frame all along: it is there before the release commits it.
  if (before == 0 || s.active_doc()->history.undo.empty()) state.SkipWithError("the drag made no frame");
  state.counters["items"] = double(before);
}
BENCHMARK(BM_FrameDragEventIn100Pages)->Unit(benchmark::kMicrosecond);

// The Page tool's drag of the first page's right-middle handle on the same document: each event
// previews "layout.pageSize" from the state at the press (aim under 2 ms); the release cancels.
void BM_PageToolDragEventIn100Pages(benchmark::State& state) {
  Document doc = bench::document(100, 2000, 0);
  doc.layers.emplace_back().id = LayerId{1};
  Session s;
  s.prefs.smart_text_reflow = false;
  s.add_document(DocState(std::move(doc), std::nullopt));
  json::Object select;
  select.insert_or_assign("page", 1);
  if (!s.execute("layout.selectPage", json::Value(std::move(select)))) std::abort();
  s.set_tool("page");
  const tools::ViewOptions view;
  const Document& d = *s.active_doc()->document;
  const Rect page = *tools::CanvasLayout::make(d, false).page_rect(d, 0);
  const Point handle{page.x1, (page.y0 + page.y1) / 2};
  if (!s.pointer({handle, 1, tools::PointerPhase::Down, {}}, view)) std::abort();
  double dx = 1;
  for (auto _ : state) {
    const EngineResult<void> r = s.pointer({handle + Vec2{dx, 0}, 1, tools::PointerPhase::Drag, {}}, view);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      break;
    }
    dx = dx > 60 ? 1 : dx + 1.7;
  }
  if (!s.pointer({handle, 1, tools::PointerPhase::Up, {}}, view)) std::abort();
  if (s.active_doc()->document->spreads[0]->pages[0].width != page.width()) state.SkipWithError("the release kept a size");
}
BENCHMARK(BM_PageToolDragEventIn100Pages)->Unit(benchmark::kMicrosecond);

// One 2,000 × 2,000 page with `n` boxes 16 × 12 in rows of 50, 40 apart across and 30 down.
Document tools_bench_grid(std::size_t n) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.next_id = 1'000'000;
  Spread spread;
  Page page;
  page.width = 2000;
  page.height = 2000;
  spread.pages = {page};
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 20 + 40.0 * static_cast<double>(i % 50), y = 20 + 30.0 * static_cast<double>(i / 50);
    spread.items.push_back(share(Item(ItemId{i + 1}, LayerId{1}, Shape::rectangle, shapes::rectangle({x, y, x + 16, y + 12}))));
  }
  doc.spreads.push_back(share(std::move(spread)));
  return doc;
}

// A move drag through Session::pointer with every snapping switch on: each event snaps the moved
// box against the other 950 items and previews "transform.move" of the 50 from the gesture's start.
void BM_SelectMoveDragEvent(benchmark::State& state) {
  Session s;
  s.prefs.smart_text_reflow = false;
  s.add_document(DocState(tools_bench_grid(1000), std::nullopt));
  for (std::uint64_t i = 0; i < 50; ++i) s.active_doc()->selection.items.push_back(ItemId{1 + i * 20});
  const tools::ViewOptions view;
  const Affine xf = tools::CanvasLayout::make(*s.active_doc()->document, false).slots.at(0).xf;
  if (!s.pointer({xf.apply({28, 26}), 1, tools::PointerPhase::Down, {}}, view)) std::abort();
  double d = 5;
  for (auto _ : state) {
    const EngineResult<void> r = s.pointer({xf.apply({28 + d, 26 + d / 2}), 1, tools::PointerPhase::Drag, {}}, view);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      break;
    }
    d = d > 300 ? 5 : d + 2.3;
  }
  if (!s.pointer({xf.apply({28 + d, 26 + d / 2}), 1, tools::PointerPhase::Up, {}}, view)) std::abort();
  if (s.active_doc()->history.undo.size() != 1) state.SkipWithError("the drag made no undo step");
}
BENCHMARK(BM_SelectMoveDragEvent)->Unit(benchmark::kMicrosecond);

// The selection tool's context on a grid of `n` boxes.
tools::ToolContext tools_bench_grid_context(std::size_t n) {
  tools::ToolContext ctx;
  const Document doc = tools_bench_grid(n);
  ctx.layout = tools::CanvasLayout::make(doc, false);
  ctx.doc = std::make_shared<const Document>(doc);
  return ctx;
}

// The release of a marquee over 2,000 items (the press and the drag that start it are timed too:
// the press looks for an item under it).
void BM_MarqueeRelease2000(benchmark::State& state) {
  tools::ToolContext ctx = tools_bench_grid_context(2000);
  const Affine xf = ctx.layout->slots.at(0).xf;
  tools::SelectionTool tool(false);
  std::size_t taken = 0;
  for (auto _ : state) {
    (void)tool.pointer(ctx, {xf.apply({5, 5}), 1, tools::PointerPhase::Down, {}});
    (void)tool.pointer(ctx, {xf.apply({1990, 1990}), 1, tools::PointerPhase::Drag, {}});
    const std::vector<tools::Action> up = tool.pointer(ctx, {xf.apply({1990, 1990}), 1, tools::PointerPhase::Up, {}});
    taken = std::get<tools::action::Run>(up.at(0)).params.find("ids")->if_array()->size();
    benchmark::DoNotOptimize(up);
  }
  if (taken != 2000) state.SkipWithError("the marquee did not take every item");
  state.counters["taken"] = double(taken);
}
BENCHMARK(BM_MarqueeRelease2000)->Unit(benchmark::kMicrosecond);

// The cursor over a 500-item selection of a 1,000-item page, the pointer on a handle, in a rotate
// zone and inside.
void BM_Cursor500Selection(benchmark::State& state) {
  tools::ToolContext ctx = tools_bench_grid_context(1000);
  for (std::uint64_t i = 0; i < 500; ++i) ctx.selection.items.push_back(ItemId{1 + i * 2});
  const Affine xf = ctx.layout->slots.at(0).xf;
  tools::SelectionTool tool(false);
  const Point at[] = {xf.apply({20, 20}), xf.apply({10, 10}), xf.apply({500, 100})};
  std::size_t k = 0, arrows = 0;
  for (auto _ : state) {
    arrows += tool.cursor(ctx, at[k], {}) == tools::Cursor::Arrow;
    k = (k + 1) % 3;
  }
  state.counters["arrows"] = benchmark::Counter(double(arrows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Cursor500Selection)->Unit(benchmark::kMicrosecond);

// The same with the selection changing between every two calls, so that each call finds it anew:
// the first frame after an edit or a new selection.
void BM_Cursor500SelectionChanging(benchmark::State& state) {
  tools::ToolContext ctx = tools_bench_grid_context(1000);
  std::vector<ItemId> odd, even;
  for (std::uint64_t i = 0; i < 500; ++i) {
    odd.push_back(ItemId{1 + i * 2});
    even.push_back(ItemId{2 + i * 2});
  }
  const Affine xf = ctx.layout->slots.at(0).xf;
  tools::SelectionTool tool(false);
  const Point at = xf.apply({20, 20});
  bool flip = false;
  for (auto _ : state) {
    ctx.selection.items = flip ? odd : even;
    flip = !flip;
    benchmark::DoNotOptimize(tool.cursor(ctx, at, {}));
  }
}
BENCHMARK(BM_Cursor500SelectionChanging)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv
