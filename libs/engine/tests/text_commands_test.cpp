// The text command table, the story commands and caret placement, run through Session::execute on the
// text fixture document.
#include "engine/text/commands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/registry.hpp"
#include "engine_fixture.hpp"
#include "random_run.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using test::js;

// The compact text of a result, or the error's message.
std::string text_cmd_run(Session& s, std::string_view name, std::string_view params) {
  // Success and refusal both come back as plain text, so one EXPECT_EQ can compare either, and
  // when a command fails unexpectedly the mismatch shows its error message.
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

// The refusal of a check, or "" when it passes.
std::string text_cmd_reason(const CheckResult& r) { return r ? std::string() : r.error(); }

// ---- The table ----

TEST(TextCommandTable, RowsInOrderWithTheirFlags) {
  // One expected row of the table. The order of the rows counts as well, because the test compares
  // entry i of the table with row i.
  struct Row {
    const char* name;
    const char* label;
    const char* shortcut;  // "" for none
    bool recorded;
    bool undoable;
  };
  const Row rows[] = {
      {"text.placeCaret", "Place Caret", "", true, false},
      {"text.release", "Release", "", true, true},
      {"text.extendTo", "Extend Text Selection", "", true, false},
      {"text.selectWord", "Select Word", "", true, false},
      {"text.selectAt", "Select Text Unit", "", true, false},
      {"text.selectSentence", "Select Sentence", "", true, false},
      {"text.selectParagraph", "Select Paragraph", "", true, false},
      {"text.selectStory", "Select Story", "", true, false},
      {"text.select", "Select Text", "", true, false},
      {"text.insert", "Type", "", true, true},
      {"text.delete", "Delete Text", "", true, true},
      {"text.move", "Move Caret", "", true, false},
      {"text.exitToFrame", "Select Frame", "", true, false},
      {"story.setDirection", "Story Column Direction", "", true, true},
      {"story.setText", "Set Story Text", "", true, true},
      {"story.replaceRange", "Edit Story", "", true, true},
      {"story.get", "Get Story", "", false, false},
      {"type.fillWithPlaceholder", "Fill with Placeholder Text", "", true, true},
      {"type.char", "Character Formatting", "", true, true},
      {"type.para", "Paragraph Formatting", "", true, true},
      {"type.align", "Align", "", true, true},
      {"type.alignLeft", "Align Left", "Cmd+Shift+L", true, true},
      {"type.alignCenter", "Align Center", "Cmd+Shift+C", true, true},
      {"type.alignRight", "Align Right", "Cmd+Shift+R", true, true},
      {"type.justify", "Justify Left", "Cmd+Shift+J", true, true},
      {"type.bold", "Bold", "Cmd+Shift+B", true, true},
      {"type.italic", "Italic", "Cmd+Shift+I", true, true},
      {"type.swapFillStroke", "Swap Text Fill and Stroke", "", true, true},
      {"type.underline", "Underline", "Cmd+Shift+U", true, true},
      {"type.allCaps", "All Caps", "Cmd+Shift+K", true, true},
      {"type.tateChuYoko", "Tate-Chu-Yoko", "", true, true},
      {"type.ruby", "Ruby", "", true, true},
      {"type.kenten", "Kenten", "", true, true},
      {"type.warichu", "Warichu", "", true, true},
      {"type.storyDirection", "Story Direction", "", true, true},
      {"type.sizeUp", "Increase Point Size", "Cmd+Shift+.", true, true},
      {"type.sizeDown", "Decrease Point Size", "Cmd+Shift+,", true, true},
      {"type.changeCase", "Change Case", "", true, true},
      {"type.openType", "OpenType", "", true, true},
      {"style.breakLink", "Break Link to Style", "", true, true},
      {"type.selectionAttrs", "Selection Attributes", "", false, false},
  };
  // The lengths must agree before the loop, since rows[i] is read for each spec. The assertion
  // stops the test on a mismatch instead of reading past the array.
  const std::vector<CommandSpec> specs = cmd::text::specs();
  ASSERT_EQ(specs.size(), std::size(rows));
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const CommandSpec& spec = specs[i];
    EXPECT_EQ(spec.name, rows[i].name) << i;
    EXPECT_EQ(spec.label, rows[i].label) << rows[i].name;
    // value_or("") turns an absent shortcut into the empty text the rows use, so a row with ""
    // matches a command that has no shortcut.
    EXPECT_EQ(spec.shortcut.value_or(""), rows[i].shortcut) << rows[i].name;
    EXPECT_EQ(spec.recorded, rows[i].recorded) << rows[i].name;
    EXPECT_EQ(spec.undoable, rows[i].undoable) << rows[i].name;
    // Every name in rows is matched by this expression; the prefix "type.align" covers four of
    // them, from type.align to type.alignRight. A row added without its name here is expected to
    // have not_available_yet as its check.
    const bool built = spec.name == "text.placeCaret" || spec.name == "text.extendTo" ||
                       spec.name == "text.exitToFrame" || spec.name == "story.get" || spec.name == "text.insert" ||
                       spec.name == "type.char" || spec.name == "type.underline" || spec.name == "type.allCaps" ||
                       spec.name == "type.selectionAttrs" || spec.name == "text.release" ||
                       spec.name == "text.selectWord" || spec.name == "text.selectAt" || spec.name == "text.select" ||
                       spec.name == "text.delete" || spec.name == "text.move" || spec.name == "story.setText" ||
                       spec.name == "story.replaceRange" || spec.name == "text.selectSentence" ||
                       spec.name == "text.selectParagraph" || spec.name == "text.selectStory" ||
                       spec.name == "story.setDirection" || spec.name == "type.storyDirection" ||
                       spec.name == "type.para" || spec.name.starts_with("type.align") || spec.name == "type.justify" ||
                       spec.name == "type.bold" || spec.name == "type.italic" || spec.name == "type.sizeUp" ||
                       spec.name == "type.sizeDown" || spec.name == "type.fillWithPlaceholder" ||
                       spec.name == "type.changeCase" || spec.name == "type.swapFillStroke" ||
                       spec.name == "type.openType" || spec.name == "type.tateChuYoko" || spec.name == "type.ruby" ||
                       spec.name == "type.kenten" || spec.name == "type.warichu" || spec.name == "style.breakLink";
    // Compares which function is installed as the check, not what it returns, so no session is
    // needed here.
    EXPECT_EQ(spec.enabled == not_available_yet, !built) << rows[i].name;
    if (built) {
      // Three commands need a caret or a text range. The formatting commands and style.breakLink
      // also accept selected text frames. The rest need only an open document, and
      // type.selectionAttrs is among those despite its prefix: it is left out of the second group
      // by name.
      const bool needs_text = spec.name == "text.insert" || spec.name == "text.delete" || spec.name == "text.move";
      const Check check = needs_text                     ? checks::has_text
                          : (spec.name.starts_with("type.") && spec.name != "type.selectionAttrs") ||
                                    spec.name == "style.breakLink"
                              ? checks::has_text_or_frames
                              : checks::has_doc;
      EXPECT_EQ(spec.enabled, check) << rows[i].name;
    }
  }
  // The numbers below are positions in rows: 13 is story.setDirection, 17
  // type.fillWithPlaceholder, 37 type.changeCase, 0 text.placeCaret, 8 text.select, 16 story.get
  // and 38 type.openType. A row inserted before one of them shifts the index that must be used
  // here.
  EXPECT_EQ(specs[13].menu, (std::vector<std::string_view>{"Type", "Story Column Direction"}));
  EXPECT_EQ(specs[17].menu, std::vector<std::string_view>{"Type"});
  EXPECT_EQ(specs[37].menu, std::vector<std::string_view>{"Type"});
  EXPECT_EQ(specs[0].params, "{frame, point: [x,y] (spread coords)} — converts empty frames to text frames");
  EXPECT_EQ(specs[8].params,
            "{story, anchor, focus} (UTF-8 byte offsets into the story text, as find.find reports them: á or — "
            "counts 2 or 3)");
  EXPECT_EQ(specs[16].params, "{story? | frame?} → text, frames, paragraphs, vertical, overset");
  EXPECT_EQ(specs[38].params,
            "{feature?: dlig|frac|ordn|swsh|titl|calt|zero|ssNN|any tag, on?: bool (default: toggle), figures?: "
            "tabularLining|proportionalOldstyle|proportionalLining|tabularOldstyle|default, stylisticSets?: "
            "[1–20]} → {features, figures}");

  // In the program's registry the module takes its slot between the printing and threading rows.
  const std::span<const CommandSpec> all = command_specs();
  // Searches for the module's first command in the whole registry. If the name is absent, first
  // ends at all.size() and the range assertion below fails before anything is indexed.
  std::size_t first = 0;
  while (first < all.size() && all[first].name != "text.placeCaret") ++first;
  // Both neighbours are read further down: all[first - 1] needs an entry before the block, and
  // all[first + specs.size()] needs one after it, which is why the next bound is all.size() - 1.
  ASSERT_GT(first, 0u);
  ASSERT_LE(first + specs.size(), all.size() - 1);
  EXPECT_EQ(all[first - 1].name, "file.print");
  for (std::size_t i = 0; i < specs.size(); ++i) EXPECT_EQ(all[first + i].name, specs[i].name);
  EXPECT_EQ(all[first + specs.size()].name, "text.thread");
}

