// The Swatches panel and the colour helpers: a frame of the panel over 1,000 swatches in 50 colour
// groups (aim under 1 ms) beside an empty frame of the same context, whose cost is the toolkit's own;
// a preflight_errors call that finds its count in the memo (aim under 1 µs); and color_target with
// text selected, through the engine's selection attributes query (aim under 50 µs).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "themed_frames.hpp"
#include "ui/app.hpp"
#include "ui/panels/color_target.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/swatches/swatches.hpp"

namespace {

using namespace qv;

// The default swatches and 1,000 more, every one of those in one of 50 groups of 20; nothing selected.
std::unique_ptr<Session> swatches_session() {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.swatches = swatch::default_swatches();
  Swatch extra = doc.swatches[4];
  for (std::size_t g = 0; g < 50; ++g) {
    ColorGroup group{"Group " + std::to_string(g), {}};
    for (std::size_t i = 0; i < 20; ++i) {
      extra.name = "Swatch " + std::to_string(g * 20 + i);
      doc.swatches.push_back(extra);
      group.swatches.push_back(extra.name);
    }
    doc.color_groups.push_back(std::move(group));
  }
  Spread spread;
  spread.pages.emplace_back();
  doc.spreads.push_back(share(std::move(spread)));
  auto s = std::make_unique<Session>();
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// Arg 0: the empty frame; 1: the panel in a 300 by 840 column.
void BM_SwatchesPanelFrame(benchmark::State& state) {
  bench::Frames f;
  auto session = swatches_session();
  ui::DesignApp app(*session, {});
  f.draw = state.range(0) != 0;
  f.in_dock([&](ui::Context& c) { ui::panels::swatches::show(app, c); });
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
  f.ctx.set_widget_recording(true);
  f.frame();
  std::size_t rows = 0;
  for (const ui::WidgetRecord& w : f.ctx.recorded_widgets()) rows += w.role == ui::WidgetRole::Button && w.rect.height() == 22.0f;
  state.counters["rows drawn"] = static_cast<double>(rows);
}
BENCHMARK(BM_SwatchesPanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PreflightErrorsHit(benchmark::State& state) {
  Session session;
  ui::DesignApp app(session, {});
  (void)session.execute("file.new", json::Value(json::Object()));
  int runs = 0;
  ui::panels::set_preflight_check([&runs](const ui::panels::PreflightInput&, double) {
    ++runs;
    return std::vector<json::Value>{};
  });
  benchmark::DoNotOptimize(ui::panels::preflight_errors(app.session()));
  for (auto _ : state) benchmark::DoNotOptimize(ui::panels::preflight_errors(app.session()));
  state.counters["preflight runs"] = runs;
  ui::panels::set_preflight_check({});
}
BENCHMARK(BM_PreflightErrorsHit);

void BM_ColorTargetText(benchmark::State& state) {
  Session session;
  ui::DesignApp app(session, {});
  (void)session.execute("file.new", json::Value(json::Object()));
  json::Object frame;
  frame.insert_or_assign("rect", json::Value(json::Array{json::Value(36), json::Value(36), json::Value(300), json::Value(300)}));
  frame.insert_or_assign("content", json::Value("text"));
  frame.insert_or_assign("text", json::Value(std::string(2000, 'a')));
  const auto made = session.execute("frame.create", json::Value(std::move(frame)));
  json::Object select;
  select.insert_or_assign("story", made ? *made->find("story") : json::Value(1));
  select.insert_or_assign("anchor", json::Value(10));
  select.insert_or_assign("focus", json::Value(20));
  (void)session.execute("text.select", json::Value(std::move(select)));
  bool found = false;
  for (auto _ : state) {
    const auto target = ui::panels::color_target(app);
    found = target.has_value();
    benchmark::DoNotOptimize(target);
  }
  state.counters["target"] = found;
}
BENCHMARK(BM_ColorTargetText)->Unit(benchmark::kMicrosecond);

}  // namespace
