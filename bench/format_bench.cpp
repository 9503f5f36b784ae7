// The page records of the native file: 5,000 pages (with margins, columns, guides and a transition)
// read from their text and written back, beside the JSON toolkit's own figures for the same text, so
// the records' share of the time shows on a loaded machine.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "format/pages.hpp"

namespace {

const std::vector<qv::Page>& pages() {
  static const std::vector<qv::Page> all = [] {
    std::vector<qv::Page> out;
    for (std::uint64_t i = 0; i < 5000; ++i) {
      qv::Page p;
      p.id = qv::PageId{i + 10};
      p.width = 612;
      p.height = 792;
      p.x = (i % 2) * 612.0;
      p.margins = {36, 36, 54, 36.5};
      p.columns = {2, 12, std::nullopt};
      p.parent = qv::SpreadId{3};
      p.side = i % 2 ? qv::PageSide::right : qv::PageSide::left;
      if (i % 5 == 0) p.overridden = {qv::ItemId{100 + i}, qv::ItemId{200 + i}};
      p.guides = {qv::Guide{qv::Orientation::horizontal, 100.25 + static_cast<double>(i % 7), false, false,
                            std::nullopt, false},
                  qv::Guide{qv::Orientation::vertical, 306, true, true, qv::LayerId{1}, false}};
      if (i % 10 == 0) p.transition = qv::PageTransition{qv::TransitionKind::fade, 1.5, false};
      out.push_back(p);
    }
    return out;
  }();
  return all;
}

const std::string& pages_text() {
  static const std::string text = [] {
    qv::json::Writer w(qv::json::Layout::pretty);
    qv::json::write(w, pages());
    return *std::move(w).finish();
  }();
  return text;
}

void BM_PageRecordsRead(benchmark::State& state) {
  const std::string& text = pages_text();
  for (auto _ : state) benchmark::DoNotOptimize(qv::json::from_text<std::vector<qv::Page>>(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_PageRecordsRead)->Unit(benchmark::kMillisecond);

// Parsing alone: what reading the records adds to it is the rest of the figure above.
void BM_PageRecordsParseOnly(benchmark::State& state) {
  const std::string& text = pages_text();
  for (auto _ : state) benchmark::DoNotOptimize(qv::json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PageRecordsParseOnly)->Unit(benchmark::kMillisecond);

void BM_PageRecordsWrite(benchmark::State& state) {
  pages();
  std::size_t written = 0;
  for (auto _ : state) {
    qv::json::Writer w(qv::json::Layout::pretty);
    qv::json::write(w, pages());
    auto text = std::move(w).finish();
    written = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(BM_PageRecordsWrite)->Unit(benchmark::kMillisecond);

// The same text written from its parsed tree: the writer's own pace.
void BM_PageRecordsWriteTree(benchmark::State& state) {
  const qv::json::Value tree = *qv::json::parse(pages_text());
  for (auto _ : state) benchmark::DoNotOptimize(qv::json::to_pretty(tree));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pages_text().size()));
}
BENCHMARK(BM_PageRecordsWriteTree)->Unit(benchmark::kMillisecond);

}  // namespace
