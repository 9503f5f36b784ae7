// Selection navigation ("select.*") and "object.convertShape", through Session::execute over the
// program's registry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "creation_fixture.hpp"
#include "engine_fixture.hpp"

namespace qv {
namespace {

using compose::test::group_of;
using compose::test::shape_item;
using test::creation::run;
using test::creation::session_on;
using test::js;

// One spread: items 1, 2, 3 on layer 1, item 4 on layer 2 (behind layer 1), group 10 of 11, 12, 13
// on layer 1 in front; a parent spread holding items 21 and 22.
Document nav_doc() {
  // Order carries the meaning here. Within a layer a later item lies in front of an earlier one,
  // and layer 1, listed first, lies in front of layer 2, so item 4 ends up rearmost although it
  // comes after 1, 2 and 3 in the vector.
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.layers.emplace_back().id = LayerId{2};
  std::vector<Item> items{shape_item(1, {0, 0, 10, 10}), shape_item(2, {0, 0, 10, 10}), shape_item(3, {0, 0, 10, 10}),
                          shape_item(4, {0, 0, 10, 10}, {}, 2)};
  items.push_back(group_of(10, {shape_item(11, {0, 0, 5, 5}), shape_item(12, {0, 0, 5, 5}), shape_item(13, {0, 0, 5, 5})}));
  doc.spreads.push_back(share(compose::test::spread_of(1, std::move(items))));
  Spread parent = compose::test::spread_of(1, {shape_item(21, {0, 0, 5, 5}), shape_item(22, {0, 0, 5, 5})}, 2);
  parent.parent = ParentInfo{"A", "Parent", std::nullopt};
  doc.parents.push_back(share(std::move(parent)));
  // Above the ids used here and the ones the tests add by hand (5, 6, 7, 30 and story 60), so a
  // newly handed out id can't collide with them.
  doc.next_id = 100;
  return doc;
}

// Writes the selection straight into the open document instead of running a command, so neither
// the revision nor the undo history moves. The old selection is replaced as a whole, its content
// flag included.
void nav_select(Session& s, std::vector<std::uint64_t> ids, bool content = false) {
  s.active_doc()->selection = Selection{};
  for (const std::uint64_t id : ids) s.active_doc()->selection.items.push_back(ItemId{id});
  s.active_doc()->selection.content = content;
}

TEST(SelectCommands, StepAsTheTablesSay) {
  // Back to front: 4 (layer 2), then 1, 2, 3, 10 (layer 1).
  const struct {
    // With nothing selected, nextAbove enters at the rear (4) and nextBelow at the front (10).
    // Within a group "next" goes towards the back and wraps round: 12 gives 11, and 11 gives 13.
    // "previous" is the reverse, so 13 gives 11.
    std::vector<std::uint64_t> selected;
    std::string_view command;
    std::string_view result;
  } cases[] = {
      {{}, "select.firstAbove", R"({"id":10})"},
      {{}, "select.nextBelow", R"({"id":10})"},
      {{}, "select.nextAbove", R"({"id":4})"},
      {{}, "select.lastBelow", R"({"id":4})"},
      {{10}, "select.nextAbove", R"({"id":10})"},  // the front end stays
      {{4}, "select.nextBelow", R"({"id":4})"},    // the back end stays
      {{4}, "select.nextAbove", R"({"id":1})"},    // across layers
      {{12}, "select.nextBelow", R"({"id":3})"},   // from the group holding the member
      {{21}, "select.nextAbove", R"({"id":22})"},  // a parent spread steps among its own items
      {{21}, "select.firstAbove", R"({"id":22})"},
      {{12}, "select.container", R"({"id":10})"},
      {{1}, "select.container", "null"},
      {{10}, "select.content", R"({"id":11})"},
      {{1}, "select.content", "null"},
      {{12}, "select.nextInGroup", R"({"id":11})"},
      {{12}, "select.previousInGroup", R"({"id":13})"},
      {{11}, "select.nextInGroup", R"({"id":13})"},
      {{13}, "select.previousInGroup", R"({"id":11})"},
      {{1}, "select.nextInGroup", "null"},
  };
  for (const auto& c : cases) {
    auto s = session_on(nav_doc());
    nav_select(*s, c.selected);
    // Read after nav_select and before the command, so a higher value further down can come only
    // from the command.
    const std::uint64_t before = s->active_doc()->revision;
    // Holding the pointer lets the check below compare identity: a selection command must leave
    // the very same document object in place, not an equal one, and must add no undo step.
    const DocPtr doc = s->active_doc()->document;
    EXPECT_EQ(run(*s, c.command), c.result) << c.command << " from " << (c.selected.empty() ? 0 : c.selected[0]);
    EXPECT_EQ(s->active_doc()->document, doc);
    EXPECT_TRUE(s->active_doc()->history.undo.empty());
    // A step that stays where it is still counts as a selection: nextAbove from 10 answers 10,
    // leaves one item selected and raises the revision. The rows answering null make no claim
    // about either.
    if (c.result != "null") {
      EXPECT_EQ(s->active_doc()->selection.items.size(), 1u);
      EXPECT_GT(s->active_doc()->revision, before);
    }
  }
}

TEST(SelectCommands, SkipLockedHiddenAndHiddenLayers) {
  Document doc = nav_doc();
  // Index 1 is item 2 and index 2 is item 3, by the order nav_doc adds them. With 2 locked, 3
  // hidden and layer 2 invisible, the candidates left are 1 and 10.
  doc.spread_mut(SpreadRef::doc(0))->items[1] = share([] {
    Item i = shape_item(2, {0, 0, 10, 10});
    i.locked = true;
    return i;
  }());
  doc.spread_mut(SpreadRef::doc(0))->items[2] = share([] {
    Item i = shape_item(3, {0, 0, 10, 10});
    i.hidden = true;
    return i;
  }());
  doc.layers[1].visible = false;  // item 4
  auto s = session_on(std::move(doc));
  EXPECT_EQ(run(*s, "select.lastBelow"), R"({"id":1})");
  // Goes on from item 1, which the command before selected, so the step has to jump over 2 and 3
  // to reach the group.
  EXPECT_EQ(run(*s, "select.nextAbove"), R"({"id":10})");
  nav_select(*s, {2});  // locked: not a candidate, so the first one
  EXPECT_EQ(run(*s, "select.nextAbove"), R"({"id":1})");
  nav_select(*s, {});
  // A default document has no spreads. The selection is emptied first because its item doesn't
  // exist in the new document. The refusal names the command family `select`, not the full
  // command.
  s->active_doc()->document = std::make_shared<const Document>();
  EXPECT_EQ(run(*s, "select.firstAbove"), "invalid parameters for `select`: no spread");
}

TEST(SelectCommands, ContainerOfSelectedContentIsTheFrame) {
  Document doc = nav_doc();
  Item frame = shape_item(5, {0, 0, 10, 10});
  // A graphic gives the frame content to select. Item 1 has none, which is why the same command
  // answers null for it in the table above.
  frame.content = Graphic{};
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(std::move(frame)));
  // A group without members: select.content has no first member to go to, so it must answer null
  // rather than an id.
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(group_of(30, {})));
  auto s = session_on(std::move(doc));
  nav_select(*s, {5});
  // Frame and content share one id, so the answer is 5 both on the way in and on the way out. What
  // changes is the selection's content flag, set here and dropped again by select.container.
  EXPECT_EQ(run(*s, "select.content"), R"({"id":5})");
  EXPECT_TRUE(s->active_doc()->selection.content);
  EXPECT_EQ(run(*s, "select.container"), R"({"id":5})");
  EXPECT_FALSE(s->active_doc()->selection.content);
  nav_select(*s, {30});
  EXPECT_EQ(run(*s, "select.content"), "null");
}

