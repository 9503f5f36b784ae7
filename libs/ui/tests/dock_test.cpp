// The older panel arrangement in the harness: the dock and icon columns with their header strips,
// tabs and icons, the fly-out's place and its float and close buttons, the floating panel windows with
// their dock and close buttons, and that all of it gives way to a stored layout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panel_docking/commands.hpp"
#include "ui/panel_docking/dock.hpp"
#include "ui/panel_docking/registry.hpp"
#include "ui/panel_docking/surface.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui {
namespace dock_test {

namespace pd = panel_docking;

using Entry = std::pair<std::string, std::array<float, 2>>;

struct Window {
  Session session;
  DesignApp app{session, Services{}};
  UiState& s = app.ui_state;
  testing::Harness h;
  bool draw_columns = true;
  Rect left;  // what the columns left of the window
  RecordingPainter* recorder = nullptr;

  explicit Window(bool columns = true) : draw_columns(columns) { frames(3); }
  void frame() {
    h.frame([this](Context& ctx, Rect root) {
      ctx.impl().widget_recorder = recorder;
      left = root;
      if (draw_columns) dock::show(app, ctx, left);
      dock::flyout(app, ctx);
      dock::floating(app, ctx);
      ctx.impl().widget_recorder = nullptr;
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // One frame's painting.
  std::vector<RecordingPainter::Op> painted() {
    RecordingPainter rec;
    recorder = &rec;
    frame();
    recorder = nullptr;
    return rec.ops();
  }
  std::optional<WidgetRecord> find(WidgetRole role, std::string_view label) { return h.find(role, label); }
  Pos2 at(WidgetRole role, std::string_view label) {
    const auto w = find(role, label);
    EXPECT_TRUE(w.has_value()) << label;
    return w ? w->rect.center() : Pos2{};
  }
  void click(Pos2 at) {
    h.move_to(at);
    frame();
    h.press(at);
    frame();
    h.release(at);
    frames(2);
  }
  // The toolkit window of a floating panel.
  ImGuiWindow* floating_window(std::string_view id) {
    h.ctx().impl().make_current();
    return ImGui::FindWindowByName(dock::floating_window_name("", id).c_str());
  }
  ImGuiWindow* flyout_window() {
    h.ctx().impl().make_current();
    ImGuiWindow* w = ImGui::FindWindowByName("##panel_flyout");
    return w != nullptr && w->Active ? w : nullptr;
  }
  // The icon buttons in the order drawn.
  std::vector<WidgetRecord> icons() {
    std::vector<WidgetRecord> out;
    for (const WidgetRecord& r : h.widgets()) {
      if (r.role == WidgetRole::Button && pd::normalize(r.label)) out.push_back(r);
    }
    return out;
  }
};

bool has_rect(const std::vector<RecordingPainter::Op>& ops, const Rect& r, Color32 fill) {
  return std::ranges::any_of(ops, [&](const auto& op) {
    const auto* o = std::get_if<RecordingPainter::RectOp>(&op);
    return o != nullptr && o->fill == fill && std::abs(o->rect.min.x - r.min.x) < 0.01f &&
           std::abs(o->rect.min.y - r.min.y) < 0.01f && std::abs(o->rect.max.x - r.max.x) < 0.01f &&
           std::abs(o->rect.max.y - r.max.y) < 0.01f;
  });
}

TEST(OlderDock, TheDefaultStateDrawsBothColumns) {
  Window w;
  const Rect screen = w.h.ctx().screen_rect();
  const Tokens t = Tokens::get_or_dark(w.h.ctx());
  const auto ops = w.painted();
  EXPECT_FALSE(w.s.docking.has_value());
  // The dock column at the right edge, the icon column left of it.
  EXPECT_EQ(w.left.max.x, screen.max.x - 253.0f - 37.0f);
  const float dock_left = screen.max.x - 253.0f;
  // Both header strips, 11 points high, and the tab strip under the dock column's.
  EXPECT_TRUE(has_rect(ops, {{dock_left, screen.min.y}, {screen.max.x, screen.min.y + 11.0f}}, t.tab_strip));
  EXPECT_TRUE(has_rect(ops, {{dock_left - 37.0f, screen.min.y}, {dock_left, screen.min.y + 11.0f}}, t.tab_strip));
  EXPECT_TRUE(has_rect(ops, {{dock_left, screen.min.y + 11.0f}, {screen.max.x, screen.min.y + 38.0f}}, t.tab_strip));
  // The tabs: Properties selected, filled with the column's colour, each followed by a rule.
  const auto properties = w.find(WidgetRole::Tab, "Properties");
  ASSERT_TRUE(properties.has_value());
  EXPECT_TRUE(properties->state.selected);
  EXPECT_EQ(properties->rect.min.x, dock_left);
  EXPECT_TRUE(has_rect(ops, properties->rect, t.panel));
  for (std::string_view tab : {"Pages", "Layers"}) {
    const auto r = w.find(WidgetRole::Tab, tab);
    ASSERT_TRUE(r.has_value()) << tab;
    EXPECT_FALSE(r->state.selected) << tab;
    EXPECT_FALSE(has_rect(ops, r->rect, t.panel)) << tab;
  }
  EXPECT_TRUE(std::ranges::any_of(ops, [&](const auto& op) {
    const auto* l = std::get_if<RecordingPainter::Line>(&op);
    return l != nullptr && l->stroke == Stroke{1.0f, t.divider} && l->a.x == properties->rect.max.x - 0.5f &&
           l->a.y == properties->rect.min.y;
  }));
  // The icons: the other panels from Stroke on, none selected, inside the icon column.
  const auto icons = w.icons();
  ASSERT_GE(icons.size(), 20u);
  EXPECT_EQ(icons.front().label, "Stroke");
  EXPECT_EQ(icons[1].label, "Swatches");
  for (const WidgetRecord& r : icons) {
    EXPECT_FALSE(r.state.selected) << r.label;
    EXPECT_GE(r.rect.min.x, dock_left - 37.0f);
    EXPECT_LE(r.rect.max.x, dock_left);
  }
  EXPECT_FALSE(w.find(WidgetRole::Button, "Properties"));
  EXPECT_FALSE(w.flyout_window());
}

TEST(OlderDock, ACollapsedDockLeavesTheIconColumnAtTheEdge) {
  Window w;
  w.s.dock_expanded = false;
  w.frames(2);
  const Rect screen = w.h.ctx().screen_rect();
  EXPECT_EQ(w.left.max.x, screen.max.x - 37.0f);
  EXPECT_FALSE(w.find(WidgetRole::Tab, "Properties"));
  const auto stroke = w.find(WidgetRole::Button, "Stroke");
  ASSERT_TRUE(stroke.has_value());
  EXPECT_GE(stroke->rect.min.x, screen.max.x - 37.0f);
}

TEST(OlderDock, TabsSelectTheBody) {
  Window w;
  w.click(w.at(WidgetRole::Tab, "Layers"));
  EXPECT_EQ(w.s.dock_tab, "layers");
  EXPECT_TRUE(w.find(WidgetRole::Tab, "Layers")->state.selected);
  // A tab id that is none of the three selects no tab (the Properties body shows).
  w.s.dock_tab = "swatches";
  w.frames(2);
  for (std::string_view tab : {"Properties", "Pages", "Layers"}) EXPECT_FALSE(w.find(WidgetRole::Tab, tab)->state.selected);
}

TEST(OlderDock, AnIconTogglesTheFlyout) {
  Window w;
  w.click(w.at(WidgetRole::Button, "Swatches"));
  EXPECT_EQ(w.s.open_panel, "swatches");
  EXPECT_FALSE(w.s.docking.has_value());
  EXPECT_TRUE(w.find(WidgetRole::Button, "Swatches")->state.selected);
  ImGuiWindow* fly = w.flyout_window();
  ASSERT_NE(fly, nullptr);
  const Rect screen = w.h.ctx().screen_rect();
  // 1440 − 37 − 253 − 262 = 888: its right edge 6 points left of the icon column.
  EXPECT_EQ(fly->Pos.x, screen.max.x - 37.0f - 253.0f - 262.0f);
  EXPECT_EQ(fly->Pos.y, 120.0f);
  EXPECT_EQ(fly->Size.x, 256.0f);
  EXPECT_EQ(fly->Size.y, screen.max.y - 120.0f - 12.0f);
  w.click(w.at(WidgetRole::Button, "Swatches"));
  EXPECT_FALSE(w.s.open_panel.has_value());
  EXPECT_FALSE(w.find(WidgetRole::Button, "Swatches")->state.selected);
  w.frame();
  EXPECT_EQ(w.flyout_window(), nullptr);
}

TEST(OlderDock, TheFlyoutFollowsTheDockWidth) {
  // Collapsed: beside the icon column; no dock column drawn yet: 280 points assumed.
  struct Case {
    bool expanded;
    bool columns;
    float from_right;
  };
  for (const Case c : {Case{false, true, 37.0f + 262.0f}, Case{true, false, 37.0f + 280.0f + 262.0f}}) {
    Window w(c.columns);
    w.s.dock_expanded = c.expanded;
    w.s.open_panel = "stroke";
    w.frames(2);
    ImGuiWindow* fly = w.flyout_window();
    ASSERT_NE(fly, nullptr);
    EXPECT_EQ(fly->Pos.x, w.h.ctx().screen_rect().max.x - c.from_right) << c.expanded;
  }
}

// Arabic mirrors the columns: the dock column at the window's left edge, the icon column right of it,
// the fly-out 6 points right of the icons, and the dock column widened by dragging its right edge.
TEST(OlderDock, ArabicMirrorsTheColumns) {
  Window w;
  w.s.language = "ar";
  w.s.open_panel = "stroke";
  w.frames(3);
  const Rect screen = w.h.ctx().screen_rect();
  EXPECT_EQ(w.left.min.x, screen.min.x + 253.0f + 37.0f);
  EXPECT_EQ(w.left.max.x, screen.max.x);
  // The icons by their translated labels, Stroke the first of them.
  const std::string stroke(i18n::tr("ar", "Stroke"));
  ASSERT_NE(stroke, "Stroke");
  std::vector<WidgetRecord> icons;
  for (const pd::PanelRow& row : pd::panels().subspan(3)) {
    if (const auto r = w.find(WidgetRole::Button, i18n::tr("ar", row.label))) icons.push_back(*r);
  }
  ASSERT_GE(icons.size(), 20u);
  for (const WidgetRecord& r : icons) {
    EXPECT_GE(r.rect.min.x, screen.min.x + 253.0f) << r.label;
    EXPECT_LE(r.rect.max.x, screen.min.x + 253.0f + 37.0f) << r.label;
  }
  ImGuiWindow* fly = w.flyout_window();
  ASSERT_NE(fly, nullptr);
  EXPECT_EQ(fly->Pos.x, screen.min.x + 253.0f + 37.0f + 6.0f);
  const Pos2 edge{screen.min.x + 253.0f - 2.0f, 400.0f};
  w.h.move_to(edge);
  w.frame();
  w.h.press(edge);
  w.frame();
  for (int i = 1; i <= 4; ++i) {
    w.h.move_to({edge.x + 10.0f * float(i), edge.y});
    w.frame();
  }
  w.h.release({edge.x + 40.0f, edge.y});
  w.frames(2);
  EXPECT_EQ(w.left.min.x, screen.min.x + 293.0f + 37.0f);
}

// The dock column's header glyph ends the strip as the column reads: 8 points in from its right end,
// from its left end in Arabic, where the tabs below run from the right (it stayed at the right).
TEST(OlderDock, TheHeaderGlyphEndsTheStripAsItReads) {
  struct Case {
    const char* language;
    const char* glyph;
    bool at_left;
  };
  for (const Case& c : {Case{"en", "\u00bb", false}, Case{"ar", "\u00ab", true}}) {
    Window w;
    w.s.language = c.language;
    w.frames(2);
    const Rect screen = w.h.ctx().screen_rect();
    const Rect dock = c.at_left ? Rect{screen.min, {screen.min.x + 253.0f, screen.max.y}}
                                : Rect{{screen.max.x - 253.0f, screen.min.y}, screen.max};
    // A recorder that lays text out, as the header's glyph is given as text.
    RecordingPainter rec(&w.h.ctx().fonts());
    w.recorder = &rec;
    w.frame();
    w.recorder = nullptr;
    int found = 0;
    for (const auto& op : rec.ops()) {
      const auto* t = std::get_if<RecordingPainter::Text>(&op);
      if (t == nullptr || t->galley->job.text != c.glyph || t->pos.y > screen.min.y + 11.0f) continue;
      if (t->pos.x < dock.min.x || t->pos.x >= dock.max.x) continue;
      ++found;
      const float right = t->pos.x + t->galley->size().x;
      if (c.at_left) {
        EXPECT_NEAR(t->pos.x, dock.min.x + 8.0f, 0.5f) << c.language;
      } else {
        EXPECT_NEAR(right, dock.max.x - 8.0f, 0.5f) << c.language;
      }
    }
    EXPECT_EQ(found, 1) << c.language;
  }
}

TEST(OlderDock, TheFlyoutsButtons) {
  Window w;
  w.s.open_panel = "swatches";
  w.frames(2);
  const float x = w.flyout_window()->Pos.x;
  const float right = x + 256.0f;
  // Close: the fly-out goes.
  w.click({right - 22.0f + 9.0f, 120.0f + 4.0f + 9.0f});
  EXPECT_FALSE(w.s.open_panel.has_value());
  // Float: a layout is stored with the panel in a window at (x − 30, 150).
  w.s.open_panel = "swatches";
  w.frames(2);
  w.click({right - 44.0f + 9.0f, 120.0f + 4.0f + 9.0f});
  ASSERT_TRUE(w.s.docking.has_value());
  ASSERT_EQ(w.s.floating.size(), 1u);
  EXPECT_EQ(w.s.floating[0], (Entry{"swatches", {x - 30.0f, 150.0f}}));
  EXPECT_TRUE(w.s.docking->contains("properties") && w.s.docking->contains("layers"));
  EXPECT_FALSE(w.s.open_panel.has_value());
  EXPECT_EQ(w.flyout_window(), nullptr);
}

TEST(OlderDock, DraggingTheFlyoutsHeaderFloatsIt) {
  Window w;
  w.s.open_panel = "swatches";
  w.frames(2);
  const Pos2 from{w.flyout_window()->Pos.x + 40.0f, 133.0f};
  // 20 points: nothing.
  const auto drag = [&](Pos2 to) {
    w.h.move_to(from);
    w.frame();
    w.h.press(from);
    w.frame();
    w.h.move_to(to);
    w.frame();
    w.h.release(to);
    w.frames(2);
  };
  drag({from.x - 20.0f, from.y});
  EXPECT_FALSE(w.s.docking.has_value());
  EXPECT_EQ(w.s.open_panel, "swatches");
  drag({700.0f, 400.0f});
  ASSERT_TRUE(w.s.docking.has_value());
  ASSERT_EQ(w.s.floating.size(), 1u);
  EXPECT_EQ(w.s.floating[0], (Entry{"swatches", {680.0f, 390.0f}}));
}

TEST(OlderDock, FloatingWindows) {
  Window w;
  w.s.floating = {{"stroke", {50.0f, 60.0f}}};
  w.frames(2);
  ImGuiWindow* win = w.floating_window("stroke");
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->Pos.x, 50.0f);
  EXPECT_EQ(win->Pos.y, 60.0f);
  EXPECT_EQ(win->Size.x, 256.0f);
  // Its icon is selected and raises the window instead of opening the fly-out.
  EXPECT_TRUE(w.find(WidgetRole::Button, "Stroke")->state.selected);
  w.click(w.at(WidgetRole::Button, "Stroke"));
  EXPECT_FALSE(w.s.open_panel.has_value());
  // Moved by the toolkit: the entry follows in the same frame.
  w.h.ctx().impl().make_current();
  ImGui::SetWindowPos(win, ImVec2(80.0f, 90.0f));
  w.frame();
  EXPECT_EQ(w.s.floating[0], (Entry{"stroke", {80.0f, 90.0f}}));
  // The close and dock buttons both take it out of the list.
  for (const float from_right : {22.0f, 44.0f}) {
    w.s.floating = {{"stroke", {80.0f, 90.0f}}, {"stroke", {300.0f, 300.0f}}};
    w.frames(2);
    const Pos2 button{80.0f + win->Size.x - from_right + 9.0f, 90.0f + 3.0f + 9.0f};
    w.click(button);
    EXPECT_TRUE(w.s.floating.empty()) << from_right;
    EXPECT_FALSE(w.s.docking.has_value());
    EXPECT_FALSE(w.find(WidgetRole::Button, "Stroke")->state.selected);
  }
}

// A panel floated again, after it was docked, opens where it was put this time, not where the
// toolkit first showed its window.
TEST(OlderDock, AFloatingWindowOpensWhereItWasPutEachTime) {
  Window w;
  w.s.floating = {{"stroke", {50.0f, 60.0f}}};
  w.frames(2);
  w.s.floating.clear();
  w.frames(2);
  w.s.floating = {{"stroke", {400.0f, 300.0f}}};
  w.frames(2);
  ImGuiWindow* win = w.floating_window("stroke");
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->Pos.x, 400.0f);
  EXPECT_EQ(win->Pos.y, 300.0f);
  EXPECT_EQ(w.s.floating[0], (Entry{"stroke", {400.0f, 300.0f}}));
}

TEST(OlderDock, FloatAndDockThroughTheCommands) {
  Window w;
  dock::float_panel(w.app, "swatches", 858.0f, 150.0f);
  ASSERT_TRUE(w.s.docking.has_value());
  EXPECT_EQ(w.s.floating, (std::vector<Entry>{{"swatches", {858.0f, 150.0f}}}));
  // With a layout stored, docking runs the command and nothing of the older arrangement draws.
  dock::dock_panel(w.app, "swatches");
  EXPECT_TRUE(w.s.floating.empty());
  EXPECT_TRUE(w.s.docking->contains("swatches"));
  w.s.open_panel = "stroke";
  w.s.floating = {{"stroke", {50.0f, 60.0f}}};
  w.frames(2);
  EXPECT_EQ(w.flyout_window(), nullptr);
  EXPECT_FALSE(w.find(WidgetRole::Button, "Stroke") && w.find(WidgetRole::Button, "Stroke")->state.selected);
  // A coordinate that is not a number: the command's default place.
  Window v;
  dock::float_panel(v.app, "stroke", std::nanf(""), 200.0f);
  ASSERT_EQ(v.s.floating.size(), 1u);
  EXPECT_TRUE(std::isfinite(v.s.floating[0].second[0]));
  EXPECT_EQ(v.s.floating[0].second[1], 200.0f);
  // A failure is the status message.
  dock::float_panel(v.app, "nothing", 1.0f, 1.0f);
  EXPECT_EQ(v.s.status, "panel must name a registered panel");
}

// What the fly-out shows for a panel, with a document open: the widgets (role and label) and the
// texts painted inside its window below the header, in the order drawn.
std::vector<std::string> flyout_contents(std::string_view id) {
  Window w;
  EXPECT_TRUE(w.session.execute("file.new", json::Value(json::Object())));
  // The canvas's place and view, which panels that follow the page in view read.
  w.app.panes.canvas_rect = Rect{{0.0f, 0.0f}, {800.0f, 600.0f}};
  (void)w.app.view_mut();
  w.s.open_panel = std::string(id);
  w.frames(2);
  const auto ops = w.painted();
  std::vector<std::string> out;
  const ImGuiWindow* fly = w.flyout_window();
  EXPECT_NE(fly, nullptr) << id;
  if (fly == nullptr) return out;
  const Rect body{{fly->Pos.x, fly->Pos.y + 24.0f}, {fly->Pos.x + fly->Size.x, fly->Pos.y + fly->Size.y}};
  for (const WidgetRecord& r : w.h.widgets()) {
    if (body.contains(r.rect.center())) out.push_back(std::to_string(int(r.role)) + ":" + r.label);
  }
  for (const auto& op : ops) {
    const auto* t = std::get_if<RecordingPainter::Text>(&op);
    if (t != nullptr && body.contains(t->pos)) out.push_back("text:" + t->galley->job.text);
  }
  return out;
}

TEST(OlderDock, EveryIconPanelOpensInTheFlyout) {
  // Each of the 34 icon panels shows its own body in the fly-out; only Info (and a name that is no
  // panel) shows the Info panel.
  const std::vector<std::string> info = flyout_contents("info");
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(flyout_contents("nothing"), info);
  std::vector<std::string> ids;
  for (const pd::PanelRow& row : pd::panels()) ids.emplace_back(row.id);
  ASSERT_EQ(ids.size(), 37u);
  ids.erase(ids.begin(), ids.begin() + 3);
  for (const std::string& id : ids) {
    if (id == "info") continue;
    const std::vector<std::string> shown = flyout_contents(id);
    EXPECT_FALSE(shown.empty()) << id;
    EXPECT_NE(shown, info) << id;
  }
}

TEST(OlderDock, TitlesOfWindows) {
  EXPECT_EQ(dock::window_title("en", "stroke"), "Stroke");
  EXPECT_EQ(dock::window_title("en", "dataMerge"), "Data Merge");
  EXPECT_EQ(dock::window_title("en", "properties"), "Panel");
  EXPECT_EQ(dock::window_title("en", "nothing"), "Panel");
}

}  // namespace dock_test
}  // namespace qv::ui
