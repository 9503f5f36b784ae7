// The selection tools' pointer gestures as the actions they answer, in JSON: clicks, Shift-clicks,
// drags of each kind, marquees, double clicks into text and threading through ports.
#include <gtest/gtest.h>

#include "doc/story/story.hpp"
#include "tools/select.hpp"
#include "tools_fixture.hpp"

namespace qv::tools::select_pointer_tests {
namespace {

using test::actions_json;
using test::page;
using test::rect;
using test::spread;

// One 600 × 800 page, canvas x = spread x − 300, snapping off: item 1 over (100, 100)–(200, 150),
// group 2 holding item 3 over (400, 100)–(500, 200), text frames A over (100, 300)–(300, 400) and B
// over (400, 300)–(500, 400), item 4 locked, item 5 hidden, item 6 on hidden layer 2, item 7 on
// locked layer 3, all four inside (100, 600)–(500, 700).
struct PointerScene {
  test::Scene s;
  // The document hands out these two ids, so expected strings are built from them instead of
  // having the numbers written in.
  ItemId a, b;

  PointerScene() {
    s.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}, Layer{.id = LayerId{2}, .name = "Hidden", .visible = false},
                    Layer{.id = LayerId{3}, .name = "Locked", .locked = true}};
    // Ids given out by the document start beyond the ones the tests pick by hand (1 to 9, 50 and
    // 60), so the two kinds cannot clash.
    s.doc.next_id = 100;
    // Items 4 to 7 each have one reason to be out of reach: a flag of their own on 4 and 5, a flag
    // of their layer on 6 and 7. A marquee over all of them therefore tests the four reasons
    // separately.
    Item locked = rect(4, {110, 610, 150, 650});
    locked.locked = true;
    Item hidden = rect(5, {200, 610, 250, 650});
    hidden.hidden = true;
    s.doc.spreads = {spread({page(600, 800)}, {rect(1, {100, 100, 200, 150}), test::group(2, {rect(3, {400, 100, 500, 200})}),
                                               locked, hidden, rect(6, {300, 610, 350, 650}, LayerId{2}),
                                               rect(7, {400, 610, 450, 650}, LayerId{3})})};
    // The frames are added to spread 0, so the spread has to be in the document first. They land
    // after the items already there, which is why a marquee over the page lists them last, as 1,
    // 2, A, B.
    a = s.doc.add_text_frame(SpreadRef::doc(0), {100, 300, 300, 400}, LayerId{1}, "Hello", ParaFormat{})->first;
    b = s.doc.add_text_frame(SpreadRef::doc(0), {400, 300, 500, 400}, LayerId{1}, "", ParaFormat{})->first;
    // With snapping on, a move or resize could end on a guide or grid line near the pointer, and
    // the exact deltas in the expected strings would no longer be the pointer's own.
    s.ctx.view.snap_to_guides = false;
    s.ctx.view.smart_guides = false;
  }
};

// Valid for an unturned spread 600 points wide. It shifts x alone, so y on a second spread has to
// be given as canvas y.
Point at(double x, double y) { return {x - 300, y}; }

// The click count travels separately from the phase: a double click can arrive as a Down with
// clicks 2 or as a DoubleClick event, and the table below has both.
PointerEvent ev(PointerPhase phase, double x, double y, Mods m = {}, std::uint8_t clicks = 1) {
  return test::event(phase, at(x, y), m, clicks);
}
constexpr auto kDown = PointerPhase::Down, kDrag = PointerPhase::Drag, kUp = PointerPhase::Up,
               kDouble = PointerPhase::DoubleClick;
constexpr Mods kShift{.shift = true}, kAlt{.alt = true}, kSpace{.space = true};

// The selection commands act on the scene's selection as the engine would, so that a sequence sees
// what it selected.
void select_as_engine(Selection& selection, const std::vector<Action>& actions) {
  // Commands other than the two selection ones are passed over, as are begins, previews and
  // commits. The document therefore stays as it was built, and a second gesture finds the items
  // where the first one found them.
  for (const Action& a : actions) {
    const auto* r = std::get_if<action::Run>(&a);
    if (!r) continue;
    if (r->command == "selection.set") {
      // A missing "add" counts as false, so a plain set replaces the selection, and an empty id
      // list then clears it. With "add" true the ids are appended without a check for duplicates.
      if (!r->params.find("add") || !r->params.find("add")->as_bool().value_or(false)) selection.items.clear();
      for (const json::Value& id : *r->params.find("ids")->if_array()) selection.items.push_back(ItemId{*id.as_u64()});
    } else if (r->command == "selection.toggle") {
      // The dereferences expect "id" to be present and a whole number; there is no fallback here.
      const ItemId id{*r->params.find("id")->as_u64()};
      const auto it = std::find(selection.items.begin(), selection.items.end(), id);
      if (it != selection.items.end()) {
        selection.items.erase(it);
      } else {
        selection.items.push_back(id);
      }
    }
  }
}