TEST(ConvertShape, RebuildsPathsAsTheTableSays) {
  // The corner size is fitted to the box: 3 × 3 gives 1, 30 × 120 gives 5 and 300 × 300 gives 12.
  // Shapes without corner effects must come out with CornerShape::none and size 0.
  const struct {
    Rect box;
    std::string_view to;
    Shape shape;
    CornerShape corner;
    double size;
  } cases[] = {
      {{0, 0, 30, 120}, "roundedRectangle", Shape::rectangle, CornerShape::rounded, 5},
      {{0, 0, 3, 3}, "roundedRectangle", Shape::rectangle, CornerShape::rounded, 1},
      {{0, 0, 300, 300}, "beveledRectangle", Shape::rectangle, CornerShape::bevel, 12},
      {{0, 0, 300, 300}, "inverseRoundedRectangle", Shape::rectangle, CornerShape::inverseRounded, 12},
      {{0, 0, 30, 120}, "ellipse", Shape::oval, CornerShape::none, 0},
      {{0, 0, 30, 120}, "triangle", Shape::polygon, CornerShape::none, 0},
      {{0, 0, 30, 120}, "polygon", Shape::polygon, CornerShape::none, 0},
      {{0, 0, 30, 120}, "line", Shape::graphicLine, CornerShape::none, 0},
  };
  for (const auto& c : cases) {
    Document doc = nav_doc();
    doc.spread_mut(SpreadRef::doc(0))->items[0] = share(shape_item(1, c.box));
    auto s = session_on(std::move(doc));
    ASSERT_EQ(run(*s, "object.convertShape", R"({"to": ")" + std::string(c.to) + R"(", "ids": [1]})"), R"({"changed":1})");
    // Looked up after the command, since a conversion puts a new document into the session and an
    // item taken earlier would still show the old shape.
    const Item& item = *s->active_doc()->document->item(ItemId{1});
    EXPECT_EQ(item.shape, c.shape) << c.to;
    EXPECT_EQ(item.corners.corners[2].shape, c.corner) << c.to;
    EXPECT_DOUBLE_EQ(item.corners.corners[2].size, c.size) << c.to;
    // Triangle and polygon both end as Shape::polygon, so the number of anchors is what tells them
    // apart.
    if (c.to == "triangle") {
      EXPECT_EQ(item.path.subpaths[0].anchors.size(), 3u);
    }
    if (c.to == "polygon") {
      EXPECT_EQ(item.path.subpaths[0].anchors.size(), 6u);  // the session's six sides
    }
  }
}

