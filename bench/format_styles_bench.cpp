// The style set and swatch list of a large document: 1,000 paragraph styles and 1,000 character
// styles of ten attributes each (basedOn chains, next styles, shortcuts and export tags on some), with
// the object, cell and table styles of a new document, and 2,000 swatches (process and spot colours in
// the three models, tints and gradients), written as the file's pretty text and read back from it. The
// targets: written under 5 ms, read (parsed and mapped) under 10 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"
#include "format/styles.hpp"
#include "format/swatch.hpp"

namespace qv {
namespace {

struct BenchStylesFile {
  styles::Styles styles;
  std::vector<Swatch> swatches;
  bool operator==(const BenchStylesFile&) const = default;
};

constexpr auto bench_styles_file_record = json::record<BenchStylesFile>(
    "BenchStylesFile", json::required_field<&BenchStylesFile::styles>("styles"),
    json::required_field<&BenchStylesFile::swatches>("swatches"));

}  // namespace
}  // namespace qv

template <>
struct qv::json::Codec<qv::BenchStylesFile> : qv::json::RecordCodec<qv::bench_styles_file_record> {};

namespace qv {
namespace {

constexpr std::size_t kBenchStyles = 1'000;
constexpr std::size_t kBenchSwatches = 2'000;

// Five character attributes of style i.
void bench_styles_chars(attrs::CharAttrs& chars, std::size_t i) {
  auto& c = chars.edit();
  c.font_family = i % 2 ? "Source Serif 4" : "Source Sans 3";
  c.font_style = i % 3 ? "Regular" : "Bold Italic";
  c.size = 8 + static_cast<double>(i % 40) / 4;
  c.tracking = static_cast<double>(i % 50) - 25;
  c.fill_tint = static_cast<float>(i % 100) / 100;
}

const BenchStylesFile& bench_styles_file() {
  static const BenchStylesFile file = [] {
    BenchStylesFile f;
    for (std::size_t i = 0; i < kBenchStyles; ++i) {
      styles::ParagraphStyle p;
      p.name = "Group " + std::to_string(i / 50) + "/Paragraph " + std::to_string(i);
      if (i % 10) p.based_on = "Group " + std::to_string(i / 50) + "/Paragraph " + std::to_string(i - 1);
      if (i % 4 == 0) p.next_style = "[Basic Paragraph]";
      if (i % 25 == 0) p.shortcut = "Ctrl+Alt+" + std::to_string(i % 10);
      auto& para = p.para.edit();
      para.left_indent = static_cast<double>(i % 7) * 3;
      para.right_indent = static_cast<double>(i % 5) * 1.5;
      para.first_line_indent = static_cast<double>(i % 3) * 9;
      para.space_before = static_cast<double>(i % 11) / 2;
      para.space_after = static_cast<double>(i % 13) / 4;
      bench_styles_chars(p.chars, i);
      f.styles.paragraph.push_back(std::move(p));

      styles::CharacterStyle c;
      c.name = "Character " + std::to_string(i);
      if (i % 5) c.based_on = "Character " + std::to_string(i - 1);
      bench_styles_chars(c.chars, i + 7);
      auto& chars = c.chars.edit();
      chars.h_scale = 0.5 + static_cast<double>(i % 100) / 100;
      chars.v_scale = 1.0 - static_cast<double>(i % 30) / 100;
      chars.baseline_shift = static_cast<double>(i % 9) - 4;
      chars.skew = static_cast<double>(i % 15);
      chars.underline = i % 2 == 0;
      f.styles.character.push_back(std::move(c));
      if (i % 20 == 0) f.styles.export_tags["p:" + f.styles.paragraph.back().name] = {"h" + std::to_string(1 + i % 6), ""};
      if (i % 30 == 0) f.styles.export_tags["c:" + f.styles.character.back().name] = {"em", "note"};
    }
    f.swatches = swatch::default_swatches();
    for (std::size_t i = f.swatches.size(); i < kBenchSwatches; ++i) {
      const float x = static_cast<float>(i % 256) / 255;
      const std::string name = "Swatch " + std::to_string(i);
      switch (i % 5) {
        case 0: f.swatches.push_back({name, SwatchValue::Color{Color::rgb(x, 1 - x, 0.5f), ColorType::Process}}); break;
        case 1: f.swatches.push_back({name, SwatchValue::Color{Color::cmyk(x, 0.2f, 1 - x, 0.1f), ColorType::Spot}}); break;
        case 2: f.swatches.push_back({name, SwatchValue::Color{Color::gray(x), ColorType::Process}}); break;
        case 3: f.swatches.push_back({name, SwatchValue::Tint{"Swatch " + std::to_string(i - 2), x}}); break;
        default: {
          Gradient g;
          g.kind = i % 2 ? GradientKind::Radial : GradientKind::Linear;
          g.stops.push_back({0, Color::cmyk(x, 0, 0, 0), 1, 0.5f});
          g.stops.push_back({1, Color::rgb(0, x, 1), x, 0.3f});
          f.swatches.push_back({name, SwatchValue::Gradient{std::move(g)}});
        }
      }
    }
    return f;
  }();
  return file;
}

const std::string& bench_styles_text() {
  static const std::string text = [] {
    json::Writer w;
    json::write(w, bench_styles_file());
    return *std::move(w).finish();
  }();
  return text;
}

// Written into the buffer of the last write, as saving does.
void BM_StylesAndSwatchesWrite(benchmark::State& state) {
  bench_styles_file();
  std::size_t written = 0;
  std::string buffer;  // handed back each time, as saving does
  for (auto _ : state) {
    json::Writer w(std::move(buffer), json::Layout::pretty);
    json::write(w, bench_styles_file());
    auto text = std::move(w).finish();
    written = text->size();
    benchmark::DoNotOptimize(text->data());
    buffer = std::move(*text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
  state.counters["MB"] = static_cast<double>(written) / 1e6;
}
BENCHMARK(BM_StylesAndSwatchesWrite)->Unit(benchmark::kMillisecond);

// Parsed and mapped: what opening a document does with them.
void BM_StylesAndSwatchesRead(benchmark::State& state) {
  const std::string& text = bench_styles_text();
  for (auto _ : state) benchmark::DoNotOptimize(json::from_text<BenchStylesFile>(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StylesAndSwatchesRead)->Unit(benchmark::kMillisecond);

// Mapping alone, from a tree parsed once.
void BM_StylesAndSwatchesMapOnly(benchmark::State& state) {
  const json::Value tree = *json::parse(bench_styles_text());
  for (auto _ : state) benchmark::DoNotOptimize(json::read<BenchStylesFile>(tree));
}
BENCHMARK(BM_StylesAndSwatchesMapOnly)->Unit(benchmark::kMillisecond);

// The records read back are the records written.
void BM_StylesAndSwatchesCheck(benchmark::State& state) {
  for (auto _ : state) {
    const auto back = json::from_text<BenchStylesFile>(bench_styles_text());
    if (!back || !(*back == bench_styles_file())) state.SkipWithError("read back differently");
  }
}
BENCHMARK(BM_StylesAndSwatchesCheck)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
