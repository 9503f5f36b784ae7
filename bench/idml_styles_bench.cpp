// IDML import of colour resources and styles at 10^3 to 10^5 of their worst kinds: colours that all
// take one name (each needs a number to be told apart), unnamed gradients each entering the document
// on its reference, tints of tints named by gradient stops, and nested-style paragraph styles each
// based on a different point of one long chain (the drop-cap clean-up's walk). Time per element
// stays level as the count grows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/zip.hpp"
#include "idml_beside.hpp"

namespace {

// A designmap of `body` and one spread with a page, imported once per iteration.
void flood(benchmark::State& state, const std::string& body) {
  const std::string designmap = "<Document>" + body + "<Spread><Page/></Spread></Document>";
  qv::zip::Writer w;
  (void)w.add("designmap.xml", designmap, qv::zip::Method::deflated);
  const auto bytes = *std::move(w).finish();
  const auto peak = qv::bench::import_each_iteration(state, bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["peak_per_designmap_byte"] = peak ? double(*peak) / double(designmap.size()) : -1;
}

std::string id(const char* prefix, std::int64_t i) { return prefix + std::to_string(i); }

void BM_ColoursOfOneName(benchmark::State& state) {
  std::string body;
  for (std::int64_t i = 0; i < state.range(0); ++i)
    body += "<Color Self=\"" + id("Color/c", i) + "\" Space=\"RGB\" ColorValue=\"255 0 0\" Name=\"Red\"/>";
  flood(state, body);
}

void BM_UnnamedGradientsReferenced(benchmark::State& state) {
  std::string body, uses = "<RootCharacterStyleGroup>";
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    body += "<Gradient Self=\"" + id("Gradient/g", i) + "\" Name=\"$ID/\"><GradientStop Location=\"0\"/></Gradient>";
    uses += "<CharacterStyle Self=\"" + id("CharacterStyle/s", i) + "\" Name=\"" + id("s", i) + "\" FillColor=\"" +
            id("Gradient/g", i) + "\"/>";
  }
  flood(state, body + uses + "</RootCharacterStyleGroup>");
}

void BM_GradientStopsOfTintChains(benchmark::State& state) {
  std::string body = "<Color Self=\"Color/base\" Space=\"RGB\" ColorValue=\"255 0 0\" Name=\"Base\"/>";
  std::string gradient = "<Gradient Self=\"Gradient/g\" Name=\"G\">";
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const std::string base = i == 0 ? std::string("Color/base") : id("Tint/t", i - 1);
    body += "<Tint Self=\"" + id("Tint/t", i) + "\" BaseColor=\"" + base + "\" TintValue=\"99\" Name=\"" + id("T", i) + "\"/>";
    gradient += "<GradientStop StopColor=\"" + id("Tint/t", i) + "\" Location=\"50\"/>";
  }
  flood(state, body + gradient + "</Gradient>");
}

void BM_NestedStylesOnOneChain(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::string body = "<RootParagraphStyleGroup>";
  const std::string nested = "<AllNestedStyles type=\"list\"><ListItem type=\"record\"/></AllNestedStyles>";
  for (std::int64_t i = 0; i < n; ++i) {
    const std::string based = i + 1 < n ? "<BasedOn type=\"object\">" + id("ParagraphStyle/p", i + 1) + "</BasedOn>" : "";
    body += "<ParagraphStyle Self=\"" + id("ParagraphStyle/p", i) + "\" Name=\"" + id("p", i) + "\"><Properties>" + based +
            "</Properties></ParagraphStyle>";
    body += "<ParagraphStyle Self=\"" + id("ParagraphStyle/n", i) + "\" Name=\"" + id("n", i) +
            "\"><Properties><BasedOn type=\"object\">" + id("ParagraphStyle/p", i) + "</BasedOn>" + nested +
            "</Properties></ParagraphStyle>";
  }
  flood(state, body + "</RootParagraphStyleGroup>");
}

BENCHMARK(BM_ColoursOfOneName)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnnamedGradientsReferenced)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradientStopsOfTintChains)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedStylesOnOneChain)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond);

}  // namespace
