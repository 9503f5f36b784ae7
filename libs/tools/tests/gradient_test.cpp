// The gradient tools as the action lists of their drags: the items chosen at the press, the two
// pixel minimum, Shift's 45 degree steps, drags that come back, presses on nothing, and "to" on a
// spread the canvas shows turned.
#include <gtest/gtest.h>

#include "rounded_actions.hpp"
#include "tools/gradient.hpp"
#include "tools_fixture.hpp"

namespace qv::tools::gradient_tests {
namespace {

using test::page;
using test::rect;
using test::rounded_json;
using test::spread;

constexpr auto kDown = PointerPhase::Down, kDrag = PointerPhase::Drag, kUp = PointerPhase::Up;
constexpr Mods kShift{.shift = true};

// One 600 × 800 page: item 1 over (100, 100)–(200, 200), group 2 holding item 3 over
// (300, 100)–(400, 200).
struct GradientScene {
  test::Scene s;

  explicit GradientScene(std::uint8_t turns = 0) {
    s.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
    Page p = page(600, 800);
    p.view_rotation = turns;
    s.doc.spreads = {spread({p}, {rect(1, {100, 100, 200, 200}), test::group(2, {rect(3, {300, 100, 400, 200})})})};
  }
};

// Each event's answer, the first the press and the last the release; positions are spread points.
std::string gesture(GradientTool& tool, test::Scene& s, const std::vector<Point>& points, Mods mods = {}) {
  std::string out = "[";
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PointerPhase phase = i == 0 ? kDown : i + 1 == points.size() ? kUp : kDrag;
    out += (i ? "," : "") + rounded_json(tool.pointer(s.context(), test::event(phase, s.canvas(points[i]), mods)));
  }
  return out + "]";
}

std::string preview(const std::string& ids, const std::string& from, const std::string& to,
                    const char* command = "object.gradient") {
  return R"([{"params":{"from":)" + from + R"(,"ids":)" + ids + R"(,"to":)" + to + R"(},"preview":")" + command +
         R"("}])";
}

TEST(GradientTool, Drags) {
  const std::string begin = R"([{"begin":"Gradient"}])", commit = R"([{"commit":true}])",
                    cancel = R"([{"cancel":true}])";
  const struct {
    const char* name;
    std::vector<std::uint64_t> selection;
    std::vector<Point> points;
    Mods mods;
    std::string want;
  } cases[] = {
      {"a group member with nothing selected: the whole group", {}, {{350, 150}, {400, 150}, {400, 150}}, {},
       "[" + begin + "," + preview("[2]", "[350.0,150.0]", "[400.0,150.0]") + "," + commit + "]"},
      {"the selection, in order, from wherever the press is", {3, 1}, {{500, 500}, {500, 520}, {500, 520}}, {},
       "[" + begin + "," + preview("[3,1]", "[500.0,500.0]", "[500.0,520.0]") + "," + commit + "]"},
      {"1.9 pixels: no preview, cancelled", {}, {{150, 150}, {151.9, 150}, {151.9, 150}}, {},
       "[" + begin + ",[]," + cancel + "]"},
      {"2 pixels: previewed and committed", {}, {{150, 150}, {152, 150}, {152, 150}}, {},
       "[" + begin + "," + preview("[1]", "[150.0,150.0]", "[152.0,150.0]") + "," + commit + "]"},
      // 100 at 30 degrees becomes 100 at 45 degrees.
      {"Shift at 30 degrees", {}, {{150, 150}, {236.602540378, 200}, {236.602540378, 200}}, kShift,
       "[" + begin + "," + preview("[1]", "[150.0,150.0]", "[220.710678,220.710678]") + "," + commit + "]"},
      {"back within 2 pixels of the press", {}, {{150, 150}, {190, 150}, {151, 150}, {151, 150}}, {},
       "[" + begin + "," + preview("[1]", "[150.0,150.0]", "[190.0,150.0]") + ",[]," + cancel + "]"},
      {"a release without a drag", {}, {{150, 150}, {150, 150}}, {}, "[" + begin + "," + cancel + "]"},
      {"nothing under the pointer, nothing selected", {}, {{500, 500}, {550, 550}, {550, 550}}, {}, "[[],[],[]]"},
  };
  // On a spread the canvas shows turned, "to" still lies under the pointer on the page.
  for (std::uint8_t turns : {0, 1, 2, 3}) {
    for (const auto& c : cases) {
      GradientScene t(turns);
      for (std::uint64_t id : c.selection) t.s.ctx.selection.items.push_back(ItemId{id});
      GradientTool tool(false);
      EXPECT_EQ(gesture(tool, t.s, c.points, c.mods), c.want) << c.name << ", turns " << int(turns);
      EXPECT_FALSE(tool.busy()) << c.name;
    }
  }
}

TEST(GradientTool, FeatherOverlayAndNoSpreads) {
  GradientScene t;
  GradientTool tool(true);
  EXPECT_EQ(tool.id(), "gradientFeather");
  EXPECT_EQ(tool.cursor(t.s.context(), {}, {}), Cursor::Crosshair);
  EXPECT_EQ(rounded_json(tool.pointer(t.s.context(), test::event(kDown, t.s.canvas({150, 150})))),
            R"([{"begin":"Gradient Feather"}])");
  EXPECT_TRUE(tool.busy());
  EXPECT_TRUE(tool.overlays(t.s.context()).empty());
  // The line shows the constrained end.
  EXPECT_EQ(rounded_json(tool.pointer(t.s.context(), test::event(kDrag, t.s.canvas({250, 160}), kShift))),
            preview("[1]", "[150.0,150.0]", "[250.498756,150.0]", "object.gradientFeather"));
  const std::vector<Overlay> drawn = tool.overlays(t.s.context());
  ASSERT_EQ(drawn.size(), 1u);
  const auto& line = std::get<overlay::Line>(drawn[0]);
  EXPECT_EQ(line.from, t.s.canvas({150, 150}));
  EXPECT_NEAR(line.to.y, t.s.canvas({150, 150}).y, 1e-9);
  EXPECT_FALSE(line.dashed);
  EXPECT_EQ(rounded_json(tool.pointer(t.s.context(), test::event(kUp, t.s.canvas({250, 160})))), R"([{"commit":true}])");
  EXPECT_TRUE(tool.overlays(t.s.context()).empty());

  // Without spreads on the canvas a press does nothing, even with a selection.
  test::Scene empty;
  empty.ctx.selection.items = {ItemId{1}};
  EXPECT_TRUE(tool.pointer(empty.context(), test::event(kDown, {0, 0})).empty());
  EXPECT_FALSE(tool.busy());
}

}  // namespace
}  // namespace qv::tools::gradient_tests
