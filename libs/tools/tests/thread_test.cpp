// Text threading on the canvas: port positions and hits, the loaded cursor's commands as JSON, the
// frames clicks make, and how the cursor follows the document.
#include "tools/thread.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "doc/story/story.hpp"
#include "tools_fixture.hpp"

namespace qv::tools::thread_tests {
namespace {

using test::page;
using test::spread;
using thread::Expectation;
using thread::Loaded;
using thread::TargetKind;

// The compact form has no spaces and the expected strings list their keys in alphabetical order,
// so comparing this text is exact down to key order and number form, such as 310.0 for 310.
std::string text(const json::Value& v) { return *json::to_compact(v); }

// A 600 × 800 page with margins of 50, two columns 20 apart (columns 50–290 and 310–550, down to
// 750), canvas x = spread x − 300; snapping off.
struct ThreadScene {
  // Tests edit s.doc and then call s.context(), which copies the document and rebuilds the layout.
  // Frames, links and transforms must be in place before that call, because the copy does not see
  // later edits.
  test::Scene s;

  ThreadScene() {
    Page p = page(600, 800);
    p.margins = Margins{50, 50, 50, 50};
    p.columns.count = 2;
    p.columns.gutter = 20;
    s.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
    s.doc.next_id = 10;
    s.doc.spreads = {spread({p})};
    s.ctx.view.snap_to_guides = false;
    s.ctx.view.smart_guides = false;
  }
  ItemId frame(Rect r, std::string_view content = "text") {
    return s.doc.add_text_frame(SpreadRef::doc(0), r, LayerId{1}, content, ParaFormat{})->first;
  }
  // ASSERT_TRUE returns from the function it stands in, so a refused link fails the test but
  // leaves only link(); the caller carries on.
  void link(ItemId a, ItemId b) { ASSERT_TRUE(s.doc.thread(a, b)); }
};

Point at(double x, double y) { return {x - 300, y}; }

TEST(TextThreading, PortsAndTheirHits) {
  ThreadScene t;
  const ItemId short_frame = t.frame({100, 100, 200, 120});  // 20 pixels tall at zoom 1
  const ItemId tall = t.frame({300, 100, 400, 300});
  const ToolContext& ctx = t.s.context();
  const Document& doc = *ctx.doc;
  // The flag picks the port: true is the out port, on the right edge near the bottom; false is the
  // in port, on the left edge near the top. At zoom 1 they sit 12 above the bottom and 14.5 below
  // the top, but at most half the edge away, so on this frame both land 10 in, at y = 110.
  EXPECT_EQ(thread::port_center(doc, ctx.layout, short_frame, true, 1), at(200, 110));  // half the edge, not 12
  EXPECT_EQ(thread::port_center(doc, ctx.layout, short_frame, false, 1), at(100, 110));
  EXPECT_EQ(thread::port_center(doc, ctx.layout, tall, true, 1), at(400, 288));
  EXPECT_EQ(thread::port_center(doc, ctx.layout, tall, false, 1), at(300, 114.5));
  // The distance is in screen pixels, so zoom 2 halves it in document units: 300 − 12 / 2 = 294.
  EXPECT_EQ(thread::port_center(doc, ctx.layout, tall, true, 2), at(400, 294));
  EXPECT_FALSE(thread::port_center(doc, ctx.layout, ItemId{999}, true, 1));

  // A rotated frame's ports turn with it.
  ThreadScene r;
  const ItemId turned = r.frame({0, 0, 100, 200});
  Item& item = *r.s.doc.item_mut(turned);
  // The rotation applies first, then the move: (100, 188) turns to (−188, 100) and lands on (112,
  // 400) in spread coordinates.
  item.xf = Affine::translate(300, 300) * Affine::rotate(std::numbers::pi / 2);
  const ToolContext& rc = r.s.context();
  const Point out = *thread::port_center(*rc.doc, rc.layout, turned, true, 1);
  const Point want = at(300 - 188, 300 + 100);  // (100, 188) turned a quarter clockwise, then moved
  EXPECT_NEAR(out.x, want.x, 1e-9);
  EXPECT_NEAR(out.y, want.y, 1e-9);

  // Hits: selected text frames only, within 6.25 pixels on both axes (inclusive), at any zoom.
  ThreadScene h;
  const ItemId a = h.frame({100, 100, 200, 300});
  const ItemId empty{h.s.doc.next_id};
  h.s.doc.spreads = {spread({h.s.doc.spreads[0]->pages[0]},
                            {*h.s.doc.item(a), test::rect(empty.value, {300, 100, 400, 300})})};
  h.s.ctx.view.zoom = 2;
  h.s.ctx.selection.items = {empty, a};
  const ToolContext& hc = h.s.context();
  const Point port = *thread::port_center(*hc.doc, hc.layout, a, true, 2);
  // At zoom 2 the reach is 6.25 / 2 = 3.125 units. That value and the port's coordinates are exact
  // in binary, so the limit itself can be tested: 3.125 on both axes hits, 3.13 on one axis
  // misses.
  EXPECT_EQ(thread::port_at(hc, port + Point{3.125, -3.125}), (std::pair{a, true}));
  EXPECT_FALSE(thread::port_at(hc, port + Point{3.13, 0}));
  EXPECT_EQ(thread::port_at(hc, *thread::port_center(*hc.doc, hc.layout, a, false, 2)), (std::pair{a, false}));
  // port_center must still give a point for the rectangle, since it is dereferenced here; port_at
  // is what turns it down.
  EXPECT_FALSE(thread::port_at(hc, *thread::port_center(*hc.doc, hc.layout, empty, true, 2)));  // an empty frame
  h.s.ctx.selection.items = {};
  EXPECT_FALSE(thread::port_at(h.s.context(), port));  // not selected
}

TEST(TextThreading, LoadedClicksAsCommands) {
  ThreadScene t;
  const ItemId a = t.frame({50, 50, 290, 200});
  const ItemId b = t.frame({310, 50, 550, 200});
  const ItemId h = t.frame({50, 300, 290, 400}, "");
  t.link(a, b);
  const ToolContext& ctx = t.s.context();
  const auto id = [](ItemId i) { return std::to_string(i.value); };
  // Loaded is filled in this order: the origin frame, the expectation, the loaded frame, and its
  // side, with true for the out port.
  const struct {
    const char* name;
    Loaded loaded;
    Mods mods;
    Point press, release;
    // The wanted rectangles follow from the columns. A press at (330, 500) is in the column
    // 310–550, which runs down to 750. (300, 740) is the middle of the gutter, 10 from either
    // column, and the left one is used; only 10 points remain below it, so the frame is 72 tall
    // and ends at 812. At x = 700 the frame starts at the click itself and is 240 wide, ending at
    // 940.
    std::string want;  // command and params, or "" for none
  } rows[] = {
      {"out port, the frame already following: unthread after", {{}, {}, a, true}, {}, at(400, 100), at(400, 100),
       R"(text.unthread {"frame":)" + id(a) + R"(,"side":"after"})"},
      {"in port, the frame before: unthread before", {{}, {}, b, false}, {}, at(100, 100), at(100, 100),
       R"(text.unthread {"frame":)" + id(b) + R"(,"side":"before"})"},
      {"in port of the first frame, another frame H: from H to the loaded frame", {{}, {}, a, false}, {},
       at(100, 350), at(100, 350), R"(text.thread {"from":)" + id(h) + R"(,"to":)" + id(a) + "}"},
      {"in port with a frame before: from that frame to H", {{}, {}, b, false}, {}, at(100, 350), at(100, 350),
       R"(text.thread {"from":)" + id(a) + R"(,"to":)" + id(h) + "}"},
      {"out port, H, with Shift: autoflow", {{}, {}, b, true}, {.shift = true}, at(100, 350), at(100, 350),
       R"(text.thread {"autoflow":true,"from":)" + id(b) + R"(,"to":)" + id(h) + "}"},
      {"a click 2 pixels from the press in a column: the nearer column down to its bottom", {{}, {}, b, true}, {},
       at(330, 500), at(332, 500),
       R"(text.thread {"from":)" + id(b) + R"(,"rect":[310.0,500.0,550.0,750.0],"spread":{"index":0,"kind":"doc"}})"},
      {"a click less than 12 points above the column bottom: 72 tall", {{}, {}, b, true}, {}, at(300, 740),
       at(300, 740),
       R"(text.thread {"from":)" + id(b) + R"(,"rect":[50.0,740.0,290.0,812.0],"spread":{"index":0,"kind":"doc"}})"},
      {"beside the page: one column wide from the click", {{}, {}, a, false}, {}, at(700, 400), at(700, 400),
       R"(text.thread {"rect":[700.0,400.0,940.0,750.0],"spread":{"index":0,"kind":"doc"},"to":)" + id(a) + "}"},
      {"a drag makes the dragged frame", {{}, {}, b, true}, {}, at(320, 500), at(420, 560),
       R"(text.thread {"from":)" + id(b) + R"(,"rect":[320.0,500.0,420.0,560.0],"spread":{"index":0,"kind":"doc"}})"},
      {"a link the document refuses: nothing", {{}, {}, a, true}, {}, at(100, 100), at(100, 100), ""},
  };
  for (const auto& r : rows) {
    const std::optional<thread::Click> c = r.loaded.click(ctx, r.mods, r.press, r.release);
    EXPECT_EQ(c ? c->command.name + " " + text(c->command.params) : std::string(), r.want) << r.name;
  }
  // What the cursor shows, and what each click expects next.
  const Loaded out_a{{}, {}, a, true};
  // From a's out port, b already follows, so the cursor offers to unthread; a cannot follow itself
  // and is refused; the bare spot below h has no target, although a click on bare page still makes
  // a new frame.
  EXPECT_EQ(out_a.target(ctx, at(400, 100)).kind, TargetKind::unthread);
  EXPECT_EQ(out_a.target(ctx, at(100, 100)).kind, TargetKind::refused);
  EXPECT_EQ(out_a.target(ctx, at(100, 700)).kind, TargetKind::nothing);
  const Loaded out_b{{}, {}, b, true};
  EXPECT_EQ(out_b.target(ctx, at(100, 350)).kind, TargetKind::link);
  EXPECT_EQ(out_b.click(ctx, {}, at(100, 350), at(100, 350))->expect, (Expectation{Expectation::Kind::equal_to, h}));
  // A new frame's id is not known before the command runs, unlike h's above. As b already follows
  // a, success shows as a follower other than b. Nothing follows b, so in the next check whatever
  // frame appears there will do.
  EXPECT_EQ(out_a.click(ctx, {}, at(100, 500), at(100, 500))->expect,
            (Expectation{Expectation::Kind::changed_from, b}));
  EXPECT_EQ(out_b.click(ctx, {}, at(100, 500), at(100, 500))->expect, (Expectation{Expectation::Kind::any, {}}));

  // A port's own unthread.
  EXPECT_EQ(text(thread::unthread_at_port(*ctx.doc, a, true)->params), R"({"frame":)" + id(a) + R"(,"side":"after"})");
  EXPECT_EQ(text(thread::unthread_at_port(*ctx.doc, b, false)->params), R"({"frame":)" + id(b) + R"(,"side":"before"})");
  // Nothing comes before a and nothing after h, so there is no link to cut and no command.
  EXPECT_FALSE(thread::unthread_at_port(*ctx.doc, a, false));
  EXPECT_FALSE(thread::unthread_at_port(*ctx.doc, h, true));
}

TEST(TextThreading, ResolveFollowsTheDocument) {
  ThreadScene t;
  const ItemId a = t.frame({50, 50, 290, 200});
  const ItemId h = t.frame({50, 300, 290, 400}, "");
  // This copy, taken before the link, later plays the document after an undo.
  const Document before = t.s.doc;
  // An Alt-click threaded H after the loaded frame: the next resolve moves on to H.
  Loaded loaded{{}, Expectation{Expectation::Kind::equal_to, h}, a, true};
  t.link(a, h);
  const std::optional<Loaded> moved = loaded.resolve(t.s.doc);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, (Loaded{a, std::nullopt, h, true}));
  EXPECT_EQ(moved->resolve(t.s.doc), moved);  // nothing more to do
  // Undone: back to the origin.
  EXPECT_EQ(moved->resolve(before), (Loaded{std::nullopt, std::nullopt, a, true}));
  // An expectation the document does not meet leaves the cursor where it is.
  Loaded other{{}, Expectation{Expectation::Kind::changed_from, h}, a, true};
  // h still follows a, so "changed from h" is not met. The expectation is dropped all the same,
  // and the cursor no longer waits for a change.
  EXPECT_EQ(other.resolve(t.s.doc), (Loaded{std::nullopt, std::nullopt, a, true}));
  // A frame that is gone drops the cursor.
  EXPECT_FALSE((Loaded{{}, {}, ItemId{999}, true}).resolve(t.s.doc));

  // A thread of 1,000 frames.
  ThreadScene big;
  std::vector<ItemId> frames;
  for (int i = 0; i < 1000; ++i) frames.push_back(big.frame({50, 50.0 + i * 0.5, 290, 60.0 + i * 0.5}, i ? "" : "x"));
  for (std::size_t i = 1; i < frames.size(); ++i) big.link(frames[i - 1], frames[i]);
  Loaded run{{}, Expectation{}, frames[0], true};
  for (std::size_t i = 1; i < frames.size(); ++i) {
    // Each resolve moves on by one frame and clears the expectation it used, so the loop has to
    // set a new one before the next step.
    const std::optional<Loaded> next = run.resolve(big.s.doc);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->frame, frames[i]);
    run = *next;
    run.expect = Expectation{};
  }
  // With no expectation left, resolve only checks that the last frame still follows its origin,
  // and the cursor stays at the end of the thread.
  run.expect.reset();
  EXPECT_EQ(run.resolve(big.s.doc)->frame, frames.back());
}

}  // namespace
}  // namespace qv::tools::thread_tests
