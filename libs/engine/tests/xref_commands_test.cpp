// The cross-reference and text anchor commands run through Session::execute over the program's
// registry: destinations by anchor id, by text and by paragraph index with the order in which they
// are tried, the selection replaced or kept, exact refusals that leave everything as it was, the
// lists with the texts and pages the composition gives, formats defined and assigned, and undo.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine/xref/commands.hpp"
#include "command_fixture.hpp"
#include "engine_fixture.hpp"
#include "story_command_fixture.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using test::js;

// Drives the cross-reference and anchor commands against one small document whose byte offsets,
// anchor ids and page names are known in advance, so results can be compared as literal JSON. The
// fixture places a caret or range with `select`, runs a command, checks the story text, the marker
// lists and the new selection, and `undo_to` then brings back the earlier document. Rows in a
// table therefore start from the same state, and their expected ids and positions depend on that
// undo. Anchor ids carry the story number above bit 24: 16777217 is the first of story 1, 33554433
// the first of story 2 and 50331649 the first of story 3.
constexpr std::uint64_t kXrefSecond = (1ull << 24) + 1;  // the anchor story 1 starts its second paragraph with
constexpr std::uint64_t kXrefStory2 = (2ull << 24) + 1;  // the first anchor a command makes in story 2

// Three single-page spreads (600 × 800), pages named 1 to 3: story 1 "Intro text.\n\uE00BSecond
// para." in frame 10 on page 1 threaded into frame 13 on page 3, its second paragraph starting with
// the anchor "second"; story 2
// "Apples here.\nBananas there.\nIntro again" in frame 11 on page 2; story 3 "Visible\nhidden" in
// frame 12 on page 3, one line high, so its second paragraph is overset. The built-in formats.
Document xref_document() {
  using compose::test::add_story;
  using compose::test::frame_item;
  // Offsets in the tests are UTF-8 bytes, and a marker character takes three of them. Story 1 is
  // 27 bytes long (12 + 3 + 12), story 2 is 39 (13 + 15 + 11) and story 3 is 14 (8 + 6). Changing
  // a text here shifts the positions expected below.
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.spreads.push_back(share(compose::test::spread_of(1, {frame_item(10, 1, {50, 50, 350, 750})}, 1)));
  doc.spreads.push_back(share(compose::test::spread_of(1, {frame_item(11, 2, {50, 50, 350, 750})}, 2)));
  // Frame 12 is 16 units high, which leaves "hidden" without a page; frame 13 stands beside it and
  // continues story 1. Both facts are needed by the list test, for the unknown page and for the
  // move to page 3.
  doc.spreads.push_back(share(
      compose::test::spread_of(1, {frame_item(12, 3, {50, 50, 350, 66}), frame_item(13, 1, {400, 50, 550, 750})}, 3)));
  Story one = compose::test::story_of(1, "Intro text.\nSecond para.", {10, 13});
  // Byte 12 is just past the newline, so the marker is the first character of the second paragraph
  // and occupies bytes 12 to 14. The anchor has to go in before the story is moved into the
  // document.
  one.insert_anchor(12, "second");
  add_story(doc, std::move(one));
  add_story(doc, compose::test::story_of(2, "Apples here.\nBananas there.\nIntro again", {11}));
  add_story(doc, compose::test::story_of(3, "Visible\nhidden", {12}));
  doc.xref_formats = xref::default_formats();
  // Frame ids end at 13 and story ids at 3, so ids counted up from 1000 meet none of them.
  doc.next_id = 1000;
  return doc;
}

// Each test gets its own document and session, so edits left in place at the end of one test do
// not reach the next.
class XrefCommands : public test::StoryCommandTest {
 protected:
  XrefCommands() : StoryCommandTest(xref_document()) {}

