#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_paths.hpp"
#include "geom/bezier.hpp"
#include "geom/path.hpp"
#include "geom/units.hpp"

namespace {

// The query at the centre is about equally far from every segment, so none can be skipped: the worst
// case. The one beside the outline is the usual click near an edge.
void BM_PathNearest(benchmark::State& state) {
  const qv::PathData path = qv::bench::wavy_ring(1000);
  const qv::Point q = state.range(0) == 0 ? qv::Point{500, 500} : qv::Point{915, 510};
  for (auto _ : state) benchmark::DoNotOptimize(path.nearest(q));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 1000);
  state.SetLabel(state.range(0) == 0 ? "centre (worst case)" : "beside the outline");
}
BENCHMARK(BM_PathNearest)->Arg(0)->Arg(1);

void BM_PathBounds(benchmark::State& state) {
  const qv::PathData path = qv::bench::wavy_ring(1000);
  for (auto _ : state) benchmark::DoNotOptimize(path.bounds());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_PathBounds);

// Format a length in every unit and parse the text back, as a measure field does on each edit.
void BM_UnitsRoundTrip(benchmark::State& state) {
  const double lengths[] = {0, 12.5, 42, 100.25, 612, 792, -17.3, 1234.5678};
  for (auto _ : state) {
    double sum = 0;
    for (std::size_t u = 0; u < 11; ++u)
      for (double pts : lengths) {
        const std::string text = qv::units::format_measure_prec(qv::Unit(u), 3, pts);
        sum += qv::units::parse_measure_rel(text, qv::Unit::points, {}).value_or(0);
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 11 * 8);
}
BENCHMARK(BM_UnitsRoundTrip);

void BM_UnitsParseExpression(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qv::units::parse_measure_rel("1in + 6pt - 3p6*2", qv::Unit::points, {}));
}
BENCHMARK(BM_UnitsParseExpression);

// Exact boxes of cubics: Arg 0 with both handles inside the end points' box (the usual short handles),
// Arg 1 with handles reaching outside it (extrema to find).
void BM_CubicBounds(benchmark::State& state) {
  std::vector<qv::CubicBez> curves;
  for (int i = 0; i < 1024; ++i) {
    const double x = i * 0.7, y = (i % 13) * 1.3;
    curves.push_back(state.range(0) == 0 ? qv::CubicBez{{x, y}, {x + 3, y + 1}, {x + 6, y + 3}, {x + 9, y + 4}}
                                         : qv::CubicBez{{x, y}, {x + 3, y - 5}, {x + 6, y + 9}, {x + 9, y + 4}});
  }
  for (auto _ : state)
    for (const auto& c : curves) benchmark::DoNotOptimize(c.bounds());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(curves.size()));
}
BENCHMARK(BM_CubicBounds)->Arg(0)->Arg(1);

}  // namespace
