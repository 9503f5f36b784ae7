// The selection tools' hit zones, cursors and resize arithmetic, on spreads turned and unturned, and
// the lookups over selections and paths far larger than a person makes.
#include "tools/select.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "doc/story/story.hpp"
#include "tools/snap.hpp"
#include "tools_fixture.hpp"

namespace qv::tools::select_tests {
namespace {

using test::event;
using test::expect_rect;
using test::page;
using test::rect;
using test::spread;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One 600 × 800 page (canvas x = spread x − 300) with item 1 over (100, 100)–(200, 150); snapping off.
struct SelectScene {
  test::Scene s;

  explicit SelectScene(std::uint8_t quarter_turns = 0) {
    Page p = page(600, 800);
    p.view_rotation = quarter_turns;
    s.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
    s.doc.next_id = 100;
    s.doc.spreads = {spread({p}, {rect(1, {100, 100, 200, 150})})};
    s.ctx.view.snap_to_guides = false;
    s.ctx.view.smart_guides = false;
  }
  const ToolContext& select(std::vector<ItemId> ids) {
    s.ctx.selection.items = std::move(ids);
    return s.context();
  }
};

Point at(double x, double y) { return {x - 300, y}; }

TEST(SelectionHitZones, HandlesAndRotateZones) {
  SelectScene t;
  EXPECT_FALSE(select::handle_at(t.s.context(), at(100, 100)));  // nothing selected
  EXPECT_FALSE(select::rotate_zone(t.s.context(), at(90, 100)));
  const ToolContext& ctx = t.select({ItemId{1}});
  const struct {
    const char* name;
    Point p;
    std::optional<Handle> handle;
    std::optional<Point> zone;
  } cases[] = {
      {"on the top-left handle", at(100, 100), 0, std::nullopt},
      {"5 px from it on both axes", at(95, 105), 0, at(150, 125)},
      {"5.01 px from it", at(94.99, 100), std::nullopt, at(150, 125)},
      {"the bottom handle", at(150, 153), 5, std::nullopt},
      {"the left handle", at(103, 125), 7, std::nullopt},
      {"5 px outside a corner", at(200, 95), 2, std::nullopt},  // the handle's square reaches it
      {"18 px outside a corner", at(218, 150), std::nullopt, at(150, 125)},
      {"18.01 px outside", at(218.01, 150), std::nullopt, std::nullopt},
      {"inside, away from handles", at(130, 110), std::nullopt, std::nullopt},
      {"a NaN pointer", {kNaN, kNaN}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(select::handle_at(ctx, c.p), c.handle) << c.name;
    EXPECT_EQ(select::rotate_zone(ctx, c.p), c.zone) << c.name;
  }
  // Exactly 5 px from a corner, outside the bounds, and off every handle's square: not a zone.
  EXPECT_FALSE(select::rotate_zone_of_box({0, 0, 100, 50}, {-3, -4}, 1));
  EXPECT_FALSE(select::handle_of_box({0, 0, 100, 50}, {-3, -5.01}, 1));
  EXPECT_EQ(select::rotate_zone_of_box({0, 0, 100, 50}, {-3, -4.01}, 1), (Point{50, 25}));
  // At zoom 2 the reach is half as many points.
  EXPECT_EQ(select::handle_of_box({0, 0, 100, 50}, {2.5, 2.5}, 2), Handle{0});
  EXPECT_FALSE(select::handle_of_box({0, 0, 100, 50}, {2.6, 0}, 2));
  // A selection 6 px wide: the corner, tested first, wins over the top handle.
  EXPECT_EQ(select::handle_of_box({0, 0, 6, 50}, {2, 0}, 1), Handle{0});
  EXPECT_EQ(select::handle_of_box({0, 0, 6, 50}, {4, 0}, 1), Handle{0});
  EXPECT_EQ(select::handle_of_box({0, 0, 6, 50}, {7, 0}, 1), Handle{1});
  // A zero-size selection: no handle can resize it; no zone inside it.
  EXPECT_FALSE(select::handle_of_box({10, 10, 10, 10}, {10, 10}, 1));
  EXPECT_FALSE(select::rotate_zone_of_box({10, 10, 10, 10}, {10, 10}, 1));
  // A level line offers only its ends (3 right, 7 left), a plumb one only 1 and 5: a handle that
  // would stretch an axis of no extent could only fail.
  const struct {
    Rect box;
    Point at;
    std::optional<Handle> want;
  } flat[] = {
      {{0, 10, 100, 10}, {0, 10}, Handle{7}},    {{0, 10, 100, 10}, {100, 10}, Handle{3}},
      {{0, 10, 100, 10}, {50, 10}, std::nullopt}, {{10, 0, 10, 80}, {10, 0}, Handle{1}},
      {{10, 0, 10, 80}, {10, 80}, Handle{5}},     {{10, 0, 10, 80}, {10, 40}, std::nullopt},
  };
  for (const auto& f : flat) {
    EXPECT_EQ(select::handle_of_box(f.box, f.at, 1), f.want) << f.at.x << "," << f.at.y;
  }
}

TEST(SelectionHitZones, TheCursorFollowsEditsAndSelections) {
  // The cursor keeps what it found of the selection between calls; an edit, another selection and a
  // turned spread each make it look again.
  SelectScene t;
  t.s.doc.spreads = {spread({t.s.doc.spreads[0]->pages[0]}, {rect(1, {100, 100, 200, 150}), rect(2, {300, 300, 400, 350})})};
  SelectionTool tool(false);
  EXPECT_EQ(tool.cursor(t.select({ItemId{1}}), at(200, 150), {}), Cursor::ResizeNwSe);
  EXPECT_EQ(tool.cursor(t.s.ctx, at(400, 350), {}), Cursor::Arrow);
  EXPECT_EQ(tool.cursor(t.select({ItemId{2}}), at(400, 350), {}), Cursor::ResizeNwSe);
  EXPECT_EQ(tool.cursor(t.s.ctx, at(200, 150), {}), Cursor::Arrow);
  t.s.doc.item_mut(ItemId{2})->xf = Affine::translate(10, 0);
  EXPECT_EQ(tool.cursor(t.s.context(), at(410, 350), {}), Cursor::ResizeNwSe);
  EXPECT_EQ(tool.cursor(t.s.ctx, at(400, 350), {}), Cursor::Arrow);
  Spread turned = *t.s.doc.spreads[0];
  turned.pages[0].view_rotation = 2;
  t.s.doc.spreads[0] = share(std::move(turned));
  const ToolContext& ctx = t.s.context();
  const Rect b = *ctx.selection_bounds();
  EXPECT_EQ(tool.cursor(ctx, {b.x0, b.y0}, {}), Cursor::ResizeNwSe);
  EXPECT_EQ(tool.cursor(ctx, at(410, 350), {}), Cursor::Arrow);
}

TEST(SelectionHitZones, HandlesAndCursorsOnTurnedSpreads) {
  // The canvas top-left handle is the spread's bottom-left, bottom-right and top-right one as the
  // spread turns one, two and three quarters clockwise; the cursor follows the screen.
  const struct {
    std::uint8_t turns;
    Handle spread_handle;
  } cases[] = {{0, 0}, {1, 6}, {2, 4}, {3, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(select::handle_to_spread(0, c.turns), c.spread_handle) << int(c.turns);
    for (Handle h = 0; h < kHandleCount; ++h) {
      EXPECT_EQ(select::handle_to_canvas(select::handle_to_spread(h, c.turns), c.turns), h) << int(c.turns);
    }
    SelectScene t(c.turns);
    const ToolContext& ctx = t.select({ItemId{1}});
    const Rect b = *ctx.selection_bounds();
    SelectionTool tool(false);
    EXPECT_EQ(tool.cursor(ctx, {b.x0, b.y0}, {}), Cursor::ResizeNwSe) << int(c.turns);
    EXPECT_EQ(tool.cursor(ctx, {b.center().x, b.y0}, {}), Cursor::ResizeV) << int(c.turns);
    EXPECT_EQ(tool.cursor(ctx, {b.x1, b.center().y}, {}), Cursor::ResizeH) << int(c.turns);
    EXPECT_EQ(tool.cursor(ctx, {b.x1 + 10, b.y1 + 10}, {}), Cursor::Rotate) << int(c.turns);
    EXPECT_EQ(tool.cursor(ctx, b.center(), {}), Cursor::Arrow) << int(c.turns);

    // Pressing the canvas top handle grabs the spread's handle under it and keeps the screen's cursor.
    ASSERT_EQ(test::actions_json(tool.pointer(ctx, event(PointerPhase::Down, {b.center().x, b.y0}))),
              R"([{"begin":"Resize"}])");
    const auto* g = std::get_if<gesture::Resizing>(&tool.gesture());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->handle, select::handle_to_spread(1, c.turns)) << int(c.turns);
    expect_rect(g->start, {100, 100, 200, 150}, "the start rectangle in spread coordinates");
    EXPECT_EQ(tool.cursor(ctx, {0, 0}, {}), Cursor::ResizeV) << int(c.turns);
    // Dragging it 10 up on the screen moves the edge under it 10 outwards.
    const std::vector<Action> a = tool.pointer(ctx, event(PointerPhase::Drag, {b.center().x, b.y0 - 10}));
    ASSERT_EQ(a.size(), 1u);
    const json::Value& to = *std::get<action::Preview>(a[0]).params.find("to");
    const Rect want[] = {{100, 90, 200, 150}, {90, 100, 200, 150}, {100, 100, 200, 160}, {100, 100, 210, 150}};
    const json::Array& v = *to.if_array();
    expect_rect({*v[0].as_f64(), *v[1].as_f64(), *v[2].as_f64(), *v[3].as_f64()}, want[c.turns], "turned resize");
  }
}

TEST(SelectionHitZones, ResizeRectangles) {
  const Rect start{0, 0, 100, 50};
  const Mods none{}, shift{.shift = true}, alt{.alt = true}, both{.shift = true, .alt = true};
  const struct {
    const char* name;
    Handle handle;
    Mods mods;
    Point at;
    Rect want;
  } cases[] = {
      {"top-left with Shift to a 150 × 50 pointer box", 0, shift, {-50, 0}, {-50, -25, 100, 50}},
      {"the right handle with Shift", 3, shift, {150, 25}, {0, 0, 150, 75}},
      {"the bottom handle with Shift", 5, shift, {0, 100}, {0, 0, 200, 100}},
      {"the top handle with Shift keeps the bottom-right", 1, shift, {0, -50}, {-100, -50, 100, 50}},
      {"top-right with Shift keeps the bottom-left", 2, shift, {120, 40}, {0, -10, 120, 50}},
      {"bottom-left with Shift keeps the top-right", 6, shift, {-100, 50}, {-100, 0, 100, 100}},
      {"a corner with Alt towards the centre keeps its size", 4, alt, {60, 30}, {0, 0, 100, 50}},
      {"a corner with Alt outwards grows about the centre", 4, alt, {120, 60}, {-20, -10, 120, 60}},
      {"an edge with Alt shrinks", 3, alt, {60, 25}, {40, 0, 60, 50}},
      {"an edge with Alt past the centre stays ordered", 7, alt, {70, 25}, {30, 0, 70, 50}},
      {"Shift and Alt", 3, both, {150, 25}, {-50, -25, 150, 75}},
      {"handle 0 past the opposite corner flips", 0, none, {150, 80}, {150, 80, 100, 50}},
      {"the left handle moves only x0", 7, none, {-10, 999}, {-10, 0, 100, 50}},
  };
  for (const auto& c : cases) expect_rect(select::resize_rect(start, c.handle, c.mods, c.at), c.want, c.name);
  // Shift on a zero-height box does nothing proportional.
  expect_rect(select::resize_rect({0, 0, 100, 0}, 3, shift, {150, 0}), {0, 0, 150, 0}, "zero height");

  const auto [ex, ey] = select::resize_edge_flags(6);
  EXPECT_EQ(ex, (std::array<bool, 3>{true, false, false}));
  EXPECT_EQ(ey, (std::array<bool, 3>{false, false, true}));
  EXPECT_EQ(select::resize_edge_flags(1).first, (std::array<bool, 3>{false, false, false}));

  EXPECT_TRUE(select::drives_x(3, start, start));
  EXPECT_FALSE(select::drives_x(5, start, {0, 0, 500, 50}));
  EXPECT_TRUE(select::drives_x(4, start, {0, 0, 200, 60}));   // 2 against 1.2
  EXPECT_FALSE(select::drives_x(4, start, {0, 0, 200, 100}));  // a tie goes to y
  EXPECT_TRUE(select::drives_x(0, {0, 0, 0, 50}, {0, 0, 0, 500}));  // a box without width
}

TEST(SelectionHitZones, SnappedResizes) {
  const Rect start{0, 0, 100, 50};
  const auto snapped = [](double dx, double dy, std::optional<double> rx = {}, std::optional<double> ry = {}) {
    snap::Snap s;
    s.dx = dx;
    s.dy = dy;
    s.resize_x = rx;
    s.resize_y = ry;
    return s;
  };
  const std::array<bool, 3> lo{true, false, false}, hi{false, false, true}, off{false, false, false};
  const struct {
    const char* name;
    Handle handle;
    Mods mods;
    Rect resized;
    bool x_drives;
    std::array<bool, 3> ex, ey;
    snap::Snap snap;
    Rect want;
  } cases[] = {
      {"the right edge snaps", 3, {}, {0, 0, 120, 50}, true, hi, off, snapped(2, 0), {0, 0, 122, 50}},
      {"the left edge snaps", 7, {}, {-20, 0, 100, 50}, true, lo, off, snapped(-3, 0), {-23, 0, 100, 50}},
      {"a NaN offset is passed over", 4, {}, {0, 0, 120, 60}, true, hi, hi, snapped(kNaN, 1), {0, 0, 120, 61}},
      {"Shift keeps the proportions from the driving width", 4, {.shift = true}, {0, 0, 120, 60}, true, hi, off,
       snapped(5, 0), {0, 0, 125, 62.5}},
      {"Alt doubles the offset about the centre", 3, {.alt = true}, {30, 0, 70, 50}, true, hi, off, snapped(2, 0),
       {28, 0, 72, 50}},
      {"Alt takes the equal-dimension change", 4, {.alt = true}, {-10, -5, 110, 55}, true, hi, hi,
       snapped(1, 1, 10.0, std::nullopt), {-15, -6, 115, 56}},
      {"Alt with a low edge", 7, {.alt = true}, {-10, 0, 110, 50}, true, lo, off, snapped(-2, 0), {-12, 0, 112, 50}},
      {"Alt and Shift", 3, {.shift = true, .alt = true}, {-10, -5, 110, 55}, true, hi, off, snapped(5, 0),
       {-15, -7.5, 115, 57.5}},
  };
  for (const auto& c : cases) {
    expect_rect(select::finish_snapped_resize(start, c.handle, c.resized, c.mods, c.x_drives, c.ex, c.ey, c.snap),
                c.want, c.name);
  }
}

TEST(SelectionHitZones, StrokePadAndDeltas) {
  SelectScene t;
  t.s.doc.item_mut(ItemId{1})->stroke.weight = 4;
  t.s.doc.item_mut(ItemId{1})->stroke.swatch = "[Black]";
  t.s.doc.spreads = {spread({t.s.doc.spreads[0]->pages[0]}, {*t.s.doc.item(ItemId{1}), rect(2, {0, 0, 10, 10})})};
  Selection one;
  one.items = {ItemId{1}};
  EXPECT_EQ(select::single_stroke_pad(t.s.doc, one), (Vec2{4, 4}));
  one.items = {ItemId{2}};
  EXPECT_EQ(select::single_stroke_pad(t.s.doc, one), (Vec2{0, 0}));  // no stroke
  Selection two;
  two.items = {ItemId{1}, ItemId{2}};
  EXPECT_EQ(select::single_stroke_pad(t.s.doc, two), (Vec2{0, 0}));
  two.items = {ItemId{77}};
  EXPECT_EQ(select::single_stroke_pad(t.s.doc, two), (Vec2{0, 0}));

  // The linear part of a slot transform only.
  SelectScene turned(1);
  const SpreadSlot& slot = turned.s.context().layout->slots[0];
  const Vec2 d = select::spread_delta_to_canvas(slot.xf, 0, -10);
  EXPECT_NEAR(d.x, 10, 1e-12);
  EXPECT_NEAR(d.y, 0, 1e-12);
}

TEST(SelectionHitZones, AnchorsAndHandles) {
  SelectScene t;
  Item path(ItemId{5}, LayerId{1}, Shape::path, PathData{});
  path.path.subpaths = {SubPath{{Anchor::corner({100, 300}), Anchor{{200, 300}, {200, 300}, {230, 330}, AnchorKind::Corner}},
                                false}};
  path.xf = Affine::translate(0, 100);  // drawn at y = 400
  t.s.doc.spreads = {spread({t.s.doc.spreads[0]->pages[0]}, {path})};
  const ToolContext& ctx = t.select({ItemId{5}});
  const std::vector<ItemId> items{ItemId{5}};
  const struct {
    const char* name;
    Point p;
    std::optional<select::AnchorHit> hit;
  } cases[] = {
      {"the first anchor", at(100, 400), select::AnchorHit{ItemId{5}, 0, 0, AnchorHandle::none}},
      {"5 px from it", at(103, 404), select::AnchorHit{ItemId{5}, 0, 0, AnchorHandle::none}},
      {"an in handle on its anchor is the anchor", at(200, 400), select::AnchorHit{ItemId{5}, 0, 1, AnchorHandle::none}},
      {"the out handle", at(230, 431), select::AnchorHit{ItemId{5}, 0, 1, AnchorHandle::out}},
      {"nowhere", at(150, 400), std::nullopt},
      {"a NaN pointer", {kNaN, 400}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(select::anchor_at_in(ctx, items, c.p), c.hit) << c.name;
  EXPECT_FALSE(select::anchor_at_in(ctx, {}, at(100, 400)));
  EXPECT_FALSE(select::anchor_at_in(ctx, std::vector<ItemId>{ItemId{99}}, at(100, 400)));

  EXPECT_EQ(select::anchor_spread_point(t.s.doc, ItemId{5}, 0, 1), (std::pair{SpreadRef::doc(0), Point{200, 400}}));
  EXPECT_FALSE(select::anchor_spread_point(t.s.doc, ItemId{5}, 0, 2));
  EXPECT_FALSE(select::anchor_spread_point(t.s.doc, ItemId{5}, 1, 0));
  EXPECT_FALSE(select::anchor_spread_point(t.s.doc, ItemId{9}, 0, 0));
  // Inside a group the group's transform applies too.
  t.s.doc.spreads = {spread({t.s.doc.spreads[0]->pages[0]}, {test::group(6, {path}, Affine::translate(10, 0))})};
  EXPECT_EQ(select::anchor_spread_point(t.s.doc, ItemId{5}, 0, 0), (std::pair{SpreadRef::doc(0), Point{110, 400}}));
}

TEST(SelectionHitZones, TypeOnPathBrackets) {
  SelectScene t;
  const ItemId frame = t.s.doc.add_text_frame(SpreadRef::doc(0), {100, 300, 300, 400}, LayerId{1}, "On a path", ParaFormat{})->first;
  const auto set_path = [&](PathType type) { t.s.doc.item_mut(frame)->content.text()->options.path = type; };
  EXPECT_FALSE(select::path_type_of(t.s.context(), frame));  // a plain text frame
  EXPECT_FALSE(select::path_type_of(t.s.context(), ItemId{1}));
  EXPECT_FALSE(select::path_type_of(t.s.context(), ItemId{99}));

  // A closed 200 × 100 outline, 600 long: with no end both brackets sit at its start; the end wins.
  set_path(PathType{});
  const ToolContext& ctx = t.select({ItemId{1}, frame});
  const std::optional<select::BracketGeometry> g = select::path_type_of(ctx, frame);
  ASSERT_TRUE(g);
  EXPECT_NEAR(g->length, 600, 0.01);
  EXPECT_NEAR(g->end, g->length, 1e-9);
  EXPECT_EQ(select::bracket_at(ctx, at(100, 300)), (std::pair{frame, BracketEnd::end}));

  PathType type;
  type.start = 50;
  type.end = 1e9;  // clamped to the length
  set_path(type);
  const ToolContext& c2 = t.s.context();
  EXPECT_NEAR(select::path_type_of(c2, frame)->end, 600, 0.01);
  EXPECT_EQ(select::bracket_at(c2, at(150, 309)), (std::pair{frame, BracketEnd::start}));
  EXPECT_FALSE(select::bracket_at(c2, at(150, 309.01)));
  EXPECT_EQ(select::bracket_at(c2, at(100, 300)), (std::pair{frame, BracketEnd::end}));
  SelectionTool tool(false);
  EXPECT_EQ(tool.cursor(c2, at(150, 305), {}), Cursor::PathBracket);
  SelectionTool direct(true);
  EXPECT_EQ(direct.cursor(c2, at(150, 305), {}), Cursor::PathBracket);
  EXPECT_EQ(direct.cursor(c2, at(150, 200), {}), Cursor::ArrowHollow);

  // Dragging the start bracket previews its new arc length, from the gesture's start.
  ASSERT_EQ(test::actions_json(tool.pointer(c2, event(PointerPhase::Down, at(150, 302)))), R"([{"begin":"Move Bracket"}])");
  const std::vector<Action> moved = tool.pointer(c2, event(PointerPhase::Drag, at(180, 290)));
  ASSERT_EQ(moved.size(), 1u);
  const auto& pv = std::get<action::Preview>(moved[0]);
  EXPECT_EQ(pv.command, "type.pathOptions");
  EXPECT_EQ(pv.params.find("id")->as_u64(), frame.value);
  EXPECT_NEAR(pv.params.find("start")->as_f64().value_or(0), 80, 1e-3);
  EXPECT_FALSE(pv.params.find("end"));
  EXPECT_EQ(test::actions_json(tool.pointer(c2, event(PointerPhase::Up, at(180, 290)))), R"([{"commit":true}])");

  // Grabbed off its point, the bracket keeps that distance from the pointer: it stays where it is
  // until the pointer moves, then moves as far as the pointer along the path.
  // The value a drag to `p` previews for the bracket's end `key`, -1 without a single preview.
  const auto dragged_to = [&](const ToolContext& on, Point p, const char* key) {
    const std::vector<Action> dragged = tool.pointer(on, event(PointerPhase::Drag, p));
    const auto* preview = dragged.size() == 1 ? std::get_if<action::Preview>(&dragged[0]) : nullptr;
    const json::Value* value = preview ? preview->params.find(key) : nullptr;
    return value ? value->as_f64().value_or(-1) : -1.0;
  };
  const auto start_dragged_to = [&](Point p) { return dragged_to(c2, p, "start"); };
  const auto end_dragged_to = [&](Point p) { return dragged_to(c2, p, "end"); };
  ASSERT_EQ(test::actions_json(tool.pointer(c2, event(PointerPhase::Down, at(147, 304)))), R"([{"begin":"Move Bracket"}])");
  EXPECT_NEAR(start_dragged_to(at(147, 304)), 50, 1e-3);
  EXPECT_NEAR(start_dragged_to(at(177, 296)), 80, 1e-3);
  EXPECT_EQ(test::actions_json(tool.pointer(c2, event(PointerPhase::Up, at(177, 296)))), R"([{"commit":true}])");
  ASSERT_EQ(test::actions_json(tool.pointer(c2, event(PointerPhase::Down, at(153, 304)))), R"([{"begin":"Move Bracket"}])");
  EXPECT_NEAR(start_dragged_to(at(111, 300)), 8, 1e-3);
  EXPECT_NEAR(start_dragged_to(at(101, 300)), 0, 1e-3);  // not before the path's start
  EXPECT_EQ(test::actions_json(tool.pointer(c2, event(PointerPhase::Up, at(101, 300)))), R"([{"commit":true}])");
  // The end bracket at the outline's seam, grabbed there, moves from the seam, not from the length's
  // far side of it.
  ASSERT_EQ(test::actions_json(tool.pointer(c2, event(PointerPhase::Down, at(100, 300)))), R"([{"begin":"Move Bracket"}])");
  EXPECT_NEAR(end_dragged_to(at(130, 300)), 30, 1e-3);
  EXPECT_EQ(test::actions_json(tool.pointer(c2, event(PointerPhase::Up, at(130, 300)))), R"([{"commit":true}])");
  // Grabbed a little past the seam, the end bracket stays at the outline's length while the pointer
  // has not moved (its arc length 0 would leave no room for the text) and follows it either way.
  ASSERT_EQ(test::actions_json(tool.pointer(c2, event(PointerPhase::Down, at(103, 300)))), R"([{"begin":"Move Bracket"}])");
  EXPECT_NEAR(end_dragged_to(at(103, 300)), 600, 1e-3);
  EXPECT_NEAR(end_dragged_to(at(101, 300)), 598, 1e-3);
  EXPECT_NEAR(end_dragged_to(at(100, 310)), 587, 1e-3);
  EXPECT_NEAR(end_dragged_to(at(123, 300)), 20, 1e-3);
  EXPECT_EQ(test::actions_json(tool.pointer(c2, event(PointerPhase::Up, at(123, 300)))), R"([{"commit":true}])");
  // Likewise a bracket at the outline's start grabbed a little before the seam stays at 0.
  type.start = 0;
  type.end = 300;
  set_path(type);
  const ToolContext& c3 = t.s.context();
  ASSERT_EQ(select::bracket_at(c3, at(100, 303)), (std::pair{frame, BracketEnd::start}));
  ASSERT_EQ(test::actions_json(tool.pointer(c3, event(PointerPhase::Down, at(100, 303)))), R"([{"begin":"Move Bracket"}])");
  EXPECT_NEAR(dragged_to(c3, at(100, 303), "start"), 0, 1e-3);
  EXPECT_NEAR(dragged_to(c3, at(110, 300), "start"), 13, 1e-3);
  EXPECT_EQ(test::actions_json(tool.pointer(c3, event(PointerPhase::Up, at(110, 300)))), R"([{"commit":true}])");
  type.start = 50;
  type.end = 1e9;
  set_path(type);

  // A locked frame's brackets are not grabbed.
  t.s.doc.item_mut(frame)->locked = true;
  EXPECT_FALSE(select::bracket_at(t.s.context(), at(150, 300)));
}

// Selections, documents and paths far larger than a person makes, and pointers that are not numbers.
TEST(SelectionHitZones, LargeInputsAndNaNs) {
  SelectScene t;
  std::vector<Item> items;
  std::vector<ItemId> ids;
  for (std::uint64_t i = 0; i < 10'000; ++i) {
    const double x = static_cast<double>(i % 100) * 5, y = static_cast<double>(i / 100) * 7;
    items.push_back(rect(1000 + i, {x, y, x + 4, y + 6}));
    ids.push_back(ItemId{1000 + i});
  }
  Item path(ItemId{7}, LayerId{1}, Shape::path, PathData{});
  SubPath sub;
  for (int i = 0; i < 100'000; ++i) sub.anchors.push_back(Anchor::corner({static_cast<double>(i % 500), i / 500.0}));
  path.path.subpaths.push_back(std::move(sub));
  items.push_back(std::move(path));
  t.s.doc.spreads = {spread({t.s.doc.spreads[0]->pages[0]}, std::move(items))};

  t.s.ctx.view.zoom = 100;  // a reach of 0.05 points: only the last anchor is near the point below
  const ToolContext& ctx = t.select(ids);
  EXPECT_EQ(select::handle_at(ctx, at(0, 0)), Handle{0});
  EXPECT_EQ(select::handle_at(ctx, at(499, 699)), Handle{4});
  SelectionTool tool(false);
  EXPECT_EQ(tool.cursor(ctx, at(499, 699), {}), Cursor::ResizeNwSe);
  EXPECT_EQ(tool.cursor(ctx, {kNaN, kNaN}, {}), Cursor::Arrow);
  EXPECT_FALSE(select::anchor_at_in(ctx, std::vector<ItemId>{ItemId{7}}, at(600, 600)));
  EXPECT_EQ(select::anchor_at_in(ctx, std::vector<ItemId>{ItemId{7}}, at(499, 199.998)),
            (select::AnchorHit{ItemId{7}, 0, 99'999, AnchorHandle::none}));

  // A marquee over all of them takes every top-level item once, in stacking order.
  const ToolContext& none = t.select({});
  ASSERT_EQ(test::actions_json(tool.pointer(none, event(PointerPhase::Down, at(-50, -50)))),
            R"([{"params":{"ids":[]},"run":"selection.set"}])");
  EXPECT_TRUE(tool.pointer(none, event(PointerPhase::Drag, at(590, 790))).empty());
  const std::vector<Action> up = tool.pointer(none, event(PointerPhase::Up, at(590, 790)));
  ASSERT_EQ(up.size(), 1u);
  const json::Array& taken = *std::get<action::Run>(up[0]).params.find("ids")->if_array();
  ASSERT_EQ(taken.size(), 10'001u);
  EXPECT_EQ(taken.front().as_u64(), 1000u);
  EXPECT_EQ(taken.back().as_u64(), 7u);

  // NaN pointers through every phase answer without touching a number that is not one.
  const ToolContext& one = t.select({ItemId{1000}});
  for (const PointerPhase phase : {PointerPhase::Move, PointerPhase::Down, PointerPhase::Drag, PointerPhase::Up}) {
    (void)tool.pointer(one, event(phase, {kNaN, kNaN}));
  }
  EXPECT_FALSE(tool.busy());
  // A zero-size selection: a line with no height resizes and rotates without failing here.
  t.s.doc.spreads = {spread({t.s.doc.spreads[0]->pages[0]}, {rect(3, {100, 100, 200, 100})})};
  const ToolContext& flat = t.select({ItemId{3}});
  EXPECT_EQ(test::actions_json(tool.pointer(flat, event(PointerPhase::Down, at(200, 100)))), R"([{"begin":"Resize"}])");  // handle 2, first of three on one point
  EXPECT_EQ(test::actions_json(tool.pointer(flat, event(PointerPhase::Drag, at(250, 100), {.shift = true}))),
            R"([{"params":{"content":false,"distribute":false,"from":[100.0,100.0,200.0,100.0],)"
            R"("to":[100.0,100.0,250.0,100.0]},"preview":"transform.resize"}])");
  (void)tool.pointer(flat, event(PointerPhase::Up, at(250, 100)));
}

}  // namespace
}  // namespace qv::tools::select_tests
