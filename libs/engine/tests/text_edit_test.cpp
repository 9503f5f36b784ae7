// Deleting text ("text.delete" and the clipboard's deletion), dragging selected text ("text.release")
// and the story text commands ("story.setText", "story.replaceRange"), with tracked changes, breaks,
// cells and footnotes, and seeded random runs of all the text commands with undo and redo.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/text/commands.hpp"
#include "engine_fixture.hpp"
#include "random_run.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using test::js;

// The text is put in before tracking is switched on, so "abcd" starts without any marks even when
// `tracked` is true. The setup makes no undo step either, which is why tests can compare the size
// of the undo list with the number of their own commands. A failed ASSERT inside the lambda leaves
// only the lambda; the session is still returned.
std::unique_ptr<Session> edit_session(std::string_view text, bool tracked = false) {
  auto s = test::text_session();
  test::change_document(*s, [&](Document& doc) {
    ASSERT_TRUE(doc.set_story_text(StoryId{1}, text));
    doc.settings.track_changes = tracked;
  });
  return s;
}

// Results and errors both come back as plain strings, so one comparison covers either outcome: a
// command without a result reads "null", a refused one reads as its message.
std::string edit_run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

// Writes the selection straight into the document state instead of running a command, so offsets
// that no command has checked, such as 99 in "abc", can be tried. The whole selection is replaced
// first: selected items and cells are gone afterwards, and a test that needs them sets them after
// this call. Equal anchor and focus make a caret.
void edit_caret(Session& s, std::uint64_t anchor, std::uint64_t focus, std::optional<CellAddr> cell = std::nullopt) {
  DocState& d = *s.active_doc();
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{1}, anchor, focus, ItemId{10}, cell};
}

// The reference points into the document as it is now. Commands put another document in its place,
// so call this again after each one instead of keeping the reference. When the text does not exist
// the check fails and an empty story stands in, so the test can go on without following a null
// pointer.
const Story& edit_story(Session& s, std::optional<CellAddr> cell = std::nullopt) {
  const Story* story = s.active_doc()->document->text_story(StoryId{1}, cell);
  EXPECT_TRUE(story);
  static const Story none;
  return story ? *story : none;
}

// Without a text selection this gives a default TextSel, so a test that must tell the two apart
// looks at `selection.text` itself.
TextSel edit_sel(Session& s) { return s.active_doc()->selection.text.value_or(TextSel{}); }

// The text with each run marked as a tracked change shown in brackets: [+inserted] and [-deleted].
std::string edit_marked(const Story& story) {
  // Works run by run, with byte offsets into the text. Neighbouring runs with the same mark would
  // get a pair of brackets each, "[-b][-c]", so an expected "[-bc]" also says that the two
  // deletions ended up in one run.
  std::string out;
  for (const RunSpan& run : story.runs()) {
    const std::string_view part = std::string_view(story.text).substr(run.start, run.end - run.start);
    const auto& mark = run.format->over->change;
    if (!mark) out += part;
    else out += (*mark == attrs::ChangeMark::inserted ? "[+" : "[-") + std::string(part) + "]";
  }
  return out;
}

// The spread point of the caret at `offset` of story 1 in frame 10, half way up the line.
std::string edit_point(Session& s, std::uint64_t offset) {
  // The story is composed from the current document, so the point fits the text after earlier
  // edits in the same test. If the offset has no caret, the failure is recorded and "[0, 0]" keeps
  // the parameters built from it valid JSON.
  const compose::ComposedRef composed = s.cache->get(*s.active_doc()->document, StoryId{1});
  const std::optional<compose::CaretPos> caret = compose::caret(*composed, offset);
  EXPECT_TRUE(caret) << offset;
  if (!caret) return "[0, 0]";
  return "[" + std::to_string(caret->x) + ", " + std::to_string(caret->y - 4) + "]";
}

// ---- Deleting ----

