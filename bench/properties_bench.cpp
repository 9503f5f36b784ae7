// The Properties panel: a frame of the panel with 1,000 of 1,000 items selected (aim under 1 ms), a
// frame with the fill chip's swatch menu open over 10,000 swatches (aim under 1 ms), and the
// selection summary of 1,000 selected items (aim 100 µs). Each panel frame is given beside an empty
// frame of the same context, whose cost is the toolkit's own.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "selected_rectangles.hpp"
#include "themed_frames.hpp"
#include "ui/app.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/properties.hpp"

namespace {

using namespace qv;

// One spread of two pages holding `items` rectangles, all selected, and the default swatches with
// `swatches` more.
std::unique_ptr<Session> properties_session(std::size_t items, std::size_t swatches) {
  return bench::selected_rectangles({.items = items, .pages = 2, .pitch = 30, .size = 20}, [&](Document& doc) {
    Swatch extra = doc.swatches.front();
    extra.locked = false;
    for (std::size_t i = 0; i < swatches; ++i) {
      extra.name = "Swatch " + std::to_string(i);
      doc.swatches.push_back(extra);
    }
  });
}

// Frames of the panel in a 300-wide column; `click` presses and releases at a point first, in frames
// of their own.
struct PanelFrames {
  bench::Frames f;
  std::unique_ptr<Session> session;
  ui::DesignApp app;
  PanelFrames(std::size_t items, std::size_t swatches)
      : session(properties_session(items, swatches)), app(*session, {}) {
    f.in_dock([this](ui::Context& c) { ui::properties::show(app, c); });
  }
  void frame(std::vector<ui::Event> events = {}) { f.frame(std::move(events)); }
  void click(ui::Pos2 at) { f.click(at); }
};

// Arg 0: the empty frame; 1: the panel.
void BM_PropertiesFrameThousandSelected(benchmark::State& state) {
  PanelFrames p(1000, 0);
  p.f.draw = state.range(0) != 0;
  for (int i = 0; i < 3; ++i) p.frame();
  for (auto _ : state) p.frame();
}
BENCHMARK(BM_PropertiesFrameThousandSelected)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The fill chip's menu open over 10,000 swatches (arg 1), scrolled to its end (2), where each row's
// chip colours are looked up at the end of the list, beside the same panel with it closed (0).
void BM_PropertiesSwatchMenuTenThousand(benchmark::State& state) {
  PanelFrames p(1, 10'000);
  for (int i = 0; i < 3; ++i) p.frame();
  // The fill chip: 4 to 21 points into the Appearance section's first row.
  const ui::WidgetRecord* chip = nullptr;
  p.f.ctx.set_widget_recording(true);
  p.frame();
  for (const ui::WidgetRecord& w : p.f.ctx.recorded_widgets()) {
    if (w.label == "Fill swatch") chip = &w;
  }
  if (chip == nullptr) {
    state.SkipWithError("no fill chip drawn");
    return;
  }
  const ui::Pos2 at = chip->rect.center();
  p.f.ctx.set_widget_recording(false);
  if (state.range(0) != 0) p.click(at);
  if (state.range(0) == 2) {
    const ui::Pos2 over_rows{at.x + 60.0f, at.y + 100.0f};
    p.frame({ui::event::PointerMoved{over_rows}});
    for (int i = 0; i < 20; ++i) p.frame({ui::event::Scroll{{0.0f, -100'000.0f}}});
  }
  for (auto _ : state) p.frame();
  p.f.ctx.set_widget_recording(true);
  p.frame();
  std::size_t rows = 0;
  for (const ui::WidgetRecord& w : p.f.ctx.recorded_widgets()) rows += w.role == ui::WidgetRole::MenuItem;
  state.counters["rows drawn"] = static_cast<double>(rows);
  bool last = false;
  for (const ui::WidgetRecord& w : p.f.ctx.recorded_widgets()) last = last || w.label == "Swatch 9999";
  state.counters["last row drawn"] = last;
}
BENCHMARK(BM_PropertiesSwatchMenuTenThousand)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_SelInfoThousandItems(benchmark::State& state) {
  auto s = properties_session(1000, 0);
  ui::DesignApp app(*s, {});
  double width = 0;
  for (auto _ : state) {
    const auto info = ui::panels::sel_info(app.session());
    width = info->bounds[2] - info->bounds[0];
    benchmark::DoNotOptimize(width);
  }
  state.counters["width"] = width;
}
BENCHMARK(BM_SelInfoThousandItems)->Unit(benchmark::kMicrosecond);

}  // namespace