  // A caret or range in story `story_id`, as clicked in its frame (frame 9 + id).
  void select(std::uint64_t story_id, std::uint64_t anchor, std::uint64_t focus, std::optional<CellAddr> cell = std::nullopt) {
    // The caret has to be set first, because the next line writes through `selection.text`, which
    // must hold a value by then. For story 9, which does not exist, the frame becomes 18, equally
    // absent; the refusal tests use that to imitate a stale selection.
    caret(anchor, focus, cell, story_id);
    state().selection.text->frame = ItemId{9 + story_id};
  }

  // The last command, labelled `label` in the history, undone.
  void undo_to(const DocPtr& before, std::string_view label, std::string_view what) {
    SCOPED_TRACE(what);
    // A fatal assertion in a helper leaves just the helper, so after a failure here the calling
    // loop goes on with a document that was not undone, and later rows may fail as a consequence.
    ASSERT_FALSE(state().history.undo.empty());
    EXPECT_EQ(state().history.undo.back().label, label);
    undo_gives(before);
  }
};

// Each row inserts one reference, checks the reply against the document, then undoes it. The undo
// also frees the new anchor's id, which is why 33554433 can be expected in several rows. The rows
// cover the ways to name a destination, their precedence, and how an anchor added earlier in the
// same story shifts the caret: 20 becomes 23 once three marker bytes go in at byte 0.
TEST_F(XrefCommands, InsertFindsTheDestinationAndReplacesTheSelection) {
  const struct {
    const char* what;
    std::uint64_t story, anchor, focus;
    const char* params;
    const char* result;
    std::size_t xref_index;  // among the caret story's cross-references
    const char* format;
    std::size_t anchors_added;  // to the destination's story
  } cases[] = {
      {"a paragraph by index gets an anchor", 1, 5, 5, R"({"story": 2, "para": 1})", R"({"pos":5,"target":33554433})", 0,
       "Full Paragraph & Page Number", 1},
      {"an earlier paragraph of the caret's story moves the caret on", 2, 20, 20, R"({"paragraph": "Apples"})",
       R"({"pos":23,"target":33554433})", 0, "Full Paragraph & Page Number", 1},
      {"the anchor id wins over the text", 3, 0, 0, R"({"anchor": 16777217, "paragraph": "Apples"})",
       R"({"pos":0,"target":16777217})", 0, "Full Paragraph & Page Number", 0},
      {"an anchor id as text falls back to the paragraph text, whose anchor is reused", 3, 2, 2,
       R"({"anchor": "16777217", "paragraph": "cond pa"})", R"({"pos":2,"target":16777217})", 0,
       "Full Paragraph & Page Number", 0},
      {"then to the paragraph index", 3, 2, 2, R"({"anchor": -1, "story": 1, "para": 1, "format": "Page Number"})",
       R"({"pos":2,"target":16777217})", 0, "Page Number", 0},
      {"text in two stories anchors the one with the lower id", 3, 0, 0, R"({"paragraph": "Intro"})",
       R"({"pos":0,"target":16777218})", 0, "Full Paragraph & Page Number", 1},
      {"a range gives way to the reference", 1, 5, 0, R"({"story": 2, "para": 2})", R"({"pos":0,"target":33554433})", 0,
       "Full Paragraph & Page Number", 1},
      {"after the anchor in the caret's paragraph", 1, 20, 16, R"({"anchor": 16777217, "format": "Paragraph Text"})",
       R"({"pos":16,"target":16777217})", 0, "Paragraph Text", 0},
      {"a caret past the end goes to the end", 2, 90, 90, R"({"story": 1, "para": 0})", R"({"pos":39,"target":16777218})",
       0, "Full Paragraph & Page Number", 1},
  };
  for (const auto& c : cases) {
    select(c.story, c.anchor, c.focus);
    const DocPtr before = state().document;
    // Stories 1 and 2 hold the destinations of all the rows, so counting their anchors tells a
    // reused anchor (0 added) from a new one (1 added).
    const std::size_t anchors_before = story(1).anchors.size() + story(2).anchors.size();
    const std::string result = run("xref.insert", c.params);
    // Fatal, since the lines below dereference `pos` and `target` from this reply.
    ASSERT_EQ(result, c.result) << c.what;
    const json::Value r = js(result);
    const std::uint64_t pos = *r.find("pos")->as_u64();
    const Story& s = story(c.story);
    // The reported position is where the marker's three bytes begin in the finished text, after
    // any selected text has been removed and any new anchor in the same story has pushed it along.
    EXPECT_EQ(std::string(s.text).substr(pos, 3), "\uE00C") << c.what;
    ASSERT_GT(s.xrefs.size(), c.xref_index) << c.what;
    EXPECT_EQ(*s.xrefs[c.xref_index], (CrossRef{.target = *r.find("target")->as_u64(), .format = c.format})) << c.what;
    // The caret collapses behind the new marker. With a caret at 5 the marker fills bytes 5 to 7
    // and the caret stands at 8, still in the frame that was clicked.
    EXPECT_EQ(state().selection.text, (TextSel{StoryId{c.story}, pos + 3, pos + 3, ItemId{9 + c.story}, std::nullopt}))
        << c.what;
    EXPECT_EQ(story(1).anchors.size() + story(2).anchors.size(), anchors_before + c.anchors_added) << c.what;
    // The anchor must be reachable from the whole document by its id, since a reference stores the
    // id and not the story its destination is in.
    EXPECT_TRUE(doc().find_anchor(*r.find("target")->as_u64())) << c.what;
    undo_to(before, "Insert Cross-Reference…", c.what);
  }
  // A paragraph anchor is named after the paragraph's cleaned text; inserting again reuses it.
  select(3, 0, 0);
  EXPECT_EQ(run("xref.insert", R"({"story": 2, "para": 1})"), R"({"pos":0,"target":33554433})");
  EXPECT_EQ(story(2).anchors[0]->name, "Bananas there.");
  // No new `select` here: the first insertion left the caret at byte 3, so the second reference
  // lands there. "nanas" matches in the middle of a word and leads to the anchor that the first
  // insertion made.
  EXPECT_EQ(run("xref.insert", R"({"paragraph": "nanas"})"), R"({"pos":3,"target":33554433})");
  EXPECT_EQ(story(2).anchors.size(), 1u);
  EXPECT_EQ(story(3).xrefs.size(), 2u);
}

