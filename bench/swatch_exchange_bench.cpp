/*
 * Times the encoding of 1,000 generated swatches to bytes in memory and the decoding of those
 * bytes. The read benchmark takes its input from the writer, so it covers only the form that
 * qv::ase::write produces. Both report swatches and bytes per second.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "color/swatch.hpp"
#include "color/swatch_exchange.hpp"

namespace {

// A large library as swatch panels of other applications export it: 1,000 colours in all three
// models, a fifth of them spot colours, with names of ordinary length and some beyond ASCII.
std::vector<qv::Swatch> thousand_swatches() {
  std::vector<qv::Swatch> list;
  for (int i = 0; i < 1000; ++i) {
    const float v = float(i % 100) / 100.0f;
    // The cycles of 3, 5 and 4 for model, type and name share no factor, so every combination
    // turns up within 60 swatches; number 15 is a CMYK spot colour with v = 0.15 and an ASCII
    // name.
    qv::Color c = i % 3 == 0   ? qv::Color::cmyk(v, 1 - v, 0.3f, 0.1f)
                  : i % 3 == 1 ? qv::Color::rgb(v, 0.5f, 1 - v)
                               : qv::Color::gray(v);
    const auto type = i % 5 == 0 ? qv::ColorType::Spot : qv::ColorType::Process;
    std::string name = (i % 4 == 0 ? "Farbe Grün " : "Brand colour ") + std::to_string(i);
    list.push_back({std::move(name), qv::SwatchValue::Color{c, type}});
  }
  return list;
}

void BM_AseWrite1000(benchmark::State& state) {
  const auto list = thousand_swatches();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto file = qv::ase::write(list);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 1000);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(BM_AseWrite1000);

void BM_AseRead1000(benchmark::State& state) {
  // Encoded once before the loop, so only the read is timed.
  const auto file = qv::ase::write(thousand_swatches());
  for (auto _ : state) {
    auto swatches = qv::ase::read(std::span<const std::uint8_t>(file));
    // The result is tested before size() reads through it; a failed or incomplete read ends the
    // process instead of giving a timing.
    if (!swatches || swatches->size() != 1000) std::abort();
    benchmark::DoNotOptimize(swatches->data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 1000);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}
BENCHMARK(BM_AseRead1000);

}  // namespace
