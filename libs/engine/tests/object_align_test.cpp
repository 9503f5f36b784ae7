// Arranging by boxes and repeating: "object.align" against every reference, "object.distribute" by
// centres and by spacing, "gap.move" between objects and to the page edge, and "edit.stepAndRepeat"
// in rows and grids with its limits; every refusal leaves the document as it was, every change saves
// and passes the model's check, and undo gives the document back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "creation_fixture.hpp"

namespace qv::align_tests {
namespace {

using test::creation::box_is;
using test::creation::doc_of;
using test::creation::page_box;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;

// Document spread 0, two pages of 600 × 800 side by side, page 0 with margins top 30, bottom 40,
// inside 20, outside 50 (margin box [20, 30, 550, 760]):
//   1  rectangle (100, 100)–(200, 150)
//   2  rectangle (300, 200)–(350, 300)
//   3  rectangle (150, 400)–(250, 420)
//   4  locked rectangle (250, 500)–(260, 510)
//   5  group moved to (700, 100) holding rectangle 6 (0, 0)–(40, 40): on page 1
//   7  rectangle (1300, 0)–(1350, 50), on the pasteboard right of page 1
//   8  text frame (100, 600)–(200, 700) showing story 20 "Repeat me"
// Document spread 1, one page, for the gap: 11 (100, 100)–(200, 300), 12 (300, 100)–(400, 300),
// 13 (100, 400)–(200, 500).
Document align_document() {
  using compose::test::add_story;
  using compose::test::frame_item;
  using compose::test::group_of;
  using compose::test::shape_item;
  using compose::test::spread_of;
  using compose::test::story_of;
  Document doc;
  // The fixture is built by hand and later handed to a session, so nothing here goes through a
  // command and the undo history starts empty. Changing a coordinate shifts the numbers worked out
  // in the tables below, which are written as plain results.
  doc.layers.emplace_back().id = LayerId{1};
  Item locked = shape_item(4, {250, 500, 260, 510});
  locked.locked = true;
  // Pushing order is stacking order. The vector ends with seven top-level items (1, 2, 3, 4, 5, 7
  // and 8), because rectangle 6 sits inside group 5. `copies_on_spread` skips exactly that many,
  // so another top-level item here needs its start index changed too.
  std::vector<Item> items;
  items.push_back(shape_item(1, {100, 100, 200, 150}));
  items.push_back(shape_item(2, {300, 200, 350, 300}));
  items.push_back(shape_item(3, {150, 400, 250, 420}));
  items.push_back(std::move(locked));
  items.push_back(group_of(5, {shape_item(6, {0, 0, 40, 40})}, Affine::translate(700, 100)));
  items.push_back(shape_item(7, {1300, 0, 1350, 50}));
  items.push_back(frame_item(8, 20, {100, 600, 200, 700}));
  Spread first = spread_of(2, std::move(items), 1);
  // The four values go in as top, bottom, inside, outside. On a 600 × 800 page the right margin
  // edge is 600 − 50 = 550 and the bottom one 800 − 40 = 760. This must happen before `first` is
  // moved from on the next line.
  first.pages[0].margins = Margins{30, 40, 20, 50};
  doc.spreads.push_back(share(std::move(first)));
  doc.spreads.push_back(share(spread_of(
      1, {shape_item(11, {100, 100, 200, 300}), shape_item(12, {300, 100, 400, 300}), shape_item(13, {100, 400, 200, 500})},
      2)));
  add_story(doc, story_of(20, "Repeat me", {8}));
  // New ids are handed out from here, well clear of the fixture's own. The ids 1001 and 1003
  // expected in `TextFramesGetStoriesOfTheirOwn` depend on this value.
  doc.next_id = 1000;
  return doc;
}

// An item id with a box in spread coordinates. The align, distribute and gap tables use it for
// what a case expects; `copies_on_spread` uses it for what it found.
struct Boxes {
  std::uint64_t id;
  Rect box;
};

// Each case runs one align on a fresh fixture and compares the listed boxes. A case may list fewer
// boxes than it has targets, so an unlisted item is not checked. Sizes never change in the
// expected boxes: an aligned item is moved, not stretched.
TEST(ObjectAlign, EveryEdgeAndReference) {
  struct Case {
    const char* name;
    const char* params;
    std::vector<Boxes> boxes;
    // Most cases align the three plain rectangles, whose joint box is (100, 100)–(350, 420). A
    // case that gives its own list replaces this one entirely.
    std::vector<std::uint64_t> selection = {1, 2, 3};
    std::optional<std::uint64_t> key = std::nullopt;
  };
  // With several targets the joint box is the reference. For "hcenter" its middle is (100 + 350) /
  // 2 = 225, so rectangle 1, 100 wide, lands on 175–275 and rectangle 2, 50 wide, on 200–250. For
  // "vcenter" the middle is 260. In the locked case, 4 stretches the joint box to x = 260, which
  // puts 1 at 160–260. Group member 6 is seen at x = 700, so its page is page 1, whose left edge
  // is 600.
  const std::vector<Case> cases = {
      {"left to the selection (several, no `to`)", R"({"edge": "left"})",
       {{1, {100, 100, 200, 150}}, {2, {100, 200, 150, 300}}, {3, {100, 400, 200, 420}}}},
      {"right", R"({"edge": "right"})", {{1, {250, 100, 350, 150}}, {2, {300, 200, 350, 300}}, {3, {250, 400, 350, 420}}}},
      {"hcenter", R"({"edge": "hcenter"})",
       {{1, {175, 100, 275, 150}}, {2, {200, 200, 250, 300}}, {3, {175, 400, 275, 420}}}},
      {"top", R"({"edge": "top"})", {{1, {100, 100, 200, 150}}, {2, {300, 100, 350, 200}}, {3, {150, 100, 250, 120}}}},
      {"bottom", R"({"edge": "bottom"})",
       {{1, {100, 370, 200, 420}}, {2, {300, 320, 350, 420}}, {3, {150, 400, 250, 420}}}},
      {"vcenter", R"({"edge": "vcenter"})",
       {{1, {100, 235, 200, 285}}, {2, {300, 210, 350, 310}}, {3, {150, 250, 250, 270}}}},
      {"no edge is left", "{}", {{2, {100, 200, 150, 300}}}},
      {"left to the page", R"({"edge": "left", "to": "page"})", {{1, {0, 100, 100, 150}}, {2, {0, 200, 50, 300}}}},
      {"right to the margins", R"({"edge": "right", "to": "margins"})",
       {{1, {450, 100, 550, 150}}, {3, {450, 400, 550, 420}}}},
      {"top to the margins", R"({"edge": "top", "to": "margins"})", {{2, {300, 30, 350, 130}}}},
      {"bottom to the spread", R"({"edge": "bottom", "to": "spread"})", {{1, {100, 750, 200, 800}}}},
      {"right to the spread", R"({"edge": "right", "to": "spread"})", {{2, {1150, 200, 1200, 300}}}},
      {"to the key object, which stays", R"({"edge": "left", "to": "keyObject"})",
       {{1, {300, 100, 400, 150}}, {2, {300, 200, 350, 300}}, {3, {300, 400, 400, 420}}}, {1, 2, 3}, 2},
      {"to the key object without one: the selection", R"({"edge": "left", "to": "keyObject"})",
       {{2, {100, 200, 150, 300}}, {3, {100, 400, 200, 420}}}},
      {"the key object moves for another reference", R"({"edge": "left", "to": "selection"})",
       {{2, {100, 200, 150, 300}}}, {1, 2, 3}, 2},
      {"one target: the page under it", R"({"edge": "right"})", {{3, {500, 400, 600, 420}}}, {3}},
      {"a locked target widens the selection but stays", R"({"edge": "right"})",
       {{1, {160, 100, 260, 150}}, {4, {250, 500, 260, 510}}}, {1, 4}},
      {"a group member: the page under it, through its group", R"({"edge": "left"})", {{6, {600, 100, 640, 140}}},
       {6}},
      {"on the pasteboard: the nearest end page", R"({"edge": "bottom"})", {{7, {1300, 750, 1350, 800}}}, {7}},
      {"an unknown reference: the selection", R"({"edge": "top", "to": "column"})", {{3, {150, 100, 250, 120}}}},
  };
  for (const Case& c : cases) {
    auto s = session_on(align_document());
    // The selection is written straight into the document state, not made by a command, so a case
    // can select locked items and group members freely.
    for (const std::uint64_t id : c.selection) s->active_doc()->selection.items.push_back(ItemId{id});
    if (c.key) s->active_doc()->selection.key = ItemId{*c.key};
    // Copied after the key object is set, so the comparison at the end of the case also catches a
    // command that drops or replaces the key.
    const Selection selection = s->active_doc()->selection;
    EXPECT_EQ(run(*s, "object.align", c.params), "null") << c.name;
    // `page_box` takes the transforms of enclosing groups into account: rectangle 6 is compared at
    // (600, 100)–(640, 140), although its own coordinates start at (0, 0) inside the group.
    for (const Boxes& b : c.boxes) EXPECT_TRUE(box_is(page_box(doc_of(*s), b.id), b.box)) << c.name << ": " << b.id;
    EXPECT_EQ(s->active_doc()->selection, selection) << c.name;
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.name;
  }
}

// Items are ordered by position along the axis before anything is placed, so the order of `ids`
// does not matter: the fixed spacing case passes 2, 3, 1 and still starts from rectangle 1.
// Without a spacing the two outer items are the fixed ends; with one, only the first is, and the
// last may move.
TEST(ObjectDistribute, CentresSpacingAndFixedGaps) {
  struct Case {
    const char* name;
    const char* params;
    std::vector<Boxes> boxes;
  };
  // By centres, the outer centres 150 and 325 put the middle one at 237.5, so rectangle 3 spans
  // 187.5–287.5. By spacing, the span of 250 is used up by widths 100 + 100 + 50, which leaves
  // gaps of 0. With a fixed 10, rectangle 3 starts at 210 and rectangle 2 at 320. In the locked
  // case the running position still passes over 4 as if it lay at 210–220, so 2 starts at 230 and
  // not after 4's real right edge.
  const std::vector<Case> cases = {
      // Sorted by left edge: 1 (100–200), 3 (150–250), 2 (300–350).
      {"by centres: the first and last stay", R"({"ids": [1, 2, 3]})",
       {{1, {100, 100, 200, 150}}, {3, {187.5, 400, 287.5, 420}}, {2, {300, 200, 350, 300}}}},
      {"by spacing: equal gaps between first and last", R"({"ids": [1, 2, 3], "by": "spacing"})",
       {{1, {100, 100, 200, 150}}, {3, {200, 400, 300, 420}}, {2, {300, 200, 350, 300}}}},
      {"a fixed spacing from the first one's left", R"({"ids": [2, 3, 1], "spacing": 10})",
       {{1, {100, 100, 200, 150}}, {3, {210, 400, 310, 420}}, {2, {320, 200, 370, 300}}}},
      {"a spacing key of any kind selects spacing mode", R"({"ids": [1, 2, 3], "by": "centers", "spacing": "x"})",
       {{3, {200, 400, 300, 420}}}},
      {"spacing 0 puts two items edge to edge", R"({"ids": [1, 2], "spacing": 0})",
       {{1, {100, 100, 200, 150}}, {2, {200, 200, 250, 300}}}},
      {"vertical by centres", R"({"ids": [1, 2, 3], "axis": "vertical"})",
       {{1, {100, 100, 200, 150}}, {2, {300, 217.5, 350, 317.5}}, {3, {150, 400, 250, 420}}}},
      // Sorted 1 (100–200), 4 (250–260, locked), 2 (300–350): 4 keeps its place but its width counts.
      {"a locked item counts but stays", R"({"ids": [1, 4, 2], "spacing": 10})",
       {{1, {100, 100, 200, 150}}, {4, {250, 500, 260, 510}}, {2, {230, 200, 280, 300}}}},
      {"evenly spaced already: nothing moves", R"({"ids": [1, 3], "spacing": 50})",
       {{3, {250, 400, 350, 420}}}},
  };
  for (const Case& c : cases) {
    auto s = session_on(align_document());
    EXPECT_EQ(run(*s, "object.distribute", c.params), "null") << c.name;
    for (const Boxes& b : c.boxes) EXPECT_TRUE(box_is(page_box(doc_of(*s), b.id), b.box)) << c.name << ": " << b.id;
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.name;
  }
  // Three items evenly spaced by centres stay where they are.
  auto s = session_on(align_document());
  ASSERT_EQ(run(*s, "object.distribute", R"({"ids": [1, 2, 3]})"), "null");
  // A copy by value, so the second command cannot alter what it is compared with. The boxes are
  // compared instead of the whole documents, which allows for rounding in the repeated arithmetic.
  const Document once = doc_of(*s);
  ASSERT_EQ(run(*s, "object.distribute", R"({"ids": [1, 2, 3]})"), "null");
  for (const std::uint64_t id : {1, 2, 3}) EXPECT_TRUE(box_is(page_box(doc_of(*s), id), page_box(once, id))) << id;
}

// The point `at` picks a gap, and the nearest things on both sides bound it. Objects there are
// resized at the edge facing the gap while their far edges stay put; a page edge does not move, so
// then a single object changes.
TEST(ObjectGap, BetweenObjectsAndToThePageEdge) {
  struct Case {
    const char* name;
    const char* params;
    const char* result;
    std::vector<Boxes> boxes;
    // Set to hide item 12, which lies on the right of the gap at x = 250. The gap then has only
    // item 11 as a bounding object, and `changed` drops from 2 to 1.
    bool hide_12 = false;
  };
  // Item 11 ends at x = 200 and item 12 starts at 300, so a move of 10 gives edges 210 and 310. A
  // move of 500 would carry 12's left edge past its right edge at 400, so it stops at 399; a move
  // of −500 stops 11's right edge at 101. `changed` counts the objects that bound the gap, not
  // those that really moved: with no amount given it is still 2.
  const std::vector<Case> cases = {
      {"between two objects: both resize", R"({"spread": 1, "at": [250, 200], "dx": 10})",
       R"({"axis":"x","changed":2})", {{11, {100, 100, 210, 300}}, {12, {310, 100, 400, 300}}}},
      {"`delta` wins over dx", R"({"spread": 1, "at": [250, 200], "delta": -20, "dx": 10})",
       R"({"axis":"x","changed":2})", {{11, {100, 100, 180, 300}}, {12, {280, 100, 400, 300}}}},
      {"to the page's left edge: only the object", R"({"spread": 1, "at": [50, 200], "dx": -20})",
       R"({"axis":"x","changed":1})", {{11, {80, 100, 200, 300}}}},
      {"a vertical gap takes dy", R"({"spread": {"kind": "doc", "index": 1}, "at": [150, 350], "dx": 99, "dy": 10})",
       R"({"axis":"y","changed":2})", {{11, {100, 100, 200, 310}}, {13, {100, 410, 200, 500}}}},
      {"an edge stops 1 pt short of the other", R"({"spread": 1, "at": [250, 200], "dx": 500})",
       R"({"axis":"x","changed":2})", {{12, {399, 100, 400, 300}}}},
      {"and on the other side", R"({"spread": 1, "at": [250, 200], "dx": -500})",
       R"({"axis":"x","changed":2})", {{11, {100, 100, 101, 300}}}},
      {"a hidden item bounds no gap", R"({"spread": 1, "at": [250, 200], "dx": 10})",
       R"({"axis":"x","changed":1})", {{11, {100, 100, 210, 300}}, {12, {300, 100, 400, 300}}}, true},
      {"no amount: nothing moves", R"({"spread": 1, "at": [250, 200]})", R"({"axis":"x","changed":2})",
       {{11, {100, 100, 200, 300}}}},
  };
  for (const Case& c : cases) {
    Document doc = align_document();
    // Done on the plain document before the session takes it over, so the hidden flag belongs to
    // the starting state and leaves no undo step.
    if (c.hide_12) doc.item_mut(ItemId{12})->hidden = true;
    auto s = session_on(std::move(doc));
    EXPECT_EQ(run(*s, "gap.move", c.params), c.result) << c.name;
    for (const Boxes& b : c.boxes) EXPECT_TRUE(box_is(page_box(doc_of(*s), b.id), b.box)) << c.name << ": " << b.id;
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.name;
  }
}

// The text of each refusal is compared in full, so a reworded message has to be changed here as
// well. Besides the unchanged document, the undo list must stay empty: a refused command may not
// leave a step that undoes nothing.
TEST(ObjectAlignAndGap, RefusalsChangeNothing) {
  struct Case {
    const char* command;
    const char* params;
    const char* error;
    std::vector<std::uint64_t> selection = {1, 2, 3};
  };
  // Dead ids are treated in two ways by "object.align": a selection that holds just 999 gives
  // "nothing to align", while 999 named in `ids` is refused with the id in the message. For
  // "gap.move", the point (150, 200) lies inside item 11, and index 9 is past the fixture's two
  // spreads.
  const std::vector<Case> cases = {
      {"object.align", R"({"edge": "middle"})", "invalid parameters for `object.align`: unknown edge `middle`"},
      // Refused though no target would move.
      {"object.align", R"({"edge": "middle"})", "invalid parameters for `object.align`: unknown edge `middle`", {4}},
      {"object.align", "{}", "invalid parameters for `object.align`: nothing to align", {999}},
      {"object.align", R"({"ids": [999]})", "command `object.align` is not available right now: no object with id 999",
       {}},
      {"object.distribute", R"({"ids": [1, 2]})",
       "invalid parameters for `object.distribute`: select at least three objects"},
      {"gap.move", R"({"at": [250]})", "invalid parameters for `gap.move`: missing at"},
      {"gap.move", R"({"spread": 1, "at": [150, 200]})", "invalid parameters for `gap.move`: no gap there"},
      {"gap.move", R"({"spread": 9, "at": [250, 200]})", "invalid parameters for `gap.move`: no gap there"},
      {"gap.move", R"({"spread": {"kind": "parent", "index": 0}, "at": [250, 200]})",
       "invalid parameters for `gap.move`: no gap there"},
      {"gap.move", R"({"spread": "one", "at": [250, 200]})",
       "invalid parameters for `gap.move`: `spread` must be a non-negative integer or {kind: doc|parent, index}"},
      // Right of everything on page 1, level with frame 8 only, which is too far left to bound it.
      {"gap.move", R"({"at": [1250, 600]})", "invalid parameters for `gap.move`: no gap there"},
  };
  for (const Case& c : cases) {
    auto s = session_on(align_document());
    for (const std::uint64_t id : c.selection) s->active_doc()->selection.items.push_back(ItemId{id});
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(run(*s, c.command, c.params), c.error) << c.command << " " << c.params;
    EXPECT_EQ(s->active_doc()->document, before) << c.command << " " << c.params;
    EXPECT_TRUE(s->active_doc()->history.undo.empty()) << c.command << " " << c.params;
  }
  // Without a document even well-formed parameters get the "not available" message, so
  // availability is decided before parameters are judged: `at` here names no gap in anything.
  Session empty;
  EXPECT_EQ(run(empty, "gap.move", R"({"at": [1, 2]})"), "command `gap.move` is not available right now: no document open");
  EXPECT_EQ(run(empty, "object.align", R"({"edge": "left"})"),
            "command `object.align` is not available right now: no document open");
}

// Each command is one undo step that gives the document back, and redo brings the change again.
TEST(ObjectAlignAndGap, OneUndoStepEach) {
  auto s = session_on(align_document());
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{1}, ItemId{2}, ItemId{3}};
  // The commands build on each other, because every round ends with a redo and leaves its change
  // in place. "edit.stepAndRepeat" comes last since it replaces the selection that the align and
  // distribute rounds rely on.
  for (const auto& [command, params] : std::vector<std::pair<std::string_view, std::string_view>>{
           {"object.align", R"({"edge": "right"})"},
           {"object.distribute", R"({"axis": "vertical"})"},
           {"gap.move", R"({"spread": 1, "at": [250, 200], "dx": 10})"},
           {"edit.stepAndRepeat", R"({"rows": 2, "columns": 2})"}}) {
    const DocPtr before = d.document;
    // This catches refused parameters only. A command that was not available has a message with
    // another beginning, and is caught by the next check, as the document would be unchanged.
    ASSERT_NE(run(*s, command, params).substr(0, 7), "invalid") << command;
    ASSERT_NE(d.document, before) << command;
    const DocPtr after = d.document;
    ASSERT_TRUE(s->execute("edit.undo", test::js("{}"))) << command;
    EXPECT_EQ(d.document, before) << command;
    ASSERT_TRUE(s->execute("edit.redo", test::js("{}"))) << command;
    EXPECT_EQ(d.document, after) << command;
  }
}

// ---- Step and repeat ----

// The top-level items of document spread 0 after the fixture's seven, as (id, box) in stacking order.
std::vector<Boxes> copies_on_spread(const Document& doc) {
  std::vector<Boxes> out;
  // Copies are appended behind the existing items, so everything from index 7 on is new. Should a
  // command insert copies next to their source, this would return fixture items instead.
  const Spread& s = *doc.spread(SpreadRef::doc(0));
  for (std::size_t k = 7; k < s.items.size(); ++k) out.push_back({s.items[k]->id.value, s.items[k]->bounds()});
  return out;
}

// Repetition k is shifted by k times the step. In a grid, the cell in row r and column c is
// shifted by (c × dx, r × dy), and cell (0, 0) is the original itself, so 2 × 3 gives five copies
// and 8 × 125 gives 999. Given `ids` win over the selection.
TEST(StepAndRepeat, RowsGridsAndTargets) {
  struct Case {
    const char* name;
    const char* params;
    std::vector<std::uint64_t> selection;
    std::vector<std::uint64_t> kept;  // the targets left to repeat, which stay selected before the copies
    std::uint64_t created;
    std::vector<Rect> boxes;  // of the copies, in the order made
  };
  const Rect one{100, 100, 200, 150};
  // Gives the box of rectangle 1 moved by an offset, so a case can state its expected copies as
  // offsets. Copies of other items are written out in full.
  const auto at = [&](double dx, double dy) { return Rect{one.x0 + dx, one.y0 + dy, one.x1 + dx, one.y1 + dy}; };
  const std::vector<Case> cases = {
      {"no arguments: one copy 12 pt right and down", "{}", {1}, {1}, 1, {at(12, 12)}},
      {"a row", R"({"count": 3, "dx": 10, "dy": 0})", {1}, {1}, 3, {at(10, 0), at(20, 0), at(30, 0)}},
      {"negative steps go up and left", R"({"count": 2, "dx": -5, "dy": -7})", {1}, {1}, 2, {at(-5, -7), at(-10, -14)}},
      {"a grid of 2 rows by 3 columns: five copies, row by row", R"({"rows": 2, "columns": 3, "dx": 100, "dy": 50})",
       {1}, {1}, 5, {at(100, 0), at(200, 0), at(0, 50), at(100, 50), at(200, 50)}},
      {"a grid of one cell copies nothing", R"({"rows": 1, "columns": 1})", {1}, {1}, 0, {}},
      {"repetitions by repetition, targets in order", R"({"count": 2, "dx": 1, "dy": 0})", {1, 2}, {1, 2}, 4,
       {at(1, 0), {301, 200, 351, 300}, at(2, 0), {302, 200, 352, 300}}},
      {"the same id twice is repeated once", R"({"ids": [1, 1], "dx": 0, "dy": 1})", {}, {1}, 1, {at(0, 1)}},
      {"a group and its member: the group alone", R"({"ids": [5, 6], "dx": 0, "dy": 0})", {}, {5}, 1, {{700, 100, 740, 140}}},
      {"a member alone lands where it is seen", R"({"ids": [6], "dx": 0, "dy": 10})", {}, {6}, 1, {{700, 110, 740, 150}}},
      {"ids that name nothing are dropped", R"({"ids": [999, 1], "dx": 0, "dy": 1})", {2}, {1}, 1, {at(0, 1)}},
      {"1000 copies of one item", R"({"count": 1000, "dx": 0.5, "dy": 0})", {1}, {1}, 1000, {}},
      {"rows × columns of exactly 1000", R"({"rows": 8, "columns": 125, "dx": 1, "dy": 1})", {1}, {1}, 999, {}},
  };
  for (const Case& c : cases) {
    auto s = session_on(align_document());
    DocState& d = *s->active_doc();
    for (const std::uint64_t id : c.selection) d.selection.items.push_back(ItemId{id});
    // A key object is set in every case, though `want` below has none. The comparison therefore
    // fails if the command leaves the old key in the new selection.
    d.selection.key = ItemId{1};
    const std::string result = run(*s, "edit.stepAndRepeat", c.params);
    const std::vector<Boxes> made = copies_on_spread(doc_of(*s));
    // Must be an assertion that ends the test, because the box loop below indexes `made` by the
    // expected count. The result text is added to the message, since a refusal shows up here first
    // as zero copies.
    ASSERT_EQ(made.size(), c.created) << c.name << ": " << result;
    // The id list is built from the copies found on the spread, so the result has to name the new
    // items in their stacking order, and no others.
    std::string ids;
    for (const Boxes& m : made) ids += (ids.empty() ? "" : ",") + std::to_string(m.id);
    EXPECT_EQ(result, "{\"created\":" + std::to_string(c.created) + ",\"ids\":[" + ids + "]}") << c.name;
    for (std::size_t k = 0; k < c.boxes.size(); ++k) EXPECT_TRUE(box_is(made[k].box, c.boxes[k])) << c.name << " " << k;
    // The targets, then the copies, as a plain item selection.
    Selection want;
    for (const std::uint64_t id : c.kept) want.items.push_back(ItemId{id});
    for (const Boxes& m : made) want.items.push_back(ItemId{m.id});
    EXPECT_EQ(d.selection, want) << c.name;
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.name;
  }
}

TEST(StepAndRepeat, TextFramesGetStoriesOfTheirOwn) {
  auto s = session_on(align_document());
  ASSERT_EQ(run(*s, "edit.stepAndRepeat", R"({"ids": [8], "count": 2})"), R"({"created":2,"ids":[1001,1003]})");
  const Document& doc = doc_of(*s);
  std::vector<StoryId> stories;
  // Collects the story of the original, then of the first copy, then of the second, so the indexes
  // below follow that order.
  for (const std::uint64_t id : {8, 1001, 1003}) stories.push_back(doc.item(ItemId{id})->content.text()->story);
  EXPECT_NE(stories[0], stories[1]);
  EXPECT_NE(stories[1], stories[2]);
  EXPECT_EQ(doc.story(stories[2])->text, "Repeat me");
  // A copied story must list the copied frame as its only frame. If it still listed frame 8, two
  // stories would claim the same frame.
  EXPECT_EQ(doc.story(stories[2])->frames, std::vector<ItemId>{ItemId{1003}});
  EXPECT_EQ(s->active_doc()->selection.items, (std::vector<ItemId>{ItemId{8}, ItemId{1001}, ItemId{1003}}));
  EXPECT_TRUE(sound_and_saves(doc));
}

// The limits are tested just past their edge: 7 × 143 is 1001, and 334 copies of three items are
// 1002. Offsets are judged at the furthest copy: a step of 600000000 is fine once but reaches
// 1200000000 at the second copy. Group 5 counts as two items, itself and its member, so 1000
// copies of it would make 2000.
TEST(StepAndRepeat, RefusalsChangeNothing) {
  struct Case {
    const char* params;
    const char* error;
    std::vector<std::uint64_t> selection = {1};
  };
  const std::vector<Case> cases = {
      {R"({"dx": "a"})", "`dx` must be a finite number"},
      {R"({"dy": null})", "`dy` must be a finite number"},
      {R"({"rows": 2})", "`rows` and `columns` must be provided together"},
      {R"({"columns": 2, "count": 3})", "`rows` and `columns` must be provided together"},
      {R"({"count": 2.0})", "`count` must be an integer"},
      {R"({"count": -1})", "`count` must be an integer"},
      {R"({"count": "2"})", "`count` must be an integer"},
      {R"({"count": 0})", "`count` must be between 1 and 1000"},
      {R"({"count": 1001})", "`count` must be between 1 and 1000"},
      {R"({"rows": 2, "columns": 1.5})", "`columns` must be an integer"},
      {R"({"rows": 1001, "columns": 1})", "`rows` must be between 1 and 1000"},
      // Refused before any target is looked at: nothing is selected that exists.
      {R"({"rows": 7, "columns": 143})", "`rows` × `columns` must not exceed 1000", {999}},
      {R"({"count": 2, "dx": 600000000})", "generated offsets must stay between -1000000000 and 1000000000"},
      {R"({"rows": 3, "columns": 1, "dy": -500000001})",
       "generated offsets must stay between -1000000000 and 1000000000"},
      {"{}", "nothing to repeat", {999}},
      {R"({"count": 1000, "ids": [5]})", "a single command may create at most 1000 items, including group contents"},
      {R"({"count": 334, "ids": [1, 2, 3]})",
       "a single command may create at most 1000 items, including group contents"},
  };
  for (const Case& c : cases) {
    auto s = session_on(align_document());
    for (const std::uint64_t id : c.selection) s->active_doc()->selection.items.push_back(ItemId{id});
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(run(*s, "edit.stepAndRepeat", c.params),
              std::string("invalid parameters for `edit.stepAndRepeat`: ") + c.error)
        << c.params;
    EXPECT_EQ(s->active_doc()->document, before) << c.params;
  }
  // An empty selection is told apart from one whose ids name nothing: the first makes the command
  // unavailable, the second gives "nothing to repeat" in the table above.
  auto s = session_on(align_document());
  EXPECT_EQ(run(*s, "edit.stepAndRepeat", "{}"),
            "command `edit.stepAndRepeat` is not available right now: nothing selected");
  // The accepted side of the limit: 333 × 3 = 999 items. Only the first 15 characters are
  // compared, which is the part up to the id list.
  EXPECT_EQ(run(*s, "edit.stepAndRepeat", R"({"count": 333, "ids": [1, 2, 3]})").substr(0, 15), R"({"created":999,)");
}

}  // namespace
}  // namespace qv::align_tests
