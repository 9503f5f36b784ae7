#pragma once
// Frames timed in a real window (under xvfb-run, where OpenGL is llvmpipe): the window runs once with
// the app a benchmark makes, which records each frame's seconds, whole and of the interface pass; the
// benchmark then reports them one by one as its iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/native.hpp"

namespace qv::bench {

struct TimedFrames {
  std::vector<double> whole, pass;
  std::string error;
};

// Runs the window once: not again once it ran, nor without an X display.
inline void run_window_once(TimedFrames& run, const ui::AppCreator& create) {
  if (!run.whole.empty() || !run.error.empty()) return;
  if (std::getenv("DISPLAY") == nullptr) {
    run.error = "no X display: run under xvfb-run";
    return;
  }
  ui::NativeOptions options;
  options.title = "Vantrel Design";
  options.vsync = false;  // the frames' own cost, not the display's rate
  if (auto r = ui::run_native(std::move(options), create); !r) run.error = r.error();
}

// The run's frames (whole, or the interface pass of each) as the benchmark's iterations, and their
// median in milliseconds as the counter "median_ms" (on a shared machine a frame whose rasteriser
// threads were descheduled weighs heavily in the mean; the median is the steady frame); false, the
// benchmark skipped, when there are none.
inline bool report_frames(benchmark::State& state, const TimedFrames& run, bool interface_pass) {
  const std::vector<double>& seconds = interface_pass ? run.pass : run.whole;
  if (!run.error.empty() || seconds.empty()) {
    state.SkipWithError(run.error.empty() ? "no frames timed" : run.error.c_str());
    return false;
  }
  std::size_t i = 0;
  for (auto _ : state) state.SetIterationTime(seconds[i++ % seconds.size()]);
  std::vector<double> sorted = seconds;
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  state.counters["median_ms"] = *middle * 1000.0;
  return true;
}

}  // namespace qv::bench