std::string run(SelectionTool& tool, test::Scene& s, const std::vector<PointerEvent>& steps) {
  std::string out = "[";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::vector<Action> actions = tool.pointer(s.context(), steps[i]);
    // This has to happen before the next step, whose context is built from the scene again. In the
    // double-click row, for instance, the first press selects the text frame and the second press
    // already sees it selected.
    select_as_engine(s.ctx.selection, actions);
    out += (i ? "," : "") + actions_json(actions);
  }
  return out + "]";
}

std::string ids(std::initializer_list<std::uint64_t> list) {
  std::string out = "[";
  // The string starts out as "[", so a length above 1 means an id has been written and a comma is
  // due: {1, 2} gives "[1,2]".
  for (const std::uint64_t id : list) out += (out.size() > 1 ? "," : "") + std::to_string(id);
  return out + "]";
}
// Content is true where direct selection picked the item. The list is passed as text, so it has to
// be valid JSON already, as ids() returns it.
std::string set(const std::string& list, bool content = false) {
  return R"({"params":{"content":)" + std::string(content ? "true" : "false") + R"(,"ids":)" + list +
         R"(},"run":"selection.set"})";
}
// The deltas are given as text because the whole answer is compared as a string: a whole number
// must be written "10.0", the way the JSON writer spells a double.
std::string move(const char* dx, const char* dy, bool copy = false) {
  return R"({"params":{"copy":)" + std::string(copy ? "true" : "false") + R"(,"dx":)" + dx + R"(,"dy":)" + dy +
         R"(},"preview":"transform.move"})";
}
// Clearing is a set with no ids and, unlike a click that selects, no "content" key, so set("[]")
// would not match it.
const std::string kClear = R"({"params":{"ids":[]},"run":"selection.set"})";
const std::string kCommit = R"({"commit":true})";

