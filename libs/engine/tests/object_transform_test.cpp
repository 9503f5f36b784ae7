// The transform commands: moving (copies, other spreads, locked items), resizing by rule, and
// rotating, shearing, flipping and scaling about the targets' centre; members of turned groups,
// transforms without an inverse, numbers out of range; a drag through the session's interaction; and
// Transform Again's record and replays, compared with the same commands run by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "creation_fixture.hpp"
#include "engine/object/creation.hpp"
#include "geom/shapes.hpp"
#include "tools/tool.hpp"

namespace qv {
namespace {

using test::js;
using test::creation::box_is;
using test::creation::doc_of;
using test::creation::item_of;
using test::creation::near_affine;
using test::creation::near_point;
using test::creation::page_box;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;

// The text command tests' document (see text_document.hpp) with more on spread 0:
//   70  rectangle 100 × 50 placed at (10, 20) by its xf
//   71  locked rectangle (0, 600)–(50, 650)
//   80  group turned a quarter counter-clockwise on the page about (300, 700), holding rectangle 81
//       (250, 650)–(270, 670)
//   90  group flattened to a line (xf [1, 0, 0, 0, 0, 0]) holding rectangle 91 (0, 0)–(10, 10)
//   92  rectangle (0, 0)–(10, 10) whose own xf is flat
// and a second document spread holding rectangle 100 (10, 10)–(20, 20).
Document transform_document() {
  using compose::test::group_of;
  using compose::test::shape_item;
  using compose::test::spread_of;
  Document doc = test::text_document();
  Spread& s = *doc.spread_mut(SpreadRef::doc(0));
  // Points map as x' = a·x + c·y + e and y' = b·x + d·y + f. The page box of 70 is therefore (10,
  // 20)–(110, 70) with its centre at (60, 45), the point the expected transforms below are worked
  // out from.
  Item r70 = shape_item(70, {0, 0, 100, 50}, Affine::translate(10, 20));
  Item r71 = shape_item(71, {0, 600, 50, 650});
  r71.locked = true;
  // A quarter turn counter-clockwise on the page about (300, 700): a = cos, b = −sin, c = sin, d = cos.
  const Affine ccw{0, -1, 1, 0, 300 - 700, 700 + 300};
  // The turn maps (x, y) to (y − 400, 1000 − x), so rectangle 81 shows on the page at (250,
  // 730)–(270, 750). Moving it right on the page means moving it along y in the group's own space.
  Item g80 = group_of(80, {shape_item(81, {250, 650, 270, 670})}, ccw);
  // With d = 0 the y coordinate is lost and the transform has no inverse, so a distance on the
  // page can't be carried back into the space of member 91. Item 92 has the same transform on
  // itself instead of on its parent.
  Item g90 = group_of(90, {shape_item(91, {0, 0, 10, 10})}, Affine{1, 0, 0, 0, 0, 0});
  Item r92 = shape_item(92, {0, 0, 10, 10}, Affine{1, 0, 0, 0, 0, 0});
  // Goes through pointers so that the items can be moved into the spread. An initializer list of
  // the items themselves would have to copy them.
  for (Item* item : {&r70, &r71, &g80, &g90, &r92}) s.items.push_back(share(std::move(*item)));
  doc.spreads.push_back(share(spread_of(1, {shape_item(100, {10, 10, 20, 20})}, 7)));
  return doc;
}

std::unique_ptr<Session> transform_session() { return session_on(transform_document()); }

TEST(TransformCommands, EdgeCases) {
  struct Case {
    const char* name;
    const char* command;
    const char* params;
    const char* result;
    // The item looked at afterwards, which need not be one of the ids in the parameters: moving
    // group 20 is checked on its member 22, and a command refused for 999 is checked on 41.
    std::uint64_t item;
    Affine xf;      // the item's xf afterwards, unless `box` is set
    Rect box{};     // the item's box on the page afterwards
    // Picks between the two expectations. An empty `box` can't serve as the sign for "not set",
    // because the case of the turned group's member leaves it empty and has it filled in by the
    // loop.
    bool use_box = false;
  };
  // The shear stops at 85°, so 89 must give the same as 85. The offset 10 − t85·25 keeps the
  // centre still: the path's centre (50, 25) goes to 50 + t85·25 + 10 − t85·25 = 60, as before.
  const double t85 = std::tan(85 * std::acos(-1.0) / 180);
  // Some numbers worked through: scaling 41 by 2 about (460, 300) turns its 80 × 100 box into 160
  // × 200, thus (380, 200)–(540, 400), with sy taken from sx. A target of zero width is resized by
  // 0.001, so 420 and 500 become 0.42 and 0.5. Group 20 and its member 22 listed together shift
  // the member by 5 once, from 65 to 70, while `moved` counts the three listed ids, the repeated
  // one included.
  const std::vector<Case> cases = {
      {"rotate a quarter", "transform.rotate", R"({"angle": 90, "ids": [70]})", "null", 70, {0, -1, 1, 0, 35, 95}},
      {"flip swaps left and right", "transform.flip", R"({"ids": [70]})", "null", 70, {-1, 0, 0, 1, 110, 20}},
      {"flip of another axis name too", "transform.flip", R"({"axis": "sideways", "ids": [70]})", "null", 70,
       {-1, 0, 0, 1, 110, 20}},
      {"flip vertical swaps top and bottom", "transform.flip", R"({"axis": "vertical", "ids": [70]})", "null", 70,
       {1, 0, 0, -1, 10, 70}},
      {"shear 89 shears by 85", "transform.shear", R"({"angle": 89, "ids": [70]})", "null", 70,
       {1, 0, t85, 1, 10 - t85 * 25, 20}},
      {"scale 2 both ways about the centre", "transform.scale", R"({"sx": 2, "ids": [41]})", "null", 41, {}, {380, 200, 540, 400}, true},
      {"scale too small", "transform.scale", R"({"sx": 2, "sy": 0, "ids": [41]})",
       "invalid parameters for `transform.scale`: scale too small", 41, {}, {420, 250, 500, 350}, true},
      {"locked move counted, not moved", "transform.move", R"({"dx": 5, "ids": [71]})", R"({"ids":[71],"moved":1})", 71,
       {}, {0, 600, 50, 650}, true},
      {"locked resize counted, not resized", "transform.resize",
       R"({"from": [0, 600, 50, 650], "to": [0, 600, 100, 700], "ids": [71]})", R"({"resized":1})", 71, {},
       {0, 600, 50, 650}, true},
      {"move by dx dy", "transform.move", R"({"dx": 5, "dy": -2.5, "ids": [41]})", R"({"ids":[41],"moved":1})", 41, {},
       {425, 247.5, 505, 347.5}, true},
      {"a member of a turned group goes right on the page", "transform.move", R"({"dx": 10, "ids": [81]})",
       R"({"ids":[81],"moved":1})", 81, {}, {0, 0, 0, 0}, true},
      {"a group and its member listed moves once", "transform.move", R"({"dx": 5, "ids": [20, 22, 20]})",
       R"({"ids":[20,22,20],"moved":3})", 22, {}, {70, 415, 270, 515}, true},
      {"resize keeps a width factor of 0.001", "transform.resize",
       R"({"from": [0, 0, 100, 100], "to": [0, 0, 0, 100], "ids": [41]})", R"({"resized":1})", 41, {},
       {0.42, 250, 0.5, 350}, true},
      {"degenerate source rect", "transform.resize", R"({"from": [0, 0, 0, 100], "to": [0, 0, 5, 5], "ids": [41]})",
       "invalid parameters for `transform.resize`: degenerate source rect", 41, {}, {420, 250, 500, 350}, true},
      {"missing from", "transform.resize", R"({"from": [0, 0, 1], "to": [0, 0, 5, 5], "ids": [41]})",
       "invalid parameters for `transform.resize`: missing from", 41, {}, {420, 250, 500, 350}, true},
      {"missing to", "transform.resize", R"({"from": [0, 0, 1, 1], "ids": [41]})",
       "invalid parameters for `transform.resize`: missing to", 41, {}, {420, 250, 500, 350}, true},
      {"no such item", "transform.move", R"({"dx": 1, "ids": [41, 999]})", "no such item i999", 41, {},
       {420, 250, 500, 350}, true},
      {"resize no such item", "transform.resize", R"({"from": [0, 0, 1, 1], "to": [0, 0, 2, 2], "ids": [999]})",
       "no such item i999", 41, {}, {420, 250, 500, 350}, true},
      {"a member of a flat group is passed over", "transform.move", R"({"dx": 3, "ids": [91]})",
       R"({"ids":[91],"moved":1})", 91, {}},
      {"a flat item is not reshaped", "transform.resize", R"({"from": [0, 0, 10, 10], "to": [0, 0, 20, 20], "ids": [92]})",
       R"({"resized":1})", 92, {1, 0, 0, 0, 0, 0}},
      {"a flat item still moves", "transform.move", R"({"dx": 3, "ids": [92]})", R"({"ids":[92],"moved":1})", 92,
       {1, 0, 0, 0, 3, 0}},
      {"an overflowing factor fails", "transform.scale", R"({"sx": 1e300, "ids": [41]})",
       "invalid parameters for `transform.scale`: the transformed objects would lie out of range", 41, {},
       {420, 250, 500, 350}, true},
  };
  // A new session for each case, so no case sees the edits, selection or history of the one
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = transform_session();
    // The move of a group member: where it was on the page, shifted right by 10.
    Rect want = c.box;
    // The case is found by the start of its name, so renaming it would leave the empty box as the
    // expectation. The wanted box is read from the document before the command runs and becomes
    // (260, 730)–(280, 750).
    if (std::string(c.name).starts_with("a member of a turned")) {
      want = page_box(doc_of(*s), 81);
      want.x0 += 10;
      want.x1 += 10;
    }
    // The cases all pass their own ids, and frame 10 is selected to show that those win. A command
    // that followed the selection would change 10 and leave the checked item where it was.
    s->active_doc()->selection.items = {ItemId{10}};
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(run(*s, c.command, c.params), c.result);
    if (c.use_box) {
      EXPECT_TRUE(box_is(page_box(doc_of(*s), c.item), want, 1e-6));
    } else {
      EXPECT_TRUE(near_affine(item_of(*s, c.item).xf, c.xf)) << c.name;
    }
    // A result that is neither an object nor null is an error message, and a refused command must
    // leave the same document object in the session. The std::string makes the comparison one of
    // text, not of pointers.
    if (c.result[0] != '{' && c.result != std::string("null")) {
      EXPECT_EQ(s->active_doc()->document, before);
    }
    EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  }
}

TEST(TransformCommands, RotateReadsBackAsWholeNumbers) {
  const auto s = transform_session();
  ASSERT_EQ(run(*s, "transform.rotate", R"({"angle": 90, "ids": [70]})"), "null");
  // Compared exactly. The cosine of a quarter turn computed in doubles is about 6e-17 and not 0,
  // so this holds only if quarter turns get whole numbers.
  EXPECT_EQ(item_of(*s, 70).xf, (Affine{0, -1, 1, 0, 35, 95}));
  // A turn of 30° about the box centre keeps the centre.
  const Point c = page_box(doc_of(*s), 70).center();
  // The page box of a turned rectangle is larger than the rectangle but has the same centre, which
  // makes the centre the thing to compare here.
  ASSERT_EQ(run(*s, "transform.rotate", R"({"angle": 30, "ids": [70]})"), "null");
  EXPECT_TRUE(near_point(page_box(doc_of(*s), 70).center(), c, 1e-9));
  // Turns other than quarter ones by their own angle: three of 30° are the quarter turn.
  const auto t = transform_session();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(run(*t, "transform.rotate", R"({"angle": 30, "ids": [70]})"), "null");
  const Affine got = item_of(*t, 70).xf, want{0, -1, 1, 0, 35, 95};
  // Three rounded turns add up small errors, so the entries are held to 1e-12 instead of being
  // compared exactly as the single quarter turn is above.
  for (const auto& [a, b] : {std::pair{got.a, want.a}, {got.b, want.b}, {got.c, want.c}, {got.d, want.d},
                            {got.e, want.e}, {got.f, want.f}}) {
    EXPECT_NEAR(a, b, 1e-12) << "got " << got.a << " " << got.b << " " << got.c << " " << got.d << " " << got.e
                             << " " << got.f;
  }
}

TEST(TransformCommands, MoveOntoAnotherSpreadAndCopies) {
  const auto s = transform_session();
  // Locked or not, a top-level item changes spread and keeps its coordinates; members stay.
  ASSERT_EQ(run(*s, "transform.move", R"({"dx": 0, "toSpread": {"kind": "doc", "index": 1}, "ids": [71, 41, 22]})"),
            R"({"ids":[71,41,22],"moved":3})");
  // Refers to the document as it is now. The next command that changes something puts another one
  // into the session, so the checks after it call doc_of again.
  const Document& doc = doc_of(*s);
  ASSERT_EQ(doc.find(ItemId{71})->spread, SpreadRef::doc(1));
  EXPECT_EQ(doc.find(ItemId{41})->spread, SpreadRef::doc(1));
  EXPECT_EQ(doc.find(ItemId{22})->spread, SpreadRef::doc(0));
  const auto& items = doc.spread(SpreadRef::doc(1))->items;
  // Rectangle 100 was already on the spread. The two arrivals follow it in the order the ids were
  // listed, 71 before 41, and 22 isn't among them because it is a member of group 20.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1]->id, ItemId{71});
  EXPECT_EQ(items[2]->id, ItemId{41});
  EXPECT_TRUE(box_is(page_box(doc, 41), {420, 250, 500, 350}));
  EXPECT_TRUE(sound_and_saves(doc));
  // The array form of toSpread, and a spread the document lacks.
  EXPECT_EQ(run(*s, "transform.move", R"({"toSpread": ["doc", 0], "ids": [41]})"), R"({"ids":[41],"moved":1})");
  EXPECT_EQ(doc_of(*s).find(ItemId{41})->spread, SpreadRef::doc(0));
  EXPECT_EQ(run(*s, "transform.move", R"({"toSpread": {"kind": "doc", "index": 9}, "ids": [41]})"), "no spread Doc(9)");
  EXPECT_EQ(doc_of(*s).find(ItemId{41})->spread, SpreadRef::doc(0));

  // Copies: selected and answered; the originals stay; the copies move.
  const auto c = transform_session();
  ASSERT_EQ(run(*c, "transform.move", R"({"copy": true, "dx": 10, "ids": [41, 10]})"),
            R"({"ids":[1001,1002],"moved":2})");
  // Answer and selection list the copies in the order of the given ids, so 1001 is the copy of 41
  // and 1002 that of 10. With the copies selected, a following command without ids acts on them.
  EXPECT_EQ(c->active_doc()->selection.items, (std::vector<ItemId>{ItemId{1001}, ItemId{1002}}));
  EXPECT_TRUE(box_is(page_box(doc_of(*c), 41), {420, 250, 500, 350}));
  EXPECT_TRUE(box_is(page_box(doc_of(*c), 1001), {430, 250, 510, 350}));
  EXPECT_TRUE(box_is(page_box(doc_of(*c), 1002), {110, 100, 410, 300}));
  // The copied text frame shows a copy of the story, not the original's.
  EXPECT_NE(item_of(*c, 1002).content.text()->story, item_of(*c, 10).content.text()->story);
  EXPECT_TRUE(sound_and_saves(doc_of(*c)));
  // Copies onto another spread.
  ASSERT_EQ(run(*c, "transform.move", R"({"copy": true, "toSpread": {"kind": "doc", "index": 1}, "ids": [100, 41]})"),
            R"({"ids":[1004,1005],"moved":2})");
  // The new ids start at 1004 because the earlier copy used up one more than the two it answered,
  // having also copied the story of frame 10. 1005 is the copy of 41, which itself lies on spread
  // 0.
  EXPECT_EQ(doc_of(*c).find(ItemId{1005})->spread, SpreadRef::doc(1));
  EXPECT_TRUE(sound_and_saves(doc_of(*c)));
}

TEST(TransformCommands, ResizeByKind) {
  const auto s = transform_session();
  // A text frame is reshaped: its outline takes the new box, its xf stays.
  ASSERT_EQ(run(*s, "transform.resize", R"({"from": [100, 100, 400, 300], "to": [100, 100, 250, 200], "ids": [10]})"),
            R"({"resized":1})");
  // Both factors are 0.5, yet the transform stays the identity. Had the mapping gone into the
  // transform, the text in the frame would have been scaled along with it.
  EXPECT_EQ(item_of(*s, 10).xf, Affine::identity());
  EXPECT_TRUE(box_is(item_of(*s, 10).path.bounds().value_or(Rect{}), {100, 100, 250, 200}));

  // A group takes the mapping into its xf; its members follow.
  const Rect g = page_box(doc_of(*s), 20);
  ASSERT_EQ(run(*s, "transform.resize",
                R"({"from": [65, 415, 265, 515], "to": [65, 415, 465, 615], "ids": [20]})"), R"({"resized":1})");
  // The box was taken before the resize and confirms that the `from` rectangle in the command is
  // the group's real box. Both factors are 2 about its corner (65, 415), so 200 × 100 becomes 400
  // × 200.
  EXPECT_TRUE(box_is(g, {65, 415, 265, 515}));
  EXPECT_TRUE(box_is(page_box(doc_of(*s), 20), {65, 415, 465, 615}));
  // Member 22 fills the whole group, so its page box has to match the group's after the resize,
  // although the mapping was put into the group alone.
  EXPECT_TRUE(box_is(page_box(doc_of(*s), 22), {65, 415, 465, 615}));

  // With content a path-scaled item's path and stroke scale; without, only its outline.
  const auto c = transform_session();
  ASSERT_EQ(run(*c, "transform.resize", R"({"from": [420, 250, 500, 350], "to": [420, 250, 580, 450], "content": true, "ids": [41]})"),
            R"({"resized":1})");
  EXPECT_TRUE(box_is(page_box(doc_of(*c), 41), {420, 250, 580, 450}));

  // Live Distribute: sizes stay, centres spread with the bounds.
  ASSERT_EQ(run(*c, "transform.resize",
                R"({"from": [0, 0, 100, 100], "to": [0, 0, 200, 100], "distribute": true, "ids": [70, 10]})"),
            R"({"resized":2})");
  // The x factor is 2 and applies to the centres. Item 70 has its centre at 60, which goes to 120,
  // and keeps its width of 100: 70 to 170. Frame 10 goes from centre 250 to 500 with its width of
  // 300: 350 to 650.
  EXPECT_TRUE(box_is(page_box(doc_of(*c), 70), {70, 20, 170, 70}));
  EXPECT_TRUE(box_is(page_box(doc_of(*c), 10), {350, 100, 650, 300}));
  EXPECT_TRUE(sound_and_saves(doc_of(*c)));
}

TEST(TransformCommands, ResizeFitsAPlacedGraphicByItsOwnFitting) {
  Document doc = transform_document();
  Item* frame = doc.item_mut(ItemId{40});
  Graphic graphic;
  graphic.size = {200, 100};
  // The two frames get the same picture and differ in this setting alone, so any difference in the
  // outcome comes from the fitting.
  graphic.auto_fit = Fitting::fitProportionally;
  graphic.xf = Affine::translate(420, 100);
  frame->content = graphic;
  Item* plain = doc.item_mut(ItemId{41});
  Graphic unfitted = graphic;
  unfitted.auto_fit = Fitting::none;
  plain->content = unfitted;
  const auto s = session_on(std::move(doc));
  ASSERT_EQ(run(*s, "transform.resize", R"({"from": [420, 100, 500, 200], "to": [420, 100, 620, 300], "ids": [40]})"),
            R"({"resized":1})");
  const Item& fitted = item_of(*s, 40);
  // The expectation comes from Graphic::fitted itself, applied to the new frame box. What is
  // tested is that the resize refits the picture with the graphic's own setting, not the
  // arithmetic of the fitting.
  const std::optional<Affine> want = graphic.fitted({420, 100, 620, 300}, Fitting::fitProportionally);
  ASSERT_TRUE(want);
  EXPECT_TRUE(near_affine(fitted.content.graphic()->xf, *want));
  // Without a fitting the picture keeps its place.
  ASSERT_EQ(run(*s, "transform.resize", R"({"from": [420, 250, 500, 350], "to": [420, 250, 620, 450], "ids": [41]})"),
            R"({"resized":1})");
  // The frame grows from 80 × 100 to 200 × 200 and the picture's transform must still be exactly
  // the one set above.
  EXPECT_EQ(item_of(*s, 41).content.graphic()->xf, Affine::translate(420, 100));
}

TEST(TransformCommands, HugeDeltasFailWithNothingChanged) {
  const auto s = transform_session();
  // A double reaches about 1.8e308, so one move by 1e308 still gives a finite position and is
  // accepted. The second one would add up to 2e308, which overflows.
  ASSERT_EQ(run(*s, "transform.move", R"({"dx": 1e308, "ids": [41]})"), R"({"ids":[41],"moved":1})");
  const DocPtr before = s->active_doc()->document;
  // Item 70 alone could take this move, but 41 can't, and one item out of range refuses the
  // command for both.
  EXPECT_EQ(run(*s, "transform.move", R"({"dx": 1e308, "ids": [41, 70]})"),
            "invalid parameters for `transform.move`: the transformed objects would lie out of range");
  EXPECT_EQ(s->active_doc()->document, before);
  EXPECT_EQ(run(*s, "transform.move", R"({"dy": -1e308, "ids": [70]})"), R"({"ids":[70],"moved":1})");
  // Here the factor is what overflows: 1e308 / 1e-8 would be 1e316, although the numbers in the
  // command are finite.
  EXPECT_EQ(run(*s, "transform.resize", R"({"from": [0, 0, 1e-8, 1e-8], "to": [0, 0, 1e308, 1e308], "ids": [70]})"),
            "invalid parameters for `transform.resize`: the transformed objects would lie out of range");
  // The largest 64-bit id. The message has to give back all its digits, which shows that the id
  // was neither rounded through a double nor wrapped round.
  EXPECT_EQ(run(*s, "transform.move", R"({"dx": 1, "ids": [18446744073709551615]})"),
            "command `transform.move` is not available right now: no object with id 18446744073709551615");
  EXPECT_TRUE(doc_of(*s).check().has_value());
}

TEST(TransformCommands, ScaleKeepsStrokesByPreference) {
  Document doc = transform_document();
  doc.item_mut(ItemId{41})->stroke = Stroke();
  doc.item_mut(ItemId{41})->stroke.weight = 2;
  // The session gets a copy of the document, so the second session below starts from the same
  // unscaled item with its weight of 2.
  const auto s = session_on(doc);
  ASSERT_EQ(run(*s, "transform.scale", R"({"sx": 2, "sy": 8, "ids": [41]})"), "null");
  // The stroke takes the geometric mean of the two factors: √(2 · 8) = 4, so 2 becomes 8. With the
  // preference off, the same command leaves it at 2.
  EXPECT_DOUBLE_EQ(item_of(*s, 41).stroke.weight, 8);
  const auto k = session_on(doc);
  k->prefs.scale_strokes = false;
  ASSERT_EQ(run(*k, "transform.scale", R"({"sx": 2, "sy": 8, "ids": [41]})"), "null");
  EXPECT_DOUBLE_EQ(item_of(*k, 41).stroke.weight, 2);
  // A member of the turned group scales about its own centre on the page.
  const Rect before = page_box(doc_of(*k), 81);
  // Without sy both directions scale by 2, so the quarter turn of the group doesn't matter to the
  // expected size: 20 wide on the page becomes 40, about the centre (260, 740).
  ASSERT_EQ(run(*k, "transform.scale", R"({"sx": 2, "ids": [81]})"), "null");
  const Rect after = page_box(doc_of(*k), 81);
  EXPECT_TRUE(near_point(after.center(), before.center(), 1e-9));
  EXPECT_NEAR(after.width(), 2 * before.width(), 1e-9);
}

// std::to_string writes six decimals, so dx is a real number in the JSON while dy is a whole one.
// The expected steps below are written the same way, as 3.0 and 0.
tools::Action preview_move(double dx) {
  return tools::action::Preview{"transform.move", js(R"({"dx": )" + std::to_string(dx) + R"(, "dy": 0})")};
}

TEST(TransformCommands, ADragIsOneStepOneLogEntryOneTransformAgainStep) {
  const auto s = transform_session();
  // The previews carry no ids and so work on the selection. The counts taken next are the base
  // against which one undo step and one log entry are measured.
  s->active_doc()->selection.items = {ItemId{41}};
  const std::size_t undo = s->active_doc()->history.undo.size();
  const std::size_t logged = s->command_log.size();
  std::vector<tools::Action> drag;
  drag.emplace_back(tools::action::Begin{"Move"});
  for (const double dx : {1.0, 2.0, 3.0}) drag.push_back(preview_move(dx));
  drag.emplace_back(tools::action::Commit{});
  ASSERT_TRUE(s->run_actions(std::move(drag)));
  // Each preview starts again from the start of the drag: 3, not 6.
  EXPECT_TRUE(box_is(page_box(doc_of(*s), 41), {423, 250, 503, 350}));
  // The three previews and the commit must leave one undo step between them, under the name given
  // to Begin and not under one of the command's own.
  ASSERT_EQ(s->active_doc()->history.undo.size(), undo + 1);
  EXPECT_EQ(s->active_doc()->history.undo.back().label, "Move");
  EXPECT_EQ(s->command_log.size(), logged + 1);
  EXPECT_EQ(s->command_log.last()->name, "transform.move");
  ASSERT_EQ(s->transform_again.steps.size(), 1u);
  // The record holds the parameters of the last preview. A replay thus moves by the whole distance
  // of the drag in one go.
  EXPECT_EQ(s->transform_again.steps.back().second, js(R"({"dx": 3.0, "dy": 0})"));

  // A cancelled drag leaves the document and the record as they were.
  std::vector<tools::Action> cancelled;
  cancelled.emplace_back(tools::action::Begin{"Move"});
  cancelled.push_back(preview_move(7));
  cancelled.emplace_back(tools::action::Cancel{});
  const DocPtr kept = s->active_doc()->document;
  ASSERT_TRUE(s->run_actions(std::move(cancelled)));
  // The same document object is back after the cancel, not one moved by 7 and moved back again.
  EXPECT_EQ(s->active_doc()->document, kept);
  EXPECT_EQ(s->transform_again.steps.size(), 1u);

  // A resize drag changes the document but not the record.
  std::vector<tools::Action> resize;
  resize.emplace_back(tools::action::Begin{"Resize"});
  // Starts from 423, where the first drag left the item. Resizing isn't a recorded transform, so
  // Transform Again still has the move to repeat afterwards.
  resize.emplace_back(tools::action::Preview{"transform.resize", js(R"({"from": [423, 250, 503, 350], "to": [423, 250, 603, 350]})")});
  resize.emplace_back(tools::action::Commit{});
  ASSERT_TRUE(s->run_actions(std::move(resize)));
  EXPECT_TRUE(box_is(page_box(doc_of(*s), 41), {423, 250, 603, 350}));
  EXPECT_EQ(s->active_doc()->history.undo.back().label, "Resize");
  ASSERT_EQ(s->transform_again.steps.size(), 1u);
  EXPECT_EQ(s->transform_again.steps.back().first, "transform.move");
}

// ---- Transform Again ----

std::vector<ItemId> again_ids(std::initializer_list<std::uint64_t> ids) {
  std::vector<ItemId> out;
  for (const std::uint64_t id : ids) out.push_back(ItemId{id});
  return out;
}

// Every item's xf, path and place, for comparing a replay with the commands run by hand.
::testing::AssertionResult again_same_items(const Document& got, const Document& want) {
  // The id lists are compared first, so that both lookups in the loop find their item. Transforms
  // may differ by 1e-9, but paths must match exactly, which they can because both sides run the
  // same arithmetic on the same document.
  const std::vector<ItemId> ids = want.all_items();
  if (got.all_items() != ids) return ::testing::AssertionFailure() << "other items";
  for (const ItemId id : ids) {
    const Item& a = *got.item(id);
    const Item& b = *want.item(id);
    if (!near_affine(a.xf, b.xf, 1e-9) || !(a.path == b.path)) {
      return ::testing::AssertionFailure() << "item " << id.value << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(TransformAgain, ReplaysOnTheTargets) {
  struct Case {
    const char* name;
    std::vector<const char*> recorded;  // commands run on the selection 70, 41 first
    const char* again;
    std::vector<const char*> by_hand;   // the same run by hand on the recorded selection's session
    // Counts the steps replayed, not the items: three steps on two items each answer 3.
    const char* result;
  };
  // Together, the targets turn about the centre of their common box; individually, each about its
  // own, so the two modes leave different transforms. The last case fixes the order for a
  // sequence: one step is run on 41 and then on 70 before the next step begins.
  const std::vector<Case> cases = {
      {"a turn replayed on each item about its own centre",
       {R"(transform.rotate {"angle": 15})"},
       R"({"individually": true})",
       {R"(transform.rotate {"angle": 15, "ids": [70]})", R"(transform.rotate {"angle": 15, "ids": [41]})"},
       R"({"repeated":1})"},
      {"a turn replayed on the items together",
       {R"(transform.rotate {"angle": 15})"},
       "{}",
       {R"(transform.rotate {"angle": 15, "ids": [70, 41]})"},
       R"({"repeated":1})"},
      {"individually given as a string counts as not set",
       {R"(transform.rotate {"angle": 15})"},
       R"({"individually": "true"})",
       {R"(transform.rotate {"angle": 15, "ids": [70, 41]})"},
       R"({"repeated":1})"},
      {"a sequence replays rotate then move",
       {R"(transform.rotate {"angle": 30})", R"(transform.move {"dx": 5, "dy": -3})"},
       R"({"sequence": true})",
       {R"(transform.rotate {"angle": 30, "ids": [70, 41]})", R"(transform.move {"dx": 5, "dy": -3, "ids": [70, 41]})"},
       R"({"repeated":2})"},
      {"without sequence only the last step",
       {R"(transform.rotate {"angle": 30})", R"(transform.move {"dx": 5, "dy": -3})"},
       "{}",
       {R"(transform.move {"dx": 5, "dy": -3, "ids": [70, 41]})"},
       R"({"repeated":1})"},
      {"a sequence on each item",
       {R"(transform.scale {"sx": 2, "sy": 0.5})", R"(transform.shear {"angle": 10})", R"(transform.flip {})"},
       R"({"sequence": true, "individually": true, "ids": [41, 70]})",
       {R"(transform.scale {"sx": 2, "sy": 0.5, "ids": [41]})", R"(transform.scale {"sx": 2, "sy": 0.5, "ids": [70]})",
        R"(transform.shear {"angle": 10, "ids": [41]})", R"(transform.shear {"angle": 10, "ids": [70]})",
        R"(transform.flip {"ids": [41]})", R"(transform.flip {"ids": [70]})"},
       R"({"repeated":3})"},
  };
  // Splits at the first blank into the command name and its JSON, which may contain more blanks. A
  // line needs that first blank even if its parameters are empty, hence "transform.flip {}".
  const auto run_line = [](Session& s, std::string_view line) {
    const std::size_t blank = line.find(' ');
    return run(s, line.substr(0, blank), line.substr(blank + 1));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = transform_session();
    s->active_doc()->selection.items = again_ids({70, 41});
    for (const char* line : c.recorded) ASSERT_NE(run_line(*s, line).substr(0, 7), "invalid") << line;
    const auto want = transform_session();
    // The comparison session starts from the document after the recorded commands, so it runs just
    // the replay by hand. Its selection isn't carried over, which is why those lines name their
    // ids.
    want->active_doc()->document = s->active_doc()->document;
    for (const char* line : c.by_hand) ASSERT_NE(run_line(*want, line).substr(0, 7), "invalid") << line;

    // A copy, taken so that the record can be compared after the replay. A reference would follow
    // the very changes the check looks for.
    const TransformAgain history = s->transform_again;
    const DocPtr before = s->active_doc()->document;
    const std::size_t steps = s->active_doc()->history.undo.size();
    ASSERT_EQ(run(*s, "transform.again", c.again), c.result);
    EXPECT_TRUE(again_same_items(doc_of(*s), doc_of(*want)));
    // The history is as it was, and the replay is one undo step back to the document before it.
    EXPECT_EQ(s->transform_again.steps, history.steps);
    EXPECT_EQ(s->transform_again.ids, history.ids);
    // A sequence of several steps must still be one undo step, whose stored document is the one
    // held in `before`.
    ASSERT_EQ(s->active_doc()->history.undo.size(), steps + 1);
    EXPECT_EQ(s->active_doc()->history.undo.back().label, "Transform Again");
    EXPECT_EQ(s->active_doc()->history.undo.back().document, before);
    EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  }
}

TEST(TransformAgain, CopiesAreMadeAgainAndTurned) {
  const auto s = transform_session();
  s->active_doc()->selection.items = again_ids({41});
  ASSERT_EQ(run(*s, "transform.move", R"({"copy": true, "dx": 10})"), R"({"ids":[1001],"moved":1})");
  // Names no ids and so turns the copy 1001 that the move selected, not the original 41. The
  // record follows to the copy and keeps both steps under one history.
  ASSERT_EQ(run(*s, "transform.rotate", R"({"angle": 30})"), "null");
  ASSERT_EQ(s->transform_again.ids, again_ids({1001}));
  ASSERT_EQ(s->transform_again.steps.size(), 2u);
  const auto want = transform_session();
  want->active_doc()->document = s->active_doc()->document;
  // What the replay should do, spelled out: copy 1001 to 1002, then turn the new copy. Turning
  // 1001 a second time would be the mistake the box check further down catches.
  ASSERT_EQ(run(*want, "transform.move", R"({"copy": true, "dx": 10, "ids": [1001]})"), R"({"ids":[1002],"moved":1})");
  ASSERT_EQ(run(*want, "transform.rotate", R"({"angle": 30, "ids": [1002]})"), "null");

  ASSERT_EQ(run(*s, "transform.again", R"({"sequence": true})"), R"({"repeated":2})");
  EXPECT_TRUE(again_same_items(doc_of(*s), doc_of(*want)));
  EXPECT_EQ(s->active_doc()->selection.items, again_ids({1002}));
  // The first copy is where the recorded steps left it.
  EXPECT_TRUE(box_is(page_box(doc_of(*s), 1001), page_box(doc_of(*want), 1001)));

  // Each of several targets copied: the copies of all of them are selected and turned, each with
  // the others.
  const auto m = transform_session();
  m->active_doc()->selection.items = again_ids({41, 70});
  ASSERT_EQ(run(*m, "transform.move", R"({"copy": true, "dx": 10})"), R"({"ids":[1001,1002],"moved":2})");
  ASSERT_EQ(run(*m, "transform.rotate", R"({"angle": 30})"), "null");
  const auto mw = transform_session();
  mw->active_doc()->document = m->active_doc()->document;
  ASSERT_EQ(run(*mw, "transform.move", R"({"copy": true, "dx": 10, "ids": [1001]})"), R"({"ids":[1003],"moved":1})");
  ASSERT_EQ(run(*mw, "transform.move", R"({"copy": true, "dx": 10, "ids": [1002]})"), R"({"ids":[1004],"moved":1})");
  // Even with `individually`, the turn after a copying step runs once on all the new copies. They
  // turn about the centre they share, and 1003 and 1004 would end up elsewhere if each turned
  // about its own.
  ASSERT_EQ(run(*mw, "transform.rotate", R"({"angle": 30, "ids": [1003, 1004]})"), "null");
  ASSERT_EQ(run(*m, "transform.again", R"({"sequence": true, "individually": true})"), R"({"repeated":2})");
  EXPECT_TRUE(again_same_items(doc_of(*m), doc_of(*mw)));
  EXPECT_EQ(m->active_doc()->selection.items, again_ids({1003, 1004}));
  EXPECT_TRUE(sound_and_saves(doc_of(*m)));
}

TEST(TransformAgain, TheHistoryFollowsTheSelection) {
  const auto s = transform_session();
  s->active_doc()->selection.items = again_ids({70});
  // Rotates 41 while 70 is selected. The move after it still joins the same history, because the
  // record goes by the selection, which is 70 both times, and not by the ids in the parameters.
  ASSERT_EQ(run(*s, "transform.rotate", R"({"angle": 5, "ids": [41]})"), "null");
  ASSERT_EQ(run(*s, "transform.move", R"({"dx": 1})"), R"({"ids":[70],"moved":1})");
  ASSERT_EQ(s->transform_again.steps.size(), 2u);
  // The steps name no items.
  EXPECT_EQ(s->transform_again.steps[0].second, js(R"({"angle": 5})"));
  // Other commands leave it alone.
  ASSERT_EQ(run(*s, "transform.resize", R"({"from": [0, 0, 1, 1], "to": [0, 0, 2, 2]})"), R"({"resized":1})");
  ASSERT_EQ(run(*s, "transform.set", R"({"rotation": 3})"), "null");
  // Neither the resize nor the set command adds a step, and neither clears the two already there.
  ASSERT_EQ(s->transform_again.steps.size(), 2u);
  // A new selection's rotation starts a new history.
  s->active_doc()->selection.items = again_ids({41});
  ASSERT_EQ(run(*s, "transform.rotate", R"({"angle": 7})"), "null");
  ASSERT_EQ(s->transform_again.steps.size(), 1u);
  EXPECT_EQ(s->transform_again.ids, again_ids({41}));
  EXPECT_EQ(s->transform_again.steps[0], (std::pair<std::string, json::Value>("transform.rotate", js(R"({"angle": 7})"))));

  // A drag of a hundred moves leaves one step, the last; a cancelled drag drops its own.
  std::vector<tools::Action> drag;
  drag.emplace_back(tools::action::Begin{"Move"});
  // All hundred previews start from the beginning of the drag, so the item ends 100 to the right
  // and not 5050. Item 41 is still selected, so the drag's one step joins the rotation by 7.
  for (int k = 1; k <= 100; ++k) drag.push_back(preview_move(k));
  drag.emplace_back(tools::action::Commit{});
  const std::size_t undo = s->active_doc()->history.undo.size();
  ASSERT_TRUE(s->run_actions(std::move(drag)));
  EXPECT_EQ(s->active_doc()->history.undo.size(), undo + 1);
  ASSERT_EQ(s->transform_again.steps.size(), 2u);
  EXPECT_EQ(s->transform_again.steps[1].second, js(R"({"dx": 100.0, "dy": 0})"));
  // The mark for a running interaction must be gone after the commit, or later commands would be
  // taken for more previews of the same drag.
  EXPECT_FALSE(s->transform_again.in_interaction);
  std::vector<tools::Action> cancelled;
  cancelled.emplace_back(tools::action::Begin{"Rotate"});
  cancelled.emplace_back(tools::action::Preview{"transform.rotate", js(R"({"angle": 9})")});
  cancelled.emplace_back(tools::action::Preview{"transform.rotate", js(R"({"angle": 12})")});
  cancelled.emplace_back(tools::action::Cancel{});
  ASSERT_TRUE(s->run_actions(std::move(cancelled)));
  ASSERT_EQ(s->transform_again.steps.size(), 2u);
  // The two previews of the cancelled turn have left nothing behind, and the last step is again
  // the committed move. That matters for the replay below, which without `sequence` repeats the
  // last step alone.
  EXPECT_EQ(s->transform_again.steps[1].first, "transform.move");
  // The drag's move is what Transform Again repeats.
  const Rect at = page_box(doc_of(*s), 41);
  ASSERT_EQ(run(*s, "transform.again", "{}"), R"({"repeated":1})");
  EXPECT_TRUE(box_is(page_box(doc_of(*s), 41), {at.x0 + 100, at.y0, at.x1 + 100, at.y1}));
}

TEST(TransformAgain, Failures) {
  // Nothing recorded yet.
  const auto fresh = transform_session();
  fresh->active_doc()->selection.items = again_ids({41});
  // The empty record is noticed before the targets are looked up, so the unknown id 999 in the
  // next call gets the same message and not one about a missing item.
  EXPECT_EQ(run(*fresh, "transform.again", "{}"), "invalid parameters for `transform.again`: no transform to repeat");
  EXPECT_EQ(run(*fresh, "transform.again", R"({"ids": [999]})"),
            "invalid parameters for `transform.again`: no transform to repeat");
  Session empty;
  EXPECT_EQ(run(empty, "transform.again", "{}"), "command `transform.again` is not available right now: no document open");
  // Calls the function directly, past the availability check that gives the command's answer on
  // the line before. The function therefore needs its own refusal for a session without a
  // document.
  EXPECT_EQ(cmd::object::transform_again(empty, js("{}")).error().message(), "no active document");

  // A step the registry lacks, or the command itself, is no transform.
  for (const char* name : {"transform.bogus", "transform.again", "transform.resize"}) {
    const auto s = transform_session();
    s->active_doc()->selection.items = again_ids({41});
    // Written straight into the record, since the commands themselves would never record such
    // names. The valid turn comes first so that there is a change to keep when the second step
    // fails.
    s->transform_again.steps = {{"transform.rotate", js(R"({"angle": 1})")}, {name, js("{}")}};
    const DocPtr before = s->active_doc()->document;
    const std::string r = run(*s, "transform.again", R"({"sequence": true})");
    if (std::string_view(name) == "transform.resize") {
      // A recorded name runs its handler, whatever it is; resize without rectangles refuses.
      EXPECT_EQ(r, "invalid parameters for `transform.resize`: missing from");
    } else {
      // A replay that accepted its own name as a step would start itself again from inside, so
      // that name is refused just like one the registry doesn't know.
      EXPECT_EQ(r, "invalid parameters for `transform.again`: unknown transform") << name;
    }
    // The first step's turn stays, as one undo step back to the document before.
    EXPECT_NE(s->active_doc()->document, before);
    ASSERT_EQ(s->active_doc()->history.undo.size(), 1u);
    EXPECT_EQ(s->active_doc()->history.undo.back().document, before);
    EXPECT_EQ(s->transform_again.steps.size(), 2u);
  }

  // A later step that fails keeps what the earlier ones changed, as one undo step, and the history.
  const auto s = transform_session();
  s->active_doc()->selection.items = again_ids({41});
  ASSERT_EQ(run(*s, "transform.move", R"({"dy": 1})"), R"({"ids":[41],"moved":1})");
  // Accepted once, but not twice: the replay's second step would take x to 2e308. The first step,
  // dy 1, can be repeated, and so the sequence fails halfway through.
  ASSERT_EQ(run(*s, "transform.move", R"({"dx": 1e308})"), R"({"ids":[41],"moved":1})");
  const DocPtr before = s->active_doc()->document;
  const std::size_t steps = s->active_doc()->history.undo.size();
  const TransformAgain history = s->transform_again;
  EXPECT_EQ(run(*s, "transform.again", R"({"sequence": true})"),
            "invalid parameters for `transform.move`: the transformed objects would lie out of range");
  // 250 to start with, 251 after the recorded move and 252 after the replayed one, which shows
  // that the first step was kept.
  EXPECT_EQ(page_box(doc_of(*s), 41).y0, 252);
  ASSERT_EQ(s->active_doc()->history.undo.size(), steps + 1);
  EXPECT_EQ(s->active_doc()->history.undo.back().label, "Transform Again");
  EXPECT_EQ(s->transform_again.steps, history.steps);
  // Nine characters are the length of the compared start of the answer. One undo must take back
  // what the failed replay kept and bring back the same document object as before it.
  ASSERT_EQ(run(*s, "edit.undo", "{}").substr(0, 9), R"({"undone")");
  EXPECT_EQ(s->active_doc()->document, before);
  EXPECT_TRUE(doc_of(*s).check().has_value());
}

TEST(TransformCommands, TenThousandIdsMoveInOneEdit) {
  std::vector<Item> items;
  std::string ids = "[";
  for (std::uint64_t k = 1; k <= 10'000; ++k) {
    items.push_back(compose::test::shape_item(k, {0, 0, 1, 1}));
    // Builds the JSON array by hand, with a comma before each id but the first.
    ids += (k > 1 ? "," : "") + std::to_string(k);
  }
  ids += "]";
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.spreads.push_back(share(compose::test::spread_of(1, std::move(items), 1)));
  // Above the ten thousand ids given out in the loop.
  doc.next_id = 20'000;
  const auto s = session_on(std::move(doc));
  const std::string result = run(*s, "transform.move", R"({"dx": 2, "ids": )" + ids + "}");
  // Looks at the end of the answer, since it lists all the ids first, and prints at most 200
  // characters of it on failure.
  ASSERT_TRUE(result.ends_with(R"("moved":10000})")) << result.substr(0, 200);
  EXPECT_EQ(item_of(*s, 1).xf.e, 2);
  EXPECT_EQ(item_of(*s, 10'000).xf.e, 2);
}

}  // namespace
}  // namespace qv
