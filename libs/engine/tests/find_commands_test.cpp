// Find and change through the session over the program's registry: the query in plain and pattern
// mode with its special characters, the search domains, stepping with "find.next" and the find
// context going stale, changing all matches with groups and formatting, refusals that change nothing,
// undo, and the object search.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "creation_fixture.hpp"
#include "engine/find/commands.hpp"
#include "engine/text/commands.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace find_test {

using compose::test::add_story;
using compose::test::frame_item;
using compose::test::spread_of;
using compose::test::story_of;
using test::creation::doc_of;
using test::creation::run;
using test::creation::saved;
using test::creation::session_on;
using test::creation::stories_document;

// Copies the story's current text out of the active document. The story must exist, because the
// lookup result is dereferenced unchecked.
std::string text_of(const Session& s, std::uint64_t story) { return doc_of(s).story(StoryId{story})->text; }

// Sets the selection directly on the document state instead of through a command, and drops any
// object selection with it. `anchor` may lie after `focus`, which gives a backward selection, and
// equal values give a caret. The last two fields, left empty here, are the optional ones; tests
// that need a table cell set it afterwards.
void place_text(Session& s, std::uint64_t story, std::uint64_t anchor, std::uint64_t focus) {
  DocState& d = *s.active_doc();
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{story}, anchor, focus, std::nullopt, std::nullopt};
}

// The (start, end) pairs of a find.find result, or its error.
std::string spans(Session& s, std::string_view params) {
  // Running the command through `execute` keeps the result as JSON, so the offsets can be put in a
  // short form that fits a table row.
  const EngineResult<json::Value> r = s.execute("find.find", test::js(params));
  if (!r) return r.error().message();
  std::string out;
  // Matches are joined by single spaces as story:start-end, so "cat" at 4 and 12 in story 3 reads
  // "3:4-7 3:12-15". No match at all gives an empty string, which can't be confused with an error
  // message.
  for (const json::Value& m : *r->if_array()) {
    if (!out.empty()) out += " ";
    out += std::to_string(*m.find("story")->as_u64()) + ":" + std::to_string(*m.find("start")->as_u64()) + "-" +
           std::to_string(*m.find("end")->as_u64());
  }
  return out;
}

