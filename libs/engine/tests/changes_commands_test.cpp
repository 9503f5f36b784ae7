// The review of tracked changes through the session over the program's registry: switching
// tracking, listing, accepting and rejecting one change or all of them, with their refusals, undo,
// the selection kept inside the text, and text typed and deleted under tracking coming back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "creation_fixture.hpp"
#include "doc/tables/table.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace changes_test {

using attrs::ChangeMark;
using compose::test::add_story;
using compose::test::frame_item;
using compose::test::spread_of;
using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;

// A story written as plain text with bracketed runs: "[+x]" inserted, "[-x]" deleted, "[~x]" marked
// none, and "*" among the flags ("[+*x]", "[*x]") for text in another size.
Story marked_story(std::uint64_t id, std::string_view marked) {
  Story s = Story::with_text(StoryId{id}, "", ParaFormat{});
  std::vector<std::pair<std::string, std::string>> parts;  // (flags, text)
  for (std::size_t i = 0; i < marked.size();) {
    if (marked[i] == '[') {
      std::size_t j = i + 1;
      std::string flags;
      while (j < marked.size() && std::string_view("+-~*").find(marked[j]) != std::string_view::npos) flags += marked[j++];
      const std::size_t close = marked.find(']', j);
      parts.emplace_back(flags, std::string(marked.substr(j, close - j)));
      i = close + 1;
    } else {
      const std::size_t open = std::min(marked.find('[', i), marked.size());
      parts.emplace_back("", std::string(marked.substr(i, open - i)));
      i = open;
    }
  }
  std::string text;
  for (const auto& [flags, t] : parts) text += t;
  s = Story::with_text(StoryId{id}, text, ParaFormat{});
  s.frames.edit().push_back(ItemId{id * 10});
  std::size_t at = 0;
  for (const auto& [flags, t] : parts) {
    s.format_chars(at, at + t.size(), [&](CharFormat& f) {
      for (const char c : flags) {
        if (c == '+') f.over.edit().change = ChangeMark::inserted;
        if (c == '-') f.over.edit().change = ChangeMark::deleted;
        if (c == '~') f.over.edit().change = ChangeMark::none;
        if (c == '*') f.over.edit().size = 20.0;
      }
    });
    at += t.size();
  }
  return s;
}

// The story in the notation marked_story reads.
std::string marks_of(const Story& s) {
  std::string out;
  for (const RunSpan& r : s.runs()) {
    const std::string text = s.text.substr(r.start, r.end - r.start);
    std::string flags;
    if (const auto& m = r.format->over->change) flags += *m == ChangeMark::inserted ? '+' : *m == ChangeMark::deleted ? '-' : '~';
    if (r.format->over->size) flags += '*';
    out += flags.empty() ? text : "[" + flags + text + "]";
  }
  return out;
}

// One text frame per story, frame ids ten times the story's.
Document stories_document(const std::vector<std::pair<std::uint64_t, std::string>>& marked_texts) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  std::vector<Item> items;
  double y = 0;
  for (const auto& [id, marked] : marked_texts) {
    items.push_back(frame_item(id * 10, id, {0, y, 300, y + 40}));
    add_story(doc, marked_story(id, marked));
    y += 50;
  }
  doc.spreads.push_back(share(spread_of(1, std::move(items), 1)));
  doc.next_id = 1000;
  return doc;
}

std::string story_marks(const Session& s, std::uint64_t id) { return marks_of(*doc_of(s).story(StoryId{id})); }

void place_text(Session& s, std::uint64_t story, std::uint64_t anchor, std::uint64_t focus) {
  DocState& d = *s.active_doc();
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{story}, anchor, focus, std::nullopt, std::nullopt};
}

TEST(ChangesTrack, SwitchesTogglesAndUndoes) {
  struct Case {
    bool before;
    const char* params;
    const char* result;
  };
  const Case cases[] = {
      {false, R"({"on": true})", R"({"on":true})"},   {true, R"({"on": true})", R"({"on":true})"},
      {true, R"({"on": false})", R"({"on":false})"},  {false, R"({})", R"({"on":true})"},
      {true, R"({})", R"({"on":false})"},             {false, R"({"on": "yes"})", R"({"on":true})"},
      {true, R"({"on": 1})", R"({"on":false})"},      {true, R"(null)", R"({"on":false})"},
  };
  for (const Case& c : cases) {
    auto s = session_on(stories_document({{1, "a"}}));
    test::change_document(*s, [&](Document& d) { d.settings.track_changes = c.before; });
    EXPECT_EQ(run(*s, "changes.track", c.params), c.result) << c.params;
    // Setting the value it had changes nothing and makes no step; any other value is undone.
    const bool same = std::string_view(c.result) == (c.before ? R"({"on":true})" : R"({"on":false})");
    EXPECT_EQ(run(*s, "edit.undo"),
              same ? "command `edit.undo` is not available right now: nothing to undo" : R"({"undone":"Track Changes"})")
        << c.params;
    EXPECT_EQ(doc_of(*s).settings.track_changes, c.before) << c.params;
  }
  Session none;
  EXPECT_EQ(run(none, "changes.track"), "command `changes.track` is not available right now: no document open");
  EXPECT_EQ(run(none, "changes.list"), "command `changes.list` is not available right now: no document open");
}

