// Selecting text units and moving the caret: the character classes and grapheme clusters against the
// Unicode data files, words, lines and paragraphs at a point ("text.selectWord", "text.selectAt"),
// "text.select" by offsets, and "text.move" through right-to-left, vertical, threaded and table
// text, run through Session::execute on the text fixture document.
#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/tests/read_stream.hpp"
#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "compose/tests/composed_fixtures.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/text/commands.hpp"
#include "engine/text/units.hpp"
#include "engine_fixture.hpp"
#include "fonts/face.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using cmd::text::CharClass;
using test::js;

// The text session with story 1 (frame 10, 300 pt wide: 50 characters a line) holding `text`.
std::unique_ptr<Session> sel_session(std::string_view text) {
  auto s = test::text_session();
  test::change_document(*s, [&](Document& doc) { ASSERT_TRUE(doc.set_story_text(StoryId{1}, text)); });
  return s;
}

std::string sel_run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

void sel_caret(Session& s, std::uint64_t anchor, std::uint64_t focus, StoryId story = StoryId{1},
               std::optional<CellAddr> cell = std::nullopt) {
  DocState& d = *s.active_doc();
  d.selection = Selection{};
  d.selection.text = TextSel{story, anchor, focus, ItemId{10}, cell};
}

TextSel sel_now(Session& s) { return s.active_doc()->selection.text.value_or(TextSel{}); }

compose::ComposedRef sel_composed(Session& s, StoryId story = StoryId{1}) {
  return s.cache->get(*s.active_doc()->document, story);
}

// "{"frame": 10, "point": [x, y]}" for the middle of the glyph at `offset` of story 1 (frame 10 has no
// transform, so its text coordinates are the spread's).
std::string sel_at(Session& s, std::uint64_t offset, std::string_view more = "") {
  const std::optional<compose::CaretPos> caret = compose::caret(*sel_composed(s), offset);
  EXPECT_TRUE(caret) << offset;
  const double x = caret ? caret->x + 3 : 0;
  const double y = caret ? caret->y - 3 : 0;
  return "{\"frame\": 10, \"point\": [" + std::to_string(x) + ", " + std::to_string(y) + "]" + std::string(more) + "}";
}

std::string sel_move(Session& s, std::string_view params) { return sel_run(s, "text.move", params); }

// ---- Character classes and clusters against the Unicode data ----

TEST(TextUnits, ClassesAgreeWithTheUnicodeData) {
  const std::vector<bool> white = test::unicode_property("/usr/share/unicode/PropList.txt", "White_Space");
  const std::vector<bool> alphabetic = test::unicode_property("/usr/share/unicode/DerivedCoreProperties.txt", "Alphabetic");
  std::vector<bool> numbers[3];
  const char* categories[] = {"Nd", "Nl", "No"};
  for (int i = 0; i < 3; ++i) {
    numbers[i] = test::unicode_property("/usr/share/unicode/extracted/DerivedGeneralCategory.txt", categories[i]);
  }
  ASSERT_EQ(std::count(white.begin(), white.end(), true), 25);
  ASSERT_GT(std::count(numbers[0].begin(), numbers[0].end(), true), 600);
  std::size_t wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF && wrong < 10; ++c) {
    const bool word = alphabetic[c] || numbers[0][c] || numbers[1][c] || numbers[2][c] || c == U'\'' || c == 0x2019;
    const CharClass want = word ? CharClass::word : white[c] ? CharClass::space : CharClass::other;
    if (cmd::text::char_class(c) != want) ADD_FAILURE() << "class of U+" << std::hex << std::uint32_t(c), ++wrong;
  }
  // The story's markers and breaks are of the other class.
  for (char32_t c = 0xE000; c <= 0xE012; ++c) EXPECT_EQ(cmd::text::char_class(c), CharClass::other) << std::hex << std::uint32_t(c);
}

// Every case of GraphemeBreakTest.txt: the boundaries found going forward from the start, going
// back from the end, and the cluster start of every byte.
TEST(TextUnits, GraphemeClustersAgreeWithTheTestData) {
  std::ifstream in("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(in) << "unicode-data is missing: run scripts/setup";
  std::string line;
  std::size_t cases = 0;
  std::size_t failed = 0;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::string text;
    std::vector<std::size_t> want;
    std::istringstream fields(line);
    std::string field;
    while (fields >> field) {
      if (field == "\xC3\xB7") want.push_back(text.size());  // ÷: a boundary
      else if (field != "\xC3\x97") utf8::append(text, static_cast<char32_t>(std::stoul(field, nullptr, 16)));
    }
    ++cases;
    detail::Graphemes clusters(text);
    std::vector<std::size_t> forward{0};
    while (forward.back() < text.size()) forward.push_back(clusters.next(forward.back()));
    std::vector<std::size_t> back{text.size()};
    while (back.back() > 0) back.push_back(clusters.previous(back.back()));
    std::reverse(back.begin(), back.end());
    bool starts = true;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
      const std::size_t start = clusters.start_of(pos);
      starts = starts && start <= pos && std::find(want.begin(), want.end(), start) != want.end() &&
               *std::upper_bound(want.begin(), want.end(), pos) > pos && *--std::upper_bound(want.begin(), want.end(), pos) == start;
    }
    if ((forward != want || back != want || !starts) && ++failed <= 5) ADD_FAILURE() << line;
  }
  EXPECT_GT(cases, 600u);
  EXPECT_EQ(failed, 0u);
}