// No undo is needed between rows because a refusal must leave the document alone. The rows also
// fix what counts as absent: `story` without `para`, `para` without `story`, and a number given as
// a string get the same message as no destination at all. Text is matched with regard to case, so
// "intro" does not find "Intro".
TEST_F(XrefCommands, InsertRefusesWithExactMessagesAndChangesNothing) {
  const struct {
    std::uint64_t story, anchor, focus;
    const char* params;
    const char* message;
  } cases[] = {
      {1, 0, 0, R"({"anchor": 99})", "invalid parameters for `xref.insert`: no anchor 99"},
      {1, 0, 0, R"({"paragraph": "zebra"})", "invalid parameters for `xref.insert`: no paragraph contains `zebra`"},
      {1, 0, 0, R"({"paragraph": "intro"})", "invalid parameters for `xref.insert`: no paragraph contains `intro`"},
      {1, 0, 0, R"({"story": 7, "para": 0})", "invalid parameters for `xref.insert`: no such story"},
      {1, 0, 0, R"({"story": 2, "para": 3})", "invalid parameters for `xref.insert`: no such paragraph"},
      {1, 0, 0, R"({"story": 2})", "invalid parameters for `xref.insert`: give `anchor`, `paragraph` or `story` + `para`"},
      {1, 0, 0, R"({"para": 0})", "invalid parameters for `xref.insert`: give `anchor`, `paragraph` or `story` + `para`"},
      {1, 0, 0, R"({"story": "2", "para": 0})",
       "invalid parameters for `xref.insert`: give `anchor`, `paragraph` or `story` + `para`"},
      {1, 0, 0, "{}", "invalid parameters for `xref.insert`: give `anchor`, `paragraph` or `story` + `para`"},
      // The format is looked at before the destination.
      {1, 0, 0, R"({"anchor": 99, "format": "Page number"})",
       "invalid parameters for `xref.insert`: no cross-reference format `Page number`"},
      {1, 0, 0, R"({"story": 2, "para": 0, "format": ""})", "invalid parameters for `xref.insert`: no cross-reference format ``"},
      // A story the selection names that is gone: the anchor the search added goes with the refusal.
      {9, 0, 0, R"({"story": 2, "para": 0})", "no such story s9"},
      // Replacing text that holds the destination's marker would delete what the reference points at.
      {1, 5, 20, R"({"anchor": 16777217})", "invalid parameters for `xref.insert`: the selected text holds the destination"},
      {2, 10, 20, R"({"story": 2, "para": 1})",
       "invalid parameters for `xref.insert`: the selected text holds the destination"},
  };
  // In the last two rows the range spans the destination's marker. Bytes 5 to 20 of story 1 cover
  // the anchor at 12; bytes 10 to 20 of story 2 cover byte 13, where the anchor for "Bananas
  // there." would go. The range 16 to 20 in the insertion test is accepted because it starts
  // behind the marker.
  for (const auto& c : cases) {
    select(c.story, c.anchor, c.focus);
    EXPECT_EQ(refused("xref.insert", c.params), c.message) << c.params;
  }
  // Here and with an empty selection the command is reported as unavailable, although its
  // parameters are valid, so the state of the selection is judged before the handler has a say.
  select(1, 0, 0, CellAddr::footnote(1));
  EXPECT_EQ(refused("xref.insert", R"({"anchor": 16777217})"),
            "command `xref.insert` is not available right now: cross-references go in story text (not table cells or "
            "footnotes yet)");
  EXPECT_EQ(refused("anchor.create", R"({"name": "n"})"),
            "command `anchor.create` is not available right now: cross-references go in story text (not table cells or "
            "footnotes yet)");
  state().selection = Selection{};
  EXPECT_EQ(refused("xref.insert", R"({"anchor": 16777217})"),
            "command `xref.insert` is not available right now: no text insertion point");
  // Calling the handler directly goes past the availability check in `execute`, which shows that
  // the handler has its own answer to a missing selection, worded as a parameter error.
  EXPECT_EQ(cmd::xref::insert(session_, js(R"({"anchor": 16777217})")).error().message(),
            "invalid parameters for `xref.insert`: no insertion point");
  // The endnote story is rewritten from the endnotes after every edit: nothing put there would stay.
  test::change_document(session_, [](Document& d) { d.endnote_story = StoryId{3}; });
  // The selection was cleared above and has to be set again, or the missing insertion point would
  // be reported instead of the endnote rule.
  select(3, 0, 0);
  EXPECT_EQ(refused("xref.insert", R"({"anchor": 16777217})"),
            "invalid parameters for `xref.insert`: the endnote frame lists the endnotes");
  EXPECT_EQ(refused("anchor.create", R"({"name": "n"})"),
            "invalid parameters for `anchor.create`: the endnote frame lists the endnotes");
}