TEST(TextDelete, CharactersWordsAndBreakPairs) {
  // Both characters take three bytes in UTF-8, and all offsets here count bytes. In "ab" + page +
  // "\ncd" the break covers 2 to 5, its line feed 5 to 6, and "c" starts at 6.
  const std::string page = test::u8(U"\uE004");
  const std::string column = test::u8(U"\uE002");
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t anchor;
    std::uint64_t focus;
    const char* params;
    std::string after;
    std::uint64_t caret;
  };
  // Carets 6 (Backspace), 2 (Delete) and 5 (between the halves) all remove bytes 2 to 6, break and
  // line feed together, and end at 2. In the code point case "e" is byte 0 and the accent bytes 1
  // to 3, so Backspace at 3 takes the accent alone and leaves "ex". Offsets of 99 in "abc" first
  // come down to 3, after which Backspace removes "c".
  const Case cases[] = {
      {"Backspace", "abc", 2, 2, "{}", "ac", 1},
      {"Delete", "abc", 1, 1, R"({"forward": true})", "ac", 1},
      {"Backspace at the start", "abc", 0, 0, "{}", "abc", 0},
      {"Delete at the end", "abc", 3, 3, R"({"forward": true})", "abc", 3},
      {"a code point, not a cluster", test::u8(U"e\u0301x"), 3, 3, "{}", "ex", 1},
      {"a range ignores the keys", "abcdef", 4, 1, R"({"forward": true, "word": true})", "aef", 1},
      {"Backspace after a page break's line feed", "ab" + page + "\ncd", 6, 6, "{}", "abcd", 2},
      {"Delete before a column break", "ab" + column + "\ncd", 2, 2, R"({"forward": true})", "abcd", 2},
      {"Backspace between a break and its line feed", "ab" + page + "\ncd", 5, 5, "{}", "abcd", 2},
      {"a lone break selected", "ab" + page + "\ncd", 2, 5, "{}", "abcd", 2},
      {"a word back, leaving the space", "one two", 7, 7, R"({"word": true})", "one ", 4},
      {"a word forward", "one two three", 3, 3, R"({"forward": true, "word": true})", "one three", 3},
      {"forward given as text counts as false", "abc", 2, 2, R"({"forward": "true"})", "ac", 1},
      {"offsets past the text", "abc", 99, 99, "{}", "ab", 2},
  };
  for (const Case& c : cases) {
    // Each case gets a session of its own, so neither text nor selection carries over from the
    // case before.
    auto s = edit_session(c.text);
    edit_caret(*s, c.anchor, c.focus);
    EXPECT_EQ(edit_run(*s, "text.delete", c.params), "null") << c.what;
    EXPECT_EQ(edit_story(*s).text, c.after) << c.what;
    // Compares the whole selection, so a range that did not collapse to a caret, or a lost frame,
    // fails as well as a wrong offset.
    EXPECT_EQ(edit_sel(*s), (TextSel{StoryId{1}, c.caret, c.caret, ItemId{10}, std::nullopt})) << c.what;
    EXPECT_TRUE(s->active_doc()->document->check()) << c.what;
  }
  // The clipboard's deletion takes the range as it is: a lone break leaves its line feed.
  auto s = edit_session("ab" + page + "\ncd");
  // The same range went through `text.delete` in the table above and lost bytes 2 to 6. Here just
  // 2 to 5 go, and the line feed at 5 stays between "ab" and "cd".
  edit_caret(*s, 2, 5);
  ASSERT_TRUE(cmd::text::delete_selection(*s, false));
  EXPECT_EQ(edit_story(*s).text, "ab\ncd");
}

TEST(TextDelete, WithBreakPair) {
  // Byte positions: "a" at 0, the first break 1 to 4 with its line feed 4 to 5, "b" at 5, the
  // second break 6 to 9 with its line feed 9 to 10. A range that is exactly one half of a pair
  // grows to the whole pair, from either side.
  const std::string t = test::u8(U"a\uE003\nb\uE011\n");
  using P = std::pair<std::size_t, std::size_t>;
  EXPECT_EQ(cmd::text::with_break_pair(t, 1, 4), (P{1, 5}));
  EXPECT_EQ(cmd::text::with_break_pair(t, 4, 5), (P{1, 5}));
  EXPECT_EQ(cmd::text::with_break_pair(t, 6, 9), (P{6, 10}));
  EXPECT_EQ(cmd::text::with_break_pair(t, 9, 10), (P{6, 10}));
  EXPECT_EQ(cmd::text::with_break_pair(t, 0, 4), (P{0, 4}));   // two characters
  EXPECT_EQ(cmd::text::with_break_pair(t, 2, 4), (P{2, 4}));   // inside the break
  // An empty range stays empty even between a break and its line feed. The Backspace case at that
  // position still removes the pair, since there the caret has first been turned into a range of
  // one character.
  EXPECT_EQ(cmd::text::with_break_pair(t, 4, 4), (P{4, 4}));
  // The text ends at 10, so a range up to 99 is not exactly the line feed. It comes back as given,
  // neither widened nor cut to the text.
  EXPECT_EQ(cmd::text::with_break_pair(t, 9, 99), (P{9, 99}));
  EXPECT_EQ(cmd::text::with_break_pair(test::u8(U"\uE004"), 0, 3), (P{0, 3}));  // no line feed follows
}

TEST(TextDelete, TrackedInAStoryImmediateInCellsAndFootnotes) {
  auto s = edit_session("abcd", true);
  edit_caret(*s, 2, 2);
  ASSERT_EQ(edit_run(*s, "text.delete", "{}"), "null");  // Backspace: the caret before the mark
  // A tracked deletion leaves the bytes in the text, so later offsets do not shift: "b" is still
  // at 1 to 2 and "c" at 2 to 3. Delete with the caret at 2 therefore marks "c" next and moves the
  // caret past it, to 3. Were the caret to stay at 2, repeated Delete would meet the same marked
  // character again.
  EXPECT_EQ(edit_marked(edit_story(*s)), "a[-b]cd");
  EXPECT_EQ(edit_sel(*s).focus, 1u);
  edit_caret(*s, 2, 2);
  ASSERT_EQ(edit_run(*s, "text.delete", R"({"forward": true})"), "null");  // Delete: after it
  EXPECT_EQ(edit_marked(edit_story(*s)), "a[-bc]d");
  EXPECT_EQ(edit_sel(*s).focus, 3u);
  // A tracked insertion deleted again goes for good, and the caret stays for the next Delete.
  edit_caret(*s, 4, 4);
  // "X" goes in at 4, the end of the text, and is itself a tracked insertion. Deleting it removes
  // the byte instead of marking it, so the text is "a[-bc]d" again and the caret remains at 4.
  ASSERT_EQ(edit_run(*s, "text.insert", R"({"text": "X"})"), R"({"pos":5})");
  edit_caret(*s, 4, 4);
  ASSERT_EQ(edit_run(*s, "text.delete", R"({"forward": true})"), "null");
  EXPECT_EQ(edit_marked(edit_story(*s)), "a[-bc]d");
  EXPECT_EQ(edit_sel(*s).focus, 4u);

  std::uint64_t note = 0;
  test::change_document(*s, [&](Document& doc) {
    // The table goes in at the end, position 4, before the note goes in at 1. Working from back to
    // front keeps both positions those of "abcd". The cell can be addressed only once its table is
    // there, hence the order of the first two lines.
    doc.story_mut(StoryId{1})->insert_table(4, Table::new_(7, 1, 1, 0, 0, 100));
    doc.text_story_mut(StoryId{1}, CellAddr{7, 0, 0})->insert(0, "cell");
    note = doc.story_mut(StoryId{1})->insert_note(1, "note", ParaFormat{});
  });
  for (const CellAddr where : {CellAddr{7, 0, 0}, CellAddr::footnote(note)}) {
    edit_caret(*s, 2, 2, where);
    ASSERT_EQ(edit_run(*s, "text.delete", "{}"), "null");
    // "cell" and "note" have four letters each, so a size of 3 shows both that one letter went and
    // that no mark was set: a tracked deletion would read "c[-e]ll", seven characters.
    EXPECT_EQ(edit_marked(edit_story(*s, where)).size(), 3u);
    EXPECT_EQ(edit_sel(*s), (TextSel{StoryId{1}, 1, 1, ItemId{10}, where}));
  }
  EXPECT_TRUE(s->active_doc()->document->check());
  // A text that is not there.
  edit_caret(*s, 1, 1, CellAddr{7, 5, 5});
  // Documents are compared by pointer here and in the later tests. A refused command has to leave
  // the same document object in place, not an equal copy.
  const DocPtr before = s->active_doc()->document;
  // Story 1 exists, but table 7 has no cell 5, 5. The message names the story even when it is the
  // cell that cannot be found.
  EXPECT_EQ(edit_run(*s, "text.delete", "{}"), "no such story s1");
  EXPECT_EQ(s->active_doc()->document, before);
  s->active_doc()->selection.text.reset();
  EXPECT_EQ(edit_run(*s, "text.delete", "{}"), "command `text.delete` is not available right now: no text insertion point");
}