TEST(SelectionGestures, PointerSequencesAsActions) {
  // This scene serves only to learn the ids of A and B. The scene made for each case is built the
  // same way and so gives out the same ids.
  const PointerScene base;
  const std::string a = std::to_string(base.a.value), b = std::to_string(base.b.value);
  // Thresholds and ties are tested on both sides: 2.9 pixels do nothing and 3 start a move, with
  // begin and the first preview in one answer. When Shift locks the axis, x wins only if it is
  // strictly longer: (11, 10) gives (11, 0), but (10, 10) gives (0, 10). A marquee needs real
  // overlap, so one that ends at x = 100, the left edge of item 1, takes nothing.
  const struct {
    const char* name;
    bool direct = false;
    // These ids are in the selection before the first step. It decides much of the outcome:
    // handles and rotate zones belong to selected items, and a Shift press toggles an unselected
    // item at once but leaves a selected one until the release, in case a drag follows.
    std::vector<std::uint64_t> selected;
    // In a resize the pointer's motion is added to the handle's position. A press at (203, 148)
    // near the corner (200, 150), dragged to (223, 168), moves by (20, 20), so the corner goes to
    // (220, 170). Coming back to the press restores the original box exactly. An edge handle drops
    // the motion across it: (102, 128) to (92, 140) moves the left edge by -10 and leaves y alone.
    std::vector<PointerEvent> steps;
    // Shift rounds a rotation to the nearest multiple of 45 degrees. From the centre (150, 125)
    // the press at (210, 160) points about 30.3 degrees below the horizontal and the drag to (150,
    // 190) points straight down. The sweep is about 59.7 degrees, nearer to 45 than to 90, and
    // clockwise on screen, hence -45.
    std::string want;
  } cases[] = {
      {"a press and release on empty canvas", false, {1}, {ev(kDown, 50, 50), ev(kUp, 50, 50)}, "[[" + kClear + "],[]]"},
      {"Shift on empty canvas keeps the selection", false, {1}, {ev(kDown, 50, 50, kShift), ev(kUp, 50, 50, kShift)}, "[[],[]]"},
      {"a click selects", false, {}, {ev(kDown, 150, 120), ev(kUp, 150, 120)}, "[[" + set(ids({1})) + "],[]]"},
      {"a click on a selected item keeps the selection", false, {1}, {ev(kDown, 150, 120), ev(kUp, 150, 120)},
       "[[],[]]"},
      {"Shift on an unselected item toggles at once", false, {1}, {ev(kDown, 450, 150, kShift), ev(kUp, 450, 150, kShift)},
       R"([[{"params":{"id":2},"run":"selection.toggle"}],[]])"},
      {"Shift on a selected item toggles at the release", false, {1},
       {ev(kDown, 150, 120, kShift), ev(kUp, 150, 120, kShift)}, R"([[],[{"params":{"id":1},"run":"selection.toggle"}]])"},
      {"Shift on a selected item and a drag moves and never toggles", false, {1},
       {ev(kDown, 150, 120, kShift), ev(kDrag, 160, 120, kShift), ev(kUp, 160, 120, kShift)},
       R"([[],[{"begin":"Move"},)" + move("10.0", "0.0") + "],[" + kCommit + "]]"},
      {"a group member under the selection tool selects the group", false, {},
       {ev(kDown, 450, 150), ev(kUp, 450, 150)}, "[[" + set(ids({2})) + "],[]]"},
      {"a group member under direct selection selects the member", true, {},
       {ev(kDown, 450, 150), ev(kUp, 450, 150)}, "[[" + set(ids({3}), true) + "],[]]"},
      {"a drag of 2.9 pixels does nothing", false, {1}, {ev(kDown, 150, 120), ev(kDrag, 152.9, 120), ev(kUp, 152.9, 120)},
       "[[],[],[]]"},
      {"a drag of 3 pixels starts a move", false, {1}, {ev(kDown, 150, 120), ev(kDrag, 153, 120), ev(kUp, 153, 120)},
       R"([[],[{"begin":"Move"},)" + move("3.0", "0.0") + "],[" + kCommit + "]]"},
      {"each preview carries the whole move", false, {1},
       {ev(kDown, 150, 120), ev(kDrag, 160, 130), ev(kDrag, 170, 125), ev(kUp, 170, 125)},
       R"([[],[{"begin":"Move"},)" + move("10.0", "10.0") + "],[" + move("20.0", "5.0") + "],[" + kCommit + "]]"},
      {"Alt duplicates", false, {1}, {ev(kDown, 150, 120, kAlt), ev(kDrag, 160, 130, kAlt), ev(kDrag, 170, 130, kAlt)},
       R"([[],[{"begin":"Duplicate"},)" + move("10.0", "10.0", true) + "],[" + move("20.0", "10.0", true) + "]]"},
      {"Shift with |dx| = |dy| locks to y", false, {1}, {ev(kDown, 150, 120), ev(kDrag, 160, 130, kShift)},
       R"([[],[{"begin":"Move"},)" + move("0.0", "10.0") + "]]"},
      {"Shift with |dx| > |dy| locks to x", false, {1}, {ev(kDown, 150, 120), ev(kDrag, 161, 130, kShift)},
       R"([[],[{"begin":"Move"},)" + move("11.0", "0.0") + "]]"},
      {"a marquee takes what it overlaps", false, {}, {ev(kDown, 50, 50), ev(kDrag, 120, 120), ev(kUp, 120, 120)},
       "[[" + kClear + R"(],[],[{"params":{"add":false,"ids":[1]},"run":"selection.set"}]])"},
      {"a marquee touching an edge takes nothing", false, {}, {ev(kDown, 50, 50), ev(kDrag, 100, 120), ev(kUp, 100, 120)},
       "[[" + kClear + R"(],[],[{"params":{"add":false,"ids":[]},"run":"selection.set"}]])"},
      {"a marquee dragged up and left, with Shift adding", false, {}, {ev(kDown, 600, 720), ev(kDrag, 90, 590), ev(kUp, 90, 590, kShift)},
       "[[" + kClear + R"(],[],[{"params":{"add":true,"ids":[]},"run":"selection.set"}]])"},
      {"a marquee never takes locked or hidden items, or items on hidden or locked layers", false, {},
       {ev(kDown, 50, 50), ev(kDrag, 590, 790), ev(kUp, 590, 790)},
       "[[" + kClear + R"(],[],[{"params":{"add":false,"ids":[1,2,)" + a + "," + b + R"(]},"run":"selection.set"}]])"},
      {"a double click on a text frame", false, {}, {ev(kDown, 150, 350), ev(kUp, 150, 350), ev(kDown, 150, 350, {}, 2)},
       "[[" + set(ids({base.a.value})) + R"(],[],[{"setTool":"type"},{"params":{"frame":)" + a +
           R"(,"point":[150.0,350.0]},"run":"text.placeCaret"}]])"},
      {"a DoubleClick event on a text frame, direct selection", true, {}, {ev(kDouble, 150, 350, {}, 2)},
       R"([[{"setTool":"type"},{"params":{"frame":)" + a + R"(,"point":[150.0,350.0]},"run":"text.placeCaret"}]])"},
      {"a triple click is a plain press", false, {}, {ev(kDown, 150, 350, {}, 3), ev(kDouble, 150, 350, {}, 3)},
       "[[" + set(ids({base.a.value})) + "],[]]"},
      {"a double click off text is a plain press", false, {}, {ev(kDown, 150, 120, {}, 2)}, "[[" + set(ids({1})) + "]]"},
      {"a resize from the bottom-right handle", false, {1}, {ev(kDown, 200, 150), ev(kDrag, 220, 170), ev(kUp, 220, 170)},
       R"([[{"begin":"Resize"}],[{"params":{"content":false,"distribute":false,"from":[100.0,100.0,200.0,150.0],)"
       R"("to":[100.0,100.0,220.0,170.0]},"preview":"transform.resize"}],[)" + kCommit + "]]"},
      {"a handle grabbed off its centre moves by the drag, not to the pointer", false, {1},
       {ev(kDown, 203, 148), ev(kDrag, 223, 168), ev(kDrag, 203, 148)},
       R"([[{"begin":"Resize"}],[{"params":{"content":false,"distribute":false,"from":[100.0,100.0,200.0,150.0],)"
       R"("to":[100.0,100.0,220.0,170.0]},"preview":"transform.resize"}],)"
       R"([{"params":{"content":false,"distribute":false,"from":[100.0,100.0,200.0,150.0],)"
       R"("to":[100.0,100.0,200.0,150.0]},"preview":"transform.resize"}]])"},
      {"an edge handle grabbed off its centre", false, {1}, {ev(kDown, 102, 128), ev(kDrag, 92, 140)},
       R"([[{"begin":"Resize"}],[{"params":{"content":false,"distribute":false,"from":[100.0,100.0,200.0,150.0],)"
       R"("to":[90.0,100.0,200.0,150.0]},"preview":"transform.resize"}]])"},
      {"Space during a resize of one item does not distribute", false, {1}, {ev(kDown, 200, 150), ev(kDrag, 220, 170, kSpace)},
       R"([[{"begin":"Resize"}],[{"params":{"content":false,"distribute":false,"from":[100.0,100.0,200.0,150.0],)"
       R"("to":[100.0,100.0,220.0,170.0]},"preview":"transform.resize"}]])"},
      {"Space during a resize of two distributes", false, {1, 2}, {ev(kDown, 500, 200), ev(kDrag, 520, 220, kSpace)},
       R"([[{"begin":"Resize"}],[{"params":{"content":false,"distribute":true,"from":[100.0,100.0,500.0,200.0],)"
       R"("to":[100.0,100.0,520.0,220.0]},"preview":"transform.resize"}]])"},
      {"Cmd resizes the content too", false, {1}, {ev(kDown, 100, 125), ev(kDrag, 90, 125, {.cmd = true})},
       R"([[{"begin":"Resize"}],[{"params":{"content":true,"distribute":false,"from":[100.0,100.0,200.0,150.0],)"
       R"("to":[90.0,100.0,200.0,150.0]},"preview":"transform.resize"}]])"},
      {"a rotation from a rotate zone, a quarter turn on screen", false, {1},
       {ev(kDown, 210, 160), ev(kDrag, 115, 185, kShift), ev(kUp, 115, 185, kShift)},
       R"([[{"begin":"Rotate"}],[{"params":{"angle":-90.0},"preview":"transform.rotate"}],[)" + kCommit + "]]"},
      {"Shift rounds a rotation to 45 degrees", false, {1}, {ev(kDown, 210, 160), ev(kDrag, 150, 190, kShift)},
       R"([[{"begin":"Rotate"}],[{"params":{"angle":-45.0},"preview":"transform.rotate"}]])"},
      {"Shift and Cmd on a parent item: nothing under the press", false, {}, {ev(kDown, 50, 50, {.shift = true, .cmd = true})},
       "[[]]"},
  };
  for (const auto& c : cases) {
    PointerScene t;
    for (const std::uint64_t id : c.selected) t.s.ctx.selection.items.push_back(ItemId{id});
    SelectionTool tool(c.direct);
    EXPECT_EQ(run(tool, t.s, c.steps), c.want) << c.name;
    // Some cases stop in mid-drag on purpose, so this checks both directions: busy while a gesture
    // is open and not busy once it has gone back to Idle.
    EXPECT_EQ(tool.busy(), !std::holds_alternative<gesture::Idle>(tool.gesture())) << c.name;
  }
}

