// The resolved paragraph and character properties as the JSON values commands return ("type.
// selectionAttrs") and take back ("style.paragraph.create" from the selection): building the value,
// reading it, and the whole round trip. Target: each well under 100 µs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"

namespace {

using qv::attrs::CharProps;
using qv::attrs::ParaProps;

// A formatted body paragraph: tab stops, a nested style, a rule, a list and a kinsoku set.
ParaProps body_paragraph() {
  ParaProps p;
  p.align = qv::attrs::Align::leftJustified;
  p.first_line_indent = 12;
  p.space_after = 6;
  p.tabs = {{36, qv::attrs::TabAlign::left, "", ""}, {144, qv::attrs::TabAlign::char_, ".", ","}};
  p.nested_styles = {{"Run-in", false, 1, qv::attrs::NestedUntil::any_of(".:")}};
  p.rule_above.on = true;
  p.rule_above.tint = 0.3f;
  p.list_type = qv::attrs::ListType::numbers;
  p.start_at = 3;
  p.kinsoku = qv::attrs::Kinsoku{"Hard", "\u3001\u3002", "\u300c", "\u2014", "\u3001"};
  return p;
}

CharProps body_text() {
  CharProps c;
  c.font_family = "Source Sans 3";
  c.font_style = "Semibold Italic";
  c.size = 10.5;
  c.leading = qv::attrs::Leading::points(13);
  c.fill_tint = 0.8f;
  c.otf_features = {"onum", "ss02"};
  c.underline_offset = 1.5;
  return c;
}

template <typename Props>
void to_value(benchmark::State& state, const Props& p) {
  for (auto _ : state) {
    qv::json::Value v = p.serialize();
    benchmark::DoNotOptimize(v);
  }
}

template <typename Props>
void from_value(benchmark::State& state, const Props& p) {
  const qv::json::Value v = p.serialize();
  for (auto _ : state) {
    auto back = Props::deserialize(v);
    benchmark::DoNotOptimize(back);
  }
}

template <typename Props>
void round_trip(benchmark::State& state, const Props& p) {
  for (auto _ : state) {
    auto back = Props::deserialize(p.serialize());
    benchmark::DoNotOptimize(back);
  }
}

void BM_ParaPropsToValue(benchmark::State& state) { to_value(state, body_paragraph()); }
void BM_ParaPropsFromValue(benchmark::State& state) { from_value(state, body_paragraph()); }
void BM_ParaPropsRoundTrip(benchmark::State& state) { round_trip(state, body_paragraph()); }
void BM_CharPropsToValue(benchmark::State& state) { to_value(state, body_text()); }
void BM_CharPropsFromValue(benchmark::State& state) { from_value(state, body_text()); }
void BM_CharPropsRoundTrip(benchmark::State& state) { round_trip(state, body_text()); }

// For scale: the same value written as compact text, as a control client receives it.
void BM_ParaPropsValueToText(benchmark::State& state) {
  const qv::json::Value v = body_paragraph().serialize();
  for (auto _ : state) {
    auto text = qv::json::to_compact(v);
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(BM_ParaPropsToValue);
BENCHMARK(BM_ParaPropsFromValue);
BENCHMARK(BM_ParaPropsRoundTrip);
BENCHMARK(BM_CharPropsToValue);
BENCHMARK(BM_CharPropsFromValue);
BENCHMARK(BM_CharPropsRoundTrip);
BENCHMARK(BM_ParaPropsValueToText);

}  // namespace
