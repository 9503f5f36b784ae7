// The settings files: ui.json with 20 saved workspaces, each holding the layout of all 37 panels (ten
// of them floating, the rest in four docked groups), read and written (aim under 5 ms each way); and
// prefs.json read and written (aim under 100 µs each way). The counters give the text's size.
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.hpp"
#include "engine/prefs.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/state.hpp"
#include "panel_arrangement.hpp"

namespace {

using namespace qv;
// The interface state of a user with 20 workspaces of the whole panel arrangement.
ui::UiState twenty_workspaces() {
  Session session;
  ui::DesignApp app(session, {});
  bench::arrange_all_panels(app);
  ui::UiState s = app.ui_state;
  for (int i = 0; i < 20; ++i) {
    ui::SavedWorkspace w;
    w.name = "Workspace " + std::to_string(i);
    w.task_bar = true;
    w.dock_tab = "properties";
    w.dock_expanded = true;
    w.floating = s.floating;
    w.docking = s.docking;
    w.docking_hidden = s.docking_hidden;
    s.custom_workspaces.push_back(std::move(w));
  }
  return s;
}

void BM_UiJsonWrite(benchmark::State& state) {
  const ui::UiState s = twenty_workspaces();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = s.to_json();
    bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["panels"] = static_cast<double>(s.docking ? s.docking->panels().size() : 0);
}

void BM_UiJsonRead(benchmark::State& state) {
  const std::string text = twenty_workspaces().to_json().value();
  for (auto _ : state) {
    auto s = ui::UiState::from_preferences_json(text);
    if (!s || s->custom_workspaces.size() != 20) state.SkipWithError("ui.json did not read");
    benchmark::DoNotOptimize(s);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_PrefsJsonWrite(benchmark::State& state) {
  const Prefs p;
  for (auto _ : state) benchmark::DoNotOptimize(p.serialize());
}

void BM_PrefsJsonRead(benchmark::State& state) {
  const std::string text = Prefs().serialize().value();
  for (auto _ : state) {
    auto p = Prefs::deserialize(text);
    if (!p) state.SkipWithError("prefs.json did not read");
    benchmark::DoNotOptimize(p);
  }
}

BENCHMARK(BM_UiJsonWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UiJsonRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrefsJsonWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrefsJsonRead)->Unit(benchmark::kMicrosecond);

}  // namespace