// Runs the checks directly and through execute, first without a document and then on the fixture,
// whose selection is changed by hand to reach each refusal.
TEST(TextCommandTable, ChecksAndTheirReasons) {
  // A session that has its commands but no document. All three checks give the same reason, so the
  // missing document is reported ahead of a missing caret or frame.
  Session none(test::text_registry());
  for (const Check check : {checks::has_doc, checks::has_text, checks::has_text_or_frames}) {
    EXPECT_EQ(text_cmd_reason(check(none)), "no document open");
  }
  EXPECT_EQ(text_cmd_run(none, "text.placeCaret", R"({"frame": 10})"),
            "command `text.placeCaret` is not available right now: no document open");
  // The availability check comes before the parameters are read: with a document open, the same
  // empty parameters are refused with "no story" instead.
  EXPECT_EQ(text_cmd_run(none, "story.get", "{}"), "command `story.get` is not available right now: no document open");
  EXPECT_EQ(text_cmd_run(none, "text.delete", "{}"), "command `text.delete` is not available right now: no document open");

  auto s = test::text_session();
  // A reference into the session, so the edits below change the selection the checks see without
  // passing through a command.
  DocState& d = *s->active_doc();
  EXPECT_TRUE(checks::has_doc(*s));
  EXPECT_EQ(text_cmd_reason(checks::has_text(*s)), "no text insertion point");
  EXPECT_EQ(text_cmd_reason(checks::has_text_or_frames(*s)), "select text or a text frame");
  d.selection.items = {ItemId{40}, ItemId{999}};  // a graphic frame and a missing one
  EXPECT_EQ(text_cmd_reason(checks::has_text_or_frames(*s)), "select text or a text frame");
  // One text frame anywhere in the selection is enough. The graphic frame and the missing id ahead
  // of it do not spoil the result.
  d.selection.items.push_back(ItemId{22});  // a text frame inside groups
  EXPECT_TRUE(checks::has_text_or_frames(*s));
  // A selected text frame allows formatting but is no insertion point, so commands that type or
  // delete stay refused.
  EXPECT_EQ(text_cmd_reason(checks::has_text(*s)), "no text insertion point");
  d.selection = Selection{};
  // The values are the story, the anchor, the focus, the frame and the cell. Equal anchor and
  // focus make a caret, here at byte 2, and the last two may be absent.
  d.selection.text = TextSel{StoryId{1}, 2, 2, std::nullopt, std::nullopt};
  EXPECT_TRUE(checks::has_text(*s));
  EXPECT_TRUE(checks::has_text_or_frames(*s));
}

