// Building paths point by point: "path.create", "path.appendAnchor", "path.setAnchor",
// "path.reverse", "path.close" and "path.moveAnchors", with spread points mapped into items (cairo's
// matrices as the oracle) and transforms that have no inverse refused.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/object/creation.hpp"
#include "creation_fixture.hpp"
#include "random_run.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

using test::js;
using test::creation::doc_of;
using test::creation::item_of;
using test::creation::near_point;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;

const std::vector<Anchor>& paths_anchors(const Session& s, std::uint64_t id, std::size_t sub = 0) {
  return item_of(s, id).path.subpaths.at(sub).anchors;
}

// The text commands' document with item 22 moved by (100, 50) inside group 21 scaled by 2 (group 20
// not moved) and its outline left open, and item 300: an open three-anchor path A(in a1, out b1), B, C(in a3, out b3).
Document paths_document() {
  Document doc = test::text_document();
  doc.item_mut(ItemId{20})->xf = {};
  doc.item_mut(ItemId{21})->xf = Affine::scale(2, 2);
  doc.item_mut(ItemId{22})->xf = Affine::translate(100, 50);
  doc.item_mut(ItemId{22})->path.subpaths[0].closed = false;
  SubPath sub;
  sub.anchors = {Anchor{{0, 0}, {-1, 0}, {1, 1}, AnchorKind::Corner}, Anchor::corner({50, 0}),
                 Anchor{{100, 0}, {99, -1}, {101, 0}, AnchorKind::Corner}};
  PathData path;
  path.subpaths.push_back(sub);
  Item item(ItemId{300}, LayerId{1}, Shape::path, std::move(path));
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(std::move(item)));
  return doc;
}

TEST(PathCreate, KindsByCountAndAnchorsSkipped) {
  const struct {
    std::string_view params;
    Shape shape;
    std::size_t anchors;
  } cases[] = {
      {R"({"anchors": [{"p": [0, 0]}, {"p": [10, 0]}]})", Shape::graphicLine, 2},
      {R"({"anchors": [{"p": [0, 0]}, {"p": [10, 0]}], "closed": true})", Shape::path, 2},
      {R"({"anchors": [{"p": [0, 0]}, {"p": [10, 0]}], "closed": "yes"})", Shape::graphicLine, 2},
      {R"({"anchors": [{"p": [0, 0]}, {"p": [10, 0]}, {"p": [10, 10]}]})", Shape::path, 3},
      {R"({"anchors": [{"p": [0, 0]}, {"p": [10, 0]}, {"p": [10, 10]}], "closed": true})", Shape::path, 3},
      {R"({"anchors": [{"p": [0, 0]}, {"in": [1, 1]}, {"p": [10, 10, 99]}, 7]})", Shape::graphicLine, 2},
  };
  for (const auto& c : cases) {
    auto s = session_on();
    ASSERT_EQ(run(*s, "path.create", c.params), R"({"id":1001})") << c.params;
    const Item& item = item_of(*s, 1001);
    EXPECT_EQ(item.shape, c.shape) << c.params;
    EXPECT_EQ(item.path.subpaths[0].anchors.size(), c.anchors) << c.params;
    EXPECT_EQ(item.stroke, Stroke());
    EXPECT_EQ(item.xf, Affine{});
    EXPECT_EQ(s->active_doc()->selection, (Selection{{ItemId{1001}}, false, {}, {}, {}, {}, {}}));
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.params;
  }
  auto s = session_on();
  ASSERT_EQ(run(*s, "path.create", R"({"anchors": [{"p": [0, 0]}, {"p": [10, 0], "out": [12, 0]}, {"p": [5, 5], "in": [5, 5]}]})"),
            R"({"id":1001})");
  const auto& a = paths_anchors(*s, 1001);
  EXPECT_EQ(a[0], Anchor::corner({0, 0}));
  EXPECT_EQ(a[1], (Anchor{{10, 0}, {10, 0}, {12, 0}, AnchorKind::Smooth}));
  EXPECT_EQ(a[2].kind, AnchorKind::Corner);
}

