// The canvas: the view transform and the view changes, item outlines and ports, and the frame as the
// recording painter sees it. Documents are built in memory and opened in a real engine session.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/bezier.hpp"
#include "geom/flatten.hpp"
#include "geom/shapes.hpp"
#include "kit/cursor_images.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/app.hpp"
#include "ui/canvas/decorations.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/frame.hpp"
#include "ui/canvas/view.hpp"
#include "ui/canvas/view_aids.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui::canvas {
namespace {

// ---- Documents ----

Page canvas_page(double width, double height, PageSide side = PageSide::single) {
  Page p;
  p.width = width;
  p.height = height;
  p.side = side;
  return p;
}

Item canvas_rect_item(std::uint64_t id, qv::Rect r, LayerId layer = LayerId{1}) {
  return Item(ItemId{id}, layer, Shape::rectangle, shapes::rectangle(r));
}

Item canvas_group(std::uint64_t id, std::vector<Item> members, Affine xf = {}) {
  Item g(ItemId{id}, LayerId{1}, Shape::group, PathData{});
  g.xf = xf;
  std::vector<Shared<Item>> shared;
  for (Item& m : members) shared.push_back(share(std::move(m)));
  g.content = Content::Group(std::move(shared));
  return g;
}

// `count` spreads of one page each, the items on the first.
Document canvas_doc(std::size_t count, double width, double height, std::vector<Item> items = {}) {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1", .color = {100, 200, 40}}};
  for (std::size_t i = 0; i < count; ++i) {
    Spread s;
    s.pages = {canvas_page(width, height)};
    layout_pages(s.pages);
    if (i == 0) {
      for (Item& it : items) s.items.push_back(share(std::move(it)));
    }
    doc.spreads.push_back(share(std::move(s)));
  }
  return doc;
}

struct CanvasApp {
  Session session;
  DesignApp app{session, Services{}};