// "story.get" is neither logged nor undoable and leaves a data-merge preview showing; the caret
// commands are logged and never make an undo step, though they change the selection.
TEST(TextCommandTable, LogUndoAndMergePreview) {
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  // Holds the document from before the steps. The comparisons with it further down are between
  // pointers, so they ask for the very same document object and not merely one with equal content.
  const DocPtr before = d.document;
  // The preview is set up by hand, with the flag and the kept document, so that the test can watch
  // which command ends it.
  d.merge_preview = true;
  d.merge_kept = before;
  ASSERT_TRUE(s->execute("story.get", js(R"({"story": 1})")));
  EXPECT_TRUE(d.merge_preview);
  EXPECT_TRUE(s->command_log.empty());
  EXPECT_TRUE(d.history.undo.empty());
  EXPECT_EQ(d.selection_revision, 0u);

  // The order matters: extendTo grows the caret that placeCaret set, and exitToFrame needs the
  // text selection the first two leave behind.
  const std::pair<const char*, const char*> steps[] = {
      {"text.placeCaret", R"({"frame": 10, "point": [110, 110]})"},
      {"text.extendTo", R"({"frame": 10, "point": [150, 110]})"},
      {"text.exitToFrame", "{}"},
  };
  for (const auto& [name, params] : steps) {
    // Taken afresh for each step, so that a command must raise the revision by exactly one. A
    // selection change that raised it twice, or not at all, would fail here.
    const std::uint64_t revision = d.selection_revision;
    ASSERT_TRUE(s->execute(name, js(params))) << name;
    EXPECT_EQ(s->command_log.last()->name, name);
    EXPECT_EQ(s->command_log.last()->params, js(params));
    EXPECT_TRUE(d.history.undo.empty()) << name;
    EXPECT_EQ(d.selection_revision, revision + 1) << name;
    EXPECT_EQ(d.document, before) << name;
  }
  // Three entries for three steps: the story.get from the start of the test left none.
  EXPECT_EQ(s->command_log.size(), 3u);
  EXPECT_FALSE(d.merge_preview);  // a logged command ended the preview
}

// ---- Story commands ----

TEST(StoryOf, ParametersThenSelection) {
  struct Case {
    const char* what;
    const char* params;
    std::vector<std::uint64_t> selected;  // item ids
    std::optional<std::uint64_t> text_story;
    std::optional<std::uint64_t> want;
  };
  // The order of the search is the story parameter, the frame parameter, the first selected item,
  // then the text selection. A source that is present but has no story ends the search: frame 40
  // gives nothing although story 1 holds the text selection. A malformed id counts as absent, so
  // {"story": -1, "frame": 1.5} moves on to selected frame 22 and gives story 2.
  const Case cases[] = {
      {"a story id, whatever exists", R"({"story": 77})", {10}, std::nullopt, 77},
      {"a story id before a frame", R"({"story": 2, "frame": 10})", {}, std::nullopt, 2},
      {"a frame's story", R"({"frame": 22})", {10}, 1, 2},
      {"a graphic frame: the selection is not asked", R"({"frame": 40})", {10}, 1, std::nullopt},
      {"a missing frame", R"({"frame": 999})", {10}, 1, std::nullopt},
      {"ids that are no whole numbers count as absent", R"({"story": -1, "frame": 1.5})", {22}, std::nullopt, 2},
      {"a story id as text is absent", R"({"story": "1"})", {}, 5, 5},
      {"the first selected frame", "{}", {22, 10}, 1, 2},
      {"a graphic frame selected first", "{}", {40, 10}, 1, std::nullopt},
      {"the text selection", "{}", {}, 6, 6},
      {"nothing", "{}", {}, std::nullopt, std::nullopt},
      {"parameters that are no object", "[1]", {}, 3, 3},
  };
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  for (const Case& c : cases) {
    // Starts each case from an empty selection, since items or text left from the case before
    // would answer for it.
    d.selection = Selection{};
    for (const std::uint64_t id : c.selected) d.selection.items.push_back(ItemId{id});
    if (c.text_story) d.selection.text = TextSel{StoryId{*c.text_story}, 0, 0, std::nullopt, std::nullopt};
    // Calls the lookup directly, because it gives back ids it has not checked, such as 77. In
    // story.get an unknown id is refused one step later, with "no such story".
    const std::optional<StoryId> got = cmd::text::story_of(*s, js(c.params));
    EXPECT_EQ(got ? std::optional<std::uint64_t>(got->value) : std::nullopt, c.want) << c.what;
  }
}

