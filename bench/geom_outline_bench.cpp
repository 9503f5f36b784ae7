// Outline-making operations: Boolean combination, freehand fitting and raster tracing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geom/detail/boolean.hpp"
#include "geom/freehand.hpp"
#include "geom/pathfinder.hpp"
#include "geom/trace.hpp"

namespace {

// A closed wavy ring of `segments` smooth cubic segments about (cx, cy).
qv::PathData ring(std::size_t segments, double cx, double cy, double radius) {
  qv::SubPath sp;
  sp.closed = true;
  const double step = 6.283185307179586 / double(segments);
  for (std::size_t i = 0; i < segments; ++i) {
    const double a = double(i) * step;
    const double r = radius + 0.05 * radius * std::sin(a * 13);
    const qv::Point p{cx + r * std::cos(a), cy + r * std::sin(a)};
    const qv::Vec2 tangent{-std::sin(a) * r * step / 3, std::cos(a) * r * step / 3};
    sp.anchors.push_back(qv::Anchor::with_handles(p, p - tangent, p + tangent));
  }
  return qv::PathData{{sp}};
}

// Two overlapping 200-segment rings, in general position: the intersection graph does the work and
// its answer is checked.
void BM_PathfinderTwoRings(benchmark::State& state) {
  const std::vector<qv::PathData> paths{ring(200, 400, 400, 300), ring(200, 600, 450, 280)};
  const auto op = qv::pathfinder::Op(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(qv::pathfinder::combine(op, paths));
  state.SetLabel(std::string(qv::pathfinder::op_name(op)));
}
BENCHMARK(BM_PathfinderTwoRings)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The same union by the polygon method alone, which takes over on degenerate input.
void BM_PathfinderPolygonMethod(benchmark::State& state) {
  const auto a = qv::pathfinder::to_shape(ring(200, 400, 400, 300));
  const auto b = qv::pathfinder::to_shape(ring(200, 600, 450, 280));
  for (auto _ : state) benchmark::DoNotOptimize(qv::detail::polygon_boolean(qv::detail::BoolOp::Union, a, b));
}
BENCHMARK(BM_PathfinderPolygonMethod)->Unit(benchmark::kMillisecond);

// A pencil stroke of 10,000 samples: a slow wave with hand jitter.
void BM_FreehandFit(benchmark::State& state) {
  std::mt19937 rng(3);
  std::normal_distribution<double> jitter(0, 0.3);
  std::vector<qv::Point> pts;
  for (int i = 0; i < 10000; ++i) {
    const double t = i * 0.1;
    pts.push_back({t + jitter(rng), 200 + 80 * std::sin(t / 40) + jitter(rng)});
  }
  for (auto _ : state) benchmark::DoNotOptimize(qv::freehand::fit(pts, false, 1.0));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_FreehandFit)->Unit(benchmark::kMicrosecond);

// A 2048 × 2048 mask like a photo's subject: a large blob with a wavy edge, holes, and scattered
// specks that the minimum area of 4 pixels removes.
std::vector<std::uint8_t> photo_mask(std::int64_t n) {
  std::vector<std::uint8_t> m(std::size_t(n * n), 0);
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::int64_t> pos(0, n - 1);
  const double c = double(n) / 2;
  for (std::int64_t y = 0; y < n; ++y) {
    for (std::int64_t x = 0; x < n; ++x) {
      const double dx = double(x) - c, dy = double(y) - c;
      const double r = std::hypot(dx, dy), a = std::atan2(dy, dx);
      bool in = r < c * (0.75 + 0.08 * std::sin(7 * a) + 0.02 * std::sin(41 * a));
      for (int k = 0; k < 6; ++k) {
        const double hx = c + c * 0.4 * std::cos(k), hy = c + c * 0.4 * std::sin(k);
        if (std::hypot(double(x) - hx, double(y) - hy) < c * 0.08) in = false;
      }
      m[std::size_t(y * n + x)] = in ? 255 : 0;
    }
  }
  for (int i = 0; i < 5000; ++i) m[std::size_t(pos(rng) * n + pos(rng))] ^= 255;
  return m;
}

void BM_Trace2048(benchmark::State& state) {
  constexpr std::int64_t n = 2048;
  const std::vector<std::uint8_t> mask = photo_mask(n);
  std::size_t outlines = 0;
  for (auto _ : state) {
    const auto got = qv::trace::trace(mask, n, n, 1.0, 4.0);
    outlines = got.size();
    benchmark::DoNotOptimize(got);
  }
  state.counters["outlines"] = double(outlines);
}
BENCHMARK(BM_Trace2048)->Unit(benchmark::kMillisecond);

}  // namespace
