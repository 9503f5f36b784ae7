// The pencil, smooth and erase tools as the commands they send at the release: fitted anchors in
// spread coordinates, the one-pixel thinning, Alt's closed stroke, tolerances at the view's zoom, the
// target of a path drag, and strokes that leave their spread or run long.
#include <gtest/gtest.h>

#include <cmath>

#include "geom/freehand.hpp"
#include "tools/params.hpp"
#include "tools/pencil.hpp"
#include "tools_fixture.hpp"

namespace qv::tools::pencil_tests {
namespace {

using test::actions_json;
using test::page;
using test::rect;
using test::spread;

constexpr auto kDown = PointerPhase::Down, kDrag = PointerPhase::Drag, kUp = PointerPhase::Up;
constexpr Mods kAlt{.alt = true};

// One 600 × 800 page with item 1 over (100, 100)–(200, 200) and item 2 over (300, 100)–(400, 200).
struct PencilScene {
  test::Scene s;

  explicit PencilScene(std::uint8_t turns = 0) {
    s.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
    Page p = page(600, 800);
    p.view_rotation = turns;
    s.doc.spreads = {spread({p}, {rect(1, {100, 100, 200, 200}), rect(2, {300, 100, 400, 200})})};
  }
};

// The "path.create" a stroke through `points` (spread coordinates) should send.
std::string create(const std::vector<Point>& points, bool closed, double tolerance) {
  json::Array anchors;
  for (const Anchor& a : freehand::fit(points, closed, tolerance)) anchors.push_back(anchor_json(a));
  json::Object p;
  p.insert_or_assign("spread", spread_json(SpreadRef::doc(0)));
  p.insert_or_assign("anchors", json::Value(std::move(anchors)));
  p.insert_or_assign("closed", closed);
  return actions_json({action::Run{"path.create", json::Value(std::move(p))}});
}

// A gesture through spread points, the first the press and the last the release: what the release
// answers, and whether the press and the drags answered nothing.
std::pair<std::string, bool> gesture(Tool& tool, test::Scene& s, const std::vector<Point>& points, Mods up = {}) {
  bool quiet = true;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    quiet &= tool.pointer(s.context(), test::event(i == 0 ? kDown : kDrag, s.canvas(points[i]))).empty();
  }
  return {actions_json(tool.pointer(s.context(), test::event(kUp, s.canvas(points.back()), up))), quiet};
}

TEST(PencilTool, StrokesBecomeFittedPaths) {
  // The middle point stands 1.5 off the chord: a fit at 1 point keeps it, one at 2 points does not.
  const std::vector<Point> bend{{100, 300}, {150, 301.5}, {200, 300}};
  const std::vector<Point> loop{{100, 300}, {200, 300}, {150, 400}};
  const struct {
    const char* name;
    double zoom;
    std::vector<Point> points;
    Mods up;
    std::string want;
  } cases[] = {
      {"a press and release at one point", 1, {{100, 300}, {100, 300}}, {}, "[]"},
      {"two pixels at zoom 1", 1, bend, {}, create(bend, false, 2)},
      {"one point at zoom 2", 2, bend, {}, create(bend, false, 1)},
      {"Alt at the release closes it", 1, loop, kAlt, create(loop, true, 2)},
      {"without Alt it stays open", 1, loop, {}, create(loop, false, 2)},
  };
  EXPECT_NE(create(bend, false, 2), create(bend, false, 1));
  for (const auto& c : cases) {
    PencilScene t;
    t.s.ctx.view.zoom = c.zoom;
    PencilTool tool;
    const auto [answer, quiet] = gesture(tool, t.s, c.points, c.up);
    EXPECT_EQ(answer, c.want) << c.name;
    EXPECT_TRUE(quiet) << c.name;
    EXPECT_FALSE(tool.busy()) << c.name;
  }
}

TEST(PencilTool, KeepsOnePointPerPixelAndDrawsTheStroke) {
  PencilScene t;
  PencilTool tool;
  EXPECT_EQ(tool.cursor(t.s.context(), {}, {}), Cursor::Pen);
  EXPECT_TRUE(tool.overlays(t.s.context()).empty());
  const Point o = t.s.canvas({100, 300});
  tool.pointer(t.s.context(), test::event(kDown, o));
  EXPECT_TRUE(tool.busy());
  // Under a pixel from the last kept point: dropped; a pixel exactly: kept.
  for (const double x : {0.5, 1.0, 1.5, 1.99}) tool.pointer(t.s.context(), test::event(kDrag, o + Vec2{x, 0}));
  EXPECT_EQ(tool.points(), (std::vector<Point>{o, o + Vec2{1, 0}}));
  const std::vector<Overlay> drawn = tool.overlays(t.s.context());
  ASSERT_EQ(drawn.size(), 1u);
  const auto& path = std::get<overlay::Path>(drawn[0]);
  EXPECT_EQ(path.elements, (std::vector<PathEl>{PathEl::move_to(o), PathEl::line_to(o + Vec2{1, 0})}));
  EXPECT_EQ(path.color, (OverlayColor{0, 0, 0}));
  EXPECT_FALSE(path.dashed);
  // The release is kept however near it is.
  EXPECT_EQ(actions_json(tool.pointer(t.s.context(), test::event(kUp, o + Vec2{1.25, 0}))),
            create({{100, 300}, {101, 300}, {101.25, 300}}, false, 2));
  EXPECT_TRUE(tool.overlays(t.s.context()).empty());
}

TEST(PencilTool, StrokesLeavingTheirSpreadTurnedSpreadsAndOddPointers) {
  // A second spread below the first: a stroke from the first into it stays in the first's
  // coordinates.
  PencilScene t;
  t.s.doc.spreads.push_back(spread({page(600, 800)}));
  PencilTool tool;
  const Point below = t.s.canvas({300, 1000});  // on the second spread's canvas area
  EXPECT_EQ(gesture(tool, t.s, {{300, 700}, {300, 850}, {300, 1000}}).first,
            create({{300, 700}, {300, 850}, {300, 1000}}, false, 2));
  EXPECT_EQ(CanvasLayout::make(t.s.doc, false).spread_at(below)->first, SpreadRef::doc(1));

  // On a spread shown turned, the anchors are still where the pointer went on the page.
  PencilScene turned(1);
  EXPECT_EQ(gesture(tool, turned.s, {{100, 300}, {200, 300}, {150, 400}}).first,
            create({{100, 300}, {200, 300}, {150, 400}}, false, 2));

  // No spread to draw on; pointers that are not numbers start nothing and are passed over.
  test::Scene empty;
  EXPECT_TRUE(tool.pointer(empty.context(), test::event(kDown, {0, 0})).empty());
  EXPECT_FALSE(tool.busy());
  EXPECT_TRUE(tool.pointer(t.s.context(), test::event(kDown, {NAN, 0})).empty());
  EXPECT_FALSE(tool.busy());
  tool.pointer(t.s.context(), test::event(kDown, t.s.canvas({100, 300})));
  tool.pointer(t.s.context(), test::event(kDrag, {INFINITY, NAN}));
  tool.pointer(t.s.context(), test::event(kDrag, t.s.canvas({200, 300})));
  EXPECT_EQ(actions_json(tool.pointer(t.s.context(), test::event(kUp, {NAN, NAN}))),
            create({{100, 300}, {200, 300}}, false, 2));
}

TEST(PencilTool, AHundredThousandPointStroke) {
  PencilScene t;
  PencilTool tool;
  tool.pointer(t.s.context(), test::event(kDown, t.s.canvas({0, 400})));
  for (int i = 1; i < 100000; ++i) {
    const double a = i * 1e-3;  // about two pixels a step
    tool.pointer(t.s.context(), test::event(kDrag, t.s.canvas({300 + 250 * std::cos(a * 7), 400 + 250 * std::sin(a * 11)})));
  }
  const std::vector<Action> out = tool.pointer(t.s.context(), test::event(kUp, t.s.canvas({300, 400})));
  ASSERT_EQ(out.size(), 1u);
  const json::Value& p = std::get<action::Run>(out[0]).params;
  EXPECT_GT(p.find("anchors")->if_array()->size(), 10u);
}

TEST(PathDragTool, TargetsToleranceAndPoints) {
  const struct {
    const char* name;
    bool erase;
    std::vector<std::uint64_t> selection;
    double zoom;
    std::vector<Point> points;
    std::string want;
  } cases[] = {
      {"smooth works on the first selected item, wherever the drag runs", false, {1, 2}, 1,
       {{310, 150}, {320, 150}, {330, 155}},
       R"([{"params":{"id":1,"points":[[310.0,150.0],[320.0,150.0],[330.0,155.0]],"tolerance":6.0},"run":"path.smooth"}])"},
      {"with nothing selected, on the item under the press", false, {}, 1, {{310, 150}, {310.2, 150}, {330, 155}},
       R"([{"params":{"id":2,"points":[[310.0,150.0],[310.2,150.0],[330.0,155.0]],"tolerance":6.0},"run":"path.smooth"}])"},
      {"a click sends the press and the release", true, {1}, 1, {{150, 150}, {150, 150}},
       R"([{"params":{"id":1,"points":[[150.0,150.0],[150.0,150.0]],"tolerance":6.0},"run":"path.erase"}])"},
      {"zoom 2", true, {1}, 2, {{150, 150}, {160, 150}},
       R"([{"params":{"id":1,"points":[[150.0,150.0],[160.0,150.0]],"tolerance":3.0},"run":"path.erase"}])"},
      {"nothing selected and nothing under the press", false, {}, 1, {{500, 500}, {520, 500}}, "[]"},
  };
  for (std::uint8_t turns : {0, 1}) {
    for (const auto& c : cases) {
      PencilScene t(turns);
      t.s.ctx.view.zoom = c.zoom;
      for (std::uint64_t id : c.selection) t.s.ctx.selection.items.push_back(ItemId{id});
      PathDragTool tool(c.erase);
      EXPECT_EQ(tool.id(), c.erase ? "erase" : "smooth");
      const auto [answer, quiet] = gesture(tool, t.s, c.points);
      EXPECT_EQ(answer, c.want) << c.name << ", turns " << int(turns);
      EXPECT_TRUE(quiet) << c.name;
      EXPECT_FALSE(tool.busy()) << c.name;
    }
  }
}

TEST(PathDragTool, DrawsItsDragAndKeepsEveryEvent) {
  for (const bool erase : {false, true}) {
    PencilScene t(1);
    t.s.ctx.selection.items = {ItemId{1}};
    PathDragTool tool(erase);
    const Point a = t.s.canvas({150, 150}), b = t.s.canvas({160, 150});
    tool.pointer(t.s.context(), test::event(kDown, a));
    tool.pointer(t.s.context(), test::event(kDrag, b));
    EXPECT_TRUE(tool.busy());
    const std::vector<Overlay> drawn = tool.overlays(t.s.context());
    ASSERT_EQ(drawn.size(), 1u);
    const auto& path = std::get<overlay::Path>(drawn[0]);
    ASSERT_EQ(path.elements.size(), 2u);
    EXPECT_NEAR(distance(path.elements[1].end(), b), 0, 1e-9);
    EXPECT_TRUE(path.dashed);
    EXPECT_EQ(path.color, erase ? (OverlayColor{0xDC, 0x3C, 0x3C}) : (OverlayColor{0x3C, 0x78, 0xDC}));
    tool.pointer(t.s.context(), test::event(kUp, b));
    EXPECT_TRUE(tool.overlays(t.s.context()).empty());
  }

  // A long drag keeps all its events, however close.
  PencilScene t;
  t.s.ctx.selection.items = {ItemId{1}};
  PathDragTool tool(false);
  tool.pointer(t.s.context(), test::event(kDown, t.s.canvas({100, 100})));
  for (int i = 1; i < 100000; ++i) tool.pointer(t.s.context(), test::event(kDrag, t.s.canvas({100 + i * 1e-3, 100})));
  const std::vector<Action> out = tool.pointer(t.s.context(), test::event(kUp, t.s.canvas({200, 100})));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<action::Run>(out[0]).params.find("points")->if_array()->size(), 100001u);
}

}  // namespace
}  // namespace qv::tools::pencil_tests
