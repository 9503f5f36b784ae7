// Typing ("text.insert"): typographer's quotes, autocorrect, breaks, table paragraphs, tracked
// insertion, the Tab in a cell and the pending typing format, run through Session::execute on the
// text fixture document.
#include <gtest/gtest.h>

#include <unicode/ulocdata.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/text/commands.hpp"
#include "engine_fixture.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using test::js;

void typing_set_text(Session& s, StoryId story, std::string_view text) {
  test::change_document(s, [&](Document& doc) { ASSERT_TRUE(doc.set_story_text(story, text)); });
}

void typing_caret(Session& s, std::uint64_t anchor, std::uint64_t focus, StoryId story = StoryId{1},
                  std::optional<CellAddr> cell = std::nullopt) {
  DocState& d = *s.active_doc();
  d.selection = Selection{};
  d.selection.text = TextSel{story, anchor, focus, ItemId{10}, cell};
}

// Types `text` ("raw" given when `raw` is set) and gives the result's text or the error's message.
std::string typing_type(Session& s, std::string text, std::optional<json::Value> raw = std::nullopt) {
  json::Object o;
  o.insert_or_assign("text", json::Value(std::move(text)));
  if (raw) o.insert_or_assign("raw", std::move(*raw));
  const EngineResult<json::Value> r = s.execute("text.insert", json::Value(std::move(o)));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

const Story& typing_story(Session& s, StoryId id = StoryId{1}, std::optional<CellAddr> cell = std::nullopt) {
  const Story* story = s.active_doc()->document->text_story(id, cell);
  EXPECT_TRUE(story);
  static const Story none;
  return story ? *story : none;
}

// ---- Quotation marks ----

TEST(QuoteMarks, ByLanguageTag) {
  struct Case {
    const char* language;
    std::u32string_view quotes;
  };
  const Case cases[] = {
      {"", U"\u201C\u201D\u2018\u2019"},  // no tag
      {"English: USA", U"\u201C\u201D\u2018\u2019"},
      {"de-CH", U"\u00AB\u00BB\u2039\u203A"},
      {"$ID/German: Swiss 2006 Reform", U"\u00AB\u00BB\u2039\u203A"},
      {"fr-CH", U"\u00AB\u00BB\u2039\u203A"},
      {"de-DE", U"\u201E\u201C\u201A\u2018"},
      {"German: 2006 Reform", U"\u201E\u201C\u201A\u2018"},
      {"zh-Hans", U"\u201C\u201D\u2018\u2019"},
      {"zh-Hant", U"\u300C\u300D\u300E\u300F"},
      // The tag of zh-TW is zh-Hant, whose set is the corner brackets Taiwan uses.
      {"zh-TW", U"\u300C\u300D\u300E\u300F"},
      {"zh", U"\u300C\u300D\u300E\u300F"},
      {"da-DK", U"\u00BB\u00AB\u203A\u2039"},
      {"ja", U"\u300C\u300D\u300E\u300F"},
      {"French", U"\u00AB\u00BB\u2039\u203A"},
      {"nb", U"\u00AB\u00BB\u2039\u203A"},
      {"es-419", U"\u00AB\u00BB\u201C\u201D"},
      {"Portuguese: Brazilian", U"\u00AB\u00BB\u201C\u201D"},
      {"pl", U"\u201E\u201D\u201A\u2019"},
      {"Swedish", U"\u201D\u201D\u2019\u2019"},
      {"fi", U"\u201D\u201D\u2019\u2019"},
      {"ko", U"\u201C\u201D\u2018\u2019"},
      {"haw", U"\u201C\u201D\u2018\u2019"},  // a primary subtag of three letters
  };
  for (const Case& c : cases) {
    const std::array<char32_t, 4> q = cmd::text::quote_marks(c.language);
    EXPECT_EQ(std::u32string(q.begin(), q.end()), c.quotes) << c.language;
  }
}

// Each row of the quote table against the quotation marks of the Unicode locale data (ICU's CLDR):
// where they differ the table follows typesetting practice, and the rows say so.
TEST(QuoteMarks, RowsAgainstTheLocaleData) {
  struct Row {
    const char* language;  // for quote_marks
    const char* locale;    // for ICU
    bool differs;          // the table keeps its own set
  };
  const Row rows[] = {
      {"en", "en", false},
      {"de-CH", "de_CH", true},  // Swiss guillemets; CLDR gives the German low-high quotes
      {"zh", "zh", true},        // corner brackets; CLDR gives the English set
      {"zh-Hans", "zh_Hans", false},
      {"zh-Hant", "zh_Hant", false},
      {"zh-TW", "zh_TW", false},
      {"de", "de", false},
      {"cs", "cs", false},
      {"sk", "sk", false},
      {"bg", "bg", true},  // low single quotes; CLDR repeats the doubles
      {"lt", "lt", true},
      {"fr", "fr", true},  // single guillemets; CLDR repeats the doubles
      {"ru", "ru", true},  // single guillemets; CLDR nests German quotes
      {"uk", "uk", true},
      {"no", "no", true},  // single guillemets; CLDR nests English quotes
      {"nb", "nb", true},
      {"nn", "nn", true},
      {"el", "el", true},  // single guillemets; CLDR nests English quotes
      {"es", "es", false},
      {"it", "it", false},
      {"pt", "pt", true},  // guillemets; CLDR gives the English set
      {"ca", "ca", false},
      {"nl", "nl", true},  // low-right quotes; CLDR gives English singles
      {"pl", "pl", true},  // low single quotes; CLDR nests guillemets
      {"ro", "ro", true},
      {"hu", "hu", true},
      {"hr", "hr", true},  // right closing quotes; CLDR closes with left ones
      {"sv", "sv", false},
      {"fi", "fi", false},
      {"da", "da", true},  // inward guillemets; CLDR gives the English set
      {"ja", "ja", false},
      {"ko", "ko", false},
  };
  for (const Row& row : rows) {
    UErrorCode status = U_ZERO_ERROR;
    ULocaleData* data = ulocdata_open(row.locale, &status);
    ASSERT_TRUE(U_SUCCESS(status)) << row.locale;
    std::u32string cldr;
    for (const ULocaleDataDelimiterType type : {ULOCDATA_QUOTATION_START, ULOCDATA_QUOTATION_END,
                                                ULOCDATA_ALT_QUOTATION_START, ULOCDATA_ALT_QUOTATION_END}) {
      UChar buffer[4] = {};
      UErrorCode s = U_ZERO_ERROR;
      ASSERT_EQ(ulocdata_getDelimiter(data, type, buffer, 4, &s), 1) << row.locale;
      cldr.push_back(buffer[0]);
    }
    ulocdata_close(data);
    const std::array<char32_t, 4> q = cmd::text::quote_marks(row.language);
    EXPECT_EQ(std::u32string(q.begin(), q.end()) != cldr, row.differs) << row.language;
  }
}

// The character classes typing reads agree with the Unicode data files of the system.
TEST(TypingCharacters, AgreeWithTheUnicodeDataFiles) {
  const std::vector<bool> white = test::unicode_property("/usr/share/unicode/PropList.txt", "White_Space");
  const std::vector<bool> alphabetic = test::unicode_property("/usr/share/unicode/DerivedCoreProperties.txt", "Alphabetic");
  const std::vector<bool> upper = test::unicode_property("/usr/share/unicode/DerivedCoreProperties.txt", "Uppercase");
  ASSERT_EQ(std::count(white.begin(), white.end(), true), 25);
  ASSERT_GT(std::count(alphabetic.begin(), alphabetic.end(), true), 100'000);
  std::size_t wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF && wrong < 10; ++c) {
    if (utf8::is_white_space(c) != white[c]) ADD_FAILURE() << "White_Space " << std::hex << std::uint32_t(c), ++wrong;
    if (detail::is_alphabetic(c) != alphabetic[c]) ADD_FAILURE() << "Alphabetic " << std::hex << std::uint32_t(c), ++wrong;
    if (detail::is_uppercase(c) != upper[c]) ADD_FAILURE() << "Uppercase " << std::hex << std::uint32_t(c), ++wrong;
  }
  EXPECT_TRUE(detail::is_alphanumeric(U'7'));
  EXPECT_TRUE(detail::is_alphanumeric(U'\u0663'));  // Arabic-Indic three
  EXPECT_TRUE(detail::is_alphanumeric(U'\u00BD'));  // one half (No)
  EXPECT_FALSE(detail::is_alphanumeric(U'-'));
  EXPECT_EQ(detail::to_upper(U'a'), "A");
  EXPECT_EQ(detail::to_upper(U'\u00DF'), "SS");
  EXPECT_EQ(detail::to_upper(U'\u0149'), test::u8(U"\u02BCN"));
  EXPECT_EQ(detail::to_upper(U'\U00010428'), test::u8(U"\U00010400"));  // Deseret, past the BMP
  EXPECT_EQ(detail::to_upper(0xD800), test::u8(U"\uFFFD"));
}

// ---- Quotes while typing ----

TEST(TypingQuotes, PreviousCharacterAndLanguage) {
  struct Case {
    const char* what;
    const char* language;  // of the story's paragraph
    std::uint64_t caret;   // in "Hello world"
    std::string typed;
    std::u32string_view inserted;
  };
  const Case cases[] = {
      {"a double quote at the story's start opens", "English: USA", 0, "\"", U"\u201C"},
      {"after a letter it closes", "English: USA", 5, "\"", U"\u201D"},
      {"two in one text after a space: open, then close", "English: USA", 6, "\"\"", U"\u201C\u201D"},
      {"after an opening bracket it opens", "English: USA", 6, "(\"", U"(\u201C"},
      {"after a dash", "English: USA", 6, "\u2014'", U"\u2014\u2018"},
      {"an apostrophe after a letter", "English: USA", 5, "'", U"\u2019"},
      {"a single quote after a space opens", "de-DE", 6, "'", U"\u201A"},
      {"German closes with a high double", "de-DE", 6, "\"x\"", U"\u201Ex\u201C"},
      {"an apostrophe in German", "de-DE", 5, "'", U"\u2019"},
      {"Swiss opens with guillemets", "de-CH", 6, "\"", U"\u00AB"},
      {"Swiss apostrophe", "de-CH", 5, "'", U"\u2019"},
      {"Danish after a digit", "da-DK", 6, "7'", U"7\u2019"},
      {"Danish after punctuation closes", "da-DK", 6, "x.'", U"x.\u2039"},
      {"Japanese", "ja", 6, "\"'", U"\u300C\u300F"},
      {"Japanese apostrophe after a kana", "ja", 6, "\u3042'", U"\u3042\u2019"},
      {"Traditional Chinese", "zh-Hant", 6, "\"", U"\u300C"},
      {"Simplified Chinese", "zh-Hans", 6, "\"", U"\u201C"},
      {"a name without a tag", "", 6, "\"", U"\u201C"},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    test::change_document(*s, [&](Document& doc) { doc.story_mut(StoryId{1})->paras[0].chars.edit().language = c.language; });
    typing_caret(*s, c.caret, c.caret);
    const std::string inserted = test::u8(c.inserted);
    EXPECT_EQ(typing_type(*s, c.typed), R"({"pos":)" + std::to_string(c.caret + inserted.size()) + "}") << c.what;
    std::string want = "Hello world";
    want.insert(c.caret, inserted);
    EXPECT_EQ(typing_story(*s).text, want) << c.what;
  }
}

TEST(TypingQuotes, RawAndThePreference) {
  struct Case {
    const char* what;
    std::optional<json::Value> raw;
    bool quotes_pref;
    const char* want;
  };
  const Case cases[] = {
      {"raw true keeps them", json::Value(true), true, "Hello \"x'world"},
      {"raw as text counts as absent", json::Value("true"), true, "Hello \u201Cx\u2019world"},
      {"raw false", json::Value(false), true, "Hello \u201Cx\u2019world"},
      {"the preference off", std::nullopt, false, "Hello \"x'world"},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    s->prefs.typographers_quotes = c.quotes_pref;
    typing_caret(*s, 6, 6);
    ASSERT_EQ(typing_type(*s, "\"x'", c.raw), R"({"pos":)" + std::to_string(std::string_view(c.want).size() - 5) + "}")
        << c.what;
    EXPECT_EQ(typing_story(*s).text, c.want) << c.what;
  }
}

// The language comes from the run before the caret, laid over its paragraph's.
TEST(TypingQuotes, LanguageOfTheRunBeforeTheCaret) {
  auto s = test::text_session();
  test::change_document(*s, [](Document& doc) {
    Story& story = *doc.story_mut(StoryId{1});
    story.paras[0].chars.edit().language = "French";
    story.format_chars(0, 5, [](CharFormat& f) { f.over.edit().language = "de-DE"; });
  });
  typing_caret(*s, 5, 5);  // at the end of the German run
  ASSERT_TRUE(s->execute("text.insert", js(R"({"text": " \""})")));
  typing_caret(*s, 0, 0);
  ASSERT_TRUE(s->execute("text.insert", js(R"({"text": "\""})")));
  const std::size_t end = typing_story(*s).text.size();
  typing_caret(*s, end, end);  // in the French run
  ASSERT_TRUE(s->execute("text.insert", js(R"({"text": " \""})")));
  EXPECT_EQ(typing_story(*s).text, test::u8(U"\u201EHello \u201E world \u00AB"));
}

// ---- Autocorrect ----

TEST(TypingAutocorrect, TheWordTheTypedCharacterEnds) {
  struct Case {
    const char* what;
    const char* before;  // the story's text; the caret at its end
    std::string typed;
    const char* after;
    bool quotes = true;
    bool raw = false;
  };
  const Case cases[] = {
      {"teh and a space", "I saw teh", " ", "I saw the "},
      {"Teh keeps its capital", "Teh", " ", "The "},
      {"a word no entry has", "tehx", " ", "tehx "},
      {"letters before the word belong to it", "xteh", " ", "xteh "},
      {"punctuation ends a word", "teh", ",", "the,"},
      {"a line feed ends a word", "teh", "\n", "the\n"},
      {"a tab ends a word", "teh", "\t", "the\t"},
      {"a no-break space ends a word", "teh", "\u00A0", "the\u00A0"},
      {"two characters never trigger it", "teh", "  ", "teh  "},
      {"a letter does not end the word", "teh", "x", "tehx"},
      {"a converted quote is no ASCII punctuation", "teh", "\"", "teh\u201D"},
      {"a straight quote is, without conversion", "teh", "\"", "the\"", false},
      {"raw types as given", "teh", " ", "teh ", true, true},
      {"alot becomes two words", "Alot", ".", "A lot."},
      {"no word before the caret", "teh ", " ", "teh  "},
      {"cased entries match caselessly", "TEH", " ", "The "},
      {"a digit is no letter", "teh7", " ", "teh7 "},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    s->prefs.autocorrect = true;
    s->prefs.typographers_quotes = c.quotes;
    typing_set_text(*s, StoryId{1}, c.before);
    const std::size_t end = std::string_view(c.before).size();
    typing_caret(*s, end, end);
    const std::string result = typing_type(*s, c.typed, c.raw ? std::optional(json::Value(true)) : std::nullopt);
    EXPECT_EQ(typing_story(*s).text, c.after) << c.what;
    EXPECT_EQ(result, R"({"pos":)" + std::to_string(std::string_view(c.after).size()) + "}") << c.what;
    EXPECT_TRUE(s->active_doc()->document->check()) << c.what;
  }
}

TEST(TypingAutocorrect, ListsPreferenceAndTracking) {
  auto s = test::text_session();
  s->prefs.autocorrect = true;
  s->prefs.autocorrect_list = {{"teh", ""}, {"teh", "the"}, {"ssx", "\u00DFx"}, {"\u00E9t\u00E9", "summer"}};
  const auto run = [&](std::string before, std::string typed) {
    typing_set_text(*s, StoryId{1}, before);
    typing_caret(*s, before.size(), before.size());
    typing_type(*s, std::move(typed));
    return typing_story(*s).text;
  };
  EXPECT_EQ(run("a teh", " "), "a  ");                        // the first entry wins, even an empty one
  EXPECT_EQ(run("Ssx", " "), "SSx ");                         // the capital's full mapping
  EXPECT_EQ(run("\u00E9t\u00E9", " "), "summer ");            // a non-ASCII word of the same bytes
  EXPECT_EQ(run("\u00C9T\u00C9", " "), "\u00C9T\u00C9 ");     // non-ASCII letters are compared exactly
  s->prefs.autocorrect = false;
  EXPECT_EQ(run("ssx", " "), "ssx ");
  s->prefs.autocorrect = true;
  test::change_document(*s, [](Document& doc) { doc.settings.track_changes = true; });
  EXPECT_EQ(run("ssx", " "), "ssx ");
  s->prefs.autocorrect_list.clear();
  test::change_document(*s, [](Document& doc) { doc.settings.track_changes = false; });
  EXPECT_EQ(run("ssx", " "), "ssx ");
}

// A space typed after a very long word reads back no further than the longest entry.
TEST(TypingAutocorrect, LongWordsAreNotReadWhole) {
  auto s = test::text_session();
  s->prefs.autocorrect = true;
  const std::string word(200'000, 'e');
  typing_set_text(*s, StoryId{1}, "t" + word);
  typing_caret(*s, word.size() + 1, word.size() + 1);
  ASSERT_EQ(typing_type(*s, " "), R"({"pos":)" + std::to_string(word.size() + 2) + "}");
  EXPECT_EQ(typing_story(*s).text, "t" + word + " ");
}

// Typing keeps the story's journal able to say what changed, so the next composition finds the
// edit without comparing the whole story: a character, a paragraph break, a word typed over.
TEST(TypingJournal, TypingIsJournalled) {
  struct Case {
    const char* what;
    std::uint64_t anchor, focus;
    std::string typed;
  };
  const Case cases[] = {
      {"a character", 4, 4, "x"},
      {"a paragraph break", 6, 6, "\n"},
      {"a word typed over", 0, 5, "Howdy"},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    typing_set_text(*s, StoryId{1}, "Hello world, and more words after it.");
    typing_caret(*s, c.anchor, c.focus);
    const StoryState before = typing_story(*s).state();
    ASSERT_NE(typing_type(*s, c.typed).find("pos"), std::string::npos) << c.what;
    EXPECT_TRUE(typing_story(*s).changes_since(before).has_value()) << c.what;
  }
}

// ---- Breaks and tables ----

TEST(TypingBreaks, BreakPairsStayTogether) {
  const std::string page = test::u8(U"\uE004");
  struct Case {
    const char* what;
    std::string before;
    std::uint64_t caret;
    std::string typed;
    std::string after;
    std::uint64_t pos;
  };
  const Case cases[] = {
      {"between a break and its line feed", "ab" + page + "\ncd", 5, "x", "ab" + page + "\nxcd", 7},
      {"a break alone gets its line feed", "abcd", 2, page, "ab" + page + "\ncd", 6},
      {"unless a line feed follows already", "ab\ncd", 2, page, "ab" + page + "\ncd", 5},
      {"a break at the story's end", "ab", 2, page, "ab" + page + "\n", 6},
      {"inside typed text", "ab", 2, "x" + page + "y", "abx" + page + "\ny", 8},
      {"every kind of break", "", 0, test::u8(U"\uE002\uE003\uE011\uE012"),
       test::u8(U"\uE002\n\uE003\n\uE011\n\uE012\n"), 16},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    typing_set_text(*s, StoryId{1}, c.before);
    typing_caret(*s, c.caret, c.caret);
    EXPECT_EQ(typing_type(*s, c.typed), R"({"pos":)" + std::to_string(c.pos) + "}") << c.what;
    EXPECT_EQ(typing_story(*s).text, c.after) << c.what;
    EXPECT_TRUE(s->active_doc()->document->check()) << c.what;
  }
}

// Story 1 "Hello world" with a table anchored after it: "Hello world\n" U+E009 "\n".
void typing_add_table(Session& s) {
  test::change_document(s, [](Document& doc) {
    doc.story_mut(StoryId{1})->insert_table(11, Table::new_(7, 2, 2, 0, 0, 100));
  });
}

TEST(TypingTables, TypedTextFormsAParagraphOfItsOwn) {
  const std::string mark = test::u8(U"\uE009");
  struct Case {
    const char* what;
    std::uint64_t caret;
    std::string typed;
    std::string after;
    std::uint64_t pos;
  };
  const Case cases[] = {
      {"at the table paragraph's start", 12, "x", "Hello world\nx\n" + mark + "\n", 13},
      {"after the marker", 15, "x", "Hello world\n" + mark + "\nx\n", 17},
      {"a text ending in a line feed already", 12, "x\n", "Hello world\nx\n" + mark + "\n", 14},
      {"a text starting with one after the marker", 15, "\nx", "Hello world\n" + mark + "\nx\n", 17},
      {"outside the table's paragraph", 11, "x", "Hello worldx\n" + mark + "\n", 12},
      {"a table marker typed is dropped", 5, mark + "!", "Hello! world\n" + mark + "\n", 6},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    typing_add_table(*s);
    ASSERT_EQ(typing_story(*s).text, "Hello world\n" + mark + "\n");
    typing_caret(*s, c.caret, c.caret);
    EXPECT_EQ(typing_type(*s, c.typed), R"({"pos":)" + std::to_string(c.pos) + "}") << c.what;
    EXPECT_EQ(typing_story(*s).text, c.after) << c.what;
    EXPECT_EQ(typing_story(*s).tables.size(), 1u) << c.what;
    EXPECT_TRUE(s->active_doc()->document->check()) << c.what;
  }
}

// Cells and footnotes are texts of their own: typing there is never tracked, and never kept out of
// a table's paragraph.
TEST(TypingTables, CellsAndFootnotesAreUntracked) {
  auto s = test::text_session();
  typing_add_table(*s);
  std::uint64_t note = 0;
  test::change_document(*s, [&](Document& doc) {
    doc.settings.track_changes = true;
    note = doc.story_mut(StoryId{1})->insert_note(5, "note", ParaFormat{});
  });
  const CellAddr cell{7, 1, 1};
  const CellAddr footnote = CellAddr::footnote(note);
  for (const CellAddr& where : {cell, footnote}) {
    typing_caret(*s, 0, 0, StoryId{1}, where);
    const std::string before = typing_story(*s, StoryId{1}, where).text;
    ASSERT_EQ(typing_type(*s, "ab"), R"({"pos":2})");
    typing_caret(*s, 0, 1, StoryId{1}, where);
    ASSERT_EQ(typing_type(*s, "X"), R"({"pos":1})");
    const Story& text = typing_story(*s, StoryId{1}, where);
    EXPECT_EQ(text.text, "Xb" + before);
    for (const CharRun& run : text.chars) EXPECT_FALSE(run.over->change);
    EXPECT_EQ(s->active_doc()->selection.text, (TextSel{StoryId{1}, 1, 1, ItemId{10}, where}));
  }
  EXPECT_TRUE(s->active_doc()->document->check());
}

// ---- Tracked insertion ----

TEST(TypingTracked, InsertionsAndDeletionsAreMarked) {
  auto s = test::text_session();
  test::change_document(*s, [](Document& doc) { doc.settings.track_changes = true; });
  const auto marks = [&] {
    std::string out;
    const Story& story = typing_story(*s);
    for (const RunSpan& r : story.runs()) {
      const auto& m = r.format->over->change;
      out += story.text.substr(r.start, r.end - r.start) + ":" +
             (!m ? "-" : *m == attrs::ChangeMark::inserted ? "i" : "d") + " ";
    }
    return out;
  };
  typing_caret(*s, 5, 5);
  EXPECT_EQ(typing_type(*s, "xy"), R"({"pos":7})");
  EXPECT_EQ(marks(), "Hello:- xy:i  world:- ");
  // Over a range: the range stays, marked deleted (the text typed under tracking in it goes for good),
  // and the text goes in after it.
  typing_caret(*s, 9, 0);
  EXPECT_EQ(typing_type(*s, "Z"), R"({"pos":8})");
  EXPECT_EQ(marks(), "Hello w:d Z:i orld:- ");
  typing_caret(*s, 7, 8);
  EXPECT_EQ(typing_type(*s, ""), R"({"pos":7})");
  EXPECT_EQ(marks(), "Hello w:d orld:- ");
  // An empty text over a range marks it deleted, the caret after it.
  typing_caret(*s, 9, 11);
  EXPECT_EQ(typing_type(*s, ""), R"({"pos":11})");
  EXPECT_EQ(marks(), "Hello w:d or:- ld:d ");
  EXPECT_TRUE(s->active_doc()->document->check());
}

// The pending typing format goes onto the inserted text, over the format of the run before it.
TEST(TypingTracked, PendingFormatAndRunFormat) {
  auto s = test::text_session();
  test::change_document(*s, [](Document& doc) {
    doc.settings.track_changes = true;
    doc.story_mut(StoryId{1})->format_chars(0, 5, [](CharFormat& f) { f.style = "Emphasis"; });
  });
  typing_caret(*s, 5, 5);
  ASSERT_TRUE(s->execute("type.char", js(R"({"size": 20})")));
  ASSERT_EQ(typing_type(*s, "x"), R"({"pos":6})");
  const CharFormat& x = typing_story(*s).format_at(5);
  EXPECT_EQ(x.style, "Emphasis");
  EXPECT_EQ(x.over->size, std::optional(20.0));
  EXPECT_EQ(x.over->change, std::optional(attrs::ChangeMark::inserted));
}

TEST(TypingTracked, FootnoteReferencesInTheRange) {
  for (const bool tracked : {false, true}) {
    auto s = test::text_session();
    test::change_document(*s, [&](Document& doc) {
      doc.settings.track_changes = tracked;
      doc.story_mut(StoryId{1})->insert_note(5, "note", ParaFormat{});
    });
    typing_caret(*s, 3, 10);  // "lo", the reference, " w"
    ASSERT_EQ(typing_type(*s, "Q"), tracked ? R"({"pos":11})" : R"({"pos":4})");
    const Story& story = typing_story(*s);
    EXPECT_EQ(story.notes.size(), tracked ? 1u : 0u) << tracked;
    EXPECT_EQ(story.text, tracked ? "Hello" + test::u8(U"\uE00A") + " wQorld" : "HelQorld") << tracked;
    EXPECT_TRUE(s->active_doc()->document->check()) << tracked;
  }
}

// ---- A Tab in a table cell ----

TEST(TypingTab, ATabInACellStepsToTheNextCell) {
  struct Case {
    const char* what;
    std::optional<CellAddr> cell;
    std::string typed;
    bool steps;
  };
  const Case cases[] = {
      {"a Tab in a cell", CellAddr{7, 0, 0}, "\t", true},
      {"two Tabs are typed", CellAddr{7, 0, 0}, "\t\t", false},
      {"a Tab in a footnote is typed", std::nullopt, "\t", false},
      {"a Tab in the story is typed", std::nullopt, "\t", false},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    typing_add_table(*s);
    std::optional<CellAddr> cell = c.cell;
    if (std::string_view(c.what).find("footnote") != std::string_view::npos) {
      std::uint64_t note = 0;
      test::change_document(*s, [&](Document& doc) { note = doc.story_mut(StoryId{1})->insert_note(0, "n", {}); });
      cell = CellAddr::footnote(note);
    }
    typing_caret(*s, 0, 0, StoryId{1}, cell);
    s->typing_format = TypingFormat{s->active_doc()->selection.text.value(), {}, {"size"}, s->active_doc()->uid};
    int steps = 0;
    const cmd::text::StepCell fake = [&](Session&) -> EngineResult<json::Value> {
      ++steps;
      return json::Value("stepped");
    };
    const DocPtr before = s->active_doc()->document;
    const EngineResult<json::Value> r = cmd::text::insert(*s, js(R"({"text": ")" + std::string(c.typed == "\t" ? "\\t" : "\\t\\t") + R"("})"), fake);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(steps, c.steps ? 1 : 0) << c.what;
    EXPECT_EQ(*r == json::Value("stepped"), c.steps) << c.what;
    EXPECT_EQ(s->active_doc()->document == before, c.steps) << c.what;
    EXPECT_FALSE(s->typing_format) << c.what;
  }
  // A failing step is the command's failure and keeps the pending format.
  auto s = test::text_session();
  typing_add_table(*s);
  typing_caret(*s, 0, 0, StoryId{1}, CellAddr{7, 0, 0});
  s->typing_format = TypingFormat{s->active_doc()->selection.text.value(), {}, {}, s->active_doc()->uid};
  const auto r = cmd::text::insert(*s, js(R"({"text": "\t"})"), [](Session&) -> EngineResult<json::Value> {
    return std::unexpected(cmd::bad("table.nextCell", "no table"));
  });
  EXPECT_EQ(r.error().message(), "invalid parameters for `table.nextCell`: no table");
  EXPECT_TRUE(s->typing_format);
  // The registered command hands the Tab to the table's cell stepping: the caret goes on to the next
  // cell and nothing is typed.
  EXPECT_EQ(typing_type(*s, "\t"), R"({"col":1,"row":0})");
  EXPECT_EQ(typing_story(*s, StoryId{1}, CellAddr{7, 0, 0}).text, "");
  EXPECT_EQ(s->active_doc()->selection.text->cell, (CellAddr{7, 0, 1}));
}

// ---- The pending typing format ----

TEST(TypingFormat, AppliedOnceThenDiscarded) {
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  typing_caret(*s, 5, 5);
  const DocPtr before = d.document;
  EXPECT_EQ(json::to_compact(*s->execute("type.char", js(R"({"size": 20})"))).value(), "null");
  EXPECT_EQ(d.document, before);  // only the pending format changed
  EXPECT_TRUE(d.history.undo.empty());
  EXPECT_EQ(json::to_compact(*s->execute("type.char", js(R"({"attrs": {"fontStyle": "Bold"}})"))).value(), "null");
  ASSERT_EQ(typing_type(*s, "x"), R"({"pos":6})");
  EXPECT_FALSE(s->typing_format);
  const Story& story = typing_story(*s);
  EXPECT_EQ(story.format_at(5).over->size, std::optional(20.0));
  EXPECT_EQ(story.format_at(5).over->font_style, std::optional<std::string>("Bold"));
  EXPECT_EQ(story.format_at(4).over->size, std::nullopt);
  // The next letter takes the run before it, not the discarded format.
  ASSERT_EQ(typing_type(*s, "y"), R"({"pos":7})");
  EXPECT_EQ(typing_story(*s).format_at(6).over->size, std::optional(20.0));
  ASSERT_EQ(d.history.undo.size(), 2u);
  EXPECT_EQ(d.history.undo.back().label, "Type");
  EXPECT_EQ(d.history.undo.front().document, before);
}

TEST(TypingFormat, ClearedNamesAndTheirOrder) {
  auto s = test::text_session();
  test::change_document(*s, [](Document& doc) {
    doc.story_mut(StoryId{1})->format_chars(0, 11, [](CharFormat& f) { f.over.edit().size = 9; });
  });
  typing_caret(*s, 5, 5);
  ASSERT_TRUE(s->execute("type.char", js(R"({"size": 20, "tracking": 50})")));
  ASSERT_TRUE(s->execute("type.char", js(R"({"SIZE": null})")));
  EXPECT_EQ(s->typing_format->cleared, std::vector<std::string>{"size"});
  EXPECT_EQ(s->typing_format->attrs->size, std::optional(20.0));  // still set: clearing wins when laid over
  ASSERT_TRUE(s->execute("type.char", js(R"({"size": 14})")));
  EXPECT_TRUE(s->typing_format->cleared.empty());
  ASSERT_TRUE(s->execute("type.char", js(R"({"size": null, "under_line": null})")));
  EXPECT_EQ(s->typing_format->cleared, (std::vector<std::string>{"size", "underline"}));
  ASSERT_EQ(typing_type(*s, "x"), R"({"pos":6})");
  // The typed text loses its own size, the run's 9 pt included, and keeps the tracking.
  const CharFormat& x = typing_story(*s).format_at(5);
  EXPECT_EQ(x.over->size, std::nullopt);
  EXPECT_EQ(x.over->tracking, std::optional(50.0));
}

TEST(TypingFormat, BelongsToOneCaretOfOneDocument) {
  auto s = test::text_session();
  typing_caret(*s, 5, 5);
  ASSERT_TRUE(s->execute("type.char", js(R"({"size": 20})")));
  const TypingFormat made = *s->typing_format;
  EXPECT_EQ(made.sel, s->active_doc()->selection.text);
  EXPECT_EQ(cmd::text::typing_format(*s), &*s->typing_format);

  // The same range through another frame, or reversed, still matches; another caret does not.
  s->active_doc()->selection.text->frame = ItemId{99};
  EXPECT_TRUE(cmd::text::typing_format(*s));
  typing_caret(*s, 6, 6);
  EXPECT_FALSE(cmd::text::typing_format(*s));
  ASSERT_TRUE(s->execute("type.char", js(R"({"tracking": 5})")));  // starts afresh
  EXPECT_EQ(s->typing_format->attrs->size, std::nullopt);
  typing_caret(*s, 5, 5);
  ASSERT_TRUE(s->execute("type.char", js(R"({"size": 20})")));

  // Another document at the same place: its typed text is plain, and the format is gone after it.
  s->add_document(DocState(test::text_document(), std::nullopt));
  typing_caret(*s, 5, 5);
  EXPECT_FALSE(cmd::text::typing_format(*s));
  ASSERT_EQ(typing_type(*s, "x"), R"({"pos":6})");
  EXPECT_EQ(typing_story(*s).format_at(5).over->size, std::nullopt);
  EXPECT_FALSE(s->typing_format);

  // A failed insertion keeps it; placing the caret drops it.
  typing_caret(*s, 5, 5);
  ASSERT_TRUE(s->execute("type.char", js(R"({"size": 20})")));
  typing_caret(*s, 0, 0, StoryId{99});
  s->typing_format->sel = s->active_doc()->selection.text.value();
  EXPECT_EQ(typing_type(*s, "x"), "no such story s99");
  EXPECT_TRUE(s->typing_format);
  ASSERT_TRUE(s->execute("text.placeCaret", js(R"({"frame": 10, "point": [118, 110]})")));
  EXPECT_FALSE(s->typing_format);
}

TEST(TypingFormat, ApplyAndRenameSwatch) {
  auto s = test::text_session();
  typing_caret(*s, 5, 5);
  ASSERT_TRUE(s->execute("type.char", js(R"({"stroke": "C=0 M=100 Y=0 K=0", "underlineColor": "C=0 M=100 Y=0 K=0"})")));
  s->typing_format->attrs.edit().fill = "C=0 M=100 Y=0 K=0";  // as a swatch command would set it
  s->typing_format->attrs.edit().strikethrough_color = "Other";
  cmd::text::rename_typing_swatch(*s, "C=0 M=100 Y=0 K=0", "Crimson");
  const attrs::CharAttrFields& f = *s->typing_format->attrs;
  EXPECT_EQ(f.fill, std::optional<std::string>("Crimson"));
  EXPECT_EQ(f.stroke, std::optional<std::string>("Crimson"));
  EXPECT_EQ(f.underline_color, std::optional<std::string>("Crimson"));
  EXPECT_EQ(f.strikethrough_color, std::optional<std::string>("Other"));
  // Another document's format is left alone.
  s->typing_format->doc_uid += 1000;
  cmd::text::rename_typing_swatch(*s, "Crimson", "Red");
  EXPECT_EQ(s->typing_format->attrs->fill, std::optional<std::string>("Crimson"));

  // Laying over: set first, cleared names after (an unknown name ignored).
  TypingFormat format;
  format.attrs.edit().size = 30;
  format.attrs.edit().tracking = 10;
  format.cleared = {"tracking", "noSuchAttribute"};
  attrs::CharAttrs over;
  over.edit().size = 8;
  over.edit().underline = true;
  cmd::text::apply_typing_format(over, format);
  EXPECT_EQ(over->size, std::optional(30.0));
  EXPECT_EQ(over->tracking, std::nullopt);
  EXPECT_EQ(over->underline, std::optional(true));
}

TEST(TypingFormat, EffectiveCharFormat) {
  auto s = test::text_session();
  test::change_document(*s, [](Document& doc) {
    doc.story_mut(StoryId{1})->format_chars(0, 5, [](CharFormat& f) { f.style = "Bold"; });
  });
  const auto at = [&](std::uint64_t start, std::uint64_t end, StoryId story = StoryId{1}) {
    const EngineResult<CharFormat> f = cmd::text::effective_char_format(*s, {std::nullopt, story, start, end});
    return f ? f->style + (f->over->size ? " " + std::to_string(int(*f->over->size)) : "") : f.error().message();
  };
  EXPECT_EQ(at(0, 0), "Bold");   // the first run at the start
  EXPECT_EQ(at(5, 5), "Bold");   // the run before a caret
  EXPECT_EQ(at(5, 8), "[None]");  // the run holding a range's first character
  EXPECT_EQ(at(99, 99), "[None]");
  EXPECT_EQ(at(0, 0, StoryId{42}), "no such story s42");
  typing_caret(*s, 5, 5);
  ASSERT_TRUE(s->execute("type.char", js(R"({"size": 20})")));
  EXPECT_EQ(at(5, 5), "Bold 20");
  EXPECT_EQ(at(4, 4), "Bold");  // another location ignores the pending format
  EXPECT_EQ(at(5, 5, StoryId{2}), "[None]");
}

// ---- Bad input and odd selections ----

TEST(TypingInput, OddSelectionsAndParameters) {
  const std::string emoji = test::u8(U"\U0001F600");  // four bytes
  struct Case {
    const char* what;
    std::uint64_t anchor;
    std::uint64_t focus;
    std::string params;
    std::string result;
    std::string after;
  };
  const Case cases[] = {
      {"anchor inside a four-byte character", 3, 3, R"({"text": "x"})", R"({"pos":3})", "abx" + emoji + "cd"},
      {"focus inside it, reversed", 7, 4, R"({"text": "x"})", R"({"pos":3})", "abxd"},
      {"past the end", 100, 100, R"({"text": "x"})", R"({"pos":9})", "ab" + emoji + "cdx"},
      {"no text", 2, 2, R"({})", R"({"pos":2})", "ab" + emoji + "cd"},
      {"text of the wrong type", 2, 2, R"({"text": 5})", R"({"pos":2})", "ab" + emoji + "cd"},
      {"parameters that are no object", 2, 2, R"(["x"])", R"({"pos":2})", "ab" + emoji + "cd"},
      {"carriage returns become line feeds", 2, 2, R"({"text": "a\r\nb\rc"})", R"({"pos":7})",
       "aba\nb\nc" + emoji + "cd"},
      {"an empty text over a range deletes it", 2, 6, R"({"text": ""})", R"({"pos":2})", "abcd"},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    typing_set_text(*s, StoryId{1}, "ab" + emoji + "cd");
    typing_caret(*s, c.anchor, c.focus);
    const EngineResult<json::Value> r = s->execute("text.insert", js(c.params));
    EXPECT_EQ(r ? json::to_compact(*r).value() : r.error().message(), c.result) << c.what;
    EXPECT_EQ(typing_story(*s).text, c.after) << c.what;
    EXPECT_TRUE(utf8::valid(typing_story(*s).text)) << c.what;
  }

  // Refusals change nothing.
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  EXPECT_EQ(typing_type(*s, "x"), "command `text.insert` is not available right now: no text insertion point");
  EXPECT_EQ(cmd::text::insert(*s, js(R"({"text": "x"})")).error().message(),
            "invalid parameters for `text.insert`: no insertion point");
  typing_add_table(*s);
  typing_caret(*s, 0, 0, StoryId{1}, CellAddr{7, 5, 0});  // a row the table lacks
  const DocPtr before = d.document;
  const Selection selection = d.selection;
  EXPECT_EQ(typing_type(*s, "x"), "no such story s1");
  test::change_document(*s, [](Document& doc) { doc.story_mut(StoryId{1})->delete_(11, 15); });  // the table goes
  const DocPtr without_table = d.document;
  typing_caret(*s, 0, 0, StoryId{1}, CellAddr{7, 0, 0});
  EXPECT_EQ(typing_type(*s, "x"), "no such story s1");
  EXPECT_EQ(d.document, without_table);
  EXPECT_TRUE(d.history.undo.empty());
  (void)before;
  (void)selection;
  Session none(test::text_registry());
  EXPECT_EQ(cmd::text::insert(none, js(R"({"text": "x"})")).error().message(), "no active document");
}

}  // namespace
}  // namespace qv
