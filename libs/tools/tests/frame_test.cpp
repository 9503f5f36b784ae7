// The frame, shape and line tools: the actions of each gesture as JSON, the grid keys, the size
// label and the snapped drag rectangle.
#include "tools/frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <variant>

#include "tools/snap.hpp"
#include "tools_fixture.hpp"

namespace qv::tools::frame_tests {
namespace {

using test::actions_json;
using test::event;
using test::page;
using test::rect;
using test::spread;
using test::on_page::at;
using test::on_page::down;
using test::on_page::drag;
using test::on_page::up;

// With no argument the page holds no items, so a gesture has no item to snap to or measure
// against; SnappedDrawing passes its own.
test::Scene scene(std::vector<Item> items = {}) { return test::one_page(std::move(items)); }

using Step = std::variant<PointerEvent, ToolKey>;

// The steps' actions, one array per step.
std::string run(Tool& tool, test::Scene& s, const std::vector<Step>& steps) {
  std::string out = "[";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const ToolContext& ctx = s.context();
    // A pointer event goes to pointer(), a key to key() with no modifiers held. Shift and Alt
    // therefore reach the tool only through the pointer events of a row.
    const std::vector<Action> actions =
        std::holds_alternative<PointerEvent>(steps[i]) ? tool.pointer(ctx, std::get<PointerEvent>(steps[i]))
                                                       : tool.key(ctx, std::get<ToolKey>(steps[i]), Mods{});
    // A step that yields no actions still adds "[]", so the nth array in a row's expected text
    // belongs to its nth step.
    out += (i ? "," : "") + actions_json(actions);
  }
  return out + "]";
}

// Designated initialisers must follow the order in which Mods declares its fields, so shift comes
// before alt.
constexpr Mods kShift{.shift = true};
constexpr Mods kShiftAlt{.shift = true, .alt = true};

TEST(FrameTool, GesturesAsActions) {
  // The expected text is compared character for character, so the alphabetical key order and the
  // ".0" on whole numbers are part of it.
  const std::string rect100 = R"({"content":"graphic","rect":[100.0,100.0,200.0,200.0],"shape":"rectangle",)"
                              R"("spread":{"index":0,"kind":"doc"}})";
  // With Shift the longer side sets the square: 100 right and 40 down gives 100 × 100. Alt mirrors
  // that about the press, so the corner at (100, 100) becomes (0, 0)–(200, 200). In the grid row,
  // Right and Left change the columns and Up and Down the rows. The preview is frame.grid while
  // either count is above 1 and frame.create again at 1 × 1. "begin" is sent once, with the first
  // preview, and never by a key.
  const struct {
    const char* name;
    const char* id;
    std::vector<Step> steps;
    std::string want;
  } rows[] = {
      {"a drag of 2 pixels is a click: the frame size dialog",
       "rectangleFrame",
       {down(100, 100), drag(102, 100), up(102, 100)},
       R"([[],[],[{"dialog":"frameSize","fields":{"content":"graphic","height":72.0,"shape":"rectangle",)"
       R"("spread":{"index":0,"kind":"doc"},"width":72.0,"x":100.0,"y":100.0}}]])"},
      {"a drag of 3 pixels begins and previews, later drags only preview, release commits",
       "ellipse",
       {down(100, 100), drag(103, 100), drag(150, 130), up(150, 130)},
       R"([[],[{"begin":"Create Ellipse"},{"params":{"content":"unassigned","rect":[100.0,100.0,103.0,100.0],)"
       R"("shape":"ellipse","spread":{"index":0,"kind":"doc"}},"preview":"frame.create"}],)"
       R"([{"params":{"content":"unassigned","rect":[100.0,100.0,150.0,130.0],"shape":"ellipse",)"
       R"("spread":{"index":0,"kind":"doc"}},"preview":"frame.create"}],[{"commit":true}]])"},
      {"Shift 100 right and 40 down: a 100 x 100 square",
       "rectangleFrame",
       {down(100, 100), drag(200, 140, kShift)},
       R"([[],[{"begin":"Create Rectangle Frame"},{"params":)" + rect100 + R"(,"preview":"frame.create"}]])"},
      {"Shift and Alt: a 200 x 200 square about the start",
       "rectangleFrame",
       {down(100, 100), drag(200, 140, kShiftAlt)},
       R"([[],[{"begin":"Create Rectangle Frame"},{"params":{"content":"graphic","rect":[0.0,0.0,200.0,200.0],)"
       R"("shape":"rectangle","spread":{"index":0,"kind":"doc"}},"preview":"frame.create"}]])"},
      {"Right Right Up: a 3 x 2 grid; Down at one row nothing; back to one cell: frame.create",
       "rectangle",
       {down(100, 100), drag(200, 200), ToolKey::Down, ToolKey::Right, ToolKey::Right, ToolKey::Up, ToolKey::Down,
        ToolKey::Down, ToolKey::Left, ToolKey::Left},
       R"([[],[{"begin":"Create Rectangle"},{"params":{"content":"unassigned","rect":[100.0,100.0,200.0,200.0],)"
       R"("shape":"rectangle","spread":{"index":0,"kind":"doc"}},"preview":"frame.create"}],[],)"
       R"([{"params":{"cols":2,"content":"unassigned","rect":[100.0,100.0,200.0,200.0],"rows":1,"shape":"rectangle",)"
       R"("spread":{"index":0,"kind":"doc"}},"preview":"frame.grid"}],)"
       R"([{"params":{"cols":3,"content":"unassigned","rect":[100.0,100.0,200.0,200.0],"rows":1,"shape":"rectangle",)"
       R"("spread":{"index":0,"kind":"doc"}},"preview":"frame.grid"}],)"
       R"([{"params":{"cols":3,"content":"unassigned","rect":[100.0,100.0,200.0,200.0],"rows":2,"shape":"rectangle",)"
       R"("spread":{"index":0,"kind":"doc"}},"preview":"frame.grid"}],)"
       R"([{"params":{"cols":3,"content":"unassigned","rect":[100.0,100.0,200.0,200.0],"rows":1,"shape":"rectangle",)"
       R"("spread":{"index":0,"kind":"doc"}},"preview":"frame.grid"}],[],)"
       R"([{"params":{"cols":2,"content":"unassigned","rect":[100.0,100.0,200.0,200.0],"rows":1,"shape":"rectangle",)"
       R"("spread":{"index":0,"kind":"doc"}},"preview":"frame.grid"}],)"
       R"([{"params":{"content":"unassigned","rect":[100.0,100.0,200.0,200.0],"shape":"rectangle",)"
       R"("spread":{"index":0,"kind":"doc"}},"preview":"frame.create"}]])"},
      {"arrows with the line tool do nothing",
       "line",
       {down(100, 100), drag(200, 100), ToolKey::Up, ToolKey::Right},
       R"([[],[{"begin":"Create Line"},{"params":{"a":[100.0,100.0],"b":[200.0,100.0],)"
       R"("spread":{"index":0,"kind":"doc"}},"preview":"line.create"}],[],[]])"},
      {"arrows without a drag do nothing", "rectangle", {ToolKey::Up, down(100, 100), ToolKey::Right}, "[[],[],[]]"},
      // The frame size dialog would make a 72 × 72 rectangle of it.
      {"a line-tool click draws a level line of 72 pt",
       "line",
       {down(100, 100), up(100, 100)},
       R"([[],[{"params":{"a":[100.0,100.0],"b":[172.0,100.0],"spread":{"index":0,"kind":"doc"}},"run":"line.create"}]])"},
      {"a release without a press does nothing", "polygonFrame", {up(10, 10), drag(50, 50)}, "[[],[]]"},
  };
  // Several rows stop in the middle of a drag, so each row needs its own tool and scene; a shared
  // tool would carry the open drag into the next row.
  for (const auto& r : rows) {
    test::Scene s = scene();
    FrameTool tool(r.id);
    EXPECT_EQ(run(tool, s, r.steps), r.want) << r.name;
  }
}

TEST(FrameTool, ShiftLinesLabelsAndGridLimit) {
  const double pi = std::numbers::pi;
  // Shift turns the line to the nearest multiple of 45 degrees: 30 is past the halfway mark of
  // 22.5 and goes to 45, 20 is short of it and goes to 0. Angles grow from right towards down,
  // since y grows downwards.
  const struct {
    const char* name;
    double degrees;
    double want_degrees;
  } lines[] = {{"30 degrees is drawn at 45", 30, 45}, {"20 degrees is drawn level", 20, 0},
               {"-60 degrees is drawn at -45", -60, -45}, {"100 degrees", 100, 90}};
  for (const auto& l : lines) {
    test::Scene s = scene();
    FrameTool tool("line");
    const ToolContext& ctx = s.context();
    tool.pointer(ctx, down(100, 400));
    // The pointer is placed 80 points from the press at the row's angle; for 30 degrees that is
    // about (169.3, 440).
    const Point end{100 + 80 * std::cos(l.degrees * pi / 180), 400 + 80 * std::sin(l.degrees * pi / 180)};
    const auto actions = tool.pointer(ctx, drag(end.x, end.y, kShift));
    // The first drag past the threshold answers with begin and then the preview. The count must
    // hold before actions[1] is read, so this is an ASSERT.
    ASSERT_EQ(actions.size(), 2u) << l.name;
    const json::Value& b = *std::get<action::Preview>(actions[1]).params.find("b");
    const double bx = *(*b.if_array())[0].as_f64(), by = *(*b.if_array())[1].as_f64();
    EXPECT_NEAR(std::atan2(by - 400, bx - 100) * 180 / pi, l.want_degrees, 1e-9) << l.name;
    // The line is turned, not projected: its length stays 80. Projecting the 30 degree pointer
    // onto the 45 degree line would give about 77.3.
    EXPECT_NEAR(std::hypot(bx - 100, by - 400), 80, 1e-9) << l.name;
  }

  // The size label uses the raw pointer, with no decimals.
  test::Scene s = scene();
  FrameTool tool("rectangle");
  tool.pointer(s.context(), down(100, 100));
  // The press alone draws nothing; the label appears with the drag.
  EXPECT_TRUE(tool.overlays(s.context()).empty());
  tool.pointer(s.context(), drag(200.4, 140.6, kShift));
  const auto o = tool.overlays(s.context());
  ASSERT_EQ(o.size(), 1u);
  // The drag is 100.4 wide and 40.6 high, rounded to 100 and 41. Shift makes the drawn frame a
  // square, yet the height shown is still the pointer's own.
  EXPECT_EQ(std::get<overlay::Label>(o[0]).text, "W: 100 pt  H: 41 pt");
  EXPECT_TRUE(tool.busy());
  EXPECT_EQ(tool.cursor(s.context(), {}, {}), Cursor::Crosshair);

  // The grid stops at 100 × 100, as frame.grid does: past it the keys do nothing.
  for (int i = 0; i < 150; ++i) {
    // The counts start at 1, so 99 presses of each key reach 100 and the other 51 must leave them
    // there.
    tool.key(s.context(), ToolKey::Right, {});
    tool.key(s.context(), ToolKey::Up, {});
  }
  EXPECT_EQ(tool.cols(), kMaxGridCount);
  EXPECT_EQ(tool.rows(), kMaxGridCount);
  EXPECT_TRUE(tool.key(s.context(), ToolKey::Right, {}).empty());
  // Stepping back from the limit works at once, because the ignored presses were not counted. Only
  // the column part of the preview is searched for, so the rest of its text does not matter here.
  EXPECT_NE(actions_json(tool.key(s.context(), ToolKey::Left, {})).find(R"("cols":99,)"), std::string::npos);
  // The counts are not checked after the release; what matters is that the next press resets them.
  tool.pointer(s.context(), up(200, 140));
  EXPECT_FALSE(tool.busy());
  // A new press starts again at one cell.
  tool.pointer(s.context(), down(100, 100));
  EXPECT_EQ(tool.cols(), 1u);
  EXPECT_EQ(tool.rows(), 1u);
}

TEST(FrameTool, KindsAndLabels) {
  // shape and content come from the static kind(), tool_id from a constructed tool. In these rows
  // an id ending in "Frame" gives graphic content and the others unassigned. The two lookups treat
  // an unknown id separately: for "bogus", kind() answers as for a line, while the tool takes the
  // id "rectangleFrame".
  const struct {
    const char* id;
    const char* shape;
    const char* content;
    const char* tool_id;
  } rows[] = {{"rectangle", "rectangle", "unassigned", "rectangle"},
              {"ellipseFrame", "ellipse", "graphic", "ellipseFrame"},
              {"polygon", "polygon", "unassigned", "polygon"},
              {"line", "line", "unassigned", "line"},
              {"bogus", "line", "unassigned", "rectangleFrame"}};
  for (const auto& r : rows) {
    EXPECT_EQ(FrameTool::kind(r.id).shape, r.shape) << r.id;
    EXPECT_EQ(FrameTool::kind(r.id).content, r.content) << r.id;
    EXPECT_EQ(FrameTool(r.id).id(), r.tool_id) << r.id;
  }
  for (const char* id : {"rectangleFrame", "ellipse", "line", "polygonFrame"}) {
    // typeid of a dereferenced polymorphic pointer gives the object's dynamic type, so this
    // demands exactly FrameTool, not a class derived from it. The temporary pointer lives until
    // the end of the expression.
    EXPECT_EQ(typeid(*create(id)), typeid(FrameTool)) << id;
  }
}

TEST(FrameTool, SnappedDrawing) {
  // A free line whose length comes within reach of another item's width takes that width and keeps
  // its direction; its dimension line lies along it.
  test::Scene s = scene({rect(1, {400, 600, 500, 640})});
  // Snapping depends on this flag. The last scene below leaves it unset and gets the plain
  // rectangle.
  s.ctx.view.smart_guides = true;
  FrameTool tool("line");
  const ToolContext& ctx = s.context();
  const double pi = std::numbers::pi, angle = 17 * pi / 180;
  // The line is 98 long and the item 100 wide, a difference of 2. Its end, near (243.7, 278.7), is
  // far from the item's edges at x 400 and y 600, so the item's width is what it can match, not
  // its position.
  const Point a{150, 250}, b{150 + 98 * std::cos(angle), 250 + 98 * std::sin(angle)};
  tool.pointer(ctx, down(a.x, a.y));
  const auto actions = tool.pointer(ctx, drag(b.x, b.y));
  ASSERT_EQ(actions.size(), 2u);
  const json::Value& end = *std::get<action::Preview>(actions[1]).params.find("b");
  const Point got{*(*end.if_array())[0].as_f64(), *(*end.if_array())[1].as_f64()};
  EXPECT_NEAR(distance(got, a), 100, 1e-9);
  // Only the length may change. Moving the end along one axis to reach 100 would alter the 17
  // degree angle.
  EXPECT_NEAR(std::atan2(got.y - a.y, got.x - a.x), angle, 1e-9);
  bool along = false;
  for (const Overlay& o : tool.overlays(ctx)) {
    // Overlays are in canvas coordinates, so the page points go through at() before the
    // comparison. Other kinds of overlay are skipped, and a guide counts only if it runs from the
    // press to the snapped end.
    if (const auto* g = std::get_if<overlay::Guide>(&o)) along = along || (distance(g->from, at(a.x, a.y)) < 1e-9 &&
                                                                            distance(g->to, at(got.x, got.y)) < 1e-9);
  }
  EXPECT_TRUE(along);

  // A drawn frame's moving edge snaps to an item's edge; the start edge stays.
  test::Scene t = scene({rect(1, {400, 100, 500, 140})});
  t.ctx.view.smart_guides = true;
  // The dragged corner is at x 398, 2 short of the item's left edge at 400, so x1 becomes exactly
  // 400. The start corner (100, 300) must come back unchanged.
  auto [r, guides] = frame::snapped_drag_rect(t.context(), SpreadRef::doc(0), {}, {100, 300}, {398, 352});
  EXPECT_EQ(r.x0, 100);
  EXPECT_EQ(r.x1, 400);
  EXPECT_EQ(r.y0, 300);
  EXPECT_FALSE(guides.empty());
  // Snapping off: the rectangle as dragged, no guides.
  test::Scene u = scene({rect(1, {400, 100, 500, 140})});
  // The same drag as above, so the 398 here shows that the 400 there came from snapping.
  auto [plain, none] = frame::snapped_drag_rect(u.context(), SpreadRef::doc(0), {}, {100, 300}, {398, 352});
  EXPECT_EQ(plain.x1, 398);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace qv::tools::frame_tests
