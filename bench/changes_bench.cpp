// Accepting and rejecting all tracked changes through the session, on one story of n words each a
// change of its own (inserted and deleted in turn, "cat dog cat dog ...", the spaces unmarked), for n
// from 10^3 to 10^5: the worst kind for a review, which must grow linearly. The "changes" counter
// shows what each case resolved.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/session.hpp"
#include "story_document.hpp"

namespace qv {
namespace {

Document marked_words(std::size_t n) {
  Document doc = bench::document(1, 1, 0, 1);
  Story& story = *doc.story_mut(StoryId{1});
  std::string text;
  text.reserve(4 * n);
  std::vector<CharRun> runs;
  runs.reserve(2 * n);
  const CharFormat plain = story.chars.get().front().format();
  for (std::size_t i = 0; i < n; ++i) {
    if (i) {
      text += ' ';
      runs.emplace_back(plain, 1);
    }
    text += i % 2 ? "dog" : "cat";
    CharFormat marked = plain;
    marked.over.edit().change = i % 2 ? attrs::ChangeMark::deleted : attrs::ChangeMark::inserted;
    runs.emplace_back(std::move(marked), 3);
  }
  story.text = std::move(text);
  story.chars = std::move(runs);
  ++story.rev;
  return doc;
}

void resolve_all(benchmark::State& state, std::string_view command) {
  auto session = std::make_unique<Session>();
  session->prefs.smart_text_reflow = false;
  session->add_document(DocState(marked_words(static_cast<std::size_t>(state.range(0))), std::nullopt));
  const DocPtr start = session->active_doc()->document;
  double changes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DocState& d = *session->active_doc();
    d.document = start;
    d.history = History{};
    d.selection = Selection{};
    state.ResumeTiming();
    const EngineResult<json::Value> done = session->execute(command, json::Object());
    if (!done) state.SkipWithError("the command failed");
    else if (const json::Value* n = done->find("changes")) changes = static_cast<double>(n->as_u64().value_or(0));
  }
  state.counters["changes"] = changes;
  state.SetComplexityN(state.range(0));
}

void BM_AcceptAllChanges(benchmark::State& state) { resolve_all(state, "changes.acceptAll"); }
BENCHMARK(BM_AcceptAllChanges)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_RejectAllChanges(benchmark::State& state) { resolve_all(state, "changes.rejectAll"); }
BENCHMARK(BM_RejectAllChanges)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace qv
