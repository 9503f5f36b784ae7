// The records of page items in bulk: 100,000 items' worth of 8-anchor paths (every other one with
// curves), fills, strokes (one in four dashed), corner options, text wraps and text frame options
// (with type on a path on one in ten), written as the file's pretty text and read back from it. The
// JSON toolkit's parse of the same text runs beside them: reading the records adds mapping to it, and
// its figure against bench/json_bench's document parse shows what the records cost on a loaded machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "format/corners.hpp"
#include "format/paint.hpp"
#include "format/path.hpp"
#include "format/text_frame.hpp"
#include "format/wrap.hpp"

namespace qv {
namespace {

// What one item holds of these records, under the item's own keys.
struct BenchItemParts {
  PathData path;
  Fill fill;
  Stroke stroke;
  CornerOptions corners;
  TextWrap wrap;
  TextFrameOptions options;
  bool operator==(const BenchItemParts&) const = default;
};

constexpr auto bench_item_parts_record = json::record<BenchItemParts>(
    "BenchItemParts", json::required_field<&BenchItemParts::path>("path"), json::field<&BenchItemParts::fill>("fill"),
    json::field<&BenchItemParts::stroke>("stroke"), json::field<&BenchItemParts::corners>("corners"),
    json::field<&BenchItemParts::wrap>("wrap"), json::field<&BenchItemParts::options>("options"));

}  // namespace
}  // namespace qv

template <>
struct qv::json::Codec<qv::BenchItemParts> : qv::json::RecordCodec<qv::bench_item_parts_record> {};

namespace qv {
namespace {

constexpr std::size_t kItems = 100'000;

const std::vector<BenchItemParts>& bench_items() {
  static const std::vector<BenchItemParts> all = [] {
    std::vector<BenchItemParts> out(kItems);
    for (std::size_t i = 0; i < kItems; ++i) {
      BenchItemParts& it = out[i];
      const double x = static_cast<double>(i % 600) + 0.25;
      const double y = static_cast<double>(i % 800) * 1.5;
      SubPath& sp = it.path.subpaths.emplace_back();
      sp.closed = true;
      for (int a = 0; a < 8; ++a) {
        const Point p{x + a * 12.5, y + (a % 3) * 7.125};
        sp.anchors.push_back(i % 2 && a % 2 ? Anchor{p, p - Point{4, 1.5}, p + Point{4, 1.5}, AnchorKind::Smooth}
                                            : Anchor::corner(p));
      }
      it.fill = Fill::with_swatch(i % 3 ? "[Paper]" : "Pantone 485 C");
      it.fill.tint = static_cast<float>(i % 100) / 100;
      it.stroke.weight = 0.5 + static_cast<double>(i % 4);
      if (i % 4 == 0) it.stroke.type = StrokeType(StrokeType::Dashed{{12, 4, 2, 4}});
      if (i % 5 == 0) it.corners.corners = {Corner{CornerShape::rounded, 6}, Corner{CornerShape::rounded, 6}, Corner{},
                                             Corner{CornerShape::bevel, 3}};
      if (i % 7 == 0) it.wrap = TextWrap{WrapMode::boundingBox, {6, 6, 6, 6}, false, WrapSide::bothSides};
      it.options.columns = static_cast<std::uint32_t>(1 + i % 3);
      it.options.inset = {4.5, 4.5, 4.5, 4.5};
      if (i % 10 == 0) it.options.path = PathType{12, 240.5, false, PathAlign::center};
    }
    return out;
  }();
  return all;
}

const std::string& bench_items_text() {
  static const std::string text = [] {
    json::Writer w;
    json::write(w, bench_items());
    return *std::move(w).finish();
  }();
  return text;
}

void BM_ItemRecordsWrite(benchmark::State& state) {
  bench_items();
  std::size_t written = 0;
  for (auto _ : state) {
    json::Writer w;
    json::write(w, bench_items());
    auto text = std::move(w).finish();
    written = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
  state.counters["MB"] = static_cast<double>(written) / 1e6;
}
BENCHMARK(BM_ItemRecordsWrite)->Unit(benchmark::kMillisecond);

// Parsed and mapped: what opening a document does with these records.
void BM_ItemRecordsRead(benchmark::State& state) {
  const std::string& text = bench_items_text();
  for (auto _ : state) benchmark::DoNotOptimize(json::from_text<std::vector<BenchItemParts>>(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ItemRecordsRead)->Unit(benchmark::kMillisecond);

// Mapping alone, from a tree parsed once.
void BM_ItemRecordsMapOnly(benchmark::State& state) {
  const json::Value tree = *json::parse(bench_items_text());
  for (auto _ : state) benchmark::DoNotOptimize(json::read<std::vector<BenchItemParts>>(tree));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench_items_text().size()));
}
BENCHMARK(BM_ItemRecordsMapOnly)->Unit(benchmark::kMillisecond);

void BM_ItemRecordsParseOnly(benchmark::State& state) {
  const std::string& text = bench_items_text();
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ItemRecordsParseOnly)->Unit(benchmark::kMillisecond);

// The records read back are the records written.
void BM_ItemRecordsCheck(benchmark::State& state) {
  for (auto _ : state) {
    const auto back = json::from_text<std::vector<BenchItemParts>>(bench_items_text());
    if (!back || *back != bench_items()) state.SkipWithError("read back differently");
  }
}
BENCHMARK(BM_ItemRecordsCheck)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
