// The edit commands: undo and redo exchanging documents with the history, the selection commands,
// and the clipboard (clip documents, the text clip, copy, cut and clear), run through the session
// over the program's registry on the text command tests' document.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "base/tests/read_stream.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/asset.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/edit/commands.hpp"
#include "engine/registry.hpp"
#include "engine/xml/plain.hpp"
#include "creation_fixture.hpp"

namespace qv {
namespace {

using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;

// Order and repeats are kept as written, so comparing the result with a selection's items also
// checks their order and any id that stands twice.
std::vector<ItemId> edit_ids(std::initializer_list<std::uint64_t> values) {
  std::vector<ItemId> out;
  for (const std::uint64_t v : values) out.push_back(ItemId{v});
  return out;
}

// Anchor and focus go in as given, so a focus below the anchor makes a backward selection. Without
// a cell the positions count in the story's own text; with one they count in a table cell or,
// through `CellAddr::footnote`, in a note.
TextSel edit_text_sel(std::uint64_t story, std::uint64_t anchor, std::uint64_t focus,
                      std::optional<CellAddr> cell = std::nullopt) {
  TextSel t;
  t.story = StoryId{story};
  t.anchor = anchor;
  t.focus = focus;
  t.cell = cell;
  return t;
}

// ---- Undo and redo ----

TEST(EditUndo, RefusedWithoutDocumentAsNothingToUndo) {
  Session s;
  // Through the session the availability check answers first, so a session without a document gets
  // the same reason as one with an empty history.
  EXPECT_EQ(run(s, "edit.undo", "{}"), "command `edit.undo` is not available right now: nothing to undo");
  EXPECT_EQ(run(s, "edit.redo", "{}"), "command `edit.redo` is not available right now: nothing to redo");
  // The handlers themselves, called without the check.
  EXPECT_EQ(cmd::edit::undo(s, json::Value()).error().message(), "no active document");
  auto with_doc = session_on();
  EXPECT_EQ(run(*with_doc, "edit.undo", "{}"), "command `edit.undo` is not available right now: nothing to undo");
  // Called directly, the handler passes the document check and finds the empty redo list itself,
  // hence the different wording from the session's refusal.
  EXPECT_EQ(cmd::edit::redo(*with_doc, json::Value()).error().message(),
            "invalid parameters for `edit.redo`: nothing to redo");
}

// The comparisons are between pointers, not contents: undo and redo must hand back the very
// document objects they exchanged with the history, not equal copies.
TEST(EditUndo, UndoThenRedoGivesTheSameDocumentObjectAndLabel) {
  auto s = session_on();
  DocState& d = *s->active_doc();
  // Holding this pointer keeps the first document alive, so its address cannot be reused and the
  // later pointer comparisons mean something.
  const DocPtr before = d.document;
  ASSERT_EQ(run(*s, "edit.clear", R"({"ids": [41]})"), R"({"deleted":1})");
  const DocPtr after = d.document;
  ASSERT_NE(after, before);
  const std::uint64_t revision = d.revision;
  // Set after the clear, so that the undo is the command that has a typing format to drop.
  s->typing_format = TypingFormat{};

  EXPECT_EQ(run(*s, "edit.undo", "{}"), R"({"undone":"Clear"})");
  EXPECT_EQ(d.document, before);
  // The revision does not go back with the document. It rises by one for the undo and by one more
  // for the redo, so a reader of the number sees both changes.
  EXPECT_EQ(d.revision, revision + 1);
  EXPECT_FALSE(s->typing_format) << "undo drops the pending typing format";
  EXPECT_FALSE(d.dirty()) << "the document as opened is back";
  EXPECT_EQ(run(*s, "edit.redo", "{}"), R"({"redone":"Clear"})");
  EXPECT_EQ(d.document, after);
  EXPECT_EQ(d.revision, revision + 2);
  // The redo moves the step back to the undo list: nothing is left to redo and one step can be
  // undone, just as after the clear.
  EXPECT_TRUE(d.history.redo.empty());
  EXPECT_EQ(d.history.undo.size(), 1u);

  // A new step after an undo empties the redo list.
  ASSERT_EQ(run(*s, "edit.undo", "{}"), R"({"undone":"Clear"})");
  ASSERT_EQ(run(*s, "edit.clear", R"({"ids": [40]})"), R"({"deleted":1})");
  // The refused redo leaves no entry in the command log. The clear is therefore the last entry and
  // the undo the one before it, which is what the last check reads.
  EXPECT_EQ(run(*s, "edit.redo", "{}"), "command `edit.redo` is not available right now: nothing to redo");
  // Undo and redo are logged, and make no step of their own.
  EXPECT_EQ(s->command_log[s->command_log.size() - 2].name, "edit.undo");
}

// A step keeps the selection from before its command: undoing a clear selects the objects again.
TEST(EditUndo, UndoingAClearSelectsTheObjectsAgain) {
  auto s = session_on();
  DocState& d = *s->active_doc();
  // Setting the selection makes no step, so the clear below is the step that the undo takes back.
  ASSERT_EQ(run(*s, "selection.set", R"({"ids": [40, 41]})"), "null");
  ASSERT_EQ(run(*s, "edit.clear", "{}"), R"({"deleted":2})");
  EXPECT_TRUE(d.selection.items.empty());
  EXPECT_FALSE(doc_of(*s).item(ItemId{40}));
  ASSERT_EQ(run(*s, "edit.undo", "{}"), R"({"undone":"Clear"})");
  EXPECT_TRUE(doc_of(*s).item(ItemId{40}));
  EXPECT_EQ(d.selection.items, edit_ids({40, 41}));
  // The redo brings back the selection from after the clear, which is empty, and not the two ids
  // that the undo had just restored.
  ASSERT_EQ(run(*s, "edit.redo", "{}"), R"({"redone":"Clear"})");
  EXPECT_TRUE(d.selection.items.empty());
}

// A step may bring back a document without the active layer (a layer made after it): execution puts
// the active layer back on the document's first layer.
TEST(EditUndo, ActiveLayerFollowsTheDocumentUndoneTo) {
  auto s = session_on();
  DocState& d = *s->active_doc();
  // The command is imitated by hand: a changed copy of the document replaces the current one, and
  // the step pushed for it holds the document with one layer.
  Document two_layers = doc_of(*s);
  two_layers.layers.emplace_back().id = LayerId{7};
  const DocPtr one_layer = d.document;
  push_undo(d, {"New Layer", one_layer, d.selection});
  d.document = std::make_shared<const Document>(std::move(two_layers));
  // The active layer is kept in the document state, not in the document, so exchanging documents
  // alone would leave it at 7, an id the document undone to does not have.
  d.active_layer = LayerId{7};
  ASSERT_EQ(run(*s, "edit.undo", "{}"), R"({"undone":"New Layer"})");
  EXPECT_EQ(d.active_layer, LayerId{1});
  ASSERT_EQ(run(*s, "edit.redo", "{}"), R"({"redone":"New Layer"})");
  // Layer 1 exists in both documents, so the redo has no reason to move the active layer again.
  EXPECT_EQ(d.active_layer, LayerId{1}) << "the layer redone is not made active";
}

// ---- Selection ----

TEST(EditSelection, SetKeepsIdsThatNameItemsInOrder) {
  auto s = session_on();
  DocState& d = *s->active_doc();
  // A text range and a page are selected beforehand so the test can see that choosing objects
  // drops both.
  d.selection.text = edit_text_sel(1, 0, 2);
  d.selection.page = 0;
  const std::uint64_t revision = d.revision;
  struct Case {
    const char* params;
    std::vector<ItemId> items;
    bool content;
  };
  // The cases run in this order on one session, and the two with "add" build on what the case
  // before them left. The sixth case leaves 41; adding 41, 10, 41 then gives 41, 10; adding an
  // empty list keeps that. Without "add" the list replaces the selection, and an id given twice
  // stays twice, as the first case shows.
  const Case cases[] = {
      {R"({"ids": [10, "10", -1, 10.5, 10]})", edit_ids({10, 10}), false},
      {R"({"ids": [999, 22, 60], "content": true})", edit_ids({22, 60}), true},  // a member, a parent item
      {R"({"ids": [999]})", {}, false},
      {R"({"ids": 10})", {}, false},
      {R"([10])", {}, false},
      {R"({"ids": [41], "content": "yes"})", edit_ids({41}), false},
      {R"({"ids": [41, 10, 41], "add": true})", edit_ids({41, 10}), false},  // never repeats a selected id
      {R"({"ids": [], "add": true})", edit_ids({41, 10}), false},
  };
  std::uint64_t runs = 0;
  for (const Case& c : cases) {
    // Each run drops the text selection, so it is set again to make the check below count for
    // every case.
    d.selection.text = edit_text_sel(1, 0, 2);
    ASSERT_EQ(run(*s, "selection.set", c.params), "null") << c.params;
    EXPECT_EQ(d.selection.items, c.items) << c.params;
    EXPECT_EQ(d.selection.content, c.content) << c.params;
    EXPECT_FALSE(d.selection.text) << c.params;
    EXPECT_FALSE(d.selection.page) << c.params;
    // Each call raises the revision by exactly one, also when its parameters are of the wrong kind
    // and the selection ends up empty.
    EXPECT_EQ(d.revision, revision + ++runs) << c.params;
  }
  // Selecting is not an edit: after all the cases there is still nothing to undo.
  EXPECT_TRUE(d.history.undo.empty());
}

// A panel handing over 100,000 ids: one walk of the document, one set of the selected ids.
TEST(EditSelection, HundredThousandIds) {
  auto s = session_on();
  DocState& d = *s->active_doc();
  std::string ids;
  // Odd k gives id 10, which names an item. Even k gives 2000 + k, which names none. Half of the
  // 100,000 ids therefore count.
  for (int k = 0; k < 100'000; ++k) ids += (k ? "," : "") + std::to_string(k % 2 ? 10 : 2000 + k);
  ASSERT_EQ(run(*s, "selection.set", R"({"ids": [)" + ids + "]}"), "null");
  // A plain set keeps repeats, so id 10 is selected 50,000 times.
  EXPECT_EQ(d.selection.items.size(), 50'000u);
  d.selection.items = edit_ids({41});
  ASSERT_EQ(run(*s, "selection.set", R"({"add": true, "ids": [)" + ids + "]}"), "null");
  // With "add" the first 10 joins 41 and the other 49,999 are skipped as already selected, while
  // the ids naming nothing are dropped.
  EXPECT_EQ(d.selection.items, edit_ids({41, 10}));
}

TEST(EditSelection, ToggleAddsAndRemovesAnyId) {
  Session none;
  // The id is read before the document is looked for: a string id is reported as missing even in a
  // session without a document, and only a usable id gets as far as the document error.
  EXPECT_EQ(cmd::edit::select_toggle(none, test::js(R"({"id": "7"})")).error().message(),
            "invalid parameters for `selection.toggle`: missing id");
  EXPECT_EQ(cmd::edit::select_toggle(none, test::js(R"({"id": 7})")).error().message(), "no active document");
  auto s = session_on();
  DocState& d = *s->active_doc();
  // Id 10 stands twice, which a plain "selection.set" can produce. One toggle takes out one
  // occurrence, so 10 is still selected afterwards.
  d.selection.items = edit_ids({10, 41, 10});
  d.selection.cells = TableSel{};
  EXPECT_EQ(run(*s, "selection.toggle", R"({"id": 10})"), "null");
  EXPECT_EQ(d.selection.items, edit_ids({41, 10})) << "the first occurrence goes";
  EXPECT_FALSE(d.selection.cells);
  // Unlike "selection.set", the toggle does not ask whether the id names an item: 12345 names none
  // and still goes in, and a second toggle takes it out.
  EXPECT_EQ(run(*s, "selection.toggle", R"({"id": 12345})"), "null");
  EXPECT_EQ(d.selection.items, edit_ids({41, 10, 12345}));
  EXPECT_EQ(run(*s, "selection.toggle", R"({"id": 12345})"), "null");
  EXPECT_EQ(d.selection.items, edit_ids({41, 10}));
  EXPECT_EQ(run(*s, "selection.toggle", R"({"id": -3})"), "invalid parameters for `selection.toggle`: missing id");
}

// Select All takes the top-level items that can be edited on the shown spreads: not locked, not
// hidden, on a visible unlocked layer or a layer the document lacks; never group members alone.
TEST(EditSelection, SelectAllTakesEditableTopLevelItemsOfTheShownSpreads) {
  Document doc = test::text_document();
  doc.layers.emplace_back().id = LayerId{2};
  doc.layers.back().visible = false;
  doc.layers.emplace_back().id = LayerId{3};
  doc.layers.back().locked = true;
  // One reason to be left out for each item: 10 is locked, 30 is hidden, 40 lies on the invisible
  // layer 2 and 41 on the locked layer 3. Item 50 names layer 99, which the document does not
  // have, and so still counts as editable.
  doc.item_mut(ItemId{10})->locked = true;
  doc.item_mut(ItemId{30})->hidden = true;
  doc.item_mut(ItemId{40})->layer = LayerId{2};
  doc.item_mut(ItemId{41})->layer = LayerId{3};
  doc.item_mut(ItemId{50})->layer = LayerId{99};
  auto s = session_on(std::move(doc));
  DocState& d = *s->active_doc();
  // A key object is set so the test can see that Select All clears it along with the old
  // selection.
  d.selection.key = ItemId{20};
  ASSERT_EQ(run(*s, "edit.selectAll", "{}"), "null");
  // Group 20 is taken as a whole; its members 21 and 22 are not listed beside it.
  EXPECT_EQ(d.selection.items, edit_ids({20, 50}));
  EXPECT_FALSE(d.selection.key);
  // Selected by id, a locked or hidden item is taken.
  ASSERT_EQ(run(*s, "selection.set", R"({"ids": [10, 30, 40]})"), "null");
  EXPECT_EQ(d.selection.items, edit_ids({10, 30, 40}));

  // Editing parents changes which spreads are shown, so the same command now finds parent item 60
  // and none of the items on the document spreads.
  ASSERT_EQ(run(*s, "layout.parents.edit", "{}"), "null");
  ASSERT_EQ(run(*s, "edit.selectAll", "{}"), "null");
  EXPECT_EQ(d.selection.items, edit_ids({60}));
  ASSERT_EQ(run(*s, "edit.deselectAll", "{}"), "null");
  EXPECT_TRUE(d.selection.empty());
  const std::uint64_t revision = d.revision;
  ASSERT_EQ(run(*s, "edit.deselectAll", "{}"), "null");
  EXPECT_EQ(d.revision, revision + 1) << "raised also when nothing changed";
}

TEST(EditSelection, SelectAllInTextTakesTheWholeTextItLiesIn) {
  Document doc = test::text_document();
  Table table = Table::new_(7, 2, 2, 0, 0, 100);
  // Cell 3 of a table with two rows and two columns is row 1, column 1 (1 * 2 + 1), the cell that
  // `CellAddr{7, 1, 1}` addresses in table 7.
  table.cells[3].text.mut().insert(0, "cell text");
  doc.story_mut(StoryId{1})->insert_table(11, std::move(table));
  doc.story_mut(StoryId{2})->insert_note(3, "a note", ParaFormat{});
  auto s = session_on(std::move(doc));
  DocState& d = *s->active_doc();
  struct Case {
    TextSel sel;
    std::uint64_t focus;
  };
  // The expected focus is the length of the text the selection lies in: the whole of story 1
  // including the table's anchor, 9 for "cell text" and 6 for "a note". Story 77 does not exist,
  // so its selection shrinks to 0, 0 without an error.
  const Case cases[] = {
      {edit_text_sel(1, 3, 3), doc_of(*s).story(StoryId{1})->text.size()},
      {edit_text_sel(1, 2, 2, CellAddr{7, 1, 1}), 9},
      {edit_text_sel(2, 0, 1, CellAddr::footnote(doc_of(*s).story(StoryId{2})->notes[0]->id)), 6},
      {edit_text_sel(77, 4, 5), 0},
  };
  for (const Case& c : cases) {
    d.selection = Selection{};
    d.selection.text = c.sel;
    // An object is selected together with the text to show that the text decides: the command
    // widens the range and does not turn to selecting objects.
    d.selection.items = edit_ids({10});
    ASSERT_EQ(run(*s, "edit.selectAll", "{}"), "null");
    ASSERT_TRUE(d.selection.text);
    EXPECT_EQ(d.selection.text->anchor, 0u);
    EXPECT_EQ(d.selection.text->focus, c.focus) << c.sel.story.value;
    EXPECT_EQ(d.selection.text->cell, c.sel.cell);
    EXPECT_EQ(d.selection.items, edit_ids({10})) << "the rest of the selection stays";
  }
}

// ---- Clip documents ----

constexpr AssetId kEditPicture{900};
// This asset is reachable only through a story's anchored object, so a clip that looked for assets
// just in the placed items would lose it.
constexpr AssetId kEditOther{901};

// The saved archive names an asset's entry by its id, as in "assets/900.png", so the shared name
// "picture.png" does not make two assets clash.
Asset edit_asset(AssetId id, std::vector<std::uint8_t> bytes) {
  Asset a;
  a.id = id;
  a.name = "picture.png";
  a.mime = "image/png";
  a.bytes = share(std::move(bytes));
  return a;
}

// The text document with story 1 threaded through frames 10, 11 and 12, graphic frame 40 showing
// asset 900, asset 901 placed only by an anchored graphic (item 70) in story 3, and a hyperlink.
Document clip_document() {
  Document doc = test::text_document();
  Spread& spread = *doc.spread_mut(SpreadRef::doc(0));
  spread.items.push_back(share(compose::test::frame_item(11, 1, {100, 320, 400, 380})));
  spread.items.push_back(share(compose::test::frame_item(12, 1, {100, 400, 400, 440})));
  // Frame and story refer to each other: the new frames name story 1, and the story lists its
  // frames in the order the text runs through them. Both sides have to be set for the thread to be
  // complete.
  doc.story_mut(StoryId{1})->frames = edit_ids({10, 11, 12});
  assets::insert_asset(doc.assets, edit_asset(kEditPicture, {1, 2, 3}));
  assets::insert_asset(doc.assets, edit_asset(kEditOther, {4, 5, 6}));
  Graphic g;
  g.asset = kEditPicture;
  doc.item_mut(ItemId{40})->content = g;
  Item anchored = compose::test::shape_item(70, {0, 0, 10, 10});
  Graphic other;
  other.asset = kEditOther;
  anchored.content = other;
  // The picture lies inside story 3's text and not on a spread, so it reaches a clip only when
  // frame 30 brings that story.
  doc.story_mut(StoryId{3})->insert_object(0, AnchoredObject(std::move(anchored), {}));
  // An empty hyperlink is enough to show that clips leave the document's hyperlinks behind.
  doc.hyperlinks.emplace_back();
  return doc;
}

// A set, because the tests ask which stories are present and not in what order they are kept.
std::set<std::uint64_t> story_ids(const Document& doc) {
  std::set<std::uint64_t> out;
  for (const auto& [id, story] : doc.stories) out.insert(id.value);
  return out;
}

std::set<std::uint64_t> asset_ids(const Document& doc) {
  std::set<std::uint64_t> out;
  for (const auto& [id, asset] : doc.assets) out.insert(id.value);
  return out;
}

// Only the outermost items, in the order they lie on the spread. Members of a group are not
// listed, so a group with its members counts as one entry.
std::vector<ItemId> top_level(const Document& doc, SpreadRef which) {
  std::vector<ItemId> out;
  for (const Shared<Item>& it : doc.spread(which)->items) out.push_back(it->id);
  return out;
}

TEST(ClipDoc, KeepsTheSelectedItemsAndWhatTheyNeed) {
  struct Case {
    const char* name;
    std::vector<ItemId> selected;
    std::vector<ItemId> top;
    std::set<std::uint64_t> stories;
    std::set<std::uint64_t> assets;
    std::vector<ItemId> thread;  // story 1's frames in the clip, when it stays
  };
  // Two orders are checked. The clip's items follow the selection, while the story's frames keep
  // the order of the thread: selecting 12 and then 10 puts 12 first on the spread, yet the text
  // still runs from 10 to 12.
  const Case cases[] = {
      {"one frame of a three-frame thread", edit_ids({11}), edit_ids({11}), {1}, {}, edit_ids({11})},
      {"two of three, named out of order", edit_ids({12, 10}), edit_ids({12, 10}), {1}, {}, edit_ids({10, 12})},
      {"a group brings its members' stories", edit_ids({20}), edit_ids({20}), {2}, {}, {}},
      {"a graphic brings its asset only", edit_ids({40}), edit_ids({40}), {}, {900}, {}},
      {"an anchored picture's asset stays with its story", edit_ids({30}), edit_ids({30}), {3}, {901}, {}},
      {"a parent item goes onto the first document spread", edit_ids({60}), edit_ids({60}), {6}, {}, {}},
      {"ids that name nothing add nothing", edit_ids({999, 41}), edit_ids({41}), {}, {}, {}},
      {"an id selected twice goes in once", edit_ids({41, 41}), edit_ids({41}), {}, {}, {}},
      {"a member whose group goes in too comes with the group", edit_ids({22, 20}), edit_ids({20}), {2}, {}, {}},
      {"nothing selected", {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    // Each case gets its own session and document, so no selection or change carries over from one
    // to the next.
    auto s = session_on(clip_document());
    s->active_doc()->selection.items = c.selected;
    const DocPtr before = s->active_doc()->document;
    const EngineResult<Document> clip = cmd::edit::clip_doc(*s);
    ASSERT_TRUE(clip) << c.name;
    // Building a clip only reads the session: its document must still be the same object, not an
    // equal one.
    EXPECT_EQ(s->active_doc()->document, before) << c.name;
    EXPECT_EQ(top_level(*clip, SpreadRef::doc(0)), c.top) << c.name;
    EXPECT_TRUE(clip->parents.front()->items.empty()) << c.name;
    EXPECT_EQ(story_ids(*clip), c.stories) << c.name;
    EXPECT_EQ(asset_ids(*clip), c.assets) << c.name;
    // An empty thread means story 1 is not in the clip, so there is no story to look up.
    if (!c.thread.empty()) {
      EXPECT_EQ(clip->story(StoryId{1})->frames, c.thread) << c.name;
    }
    EXPECT_TRUE(clip->hyperlinks.empty()) << c.name;
    // The items keep their ids in the clip, so the counter for new ids is carried over too and
    // stays above all of them.
    EXPECT_EQ(clip->next_id, before->next_id) << c.name;
    EXPECT_EQ(clip->spreads.front()->pages, before->spreads.front()->pages) << c.name;
    EXPECT_TRUE(sound_and_saves(*clip)) << c.name;
  }
  Session none;
  EXPECT_EQ(cmd::edit::clip_doc(none).error().message(), "no active document");
}

// A member copied on its own is seen where it stood: its groups' transforms go into its own.
TEST(ClipDoc, MemberAloneKeepsItsPlaceOnThePage) {
  auto s = session_on(clip_document());
  s->active_doc()->selection.items = edit_ids({22});
  // In this document the bounds of group 20 are the place where its member 22 is seen, so they
  // serve as the expected bounds once the member stands alone.
  const Rect seen = doc_of(*s).item(ItemId{20})->bounds();
  const EngineResult<Document> clip = cmd::edit::clip_doc(*s);
  ASSERT_TRUE(clip);
  const Item& member = *clip->spreads.front()->items.front();
  EXPECT_EQ(member.id, ItemId{22});
  EXPECT_EQ(member.bounds(), seen);
  EXPECT_EQ(clip->story(StoryId{2})->frames, edit_ids({22}));
}

// A member of a group nested 100,000 deep, copied alone and with its outermost group: one item under
// each id, placed where it is seen, in well under a second.
TEST(ClipDoc, MemberOfAVeryDeepGroup) {
  constexpr std::uint64_t kDepth = 100'000;
  Document doc = test::text_document();
  Item inner = compose::test::shape_item(5000, {0, 0, 10, 10});
  // Each pass wraps the item in one more group, with ids 5001 up to 5000 + kDepth. Every second
  // group moves its content by 0.5, so the total shift is 50,000 * 0.5 = 25,000. Halves add up
  // exactly in floating point, which allows the equality check below.
  for (std::uint64_t k = 0; k < kDepth; ++k) {
    inner = compose::test::group_of(5001 + k, {std::move(inner)}, Affine::translate(k % 2 ? 0.5 : 0, 0));
  }
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(std::move(inner)));
  // The outermost group has id 5000 + kDepth, so the next free id is one above it.
  doc.next_id = 5001 + kDepth;
  auto s = session_on(std::move(doc));
  s->active_doc()->selection.items = edit_ids({5000});
  EngineResult<Document> alone = cmd::edit::clip_doc(*s);
  ASSERT_TRUE(alone);
  ASSERT_EQ(alone->spreads.front()->items.size(), 1u);
  EXPECT_EQ(alone->spreads.front()->items.front()->xf.e, kDepth / 2 * 0.5);
  // The member and its outermost group are both selected. The member must not be lifted out a
  // second time, so the group is the one item on the spread.
  s->active_doc()->selection.items = edit_ids({5000, 5000 + kDepth});
  EngineResult<Document> both = cmd::edit::clip_doc(*s);
  ASSERT_TRUE(both);
  EXPECT_EQ(top_level(*both, SpreadRef::doc(0)), edit_ids({5000 + kDepth}));
}

// ---- Copy, cut and clear ----

TEST(EditCopy, TextCopyTakesTheRangeAndLeavesItems) {
  Document doc = clip_document();
  doc.story_mut(StoryId{1})->insert_note(5, "note text", ParaFormat{});  // "Hello" U+E00A " world"
  auto s = session_on(std::move(doc));
  DocState& d = *s->active_doc();
  d.selection.items = edit_ids({40});
  // The selection runs backward, from 11 to 2. Positions count bytes, and the note's marker takes
  // three of them: bytes 2 to 5 are "llo", 5 to 8 the marker and 8 to 11 " wo". The plain text
  // drops the marker and gives "llo wo".
  d.selection.text = edit_text_sel(1, 11, 2);
  const DocPtr before = d.document;
  const std::uint64_t revision = d.revision;
  EXPECT_EQ(run(*s, "edit.copy", "{}"), R"({"text":"llo wo"})");
  EXPECT_EQ(d.document, before);
  // Copying changes neither the document nor its revision and makes no step; only the session's
  // clip is new.
  EXPECT_EQ(d.revision, revision);
  EXPECT_TRUE(d.history.undo.empty());
  ASSERT_TRUE(s->text_clipboard);
  EXPECT_EQ(s->text_clipboard->text, "llo wo");
  EXPECT_EQ(s->text_clipboard->story->notes.size(), 1u) << "the footnote comes along";
  // Item 40 is selected too, but a text range comes first, so no clip document is made.
  EXPECT_FALSE(s->clipboard);

  // From a footnote.
  d.selection.text = edit_text_sel(1, 0, 4, CellAddr::footnote(d.document->story(StoryId{1})->notes[0]->id));
  EXPECT_EQ(run(*s, "edit.copy", "{}"), R"({"text":"note"})");

  // Cutting text: one step "Cut", the items stay.
  d.selection.text = edit_text_sel(1, 11, 2);
  EXPECT_EQ(run(*s, "edit.cut", "{}"), R"({"text":"llo wo"})");
  // The cut takes out bytes 2 to 11, marker included, which leaves "He" and "rld".
  EXPECT_EQ(d.document->story(StoryId{1})->text, "Herld");
  EXPECT_TRUE(d.document->item(ItemId{40}));
  ASSERT_EQ(d.history.undo.size(), 1u);
  EXPECT_EQ(d.history.undo.back().label, "Cut");
  // The caret collapses to the lower end of the range, 2, although the selection was made from 11
  // back to 2.
  EXPECT_EQ(d.selection.text->anchor, 2u);
  EXPECT_EQ(d.selection.text->focus, 2u);
  // The note hangs on its marker in the text, so deleting the marker deletes the note.
  EXPECT_TRUE(d.document->story(StoryId{1})->notes.empty());
}

TEST(EditCopy, ObjectCopyAndCut) {
  auto s = session_on(clip_document());
  DocState& d = *s->active_doc();
  s->text_clipboard = TextClip{share(Story()), "old"};
  d.selection.items = edit_ids({40, 22});
  EXPECT_EQ(run(*s, "edit.copy", "{}"), "null");
  ASSERT_TRUE(s->clipboard);
  EXPECT_EQ(top_level(*s->clipboard, SpreadRef::doc(0)), edit_ids({40, 22}));
  EXPECT_FALSE(s->text_clipboard) << "an object copy empties the text clip";
  EXPECT_TRUE(cmd::edit::has_clip(*s));

  s->text_clipboard = TextClip{share(Story()), "kept"};
  const DocPtr before = d.document;
  // `pushed` is read before the cut, so the difference afterwards is the number of entries the cut
  // alone has added.
  const std::uint64_t logged = s->command_log.pushed();
  d.selection.items = edit_ids({41});
  EXPECT_EQ(run(*s, "edit.cut", "{}"), R"({"deleted":1})");
  EXPECT_EQ(top_level(*s->clipboard, SpreadRef::doc(0)), edit_ids({41}));
  EXPECT_TRUE(s->text_clipboard) << "an object cut leaves the text clip";
  EXPECT_FALSE(d.document->item(ItemId{41}));
  EXPECT_TRUE(d.selection.items.empty());
  // One step, "Cut", back to the document before; the log holds the clear, then the cut.
  ASSERT_EQ(d.history.undo.size(), 1u);
  EXPECT_EQ(d.history.undo.back().label, "Cut");
  // The cut runs the clear inside itself, yet there is one step, and it holds the document from
  // before both. A single undo therefore brings everything back.
  EXPECT_EQ(d.history.undo.back().document, before);
  ASSERT_EQ(s->command_log.pushed(), logged + 2);
  EXPECT_EQ(s->command_log[s->command_log.size() - 2].name, "edit.clear");
  EXPECT_EQ(s->command_log[s->command_log.size() - 1].name, "edit.cut");
  ASSERT_EQ(run(*s, "edit.undo", "{}"), R"({"undone":"Cut"})");
  EXPECT_EQ(d.document, before);
  EXPECT_EQ(d.selection.items, edit_ids({41}));
}

TEST(EditCopy, AvailabilityOfCopyCutAndClip) {
  Session none;
  EXPECT_EQ(cmd::edit::has_selection_or_text(none).error(), "no document open");
  EXPECT_EQ(cmd::edit::has_clip(none).error(), "no document open");
  auto s = session_on();
  DocState& d = *s->active_doc();
  // A caret is a text selection without a range, and with no objects selected either there is
  // nothing to copy or cut.
  d.selection.text = edit_text_sel(1, 3, 3);
  EXPECT_EQ(run(*s, "edit.copy", "{}"), "command `edit.copy` is not available right now: nothing selected");
  EXPECT_EQ(run(*s, "edit.cut", "{}"), "command `edit.cut` is not available right now: nothing selected");
  EXPECT_EQ(cmd::edit::has_clip(*s).error(), "clipboard is empty");
  s->text_clipboard = TextClip{share(Story()), "x"};
  // A text clip counts only while there is a text selection to paste into. With the selection
  // reset below, the same clip is reported as an empty clipboard.
  EXPECT_TRUE(cmd::edit::has_clip(*s)) << "a text clip with a caret";
  d.selection.text.reset();
  EXPECT_EQ(cmd::edit::has_clip(*s).error(), "clipboard is empty");
  // A copy of a text that no longer exists copies the (empty) object selection.
  d.selection.text = edit_text_sel(77, 0, 3);
  // The range 0 to 3 is enough to pass the availability check, which does not look for the story.
  // The copy then finds no story 77 and falls back to the objects, so an empty clip document is
  // still stored.
  EXPECT_EQ(run(*s, "edit.copy", "{}"), "null");
  EXPECT_TRUE(s->clipboard);
}

TEST(EditClear, TextOrObjectsByTheArguments) {
  struct Case {
    // The name also steers the test: a case whose name ends in "deletes nothing" is expected to
    // make no undo step, and the loop skips the remaining checks for it.
    const char* name;
    const char* params;
    std::optional<TextSel> text;
    std::vector<ItemId> selected;
    const char* result;
    std::string story_text;      // story 1 afterwards
    std::vector<ItemId> gone;    // items deleted
    bool selection_emptied;
  };
  // The key "ids" decides the branch by being present, even when it is null; null then means the
  // selected objects, while an empty list means none. The count reported is of the ids asked for,
  // not of items found: 41 and 999 give 2 although 999 names nothing, and group 20 with its member
  // 22 gives 2 although three items go.
  const Case cases[] = {
      {"a range", "{}", edit_text_sel(1, 0, 6), edit_ids({41}), "null", "world", {}, false},
      {"a caret deletes nothing", "{}", edit_text_sel(1, 3, 3), {}, "null", "Hello world", {}, false},
      {"ids null takes the object branch", R"({"ids": null})", edit_text_sel(1, 0, 6), edit_ids({41}),
       R"({"deleted":1})", "Hello world", edit_ids({41}), true},
      {"an empty ids list deletes nothing", R"({"ids": []})", edit_text_sel(1, 0, 6), edit_ids({41}),
       R"({"deleted":0})", "Hello world", {}, true},
      {"ids naming one item and nothing", R"({"ids": [41, 999]})", std::nullopt, {}, R"({"deleted":2})",
       "Hello world", edit_ids({41}), true},
      {"a group and its member", R"({"ids": [20, 22]})", std::nullopt, {}, R"({"deleted":2})", "Hello world",
       edit_ids({20, 21, 22}), true},
      {"the selection", "[]", std::nullopt, edit_ids({10, 11, 12}), R"({"deleted":3})", "", edit_ids({10}), true},
  };
  for (const Case& c : cases) {
    auto s = session_on(clip_document());
    DocState& d = *s->active_doc();
    d.selection.text = c.text;
    d.selection.items = c.selected;
    EXPECT_EQ(run(*s, "edit.clear", c.params), c.result) << c.name;
    const Story* story = d.document->story(StoryId{1});
    // The story may be gone once its last frame is deleted, so a missing story is read as empty
    // text.
    EXPECT_EQ(story ? story->text : "", c.story_text) << c.name;
    for (const ItemId id : c.gone) EXPECT_FALSE(d.document->item(id)) << c.name << " " << id.value;
    EXPECT_EQ(d.selection.empty(), c.selection_emptied) << c.name;
    // Every clear that deleted something is a step; one that deleted nothing makes none.
    if (std::string_view(c.name).ends_with("deletes nothing")) {
      EXPECT_TRUE(d.history.undo.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(d.history.undo.size(), 1u) << c.name << ": every clear is a step";
    EXPECT_EQ(d.history.undo.back().label, "Clear");
    // Reached by the range case, whose selection 0 to 6 must end as a caret at 0. The caret case
    // has already left the loop body above.
    if (c.text && !c.selection_emptied) {
      EXPECT_EQ(d.selection.text->anchor, std::min(c.text->anchor, c.text->focus)) << c.name;
      EXPECT_EQ(d.selection.text->focus, d.selection.text->anchor) << c.name;
    }
    EXPECT_TRUE(d.document->check()) << c.name;
  }
}

// With track changes on, text cleared from a story's own text stays, marked deleted; in a footnote
// it goes.
TEST(EditClear, TrackedDeletionMarksStoryTextOnly) {
  Document doc = test::text_document();
  doc.settings.track_changes = true;
  // The note sits at 5, just after "Hello", so the range 0 to 5 cleared below ends before its
  // marker.
  doc.story_mut(StoryId{1})->insert_note(5, "note text", ParaFormat{});
  auto s = session_on(std::move(doc));
  DocState& d = *s->active_doc();
  d.selection.text = edit_text_sel(1, 0, 5);
  ASSERT_EQ(run(*s, "edit.clear", "{}"), "null");
  const Story& story = *d.document->story(StoryId{1});
  EXPECT_EQ(story.text.substr(0, 5), "Hello");
  EXPECT_EQ(story.format_at(0).over->change, attrs::ChangeMark::deleted);
  d.selection.text = edit_text_sel(1, 0, 5, CellAddr::footnote(story.notes[0]->id));
  ASSERT_EQ(run(*s, "edit.cut", "{}"), R"({"text":"note "})");
  // The note is looked up again because `story` refers into the document from before the cut.
  // "note text" without its first five characters leaves "text".
  EXPECT_EQ(d.document->story(StoryId{1})->notes[0]->text.text, "text");
}

TEST(EditClipRoutines, OutsideTextAndStripObjects) {
  struct Row {
    std::string in;
    std::string out;  // empty: refused
  };
  // Line ends become a single "\n", with "\r\n" counted as one. U+E00A and U+E1FF are taken out,
  // while U+E200 and above stay. Text with nothing left is refused, but a lone line end is still
  // text.
  const Row rows[] = {
      {"a\r\nb\rc", "a\nb\nc"},
      {"\xEE\x80\x8A", ""},
      {"x\xEE\x80\x8Ay\xEE\x87\xBFz", "xyz"},
      {"\xEE\x88\x80\xEF\x80\x80", "\xEE\x88\x80\xEF\x80\x80"},  // U+E200 and U+F000 pass
      {"\r", "\n"},
      {"", ""},
  };
  for (const Row& r : rows) {
    const EngineResult<std::string> got = cmd::edit::outside_text(r.in);
    if (r.out.empty()) {
      ASSERT_FALSE(got) << r.in;
      EXPECT_EQ(got.error().message(), "invalid parameters for `edit.paste`: the clipboard holds no text");
    } else {
      // A refused input shows up as "?", which no row expects, so the check fails with a readable
      // difference and does not read a missing value.
      EXPECT_EQ(got.value_or("?"), r.out) << r.in;
    }
  }
  // U+2028 becomes a line end and U+E00A is dropped. The literal is split before "b" and "c"
  // because both are hexadecimal digits and would otherwise be read as part of the escape before
  // them.
  EXPECT_EQ(cmd::xml::plain("a\xE2\x80\xA8" "b\xEE\x80\x8A" "c\xEE\x88\x80"), "a\nbc\xEE\x88\x80");

  Story story(StoryId{1});
  story.insert(0, "one two three four\n");
  story.insert_note(3, "note", ParaFormat{});
  story.insert_index_ref(8, IndexRef{});
  // The position is taken from the text as it is now: the note inserted above has already made it
  // longer, so a number counted from the original string would fall short of the end.
  story.insert_table(story.text.size(), Table::new_(5, 1, 1, 0, 0, 100));
  const Story stripped = cmd::edit::strip_objects(story);
  EXPECT_TRUE(stripped.tables.empty());
  EXPECT_TRUE(stripped.notes.empty());
  // An index reference stays, while tables and notes go.
  EXPECT_EQ(stripped.index_refs.size(), 1u);
  // Both texts are compared in plain form, which leaves out the markers. Equality shows that
  // stripping removed the objects' markers and no readable character.
  EXPECT_EQ(cmd::xml::plain(stripped.text), cmd::xml::plain(story.text));
  EXPECT_TRUE(stripped.check());
  EXPECT_EQ(story.tables.size(), 1u) << "the story given is not changed";
}

// What a shell command writes to standard output and standard error.
std::string clip_shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  // The failure comes back as text, so a caller comparing the output fails with the reason in its
  // message.
  if (!pipe) return "cannot run: " + command;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  ::pclose(pipe);
  return out;
}

// What other programs read in a clip saved by "snippet.export": a sound archive whose document.json
// holds each item id once and only the stories and assets the clip keeps.
TEST(ClipDoc, SavedClipReadsCleanInOtherPrograms) {
  for (const char* tool : {"unzip", "zipinfo", "jq"}) {
    // "yes" is printed only when the shell finds the tool. Without all three programs the test is
    // skipped, not failed.
    if (clip_shell(std::string("command -v ") + tool + " >/dev/null && echo yes") != "yes\n") {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  auto s = session_on(clip_document());
  // Four items remain of the seven ids: 22 and 21 lie in group 20, and the second 40 is a repeat.
  // That leaves 20, 40, 11 and 60.
  s->active_doc()->selection.items = edit_ids({20, 22, 21, 40, 11, 60, 40});
  const EngineResult<Document> clip = cmd::edit::clip_doc(*s);
  ASSERT_TRUE(clip);
  const auto bytes = format::save(*clip);
  ASSERT_TRUE(bytes);
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("qv_clip_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "clip.quorvel").string();
  json::Object args;
  args.insert_or_assign("path", json::Value(file));
  const EngineResult<json::Value> exported = s->execute("snippet.export", json::Value(std::move(args)));
  ASSERT_TRUE(exported) << exported.error().message();
  EXPECT_EQ(*exported->find("items"), json::Value(4)) << "21 and 22 come with their group 20, and 40 once";
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> written = ::qv::test::read_stream_bytes(in);
  EXPECT_EQ(written, *bytes) << "the file holds the clip document as the native writer writes it";
  EXPECT_NE(clip_shell("unzip -t '" + file + "'").find("No errors detected"), std::string::npos);
  // Asset 901 is not in the archive: it belongs to story 3, whose frame 30 was not selected.
  EXPECT_EQ(clip_shell("zipinfo -1 '" + file + "'"), "mimetype\nmeta.json\ndocument.json\nassets/900.png\n");
  // The query walks the items of all spreads and parents and goes down into groups, printing each
  // id it meets. An item stored twice, or one left on a parent, would show in the list.
  EXPECT_EQ(clip_shell("unzip -p '" + file + "' document.json | jq -c '[.spreads[], .parents[] | .items[] | "
                      "recurse(.content.items[]?) | .id]'"),
            "[20,21,22,40,11,60]\n");
  // Story 1 comes with frame 11, story 2 with group 20 and story 6 with the parent item 60.
  EXPECT_EQ(clip_shell("unzip -p '" + file + "' document.json | jq -c '[.stories[] | .id]'"), "[1,2,6]\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv
