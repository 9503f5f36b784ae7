// The rotate, scale and shear tools as the action lists they answer: Shift's constraints, the
// factors from the pointer's vectors, snapping of angles and scaled boxes, selections that do not
// snap, turned spreads, clicks and degenerate pointers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <typeinfo>

#include "rounded_actions.hpp"
#include "tools/eyedropper.hpp"
#include "tools/gradient.hpp"
#include "tools/pencil.hpp"
#include "tools/snap.hpp"
#include "tools/xform.hpp"
#include "tools_fixture.hpp"

namespace qv::tools::xform_tests {
namespace {

using test::page;
using test::rect;
using test::rounded_json;
using test::spread;

constexpr auto kDown = PointerPhase::Down, kDrag = PointerPhase::Drag, kUp = PointerPhase::Up;
constexpr Mods kShift{.shift = true};
constexpr Point kCentre{150, 150};

// One 600 × 800 page holding item 1 over (100, 100)–(200, 200), selected; snapping off.
struct XformScene {
  test::Scene s;

  explicit XformScene(std::uint8_t turns = 0) {
    s.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
    Page p = page(600, 800);
    p.view_rotation = turns;
    s.doc.spreads = {spread({p}, {rect(1, {100, 100, 200, 200})})};
    s.ctx.selection.items = {ItemId{1}};
    s.ctx.view.snap_to_guides = false;
    s.ctx.view.smart_guides = false;
  }
  Point at(Vec2 from_centre) const { return s.canvas(kCentre + from_centre); }
};

Vec2 polar(double r, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  return {r * std::cos(a), r * std::sin(a)};
}

// A press, one drag and the release, all in the first spread's coordinates relative to the centre.
std::string gesture(XformTool& tool, test::Scene& s, Vec2 press, Vec2 drag, Mods mods = {}) {
  const auto canvas = [&](Vec2 v) { return s.canvas(kCentre + v); };
  std::string out = "[" + rounded_json(tool.pointer(s.context(), test::event(kDown, canvas(press), mods)));
  out += "," + rounded_json(tool.pointer(s.context(), test::event(kDrag, canvas(drag), mods)));
  return out + "," + rounded_json(tool.pointer(s.context(), test::event(kUp, canvas(drag), mods))) + "]";
}

std::string json_number(double v) { return *json::to_compact(json::Value(v)); }

std::string rotate(double angle) {
  return R"([[{"begin":"Rotate"}],[{"params":{"angle":)" + json_number(angle) +
         R"(},"preview":"transform.rotate"}],[{"commit":true}]])";
}
std::string scale(const std::string& sx, const std::string& sy) {
  return R"([[{"begin":"Scale"}],[{"params":{"sx":)" + sx + R"(,"sy":)" + sy +
         R"(},"preview":"transform.scale"}],[{"commit":true}]])";
}

TEST(XformTool, GesturesOnPlainAndTurnedSpreads) {
  const struct {
    const char* name;
    std::string_view id;
    Vec2 press, drag;
    Mods mods;
    std::string want;
  } cases[] = {
      // y points down the screen, so a clockwise sweep is a negative command angle.
      {"Shift, clockwise 50", "rotate", polar(100, 0), polar(100, 50), kShift, rotate(-45)},
      {"Shift, counter-clockwise 100", "rotate", polar(100, 0), polar(100, -100), kShift, rotate(90)},
      {"rotate without Shift", "rotate", polar(100, 0), polar(100, -33), {}, rotate(33)},
      {"scale", "scale", {10, 10}, {20, 30}, {}, scale("2.0", "3.0")},
      {"scale, Shift", "scale", {10, 10}, {20, 30}, kShift, scale("3.0", "3.0")},
      {"scale across the centre", "scale", {10, 10}, {-20, 10}, {}, scale("-2.0", "1.0")},
      {"scale across the centre, Shift", "scale", {10, 10}, {-20, 10}, kShift, scale("2.0", "2.0")},
      // The top follows the pointer to the right: transform.shear leans it so at a negative angle.
      {"shear 20 right from 10 above", "shear", {0, -10}, {20, -10}, {},
       R"([[{"begin":"Shear"}],[{"params":{"angle":-45.0},"preview":"transform.shear"}],[{"commit":true}]])"},
      {"shear lever held at 20", "shear", {0, -2}, {20, -2}, {},
       R"([[{"begin":"Shear"}],[{"params":{"angle":-45.0},"preview":"transform.shear"}],[{"commit":true}]])"},
      {"shear 20 right from 10 below", "shear", {0, 10}, {20, 10}, {},
       R"([[{"begin":"Shear"}],[{"params":{"angle":45.0},"preview":"transform.shear"}],[{"commit":true}]])"},
      {"shear ignores Shift", "shear", {0, 40}, {-40, 40}, kShift,
       R"([[{"begin":"Shear"}],[{"params":{"angle":-45.0},"preview":"transform.shear"}],[{"commit":true}]])"},
  };
  // A spread the canvas shows turned gives the same numbers for the same drag over the page: the
  // factors and the shear follow the spread's axes, not the screen's. A sweep measured on the
  // canvas may pass the half turn there and come out a whole turn away, the same rotation.
  for (std::uint8_t turns : {0, 1, 2, 3}) {
    for (const auto& c : cases) {
      XformScene t(turns);
      XformTool tool(c.id);
      std::string got = gesture(tool, t.s, c.press, c.drag, c.mods);
      if (c.id == "rotate" && got != c.want) {
        const json::Value answer = *json::parse(got);
        const double angle = *(*answer.if_array())[1].if_array()->front().if_object()->find("params")->find("angle")->as_f64();
        got = rotate(*snap::folded_rotation(angle));
      }
      EXPECT_EQ(got, c.want) << c.name << ", turns " << int(turns);
      EXPECT_FALSE(tool.busy()) << c.name;
    }
  }
}

TEST(XformTool, ClicksPressesWithoutASelectionAndDegeneratePointers) {
  XformScene t;
  XformTool tool("scale");
  EXPECT_EQ(tool.cursor(t.s.context(), {}, {}), Cursor::Crosshair);
  EXPECT_EQ(XformTool("rotate").cursor(t.s.context(), {}, {}), Cursor::Rotate);
  // A click opens and commits an interaction that changed nothing.
  EXPECT_EQ(rounded_json(tool.pointer(t.s.context(), test::event(kDown, t.at({10, 10})))), R"([{"begin":"Scale"}])");
  EXPECT_TRUE(tool.busy());
  EXPECT_EQ(rounded_json(tool.pointer(t.s.context(), test::event(kUp, t.at({10, 10})))), R"([{"commit":true}])");

  // A press on the centre measures against a lever of 1e-6: large but finite factors.
  tool.pointer(t.s.context(), test::event(kDown, t.at({0, 0})));
  const std::vector<Action> far = tool.pointer(t.s.context(), test::event(kDrag, t.at({3, -2})));
  const json::Value& p = std::get<action::Preview>(far.at(0)).params;
  EXPECT_NEAR(*p.find("sx")->as_f64(), 3e6, 1e-3);
  EXPECT_NEAR(*p.find("sy")->as_f64(), -2e6, 1e-3);
  tool.pointer(t.s.context(), test::event(kUp, t.at({3, -2})));

  // Pointers that are not numbers give nulls, never a crash, and the gesture still ends.
  for (std::string_view id : {"rotate", "scale", "shear"}) {
    XformTool x(id);
    ASSERT_EQ(x.pointer(t.s.context(), test::event(kDown, t.at({10, 10}))).size(), 1u);
    const std::vector<Action> nan = x.pointer(t.s.context(), test::event(kDrag, {NAN, 5}, kShift));
    ASSERT_EQ(nan.size(), 1u) << id;
    EXPECT_NE(test::actions_json(nan).find("null"), std::string::npos) << id << test::actions_json(nan);
    EXPECT_EQ(test::actions_json(x.pointer(t.s.context(), test::event(kUp, {NAN, NAN}))), R"([{"commit":true}])");
  }

  // Nothing selected: no interaction, and the release and drags answer nothing.
  t.s.ctx.selection.items.clear();
  XformTool idle("rotate");
  for (const PointerPhase phase : {kDown, kDrag, kUp}) {
    EXPECT_TRUE(idle.pointer(t.s.context(), test::event(phase, t.at({10, 0}))).empty());
  }
  EXPECT_FALSE(idle.busy());
}

TEST(XformTool, RotationSnapsToAnotherItemsAngle) {
  // Item 2 is turned 30 degrees counter-clockwise on the page; a sweep of 29 degrees lands on it
  // and shows the angle's label; with smart guides off the raw angle goes out.
  XformScene t;
  const double a = 30 * std::numbers::pi / 180;
  Item turned = rect(2, {300, 300, 400, 350});
  turned.xf = Affine{std::cos(a), -std::sin(a), std::sin(a), std::cos(a), 0, 0};
  t.s.doc.spreads = {spread({page(600, 800)}, {rect(1, {100, 100, 200, 200}), turned})};
  t.s.ctx.view.smart_guides = true;
  XformTool tool("rotate");
  EXPECT_EQ(gesture(tool, t.s, polar(100, 0), polar(100, -29)), rotate(30));
  tool.pointer(t.s.context(), test::event(kDown, t.at(polar(100, 0))));
  tool.pointer(t.s.context(), test::event(kDrag, t.at(polar(100, -29))));
  const std::vector<Overlay> shown = tool.overlays(t.s.context());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(std::get<overlay::Label>(shown[0]).text, "30");
  tool.pointer(t.s.context(), test::event(kUp, t.at(polar(100, -29))));
  EXPECT_TRUE(tool.overlays(t.s.context()).empty());

  t.s.ctx.view.smart_guides = false;
  EXPECT_EQ(gesture(tool, t.s, polar(100, 0), polar(100, -29)), rotate(29));
}

TEST(XformTool, ScaleSnapsItsBoxButNotGroupMembersOrTwoSpreads) {
  // Item 1 carries a 10 point stroke. From a press at its box's corner, a drag 1.96 times as far
  // from the centre across scales its box to 196 wide, its right edge at 248.
  const auto scene = [](bool guide) {
    XformScene t;
    // Its bottom edge at 198 stays clear of the baseline grid's lines at 192 and 204.
    Item stroked = rect(1, {100, 100, 200, 198});
    stroked.stroke.swatch = "[Black]";
    stroked.stroke.weight = 10;
    Page p = page(600, 800);
    if (guide) p.guides = {Guide{.orientation = Orientation::vertical, .position = 250, .layer = {}}};
    t.s.doc.spreads = {spread({p}, {stroked, rect(5, {300, 400, 510, 450}), test::group(2, {rect(3, {300, 600, 400, 700})})}),
                       spread({page(600, 800)}, {rect(4, {100, 100, 200, 200})})};
    return t;
  };
  const struct {
    const char* name;
    bool guide, guides_on, smart;
    std::vector<std::uint64_t> selection;
    std::string sx;
  } cases[] = {
      {"the right edge onto the guide at 250", true, true, false, {1}, "2.0"},
      // 196 plus the stroke's 10 is 4 short of item 5's 210: equal widths.
      {"the stroked width onto another item's", false, false, true, {1}, "2.0"},
      {"snapping off", true, false, false, {1}, "1.96"},
      {"a group member", true, true, true, {3}, "1.96"},
      {"two spreads", true, true, true, {1, 4}, "1.96"},
  };
  for (const auto& c : cases) {
    XformScene t = scene(c.guide);
    t.s.ctx.view.snap_to_guides = c.guides_on;
    t.s.ctx.view.smart_guides = c.smart;
    t.s.ctx.selection.items.clear();
    for (std::uint64_t id : c.selection) t.s.ctx.selection.items.push_back(ItemId{id});
    XformTool tool("scale");
    // Measured from the selection's own centre, so the raw factor is the same for every case.
    const Rect box = *t.s.context().selection_bounds();
    const Point o = box.center();
    const Vec2 press{box.width() / 2, box.height() / 2};
    tool.pointer(t.s.context(), test::event(kDown, o + press));
    const std::vector<Action> a = tool.pointer(t.s.context(), test::event(kDrag, o + Vec2{press.x * 1.96, press.y}));
    EXPECT_EQ(rounded_json(a), R"([{"params":{"sx":)" + c.sx + R"(,"sy":1.0},"preview":"transform.scale"}])") << c.name;
    if (c.sx == "1.96") {
      EXPECT_TRUE(tool.overlays(t.s.context()).empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace qv::tools::xform_tests

namespace qv::tools::xform_tests {
namespace {

TEST(ToolFactory, MakesTheTransformFreehandGradientAndEyedropperTools) {
  const struct {
    std::string_view id;
    const std::type_info& type;
  } cases[] = {{"rotate", typeid(XformTool)},         {"scale", typeid(XformTool)},
               {"shear", typeid(XformTool)},          {"pencil", typeid(PencilTool)},
               {"smooth", typeid(PathDragTool)},      {"erase", typeid(PathDragTool)},
               {"gradientSwatch", typeid(GradientTool)}, {"gradientFeather", typeid(GradientTool)},
               {"eyedropper", typeid(EyedropperTool)}};
  for (const auto& c : cases) {
    const std::unique_ptr<Tool> tool = create(c.id);
    EXPECT_EQ(typeid(*tool), c.type) << c.id;
    EXPECT_EQ(tool->id(), c.id);
    EXPECT_FALSE(tool->busy()) << c.id;
  }
}

}  // namespace
}  // namespace qv::tools::xform_tests
