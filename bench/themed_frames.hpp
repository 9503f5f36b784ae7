#pragma once
// A themed interface context without a window and the frames it runs, each with a new time, drawing
// with a function: for the benchmarks of what the interface draws each frame.
#include <benchmark/benchmark.h>

#include <functional>
#include <utility>

#include "kit/context.hpp"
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
  void frame() {
    ui::RawInput in;
    in.screen_rect = {{0, 0}, {1440, 900}};
    in.time = time += 1.0 / 60.0;
    benchmark::DoNotOptimize(ctx.run(std::move(in), app));
  }
};

}  // namespace qv::bench
