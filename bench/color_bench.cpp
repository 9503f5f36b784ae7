#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "color/cms.hpp"
#include "color/color.hpp"
#include "color/detail/cms_state.hpp"
#include "color/lab.hpp"
#include "color/output_profile.hpp"
#include "color/press_model.hpp"
#include "color/tests/icc_fixtures.hpp"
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

void clear_proof_cache() {
  auto& cache = qv::cms::detail::proof_cache();
  std::lock_guard lock(cache.mutex);
  cache.entries.clear();
}

qv::cms::ProofSetup proof_setup(qv::cms::ProofTarget target, qv::cms::Intent intent) {
  return {std::move(target), intent, false, std::nullopt};
}

// Building one proof table (4913 proofs) with an empty cache each time. Arguments: 0 the press model
// relative, 1 the press model perceptual (gamut boundary built beforehand), 2 ghostscript's
// ps_cmyk.icc through Little CMS, 3 protanopia.
void BM_ProofLutBuild(benchmark::State& state) {
  using qv::cms::Intent;
  using qv::cms::ProofTarget;
  const auto which = state.range(0);
  const char* cmyk = "Vantrel Design Generic CMYK (SWOP-like)";
  if (which == 2) {
    std::ifstream in("/usr/share/color/icc/ghostscript/ps_cmyk.icc", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!qv::cms::register_icc(bytes, "Bench press")) std::abort();
    cmyk = "Bench press";
  }
  install("sRGB IEC61966-2.1", cmyk);
  const auto cms = qv::cms::active();
  const auto setup = which == 3   ? proof_setup(ProofTarget::protanopia(), Intent::RelativeColorimetric)
                     : which == 1 ? proof_setup(ProofTarget::working_cmyk(), Intent::Perceptual)
                                  : proof_setup(ProofTarget::working_cmyk(), Intent::RelativeColorimetric);
  (void)qv::cms::generic()->gbd();
  for (auto _ : state) {
    clear_proof_cache();
    benchmark::DoNotOptimize(cms->proof_lut(setup));
  }
  clear_proof_cache();
  install("sRGB IEC61966-2.1", "Vantrel Design Generic CMYK (SWOP-like)");
}
BENCHMARK(BM_ProofLutBuild)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Asking for a table the cache already holds, as the renderer does for every job.
void BM_ProofLutCached(benchmark::State& state) {
  install("sRGB IEC61966-2.1", "Vantrel Design Generic CMYK (SWOP-like)");
  const auto cms = qv::cms::active();
  const auto setup = proof_setup(qv::cms::ProofTarget::working_cmyk(), qv::cms::Intent::RelativeColorimetric);
  (void)cms->proof_lut(setup);
  for (auto _ : state) benchmark::DoNotOptimize(cms->proof_lut(setup));
}
BENCHMARK(BM_ProofLutCached);

// The per-pixel lookup over a spread of colours (a 64 x 64 image's worth per iteration).
void BM_ProofLutApply(benchmark::State& state) {
  install("sRGB IEC61966-2.1", "Vantrel Design Generic CMYK (SWOP-like)");
  const auto lut = qv::cms::active()->proof_lut(
      proof_setup(qv::cms::ProofTarget::working_cmyk(), qv::cms::Intent::RelativeColorimetric));
  std::vector<qv::Rgb3> pixels;
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  for (int i = 0; i < 4096; ++i) pixels.push_back({next(), next(), next()});
  const long before = g_allocations.load();
  for (auto _ : state) {
    for (const auto& p : pixels) benchmark::DoNotOptimize(lut->apply(p));
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels.size()));
  report_allocations(state, before);
}
BENCHMARK(BM_ProofLutApply);

// Making the output profile of the press model: 6561 forward evaluations, 4913 separations, encoding.
void BM_OutputProfileBuild(benchmark::State& state) {
  const auto model = qv::cms::generic();
  const auto when = qv::cms::icc_out::DateTime::now_utc();
  for (auto _ : state) {
    auto bytes = qv::cms::icc_out::encode(qv::cms::icc_out::generic_cmyk_profile(*model, when));
    if (!bytes) std::abort();
    benchmark::DoNotOptimize(bytes->data());
  }
}
BENCHMARK(BM_OutputProfileBuild)->Unit(benchmark::kMillisecond);

// The check before the bytes are handed out: Little CMS parses them and builds transforms to and
// from sRGB through both tables.
void BM_OutputProfileReadBack(benchmark::State& state) {
  const auto& bytes = qv::cms::icc_out::generic_cmyk_icc();
  if (bytes.empty()) std::abort();
  for (auto _ : state) {
    auto parsed = qv::cms::IccProfile::from_bytes(std::nullopt, bytes);
    if (!parsed || !parsed->usable()) std::abort();
  }
}
BENCHMARK(BM_OutputProfileReadBack)->Unit(benchmark::kMillisecond);

// Time bounds of inputs that used to take seconds to days or read out of bounds (the new code only).
// The pre-scan of a 44 KB profile whose 1,000 elements all name one curve set of 1,000 curves, all
// naming one curve of 1,000 segments (Arg 0: 10^9 steps before each block was read once), and of one
// whose 4,000 curve references are distinct blocks over the same bytes (Arg 1: refused at the budget).
void BM_IccPreScanTangled(benchmark::State& state) {
  const auto cmyk = qv::test::read_file(qv::test::kGsIccDir + "ps_cmyk.icc");
  const auto bytes = qv::test::with_tag_data(
      cmyk, "A2B0", state.range(0) == 0 ? qv::test::tangled_mpet(1000, 1000, 1000, false)
                                        : qv::test::tangled_mpet(8, 4000, 2000, true));
  for (auto _ : state) benchmark::DoNotOptimize(qv::cms::IccProfile::from_bytes(std::nullopt, bytes));
  state.counters["KB"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_IccPreScanTangled)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A profile named by a 60 KB description that is not UTF-8 (an encoded surrogate at its end), read
// as Latin-1.
void BM_IccNameNotUtf8(benchmark::State& state) {
  std::string text(60000, 'a');
  text += "\xED\xA0\x80";
  text += '\0';
  const auto bytes = qv::test::with_tag_data(qv::test::read_file(qv::test::kGsIccDir + "ps_cmyk.icc"),
                                                  "desc", qv::test::desc_tag(text));
  for (auto _ : state) benchmark::DoNotOptimize(qv::cms::IccProfile::from_bytes(std::nullopt, bytes));
}
BENCHMARK(BM_IccNameNotUtf8)->Unit(benchmark::kMillisecond);

// The gamut boundary of a press whose paper is black (every paper-relative Lab NaN).
void BM_PressModelBlackPaperBoundary(benchmark::State& state) {
  qv::cms::PressParams params = qv::cms::PressParams::swop_like();
  params.primaries_lab[0] = {0, 0, 0};
  for (auto _ : state) {
    const qv::cms::GenericCmyk model(params);
    benchmark::DoNotOptimize(&model.gbd());
  }
}
BENCHMARK(BM_PressModelBlackPaperBoundary)->Unit(benchmark::kMillisecond);

}  // namespace