// Graphemes passes over runs of marks itself, asks ICU about the place before a long run over the
// text up to there, and finds the boundary between two plain letters without ICU; every answer must
// still be what ICU's iterator over the whole text gives, on texts of controls (a soft hyphen and
// NEL among them), emoji sequences, regional indicators, jamo, prepended and Indic letters, Han,
// Cyrillic, broken bytes and runs of up to 80 marks, asked at every byte in a random order.
TEST(TextUnits, GraphemeClustersAgreeWithICUOverLongRunsOfMarks) {
  const std::vector<std::string> pieces = {
      "a", " ", "\r", "\n", "\t", "\x80", "\xC3", "\xE0\x80",
      test::u8(U"\u00E9"), test::u8(U"\u0301"), test::u8(U"\u200D"), test::u8(U"\u0903"), test::u8(U"\U0001F600"),
      test::u8(U"\U0001F1E6"), test::u8(U"\u1100"), test::u8(U"\u1161"), test::u8(U"\uAC00"), test::u8(U"\u0600"),
      test::u8(U"\u0915"), test::u8(U"\u094D"), test::u8(U"\u05D0"), test::u8(U"\U0001F600\u0301\u200D\U0001F600"),
      test::u8(U"\u0416"), test::u8(U"\u4E00"), test::u8(U"\u00AD"), test::u8(U"\u0085")};
  const std::vector<std::string> marks = {test::u8(U"\u0301"), test::u8(U"\u0903"), test::u8(U"\u200D"), test::u8(U"\u094D")};
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng(seed);
    std::string text;
    while (text.size() < 300) {
      if (rng() % 6 == 0) {
        // A run of one mark, or of marks of every kind, after an emoji at times.
        if (rng() % 3 == 0) text += test::u8(U"\U0001F600");
        const std::size_t n = 20 + rng() % 61;
        const bool mixed = rng() % 2 == 0;
        const std::string& one = marks[rng() % marks.size()];
        for (std::size_t i = 0; i < n; ++i) text += mixed ? marks[rng() % marks.size()] : one;
        if (rng() % 3 == 0) text += test::u8(U"\u200D\U0001F600");  // joined to an emoji before the run
      } else {
        text += pieces[rng() % pieces.size()];
      }
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* whole = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* icu = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    ubrk_setUText(icu, whole, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    const auto answer = [](int32_t at, std::size_t done) { return at == UBRK_DONE ? done : static_cast<std::size_t>(at); };
    std::vector<std::size_t> order(text.size() + 1);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    detail::Graphemes clusters(text);
    std::size_t failed = 0;
    for (const std::size_t pos : order) {
      const auto at = static_cast<int32_t>(pos);
      const std::size_t snapped = story::snap(text, pos);
      const std::size_t start = pos >= text.size() ? text.size()
                                : ubrk_isBoundary(icu, static_cast<int32_t>(snapped))
                                    ? snapped
                                    : answer(ubrk_preceding(icu, static_cast<int32_t>(snapped)), 0);
      const std::size_t next = pos >= text.size() ? text.size() : answer(ubrk_following(icu, at), text.size());
      const std::size_t previous = pos == 0 ? 0 : answer(ubrk_preceding(icu, at), 0);
      if ((clusters.start_of(pos) != start || clusters.next(pos) != next || clusters.previous(pos) != previous) &&
          ++failed <= 3) {
        ADD_FAILURE() << "seed " << seed << " at " << pos << ": start " << clusters.start_of(pos) << " for " << start
                      << ", next " << clusters.next(pos) << " for " << next << ", previous " << clusters.previous(pos)
                      << " for " << previous;
      }
    }
    ubrk_close(icu);
    utext_close(whole);
  }
}

TEST(TextUnits, CharacterAndWordSteps) {
  const std::string t = test::u8(U"don't  stop—e\u0301 \u05D0\u05D1, 12");
  struct Case {
    std::size_t from;
    std::size_t next_char;
    std::size_t prev_char;
    std::size_t next_word;
    std::size_t prev_word;
  };
  // d o n ' t _ _ s t o p — (3 bytes) e ́ (2 bytes) _ א (2) ב (2) , _ 1 2
  const Case cases[] = {
      {0, 1, 0, 5, 0},       // in "don't": the apostrophe is a word character
      {5, 6, 4, 11, 0},      // before the spaces: on past them to the end of "stop"
      {11, 14, 10, 15, 7},   // at the dash: "e" ends before the combining accent (not a word character)
      {15, 17, 14, 22, 14},  // after "e", the accent is one code point
      {22, 23, 20, t.size(), 18},
      {t.size(), t.size(), t.size() - 1, t.size(), t.size() - 2},
      {1000, t.size(), t.size() - 1, t.size(), t.size() - 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmd::text::next_char(t, c.from), c.next_char) << c.from;
    EXPECT_EQ(cmd::text::prev_char(t, c.from), c.prev_char) << c.from;
    EXPECT_EQ(cmd::text::next_word(t, c.from), c.next_word) << c.from;
    EXPECT_EQ(cmd::text::prev_word(t, c.from), c.prev_word) << c.from;
  }
  EXPECT_EQ(cmd::text::prev_char("", 5), 0u);
  EXPECT_EQ(cmd::text::next_word("  ", 0), 2u);
  EXPECT_EQ(cmd::text::prev_word("  ", 2), 0u);
  // Bytes that are no character are passed over; a step never ends on the tail of a sequence.
  const std::string bad = "a\x80\x80\xE2\x80";
  EXPECT_EQ(cmd::text::next_char(bad, 0), 3u);
  EXPECT_EQ(cmd::text::next_char(bad, 1), 3u);
  EXPECT_EQ(cmd::text::prev_char(bad, 5), 3u);
}

TEST(TextUnits, WordOrSpacesAt) {
  struct Case {
    std::u32string_view text;
    std::size_t pos;  // in characters
    std::size_t start;
    std::size_t end;
  };
  const Case cases[] = {
      {U"don't stop", 1, 0, 5},           // in "don": the apostrophe holds the word together
      {U"don't stop", 5, 5, 6},           // on the space: the run of spaces
      {U"a, b", 1, 1, 2},                 // the comma alone
      {U"word   next", 5, 4, 7},          // on the second of three spaces
      {U"ab cd\nef", 5, 3, 5},            // just after a paragraph's last character: its last word
      {U"ab\n\ncd", 3, 3, 3},             // an empty paragraph
      {U"ab cd", 5, 3, 5},                // the text's end
      {U"e\u0301t\u00E9 x", 1, 0, 4},     // a combining accent belongs to its letter's cluster
      {U"\u0301ab", 0, 0, 1},             // a lone accent starts a cluster of the other class
      {U"\u884C\u304F\u3002x", 0, 0, 2},  // Han and kana make one word; the ideographic stop does not
      // Words of scripts written without spaces, as ICU's dictionaries find them: Japanese
      // "日本語の文章を選択します。" at 日, 文, 選 and ま; Chinese "我们今天去北京大学学习中文。" at 北,
      // 大 and 文; Thai "ภาษาไทย" at ไ; a Latin word joined to an ideograph keeps to its letters.
      {U"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3092\u9078\u629E\u3057\u307E\u3059\u3002", 0, 0, 3},
      {U"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3092\u9078\u629E\u3057\u307E\u3059\u3002", 4, 4, 6},
      {U"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3092\u9078\u629E\u3057\u307E\u3059\u3002", 7, 7, 9},
      {U"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3092\u9078\u629E\u3057\u307E\u3059\u3002", 10, 10, 12},
      {U"\u6211\u4EEC\u4ECA\u5929\u53BB\u5317\u4EAC\u5927\u5B66\u5B66\u4E60\u4E2D\u6587\u3002", 5, 5, 7},
      {U"\u6211\u4EEC\u4ECA\u5929\u53BB\u5317\u4EAC\u5927\u5B66\u5B66\u4E60\u4E2D\u6587\u3002", 8, 7, 9},
      {U"\u6211\u4EEC\u4ECA\u5929\u53BB\u5317\u4EAC\u5927\u5B66\u5B66\u4E60\u4E2D\u6587\u3002", 12, 11, 13},
      {U"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22", 4, 4, 7},
      {U"Vantrel\u793E\u306E", 2, 0, 7},
      {U"a\uE00Ab", 1, 1, 2},             // a marker stands alone
      {U"1\u00BD apples", 0, 0, 2},       // numbers of category No
      {U"\U0001F44D\U0001F3FD!", 0, 0, 2},  // an emoji with its skin tone is one cluster
  };
  for (const Case& c : cases) {
    const std::string text = test::u8(c.text);
    const auto bytes = [&](std::size_t chars) { return test::u8(c.text.substr(0, chars)).size(); };
    const cmd::text::Span got = cmd::text::word_or_spaces_at(text, bytes(c.pos));
    EXPECT_EQ(got, (cmd::text::Span{bytes(c.start), bytes(c.end)})) << text << " at " << c.pos;
  }
  // In the middle of a paragraph of 40,000 ideographs, "北京大学" again and again, a word of two.
  std::string beijing;
  for (int i = 0; i < 10000; ++i) beijing += test::u8(U"\u5317\u4EAC\u5927\u5B66");
  const std::size_t middle = beijing.size() / 2;  // the start of a 北京
  EXPECT_EQ(cmd::text::word_or_spaces_at(beijing, middle + 3), (cmd::text::Span{middle, middle + 6}));
  // Inside a character and past the text.
  EXPECT_EQ(cmd::text::word_or_spaces_at(test::u8(U"x \u00E9t\u00E9"), 3), (cmd::text::Span{2, 7}));
  EXPECT_EQ(cmd::text::word_or_spaces_at("ab cd", 99), (cmd::text::Span{3, 5}));
  EXPECT_EQ(cmd::text::word_or_spaces_at("", 0), (cmd::text::Span{0, 0}));
}

// The sentence table; positions and bounds in characters.
TEST(TextUnits, SentenceBounds) {
  struct Case {
    std::u32string_view text;
    std::size_t pos;
    std::size_t start;
    std::size_t end;
  };
  const Case cases[] = {
      {U"Dr. Smith left.", 1, 0, 4},             // no abbreviations: "Dr." and its space
      {U"Dr. Smith left.", 4, 4, 15},            // exactly at the second sentence's start
      {U"Dr. Smith left.", 15, 4, 15},           // at the paragraph's end: the last sentence
      {U"3.14 is pi.", 2, 0, 11},                // a point inside a number ends nothing
      {U"Done.Next", 7, 0, 9},                   // nor one without white space after it
      {U"\u884C\u304F\u3002\u6765\u308B\u3002", 1, 0, 3},  // the ideographic full stop needs no space
      {U"\u884C\u304F\u3002\u6765\u308B\u3002", 3, 3, 6},
      {U"\u201CStop!\u201D he said.", 2, 0, 8},  // the closing quote and the space are the first's
      {U"\u201CStop!\u201D he said.", 8, 8, 16},
      {U"no terminator at all", 5, 0, 20},
      {U"Wait... what?! Yes.", 3, 0, 8},         // the further stops are closers
      {U"Wait... what?! Yes.", 10, 8, 15},
      {U"(Yes.) No.", 2, 0, 7},                  // the closing bracket and the space
      {U"Yes.)  No.", 1, 0, 7},                  // the whole run of spaces
      {U"Yes.)No. x", 1, 0, 9},                  // no white space after the closer: on
      {U"A.\u00A0B.", 3, 3, 5},                  // a no-break space is white space
      {U"One. Two\nThree. Four", 12, 9, 16},     // within the paragraph of the position
      {U"One. Two\nThree. Four", 8, 5, 8},       // the last sentence ends at its paragraph's end
      {U"\u3002\u3002x", 0, 0, 2},               // the closers after an ideographic stop
      {U"\u304B\uFF01 x", 2, 0, 3},              // and the white space after it
      {U"", 0, 0, 0},
      {U"a\n\nb", 2, 2, 2},                      // an empty paragraph
  };
  for (const Case& c : cases) {
    const std::string text = test::u8(c.text);
    const auto bytes = [&](std::size_t chars) { return test::u8(c.text.substr(0, chars)).size(); };
    EXPECT_EQ(cmd::text::sentence_bounds(text, bytes(c.pos)), (cmd::text::Span{bytes(c.start), bytes(c.end)}))
        << text << " at " << c.pos;
  }
  // Inside a character and past the text.
  EXPECT_EQ(cmd::text::sentence_bounds(test::u8(U"A. \u00E9t\u00E9."), 4), (cmd::text::Span{3, 9}));
  EXPECT_EQ(cmd::text::sentence_bounds("A. B", 99), (cmd::text::Span{3, 4}));
}

// ---- Selecting at a point ----

TEST(TextSelectAt, WordsLinesParagraphsAndTheStory) {
  // Two paragraphs; the first wraps after "wrapped " (50 characters a line).
  const std::string first = "A line that is long enough to be wrapped somewhere after fifty";
  auto s = sel_session(first + "\nsecond one");
  const compose::ComposedRef composed = sel_composed(*s);
  ASSERT_EQ(composed->frames[0].lines.size(), 3u);
  const std::uint64_t soft = composed->frames[0].lines[1].start;
  const std::uint64_t n = first.size() + 11;

  struct Case {
    const char* unit;
    std::uint64_t at;
    std::uint64_t anchor;
    std::uint64_t focus;
  };
  const Case cases[] = {
      {"word", 3, 2, 6},
      {"line", 3, 0, soft},
      {"line", soft, soft, first.size()},
      {"line", n - 1, first.size() + 1, n},
      {"paragraph", 3, 0, first.size() + 1},  // with its line feed
      {"paragraph", n - 1, first.size() + 1, n},  // the last one ends at the text's end
      {"story", 3, 0, n},
  };
  for (const Case& c : cases) {
    s->text_drag = true;
    const std::string got = sel_run(*s, "text.selectAt", sel_at(*s, c.at, std::string(", \"unit\": \"") + c.unit + "\""));
    EXPECT_EQ(got, "{\"anchor\":" + std::to_string(c.anchor) + ",\"focus\":" + std::to_string(c.focus) + ",\"story\":1}")
        << c.unit << " at " << c.at;
    EXPECT_EQ(sel_now(*s), (TextSel{StoryId{1}, c.anchor, c.focus, ItemId{10}, std::nullopt})) << c.unit;
    EXPECT_FALSE(s->text_drag) << c.unit;
  }
  // The default unit is the word, and "text.selectWord" always selects one.
  EXPECT_EQ(sel_run(*s, "text.selectAt", sel_at(*s, 3, ", \"unit\": 7")), R"({"anchor":2,"focus":6,"story":1})");
  EXPECT_EQ(sel_run(*s, "text.selectWord", sel_at(*s, 5, ", \"unit\": \"story\"")), R"({"anchor":2,"focus":6,"story":1})");

  // A line unit at the text's end: the last line (line_at over the composition).
  const std::optional<cmd::text::Span> last = cmd::text::line_at(*composed, n);
  EXPECT_EQ(last, (cmd::text::Span{first.size() + 1, n}));
  EXPECT_EQ(cmd::text::line_at(*composed, soft), (cmd::text::Span{soft, first.size()}));
  EXPECT_EQ(cmd::text::line_at(*composed, n + 1), std::nullopt);
}

TEST(TextSelectAt, RefusalsChangeNothing) {
  auto s = sel_session("one two");
  sel_caret(*s, 1, 1);
  s->text_drag = true;
  const Selection before = s->active_doc()->selection;
  EXPECT_EQ(sel_run(*s, "text.selectAt", sel_at(*s, 1, ", \"unit\": \"sentence\"")),
            "invalid parameters for `text.selectAt`: unknown unit `sentence` (word, line, paragraph or story)");
  EXPECT_EQ(sel_run(*s, "text.selectWord", R"({"point": [1, 1]})"), "invalid parameters for `text.selectAt`: missing frame");
  EXPECT_EQ(sel_run(*s, "text.selectWord", R"({"frame": 10})"), "invalid parameters for `text.selectAt`: missing point");
  EXPECT_EQ(sel_run(*s, "text.selectAt", R"({"frame": 40, "point": [450, 150]})"),
            "invalid parameters for `text.selectAt`: not a text frame");
  EXPECT_EQ(s->active_doc()->selection, before);
  EXPECT_TRUE(s->text_drag);
}

// The sentence, the paragraph without its line feed, and the story, at a point or at [0, 0].
TEST(TextSelectAround, SentencesParagraphsAndTheStory) {
  const std::string text = "Dr. Smith left. He came back.\nSecond paragraph here.";
  auto s = sel_session(text);
  const std::uint64_t n = text.size();
  struct Case {
    const char* command;
    std::uint64_t at;  // the offset under the point; none: no point given
    std::uint64_t anchor;
    std::uint64_t focus;
  };
  constexpr std::uint64_t kNoPoint = ~std::uint64_t{0};
  const Case cases[] = {
      {"text.selectSentence", 1, 0, 4},
      {"text.selectSentence", 4, 4, 16},   // exactly at the second sentence's start
      {"text.selectSentence", 20, 16, 29},  // the paragraph's last sentence: not its line feed
      {"text.selectSentence", 35, 30, n},
      {"text.selectSentence", kNoPoint, 0, 4},
      {"text.selectParagraph", 5, 0, 29},  // without the line feed
      {"text.selectParagraph", 31, 30, n},
      {"text.selectParagraph", kNoPoint, 0, 29},
      {"text.selectStory", 31, 0, n},
      {"text.selectStory", kNoPoint, 0, n},
  };
  for (const Case& c : cases) {
    s->text_drag = true;
    s->typing_format = TypingFormat{};
    const std::string params = c.at == kNoPoint ? R"({"frame": 10})" : sel_at(*s, c.at);
    EXPECT_EQ(sel_run(*s, c.command, params),
              "{\"anchor\":" + std::to_string(c.anchor) + ",\"focus\":" + std::to_string(c.focus) + ",\"story\":1}")
        << c.command << " at " << c.at;
    EXPECT_EQ(sel_now(*s), (TextSel{StoryId{1}, c.anchor, c.focus, ItemId{10}, std::nullopt})) << c.command;
    EXPECT_FALSE(s->text_drag) << c.command;
    EXPECT_FALSE(s->typing_format) << c.command;
  }
  // Far outside every line, the story of the frame hit is still the whole story.
  EXPECT_EQ(sel_run(*s, "text.selectStory", R"({"frame": 10, "point": [5000, -5000]})"),
            "{\"anchor\":0,\"focus\":" + std::to_string(n) + ",\"story\":1}");

  // Refusals name each command and change nothing.
  sel_caret(*s, 2, 2);
  s->text_drag = true;
  const Selection before = s->active_doc()->selection;
  for (const char* command : {"text.selectSentence", "text.selectParagraph", "text.selectStory"}) {
    const std::string name = command;
    EXPECT_EQ(sel_run(*s, name, R"({"point": [110, 110]})"), "invalid parameters for `" + name + "`: missing frame");
    EXPECT_EQ(sel_run(*s, name, R"({"frame": "10"})"), "invalid parameters for `" + name + "`: missing frame");
    EXPECT_EQ(sel_run(*s, name, R"({"frame": 40, "point": [450, 150]})"),
              "invalid parameters for `" + name + "`: not a text frame");
    EXPECT_EQ(sel_run(*s, name, R"({"frame": 999})"), "invalid parameters for `" + name + "`: not a text frame");
  }
  EXPECT_EQ(s->active_doc()->selection, before);
  EXPECT_TRUE(s->text_drag);
}

// The composition of a cell or footnote: the first placed cell of its row and column that is not a
// repeated header, else the first placed; the footnote's own; nothing placed, no lines at all.
TEST(TextComposition, CellsAndFootnotes) {
  compose::ComposedStory story = *compose::test::one_line_text(40);
  story.frames.push_back(story.frames[0]);
  const auto cell = [](std::uint64_t row, std::uint64_t col, std::uint64_t characters, bool repeated) {
    compose::table::PlacedCell c;
    c.row = row;
    c.col = col;
    c.repeated = repeated;
    c.text = compose::test::one_line_text(characters);
    return c;
  };
  compose::table::TableFrag other;
  other.table = 8;
  other.cells = {cell(0, 0, 1, false)};
  compose::table::TableFrag header;
  header.table = 7;
  header.cells = {cell(0, 0, 2, true), cell(0, 1, 3, true), cell(1, 0, 4, false)};
  compose::table::TableFrag body;
  body.table = 7;
  body.cells = {cell(0, 0, 5, false), cell(0, 1, 6, true)};
  story.frames[0].tables = {other, header};
  story.frames[1].tables = {body};
  compose::PlacedNote note;
  note.key = 4;
  note.composed = compose::test::one_line_text(9);
  story.frames[1].notes = {note};

  const auto length = [&](std::optional<CellAddr> at) -> std::int64_t {
    const compose::ComposedStory& c = cmd::text::text_composition(story, at);
    if (&c == &story) return -1;
    return c.frames.empty() ? 0 : static_cast<std::int64_t>(c.frames[0].lines[0].end);
  };
  EXPECT_EQ(length(std::nullopt), -1);
  EXPECT_EQ(length(CellAddr{7, 0, 0}), 5);  // not the repeated header in the first frame
  EXPECT_EQ(length(CellAddr{7, 0, 1}), 3);  // repeated only: the first found
  EXPECT_EQ(length(CellAddr{7, 1, 0}), 4);
  EXPECT_EQ(length(CellAddr{8, 0, 0}), 1);
  EXPECT_EQ(length(CellAddr{7, 5, 5}), 0);  // placed nowhere
  EXPECT_EQ(length(CellAddr::footnote(4)), 9);
  EXPECT_EQ(length(CellAddr::footnote(5)), 0);  // an overset footnote
}

TEST(TextSelect, ByOffsets) {
  auto s = sel_session(test::u8(U"a\u00E9\u2014b"));  // a é — b: bytes 0, 1, 3, 6
  s->typing_format = TypingFormat{};
  s->active_doc()->selection.items = {ItemId{10}};
  const std::uint64_t revision = s->active_doc()->selection_revision;
  EXPECT_EQ(sel_run(*s, "text.select", R"({"story": 1, "anchor": 2, "focus": 5})"), "null");
  EXPECT_EQ(sel_now(*s), (TextSel{StoryId{1}, 1, 3, std::nullopt, std::nullopt}));
  EXPECT_TRUE(s->active_doc()->selection.items.empty());
  EXPECT_GT(s->active_doc()->selection_revision, revision);
  EXPECT_FALSE(s->typing_format);
  EXPECT_EQ(sel_run(*s, "text.select", R"({"story": 1, "anchor": 4})"), "null");  // a caret
  EXPECT_EQ(sel_now(*s), (TextSel{StoryId{1}, 3, 3, std::nullopt, std::nullopt}));
  EXPECT_EQ(sel_run(*s, "text.select", R"({"story": 1, "anchor": 18446744073709551615, "focus": -3})"), "null");
  EXPECT_EQ(sel_now(*s), (TextSel{StoryId{1}, 7, 7, std::nullopt, std::nullopt}));
  for (const char* bad : {R"({"story": 99})", R"({"anchor": 1})", R"({"story": "1"})"}) {
    EXPECT_EQ(sel_run(*s, "text.select", bad), "invalid parameters for `text.select`: no such story") << bad;
  }
}

// ---- Caret movement ----

TEST(TextMove, RangesCollapseAndExtend) {
  auto s = sel_session("abcdef");
  struct Case {
    const char* params;
    std::uint64_t anchor;
    std::uint64_t focus;
  };
  const Case cases[] = {
      {R"({"dir": "left"})", 1, 1},   // a range selected left to right collapses to its start
      {R"({"dir": "right"})", 4, 4},  // and to its end
      {R"({"dir": "left", "extend": true})", 1, 3},
      {R"({"dir": "right", "extend": true})", 1, 5},
      {R"({"dir": "right", "extend": "yes"})", 4, 4},  // a flag of another type counts as absent
      {"{}", 4, 4},                                   // no dir: right
      {R"({"dir": "storyStart", "extend": true})", 1, 0},
      {R"({"dir": "storyEnd"})", 6, 6},
  };
  for (const Case& c : cases) {
    sel_caret(*s, 1, 4);
    EXPECT_EQ(sel_move(*s, c.params), "{\"pos\":" + std::to_string(c.focus) + "}") << c.params;
    EXPECT_EQ(sel_now(*s), (TextSel{StoryId{1}, c.anchor, c.focus, ItemId{10}, std::nullopt})) << c.params;
  }
  sel_caret(*s, 2, 2);
  EXPECT_EQ(sel_move(*s, R"({"dir": "home"})"), "invalid parameters for `text.move`: unknown dir `home`");
  EXPECT_EQ(sel_now(*s), (TextSel{StoryId{1}, 2, 2, ItemId{10}, std::nullopt}));
  s->active_doc()->selection.text.reset();
  EXPECT_EQ(sel_move(*s, "{}"), "command `text.move` is not available right now: no text insertion point");
}

TEST(TextMove, LinesSoftBreaksAndTheStoryEnds) {
  const std::string first = "A line that is long enough to be wrapped somewhere after fifty";
  auto s = sel_session(first + "\nsecond one");
  const compose::ComposedRef composed = sel_composed(*s);
  ASSERT_EQ(composed->frames[0].lines.size(), 3u);
  const std::uint64_t soft = composed->frames[0].lines[1].start;
  struct Case {
    std::uint64_t from;
    const char* dir;
    std::uint64_t to;
  };
  const Case cases[] = {
      {soft, "lineEnd", soft},    // at a soft break: the first line holding it ends there
      {soft, "lineStart", 0},
      {soft + 2, "lineEnd", first.size()},
      {3, "up", 3},               // the first line: nowhere to go
      {3, "down", soft + 3},      // the same x on the next line
      {soft + 3, "down", first.size() + 4},
      {first.size() + 4, "down", first.size() + 4},  // the last line
      {first.size() + 4, "up", soft + 3},
      {3, "lineEnd", soft},
  };
  for (const Case& c : cases) {
    sel_caret(*s, c.from, c.from);
    EXPECT_EQ(sel_move(*s, std::string("{\"dir\": \"") + c.dir + "\", \"word\": true}"),
              "{\"pos\":" + std::to_string(c.to) + "}")
        << c.dir << " from " << c.from;
  }
  // With the command modifier (far) a line's start and end are the text's; the arrows keep their
  // line and word steps, and Shift extends from where the caret was.
  struct Far {
    std::uint64_t from;
    const char* params;
    std::uint64_t anchor, focus;
  };
  const std::uint64_t n = first.size() + 11;
  const Far far[] = {
      {soft + 2, R"({"dir": "lineEnd", "far": true})", n, n},
      {soft + 2, R"({"dir": "lineStart", "far": true})", 0, 0},
      {soft + 2, R"({"dir": "lineEnd", "far": true, "word": true, "extend": true})", soft + 2, n},
      {soft + 2, R"({"dir": "lineStart", "far": true, "extend": true})", soft + 2, 0},
      {soft + 2, R"({"dir": "lineEnd", "far": false})", first.size(), first.size()},
      {soft + 3, R"({"dir": "down", "far": true})", first.size() + 4, first.size() + 4},
      {soft + 3, R"({"dir": "up", "far": true})", 3, 3},
      {3, R"({"dir": "right", "far": true, "word": true})", 6, 6},
  };
  for (const Far& c : far) {
    sel_caret(*s, c.from, c.from);
    EXPECT_EQ(sel_move(*s, c.params), "{\"pos\":" + std::to_string(c.focus) + "}") << c.params << " from " << c.from;
    EXPECT_EQ(sel_now(*s).anchor, c.anchor) << c.params << " from " << c.from;
  }
}

// Up from the first line of a thread's second frame lands on the last line of the first.
TEST(TextMove, UpAndDownAcrossTheFramesOfAThread) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line " + std::to_string(i) + (i < 19 ? "\n" : "");
  auto s = sel_session(text);
  test::change_document(*s, [](Document& doc) {
    doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(compose::test::frame_item(11, 1, {100, 500, 400, 800})));
    doc.story_mut(StoryId{1})->frames.edit().push_back(ItemId{11});
  });
  const compose::ComposedRef composed = sel_composed(*s);
  ASSERT_EQ(composed->frames.size(), 2u);
  ASSERT_FALSE(composed->frames[1].lines.empty());
  const compose::Line& last_of_first = composed->frames[0].lines.back();
  const compose::Line& first_of_second = composed->frames[1].lines.front();
  sel_caret(*s, first_of_second.start + 2, first_of_second.start + 2);
  EXPECT_EQ(sel_move(*s, R"({"dir": "up"})"), "{\"pos\":" + std::to_string(last_of_first.start + 2) + "}");
  EXPECT_EQ(sel_move(*s, R"({"dir": "down", "extend": true})"), "{\"pos\":" + std::to_string(first_of_second.start + 2) + "}");
  EXPECT_EQ(sel_now(*s).anchor, last_of_first.start + 2);
}