// The marker goes in at the lower end of the selection and no text is removed; the selection then
// collapses to the old focus, moved on by the marker's three bytes. For 0 to 6 the marker is at 0
// and the caret at 9; for 6 to 0 the marker is at 0 too but the caret is at 3. Offset 30 in story
// 1 is cut back to its length, 27, giving a caret at 30. Empty and duplicate names are accepted.
TEST_F(XrefCommands, CreateAnchorKeepsTheSelectionAndPutsTheCaretAfterItsFocus) {
  const struct {
    std::uint64_t story, anchor, focus;
    const char* name;
    std::uint64_t id, pos, caret;
    std::size_t index;  // among the story's anchors
  } cases[] = {
      {2, 5, 5, "here", kXrefStory2, 5, 8, 0},
      {2, 0, 6, "", kXrefStory2, 0, 9, 0},
      {2, 6, 0, "Apples", kXrefStory2, 0, 3, 0},
      {1, 30, 30, "second", kXrefSecond + 1, 27, 30, 1},  // a duplicate name, past the end
      {1, 0, 0, "first", kXrefSecond + 1, 0, 3, 0},
  };
  for (const auto& c : cases) {
    select(c.story, c.anchor, c.focus);
    const DocPtr before = state().document;
    // Copied out before the command runs, as the comparison below needs the text from before the
    // edit.
    const std::string old_text(story(c.story).text);
    EXPECT_EQ(run("anchor.create", std::string(R"({"name": ")") + c.name + "\"}"), "{\"id\":" + std::to_string(c.id) + "}")
        << c.name;
    const Story& s = story(c.story);
    // The old text must reappear unbroken on both sides of the marker, which proves that selected
    // characters survive.
    EXPECT_EQ(std::string(s.text), old_text.substr(0, c.pos) + "\uE00B" + old_text.substr(c.pos)) << c.name;
    ASSERT_GT(s.anchors.size(), c.index);
    EXPECT_EQ(*s.anchors[c.index], (TextAnchor{.id = c.id, .name = c.name})) << c.name;
    EXPECT_EQ(state().selection.text->anchor, c.caret) << c.name;
    EXPECT_EQ(state().selection.text->focus, c.caret) << c.name;
    undo_to(before, "New Hyperlink Destination…", c.name);
  }
  select(2, 0, 0);
  // An empty object, a name that is not a string and a value that is not an object all end in the
  // same refusal.
  for (const char* params : {"{}", R"({"name": 3})", "[]"}) {
    EXPECT_EQ(refused("anchor.create", params), "invalid parameters for `anchor.create`: missing name") << params;
  }
  select(9, 0, 0);
  EXPECT_EQ(refused("anchor.create", R"({"name": "n"})"), "no such story s9");
  state().selection = Selection{};
  EXPECT_EQ(cmd::xref::create_anchor(session_, js(R"({"name": "n"})")).error().message(),
            "invalid parameters for `anchor.create`: no insertion point");
}

