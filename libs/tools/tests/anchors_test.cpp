// The anchor point tools: presses and convert drags as action lists, on plain, crossing, scaled and
// curved paths, and the factory's ids, cursors and inert answers for the four kinds.
#include "tools/anchors.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tools_fixture.hpp"

namespace qv::tools::anchor_tests {
namespace {

using test::actions_json;
using test::event;
using test::page;
using test::spread;
using test::on_page::at;
using test::on_page::down;
using test::on_page::drag;
using test::on_page::up;

// The scene starts with nothing selected; each test fills in the selection and the zoom on the
// scene before it builds events.
test::Scene scene(std::vector<Item> items = {}) { return test::one_page(std::move(items)); }

// Everything goes into a single subpath, which is why the expected actions that name a subpath
// name 0. The transform is set on the item and leaves the anchors' own coordinates alone.
Item path_item(std::uint64_t id, std::vector<Anchor> anchors, Affine xf = {}) {
  PathData path;
  path.subpaths.push_back(SubPath{std::move(anchors), false});
  Item item(ItemId{id}, LayerId{1}, Shape::path, std::move(path));
  item.xf = xf;
  return item;
}
// Anchor 0 is a and anchor 1 is b, so a press on the right end of a line drawn left to right must
// report anchor 1.
Item line_item(std::uint64_t id, Point a, Point b, Affine xf = {}) {
  return path_item(id, {Anchor::corner(a), Anchor::corner(b)}, xf);
}

// Sends the steps to one tool in order, so what a press leaves in it is there for the drag and
// release. Each step adds one element, and an empty list still prints as [], so the position in
// the result tells which step acted. Actions are only written out, never applied: the path stays
// as built for the whole run.
std::string run(AnchorTool& tool, test::Scene& s, const std::vector<PointerEvent>& steps) {
  std::string out = "[";
  for (std::size_t i = 0; i < steps.size(); ++i) out += (i ? "," : "") + actions_json(tool.pointer(s.context(), steps[i]));
  return out + "]";
}

TEST(AnchorTool, PressesAndDragsAsActions) {
  // Horizontal at y 300, so a press at (200, 300 + d) lies d points from it, which is d times zoom
  // in pixels: 304 is 4 pixels off at zoom 1 and 8 at zoom 2.
  const Item a = line_item(5, {100, 300}, {300, 300});
  // Only the middle anchor has handles. The handle at (250, 420) is pressed to show that handles
  // are not taken for anchors, while (302, 401) is about 2.2 points from the last anchor, number
  // 2.
  const Item b = path_item(6, {Anchor::corner({100, 400}), Anchor::with_handles({200, 400}, {150, 380}, {250, 420}),
                              Anchor::corner({300, 400})});
  // Meets the first line at exactly (200, 300), so a press there is at distance 0 from both and
  // distance cannot decide. The row selects 8 before 5, though 5 comes first among the items.
  const Item cross = line_item(8, {200, 200}, {200, 500});
  // Drawn at twice its size: 5 screen pixels are 2.5 of its own units.
  const Item scaled = line_item(9, {50, 150}, {150, 150}, Affine::scale(2, 2));
  // The action of a plain click, without "to". The drag row spells out its parameters because "to"
  // falls inside the same object.
  const std::string convert = R"("params":{"anchor":1,"id":5,"subpath":0})";
  const struct {
    const char* name;
    AnchorKind kind;
    std::vector<Item> items;
    std::vector<std::uint64_t> selected;
    // In the 3 pixel drag row the threshold counts once: after 303 opens the interaction, going
    // back to 301, 1 pixel from the press, still previews, and the release commits instead of
    // clicking.
    std::vector<PointerEvent> steps;
    std::string want;
    // Last and defaulted, so rows can leave it out.
    double zoom = 1;
  } rows[] = {
      {"add with nothing selected, on a path: the path under the pointer",
       AnchorKind::add,
       {a},
       {},
       {down(200, 302), up(200, 302)},
       R"([[{"params":{"at":[200.0,302.0],"id":5,"tolerance":5.0},"run":"path.addAnchor"}],[]])"},
      {"add with nothing selected, in empty space: nothing", AnchorKind::add, {a}, {}, {down(200, 500)}, "[[]]"},
      {"add at zoom 4: the tolerance is 5 pixels in points",
       AnchorKind::add,
       {a},
       {5},
       {down(200, 301)},
       R"([[{"params":{"at":[200.0,301.0],"id":5,"tolerance":1.25},"run":"path.addAnchor"}]])",
       4},
      {"two selected paths, only the second under the pointer: the second",
       AnchorKind::add,
       {a, b},
       {5, 6},
       {down(100, 401)},
       R"([[{"params":{"at":[100.0,401.0],"id":6,"tolerance":5.0},"run":"path.addAnchor"}]])"},
      {"both under the pointer: the first candidate",
       AnchorKind::add,
       {a, cross},
       {8, 5},
       {down(200, 300)},
       R"([[{"params":{"at":[200.0,300.0],"id":8,"tolerance":5.0},"run":"path.addAnchor"}]])"},
      {"the selection is the only candidate: an unselected path under the pointer is left",
       AnchorKind::add,
       {a, b},
       {6},
       {down(200, 300)},
       "[[]]"},
      {"scissors 4 px from the path at zoom 1 cuts it",
       AnchorKind::scissors,
       {a},
       {5},
       {down(200, 304)},
       R"([[{"params":{"at":[200.0,304.0],"id":5},"run":"path.split"}]])"},
      {"scissors at 5 px still cuts", AnchorKind::scissors, {a}, {5}, {down(200, 295)},
       R"([[{"params":{"at":[200.0,295.0],"id":5},"run":"path.split"}]])"},
      {"scissors at 6 px: nothing", AnchorKind::scissors, {a}, {5}, {down(200, 306)}, "[[]]"},
      {"scissors at 4 points at zoom 2 (8 px): nothing", AnchorKind::scissors, {a}, {5}, {down(200, 304)}, "[[]]", 2},
      {"a scaled path: 4 px cuts, 6 px does not",
       AnchorKind::scissors,
       {scaled},
       {9},
       {down(200, 304), down(200, 306)},
       R"([[{"params":{"at":[200.0,304.0],"id":9},"run":"path.split"}],[]])"},
      {"delete on an anchor point",
       AnchorKind::remove,
       {b},
       {6},
       {down(302, 401), up(302, 401)},
       R"([[{"params":{"anchor":2,"id":6,"subpath":0},"run":"path.deleteAnchor"}],[]])"},
      {"delete on a direction handle: nothing", AnchorKind::remove, {b}, {6}, {down(250, 420)}, "[[]]"},
      {"delete ignores drags", AnchorKind::remove, {b}, {6}, {drag(250, 420), up(250, 420)}, "[[],[]]"},
      {"convert: a click converts without to",
       AnchorKind::convert,
       {a},
       {5},
       {down(300, 300), up(300, 300)},
       "[[],[{" + convert + R"(,"run":"path.convertAnchor"}]])"},
      {"convert: a drag of 2 px is a click",
       AnchorKind::convert,
       {a},
       {5},
       {down(300, 300), drag(302, 300), up(302, 300)},
       "[[],[],[{" + convert + R"(,"run":"path.convertAnchor"}]])"},
      {"convert: a drag of 3 px opens the interaction, previews with to, commits",
       AnchorKind::convert,
       {a},
       {5},
       {down(300, 300), drag(303, 300), drag(301, 300), up(301, 300)},
       R"([[],[{"begin":"Convert Direction Point"},{"params":{"anchor":1,"id":5,"subpath":0,"to":[303.0,300.0]},)"
       R"("preview":"path.convertAnchor"}],[{"params":{"anchor":1,"id":5,"subpath":0,"to":[301.0,300.0]},)"
       R"("preview":"path.convertAnchor"}],[{"commit":true}]])"},
      {"convert on a handle or in empty space: nothing, and the release sends nothing",
       AnchorKind::convert,
       {b},
       {6},
       {down(250, 420), drag(280, 420), up(280, 420), down(500, 700), up(500, 700)},
       "[[],[],[],[],[]]"},
  };
  // A new scene and tool for each row, so no gesture or selection carries over.
  for (const auto& row : rows) {
    test::Scene s = scene(row.items);
    s.ctx.view.zoom = row.zoom;
    for (const std::uint64_t id : row.selected) s.ctx.selection.items.push_back(ItemId{id});
    AnchorTool tool(row.kind);
    EXPECT_EQ(run(tool, s, row.steps), row.want) << row.name;
    // Holds after a lone press too, and after a commit, which has to end the interaction.
    EXPECT_FALSE(tool.busy()) << row.name;
  }
}

TEST(AnchorTool, NoSpreadsFarPointersAndTinyZoom) {
  for (const AnchorKind kind : {AnchorKind::add, AnchorKind::scissors, AnchorKind::remove, AnchorKind::convert}) {
    test::Scene empty;
    AnchorTool tool(kind);
    EXPECT_EQ(run(tool, empty, {down(0, 0), drag(10, 0), up(10, 0)}), "[[],[],[]]");
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const AnchorKind kind : {AnchorKind::add, AnchorKind::scissors, AnchorKind::remove, AnchorKind::convert}) {
    test::Scene s = scene({line_item(5, {100, 300}, {300, 300})});
    s.ctx.selection.items = {ItemId{5}};
    // Five pixels become 5e9 points here, still a finite tolerance.
    s.ctx.view.zoom = 1e-9;  // the whole path within reach
    AnchorTool tool(kind);
    // NaN compares false with everything, and 1e300 squared overflows a double. Both gestures go
    // through the same tool, so the second also meets whatever the first left behind.
    for (const Point p : {Point{nan, nan}, Point{1e300, -1e300}}) {
      const std::string got = run(tool, s, {event(PointerPhase::Down, p), event(PointerPhase::Drag, p),
                                            event(PointerPhase::Up, p)});
      // JSON has no infinity, so an overflowed coordinate or tolerance must not reach an action.
      EXPECT_EQ(got.find("inf"), std::string::npos) << got;
    }
    EXPECT_FALSE(tool.busy());
  }
}

TEST(AnchorTool, FactoryIdsCursorsAndBusy) {
  const struct {
    const char* id;
    Cursor cursor;
  } rows[] = {{"addAnchor", Cursor::Pen}, {"scissors", Cursor::Crosshair}, {"deleteAnchor", Cursor::Pen},
              {"convertDirection", Cursor::Pen}};
  test::Scene s = scene({line_item(5, {100, 300}, {300, 300})});
  s.ctx.selection.items = {ItemId{5}};
  for (const auto& row : rows) {
    const std::unique_ptr<Tool> tool = create(row.id);
    // The cast gives null for a null tool as well as for another type, and the assertion stops the
    // test before the pointer is used below.
    ASSERT_NE(dynamic_cast<AnchorTool*>(tool.get()), nullptr) << row.id;
    EXPECT_EQ(tool->id(), row.id);
    // The pointer is about 316 points from the line's nearest end, so the cursor expected is the
    // one shown away from any path.
    EXPECT_EQ(tool->cursor(s.context(), at(0, 0), {}), row.cursor) << row.id;
    EXPECT_TRUE(tool->key(s.context(), ToolKey::Enter, {}).empty());
    EXPECT_TRUE(tool->overlays(s.context()).empty());
    EXPECT_FALSE(tool->wants_text(s.context()));
  }
  // Busy spans the open interaction only: the press on anchor 1 does not start it, the 20 point
  // drag does, and the release ends it.
  AnchorTool convert(AnchorKind::convert);
  convert.pointer(s.context(), down(300, 300));
  EXPECT_FALSE(convert.busy());
  convert.pointer(s.context(), drag(320, 300));
  EXPECT_TRUE(convert.busy());
  convert.pointer(s.context(), up(320, 300));
  EXPECT_FALSE(convert.busy());
}

}  // namespace
}  // namespace qv::tools::anchor_tests
