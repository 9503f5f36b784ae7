#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "doc/attrs/char.hpp"
#include "doc/attrs/language.hpp"

// Counts heap allocations so the operations that must not allocate can show they make none. (GCC
// cannot see that these replacements pair malloc with free on both sides.)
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

using qv::attrs::CharAttrs;
using qv::attrs::CharProps;

void report_allocations(benchmark::State& state, long before) {
  state.counters["allocs/iter"] =
      benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}

// A run's overrides as a styled document holds them: a font, a size, a colour, a feature list, an
// automatic underline offset.
CharAttrs typical_overrides() {
  CharAttrs a;
  auto& f = a.edit();
  f.font_family = "Source Sans 3";
  f.font_style = "Semibold Italic";
  f.size = 10.5;
  f.tracking = 20;
  f.fill = "Accent Blue";
  f.fill_tint = 0.8f;
  f.underline = true;
  f.underline_offset = std::optional<double>();
  f.otf_features = std::vector<std::string>{"onum", "ss02"};
  f.language = "German: 2006 Reform";
  return a;
}

// Two equal sets that do not share storage: equality walks all 61 attributes.
void BM_CharAttrsEquality(benchmark::State& state) {
  const CharAttrs a = typical_overrides();
  const CharAttrs b = typical_overrides();
  const long before = g_allocations.load();
  for (auto _ : state) {
    bool eq = a == b;
    benchmark::DoNotOptimize(eq);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_CharAttrsEquality);

void BM_CharAttrsCount(benchmark::State& state) {
  const CharAttrs a = typical_overrides();
  const long before = g_allocations.load();
  for (auto _ : state) {
    std::size_t n = a.count();
    benchmark::DoNotOptimize(n);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_CharAttrsCount);

// Resolving a run: the defaults, then the run's overrides laid over them, into the record the caller
// keeps from run to run (as composition does), so texts and lists reuse the room they already have.
void BM_ResolveCharAgainstDefaults(benchmark::State& state) {
  const CharProps defaults;
  const CharAttrs over = typical_overrides();
  CharProps resolved;
  resolved = defaults;
  resolved.apply(over);  // first use sizes the record's texts and lists
  const long before = g_allocations.load();
  for (auto _ : state) {
    resolved = defaults;
    resolved.apply(over);
    benchmark::DoNotOptimize(resolved);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_ResolveCharAgainstDefaults);

// The same into a new record each time: texts longer than the in-place buffer and lists are copied.
void BM_ResolveCharIntoNewRecord(benchmark::State& state) {
  const CharProps defaults;
  const CharAttrs over = typical_overrides();
  const long before = g_allocations.load();
  for (auto _ : state) {
    CharProps resolved = defaults;
    resolved.apply(over);
    benchmark::DoNotOptimize(resolved);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_ResolveCharIntoNewRecord);

void BM_LanguageTagInterned(benchmark::State& state) {
  benchmark::DoNotOptimize(qv::attrs::language_tag("en-us"));
  for (auto _ : state) {
    auto tag = qv::attrs::language_tag("en-us");
    benchmark::DoNotOptimize(tag);
  }
}
BENCHMARK(BM_LanguageTagInterned);

void BM_LanguageTagName(benchmark::State& state) {
  for (auto _ : state) {
    auto tag = qv::attrs::language_tag("English: USA");
    benchmark::DoNotOptimize(tag);
  }
}
BENCHMARK(BM_LanguageTagName);

}  // namespace
