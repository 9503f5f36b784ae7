// The records of data merge and of the index in bulk: a data source of 10,000 rows by 20 fields and a
// story's worth of 10,000 index references (topic paths of one to three levels, sort texts on every
// third, each kind of page reference), written as the file's pretty text and read back from it
// (parsed and mapped, what opening a document does with them).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "doc/data_merge.hpp"
#include "doc/shared.hpp"
#include "doc/story/marks.hpp"
#include "format/data_merge.hpp"
#include "format/ids.hpp"
#include "format/references.hpp"

namespace qv {
namespace {

// Two inputs are built on first use and kept in function-local statics, so building them falls
// before a timed loop and not inside it. The write benchmarks serialise an input with a new writer
// on every pass. The read benchmarks serialise it once through bench_refs_text, keep that text,
// and parse and map it on every pass. The inputs depend only on constants and loop indices, so
// every run handles the same records.
constexpr std::size_t kRows = 10'000;
constexpr std::size_t kFields = 20;
constexpr std::size_t kIndexRefs = 10'000;

const DataMerge& bench_merge() {
  static const DataMerge merge = [] {
    DataMerge m;
    DataSource s;
    s.id = 12;
    s.path = "/home/user/Mailing/addresses 2024.csv";
    s.relative_path = "Mailing/addresses 2024.csv";
    s.name = "addresses 2024.csv";
    s.fingerprint = Fingerprint{1'843'200, 1'718'000'000};
    for (std::size_t f = 0; f < kFields; ++f) {
      // Field 3 is the image column. The same test on f gives it a path when the rows are filled,
      // so the two must change together.
      s.fields.push_back({"Field " + std::to_string(f), f == 3 ? DataFieldKind::image : DataFieldKind::text});
    }
    s.rows.reserve(kRows);
    for (std::size_t r = 0; r < kRows; ++r) {
      std::vector<std::string>& row = s.rows.emplace_back();
      for (std::size_t f = 0; f < kFields; ++f) {
        // The quotes need escaping in JSON, and ë and ß take two bytes each in UTF-8. Row 7, field
        // 4 gives Zoë "7" Straße 4.
        row.push_back(f == 3 ? "photos/p" + std::to_string(r) + ".jpg"
                             : "Zoë \"" + std::to_string(r) + "\" Straße " + std::to_string(f));
      }
    }
    m.sources.push_back(std::move(s));
    return m;
  }();
  return merge;
}

const std::vector<Shared<IndexRef>>& bench_index_refs() {
  static const std::vector<Shared<IndexRef>> refs = [] {
    std::vector<Shared<IndexRef>> out;
    out.reserve(kIndexRefs);
    for (std::size_t i = 0; i < kIndexRefs; ++i) {
      IndexRef ref;
      ref.topics.push_back("Topic " + std::to_string(i % 700));
      if (i % 2) ref.topics.push_back("Subtopic " + std::to_string(i % 31));
      // The levels follow from i: 2 gives one topic, 1 gives two, 5 gives three, and 10 gives two,
      // with the Ünterthema directly under the Topic.
      if (i % 5 == 0) ref.topics.push_back("Ünterthema " + std::to_string(i % 7));
      // One sort text however many topics there are: 15 has three topics and one sort text.
      // Multiples of 3 land on cases 0 and 3 below, so the other kinds get none.
      if (i % 3 == 0) ref.sort = {"topic " + std::to_string(i % 700)};
      switch (i % 6) {
        case 0: ref.range = IndexRange::CurrentPage{}; break;
        case 1: ref.range = IndexRange::ToEndOfStory{}; break;
        // Here i is 2 more than a multiple of 6, so i % 9 gives 2, 8 or 5 and the count is never
        // zero.
        case 2: ref.range = IndexRange::NextParagraphs{static_cast<std::uint32_t>(i % 9)}; break;
        case 3: ref.range = IndexRange::SuppressPageRange{}; break;
        case 4: ref.range = IndexRange::See{"Topic " + std::to_string((i + 1) % 700)}; break;
        default: ref.range = IndexRange::SeeAlso{"Topic " + std::to_string((i + 2) % 700)}; break;
      }
      out.push_back(share(std::move(ref)));
    }
    return out;
  }();
  return refs;
}

template <typename T>
std::string bench_refs_text(const T& value) {
  json::Writer w;
  json::write(w, value);
  return *std::move(w).finish();
}

template <typename T>
void bench_refs_write(benchmark::State& state, const T& value) {
  std::size_t written = 0;
  for (auto _ : state) {
    // finish() is called on the writer as an rvalue, so each pass makes its own, and its setup
    // counts in the time.
    json::Writer w;
    json::write(w, value);
    auto text = std::move(w).finish();
    written = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
  state.counters["MB"] = static_cast<double>(written) / 1e6;
}

template <typename T>
void bench_refs_read(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto back = json::from_text<T>(text);
    if (!back) state.SkipWithError("the text does not read back");
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DataSourceWrite(benchmark::State& state) { bench_refs_write(state, bench_merge()); }
BENCHMARK(BM_DataSourceWrite)->Unit(benchmark::kMillisecond);

void BM_DataSourceRead(benchmark::State& state) {
  // Google Benchmark may call this function several times while it settles the iteration count;
  // the static saves writing the text again on each call.
  static const std::string text = bench_refs_text(bench_merge());
  bench_refs_read<DataMerge>(state, text);
}
BENCHMARK(BM_DataSourceRead)->Unit(benchmark::kMillisecond);

void BM_IndexRefsWrite(benchmark::State& state) { bench_refs_write(state, bench_index_refs()); }
BENCHMARK(BM_IndexRefsWrite)->Unit(benchmark::kMillisecond);

void BM_IndexRefsRead(benchmark::State& state) {
  static const std::string text = bench_refs_text(bench_index_refs());
  bench_refs_read<std::vector<Shared<IndexRef>>>(state, text);
}
BENCHMARK(BM_IndexRefsRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
