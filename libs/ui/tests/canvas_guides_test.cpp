// Ruler guides on the canvas, driven by the harness's scripted frames: dragged out of the rulers,
// grabbed, moved and deleted, what keeps them from being grabbed, and the rulers' unit menus. The
// commands are recorded, not run, so each test reads exactly what the canvas sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "tools/tool.hpp"
#include "ui/app.hpp"
#include "ui/canvas/frame.hpp"
#include "ui/canvas/guides.hpp"
#include "ui/canvas/view.hpp"
#include "geom/shapes.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui::canvas {
namespace {

// A tool that hears the canvas and does nothing but count presses. A press that a guide or a ruler
// takes for itself leaves `downs` at 0 and one passed on raises it, so the tests can tell who got
// the pointer. It returns no actions, so any command recorded in a test comes from the canvas and
// not from the tool.
class PressTool final : public tools::Tool {
 public:
  // Returned as the tool's id, so a test switches tools by assigning it: "page" makes new guides
  // on a page liquid, "pen" leaves existing guides alone.
  std::string name = "selection";
  int downs = 0;
  std::string_view id() const override { return name; }
  std::vector<tools::Action> pointer(const tools::ToolContext&, const tools::PointerEvent& e) override {
    // The comparison adds 1 for a Down and 0 for any other phase, so a whole drag counts once.
    downs += e.phase == tools::PointerPhase::Down;
    return {};
  }
  std::vector<tools::Action> key(const tools::ToolContext&, tools::ToolKey, tools::Mods) override { return {}; }
  std::vector<tools::Overlay> overlays(const tools::ToolContext&) override { return {}; }
  tools::Cursor cursor(const tools::ToolContext&, Point, tools::Mods) override { return tools::Cursor::Arrow; }
  bool busy() const override { return false; }
  bool wants_text(const tools::ToolContext&) override { return false; }
};

// Without `layer` the guide belongs to no layer, so no layer's visibility or lock can bear on it.
Guide guide(Orientation o, double at, std::optional<LayerId> layer = {}) {
  Guide g;
  g.orientation = o;
  g.position = at;
  g.layer = layer;
  return g;
}

// Two spreads of one 612 × 792 page. The first page's guides: 0 vertical at x 100, 1 horizontal at
// y 200, 2 vertical at 150 locked, 3 to 5 vertical at 250, 300, 350 on a hidden, a locked and a
// guides-off layer, 6 vertical at 400 on a layer the document lacks. A frame covers (500, 500) to
// (600, 600), with a vertical guide 7 at 550 under it.
Document guided() {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}, qv::Layer{.id = LayerId{2}, .name = "hidden", .visible = false},
                qv::Layer{.id = LayerId{3}, .name = "locked", .locked = true},
                qv::Layer{.id = LayerId{4}, .name = "no guides", .show_guides = false}};
  // The second spread has neither guides nor items; it is there as a place to drop a guide outside
  // its own spread.
  for (int i = 0; i < 2; ++i) {
    Spread s;
    Page p;
    p.width = 612;
    p.height = 792;
    if (i == 0) {
      Guide locked = guide(Orientation::vertical, 150);
      locked.locked = true;
      p.guides = {guide(Orientation::vertical, 100),
                  guide(Orientation::horizontal, 200),
                  locked,
                  guide(Orientation::vertical, 250, LayerId{2}),
                  guide(Orientation::vertical, 300, LayerId{3}),
                  guide(Orientation::vertical, 350, LayerId{4}),
                  guide(Orientation::vertical, 400, LayerId{9}),
                  guide(Orientation::vertical, 550)};
      Item frame(ItemId{1}, LayerId{1}, Shape::rectangle, shapes::rectangle({500, 500, 600, 600}));
      s.items.push_back(share(std::move(frame)));
    }
    s.pages = {p};
    // Runs once the pages are in the spread, since it works on `s.pages` in place, and before
    // `share` takes the finished spread.
    layout_pages(s.pages);
    doc.spreads.push_back(share(std::move(s)));
  }
  return doc;
}

// The canvas in 1000 × 800 (the page area from (15, 15)) at zoom 1 with the first page's top-left
// corner at screen (109, 65): spread point (x, y) shows at (x + 109, y + 65).
struct GuideFixture {
  // Declared before `app`, which is built from its session: members are initialised in the order
  // they are declared.
  testing::CommandRecorder rec{{"guide.add", "guide.move", "guide.delete", "document.preferences"}};
  DesignApp app{rec.session(), Services{}};
  testing::Harness h;
  // Not owning: the session's `tool` holds the object, so this pointer is good only until that
  // member is replaced.
  PressTool* tool = nullptr;
  Rect region{{0, 0}, {1000, 800}};

