#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_paths.hpp"
#include "geom/path.hpp"
#include "geom/path_warp.hpp"
#include "geom/stroke.hpp"
#include "geom/stroke_style.hpp"

namespace {

// A closed wavy ring of 1,000 cubics about (500, 500), radius 400 with 37 waves of 20 on it, about 3,000
// points long; the handles follow the curve's true derivative, so it bends no tighter than a radius of
// about 6.
qv::BezPath smooth_ring(std::size_t segments) {
  qv::SubPath sp;
  sp.closed = true;
  const double step = 6.283185307179586 / double(segments);
  for (std::size_t i = 0; i < segments; ++i) {
    const double a = double(i) * step;
    const double r = 400 + 20 * std::sin(a * 37), dr = 20 * 37 * std::cos(a * 37);
    const qv::Point p{500 + r * std::cos(a), 500 + r * std::sin(a)};
    const qv::Vec2 d{dr * std::cos(a) - r * std::sin(a), dr * std::sin(a) + r * std::cos(a)};
    sp.anchors.push_back(qv::Anchor::with_handles(p, p - d * (step / 3), p + d * (step / 3)));
  }
  return qv::PathData{{sp}}.to_bezpath();
}

// The ring of the path benchmarks: each 2.6-point segment curls tighter than the stroke is wide, so
// the offsets are full of cusps: the worst case.
qv::BezPath curled_ring(std::size_t segments) { return qv::bench::wavy_ring(segments).to_bezpath(); }

// An open zigzag of 1,000 straight segments: every vertex a corner, so every join is built.
qv::BezPath zigzag(std::size_t segments) {
  qv::BezPath p;
  p.move_to({0, 0});
  for (std::size_t i = 1; i <= segments; ++i) p.line_to({double(i) * 3, (i % 2) ? 4.0 : 0.0});
  return p;
}

// The tolerance the page renderer and PDF export hand on (0.05 pt).
constexpr double kTolerance = 0.05;
constexpr double kWeight = 4.0;

void report(benchmark::State& state, const qv::BezPath& out) {
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 1000);
  state.counters["elements"] = double(out.size());
}

// Arg 0: the smooth ring, 1: the ring with curls, 2: the zigzag of straight segments.
qv::BezPath test_path(std::int64_t which) {
  return which == 0 ? smooth_ring(1000) : which == 1 ? curled_ring(1000) : zigzag(1000);
}
const char* test_label(std::int64_t which) {
  return which == 0 ? "smooth ring" : which == 1 ? "curled ring" : "zigzag";
}

void BM_Wavy(benchmark::State& state) {
  const qv::BezPath path = test_path(state.range(0));
  qv::BezPath out;
  for (auto _ : state) benchmark::DoNotOptimize(out = qv::stroke_style::wavy(path, kWeight, kTolerance));
  report(state, out);
  state.SetLabel(test_label(state.range(0)));
}
BENCHMARK(BM_Wavy)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_Hashed(benchmark::State& state) {
  const qv::BezPath path = test_path(state.range(0));
  qv::BezPath out;
  for (auto _ : state) benchmark::DoNotOptimize(out = qv::stroke_style::hashed(path, kWeight, kTolerance));
  report(state, out);
  state.SetLabel(test_label(state.range(0)));
}
BENCHMARK(BM_Hashed)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Three bands (thick-thin-thick): three centre lines, each offset and stroked.
void BM_Stripes(benchmark::State& state) {
  const qv::BezPath path = test_path(state.range(0));
  const qv::stroke_style::Band bands[] = {{0, 0.35}, {0.45, 0.1}, {0.65, 0.35}};
  qv::BezPath out;
  for (auto _ : state) benchmark::DoNotOptimize(out = qv::stroke_style::stripes(path, bands, kWeight, kTolerance));
  report(state, out);
  state.SetLabel(test_label(state.range(0)));
}
BENCHMARK(BM_Stripes)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_StrokeOutline(benchmark::State& state) {
  const qv::BezPath path = test_path(state.range(0));
  const qv::stroke::Style style{kWeight, qv::stroke::Join::Round, qv::stroke::Cap::Round, qv::stroke::Cap::Round, 4};
  qv::BezPath out;
  for (auto _ : state) benchmark::DoNotOptimize(out = qv::stroke::outline(path, style, kTolerance));
  report(state, out);
  state.SetLabel(test_label(state.range(0)));
}
BENCHMARK(BM_StrokeOutline)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Placing 2,000 glyphs along the ring, as type on a path does on each composition.
void BM_WarpAt(benchmark::State& state) {
  const qv::PathWarp warp(smooth_ring(1000), false);
  const double step = warp.total_length() / 2000;
  for (auto _ : state)
    for (int i = 0; i < 2000; ++i) benchmark::DoNotOptimize(warp.at(i * step));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 2000);
}
BENCHMARK(BM_WarpAt)->Unit(benchmark::kMillisecond);

// Samples every 0.5 pt along the smooth ring (about 6,000 on its 3,000 pt).
void BM_Samples(benchmark::State& state) {
  const qv::BezPath ring = smooth_ring(1000);
  std::size_t n = 0;
  for (auto _ : state) {
    const auto s = qv::stroke_style::samples(ring, 0.5);
    n = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.counters["samples"] = double(n);
}
BENCHMARK(BM_Samples)->Unit(benchmark::kMillisecond);

// Time bounds of inputs that used to run without end or exhaust memory (the new code only: the old
// never returns from the first and needs gigabytes for the others).
// A step below the spacing of doubles on a curve with no tangent where the positions fall.
void BM_SamplesNoTangentTinyStep(benchmark::State& state) {
  qv::BezPath flat;
  flat.move_to({0, 0});
  flat.cubic_to({0, 0}, {0, 0}, {100, 0});
  for (auto _ : state) benchmark::DoNotOptimize(qv::stroke_style::samples(flat, 1e-300));
}
BENCHMARK(BM_SamplesNoTangentTinyStep)->Unit(benchmark::kMillisecond);

// Hashed on a 4.5e6 pt line and wavy on a 6e5 pt line (2.95 GB and 2.6 GB before the element cap).
void BM_PatternOnVeryLongLine(benchmark::State& state) {
  const bool hashed = state.range(0) == 0;
  qv::BezPath line;
  line.move_to({0, 0});
  line.line_to({hashed ? 4.5e6 : 6e5, 0});
  std::size_t n = 0;
  for (auto _ : state) {
    const auto out = hashed ? qv::stroke_style::hashed(line, 0.5, kTolerance) : qv::stroke_style::wavy(line, 0.5, kTolerance);
    n = out.size();
    benchmark::DoNotOptimize(out.elements.data());
  }
  state.counters["elements"] = double(n);
  state.SetLabel(hashed ? "hashed 4.5e6 pt" : "wavy 6e5 pt");
}
BENCHMARK(BM_PatternOnVeryLongLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