TEST(PathCommands, Errors) {
  Document doc = paths_document();
  doc.item_mut(ItemId{41})->locked = true;
  doc.item_mut(ItemId{300})->path.subpaths.push_back(SubPath{{}, false});
  PathData closed = shapes::rectangle({0, 0, 10, 10});
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(Item(ItemId{301}, LayerId{1}, Shape::rectangle, closed)));
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(Item(ItemId{302}, LayerId{1}, Shape::path, PathData{})));
  auto s = session_on(std::move(doc));
  const DocPtr before = s->active_doc()->document;
  const struct {
    std::string_view name, params, error;
  } cases[] = {
      {"path.create", R"({"anchors": [{"p": [0, 0]}]})", "invalid parameters for `path.create`: a path needs at least two anchors"},
      {"path.create", R"({"anchors": {"p": [0, 0]}})", "invalid parameters for `path.create`: a path needs at least two anchors"},
      {"path.create", R"({"anchors": [{"p": [0, 0]}, {"p": [1, 1]}], "spread": 3})", "no spread Doc(3)"},
      {"path.appendAnchor", R"({"anchor": {"p": [0, 0]}})", "invalid parameters for `path.appendAnchor`: missing id"},
      {"path.appendAnchor", R"({"id": -1, "anchor": {"p": [0, 0]}})", "invalid parameters for `path.appendAnchor`: missing id"},
      {"path.appendAnchor", R"({"id": 300, "anchor": {"in": [0, 0]}})", "invalid parameters for `path.appendAnchor`: missing anchor"},
      {"path.appendAnchor", R"({"id": 999, "anchor": {"p": [0, 0]}})", "no such item i999"},
      {"path.appendAnchor", R"({"id": 300, "anchor": {"p": [0, 0]}, "subpath": 2})", "invalid parameters for `path.appendAnchor`: no such subpath"},
      {"path.appendAnchor", R"({"id": 302, "anchor": {"p": [0, 0]}})", "invalid parameters for `path.appendAnchor`: empty path"},
      {"path.appendAnchor", R"({"id": 301, "anchor": {"p": [0, 0]}})", "invalid parameters for `path.appendAnchor`: the subpath is closed"},
      {"path.close", R"({"subpath": 0})", "invalid parameters for `path.close`: missing id"},
      {"path.close", R"({"id": 300, "subpath": 2})", "invalid parameters for `path.close`: no such subpath"},
      {"path.close", R"({"id": 999})", "no such item i999"},
      {"path.setAnchor", R"({"id": 300, "anchor": 0})", "invalid parameters for `path.setAnchor`: give p, in or out"},
      {"path.setAnchor", R"({"id": 300, "anchor": 0, "p": [1, 2, 3], "in": "x"})", "invalid parameters for `path.setAnchor`: give p, in or out"},
      {"path.setAnchor", R"({"anchor": 0, "p": [1, 2]})", "invalid parameters for `path.setAnchor`: missing id"},
      {"path.setAnchor", R"({"id": 999, "anchor": 0, "p": [1, 2]})", "no such item i999"},
      {"path.setAnchor", R"({"id": 41, "anchor": 0, "p": [1, 2]})", "invalid parameters for `path.setAnchor`: the path is locked"},
      {"path.setAnchor", R"({"id": 300, "subpath": 5, "anchor": 0, "p": [1, 2]})", "invalid parameters for `path.setAnchor`: no such subpath"},
      {"path.setAnchor", R"({"id": 302, "anchor": 0, "p": [1, 2]})", "invalid parameters for `path.setAnchor`: no such subpath"},
      {"path.setAnchor", R"({"id": 300, "anchor": "last", "p": [1, 2]})", "invalid parameters for `path.setAnchor`: no such anchor"},
      {"path.setAnchor", R"({"id": 300, "subpath": 0, "anchor": "middle", "p": [1, 2]})",
       "invalid parameters for `path.setAnchor`: anchor: an index, \"first\" or \"last\""},
      {"path.setAnchor", R"({"id": 300, "subpath": 0, "anchor": 3, "p": [1, 2]})", "invalid parameters for `path.setAnchor`: no such anchor"},
      {"path.moveAnchors", R"({"anchors": []})", "invalid parameters for `path.moveAnchors`: missing id"},
      {"path.moveAnchors", R"({"id": 999})", "no such item i999"},
      {"path.reverse", R"({"ids": [300, 10], "subpath": 2})", "invalid parameters for `path.reverse`: no such subpath"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(*s, c.name, c.params), c.error) << c.params;
    EXPECT_EQ(s->active_doc()->document, before) << c.params;
  }
}

