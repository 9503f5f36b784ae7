// Style resolution, which composition runs for every paragraph and every run each time a story is
// laid out. Aims: resolve_para under 3 µs, resolve_char under 1 µs.
#include <benchmark/benchmark.h>

#include <string>

#include "doc/styles.hpp"

namespace {

using qv::styles::CharacterStyle;
using qv::styles::ParagraphStyle;
using qv::styles::Styles;

// A book's style set: 60 paragraph styles and 40 character styles after the defaults, each based on
// the one before it in groups of five (chains of up to five styles), each setting a few attributes.
// The styles looked up are the last of their lists, so every lookup scans the whole list.
Styles book_styles() {
  Styles s;
  for (int i = 0; i < 60; ++i) {
    ParagraphStyle p;
    p.name = "Paragraph style " + std::to_string(i);
    if (i % 5 != 0) p.based_on = "Paragraph style " + std::to_string(i - 1);
    auto& para = p.para.edit();
    para.space_before = 2.0 * i;
    para.left_indent = i;
    if (i % 2) para.align = qv::attrs::Align::leftJustified;
    auto& chars = p.chars.edit();
    chars.size = 9 + i % 5;
    chars.font_family = "Source Serif 4";
    chars.leading = qv::attrs::Leading::points(12 + i % 5);
    s.paragraph.push_back(std::move(p));
  }
  for (int i = 0; i < 40; ++i) {
    CharacterStyle c;
    c.name = "Character style " + std::to_string(i);
    if (i % 5 != 0) c.based_on = "Character style " + std::to_string(i - 1);
    auto& chars = c.chars.edit();
    chars.font_style = i % 2 ? "Italic" : "Bold";
    chars.fill = "Accent";
    chars.tracking = 10.0 * i;
    s.character.push_back(std::move(c));
  }
  return s;
}

qv::attrs::ParaAttrs paragraph_overrides() {
  qv::attrs::ParaAttrs a;
  a.edit().space_after = 6;
  return a;
}

qv::attrs::CharAttrs run_overrides() {
  qv::attrs::CharAttrs a;
  auto& f = a.edit();
  f.size = 10.5;
  f.underline = true;
  f.otf_features = std::vector<std::string>{"onum", "ss02"};
  return a;
}

void BM_ResolvePara(benchmark::State& state) {
  const Styles s = book_styles();
  const qv::attrs::ParaAttrs para = paragraph_overrides();
  const qv::attrs::CharAttrs chars = run_overrides();
  for (auto _ : state) {
    auto r = s.resolve_para("Paragraph style 59", para, chars);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ResolvePara);

void BM_ResolveChar(benchmark::State& state) {
  const Styles s = book_styles();
  const qv::attrs::CharProps para_chars = s.resolve_para("Paragraph style 59", {}, {}).chars;
  const qv::attrs::CharAttrs over = run_overrides();
  for (auto _ : state) {
    auto r = s.resolve_char(para_chars, "Character style 39", over);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ResolveChar);

// The plain case: a run with no character style and no overrides.
void BM_ResolveCharPlain(benchmark::State& state) {
  const Styles s = book_styles();
  const qv::attrs::CharProps para_chars = s.resolve_para("Paragraph style 59", {}, {}).chars;
  for (auto _ : state) {
    auto r = s.resolve_char(para_chars, "[None]", {});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ResolveCharPlain);

}  // namespace