TEST(FindQuery, PlainPatternCaseWordAndSpecialCharacters) {
  struct Case {
    const char* text;
    const char* params;
    const char* want;
  };
  // Offsets count UTF-8 bytes, not characters: in "Été été" each accented letter takes two bytes,
  // so the first word is 0-5 and the second 6-11. The whole-word row with `cat|dog` shows that the
  // word limits hold for the whole alternation: binding them to its outer ends alone would also
  // report the "dog" inside "hotdog" at 7-10. A `caseSensitive` that isn't a boolean counts as
  // absent, while a `find` that isn't a string is refused like a missing one.
  const Case cases[] = {
      {"the cat. concatenate", R"({"find": "cat"})", "3:4-7 3:12-15"},
      {"the cat. concatenate", R"({"find": "cat", "wholeWord": true})", "3:4-7"},
      {"dog hotdog", R"({"find": "cat|dog", "grep": true, "wholeWord": true})", "3:0-3"},
      {"Cat cat CAT", R"({"find": "Cat"})", "3:0-3 3:4-7 3:8-11"},
      {"Cat cat CAT", R"({"find": "Cat", "caseSensitive": true})", "3:0-3"},
      {"Cat cat CAT", R"({"find": "Cat", "caseSensitive": "yes"})", "3:0-3 3:4-7 3:8-11"},
      {"Été été", R"({"find": "été"})", "3:0-5 3:6-11"},
      {"abc a.c", R"({"find": "a.c"})", "3:4-7"},
      {"abc a.c", R"({"find": "a.c", "grep": true})", "3:0-3 3:4-7"},
      {"a\nb\n", R"({"find": "^p"})", "3:1-2 3:3-4"},
      {"p\npx p", R"({"find": "^p", "grep": true})", "3:0-1 3:2-3"},
      {"a\nb", R"({"find": "~b", "grep": true})", "3:1-2"},
      {"a\nb", R"({"find": "\\r", "grep": true})", "3:1-2"},
      {"x~by\n", R"({"find": "~b"})", "3:1-3"},
      {"a^b^\nc", R"({"find": "^^"})", "3:1-2 3:3-4"},
      {"a^b^\nc", R"({"find": "^^p"})", "3:3-5"},
      {"a\tb", R"({"find": "^t"})", "3:1-2"},
      {"a\u2014b\u2013c", R"({"find": "~=", "grep": true})", "3:1-4"},
      {"a\u2014b\u2013c", R"({"find": "^=", "grep": false})", "3:5-8"},
      {"ab", R"({"find": "x*", "grep": true})", "3:0-0 3:1-1 3:2-2"},
      {"ab\ncd", R"({"find": "b$", "grep": true})", "3:1-2"},
      {"ab", R"({"find": ""})", "invalid parameters for `find`: empty search"},
      {"ab", R"({"find": 5})", "invalid parameters for `find`: missing `find`"},
      {"ab", R"({})", "invalid parameters for `find`: missing `find`"},
  };
  // Each row gets a fresh session whose only story is number 3, so no selection or find context
  // carries over between rows.
  for (const Case& c : cases) {
    auto s = session_on(stories_document({{3, c.text}}));
    EXPECT_EQ(spans(*s, c.params), c.want) << c.text << " " << c.params;
  }
  auto s = session_on(stories_document({{3, "ab"}}));
  // Only the start of the message is compared, which leaves the explanation after it free to
  // change.
  EXPECT_TRUE(spans(*s, R"({"find": "(", "grep": true})").starts_with("invalid parameters for `find`: bad GREP: "));
}

TEST(FindQuery, DomainsAndTheirRefusals) {
  auto s = session_on(stories_document({{3, "a"}, {5, "a a"}, {8, "a"}}));
  struct Case {
    const char* params;
    const char* want;
  };
  // A caret in story 5, not a range. The rows with scope "story" depend on it, and since the rows
  // share one session they also depend on `find.find` leaving it in place.
  place_text(*s, 5, 1, 1);
  // A usable `story` number wins over `scope`: story 8 is searched although the caret is in story
  // 5. Values such as -1 or 2.0 aren't taken as a story number and fall through to `scope`,
  // whereas 4 is a proper number without a story and is refused. Scope names are case-sensitive,
  // and an unknown one such as "Story" searches the whole document.
  const Case cases[] = {
      {R"({"find": "a"})", "3:0-1 5:0-1 5:2-3 8:0-1"},
      {R"({"find": "a", "story": 8, "scope": "selection"})", "8:0-1"},
      {R"({"find": "a", "story": -1, "scope": "story"})", "5:0-1 5:2-3"},
      {R"({"find": "a", "story": 2.0, "scope": "story"})", "5:0-1 5:2-3"},
      {R"({"find": "a", "scope": "Story"})", "3:0-1 5:0-1 5:2-3 8:0-1"},
      {R"({"find": "a", "story": 4})", "invalid parameters for `find`: no such story"},
  };
  for (const Case& c : cases) EXPECT_EQ(spans(*s, c.params), c.want) << c.params;

  // Selected backwards, from 3 to 1. The range is put in order before searching, so only the
  // second "a" of "a a", at 2-3, lies within it.
  place_text(*s, 5, 3, 1);
  EXPECT_EQ(spans(*s, R"({"find": "a", "scope": "selection"})"), "5:2-3");
  s->active_doc()->selection = Selection{};
  EXPECT_EQ(spans(*s, R"({"find": "a", "scope": "story"})"), "invalid parameters for `find`: no text selected");
  place_text(*s, 5, 0, 0);
  // With a cell address set, the offsets no longer refer to the story's own text, so a search
  // relative to the selection is refused. All three commands give the same message, naming `find`
  // whichever of them was run.
  s->active_doc()->selection.text->cell = CellAddr{7, 1, 0};
  for (const char* name : {"find.find", "find.next", "find.change"}) {
    EXPECT_EQ(run(*s, name, R"({"find": "a", "scope": "story"})"),
              "invalid parameters for `find`: Story/Selection search in table cells or notes is not supported")
        << name;
  }
  // The whole document still searches the stories' own text.
  EXPECT_EQ(spans(*s, R"({"find": "a"})"), "3:0-1 5:0-1 5:2-3 8:0-1");
}

TEST(FindNext, StepsThroughMatchesAndEnds) {
  {
    auto s = session_on(stories_document({{3, "ab"}}));
    // An empty match has no length to step over, so the search has to move on by itself or it
    // would report 0-0 for ever. In "ab" the pattern matches emptily at 0, 1 and 2, and once the
    // end is reached repeated calls keep answering null.
    for (const char* want : {R"({"end":0,"start":0,"story":3})", R"({"end":1,"start":1,"story":3})",
                             R"({"end":2,"start":2,"story":3})", "null", "null"}) {
      EXPECT_EQ(run(*s, "find.next", R"({"find": "x*", "grep": true})"), want);
    }
  }
  {
    auto s = session_on(stories_document({{3, "aab"}}));
    place_text(*s, 3, 0, 0);
    // After "aa" at 0-2 the pattern could also match emptily at 2, right where the previous match
    // ended. That one is skipped, and the next result is the empty match at 3, after the "b".
    for (const char* want : {R"({"end":2,"start":0,"story":3})", R"({"end":3,"start":3,"story":3})", "null"}) {
      EXPECT_EQ(run(*s, "find.next", R"({"find": "a*", "grep": true})"), want);
    }
    // The match is selected in the story's first frame; no undo step.
    EXPECT_TRUE(s->active_doc()->history.undo.empty());
  }
  {
    // From the caret in story 5 to its end, then the stories after it, then those before it.
    auto s = session_on(stories_document({{3, "a"}, {5, "a a a"}, {8, "a"}}));
    // The caret at 3 lies after the matches 0-1 and 2-3 of this story. The search doesn't come
    // back for them after going round the other stories, so five calls give three matches and then
    // null twice.
    place_text(*s, 5, 3, 3);
    std::string seen;
    for (int i = 0; i < 5; ++i) seen += run(*s, "find.next", R"({"find": "a"})") + " ";
    EXPECT_EQ(seen, R"({"end":5,"start":4,"story":5} {"end":1,"start":0,"story":8} )"
                    R"({"end":1,"start":0,"story":3} null null )");
    // The two null answers leave the selection on the last match found, the one in story 3.
    const TextSel& sel = *s->active_doc()->selection.text;
    EXPECT_EQ(sel.story, StoryId{3});
    EXPECT_EQ(sel.frame, ItemId{30});
  }
}

TEST(FindNext, SelectionDomainQueryChangesAndStaleness) {
  auto s = session_on(stories_document({{3, "a A a A a"}}));
  // The range 2 to 7 covers the matches at 2, 4 and 6 and leaves out those at 0 and 8. Each step
  // selects its match and so replaces this selection, which is why the find context has to
  // remember the original range; otherwise the second call would search only the single letter
  // just found.
  place_text(*s, 3, 2, 7);
  const char* next = R"({"find": "a", "scope": "selection"})";
  EXPECT_EQ(run(*s, "find.next", next), R"({"end":3,"start":2,"story":3})");
  EXPECT_EQ(run(*s, "find.next", next), R"({"end":5,"start":4,"story":3})");
  EXPECT_EQ(run(*s, "find.next", next), R"({"end":7,"start":6,"story":3})");
  EXPECT_EQ(run(*s, "find.next", next), "null");
  // A new `find` restarts at the start of the range first selected.
  EXPECT_EQ(run(*s, "find.next", R"({"find": "A", "scope": "selection"})"), R"({"end":3,"start":2,"story":3})");

  // Only `caseSensitive` changed: on after the selected match, not from the start.
  place_text(*s, 3, 0, 0);
  EXPECT_EQ(run(*s, "find.next", R"({"find": "a"})"), R"({"end":1,"start":0,"story":3})");
  // The match at 0-1 is still selected. Going on from its end with case now respected passes over
  // the "A" at 2 and lands on the "a" at 4-5.
  EXPECT_EQ(run(*s, "find.next", R"({"find": "a", "caseSensitive": true})"), R"({"end":5,"start":4,"story":3})");
  ASSERT_TRUE(s->find);

  // An edit makes the context stale: it is dropped, and the next search starts from the selection.
  EXPECT_EQ(run(*s, "text.insert", R"({"text": "Z"})"), R"({"pos":5})");
  EXPECT_FALSE(s->find);
  EXPECT_EQ(text_of(*s, 3), "a A Z A a");
  EXPECT_EQ(run(*s, "find.next", R"({"find": "a"})"), R"({"end":7,"start":6,"story":3})");
  // So does a selection made elsewhere.
  place_text(*s, 3, 0, 0);
  EXPECT_EQ(run(*s, "find.next", R"({"find": "a"})"), R"({"end":1,"start":0,"story":3})");
}

TEST(FindChange, ReplacementsTable) {
  struct Case {
    const char* text;
    const char* params;
    const char* count;
    const char* want;
  };
  // A missing `change` deletes the matches. In pattern mode `$1a` is read as a group called "1a",
  // which doesn't exist and gives nothing, so a digit followed by a letter needs braces: `${1}a`
  // gives "onea". `$$` gives one dollar sign, `$0` the whole match, an unknown group such as `$9`
  // nothing, and a lone `$` at the end stays. In plain mode `$1` is ordinary text. Rows holding
  // `)"` inside the query use the `R"j(` delimiter, since that pair would end a plain raw string
  // early.
  const Case cases[] = {
      {"a a a", R"({"find": "a", "change": "bb"})", R"({"count":3})", "bb bb bb"},
      {"a a a", R"({"find": "a", "change": "bb", "first": true})", R"({"count":1})", "bb a a"},
      {"a b a", R"({"find": "a"})", R"({"count":2})", " b "},
      {"one two", R"j({"find": "(\\w+) (\\w+)", "grep": true, "change": "$2 $1"})j", R"({"count":1})", "two one"},
      {"one two", R"j({"find": "(\\w+) (\\w+)", "grep": true, "change": "$1a"})j", R"({"count":1})", ""},
      {"one two", R"j({"find": "(\\w+) (\\w+)", "grep": true, "change": "${1}a"})j", R"({"count":1})", "onea"},
      {"one two", R"j({"find": "(?<w>\\w+) two", "grep": true, "change": "$w/${w}/$$/$0/$9/$"})j", R"({"count":1})",
       "one/one/$/one two//$"},
      {"a $1 b", R"({"find": " ", "change": "$1"})", R"({"count":2})", "a$1$1$1b"},
      {"a b", R"({"find": " ", "grep": true, "change": "~b"})", R"({"count":1})", "a\nb"},
      {"a b", R"({"find": " ", "change": "^t"})", R"({"count":1})", "a\tb"},
      {"a b", R"({"find": "z", "change": "y"})", R"({"count":0})", "a b"},
  };
  for (const Case& c : cases) {
    auto s = session_on(stories_document({{3, c.text}}));
    EXPECT_EQ(run(*s, "find.change", c.params), c.count) << c.params;
    EXPECT_EQ(text_of(*s, 3), c.want) << c.params;
    // Every change is one undo step that gives the text back; finding nothing makes none.
    if (std::string_view(c.count) == R"({"count":0})") {
      EXPECT_TRUE(s->active_doc()->history.undo.empty()) << c.params;
      continue;
    }
    // All replacements of a call share one step, however many there were. The step is named
    // "Change All" even when `first` limited it to one match.
    ASSERT_EQ(s->active_doc()->history.undo.size(), 1u) << c.params;
    EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Change All"})") << c.params;
    EXPECT_EQ(text_of(*s, 3), c.text) << c.params;
    EXPECT_TRUE(doc_of(*s).check()) << c.params;
  }
}