// Three references are set up in two stories, one of them to the overset paragraph, then both
// lists are read. Entries come by story and then by position, whatever the order of insertion or
// the story of the destination.
TEST_F(XrefCommands, ListsShowTheTextsAndPagesOfTheCurrentComposition) {
  select(2, 0, 0);
  ASSERT_EQ(run("xref.insert", R"({"story": 3, "para": 1, "format": "Paragraph Text & Page Number"})"),
            R"({"pos":0,"target":50331649})");
  ASSERT_EQ(run("xref.insert", R"({"anchor": 16777217})"), R"({"pos":3,"target":16777217})");
  select(3, 0, 0);
  // This marker at the start of story 3 pushes the anchor of "hidden" from byte 8 to byte 11, the
  // position the anchor list must give.
  ASSERT_EQ(run("xref.insert", R"({"anchor": 16777217, "format": "Text Anchor Name"})"), R"({"pos":0,"target":16777217})");
  const std::size_t steps = state().history.undo.size();
  // An overset destination has no page: the reference text shows "?" in its place, while the
  // anchor list gives null.
  EXPECT_EQ(run("xref.list"),
            R"([{"format":"Paragraph Text & Page Number","pos":0,"story":2,"target":50331649,"text":"\"hidden\" on page ?"},)"
            R"({"format":"Full Paragraph & Page Number","pos":3,"story":2,"target":16777217,"text":"\"Second para.\" on page 1"},)"
            R"({"format":"Text Anchor Name","pos":0,"story":3,"target":16777217,"text":"\"second\""}])");
  EXPECT_EQ(run("anchor.list"),
            R"([{"id":16777217,"name":"second","page":"1","pos":12,"story":1},)"
            R"({"id":50331649,"name":"hidden","page":null,"pos":11,"story":3}])");
  // Reading the lists must add no undo step.
  EXPECT_EQ(state().history.undo.size(), steps);
  // The text follows its destination to another page: a frame break sends it into frame 13.
  test::change_document(session_, [](Document& d) { d.story_mut(StoryId{1})->insert(11, "\uE003"); });
  EXPECT_EQ(js(run("xref.list")).if_array()->at(1).find("text")->as_string(), "\"Second para.\" on page 3");
  EXPECT_EQ(js(run("anchor.list")).if_array()->at(0).find("page")->as_string(), "3");
  session_.close_document(0);
  const struct {
    const char* name;
    EngineResult<json::Value> (*handler)(Session&, const json::Value&);
  } reads[] = {{"xref.list", cmd::xref::list}, {"anchor.list", cmd::xref::list_anchors}, {"xref.formats", cmd::xref::formats}};
  // With the document closed each read is tried twice, since the handler and the availability
  // check in `execute` word the refusal differently.
  for (const auto& r : reads) {
    EXPECT_EQ(r.handler(session_, js("{}")).error().message(), "no active document") << r.name;
    EXPECT_EQ(session_.execute(r.name, js("{}")).error().message(),
              std::string("command `") + r.name + "` is not available right now: no document open");
  }
}

