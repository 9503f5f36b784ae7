// The place gun, gap, content conveyor and type-on-path tools: each gesture's actions as JSON.
#include "tools/place.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tools_fixture.hpp"

namespace qv::tools::place_tests {
namespace {

using test::actions_json;
using test::event;
using test::page;
using test::rect;
using test::spread;

// One 600 × 800 page (canvas x = spread x − 300): a text frame (id 1), a graphic frame (2), an empty
// rectangle (3) and a group (4).
test::Scene scene() {
  // The three shapes along the top stand 100 points apart and the group lies well below them, so a
  // point in the middle of one hits that one alone. (550, 550) lies on no item and serves as the
  // empty spot.
  test::Scene s;
  s.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  Item text = rect(1, {0, 0, 100, 100});
  text.content = TextFrame{};
  Item graphic = rect(2, {200, 0, 300, 100});
  graphic.content = Graphic{};
  s.doc.spreads = {spread({page(600, 800)}, {text, graphic, rect(3, {400, 0, 500, 100}),
                                              test::group(4, {rect(5, {0, 400, 100, 500})})})};
  return s;
}

// The page is centred on canvas x = 0 with its top at y = 0, so spread (50, 50) is canvas (-250,
// 50). This holds for an unturned first spread; a turned one has to go through its slot's
// transform.
Point at(double x, double y) { return {x - 300, y}; }

// One inner array per event, so the expected text pins down which event answered as well as what
// it said. The actions are not applied to the scene: a later step sees the same document as the
// first.
std::string run(Tool& tool, test::Scene& s, const std::vector<PointerEvent>& steps) {
  std::string out = "[";
  for (std::size_t i = 0; i < steps.size(); ++i) out += (i ? "," : "") + actions_json(tool.pointer(s.context(), steps[i]));
  return out + "]";
}

PointerEvent ev(PointerPhase phase, double x, double y, Mods m = {}) { return event(phase, at(x, y), m); }
constexpr auto D = PointerPhase::Down;
constexpr auto G = PointerPhase::Drag;
constexpr auto U = PointerPhase::Up;

const char* const kSpread = R"("spread":{"index":0,"kind":"doc"})";

// The gun answers at the release. A release about 1.4 pixels from its press, (250, 50) to (251,
// 51), is still a click. A click on a graphic frame or an empty rectangle names that frame; the
// other drops carry a rectangle with ordered corners, while x and y stay at the press. So (100,
// 200) to (40, 260) gives [40, 200, 100, 260] with x 100 and y 200.
TEST(PlaceGun, Drops) {
  const struct {
    const char* name;
    std::vector<PointerEvent> steps;
    std::string want;
  } rows[] = {
      {"a click on a text frame is a point drop with a zero rectangle",
       {ev(D, 50, 50), ev(U, 50, 50)},
       std::string(R"([[],[{"params":{"rect":[50.0,50.0,50.0,50.0],)") + kSpread +
           R"(,"x":50.0,"y":50.0},"run":"place.drop"}]])"},
      {"a click on a graphic frame drops into it",
       {ev(D, 250, 50), ev(U, 251, 51)},
       R"([[],[{"params":{"frame":2},"run":"place.drop"}]])"},
      {"a click on an empty rectangle drops into it",
       {ev(D, 450, 50), ev(U, 450, 50)},
       R"([[],[{"params":{"frame":3},"run":"place.drop"}]])"},
      {"a click on a group is a point drop",
       {ev(D, 50, 450), ev(U, 50, 450)},
       std::string(R"([[],[{"params":{"rect":[50.0,450.0,50.0,450.0],)") + kSpread +
           R"(,"x":50.0,"y":450.0},"run":"place.drop"}]])"},
      {"a drag from (100, 200) to (40, 260)",
       {ev(D, 100, 200), ev(G, 70, 230), ev(U, 40, 260)},
       std::string(R"([[],[],[{"params":{"rect":[40.0,200.0,100.0,260.0],)") + kSpread +
           R"(,"x":100.0,"y":200.0},"run":"place.drop"}]])"},
      {"a drag over a graphic frame is a rectangle drop",
       {ev(D, 210, 10), ev(U, 290, 90)},
       std::string(R"([[],[{"params":{"rect":[210.0,10.0,290.0,90.0],)") + kSpread +
           R"(,"x":210.0,"y":10.0},"run":"place.drop"}]])"},
      {"a release that is not a number takes the press point (mapped, both its coordinates are lost)",
       {ev(D, 100, 200), ev(U, std::nan(""), 260)},
       std::string(R"([[],[{"params":{"rect":[100.0,200.0,100.0,200.0],)") + kSpread +
           R"(,"x":100.0,"y":200.0},"run":"place.drop"}]])"},
      {"a release without a press does nothing", {ev(U, 50, 50)}, "[[]]"},
  };
  // The tool carries its press from one event to the next, so a row gets a tool and a scene of its
  // own.
  for (const auto& row : rows) {
    test::Scene s = scene();
    PlaceGun tool;
    EXPECT_EQ(run(tool, s, row.steps), row.want) << row.name;
  }
  // The marquee follows the drag, corner-wise.
  test::Scene s = scene();
  PlaceGun tool;
  EXPECT_TRUE(tool.overlays(s.context()).empty());
  tool.pointer(s.context(), ev(D, 100, 200));
  tool.pointer(s.context(), ev(G, 40, 260));
  const std::vector<Overlay> o = tool.overlays(s.context());
  ASSERT_EQ(o.size(), 1u);
  // Overlays are in canvas coordinates: x 40 and 100 become -260 and -200. The left edge comes
  // from the drag and the right one from the press.
  test::expect_rect(std::get<overlay::Marquee>(o[0]).rect, {at(40, 0).x, 200, at(100, 0).x, 260}, "marquee");
  EXPECT_EQ(tool.cursor(s.context(), {}, {}), Cursor::LoadedGraphic);
  tool.pointer(s.context(), ev(U, 40, 260));
  EXPECT_TRUE(tool.overlays(s.context()).empty());
  // An empty layout drops nothing.
  test::Scene empty;
  PlaceGun none;
  EXPECT_EQ(run(none, empty, {ev(D, 0, 0), ev(U, 0, 0)}), "[[],[]]");
}

TEST(GapTool, Drags) {
  const std::string begin = R"({"begin":"Move Gap"})";
  // The numbers go through the JSON writer so that they are spelled as in the tool's answer, 2 as
  // 2.0. The "at" pair stays the press point however far the drag has gone.
  const auto preview = [](double dx, double dy) {
    std::string out = R"({"params":{"at":[300.0,150.0],"dx":)" + std::string(json::to_compact(json::Value(dx)).value()) +
                      R"(,"dy":)" + json::to_compact(json::Value(dy)).value() + "," + kSpread +
                      R"(},"preview":"gap.move"})";
    return out;
  };
  // Motion is counted from the press, not from the previous event: the drag from (302, 150) to
  // (310, 145) previews (10, -5), not (8, -5). The begin action goes out with the first preview,
  // so a shorter drag leaves no interaction to commit.
  const struct {
    const char* name;
    std::vector<PointerEvent> steps;
    std::string want;
  } rows[] = {
      {"1.9 pixels and a release: nothing at all", {ev(D, 300, 150), ev(G, 301.9, 150), ev(U, 301.9, 150)}, "[[],[],[]]"},
      {"2 pixels start the interaction; each preview carries the whole motion",
       {ev(D, 300, 150), ev(G, 302, 150), ev(G, 310, 145), ev(U, 310, 145)},
       "[[],[" + begin + "," + preview(2, 0) + "],[" + preview(10, -5) + R"(],[{"commit":true}]])"},
      {"a pointer that is not a number moves nothing",
       {ev(D, 300, 150), ev(G, std::nan(""), 150), ev(U, 300, 150)},
       "[[],[],[]]"},
      {"a drag without a press", {ev(G, 310, 150), ev(U, 310, 150)}, "[[],[]]"},
  };
  for (const auto& row : rows) {
    test::Scene s = scene();
    GapTool tool;
    EXPECT_EQ(run(tool, s, row.steps), row.want) << row.name;
    EXPECT_FALSE(tool.busy()) << row.name;
  }
  // At zoom 4 the threshold is half a point.
  test::Scene s = scene();
  s.ctx.view.zoom = 4;
  GapTool tool;
  // The threshold is in screen pixels: 2 / 4 = 0.5 points, and 0.45 points are only 1.8 pixels.
  EXPECT_EQ(run(tool, s, {ev(D, 300, 150), ev(G, 300.45, 150)}), "[[],[]]");
  // The same tool with its press still held, so the motion is 300.5 - 300 = 0.5 and not the 0.05
  // since the last drag.
  EXPECT_EQ(run(tool, s, {ev(G, 300.5, 150)}), "[[" + begin + "," + preview(0.5, 0) + "]]");
  EXPECT_TRUE(tool.busy());
}

TEST(GapTool, TurnedSpreadMeasuresInItsOwnCoordinates) {
  // A quarter turn clockwise: a horizontal screen drag of 30 points is 30 points up the spread.
  test::Scene s = scene();
  Page p = page(600, 800);
  p.view_rotation = 1;
  s.doc.spreads = {spread({p})};
  // The layout has to be made after the spread is replaced, since the slot's transform includes
  // the turn that at() leaves out.
  const SpreadSlot slot = CanvasLayout::make(s.doc, false).slots.at(0);
  const Point press = slot.xf.apply({300, 150});
  GapTool tool;
  EXPECT_EQ(actions_json(tool.pointer(s.context(), event(D, press))), "[]");
  // On this spread canvas x falls as spread y grows, so 30 to the right comes back as dy -30,
  // while "at" is still the untransformed press point.
  EXPECT_EQ(actions_json(tool.pointer(s.context(), event(G, press + Vec2{30, 0}))),
            R"([{"begin":"Move Gap"},{"params":{"at":[300.0,150.0],"dx":0.0,"dy":-30.0,)" + std::string(kSpread) +
                R"(},"preview":"gap.move"}])");
}

TEST(ConveyorTool, CollectsAndPlaces) {
  test::Scene s = scene();
  // The flag picks the role: false collects, true places.
  ConveyorTool collector(false), placer(true);
  EXPECT_EQ(collector.id(), "contentCollector");
  EXPECT_EQ(placer.id(), "contentPlacer");
  // Both roles act at the press, and the release that follows answers nothing.
  EXPECT_EQ(run(collector, s, {ev(D, 250, 50), ev(U, 250, 50)}),
            R"([[{"params":{"ids":[2]},"run":"conveyor.collect"}],[]])");
  EXPECT_EQ(run(collector, s, {ev(D, 550, 550)}), "[[]]");
  EXPECT_EQ(run(placer, s, {ev(D, 550, 550)}),
            std::string(R"([[{"params":{"keep":false,)") + kSpread + R"(,"x":550.0,"y":550.0},"run":"conveyor.place"}]])");
  // Alt at the press becomes "keep". The point lies on the text frame, yet the command carries
  // just the place on the spread and no frame.
  EXPECT_EQ(run(placer, s, {ev(D, 10, 20, Mods{.alt = true}), ev(U, 10, 20)}),
            std::string(R"([[{"params":{"keep":true,)") + kSpread + R"(,"x":10.0,"y":20.0},"run":"conveyor.place"}],[]])");
  test::Scene empty;
  EXPECT_EQ(run(placer, empty, {ev(D, 0, 0)}), "[[]]");
}

TEST(PathTypeTool, OnlyPathsTakeType) {
  const struct {
    const char* name;
    Point spread_at;
    std::string want;
  } rows[] = {
      {"an empty shape", {450, 50}, R"([[],[{"params":{"id":3},"run":"type.onPath"},{"setTool":"type"}]])"},
      {"a text frame", {50, 50}, "[[],[]]"},
      {"a graphic frame", {250, 50}, "[[],[]]"},
      {"a group", {50, 450}, "[[],[]]"},
      {"nothing", {550, 550}, "[[],[]]"},
  };
  for (const auto& row : rows) {
    test::Scene s = scene();
    PathTypeTool tool;
    const Point p = at(row.spread_at.x, row.spread_at.y);
    // The answer comes at the release, and the command precedes the switch to the type tool.
    EXPECT_EQ(run(tool, s, {event(D, p), event(U, p)}), row.want) << row.name;
  }
}

TEST(SmallTools, FactoryMakesThem) {
  for (const std::string_view id : {"page", "placeGun", "gap", "contentCollector", "contentPlacer", "typeOnPath"}) {
    const std::unique_ptr<Tool> tool = create(id);
    EXPECT_EQ(tool->id(), id);
    // For a polymorphic Tool this compares the class actually built, which the id alone does not
    // show.
    EXPECT_EQ(typeid(*tool) == typeid(NoopTool), false) << id;
  }
}

}  // namespace
}  // namespace qv::tools::place_tests
