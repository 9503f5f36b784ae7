// The Page tool: page selection, the handle resize as a preview kept only with Alt, the page-size
// form, the liquid-layout controls and the overlays, as JSON action lists.
#include "tools/page.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools_fixture.hpp"

namespace qv::tools::page_tests {
namespace {

using test::actions_json;
using test::event;
using test::page;
using test::rect;
using test::spread;

// One 600 × 800 page (canvas x = spread x − 300) holding a 100-point square (id 5) at (100, 100).
test::Scene scene(LiquidRule rule = LiquidRule::off) {
  // The square's box is given in page coordinates, so on the canvas it spans x from 100 - 300 =
  // -200 to 200 - 300 = -100. Tests that pass raw canvas points rely on these numbers.
  test::Scene s;
  s.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  Page p = page(600, 800);
  p.liquid = rule;
  s.doc.spreads = {spread({p}, {rect(5, {100, 100, 200, 200})})};
  return s;
}

// Takes page coordinates and gives the canvas point the tool expects; the page is centred on
// canvas x = 0, so its right edge 600 becomes 300, while y is unchanged.
Point at(double x, double y) { return {x - 300, y}; }
PointerEvent down(double x, double y, Mods m = {}) { return event(PointerPhase::Down, at(x, y), m); }
PointerEvent drag(double x, double y, Mods m = {}) { return event(PointerPhase::Drag, at(x, y), m); }
PointerEvent up(double x, double y, Mods m = {}) { return event(PointerPhase::Up, at(x, y), m); }

// Feeds the steps to one tool in order and joins one action list per step. A step without actions
// still adds "[]", so the position of a list in the result tells which step produced it.
std::string run(Tool& tool, test::Scene& s, const std::vector<PointerEvent>& steps) {
  std::string out = "[";
  for (std::size_t i = 0; i < steps.size(); ++i) out += (i ? "," : "") + actions_json(tool.pointer(s.context(), steps[i]));
  return out + "]";
}

constexpr Mods kAlt{.alt = true};
constexpr Mods kShift{.shift = true};

// The anchor in each preview is the point that stays put, opposite the dragged handle. The points
// count row by row from 0 at the top left to 8 at the bottom right, so the right-middle handle
// holds 3 (left middle) and the bottom-right corner holds 0.
TEST(PageTool, HandleResizes) {
  // A bare object without its list brackets, because each row splices it into a longer expected
  // string that opens and closes the lists itself.
  const std::string begin = R"({"begin":"Resize Page"})";
  // Sizes come from the pointer's travel. The Shift corner moves to 660 / 600 = 1.1 and 1040 / 800
  // = 1.3, and 1.3 applies to both sides: 780 × 1040. On the bottom-middle handle 400 / 800 = 0.5
  // also halves the width to 300. A left handle taken to 2000 would leave 600 - 2000 = -1400,
  // which is held at 1.
  const struct {
    const char* name;
    // Modifiers belong to the single event, not to the gesture. The row with Alt on just one drag
    // step therefore shows that the tool remembers having seen it until the release.
    std::vector<PointerEvent> steps;
    // Pages are counted from 1 in the actions, while the selection and the layout count from 0:
    // selected page 0 appears as "pages":[1].
    std::string want;
  } rows[] = {
      {"the right-middle handle 30 to the right, released without Alt: cancelled",
       {down(600, 400), drag(630, 400), up(630, 400)},
       "[[" + begin + R"(],[{"params":{"anchor":3,"height":800.0,"pages":[1],"width":630.0},)"
                      R"("preview":"layout.pageSize"}],[{"cancel":true}]])"},
      {"Alt held only in the middle of the drag: committed",
       {down(600, 400), drag(615, 400), drag(630, 400, kAlt), drag(630, 400), up(630, 400)},
       "[[" + begin + R"(],[{"params":{"anchor":3,"height":800.0,"pages":[1],"width":615.0},"preview":"layout.pageSize"}],)"
                      R"([{"params":{"anchor":3,"height":800.0,"pages":[1],"width":630.0},"preview":"layout.pageSize"}],)"
                      R"([{"params":{"anchor":3,"height":800.0,"pages":[1],"width":630.0},"preview":"layout.pageSize"}],)"
                      R"([{"commit":true}]])"},
      {"Alt at the release commits",
       {down(600, 400), up(600, 400, kAlt)},
       "[[" + begin + R"(],[{"commit":true}]])"},
      {"Shift on a corner moved 10 % wide and 30 % tall scales both by the height ratio",
       {down(600, 800), drag(660, 1040, kShift)},
       "[[" + begin + R"(],[{"params":{"anchor":0,"height":1040.0,"pages":[1],"width":780.0},"preview":"layout.pageSize"}]])"},
      {"Shift on the bottom-middle handle takes the height ratio",
       {down(300, 800), drag(300, 400, kShift)},
       "[[" + begin + R"(],[{"params":{"anchor":1,"height":400.0,"pages":[1],"width":300.0},"preview":"layout.pageSize"}]])"},
      {"a left handle dragged far right gives width 1",
       {down(0, 400), drag(2000, 400)},
       "[[" + begin + R"(],[{"params":{"anchor":5,"height":800.0,"pages":[1],"width":1.0},"preview":"layout.pageSize"}]])"},
      {"the top-left corner up and left grows the page, the bottom-right corner stays",
       {down(0, 0), drag(-10, -20)},
       "[[" + begin + R"(],[{"params":{"anchor":8,"height":820.0,"pages":[1],"width":610.0},"preview":"layout.pageSize"}]])"},
      {"a pointer that is not a number previews no size (null), and the release cancels",
       {down(600, 400), drag(std::nan(""), 400), up(std::nan(""), 400)},
       "[[" + begin + R"(],[{"params":{"anchor":3,"height":800.0,"pages":[1],"width":null},"preview":"layout.pageSize"}],)"
                      R"([{"cancel":true}]])"},
      {"a drag without a resize does nothing", {drag(630, 400), up(630, 400)}, "[[],[]]"},
  };
  // Every row gets its own scene and tool, since a row that stops in the middle of a drag leaves
  // its tool busy and would disturb the next one.
  for (const auto& row : rows) {
    test::Scene s = scene();
    // Handles exist only on the selected page, so without this line the Down events would select
    // the page instead of beginning a resize.
    s.ctx.selection.page = 0;
    PageTool tool;
    EXPECT_EQ(run(tool, s, row.steps), row.want) << row.name;
    // A resize that has begun and not been released keeps the tool busy; an Up ends it whether the
    // outcome is a commit or a cancel.
    EXPECT_EQ(tool.busy(), row.steps.back().phase == PointerPhase::Drag && row.want.find("begin") != std::string::npos)
        << row.name;
  }
}

TEST(PageTool, HandlesOnlyOnTheSelectedPageAndTheirCursors) {
  test::Scene s = scene();
  PageTool tool;
  // The point is exactly on the right-middle handle, so the arrow can only come from the empty
  // page selection.
  EXPECT_EQ(tool.cursor(s.context(), at(600, 400), {}), Cursor::Arrow) << "no page selected, no handles";
  s.ctx.selection.page = 0;
  // The reach is 5 points at zoom 1 and is measured on each axis by itself: (604, 4) is 4 off both
  // ways and hits the corner, although its straight distance is about 5.7. At 606 the pointer is 6
  // off and misses. The page centre carries no handle.
  const struct {
    Point p;
    Cursor c;
  } rows[] = {{at(0, 0), Cursor::ResizeNwSe},   {at(300, 0), Cursor::ResizeV},   {at(604, 4), Cursor::ResizeNeSw},
              {at(-5, 400), Cursor::ResizeH},   {at(300, 400), Cursor::Arrow},   {at(606, 400), Cursor::Arrow},
              {at(600, 805), Cursor::ResizeNwSe}, {at(0, 800), Cursor::ResizeNeSw}};
  for (const auto& r : rows) EXPECT_EQ(tool.cursor(s.context(), r.p, {}), r.c) << r.p.x << "," << r.p.y;
  // During a resize the dragged handle's cursor shows wherever the pointer is.
  tool.pointer(s.context(), down(600, 400));
  // This tool stays in its resize for the rest of the test, as no Up follows.
  EXPECT_TRUE(tool.busy());
  // The point (10, 10) is out of reach of every handle and would give the arrow if no resize were
  // running.
  EXPECT_EQ(tool.cursor(s.context(), at(10, 10), {}), Cursor::ResizeH);
  // At zoom 2 the reach is 2.5 points.
  PageTool zoomed;
  // A second tool is needed here because the first one is still resizing and would answer ResizeH
  // at any point. The reach is 5 screen pixels, hence 5 / 2 = 2.5 points, with the limit itself
  // included: 602.5 hits and 603 misses.
  s.ctx.view.zoom = 2;
  EXPECT_EQ(zoomed.cursor(s.context(), at(603, 400), {}), Cursor::Arrow);
  EXPECT_EQ(zoomed.cursor(s.context(), at(602.5, 400), {}), Cursor::ResizeH);
}

TEST(PageTool, TurnedSpreadDragsInSpreadUnits) {
  // A quarter turn clockwise: the canvas's right edge is the page's top, and a drag to the right of
  // 30 points grows the page 30 points taller, its bottom edge staying.
  test::Scene s = scene();
  // The page is copied, changed and put into a new spread, so the turn is in place before any
  // layout is computed from the document.
  Page turned = s.doc.spreads[0]->pages[0];
  turned.view_rotation = 1;
  s.doc.spreads = {spread({turned})};
  s.ctx.selection.page = 0;
  // The canvas box of a turned page has its sides swapped, 800 wide for a page 600 wide. The
  // handle position is taken from this box rather than written as numbers.
  const Rect box = *CanvasLayout::make(s.doc, false).page_rect(s.doc, 0);
  EXPECT_NEAR(box.width(), 800, 1e-9);
  const Point right{box.x1, (box.y0 + box.y1) / 2};
  PageTool tool;
  EXPECT_EQ(actions_json(tool.pointer(s.context(), event(PointerPhase::Down, right))), R"([{"begin":"Resize Page"}])");
  // The cursor follows the canvas, not the page: it shows a horizontal resize although the drag
  // changes the page's height.
  EXPECT_EQ(tool.cursor(s.context(), right, {}), Cursor::ResizeH);
  // The anchor and size are in the page's own terms. The handle is the page's top middle, so the
  // fixed point is 7, its bottom middle, and 800 + 30 = 830 is the height while the width keeps
  // 600.
  EXPECT_EQ(actions_json(tool.pointer(s.context(), event(PointerPhase::Drag, right + Vec2{30, 0}))),
            R"([{"params":{"anchor":7,"height":830.0,"pages":[1],"width":600.0},"preview":"layout.pageSize"}])");
}

// A click sends layout.selectPage only if the resulting selection differs from the present one, so
// clicking what is already selected, or empty canvas with nothing selected, gives an empty list.
TEST(PageTool, ClicksSelectPages) {
  const struct {
    const char* name;
    LiquidRule rule;
    // Counted from 0 with nullopt for no page; the expected action counts from 1 and writes null
    // for no page.
    std::optional<std::uint64_t> selected;
    std::vector<ItemId> selected_items;
    // The point (150, 150) is the square's centre. When the square is selected its resize controls
    // lie 10 points from there, beyond their reach of 6, so that row tests the selection and not a
    // control. At x = 600 the page has already ended, as its right edge is exclusive.
    Point at;
    std::string want;
  } rows[] = {
      {"a page", LiquidRule::off, std::nullopt, {}, at(300, 400),
       R"([{"params":{"ids":[],"page":1},"run":"layout.selectPage"}])"},
      {"an object on an ordinary page selects only the page", LiquidRule::scale, std::nullopt, {}, at(150, 150),
       R"([{"params":{"ids":[],"page":1},"run":"layout.selectPage"}])"},
      {"an object on an object-based page comes with it", LiquidRule::objectBased, std::nullopt, {}, at(150, 150),
       R"([{"params":{"ids":[5],"page":1},"run":"layout.selectPage"}])"},
      {"the selected page clicked again: nothing", LiquidRule::off, 0, {}, at(300, 400), "[]"},
      {"the selected page and object clicked again: nothing", LiquidRule::objectBased, 0, {ItemId{5}}, at(150, 150),
       "[]"},
      {"the page away from the selected object", LiquidRule::objectBased, 0, {ItemId{5}}, at(400, 400),
       R"([{"params":{"ids":[],"page":1},"run":"layout.selectPage"}])"},
      {"beside the pages with a page selected", LiquidRule::off, 0, {}, at(700, 400),
       R"([{"params":{"ids":[],"page":null},"run":"layout.selectPage"}])"},
      {"beside the pages with none selected: nothing", LiquidRule::off, std::nullopt, {}, at(700, 400), "[]"},
      {"the right edge belongs to no page", LiquidRule::off, std::nullopt, {}, at(600, 400), "[]"},
      {"a point that is not a number is beside every page", LiquidRule::off, 0, {}, {std::nan(""), 5},
       R"([{"params":{"ids":[],"page":null},"run":"layout.selectPage"}])"},
  };
  for (const auto& row : rows) {
    test::Scene s = scene(row.rule);
    // The selection is written straight into the context, because the tool only returns actions
    // and the test does not carry them out.
    s.ctx.selection.page = row.selected;
    s.ctx.selection.items = row.selected_items;
    PageTool tool;
    EXPECT_EQ(actions_json(tool.pointer(s.context(), event(PointerPhase::Down, row.at))), row.want) << row.name;
  }
}

TEST(PageTool, DoubleClickOpensThePageSizeForm) {
  test::Scene s = scene();
  PageTool tool;
  // No page is selected beforehand, so the form's page and size come from the page under the
  // pointer. The second click, 10 points left of the page, finds none and opens nothing.
  EXPECT_EQ(actions_json(tool.pointer(s.context(), event(PointerPhase::DoubleClick, at(10, 10), {}, 2))),
            R"([{"dialog":"cmd:layout.pageSize","fields":{"height":800.0,"pages":[1],"width":600.0}}])");
  EXPECT_EQ(actions_json(tool.pointer(s.context(), event(PointerPhase::DoubleClick, at(-10, 10), {}, 2))), "[]");
}

// The square on an object-based page, selected with its page.
test::Scene liquid_scene(LiquidRule rule = LiquidRule::objectBased) {
  // The liquid controls need both parts of this selection along with an object-based page: the
  // page at index 0 and the item on it.
  test::Scene s = scene(rule);
  s.ctx.selection.page = 0;
  s.ctx.selection.items = {ItemId{5}};
  return s;
}

// The pins sit 14 pixels outside the middle of each side: below the square at 200 + 14 = 214,
// above it at 100 - 14 = 86. The resize controls sit 10 pixels right of the centre for width and
// 10 above it for height. Each control answers within 6 pixels.
TEST(PageTool, LiquidControls) {
  // Object box on the canvas: [-200, 100, -100, 200], centre (-150, 150).
  const struct {
    const char* name;
    Point at;
    // A click sends the opposite of the present value. An object with nullopt counts as resizing
    // in both directions, so its first click sends false, whereas pins start off and are sent as
    // true.
    std::optional<ObjectLiquid> flags;
    std::string want;
  } rows[] = {
      {"the bottom pin of an object without the pin", {-150, 214}, ObjectLiquid{}, R"({"ids":[5],"pinBottom":true})"},
      {"the top pin, 6 pixels from its centre", {-144, 86}, ObjectLiquid{.pin_top = true}, R"({"ids":[5],"pinTop":false})"},
      {"the right pin", {-86, 150}, ObjectLiquid{}, R"({"ids":[5],"pinRight":true})"},
      {"the left pin", {-214, 150}, ObjectLiquid{}, R"({"ids":[5],"pinLeft":true})"},
      {"resize width of an object without settings (on)", {-140, 150}, std::nullopt, R"({"ids":[5],"resizeWidth":false})"},
      {"resize height of an object without settings (on)", {-150, 140}, std::nullopt,
       R"({"ids":[5],"resizeHeight":false})"},
  };
  for (const auto& row : rows) {
    test::Scene s = liquid_scene();
    s.doc.spreads[0] = spread({s.doc.spreads[0]->pages[0]}, {rect(5, {100, 100, 200, 200})});
    // The settings are changed in the document before the context is requested, as the click reads
    // the current flag from there.
    Item& item = *s.doc.item_mut(ItemId{5});
    item.liquid = row.flags;
    PageTool tool;
    EXPECT_EQ(actions_json(tool.pointer(s.context(), event(PointerPhase::Down, row.at))),
              R"([{"params":)" + row.want + R"(,"run":"liquid.object"}])")
        << row.name;
    EXPECT_EQ(tool.cursor(s.context(), row.at, {}), Cursor::Hand) << row.name;
  }
  // 6.1 pixels from the bottom pin is the page: the selection changes to the page alone.
  test::Scene s = liquid_scene();
  // The distance is 220.1 - 214 = 6.1, just past the reach, and y = 220.1 is also below the
  // square, which ends at 200. Only the page is hit, so the item drops out of the selection.
  PageTool tool;
  EXPECT_EQ(actions_json(tool.pointer(s.context(), event(PointerPhase::Down, {-150, 220.1}))),
            R"([{"params":{"ids":[],"page":1},"run":"layout.selectPage"}])");
}

TEST(PageTool, ControlledByParentFollowsTheParentPageOneLevel) {
  // The third parent rule defers to a parent as well, but the lookup stops after one step, so such
  // a page does not count as object-based.
  for (const auto& [parent_rule, works] :
       {std::pair{LiquidRule::objectBased, true}, {LiquidRule::scale, false}, {LiquidRule::controlledByParent, false}}) {
    test::Scene s = liquid_scene(LiquidRule::controlledByParent);
    Page parent_page = page(600, 800);
    parent_page.liquid = parent_rule;
    // The page finds its parent by spread id, not by position, so the 7 here must match the id
    // stored in the page below.
    s.doc.parents = {spread({parent_page}, {}, SpreadId{7})};
    Page p = s.doc.spreads[0]->pages[0];
    p.parent = SpreadId{7};
    s.doc.spreads = {spread({p}, {rect(5, {100, 100, 200, 200})})};
    EXPECT_EQ(page_tool::object_based(s.doc, 0), works);
    PageTool tool;
    // When the rule does not work out as object-based there are no pins at this point, and the
    // same click falls through to the page and drops the item from the selection.
    EXPECT_EQ(actions_json(tool.pointer(s.context(), event(PointerPhase::Down, {-150, 214}))),
              works ? R"([{"params":{"ids":[5],"pinBottom":true},"run":"liquid.object"}])"
                    : R"([{"params":{"ids":[],"page":1},"run":"layout.selectPage"}])");
    // An object clicked with nothing selected comes along only when the parent is object-based.
    s.ctx.selection = {};
    EXPECT_EQ(actions_json(tool.pointer(s.context(), event(PointerPhase::Down, at(150, 150)))),
              works ? R"([{"params":{"ids":[5],"page":1},"run":"layout.selectPage"}])"
                    : R"([{"params":{"ids":[],"page":1},"run":"layout.selectPage"}])");
  }
  // A missing parent spread is not object-based.
  test::Scene s = scene(LiquidRule::controlledByParent);
  // The id 99 matches no parent spread, and index 1 is past the document's single page; both must
  // answer false rather than fail.
  Page p = s.doc.spreads[0]->pages[0];
  p.parent = SpreadId{99};
  s.doc.spreads = {spread({p})};
  EXPECT_FALSE(page_tool::object_based(s.doc, 0));
  EXPECT_FALSE(page_tool::object_based(s.doc, 1));
}

std::string overlay_text(const Overlay& o) {
  // Turns an overlay into one short line so that whole lists can be compared. Coordinates are cut
  // to whole numbers toward zero, so the tests use positions that are whole to begin with.
  return std::visit(
      [](const auto& v) -> std::string {
        using O = std::decay_t<decltype(v)>;
        const auto r = [](const Rect& b) {
          return "[" + std::to_string(int(b.x0)) + "," + std::to_string(int(b.y0)) + "," + std::to_string(int(b.x1)) +
                 "," + std::to_string(int(b.y1)) + "]";
        };
        if constexpr (std::is_same_v<O, overlay::Handles>) return "handles " + r(v.rect);
        if constexpr (std::is_same_v<O, overlay::Tip> || std::is_same_v<O, overlay::Hint> ||
                      std::is_same_v<O, overlay::Label>) {
          return std::string(std::is_same_v<O, overlay::Tip> ? "tip " : std::is_same_v<O, overlay::Hint> ? "hint " : "label ") +
                 std::to_string(int(v.at.x)) + "," + std::to_string(int(v.at.y)) + " " + v.text;
        }
        if constexpr (std::is_same_v<O, overlay::LiquidPins>) {
          // The six digits are, in order, resize width, resize height, then the pins top, right,
          // bottom and left: "110000" is both resizes on without pins, "000010" is the bottom pin
          // alone.
          return "pins " + r(v.object) + " " + r(v.page) + " " + std::to_string(v.resize_width) +
                 std::to_string(v.resize_height) + std::to_string(v.pin_top) + std::to_string(v.pin_right) +
                 std::to_string(v.pin_bottom) + std::to_string(v.pin_left);
        }
        // A kind of overlay not handled above still yields an entry, so an unexpected one makes
        // the list comparison fail instead of vanishing.
        return "other";
      },
      o);
}

// Asks for a new context on each call, so changes a test makes to the zoom, the selection or the
// document show up in the next list.
std::vector<std::string> overlays(PageTool& tool, test::Scene& s) {
  std::vector<std::string> out;
  for (const Overlay& o : tool.overlays(s.context())) out.push_back(overlay_text(o));
  return out;
}

TEST(PageTool, Overlays) {
  using V = std::vector<std::string>;
  {
    test::Scene s = scene(LiquidRule::scale);
    PageTool tool;
    EXPECT_EQ(overlays(tool, s), V{}) << "no page selected";
    s.ctx.selection.page = 0;
    // The rule's name stands 6 screen pixels above the page's top-left corner, which is 6 points
    // at zoom 1 and 3 points at zoom 2.
    EXPECT_EQ(overlays(tool, s), (V{"handles [-300,0,300,800]", "tip -300,-6 Scale"}));
    s.ctx.view.zoom = 2;
    EXPECT_EQ(overlays(tool, s)[1], "tip -300,-3 Scale");
  }
  {
    // An object without liquid settings shows resize width and height on and no pins; hovering a
    // control adds its hint at the pointer.
    test::Scene s = liquid_scene();
    PageTool tool;
    EXPECT_EQ(overlays(tool, s), (V{"handles [-300,0,300,800]", "tip -300,-6 Object-Based",
                                    "pins [-200,100,-100,200] [-300,0,300,800] 110000"}));
    // A move sends no actions, but the tool keeps the pointer position, and the hint in the next
    // overlay list is worked out from it.
    EXPECT_EQ(actions_json(tool.pointer(s.context(), event(PointerPhase::Move, {-140, 150}))), "[]");
    EXPECT_EQ(overlays(tool, s).back(),
              "hint -140,150 The object changes width as the page changes width. Click to lock the object width.");
    // Two pixels below the pin's centre at 214: still within reach, and the hint is placed at the
    // pointer rather than at the pin.
    tool.pointer(s.context(), event(PointerPhase::Move, {-150, 216}));
    EXPECT_EQ(overlays(tool, s).back(), "hint -150,216 Click to pin the object relative to the page edge.");
    // The hint changes without another move, since its text is chosen from the document when the
    // overlays are requested. Explicit settings also replace the both-on state of an object
    // without any, so the resize digits drop to 0.
    s.doc.item_mut(ItemId{5})->liquid = ObjectLiquid{.pin_bottom = true};
    EXPECT_EQ(overlays(tool, s).back(), "hint -150,216 Object is pinned relative to the page edge. Click to release.");
    EXPECT_EQ(overlays(tool, s)[2], "pins [-200,100,-100,200] [-300,0,300,800] 000010");
    tool.pointer(s.context(), event(PointerPhase::Move, {0, 0}));
    EXPECT_EQ(overlays(tool, s).size(), 3u) << "the hint goes with the pointer";
  }
  {
    // A controlledByParent page names its own rule; the size label follows the resize.
    test::Scene s = scene(LiquidRule::controlledByParent);
    s.ctx.selection.page = 0;
    PageTool tool;
    tool.pointer(s.context(), down(600, 400));
    tool.pointer(s.context(), drag(630, 410));
    // The label stands at the pointer, 630 - 300 = 330 across. The handles and the label still
    // give 600 × 800 because the test does not apply the previewed size to the document.
    EXPECT_EQ(overlays(tool, s), (V{"handles [-300,0,300,800]", "tip -300,-6 Controlled by Parent",
                                    "label 330,410 W: 600 pt\nH: 800 pt"}));
  }
}

TEST(PageTool, ThousandPages) {
  // One page per spread: the last page is found and selected, its handles work.
  test::Scene s = scene();
  s.doc.spreads.clear();
  for (int i = 0; i < 1000; ++i) s.doc.spreads.push_back(spread({page(600, 800)}));
  const ToolContext& ctx = s.context();
  // Index 999 is the thousandth page, which the actions below call 1000. Its position is read from
  // the layout because it depends on all the spreads before it.
  const Rect last = *ctx.layout->page_rect(*ctx.doc, 999);
  PageTool tool;
  EXPECT_EQ(actions_json(tool.pointer(ctx, event(PointerPhase::Down, {0, last.y0 + 10}))),
            R"([{"params":{"ids":[],"page":1000},"run":"layout.selectPage"}])");
  s.ctx.selection.page = 999;
  // The page's bottom-right corner is now a handle, as the page was selected just before; the same
  // press without that would not begin a resize.
  EXPECT_EQ(actions_json(tool.pointer(s.context(), event(PointerPhase::Down, {last.x1, last.y1}))),
            R"([{"begin":"Resize Page"}])");
  // The drag moves 1 right and 2 down, giving 601 × 802 with the top-left point 0 fixed, which
  // shows that sizes stay exact this far down the canvas.
  EXPECT_EQ(actions_json(tool.pointer(s.context(), event(PointerPhase::Drag, {last.x1 + 1, last.y1 + 2}))),
            R"([{"params":{"anchor":0,"height":802.0,"pages":[1000],"width":601.0},"preview":"layout.pageSize"}])");
}

}  // namespace
}  // namespace qv::tools::page_tests