// Arguments no JSON text carries (NaN), numbers at the edge of the range and values as deep as the
// reader takes, given to the creation and path commands: each is refused with its command's own
// words, or, where the value counts as not given, the command runs with nothing not finite stored.
TEST(CreationCommands, NaNHugeAndDeepArguments) {
  const double nan = std::nan("");
  const std::string deep = std::string(125, '[') + std::string(125, ']');  // in {"key": ...}: 126 levels
  const auto with = [](std::string_view text, std::string_view key, json::Value v) {
    json::Value params = js(text);
    params.if_object()->insert_or_assign(std::string(key), std::move(v));
    return params;
  };
  const auto point = [](double x, double y) { return json::Value(json::Array{json::Value(x), json::Value(y)}); };
  const struct {
    std::string_view name;
    json::Value params;
    std::string_view error;  // empty: runs
  } cases[] = {
      {"frame.create", with("{}", "rect", json::Value(json::Array{json::Value(0), json::Value(0), json::Value(nan), json::Value(10)})),
       "invalid parameters for `frame.create`: missing rect"},
      {"frame.create", js(R"({"rect": )" + deep + "}"), "invalid parameters for `frame.create`: missing rect"},
      {"frame.create", with(R"({"rect": [0, 0, 10, 10], "shape": "polygon"})", "sides", json::Value(nan)), ""},
      {"frame.create", js(R"({"rect": [0, 0, 10, 10], "shape": "polygon", "sides": 1e308, "starInset": -1e308})"), ""},
      {"frame.create", js(R"({"rect": [0, 0, 10, 10], "content": )" + deep + "}"), ""},
      {"line.create", with(R"({"b": [1, 1]})", "a", point(nan, 0)), "invalid parameters for `line.create`: missing a"},
      {"line.create", js(R"({"a": [0, 0], "b": )" + deep + "}"), "invalid parameters for `line.create`: missing b"},
      {"frame.grid", with(R"({"rect": [0, 0, 100, 100], "cols": 2})", "gutter", json::Value(nan)), ""},
      {"frame.grid", js(R"({"rect": [0, 0, 100, 100], "cols": )" + deep + "}"), ""},
      {"tool.polygonSettings", with("{}", "sides", json::Value(nan)), ""},
      {"path.create",
       with("{}", "anchors", json::Value(json::Array{js(R"({"p": [0, 0]})"), with("{}", "p", point(0, nan))})),
       "invalid parameters for `path.create`: a path needs at least two anchors"},
      {"path.create", js(R"({"anchors": )" + deep + "}"), "invalid parameters for `path.create`: a path needs at least two anchors"},
      {"path.appendAnchor", with(R"({"id": 300})", "anchor", with("{}", "p", point(nan, 1))),
       "invalid parameters for `path.appendAnchor`: missing anchor"},
      {"path.appendAnchor", js(R"({"id": 300, "anchor": {"p": )" + deep + "}}"), "invalid parameters for `path.appendAnchor`: missing anchor"},
      {"path.setAnchor", with(R"({"id": 300, "anchor": 0})", "p", point(1, nan)), "invalid parameters for `path.setAnchor`: give p, in or out"},
      {"path.setAnchor", js(R"({"id": 300, "anchor": )" + deep + R"(, "p": [1, 2]})"),
       "invalid parameters for `path.setAnchor`: anchor: an index, \"first\" or \"last\""},
      {"path.moveAnchors", with(R"({"id": 300, "anchors": [[0, 0]], "dy": 0})", "dx", json::Value(nan)), ""},
      {"path.moveAnchors", js(R"({"id": 300, "anchors": )" + deep + R"(, "dx": 1, "dy": 1})"), ""},
      {"path.close", js(R"({"id": 300, "subpath": )" + deep + "}"), ""},
      {"transform.clear", js(R"({"ids": )" + deep + "}"), "command `transform.clear` is not available right now: nothing selected"},
  };
  for (const auto& c : cases) {
    auto s = session_on(paths_document());
    const DocPtr before = s->active_doc()->document;
    const EngineResult<json::Value> r = s->execute(c.name, c.params);
    const std::string shown = std::string(c.name) + " " + json::to_compact(c.params).value().substr(0, 80);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << shown;
      EXPECT_EQ(r.error().message(), c.error) << shown;
      EXPECT_EQ(s->active_doc()->document, before) << shown;
      continue;
    }
    EXPECT_TRUE(r) << shown << ": " << (r ? "" : r.error().message());
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << shown;
    for (const auto& top : doc_of(*s).spreads[0]->items)
      top->walk([&](const Item& it) {
        EXPECT_TRUE(cmd::object::all_finite(it.xf) && cmd::object::all_finite(it.path)) << shown << " i" << it.id.value;
      });
  }
}