  explicit CanvasApp(Document doc) { session.add_document(DocState(std::move(doc), std::nullopt)); }
  View& view() { return *app.view_mut(); }
  Point centre() const {
    const View& v = *app.view();
    return {v.origin.first + app.panes.canvas_rect->width() / 2.0 / v.zoom,
            v.origin.second + app.panes.canvas_rect->height() / 2.0 / v.zoom};
  }
};

bool finite_view(const View& v) {
  return std::isfinite(v.origin.first) && std::isfinite(v.origin.second) && v.zoom >= kMinZoom && v.zoom <= kMaxZoom;
}

// ---- 18.101: the view transform and the view changes ----

TEST(CanvasView, TransformsRoundTripAndFarSpreadsStayExact) {
  for (std::uint8_t turns = 0; turns < 4; ++turns) {
    const Xf xf{{-100, 250}, {15, 15}, 1.75, {727.5, 450}, turns};
    for (const Point p : {Point{0, 0}, Point{612, 792}, Point{-300.25, 1e4}}) {
      const Point back = xf.to_canvas(xf.to_screen(p));
      EXPECT_NEAR(back.x, p.x, 1e-3) << int(turns);
      EXPECT_NEAR(back.y, p.y, 1e-3) << int(turns);
    }
  }
  // A quarter turn is clockwise on screen: right of the centre goes below it.
  const Xf turned{{0, 0}, {0, 0}, 1, {100, 100}, 1};
  EXPECT_EQ(turned.to_screen({110, 100}), (Pos2{100, 110}));
  EXPECT_EQ(turned.unrotate_delta({0, 10}), (Vec2{10, 0}));
  // The image transform agrees with to_screen.
  const Affine px = turned.affine(2, {50, 50});
  EXPECT_EQ(px.apply({110, 100}), (Point{100, 120}));

  // Thirty million points down a long document: a point and one a tenth of a point below land a
  // zoomed tenth apart, as they do at the top (in 32 bits the two would be the same float).
  const double far = 3e7;
  const Xf deep{{0, far}, {0, 0}, 4, {700, 450}, 0};
  EXPECT_EQ(deep.to_screen({10, far + 100}), (Pos2{40, 400}));
  EXPECT_NEAR(deep.to_screen({10, far + 100.1}).y - deep.to_screen({10, far + 100}).y, 0.4, 1e-4);
  EXPECT_EQ(to_pos({1e300, -1e300}), (Pos2{FLT_MAX, -FLT_MAX}));
}

TEST(CanvasView, ZoomAtKeepsThePointAndClamps) {
  CanvasApp c(canvas_doc(1, 612, 792));
  c.app.panes.canvas_rect = Rect{{0, 0}, {1000, 600}};
  c.view() = View{1.0, {-50, -20}, true, 0};
  const Pos2 s{300, 200};
  const Point under = Xf::of(*c.app.view(), *c.app.panes.canvas_rect).to_canvas(s);
  for (const auto& [factor, zoom] : {std::pair{1000.0, 40.0}, std::pair{0.001, 0.05}, std::pair{2.0, 0.1}}) {
    zoom_at(c.app, s, factor);
    EXPECT_DOUBLE_EQ(c.app.view()->zoom, zoom) << factor;
    const Point now = Xf::of(*c.app.view(), *c.app.panes.canvas_rect).to_canvas(s);
    EXPECT_NEAR(now.x, under.x, 1e-3) << factor;
    EXPECT_NEAR(now.y, under.y, 1e-3) << factor;
  }
  // set_zoom keeps the centre's canvas point.
  c.view() = View{0.5, {-100, -100}, true, 0};
  const Point centre = c.centre();
  set_zoom(c.app, 1);
  EXPECT_EQ(c.app.view()->zoom, 1.0);
  EXPECT_NEAR(c.centre().x, centre.x, 1e-9);
  EXPECT_NEAR(c.centre().y, centre.y, 1e-9);
  set_zoom(c.app, NAN);
  EXPECT_EQ(c.app.view()->zoom, kMinZoom);
  // Without a canvas rectangle nothing changes.
  c.app.panes.canvas_rect.reset();
  set_zoom(c.app, 3);
  EXPECT_EQ(c.app.view()->zoom, kMinZoom);
}

TEST(CanvasView, Fits) {
  // A frame of 100 × 50 on a page of 600 × 800.
  std::vector<Item> items;
  items.push_back(canvas_rect_item(1, {100, 100, 200, 150}));
  CanvasApp c(canvas_doc(2, 600, 800, std::move(items)));
  const Rect rect{{0, 0}, {1080, 580}};
  c.app.panes.canvas_rect = rect;
  c.session.active_doc()->selection.items = {ItemId{1}};

  fit(c.app, rect, "selection");
  EXPECT_TRUE(c.app.view()->fitted);
  EXPECT_DOUBLE_EQ(c.app.view()->zoom, std::min(1000.0 / 112, 500.0 / 62));
  // Centred on the frame: the first spread's page is centred on canvas x = 0.
  EXPECT_NEAR(c.centre().x, -300 + 150, 1e-9);
  EXPECT_NEAR(c.centre().y, 125, 1e-9);

  // "spread" and any unknown kind fit the spread under the centre.
  fit(c.app, rect, "spread");
  const View spread = *c.app.view();
  EXPECT_DOUBLE_EQ(spread.zoom, 500.0 / 800);
  fit(c.app, rect, "bogus");
  EXPECT_EQ(*c.app.view(), spread);
  fit(c.app, rect, "page");
  EXPECT_EQ(*c.app.view(), spread);  // one page per spread
  fit(c.app, rect, "all");
  EXPECT_DOUBLE_EQ(c.app.view()->zoom, 500.0 / (800 + 72 + 800));

  // From the second spread, "spread" fits that one.
  go_to_page(c.app, 1);
  EXPECT_EQ(current_page(c.app), 1u);
  fit(c.app, rect, "spread");
  EXPECT_NEAR(c.centre().y, 872 + 400, 1e-9);

  // Nothing selected, or the items gone: "selection" leaves the view.
  c.session.active_doc()->selection.items = {ItemId{99}};
  const View before = *c.app.view();
  fit(c.app, rect, "selection");
  EXPECT_EQ(*c.app.view(), before);
}

TEST(CanvasView, FitsAGroupMemberWhereItIsDrawn) {
  std::vector<Item> members;
  members.push_back(canvas_rect_item(2, {0, 0, 100, 50}));
  std::vector<Item> items;
  items.push_back(canvas_group(1, std::move(members), Affine::translate(400, 300)));
  CanvasApp c(canvas_doc(1, 600, 800, std::move(items)));
  const Rect rect{{0, 0}, {1080, 580}};
  c.app.panes.canvas_rect = rect;
  c.session.active_doc()->selection.items = {ItemId{2}};
  fit(c.app, rect, "selection");
  EXPECT_NEAR(c.centre().x, -300 + 400 + 50, 1e-9);
  EXPECT_NEAR(c.centre().y, 300 + 25, 1e-9);
}

TEST(CanvasView, WithoutSpreadsAndWithAThousand) {
  CanvasApp empty(canvas_doc(0, 0, 0));
  empty.app.panes.canvas_rect = Rect{{0, 0}, {800, 600}};
  for (std::string_view kind : {"spread", "page", "all", "selection"})
    fit(empty.app, *empty.app.panes.canvas_rect, kind);
  EXPECT_EQ(empty.app.view(), nullptr);  // nothing fitted, no view made
  EXPECT_FALSE(view_centre(empty.app));
  EXPECT_FALSE(current_page(empty.app));

  CanvasApp c(canvas_doc(1000, 200, 100));
  const Rect rect{{0, 0}, {800, 600}};
  c.app.panes.canvas_rect = rect;
  fit(c.app, rect, "spread");
  EXPECT_EQ(current_page(c.app), 0u);  // a view never shown fits the first spread
  go_to_page(c.app, 999);
  EXPECT_EQ(current_page(c.app), 999u);
  EXPECT_NEAR(c.centre().y, 999 * 172 + 50, 1e-6);
  const auto centre = view_centre(c.app);
  ASSERT_TRUE(centre);
  EXPECT_EQ(centre->first, SpreadRef::doc(999));
  EXPECT_NEAR(centre->second.x, 100, 1e-6);
  EXPECT_NEAR(centre->second.y, 50, 1e-6);
  go_to_page(c.app, 1000);  // past the end: nothing
  EXPECT_EQ(current_page(c.app), 999u);
  fit(c.app, rect, "all");
  EXPECT_DOUBLE_EQ(c.app.view()->zoom, kMinZoom);

  // On a parent spread the current page is 0.
  c.session.active_doc()->show_parents = true;
  Document with_parent = *c.session.active_doc()->document;
  with_parent.parents = with_parent.spreads;
  c.session.active_doc()->document = std::make_shared<const Document>(std::move(with_parent));
  EXPECT_EQ(current_page(c.app), 0u);
}

// The slot nearest a height: found by halving among stacked slots, the same slot as the walk through
// every slot finds (the earlier on a tie, the first for a height that is not a number), through
// slots of no height, equal centres and a height past either end.
TEST(CanvasView, TheSlotNearAHeightIsTheWalksSlot) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  tools::CanvasLayout hand;
  for (const auto& [y0, y1] : {std::pair{0.0, 0.0}, {0.0, 0.0}, {10.0, 10.0}, {20.0, 40.0}, {40.0, 40.0}}) {
    hand.slots.push_back(tools::SpreadSlot{SpreadRef::doc(hand.slots.size()), Affine{}, qv::Rect{0, y0, 100, y1}, 0});
  }
  hand.stacked = true;
  const struct {
    double y;
    std::size_t slot;
  } known[] = {{-inf, 0}, {-5, 0}, {0, 0}, {4.999, 0}, {5, 0}, {6, 2}, {10, 2}, {20, 2}, {21, 3},
               {35, 3},   {36, 4}, {40, 4}, {1000, 4}, {1e300, 0} /* every distance rounds alike */, {inf, 0}, {nan, 0}};
  tools::CanvasLayout walked = hand;
  walked.stacked = false;  // every slot looked at
  for (const auto& c : known) {
    EXPECT_EQ(slot_near(hand, c.y), c.slot) << c.y;
    EXPECT_EQ(slot_near(walked, c.y), c.slot) << c.y;
  }

  const tools::CanvasLayout made = tools::CanvasLayout::make(canvas_doc(40, 200, 100), false);
  ASSERT_TRUE(made.stacked);
  tools::CanvasLayout made_walked = made;
  made_walked.stacked = false;
  for (double y = -300; y < made.bounds.y1 + 300; y += 8.5) EXPECT_EQ(slot_near(made, y), slot_near(made_walked, y)) << y;
  for (const tools::SpreadSlot& slot : made.slots) {
    for (const double y : {slot.bounds.y0, slot.bounds.center().y, slot.bounds.y1, slot.bounds.y1 + 36}) {
      EXPECT_EQ(slot_near(made, y), slot_near(made_walked, y)) << y;
    }
  }
  EXPECT_FALSE(slot_near(tools::CanvasLayout{}, 0));
}

