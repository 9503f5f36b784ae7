#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "color/cms.hpp"
#include "color/color.hpp"
#include "color/lab.hpp"
#include "color/swatch.hpp"

// Counts heap allocations so the fast paths can show they make none. (GCC cannot see that these
// replacements pair malloc with free on both sides.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> g_allocations{0};
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void report_allocations(benchmark::State& state, long before) {
  state.counters["allocs/iter"] =
      benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}

void install(const char* rgb, const char* cmyk) {
  if (!qv::cms::set_active({rgb, cmyk, qv::cms::Intent::RelativeColorimetric, true})) std::abort();
}

// Display RGB of an RGB colour while the working space is sRGB: a flag read and a copy.
void BM_ToRgbSrgb(benchmark::State& state) {
  install("sRGB IEC61966-2.1", "Vantrel Design Generic CMYK (SWOP-like)");
  qv::Color c = qv::Color::rgb(0.2f, 0.4f, 0.6f);
  const long before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(c.to_rgb());
  }
  report_allocations(state, before);
}
BENCHMARK(BM_ToRgbSrgb);

// Display RGB of a CMYK colour under uncalibrated device CMYK: the naive formula.
void BM_ToRgbDeviceCmyk(benchmark::State& state) {
  install("sRGB IEC61966-2.1", "Device CMYK (uncalibrated)");
  qv::Color c = qv::Color::cmyk(0.1f, 0.5f, 0.3f, 0.2f);
  const long before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(c.to_rgb());
  }
  report_allocations(state, before);
  install("sRGB IEC61966-2.1", "Vantrel Design Generic CMYK (SWOP-like)");
}
BENCHMARK(BM_ToRgbDeviceCmyk);

// For comparison: a CMYK colour shown through the press model (takes the active state's read lock).
void BM_ToRgbGenericCmyk(benchmark::State& state) {
  install("sRGB IEC61966-2.1", "Vantrel Design Generic CMYK (SWOP-like)");
  qv::Color c = qv::Color::cmyk(0.1f, 0.5f, 0.3f, 0.2f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(c.to_rgb());
  }
}
BENCHMARK(BM_ToRgbGenericCmyk);

// A document-sized list: the defaults, colour swatches and tints of them, 200 in all.
std::vector<qv::Swatch> two_hundred_swatches() {
  auto list = qv::swatch::default_swatches();
  for (int i = 0; list.size() < 160; ++i) {
    const float v = float(i % 20) / 20.0f;
    list.push_back({"Brand colour " + std::to_string(i), qv::SwatchValue::Color{qv::Color::cmyk(v, 1 - v, 0.3f, 0.1f)}});
  }
  for (int i = 0; list.size() < 200; ++i) {
    list.push_back({"Brand tint " + std::to_string(i),
                    qv::SwatchValue::Tint{"Brand colour " + std::to_string(i * 3), 0.5f}});
  }
  return list;
}

// Resolving names spread over the list (first, middle, last colour, a tint near the end, a miss).
void BM_SwatchResolve200(benchmark::State& state) {
  const auto list = two_hundred_swatches();
  const std::vector<std::string> names = {"[Black]", "Brand colour 70", "Brand colour 146", "Brand tint 39",
                                          "No such swatch"};
  const long before = g_allocations.load();
  for (auto _ : state) {
    for (const auto& n : names) benchmark::DoNotOptimize(qv::swatch::resolve(list, n, 0.8f));
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(names.size()));
  report_allocations(state, before);
}
BENCHMARK(BM_SwatchResolve200);

// Separation of Labs across the space into the press model (solver, black generation, ink limit).
void BM_Separate(benchmark::State& state) {
  const auto model = qv::cms::generic();
  std::vector<qv::cms::Lab> labs;
  for (float l = 10; l <= 90; l += 20) {
    for (float a = -60; a <= 60; a += 40) {
      for (float b = -60; b <= 60; b += 40) labs.push_back({l, a, b});
    }
  }
  const long before = g_allocations.load();
  for (auto _ : state) {
    for (const auto& lab : labs) benchmark::DoNotOptimize(model->separate(lab));
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(labs.size()));
  report_allocations(state, before);
}
BENCHMARK(BM_Separate);

// An sRGB colour to press CMYK as the renderer asks for it: Lab, perceptual gamut mapping, separation.
void BM_SrgbToGenericCmykPerceptual(benchmark::State& state) {
  install("sRGB IEC61966-2.1", "Vantrel Design Generic CMYK (SWOP-like)");
  qv::Color c = qv::Color::rgb(0.1f, 0.6f, 0.9f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(c.to_cmyk_managed(qv::cms::Intent::Perceptual));
  }
}
BENCHMARK(BM_SrgbToGenericCmykPerceptual);

}  // namespace
