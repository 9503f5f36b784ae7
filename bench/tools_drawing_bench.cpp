// The drawing tools at the sizes a pointer event meets: the pencil's release fitting a 10,000-point
// stroke (aim under 5 ms), a rotate-tool drag event snapping against 300 turned items (aim under
// 2 ms), and the eyedropper's image search through 2,000 items to a picture at the back (aim under
// 0.5 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "doc/document.hpp"
#include "geom/shapes.hpp"
#include "tools/canvas_layout.hpp"
#include "tools/context.hpp"
#include "tools/eyedropper.hpp"
#include "tools/pencil.hpp"
#include "tools/xform.hpp"
#include "tool_scenes.hpp"

namespace qv {
namespace {

Item box(std::uint64_t id, Rect r) { return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(r)); }

// A wavy stroke of 10,000 positions about two pixels apart; the drags are not timed, the release
// (the fit and the command's anchors) is.
void BM_PencilRelease10000(benchmark::State& state) {
  const tools::ToolContext ctx = bench::one_page_context({});
  const auto at = [](int i) { return Point{100 + 0.18 * i, 1000 + 400 * std::sin(i * 0.004)}; };
  std::size_t anchors = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tools::PencilTool pencil;
    pencil.pointer(ctx, {at(0), 1, tools::PointerPhase::Down, {}});
    for (int i = 1; i < 10000; ++i) pencil.pointer(ctx, {at(i), 1, tools::PointerPhase::Drag, {}});
    state.ResumeTiming();
    const std::vector<tools::Action> out = pencil.pointer(ctx, {at(10000), 1, tools::PointerPhase::Up, {}});
    anchors = std::get<tools::action::Run>(out.at(0)).params.find("anchors")->if_array()->size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["anchors"] = static_cast<double>(anchors);
}
BENCHMARK(BM_PencilRelease10000)->Unit(benchmark::kMillisecond);

// 300 items each turned a little more than the last; the selected one is swept past all their
// angles, one drag event per iteration.
void BM_RotateDragSnap300(benchmark::State& state) {
  std::vector<Item> items;
  for (std::uint64_t i = 0; i < 300; ++i) {
    const double x = 100 + 60.0 * static_cast<double>(i % 30), y = 100 + 150.0 * static_cast<double>(i / 30);
    Item it = box(i + 2, {x, y, x + 40, y + 20});
    const double a = static_cast<double>(i) * 1.2 * 3.141592653589793 / 180;
    it.xf = Affine{std::cos(a), -std::sin(a), std::sin(a), std::cos(a), 0, 0};
    items.push_back(std::move(it));
  }
  items.push_back(box(1, {900, 1700, 1100, 1800}));
  tools::ToolContext ctx = bench::one_page_context(std::move(items), {ItemId{1}});
  tools::XformTool rotate("rotate");
  const Rect b = *ctx.selection_bounds();
  const Point c = b.center();
  rotate.pointer(ctx, {c + Vec2{300, 0}, 1, tools::PointerPhase::Down, {}});
  int step = 0;
  std::size_t snapped = 0;
  for (auto _ : state) {
    const double a = (step++ % 300) * 1.2 * 3.141592653589793 / 180 + 0.002;
    const std::vector<tools::Action> out =
        rotate.pointer(ctx, {c + Vec2{300 * std::cos(a), 300 * std::sin(a)}, 1, tools::PointerPhase::Drag, {}});
    snapped += !rotate.overlays(ctx).empty();
    benchmark::DoNotOptimize(out);
  }
  state.counters["snapped"] = benchmark::Counter(static_cast<double>(snapped), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RotateDragSnap300)->Unit(benchmark::kMicrosecond);

// 1,999 filled boxes that miss the click, in front of the placed PNG under it: every item is asked.
void BM_EyedropperSearch2000(benchmark::State& state) {
  Item picture = box(1, {900, 900, 1100, 1100});
  Graphic g;
  g.asset = AssetId{1};
  g.size = {200, 200};
  picture.content = Content(g);
  std::vector<Item> items{picture};
  for (std::uint64_t i = 0; i < 1999; ++i) {
    const double x = 20.0 * static_cast<double>(i % 40), y = 20.0 * static_cast<double>(i / 40);
    Item it = box(i + 10, {x, y, x + 15, y + 15});
    it.fill = Fill::with_swatch("[Black]");
    items.push_back(std::move(it));
  }
  tools::ToolContext ctx = bench::one_page_context(std::move(items), {ItemId{10}});
  Document doc = *ctx.doc;
  Asset png;
  png.id = AssetId{1};
  png.mime = "image/png";
  doc.assets.insert_or_assign(png.id, share(std::move(png)));
  ctx.doc = std::make_shared<const Document>(std::move(doc));
  tools::EyedropperTool eyedropper;
  const Point at = ctx.layout->slots.at(0).xf.apply({1000, 1000});
  for (auto _ : state) {
    const std::vector<tools::Action> out = eyedropper.pointer(ctx, {at, 1, tools::PointerPhase::Down, {}});
    if (std::get<tools::action::Run>(out.at(0)).command != "color.sample") state.SkipWithError("no sample");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_EyedropperSearch2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