TEST(CanvasView, ViewRequests) {
  CanvasApp c(canvas_doc(3, 600, 800));
  const Rect rect{{0, 0}, {1000, 600}};
  c.app.panes.canvas_rect = rect;
  c.view() = View{2.0, {10, 20}, true, 0};
  const View start = *c.app.view();

  // Ignored: not an object, "end" without a start, values of the wrong kind.
  for (std::string_view junk : {R"("pan")", "[]", "5", R"({"powerZoom": "end"})", R"({"powerZoom": 5})",
                                R"({"pan": "x"})", R"({"pan": []})", R"({"zoomAt": [1]})", R"({"zoomAt": "x"})"}) {
    apply_view_request(c.app, *json::parse(junk));
    EXPECT_EQ(*c.app.view(), start) << junk;
  }
  // Far-fetched requests are carried out as far as the view stays finite.
  for (std::string_view far : {R"({"pan": [1e308, -1e308], "zoomAt": [1e308, 1e308], "factor": 0})",
                               R"({"zoomAt": [-1e308, 1e308], "factor": -1e308})",
                               R"({"zoomAt": [1e308, 1e308], "factor": 1e308})", R"({"pan": [1e308, 1e308]})"}) {
    apply_view_request(c.app, *json::parse(far));
    EXPECT_TRUE(finite_view(*c.app.view())) << far;
    c.view() = start;
  }
  c.view().zoom = kMinZoom;
  const View least = *c.app.view();
  apply_view_request(c.app, *json::parse(R"({"pan": [1e308, 1e308]})"));  // 2e309 points: not made
  EXPECT_EQ(*c.app.view(), least);
  c.view() = start;
  // {"pan": [10]}: ten screen points right, the missing one 0.
  apply_view_request(c.app, *json::parse(R"({"pan": [10]})"));
  EXPECT_DOUBLE_EQ(c.app.view()->origin.first, 10 - 10 / 2.0);
  EXPECT_DOUBLE_EQ(c.app.view()->origin.second, 20);
  // zoomAt: the canvas point stays where it is on screen; huge factors clamp.
  const Point at{300, 200};
  const Pos2 before = Xf::of(*c.app.view(), rect).to_screen(at);
  apply_view_request(c.app, *json::parse(R"({"zoomAt": [300, 200], "factor": 1e308})"));
  EXPECT_EQ(c.app.view()->zoom, kMaxZoom);
  const Pos2 after = Xf::of(*c.app.view(), rect).to_screen(at);
  EXPECT_NEAR(after.x, before.x, 1e-3);
  EXPECT_NEAR(after.y, before.y, 1e-3);
  apply_view_request(c.app, *json::parse(R"({"zoomAt": [300, "y"]})"));  // factor 2 about (300, 0)
  EXPECT_EQ(c.app.view()->zoom, kMaxZoom);

  // The power zoom: start shows the whole spread, move changes where it goes back to, end goes back
  // at the zoom of the start.
  c.view() = View{3.0, {0, 0}, true, 0};
  apply_view_request(c.app, *json::parse(R"({"powerZoom": "start", "at": [100, 150]})"));
  EXPECT_TRUE(c.app.panes.power_zoom.active);
  EXPECT_DOUBLE_EQ(c.app.view()->zoom, 520.0 / 800);
  apply_view_request(c.app, *json::parse(R"({"powerZoom": "move", "at": [-200, 1000]})"));
  apply_view_request(c.app, *json::parse(R"({"powerZoom": "end"})"));
  EXPECT_FALSE(c.app.panes.power_zoom.active);
  EXPECT_EQ(c.app.view()->zoom, 3.0);
  EXPECT_NEAR(c.centre().x, -200, 1e-9);
  EXPECT_NEAR(c.centre().y, 1000, 1e-9);
  // A start at an absurd point, then its end: the view stays finite.
  apply_view_request(c.app, *json::parse(R"({"powerZoom": "start", "at": [1e308, 1e308]})"));
  apply_view_request(c.app, *json::parse(R"({"powerZoom": "end", "pan": [1e308, 1]})"));
  EXPECT_TRUE(finite_view(*c.app.view()));
  EXPECT_FALSE(c.app.panes.power_zoom.active);

  // Without a view or a document, nothing.
  Session none;
  DesignApp bare(none, Services{});
  bare.panes.canvas_rect = rect;
  apply_view_request(bare, *json::parse(R"({"powerZoom": "start", "pan": [1, 2], "zoomAt": [1, 2]})"));
  EXPECT_FALSE(bare.panes.power_zoom.active);
  EXPECT_TRUE(bare.panes.views.empty());
}

TEST(CanvasView, ToolSettingsAndModifiers) {
  // The tools read the interface's own settings; the zoom is the active view's, 1 without one.
  Session none;
  DesignApp app(none, Services{});
  EXPECT_EQ(tool_view(app.ui_state, app.view()).units, Unit::picas);
  app.ui_state.view.units = Unit::millimeters;
  app.ui_state.view.show_guides = false;
  EXPECT_EQ(tool_view(app.ui_state, app.view()).units, Unit::millimeters);
  EXPECT_FALSE(tool_view(app.ui_state, app.view()).show_guides);
  EXPECT_EQ(tool_view(app.ui_state, app.view()).zoom, 1.0);
  Modifiers m;
  m.shift = m.command = true;
  EXPECT_EQ(tool_mods(m, true), (tools::Mods{true, false, true, false, true}));
}

// ---- 18.117: outlines, edges and ports ----

Item path_item(std::vector<SubPath> subpaths) {
  PathData path;
  path.subpaths = std::move(subpaths);
  return Item(ItemId{5}, LayerId{1}, Shape::path, std::move(path));
}

SubPath curve(std::size_t anchors, double step, bool closed = false) {
  SubPath s;
  for (std::size_t i = 0; i < anchors; ++i) {
    const double x = double(i) * step;
    const double y = i % 2 ? 30 : 0;
    s.anchors.push_back(Anchor::with_handles({x, y}, {x - step / 3, y}, {x + step / 3, y}));
  }
  s.closed = closed;
  return s;
}

const Xf kIdentity{{0, 0}, {0, 0}, 1, {0, 0}, 0};

