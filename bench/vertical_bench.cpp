// Vertical Japanese text recomposed after a keystroke, beside the same story set horizontally, and a
// paragraph with a reading on every character.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "compose/compose.hpp"
#include "compose_keystrokes.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "story_document.hpp"

namespace {

using namespace qv;

// Kanji, kana and punctuation in a fixed order, one character after another.
constexpr std::string_view kChars[] = {"縦", "書", "き", "の", "文", "章", "は", "、", "右", "か", "ら", "左",
                                       "へ", "行", "を", "送", "る", "。", "「", "日", "本", "語", "」", "ー"};

std::string japanese(std::size_t chars, std::size_t& k) {
  std::string s;
  for (std::size_t i = 0; i < chars; ++i, ++k) s += kChars[(k * 7 + 3) % std::size(kChars)];
  return s;
}

// The 300-paragraph story of the horizontal benchmarks (20 pages) in Japanese, BIZ UDMincho, vertical
// or not: 50 characters a paragraph, where a vertical line holds 60 and a horizontal one 40, so that
// one character more moves no line of the paragraphs after it.
Document japanese_document(bool vertical) {
  Document doc = bench::document(20, 1, 0, 1);
  std::string text;
  std::size_t k = 0;
  for (std::size_t p = 0; p < 300; ++p) {
    if (p) text += '\n';
    text += japanese(50, k);
  }
  ParaFormat format;
  format.chars.edit().font_family = std::string("BIZ UDMincho");
  Story story = Story::with_text(StoryId{1}, text, format);
  story.frames = doc.story(StoryId{1})->frames;
  story.vertical = vertical;
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  return doc;
}

// One character typed in the middle of the story and taken away by turns, the story asked for again
// each time (aim: under 30 ms vertically; the horizontal time beside it).
void BM_RecomposeJapaneseAfterKeystroke(benchmark::State& state) {
  Document doc = japanese_document(state.range(0) != 0);
  fonts::FontDb::global();
  bench::count_lines(state, *bench::recompose_after_keystrokes(state, doc, "字"));
}
BENCHMARK(BM_RecomposeJapaneseAfterKeystroke)->ArgName("vertical")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A paragraph of 10,000 characters, each with a reading of its own (every character its own run),
// composed whole, vertically and not (aim: under 50 ms).
void BM_RubyOnEveryCharacter(benchmark::State& state) {
  Document doc = bench::document(40, 1, 0, 1);
  std::size_t k = 0;
  const std::string text = japanese(10000, k);
  ParaFormat format;
  format.chars.edit().font_family = std::string("BIZ UDMincho");
  Story story = Story::with_text(StoryId{1}, text, format);
  story.frames = doc.story(StoryId{1})->frames;
  story.vertical = state.range(0) != 0;
  story.chars.clear();
  for (std::size_t i = 0; i < 10000; ++i) {
    CharFormat f;
    f.over.edit().ruby = std::string(i % 2 ? "かな" : "よみ");
    story.chars.push_back(CharRun(f, kChars[(i * 7 + 3) % std::size(kChars)].size()));
  }
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  fonts::FontDb::global();
  compose::ComposedStory c;
  for (auto _ : state) {
    c = compose::compose_story(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  bench::count_lines(state, c);
}
BENCHMARK(BM_RubyOnEveryCharacter)->ArgName("vertical")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
