// The caret and selection commands of the type tool on a 300-page threaded story whose composition
// is warm in the session's cache (aim: 0.1 ms a step, at most 1 ms): "text.move" in each direction,
// "text.selectAt" by word, line and paragraph, "text.placeCaret", "text.extendTo" and the click of
// "text.release", each in the middle of the story; "type.para" changing the rule above of every
// paragraph through a selected frame (aim: 5 ms with its undo step, nothing composed) and
// "type.align" at a caret (aim: 1 ms); and the word steps and word selection over one word of up to
// 10^6 characters (ASCII letters, Han, Cyrillic) and over 10^6 combining marks, and the sentence in
// a paragraph of up to 10^6 bytes without a sentence end, which must grow linearly (aim: 20 ms at
// 10^6).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "engine/session.hpp"
#include "engine/text/units.hpp"
#include "story_document.hpp"

namespace qv {
namespace {

// The session over the 300-page story, composed once; the caret in the middle of the story, on
// page 150 or so. The composition is never redone: every command below only reads it.
struct Book {
  std::unique_ptr<Session> session = std::make_unique<Session>();
  std::uint64_t middle = 0;
  ItemId frame;
  Point point;  // the spread point of the caret at `middle`, half way up its line
  std::uint64_t compositions = 0;

  Book() {
    fonts::FontDb::global();
    session->cache = std::make_shared<compose::cache::Cache>();
    session->add_document(DocState(bench::document(300, 6600, 0), std::nullopt));
    const Document& doc = *session->active_doc()->document;
    const compose::ComposedRef composed = session->cache->get(doc, StoryId{1});
    middle = compose::char_start(doc.story(StoryId{1})->text, doc.story(StoryId{1})->text.size() / 2);
    const compose::CaretPos caret = compose::caret(*composed, middle).value_or(compose::CaretPos{});
    frame = composed->frames[caret.frame].frame;
    point = Point{caret.x + 1, caret.y - caret.ascent / 2};
    compositions = session->cache->compositions();
  }

  void caret(std::uint64_t anchor, std::uint64_t focus) {
    DocState& d = *session->active_doc();
    d.selection = Selection{};
    d.selection.text = TextSel{StoryId{1}, anchor, focus, frame, std::nullopt};
  }

  json::Value at_point(std::string_view unit = {}) const {
    json::Object o;
    o.insert_or_assign("frame", json::Value(frame.value));
    o.insert_or_assign("point", json::Value(json::Array{json::Value(point.x), json::Value(point.y)}));
    if (!unit.empty()) o.insert_or_assign("unit", json::Value(unit));
    return json::Value(std::move(o));
  }