  // The raw pointer is taken before `owned` is moved into the session, as `owned` is null
  // afterwards. A frame runs with the document open before its view is overwritten, and another
  // one after, so that tests start from a canvas already shown with the new view.
  GuideFixture() {
    rec.session().add_document(DocState(guided(), std::nullopt));
    auto owned = std::make_unique<PressTool>();
    tool = owned.get();
    rec.session().tool = std::move(owned);
    frame();
    *app.view_mut() = View{1.0, {-400, -50}, true, 0};
    frame();
  }
  // Shows the canvas in the fixed `region` and not in the rectangle the harness passes, so the
  // screen positions in the tests hold whatever that rectangle is. What is painted is dropped with
  // the painter.
  void frame() {
    RecordingPainter p;
    h.frame([&](Context& ctx, Rect) { show_with(app, ctx, region, p); });
  }
  // Page width 612 is centred on canvas x 0, so its left edge is at -306: with the origin at
  // (-400, -50) and the page area from (15, 15), x is 15 + (-306 + 400) = 109 and y is 15 + 50 =
  // 65. This holds for the view the constructor sets; after a change of origin or zoom, go through
  // `xf()`.
  static Pos2 at(double x, double y) { return {static_cast<float>(x + 109), static_cast<float>(y + 65)}; }
  // Each step has its own frame, so that the canvas sees the pointer arrive, go down, move and
  // come up one after another.
  void drag(Pos2 from, Pos2 to) {
    h.move_to(from);
    frame();
    h.press(from);
    frame();
    h.move_to(to);
    frame();
    h.release(to);
    frame();
  }
  // The commands sent, each as its name and compact arguments.
  std::vector<std::string> sent() const {
    // The list grows over the fixture's life and is never cleared. The tests compare it as text,
    // so the order of the keys and the form of the numbers (191.0, not 191) count too.
    std::vector<std::string> out;
    for (const auto& c : rec.calls()) out.push_back(c.name + " " + *json::to_compact(c.params));
    return out;
  }
  // Built from the view and canvas rectangle as they are at the call, so a copy taken earlier does
  // not follow a later change of the view.
  Xf xf() const { return Xf::of(*app.view(), *app.panes.canvas_rect); }
};

using Sent = std::vector<std::string>;

// The ruler pressed gives the orientation, the point of release the rest. `position` is the
// coordinate the guide fixes (y 200 for a horizontal one, x 30 for a vertical one), while `at` is
// the x of the release in both. On the page, x 0 to 612, the guide goes to page 0; at x -59 or 700
// it becomes a spread guide and `page` is left out. The Page tool's guide is liquid on a page
// only.
TEST(CanvasGuides, NewGuidesFromTheRulers) {
  const struct Case {
    const char* name;
    const char* tool;
    Pos2 from, to;
    Sent want;
  } cases[] = {
      {"top ruler onto the page", "selection", {500, 5}, GuideFixture::at(191, 200),
       {R"(guide.add {"at":191.0,"liquid":false,"orientation":"horizontal","page":0,"position":200.0,"spread":{"index":0,"kind":"doc"},"spreadGuide":false})"}},
      {"onto the pasteboard", "selection", {500, 5}, GuideFixture::at(-59, 200),
       {R"(guide.add {"at":-59.0,"liquid":false,"orientation":"horizontal","position":200.0,"spread":{"index":0,"kind":"doc"},"spreadGuide":true})"}},
      {"back onto the ruler", "selection", {500, 5}, {400, 8}, {}},
      {"the Page tool on a page", "page", {500, 5}, GuideFixture::at(191, 200),
       {R"(guide.add {"at":191.0,"liquid":true,"orientation":"horizontal","page":0,"position":200.0,"spread":{"index":0,"kind":"doc"},"spreadGuide":false})"}},
      {"the Page tool off the pages", "page", {500, 5}, GuideFixture::at(700, 200),
       {R"(guide.add {"at":700.0,"liquid":false,"orientation":"horizontal","position":200.0,"spread":{"index":0,"kind":"doc"},"spreadGuide":true})"}},
      {"left ruler onto the page", "selection", {5, 400}, GuideFixture::at(30, 300),
       {R"(guide.add {"at":30.0,"liquid":false,"orientation":"vertical","page":0,"position":30.0,"spread":{"index":0,"kind":"doc"},"spreadGuide":false})"}},
      {"the corner", "selection", {5, 5}, GuideFixture::at(191, 200), {}},
  };
  for (const Case& c : cases) {
    GuideFixture f;
    f.tool->name = c.tool;
    f.drag(c.from, c.to);
    EXPECT_EQ(f.sent(), c.want) << c.name;
    EXPECT_EQ(f.tool->downs, 0) << c.name;  // the tool heard nothing of it
    // The drag's state has to go even where nothing was sent, or the next frame would still find a
    // drag going on.
    EXPECT_FALSE(f.h.ctx().memory().get_temp<GuideDrag>(guide_drag_id())) << c.name;
  }
}

