// The status bar: a frame of the bar alone over documents of 1, 1,000 and 100,000 pages, with its page
// list closed and open (aim: well under the 16 ms of a frame; the open list lays out only the rows in
// view, its labels are made for every page), beside an empty frame.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/chrome/status_bar.hpp"
#include "themed_frames.hpp"

namespace {

using namespace qv;
using bench::Frames;

// Arguments: the page count (0: no bar drawn), whether the page list is open.
void BM_StatusBarFrame(benchmark::State& state) {
  const auto pages = static_cast<int>(state.range(0));
  const bool open = state.range(1) != 0;
  Session session;
  json::Object args;
  args.insert_or_assign("pages", json::Value(static_cast<std::uint64_t>(pages > 0 ? pages : 1)));
  args.insert_or_assign("facingPages", json::Value(false));
  if (!session.execute("file.new", json::Value(std::move(args)))) {
    state.SkipWithError("file.new failed");
    return;
  }
  ui::DesignApp app(session, {});
  app.panes.canvas_rect = ui::Rect{{40, 70}, {1100, 880}};
  (void)app.view_mut();
  Frames f;
  app.frame_state.ctx = &f.ctx;
  f.app.fn = [&](ui::Context& c, ui::Rect root) {
    ui::Rect free = root;
    if (pages > 0) ui::chrome::status_bar(app, c, free);
  };
  f.ctx.set_widget_recording(true);
  for (int i = 0; i < 3; ++i) f.frame();
  if (open) {
    // A click on the page field (the button labelled with the first page's name).
    std::optional<ui::Rect> field;
    for (const ui::WidgetRecord& w : f.ctx.recorded_widgets()) {
      if (w.role == ui::WidgetRole::Button && w.label == "1") field = w.rect;
    }
    if (!field) {
      state.SkipWithError("no page field");
      return;
    }
    for (const bool down : {true, false}) {
      ui::RawInput in;
      in.screen_rect = {{0, 0}, {1440, 900}};
      in.time = f.time += 1.0 / 60.0;
      in.events.push_back(ui::event::PointerMoved{field->center()});
      in.events.push_back(ui::event::PointerButton{field->center(), ui::PointerButton::Primary, down, {}});
      (void)f.ctx.run(std::move(in), f.app);
    }
    for (int i = 0; i < 3; ++i) f.frame();
    std::size_t rows = 0;
    for (const ui::WidgetRecord& w : f.ctx.recorded_widgets()) rows += w.role == ui::WidgetRole::MenuItem;
    if (rows == 0) {
      state.SkipWithError("the page list did not open");
      return;
    }
    state.counters["rows"] = static_cast<double>(rows);
  }
  f.ctx.set_widget_recording(false);
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_StatusBarFrame)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