// The inner mapping against cairo: the groups' transforms and the item's, composed and inverted.
TEST(PathAppend, MapsSpreadPointsThroughGroupsAndTheTransform) {
  auto s = session_on(paths_document());
  ASSERT_EQ(run(*s, "path.appendAnchor", R"({"id": 22, "anchor": {"p": [400, 300], "out": [410, 300]}})"), "null");
  const Anchor& stored = paths_anchors(*s, 22).back();
  EXPECT_TRUE(near_point(stored.p, {100, 100}));
  EXPECT_TRUE(near_point(stored.out, {105, 100}));
  EXPECT_EQ(stored.kind, AnchorKind::Smooth);
  EXPECT_EQ(item_of(*s, 22).xf, Affine::translate(100, 50));
  EXPECT_EQ(item_of(*s, 22).shape, Shape::rectangle);

  const Affine turned = Affine::translate(7, -3) * Affine::rotate(0.3) * Affine::scale(1.5, 0.25);
  Document doc = paths_document();
  doc.item_mut(ItemId{21})->xf = turned;
  const std::optional<Affine> inner = cmd::anchors::to_inner(doc, ItemId{22});
  ASSERT_TRUE(inner.has_value());
  cairo_matrix_t group, own, composed;
  cairo_matrix_init(&group, turned.a, turned.b, turned.c, turned.d, turned.e, turned.f);
  cairo_matrix_init_translate(&own, 100, 50);
  cairo_matrix_multiply(&composed, &own, &group);  // the item's own first, then the group's
  ASSERT_EQ(cairo_matrix_invert(&composed), CAIRO_STATUS_SUCCESS);
  for (const Point p : {Point{0, 0}, Point{400, 300}, Point{-1e4, 3.5}}) {
    double x = p.x, y = p.y;
    cairo_matrix_transform_point(&composed, &x, &y);
    EXPECT_TRUE(near_point(inner->apply(p), {x, y}, 1e-9)) << p.x;
  }
  EXPECT_FALSE(cmd::anchors::to_inner(doc, ItemId{999}).has_value());

  // A line becomes a path; without groups a move by (100, 50) takes (150, 80) to (50, 30).
  auto t = session_on();
  ASSERT_EQ(run(*t, "path.create", R"({"anchors": [{"p": [0, 0]}, {"p": [10, 0]}]})"), R"({"id":1001})");
  t->active_doc()->document = [&] {
    Document d = doc_of(*t);
    d.item_mut(ItemId{1001})->xf = Affine::translate(100, 50);
    return std::make_shared<const Document>(std::move(d));
  }();
  ASSERT_EQ(run(*t, "path.appendAnchor", R"({"id": 1001, "anchor": {"p": [150, 80]}})"), "null");
  EXPECT_EQ(paths_anchors(*t, 1001).back(), Anchor::corner({50, 30}));
  EXPECT_EQ(item_of(*t, 1001).shape, Shape::path);
  EXPECT_TRUE(sound_and_saves(doc_of(*t)));
}

