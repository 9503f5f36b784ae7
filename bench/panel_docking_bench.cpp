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
#include "ui/theme.hpp"
#include "themed_frames.hpp"

namespace {

using namespace qv;
namespace pd = ui::panel_docking;

using bench::Frames;

json::Value args(std::string_view text) { return json::parse(text).value_or(json::Value()); }

// Every panel opened; the last ten floated; three split groups beside the first.
void arrange(ui::DesignApp& app) {
  for (const pd::PanelRow& row : pd::panels()) {
    json::Object o;
    o.insert_or_assign("panel", json::Value(row.id));
    (void)app.run("window.panel.activate", json::Value(std::move(o)));
  }
  for (std::size_t i = 27; i < pd::kPanelCount; ++i) {
    json::Object o;
    o.insert_or_assign("panel", json::Value(pd::panels()[i].id));
    o.insert_or_assign("x", json::Value(100.0 + 40.0 * static_cast<double>(i - 27)));
    o.insert_or_assign("y", json::Value(80.0 + 30.0 * static_cast<double>(i - 27)));
    (void)app.run("window.panel.float", json::Value(std::move(o)));
  }
  (void)app.run("window.panel.move", args(R"({"panel": "stroke", "anchor": "properties", "zone": "bottom"})"));
  (void)app.run("window.panel.move", args(R"({"panel": "character", "anchor": "stroke", "zone": "right"})"));
  (void)app.run("window.panel.move", args(R"({"panel": "glyphs", "anchor": "properties", "zone": "top"})"));
}

void BM_PanelSurfaceFrame(benchmark::State& state) {
  Session session;
  ui::DesignApp app(session, {});
  const bool panels = state.range(0) != 0;
  if (panels) arrange(app);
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
  arrange(app);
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