// ---- Dragging ----

// Arms a drag as a press inside the selected range does.
void edit_press(Session& s, std::uint64_t anchor, std::uint64_t focus, std::uint64_t at) {
  // The range has to be selected before the press, because the press arms a drag only when it
  // lands inside a selection. `at` is a text offset that edit_point turns into a point. A failed
  // ASSERT ends this helper but not the test that called it.
  edit_caret(s, anchor, focus);
  ASSERT_EQ(edit_run(s, "text.placeCaret", "{\"frame\": 10, \"point\": " + edit_point(s, at) + "}"),
            R"({"dragging":true,"story":1})");
  ASSERT_TRUE(s.text_drag);
}

// `more` is pasted in as raw JSON, so it begins with its own comma. Passing "" leaves "moved" out,
// and the release then counts as a click.
std::string edit_release(Session& s, std::uint64_t at, std::string_view more = R"(, "moved": true)") {
  return edit_run(s, "text.release", "{\"frame\": 10, \"point\": " + edit_point(s, at) + std::string(more) + "}");
}

TEST(TextRelease, MovesAndCopies) {
  struct Case {
    const char* what;
    std::uint64_t anchor;
    std::uint64_t focus;
    std::uint64_t to;
    const char* more;
    const char* result;
    const char* after;
    std::uint64_t sel_anchor;
    std::uint64_t sel_focus;
  };
  // "at" is the position after the moved text has been taken out. Moving 0 to 3 of "abcdef" to 6
  // leaves "def", so 6 becomes 3 and the result is "defabc" with 3 to 6 selected. A copy takes
  // nothing out and keeps its target: 1 to 4 copied to 2 gives "ab" + "bcd" + "cdef". Dropping
  // right after the range, 4 - 3 = 1, reports a move although the text ends up the same.
  const Case cases[] = {
      {"to the end", 0, 3, 6, R"(, "moved": true)", R"({"at":3,"moved":3})", "defabc", 3, 6},
      {"to the start", 5, 3, 0, R"(, "moved": true)", R"({"at":0,"moved":2})", "deabcf", 0, 2},
      {"onto itself", 1, 4, 2, R"(, "moved": true)", "null", "abcdef", 1, 4},
      {"onto itself, copied", 1, 4, 2, R"(, "moved": true, "copy": true)", R"({"at":2,"moved":3})", "abbcdcdef", 2,
       5},
      {"right after its end", 1, 4, 4, R"(, "moved": true)", R"({"at":1,"moved":3})", "abcdef", 1, 4},
      {"copied elsewhere", 0, 2, 6, R"(, "moved": true, "copy": true)", R"({"at":6,"moved":2})", "abcdefab", 6, 8},
      {"copy given as text moves", 0, 2, 6, R"(, "moved": true, "copy": 1)", R"({"at":4,"moved":2})", "cdefab", 4, 6},
  };
  for (const Case& c : cases) {
    auto s = edit_session("abcdef");
    // One case selects backwards, 5 to 3, so the press goes to the smaller offset. That also shows
    // that a press on the very start of the range arms a drag.
    edit_press(*s, c.anchor, c.focus, std::min(c.anchor, c.focus));
    EXPECT_EQ(edit_release(*s, c.to, c.more), c.result) << c.what;
    EXPECT_FALSE(s->text_drag) << c.what;
    EXPECT_EQ(edit_story(*s).text, c.after) << c.what;
    const TextSel sel = edit_sel(*s);
    EXPECT_EQ(std::min(sel.anchor, sel.focus), c.sel_anchor) << c.what;
    EXPECT_EQ(std::max(sel.anchor, sel.focus), c.sel_focus) << c.what;
    EXPECT_TRUE(s->active_doc()->document->check()) << c.what;
    // A drop that leaves the text as it was must not add an undo step. The string_view makes this
    // a comparison of characters; comparing `c.after` with the literal directly would compare
    // addresses.
    EXPECT_EQ(s->active_doc()->history.undo.size(), std::string_view(c.after) != "abcdef" ? 1u : 0u) << c.what;
  }
}