// |determinant| below 1e-12 has no inverse: every command that maps points refuses, changing
// nothing; just above it the mapping works.
TEST(PathCommands, SingularTransformsAreRefused) {
  for (const double scale : {1e-7, 0.0}) {
    Document doc = paths_document();
    doc.item_mut(ItemId{300})->xf = Affine::scale(scale, scale);
    auto s = session_on(std::move(doc));
    const DocPtr before = s->active_doc()->document;
    const struct {
      std::string_view name, params;
    } cases[] = {
        {"path.appendAnchor", R"({"id": 300, "anchor": {"p": [1, 1]}})"},
        {"path.setAnchor", R"({"id": 300, "anchor": 0, "p": [1, 1]})"},
        {"path.moveAnchors", R"({"id": 300, "anchors": [[0, 0]], "dx": 1})"},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(run(*s, c.name, c.params),
                "invalid parameters for `" + std::string(c.name) + "`: the object's transform can't be inverted");
      EXPECT_EQ(s->active_doc()->document, before);
    }
    // Commands that map nothing still work, and the document saves.
    EXPECT_EQ(run(*s, "path.close", R"({"id": 300})"), "null");
    EXPECT_EQ(run(*s, "path.reverse", R"({"ids": [300]})"), R"({"reversed":1})");
    EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  }
  Document doc = paths_document();
  doc.item_mut(ItemId{300})->xf = Affine::scale(1e-5, 1e-5);  // |det| 1e-10
  auto s = session_on(std::move(doc));
  ASSERT_EQ(run(*s, "path.moveAnchors", R"({"id": 300, "anchors": [[0, 1]], "dx": 1e-5})"), "null");
  EXPECT_TRUE(near_point(paths_anchors(*s, 300)[1].p, {51, 0}, 1e-6));
  // Points the inverse sends past every number are refused too.
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(run(*s, "path.appendAnchor", R"({"id": 300, "anchor": {"p": [1e308, 0]}})"),
            "invalid parameters for `path.appendAnchor`: coordinates out of range");
  EXPECT_EQ(run(*s, "path.moveAnchors", R"({"id": 300, "anchors": [[0, 1]], "dy": -1e308})"),
            "invalid parameters for `path.moveAnchors`: coordinates out of range");
  EXPECT_EQ(run(*s, "path.setAnchor", R"({"id": 300, "anchor": 0, "out": [1e308, 1e308]})"),
            "invalid parameters for `path.setAnchor`: coordinates out of range");
  EXPECT_EQ(s->active_doc()->document, before);
}

TEST(PathClose, EverySubpathOrOne) {
  Document doc = paths_document();
  doc.item_mut(ItemId{300})->path.subpaths.push_back(SubPath{{Anchor::corner({5, 5})}, false});
  doc.item_mut(ItemId{300})->shape = Shape::graphicLine;
  auto s = session_on(std::move(doc));
  ASSERT_EQ(run(*s, "path.close", R"({"id": 300, "subpath": 1})"), "null");
  EXPECT_FALSE(item_of(*s, 300).path.subpaths[0].closed);
  EXPECT_TRUE(item_of(*s, 300).path.subpaths[1].closed);
  EXPECT_EQ(item_of(*s, 300).shape, Shape::path);
  ASSERT_EQ(run(*s, "path.close", R"({"id": 300})"), "null");
  EXPECT_TRUE(item_of(*s, 300).path.subpaths[0].closed);
  EXPECT_EQ(paths_anchors(*s, 300).size(), 3u);
}

TEST(PathReverse, AnchorsAndHandlesRunTheOtherWay) {
  Document doc = paths_document();
  Item copy = *doc.item(ItemId{300});
  copy.id = ItemId{301};
  copy.path.subpaths.push_back(copy.path.subpaths[0]);
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(copy));
  copy.id = ItemId{302};
  copy.locked = true;
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(copy));
  auto s = session_on(std::move(doc));
  const std::vector<Anchor> original = paths_anchors(*s, 300);
  EXPECT_EQ(run(*s, "path.reverse", R"({"ids": [300, 302, 20]})"), R"({"reversed":1})");
  const auto& a = paths_anchors(*s, 300);
  EXPECT_EQ(a[0], (Anchor{{100, 0}, {101, 0}, {99, -1}, AnchorKind::Corner}));
  EXPECT_EQ(a[1], Anchor::corner({50, 0}));
  EXPECT_EQ(a[2], (Anchor{{0, 0}, {1, 1}, {-1, 0}, AnchorKind::Corner}));
  EXPECT_EQ(paths_anchors(*s, 302), original);
  // Only subpath 1 of the first target.
  EXPECT_EQ(run(*s, "path.reverse", R"({"ids": [301, 300, 10], "subpath": 1})"), R"({"reversed":1})");
  EXPECT_EQ(paths_anchors(*s, 301, 0), original);
  EXPECT_EQ(paths_anchors(*s, 301, 1)[0].p, (Point{100, 0}));
  EXPECT_EQ(paths_anchors(*s, 300)[0].p, (Point{100, 0}));
  // The selection stands in for ids.
  s->active_doc()->selection.items = {ItemId{300}};
  EXPECT_EQ(run(*s, "path.reverse", "{}"), R"({"reversed":1})");
  EXPECT_EQ(paths_anchors(*s, 300), original);
}