// Checks the summary for text that fits, then for text that overflows its frame, where the overset
// offset also limits where a caret can go.
TEST(StoryGet, SummaryWithOversetAndLines) {
  auto s = test::text_session();
  // "Hello world" is 11 bytes and fits in the frame, so overset is null and not 11.
  EXPECT_EQ(text_cmd_run(*s, "story.get", R"({"story": 1})"),
            R"({"direction":"leftToRight","frames":[10],"id":1,"length":11,"lines":1,"overset":null,)"
            R"("paragraphs":1,"text":"Hello world","vertical":false})");
  // Vertical setting and column direction are separate values: this story is vertical while its
  // direction is still leftToRight.
  EXPECT_EQ(text_cmd_run(*s, "story.get", R"({"frame": 50})"),
            R"({"direction":"leftToRight","frames":[50],"id":5,"length":8,"lines":1,"overset":null,)"
            R"("paragraphs":1,"text":"Vertical","vertical":true})");
  // Two different refusals: a given id is looked up and not found, while a graphic frame leads to
  // no id at all, which counts as bad parameters.
  EXPECT_EQ(text_cmd_run(*s, "story.get", R"({"story": 99})"), "no such story s99");
  EXPECT_EQ(text_cmd_run(*s, "story.get", R"({"frame": 40})"), "invalid parameters for `story.get`: no story");
  EXPECT_EQ(text_cmd_run(*s, "story.get", "{}"), "invalid parameters for `story.get`: no story");

  // Text beyond the frame: the offset of the first character that did not fit, and only the lines set.
  std::string words;
  // Gives 1490 bytes: 10 words of 6 bytes, 90 of 7 and 100 of 8, with the space counted. The text
  // is plain ASCII, so byte offsets and character positions agree, and the closing spaces are what
  // the check on the frame's last byte relies on.
  for (int i = 0; i < 200; ++i) words += "word" + std::to_string(i) + " ";
  DocState& d = *s->active_doc();
  // The session holds its document as const, so the test edits a copy and puts it in place of the
  // old one. This bypasses execute, so no undo step or log entry is made.
  Document longer = *d.document;
  ASSERT_TRUE(longer.set_story_text(StoryId{1}, words));
  d.document = std::make_shared<const Document>(std::move(longer));
  // The line count read from this result follows from the frame's height: the 14th baseline lies
  // at 9.6 + 13 × 14.4 = 196.8 pt, inside the 200, and a 15th would lie at 211.2.
  const EngineResult<json::Value> got = s->execute("story.get", js(R"({"story": 1})"));
  ASSERT_TRUE(got);
  const std::optional<std::uint64_t> overset = got->find("overset")->as_u64();
  // A null overset gives no number, so this also proves that the text did overflow before the
  // offset is used.
  ASSERT_TRUE(overset);
  EXPECT_GT(*overset, 0u);
  EXPECT_LT(*overset, words.size());
  // The offset names the first byte left out, so the byte just before it is the last one set.
  EXPECT_EQ(words[*overset - 1], ' ');  // the frame ends after a word
  // 200 pt of 14.4 pt lines, the first baseline 9.6 pt down: 14 lines.
  EXPECT_EQ(got->find("lines")->as_u64(), std::optional<std::uint64_t>(14));
  // A hit never lands in the overset text.
  EXPECT_EQ(text_cmd_run(*s, "text.placeCaret", R"({"frame": 10, "point": [5000, 5000]})"),
            R"({"cell":null,"pos":)" + std::to_string(*overset) + R"(,"story":1})");
}

// Walks through the ways the command finds its frame: the one stored with the caret, then the
// first frame of the story's thread, then none.
TEST(ExitToFrame, SelectsTheFrameOfTheText) {
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  ASSERT_TRUE(s->execute("text.placeCaret", js(R"({"frame": 22, "point": [70, 420]})")));
  // Cells are added by hand beside the caret, to show that leaving the text clears both kinds of
  // selection.
  d.selection.cells = TableSel{StoryId{2}, 7, CellRange{}};
  EXPECT_EQ(text_cmd_run(*s, "text.exitToFrame", "{}"), "null");
  EXPECT_EQ(d.selection.items, std::vector{ItemId{22}});
  EXPECT_FALSE(d.selection.text);
  EXPECT_FALSE(d.selection.cells);

  // A caret set without a frame selects the thread's first frame; a story without frames nothing.
  d.selection = Selection{};
  // The frame is left empty, so it has to be found from story 1, whose first frame is 10.
  d.selection.text = TextSel{StoryId{1}, 3, 3, std::nullopt, std::nullopt};
  ASSERT_TRUE(s->execute("text.exitToFrame", js("{}")));
  EXPECT_EQ(d.selection.items, std::vector{ItemId{10}});
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{1}, 3, 3, ItemId{999}, std::nullopt};  // a frame no longer in the thread
  ASSERT_TRUE(s->execute("text.exitToFrame", js("{}")));
  EXPECT_EQ(d.selection.items, std::vector{ItemId{10}});
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{42}, 0, 0, std::nullopt, std::nullopt};
  // The command succeeds even when there is no frame to select; the text selection still goes,
  // which leaves the whole selection empty.
  ASSERT_TRUE(s->execute("text.exitToFrame", js("{}")));
  EXPECT_TRUE(d.selection.empty());

  // Without a text selection the items stay; the cell selection goes.
  d.selection = Selection{};
  d.selection.items = {ItemId{40}};
  d.selection.cells = TableSel{StoryId{2}, 7, CellRange{}};
  const std::uint64_t revision = d.selection_revision;
  ASSERT_TRUE(s->execute("text.exitToFrame", js("{}")));
  EXPECT_EQ(d.selection.items, std::vector{ItemId{40}});
  EXPECT_FALSE(d.selection.cells);
  // The selected item is the same as before, yet the revision rises, as the cell selection was
  // dropped.
  EXPECT_EQ(d.selection_revision, revision + 1);
}