TEST(FindChange, FirstTakesTheLowestStoryAndTheCaretStaysInTheText) {
  auto s = session_on(stories_document({{3, "x"}, {5, "a a"}, {8, "a"}}));
  place_text(*s, 5, 3, 3);
  // The caret stands after both matches of story 5, yet the one at 0-1 is changed: `first` counts
  // from the beginning of the document's stories and not from the selection. Story 3 comes earlier
  // but has no match.
  EXPECT_EQ(run(*s, "find.change", R"({"find": "a", "change": "b", "first": true})"), R"({"count":1})");
  EXPECT_EQ(text_of(*s, 5), "b a");
  EXPECT_EQ(text_of(*s, 8), "a");
  // Deleting " a" shortens story 5 from three bytes to one. The caret was at 3, beyond the new
  // end, and has to be pulled back to 1 to stay a valid position.
  EXPECT_EQ(run(*s, "find.change", R"({"find": " a"})"), R"({"count":1})");
  EXPECT_EQ(text_of(*s, 5), "b");
  const TextSel& caret = *s->active_doc()->selection.text;
  EXPECT_EQ(caret.anchor, 1u);
  EXPECT_EQ(caret.focus, 1u);
}

TEST(FindChange, FormatsTheReplacementsAndRefusesAnUnknownFill) {
  auto s = session_on(stories_document({{3, "a cat sat"}}));
  // Comparing the saved bytes catches any trace of a half-made change, in the text or elsewhere in
  // the document. Both refusals below must therefore be decided before the first replacement is
  // made.
  const std::vector<std::uint8_t> before = saved(doc_of(*s));
  EXPECT_EQ(run(*s, "find.change", R"({"find": "cat", "change": "dog", "attrs": {"fill": "Teal"}})"),
            "invalid parameters for `find.change`: unknown character fill `Teal`; create a swatch with "
            "`swatch.create` and use its returned name as `fill`");
  EXPECT_TRUE(run(*s, "find.change", R"({"find": "cat", "change": "dog", "attrs": {"size": "big"}})")
                  .starts_with("invalid parameters for `find.change`: size"));
  EXPECT_EQ(saved(doc_of(*s)), before);
  EXPECT_TRUE(s->active_doc()->history.undo.empty());

  EXPECT_EQ(run(*s, "find.change", R"({"find": "cat", "change": "dog", "attrs": {"size": 20, "fill": "[Black]"}})"),
            R"({"count":1})");
  const Story& story = *doc_of(*s).story(StoryId{3});
  EXPECT_EQ(std::string(story.text), "a dog sat");
  // "dog" covers 2 to 5, so 2 and 4 are its first and last letters, while 1 and 5 are the spaces
  // on either side. Checking both sides of each edge shows that the size doesn't leak into the
  // neighbouring text.
  EXPECT_EQ(story.format_at(2).over->size, 20.0);
  EXPECT_EQ(story.format_at(4).over->size, 20.0);
  EXPECT_FALSE(story.format_at(1).over->size);
  EXPECT_FALSE(story.format_at(5).over->size);
  // Overrides over an empty replacement format nothing.
  EXPECT_EQ(run(*s, "find.change", R"({"find": "sat", "attrs": {"size": 30}})"), R"({"count":1})");
  EXPECT_TRUE(doc_of(*s).check());
}