TEST(CanvasEdges, PathsOnScreen) {
  // A closed rectangle: one polyline round its corners back to the first.
  const Item rect = canvas_rect_item(1, {10, 20, 110, 70});
  const Polylines square = path_screen(rect, kIdentity, Affine::translate(5, 0));
  ASSERT_EQ(square.size(), 1u);
  EXPECT_EQ(square[0], (std::vector<Pos2>{{15, 20}, {115, 20}, {115, 70}, {15, 70}, {15, 20}}));

  // Sub-paths of a single anchor draw nothing.
  SubPath lone;
  lone.anchors = {Anchor::corner({3, 4})};
  EXPECT_TRUE(path_screen(path_item({lone}), kIdentity, {}).empty());
  EXPECT_TRUE(path_screen(path_item({lone, lone}), kIdentity, {}).empty());
  EXPECT_TRUE(path_screen(Item(), kIdentity, {}).empty());

  // Corners past the floats' range are clamped to it (two that become one point are one), the rest
  // of the outline where it lies; a rectangle just inside the range keeps its corners as they narrow.
  const Item huge = canvas_rect_item(2, {10, 20, 110, 70});
  const Polylines clamped = path_screen(huge, kIdentity, Affine::scale(1e300, 1));
  ASSERT_EQ(clamped.size(), 1u);
  EXPECT_EQ(clamped[0], (std::vector<Pos2>{{FLT_MAX, 20}, {FLT_MAX, 70}, {FLT_MAX, 20}}));
  const Polylines inside = path_screen(huge, kIdentity, Affine::scale(1e35, 1));
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0][1], (Pos2{static_cast<float>(110 * 1e35), 20}));

  // The tolerance follows the zoom: 0.25 / zoom, with the zoom counted as at least 0.01.
  const Item wave = path_item({curve(20, 40)});
  const std::vector<PathEl> elements = wave.path.to_bezpath().elements;
  for (const auto& [zoom, tolerance] : {std::pair{4.0, 0.0625}, std::pair{0.001, 25.0}, std::pair{1.0, 0.25}}) {
    std::vector<PathEl> flat;
    flatten(elements, tolerance, flat);
    Xf xf = kIdentity;
    xf.zoom = zoom;
    const Polylines lines = path_screen(wave, xf, {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), flat.size()) << zoom;
  }

  // An item scaled up ten times stays within a quarter of a screen point of its curve.
  Item big = path_item({curve(3, 40)});
  big.xf = Affine::scale(10, 10);
  const Polylines lines = path_screen(big, kIdentity, {});
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<PathEl> exact = big.path.transformed(big.xf).to_bezpath().elements;
  double worst = 0;
  for (std::size_t seg = 1; seg < exact.size(); ++seg) {
    const CubicBez c{exact[seg - 1].end(), exact[seg].p[0], exact[seg].p[1], exact[seg].p[2]};
    for (int i = 0; i <= 400; ++i) {
      const Point q = c.eval(i / 400.0);
      double best = INFINITY;
      for (std::size_t k = 1; k < lines[0].size(); ++k) {
        const Line l{{lines[0][k - 1].x, lines[0][k - 1].y}, {lines[0][k].x, lines[0][k].y}};
        best = std::min(best, distance(q, l.eval(l.nearest(q).t)));
      }
      worst = std::max(worst, best);
    }
  }
  EXPECT_LE(worst, 0.26);

  // Given the visible area, curves wholly outside it become chords to their ends; those inside keep
  // their points.
  const Item long_wave = path_item({curve(40, 40)});
  const Polylines all = path_screen(long_wave, kIdentity, {});
  const Polylines seen = path_screen(long_wave, kIdentity, {}, Rect{{0, -10}, {200, 40}});
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(seen.size(), 1u);
  // Segments 0 to 5 reach into x <= 202 (the area and a margin of 2); the 33 after them do not.
  const std::size_t chords = (all[0].size() - 1) / 39;
  ASSERT_EQ(all[0].size(), 1 + 39 * chords);
  ASSERT_EQ(seen[0].size(), 1 + 6 * chords + 33);
  // A path wholly outside the area and its margin gives nothing to draw; one reaching into the
  // margin is drawn.
  EXPECT_TRUE(path_screen(long_wave, kIdentity, {}, Rect{{0, 5000}, {200, 5040}}).empty());
  EXPECT_FALSE(path_screen(long_wave, kIdentity, Affine::translate(-all[0].back().x - 1.5, 0), Rect{{0, -10}, {200, 40}}).empty());
  EXPECT_TRUE(std::equal(seen[0].begin(), seen[0].begin() + 1 + 6 * chords, all[0].begin()));
  EXPECT_EQ(seen[0].back(), all[0].back());
}

// The flattened path's points narrowed to floats, a point equal to the one before it left out: what
// path_screen's own sink must give, however it holds the points on the way.
Polylines flattened_narrowed(const Item& item) {
  std::vector<PathEl> flat;
  flatten(item.path.transformed(item.xf).to_bezpath().elements, 0.25, flat);
  Polylines out;
  std::vector<Pos2> line;
  const auto add = [&](Pos2 p) {
    if (line.empty() || std::bit_cast<std::uint64_t>(p) != std::bit_cast<std::uint64_t>(line.back())) line.push_back(p);
  };
  const auto finish = [&] {
    if (line.size() >= 2) out.push_back(line);
    line.clear();
  };
  for (const PathEl& el : flat) {
    if (el.kind == PathElKind::MoveTo) finish();
    if (el.kind == PathElKind::ClosePath) {
      if (!line.empty()) add(line.front());
    } else {
      add({static_cast<float>(el.p[0].x), static_cast<float>(el.p[0].y)});
    }
  }
  finish();
  return out;
}

TEST(CanvasEdges, PathsOnScreenAreTheFlattenedPoints) {
  // Sub-paths open and closed, one point, and one of over 65,536 points (a wave scaled by a power of
  // two, so that mapping before or after building the path gives the same bits), in an order that
  // has the per-thread buffer grow within a sub-path, be given back and be used again.
  SubPath lone;
  lone.anchors = {Anchor::corner({3, 4})};
  Item small = path_item({curve(5, 40, true), lone, curve(7, 25)});
  Item huge = path_item({curve(90, 40), curve(3, 10, true)});
  huge.xf = Affine::scale(8192, 8192);
  ASSERT_GT(flattened_narrowed(huge)[0].size(), std::size_t{1} << 16);
  for (const Item* item : {&small, &huge, &small, &huge, &huge}) {
    const Polylines want = flattened_narrowed(*item);
    ASSERT_EQ(want.size(), 2u);
    EXPECT_EQ(path_screen(*item, kIdentity, {}), want) << (item == &huge ? "huge" : "small");
  }
}

// Counts the recorded polylines and line segments.
std::pair<std::size_t, std::size_t> lines_drawn(const RecordingPainter& p) {
  std::size_t polylines = 0, segments = 0;
  for (const auto& op : p.ops()) {
    polylines += std::holds_alternative<RecordingPainter::Polyline>(op);
    segments += std::holds_alternative<RecordingPainter::Line>(op);
  }
  return {polylines, segments};
}