// A reference stores the name of its format, not the definition. Redefining the format therefore
// alters the text shown without touching the reference, while assigning another format edits the
// story that holds it.
TEST_F(XrefCommands, FormatsAreDefinedInPlaceOrAppendedAndAssigned) {
  select(3, 0, 0);
  ASSERT_EQ(run("xref.insert", R"({"anchor": 16777217})"), R"({"pos":0,"target":16777217})");
  const json::Value listed = js(run("xref.formats"));
  ASSERT_EQ(listed.if_array()->size(), 11u);
  EXPECT_EQ(json::to_compact(listed.if_array()->front()).value(),
            R"({"definition":"\"<fullPara />\" on page <pageNum />","name":"Full Paragraph & Page Number"})");

  // A built-in name: replaced in place, and the reference shows the new definition.
  DocPtr before = state().document;
  EXPECT_EQ(run("xref.defineFormat", R"({"name": "Full Paragraph & Page Number", "definition": "see <paraText />"})"), "null");
  // Still eleven formats, with the redefined one at index 0: an existing name must not add a
  // second entry or change the order.
  EXPECT_EQ(doc().xref_formats.size(), 11u);
  EXPECT_EQ(doc().xref_formats[0], (XrefFormat{"Full Paragraph & Page Number", "see <paraText />"}));
  EXPECT_EQ(js(run("xref.list")).if_array()->at(0).find("text")->as_string(), "see Second para.");
  undo_to(before, "Define Cross-Reference Format…", "replace");
  // A new name goes last, kept as given.
  EXPECT_EQ(run("xref.defineFormat", R"({"name": " Mine ", "definition": ""})"), "null");
  EXPECT_EQ(json::to_compact(js(run("xref.formats")).if_array()->back()).value(), R"({"definition":"","name":" Mine "})");

  before = state().document;
  EXPECT_EQ(run("xref.setFormat", R"({"story": 3, "index": 0, "format": "Paragraph Text"})"), "null");
  EXPECT_EQ(story(3).xrefs[0]->format, "Paragraph Text");
  // The story's text stays the same, yet its revision has to rise. The snapshot in `before` still
  // holds the old revision to compare with.
  EXPECT_GT(story(3).rev, before->story(StoryId{3})->rev);
  EXPECT_EQ(js(run("xref.list")).if_array()->at(0).find("text")->as_string(), "\"Second para.\"");
  undo_to(before, "Set Cross-Reference Format", "set");

  // The rows fix the order of the checks. With the unknown format "nope" the refusal still names
  // the missing `story` or `index`, so the parameters are read before the format is looked up.
  // Story 3 holds one reference, so index 1 is already out of range, and story 1 has none even for
  // index 0.
  const struct {
    const char* name;
    const char* params;
    const char* message;
  } refusals[] = {
      {"xref.defineFormat", R"({"definition": "x"})", "invalid parameters for `xref.defineFormat`: missing name"},
      {"xref.defineFormat", R"({"name": "x", "definition": 1})", "invalid parameters for `xref.defineFormat`: missing definition"},
      {"xref.setFormat", R"({"story": "3", "index": 0, "format": "nope"})", "invalid parameters for `xref.setFormat`: missing story"},
      {"xref.setFormat", R"({"story": 3, "index": -1, "format": "nope"})", "invalid parameters for `xref.setFormat`: missing index"},
      {"xref.setFormat", R"({"story": 3, "index": 0})", "invalid parameters for `xref.setFormat`: missing format"},
      {"xref.setFormat", R"({"story": 3, "index": 0, "format": "paragraph text"})",
       "invalid parameters for `xref.setFormat`: no cross-reference format `paragraph text`"},
      {"xref.setFormat", R"({"story": 8, "index": 0, "format": "Paragraph Text"})", "no such story s8"},
      {"xref.setFormat", R"({"story": 3, "index": 1, "format": "Paragraph Text"})",
       "invalid parameters for `xref.setFormat`: no such cross-reference"},
      {"xref.setFormat", R"({"story": 1, "index": 0, "format": "Paragraph Text"})",
       "invalid parameters for `xref.setFormat`: no such cross-reference"},
  };
  for (const auto& r : refusals) EXPECT_EQ(refused(r.name, r.params), r.message) << r.params;
}

