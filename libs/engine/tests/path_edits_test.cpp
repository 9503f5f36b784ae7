// Editing existing paths: anchor points added, deleted and converted, stretches erased and smoothed,
// shapes combined by the pathfinder, compound paths made and released, and paths cut with the
// Scissors. Every change leaves a sound document that saves, and undo gives the old one back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/shared_library.hpp"
#include "creation_fixture.hpp"
#include "geom/hit.hpp"
#include "geom/shapes.hpp"
#include "random_run.hpp"

namespace qv {
namespace {

using test::creation::doc_of;
using test::creation::item_of;
using test::creation::near_point;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;
using test::creation::sound_and_undoes;

Item shape(std::uint64_t id, Shape kind, PathData path, Affine xf = {}) {
  Item item(ItemId{id}, LayerId{1}, kind, std::move(path));
  item.xf = xf;
  return item;
}

PathData open_path(std::vector<Point> points) {
  SubPath sub;
  for (const Point p : points) sub.anchors.push_back(Anchor::corner(p));
  return PathData{{sub}};
}

// The text commands' document (a text frame 10, a graphic frame 40, a group 20 holding group 21
// holding text frame 22) with, on top of spread 0:
//   301 a 100 × 100 square at the origin, 302 the same moved by (50, 50), 303 an open line of three
//   anchors along y = 200, 304 a graphic line along y = 300, 305 a rectangle without a path,
//   307 a square far from the others, 308 a square covering 301, 309 a square scaled by 2;
// and a second spread holding square 306.
Document edit_document() {
  Document doc = test::text_document();
  Spread& spread = *doc.spread_mut(SpreadRef::doc(0));
  for (Item item : {shape(301, Shape::rectangle, shapes::rectangle({0, 0, 100, 100})),
                    shape(302, Shape::rectangle, shapes::rectangle({50, 50, 150, 150})),
                    shape(303, Shape::path, open_path({{0, 200}, {50, 200}, {100, 200}})),
                    shape(304, Shape::graphicLine, open_path({{0, 300}, {100, 300}})),
                    shape(305, Shape::rectangle, PathData{}),
                    shape(307, Shape::rectangle, shapes::rectangle({1000, 1000, 1010, 1010})),
                    shape(308, Shape::rectangle, shapes::rectangle({-10, -10, 110, 110})),
                    shape(309, Shape::rectangle, shapes::rectangle({0, 0, 10, 10}), Affine::translate(600, 0) * Affine::scale(2, 2))}) {
    spread.items.push_back(share(std::move(item)));
  }
  doc.spreads.push_back(share(compose::test::spread_of(1, {shape(306, Shape::rectangle, shapes::rectangle({0, 0, 100, 100}))}, 2)));
  return doc;
}

double area_of(const PathData& path) { return hit::signed_area(path.to_bezpath()); }
double area_of(const SubPath& sub) {
  BezPath b;
  sub.to_bezpath_into(b);
  return hit::signed_area(b);
}

std::vector<std::uint64_t> top_level_ids(const Session& s, std::size_t spread = 0) {
  std::vector<std::uint64_t> ids;
  for (const Shared<Item>& item : doc_of(s).spread(SpreadRef::doc(spread))->items) ids.push_back(item->id.value);
  return ids;
}

TEST(PathEdits, ErrorsChangeNothing) {
  auto s = session_on(edit_document());
  const DocPtr before = s->active_doc()->document;
  const struct {
    std::string_view name, params, error;
  } cases[] = {
      {"path.addAnchor", R"({"at": [0, 0]})", "invalid parameters for `path.addAnchor`: missing id"},
      {"path.addAnchor", R"({"id": 301, "at": [0]})", "invalid parameters for `path.addAnchor`: missing at"},
      {"path.addAnchor", R"({"id": 999, "at": [0, 0]})", "no such item i999"},
      {"path.addAnchor", R"({"id": 305, "at": [0, 0]})", "invalid parameters for `path.addAnchor`: the object has no path"},
      {"path.addAnchor", R"({"id": 301, "at": [50, 4.5]})", "invalid parameters for `path.addAnchor`: not on the path"},
      {"path.addAnchor", R"({"id": 309, "at": [605, 25]})", "invalid parameters for `path.addAnchor`: not on the path"},
      {"path.deleteAnchor", R"({"anchor": 0})", "invalid parameters for `path.deleteAnchor`: missing id"},
      {"path.deleteAnchor", R"({"id": 301, "anchor": -1})", "invalid parameters for `path.deleteAnchor`: missing anchor"},
      {"path.deleteAnchor", R"({"id": 999, "anchor": 0})", "no such item i999"},
      {"path.deleteAnchor", R"({"id": 301, "subpath": 1, "anchor": 0})", "invalid parameters for `path.deleteAnchor`: no such subpath"},
      {"path.deleteAnchor", R"({"id": 301, "anchor": 4})", "invalid parameters for `path.deleteAnchor`: no such anchor"},
      {"path.convertAnchor", R"({"id": 301, "subpath": "x", "anchor": 9})", "invalid parameters for `path.convertAnchor`: no such anchor"},
      {"path.convertAnchor", R"({"id": 301})", "invalid parameters for `path.convertAnchor`: missing anchor"},
      {"path.erase", R"({"points": [[0, 0]]})", "invalid parameters for `path.erase`: missing id"},
      {"path.erase", R"({"id": 999, "points": [[0, 0]]})", "no such item i999"},
      {"path.erase", R"({"id": 301})", "invalid parameters for `path.erase`: the drag didn't touch the path"},
      {"path.erase", R"({"id": 301, "points": [[50, 4.5], [60, 4.5], "x", [1]]})", "invalid parameters for `path.erase`: the drag didn't touch the path"},
      {"path.erase", R"({"id": 305, "points": [[0, 0]]})", "invalid parameters for `path.erase`: the drag didn't touch the path"},
      {"path.smooth", R"({"id": 301, "points": "x"})", "invalid parameters for `path.smooth`: the drag didn't touch the path"},
      {"path.smooth", R"({"id": 301, "points": [[50, 4.5]], "tolerance": "9"})", "invalid parameters for `path.smooth`: the drag didn't touch the path"},
      {"object.pathfinder", R"({"op": "Add", "ids": [301, 302]})", "invalid parameters for `object.pathfinder`: unknown op `Add`"},
      {"object.pathfinder", R"({"op": "union", "ids": [301, 302]})", "invalid parameters for `object.pathfinder`: unknown op `union`"},
      {"object.pathfinder", R"({"ids": [301]})", "invalid parameters for `object.pathfinder`: select two or more shapes"},
      {"object.pathfinder", R"({"ids": [10, 301]})", "invalid parameters for `object.pathfinder`: select two or more shapes on one spread (not text frames or groups)"},
      {"object.pathfinder", R"({"ids": [301, 306]})", "invalid parameters for `object.pathfinder`: select two or more shapes on one spread (not text frames or groups)"},
      {"object.pathfinder", R"({"ids": [301, 20]})", "invalid parameters for `object.pathfinder`: select two or more shapes on one spread (not text frames or groups)"},
      {"object.pathfinder", R"({"op": "intersect", "ids": [301, 307]})", "invalid parameters for `object.pathfinder`: the shapes don't overlap: nothing is left"},
      {"object.pathfinder", R"({"op": "subtract", "ids": [301, 308]})", "invalid parameters for `object.pathfinder`: the shapes don't overlap: nothing is left"},
      {"object.makeCompoundPath", R"({"ids": [301]})", "invalid parameters for `object.makeCompoundPath`: select two or more paths"},
      {"object.makeCompoundPath", R"({"ids": [22, 306]})", "invalid parameters for `object.makeCompoundPath`: the paths must be on one spread"},
      {"path.split", R"({"id": 4.0, "at": [0, 0]})", "invalid parameters for `path.split`: missing id"},
      {"path.split", R"({"id": "303", "at": [0, 0]})", "invalid parameters for `path.split`: missing id"},
      {"path.split", R"({"id": 303})", "invalid parameters for `path.split`: missing at"},
      {"path.split", R"({"id": 999, "at": [0, 0]})", "no such item i999"},
      {"path.split", R"({"id": 10, "at": [0, 0]})", "invalid parameters for `path.split`: only empty paths and frames can be cut"},
      {"path.split", R"({"id": 40, "at": [0, 0]})", "invalid parameters for `path.split`: only empty paths and frames can be cut"},
      {"path.split", R"({"id": 20, "at": [0, 0]})", "invalid parameters for `path.split`: only empty paths and frames can be cut"},
      {"path.split", R"({"id": 305, "at": [0, 0]})", "invalid parameters for `path.split`: the object has no path"},
      {"path.split", R"({"id": 303, "at": [-5, 200]})", "invalid parameters for `path.split`: that's an end point"},
      {"path.split", R"({"id": 303, "at": [99.9999, 201]})", "invalid parameters for `path.split`: that's an end point"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(*s, c.name, c.params), c.error) << c.name << " " << c.params;
    EXPECT_EQ(s->active_doc()->document, before) << c.name << " " << c.params;
  }
}

TEST(AddAnchor, SplitsTheNearestSegment) {
  const struct {
    std::string_view params, result;
    std::uint64_t id;
    std::size_t anchor;
    Point at;  // where the new anchor lies in the item
  } cases[] = {
      {R"({"id": 301, "at": [50, 3]})", R"({"anchor":1,"subpath":0})", 301, 1, {50, 0}},
      // On the closing segment the new anchor comes last.
      {R"({"id": 301, "at": [-2, 30]})", R"({"anchor":4,"subpath":0})", 301, 4, {0, 30}},
      // On an existing anchor: just beside it, never a segment of no length.
      {R"({"id": 301, "at": [0, 0]})", R"({"anchor":1,"subpath":0})", 301, 1, {100 * (3e-8 - 2e-12), 0}},
      {R"({"id": 301, "at": [50, 4.5], "tolerance": 5})", R"({"anchor":1,"subpath":0})", 301, 1, {50, 0}},
      // Scaled by 2: four spread points are two of the item's units.
      {R"({"id": 309, "at": [610, 3.5]})", R"({"anchor":1,"subpath":0})", 309, 1, {5, 0}},
  };
  for (const auto& c : cases) {
    auto s = session_on(edit_document());
    const DocPtr before = s->active_doc()->document;
    ASSERT_EQ(run(*s, "path.addAnchor", c.params), c.result) << c.params;
    const Item& item = item_of(*s, c.id);
    EXPECT_EQ(item.shape, Shape::path) << c.params;
    ASSERT_EQ(item.path.subpaths[0].anchors.size(), 5u) << c.params;
    const Anchor& a = item.path.subpaths[0].anchors[c.anchor];
    EXPECT_TRUE(near_point(a.p, c.at, 1e-9)) << c.params << ": " << a.p.x << ", " << a.p.y;
    EXPECT_EQ(a.kind, AnchorKind::Corner) << c.params;
    sound_and_undoes(*s, before, c.params);
  }
}

TEST(DeleteAnchor, ByAnchorCount) {
  const struct {
    std::string_view params, result;
    std::uint64_t id;
    std::vector<std::size_t> anchors;  // per subpath afterwards; the item gone when empty
    bool closed;
  } cases[] = {
      {R"({"id": 301, "anchor": 2})", R"({"deleted":false})", 301, {3}, true},
      {R"({"id": 303, "anchor": 1})", R"({"deleted":false})", 303, {2}, false},
      {R"({"id": 304, "anchor": 0})", R"({"deleted":true})", 304, {}, false},
  };
  for (const auto& c : cases) {
    auto s = session_on(edit_document());
    s->active_doc()->selection.items = {ItemId{304}, ItemId{301}};
    const DocPtr before = s->active_doc()->document;
    ASSERT_EQ(run(*s, "path.deleteAnchor", c.params), c.result) << c.params;
    if (c.anchors.empty()) {
      EXPECT_EQ(doc_of(*s).item(ItemId{c.id}), nullptr) << c.params;
      EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{ItemId{301}}) << c.params;
    } else {
      const Item& item = item_of(*s, c.id);
      ASSERT_EQ(item.path.subpaths.size(), c.anchors.size()) << c.params;
      EXPECT_EQ(item.path.subpaths[0].anchors.size(), c.anchors[0]) << c.params;
      EXPECT_EQ(item.path.subpaths[0].closed, c.closed) << c.params;
      EXPECT_EQ(item.shape, Shape::path) << c.params;
    }
    sound_and_undoes(*s, before, c.params);
  }
  // A closed triangle loses a corner: an open line of two anchors.
  auto s = session_on(edit_document());
  ASSERT_EQ(run(*s, "path.deleteAnchor", R"({"id": 301, "anchor": 0})"), R"({"deleted":false})");
  ASSERT_EQ(run(*s, "path.deleteAnchor", R"({"id": 301, "anchor": 0})"), R"({"deleted":false})");
  EXPECT_FALSE(item_of(*s, 301).path.subpaths[0].closed);
  EXPECT_EQ(item_of(*s, 301).path.subpaths[0].anchors.size(), 2u);
}

TEST(ConvertAnchor, CornerSmoothAndDraggedHandles) {
  auto s = session_on(edit_document());
  const DocPtr before = s->active_doc()->document;
  // A corner of the square gets handles parallel to the line between its neighbours, a third of the
  // way to each; the same click again takes them back.
  ASSERT_EQ(run(*s, "path.convertAnchor", R"({"id": 301, "anchor": 1})"), R"({"kind":"smooth"})");
  const Anchor smooth = item_of(*s, 301).path.subpaths[0].anchors[1];
  const double third = 100.0 / 3 / std::numbers::sqrt2;
  EXPECT_TRUE(near_point(smooth.in, {100 - third, -third}, 1e-9));
  EXPECT_TRUE(near_point(smooth.out, {100 + third, third}, 1e-9));
  EXPECT_EQ(item_of(*s, 301).shape, Shape::path);
  ASSERT_EQ(run(*s, "path.convertAnchor", R"({"id": 301, "anchor": 1})"), R"({"kind":"corner"})");
  EXPECT_EQ(item_of(*s, 301).path.subpaths[0].anchors[1], Anchor::corner({100, 0}));
  // Dragged out of the last anchor of an open path: the out-handle at the drag, the in-handle mirrored.
  ASSERT_EQ(run(*s, "path.convertAnchor", R"({"id": 303, "anchor": 2, "to": [110, 190], "corner": true})"),
            R"({"kind":"smooth"})");
  EXPECT_EQ(item_of(*s, 303).path.subpaths[0].anchors[2], (Anchor{{100, 200}, {90, 210}, {110, 190}, AnchorKind::Smooth}));
  // The first anchor of an open path takes its direction from the second, both handles a third long.
  ASSERT_EQ(run(*s, "path.convertAnchor", R"({"id": 303, "anchor": 0, "corner": false})"), R"({"kind":"smooth"})");
  EXPECT_EQ(item_of(*s, 303).path.subpaths[0].anchors[0],
            (Anchor{{0, 200}, {-50.0 / 3, 200}, {50.0 / 3, 200}, AnchorKind::Smooth}));
  ASSERT_EQ(run(*s, "path.convertAnchor", R"({"id": 303, "anchor": 0, "corner": true})"), R"({"kind":"corner"})");
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(run(*s, "edit.undo").substr(0, 9), R"({"undone")");
  EXPECT_EQ(s->active_doc()->document, before);

  // A lone anchor has no neighbours: it stays as it was and reports its kind.
  Document doc = edit_document();
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(shape(310, Shape::path, open_path({{5, 5}}))));
  auto lone = session_on(std::move(doc));
  EXPECT_EQ(run(*lone, "path.convertAnchor", R"({"id": 310, "anchor": 0, "corner": false})"), R"({"kind":"corner"})");
  EXPECT_EQ(item_of(*lone, 310).path.subpaths[0].anchors[0], Anchor::corner({5, 5}));
}