// ---- Caret placement ----

// Frame 10's text "Hello world" starts at (100, 100): character i spans x 100 + 6i to 106 + 6i.
std::string text_cmd_press(Session& s, const char* name, double x) {
  // The height stays at 110, on the text's single line, so x alone decides the hit. By the spans
  // above, 118 is the left edge of character 3 and 148 that of character 8.
  return text_cmd_run(s, name, R"({"frame": 10, "point": [)" + std::to_string(x) + ", 110]}");
}

// The steps build on each other: a caret at 3, a range from 3 to 8, then presses at both ends of
// that range. Moving one changes what the next ones meet.
TEST(PlaceCaret, CaretsRangesAndDragsAtTheRangeEdges) {
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  // An item is selected beforehand so that the comparison below can show that placing a caret
  // drops it.
  d.selection.items = {ItemId{40}};
  EXPECT_EQ(text_cmd_press(*s, "text.placeCaret", 118), R"({"cell":null,"pos":3,"story":1})");
  // The whole selection is built and compared, so a leftover item or cell selection would fail as
  // well as a wrong caret.
  Selection caret;
  caret.text = TextSel{StoryId{1}, 3, 3, ItemId{10}, std::nullopt};
  EXPECT_EQ(d.selection, caret);  // the items went

  // Pressing inside a collapsed caret never starts a drag.
  EXPECT_EQ(text_cmd_press(*s, "text.placeCaret", 118), R"({"cell":null,"pos":3,"story":1})");
  // With anchor and focus both at 3 the range holds no byte, so the hit at 3 is not inside it.
  EXPECT_FALSE(s->text_drag);

  EXPECT_EQ(text_cmd_press(*s, "text.extendTo", 148), R"({"cell":null,"pos":8,"story":1})");
  // The anchor stays at 3, where the caret was, and only the focus moves, to 8.
  EXPECT_EQ(d.selection.text, (TextSel{StoryId{1}, 3, 8, ItemId{10}, std::nullopt}));

  // The pending typing format waits at the caret; a press inside the range keeps it.
  s->typing_format = TypingFormat{*d.selection.text, {}, {"fill"}, d.uid};
  // A copy, not a reference: it must keep the range as it is now, to be compared after the
  // presses.
  const Selection range = d.selection;
  // The start of the range counts as inside and its end does not. With the range 3 to 8, the hit
  // at 3 arms a drag, and the hit at 8 further down places a caret.
  EXPECT_EQ(text_cmd_press(*s, "text.placeCaret", 118), R"({"dragging":true,"story":1})");  // the first byte
  EXPECT_TRUE(s->text_drag);
  EXPECT_EQ(d.selection, range);
  EXPECT_TRUE(s->typing_format);
  // While the drag is armed, extending changes nothing.
  EXPECT_EQ(text_cmd_press(*s, "text.extendTo", 100), R"({"dragging":true,"story":1})");
  EXPECT_EQ(d.selection, range);
  // x 140 lies between the caret positions at 136 and 142, which are bytes 6 and 7, and both are
  // inside the range.
  EXPECT_EQ(text_cmd_press(*s, "text.placeCaret", 140), R"({"dragging":true,"story":1})");  // the last byte
  // At the range's end: a caret, and the drag and the typing format are over.
  EXPECT_EQ(text_cmd_press(*s, "text.placeCaret", 148), R"({"cell":null,"pos":8,"story":1})");
  EXPECT_FALSE(s->text_drag);
  EXPECT_FALSE(s->typing_format);

  // Backwards ranges arm the same drag.
  d.selection.text = TextSel{StoryId{1}, 8, 3, ItemId{10}, std::nullopt};
  // The anchor is 8 and the focus 3 here, so the test for a hit inside the range must order the
  // two ends first; taken as start and end as they stand, they would hold no byte.
  EXPECT_EQ(text_cmd_press(*s, "text.placeCaret", 118), R"({"dragging":true,"story":1})");
  // Extending into another story places a caret there.
  s->text_drag = false;
  // The flag had to be cleared by hand first, since an armed drag makes extendTo leave the
  // selection alone.
  EXPECT_EQ(text_cmd_run(*s, "text.extendTo", R"({"frame": 22, "point": [70, 420]})"),
            R"({"cell":null,"pos":1,"story":2})");
  // Offsets mean nothing across stories, so the old anchor is dropped: anchor and focus are both
  // 1, in story 2.
  EXPECT_EQ(d.selection.text, (TextSel{StoryId{2}, 1, 1, ItemId{22}, std::nullopt}));
}