TEST(CanvasEdges, WhoseEdgesShow) {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "shown", .color = {100, 200, 40}},
                qv::Layer{.id = LayerId{2}, .name = "hidden", .visible = false}};
  const auto edges = [&](const Item& item) {
    RecordingPainter p;
    draw_item_edges(p, kIdentity, 0.5f, doc, item, {});
    return lines_drawn(p);
  };
  using Count = std::pair<std::size_t, std::size_t>;

  Item stroked = canvas_rect_item(1, {0, 0, 10, 10});
  stroked.stroke = qv::Stroke{};  // 1 point of black
  Item none = stroked;
  none.stroke.swatch = "[None]";
  Item zero = stroked;
  zero.stroke.weight = 0;
  Item text = stroked;
  text.content = TextFrame{StoryId{1}, {}};
  EXPECT_EQ(edges(stroked), (Count{0, 0}));
  EXPECT_EQ(edges(none), (Count{1, 0}));
  EXPECT_EQ(edges(zero), (Count{1, 0}));
  EXPECT_EQ(edges(text), (Count{1, 0}));

  // The empty graphics frame: its outline and both diagonals; with a stroke the diagonals only;
  // with a graphic in it no diagonals, and the outline whatever the stroke.
  Item frame = none;
  frame.object_style = "[Basic Graphics Frame]";
  Item framed = frame;
  framed.stroke = qv::Stroke{};
  Item filled = framed;
  filled.content = Graphic{};
  EXPECT_EQ(edges(frame), (Count{1, 2}));
  EXPECT_EQ(edges(framed), (Count{0, 2}));
  EXPECT_EQ(edges(filled), (Count{1, 0}));

  // Hidden groups and groups on hidden layers hide their members; a member on a hidden layer hides
  // alone.
  Item on_hidden = none;
  on_hidden.layer = LayerId{2};
  std::vector<Item> members{none, on_hidden, none};
  Item group = canvas_group(9, members);
  EXPECT_EQ(edges(group), (Count{2, 0}));
  group.hidden = true;
  EXPECT_EQ(edges(group), (Count{0, 0}));
  group.hidden = false;
  group.layer = LayerId{2};
  EXPECT_EQ(edges(group), (Count{0, 0}));

  // The colour: the layer's at 75 %, or the default for a layer the document lacks.
  RecordingPainter p;
  draw_item_edges(p, kIdentity, 0.5f, doc, none, {});
  const auto& line = std::get<RecordingPainter::Polyline>(p.ops()[0]);
  EXPECT_EQ(line.stroke, (ui::Stroke{0.5f, Color32::from_rgba_premultiplied(75, 150, 30, 191)}));
  EXPECT_FALSE(line.closed);
  Item stray = none;
  stray.layer = LayerId{7};
  p.clear();
  draw_item_edges(p, kIdentity, 1, doc, stray, {});
  EXPECT_EQ(std::get<RecordingPainter::Polyline>(p.ops()[0]).stroke.color, kDefaultEdge);

  // Groups nested past the model's limit stop there, drawing what lies within it.
  Item deep = none;
  for (std::uint64_t level = 0; level < 100; ++level) deep = canvas_group(100 + level, {deep});
  EXPECT_EQ(edges(deep), (Count{0, 0}));
  Item shallow = none;
  for (std::uint64_t level = 0; level < 64; ++level) shallow = canvas_group(100 + level, {shallow});
  EXPECT_EQ(edges(shallow), (Count{1, 0}));
}

TEST(CanvasEdges, PortsAndDashes) {
  // A lone right page starts at canvas x = 0: its slot is the identity.
  Document doc;
  Spread s;
  s.pages = {canvas_page(612, 792, PageSide::right)};
  s.items.push_back(share(canvas_rect_item(1, {0, 0, 200, 100})));
  Item empty(ItemId{2}, LayerId{1}, Shape::path, PathData{});
  empty.xf = Affine::translate(50, 60);
  s.items.push_back(share(std::move(empty)));
  doc.spreads.push_back(share(std::move(s)));
  const tools::CanvasLayout layout = tools::CanvasLayout::make(doc, false);
  EXPECT_EQ(port_pos(doc, layout.slots, ItemId{1}, false), (Point{10, 0}));
  EXPECT_EQ(port_pos(doc, layout.slots, ItemId{1}, true), (Point{190, 100}));
  EXPECT_EQ(port_pos(doc, layout.slots, ItemId{2}, false), (Point{60, 60}));
  EXPECT_EQ(port_pos(doc, layout.slots, ItemId{2}, true), (Point{40, 60}));
  EXPECT_FALSE(port_pos(doc, layout.slots, ItemId{3}, true));

  // Twenty points: dashes over 0..6, 9..15 and 18..20.
  RecordingPainter p;
  dashed(p, {0, 5}, {20, 5});
  std::vector<std::pair<float, float>> runs;
  for (const auto& op : p.ops()) {
    const auto& l = std::get<RecordingPainter::Line>(op);
    EXPECT_EQ(l.stroke, (ui::Stroke{1.0f, kGuideDash}));
    runs.emplace_back(l.a.x, l.b.x);
  }
  EXPECT_EQ(runs, (std::vector<std::pair<float, float>>{{0, 6}, {9, 15}, {18, 20}}));
}

// ---- 18.103: the frame ----

// A tool that shows a marquee and a chosen cursor.
class ShowingTool final : public tools::Tool {
 public:
  tools::Cursor shown = tools::Cursor::LoadedText;
  std::string_view id() const override { return "showing"; }
  std::vector<tools::Action> pointer(const tools::ToolContext&, const tools::PointerEvent&) override { return {}; }
  std::vector<tools::Action> key(const tools::ToolContext&, tools::ToolKey, tools::Mods) override { return {}; }
  std::vector<tools::Overlay> overlays(const tools::ToolContext&) override {
    return {tools::overlay::Marquee{qv::Rect{0, 0, 50, 50}}};
  }
  tools::Cursor cursor(const tools::ToolContext&, Point, tools::Mods) override { return shown; }
  bool busy() const override { return false; }
  bool wants_text(const tools::ToolContext&) override { return false; }
};

// What a recorded operation is, by the colours the frame paints with.
std::string layer_of(const RecordingPainter::Op& op, const Tokens& t) {
  // The selection is drawn in its items' layer colour (canvas_doc's), its handles small white squares.
  constexpr Color32 selected = Color32::from_rgb(100, 200, 40);
  if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
    if (r->stroke.color == selected || r->fill == selected || (r->rect.width() < 10 && r->rect.height() < 10)) {
      return "selected";
    }
    if (r->fill == t.canvas) return "background";
    if (r->fill == Color32::black()) return "black";
    if (r->fill == Color32::white()) return "page";
    if (r->stroke.color == Color32::from_rgb(74, 74, 74)) return "outline";
    if (r->fill == t.ruler) return "ruler";
    if (r->stroke.color == Color32::from_rgb(230, 40, 40)) return "power zoom";
    if (r->fill == t.overlay) return "badge";
    if (r->stroke.color == Color32::from_rgb(255, 56, 255)) return "margins";
    if (r->fill.a == 30) return "marquee";
    return "rect";
  }
  if (const auto* l = std::get_if<RecordingPainter::Polyline>(&op)) return l->stroke.color == selected ? "selected" : "edge";
  if (const auto* l = std::get_if<RecordingPainter::Line>(&op)) {
    if (l->stroke.color == t.ruler_tick) return "ruler";
    if (l->stroke.color == t.ruler_marker) return "marker";
  }
  if (std::holds_alternative<RecordingPainter::Quad>(op)) return "page image";
  if (std::holds_alternative<RecordingPainter::Clip>(op)) return "clip";
  if (std::holds_alternative<RecordingPainter::Unclip>(op)) return "unclip";
  return "other";
}

