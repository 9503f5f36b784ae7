// The control bar: a frame of the bar in object mode with 1, 1,000 and 10,000 of as many items
// selected (aim under 1 ms at 1,000: the selection summary and "transform.info" run every frame), in
// page mode, and in text mode with 1,000 and 10,000 frames selected (the type tool over an item
// selection: "type.selectionAttrs" looks the selected frames up every frame), beside an empty frame of
// the same context, whose cost is the toolkit's own.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/session.hpp"
#include "selected_rectangles.hpp"
#include "themed_frames.hpp"
#include "ui/app.hpp"
#include "ui/chrome/control_bar.hpp"

namespace {

using namespace qv;

// 0: an empty frame; 1: object mode; 2: page mode (the page tool, its page chosen); 3: text mode (the
// type tool).
void BM_ControlBarFrame(benchmark::State& state) {
  const auto mode = static_cast<int>(state.range(0));
  const auto items = static_cast<std::size_t>(state.range(1));
  std::unique_ptr<Session> session = bench::selected_rectangles({.items = items, .rows = 50});
  if (mode == 2) {
    session->set_tool("page");
    session->active_doc()->selection.page = 0;
  }
  if (mode == 3) session->set_tool("type");
  ui::DesignApp app(*session, {});
  bench::Frames f;
  app.frame_state.ctx = &f.ctx;
  f.app.fn = [&](ui::Context& c, ui::Rect root) {
    ui::Rect free = root;
    if (mode != 0) ui::chrome::control_bar(app, c, free);
  };
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_ControlBarFrame)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 1000})
    ->Args({1, 10000})
    ->Args({2, 1000})
    ->Args({3, 1000})
    ->Args({3, 10000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
