// The widgets drawn every frame: an idle numeric field (its value formatted afresh, aim under 10 µs a
// field), the tool bar's frame (aim under 0.3 ms, beside an empty frame) and a chip's colours looked
// up in a list of 1,000 swatches (aim under 100 µs).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "kit/theme.hpp"
#include "themed_frames.hpp"
#include "ui/toolbar/toolbar.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"

namespace {

using namespace qv;

using bench::Frames;

// Frames of `range(0)` idle length fields with spin buttons and presets; items are fields, so the
// rate's inverse is a field's cost within a frame.
void BM_IdleNumFields(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  static const double presets[] = {6, 8, 9, 10, 12, 14, 18, 24, 36, 48, 72};
  std::vector<std::string> ids;
  for (int i = 0; i < n; ++i) ids.push_back("field" + std::to_string(i));
  Frames f;
  f.app.fn = [&](ui::Context& c, ui::Rect) {
    for (int i = 0; i < n; ++i) {
      ImGui::SetCursorScreenPos(ImVec2(10.0f + static_cast<float>(i % 10) * 120.0f, 10.0f + static_cast<float>(i / 10) * 30.0f));
      ui::NumField field;
      field.id = ids[static_cast<std::size_t>(i)];
      field.kind = ui::NumKind::length(i % 2 ? Unit::millimeters : Unit::picas);
      field.value = 12.345 * (i + 1);
      field.presets = presets;
      field.spin = true;
      field.width = 90.0f;
      benchmark::DoNotOptimize(field.show_or_clear(c));
    }
  };
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_IdleNumFields)->Arg(0)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// A frame of the tool bar alone over a document's session, in one column and in two.
void BM_ToolBarFrame(benchmark::State& state) {
  Session session;
  (void)session.execute("file.new", json::Object());
  ui::DesignApp app(session, {});
  app.ui_state.tools_double_column = state.range(0) != 0;
  Frames f;
  f.app.fn = [&](ui::Context& c, ui::Rect root) {
    ui::Rect free = root;
    ui::toolbar::show(app, c, free);
  };
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_ToolBarFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The last of 1,000 solid swatches, and a tint of the last of 1,000 gradients (two look-ups).
void BM_SwatchColors(benchmark::State& state) {
  std::vector<Swatch> swatches;
  Gradient g;
  g.stops.push_back(GradientStop{0.0f, Color::rgb(1, 0, 0)});
  g.stops.push_back(GradientStop{1.0f, Color::rgb(0, 0, 1)});
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "Swatch " + std::to_string(i);
    if (state.range(0) == 0) {
      swatches.push_back(Swatch{name, SwatchValue::Color{Color::rgb(0.001f * i, 0.5f, 0.25f)}});
    } else {
      swatches.push_back(Swatch{name, SwatchValue::Gradient{g}});
    }
  }
  if (state.range(0) != 0) swatches.back() = Swatch{"Swatch 999", SwatchValue::Tint{"Swatch 998", 0.5f}};
  for (auto _ : state) benchmark::DoNotOptimize(ui::widgets::swatch_colors(swatches, "Swatch 999", 0.75f));
}
BENCHMARK(BM_SwatchColors)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
