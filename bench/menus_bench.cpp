// The menus' per-use costs: dispatching one key press over the whole effective shortcut list (built
// and parsed again for every press, as overrides may change between presses), and parsing the menu
// tree from its 500 entry strings.
//
// Aims: one press over the whole list under 20 µs; the tree under 200 µs.
#include <benchmark/benchmark.h>

#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/context.hpp"
#include "ui/menus.hpp"
#include "ui/menus/shortcuts.hpp"

namespace {

using namespace qv;

// A press no entry matches: every entry of the list is parsed and compared, and no tool is tried
// (Cmd is held).
void BM_ShortcutPressWholeList(benchmark::State& state) {
  Session session;
  (void)session.execute("file.new", json::Object());
  ui::DesignApp app(session, {});
  if (state.range(0) != 0) {
    // Overrides of every interface command, so each lookup finds one.
    for (const menus::Menu& m : menus::menu_tree()) {
      for (const menus::Item& item : m.items) {
        if (item.kind == menus::Item::Kind::command)
          app.ui_state.shortcuts[item.command] = "Cmd+Alt+Shift+F20";
      }
    }
  }
  ui::Context ctx;
  ui::RawInput in;
  in.screen_rect = {{0, 0}, {1440, 900}};
  ui::Modifiers m;
  m.command = m.ctrl = m.alt = m.shift = true;
  in.events.push_back(ui::event::Key{ui::Key::F19, true, false, m});
  ctx.begin_pass(std::move(in));
  std::size_t entries = menus::effective_shortcuts(app).size();
  for (auto _ : state) {
    menus::shortcuts(app, ctx);
    benchmark::ClobberMemory();
  }
  ctx.end_pass();
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ShortcutPressWholeList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EffectiveShortcuts(benchmark::State& state) {
  Session session;
  ui::DesignApp app(session, {});
  for (auto _ : state) benchmark::DoNotOptimize(menus::effective_shortcuts(app));
}
BENCHMARK(BM_EffectiveShortcuts)->Unit(benchmark::kMicrosecond);

void BM_MenuTreeParse(benchmark::State& state) {
  (void)menus::menu_tree();  // the registry's index, built once
  for (auto _ : state) benchmark::DoNotOptimize(menus::parse_menu_tree());
}
BENCHMARK(BM_MenuTreeParse)->Unit(benchmark::kMicrosecond);

}  // namespace