TEST(EraseAndSmooth, StretchesOfTheDrag) {
  const struct {
    std::string_view name, params, result;
    std::uint64_t id;
    std::vector<std::size_t> anchors;  // per subpath afterwards
  } cases[] = {
      // The middle of an open two-segment path: two pieces.
      {"path.erase", R"({"id": 303, "points": [[40, 202], [60, 198]]})", R"({"subpaths":2})", 303, {2, 2}},
      // Run the other way, the same stretch goes.
      {"path.erase", R"({"id": 303, "points": [[60, 198], [40, 202]]})", R"({"subpaths":2})", 303, {2, 2}},
      // Along the top of the square: one open piece from the stretch's end round to its start.
      {"path.erase", R"({"id": 301, "points": [[20, 1], [50, -1], [80, 0]]})", R"({"subpaths":1})", 301, {6}},
      // 4.5 points off with a tolerance of 5 (an integer works as well).
      {"path.erase", R"({"id": 301, "points": [[20, 4.5], [80, 4.5]], "tolerance": 5})", R"({"subpaths":1})", 301, {6}},
      {"path.smooth", R"({"id": 303, "points": [[10, 200], [90, 200]], "tolerance": 3})", R"({"subpaths":1})", 303, {}},
  };
  for (const auto& c : cases) {
    auto s = session_on(edit_document());
    const DocPtr before = s->active_doc()->document;
    ASSERT_EQ(run(*s, c.name, c.params), c.result) << c.params;
    const Item& item = item_of(*s, c.id);
    EXPECT_EQ(item.shape, Shape::path) << c.params;
    if (!c.anchors.empty()) {
      ASSERT_EQ(item.path.subpaths.size(), c.anchors.size()) << c.params;
      for (std::size_t k = 0; k < c.anchors.size(); ++k) {
        EXPECT_EQ(item.path.subpaths[k].anchors.size(), c.anchors[k]) << c.params << " subpath " << k;
        EXPECT_FALSE(item.path.subpaths[k].closed) << c.params;
      }
    }
    sound_and_undoes(*s, before, c.params);
  }
  // The erased square's piece ends where the stretch did.
  auto s = session_on(edit_document());
  ASSERT_EQ(run(*s, "path.erase", R"({"id": 301, "points": [[20, 1], [80, 0]]})"), R"({"subpaths":1})");
  const std::vector<Anchor>& rest = item_of(*s, 301).path.subpaths[0].anchors;
  EXPECT_TRUE(near_point(rest.front().p, {80, 0}, 1e-6));
  EXPECT_TRUE(near_point(rest.back().p, {20, 0}, 1e-6));

  // A drag along the whole open line and past both ends leaves nothing: the item goes.
  s->active_doc()->selection.items = {ItemId{303}};
  const DocPtr before = s->active_doc()->document;
  ASSERT_EQ(run(*s, "path.erase", R"({"id": 303, "points": [[-3, 200], [50, 200], [103, 200]]})"), R"({"deleted":true})");
  EXPECT_EQ(doc_of(*s).item(ItemId{303}), nullptr);
  EXPECT_TRUE(s->active_doc()->selection.items.empty());
  sound_and_undoes(*s, before, "whole line");

  // Two subpaths touched three times each: the later one is erased.
  Document doc = edit_document();
  PathData two = shapes::rectangle({0, 0, 100, 100});
  two.subpaths.push_back(shapes::rectangle({200, 0, 300, 100}).subpaths[0]);
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(shape(310, Shape::path, two)));
  auto both = session_on(std::move(doc));
  ASSERT_EQ(run(*both, "path.erase", R"({"id": 310, "points": [[20, 0], [50, 0], [80, 0], [220, 0], [250, 0], [280, 0]]})"),
            R"({"subpaths":2})");
  EXPECT_TRUE(item_of(*both, 310).path.subpaths[0].closed);
  EXPECT_FALSE(item_of(*both, 310).path.subpaths[1].closed);
  EXPECT_EQ(item_of(*both, 310).path.subpaths[1].anchors.front().p.x, 280);
}