// The sequence of layers, each run of one layer once.
std::vector<std::string> layers_of(const RecordingPainter& p, const Tokens& t) {
  std::vector<std::string> out;
  for (const auto& op : p.ops()) {
    std::string l = layer_of(op, t);
    if (out.empty() || out.back() != l) out.push_back(std::move(l));
  }
  return out;
}

struct FrameFixture {
  CanvasApp c;
  testing::Harness h;
  ShowingTool* tool = nullptr;
  const Tokens tokens = Tokens::for_brightness(Brightness::Dark);

  FrameFixture() : c([] {
    Item frame = canvas_rect_item(1, {100, 100, 300, 200});
    frame.content = TextFrame{StoryId{1}, {}};
    std::vector<Item> items{frame, canvas_rect_item(2, {100, 300, 300, 400})};
    return canvas_doc(2, 612, 792, std::move(items));
  }()) {
    auto owned = std::make_unique<ShowingTool>();
    tool = owned.get();
    c.session.tool = std::move(owned);
    c.session.active_doc()->selection.items = {ItemId{2}};
  }

  // One frame of the canvas in `region`, recorded.
  RecordingPainter draw(Rect region) {
    RecordingPainter p;
    h.frame([&](Context& ctx, Rect) { last = show_with(c.app, ctx, region, p); });
    return p;
  }
  Response last;
};

TEST(CanvasFrame, LayersInOrderAndTheCursor) {
  FrameFixture f;
  const Rect region{{0, 40}, {1200, 840}};
  f.h.move_to({600, 440});
  RecordingPainter p = f.draw(region);  // the pointer reaches the toolkit in this frame
  p = f.draw(region);
  // Fitted before drawing: the first spread fills the height with 40 points either side.
  ASSERT_NE(f.c.app.view(), nullptr);
  EXPECT_TRUE(f.c.app.view()->fitted);
  EXPECT_EQ(f.c.app.panes.canvas_rect, (Rect{{15, 55}, {1200, 840}}));
  EXPECT_DOUBLE_EQ(f.c.app.view()->zoom, (785.0 - 80) / 792);
  EXPECT_EQ(layers_of(p, f.tokens),
            (std::vector<std::string>{"clip", "background", "black", "page image", "outline", "margins", "edge",
                                      "selected", "marquee", "other", "unclip", "ruler", "clip", "ruler", "unclip",
                                      "clip", "ruler", "unclip", "marker", "badge", "other"}));
  EXPECT_TRUE(f.last.hovered);
  EXPECT_EQ(f.h.last_output().platform_output.cursor_icon, CursorIcon::Copy);
  const auto* clip = std::get_if<RecordingPainter::Clip>(&p.ops()[0]);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->rect, *f.c.app.panes.canvas_rect);
  // The pages cover their spreads: of each shadow only the strips along the right and bottom edges
  // are filled. The second spread lies below the canvas and is not drawn at all.
  std::vector<Rect> shadows;
  for (const auto& op : p.ops()) {
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op); r && r->fill == Color32::black()) {
      shadows.push_back(r->rect);
    }
  }
  ASSERT_EQ(shadows.size(), 2u);
  EXPECT_EQ(shadows[0].min.x, shadows[1].max.x);  // meeting on a whole pixel
  EXPECT_EQ(shadows[0].min.x, std::floor(shadows[0].min.x));
  EXPECT_FLOAT_EQ(shadows[1].height(), 3.0f);
  EXPECT_EQ(shadows[0].max.y, shadows[1].max.y);
  // The badge's three lines of text stand 12 points right of and below the pointer.
  const auto* badge = std::get_if<RecordingPainter::RectOp>(&p.ops()[p.ops().size() - 4]);
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->rect, (Rect{{612, 452}, {632, 468}}));

  // Outside the canvas rectangle the tool is not asked and nothing is painted for it.
  f.h.move_to({5, 400});
  f.draw(region);
  p = f.draw(region);
  EXPECT_NE(layers_of(p, f.tokens).back(), "other");
}

// The rulers mark the pointer's place while the window has it, and mark none behind a dialog, which
// takes the pointer's moves: what lies under the dialog stays the same while the pointer moves.
TEST(CanvasFrame, TheRulersMarkNoPointerBehindADialog) {
  const Rect region{{0, 40}, {1200, 840}};
  struct Case {
    const char* name;
    bool dialog;
    bool marked;  // the dashes that mark the pointer's place in both rulers drawn
  };
  for (const Case& k : {Case{"no dialog", false, true}, Case{"an open dialog", true, false}}) {
    FrameFixture f;
    if (k.dialog) f.c.app.ui_state.dialog = Dialog::new_("alert");
    f.h.move_to({600, 440});
    f.draw(region);  // the pointer reaches the toolkit in this frame
    const RecordingPainter p = f.draw(region);
    const bool marked = std::ranges::any_of(p.ops(), [&](const RecordingPainter::Op& op) {
      return layer_of(op, f.tokens) == "marker";
    });
    EXPECT_EQ(marked, k.marked) << k.name;
  }
}

// A long document whose spreads carry what reaches past their boxes: a bleed, margins, spread
// guides both ways, facing pages every third spread and a frame on every fifth; spread 30 has a
// guide 2,000 points down, spread 40 a frame 1,800 points down, spread 50 a parent overlay 3,000
// points tall with a frame 2,500 points down, spread 70 a margin box starting 1,500 points down, and
// with `turned` spread 100 is turned a quarter. The frames of every tenth spread are half opaque, and
// spread 60's casts a shadow reaching 961 points above and 519 below its spread.
Document walked_doc(std::size_t count, bool turned) {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1", .color = {100, 200, 40}}};
  doc.settings.bleed = {9, 9, 9, 9};
  Spread parent;
  parent.id = SpreadId{900};
  parent.pages = {canvas_page(612, 3000)};
  parent.items.push_back(share(canvas_rect_item(900, {50, 2500, 250, 2600})));
  doc.parents.push_back(share(std::move(parent)));
  for (std::size_t i = 0; i < count; ++i) {
    Spread s;
    if (i % 3 == 1) {
      s.pages = {canvas_page(612, 792, PageSide::left), canvas_page(612, 792, PageSide::right)};
    } else {
      s.pages = {canvas_page(612, 792)};
    }
    layout_pages(s.pages);
    for (Page& page : s.pages) {
      page.margins = {36, 36, 36, 36};
      page.guides = {Guide{Orientation::vertical, page.x + 100, true}, Guide{Orientation::horizontal, 400, true},
                     Guide{Orientation::horizontal, 120}};
      if (i == 30) page.guides.push_back(Guide{Orientation::horizontal, 2000});
      if (i == 50) {
        page.parent = SpreadId{900};
        page.show_parent_overlay = true;
      }
      if (i == 70) page.margins.top = 1500;
      if (turned && i == 100) page.view_rotation = 1;
    }
    if (i % 5 == 0) {
      Item frame = canvas_rect_item(1000 + i, {50, 50, 250, 300});
      if (i % 10 == 0) frame.opacity = 0.5;
      if (i == 60) {
        frame.effects.drop_shadow.on = true;
        frame.effects.drop_shadow.size = 600;
        frame.effects.drop_shadow.distance = -50;
      }
      s.items.push_back(share(std::move(frame)));
    }
    if (i == 40) s.items.push_back(share(canvas_rect_item(2000, {50, 1800, 250, 1900})));
    doc.spreads.push_back(share(std::move(s)));
  }
  return doc;
}

