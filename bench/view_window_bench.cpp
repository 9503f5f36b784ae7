// The View and Window menus' commands: "view.zoomIn" and "view.zoomOut" dispatched through
// menus::run_ui on a document with a known canvas rectangle (aim under 20 µs a command beyond the
// canvas's own zoom, timed beside it), and "window.workspace" switching between a saved workspace of
// the whole 37-panel arrangement (ten floating windows) and a built-in one (aim under 1 ms a switch).
#include <benchmark/benchmark.h>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "panel_arrangement.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/menus/routing.hpp"

namespace {

using namespace qv;

struct ViewDesk {
  Session session;
  ui::DesignApp app{session, {}};
  ViewDesk() {
    (void)session.execute("file.new", json::Value(json::Object()));
    app.panes.canvas_rect = ui::Rect{{40, 70}, {1090, 900}};
    (void)app.view_mut();
  }
};

// In and out again, so the zoom stays clear of its limits: two commands an iteration.
void BM_ZoomThroughRunUi(benchmark::State& state) {
  ViewDesk d;
  const json::Value none{json::Object()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::menus::run_ui(d.app, "view.zoomIn", none));
    benchmark::DoNotOptimize(qv::menus::run_ui(d.app, "view.zoomOut", none));
  }
  state.SetItemsProcessed(2 * state.iterations());
}

// The canvas's own cost of the same two zooms.
void BM_ZoomCanvasOnly(benchmark::State& state) {
  ViewDesk d;
  for (auto _ : state) {
    ui::canvas::zoom_at(d.app, d.app.panes.canvas_rect->center(), 1.5);
    ui::canvas::zoom_at(d.app, d.app.panes.canvas_rect->center(), 2.0 / 3.0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(2 * state.iterations());
}

// A saved workspace of the whole arrangement and back to a built-in one: two switches an iteration.
void BM_WorkspaceSwitch(benchmark::State& state) {
  Session session;
  ui::DesignApp app(session, {});
  bench::arrange_all_panels(app);
  const auto named = [](const char* name) {
    json::Object o;
    o.insert_or_assign("name", json::Value(name));
    return json::Value(std::move(o));
  };
  (void)qv::menus::run_ui(app, "window.newWorkspace", named("Everything"));
  const json::Value everything = named("Everything"), typography = named("Typography");
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::menus::run_ui(app, "window.workspace", everything));
    if (!app.ui_state.docking || app.ui_state.floating.size() != 10) state.SkipWithError("not the saved arrangement");
    benchmark::DoNotOptimize(qv::menus::run_ui(app, "window.workspace", typography));
  }
  state.SetItemsProcessed(2 * state.iterations());
}

BENCHMARK(BM_ZoomThroughRunUi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomCanvasOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorkspaceSwitch)->Unit(benchmark::kMicrosecond);

}  // namespace