// Every match of a story changed at once gives what replacing them one by one from the last gives,
// runs and formats included: random words in runs of random sizes, random queries and replacements,
// with and without overrides; line feeds and markers take the one-by-one road and are compared too.
TEST(FindChange, AllAtOnceAsOneByOne) {
  // The marker and the line feed must remain the last two entries, because the pick below leaves
  // them out by shortening the range by two.
  const char* words[] = {"a", "ab", "b", "\u00e9", "cat", "\uE000", "\n"};
  const char* queries[] = {R"({"find": "a"})", R"({"find": "ab", "wholeWord": true})", R"({"find": "a*", "grep": true})",
                           R"({"find": "\\w+", "grep": true})", R"({"find": "b|\u00e9", "grep": true})",
                           R"({"find": "^", "grep": true})", R"({"find": "$", "grep": true})",
                           R"({"find": "~#", "grep": true})", R"({"find": "t ", "grep": true})"};
  const char* changes[] = {"", "x", "yy", "$0$0", "\u00e9"};
  // Fixed seeds make each case repeatable, and the seed in the failure message is enough to run it
  // again. The order of the `pick` calls matters as well: adding one changes all the data
  // generated after it for that seed.
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::string text;
    for (std::size_t i = 0, n = 1 + pick(12); i < n; ++i) {
      // Every third seed may draw the marker or a line feed. The other two thirds leave them out,
      // so both ways of changing a story get plenty of cases.
      text += words[pick(seed % 3 == 0 ? std::size(words) : std::size(words) - 2)];
      if (pick(2)) text += " ";
    }
    Document doc = stories_document({{3, text}});
    Story& story = *doc.story_mut(StoryId{3});
    for (int k = 0; k < 3; ++k) {
      const std::size_t a = pick(text.size() + 1), b = pick(text.size() + 1);
      const double size = 9 + pick(3);
      // The two random ends come in either order, so they are sorted first. Equal ends give an
      // empty range, and later ranges may overlap earlier ones, which produces runs of uneven
      // length.
      story.format_chars(std::min(a, b), std::max(a, b), [&](CharFormat& f) { f.over.edit().size = size; });
    }
    json::Value params = test::js(queries[pick(std::size(queries))]);
    const std::string change = changes[pick(std::size(changes))];
    // A reference into `params`, so the entries added through it reach both the pattern built for
    // the expected result and the command run later.
    json::Object& o = *params.if_object();
    o.insert_or_assign("change", json::Value(change));
    // Testing for the key alone is enough here only because the queries above that carry `grep`
    // all set it to true. A query with `"grep": false` would need its value read.
    const bool grep = o.find("grep") != nullptr;
    attrs::CharAttrs overrides;
    if (pick(2)) {
      o.insert_or_assign("attrs", test::js(R"({"size": 20})"));
      // Has to stay equal to the `attrs` given to the command two lines up, or the two results
      // would differ in format for a reason unrelated to the search.
      overrides.edit().size = 20.0;
    }

    // One by one, from the last.
    Story want = story;
    const EngineResult<regex::Pattern> pattern = cmd::find::build(params);
    ASSERT_TRUE(pattern) << seed;
    const std::string by = cmd::find::metachars(change, grep);
    const std::string old = want.text;
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> found;
    // All matches are collected, with their groups already expanded, before anything is replaced,
    // so offsets and group texts refer to the unchanged text.
    pattern->each_match(old, regex::Limits::for_subject(old.size()), [&](const regex::Match& m) {
      found.emplace_back(m.start(), m.end(), grep ? cmd::find::expand_groups(by, *pattern, m, old) : by);
      return true;
    });
    // Going from the last match to the first keeps the remaining offsets valid. With "a a" and
    // "yy", replacing 2-3 first leaves 0-1 where it was; the other way round the second match
    // would have moved to 3-4.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
      const auto& [start, end, with] = *it;
      want.replace(start, end, with);
      // An empty replacement leaves no characters to carry the overrides, the same rule the
      // command follows.
      if (!overrides.is_empty() && !with.empty()) {
        cmd::text::apply_char_attrs(want, start, start + with.size(), overrides, {});
      }
    }
    // The runs are compared as well as the text, so the expected story is normalized first.
    want.normalize();

    auto s = session_on(std::move(doc));
    // The count includes empty matches, such as those of `^` and `$`, since each of them is a
    // place where the replacement goes in. The run stops here if the command failed, as comparing
    // the stories would then say little.
    ASSERT_EQ(run(*s, "find.change", json::to_compact(params).value()), "{\"count\":" + std::to_string(found.size()) + "}")
        << seed;
    const Story& got = *doc_of(*s).story(StoryId{3});
    EXPECT_EQ(std::string(got.text), std::string(want.text)) << "seed " << seed;
    EXPECT_TRUE(got.chars.get() == want.chars.get()) << "seed " << seed;
    EXPECT_TRUE(got.paras.get() == want.paras.get()) << "seed " << seed;
    EXPECT_TRUE(got.check()) << "seed " << seed;
  }
}