TEST(ChangesList, EveryRunOfEveryStoryInOrder) {
  auto s = session_on(stories_document({{5, "ab[+cd][+*ef]g[-h\ni]"}, {3, "[~x]y"}, {8, ""}, {9, "[-\u00e9]"}}));
  EXPECT_EQ(run(*s, "changes.list"),
            R"([{"end":4,"kind":"inserted","start":2,"story":5,"text":"cd"},)"
            R"({"end":6,"kind":"inserted","start":4,"story":5,"text":"ef"},)"
            R"({"end":10,"kind":"deleted","start":7,"story":5,"text":"h\ni"},)"
            R"({"end":2,"kind":"deleted","start":0,"story":9,"text":"é"}])");
  auto plain = session_on(stories_document({{1, "abc"}}));
  EXPECT_EQ(run(*plain, "changes.list"), "[]");
  // A query: no undo step.
  EXPECT_TRUE(plain->active_doc()->history.undo.empty());
}

TEST(ChangesResolveOne, AcceptRejectAndRefusals) {
  struct Case {
    const char* story;
    const char* command;
    const char* params;
    const char* result;
    const char* after;  // the story afterwards; for a refusal, as before
  };
  const Case cases[] = {
      {"ab[-cde]f", "changes.accept", R"({"story": 1, "start": 3})", R"({"end":5,"start":2})", "abf"},
      {"ab[-cde]f", "changes.reject", R"({"story": 1, "start": 2})", R"({"end":5,"start":2})", "abcdef"},
      {"ab[+cde]f", "changes.accept", R"({"story": 1, "start": 4})", R"({"end":5,"start":2})", "abcdef"},
      {"ab[+cde]f", "changes.reject", R"({"story": 1, "start": 2})", R"({"end":5,"start":2})", "abf"},
      // Accepted text keeps its other formatting and joins equal neighbours.
      {"[*a][+*b]c", "changes.accept", R"({"story": 1, "start": 1})", R"({"end":2,"start":1})", "[*ab]c"},
      // Part of a change in another size is a change of its own.
      {"[+ab][+*cd]", "changes.reject", R"({"story": 1, "start": 3})", R"({"end":4,"start":2})", "[+ab]"},
      // The end of a change is not in it, unless the next run is a change itself.
      {"ab[+cd]ef", "changes.reject", R"({"story": 1, "start": 4})",
       "invalid parameters for `changes.reject`: no change there", "ab[+cd]ef"},
      {"[+ab][-cd]", "changes.reject", R"({"story": 1, "start": 2})", R"({"end":4,"start":2})", "[+ab]cd"},
      {"[~ab]", "changes.accept", R"({"story": 1, "start": 0})",
       "invalid parameters for `changes.accept`: no change there", "[~ab]"},
      {"ab", "changes.accept", R"({"story": 1, "start": 99})",
       "invalid parameters for `changes.accept`: no change there", "ab"},
      // A paragraph's deleted line feed: the paragraphs join.
      {"a[-\n]b", "changes.accept", R"({"story": 1, "start": 1})", R"({"end":2,"start":1})", "ab"},
      {"a[+b]", "changes.accept", R"({"start": 1})", "invalid parameters for `changes.accept`: `story` required",
       "a[+b]"},
      {"a[+b]", "changes.reject", R"({"story": -1, "start": 1})",
       "invalid parameters for `changes.reject`: `story` required", "a[+b]"},
      {"a[+b]", "changes.accept", R"({"story": 1})", "invalid parameters for `changes.accept`: `start` required",
       "a[+b]"},
      {"a[+b]", "changes.accept", R"({"story": 1, "start": 1.0})",
       "invalid parameters for `changes.accept`: `start` required", "a[+b]"},
      {"a[+b]", "changes.accept", R"({})", "invalid parameters for `changes.accept`: `story` required", "a[+b]"},
      {"a[+b]", "changes.reject", R"({"story": 2, "start": 1})",
       "invalid parameters for `changes.reject`: no such story", "a[+b]"},
  };
  for (const Case& c : cases) {
    auto s = session_on(stories_document({{1, c.story}}));
    const Document* before = s->active_doc()->document.get();
    const std::string what = std::string(c.story) + " " + c.command + " " + c.params;
    EXPECT_EQ(run(*s, c.command, c.params), c.result) << what;
    EXPECT_EQ(story_marks(*s, 1), c.after) << what;
    EXPECT_TRUE(doc_of(*s).check()) << what;
    if (c.result[0] != '{') {
      EXPECT_EQ(s->active_doc()->document.get(), before) << what;
      EXPECT_TRUE(s->active_doc()->history.undo.empty()) << what;
      continue;
    }
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s))) << what;
    run(*s, "edit.undo");
    EXPECT_EQ(story_marks(*s, 1), c.story) << what;
  }
}