TEST(SelectionGestures, ResizesSnapUnlessSpaceDistributes) {
  // Snapping on, item 9's left edge at x = 522: a resize of two items ending 2 points short of it
  // snaps onto it, and with Space held (Live Distribute) it does not snap at all.
  const struct {
    const char* name;
    Mods mods;
    // The two items span (100, 100) to (500, 200), and the drag of (20, 20) puts the corner at
    // (520, 220). Unsnapped, that is the result. Snapped, x goes 2 points on to 522, and y goes 4
    // points back to 36 + 12 * 15 = 216, as the next grid line, 228, is 8 away.
    double x1, y1;  // the bottom edge snaps too, onto the baseline grid (36 + 12n), unless Space distributes
    const char* distribute;
  } cases[] = {
      {"two items snap", {}, 522, 216, "false"},
      {"Space distributes without snapping", kSpace, 520, 220, "true"},
  };
  for (const auto& c : cases) {
    PointerScene t;
    // The scene's constructor turned both of these off.
    t.s.ctx.view.smart_guides = true;
    t.s.ctx.view.snap_to_guides = true;
    // Spreads are held through shared pointers, so the test copies the spread, adds to the copy
    // and puts a new shared one in its place. This happens before the first event, so the layout
    // and the snapping see item 9 from the start.
    Spread s = *t.s.doc.spreads[0];
    s.items.push_back(share(rect(9, {522, 400, 560, 450})));
    t.s.doc.spreads[0] = share(std::move(s));
    // Two items are needed: with one selected, Space does not distribute at all.
    t.s.ctx.selection.items = {ItemId{1}, ItemId{2}};
    SelectionTool tool(false);
    // The comma operator runs the press first and drops its answer, the begin action; the drag's
    // answer is what is kept. That is why a single action, the preview, is expected next.
    const std::vector<Action> drag =
        (tool.pointer(t.s.context(), ev(kDown, 500, 200)), tool.pointer(t.s.context(), ev(kDrag, 520, 220, c.mods)));
    ASSERT_EQ(drag.size(), 1u) << c.name;
    const json::Value& p = std::get<action::Preview>(drag[0]).params;
    // This refers into the preview held by the drag vector, so it is valid only as long as that
    // vector is.
    const json::Array& to = *p.find("to")->if_array();
    EXPECT_EQ(to[2].as_f64(), c.x1) << c.name;
    EXPECT_EQ(to[3].as_f64(), c.y1) << c.name;
    EXPECT_EQ(*json::to_compact(*p.find("distribute")), c.distribute) << c.name;
    // Guides are the trace of a snap: there must be some when the box snapped and none when Space
    // turned snapping off.
    EXPECT_EQ(tool.guides().empty(), c.mods.space) << c.name;
  }
}