  void check(benchmark::State& state) const {
    if (session->cache->compositions() != compositions) state.SkipWithError("composed on a warm cache");
    if (session->cache->compositions() == 0) state.SkipWithError("nothing composed");
  }
};

Book& book() {
  static Book b;
  return b;
}

void run_or_fail(benchmark::State& state, Session& s, std::string_view name, const json::Value& params) {
  auto r = s.execute(name, params);
  if (!r) state.SkipWithError(r.error().message().c_str());
  benchmark::DoNotOptimize(r);
}

// One step of "text.move" from the middle of the story: left, right, up, down, lineEnd.
void BM_TextMove(benchmark::State& state) {
  static const char* dirs[] = {"left", "right", "up", "down", "lineEnd"};
  Book& b = book();
  json::Object o;
  o.insert_or_assign("dir", json::Value(dirs[state.range(0)]));
  const json::Value params(std::move(o));
  for (auto _ : state) {
    b.caret(b.middle, b.middle);
    run_or_fail(state, *b.session, "text.move", params);
  }
  state.SetLabel(dirs[state.range(0)]);
  b.check(state);
}
BENCHMARK(BM_TextMove)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// "text.selectAt" at the caret's point: the word, the line, the paragraph.
void BM_TextSelectAt(benchmark::State& state) {
  static const char* units[] = {"word", "line", "paragraph"};
  Book& b = book();
  const json::Value params = b.at_point(units[state.range(0)]);
  for (auto _ : state) run_or_fail(state, *b.session, "text.selectAt", params);
  state.SetLabel(units[state.range(0)]);
  b.check(state);
}
BENCHMARK(BM_TextSelectAt)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_TextPlaceCaret(benchmark::State& state) {
  Book& b = book();
  const json::Value params = b.at_point();
  for (auto _ : state) run_or_fail(state, *b.session, "text.placeCaret", params);
  b.check(state);
}
BENCHMARK(BM_TextPlaceCaret)->Unit(benchmark::kMicrosecond);

void BM_TextExtendTo(benchmark::State& state) {
  Book& b = book();
  const json::Value params = b.at_point();
  for (auto _ : state) {
    b.caret(b.middle - 200, b.middle - 200);
    run_or_fail(state, *b.session, "text.extendTo", params);
  }
  b.check(state);
}
BENCHMARK(BM_TextExtendTo)->Unit(benchmark::kMicrosecond);

// The release of a press inside the selected text without a move: the caret placed at the point.
void BM_TextReleaseClick(benchmark::State& state) {
  Book& b = book();
  json::Value params = b.at_point();
  params.if_object()->insert_or_assign("moved", json::Value(false));
  for (auto _ : state) {
    b.caret(b.middle - 20, b.middle + 20);
    b.session->text_drag = true;
    run_or_fail(state, *b.session, "text.release", params);
  }
  b.check(state);
}
BENCHMARK(BM_TextReleaseClick)->Unit(benchmark::kMicrosecond);

// ---- Paragraph formatting ----

// One run of `name` on the book, with its undo step; the document is put back afterwards (untimed),
// so the composition stays warm for the other benchmarks and no history piles up.
void run_and_put_back(benchmark::State& state, Book& b, std::string_view name, const json::Value& params) {
  DocState& d = *b.session->active_doc();
  const DocPtr original = d.document;
  run_or_fail(state, *b.session, name, params);
  state.PauseTiming();
  if (d.history.undo.size() != 1 || d.document == original) state.SkipWithError("no edit with its undo step");
  d.document = original;
  d.history = History{};
  state.ResumeTiming();
}

// The rule above of every paragraph of the story (6,600 over 300 pages) through one selected
// frame: each paragraph's rule is read again over its own.
void BM_TypeParaRuleOnSelectedFrame(benchmark::State& state) {
  Book& b = book();
  json::Object rule;
  rule.insert_or_assign("weight", json::Value(3.0));
  rule.insert_or_assign("on", json::Value(true));
  json::Object o;
  o.insert_or_assign("ruleAbove", json::Value(std::move(rule)));
  const json::Value params(std::move(o));
  for (auto _ : state) {
    DocState& d = *b.session->active_doc();
    d.selection = Selection{};
    d.selection.items = {b.frame};
    run_and_put_back(state, b, "type.para", params);
  }
  b.check(state);
}
BENCHMARK(BM_TypeParaRuleOnSelectedFrame)->Unit(benchmark::kMillisecond);

// The paragraph at a caret in the middle of the story centred.
void BM_TypeAlignAtCaret(benchmark::State& state) {
  Book& b = book();
  json::Object o;
  o.insert_or_assign("align", json::Value("center"));
  const json::Value params(std::move(o));
  for (auto _ : state) {
    b.caret(b.middle, b.middle);
    run_and_put_back(state, b, "type.align", params);
  }
  b.check(state);
}
BENCHMARK(BM_TypeAlignAtCaret)->Unit(benchmark::kMicrosecond);

// ---- Words and sentences of the hostile kinds ----

// One word of n letters with a space at either end: a word step across it each way, and the word
// selection from its middle.
void BM_WordStepsInOneWord(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string text = " " + std::string(n, 'a') + " ";
  for (auto _ : state) {
    benchmark::DoNotOptimize(cmd::text::next_word(text, 0));
    benchmark::DoNotOptimize(cmd::text::prev_word(text, text.size()));
    benchmark::DoNotOptimize(cmd::text::word_or_spaces_at(text, n / 2));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WordStepsInOneWord)->RangeMultiplier(10)->Range(1000, 1'000'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// One word of n characters of another script with a space at either end, stepped over and selected
// as above: Han ideographs (a paragraph of Chinese or Japanese is one word) or Cyrillic letters.
void BM_WordStepsInOneWordOfScript(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const bool han = state.range(1) == 0;
  std::string text = " ";
  for (std::size_t i = 0; i < n; ++i) utf8::append(text, han ? 0x4E00 + (i * 7919) % 20000 : 0x0430 + i % 32);
  text += " ";
  for (auto _ : state) {
    benchmark::DoNotOptimize(cmd::text::next_word(text, 0));
    benchmark::DoNotOptimize(cmd::text::prev_word(text, text.size()));
    benchmark::DoNotOptimize(cmd::text::word_or_spaces_at(text, text.size() / 2));
  }
  state.SetLabel(han ? "han" : "cyrillic");
}
BENCHMARK(BM_WordStepsInOneWordOfScript)
    ->ArgsProduct({{1000, 10'000, 100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A letter followed by n combining acute accents, between two words: one grapheme cluster of n + 1
// code points, selected from its middle and stepped over by words.
void BM_WordStepsOverCombiningMarks(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::string text = "ab e";
  for (std::size_t i = 0; i < n; ++i) utf8::append(text, 0x0301);
  text += " cd";
  for (auto _ : state) {
    benchmark::DoNotOptimize(cmd::text::next_word(text, 2));
    benchmark::DoNotOptimize(cmd::text::prev_word(text, text.size() - 3));
    benchmark::DoNotOptimize(cmd::text::word_or_spaces_at(text, 3 + n));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WordStepsOverCombiningMarks)->RangeMultiplier(10)->Range(1000, 1'000'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// The sentence at the middle of one paragraph of n bytes that no sentence end breaks: words and
// spaces (0), or stops each followed by a letter (1), so the scan runs over the whole paragraph.
void BM_SentenceInOneParagraph(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::string text;
  const std::string_view piece = state.range(1) == 0 ? std::string_view("word ") : std::string_view("a.");
  while (text.size() < n) text += piece;
  for (auto _ : state) benchmark::DoNotOptimize(cmd::text::sentence_bounds(text, n / 2));
  state.SetLabel(state.range(1) == 0 ? "words" : "stops");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SentenceInOneParagraph)
    ->ArgsProduct({{1000, 10'000, 100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