TEST(TextRelease, ClicksAndWhatIsNoDrag) {
  auto s = edit_session("abcdef");
  // Without a pending drag nothing happens, whatever the parameters.
  edit_caret(*s, 1, 4);
  // "frame" and "moved" both have the wrong type here, yet no error comes back: the pending drag
  // is asked for before the parameters are read.
  EXPECT_EQ(edit_run(*s, "text.release", R"({"frame": "no", "moved": 5})"), "null");
  EXPECT_EQ(edit_sel(*s), (TextSel{StoryId{1}, 1, 4, ItemId{10}, std::nullopt}));
  // A press inside the selection released where it was: a caret there.
  edit_press(*s, 1, 4, 2);
  EXPECT_EQ(edit_release(*s, 2, ""), R"({"cell":null,"pos":2,"story":1})");
  EXPECT_EQ(s->active_doc()->selection.text, (TextSel{StoryId{1}, 2, 2, ItemId{10}, std::nullopt}));
  EXPECT_FALSE(s->text_drag);
  // A click that hits nothing fails and leaves the selection as it was; the drag is over anyway.
  edit_press(*s, 1, 4, 2);
  // Frame 40 holds a graphic. The message names `text.placeCaret` because a release without
  // "moved" is handled as a click by that command, while the missing frame below, with "moved"
  // true, is reported by `text.release` itself.
  EXPECT_EQ(edit_run(*s, "text.release", R"({"frame": 40, "point": [450, 150]})"),
            "invalid parameters for `text.placeCaret`: not a text frame");
  EXPECT_EQ(edit_sel(*s), (TextSel{StoryId{1}, 1, 4, ItemId{10}, std::nullopt}));
  EXPECT_FALSE(s->text_drag);
  edit_press(*s, 1, 4, 2);
  EXPECT_EQ(edit_run(*s, "text.release", R"({"moved": true})"), "invalid parameters for `text.release`: missing frame");
  EXPECT_FALSE(s->text_drag);
  // Into another story, or from a cell: nothing.
  edit_press(*s, 1, 4, 2);
  // Frame 22 starts at (5, 5) in groups moved by (10, 10) and (50, 400), so its corner on the
  // spread is (65, 415). The point (70, 420) lies just inside it, in story 2.
  EXPECT_EQ(edit_run(*s, "text.release", R"({"frame": 22, "point": [70, 420], "moved": true})"), "null");
  // The drag is armed by hand because this document has no table 7, so no press could select text
  // in its cell. Each release clears the flag, so it is set again for the next one.
  s->text_drag = true;
  edit_caret(*s, 0, 2, CellAddr{7, 0, 0});
  EXPECT_EQ(edit_release(*s, 5), "null");
  s->text_drag = true;
  s->active_doc()->selection.text.reset();
  EXPECT_EQ(edit_release(*s, 5), "null");
  EXPECT_EQ(edit_story(*s).text, "abcdef");
  // None of the releases above changed the text, so together they leave no undo step, the clicks
  // that moved the caret included.
  EXPECT_TRUE(s->active_doc()->history.undo.empty());
}

// Under tracked changes a move leaves the text it took marked deleted and marks what it put down as
// inserted; a copy marks only the insertion; its undo step gives the text back.
TEST(TextRelease, TrackedMoveAndCopy) {
  auto s = edit_session("abcdef", true);
  const DocPtr start = s->active_doc()->document;
  edit_press(*s, 0, 2, 0);
  // The marked "ab" keeps its bytes, so the target does not shift as it does without tracking:
  // "at" stays 4, and the inserted copy covers 4 to 6.
  EXPECT_EQ(edit_release(*s, 4), R"({"at":4,"moved":2})");
  EXPECT_EQ(edit_marked(edit_story(*s)), "[-ab]cd[+ab]ef");
  EXPECT_EQ(edit_sel(*s), (TextSel{StoryId{1}, 4, 6, ItemId{10}, std::nullopt}));
  // Moving the inserted copy again takes it away for good.
  edit_press(*s, 4, 6, 4);
  // The range 4 to 6 is the tracked insertion, which really leaves the text. The target 8
  // therefore becomes 8 - 2 = 6, right after "abcdef".
  EXPECT_EQ(edit_release(*s, 8), R"({"at":6,"moved":2})");
  EXPECT_EQ(edit_marked(edit_story(*s)), "[-ab]cdef[+ab]");
  edit_press(*s, 2, 3, 2);
  EXPECT_EQ(edit_release(*s, 0, R"(, "moved": true, "copy": true)"), R"({"at":0,"moved":1})");
  EXPECT_EQ(edit_marked(edit_story(*s)), "[+c][-ab]cdef[+ab]");
  DocState& d = *s->active_doc();
  while (!d.history.undo.empty()) test::text_undo_step(d, false);
  // Pointer equality again: undoing the three steps has to bring back the document object they
  // started from.
  EXPECT_EQ(d.document, start);
}

// ---- Story text ----

