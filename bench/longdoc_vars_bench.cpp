// Deleting a text variable whose markers fill a story, from 10^3 to 10^6 markers of it among as many
// markers of the variable after it (renumbered): a one-word value, set in one pass over text and
// runs, and a value holding a line feed, which the story's own edit inserts marker by marker (each a
// pass over the story: shown up to 10^4). Listing the editorial notes of a story holding 10^3 to
// 10^5 of them, the Notes panel's query after every change.
#include <benchmark/benchmark.h>

#include <string>

#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"

namespace qv {
namespace {

constexpr const char* kVar0 = "\uE100";
constexpr const char* kVar1 = "\uE101";
constexpr const char* kNote = "\uE010";

Document one_story(const std::string& text) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.next_id = 10;
  doc.stories.insert_or_assign(StoryId{1}, share(Story::with_text(StoryId{1}, text, {})));
  return doc;
}

// `n` markers of variable 0, each followed by a word and a marker of variable 1.
Document markers(std::size_t n, std::string value) {
  std::string text;
  text.reserve(n * 12);
  for (std::size_t i = 0; i < n; ++i) (((text += kVar0) += "word ") += kVar1) += ' ';
  Document doc = one_story(text);
  doc.text_variables = {TextVariable{"V", VarKind::Custom{std::move(value)}, "", ""},
                        TextVariable{"W", VarKind::Custom{"w"}, "", ""}};
  return doc;
}

json::Value name_v() {
  json::Object o;
  o.insert_or_assign("name", json::Value("V"));
  return json::Value(std::move(o));
}

void delete_variable(benchmark::State& state, const char* value) {
  const auto document = std::make_shared<const Document>(markers(static_cast<std::size_t>(state.range(0)), value));
  Session s;
  s.add_document(DocState(Document(*document), std::nullopt));
  for (auto _ : state) {
    state.PauseTiming();
    s.active_doc()->document = document;
    s.active_doc()->history = {};
    state.ResumeTiming();
    auto r = s.execute("variables.delete", name_v());
    if (!r) state.SkipWithError("refused");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DeleteVariableOneWord(benchmark::State& state) { delete_variable(state, "value"); }
BENCHMARK(BM_DeleteVariableOneWord)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

void BM_DeleteVariableLineFeed(benchmark::State& state) { delete_variable(state, "two\nlines"); }
BENCHMARK(BM_DeleteVariableLineFeed)->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond);

void BM_NoteList(benchmark::State& state) {
  std::string text;
  for (std::int64_t i = 0; i < state.range(0); ++i) (text += "A word of text ") += kNote;
  Document doc = one_story(text);
  doc.story_mut(StoryId{1})->fix_marks();
  Session s;
  s.add_document(DocState(std::move(doc), std::nullopt));
  for (auto _ : state) benchmark::DoNotOptimize(s.execute("note.list", json::Value(json::Object())));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NoteList)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