// A pattern that backtracks exponentially: the search stops at its limit and says so, and a change
// refused that way leaves the document as it was.
TEST(FindChange, AHostilePatternStopsAtTheMatchLimit) {
  // The final "b" keeps `$` from matching after the letters "a", so a backtracking search tries
  // every way of splitting them into ones and twos. For 40 letters that is about 165 million ways
  // from the first position alone.
  auto s = session_on(stories_document({{3, std::string(40, 'a') + "b"}}));
  const std::vector<std::uint8_t> before = saved(doc_of(*s));
  const std::string want =
      "invalid parameters for `find`: the pattern takes too long to match and the search was stopped; simplify it";
  // One set of parameters serves all three commands; `find.find` and `find.next` are given
  // `change` too and still answer with the same refusal.
  const char* hostile = R"({"find": "(a|aa)+$", "grep": true, "change": "x"})";
  EXPECT_EQ(run(*s, "find.find", hostile), want);
  EXPECT_EQ(run(*s, "find.next", hostile), want);
  EXPECT_EQ(run(*s, "find.change", hostile), want);
  EXPECT_EQ(saved(doc_of(*s)), before);
  EXPECT_TRUE(s->active_doc()->history.undo.empty());
}

// ---- Objects ----
// The text command tests' document: 10, group 20 holding group 21 holding 22, 30, graphic 40,
// rectangle 41, 50 on document spread 0, text frame 60 on parent spread 0.

