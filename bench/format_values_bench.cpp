// The JSON forms of document values in bulk: 10,000 colours and 10,000 stroke types written as a
// file's text, read back from the parsed text, and made into the value trees commands return.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "format/color.hpp"
#include "format/stroke_type.hpp"

namespace qv {
namespace {

// Times three conversions over each of two generated lists: values to compact text, a parsed tree
// to values, and values to a tree. Each benchmark passes a newly built list to a template helper,
// which does any preparation before its loop, so the generating of values stays out of the time.
// Rates are reported in items, not bytes.
constexpr std::size_t kValues = 10'000;

// Every model, with components that need all their digits.
std::vector<Color> colours() {
  std::vector<Color> out;
  out.reserve(kValues);
  for (std::size_t i = 0; i < kValues; ++i) {
    // t runs from 0 to 0.9999 and doesn't reach 1, so t, 1 - t and t / 3 all stay within 0 to 1.
    const float t = static_cast<float>(i) / kValues;
    switch (i % 3) {
      case 0: out.push_back(Color::rgb(t, 1 - t, 0.1f)); break;
      case 1: out.push_back(Color::cmyk(t, 0.3f, 1, t / 3)); break;
      default: out.push_back(Color::gray(t)); break;
    }
  }
  return out;
}

// Kinds without data, dashes and stripes, and style references, in turn.
std::vector<StrokeType> stroke_types() {
  std::vector<StrokeType> out;
  out.reserve(kValues);
  for (std::size_t i = 0; i < kValues; ++i) {
    switch (i % 4) {
      // Kind 1 is replaced by 0: i = 12 gives 12 % 11 = 1 and so kind 0, while i = 16 gives kind
      // 5. The cast therefore yields 0 or 2 to 10.
      case 0: out.push_back(StrokeType::of(static_cast<StrokeType::Kind>(i % 11 == 1 ? 0 : i % 11))); break;
      // The third number varies from 0.5 to 6.5, so the patterns differ: i = 5 gives 5.5.
      case 1: out.push_back(StrokeType(StrokeType::Dashed{{12, 4, 0.5 + i % 7, 3}})); break;
      case 2: out.push_back(StrokeType(StrokeType::Stripes{{{0, 0.25}, {0.5, 0.125}, {0.75, 0.25}}})); break;
      // Here i is 3 more than a multiple of 4, so i % 20 gives just 3, 7, 11, 15 or 19: five names
      // shared by 2,500 references.
      default: out.push_back(StrokeType(StrokeType::Style{"Stroke Style " + std::to_string(i % 20)})); break;
    }
  }
  return out;
}

template <typename T>
std::string file_text(const std::vector<T>& values) {
  json::Writer w(json::Layout::compact);
  json::write(w, values);
  return std::move(w).finish().value();
}

template <typename T>
void write_text(benchmark::State& state, const std::vector<T>& values) {
  for (auto _ : state) {
    json::Writer w(json::Layout::compact);
    json::write(w, values);
    auto text = std::move(w).finish();
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

template <typename T>
void read_parsed(benchmark::State& state, const std::vector<T>& values) {
  // The text is made and parsed once, outside the loop, so the time covers mapping the tree to
  // values and not parsing.
  const json::Value parsed = json::parse(file_text(values)).value();
  for (auto _ : state) {
    auto back = json::read<std::vector<T>>(parsed);
    if (!back || back->size() != values.size()) state.SkipWithError("did not read back");
    benchmark::DoNotOptimize(back);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

template <typename T>
void make_value(benchmark::State& state, const std::vector<T>& values) {
  for (auto _ : state) {
    json::Value v = json::to_value(values);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

// The list is a temporary that lives until the helper returns, so the reference the helper takes
// stays valid through the loop.
void BM_WriteColors10k(benchmark::State& state) { write_text(state, colours()); }
void BM_ReadColors10k(benchmark::State& state) { read_parsed(state, colours()); }
void BM_ValueOfColors10k(benchmark::State& state) { make_value(state, colours()); }
void BM_WriteStrokeTypes10k(benchmark::State& state) { write_text(state, stroke_types()); }
void BM_ReadStrokeTypes10k(benchmark::State& state) { read_parsed(state, stroke_types()); }
void BM_ValueOfStrokeTypes10k(benchmark::State& state) { make_value(state, stroke_types()); }

BENCHMARK(BM_WriteColors10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadColors10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValueOfColors10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteStrokeTypes10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadStrokeTypes10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValueOfStrokeTypes10k)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv
