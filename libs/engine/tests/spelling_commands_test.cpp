// Spelling and the document's word lists through the session over the program's registry: the word
// scan with its languages, abbreviations and apostrophes, the suffix rules, the suggestions, the
// user dictionary and hyphenation-exception commands with their refusals, and undo.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "compose/dictionary.hpp"
#include "creation_fixture.hpp"
#include "engine/registry.hpp"
#include "engine/spelling/commands.hpp"

namespace qv {
namespace spelling_test {

using test::creation::doc_of;
using test::creation::run;
using test::creation::saved;
using test::creation::session_on;
using test::creation::stories_document;

// A run of text in another language: [start, end) of the story's text.
struct Lang {
  std::size_t start;
  std::size_t end;
  const char* language;
};

TEST(SpellingWords, MisspelledWordsOfAStory) {
  struct Case {
    const char* text;
    std::vector<Lang> languages;
    std::vector<std::string> user;
    const char* want;  // the misspelled words, space-separated
  };
  const Case cases[] = {
      {"the cat sat on teh mat", {}, {}, "teh"},
      // A single ASCII letter is a word of its own; a single accented one is looked up.
      {"x \xC3\xA9 b", {}, {}, "\xC3\xA9"},
      // Capitals: fewer than six are an abbreviation, six are checked.
      {"NASA ABCDE ABCDEF", {}, {}, "ABCDEF"},
      // Apostrophes inside a word, at its start and at its end; hyphens and digits end a word.
      {"don't 'zzq rock'n'roll well-known abc123 dogs' zzq'", {}, {}, "zzq rock'n'roll zzq"},
      // The suffix rules and the possessive stems lead back to words of the list.
      {"abbies ajaxes abaloned abandonning armfulness aardvarks's's john\xE2\x80\x99s", {}, {}, ""},
      {"abandonnning zzqing", {}, {}, "abandonnning zzqing"},
      // Runs in other languages are skipped; English ones of any region are checked.
      {"Strasse zzq", {{0, 7, "German: 2006 Reform"}}, {}, "zzq"},
      {"zzq zzx", {{0, 3, "English: UK"}, {4, 7, "[No Language]"}}, {}, "zzq"},
      {"zzq zzx", {{0, 3, "en-GB"}, {4, 7, "fr"}}, {}, "zzq"},
      // A word is skipped or checked whole by the run its first letter stands in.
      {"zzqxy", {{0, 2, "German: 2006 Reform"}}, {}, ""},
      {"zzqxy", {{2, 5, "German: 2006 Reform"}}, {}, "zzqxy"},
      // User words count byte for byte after lower-casing, not through the suffix rules.
      {"Zorblax ZORBLAXES zorblax's", {}, {"zorblax"}, "ZORBLAXES zorblax's"},
  };
  for (const Case& c : cases) {
    Document doc = stories_document({{3, c.text}});
    Story& story = *doc.story_mut(StoryId{3});
    for (const Lang& l : c.languages) {
      story.format_chars(l.start, l.end, [&](CharFormat& f) { ASSERT_TRUE(f.over.set_json("language", json::Value(l.language))); });
    }
    std::string got;
    for (const auto& [start, end] : cmd::spelling::misspellings(doc, story, c.user)) {
      if (!got.empty()) got += ' ';
      got += story.text.substr(start, end - start);
    }
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(SpellingWords, SuggestionsAreOneEditAwayBestFirst) {
  const hyphen::Dictionary& words = hyphen::Dictionary::en_us();
  const auto joined = [&](std::string_view word) {
    std::string out;
    for (const std::string& s : cmd::spelling::suggest(words, word)) out += (out.empty() ? "" : " ") + s;
    return out;
  };
  // The swapped form before the changed ones; six at most although "kat" has many more.
  EXPECT_EQ(joined("teh"), "the meh tea ted tee tel");
  EXPECT_EQ(joined("kat"), "bat cat dat eat fat hat");
  EXPECT_EQ(joined("wrod"), "word prod trod wood rod");
  EXPECT_EQ(joined("recieve"), "receive relieve");
  EXPECT_EQ(joined("zzzzq"), "");
  // A word far longer than any in the list has no candidate, and is not searched letter by letter.
  EXPECT_EQ(joined(std::string(2'000'000, 'q')), "");
  EXPECT_TRUE(cmd::spelling::known(words, {}, "q"));
  const std::vector<std::string> user = {"zorblax"};
  EXPECT_TRUE(cmd::spelling::known(words, user, "zorblax"));
  EXPECT_FALSE(cmd::spelling::known(words, user, "zorblaxes"));
}

TEST(SpellingCommands, CheckReportsWordsWithSuggestions) {
  auto s = session_on(stories_document({{3, "teh cat"}, {5, "zzzzq and wrod"}}));
  EXPECT_EQ(run(*s, "spelling.check"),
            R"([{"end":3,"start":0,"story":3,"suggestions":["the","meh","tea","ted","tee","tel"],"word":"teh"},)"
            R"({"end":5,"start":0,"story":5,"suggestions":[],"word":"zzzzq"},)"
            R"({"end":14,"start":10,"story":5,"suggestions":["word","prod","trod","wood","rod"],"word":"wrod"}])");
  EXPECT_EQ(run(*s, "spelling.check", R"({"story": 5, "suggestions": false})"),
            R"([{"end":5,"start":0,"story":5,"suggestions":[],"word":"zzzzq"},)"
            R"({"end":14,"start":10,"story":5,"suggestions":[],"word":"wrod"}])");
  // Another value than false keeps the suggestions; a story id of another type checks every story.
  EXPECT_EQ(run(*s, "spelling.check", R"({"story": 3, "suggestions": 0})"),
            R"([{"end":3,"start":0,"story":3,"suggestions":["the","meh","tea","ted","tee","tel"],"word":"teh"}])");
  EXPECT_EQ(run(*s, "spelling.check", R"({"story": 99})"), "[]");
  EXPECT_EQ(run(*s, "spelling.check", R"({"story": "3", "suggestions": false})"),
            R"([{"end":3,"start":0,"story":3,"suggestions":[],"word":"teh"},)"
            R"({"end":5,"start":0,"story":5,"suggestions":[],"word":"zzzzq"},)"
            R"({"end":14,"start":10,"story":5,"suggestions":[],"word":"wrod"}])");
  EXPECT_TRUE(s->active_doc()->history.undo.empty());
}

TEST(SpellingCommands, ChangingCommandsTheirRefusalsAndUndo) {
  struct Step {
    const char* command;
    const char* params;
    const char* result;
    const char* words;       // spelling.words afterwards
    const char* exceptions;  // hyphenation.list afterwards
    const char* text;        // story 3 afterwards
  };
  const Step steps[] = {
      {"spelling.setWords", R"({"words": [" Foo ", "foo", "", 3, "bar", "\u00c9T\u00c9"]})", R"({"words":3})",
       R"(["bar","foo","été"])", "[]", "teh cat"},
      {"spelling.setWords", R"({"words": "foo"})", "invalid parameters for `spelling.setWords`: `words` required",
       R"(["bar","foo","été"])", "[]", "teh cat"},
      {"spelling.addWord", R"({"word": "Zorblax"})", "null", R"(["bar","foo","été","zorblax"])", "[]", "teh cat"},
      {"spelling.addWord", R"({"word": "ZORBLAX"})", "null", R"(["bar","foo","été","zorblax"])", "[]", "teh cat"},
      {"spelling.addWord", R"({"word": 3})", "invalid parameters for `spelling.addWord`: missing word",
       R"(["bar","foo","été","zorblax"])", "[]", "teh cat"},
      {"spelling.change", R"({"story": 3, "start": 0, "end": 3, "to": "the"})", "null",
       R"(["bar","foo","été","zorblax"])", "[]", "the cat"},
      {"spelling.change", R"({"story": 3, "start": 4, "end": 400, "to": "dog"})", "null",
       R"(["bar","foo","été","zorblax"])", "[]", "the dog"},
      {"spelling.change", R"({"story": 3, "to": "A "})", "null", R"(["bar","foo","été","zorblax"])", "[]",
       "A the dog"},
      {"spelling.change", R"({"story": 3, "start": 5, "end": 2})", "null", R"(["bar","foo","été","zorblax"])", "[]",
       "A  dog"},
      {"spelling.change", R"({"start": 0, "to": "x"})", "invalid parameters for `spelling.change`: missing story",
       R"(["bar","foo","été","zorblax"])", "[]", "A  dog"},
      {"spelling.change", R"({"story": 99, "to": "x"})", "no such story s99", R"(["bar","foo","été","zorblax"])",
       "[]", "A  dog"},
      {"hyphenation.addException", R"({"word": "ex~am~ple"})", "null", R"(["bar","foo","été","zorblax"])",
       R"(["ex~am~ple"])", "A  dog"},
      {"hyphenation.addException", R"({"word": "  wor~der  "})", "null", R"(["bar","foo","été","zorblax"])",
       R"(["ex~am~ple","wor~der"])", "A  dog"},
      {"hyphenation.addException", R"({"word": "Ex~ample"})", "null", R"(["bar","foo","été","zorblax"])",
       R"(["wor~der","Ex~ample"])", "A  dog"},
      {"hyphenation.addException", R"({"word": " ~~ "})",
       "invalid parameters for `hyphenation.addException`: missing word", R"(["bar","foo","été","zorblax"])",
       R"(["wor~der","Ex~ample"])", "A  dog"},
      {"hyphenation.addException", R"({"word": "   "})",
       "invalid parameters for `hyphenation.addException`: missing word", R"(["bar","foo","été","zorblax"])",
       R"(["wor~der","Ex~ample"])", "A  dog"},
      {"hyphenation.addException", "{}", "invalid parameters for `hyphenation.addException`: missing word",
       R"(["bar","foo","été","zorblax"])", R"(["wor~der","Ex~ample"])", "A  dog"},
      // Removal does not trim, and finds an entry with or without its marks, in any case.
      {"hyphenation.removeException", R"({"word": " wor~der "})", "null", R"(["bar","foo","été","zorblax"])",
       R"(["wor~der","Ex~ample"])", "A  dog"},
      {"hyphenation.removeException", R"({"word": "EXAMPLE"})", "null", R"(["bar","foo","été","zorblax"])",
       R"(["wor~der"])", "A  dog"},
      {"hyphenation.removeException", "{}", "null", R"(["bar","foo","été","zorblax"])", R"(["wor~der"])", "A  dog"},
  };
  auto s = session_on(stories_document({{3, "teh cat"}}));
  std::vector<std::vector<std::uint8_t>> before;
  std::size_t steps_made = 0;
  for (const Step& st : steps) {
    const std::vector<std::uint8_t> was = saved(doc_of(*s));
    const std::size_t history = s->active_doc()->history.undo.size();
    EXPECT_EQ(run(*s, st.command, st.params), st.result) << st.command << " " << st.params;
    EXPECT_EQ(run(*s, "spelling.words"), st.words) << st.command << " " << st.params;
    EXPECT_EQ(run(*s, "hyphenation.list"), st.exceptions) << st.command << " " << st.params;
    EXPECT_EQ(doc_of(*s).story(StoryId{3})->text, st.text) << st.command << " " << st.params;
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s))) << st.command << " " << st.params;
    // A refusal, or a command that finds the word already there or gone, changes nothing and makes
    // no step.
    if (std::string_view(st.result).starts_with("invalid") || std::string_view(st.result).starts_with("no such") ||
        saved(doc_of(*s)) == was) {
      EXPECT_EQ(saved(doc_of(*s)), was) << st.command << " " << st.params;
      EXPECT_EQ(s->active_doc()->history.undo.size(), history) << st.command << " " << st.params;
    } else {
      EXPECT_EQ(s->active_doc()->history.undo.size(), history + 1) << st.command << " " << st.params;
      before.push_back(was);
      ++steps_made;
    }
  }
  // Every change is one step, and undo gives each document back in turn.
  for (std::size_t i = steps_made; i-- > 0;) {
    ASSERT_TRUE(run(*s, "edit.undo").starts_with(R"({"undone")")) << i;
    EXPECT_EQ(saved(doc_of(*s)), before[i]) << i;
  }
}

TEST(SpellingCommands, ChangeKeepsTheCaretInsideTheShorterText) {
  auto s = session_on(stories_document({{3, "misspeled"}}));
  s->active_doc()->selection.text = TextSel{StoryId{3}, 9, 9, std::nullopt, std::nullopt};
  EXPECT_EQ(run(*s, "spelling.change", R"({"story": 3, "start": 0, "end": 9, "to": "ok"})"), "null");
  ASSERT_TRUE(s->active_doc()->selection.text);
  EXPECT_EQ(s->active_doc()->selection.text->focus, 2u);
  EXPECT_EQ(s->active_doc()->selection.text->anchor, 2u);
}

TEST(SpellingCommands, RegisteredInOrderAndUnavailableWithoutADocument) {
  std::vector<std::string_view> names;
  for (const CommandSpec& spec : command_specs()) {
    if (spec.name.starts_with("spelling.") || spec.name.starts_with("hyphenation.")) names.push_back(spec.name);
  }
  const std::vector<std::string_view> want = {"spelling.check", "hyphenation.addException",
                                              "hyphenation.removeException", "hyphenation.list",
                                              "spelling.setWords", "spelling.words", "spelling.addWord",
                                              "spelling.change"};
  EXPECT_EQ(names, want);
  Session empty;
  for (std::string_view name : want) {
    EXPECT_EQ(run(empty, name, R"({"word": "x", "words": [], "story": 1})"),
              "command `" + std::string(name) + "` is not available right now: no document open");
  }
}

}  // namespace spelling_test
}  // namespace qv