TEST(Pathfinder, OperationsOnTwoSquares) {
  // 301 (back) and 302 (front) overlap in a 50 × 50 square.
  const struct {
    std::string_view params;
    std::uint64_t keeper, gone;
    double area;
    std::size_t subpaths;
    std::size_t anchors;  // of the first subpath
  } cases[] = {
      {R"({"ids": [302, 301]})", 301, 302, 17500, 1, 8},
      {R"({"op": 3, "ids": [301, 302]})", 301, 302, 17500, 1, 8},  // an op that is no string unites
      {R"({"op": "subtract", "ids": [301, 302]})", 301, 302, 7500, 1, 6},
      {R"({"op": "intersect", "ids": [301, 302]})", 301, 302, 2500, 1, 4},
      {R"({"op": "exclude", "ids": [301, 302]})", 301, 302, 15000, 2, 6},
      {R"({"op": "minusBack", "ids": [301, 302]})", 302, 301, 7500, 1, 6},
  };
  for (const auto& c : cases) {
    Document doc = edit_document();
    doc.item_mut(ItemId{301})->corners.corners[0] = Corner{CornerShape::rounded, 10};
    doc.item_mut(ItemId{302})->stroke.weight = 7;
    auto s = session_on(std::move(doc));
    const DocPtr before = s->active_doc()->document;
    ASSERT_EQ(run(*s, "object.pathfinder", c.params), R"({"id":)" + std::to_string(c.keeper) + "}") << c.params;
    EXPECT_EQ(doc_of(*s).item(ItemId{c.gone}), nullptr) << c.params;
    const Item& kept = item_of(*s, c.keeper);
    EXPECT_EQ(kept.shape, Shape::path) << c.params;
    EXPECT_TRUE(kept.corners.is_none()) << c.params;
    EXPECT_EQ(kept.stroke.weight, c.keeper == 302 ? 7 : 1) << c.params;  // the keeper keeps its look
    EXPECT_NEAR(std::abs(area_of(kept.path)), c.area, 1) << c.params;
    ASSERT_EQ(kept.path.subpaths.size(), c.subpaths) << c.params;
    EXPECT_EQ(kept.path.subpaths[0].anchors.size(), c.anchors) << c.params;
    for (const SubPath& sub : kept.path.subpaths) {
      EXPECT_TRUE(sub.closed) << c.params;
      EXPECT_GT(area_of(sub), 0) << c.params;  // none of these results has a hole
    }
    EXPECT_EQ(s->active_doc()->selection, (Selection{{ItemId{c.keeper}}, false, {}, {}, {}, {}, {}})) << c.params;
    sound_and_undoes(*s, before, c.params);
  }
}

