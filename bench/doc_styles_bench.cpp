// Style resolution, which composition runs for every paragraph and every run each time a story is
// laid out. Aims: resolve_para under 3 µs, resolve_char under 1 µs.
#include <benchmark/benchmark.h>

#include <span>
#include <string>

#include "doc/attrs/styles.hpp"
#include "doc/detail/style_chain.hpp"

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

// A large style set (range(0) paragraph styles) whose last style ends a 32-deep basedOn chain that
// starts at the front of the list: each chain step finds a style by name.
Styles deep_chain_styles(int count) {
  Styles s;
  for (int i = 0; i < count; ++i) {
    ParagraphStyle p;
    p.name = "Style " + std::to_string(i);
    const int from_end = count - 1 - i;
    if (from_end < 31 && i > 0) p.based_on = from_end == 30 ? "Style 0" : "Style " + std::to_string(i - 1);
    p.para.edit().left_indent = i;
    p.chars.edit().size = 8 + i % 7;
    s.paragraph.push_back(std::move(p));
  }
  return s;
}

void BM_ResolveParaDeepChain(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Styles s = deep_chain_styles(count);
  const std::string last = "Style " + std::to_string(count - 1);
  const qv::attrs::ParaAttrs para = paragraph_overrides();
  const qv::attrs::CharAttrs chars = run_overrides();
  for (auto _ : state) {
    auto r = s.resolve_para(last, para, chars);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ResolveParaDeepChain)->Arg(50)->Arg(20000);

// Every attribute of a sparse set looked at in turn, as applying a set did before sets noted which
// attributes they hold.
template <typename Props, typename Fields>
void apply_every_field(Props& props, const Fields& over) {
  Fields::for_each_attr([&](auto a) {
    using A = decltype(a);
    if (const auto& v = over.*A::sparse) props.*A::resolved = *v;
  });
}

// The same resolution with every chain step scanning the list and every set applied field by field,
// as it was before the name index and the held attributes: the figure to set the one above against,
// and a check that both give the same result.
void BM_ResolveParaDeepChainByScan(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Styles s = deep_chain_styles(count);
  const std::string last = "Style " + std::to_string(count - 1);
  const qv::attrs::ParaAttrs para = paragraph_overrides();
  const qv::attrs::CharAttrs chars = run_overrides();
  const auto by_scan = [&] {
    qv::styles::ResolvedPara out;
    for (const ParagraphStyle* p : qv::styles::detail::chain_of(std::span<const ParagraphStyle>(s.paragraph), last)) {
      apply_every_field(out.para, *p->para);
      apply_every_field(out.chars, *p->chars);
    }
    apply_every_field(out.para, *para);
    apply_every_field(out.chars, *chars);
    return out;
  };
  if (!(by_scan() == s.resolve_para(last, para, chars))) state.SkipWithError("the index and the scan differ");
  for (auto _ : state) {
    auto r = by_scan();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ResolveParaDeepChainByScan)->Arg(50)->Arg(20000);

}  // namespace