// Hits inside table cells and footnotes, made by hand: the cell rules of extension and drags.
TEST(PlaceCaret, CellsAndFootnotes) {
  using cmd::text::TextHit;
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  const StoryId story{1};
  // Feeds a made-up hit straight to place_hit, without a point or a command, so cells can be
  // tested that the fixture need not contain. The last argument chooses between placing (false)
  // and extending (true).
  const auto at = [&](std::uint64_t byte, std::optional<CellAddr> cell, bool extend) {
    return json::to_compact(cmd::text::place_hit(*s, d, TextHit{story, byte, cell}, ItemId{10}, extend)).value();
  };
  // The values are table, row and column, as the result below prints them.
  const CellAddr c12{7, 1, 2};
  EXPECT_EQ(at(2, c12, false), R"({"cell":{"col":2,"row":1,"table":7},"pos":2,"story":1})");
  const TextSel in_cell{story, 2, 2, ItemId{10}, c12};
  EXPECT_EQ(d.selection.text, in_cell);

  // To another cell of the same table: the block between them; the caret stays.
  const std::uint64_t revision = d.selection_revision;
  // The two corners are sorted into a block: from row 1, column 2 to row 3, column 0 gives rows 1
  // to 3 and columns 0 to 2.
  EXPECT_EQ(at(0, CellAddr{7, 3, 0}, true), R"({"cells":{"c0":0,"c1":2,"r0":1,"r1":3},"story":1})");
  EXPECT_EQ(d.selection.cells, (TableSel{story, 7, CellRange{1, 0, 3, 2}}));
  // The caret remains in its first cell and so keeps the corner from which a later extension
  // starts.
  EXPECT_EQ(d.selection.text, in_cell);
  EXPECT_EQ(d.selection_revision, revision + 1);

  // Within the same cell the range grows; into another table or the story's text, a caret.
  EXPECT_EQ(at(4, c12, true), R"({"cell":{"col":2,"row":1,"table":7},"pos":4,"story":1})");
  // The anchor is still 2, from the first press. The hit at byte 0 in the other cell only made a
  // block and did not move the text range.
  EXPECT_EQ(d.selection.text, (TextSel{story, 2, 4, ItemId{10}, c12}));
  // Text within one cell and a block of cells exclude each other, so growing the range removes the
  // block.
  EXPECT_FALSE(d.selection.cells);
  // A press inside that range in another cell is no drag; in the same cell it is.
  EXPECT_EQ(at(3, CellAddr{7, 1, 1}, false), R"({"cell":{"col":1,"row":1,"table":7},"pos":3,"story":1})");
  // The press before this one left a caret in the neighbouring cell, so the range from 2 to 4 in
  // the first cell has to be made again.
  at(2, c12, false);
  at(4, c12, true);
  EXPECT_EQ(at(3, c12, false), R"({"dragging":true,"story":1})");
  // Disarms the drag the press just started; otherwise the extensions that follow would only
  // report dragging.
  s->text_drag = false;
  // Offsets in different cells count in different texts. Leaving the table therefore starts again
  // with a caret, and neither a range nor a block is kept.
  EXPECT_EQ(at(1, CellAddr{8, 0, 0}, true), R"({"cell":{"col":0,"row":0,"table":8},"pos":1,"story":1})");
  EXPECT_EQ(at(5, std::nullopt, true), R"({"cell":null,"pos":5,"story":1})");
  // From the story's text into a cell: a caret in the cell.
  EXPECT_EQ(at(1, c12, true), R"({"cell":{"col":2,"row":1,"table":7},"pos":1,"story":1})");
  EXPECT_EQ(d.selection.text, (TextSel{story, 1, 1, ItemId{10}, c12}));

  // Footnotes share the cell form but are no table: from one note to another is a caret.
  const CellAddr note3 = CellAddr::footnote(3);
  at(0, note3, false);
  // A footnote prints with the largest 64-bit value as its table, its number as the row and column
  // 0. Notes 3 and 4 thus share a table value, and comparing tables alone would take them for two
  // cells of one table and make a block. Within one note the range grows as in a cell.
  EXPECT_EQ(at(2, note3, true), R"({"cell":{"col":0,"row":3,"table":18446744073709551615},"pos":2,"story":1})");
  EXPECT_EQ(d.selection.text, (TextSel{story, 0, 2, ItemId{10}, note3}));
  EXPECT_EQ(at(1, CellAddr::footnote(4), true),
            R"({"cell":{"col":0,"row":4,"table":18446744073709551615},"pos":1,"story":1})");
  EXPECT_FALSE(d.selection.cells);
}

TEST(PlaceCaret, UnassignedFramesBecomeTextFramesInOneStep) {
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  const DocPtr before = d.document;
  // The conversion creates the new, empty story 1001 in the same call, so the caret can only be at
  // 0, wherever the press falls in the frame.
  EXPECT_EQ(text_cmd_run(*s, "text.placeCaret", R"({"frame": 41, "point": [450, 300]})"),
            R"({"cell":null,"pos":0,"story":1001})");
  // Looked up in the current document, since the conversion put a new one in place; the pointer
  // kept in before still leads to the unconverted frame.
  const Item* frame = d.document->item(ItemId{41});
  ASSERT_TRUE(frame->content.text());
  EXPECT_EQ(frame->content.text()->story, StoryId{1001});
  EXPECT_EQ(d.selection.text, (TextSel{StoryId{1001}, 0, 0, ItemId{41}, std::nullopt}));
  // The conversion is its own undo step, going back to the document from before.
  ASSERT_EQ(d.history.undo.size(), 1u);
  // The label belongs to the conversion. Placing the caret is not undoable, so it adds no second
  // step.
  EXPECT_EQ(d.history.undo.back().label, "Content");
  EXPECT_EQ(d.history.undo.back().document, before);
  // Both commands are logged, the conversion first, with the parameters it would have had if it
  // had been run by itself.
  ASSERT_EQ(s->command_log.size(), 2u);
  EXPECT_EQ(s->command_log[0].name, "object.content");
  EXPECT_EQ(s->command_log[0].params, js(R"({"ids": [41], "type": "text"})"));
  EXPECT_EQ(s->command_log[1].name, "text.placeCaret");
  EXPECT_TRUE(d.document->check());
}