TEST(SelectionGestures, ShiftCmdOverridesAParentItem) {
  // The page shows parent spread 5, whose item 60 lies over (50, 700)–(90, 780) where the page has
  // nothing of its own.
  PointerScene t;
  // The link is by id: the page names parent spread 5, and the parent list below must hold a
  // spread with that same id. Replacing the document's spreads also drops the scene's text frames,
  // so nothing else lies near the press.
  Page p = page(600, 800);
  p.parent = SpreadId{5};
  t.s.doc.parents = {spread({page(600, 800)}, {rect(60, {50, 700, 90, 780})}, SpreadId{5})};
  t.s.doc.spreads = {spread({p}, {rect(1, {100, 100, 200, 150})})};
  SelectionTool tool(false);
  // The override is sent at the press and names the parent item and the page's index. It is no
  // selection command, so run() leaves the selection empty, and the last press of this test finds
  // item 1 unselected and toggles it at once.
  EXPECT_EQ(run(tool, t.s, {ev(kDown, 70, 740, {.shift = true, .cmd = true}), ev(kUp, 70, 740, {.shift = true, .cmd = true})}),
            R"([[{"params":{"ids":[60],"page":0},"run":"layout.overrideParentItems"}],[]])");
  // Without Cmd the parent item is out of reach: a Shift press on nothing.
  EXPECT_EQ(run(tool, t.s, {ev(kDown, 70, 740, kShift)}), "[[]]");
  // An item of the page's own over it wins.
  EXPECT_EQ(run(tool, t.s, {ev(kDown, 150, 120, {.shift = true, .cmd = true})}),
            R"([[{"params":{"id":1},"run":"selection.toggle"}]])");
}

TEST(SelectionGestures, RotationAngles) {
  // About the centre (150, 125), from a press below and right of the bottom-right corner: the angle
  // the pointer swept on screen, counterclockwise positive in the command.
  PointerScene t;
  t.s.ctx.selection.items = {ItemId{1}};
  SelectionTool tool(false);
  // The press lies 10 points right of and 10 below the corner (200, 150), outside the resize
  // handle. A rotation begins at the press, without the 3-pixel wait of a move.
  ASSERT_EQ(actions_json(tool.pointer(t.s.context(), ev(kDown, 210, 160))), R"([{"begin":"Rotate"}])");
  // This points into the tool's own gesture, so it is read before the next pointer event can
  // replace what is stored there.
  const auto* g = std::get_if<gesture::Rotating>(&tool.gesture());
  ASSERT_NE(g, nullptr);
  // The centre is kept in canvas coordinates: (150, 125) on the spread is (-150, 125) here.
  EXPECT_EQ(g->center, at(150, 125));
  EXPECT_EQ(g->reference, 0.0);
  // (60, 35) from the centre turned a quarter clockwise on screen is (-35, 60): -90 degrees.
  const std::vector<Action> a = tool.pointer(t.s.context(), ev(kDrag, 115, 185));
  EXPECT_NEAR(std::get<action::Preview>(a[0]).params.find("angle")->as_f64().value_or(0), -90, 1e-9);
  // From the centre this is (35, -60), the press vector (60, 35) turned a quarter
  // counterclockwise. The angle is again taken from the press: measured from the previous drag at
  // -90 it would have been 180 degrees.
  const std::vector<Action> back = tool.pointer(t.s.context(), ev(kDrag, 185, 65));
  EXPECT_NEAR(std::get<action::Preview>(back[0]).params.find("angle")->as_f64().value_or(0), 90, 1e-9);
  // The pointer is far from the item here; the open gesture decides the cursor, not what lies
  // under it.
  EXPECT_EQ(tool.cursor(t.s.context(), at(0, 0), {}), Cursor::Rotate);
}