TEST(PathSetAnchor, PointsHandlesAndKinds) {
  const struct {
    std::string_view params;
    Anchor expected;
  } cases[] = {
      // Only the point: both handles travel with it, the kind stays.
      {R"({"id": 300, "anchor": "first", "p": [10, 20]})", {{10, 20}, {9, 20}, {11, 21}, AnchorKind::Corner}},
      {R"({"id": 300, "anchor": 1, "in": [40, 0], "out": [60, 0]})", {{50, 0}, {40, 0}, {60, 0}, AnchorKind::Smooth}},
      {R"({"id": 300, "anchor": 1, "in": [50, 0], "out": [50, 0]})", {{50, 0}, {50, 0}, {50, 0}, AnchorKind::Smooth}},
      {R"({"id": 300, "anchor": 1, "in": [40, 0], "out": [45, 0]})", {{50, 0}, {40, 0}, {45, 0}, AnchorKind::Corner}},
      // Mirrored but not collinear.
      {R"({"id": 300, "anchor": 1, "in": [40, 1], "out": [60, 1]})", {{50, 0}, {40, 1}, {60, 1}, AnchorKind::Corner}},
      {R"({"id": 300, "anchor": "last", "out": [110, 5]})", {{100, 0}, {99, -1}, {110, 5}, AnchorKind::Corner}},
      {R"({"id": 300, "subpath": 0, "anchor": 2, "p": [0, 0], "in": [-5, 0]})", {{0, 0}, {-5, 0}, {1, 0}, AnchorKind::Corner}},
  };
  for (const auto& c : cases) {
    auto s = session_on(paths_document());
    ASSERT_EQ(run(*s, "path.setAnchor", c.params), "null") << c.params;
    const auto& anchors = paths_anchors(*s, 300);
    const std::size_t k = c.expected.p.x == 10 ? 0 : c.expected.p.x == 50 ? 1 : 2;
    EXPECT_EQ(anchors[k], c.expected) << c.params;
    EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  }
  // Through the groups of item 22: handles land in its own space.
  auto s = session_on(paths_document());
  ASSERT_EQ(run(*s, "path.setAnchor", R"({"id": 22, "anchor": 0, "in": [200, 100], "out": [220, 100]})"), "null");
  EXPECT_TRUE(near_point(paths_anchors(*s, 22)[0].in, {0, 0}));
  EXPECT_TRUE(near_point(paths_anchors(*s, 22)[0].out, {10, 0}));
}

TEST(PathMoveAnchors, HandlesPointsAndShapes) {
  Document doc = paths_document();
  doc.item_mut(ItemId{300})->path.subpaths[0].anchors[1] = Anchor{{50, 0}, {45, 0}, {55, 0}, AnchorKind::Smooth};
  auto s = session_on(std::move(doc));
  ASSERT_EQ(run(*s, "path.moveAnchors", R"({"id": 300, "anchors": [[0, 1]], "dx": -5, "dy": 3, "handle": "in"})"), "null");
  // The out-handle mirrors the moved in-handle exactly; its old length is not kept.
  EXPECT_EQ(paths_anchors(*s, 300)[1], (Anchor{{50, 0}, {40, 3}, {60, -3}, AnchorKind::Smooth}));
  ASSERT_EQ(run(*s, "path.moveAnchors", R"({"id": 300, "anchors": [[0, 0]], "dx": 2, "handle": "out"})"), "null");
  EXPECT_EQ(paths_anchors(*s, 300)[0], (Anchor{{0, 0}, {-1, 0}, {3, 1}, AnchorKind::Corner}));
  // A pair given twice moves twice; pairs out of range are passed over.
  ASSERT_EQ(run(*s, "path.moveAnchors", R"({"id": 300, "anchors": [[0, 2], [0, 2], [0, 9], [4, 0]], "dx": 1, "handle": "x"})"),
            "null");
  EXPECT_EQ(paths_anchors(*s, 300)[2], (Anchor{{102, 0}, {101, -1}, {103, 0}, AnchorKind::Corner}));
  // Through group 21 scaled by 2, a move by (10, 0) on the spread is 5 in item 22's own space.
  ASSERT_EQ(run(*s, "path.moveAnchors", R"({"id": 22, "anchors": [[0, 0]], "dx": 10})"), "null");
  EXPECT_EQ(paths_anchors(*s, 22)[0].p, (Point{10, 5}));
  EXPECT_EQ(item_of(*s, 22).shape, Shape::path);
  // A rectangle becomes a path even when nothing moves: an empty list, or one with a bad entry.
  for (const std::string_view anchors : {R"([])", R"([[0, 1], [0, -1]])", R"("x")"}) {
    auto t = session_on();
    ASSERT_EQ(run(*t, "path.moveAnchors", R"({"id": 41, "dx": 5, "anchors": )" + std::string(anchors) + "}"), "null");
    EXPECT_EQ(item_of(*t, 41).shape, Shape::path);
    EXPECT_EQ(item_of(*t, 41).path, test::text_document().item(ItemId{41})->path) << anchors;
  }
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
}

