// The canvas's input on scripted frames of the headless harness (a fake clock): what the current tool
// receives, the click counter, the Hand tool's hold, panning and zooming, and the keys and clipboard
// events that become commands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "tools/tool.hpp"
#include "ui/app.hpp"
#include "ui/canvas/frame.hpp"
#include "ui/canvas/input.hpp"
#include "ui/canvas/view.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui::canvas {
namespace {

using tools::PointerPhase;

// A tool that keeps what it was given.
class RecordingTool final : public tools::Tool {
 public:
  std::string name = "selection";
  bool text = false;
  std::vector<tools::Action> key_answer;
  std::vector<tools::PointerEvent> events;
  std::vector<tools::ToolKey> keys;

  std::string_view id() const override { return name; }
  std::vector<tools::Action> pointer(const tools::ToolContext&, const tools::PointerEvent& e) override {
    events.push_back(e);
    return {};
  }
  std::vector<tools::Action> key(const tools::ToolContext&, tools::ToolKey k, tools::Mods) override {
    keys.push_back(k);
    return key_answer;
  }
  std::vector<tools::Overlay> overlays(const tools::ToolContext&) override { return {}; }
  tools::Cursor cursor(const tools::ToolContext&, Point, tools::Mods) override { return tools::Cursor::Arrow; }
  bool busy() const override { return false; }
  bool wants_text(const tools::ToolContext&) override { return text; }
};

Document one_page() {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  Spread s;
  Page p;
  p.width = 612;
  p.height = 792;
  s.pages = {p};
  layout_pages(s.pages);
  doc.spreads.push_back(share(std::move(s)));
  return doc;
}

// The canvas of one page in a region of 1000 × 800 (the page area from (15, 15) below the rulers),
// over commands that record their calls and a tool that records its events.
struct InputFixture {
  testing::CommandRecorder rec{{"text.insert", "edit.copy", "edit.cut", "edit.paste", "edit.pasteWithoutFormatting",
                                "edit.deselectAll", "tool.select"}};
  DesignApp app{rec.session(), Services{}};
  testing::Harness h;
  RecordingTool* tool = nullptr;
  Rect region{{0, 0}, {1000, 800}};

  InputFixture() {
    rec.session().add_document(DocState(one_page(), std::nullopt));
    auto owned = std::make_unique<RecordingTool>();
    tool = owned.get();
    rec.session().tool = std::move(owned);
    frame();  // fitted
  }
  void frame(double dt = 1.0 / 60.0) {
    RecordingPainter p;
    h.frame([&](Context& ctx, Rect) { show_with(app, ctx, region, p); }, dt);
  }
  // The tool's events other than Move, as text: "Down 2" (phase and clicks).
  std::vector<std::string> taken() const {
    std::vector<std::string> out;
    static constexpr const char* kNames[] = {"Down", "Drag", "Up", "Move", "DoubleClick"};
    for (const tools::PointerEvent& e : tool->events) {
      if (e.phase != PointerPhase::Move) out.push_back(std::string(kNames[int(e.phase)]) + " " + std::to_string(e.clicks));
    }
    return out;
  }
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& c : rec.calls()) out.push_back(c.name);
    return out;
  }
  const View& view() const { return *app.view(); }
  void click(Pos2 at) {
    h.move_to(at);
    frame();
    h.press(at);
    frame();
    h.release(at);
    frame();
  }
};

TEST(CanvasInput, ClicksCountAndRestart) {
  const struct Case {
    const char* name;
    int clicks;
    std::vector<std::string> want;
  } cases[] = {
      {"one click", 1, {"Down 1", "Up 1"}},
      {"three clicks", 3, {"Down 1", "Up 1", "Down 2", "Up 1", "Down 3", "Up 1"}},
  };
  for (const Case& c : cases) {
    InputFixture f;
    for (int i = 0; i < c.clicks; ++i) f.click({500, 400});
    EXPECT_EQ(f.taken(), c.want) << c.name;
  }
  // Two clicks further apart than the delay, or than the distance, count 1 each.
  InputFixture slow;
  slow.click({500, 400});
  slow.frame(0.31);
  slow.click({500, 400});
  EXPECT_EQ(slow.taken(), (std::vector<std::string>{"Down 1", "Up 1", "Down 1", "Up 1"}));
  InputFixture apart;
  apart.click({500, 400});
  apart.click({507, 400});
  EXPECT_EQ(apart.taken(), (std::vector<std::string>{"Down 1", "Up 1", "Down 1", "Up 1"}));

  // A press that moved beyond the click distance does not continue a multi-click: a quick new press
  // at the same place starts at 1 again.
  InputFixture moved;
  moved.h.move_to({500, 400});
  moved.frame();
  moved.h.press({500, 400});
  moved.frame();
  moved.h.move_to({530, 400});
  moved.frame();
  moved.h.release({530, 400});
  moved.frame();
  moved.click({500, 400});
  EXPECT_EQ(moved.taken(), (std::vector<std::string>{"Down 1", "Drag 1", "Up 1", "Down 1", "Up 1"}));

  // The Down's point is the press in canvas coordinates; Moves come while no press is held.
  const tools::PointerEvent& down = moved.tool->events[1];
  const Xf xf = Xf::of(moved.view(), *moved.app.panes.canvas_rect);
  EXPECT_EQ(down.at, xf.to_canvas({500, 400}));
  EXPECT_EQ(moved.tool->events.front().phase, PointerPhase::Move);
}