// Without lib2geom's plugin the command fails naming the plugin and where it was looked for, and the
// document stays as it was: no polygon stand-in, no "nothing is left". In a child process of its own:
// the plugin, once opened, stays open.
TEST(Pathfinder, MissingPluginFailsAndChangesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        shared_library::detail::set_plugin_dir("/nonexistent/qv-plugins");
        auto s = session_on(edit_document());
        const DocPtr before = s->active_doc()->document;
        const std::string said = run(*s, "object.pathfinder", R"({"ids": [301, 302]})");
        const bool named = said.find("/nonexistent/qv-plugins/libqv_geom2_door.so") != std::string::npos;
        std::exit(named && s->active_doc()->document == before ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "libqv_geom2_door\\.so could not be loaded");
}

TEST(Pathfinder, KeeperTransformsAndHoles) {
  // A square with a hole punched out of it: the hole runs the other way. The keeper is moved and
  // scaled: the result is in its own units and its `xf` stays.
  Document doc = edit_document();
  const Affine xf = Affine::translate(200, 400) * Affine::scale(2, 2);
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(shape(310, Shape::rectangle, shapes::rectangle({0, 0, 50, 50}), xf)));
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(shape(311, Shape::oval, shapes::ellipse({240, 440, 260, 460}))));
  auto s = session_on(std::move(doc));
  const DocPtr before = s->active_doc()->document;
  ASSERT_EQ(run(*s, "object.pathfinder", R"({"op": "subtract", "ids": [311, 310]})"), R"({"id":310})");
  const Item& kept = item_of(*s, 310);
  EXPECT_EQ(kept.xf, xf);
  ASSERT_EQ(kept.path.subpaths.size(), 2u);
  std::vector<double> areas{area_of(kept.path.subpaths[0]), area_of(kept.path.subpaths[1])};
  std::sort(areas.begin(), areas.end());
  EXPECT_NEAR(areas[0], -std::numbers::pi * 25, 0.5);
  EXPECT_NEAR(areas[1], 2500, 0.5);
  EXPECT_TRUE(test::creation::box_is(kept.path.bounds().value_or(Rect{}), {0, 0, 50, 50}, 0.02));
  sound_and_undoes(*s, before, "hole");

  // Three circles excluded: what one or all three cover stays, what two cover goes.
  Document three = edit_document();
  for (const auto& [id, x, y] : {std::tuple{320, 0.0, 0.0}, {321, 60.0, 0.0}, {322, 30.0, 52.0}}) {
    three.spread_mut(SpreadRef::doc(0))->items.push_back(share(shape(id, Shape::oval, shapes::ellipse({x, y + 500, x + 100, y + 600}))));
  }
  auto e = session_on(std::move(three));
  ASSERT_EQ(run(*e, "object.pathfinder", R"({"op": "exclude", "ids": [320, 321, 322]})"), R"({"id":320})");
  const PathData& ex = item_of(*e, 320).path;
  EXPECT_TRUE(sound_and_saves(doc_of(*e)));
  const auto inside = [&](Point q) { return hit::winding(ex.to_bezpath(), q) != 0; };
  EXPECT_TRUE(inside({10, 550}));     // one circle
  EXPECT_FALSE(inside({80, 520}));    // the first two
  EXPECT_TRUE(inside({80, 570}));     // all three
  EXPECT_TRUE(inside({80, 640}));     // the third alone
  EXPECT_FALSE(inside({200, 550}));   // none
}

