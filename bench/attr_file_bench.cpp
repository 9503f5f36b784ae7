// The attribute sets as the document file holds them: reading a million small character sets (a run's
// overrides, as the story reader takes them from each run's buffered members), and writing a 10 MB
// text of paragraph formats and runs as saving does. The tree writer of bench/json_bench writes the
// same text's parsed tree beside it in the same run, the reference the write is measured against (aim:
// 70 % of its MB/s); the read aims at a million sets a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"

namespace {

using qv::attrs::CharAttrs;
using qv::attrs::ParaAttrs;

// A run's overrides as styled text holds them: one to four attributes.
CharAttrs attr_bench_overrides(std::mt19937& rng) {
  CharAttrs a;
  auto& f = a.edit();
  switch (rng() % 6) {
    case 0: f.font_style = "Bold"; break;
    case 1: f.font_style = "Italic"; f.size = 9.5; break;
    case 2: f.fill = "Accent Blue"; f.fill_tint = 0.8f; break;
    case 3: f.kerning = qv::attrs::Kerning::manual(-20); f.tracking = 15; break;
    case 4: f.underline = true; f.underline_weight = std::optional<double>(); f.underline_offset = 1.5; break;
    default: f.position = qv::attrs::Position::superscript; f.change = qv::attrs::ChangeMark::inserted; break;
  }
  if (rng() % 4 == 0) f.language = "German: 2006 Reform";
  return a;
}

ParaAttrs attr_bench_paragraph_format(std::mt19937& rng) {
  ParaAttrs p;
  auto& f = p.edit();
  f.align = rng() % 2 ? qv::attrs::Align::leftJustified : qv::attrs::Align::left;
  f.first_line_indent = 12;
  f.space_after = 6;
  if (rng() % 3 == 0) {
    f.tabs = std::vector<qv::attrs::TabStop>{{36, qv::attrs::TabAlign::left, "", ""},
                                             {144, qv::attrs::TabAlign::char_, ".", ","}};
  }
  if (rng() % 5 == 0) {
    qv::attrs::Rule r;
    r.on = true;
    r.tint = 0.3f;
    f.rule_above = r;
  }
  if (rng() % 7 == 0) f.start_at = std::optional<std::uint32_t>();
  return p;
}

struct AttrBenchStory {
  std::vector<ParaAttrs> para;
  std::vector<CharAttrs> chars;
  std::vector<CharAttrs> runs;  // six a paragraph
};

// About 10 MB of text.
const AttrBenchStory& attr_bench_story() {
  static const AttrBenchStory model = [] {
    std::mt19937 rng(43);
    AttrBenchStory m;
    for (int i = 0; i < 9000; ++i) {
      m.para.push_back(attr_bench_paragraph_format(rng));
      CharAttrs c;
      c.edit().font_family = "Source Serif 4";
      c.edit().size = 10.5;
      m.chars.push_back(c);
      for (int r = 0; r < 6; ++r) m.runs.push_back(attr_bench_overrides(rng));
    }
    return m;
  }();
  return model;
}

void attr_bench_write_story(qv::json::Writer& w, const AttrBenchStory& m) {
  w.begin_object();
  w.key("stories");
  w.begin_array();
  w.begin_object();
  w.key("paragraphs");
  w.begin_array();
  for (std::size_t i = 0; i < m.para.size(); ++i) {
    w.begin_object();
    w.key("para");
    qv::json::write(w, m.para[i]);
    w.key("chars");
    qv::json::write(w, m.chars[i]);
    w.end_object();
  }
  w.end_array();
  w.key("runs");
  w.begin_array();
  for (const CharAttrs& over : m.runs) {
    w.begin_object();
    w.key("len");
    w.integer(std::uint32_t{40});
    w.key("over");
    qv::json::write(w, over);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  w.end_array();
  w.end_object();
}

const std::string& attr_bench_story_text() {
  static const std::string text = [] {
    qv::json::Writer w;
    attr_bench_write_story(w, attr_bench_story());
    return *std::move(w).finish();
  }();
  return text;
}

void BM_WriteParagraphsAndRuns(benchmark::State& state) {
  const AttrBenchStory& m = attr_bench_story();
  std::string buffer;
  for (auto _ : state) {
    qv::json::Writer w(std::move(buffer), qv::json::Layout::pretty);
    attr_bench_write_story(w, m);
    buffer = *std::move(w).finish();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer.size()));
  state.counters["MB"] = static_cast<double>(buffer.size()) / 1e6;
}
BENCHMARK(BM_WriteParagraphsAndRuns)->Unit(benchmark::kMillisecond);

// The reference: the same text's tree through the tree writer, as bench/json_bench times it (the same
// bytes, members in key order).
void BM_WriteParagraphsAndRunsTreeReference(benchmark::State& state) {
  const qv::json::Value tree = *qv::json::parse(attr_bench_story_text());
  std::string buffer;
  for (auto _ : state) {
    qv::json::Writer w(std::move(buffer), qv::json::Layout::pretty);
    w.value(tree);
    buffer = *std::move(w).finish();
    benchmark::DoNotOptimize(buffer.data());
  }
  // The tree keeps each object's members in key order, so its text differs in order alone.
  if (buffer.size() != attr_bench_story_text().size()) state.SkipWithError("the tree writer wrote another text");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(BM_WriteParagraphsAndRunsTreeReference)->Unit(benchmark::kMillisecond);

// A million runs' overrides, read from the parsed tree in the buffered setting, as the story reader
// reads each run's `over`.
void BM_ReadMillionSmallCharAttrs(benchmark::State& state) {
  static const qv::json::Value runs = [] {
    std::mt19937 rng(7);
    qv::json::Writer w(qv::json::Layout::compact);
    w.begin_array();
    for (int i = 0; i < 1'000'000; ++i) qv::json::write(w, attr_bench_overrides(rng));
    w.end_array();
    return *qv::json::parse(*std::move(w).finish());
  }();
  const qv::json::Array& list = *runs.if_array();
  std::size_t set = 0;
  for (auto _ : state) {
    set = 0;
    for (const qv::json::Value& v : list) {
      auto a = qv::json::read<CharAttrs>(v, qv::json::Setting::buffered);
      set += a->count();
    }
    benchmark::DoNotOptimize(set);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(list.size()));
  state.counters["attrs/set"] = static_cast<double>(set) / static_cast<double>(list.size());
}
BENCHMARK(BM_ReadMillionSmallCharAttrs)->Unit(benchmark::kMillisecond);

}  // namespace