// The canvas leaves out the spreads above and below the view by halving the stacked slots: every
// frame draws exactly what the walk of every slot draws (the layout's copy marked unstacked), at the
// first, a middle and the last spread, zoomed out over many, zoomed in, turned, with the next
// spread's box, bleed and guides a few points past the view's edge, and under marks reaching far
// past their spreads; with a turned spread, whose spread guides run the view's whole height and which
// is visited wherever it lies, too. The flattener preview is on throughout.
TEST(CanvasFrame, LeavingOutFarSpreadsDrawsWhatTheWholeWalkDraws) {
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "a spread turned" : "none turned");
    CanvasApp c(walked_doc(150, turned));
    testing::Harness h;
    const Rect region{{0, 40}, {1200, 840}};
    DocState& state = *c.session.active_doc();
    const std::shared_ptr<const tools::CanvasLayout> stacked = state.canvas_layout();
    ASSERT_TRUE(stacked->stacked);
    tools::CanvasLayout whole = *stacked;
    whole.stacked = false;
    const auto unstacked = std::make_shared<const tools::CanvasLayout>(std::move(whole));
    // The parent overlay reaches farthest below its spread, a spread guide farthest above; the turned
    // spread is visited wherever the view lies.
    const std::optional<MarksReach> reach = marks_reach(*state.document, *stacked);
    ASSERT_TRUE(reach);
    EXPECT_EQ(reach->below, 3000 - 792);
    EXPECT_EQ(reach->above, 36);
    EXPECT_EQ(reach->turned, turned ? std::vector<std::size_t>{100} : std::vector<std::size_t>{});
    // The parent page's frame reaches farthest below, nothing above.
    SpreadBoxes boxes;
    const std::optional<MarksReach> edges = edges_reach(*state.document, *stacked, boxes, false);
    ASSERT_TRUE(edges);
    EXPECT_EQ(edges->below, 2600 - 792);
    EXPECT_EQ(edges->above, 0);
    // The shadow reaches 600 × 1.6 + 50 + 1 points past its frame.
    const std::optional<MarksReach> flattened = flattener_reach(*state.document, *stacked);
    ASSERT_TRUE(flattened);
    EXPECT_EQ(flattened->above, 1011 - 50);
    EXPECT_EQ(flattened->below, 300 + 1011 - 792);
    c.app.ui_state.flattener_preview = true;
    const double pitch = stacked->slots[1].bounds.y0;  // one spread and the gap below it
    const double height = region.height() - 15;         // the canvas under the ruler
    const struct {
      const char* name;
      View view;
    } cases[] = {
        {"first", {1.0, {-700, -50}, true, 0}},
        {"middle", {1.0, {-700, pitch * 75 - 100}, true, 0}},
        {"last", {1.0, {-700, pitch * 149 - 50}, true, 0}},
        {"zoomed out", {kMinZoom, {-12000, pitch * 40}, true, 0}},
        {"zoomed in", {4.0, {-100, pitch * 60 + 700}, true, 0}},
        {"turned", {0.5, {-700, pitch * 90 - 300}, true, 1}},
        {"turned back", {0.7, {-900, pitch * 20 + 100}, true, 3}},
        {"the next 1 point below", {1.0, {-700, pitch * 10 - height + 1}, true, 0}},
        {"the next 4 points below", {1.0, {-700, pitch * 10 - height - 4}, true, 0}},
        {"the next 12 points below", {1.0, {-700, pitch * 10 - height - 12}, true, 0}},
        {"the bleed 40 points below", {1.0, {-700, pitch * 10 - height - 40}, true, 0}},
        {"the last 3 points above", {1.0, {-700, pitch * 12 - 72 + 3}, true, 0}},
        {"the last 30 points above", {1.0, {-700, pitch * 12 - 72 + 30}, true, 0}},
        {"past the end", {1.0, {-700, pitch * 151}, true, 0}},
        {"a guide from two spreads up", {1.0, {-700, pitch * 32 + 100}, true, 0}},
        {"a frame from two spreads up", {1.0, {-700, pitch * 42}, true, 0}},
        {"a parent overlay from two spreads up", {1.0, {-700, pitch * 52 + 200}, true, 0}},
        {"a margin box from the spread above", {1.0, {-700, pitch * 71 + 300}, true, 0}},
        {"a shadow from the spread above", {1.0, {-700, pitch * 61 + 100}, true, 0}},
        {"a shadow from the spread below", {1.0, {-700, pitch * 58 + 100}, true, 0}},
        {"a turned spread", {0.5, {-700, pitch * 100 - 200}, true, 0}},
    };
    const auto draw = [&](const std::shared_ptr<const tools::CanvasLayout>& layout) {
      state.layout_memo.layout = layout;
      RecordingPainter p;
      h.frame([&](Context& ctx, Rect) { show_with(c.app, ctx, region, p); });
      return p;
    };
    for (const auto& k : cases) {
      c.view() = k.view;
      draw(stacked);  // the view's first frame settles what it holds
      const RecordingPainter left_out = draw(stacked);
      const RecordingPainter walked = draw(unstacked);
      ASSERT_EQ(state.canvas_layout(), unstacked) << k.name;  // the frame drew with the layout given
      EXPECT_GT(walked.ops().size(), 10u) << k.name;
      ASSERT_EQ(left_out.ops().size(), walked.ops().size()) << k.name;
      for (std::size_t i = 0; i < walked.ops().size(); ++i) {
        ASSERT_TRUE(left_out.ops()[i] == walked.ops()[i]) << k.name << ", op " << i;
      }
    }
  }
}

// A press held on the canvas stays held for as many frames as the button is down.
TEST(CanvasFrame, APressStaysHeldUntilTheButtonComesUp) {
  FrameFixture f;
  const Rect region{{0, 40}, {1200, 840}};
  f.h.move_to({600, 440});
  f.draw(region);
  f.h.press({600, 440});
  for (int i = 0; i < 5; ++i) {
    f.draw(region);
    EXPECT_TRUE(f.last.has_focus) << i;
  }
  f.h.release({600, 440});
  f.draw(region);
  EXPECT_FALSE(f.last.has_focus);
}