TEST(ChangesResolveAll, EveryStoryOrOne) {
  struct Case {
    const char* command;
    const char* params;
    const char* result;
    const char* first;
    const char* second;
  };
  const char* first = "[+a]b[-c][+d]e[-f][+g]";
  const char* second = "x[+y][~z]";
  const Case cases[] = {
      {"changes.rejectAll", "{}", R"({"changes":6})", "bcef", "xz"},
      {"changes.acceptAll", "{}", R"({"changes":6})", "abdeg", "xyz"},
      {"changes.rejectAll", R"({"story": 1})", R"({"changes":5})", "bcef", second},
      {"changes.acceptAll", R"({"story": 2})", R"({"changes":1})", first, "xyz"},
      {"changes.acceptAll", R"({"story": 7})", R"({"changes":0})", first, second},
      {"changes.acceptAll", R"({"story": "1"})", R"({"changes":6})", "abdeg", "xyz"},
  };
  for (const Case& c : cases) {
    auto s = session_on(stories_document({{1, first}, {2, second}}));
    const std::string what = std::string(c.command) + " " + c.params;
    EXPECT_EQ(run(*s, c.command, c.params), c.result) << what;
    EXPECT_EQ(story_marks(*s, 1), c.first) << what;
    EXPECT_EQ(story_marks(*s, 2), c.second) << what;
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s))) << what;
    // Resolving nothing makes no step.
    EXPECT_EQ(run(*s, "edit.undo").find("undone"), std::string_view(c.result) == R"({"changes":0})" ? std::string::npos : 2u)
        << what;
    EXPECT_EQ(story_marks(*s, 1), first) << what;
    EXPECT_EQ(story_marks(*s, 2), second) << what;
  }
}

// Accepting or rejecting all of a story leaves what deleting each resolved range from the last, then
// unmarking the rest, leaves: over seeded random stories of marked runs, some holding line feeds.
TEST(ChangesResolveAll, EqualsDeletingRangeByRange) {
  const char* chunks[] = {"a", "bc", "d e", "\n", "f\ng", "\u00e9"};
  const char* flags[] = {"", "+", "-", "~", "*", "+*", "-*"};
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    std::string marked;
    const int parts = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < parts; ++k) {
      std::string chunk = chunks[rng() % (seed % 2 ? 3 : 6)];  // odd seeds: no line feed
      const std::string flag = flags[rng() % 7];
      marked += flag.empty() ? chunk : "[" + flag + chunk + "]";
    }
    for (const bool accept : {false, true}) {
      const std::string what = marked + (accept ? " accepted" : " rejected") + " seed " + std::to_string(seed);
      Story expected = marked_story(1, marked);
      const ChangeMark goes = accept ? ChangeMark::deleted : ChangeMark::inserted;
      std::vector<TextRange> gone;
      for (const RunSpan& r : expected.runs()) {
        if (r.format->over->change == goes && r.end > r.start) gone.push_back({r.start, r.end});
      }
      for (auto it = gone.rbegin(); it != gone.rend(); ++it) expected.delete_(it->start, it->end);
      expected.format_chars(0, expected.text.size(), [](CharFormat& f) { f.over.edit().change.reset(); });
      if (expected.text.empty()) expected.chars.front().over.edit().change.reset();

      auto s = session_on(stories_document({{1, marked}}));
      EXPECT_EQ(run(*s, accept ? "changes.acceptAll" : "changes.rejectAll").substr(0, 1), "{") << what;
      const Story& got = *doc_of(*s).story(StoryId{1});
      EXPECT_EQ(marks_of(got), marks_of(expected)) << what;
      EXPECT_EQ(got.paras.size(), expected.paras.size()) << what;
      EXPECT_TRUE(got.check()) << what;
    }
  }
}