TEST(StoryText, SetText) {
  auto s = edit_session("Hello world");
  edit_caret(*s, 9, 11);
  // "\r\n" and a lone "\r" each become one line feed. The result takes 7 bytes, with the accented
  // letter counting two, so the old selection 9 to 11 comes down to a caret at 7.
  EXPECT_EQ(edit_run(*s, "story.setText", R"({"story": 1, "text": "a\r\nb\rc\u00e9"})"), "null");
  EXPECT_EQ(edit_story(*s).text, test::u8(U"a\nb\nc\u00E9"));
  EXPECT_EQ(edit_story(*s).paras.size(), 3u);
  EXPECT_EQ(edit_sel(*s), (TextSel{StoryId{1}, 7, 7, ItemId{10}, std::nullopt}));
  // A table marker cannot come in; a break gets its line feed.
  EXPECT_EQ(edit_run(*s, "story.setText", R"({"story": 1, "text": "x\ue009y\ue004z"})"), "null");
  EXPECT_EQ(edit_story(*s).text, test::u8(U"xy\uE004\nz"));
  EXPECT_TRUE(s->active_doc()->document->check());
  EXPECT_EQ(edit_run(*s, "story.setText", R"({"text": "x"})"), "invalid parameters for `story.setText`: missing story");
  EXPECT_EQ(edit_run(*s, "story.setText", R"({"story": 99})"), "no such story s99");
  // A caret in a footnote the new text took away goes to the story's text.
  std::uint64_t note = 0;
  test::change_document(*s, [&](Document& doc) { note = doc.story_mut(StoryId{1})->insert_note(1, "note", ParaFormat{}); });
  edit_caret(*s, 3, 3, CellAddr::footnote(note));
  EXPECT_EQ(edit_run(*s, "story.setText", R"({"story": 1, "text": "ab"})"), "null");
  // Two things are corrected at once: the cell is cleared because its footnote is gone, and offset
  // 3 comes down to 2, the length of "ab".
  EXPECT_EQ(edit_sel(*s), (TextSel{StoryId{1}, 2, 2, ItemId{10}, std::nullopt}));
}

TEST(StoryText, ReplaceRange) {
  struct Case {
    const char* what;
    const char* params;
    std::string after;
    std::uint64_t length;
  };
  // "length" is the size in bytes of the whole story after the edit. Start 50 and end 90 both come
  // down to 6, so the text is appended. With start 3 and end 1 nothing is removed and the text
  // goes in at 3. The value 2^64 - 1 has to count as past the end as well, without wrapping round
  // to a small offset.
  const Case cases[] = {
      {"a range", R"({"story": 1, "start": 1, "end": 3, "text": "XY"})", "aXYdef", 6},
      {"past the end: appended", R"({"story": 1, "start": 50, "end": 90, "text": "!"})", "abcdef!", 7},
      {"the end before the start: inserted", R"({"story": 1, "start": 3, "end": 1, "text": "-"})", "abc-def", 7},
      {"a negative start counts as 0", R"({"story": 1, "start": -4, "end": 1, "text": "A"})", "Abcdef", 6},
      {"no end: an insertion", R"({"story": 1, "start": 2, "text": "\r\n"})", "ab\ncdef", 7},
      {"2^64 - 1", R"({"story": 1, "start": 18446744073709551615, "text": "z"})", "abcdefz", 7},
      {"a table marker is dropped", R"({"story": 1, "start": 0, "end": 6, "text": "\ue009"})", "", 0},
  };
  for (const Case& c : cases) {
    auto s = edit_session("abcdef");
    EXPECT_EQ(edit_run(*s, "story.replaceRange", c.params), "{\"length\":" + std::to_string(c.length) + "}") << c.what;
    EXPECT_EQ(edit_story(*s).text, c.after) << c.what;
    EXPECT_TRUE(s->active_doc()->document->check()) << c.what;
  }
  // Offsets inside a character stand at its start; a selection stays inside the text.
  auto s = edit_session(test::u8(U"a\u00E9\u2014b"));  // bytes 0, 1, 3, 6
  edit_caret(*s, 7, 7);
  // Start 2 lies inside the accented letter and moves back to 1; end 5 lies inside the dash and
  // moves back to 3. Bytes 1 to 3 go, 7 - 2 = 5 remain, and the caret at 7 follows to 5.
  EXPECT_EQ(edit_run(*s, "story.replaceRange", R"({"story": 1, "start": 2, "end": 5, "text": ""})"), R"({"length":5})");
  EXPECT_EQ(edit_story(*s).text, test::u8(U"a\u2014b"));
  EXPECT_EQ(edit_sel(*s).focus, 5u);
  // The new text takes the format of the first character replaced.
  test::change_document(*s, [](Document& doc) {
    // The dash now covers bytes 1 to 4, and only it gets size 20. Finding that size at offset 1
    // after the replacement shows that "xy" took its format from the dash and not from the "a"
    // before it.
    doc.story_mut(StoryId{1})->format_chars(1, 4, [](CharFormat& f) { f.over.edit().size = 20.0; });
  });
  ASSERT_EQ(edit_run(*s, "story.replaceRange", R"({"story": 1, "start": 1, "end": 4, "text": "xy"})"), R"({"length":4})");
  EXPECT_EQ(edit_story(*s).text, "axyb");
  EXPECT_EQ(edit_story(*s).format_at(1).over->size, 20.0);
  EXPECT_EQ(edit_run(*s, "story.replaceRange", R"({"start": 1})"), "invalid parameters for `story.replaceRange`: missing story");
  EXPECT_EQ(edit_run(*s, "story.replaceRange", R"({"story": 2000})"), "no such story s2000");
}

