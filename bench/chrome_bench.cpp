// The window chrome: a frame of the application bar, of the start screen with its community card,
// and of both, after the first (aim under 1 ms, beside an empty frame); the tab strip with 50
// documents (aim under 0.3 ms); the brand mark's first raster at 1,024 pixels (aim under 20 ms) and a
// paint from its cached texture (aim under 5 µs).
#include <benchmark/benchmark.h>

#include <memory>

#include "doc/new_document.hpp"
#include "engine/session.hpp"
#include "ui/about/about.hpp"
#include "ui/app.hpp"
#include "ui/chrome/chrome.hpp"
#include "themed_frames.hpp"

namespace {

using namespace qv;
using bench::Frames;

// 0 nothing, 1 the bar, 2 the start screen, 3 both.
void BM_ChromeFrame(benchmark::State& state) {
  Session session;
  ui::DesignApp app(session, {});
  Frames f;
  app.frame_state.ctx = &f.ctx;
  const int what = static_cast<int>(state.range(0));
  f.app.fn = [&](ui::Context& c, ui::Rect root) {
    ui::Rect free = root;
    if (what & 1) ui::chrome::app_bar(app, c, free);
    if (what & 2) ui::chrome::start_screen(app, c, free);
  };
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_ChromeFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_TabStrip(benchmark::State& state) {
  Session session;
  for (int i = 0; i < 50; ++i) (void)session.execute("file.new", json::Value(json::Object()));
  ui::DesignApp app(session, {});
  Frames f;
  app.frame_state.ctx = &f.ctx;
  f.app.fn = [&](ui::Context& c, ui::Rect root) {
    ui::Rect free = root;
    ui::chrome::doc_tabs(app, c, free);
  };
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_TabStrip)->Unit(benchmark::kMicrosecond);

void BM_MarkFirstRaster(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ui::about::render_mark(1024, ui::Color32::from_rgb(0x4e, 0x7b, 0xfb)));
}
BENCHMARK(BM_MarkFirstRaster)->Unit(benchmark::kMillisecond);

void BM_MarkCachedPaint(benchmark::State& state) {
  ui::Context ctx(ui::ContextOptions{{}, std::make_shared<ui::MemoryTextures>()});
  ui::RecordingPainter painter;
  ctx.begin_pass(ui::RawInput{});
  const ui::Rect rect{{0, 0}, {72, 72}};
  ui::about::paint_mark(ctx, painter, rect, ui::Color32::white());
  for (auto _ : state) {
    ui::about::paint_mark(ctx, painter, rect, ui::Color32::white());
    painter.clear();
  }
  (void)ctx.end_pass();
}
BENCHMARK(BM_MarkCachedPaint)->Unit(benchmark::kNanosecond);

}  // namespace