// Needs no session, as it reads the registry alone. The seven commands must stand next to each
// other in the order of `rows`; another command placed between them fails the test even if all the
// flags are right.
TEST(XrefTable, CommandsStandInTheRegistryWithTheirLabelsMenusAndFlags) {
  const struct {
    const char* name;
    const char* label;
    bool in_menu, recorded, undoable;
  } rows[] = {
      {"xref.insert", "Insert Cross-Reference…", true, true, true},
      {"anchor.create", "New Hyperlink Destination…", true, true, true},
      {"xref.list", "Cross-References", false, false, false},
      {"anchor.list", "Text Anchors", false, false, false},
      {"xref.formats", "Cross-Reference Formats", false, false, false},
      {"xref.defineFormat", "Define Cross-Reference Format…", true, true, true},
      {"xref.setFormat", "Set Cross-Reference Format", false, true, true},
  };
  const std::span<const CommandSpec> specs = command_specs();
  const CommandSpec* first = find_command("xref.insert");
  ASSERT_NE(first, nullptr);
  // The subtraction is valid because `find_command` is expected to return a pointer into the same
  // array that `command_specs` spans.
  const auto at = static_cast<std::size_t>(first - specs.data());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Fatal, to keep the index below from running past the end of the registry if the block is cut
    // short.
    ASSERT_LT(at + i, specs.size());
    const CommandSpec& s = specs[at + i];
    EXPECT_EQ(s.name, rows[i].name);
    EXPECT_EQ(s.label, rows[i].label) << rows[i].name;
    const std::vector<std::string_view> menu = rows[i].in_menu ? std::vector<std::string_view>{"Type", "Hyperlinks & Cross-References"}
                                                               : std::vector<std::string_view>{};
    EXPECT_EQ(s.menu, menu) << rows[i].name;
    EXPECT_EQ(s.recorded, rows[i].recorded) << rows[i].name;
    EXPECT_EQ(s.undoable, rows[i].undoable) << rows[i].name;
    EXPECT_FALSE(s.shortcut) << rows[i].name;
  }
}

}  // namespace
}  // namespace qv