// A story with nothing marked is left as it was, not copied: its composition stays valid.
TEST(ChangesResolveAll, LeavesUnmarkedStoriesAlone) {
  auto s = session_on(stories_document({{1, "plain"}, {2, "a[+b]"}}));
  const Story* plain = doc_of(*s).story(StoryId{1});
  EXPECT_EQ(run(*s, "changes.acceptAll"), R"({"changes":1})");
  EXPECT_EQ(doc_of(*s).story(StoryId{1}), plain);
}

TEST(ChangesResolve, SelectionStaysInsideTheText) {
  // A selection past the new end stands at the end.
  auto s = session_on(stories_document({{1, "ab[+cdef]"}, {2, "[+xyz]"}}));
  place_text(*s, 1, 5, 6);
  EXPECT_EQ(run(*s, "changes.rejectAll"), R"({"changes":2})");
  EXPECT_EQ(s->active_doc()->selection.text->anchor, 2u);
  EXPECT_EQ(s->active_doc()->selection.text->focus, 2u);

  auto t = session_on(stories_document({{1, "ab[+cdef]"}, {2, "[+xyz]"}}));
  place_text(*t, 2, 3, 3);
  EXPECT_EQ(run(*t, "changes.reject", R"({"story": 1, "start": 2})"), R"({"end":6,"start":2})");
  EXPECT_EQ(t->active_doc()->selection.text->anchor, 3u);
  // One change: only a selection in its story is held.
  EXPECT_EQ(run(*t, "changes.reject", R"({"story": 2, "start": 0})"), R"({"end":3,"start":0})");
  EXPECT_EQ(t->active_doc()->selection.text->anchor, 0u);

  // A selection after the text that goes keeps to its characters: before "h", with "cd" and "f"
  // taken out, it stands before "h" still; one inside what goes stands where that began.
  for (const char* command : {"changes.rejectAll", "changes.reject"}) {
    auto u = session_on(stories_document({{1, "ab[+cd]e[+f]gh"}}));
    place_text(*u, 1, 3, 7);
    EXPECT_EQ(run(*u, command, R"({"story": 1, "start": 2})").substr(0, 1), "{") << command;
    const bool all = std::string_view(command) == "changes.rejectAll";
    EXPECT_EQ(story_marks(*u, 1), all ? "abegh" : "abe[+f]gh") << command;
    EXPECT_EQ(u->active_doc()->selection.text->anchor, 2u) << command;
    EXPECT_EQ(u->active_doc()->selection.text->focus, all ? 4u : 5u) << command;
  }
}

// Text typed or put in by story.replaceRange or spelling.change while tracking is off is no change, wherever it goes:
// into a story emptied by rejecting its one tracked insertion, after or over a tracked deletion,
// after or inside a tracked insertion. Accepting all afterwards keeps it.
TEST(ChangesResolve, UntrackedTextTakesNoMark) {
  struct Case {
    const char* story;
    const char* command;  // run first, on story 1 from 0; null for none
    const char* result;
    std::uint64_t anchor, focus;
    const char* typed;     // the story after putting in "new"
    const char* accepted;  // and after accepting all
  };
  const Case cases[] = {
      {"[+abc]", "changes.rejectAll", R"({"changes":1})", 0, 0, "new", "new"},
      {"[+abc]", "changes.reject", R"({"end":3,"start":0})", 0, 0, "new", "new"},
      {"ab[-cd]", nullptr, nullptr, 4, 4, "ab[-cd]new", "abnew"},
      {"ab[-cd]ef", nullptr, nullptr, 2, 4, "abnewef", "abnewef"},
      {"ab[-cd]ef", nullptr, nullptr, 3, 3, "ab[-c]new[-d]ef", "abnewef"},
      {"ab[+cd]", nullptr, nullptr, 4, 4, "ab[+cd]new", "abcdnew"},
      {"[+abcd]", nullptr, nullptr, 2, 2, "[+ab]new[+cd]", "abnewcd"},
      {"[-*ab]", nullptr, nullptr, 2, 2, "[-*ab][*new]", "[*new]"},
  };
  for (const Case& c : cases) {
    for (const std::string way : {"typed", "story.replaceRange", "spelling.change"}) {
      const std::string what = std::string(c.story) + " " + (c.command ? c.command : "") + " " + way;
      auto s = session_on(stories_document({{1, c.story}}));
      if (c.command) {
        EXPECT_EQ(run(*s, c.command, R"({"story": 1, "start": 0})"), c.result) << what;
        EXPECT_EQ(story_marks(*s, 1), "") << what;
      }
      const std::uint64_t start = std::min(c.anchor, c.focus), end = std::max(c.anchor, c.focus);
      const std::string range =
          R"({"story": 1, "start": )" + std::to_string(start) + R"(, "end": )" + std::to_string(end);
      if (way == "typed") {
        place_text(*s, 1, c.anchor, c.focus);
        EXPECT_EQ(run(*s, "text.insert", R"({"text": "new"})"), R"({"pos":)" + std::to_string(start + 3) + "}") << what;
      } else if (way == "story.replaceRange") {
        EXPECT_EQ(run(*s, way, range + R"(, "text": "new"})").substr(0, 10), R"({"length":)") << what;
      } else {
        EXPECT_EQ(run(*s, way, range + R"(, "to": "new"})"), "null") << what;
      }
      EXPECT_EQ(story_marks(*s, 1), c.typed) << what;
      if (c.command) {
        EXPECT_EQ(run(*s, "changes.list"), "[]") << what;
      }
      EXPECT_EQ(run(*s, "changes.acceptAll").substr(0, 1), "{") << what;
      EXPECT_EQ(story_marks(*s, 1), c.accepted) << what;
    }
  }
}