// Under tracked changes the replaced range stays marked deleted and the new text goes in after it.
TEST(StoryText, ReplaceRangeTracked) {
  auto s = edit_session("abcdef", true);
  // The struck "bc" still counts, so the length is 6 + 2 = 8. "X" then sits at 3 to 4; being a
  // tracked insertion it disappears when replaced by nothing, which gives 7.
  EXPECT_EQ(edit_run(*s, "story.replaceRange", R"({"story": 1, "start": 1, "end": 3, "text": "XY"})"), R"({"length":8})");
  EXPECT_EQ(edit_marked(edit_story(*s)), "a[-bc][+XY]def");
  EXPECT_EQ(edit_run(*s, "story.replaceRange", R"({"story": 1, "start": 3, "end": 4, "text": ""})"), R"({"length":7})");
  EXPECT_EQ(edit_marked(edit_story(*s)), "a[-bc][+Y]def");
  EXPECT_TRUE(s->active_doc()->document->check());
}

// ---- Story direction ----

TEST(StoryDirection, ColumnDirection) {
  auto s = edit_session("abc");
  DocState& d = *s->active_doc();
  // Looks the story up anew on each call, since every accepted command puts another document into
  // `d`; a pointer kept from before would show the old direction and revision.
  const auto story = [&](std::uint64_t id) { return d.document->story(StoryId{id}); };
  (void)s->cache->get(*d.document, StoryId{1});
  // Read after the cache has been asked once, so the first composition is not counted among those
  // the rounds below cause.
  const std::uint64_t compositions = s->cache->compositions();
  const std::uint64_t rev = story(1)->rev;
  // The same direction twice: the revision goes up and the story is composed again each time, and
  // each is a step to undo.
  for (std::uint64_t round = 1; round <= 2; ++round) {
    EXPECT_EQ(edit_run(*s, "story.setDirection", R"({"story": 1, "direction": "rightToLeft"})"), "null");
    EXPECT_EQ(story(1)->direction, attrs::TextDirection::rightToLeft);
    EXPECT_EQ(story(1)->rev, rev + round);
    EXPECT_EQ(d.history.undo.size(), round);
    (void)s->cache->get(*d.document, StoryId{1});
    EXPECT_EQ(s->cache->compositions(), compositions + round);
  }
  // By frame, in the one-member form, and the text selection's story.
  EXPECT_EQ(edit_run(*s, "story.setDirection", R"({"frame": 10, "direction": {"leftToRight": null}})"), "null");
  EXPECT_EQ(story(1)->direction, attrs::TextDirection::leftToRight);
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{3}, 0, 0, ItemId{30}, std::nullopt};
  EXPECT_EQ(edit_run(*s, "story.setDirection", R"({"direction": "rightToLeft"})"), "null");
  EXPECT_EQ(story(3)->direction, attrs::TextDirection::rightToLeft);

  const char* const bad = "invalid parameters for `story.setDirection`: ";
  // The direction is matched by its exact spelling, capitals included. Frame 40 exists but has no
  // story and gives "no story", while the unknown id 77 gives "no such story s77".
  const struct {
    const char* params;
    std::string error;
  } refusals[] = {
      {R"({"story": 1})", std::string(bad) + "missing direction"},
      {R"({"story": 1, "direction": "up"})",
       std::string(bad) + "unknown variant `up`, expected `leftToRight` or `rightToLeft`"},
      {R"({"story": 1, "direction": 1})", std::string(bad) + "invalid type: integer `1`, expected string or map"},
      {R"({"story": 1, "direction": null})", std::string(bad) + "invalid type: null, expected string or map"},
      {R"({"story": 1, "direction": "RightToLeft"})",
       std::string(bad) + "unknown variant `RightToLeft`, expected `leftToRight` or `rightToLeft`"},
      {R"({"frame": 40, "direction": "rightToLeft"})", std::string(bad) + "no story"},
      {R"({"story": 77, "direction": "rightToLeft"})", "no such story s77"},
  };
  const DocPtr before = d.document;
  const std::size_t steps = d.history.undo.size();
  for (const auto& r : refusals) {
    EXPECT_EQ(edit_run(*s, "story.setDirection", r.params), r.error) << r.params;
    EXPECT_EQ(d.document, before) << r.params;
  }
  // With neither a story, a frame nor a selection there is nothing to take the story from, so
  // parameters that worked above are now refused.
  d.selection = Selection{};
  EXPECT_EQ(edit_run(*s, "story.setDirection", R"({"direction": "rightToLeft"})"), std::string(bad) + "no story");
  EXPECT_EQ(d.history.undo.size(), steps);
}