TEST(CompoundPaths, HolesByNesting) {
  // Three nested squares and, overlapping none of their first points, a fourth beside the outer
  // one; all drawn clockwise, listed front to back in the targets.
  Document doc = edit_document();
  Spread& spread = *doc.spread_mut(SpreadRef::doc(0));
  Item outer = shape(320, Shape::rectangle, shapes::rectangle({0, 500, 300, 800}));
  outer.corners.corners[0] = Corner{CornerShape::rounded, 10};
  spread.items.push_back(share(std::move(outer)));
  spread.items.push_back(share(shape(321, Shape::rectangle, shapes::rectangle({0, 0, 200, 200}), Affine::translate(50, 550))));
  spread.items.push_back(share(shape(322, Shape::rectangle, shapes::rectangle({100, 600, 200, 700}))));
  spread.items.push_back(share(shape(323, Shape::rectangle, shapes::rectangle({250, 450, 350, 550}))));
  auto s = session_on(std::move(doc));
  const DocPtr before = s->active_doc()->document;
  ASSERT_EQ(run(*s, "object.makeCompoundPath", R"({"ids": [323, 322, 321, 320, 20]})"), R"({"id":320})");
  for (const std::uint64_t gone : {321, 322, 323}) EXPECT_EQ(doc_of(*s).item(ItemId{gone}), nullptr) << gone;
  EXPECT_NE(doc_of(*s).item(ItemId{20}), nullptr);  // a group is neither merged nor deleted
  const PathData& path = item_of(*s, 320).path;
  ASSERT_EQ(path.subpaths.size(), 4u);
  EXPECT_NEAR(area_of(path.subpaths[0]), 90000, 1e-6);   // outer
  EXPECT_NEAR(area_of(path.subpaths[1]), -40000, 1e-6);  // hole
  EXPECT_NEAR(area_of(path.subpaths[2]), 10000, 1e-6);   // island in the hole
  EXPECT_NEAR(area_of(path.subpaths[3]), 10000, 1e-6);   // its first point outside the others
  EXPECT_TRUE(near_point(path.subpaths[1].anchors.front().p, {50, 750}));  // mapped into the keeper
  EXPECT_EQ(item_of(*s, 320).shape, Shape::path);
  EXPECT_FALSE(item_of(*s, 320).corners.is_none());  // unlike the pathfinder's keeper
  EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{ItemId{320}});
  sound_and_undoes(*s, before, "make");

  // Released again: each subpath its own item, directly above the released one in subpath order.
  ASSERT_EQ(run(*s, "object.makeCompoundPath", R"({"ids": [320, 321, 322]})"), R"({"id":320})");
  const std::vector<std::uint64_t> order = top_level_ids(*s);
  const std::size_t at = std::find(order.begin(), order.end(), 320) - order.begin();
  const DocPtr made = s->active_doc()->document;
  ASSERT_EQ(run(*s, "object.releaseCompoundPath", R"({"ids": [301, 320, 301, 999]})"), R"({"ids":[301,320,1001,1002]})");
  const std::vector<std::uint64_t> after = top_level_ids(*s);
  ASSERT_GE(after.size(), at + 3);
  EXPECT_EQ((std::vector<std::uint64_t>{after[at], after[at + 1], after[at + 2]}), (std::vector<std::uint64_t>{320, 1001, 1002}));
  EXPECT_EQ(item_of(*s, 1001).path.subpaths.size(), 1u);
  EXPECT_NEAR(area_of(item_of(*s, 1001).path), -40000, 1e-6);  // no direction changes on release
  EXPECT_EQ(item_of(*s, 1001).shape, Shape::path);
  EXPECT_EQ(s->active_doc()->selection.items, (std::vector<ItemId>{ItemId{301}, ItemId{320}, ItemId{1001}, ItemId{1002}}));
  sound_and_undoes(*s, made, "release");

  // A text frame released keeps its text with the first subpath; the copy is empty.
  Document text = edit_document();
  text.item_mut(ItemId{10})->path.subpaths.push_back(shapes::rectangle({0, 0, 10, 10}).subpaths[0]);
  auto t = session_on(std::move(text));
  ASSERT_EQ(run(*t, "object.releaseCompoundPath", R"({"ids": [10]})"), R"({"ids":[10,1001]})");
  EXPECT_NE(item_of(*t, 10).content.text(), nullptr);
  EXPECT_EQ(item_of(*t, 1001).content.kind(), Content::Kind::unassigned);
  EXPECT_TRUE(sound_and_saves(doc_of(*t)));
}