// A double click that the window system hands over in one go, while each frame takes half a second:
// the presses and releases reach the tool one frame each, and they are counted by their own times,
// not by the frames', so the second press is still the double click's.
TEST(CanvasInput, ADoubleClickInSlowFramesCountsByTheEventsTimes) {
  InputFixture f;
  f.h.move_to({500, 400});
  f.frame();
  const double t = f.h.time();
  const std::pair<bool, double> steps[] = {{true, 0.0}, {false, 0.04}, {true, 0.08}, {false, 0.12}};
  for (const auto& [pressed, after] : steps) {
    f.h.event(event::PointerButton{{500, 400}, PointerButton::Primary, pressed, Modifiers{}, t + after});
  }
  for (int i = 0; i < 4; ++i) f.frame(0.5);
  EXPECT_EQ(f.taken(), (std::vector<std::string>{"Down 1", "Up 1", "Down 2", "Up 1"}));
}

TEST(CanvasInput, ADownDragAndUpInOneFrameAndAReleaseOutside) {
  InputFixture f;
  f.h.move_to({500, 400});
  f.frame();
  // Come together from the window system, they reach the canvas in frames of their own, in order: the
  // press where it happened, then the move and the release.
  f.h.press({500, 400}).move_to({540, 420}).release({540, 420});
  f.frame();
  f.frame();
  f.frame();
  EXPECT_EQ(f.taken(), (std::vector<std::string>{"Down 1", "Drag 1", "Up 1"}));

  // A press held, then a move and the release in one frame: the move still reaches the tool, at the
  // point the pointer let go.
  InputFixture late;
  late.h.move_to({500, 400});
  late.frame();
  late.h.press({500, 400});
  late.frame();
  late.h.move_to({540, 420}).release({540, 420});
  late.frame();
  ASSERT_EQ(late.taken(), (std::vector<std::string>{"Down 1", "Drag 1", "Up 1"}));
  const Xf late_xf = Xf::of(late.view(), *late.app.panes.canvas_rect);
  EXPECT_EQ(late.tool->events[late.tool->events.size() - 2].at, late_xf.to_canvas({540, 420}));

  // Released with the pointer outside the window: the Up comes at the centre of the page area.
  InputFixture g;
  g.h.move_to({500, 400});
  g.frame();
  g.h.press({500, 400});
  g.frame();
  g.h.release({990, 790}).event(event::PointerGone{});
  g.frame();
  ASSERT_EQ(g.taken(), (std::vector<std::string>{"Down 1", "Up 1"}));
  const Xf xf = Xf::of(g.view(), *g.app.panes.canvas_rect);
  EXPECT_EQ(g.tool->events.back().at, xf.to_canvas(g.app.panes.canvas_rect->center()));

  // A press on a ruler band is no press for the tool; nor is one outside the canvas.
  InputFixture r;
  r.click({5, 400});
  EXPECT_TRUE(r.taken().empty());
}