TEST(CanvasGuides, WhileDraggingTheLineFollowsAndTheCursorSays) {
  GuideFixture f;
  f.h.move_to({500, 5});
  f.frame();
  f.h.press({500, 5});
  f.frame();
  f.h.move_to({600, 300});
  f.frame();
  const std::optional<GuideDrag> d = f.h.ctx().memory().get_temp<GuideDrag>(guide_drag_id());
  ASSERT_TRUE(d);
  // Screen (600, 300) is spread point (491, 235), inside the page, so the guide would go to the
  // page and not to the spread.
  EXPECT_FALSE(d->spread);
  EXPECT_EQ(d->position, (Pos2{600, 300}));
  // A guide from the top ruler is horizontal and moves up and down, hence the vertical resize
  // cursor.
  EXPECT_EQ(f.h.last_output().platform_output.cursor_icon, CursorIcon::ResizeVertical);
  // Space coming down meanwhile does not turn the drag into a pan.
  const View before = *f.app.view();
  // The order matters: Space held before the press keeps a guide drag from starting at all, as
  // `WhenGuidesCannotBeDragged` shows.
  f.h.key_down(Key::Space);
  f.h.move_to({620, 320});
  f.frame();
  EXPECT_EQ(*f.app.view(), before);
  f.h.release({620, 320});
  f.frame();
  ASSERT_EQ(f.sent().size(), 1u);
}

// `index` in the commands is the guide's place in its page's list, which `guided()` numbers. In
// the frame's case the press at (550, 550) lies right on guide 7, yet the item above it wins:
// nothing is sent and the tool gets the one press.
TEST(CanvasGuides, GrabbingMovingAndDeleting) {
  const struct Case {
    const char* name;
    Pos2 from, to;
    Sent want;
    int downs = 0;
  } cases[] = {
      {"moved on its page", GuideFixture::at(100, 300), GuideFixture::at(120, 300),
       {R"(guide.move {"index":0,"page":0,"position":120.0,"spread":{"index":0,"kind":"doc"}})"}},
      {"onto the ruler", GuideFixture::at(100, 300), {5, 300},
       {R"(guide.delete {"index":0,"page":0,"spread":{"index":0,"kind":"doc"}})"}},
      {"a horizontal one", GuideFixture::at(300, 200), GuideFixture::at(300, 250),
       {R"(guide.move {"index":1,"page":0,"position":250.0,"spread":{"index":0,"kind":"doc"}})"}},
      {"under a frame: the tool's", GuideFixture::at(550, 550), GuideFixture::at(560, 550), {}, 1},
  };
  for (const Case& c : cases) {
    GuideFixture f;
    f.drag(c.from, c.to);
    EXPECT_EQ(f.sent(), c.want) << c.name;
    EXPECT_EQ(f.tool->downs, c.downs) << c.name;
  }
  // Dropped over the next spread: left as it was. The view shows the first page's foot and the next
  // spread's head.
  GuideFixture other;
  // Canvas y 700 is now at the top of the page area, so the first page's foot at 792 shows at
  // screen y 107 and the drop at 1000 shows at 315. Canvas x -206 is guide 0: the page's left edge
  // at -306 plus 100.
  other.app.view_mut()->origin = {-400, 700};
  other.frame();
  const Xf xf = other.xf();
  other.drag(xf.to_screen({-206, 750}), xf.to_screen({-206, 1000}));
  EXPECT_TRUE(other.sent().empty());
  EXPECT_EQ(other.tool->downs, 0);

  // Only the selection tools grab guides.
  GuideFixture pen;
  pen.tool->name = "pen";
  pen.drag(GuideFixture::at(100, 300), GuideFixture::at(120, 300));
  EXPECT_TRUE(pen.sent().empty());
  EXPECT_EQ(pen.tool->downs, 1);
}