TEST(SplitPath, ClosedOpensOpenBecomesTwo) {
  const struct {
    std::string_view params, result;
    std::uint64_t id;
    std::vector<std::size_t> anchors;  // of the cut item's subpath, then of the new item's
    Point first;                       // the cut item's first anchor
    Shape shape;                       // the cut item's
  } cases[] = {
      // The middle of the square's top edge: one open path starting and ending at the cut.
      {R"({"id": 301, "at": [50, -3]})", R"({"ids":[301]})", 301, {6}, {50, 0}, Shape::path},
      // On an anchor: nothing inserted; the path opens there.
      {R"({"id": 301, "at": [100.01, 0]})", R"({"ids":[301]})", 301, {5}, {100, 0}, Shape::path},
      {R"({"id": 303, "at": [50, 205]})", R"({"ids":[303,1001]})", 303, {2, 2}, {0, 200}, Shape::path},
      {R"({"id": 304, "at": [50, 300]})", R"({"ids":[304,1001]})", 304, {2, 2}, {0, 300}, Shape::graphicLine},
  };
  for (const auto& c : cases) {
    Document doc = edit_document();
    doc.item_mut(ItemId{303})->stroke.weight = 3;
    auto s = session_on(std::move(doc));
    const DocPtr before = s->active_doc()->document;
    ASSERT_EQ(run(*s, "path.split", c.params), c.result) << c.params;
    const Item& cut = item_of(*s, c.id);
    ASSERT_EQ(cut.path.subpaths.size(), 1u);
    const SubPath& sub = cut.path.subpaths[0];
    EXPECT_FALSE(sub.closed) << c.params;
    EXPECT_EQ(sub.anchors.size(), c.anchors[0]) << c.params;
    EXPECT_TRUE(near_point(sub.anchors.front().p, c.first, 1e-9)) << c.params;
    EXPECT_EQ(cut.shape, c.shape) << c.params;
    if (c.anchors.size() == 2) {
      const Item& second = item_of(*s, 1001);
      EXPECT_EQ(top_level_ids(*s).back(), 1001u) << c.params;  // in front of everything
      EXPECT_EQ(second.shape, Shape::path) << c.params;
      EXPECT_EQ(second.stroke, cut.stroke) << c.params;
      ASSERT_EQ(second.path.subpaths.size(), 1u);
      EXPECT_EQ(second.path.subpaths[0].anchors.size(), c.anchors[1]) << c.params;
      EXPECT_EQ(second.path.subpaths[0].anchors.front().p, sub.anchors.back().p) << c.params;
    } else {
      EXPECT_EQ(sub.anchors.front().p, sub.anchors.back().p) << c.params;
    }
    std::vector<ItemId> selected{ItemId{c.id}};
    if (c.anchors.size() == 2) selected.push_back(ItemId{1001});
    EXPECT_EQ(s->active_doc()->selection.items, selected) << c.params;
    sound_and_undoes(*s, before, c.params);
  }
}