TEST(CanvasInput, TheHandToolsHold) {
  for (const bool option : {false, true}) {
    InputFixture f;
    f.tool->name = "hand";
    f.h.move_to({500, 400});
    f.frame();
    Modifiers m;
    m.alt = option;
    f.h.held = m;
    f.h.press({500, 400}, PointerButton::Primary, m);
    f.frame();
    for (int i = 0; i < 12; ++i) f.frame(0.1);  // 1.2 s held still
    f.h.release({500, 400}, PointerButton::Primary, m);
    f.frame();
    if (option) {
      EXPECT_EQ(f.taken(), (std::vector<std::string>{"Down 1", "Up 1"}));
      continue;
    }
    ASSERT_EQ(f.taken(), (std::vector<std::string>{"Down 1", "Up 1", "Down 1", "Up 1"}));
    EXPECT_FALSE(f.tool->events[2].mods.alt);  // the pair: an Up without Option, a Down with it
    EXPECT_TRUE(f.tool->events[3].mods.alt);
    EXPECT_FALSE(f.h.ctx().memory().get_temp<Hold>(Id::from_name("canvas_hold").with(std::uint64_t{0})));
  }
  // Pending, the hold asks for a frame within 0.1 s.
  InputFixture f;
  f.tool->name = "hand";
  f.h.move_to({500, 400});
  f.frame();
  f.h.press({500, 400});
  f.frame();
  f.frame(0.05);
  ASSERT_TRUE(f.h.last_output().repaint_after);
  EXPECT_LE(*f.h.last_output().repaint_after, 0.1);
}

TEST(CanvasInput, PanningAndZooming) {
  // The middle button pans in every tool, the tool seeing no press.
  for (const char* name : {"selection", "type", "hand", "pen", "zoom"}) {
    InputFixture f;
    f.tool->name = name;
    const View before = f.view();
    f.h.move_to({500, 400});
    f.frame();
    f.h.press({500, 400}, PointerButton::Middle);
    f.frame();
    f.h.move_to({540, 430});
    f.frame();
    f.h.release({540, 430}, PointerButton::Middle);
    f.frame();
    EXPECT_NEAR(f.view().origin.first, before.origin.first - 40 / before.zoom, 1e-9) << name;
    EXPECT_NEAR(f.view().origin.second, before.origin.second - 30 / before.zoom, 1e-9) << name;
    EXPECT_TRUE(f.taken().empty()) << name;
  }

  // Space held pans with the primary button outside text; with a caret it is typed.
  InputFixture space;
  const View before = space.view();
  space.h.move_to({500, 400}).key_down(Key::Space);
  space.frame();
  ASSERT_FALSE(space.tool->events.empty());
  EXPECT_TRUE(space.tool->events.back().mods.space);  // the pointer's events carry it
  space.h.press({500, 400});
  space.frame();
  space.h.move_to({480, 390});
  space.frame();
  space.h.release({480, 390}).key_up(Key::Space);
  space.frame();
  EXPECT_NEAR(space.view().origin.first, before.origin.first + 20 / before.zoom, 1e-9);
  EXPECT_TRUE(space.taken().empty());

  InputFixture caret;
  caret.tool->text = true;
  const View still = caret.view();
  caret.h.move_to({500, 400}).key_down(Key::Space).type(" ");
  caret.frame();
  caret.h.press({500, 400});
  caret.frame();
  caret.h.move_to({480, 390});
  caret.frame();
  EXPECT_EQ(caret.view().origin, still.origin);
  ASSERT_EQ(caret.rec.calls().size(), 1u);
  EXPECT_EQ(caret.rec.calls()[0].name, "text.insert");
  EXPECT_EQ(*json::to_compact(caret.rec.calls()[0].params), R"({"text":" "})");
  EXPECT_EQ(caret.taken(), (std::vector<std::string>{"Down 1", "Drag 1"}));

  // A tool's drag goes on when Space comes down during it.
  InputFixture drag;
  drag.h.move_to({500, 400});
  drag.frame();
  drag.h.press({500, 400});
  drag.frame();
  drag.h.key_down(Key::Space).move_to({540, 400});
  drag.frame();
  drag.h.release({540, 400});
  drag.frame();
  EXPECT_EQ(drag.taken(), (std::vector<std::string>{"Down 1", "Drag 1", "Up 1"}));

  // The command key with the wheel zooms about the pointer: 100 points by 1.3, 400 by 2 (the most).
  for (const auto& [delta, factor] : {std::pair{100.0f, 1.3}, std::pair{400.0f, 2.0}, std::pair{-400.0f, 0.5}}) {
    InputFixture z;
    const double zoom = z.view().zoom;
    z.h.move_to({500, 400});
    z.frame();
    const Point under = Xf::of(z.view(), *z.app.panes.canvas_rect).to_canvas({500, 400});
    Modifiers cmd;
    cmd.command = cmd.ctrl = true;
    z.h.held = cmd;
    z.h.scroll({0, delta});
    z.frame();
    EXPECT_NEAR(z.view().zoom, zoom * factor, 1e-9) << delta;
    const Point now = Xf::of(z.view(), *z.app.panes.canvas_rect).to_canvas({500, 400});
    EXPECT_NEAR(now.x, under.x, 1e-3) << delta;
    EXPECT_NEAR(now.y, under.y, 1e-3) << delta;
  }
  // The wheel alone scrolls: the document moves with it.
  InputFixture w;
  const View start = w.view();
  w.h.move_to({500, 400});
  w.frame();
  w.h.scroll({0, -40});
  w.frame();
  EXPECT_NEAR(w.view().origin.second, start.origin.second + 40 / start.zoom, 1e-9);
  EXPECT_EQ(w.view().zoom, start.zoom);
}