// On a warm cache, placing the caret, extending and reading a story compose nothing.
TEST(PlaceCaret, WarmCacheComposesNothing) {
  auto s = test::text_session();
  // These two reads fill the cache, one composition for each story, which gives the count of 2
  // below.
  ASSERT_TRUE(s->execute("story.get", js(R"({"story": 1})")));
  ASSERT_TRUE(s->execute("story.get", js(R"({"story": 2})")));
  const std::uint64_t composed = s->cache->compositions();
  EXPECT_EQ(composed, 2u);
  // Goes back and forth between stories 1 and 2 three times, so a cache that kept only the latest
  // story would compose again and raise the count.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s->execute("text.placeCaret", js(R"({"frame": 10, "point": [118, 110]})")));
    ASSERT_TRUE(s->execute("text.extendTo", js(R"({"frame": 10, "point": [148, 110]})")));
    ASSERT_TRUE(s->execute("text.extendTo", js(R"({"frame": 22, "point": [70, 420]})")));
    ASSERT_TRUE(s->execute("story.get", js(R"({"frame": 10})")));
    ASSERT_TRUE(s->execute("story.get", js(R"({"story": 2})")));
  }
  EXPECT_EQ(s->cache->compositions(), composed);
}

// Bad arguments are refused with their texts and change nothing.
TEST(TextCommands, BadArgumentsChangeNothing) {
  struct Case {
    const char* name;
    std::string params;
    const char* error;
  };
  // Used both when the frame is absent and when its value cannot be read as an unsigned whole
  // number, as with "10", -10, 10.0 or null.
  const char* missing = "invalid parameters for `text.placeCaret`: missing frame";
  const char* not_text = "invalid parameters for `text.placeCaret`: not a text frame";
  // The two largest numbers mark the limit of an id: 18446744073709551615 still fits in 64 bits
  // and is looked up, so the answer is "not a text frame", while one more does not fit and counts
  // as missing. For story.get, a bad story id falls through to the frame, which has no story in
  // these cases.
  const Case cases[] = {
      {"text.placeCaret", "{}", missing},
      {"text.extendTo", "{}", missing},
      {"text.extendTo", R"({"point": [110, 110]})", missing},
      {"text.placeCaret", R"({"frame": "10"})", missing},
      {"text.placeCaret", R"({"frame": -10})", missing},
      {"text.placeCaret", R"({"frame": 10.0})", missing},
      {"text.placeCaret", R"({"frame": 1e300})", missing},
      {"text.placeCaret", R"({"frame": null})", missing},
      {"text.placeCaret", R"({"frame": [10]})", missing},
      {"text.placeCaret", "[10, [110, 110]]", missing},
      {"text.placeCaret", "null", missing},
      {"text.placeCaret", R"({"frame": 18446744073709551615})", not_text},
      {"text.placeCaret", R"({"frame": 18446744073709551616})", missing},
      {"text.extendTo", R"({"frame": 40, "point": [450, 150]})", not_text},
      {"text.placeCaret", R"({"frame": 20, "point": [100, 450]})", not_text},
      {"story.get", R"({"story": -1, "frame": 41})", "invalid parameters for `story.get`: no story"},
      {"story.get", R"({"story": 1e20, "frame": 40})", "invalid parameters for `story.get`: no story"},
      {"story.get", R"({"story": 18446744073709551615})", "no such story s18446744073709551615"},
      {"story.get", R"({"frame": 41})", "invalid parameters for `story.get`: no story"},
      {"type.bold", "{}", "invalid parameters for `type.bold`: nothing to change"},  // no font has a bold style
      {"text.nope", "{}", "unknown command `text.nope`"},
  };
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  // Sets up the range 3 to 8 so that a wrongly moved caret would show. The selected text also lets
  // type.bold past its availability check, so the refusal tested is the command's own.
  ASSERT_TRUE(s->execute("text.placeCaret", js(R"({"frame": 10, "point": [118, 110]})")));
  ASSERT_TRUE(s->execute("text.extendTo", js(R"({"frame": 10, "point": [148, 110]})")));
  const DocPtr document = d.document;
  const Selection selection = d.selection;
  const std::uint64_t revision = d.selection_revision;
  // Counted after the two set-up commands, which are logged themselves; the refused ones must add
  // nothing to it.
  const std::size_t logged = s->command_log.size();
  for (const Case& c : cases) {
    EXPECT_EQ(text_cmd_run(*s, c.name, c.params), c.error) << c.name << " " << c.params;
    EXPECT_EQ(d.document, document) << c.params;
    EXPECT_EQ(d.selection, selection) << c.params;
    EXPECT_EQ(d.selection_revision, revision) << c.params;
    EXPECT_FALSE(s->text_drag) << c.params;
  }
  EXPECT_EQ(s->command_log.size(), logged);
  EXPECT_TRUE(d.history.undo.empty());

  // JSON nested past the parse limit never becomes parameters.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_EQ(json::parse(deep).error().message, "recursion limit exceeded");

  // Points at the edge of the doubles, a point array of 100,000 numbers and a point that is no
  // point (null for a number without a JSON form, text, too short) still give a finite caret.
  std::string long_point = R"({"frame": 10, "point": [1e308, -1e308)";
  for (int i = 0; i < 100'000; ++i) long_point += ",0.5";
  long_point += "]}";
  const std::string points[] = {
      R"({"frame": 10, "point": [1e308, 1e308]})", R"({"frame": 10, "point": [-1.7976931348623157e308, 0]})",
      R"({"frame": 22, "point": [1e308, -1e308]})", R"({"frame": 30, "point": [-1e308, 1e308]})",
      R"({"frame": 50, "point": [4.9e-324, 1e308]})", R"({"frame": 60, "point": [1e308, 1e308]})",
      long_point, R"({"frame": 10, "point": [null, 1]})", R"({"frame": 10, "point": "x"})",
      R"({"frame": 10, "point": [5]})",
  };
  for (const std::string& params : points) {
    const EngineResult<json::Value> r = s->execute("text.placeCaret", js(params));
    // The message is evaluated only if the assertion fails, so error() is not called on a
    // successful result. It shows just the first 60 characters, since one of the inputs is several
    // hundred thousand long.
    ASSERT_TRUE(r) << params.substr(0, 60) << ": " << r.error().message();
    const std::optional<std::uint64_t> pos = r->find("pos")->as_u64();
    ASSERT_TRUE(pos) << params.substr(0, 60);
    // 11 is the length of "Hello world" in frame 10, where a caret may stand after the last byte.
    // The same upper bound is asked of the other frames.
    EXPECT_LE(*pos, 11u) << params.substr(0, 60);
    // The reported position must be the one stored in the selection, not a value worked out
    // separately.
    EXPECT_EQ(d.selection.text->focus, *pos);
  }
}

// ---- Random sequences ----

TEST(TextCommands, RandomSequencesWithUndoAndRedo) {
  // Graphic frame 40, unassigned frame 41 and the missing 999 are included, so refused commands
  // and conversions are mixed in with ordinary presses.
  const std::uint64_t frames[] = {10, 20, 22, 30, 40, 41, 50, 60, 999};
  // Returns the next command for the runner to execute, or nothing when the step has already done
  // its own work, as undo and redo do.
  const auto step = [&](Session& s, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    // The distribution includes both of its ends, hence n - 1; n must be at least 1, or the
    // subtraction would wrap around.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const auto coordinate = [&]() -> std::string {
      // Three of the eight outcomes are fixed values, two of them at the edge of the doubles. The
      // other five draw an ordinary coordinate from -100 to 900.
      switch (pick(8)) {
        case 0: return "1e308";
        case 1: return "-1e308";
        case 2: return "1.5";
        default: return std::to_string(std::uniform_real_distribution<double>(-100, 900)(rng));
      }
    };
    // Frame and point are drawn even when the chosen step does not use them. Adding or moving a
    // draw changes the sequence that a given seed produces.
    const std::string frame = std::to_string(frames[pick(std::size(frames))]);
    const std::string point = "[" + coordinate() + ", " + coordinate() + "]";
    std::string what;
    switch (pick(7)) {
      case 0: what = "text.placeCaret"; break;
      case 1: what = "text.extendTo"; break;
      case 2: what = "story.get"; break;
      case 3: what = "text.exitToFrame"; break;
      case 4: what = "object.content"; break;
      case 5: what = "undo"; break;
      default: what = "redo"; break;
    }
    if (what == "undo" || what == "redo") {
      // Undo and redo act on the document state directly and not through execute; the second
      // argument is true for redo.
      test::text_undo_step(*s.active_doc(), what == "redo");
      return std::nullopt;
    }
    if (what == "object.content") return test::RandomCommand{what, js(R"({"ids": [)" + frame + R"(], "type": "text"})")};
    if (what == "story.get") {
      // The same number serves either as a frame id or as a story id, so a request may name a
      // story that does not exist and be refused.
      return test::RandomCommand{what, js(pick(2) ? R"({"frame": )" + frame + "}" : R"({"story": )" + frame + "}")};
    }
    // Shared by three commands. text.exitToFrame gets a frame and a point too, although the other
    // tests run it with empty parameters.
    return test::RandomCommand{what, js(R"({"frame": )" + frame + R"(, "point": )" + point + "}")};
  };
  // The caret stays inside the text it is in.
  const auto focus_inside = [](Session& s, const std::string& where) {
    const DocState& d = *s.active_doc();
    if (d.selection.text) {
      // The lookup takes the cell along with the story, so a caret in a cell or footnote is
      // measured against that text and not against the story around it.
      const Story* story = d.document->text_story(d.selection.text->story, d.selection.text->cell);
      // Undo can take back the conversion that made a story, so the lookup may find nothing, and
      // then there is no length to compare with.
      if (story) {
        // Equality is allowed, because a caret may stand after the last byte.
        EXPECT_LE(d.selection.text->focus, story->text.size()) << where;
      }
    }
  };
  // Undoing every step gives back the very document the run started from.
  test::random_command_runs({.seeds = 12, .steps = 40, .undo_all_to_start = true},
                            [](std::uint32_t) { return test::text_session(); }, step, focus_inside);
}

}  // namespace
}  // namespace qv