// Pieces of a path inside nested, moved groups stay in the member's group, directly above it, and
// where they were drawn: their boxes on the page are the boxes those parts had before.
TEST(PathEdits, PiecesOfAGroupMemberKeepTheirPlace) {
  const auto group_doc = [] {
    Document doc = edit_document();
    PathData two = shapes::rectangle({0, 0, 100, 100});
    two.subpaths.push_back(shapes::rectangle({200, 0, 250, 50}).subpaths[0]);
    Item inner = compose::test::group_of(331, {shape(332, Shape::path, std::move(two), Affine::translate(5, 7)),
                                               shape(333, Shape::path, open_path({{0, 200}, {50, 200}, {100, 200}})),
                                               shape(334, Shape::rectangle, shapes::rectangle({0, 0, 10, 10}))},
                                          Affine::translate(0, 40));
    doc.spread_mut(SpreadRef::doc(0))->items.push_back(
        share(compose::test::group_of(330, {std::move(inner)}, Affine::translate(300, 20) * Affine::rotate(0.5))));
    return doc;
  };
  const auto members = [](const Session& s) {
    std::vector<std::uint64_t> ids;
    const Item* inner = doc_of(s).item(ItemId{331});
    if (inner && inner->content.group())
      for (const Shared<Item>& m : inner->content.group()->items) ids.push_back(m->id.value);
    return ids;
  };
  const struct {
    std::string_view name, params, result;
    std::uint64_t source;
    std::vector<std::uint64_t> members;  // of the inner group afterwards, back to front
  } cases[] = {
      {"object.releaseCompoundPath", R"({"ids": [332]})", R"({"ids":[332,1001]})", 332, {332, 1001, 333, 334}},
      {"path.split", R"({"id": 333, "at": [228.817, 254.591]})", R"({"ids":[333,1001]})", 333, {332, 333, 1001, 334}},
  };
  for (const auto& c : cases) {
    Document doc = group_doc();
    // The page boxes the two parts are drawn in before the command.
    const ItemLocation at = *doc.find(ItemId{c.source});
    const Item& source = *doc.item_at(at);
    PathData first = source.path, second = source.path;
    if (c.name == "path.split") {
      first = open_path({{0, 200}, {50, 200}});
      second = open_path({{50, 200}, {100, 200}});
    } else {
      first.subpaths.resize(1);
      second.subpaths.erase(second.subpaths.begin());
    }
    const Affine to_page = doc.parent_xf(at) * source.xf;
    const std::optional<Rect> want_first = first.transformed(to_page).bounds();
    const std::optional<Rect> want_second = second.transformed(to_page).bounds();
    ASSERT_TRUE(want_first && want_second) << c.name;
    auto s = session_on(std::move(doc));
    const DocPtr before = s->active_doc()->document;
    ASSERT_EQ(run(*s, c.name, c.params), c.result) << c.name;
    EXPECT_EQ(members(*s), c.members) << c.name;
    EXPECT_TRUE(test::creation::box_is(test::creation::page_box(doc_of(*s), c.source), *want_first, 1e-6)) << c.name;
    EXPECT_TRUE(test::creation::box_is(test::creation::page_box(doc_of(*s), 1001), *want_second, 1e-6)) << c.name;
    sound_and_undoes(*s, before, c.name);
  }
}