TEST(CanvasInput, KeysAndTheClipboard) {
  // Escape that the tool leaves alone deselects everything; one it acts on does not.
  InputFixture f;
  f.h.key(Key::Escape);
  f.frame();
  EXPECT_EQ(f.commands(), std::vector<std::string>{"edit.deselectAll"});
  f.tool->key_answer = {tools::action::Run{"edit.cut", json::Value(json::Object())}};
  f.h.key(Key::Escape);
  f.frame();
  EXPECT_EQ(f.commands(), (std::vector<std::string>{"edit.deselectAll", "edit.cut"}));
  // Mapped keys reach the tool, others do not.
  f.tool->key_answer.clear();
  f.h.key(Key::Delete).key(Key::ArrowLeft).key(Key::A).key(Key::PageUp).key(Key::Tab);
  f.frame();
  EXPECT_EQ(f.tool->keys, (std::vector<tools::ToolKey>{tools::ToolKey::Escape, tools::ToolKey::Escape,
                                                        tools::ToolKey::Delete, tools::ToolKey::Left,
                                                        tools::ToolKey::Tab}));

  // An open dialog has the keyboard: its Escape and Delete leave the canvas and the tool alone.
  InputFixture d;
  d.app.ui_state.dialog = Dialog::new_("closeDocument");
  d.h.key(Key::Escape).key(Key::Delete);
  d.frame();
  EXPECT_TRUE(d.commands().empty());
  EXPECT_TRUE(d.tool->keys.empty());

  // Outside text, copy and paste run as the menu runs them; with the native menu bar the menu does.
  InputFixture c;
  c.h.event(event::Copy{}).event(event::Paste{"pasted"});
  c.frame();
  EXPECT_EQ(c.commands(), (std::vector<std::string>{"edit.copy", "edit.paste"}));
  // The paste lands at the view's centre: the app adds the spread and point there.
  EXPECT_EQ(*json::to_compact(c.rec.calls()[1].params), R"({"at":[306.0,396.0],"spread":{"index":0,"kind":"doc"},"text":"pasted"})");
  InputFixture native;
  native.app.startup.native_menu_installed = true;
  native.h.key(Key::C, Modifiers{.ctrl = true, .command = true}).event(event::Copy{});
  native.frame();
  EXPECT_TRUE(native.commands().empty());
  // In text: copy and cut run, Shift+paste pastes without formatting, typed text is inserted.
  InputFixture t;
  t.tool->text = true;
  t.h.held = Modifiers{.shift = true};
  t.h.event(event::Cut{}).event(event::Paste{"p"}).type("é");
  t.frame();
  EXPECT_EQ(t.commands(), (std::vector<std::string>{"edit.cut", "edit.pasteWithoutFormatting", "text.insert"}));
  EXPECT_EQ(*json::to_compact(t.rec.calls()[2].params), R"({"text":"é"})");
  // Typed text outside text editing is nobody's here.
  InputFixture plain;
  plain.h.type("x");
  plain.frame();
  EXPECT_TRUE(plain.commands().empty());
}

TEST(CanvasInput, APressOnATurnedView) {
  InputFixture f;
  f.app.view_mut()->rotation = 1;
  f.frame();
  // Turned, the rulers are gone and the page area is the turned rectangle; a press anywhere on the
  // widget reaches the tool, mapped through the turn.
  f.click({60, 700});
  ASSERT_EQ(f.taken(), (std::vector<std::string>{"Down 1", "Up 1"}));
  const Xf xf = Xf::of(f.view(), *f.app.panes.canvas_rect);
  const Point at = f.tool->events[f.tool->events.size() - 2].at;
  EXPECT_EQ(at, xf.to_canvas({60, 700}));
  EXPECT_EQ(xf.quarter_turns, 1);
}

}  // namespace
}  // namespace qv::ui::canvas