// A guide is found up to and including 3 screen points from its line. The ends differ: a vertical
// guide also reaches 3 points above its page, while a horizontal one stops at the page's side, so
// x -1 misses. A layer id the document lacks does not hide or lock a guide: the one on layer 9 is
// found as index 6.
TEST(CanvasGuides, WhatGuideAtFinds) {
  GuideFixture f;
  const Xf xf = f.xf();
  const auto hit = [&](Pos2 p) { return guide_at(f.app, xf, p); };
  // Spread, page, index in the page's list, and whether the guide is vertical.
  const GuideHit vertical{SpreadRef::doc(0), 0, 0, true};
  const struct Case {
    const char* name;
    Pos2 at;
    std::optional<GuideHit> want;
  } cases[] = {
      {"3 points from it", GuideFixture::at(103, 300), vertical},
      {"3.5 points from it", GuideFixture::at(103.5, 300), std::nullopt},
      {"a vertical guide 3 above its page", GuideFixture::at(100, -3), vertical},
      {"3.5 above", GuideFixture::at(100, -3.5), std::nullopt},
      {"a horizontal guide at its page's edge", GuideFixture::at(0, 200), GuideHit{SpreadRef::doc(0), 0, 1, false}},
      {"just past it", GuideFixture::at(-1, 200), std::nullopt},
      {"a locked guide", GuideFixture::at(150, 300), std::nullopt},
      {"on a hidden layer", GuideFixture::at(250, 300), std::nullopt},
      {"on a locked layer", GuideFixture::at(300, 300), std::nullopt},
      {"on a layer hiding guides", GuideFixture::at(350, 300), std::nullopt},
      {"on a layer gone", GuideFixture::at(400, 300), GuideHit{SpreadRef::doc(0), 0, 6, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(hit(c.at), c.want) << c.name;
  // At zoom 2 the three screen points are 1.5 points.
  Xf two = xf;
  two.zoom = 2;
  // `at` is fitted to zoom 1, so the point goes through the page slot's transform to the canvas
  // and from there to the screen. It is 1.5 points from the guide at 100, which zoom 2 makes
  // exactly 3 on the screen; half a screen point more misses.
  const Pos2 on = two.to_screen(tools::CanvasLayout::make(*f.rec.session().active_doc()->document, false)
                                    .slots[0]
                                    .xf.apply({101.5, 300}));
  EXPECT_TRUE(guide_at(f.app, two, on));
  EXPECT_FALSE(guide_at(f.app, two, on + Vec2{0.5f, 0}));
  // Nothing grabs a guide from a locked layer by dragging either.
  f.drag(GuideFixture::at(300, 300), GuideFixture::at(320, 300));
  EXPECT_TRUE(f.sent().empty());
}

TEST(CanvasGuides, TenThousandGuidesOnAPage) {
  Document doc = guided();
  // The spread in the document is shared, so a copy is changed and put in its place.
  Spread s = *doc.spreads[0];
  s.pages[0].guides.clear();
  for (int i = 0; i < 10000; ++i) s.pages[0].guides.push_back(guide(Orientation::vertical, 0.05 * i));
  s.pages[0].guides.push_back(guide(Orientation::horizontal, 700));
  doc.spreads[0] = share(std::move(s));
  const tools::CanvasLayout layout = tools::CanvasLayout::make(doc, false);
  // The fixture's view written out without an app, so that `GuideFixture::at` still fits: origin,
  // top-left corner of the page area, zoom, the middle of the area from (15, 15) to (1000, 800),
  // rotation.
  const Xf xf{{-400, -50}, {15, 15}, 1, {507.5, 407.5}, 0};
  // The last vertical guide is at 0.05 × 9999 = 499.95, far from x 600, so the horizontal one,
  // added last as index 10000, is the one in reach.
  EXPECT_EQ(guide_at(doc, layout, xf, GuideFixture::at(600, 700)), (GuideHit{SpreadRef::doc(0), 0, 10000, false}));
  // Among guides in reach the lowest index wins, not the nearest: guide 5000 lies exactly at 250,
  // but those from 247 on are within 3 points, and 247 / 0.05 = 4940.
  EXPECT_EQ(guide_at(doc, layout, xf, GuideFixture::at(250, 300)), (GuideHit{SpreadRef::doc(0), 0, 4940, true}));
}

TEST(CanvasGuides, WhenGuidesCannotBeDragged) {
  const struct Case {
    const char* name;
    void (*set)(GuideFixture&);
  } cases[] = {
      {"guides hidden", [](GuideFixture& f) { f.app.ui_state.view.show_guides = false; }},
      {"guides locked", [](GuideFixture& f) { f.app.ui_state.view.guides_locked = true; }},
      {"Space held", [](GuideFixture& f) { f.h.key_down(Key::Space); }},
      {"a turned view", [](GuideFixture& f) { f.app.view_mut()->rotation = 1; }},
  };
  for (const Case& c : cases) {
    GuideFixture f;
    c.set(f);
    // Lets the canvas see the new setting before the first press. Both ways in are then tried: a
    // new guide from the ruler and a grab of guide 0.
    f.frame();
    f.drag({500, 5}, GuideFixture::at(191, 200));
    f.drag(GuideFixture::at(100, 300), GuideFixture::at(120, 300));
    EXPECT_TRUE(f.sent().empty()) << c.name;
  }
}

// Shows the same canvas as `GuideFixture::frame`, in the form of an App, which the harness's
// `click` takes. It keeps a reference, so the fixture must outlive it.
struct CanvasHost final : App {
  GuideFixture& f;
  explicit CanvasHost(GuideFixture& fixture) : f(fixture) {}
  void ui(Context& ctx, Rect) override {
    RecordingPainter p;
    show_with(f.app, ctx, f.region, p);
  }
};

TEST(CanvasGuides, RulerUnitMenus) {
  GuideFixture f;
  CanvasHost host(f);
  // The menu entries are looked up among the recorded widgets, so recording is turned on before
  // the first menu opens.
  f.h.ctx().set_widget_recording(true);
  const auto right_click = [&](Pos2 at) {
    f.h.move_to(at);
    f.frame();
    f.h.press(at, PointerButton::Secondary);
    f.frame();
    f.h.release(at, PointerButton::Secondary);
    f.frame();
    f.frame();  // the popup sizes itself
  };
  // The top ruler's menu, the document's horizontal unit checked; Millimeters chosen.
  right_click({500, 7});
  // `guided()` sets no units, so the checked entry is the default of a new document.
  const std::optional<WidgetRecord> picas = f.h.find(WidgetRole::MenuItem, "Picas");
  ASSERT_TRUE(picas);
  EXPECT_TRUE(picas->state.selected);
  ASSERT_TRUE(f.h.find(WidgetRole::MenuItem, "Inches Decimal"));
  EXPECT_FALSE(f.h.find(WidgetRole::MenuItem, "Inches Decimal")->state.selected);
  ASSERT_TRUE(f.h.click(host, WidgetRole::MenuItem, "Millimeters"));
  f.frame();
  EXPECT_EQ(f.sent(), (Sent{R"(document.preferences {"horizontalUnits":"millimeters"})"}));
  EXPECT_FALSE(f.h.find(WidgetRole::MenuItem, "Picas"));

  // The left ruler's menu is the vertical unit's; a left click on the canvas closes it unchosen.
  right_click({7, 400});
  ASSERT_TRUE(f.h.find(WidgetRole::MenuItem, "Q"));
  f.h.move_to({500, 400});
  f.frame();
  f.h.press({500, 400});
  f.frame();
  f.h.release({500, 400});
  f.frame();
  f.frame();
  EXPECT_FALSE(f.h.find(WidgetRole::MenuItem, "Q"));
  right_click({7, 400});
  ASSERT_TRUE(f.h.click(host, WidgetRole::MenuItem, "Points"));
  // The Millimeters command is still first in the list, so the last one is read.
  EXPECT_EQ(f.sent().back(), R"(document.preferences {"verticalUnits":"points"})");

  // A secondary click on the page area opens neither; nor does one on a turned view's rulers' place.
  right_click({500, 400});
  EXPECT_FALSE(f.h.find(WidgetRole::MenuItem, "Points"));
  f.app.view_mut()->rotation = 2;
  right_click({500, 7});
  EXPECT_FALSE(f.h.find(WidgetRole::MenuItem, "Points"));
}

}  // namespace
}  // namespace qv::ui::canvas