// Under tracking a word changed from the spelling check is kept, marked deleted, with the new word
// after it marked inserted, as typing over it would leave them; rejecting all brings the old back.
TEST(ChangesResolve, SpellingChangeIsTrackedLikeTyping) {
  auto s = session_on(stories_document({{1, "teh cat"}}));
  EXPECT_EQ(run(*s, "changes.track", R"({"on": true})"), R"({"on":true})");
  EXPECT_EQ(run(*s, "spelling.change", R"({"story": 1, "start": 0, "end": 3, "to": "the"})"), "null");
  EXPECT_EQ(story_marks(*s, 1), "[-teh][+the] cat");
  EXPECT_EQ(run(*s, "changes.rejectAll").substr(0, 1), "{");
  EXPECT_EQ(story_marks(*s, 1), "teh cat");
}

// Accepting the deletion of the line feed between two tables' paragraphs cannot remove it (each
// table keeps a paragraph of its own): it stays, and is no change any more.
TEST(ChangesResolve, KeptLineFeedIsUnmarked) {
  Document doc = stories_document({{1, "ab"}});
  Story& story = *doc.story_mut(StoryId{1});
  story.insert_table(2, Table::new_(7, 1, 1, 0, 0, 100));
  story.insert_table(story.text.size(), Table::new_(8, 1, 1, 0, 0, 100));
  const std::size_t lf = story.table_anchor(7).value() + 3;
  ASSERT_EQ(story.text[lf], '\n');
  story.format_chars(lf, lf + 1, [](CharFormat& f) { f.over.edit().change = ChangeMark::deleted; });
  const std::string text = story.text;
  for (const char* command : {"changes.accept", "changes.acceptAll"}) {
    auto s = session_on(doc);
    EXPECT_EQ(run(*s, command, R"({"story": 1, "start": )" + std::to_string(lf) + "}").substr(0, 1), "{") << command;
    EXPECT_EQ(doc_of(*s).story(StoryId{1})->text, text) << command;
    EXPECT_EQ(run(*s, "changes.list"), "[]") << command;
    EXPECT_TRUE(doc_of(*s).check()) << command;
  }
}

// What typing and deleting under tracking record comes back whole when rejected, and stays when
// accepted.
TEST(ChangesReview, TypedAndDeletedUnderTracking) {
  for (const bool accept : {false, true}) {
    auto s = session_on(stories_document({{1, "one two three"}}));
    EXPECT_EQ(run(*s, "changes.track", R"({"on": true})"), R"({"on":true})");
    place_text(*s, 1, 4, 7);
    EXPECT_EQ(run(*s, "text.insert", R"({"text": "2"})"), R"({"pos":8})");
    EXPECT_EQ(story_marks(*s, 1), "one [-two][+2] three");
    place_text(*s, 1, 0, 4);
    EXPECT_EQ(run(*s, "text.delete"), "null");
    EXPECT_EQ(story_marks(*s, 1), "[-one two][+2] three");
    EXPECT_EQ(run(*s, "changes.list"),
              R"([{"end":7,"kind":"deleted","start":0,"story":1,"text":"one two"},)"
              R"({"end":8,"kind":"inserted","start":7,"story":1,"text":"2"}])");
    EXPECT_EQ(run(*s, accept ? "changes.acceptAll" : "changes.rejectAll"), R"({"changes":2})");
    EXPECT_EQ(story_marks(*s, 1), accept ? "2 three" : "one two three");
  }
}


