// The spelling check: "spelling.check" without suggestions over the 300-page story of the story
// benchmarks (132,000 words of the word list: every one looked up and known), the same with a
// misspelling in every twentieth word and its suggestions, and the misspelled ranges the canvas asks
// for on every edit of a long story; and inputs of the worst kind at 10^3 to 10^6 elements, which must
// grow linearly: one word of n letters (suggestions asked: none can be one edit from a word so long),
// n misspelled words, a word of n letters joined by apostrophes, and n runs whose languages alternate.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "compose/dictionary.hpp"
#include "engine/session.hpp"
#include "engine/spelling/commands.hpp"
#include "story_document.hpp"

namespace qv {
namespace {

json::Value check_args(bool suggestions) {
  json::Object o;
  o.insert_or_assign("suggestions", json::Value(suggestions));
  return json::Value(std::move(o));
}

std::unique_ptr<Session> session_of(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// The book, with every `every`-th word (0: none) given a stray "q" so that it is misspelled.
Document spelling_book(std::size_t every) {
  Document doc = bench::document(300, 6600, 0);
  if (every == 0) return doc;
  Story& story = *doc.story_mut(StoryId{1});
  std::string text = story.text;
  std::string out;
  std::size_t word = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    const bool ends = i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\n';
    if (ends && text[i] != ' ' && text[i] != '\n' && ++word % every == 0) out += 'q';
  }
  story.replace(0, story.text.size(), out);
  return doc;
}

// One story holding `text`.
Document one_story(const std::string& text) {
  Document doc = bench::document(1, 1, 0, 1);
  doc.story_mut(StoryId{1})->replace(0, doc.story(StoryId{1})->text.size(), text);
  return doc;
}

void run_check(benchmark::State& state, Session& s, bool suggestions) {
  std::size_t found = 0;
  for (auto _ : state) {
    auto r = s.execute("spelling.check", check_args(suggestions));
    found = r && r->if_array() ? r->if_array()->size() : 0;
  }
  state.counters["misspelled"] = static_cast<double>(found);
}

void BM_CheckBook(benchmark::State& state) {
  static auto s = session_of(spelling_book(0));
  run_check(state, *s, false);
}
BENCHMARK(BM_CheckBook)->Unit(benchmark::kMillisecond);

void BM_CheckBookWithSuggestions(benchmark::State& state) {
  static auto s = session_of(spelling_book(20));
  run_check(state, *s, true);
}
BENCHMARK(BM_CheckBookWithSuggestions)->Unit(benchmark::kMillisecond)->Iterations(2);

// What the canvas asks on each edit of the book's story (on a worker thread, past 64 KB).
void BM_BookMisspellings(benchmark::State& state) {
  static const Document doc = spelling_book(20);
  const Story& story = *doc.story(StoryId{1});
  std::size_t found = 0;
  for (auto _ : state) found = cmd::spelling::misspellings(doc, story, doc.user_words).size();
  state.counters["misspelled"] = static_cast<double>(found);
}
BENCHMARK(BM_BookMisspellings)->Unit(benchmark::kMillisecond);

void BM_OneLongWord(benchmark::State& state) {
  auto s = session_of(one_story(std::string(static_cast<std::size_t>(state.range(0)), 'q')));
  run_check(state, *s, true);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OneLongWord)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_EveryWordMisspelled(benchmark::State& state) {
  std::string text;
  for (std::int64_t i = 0; i < state.range(0); ++i) text += i ? " zzq" : "zzq";
  auto s = session_of(one_story(text));
  run_check(state, *s, false);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EveryWordMisspelled)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ApostropheWord(benchmark::State& state) {
  std::string text = "a";
  for (std::int64_t i = 1; i < state.range(0); ++i) text += "'a";
  auto s = session_of(one_story(text));
  run_check(state, *s, true);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ApostropheWord)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_AlternatingLanguages(benchmark::State& state) {
  std::string text;
  for (std::int64_t i = 0; i < state.range(0); ++i) text += i ? " zzq" : "zzq";
  Document doc = one_story(text);
  Story& story = *doc.story_mut(StoryId{1});
  // The runs made directly, word by word (German, then English with the space before the next word).
  CharFormat german;
  (void)german.over.set_json("language", json::Value("German: 2006 Reform"));
  std::vector<CharRun> runs;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const std::size_t len = i + 1 < state.range(0) ? 4 : 3;
    runs.emplace_back(i % 2 == 0 ? german : CharFormat{}, len);
  }
  story.chars.untracked() = std::move(runs);
  story.chars.touch();
  auto s = session_of(std::move(doc));
  run_check(state, *s, false);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AlternatingLanguages)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace qv
