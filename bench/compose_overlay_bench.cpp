// Character-style overlays: nested and GREP styles over a paragraph of a megabyte, and a catastrophic
// pattern over many short paragraphs, which the match limits must keep in bounds.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "compose/overlay.hpp"

namespace {

using qv::attrs::GrepStyle;
using qv::attrs::NestedStyle;
using qv::attrs::NestedUntil;

// About a megabyte of sentences with numbers, capitals and punctuation.
std::string megabyte() {
  std::string text;
  for (std::size_t i = 0; text.size() < (std::size_t{1} << 20); ++i)
    text += "Chapter " + std::to_string(i) + " of the Book: some words, a price of $" + std::to_string(i % 97) +
            ".50 and Another Name. ";
  return text;
}

// Two nested and three GREP styles over a 1 MB paragraph (aim: under 50 ms), the pattern cache warm.
void BM_Overlays1MB(benchmark::State& state) {
  const std::string text = megabyte();
  const std::vector<NestedStyle> nested = {{"Lead", true, 3, NestedUntil{NestedUntil::Kind::words, {}}},
                                           {"Sentence", true, 1, NestedUntil{NestedUntil::Kind::sentences, {}}}};
  const std::vector<GrepStyle> grep = {{"Digits", "\\d+"}, {"Price", "(?<=\\$)[\\d.]+"}, {"Caps", "\\b\\p{Lu}\\w*"}};
  std::size_t count = 0;
  for (auto _ : state) {
    const std::vector<qv::overlay::Overlay> o = qv::overlay::overlays(text, 0, text.size(), nested, grep, 0);
    count = o.size();
    benchmark::DoNotOptimize(o.data());
  }
  state.counters["overlays"] = static_cast<double>(count);
}
BENCHMARK(BM_Overlays1MB)->Unit(benchmark::kMillisecond);

// 10,000 paragraphs of 30 "a"s, each followed by "!" so that "(a+)+$" backtracks without end until
// its limit (aim: under 2 s for all of them).
void BM_CatastrophicPattern10000Paragraphs(benchmark::State& state) {
  std::string text;
  for (int p = 0; p < 10000; ++p) text += std::string(30, 'a') + "!\n";
  const std::vector<GrepStyle> grep = {{"S", "(a+)+$"}};
  std::size_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (std::size_t at = 0; at < text.size(); at += 32) count += qv::overlay::overlays(text, at, at + 32, {}, grep, at).size();
  }
  state.counters["overlays"] = static_cast<double>(count);
}
BENCHMARK(BM_CatastrophicPattern10000Paragraphs)->Unit(benchmark::kMillisecond);

}  // namespace