TEST(StoryDirection, VerticalStories) {
  auto s = edit_session("abc");
  // Threading frame 22 after frame 10 makes both show story 1, which gives the test two frames
  // with a single story to count.
  test::change_document(*s, test::thread_22_after_10);
  DocState& d = *s->active_doc();
  const auto vertical = [&](std::uint64_t id) { return d.document->story(StoryId{id})->vertical; };
  const DocPtr start = d.document;
  // Two frames of one story: one story.
  d.selection.items = {ItemId{22}, ItemId{10}};
  EXPECT_EQ(edit_run(*s, "type.storyDirection", R"({"vertical": true})"), R"({"stories":1})");
  EXPECT_TRUE(vertical(1));
  EXPECT_EQ(d.history.undo.size(), 1u);
  // Nothing to change: the count stays that of the stories addressed, and no step is made.
  EXPECT_EQ(edit_run(*s, "type.storyDirection", R"({"vertical": true})"), R"({"stories":1})");
  EXPECT_EQ(d.history.undo.size(), 1u);
  // A caret and its own frame, then with another frame and a picture.
  edit_caret(*s, 1, 1);
  d.selection.items = {ItemId{10}};
  EXPECT_EQ(edit_run(*s, "type.storyDirection", R"({"vertical": false})"), R"({"stories":1})");
  EXPECT_FALSE(vertical(1));
  // Frame 30 brings story 3, and frame 10 and the caret both stand for story 1. The graphic frame
  // 40 and the id 999, which the test document does not use, add nothing, so the count is 2.
  d.selection.items = {ItemId{40}, ItemId{30}, ItemId{10}, ItemId{999}};
  EXPECT_EQ(edit_run(*s, "type.storyDirection", R"({"vertical": true})"), R"({"stories":2})");
  EXPECT_TRUE(vertical(1) && vertical(3));
  EXPECT_FALSE(vertical(2));
  // A cell selection's story counts once with the text selection's.
  d.selection.cells = TableSel{StoryId{1}, 7, CellRange{}};
  EXPECT_EQ(edit_run(*s, "type.storyDirection", R"({"vertical": false})"), R"({"stories":2})");

  const DocPtr before = d.document;
  // Only a JSON boolean is accepted. A string, a number, null and even parameters that are no
  // object at all give the same message as a missing value.
  for (const char* params : {R"({"vertical": "true"})", "{}", R"({"vertical": 1})", R"({"vertical": null})", "true"}) {
    EXPECT_EQ(edit_run(*s, "type.storyDirection", params),
              "invalid parameters for `type.storyDirection`: missing vertical")
        << params;
  }
  EXPECT_EQ(d.document, before);
  // Nothing selected: the command is not offered, and its handler counts no story.
  d.selection = Selection{};
  EXPECT_EQ(edit_run(*s, "type.storyDirection", R"({"vertical": true})"),
            "command `type.storyDirection` is not available right now: select text or a text frame");
  // Calls the handler directly, past the availability check that refused the command just before.
  EXPECT_EQ(json::to_compact(cmd::text::story_direction(*s, js(R"({"vertical": true})")).value()).value(),
            R"({"stories":0})");
  EXPECT_EQ(d.document, before);
  while (!d.history.undo.empty()) test::text_undo_step(d, false);
  EXPECT_EQ(d.document, start);
}

// ---- Random runs ----