TEST(FindObjects, CriteriaAndSelection) {
  auto s = session_on();
  test::change_document(*s, [](Document& doc) {
    // Item 41 gets a stroke swatch but a weight of 0, so a search by stroke must pass it over and
    // return only item 10.
    Item* rect = doc.item_mut(ItemId{41});
    rect->fill = Fill::with_swatch("Teal");
    rect->stroke.swatch = "Teal";
    rect->stroke.weight = 0;
    rect->opacity = 0.3f;
    rect->label = "box";
    Item* frame = doc.item_mut(ItemId{10});
    frame->stroke.swatch = "Teal";
    frame->stroke.weight = 2;
    // Item 10 keeps its text while taking the shape of a line, and item 30 below gets the same
    // shape with no content. Only 30 is then found as "line" and 10 still counts as "text", so
    // content decides before shape.
    frame->shape = Shape::graphicLine;
    doc.item_mut(ItemId{30})->content = Content::Unassigned{};
    doc.item_mut(ItemId{30})->shape = Shape::graphicLine;
  });
  struct Case {
    const char* params;
    const char* want;
  };
  // The first row shows that the search goes into nested groups and covers parent spreads: 21 and
  // 22 are reported, and so is 60. The opacity is stored as a float, and 0.3f isn't equal to the
  // double 0.3, so the comparison allows a small difference, though one below 0.002, as the row
  // with 0.302 shows. An unknown layer name finds nothing and isn't an error.
  const Case cases[] = {
      {R"({})", R"({"ids":[10,20,21,22,30,40,41,50,60]})"},
      {R"({"fill": "Teal"})", R"({"ids":[41]})"},
      {R"({"stroke": "Teal"})", R"({"ids":[10]})"},
      {R"({"strokeWeight": 2})", R"({"ids":[10]})"},
      {R"({"opacity": 0.3})", R"({"ids":[41]})"},
      {R"({"opacity": 0.302})", R"({"ids":[]})"},
      {R"({"kind": "line"})", R"({"ids":[30]})"},
      {R"({"kind": "text", "label": ""})", R"({"ids":[10,22,50,60]})"},
      {R"({"kind": "group"})", R"({"ids":[20,21]})"},
      {R"({"kind": "graphic"})", R"({"ids":[40]})"},
      {R"({"kind": "shape", "label": "box"})", R"({"ids":[41]})"},
      {R"({"layer": 5, "label": "box"})", R"({"ids":[41]})"},
      {R"({"layer": "Nowhere"})", R"({"ids":[]})"},
  };
  for (const Case& c : cases) {
    s->active_doc()->selection = Selection{};
    // Starting from item 50 lets the check below tell a replaced selection from one left alone.
    // This works because no row finds item 50 by itself.
    s->active_doc()->selection.items = {ItemId{50}};
    EXPECT_EQ(run(*s, "find.objects", c.params), c.want) << c.params;
    const std::vector<ItemId>& selected = s->active_doc()->selection.items;
    // Found items become the selection; finding none leaves it.
    if (std::string(c.want) == R"({"ids":[]})") {
      EXPECT_EQ(selected, std::vector<ItemId>{ItemId{50}}) << c.params;
    } else {
      EXPECT_NE(selected, std::vector<ItemId>{ItemId{50}}) << c.params;
    }
  }
  s->active_doc()->selection = Selection{};
  // Only a real `false` turns selecting off. The text "no" in the next call isn't a boolean, so
  // the found item is selected as by default.
  EXPECT_EQ(run(*s, "find.objects", R"({"fill": "Teal", "select": false})"), R"({"ids":[41]})");
  EXPECT_TRUE(s->active_doc()->selection.items.empty());
  EXPECT_EQ(run(*s, "find.objects", R"({"fill": "Teal", "select": "no"})"), R"({"ids":[41]})");
  EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{ItemId{41}});
  EXPECT_TRUE(s->active_doc()->history.undo.empty());
}

