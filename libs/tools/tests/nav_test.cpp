// The hand and zoom tools: their view requests as JSON for each gesture, their cursors, and the
// factory's tools for "hand" and "zoom".
#include "tools/nav.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/pen.hpp"
#include "tools_fixture.hpp"

namespace qv::tools::nav_tests {
namespace {

using test::actions_json;
using test::event;

// The context is a default one with only the zoom set, and that zoom stays fixed for the whole
// gesture. Tests that change the zoom between events build their own context.
std::string run(Tool& tool, double zoom, const std::vector<PointerEvent>& steps) {
  ToolContext ctx;
  ctx.zoom = zoom;
  std::string out = "[";
  for (std::size_t i = 0; i < steps.size(); ++i) out += (i ? "," : "") + actions_json(tool.pointer(ctx, steps[i]));
  return out + "]";
}

// Positions are in points, not screen pixels; the tools multiply distances by the context's zoom.
PointerEvent down(double x, double y, Mods m = {}) { return event(PointerPhase::Down, {x, y}, m); }
PointerEvent drag(double x, double y, Mods m = {}) { return event(PointerPhase::Drag, {x, y}, m); }
PointerEvent up(double x, double y, Mods m = {}) { return event(PointerPhase::Up, {x, y}, m); }
PointerEvent move(double x, double y) { return event(PointerPhase::Move, {x, y}); }

constexpr Mods kAlt{.alt = true};

TEST(HandTool, GesturesAsViewRequests) {
  // Each pan is the whole motion since the press, not the step since the last drag. At zoom 2, a
  // drag from (100, 100) to (110, 95) gives (20, -10), and the next one to (130, 100) gives (60,
  // 0). The press alone decides between panning and power zoom, so Alt pressed or released later
  // changes nothing. A NaN coordinate is written as null because JSON has no NaN.
  const struct {
    const char* name;
    double zoom;
    std::vector<PointerEvent> steps;
    std::string want;
  } rows[] = {
      {"a drag without a Down sends nothing", 1, {drag(10, 10), up(10, 10), move(0, 0)}, "[[],[],[]]"},
      {"a drag pans by the motion since the press, in screen pixels",
       2,
       {down(100, 100), drag(110, 95), drag(130, 100), up(130, 100)},
       R"([[],[{"view":{"pan":[20.0,-10.0]}}],[{"view":{"pan":[60.0,0.0]}}],[]])"},
      {"Alt at the Down: power zoom, moves even once Alt is let go, end at the Up",
       1,
       {down(100, 100, kAlt), drag(120, 80), drag(130, 60), up(130, 60)},
       R"([[{"view":{"at":[100.0,100.0],"powerZoom":"start"}}],[{"view":{"at":[120.0,80.0],"powerZoom":"move"}}],)"
       R"([{"view":{"at":[130.0,60.0],"powerZoom":"move"}}],[{"view":{"at":[130.0,60.0],"powerZoom":"end"}}]])"},
      {"Alt later than the Down: an ordinary pan",
       1,
       {down(0, 0), drag(5, 0, kAlt), up(5, 0, kAlt)},
       R"([[],[{"view":{"pan":[5.0,0.0]}}],[]])"},
      {"a pointer that is not finite pans by null",
       1,
       {down(0, 0), drag(std::numeric_limits<double>::quiet_NaN(), 1e308), up(0, 0)},
       R"([[],[{"view":{"pan":[null,1e+308]}}],[]])"},
  };
  for (const auto& row : rows) {
    HandTool tool;
    EXPECT_EQ(run(tool, row.zoom, row.steps), row.want) << row.name;
    EXPECT_FALSE(tool.busy()) << row.name;
  }
  HandTool tool;
  ToolContext ctx;
  EXPECT_EQ(tool.cursor(ctx, {}, {}), Cursor::Hand);
  // The press sends no request, but it already makes the tool busy and closes the hand.
  tool.pointer(ctx, down(0, 0));
  EXPECT_TRUE(tool.busy());
  EXPECT_EQ(tool.cursor(ctx, {}, {}), Cursor::HandGrab);
}

// The factor of the one zoomAt request in an answer; NaN when there is none.
double factor_of(const std::vector<Action>& actions) {
  // NaN makes any EXPECT_NEAR on the result fail, so callers need no separate check for a missing,
  // extra or different action.
  if (actions.size() != 1) return std::nan("");
  const auto* v = std::get_if<action::View>(&actions[0]);
  const json::Value* f = v ? v->request.find("factor") : nullptr;
  return f && f->as_f64() ? *f->as_f64() : std::nan("");
}

TEST(ZoomTool, ClicksAndScrubs) {
  // A scrub begins at 3 screen pixels of sideways motion: 2.9 is still a click, and 390 down does
  // not count. A click zooms about the release point, a scrub about the press point. Three pixels
  // give e^(3 / 150) = 1.0202…; the second step repeats that factor because x is the same and
  // run() keeps the zoom at 1.
  const struct {
    const char* name;
    std::vector<PointerEvent> steps;
    std::string want;
  } rows[] = {
      {"a click zooms in by 2 at the release point", {down(10, 10), up(12, 11)},
       R"([[],[{"view":{"factor":2.0,"zoomAt":[12.0,11.0]}}]])"},
      {"Alt: out by 2", {down(10, 10, kAlt), up(10, 10, kAlt)}, R"([[],[{"view":{"factor":0.5,"zoomAt":[10.0,10.0]}}]])"},
      {"a drag of 2.9 px right and back is a click",
       {down(10, 10), drag(12.9, 10), drag(10, 10), up(10, 10)},
       R"([[],[],[],[{"view":{"factor":2.0,"zoomAt":[10.0,10.0]}}]])"},
      {"a vertical drag never scrubs", {down(10, 10), drag(10, 400), drag(11, -400), up(11, -400)},
       R"([[],[],[],[{"view":{"factor":2.0,"zoomAt":[11.0,-400.0]}}]])"},
      {"a release with no press before it zooms in too", {up(5, 5)}, R"([[{"view":{"factor":2.0,"zoomAt":[5.0,5.0]}}]])"},
      {"a scrub sends every step about the press point and nothing at the release",
       {down(10, 10), drag(10, 10), drag(13, 50), drag(13, 60), up(13, 60)},
       R"([[],[],[{"view":{"factor":1.0202013400267558,"zoomAt":[10.0,10.0]}}],)"
       R"([{"view":{"factor":1.0202013400267558,"zoomAt":[10.0,10.0]}}],[]])"},
  };
  for (const auto& row : rows) {
    ZoomTool tool;
    EXPECT_EQ(run(tool, 1, row.steps), row.want) << row.name;
    EXPECT_FALSE(tool.busy()) << row.name;
  }

  // The scrub's target: start zoom × e^(d / 150), d in screen pixels, within 0.05 to 40; the factor
  // takes the view from the zoom it has now to the target.
  const struct {
    // dx_points is the drag measured at the start zoom. In the last row the view has gone from 1
    // to 3, so 150 points become 50, still 150 pixels. The target stays e, and the factor must be
    // e / 3, about 0.906. Without limits, 1000 pixels right would ask for about 786.
    const char* name;
    double start, now, dx_points;
    double target;
  } scrubs[] = {
      {"150 px right from zoom 1: e", 1, 1, 150, std::exp(1.0)},
      {"150 px right at zoom 2 is 75 points", 2, 2, 75, 2 * std::exp(1.0)},
      {"1000 px right: 40 at most", 1, 1, 1000, 40},
      {"1000 px left: 0.05 at least", 1, 1, -1000, 0.05},
      {"from a view already zoomed by an earlier step", 1, 3, 150, std::exp(1.0)},
  };
  for (const auto& c : scrubs) {
    ZoomTool tool;
    ToolContext ctx;
    // The zoom at the press is the base of the scrub; the later change to c.now must not replace
    // it.
    ctx.zoom = c.start;
    tool.pointer(ctx, down(0, 0));
    ctx.zoom = c.now;
    // At the current zoom the same screen distance is fewer points: scale the drag to it.
    const double points = c.dx_points * c.start / c.now;
    const std::vector<Action> got = tool.pointer(ctx, drag(points, 0));
    // The factor times the present zoom is the zoom the view ends at. The tolerance scales with
    // the target, since targets run from 0.05 to 40.
    EXPECT_NEAR(factor_of(got) * c.now, c.target, 1e-9 * c.target) << c.name;
    EXPECT_TRUE(tool.busy()) << c.name;
  }

  ZoomTool tool;
  ToolContext ctx;
  EXPECT_EQ(tool.cursor(ctx, {}, {}), Cursor::ZoomIn);
  EXPECT_EQ(tool.cursor(ctx, {}, kAlt), Cursor::ZoomOut);
  // A NaN pointer never starts a scrub; a far one asks for the clamped zoom.
  EXPECT_TRUE(tool.pointer(ctx, down(0, 0)).empty());
  // The NaN drag leaves the press in force, so the next drag can still start the scrub from it.
  EXPECT_TRUE(tool.pointer(ctx, drag(std::nan(""), 0)).empty());
  EXPECT_NEAR(factor_of(tool.pointer(ctx, drag(1e300, 0))), 40, 1e-12);
  ctx.zoom = 1e-9;
  // The same scrub goes on with the view at 1e-9. The target is held at 0.05, so the factor is
  // 5e7, and the tolerance of 1e-3 is tight for a number that large.
  EXPECT_NEAR(factor_of(tool.pointer(ctx, drag(-1e300, 0))), 0.05 / 1e-9, 1e-3);
}

TEST(NavTools, FactoryMakesThem) {
  ToolContext ctx;
  // A default context is enough for these calls. Neither tool answers Escape, draws an overlay or
  // asks for text input.
  for (const char* id : {"hand", "zoom"}) {
    const std::unique_ptr<Tool> tool = create(id);
    EXPECT_EQ(tool->id(), id);
    EXPECT_TRUE(tool->key(ctx, ToolKey::Escape, {}).empty());
    EXPECT_TRUE(tool->overlays(ctx).empty());
    EXPECT_FALSE(tool->wants_text(ctx));
  }
  // Each cast looks at a temporary tool that is destroyed at the end of the statement; only
  // whether the cast gave null is kept.
  EXPECT_NE(dynamic_cast<HandTool*>(create("hand").get()), nullptr);
  EXPECT_NE(dynamic_cast<ZoomTool*>(create("zoom").get()), nullptr);
  EXPECT_NE(dynamic_cast<PenTool*>(create("pen").get()), nullptr);
}

}  // namespace
}  // namespace qv::tools::nav_tests
