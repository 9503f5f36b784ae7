// The interface foundation: the first frame after start (fonts baked, theme applied) without and with
// a window, one frame of an empty window, and a laid-out text found again in the cache. The window
// benchmarks need an X display (run them under xvfb-run, where OpenGL is llvmpipe); without one they
// are skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/native.hpp"
#include "kit/theme.hpp"

namespace {

using namespace qv::ui;

RawInput bench_input(double time) {
  RawInput in;
  in.screen_rect = {{0, 0}, {1440, 900}};
  in.time = time;
  return in;
}

// A context made, the interface fonts installed for a language and the theme applied, and its first
// pass run (which bakes the atlas): the interface's start without the window system.
void BM_FirstFrameHeadless(benchmark::State& state, const char* language) {
  for (auto _ : state) {
    Context ctx;
    theme::install_fonts(ctx, language);
    theme::apply(ctx, Tokens::for_brightness(Brightness::Dark));
    ctx.begin_pass(bench_input(0));
    benchmark::DoNotOptimize(ctx.fonts().generation());
    ctx.end_pass();
  }
}
BENCHMARK_CAPTURE(BM_FirstFrameHeadless, english, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrameHeadless, japanese, "ja")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrameHeadless, chinese, "zh")->Unit(benchmark::kMillisecond);

bool has_display() { return std::getenv("DISPLAY") != nullptr; }

// An app that closes its window at once, or after timing a number of frames.
struct Closing : App {
  int frames_to_time = 0;
  std::vector<double> frame_seconds;
  std::chrono::steady_clock::time_point last;
  void logic(Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    // The first frames bake fonts and warm the driver; the rest are timed from one to the next.
    if (frames_ > 10) frame_seconds.push_back(std::chrono::duration<double>(now - last).count());
    last = now;
    ++frames_;
    if (static_cast<int>(frame_seconds.size()) >= frames_to_time) {
      ctx.send_viewport_cmd(viewport_cmd::Close{});
    } else {
      ctx.request_repaint();
    }
  }
  void ui(Context&, Rect) override {}

 private:
  int frames_ = 0;
};

NativeOptions window_options() {
  NativeOptions o;
  o.title = "Vantrel Design";
  o.vsync = false;  // the frames' own cost, not the display's rate
  return o;
}

// From nothing to the first frame on screen: the window system, the window, OpenGL, the interface
// fonts baked and uploaded, the theme, one frame drawn and swapped.
void BM_FirstFrameWindow(benchmark::State& state) {
  if (!has_display()) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  for (auto _ : state) {
    auto r = run_native(window_options(), [](CreationContext& cc) {
      theme::install_fonts(cc.ctx, "");
      theme::apply(cc.ctx, Tokens::for_brightness(Brightness::Dark));
      return std::make_unique<Closing>();
    });
    if (!r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
  }
}
BENCHMARK(BM_FirstFrameWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

// One frame of an empty window from the start of one frame to the start of the next: input, the
// hooks, drawing and the swap (OpenGL in software under Xvfb). Timed inside the window's loop, then
// reported frame by frame.
void BM_EmptyWindowFrame(benchmark::State& state) {
  std::vector<double> seconds;
  std::string error = has_display() ? "" : "no X display: run under xvfb-run";
  if (error.empty()) {
    auto r = run_native(window_options(), [&](CreationContext& cc) {
      theme::install_fonts(cc.ctx, "");
      theme::apply(cc.ctx, Tokens::for_brightness(Brightness::Dark));
      auto app = std::make_unique<Closing>();
      app->frames_to_time = 300;
      auto* raw = app.get();
      struct Keep : App {
        std::unique_ptr<Closing> inner;
        std::vector<double>* out;
        void logic(Context& c) override { inner->logic(c); }
        void ui(Context& c, Rect r) override { inner->ui(c, r); }
        void on_exit() override { *out = inner->frame_seconds; }
      };
      (void)raw;
      auto keep = std::make_unique<Keep>();
      keep->inner = std::move(app);
      keep->out = &seconds;
      return keep;
    });
    if (!r) error = r.error();
  }
  if (!error.empty() || seconds.empty()) {
    state.SkipWithError(error.empty() ? "no frames timed" : error.c_str());
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) state.SetIterationTime(seconds[i++ % seconds.size()]);
}
BENCHMARK(BM_EmptyWindowFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

// A label's text laid out again in a later frame: found in the cache (hash of the job, one
// comparison), the same shared galley handed out.
void BM_GalleyCachedLookup(benchmark::State& state) {
  Context ctx;
  theme::install_fonts(ctx, "");
  ctx.begin_pass(bench_input(0));
  const LayoutJob job = LayoutJob::simple("Paragraph Style Options\u2026", FontId{11, FontFamily::proportional()},
                                          Color32::from_gray(216));
  const GalleyPtr first = ctx.layout(job);
  for (auto _ : state) {
    LayoutJob copy = job;  // callers build their job each frame
    benchmark::DoNotOptimize(ctx.layout(std::move(copy)));
  }
  if (ctx.layout(job) != first) state.SkipWithError("the cache handed out another galley");
  ctx.end_pass();
}
BENCHMARK(BM_GalleyCachedLookup);

// The same text laid out afresh (the cache emptied each time), for comparison.
void BM_GalleyLayout(benchmark::State& state) {
  Context ctx;
  theme::install_fonts(ctx, "");
  ctx.begin_pass(bench_input(0));
  const LayoutJob job = LayoutJob::simple("Paragraph Style Options\u2026", FontId{11, FontFamily::proportional()},
                                          Color32::from_gray(216), 120.0f);
  std::uint64_t n = 0;
  for (auto _ : state) {
    LayoutJob copy = job;
    copy.first_row_min_height = static_cast<float>(n % 1024);  // a job not in the cache
    benchmark::DoNotOptimize(ctx.layout(std::move(copy)));
    if (++n % 1024 == 0) {
      // Passes go by so the cache lets the old texts go.
      state.PauseTiming();
      for (int i = 0; i < 3; ++i) {
        ctx.end_pass();
        ctx.begin_pass(bench_input(0));
      }
      state.ResumeTiming();
    }
  }
  ctx.end_pass();
}
BENCHMARK(BM_GalleyLayout);

}  // namespace