TEST(FindObjects, ChangeAll) {
  auto s = session_on();
  // Kept for comparison after the undos at the end, so it has to be copied before the first
  // change.
  const Document original = doc_of(*s);
  const std::vector<std::uint8_t> before = saved(original);
  // The missing `change` is reported although the unknown kind would match nothing anyway, so the
  // parameters are checked before the search result matters.
  EXPECT_EQ(run(*s, "find.changeObjects", R"({"kind": "nothing"})"),
            "invalid parameters for `find.changeObjects`: `change` required");
  EXPECT_EQ(saved(doc_of(*s)), before);
  EXPECT_EQ(run(*s, "find.changeObjects", R"({"kind": "nothing", "change": {"fill": "X"}})"), R"({"changed":0})");
  EXPECT_TRUE(s->active_doc()->history.undo.empty()) << "changing nothing makes no step";
  // Out-of-range values are brought to the nearest limit and not refused: a stroke weight of -2
  // becomes 0 and an opacity of 1.5 becomes 1.
  EXPECT_EQ(run(*s, "find.changeObjects",
                R"({"kind": "text", "change": {"fill": "Teal", "stroke": "Red", "strokeWeight": -2, "opacity": 1.5}})"),
            R"({"changed":5})");
  const Item& frame = *doc_of(*s).item(ItemId{22});
  EXPECT_EQ(frame.fill, Fill::with_swatch("Teal"));
  EXPECT_EQ(frame.stroke.swatch, "Red");
  EXPECT_EQ(frame.stroke.weight, 0.0);
  EXPECT_EQ(frame.opacity, 1.0f);
  EXPECT_EQ(doc_of(*s).item(ItemId{41})->fill, original.item(ItemId{41})->fill);
  // Searches by the fill that the previous call set, so it finds the same five frames, among them
  // 60 on the parent spread.
  EXPECT_EQ(run(*s, "find.changeObjects", R"({"fill": "Teal", "change": {"opacity": 0.5}})"), R"({"changed":5})");
  EXPECT_EQ(doc_of(*s).item(ItemId{60})->opacity, 0.5f);
  // Each call that changed something made its own step, so two undos are needed; the two calls
  // before them that changed nothing add none. Item 22 must then equal its original in full, not
  // just in the four properties set.
  EXPECT_EQ(run(*s, "edit.undo"), R"j({"undone":"Change All (Object)"})j");
  EXPECT_EQ(run(*s, "edit.undo"), R"j({"undone":"Change All (Object)"})j");
  EXPECT_TRUE(*doc_of(*s).item(ItemId{22}) == *original.item(ItemId{22}));
}

}  // namespace find_test
}  // namespace qv