// In a vertical frame the lines run down the page and follow each other leftwards.
TEST(TextMove, AVerticalFrameTurnsTheArrows) {
  auto s = test::text_session();
  test::change_document(*s, [](Document& doc) { ASSERT_TRUE(doc.set_story_text(StoryId{5}, "abc\ndef ghi")); });
  struct Case {
    std::uint64_t from;
    const char* params;
    std::uint64_t to;
  };
  const Case cases[] = {
      {1, R"({"dir": "down"})", 2},   // the next character
      {1, R"({"dir": "up"})", 0},
      {1, R"({"dir": "left"})", 5},   // the next line, the column to the left
      {5, R"({"dir": "right"})", 1},  // the previous line
      {1, R"({"dir": "left", "word": true})", 5},  // a line step ignores "word"
      {4, R"({"dir": "down", "word": true})", 7},  // and a character step takes it
  };
  for (const Case& c : cases) {
    sel_caret(*s, c.from, c.from, StoryId{5});
    EXPECT_EQ(sel_move(*s, c.params), "{\"pos\":" + std::to_string(c.to) + "}") << c.params << " from " << c.from;
  }
}

// A caret in a table cell or footnote moves in that text: where it is placed in no frame (as an
// overset one), by its characters and words alone, the line ends being the text's.
TEST(TextMove, InACellAndAFootnote) {
  auto s = sel_session("Hello world and more");
  std::uint64_t note = 0;
  test::change_document(*s, [&](Document& doc) {
    Story& story = *doc.story_mut(StoryId{1});
    story.insert_table(20, Table::new_(7, 2, 2, 0, 0, 100));
    doc.text_story_mut(StoryId{1}, CellAddr{7, 0, 1})->insert(0, "abc def");
    note = doc.story_mut(StoryId{1})->insert_note(5, "a note", ParaFormat{});
  });
  const CellAddr cell{7, 0, 1};
  sel_caret(*s, 1, 1, StoryId{1}, cell);
  EXPECT_EQ(sel_move(*s, R"({"dir": "storyEnd"})"), R"({"pos":7})");  // the cell's end, not the story's
  EXPECT_EQ(sel_move(*s, R"({"dir": "lineStart"})"), R"({"pos":0})");
  EXPECT_EQ(sel_move(*s, R"({"dir": "right", "word": true})"), R"({"pos":3})");
  EXPECT_EQ(sel_move(*s, R"({"dir": "down"})"), R"({"pos":3})");
  EXPECT_EQ(sel_now(*s), (TextSel{StoryId{1}, 3, 3, ItemId{10}, cell}));

  const CellAddr footnote = CellAddr::footnote(note);
  sel_caret(*s, 2, 2, StoryId{1}, footnote);
  EXPECT_EQ(sel_move(*s, R"({"dir": "lineEnd"})"), R"({"pos":6})");  // not the end of the story's line
  EXPECT_EQ(sel_move(*s, R"({"dir": "left"})"), R"({"pos":5})");
  EXPECT_EQ(sel_move(*s, R"({"dir": "up"})"), R"({"pos":5})");
  sel_caret(*s, 2, 2, StoryId{1}, CellAddr::footnote(note + 1));
  EXPECT_EQ(sel_move(*s, "{}"), "no such story s1");
}