TEST(SelectionGestures, MovesOntoAnotherSpread) {
  // Two spreads of one 600 × 800 page: the second's top lies at canvas y = 872.
  PointerScene t;
  t.s.doc.spreads.push_back(spread({page(600, 800)}, {rect(50, {0, 0, 10, 10})}));
  t.s.ctx.selection.items = {ItemId{1}};
  SelectionTool tool(false);
  // The first drag ends on the first spread, so dy is 400 - 120 = 280 and no target is named. The
  // second ends at canvas y 1000, which is 1000 - 872 = 128 on the second spread. The delta then
  // runs from the press in its own spread to the pointer in the new one: dy = 128 - 120 = 8, and
  // not 880.
  EXPECT_EQ(run(tool, t.s, {ev(kDown, 150, 120), ev(kDrag, 150, 400), ev(kDrag, 170, 1000)}),
            R"([[],[{"begin":"Move"},)" + move("0.0", "280.0") +
                R"(],[{"params":{"copy":false,"dx":20.0,"dy":8.0,"toSpread":{"index":1,"kind":"doc"}},)"
                R"("preview":"transform.move"}]])");
  EXPECT_EQ(tool.cursor(t.s.context(), at(0, 0), {}), Cursor::Move);
}

TEST(SelectionGestures, AnchorDragsOnTurnedSpreads) {
  // Direct selection drags an anchor; on a spread turned a quarter clockwise a drag to the right on
  // screen is a drag up the spread, and the command gets the spread's delta.
  const struct {
    // Quarter turns clockwise. The deltas beside it are what a canvas motion of (10, 0) becomes in
    // spread coordinates, so they turn the opposite way: (0, -10), (-10, 0), (0, 10).
    std::uint8_t turns;
    double dx, dy;
  } cases[] = {{0, 10, 0}, {1, 0, -10}, {2, -10, 0}, {3, 0, 10}};
  const auto delta_of = [](const std::vector<Action>& a) {
    const json::Value& p = std::get<action::Preview>(a.at(0)).params;
    // No case expects 99, so a value that is not a number fails the comparison instead of passing
    // as zero.
    return Vec2{p.find("dx")->as_f64().value_or(99), p.find("dy")->as_f64().value_or(99)};
  };
  for (const auto& c : cases) {
    PointerScene t;
    Page p = page(600, 800);
    p.view_rotation = c.turns;
    Item path(ItemId{8}, LayerId{1}, Shape::path, PathData{});
    // The first anchor has no handles pulled out. The second has its "in" handle at (180, 480) and
    // the other one on the anchor itself, so the two presses below have one clear target each.
    path.path.subpaths = {SubPath{{Anchor::corner({100, 500}), Anchor{{200, 500}, {180, 480}, {200, 500}, AnchorKind::Corner}},
                                  false}};
    t.s.doc.spreads = {spread({p}, {path})};
    t.s.ctx.selection.items = {ItemId{8}};
    const ToolContext& ctx = t.s.context();
    const Affine xf = ctx.layout->slots[0].xf;
    // Going through the slot's transform puts the presses on the right spots for all four turns,
    // which at() could not do.
    const Point anchor = xf.apply({100, 500}), handle = xf.apply({180, 480});
    SelectionTool tool(true);
    EXPECT_EQ(tool.cursor(ctx, anchor, {}), Cursor::ArrowHollow);
    // Unlike the move of an item, an anchor drag opens its interaction at the press.
    EXPECT_EQ(actions_json(tool.pointer(ctx, test::event(kDown, anchor))), R"([{"begin":"Move Anchor"}])");
    const std::vector<Action> moved = tool.pointer(ctx, test::event(kDrag, anchor + Point{10, 0}));
    const Vec2 d = delta_of(moved);
    EXPECT_NEAR(d.x, c.dx, 1e-9) << int(c.turns);
    EXPECT_NEAR(d.y, c.dy, 1e-9) << int(c.turns);
    // The pair is the subpath's index, then the anchor's: first subpath, first anchor. No "handle"
    // key goes with it when the anchor itself is dragged.
    EXPECT_EQ(*json::to_compact(*std::get<action::Preview>(moved[0]).params.find("anchors")), "[[0,0]]");
    EXPECT_FALSE(std::get<action::Preview>(moved[0]).params.find("handle"));
    // The release closes this interaction before the handle drag opens another on the same tool.
    // The commit is not carried out on the document, so the handle is still where it was computed
    // above.
    EXPECT_EQ(actions_json(tool.pointer(ctx, test::event(kUp, anchor + Point{10, 0}))), "[" + kCommit + "]");
    EXPECT_EQ(actions_json(tool.pointer(ctx, test::event(kDown, handle))), R"([{"begin":"Move Direction Handle"}])");
    const std::vector<Action> pulled = tool.pointer(ctx, test::event(kDrag, handle + Point{10, 0}));
    const Vec2 h = delta_of(pulled);
    EXPECT_NEAR(h.x, c.dx, 1e-9) << int(c.turns);
    EXPECT_NEAR(h.y, c.dy, 1e-9) << int(c.turns);
    EXPECT_EQ(*json::to_compact(*std::get<action::Preview>(pulled[0]).params.find("anchors")), "[[0,1]]");
    EXPECT_EQ(std::get<action::Preview>(pulled[0]).params.find("handle")->as_string(), "in");
  }
}