// Random sequences of the creation, scaling, copying and path commands with undo: after every step
// the document is sound, a failed command changed nothing, and undoing every step gives back the
// first document.
TEST(CreationCommands, RandomSequencesWithUndo) {
  const std::string_view commands[] = {
      R"(["frame.create", {"rect": [R, R, R, R], "shape": "polygon", "starInset": R}])",
      R"(["frame.create", {"rect": [R, R, R, R], "content": "text", "text": "ab"}])",
      R"(["line.create", {"a": [R, R], "b": [R, R]}])",
      R"(["frame.grid", {"rect": [R, R, R, R], "cols": 3, "rows": 2, "gutter": R}])",
      R"(["transform.clear", {"ids": [I, I]}])",
      R"(["path.create", {"anchors": [{"p": [R, R]}, {"p": [R, R], "out": [R, R]}, {"p": [R, R]}]}])",
      R"(["path.appendAnchor", {"id": I, "anchor": {"p": [R, R]}}])",
      R"(["path.setAnchor", {"id": I, "anchor": "last", "p": [R, R], "in": [R, R], "out": [R, R]}])",
      R"(["path.moveAnchors", {"id": I, "anchors": [[0, 0], [0, 1]], "dx": R, "dy": R, "handle": "in"}])",
      R"(["path.close", {"id": I}])",
      R"(["path.reverse", {"ids": [I]}])",
      R"(["tool.polygonSettings", {"sides": I, "starInset": R}])",
  };
  const std::uint32_t seed = std::random_device{}();
  auto s = session_on(paths_document());
  const DocPtr first = s->active_doc()->document;
  const double numbers[] = {0, 1, -3.5, 250, 1e-9, 1e300, -1e308, 33.3};
  const auto step = [&](Session& session, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    std::string text(commands[rng() % std::size(commands)]);
    for (std::size_t at; (at = text.find_first_of("RI")) != std::string::npos;) {
      const bool id = text[at] == 'I';
      const std::uint64_t top = doc_of(session).next_id;
      text.replace(at, 1, id ? std::to_string(rng() % 3 ? top - rng() % 4 : 10 + rng() % 300)
                             : json::to_compact(json::Value(numbers[rng() % std::size(numbers)])).value());
    }
    const json::Value call = js(text);
    return test::RandomCommand{std::string(call.if_array()->at(0).as_string().value()), call.if_array()->at(1)};
  };
  // A grid refused part way keeps the frames it made, one undo step back to the document before.
  const auto grid = [](const test::RandomCommand& c) { return c.name == "frame.grid"; };
  const auto ends_sound = [&](Session& session, const std::string& where) {
    EXPECT_TRUE(sound_and_saves(doc_of(session))) << where;
    auto& history = session.active_doc()->history.undo;
    if (!history.empty()) {
      EXPECT_EQ(history.front().document, first) << where;
    }
  };
  test::random_command_run(*s, seed, {.steps = 120, .refusal_may_edit = grid}, step, {}, ends_sound);
}

}  // namespace
}  // namespace qv