TEST(ConvertShape, TextFramesGroupsAndFailures) {
  Document doc = nav_doc();
  Item text = shape_item(6, {0, 0, 40, 20});
  text.content = TextFrame{StoryId{60}};
  // Frame and story have to name each other, 6 and 60, for the document check at the end to have a
  // consistent pair to look at.
  compose::test::add_story(doc, compose::test::story_of(60, "", {6}));
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(std::move(text)));
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(Item(ItemId{7}, LayerId{1}, Shape::path, PathData{})));
  auto s = session_on(std::move(doc));
  // A group is passed over before the shape name is looked at, so even an unknown name is no error
  // and the answer is 0 changed. The same kind of name fails below for item 1.
  EXPECT_EQ(run(*s, "object.convertShape", R"({"to": "nonsense", "ids": [10]})"), R"({"changed":0})");
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(run(*s, "object.convertShape", R"({"ids": [1]})"), "invalid parameters for `object.convertShape`: `to` required");
  EXPECT_EQ(run(*s, "object.convertShape", R"({"to": "blob", "ids": [1]})"),
            "invalid parameters for `object.convertShape`: unknown shape `blob`");
  // The item converted before the failing one stays as it was too.
  EXPECT_EQ(run(*s, "object.convertShape", R"({"to": "openPath", "ids": [1, 6]})"),
            "invalid parameters for `object.convertShape`: a text frame needs a closed path");
  EXPECT_EQ(run(*s, "object.convertShape", R"({"to": "orthogonalLine", "ids": [6]})"),
            "invalid parameters for `object.convertShape`: a text frame can't become a line");
  // Pointer equality across the four refusals above: none of them may leave a changed document,
  // not even an equal copy.
  EXPECT_EQ(s->active_doc()->document, before);
  EXPECT_EQ(run(*s, "object.convertShape", R"({"to": "closedPath", "ids": [6]})"), R"({"changed":1})");
  EXPECT_EQ(s->active_doc()->document->item(ItemId{6})->shape, Shape::path);
  // An empty path: a degenerate shape at the item's origin.
  EXPECT_EQ(run(*s, "object.convertShape", R"({"to": "rectangle", "ids": [7]})"), R"({"changed":1})");
  // Item 7 has no anchors and so no box to fit the rectangle to. It gets one of zero width and
  // height at (0, 0).
  EXPECT_EQ(s->active_doc()->document->item(ItemId{7})->path.bounds(), (Rect{0, 0, 0, 0}));
  // A wide box becomes a horizontal line through its middle.
  EXPECT_EQ(run(*s, "object.convertShape", R"({"to": "orthogonalLine", "ids": [6]})"),
            "invalid parameters for `object.convertShape`: a text frame can't become a line");
  // Item 1 is 10 × 10, so a square box counts as wide too: the line runs from (0, 5) to (10, 5).
  EXPECT_EQ(run(*s, "object.convertShape", R"({"to": "orthogonalLine", "ids": [1]})"), R"({"changed":1})");
  EXPECT_EQ(s->active_doc()->document->item(ItemId{1})->path.bounds(), (Rect{0, 5, 10, 5}));
  EXPECT_TRUE(s->active_doc()->document->check());
}

}  // namespace
}  // namespace qv