TEST(SelectionGestures, ThreadingThroughPorts) {
  PointerScene t;
  const std::string a = std::to_string(t.a.value), b = std::to_string(t.b.value);
  t.s.ctx.selection.items = {t.a};
  SelectionTool tool(false);
  // The port sits on the right edge of frame A, 12 points above its bottom corner at (300, 400).
  // The point is already in canvas coordinates, so it goes to test::event and not to ev(), which
  // would shift it twice.
  const Point out_port = at(300, 388);
  // A press on A's out port loads the text; an Alt click on the empty frame B threads it and keeps
  // the cursor loaded.
  EXPECT_EQ(actions_json(tool.pointer(t.s.context(), test::event(kDown, out_port))), "[]");
  // Neither half of the click sends an action: loading text is state of the tool alone, seen
  // through loaded() and the cursor.
  EXPECT_EQ(actions_json(tool.pointer(t.s.context(), test::event(kUp, out_port))), "[]");
  ASSERT_TRUE(tool.loaded());
  EXPECT_EQ(tool.cursor(t.s.context(), at(450, 350), {}), Cursor::ThreadLink);
  EXPECT_EQ(tool.cursor(t.s.context(), out_port, {}), Cursor::LoadedText);
  EXPECT_EQ(tool.cursor(t.s.context(), at(150, 350), {}), Cursor::LoadedText);  // the frame it came from
  EXPECT_EQ(tool.cursor(t.s.context(), at(450, 150), {}), Cursor::NotAllowed);  // a group
  EXPECT_EQ(tool.cursor(t.s.context(), at(50, 50), {}), Cursor::LoadedText);    // a new frame there
  // The drag of one pixel stays under the threshold, so the release still counts as a click on B.
  // The thread command goes out at that release, not at the press.
  EXPECT_EQ(run(tool, t.s, {ev(kDown, 450, 350, kAlt), ev(kDrag, 451, 350, kAlt), ev(kUp, 450, 350, kAlt)}),
            R"([[],[],[{"params":{"from":)" + a + R"(,"to":)" + b + R"(},"run":"text.thread"}]])");
  ASSERT_TRUE(tool.loaded());
  EXPECT_TRUE(tool.loaded()->expect);

  // Without Alt the thread drops the cursor.
  PointerScene u;
  u.s.ctx.selection.items = {u.a};
  SelectionTool plain(false);
  // A second scene built like the first has the same ids, so the strings for A and B still fit.
  EXPECT_EQ(run(plain, u.s, {test::event(kDown, out_port), test::event(kUp, out_port), ev(kDown, 450, 350), ev(kUp, 450, 350)}),
            R"([[],[],[],[{"params":{"from":)" + a + R"(,"to":)" + b + R"(},"run":"text.thread"}]])");
  EXPECT_FALSE(plain.loaded());

  // A double click on the out port of a threaded frame breaks the thread there.
  PointerScene v;
  // The thread is made in the document itself, since the commands a tool sends are not carried out
  // here.
  ASSERT_TRUE(v.s.doc.thread(v.a, v.b));
  v.s.ctx.selection.items = {v.a};
  SelectionTool breaker(false);
  (void)breaker.pointer(v.s.context(), test::event(kDown, out_port));
  // B now follows A in the thread, so over B the cursor offers to break the link; in the
  // unthreaded scene above the same spot showed ThreadLink.
  EXPECT_EQ(breaker.cursor(v.s.context(), at(450, 350), {}), Cursor::Unthread);
  (void)breaker.pointer(v.s.context(), test::event(kUp, out_port));
  // The text is already loaded from the press and release before this. The clicks at the port send
  // nothing until the press with a count of 2, which names A and the side "after", the link
  // leaving through its out port.
  EXPECT_EQ(run(breaker, v.s, {test::event(kDown, out_port), test::event(kUp, out_port), test::event(kDown, out_port, {}, 2)}),
            R"([[],[],[{"params":{"frame":)" + a + R"(,"side":"after"},"run":"text.unthread"}]])");
  EXPECT_FALSE(breaker.loaded());
  // Direct selection has no ports: the same press selects under it.
  SelectionTool direct(true);
  EXPECT_EQ(actions_json(direct.pointer(v.s.context(), test::event(kDown, out_port))), "[]");
  // The empty answer would be the same for a press on a port, so this is the check that tells the
  // two apart.
  EXPECT_FALSE(direct.loaded());
}

