// The panel docking: a frame of the surface with all 37 panels in the layout, 10 of them in floating
// windows and the others in four docked groups, their bodies empty (aim under 1 ms, beside an empty
// frame); one "window.panel.layout" MoveFloating, as a floating window's grip runs one a frame (aim
// under 0.2 ms).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panel_docking/commands.hpp"
#include "ui/panel_docking/registry.hpp"
#include "ui/panel_docking/surface.hpp"
#include "kit/theme.hpp"
#include "panel_arrangement.hpp"
#include "themed_frames.hpp"

namespace {

using namespace qv;
namespace pd = ui::panel_docking;

using bench::Frames;

json::Value args(std::string_view text) { return json::parse(text).value_or(json::Value()); }

void BM_PanelSurfaceFrame(benchmark::State& state) {
  Session session;
  ui::DesignApp app(session, {});
  const bool panels = state.range(0) != 0;
  if (panels) bench::arrange_all_panels(app);
  Frames f;
  f.app.fn = [&](ui::Context& c, ui::Rect root) {
    ui::Rect free = root;
    if (panels) benchmark::DoNotOptimize(pd::show(app, c, free));
  };
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
  state.counters["floating"] = static_cast<double>(app.ui_state.docking ? app.ui_state.docking->floating.size() : 0);
}
BENCHMARK(BM_PanelSurfaceFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MoveFloating(benchmark::State& state) {
  Session session;
  ui::DesignApp app(session, {});
  bench::arrange_all_panels(app);
  const json::Value there = args(R"({"action": {"MoveFloating": {"panel": "dataMerge", "rect": [300, 200, 300, 400]}}})");
  const json::Value back = args(R"({"action": {"MoveFloating": {"panel": "dataMerge", "rect": [310, 210, 300, 400]}}})");
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(app.run("window.panel.layout", flip ? back : there));
    flip = !flip;
  }
}
BENCHMARK(BM_MoveFloating)->Unit(benchmark::kMicrosecond);

}  // namespace