// Seeded random runs of the nine commands at random points and on random targets: after every step
// the document is sound, a refused command changes nothing, and undoing every step that changed the
// document gives back the one it started from.
TEST(PathEdits, RandomSequencesStaySoundAndUndo) {
  const std::uint64_t ids[] = {10, 20, 22, 40, 301, 302, 303, 304, 305, 306, 307, 308, 309, 999};
  const char* names[] = {"path.addAnchor", "path.deleteAnchor", "path.convertAnchor", "path.erase", "path.smooth",
                         "object.pathfinder", "object.makeCompoundPath", "object.releaseCompoundPath", "path.split"};
  const char* ops[] = {"add", "subtract", "intersect", "exclude", "minusBack"};
  std::size_t changed = 0;  // steps that changed a document, over all seeds
  DocPtr start;
  const auto session = [&](std::uint32_t) {
    auto s = session_on(edit_document());
    start = s->active_doc()->document;
    return s;
  };
  const auto step = [&](Session&, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const auto coord = [&] { return std::to_string(static_cast<int>(rng() % 480) - 20); };
    const auto point = [&] { return "[" + coord() + ", " + coord() + "]"; };
    const std::string name = names[pick(std::size(names))];
    const std::string id = std::to_string(ids[pick(std::size(ids))]);
    const std::string other = std::to_string(ids[pick(std::size(ids))]);
    std::string params;
    if (name == "object.pathfinder") {
      params = R"({"op": ")" + std::string(ops[pick(5)]) + R"(", "ids": [)" + id + ", " + other + "]}";
    } else if (name == "object.makeCompoundPath" || name == "object.releaseCompoundPath") {
      params = R"({"ids": [)" + id + ", " + other + "]}";
    } else if (name == "path.erase" || name == "path.smooth") {
      params = R"({"id": )" + id + R"(, "points": [)" + point() + ", " + point() + ", " + point() +
               R"(], "tolerance": 60})";
    } else if (name == "path.deleteAnchor" || name == "path.convertAnchor") {
      params = R"({"id": )" + id + R"(, "subpath": )" + std::to_string(pick(2)) + R"(, "anchor": )" +
               std::to_string(pick(6)) + (pick(2) ? R"(, "to": )" + point() : std::string()) + "}";
    } else {
      params = R"({"id": )" + id + R"(, "at": )" + point() + R"(, "tolerance": 200})";
    }
    return test::RandomCommand{name, test::js(params)};
  };
  // The document saves; undoing every step through the command gives back the one the run started from.
  const auto undo_all = [&](Session& s, const std::string& where) {
    EXPECT_TRUE(sound_and_saves(doc_of(s))) << where;
    const std::size_t steps = s.active_doc()->history.undo.size();
    changed += steps;
    for (std::size_t i = 0; i < steps; ++i) ASSERT_EQ(run(s, "edit.undo").substr(0, 9), R"({"undone")") << where;
    EXPECT_EQ(s.active_doc()->document, start) << where;
  };
  test::random_command_runs({.seeds = 12, .steps = 25}, session, step, {}, undo_all);
  EXPECT_GE(changed, 60u);  // the runs do more than fail
}

}  // namespace
}  // namespace qv