// Right-to-left text in DejaVu Sans: repeated "right" visits the caret stops in the visual order
// fribidi gives for the line, and "left" goes back through them; words step by the line's direction.
TEST(TextMove, RightToLeftLinesInTheOrderFribidiGives) {
  std::ifstream font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  ASSERT_TRUE(font_file) << "fonts-dejavu-core is missing: run scripts/setup";
  const std::vector<std::uint8_t> bytes = ::qv::test::read_stream_bytes(font_file);
  auto faces = fonts::load_faces_from_bytes(bytes);
  ASSERT_TRUE(faces && !faces->empty());
  fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  db.add_faces(*faces);

  const char* lines[] = {"abc \xD7\x90\xD7\x91\xD7\x92 def", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D world 12 \xD7\xA2\xD7\x95"};
  for (const char* line : lines) {
    const std::string text = line;
    // fribidi's visual order of the line's characters, as its command-line tool prints the line.
    const std::string command = "printf '%s' '" + text + "' | fribidi --nopad --nobreak --nomirror --ltr";
    std::string shown;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) shown.append(buffer, got);
      ASSERT_EQ(pclose(pipe), 0) << "libfribidi-bin is missing: run scripts/setup";
    }
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' ')) shown.pop_back();
    std::vector<std::uint64_t> starts;  // the byte offset of each character, in visual order
    for (std::size_t at = 0; at < shown.size();) {
      const std::size_t from = at;
      utf8::next_code_point(shown, at);
      const std::string_view ch(shown.data() + from, at - from);
      // Each character of these lines occurs once, but for the spaces: take the first unused.
      for (std::size_t p = text.find(ch); p != std::string::npos; p = text.find(ch, p + 1)) {
        if (std::find(starts.begin(), starts.end(), p) == starts.end()) {
          starts.push_back(p);
          break;
        }
      }
    }
    ASSERT_EQ(starts.size(), 0u + std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }))
        << shown;

    auto s = test::text_session();
    s->cache = std::make_shared<compose::cache::Cache>(db);
    test::change_document(*s, [&](Document& doc) {
      ASSERT_TRUE(doc.set_story_text(StoryId{1}, text));
      auto& over = doc.story_mut(StoryId{1})->chars.front().over.edit();
      over.font_family = "DejaVu Sans";
      over.font_style = "Book";
    });
    const compose::ComposedRef composed = sel_composed(*s);
    ASSERT_EQ(composed->frames[0].lines.size(), 1u);
    const compose::Line& set = composed->frames[0].lines[0];
    for (const compose::PlacedGlyph& g : set.glyphs) {
      ASSERT_TRUE(g.face && g.face->family() == "DejaVu Sans" && g.gid != 0) << "DejaVu Sans sets the line: " << (g.face ? g.face->family() : "none") << " " << g.gid << " at " << set.byte_of(g);
    }
    // The glyphs from left to right stand for the characters in fribidi's order.
    std::vector<compose::PlacedGlyph> by_x(set.glyphs.begin(), set.glyphs.end());
    std::stable_sort(by_x.begin(), by_x.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    std::vector<std::uint64_t> glyph_order;
    for (const compose::PlacedGlyph& g : by_x) glyph_order.push_back(set.byte_of(g));
    EXPECT_EQ(glyph_order, starts) << text;

    // From the line's left end, "right" visits the caret stops by x one after the other, to the
    // right end; "left" comes back through the same stops.
    std::vector<compose::CaretStop> stops = compose::caret_stops(set);
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<double> stop_x;
    for (const compose::CaretStop& stop : stops) {
      if (stop_x.empty() || stop.second > stop_x.back() + 0.01) stop_x.push_back(stop.second);
    }
    const auto caret_x = [&] { return compose::caret(*composed, sel_now(*s).focus)->x; };
    sel_caret(*s, stops.front().first, stops.front().first);
    std::vector<double> visited{caret_x()};
    for (std::size_t step = 0; step + 1 < stop_x.size(); ++step) {
      ASSERT_TRUE(sel_move(*s, R"({"dir": "right"})").starts_with("{\"pos\":"));
      visited.push_back(caret_x());
    }
    ASSERT_EQ(visited.size(), stop_x.size());
    for (std::size_t i = 0; i < visited.size(); ++i) EXPECT_NEAR(visited[i], stop_x[i], 0.01) << text << " stop " << i;
    for (std::size_t i = stop_x.size() - 1; i-- > 0;) {
      ASSERT_TRUE(sel_move(*s, R"({"dir": "left"})").starts_with("{\"pos\":"));
      EXPECT_NEAR(caret_x(), stop_x[i], 0.01) << text << " back to stop " << i;
    }
  }
}

// Word steps follow the line's direction: in a right-to-left line "left" goes to the end of the
// next word in the text, "right" to the start of the word before.
TEST(TextMove, WordStepsInARightToLeftLine) {
  const std::string text = "\xD7\x90\xD7\x91 \xD7\x92\xD7\x93 \xD7\x94";  // אב גד ה
  auto s = sel_session(text);
  ASSERT_TRUE(compose::line_rtl(*sel_composed(*s), 0));
  sel_caret(*s, 0, 0);
  EXPECT_EQ(sel_move(*s, R"({"dir": "left", "word": true})"), R"({"pos":4})");
  EXPECT_EQ(sel_move(*s, R"({"dir": "left", "word": true})"), R"({"pos":9})");
  EXPECT_EQ(sel_move(*s, R"({"dir": "right", "word": true})"), R"({"pos":5})");
  // A character step goes to later text going left, too.
  sel_caret(*s, 0, 0);
  EXPECT_EQ(sel_move(*s, R"({"dir": "left"})"), R"({"pos":2})");
}

}  // namespace
}  // namespace qv
