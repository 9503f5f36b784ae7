// The find commands through the session: on the 300-page story of the story benchmarks (6,600
// paragraphs of words from the word list, nearly each word met once or twice), "find.find" of a
// fragment that many words hold (kFrequent, not as a whole word), a "find.next" step from the middle
// of the story, "find.change" of that fragment everywhere and the undo step of that change; and on a
// story of n words that all match (the worst kind for a change), "find.find" for n from 10^3 up to
// the most matches it lists (kMaxListed, 10^4: past it the find is refused) and "find.change" for n
// from 10^3 to 10^5, which must grow linearly. The "matches" counters show what each case found.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/find/commands.hpp"
#include "engine/session.hpp"
#include "story_document.hpp"

namespace qv {
namespace {

json::Value args(std::string_view find, std::string_view change = {}, bool whole_word = true) {
  json::Object o;
  o.insert_or_assign("find", json::Value(find));
  o.insert_or_assign("change", json::Value(change));
  o.insert_or_assign("wholeWord", json::Value(whole_word));
  return json::Value(std::move(o));
}

// A fragment that about one word in 30 of the book story's holds (4,427 places): its find and
// change touch thousands of places, within the most a find lists.
constexpr std::string_view kFrequent = "tion";

// The matches a "find.find" result lists (0 for a refusal).
std::size_t listed(const EngineResult<json::Value>& r) { return r && r->if_array() ? r->if_array()->size() : 0; }

struct World {
  std::unique_ptr<Session> session = std::make_unique<Session>();
  DocPtr start;

  explicit World(Document doc) {
    session->prefs.smart_text_reflow = false;
    session->add_document(DocState(std::move(doc), std::nullopt));
    start = session->active_doc()->document;
  }
  void reset() {
    DocState& d = *session->active_doc();
    d.document = start;
    d.history = History{};
    d.selection = Selection{};
    session->find.reset();
  }
  std::size_t length() const { return start->story(StoryId{1})->text.size(); }
};

World& book() {
  static World w(bench::document(300, 6600, 0));
  return w;
}

// One story of `n` words "cat" in one paragraph.
Document cats(std::size_t n) {
  Document doc = bench::document(1, 1, 0, 1);
  std::string text;
  text.reserve(4 * n);
  for (std::size_t i = 0; i < n; ++i) text += i ? " cat" : "cat";
  doc.story_mut(StoryId{1})->replace(0, doc.story(StoryId{1})->text.size(), text);
  return doc;
}

void BM_FindBookWord(benchmark::State& state) {
  World& w = book();
  w.reset();
  std::size_t matches = 0;
  for (auto _ : state) {
    w.session->find.reset();
    matches = listed(w.session->execute("find.find", args(kFrequent, {}, false)));
  }
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_FindBookWord)->Unit(benchmark::kMillisecond);

void BM_FindNextInBook(benchmark::State& state) {
  World& w = book();
  w.reset();
  const std::uint64_t middle = w.length() / 2;
  for (auto _ : state) {
    DocState& d = *w.session->active_doc();
    d.selection = Selection{};
    d.selection.text = TextSel{StoryId{1}, middle, middle, std::nullopt, std::nullopt};
    benchmark::DoNotOptimize(w.session->execute("find.next", args("zebra")));
  }
}
BENCHMARK(BM_FindNextInBook)->Unit(benchmark::kMillisecond);

void BM_ChangeBookWord(benchmark::State& state) {
  World& w = book();
  for (auto _ : state) {
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.session->execute("find.change", args(kFrequent, "X", false)));
  }
}
BENCHMARK(BM_ChangeBookWord)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoChangeBookWord(benchmark::State& state) {
  World& w = book();
  for (auto _ : state) {
    state.PauseTiming();
    w.reset();
    if (!w.session->execute("find.change", args(kFrequent, "X", false))) {
      state.SkipWithError("the change failed");
      break;  // nothing to undo
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.session->execute("edit.undo", json::Object()));
  }
}
BENCHMARK(BM_UndoChangeBookWord)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindEveryWord(benchmark::State& state) {
  World w(cats(static_cast<std::size_t>(state.range(0))));
  std::size_t matches = 0;
  for (auto _ : state) {
    w.session->find.reset();
    matches = listed(w.session->execute("find.find", args("cat")));
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindEveryWord)
    ->DenseRange(1000, static_cast<int>(cmd::find::kMaxListed), 3000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_ChangeEveryWord(benchmark::State& state) {
  World w(cats(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.session->execute("find.change", args("cat", "dog")));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ChangeEveryWord)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Iterations(2)->Complexity();

}  // namespace
}  // namespace qv
