// What the selection tools ask the canvas to draw, gesture by gesture: brackets of type on a path in
// their layer's colour, the marquee, the frame a drag with loaded text makes, and a drag's guides.
#include <gtest/gtest.h>

#include "doc/story/story.hpp"
#include "tools/select.hpp"
#include "tools_fixture.hpp"

namespace qv::tools::select_overlays_tests {
namespace {

using test::page;
using test::rect;
using test::spread;

// One 600 × 800 page (canvas x = spread x − 300), snapping off: item 1 over (100, 100)–(200, 150)
// on layer 1, and a text frame whose path is the 100-point line from (100, 300) to (200, 300).
struct OverlayScene {
  test::Scene s;
  ItemId frame;

  OverlayScene() {
    s.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1", .color = {0, 0, 255}}};
    s.doc.next_id = 100;
    s.doc.spreads = {spread({page(600, 800)}, {rect(1, {100, 100, 200, 150})})};
    frame = s.doc.add_text_frame(SpreadRef::doc(0), {100, 300, 300, 400}, LayerId{1}, "On a path", ParaFormat{})->first;
    Item* item = s.doc.item_mut(frame);
    item->path.subpaths = {SubPath{{Anchor::corner({100, 300}), Anchor::corner({200, 300})}, false}};
    item->content.text()->options.path = PathType{};
    s.ctx.view.snap_to_guides = false;
    s.ctx.view.smart_guides = false;
  }
};

Point at(double x, double y) { return {x - 300, y}; }

void expect_line(const Overlay& o, Point from, Point to, OverlayColor colour, const char* what) {
  const auto* line = std::get_if<overlay::Line>(&o);
  ASSERT_TRUE(line) << what;
  EXPECT_NEAR(line->from.x, from.x, 1e-6) << what;
  EXPECT_NEAR(line->from.y, from.y, 1e-6) << what;
  EXPECT_NEAR(line->to.x, to.x, 1e-6) << what;
  EXPECT_NEAR(line->to.y, to.y, 1e-6) << what;
  EXPECT_EQ(line->color, colour) << what;
  EXPECT_FALSE(line->dashed) << what;
}

void expect_marquee(const std::vector<Overlay>& got, Rect want, const char* what) {
  ASSERT_EQ(got.size(), 1u) << what;
  const auto* m = std::get_if<overlay::Marquee>(&got[0]);
  ASSERT_TRUE(m) << what;
  test::expect_rect(m->rect, want, what);
}

// Start 0 and no end on a 100-point path: a bracket across each end, 18 px long, and each tick
// 5.4 px from its bracket's positive-normal end towards the other bracket, in the layer's blue; at
// zoom 2 pixels are half points.
TEST(SelectionOverlays, BracketsOfTypeOnAPath) {
  OverlayScene t;
  t.s.ctx.view.zoom = 2;
  t.s.ctx.selection.items = {ItemId{1}, t.frame};
  SelectionTool tool(false);
  const std::vector<Overlay> got = tool.overlays(t.s.context());
  ASSERT_EQ(got.size(), 4u);
  const OverlayColor blue{0, 0, 255};
  expect_line(got[0], at(100, 295.5), at(100, 304.5), blue, "start bracket");
  expect_line(got[1], at(100, 304.5), at(102.7, 304.5), blue, "start tick");
  expect_line(got[2], at(200, 295.5), at(200, 304.5), blue, "end bracket");
  expect_line(got[3], at(200, 304.5), at(197.3, 304.5), blue, "end tick");

  // The brackets keep to the item's own layer: one the document no longer has draws them orange.
  t.s.doc.layers[0].id = LayerId{7};
  const std::vector<Overlay> orphan = tool.overlays(t.s.context());
  ASSERT_EQ(orphan.size(), 4u);
  for (const Overlay& o : orphan) EXPECT_EQ(std::get<overlay::Line>(o).color, (OverlayColor{255, 155, 43}));

  // Ends closer than a point apart still tick towards each other, one point along the path.
  PathType close;
  close.start = 50;
  close.end = 50.25;
  t.s.doc.item_mut(t.frame)->content.text()->options.path = close;
  const std::vector<Overlay> near = tool.overlays(t.s.context());
  ASSERT_EQ(near.size(), 4u);
  EXPECT_GT(std::get<overlay::Line>(near[1]).to.x, std::get<overlay::Line>(near[1]).from.x);
  EXPECT_LT(std::get<overlay::Line>(near[3]).to.x, std::get<overlay::Line>(near[3]).from.x);

  // Nothing selected, or no type on a path: no brackets.
  t.s.ctx.selection.items = {ItemId{1}};
  EXPECT_TRUE(tool.overlays(t.s.context()).empty());
}

TEST(SelectionOverlays, MarqueeAndGestures) {
  OverlayScene t;
  SelectionTool tool(false);
  // A marquee dragged up and to the left comes out ordered; the press alone shows nothing.
  (void)tool.pointer(t.s.context(), test::event(PointerPhase::Down, at(400, 500)));
  EXPECT_TRUE(tool.overlays(t.s.context()).empty());
  (void)tool.pointer(t.s.context(), test::event(PointerPhase::Drag, at(350, 420)));
  expect_marquee(tool.overlays(t.s.context()), {at(350, 420).x, 420, at(400, 500).x, 500}, "marquee");
  (void)tool.pointer(t.s.context(), test::event(PointerPhase::Up, at(350, 420)));

  // A move drag shows the guides of its last snap: none with snapping off.
  t.s.ctx.selection.items = {ItemId{1}};
  (void)tool.pointer(t.s.context(), test::event(PointerPhase::Down, at(150, 125)));
  (void)tool.pointer(t.s.context(), test::event(PointerPhase::Drag, at(170, 135)));
  ASSERT_TRUE(std::holds_alternative<gesture::Moving>(tool.gesture()));
  EXPECT_EQ(tool.overlays(t.s.context()).size(), tool.guides().size());
}

// With text loaded at a port, a press shows nothing until it is 3 px away; then the frame the drag
// would make, on the canvas.
TEST(SelectionOverlays, ThreadDragShowsTheFrameToMake) {
  OverlayScene t;
  t.s.doc.item_mut(t.frame)->content.text()->options.path.reset();
  t.s.doc.item_mut(t.frame)->path = shapes::rectangle({100, 300, 300, 400});
  t.s.ctx.selection.items = {t.frame};
  SelectionTool tool(false);
  const Point out_port = at(300, 388);
  (void)tool.pointer(t.s.context(), test::event(PointerPhase::Down, out_port));
  (void)tool.pointer(t.s.context(), test::event(PointerPhase::Up, out_port));
  ASSERT_TRUE(tool.loaded());
  (void)tool.pointer(t.s.context(), test::event(PointerPhase::Down, at(100, 500)));
  (void)tool.pointer(t.s.context(), test::event(PointerPhase::Drag, at(102.9, 500)));
  EXPECT_TRUE(tool.overlays(t.s.context()).empty());
  (void)tool.pointer(t.s.context(), test::event(PointerPhase::Drag, at(60, 440)));
  expect_marquee(tool.overlays(t.s.context()), {at(60, 440).x, 440, at(100, 500).x, 500}, "thread frame");
}

}  // namespace
}  // namespace qv::tools::select_overlays_tests
