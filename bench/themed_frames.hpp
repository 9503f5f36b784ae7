#pragma once
// A themed interface context without a window and the frames it runs, each with a new time, drawing
// with a function: for the benchmarks of what the interface draws each frame.
#include <benchmark/benchmark.h>

#include <functional>
#include <utility>
#include <vector>

#include "kit/context.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/theme.hpp"

namespace qv::bench {

struct FnApp final : ui::App {
  std::function<void(ui::Context&, ui::Rect)> fn;
  void ui(ui::Context& c, ui::Rect r) override { fn(c, r); }
};

struct Frames {
  ui::Context ctx;
  FnApp app;
  double time = 0.0;
  Frames() {
    ui::theme::install_fonts(ctx, "");
    ui::theme::apply(ctx, ui::Tokens::for_brightness(ui::Brightness::Dark));
  }
  // With `draw` off, a frame of a panel set up by `in_dock` draws nothing: the frame it is timed beside.
  bool draw = true;

  void frame(std::vector<ui::Event> events = {}) {
    ui::RawInput in;
    in.screen_rect = {{0, 0}, {1440, 900}};
    in.time = time += 1.0 / 60.0;
    in.events = std::move(events);
    benchmark::DoNotOptimize(ctx.run(std::move(in), app));
  }
  // A press and release of the primary button at a point, each in a frame of its own, and a frame after.
  void click(ui::Pos2 at) {
    frame({ui::event::PointerMoved{at}});
    frame({ui::event::PointerButton{at, ui::PointerButton::Primary, true, {}}});
    frame({ui::event::PointerButton{at, ui::PointerButton::Primary, false, {}}});
    frame();
  }
  // Each frame draws `panel` while `draw` holds, in a column 300 by 840 at the window's right edge, where
  // the dock shows a panel. The frames must stay where they are made.
  void in_dock(std::function<void(ui::Context&)> panel) {
    app.fn = [this, panel = std::move(panel)](ui::Context& c, ui::Rect) {
      if (!draw) return;
      ImGui::SetCursorScreenPos(ImVec2(1130, 50));
      ImGui::BeginChild("dock", ImVec2(300, 840));
      panel(c);
      ImGui::EndChild();
    };
  }
};

}  // namespace qv::bench
