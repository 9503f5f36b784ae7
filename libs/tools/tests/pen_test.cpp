// The pen tool: click sequences as action lists, the Shift constraint and dragged handles, continuing
// open paths, the overlays, and pointers far outside any sensible range.
#include "tools/pen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <variant>

#include "tools_fixture.hpp"

namespace qv::tools::pen_tests {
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

test::Scene scene(std::vector<Item> items = {}) { return test::one_page(std::move(items)); }

// A step of a sequence: a pointer event, a key, or the selection as the engine leaves it.
struct Select {
  // Replaces the whole selection; an empty list means nothing is selected. After a path.create the
  // sequences use it to hand the tool the new path's id, such as 9, which the tool then puts into
  // its close and append actions.
  std::vector<std::uint64_t> ids;
};
using Step = std::variant<PointerEvent, ToolKey, Select>;

// Builds an item with a single subpath of corner anchors, whose two handles lie on the point
// itself. The path is open unless asked otherwise, which matters because only open paths can be
// continued.
Item path_item(std::uint64_t id, std::vector<Point> points, bool closed = false) {
  SubPath sp;
  sp.anchors.reserve(points.size());
  for (const Point p : points) sp.anchors.push_back(Anchor::corner(p));
  sp.closed = closed;
  PathData path;
  path.subpaths.push_back(std::move(sp));
  return Item(ItemId{id}, LayerId{1}, Shape::path, std::move(path));
}

// The steps' actions, one array per step (a selection step gives none).
std::string run(PenTool& tool, test::Scene& s, const std::vector<Step>& steps) {
  std::string out = "[";
  // The comma depends on this flag and not on the step's index, since a selection step leaves no
  // entry and may even come first.
  bool first = true;
  for (const Step& step : steps) {
    // A selection step changes the context and moves on without calling the tool, so the tool
    // notices the change only at its next event.
    if (const Select* sel = std::get_if<Select>(&step)) {
      s.ctx.selection.items.clear();
      for (const std::uint64_t id : sel->ids) s.ctx.selection.items.push_back(ItemId{id});
      continue;
    }
    // Taken anew for each step so that a selection made just before is in it.
    const ToolContext& ctx = s.context();
    // Select has been dealt with above, so whatever is not a pointer event must be a key; std::get
    // would throw on any other alternative. Keys are sent without modifiers.
    const std::vector<Action> actions = std::holds_alternative<PointerEvent>(step)
                                            ? tool.pointer(ctx, std::get<PointerEvent>(step))
                                            : tool.key(ctx, std::get<ToolKey>(step), Mods{});
    out += (first ? "" : ",") + actions_json(actions);
    first = false;
  }
  return out + "]";
}

// Writes an anchor whose handles coincide with its point. The number is cut to an integer and ".0"
// is added, so it suits whole coordinates only.
std::string corner(double x, double y) {
  const std::string p = "[" + std::to_string(int(x)) + ".0," + std::to_string(int(y)) + ".0]";
  return R"({"in":)" + p + R"(,"out":)" + p + R"(,"p":)" + p + "}";
}
const std::string kSpread0 = R"({"index":0,"kind":"doc"})";
// Expected action for a new path. It carries the anchors placed so far in one go, because nothing
// is sent until the second anchor is finished.
std::string create(const std::string& anchors) {
  return R"([{"params":{"anchors":[)" + anchors + R"(],"closed":false,"notifyPen":true,"spread":)" + kSpread0 +
         R"(},"run":"path.create"}])";
}
// The subpath is written only when given: a path the tool has just made is extended by id alone,
// while continuing an existing path also names its subpath. The text goes in unquoted, so it must
// be a JSON number.
std::string append(std::uint64_t id, const std::string& anchor, const char* subpath = nullptr) {
  return R"([{"params":{"anchor":)" + anchor + R"(,"id":)" + std::to_string(id) +
         (subpath ? std::string(R"(,"subpath":)") + subpath : "") + R"(},"run":"path.appendAnchor"}])";
}
const std::string kClear = R"([{"params":{"ids":[]},"run":"selection.set"}])";

// Anchors are sent at the Up, when a drag can no longer change their handles, but a close is sent
// at the Down and its Up gives an empty list. The reach is 6 screen pixels, limit included: with
// the first anchor at 100, a Down at 106 closes and one at 107 adds an anchor.
TEST(PenTool, ClickSequencesAsActions) {
  const struct {
    const char* name;
    // New anchors go to the end of a path, so continuing from its first anchor sends path.reverse,
    // and continuing from its last sends nothing. In the row with ends at 100 and 104 the pointer
    // at 102 is equally far from both, and the empty list shows that the last one was chosen.
    std::vector<Item> items;
    std::vector<Step> steps;
    // In the row that drags a continued endpoint, the out handle is the pointer (320, 310) and the
    // in handle is its mirror image about (300, 300): 600 - 320 = 280 and 600 - 310 = 290.
    std::string want;
    // Rows that leave this out run at zoom 1. At zoom 2 the 6-pixel reach is 6 / 2 = 3 points, so
    // a Down at 103 closes the path that began at 100.
    double zoom = 1;
  } rows[] = {
      {"two clicks with nothing selected: one path.create at the second Up, two corners",
       {},
       {down(100, 100), up(100, 100), down(200, 100), up(200, 100)},
       "[[],[],[]," + create(corner(100, 100) + "," + corner(200, 100)) + "]"},
      {"a Down 6 px from the first anchor closes the path made and selected",
       {},
       {down(100, 100), up(100, 100), down(200, 100), up(200, 100), Select{{9}}, down(106, 100), up(106, 100)},
       "[[],[],[]," + create(corner(100, 100) + "," + corner(200, 100)) +
           R"(,[{"params":{"id":9},"run":"path.close"}],[]])"},
      {"at zoom 2 the reach is 3 points",
       {},
       {down(100, 100), up(100, 100), down(200, 100), up(200, 100), Select{{9}}, down(103, 100)},
       "[[],[],[]," + create(corner(100, 100) + "," + corner(200, 100)) +
           R"(,[{"params":{"id":9},"run":"path.close"}]])",
       2},
      {"a little farther than 6 px places a third anchor",
       {},
       {down(100, 100), up(100, 100), down(200, 100), up(200, 100), Select{{9}}, down(107, 100), up(107, 100)},
       "[[],[],[]," + create(corner(100, 100) + "," + corner(200, 100)) + ",[]," + append(9, corner(107, 100)) + "]"},
      {"near the first anchor with one anchor: a second anchor, not a close",
       {},
       {down(100, 100), up(100, 100), down(102, 100), up(102, 100)},
       "[[],[],[]," + create(corner(100, 100) + "," + corner(102, 100)) + "]"},
      {"closing with nothing selected (the path unknown) sends nothing and resets",
       {},
       {down(100, 100), up(100, 100), down(200, 100), up(200, 100), Select{{}}, down(100, 100), ToolKey::Enter},
       "[[],[],[]," + create(corner(100, 100) + "," + corner(200, 100)) + ",[],[]]"},
      {"Enter and Escape without anchors send nothing",
       {},
       {ToolKey::Enter, ToolKey::Escape, ToolKey::Backspace},
       "[[],[],[]]"},
      {"Enter with one anchor, Escape after two: both clear the selection",
       {},
       {down(100, 100), up(100, 100), ToolKey::Enter, down(100, 100), up(100, 100), down(200, 100), up(200, 100),
        Select{{9}}, ToolKey::Escape, ToolKey::Escape},
       "[[],[]," + kClear + ",[],[],[]," + create(corner(100, 100) + "," + corner(200, 100)) + "," + kClear + ",[]]"},
      {"a frame selected before the first click: a new path is made, then extended",
       {rect(7, {400, 400, 500, 500})},
       {Select{{7}}, down(100, 100), up(100, 100), down(200, 100), up(200, 100), Select{{9}}, down(300, 100),
        up(300, 100)},
       "[[],[],[]," + create(corner(100, 100) + "," + corner(200, 100)) + ",[]," + append(9, corner(300, 100)) + "]"},
      {"the first anchor of a selected open path: reversed and continued, then extended",
       {path_item(5, {{100, 300}, {200, 300}, {300, 300}})},
       {Select{{5}}, down(100, 300), up(100, 300), down(150, 500), up(150, 500)},
       R"([[{"params":{"ids":[5],"subpath":0},"run":"path.reverse"}],[],[],)" + append(5, corner(150, 500), "0") + "]"},
      {"its last anchor: continued without actions; the far end then closes it",
       {path_item(5, {{100, 300}, {200, 300}, {300, 300}})},
       {Select{{5}}, down(300, 300), up(300, 300), down(300, 500), up(300, 500), down(101, 300)},
       "[[],[],[]," + append(5, corner(300, 500), "0") + R"(,[{"params":{"id":5,"subpath":0},"run":"path.close"}]])"},
      {"both endpoints within reach: the last wins",
       {path_item(5, {{100, 300}, {200, 200}, {104, 300}})},
       {Select{{5}}, down(102, 300), up(102, 300)},
       "[[],[]]"},
      {"an unselected open path under the pointer is continued too",
       {path_item(5, {{100, 300}, {200, 300}})},
       {down(100, 300)},
       R"([[{"params":{"ids":[5],"subpath":0},"run":"path.reverse"}]])"},
      {"a continued endpoint clicked without a drag: nothing at Up",
       {path_item(5, {{100, 300}, {300, 300}})},
       {Select{{5}}, down(300, 300), drag(300, 300), up(300, 300)},
       "[[],[],[]]"},
      {"a continued endpoint dragged: path.setAnchor on the last anchor",
       {path_item(5, {{100, 300}, {300, 300}})},
       {Select{{5}}, down(300, 300), drag(320, 310), up(320, 310)},
       R"([[],[],[{"params":{"anchor":"last","id":5,"in":[280.0,290.0],"out":[320.0,310.0],"subpath":0},)"
       R"("run":"path.setAnchor"}]])"},
  };
  for (const auto& row : rows) {
    test::Scene s = scene(row.items);
    s.ctx.view.zoom = row.zoom;
    // The tool keeps its anchors and target between events, so each row needs a new one.
    PenTool tool;
    EXPECT_EQ(run(tool, s, row.steps), row.want) << row.name;
  }
}

TEST(PenTool, LockedClosedAndContentPathsAreNotContinued) {
  Item locked = path_item(5, {{100, 300}, {300, 300}});
  // Each of the four items has an endpoint at (100, 300) and differs in just one respect that
  // rules out continuing it: locked, holding text, holding a graphic, or closed.
  locked.locked = true;
  Item text = path_item(6, {{100, 300}, {300, 300}});
  text.content = Content(TextFrame{});
  Item graphic = path_item(7, {{100, 300}, {300, 300}});
  graphic.content = Content(Graphic{});
  const Item closed = path_item(8, {{100, 300}, {300, 300}, {200, 400}}, true);
  for (const Item& item : {locked, text, graphic, closed}) {
    test::Scene s = scene({item});
    // The item is selected as well, so a refusal cannot be put down to the selection.
    s.ctx.selection.items = {item.id};
    PenTool tool;
    EXPECT_EQ(tool.cursor(s.context(), at(100, 300), {}), Cursor::Pen) << item.id.value;
    // The press is on the first anchor on purpose: continuing there would send path.reverse,
    // whereas an empty list means that the tool began something new.
    EXPECT_EQ(run(tool, s, {down(100, 300)}), "[[]]") << item.id.value;
    EXPECT_FALSE(tool.target()) << item.id.value;
    ASSERT_EQ(tool.anchors().size(), 1u) << item.id.value;  // a new path begins there instead
  }
  test::Scene s = scene({path_item(5, {{100, 300}, {300, 300}})});
  PenTool tool;
  // The same shape without those obstacles is offered for continuing even though it is not
  // selected. The point (200, 300) lies on the line between the two anchors but is not an
  // endpoint, so the plain pen remains.
  EXPECT_EQ(tool.cursor(s.context(), at(100, 300), {}), Cursor::PenContinue);
  EXPECT_EQ(tool.cursor(s.context(), at(200, 300), {}), Cursor::Pen);
}

TEST(PenTool, ShiftTurnsTheClickOntoEighthsAndDragsMirrorHandles) {
  const double r = 100;
  // Gives the point at a distance of 100 from the first anchor in the given direction. Using the
  // same distance for the click and the expected point also checks that Shift turns the click
  // without shortening it.
  const auto polar = [&](double degrees) {
    const double t = degrees * std::numbers::pi / 180;
    return Point{100 + r * std::cos(t), 100 + r * std::sin(t)};
  };
  // The angle goes to the nearest multiple of 45: 30 / 45 = 0.67 rounds to 1, 20 / 45 = 0.44
  // rounds to 0, and -67.4 is just on the -45 side of the halfway angle -67.5.
  const struct {
    const char* name;
    double click_degrees;
    double want_degrees;
  } rows[] = {{"30 degrees lands at 45", 30, 45}, {"20 degrees lands at 0", 20, 0}, {"-67.5 lands at -45", -67.4, -45}};
  for (const auto& row : rows) {
    test::Scene s = scene();
    PenTool tool;
    const Point c = polar(row.click_degrees);
    // There is no second Up, so nothing has been sent yet; the anchor is read from the tool, which
    // holds it from the Down on.
    run(tool, s, {down(100, 100), up(100, 100), down(c.x, c.y, {.shift = true})});
    ASSERT_EQ(tool.anchors().size(), 2u) << row.name;
    const Point want = polar(row.want_degrees);
    EXPECT_NEAR(tool.anchors()[1].p.x, want.x, 1e-9) << row.name;
    EXPECT_NEAR(tool.anchors()[1].p.y, want.y, 1e-9) << row.name;
  }
  // A Shift click on the last anchor itself stays there.
  test::Scene s = scene();
  PenTool tool;
  // With both points equal there is no direction to round, so the anchor has to stay exactly where
  // it was clicked.
  run(tool, s, {down(100, 100), up(100, 100), down(100, 100, {.shift = true})});
  EXPECT_EQ(tool.anchors().back().p, (Point{100, 100}));

  // The drag after a Down: out handle at the pointer, in handle mirrored, neither snapped (the page's
  // left edge at 0 is 1 point away, the baseline grid 3) nor constrained by Shift.
  test::Scene snapping = scene({rect(7, {0, 0, 50, 50})});
  // Both kinds of snapping are switched on, so an unsnapped handle is a property of the drag and
  // not of the settings.
  snapping.ctx.view.smart_guides = true;
  snapping.ctx.view.snap_to_guides = true;
  PenTool dragged;
  run(dragged, snapping, {down(150, 234), drag(1, 213, {.shift = true})});
  ASSERT_EQ(dragged.anchors().size(), 1u);
  // The fields are the point, the in handle and the out handle. The in handle mirrors the pointer
  // about the point: 2 × 150 - 1 = 299 and 2 × 234 - 213 = 255.
  EXPECT_EQ(dragged.anchors()[0], (pen::PenAnchor{{150, 234}, {299, 255}, {1, 213}}));
  // The click itself snaps: a Down 1 point right of the page's left edge lands on it.
  PenTool clicked;
  // Same scene with a new tool: here x = 1 is an anchor position rather than a handle, and it is
  // pulled to 0.
  run(clicked, snapping, {down(1, 300)});
  ASSERT_EQ(clicked.anchors().size(), 1u);
  EXPECT_EQ(clicked.anchors()[0].p, (Point{0, 300}));
}

TEST(PenTool, APathStaysInTheSpreadWhereItBegan) {
  test::Scene s = scene();
  s.doc.spreads.push_back(spread({page(600, 800)}));
  const CanvasLayout layout = CanvasLayout::make(s.doc, false);
  // The click is at (100, 100) in the second spread's own coordinates. It is taken to the canvas
  // with that spread's transform and then back through the inverse of the first one's, giving the
  // coordinates the path must use.
  const Point in_second = layout.slot(SpreadRef::doc(1))->xf.apply({100, 100});
  const Point first_coords = layout.slot(SpreadRef::doc(0))->xf.inverse()->apply(in_second);
  PenTool tool;
  // The second click is a raw canvas event because the down and up helpers take coordinates on the
  // first page.
  const std::string got = run(tool, s, {down(100, 100), up(100, 100), event(PointerPhase::Down, in_second),
                                        event(PointerPhase::Up, in_second)});
  // Only y differs between the two spreads. It is cut to a whole number here, so the comparison
  // needs the distance between the spreads to be whole.
  const std::string second = R"({"in":[100.0,)" + std::to_string(int(first_coords.y)) + R"(.0],"out":[100.0,)" +
                             std::to_string(int(first_coords.y)) + R"(.0],"p":[100.0,)" +
                             std::to_string(int(first_coords.y)) + ".0]}";
  EXPECT_EQ(first_coords.x, 100);
  // The page is 800 high, so a y beyond that shows that the click really fell outside the first
  // page and was not moved back onto it.
  EXPECT_GT(first_coords.y, 800);
  // The action names spread 0 for both anchors, even though the second one was placed over spread
  // 1.
  EXPECT_EQ(got, "[[],[],[]," + create(corner(100, 100) + "," + second) + "]");
}

TEST(PenTool, OverlaysRubberBandAndHandleLines) {
  test::Scene s = scene();
  PenTool tool;
  constexpr OverlayColor kBlue{0x4F, 0x99, 0xFF};
  // Collects each line with its ends and whether it is dashed. An overlay of another kind makes
  // the check fail and is then skipped, so the pointer is not followed when null.
  const auto lines = [&] {
    std::vector<std::tuple<Point, Point, bool>> out;
    for (const Overlay& o : tool.overlays(s.context())) {
      const auto* l = std::get_if<overlay::Line>(&o);
      EXPECT_TRUE(l && l->color == kBlue);
      if (l) out.emplace_back(l->from, l->to, l->dashed);
    }
    return out;
  };
  EXPECT_TRUE(lines().empty());
  // Dragging 20 right of (100, 100) puts the out handle at 120 and the mirrored in handle at 80,
  // so the handle line runs from 80 to 120.
  run(tool, s, {down(100, 100), drag(120, 100)});
  // Pressed with one anchor: its handle line, once as the lone anchor's and once as the pressed one's.
  using L = std::vector<std::tuple<Point, Point, bool>>;
  EXPECT_EQ(lines(), (L{{at(80, 100), at(120, 100), false}, {at(80, 100), at(120, 100), false}}));
  // Once released, the anchor is no longer drawn as the pressed one, so its line appears once. The
  // dashed line is the next segment, from the last anchor to the moved pointer.
  run(tool, s, {up(120, 100), event(PointerPhase::Move, at(200, 150))});
  EXPECT_EQ(lines(), (L{{at(100, 100), at(200, 150), true}, {at(80, 100), at(120, 100), false}}));
}

TEST(PenTool, FarPointersTinyZoomAndNoSpreads) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Comparisons with NaN are false and squaring 1e300 overflows a double to infinity, so these
  // pointers exercise every distance test of the tool with values that do not order normally.
  for (const Point p : {Point{nan, nan}, Point{1e300, -1e300}, Point{nan, 10}}) {
    test::Scene s = scene({path_item(5, {{100, 300}, {300, 300}})});
    s.ctx.selection.items = {ItemId{5}};
    s.ctx.view.zoom = 1e-9;  // every anchor within reach
    PenTool tool;
    // An ordinary click and an Escape follow the odd events, to see that the tool can still finish
    // its work. No exact actions are required, only that the sequence completes and the tool is
    // idle at the end.
    const std::string got = run(tool, s, {event(PointerPhase::Move, p), event(PointerPhase::Down, p),
                                          event(PointerPhase::Drag, p), event(PointerPhase::Up, p), down(0, 0),
                                          up(0, 0), ToolKey::Escape});
    EXPECT_FALSE(got.empty());
    EXPECT_FALSE(tool.busy());
  }
  // A pointer of 1e300 far from a new path's first anchor: the anchor JSON carries finite numbers or
  // null, never a bare inf.
  test::Scene s = scene();
  PenTool tool;
  // Mirroring the drag gives 2 × 1e300 + 1e300 = 3e300 across, which is still below the largest
  // double of about 1.8e308, so the handle stays finite.
  const std::string got = run(tool, s, {down(0, 0), up(0, 0), event(PointerPhase::Down, {1e300, 1e300}),
                                        event(PointerPhase::Drag, {-1e300, 1e300}), event(PointerPhase::Up, {0, 0})});
  EXPECT_EQ(got.find("inf"), std::string::npos) << got;
  // The path must still be sent; without this check an empty result would also pass the one above.
  EXPECT_NE(got.find("path.create"), std::string::npos) << got;