// Find and change with tracking off: a replacement is no change, whatever change the text it
// replaces was, at once or one by one (a replacement that makes a line feed), so accepting all keeps it.
TEST(ChangesReview, FindChangeUntrackedTakesNoMark) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"find": "cd", "change": "XY"})", "abXYef"},
      {R"({"find": "cd", "change": "X^pY"})", "abX\nYef"},
      {R"({"find": "d", "change": "Z"})", "ab[-c]Zef"},
  };
  for (const auto& [params, marks] : cases) {
    auto s = session_on(stories_document({{1, "ab[-cd]ef"}}));
    EXPECT_EQ(run(*s, "find.change", params).substr(0, 1), "{") << params;
    EXPECT_EQ(story_marks(*s, 1), marks) << params;
  }
}

// Find and change under tracking: each replacement is a tracked deletion of the match followed by a
// tracked insertion, so rejecting all gives back the text as it was and accepting all gives what the
// change makes without tracking. Matches that hold a line feed or replacements that make one go one
// by one, the others at once: both ways are here.
TEST(ChangesReview, FindChangeUnderTracking) {
  struct Case {
    const char* story;
    const char* params;
    const char* tracked;
  };
  const Case cases[] = {
      {"one two one", R"({"find": "one", "change": "1"})", "[-one][+1] two [-one][+1]"},
      {"ab[+cd]ef", R"({"find": "bcd", "change": "X"})", "a[-b][+X]ef"},
      {"ab[+cd]ef", R"({"find": "cd", "change": "Y"})", "ab[+Y]ef"},
      {"[+cd]", R"({"find": "cd", "change": ""})", ""},
      {"[+*aa][+aa]", R"({"find": "a", "change": ""})", "[*]"},
      {"aaa", R"({"find": "a", "change": ""})", "[-aaa]"},
      {"abc", R"({"find": "b", "change": ""})", "a[-b]c"},
      {"a[*b]c", R"({"find": "b", "change": "B", "attrs": {"tracking": 5}})", "a[-*b][+*B]c"},
      {"one\ntwo\none", R"({"find": "e^pt", "change": "E T"})", "on[-e\nt][+E T]wo\none"},
      {"x y", R"({"find": " ", "change": "^p"})", "x[- ][+\n]y"},
      {"ab", R"({"find": "b", "change": "c", "first": true})", "a[-b][+c]"},
  };
  // The text of story 1 after `commands` run in turn, with tracking on when asked.
  const auto text_after = [](const char* story, bool track, std::vector<std::pair<const char*, std::string>> commands) {
    auto s = session_on(stories_document({{1, story}}));
    test::change_document(*s, [&](Document& d) { d.settings.track_changes = track; });
    for (const auto& [name, params] : commands) EXPECT_EQ(run(*s, name, params).substr(0, 1), "{") << name << params;
    return doc_of(*s).story(StoryId{1})->text;
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.story) + " " + c.params;
    auto plain = session_on(stories_document({{1, c.story}}));
    auto s = session_on(stories_document({{1, c.story}}));
    EXPECT_EQ(run(*s, "changes.track", R"({"on": true})"), R"({"on":true})");
    EXPECT_EQ(run(*s, "find.change", c.params), run(*plain, "find.change", c.params)) << what;
    EXPECT_EQ(story_marks(*s, 1), c.tracked) << what;
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s))) << what;
    EXPECT_EQ(text_after(c.story, true, {{"find.change", c.params}, {"changes.rejectAll", "{}"}}),
              text_after(c.story, false, {{"changes.rejectAll", "{}"}}))
        << what;
    EXPECT_EQ(text_after(c.story, true, {{"find.change", c.params}, {"changes.acceptAll", "{}"}}),
              text_after(c.story, false, {{"find.change", c.params}, {"changes.acceptAll", "{}"}}))
        << what;
    EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Change All"})") << what;
    EXPECT_EQ(story_marks(*s, 1), c.story) << what;
  }
}

}  // namespace changes_test
}  // namespace qv