// Seeded random runs of the caret, selection, editing, direction and paragraph formatting commands
// over a story with a table, a footnote, breaks and a right-to-left line, with undo and redo: the
// document check passes after every step, a refusal changes nothing, an undo step holds the document
// from before, and undoing everything gives back the start.
TEST(TextEditRandom, CommandsWithUndoAndRedo) {
  const std::string text =
      test::u8(U"First line of text\n\u05D0\u05D1\u05D2 abc \u05D3\u05D4\ncol\uE002\nafter e\u0301 \u2014 done");
  const std::vector<std::string> params_of_move = {
      R"({"dir": "left"})", R"({"dir": "right", "word": true})", R"({"dir": "up", "extend": true})",
      R"({"dir": "down"})", R"({"dir": "lineEnd"})", R"({"dir": "lineStart", "extend": true})",
      R"({"dir": "storyEnd"})", R"({"dir": "nowhere"})"};
  const std::vector<std::string> texts = {"", "x", "\\n", "\\ue004", "\\ue009", "\\ue00a", "\\u05d0 z", "a\\r\\nb"};
  // Kept as strings because they are pasted into the parameters as written. That way -3, 2.5 and
  // 2^64 - 1 arrive as they stand here, without passing through a C++ integer type.
  const char* const offsets[] = {"0", "1", "2", "5", "19", "20", "21", "33", "1000", "18446744073709551615", "-3", "2.5"};
  const std::vector<std::string> params_of_para = {
      R"({"align": "center"})", R"({"ruleAbove": {"weight": 3}})", R"({"attrs": {"ruleBelow": {"on": true, "offset": 2}}})",
      R"({"leftIndent": 12, "align": null})", R"({"bogus": 1})", R"({"tabs": [[[1]]]})", R"({"ruleAbove": {"colour": 1}})",
      R"({"spaceBefore": "x", "align": "right"})", R"({"dropCapLines": 2, "dropCapChars": 1})", "{}"};
  const std::vector<std::string> params_of_align = {"{}", R"({"align": "right"})", R"({"align": null})",
                                                    R"({"align": "middle"})", R"({"align": ["left"]})"};
  const char* const directions[] = {R"("rightToLeft")", R"("leftToRight")", R"("up")", "5", R"({"rightToLeft": null})"};
  const char* const around[] = {"text.selectSentence", "text.selectParagraph", "text.selectStory"};
  const char* const shortcuts[] = {"type.alignLeft", "type.alignCenter", "type.alignRight", "type.justify"};
  std::uint64_t note = 0;
  // Seeds divisible by 3 run with tracked changes. The id of the note is stored outside the lambda
  // because `step` needs it to address the footnote.
  const auto start = [&](std::uint32_t seed) {
    auto s = edit_session(text, seed % 3 == 0);
    test::change_document(*s, [&](Document& doc) {
      Story& story = *doc.story_mut(StoryId{1});
      // As in the deletion test, the table goes in at the later position first, so that 18 is
      // still the end of the first line.
      story.insert_table(18, Table::new_(7, 2, 2, 0, 0, 100));
      doc.text_story_mut(StoryId{1}, CellAddr{7, 1, 0})->insert(0, "cell text");
      note = doc.story_mut(StoryId{1})->insert_note(3, "the note", ParaFormat{});
      ASSERT_TRUE(doc.check());
    });
    return s;
  };
  const auto step = [&](Session& session, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    Session* s = &session;
    DocState& d = *s->active_doc();
    const auto offset = [&] { return std::string(offsets[rng() % std::size(offsets)]); };
    // 0 to 15 choose a command, 16 undoes and 17 redoes. Undo and redo act on the document state
    // at once and return nothing for the runner to execute. 9 has no case of its own and falls to
    // the default, a plain `text.delete`.
    const std::uint32_t what = rng() % 18;
    if (what >= 16) {
      test::text_undo_step(d, what == 17);
      return std::nullopt;
    }
    // A selection somewhere: the story's text, the cell or the footnote, mid-character at times.
    if (rng() % 3 == 0 || !d.selection.text) {
      const std::uint32_t in = rng() % 4;
      const std::optional<CellAddr> cell =
          in == 0 ? std::optional<CellAddr>(CellAddr{7, 1, 0}) : in == 1 ? std::optional<CellAddr>(CellAddr::footnote(note)) : std::nullopt;
      // Earlier steps may have removed the cell or the footnote. The text is then taken as empty
      // and the selection names something that no longer exists, so commands are tried on that
      // too.
      const Story* target = d.document->text_story(StoryId{1}, cell);
      const std::string_view bytes = target ? std::string_view(target->text) : std::string_view();
      edit_caret(*s, story::snap(bytes, rng() % 40), story::snap(bytes, rng() % 40), cell);
    }
    // The frames for the formatting commands at times: the whole story, its cells and notes not.
    if (what >= 11 && rng() % 4 == 0) {
      // This drops the text selection, so the next step that is a command sets a new one through
      // the `!d.selection.text` test above.
      d.selection = Selection{};
      d.selection.items = {ItemId{10}, ItemId{40}};
    }
    std::string name;
    std::string params;
    switch (what) {
      case 0: name = "text.move", params = params_of_move[rng() % params_of_move.size()]; break;
      case 1: name = "text.delete", params = rng() % 2 ? R"({"forward": true})" : R"({"word": true})"; break;
      case 2: name = "text.select", params = "{\"story\": 1, \"anchor\": " + offset() + ", \"focus\": " + offset() + "}"; break;
      case 3:
        name = "story.replaceRange";
        params = "{\"story\": 1, \"start\": " + offset() + ", \"end\": " + offset() + ", \"text\": \"" +
                 texts[rng() % texts.size()] + "\"}";
        break;
      case 4: name = "text.insert", params = "{\"text\": \"" + texts[rng() % texts.size()] + "\"}"; break;
      case 5:
        name = "text.selectAt";
        // The points run over x 100 to 399 and y 100 to 179, all inside frame 10, which spans
        // (100, 100) to (400, 300).
        params = "{\"frame\": 10, \"point\": [" + std::to_string(100 + rng() % 300) + ", " + std::to_string(100 + rng() % 80) +
                 "], \"unit\": \"" + (rng() % 2 ? "word" : "line") + "\"}";
        break;
      case 6:
      case 7:
        // Armed without a press, so the drop can come with any selection, in a cell or the
        // footnote as well. 6 releases as a drag, 7 as a click.
        s->text_drag = true;
        name = "text.release";
        params = "{\"frame\": 10, \"point\": [" + std::to_string(100 + rng() % 300) + ", " + std::to_string(100 + rng() % 80) +
                 "], \"moved\": " + (what == 6 ? "true" : "false") + ", \"copy\": " + (rng() % 2 ? "true" : "false") + "}";
        break;
      case 8: name = "story.setText", params = "{\"story\": 1, \"text\": \"" + texts[rng() % texts.size()] + "\"}"; break;
      case 10:
        name = around[rng() % 3];
        params = rng() % 4 == 0 ? R"({"frame": 10})"
                                : "{\"frame\": 10, \"point\": [" + std::to_string(100 + rng() % 300) + ", " +
                                      std::to_string(100 + rng() % 80) + "]}";
        break;
      case 11:
        name = "story.setDirection";
        // The entries of `directions` carry their own quotes, which lets a bare 5 and an object
        // stand beside the strings.
        params = std::string(rng() % 2 ? R"({"story": 1, "direction": )" : R"({"frame": 10, "direction": )") +
                 directions[rng() % std::size(directions)] + "}";
        break;
      case 12: name = "type.storyDirection", params = rng() % 5 == 0 ? R"({"vertical": "true"})" : rng() % 2 ? R"({"vertical": true})" : R"({"vertical": false})"; break;
      case 13: name = "type.para", params = params_of_para[rng() % params_of_para.size()]; break;
      case 14: name = "type.align", params = params_of_align[rng() % params_of_align.size()]; break;
      case 15: name = shortcuts[rng() % std::size(shortcuts)], params = "{}"; break;
      default: name = "text.delete", params = "{}"; break;
    }
    return test::RandomCommand{name, js(params)};
  };
  // The selection names a text that exists, inside it, on a character start.
  const auto selection_inside = [](Session& s, const std::string& where) {
    const DocState& d = *s.active_doc();
    if (d.selection.text) {
      const TextSel& t = *d.selection.text;
      // A selection whose text has been removed is passed over; only offsets into an existing text
      // are checked. The length is compared first, so that snap is asked only about offsets inside
      // the text, and an offset that snap leaves unchanged is on a character start.
      if (const Story* in = d.document->text_story(t.story, t.cell)) {
        for (const std::uint64_t at : {t.anchor, t.focus}) {
          ASSERT_LE(at, in->text.size()) << where;
          ASSERT_EQ(story::snap(in->text, at), at) << where;
        }
      }
    }
  };
  test::random_command_runs({.seeds = 12, .steps = 60, .undo_all_to_start = true, .refusal_keeps_selection = true},
                            start, step, selection_inside);
}

}  // namespace
}  // namespace qv