  test::Scene empty;
  PenTool none;
  // With no spread to hold an anchor, even two full clicks must not produce a path.create, and
  // there is nothing to draw.
  EXPECT_EQ(run(none, empty, {down(0, 0), up(0, 0), down(10, 0), up(10, 0)}), "[[],[],[],[]]");
  EXPECT_TRUE(none.overlays(empty.context()).empty());
  EXPECT_EQ(none.cursor(empty.context(), {0, 0}, {}), Cursor::Pen);
}

TEST(PenTool, EndpointAmongManyLongPaths) {
  // Five million anchors: each list made with its room, as a path read from a file is, rather than
  // grown by copies (three times the memory touched under the sanitizer).
  std::vector<Item> items;
  items.reserve(500);
  test::Scene s = scene();
  for (std::uint64_t i = 0; i < 500; ++i) {
    std::vector<Point> points;
    points.reserve(10'000);
    // Path i lies on y = 20 × i with x from 0 to 9.999. The rows are 20 apart and the reach is 6,
    // so a pointer on one path cannot touch its neighbours.
    for (int k = 0; k < 10'000; ++k) points.push_back({double(k) * 1e-3, double(i) * 20});
    items.push_back(path_item(100 + i, std::move(points)));
    // Every path is selected, so the search cannot narrow the work down by the selection.
    s.ctx.selection.items.push_back(ItemId{100 + i});
  }
  // The list is moved rather than copied, and the context is taken afterwards so that it sees the
  // finished document.
  s.doc.spreads = {spread({page(600, 800)}, std::move(items))};
  const ToolContext& ctx = s.context();
  // The last anchor of the last path.
  const auto e = pen::endpoint_at(ctx, at(9.999, 9980));
  ASSERT_TRUE(e);
  // The last path has i = 499, hence id 599 and y = 9980. Its first anchor is 9.999 away from the
  // pointer and out of reach, so only the last end can match.
  EXPECT_EQ(*e, (pen::Endpoint{ItemId{599}, 0, true}));
  // This point is 10 below the last path, beyond the reach of 6, so no endpoint may be reported.
  EXPECT_FALSE(pen::endpoint_at(ctx, at(5, 9990)));
}

}  // namespace
}  // namespace qv::tools::pen_tests