// The keys: Escape deselects, Backspace and Delete clear, the arrows nudge by the keyboard increment
// (ten times with Shift, a copy with Alt); nothing without a selection or for other keys, and no
// nudge or deletion while a drag's interaction is open (its next preview would undo it).
TEST(SelectionGestures, KeysDeselectClearAndNudge) {
  PointerScene t;
  // The expected nudges rest on this value: 1 for a plain arrow and 10 * 1 with Shift.
  t.s.doc.settings.keyboard_increment = 1;
  SelectionTool tool(false);
  // The context is taken afresh at each call, so a selection set between calls counts. The answers
  // are not applied, which is why item 1 is still selected for the rows after Escape.
  const auto keyed = [&](ToolKey k, Mods m = {}) { return actions_json(tool.key(t.s.context(), k, m)); };
  EXPECT_EQ(keyed(ToolKey::Escape), "[]");
  EXPECT_EQ(keyed(ToolKey::Delete), "[]");
  t.s.ctx.selection.items = {ItemId{1}};
  // Nudges are sent as finished commands, not as previews, so there is nothing to commit after
  // them. Spread y grows downward, so Up is dy -1.
  const struct {
    ToolKey key;
    Mods mods;
    std::string want;
  } cases[] = {
      {ToolKey::Escape, {}, "[" + kClear + "]"},
      {ToolKey::Delete, {}, R"([{"params":{},"run":"edit.clear"}])"},
      {ToolKey::Backspace, {}, R"([{"params":{},"run":"edit.clear"}])"},
      {ToolKey::Up, {}, R"([{"params":{"copy":false,"dx":0.0,"dy":-1.0},"run":"transform.move"}])"},
      {ToolKey::Down, {}, R"([{"params":{"copy":false,"dx":0.0,"dy":1.0},"run":"transform.move"}])"},
      {ToolKey::Left, {}, R"([{"params":{"copy":false,"dx":-1.0,"dy":0.0},"run":"transform.move"}])"},
      {ToolKey::Right, kShift, R"([{"params":{"copy":false,"dx":10.0,"dy":0.0},"run":"transform.move"}])"},
      {ToolKey::Right, Mods{.shift = true, .alt = true}, R"([{"params":{"copy":true,"dx":10.0,"dy":0.0},"run":"transform.move"}])"},
      {ToolKey::Enter, {}, "[]"},
      {ToolKey::Tab, {}, "[]"},
  };
  // The key is printed as a number because the rows carry no name.
  for (const auto& c : cases) EXPECT_EQ(keyed(c.key, c.mods), c.want) << static_cast<int>(c.key);

  // During a move: no nudge, no deletion; Escape still deselects.
  (void)tool.pointer(t.s.context(), ev(kDown, 150, 125));
  (void)tool.pointer(t.s.context(), ev(kDrag, 170, 135));
  // The checks below mean something only if the drag has really opened a move, so the test stops
  // here if it has not.
  ASSERT_TRUE(std::holds_alternative<gesture::Moving>(tool.gesture()));
  EXPECT_EQ(keyed(ToolKey::Right), "[]");
  EXPECT_EQ(keyed(ToolKey::Delete), "[]");
  EXPECT_EQ(keyed(ToolKey::Escape), "[" + kClear + "]");

  // Escape with text loaded for threading drops it and cancels, whatever is selected.
  PointerScene u;
  u.s.ctx.selection.items = {u.a};
  SelectionTool threading(false);
  const Point out_port = at(300, 388);
  (void)threading.pointer(u.s.context(), test::event(kDown, out_port));
  (void)threading.pointer(u.s.context(), test::event(kUp, out_port));
  ASSERT_TRUE(threading.loaded());
  // Frame A is selected, and without loaded text Escape would clear the selection. The loaded text
  // comes first: the answer is a cancel, and no selection command goes with it.
  EXPECT_EQ(actions_json(threading.key(u.s.context(), ToolKey::Escape, {})), R"([{"cancel":true}])");
  EXPECT_FALSE(threading.loaded());
  // The tool has to end in Idle with nothing loaded, so that the next press starts a new gesture.
  EXPECT_TRUE(std::holds_alternative<gesture::Idle>(threading.gesture()));
}

}  // namespace
}  // namespace qv::tools::select_pointer_tests