TEST(CanvasFrame, ScreenModesAndTurns) {
  FrameFixture f;
  const Rect region{{0, 0}, {1000, 800}};
  f.c.app.ui_state.screen_mode = ScreenMode::preview;
  RecordingPainter p = f.draw(region);
  // The page image once per spread, clipped to it.
  EXPECT_EQ(layers_of(p, f.tokens),
            (std::vector<std::string>{"clip", "background", "black", "clip", "page image", "unclip", "clip",
                                      "page image", "unclip", "outline", "selected", "marquee", "other", "unclip",
                                      "ruler", "clip", "ruler", "unclip", "clip", "ruler", "unclip"}));

  // Presentation: black behind the spreads, and no rulers even with them on.
  f.c.app.ui_state.screen_mode = ScreenMode::presentation;
  p = f.draw(region);
  EXPECT_EQ(std::get<RecordingPainter::RectOp>(p.ops()[1]).fill, Color32::black());
  EXPECT_EQ(f.c.app.panes.canvas_rect, region);
  EXPECT_EQ(layers_of(p, f.tokens).back(), "unclip");

  // Frame edges off: none drawn; rulers off: the whole region is canvas.
  f.c.app.ui_state.screen_mode = ScreenMode::normal;
  f.c.app.ui_state.frame_edges = false;
  f.c.app.ui_state.rulers = false;
  p = f.draw(region);
  const std::vector<std::string> layers = layers_of(p, f.tokens);
  EXPECT_EQ(std::count(layers.begin(), layers.end(), "edge"), 0);
  EXPECT_EQ(f.c.app.panes.canvas_rect, region);

  // A quarter turn hides the rulers and swaps the rectangle's sides about its centre.
  f.c.app.ui_state.rulers = true;
  f.c.view().rotation = 1;
  f.draw(region);
  EXPECT_EQ(f.c.app.panes.canvas_rect, (Rect{{100, -100}, {900, 900}}));
  f.c.view().rotation = 2;  // any turn hides them
  f.draw(region);
  EXPECT_EQ(f.c.app.panes.canvas_rect, region);
  f.c.view().rotation = 0;
  f.draw(region);
  EXPECT_EQ(f.c.app.panes.canvas_rect, (Rect{{15, 15}, {1000, 800}}));
}

TEST(CanvasFrame, TwoPanesKeepTheirOwnViews) {
  FrameFixture f;
  struct Host final : App {
    DesignApp& app;
    explicit Host(DesignApp& a) : app(a) {}
    void logic(Context& ctx) override { app.logic(ctx); }
    void ui(Context& ctx, Rect root) override { app.ui(ctx, root); }
  } host(f.c.app);
  f.c.app.panes.split_view = true;
  f.h.ctx().set_widget_recording(true);
  f.h.frame(host);  // fonts
  f.h.frame(host);
  f.h.frame(host);
  const std::uint64_t uid = f.c.session.active_doc()->uid;
  ASSERT_TRUE(f.c.app.panes.views.contains(uid));
  ASSERT_TRUE(f.c.app.panes.views.contains(second_pane_key(uid)));
  EXPECT_TRUE(f.c.app.panes.views[second_pane_key(uid)].fitted);
  EXPECT_TRUE(f.h.find(WidgetRole::Canvas, "canvas 0"));
  EXPECT_TRUE(f.h.find(WidgetRole::Canvas, "canvas 1"));
  // Zooming the second pane leaves the first.
  const View first = f.c.app.panes.views[uid];
  f.c.app.panes.views[second_pane_key(uid)].zoom = 3;
  f.h.frame(host);
  EXPECT_EQ(f.c.app.panes.views[uid], first);
  EXPECT_EQ(f.c.app.panes.views[second_pane_key(uid)].zoom, 3);
  // Without a document the pane is left empty.
  f.c.session.close_document(0);
  RecordingPainter p = f.draw({{0, 0}, {500, 500}});
  EXPECT_TRUE(p.ops().empty());
}

TEST(CanvasFrame, BadgesAndCursors) {
  const Tokens t = Tokens::for_brightness(Brightness::Dark);
  const struct {
    tools::Cursor cursor;
    std::size_t rects, lines;
  } cases[] = {{tools::Cursor::LoadedText, 1, 3}, {tools::Cursor::ThreadLink, 3, 0}, {tools::Cursor::Unthread, 3, 1},
               {tools::Cursor::Arrow, 0, 0},      {tools::Cursor::LoadedGraphic, 0, 0}};
  for (const auto& c : cases) {
    RecordingPainter p;
    paint_badge(p, c.cursor, {100, 100}, t);
    std::size_t rects = 0, lines = 0;
    for (const auto& op : p.ops()) {
      rects += std::holds_alternative<RecordingPainter::RectOp>(op);
      lines += std::holds_alternative<RecordingPainter::Line>(op);
    }
    EXPECT_EQ(rects, c.rects) << tools::cursor_name(c.cursor);
    EXPECT_EQ(lines, c.lines) << tools::cursor_name(c.cursor);
  }
  RecordingPainter p;
  paint_badge(p, tools::Cursor::ThreadLink, {0, 0}, t);
  EXPECT_EQ(std::get<RecordingPainter::RectOp>(p.ops()[1]).rect, (Rect{{15, 17}, {24, 23}}));
  EXPECT_EQ(system_cursor(tools::Cursor::PathBracket), CursorIcon::ResizeColumn);
  EXPECT_EQ(system_cursor(tools::Cursor::Unthread), CursorIcon::NoDrop);
  EXPECT_EQ(system_cursor(tools::Cursor::Pen), CursorIcon::Crosshair);

  // Every icon without a standard shape has a picture: ink, a rim, the hot spot inside.
  for (int i = 0; i <= static_cast<int>(CursorIcon::ResizeColumn); ++i) {
    const auto icon = static_cast<CursorIcon>(i);
    const bool standard = icon == CursorIcon::Default || icon == CursorIcon::None || icon == CursorIcon::Text ||
                          icon == CursorIcon::Crosshair || icon == CursorIcon::PointingHand ||
                          icon == CursorIcon::ResizeHorizontal || icon == CursorIcon::ResizeVertical;
    const std::optional<CursorImage> img = cursor_image(icon, 2);
    ASSERT_EQ(img.has_value(), !standard) << i;
    if (!img) continue;
    EXPECT_EQ(img->width, 32);
    ASSERT_EQ(img->rgba.size(), 32u * 32 * 4);
    std::size_t ink = 0, rim = 0;
    for (std::size_t px = 0; px < img->rgba.size(); px += 4) {
      ink += img->rgba[px + 3] == 255 && img->rgba[px] == 0;
      rim += img->rgba[px + 3] == 255 && img->rgba[px] == 255;
    }
    EXPECT_GT(ink, 20u) << i;
    EXPECT_GT(rim, 20u) << i;
    EXPECT_LT(img->hot_x, 32);
    EXPECT_LT(img->hot_y, 32);
  }
}

}  // namespace
}  // namespace qv::ui::canvas
