// The tool bar in the headless harness: the column choice at the window's height, the rows of two
// columns, choosing tools on buttons and in flyouts, the long press, the double clicks, closing a
// flyout by a click elsewhere, the drawing and the layout debugging line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panel_docking/commands.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/recorded_ops.hpp"
#include "ui/toolbar/toolbar.hpp"

namespace qv::ui {
namespace toolbar_test {

using Host = testing::DesignHost;

// The interface over a session, its layout lines collected, ready to draw.
struct Bar {
  DesignApp app;
  testing::Harness h;
  Host host{app};
  std::vector<std::string> lines;
  double dt = 1.0 / 60.0;

  explicit Bar(Session& session, Vec2 size = {1440.0f, 900.0f}) : app(session, {}), h(size) {
    app.widgets.start_screen = {};  // nothing but the bars beside the canvas
    app.hooks.getenv = [](const char* name) -> const char* {
      return std::string_view(name) == "QUORVEL_DEBUG_LAYOUT" ? "" : nullptr;
    };
    app.hooks.debug_out = [this](std::string_view line) {
      if (line.starts_with("tools panel")) lines.emplace_back(line);
    };
    frames(3);
  }
  void frame() { h.frame(host, dt); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  WidgetRecord widget(std::string_view label, WidgetRole role = WidgetRole::Button) {
    const auto w = h.find(role, label);
    EXPECT_TRUE(w.has_value()) << label;
    return w.value_or(WidgetRecord{});
  }
  Pos2 at(std::string_view label, WidgetRole role = WidgetRole::Button) { return widget(label, role).rect.center(); }
  void click(Pos2 p, PointerButton b = PointerButton::Primary) {
    h.move_to(p);
    frame();
    h.press(p, b);
    frame();
    h.release(p, b);
    frame();
  }
  void click(std::string_view label, PointerButton b = PointerButton::Primary) { click(at(label), b); }
  void double_click(std::string_view label) {
    const Pos2 p = at(label);
    h.move_to(p);
    frame();
    for (int i = 0; i < 2; ++i) {
      h.press(p);
      frame();
      h.release(p);
      frame();
    }
    frame();
  }
  // Holds the primary button on the button for `seconds` in frames of 0.1 s, then lets go.
  void hold(std::string_view label, int tenths) {
    const Pos2 p = at(label);
    h.move_to(p);
    frame();
    dt = 0.1;
    h.press(p);
    frame();
    for (int i = 0; i < tenths; ++i) frame();
    h.release(p);
    frame();
    dt = 1.0 / 60.0;
    frame();
  }
  std::string tool() const { return std::string(app.session().tool ? app.session().tool->id() : "selection"); }
};

TEST(ToolBar, OneColumnWhileItFitsTheHeightElseTwoForced) {
  const float h = toolbar::single_column_height();
  EXPECT_FLOAT_EQ(h, 668.0f);
  struct Case {
    float window;
    bool forced;
  };
  // The application bar above it, the status bar below.
  constexpr float kMenuBar = 43.0f, kStatusBar = 17.0f;
  for (const Case c : {Case{kMenuBar + h + kStatusBar + 2.0f, false}, Case{kMenuBar + h + kStatusBar + 1.0f, true}}) {
    SCOPED_TRACE(c.window);
    Session session;
    Bar bar(session, {1440.0f, c.window});
    const std::string w = c.forced ? "68" : "40";
    const std::string r = c.forced ? "68.0" : "40.0";
    const std::string y = json::f32_text(c.window - kStatusBar);
    ASSERT_FALSE(bar.lines.empty());
    EXPECT_EQ(bar.lines.back(), "tools panel rect [[0.0 43.0] - [" + r + " " + y + "]] (wanted width " + w +
                                    "); remaining [[" + r + " 43.0] - [1440.0 " + y + "]]");
    const WidgetRecord toggle = bar.widget("Toggle double column");
    EXPECT_EQ(toggle.state.enabled, !c.forced);
    if (!c.forced) {
      // Drawn in one column, the content measured what the sizes said.
      EXPECT_EQ(bar.h.ctx().memory().get_temp<float>(Id::from_name("tools_single_column_height")), h);
    }
    // A click flips the choice, but not while two columns are forced.
    bar.click(toggle.rect.center());
    EXPECT_EQ(bar.app.ui_state.tools_double_column, !c.forced);
  }
}

TEST(ToolBar, TheToggleShowsWhichWayItGoes) {
  Session session;
  Bar bar(session);
  RecordingPainter rec;
  bar.h.ctx().impl().widget_recorder = &rec;
  const Color32 icon = Tokens::get_or_dark(bar.h.ctx()).icon;
  for (const bool two : {false, true}) {
    bar.app.ui_state.tools_double_column = two;
    bar.frame();
    rec.clear();
    bar.frame();
    EXPECT_TRUE(bar.lines.back().find(two ? "(wanted width 68)" : "(wanted width 40)") != std::string::npos);
    const Rect r = bar.widget("Toggle double column").rect;
    EXPECT_FLOAT_EQ(r.center().x, two ? 34.0f : 20.0f);
    const Rect inner = r.shrink(0.16f * r.width());
    EXPECT_TRUE(testing::contains_run(rec.ops(), testing::icon_ops(two ? "double-chevron-left" : "double-chevron-right",
                                                                   inner, icon)));
  }
  // In Arabic the bar stands at the window's right edge and grows to the left.
  bar.app.ui_state.language = "ar";
  for (const bool two : {false, true}) {
    bar.app.ui_state.tools_double_column = two;
    bar.frame();
    rec.clear();
    bar.frame();
    const Rect inner = bar.widget(i18n::tr("ar", "Toggle double column")).rect;
    const Rect icon_rect = inner.shrink(0.16f * inner.width());
    EXPECT_TRUE(testing::contains_run(
        rec.ops(), testing::icon_ops(two ? "double-chevron-right" : "double-chevron-left", icon_rect, icon)))
        << (two ? "two columns" : "one column");
  }
  bar.h.ctx().impl().widget_recorder = nullptr;
}

TEST(ToolBar, TwoColumnsEndRowsAtSeparators) {
  Session session;
  Bar bar(session);
  bar.app.ui_state.tools_double_column = true;
  bar.frames(2);
  const auto top = [&](std::string_view label) { return bar.widget(label).rect.min.y; };
  const auto left = [&](std::string_view label) { return bar.widget(label).rect.min.x; };
  EXPECT_EQ(top("Selection Tool (V)"), top("Direct Selection Tool (A)"));
  EXPECT_FLOAT_EQ(left("Direct Selection Tool (A)") - left("Selection Tool (V)"), 28.0f);
  EXPECT_EQ(top("Page Tool (Shift+P)"), top("Gap Tool (U)"));
  EXPECT_FLOAT_EQ(top("Page Tool (Shift+P)") - top("Selection Tool (V)"), 25.0f);
  // The content tools' group stands alone: a separator follows it.
  const float alone = top("Content Collector Tool (B)");
  EXPECT_FLOAT_EQ(alone - top("Page Tool (Shift+P)"), 25.0f);
  EXPECT_FLOAT_EQ(top("Type Tool (T)") - alone, 31.0f);  // a row, then the separator's 5 points
  EXPECT_EQ(top("Scissors Tool (C)"), top("Free Transform Tool (E)"));
  const float gradient = top("Gradient Swatch Tool (G)");
  EXPECT_FLOAT_EQ(gradient - top("Scissors Tool (C)"), 25.0f);
  for (const WidgetRecord& w : bar.h.widgets()) {
    if (w.role != WidgetRole::Button) continue;
    if (w.rect.min.y == alone) {
      EXPECT_EQ(w.label, "Content Collector Tool (B)");
    }
    if (w.rect.min.y == gradient) {
      EXPECT_EQ(w.label, "Gradient Swatch Tool (G)");
    }
  }
  EXPECT_FLOAT_EQ(left("Selection Tool (V)"), 8.0f);
}

TEST(ToolBar, ChoosingToolsOnButtonsAndInFlyouts) {
  Session session;
  Bar bar(session);
  EXPECT_TRUE(bar.widget("Selection Tool (V)").state.selected);
  bar.click("Type Tool (T)");
  EXPECT_EQ(bar.tool(), "type");
  bar.frame();
  EXPECT_TRUE(bar.widget("Type Tool (T)").state.selected);
  EXPECT_FALSE(bar.widget("Selection Tool (V)").state.selected);

  // The type group's flyout lists its four tools; the vertical ones have no shortcut.
  RecordingPainter rec;
  bar.h.ctx().impl().widget_recorder = &rec;
  bar.click("Type Tool (T)", PointerButton::Secondary);
  EXPECT_EQ(bar.app.ui_state.tool_flyout, 6u);
  rec.clear();
  bar.frame();
  std::vector<std::string> texts;
  for (const auto& op : rec.ops()) {
    // The flyout's texts, beside the bar (not the application bar's, the start screen's or the dock
    // column's at the right).
    if (const auto* t = std::get_if<RecordingPainter::Text>(&op);
        t != nullptr && t->pos.y > 43 && t->pos.x < bar.h.ctx().screen_rect().max.x - 290.0f) {
      texts.push_back(t->galley->job.text);
    }
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Type Tool", "T", "Type on a Path Tool", "Shift+T", "Vertical Type Tool",
                                             "Vertical Type on a Path Tool"}));
  bar.h.ctx().impl().widget_recorder = nullptr;
  EXPECT_TRUE(bar.widget("Type Tool", WidgetRole::MenuItem).state.selected);

  // Another group's flyout replaces it; choosing Ellipse there closes it, and the group shows Ellipse.
  bar.click("Rectangle Tool (M)", PointerButton::Secondary);
  EXPECT_EQ(bar.app.ui_state.tool_flyout, 11u);
  bar.frame();
  EXPECT_FALSE(bar.h.find(WidgetRole::MenuItem, "Type on a Path Tool").has_value());
  bar.click(bar.at("Ellipse Tool", WidgetRole::MenuItem));
  EXPECT_EQ(bar.tool(), "ellipse");
  EXPECT_FALSE(bar.app.ui_state.tool_flyout.has_value());
  bar.frame();
  EXPECT_TRUE(bar.widget("Ellipse Tool (L)").state.selected);
  EXPECT_FALSE(bar.h.find(WidgetRole::Button, "Rectangle Tool (M)").has_value());
  EXPECT_FALSE(bar.h.find(WidgetRole::MenuItem, "Ellipse Tool").has_value());

  // A right click on a tool without a group of its own opens nothing.
  bar.click("Line Tool (\\)", PointerButton::Secondary);
  EXPECT_FALSE(bar.app.ui_state.tool_flyout.has_value());
  EXPECT_EQ(bar.tool(), "ellipse");
}

TEST(ToolBar, AHeldPressOpensTheFlyoutAndChoosesNothing) {
  Session session;
  Bar bar(session);
  bar.hold("Pen Tool (P)", 4);  // 0.4 s
  EXPECT_EQ(bar.app.ui_state.tool_flyout, 8u);
  EXPECT_EQ(bar.tool(), "selection");  // the release of that press chose nothing
  EXPECT_TRUE(bar.h.find(WidgetRole::MenuItem, "Add Anchor Point Tool").has_value());
  bar.click("Pen Tool (P)");  // an ordinary click chooses the tool and closes the flyout
  EXPECT_EQ(bar.tool(), "pen");
  EXPECT_FALSE(bar.app.ui_state.tool_flyout.has_value());
  bar.app.select_tool("selection");
  bar.frame();
  bar.hold("Pen Tool (P)", 3);  // 0.3 s: a click
  EXPECT_FALSE(bar.app.ui_state.tool_flyout.has_value());
  EXPECT_EQ(bar.tool(), "pen");
}

TEST(ToolBar, AClickElsewhereClosesTheFlyout) {
  Session session;
  Bar bar(session);
  bar.click("Pen Tool (P)", PointerButton::Secondary);
  ASSERT_EQ(bar.app.ui_state.tool_flyout, 8u);
  // On the bar's own area (below its tools) the flyout stays; over the canvas it goes.
  bar.click(Pos2{20.0f, 600.0f});
  EXPECT_EQ(bar.app.ui_state.tool_flyout, 8u);
  bar.click(Pos2{800.0f, 450.0f});
  EXPECT_FALSE(bar.app.ui_state.tool_flyout.has_value());
  EXPECT_EQ(bar.tool(), "selection");
}

TEST(ToolBar, DoubleClicksOpenTheirTools) {
  struct Case {
    std::string_view current;
    std::string_view button;
    std::string_view command;  // expected besides "tool.select", or a dialog id
    bool fails = false;
  };
  const Case cases[] = {
      {"selection", "Selection Tool (V)", "transform.move"},
      {"rotate", "Rotate Tool (R)", "transform.rotate"},
      {"scale", "Scale Tool (S)", "transform.scale"},
      {"shear", "Shear Tool (O)", "transform.shear"},
      {"freeTransform", "Free Transform Tool (E)", ""},
      {"pen", "Pen Tool (P)", ""},
      {"polygon", "Polygon Tool", "dialog"},
      {"polygonFrame", "Polygon Frame Tool", "dialog"},
      {"polygon", "Polygon Tool", "dialog", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.fails ? " (failing query)" : ""));
    testing::CommandRecorder commands(
        {"tool.select", "tool.polygonSettings", "transform.move", "transform.rotate", "transform.scale", "transform.shear"});
    if (c.fails) {
      commands.answer("tool.polygonSettings", std::unexpected(EngineError::no_document()));
    } else {
      commands.answer("tool.polygonSettings", json::parse(R"({"sides": 5, "starInset": 20})").value());
    }
    commands.session().set_tool(c.current);
    Bar bar(commands.session());
    bar.double_click(c.button);
    std::vector<std::string> names;
    for (const auto& call : commands.calls()) {
      if (call.name != "tool.select") names.push_back(call.name);
    }
    ASSERT_FALSE(commands.calls().empty());
    EXPECT_EQ(commands.calls().front().name, "tool.select");  // the first click chose the tool
    EXPECT_EQ(commands.calls().front().params.find("tool")->as_string(), c.current);
    if (c.command == "dialog") {
      EXPECT_EQ(names, std::vector<std::string>{"tool.polygonSettings"});
      ASSERT_TRUE(bar.app.ui_state.dialog.has_value());
      EXPECT_EQ(bar.app.ui_state.dialog->id, "polygonSettings");
      EXPECT_EQ(bar.app.ui_state.dialog->fields.size(), c.fails ? 0u : 2u);
    } else if (c.command.empty()) {
      EXPECT_TRUE(names.empty());
      EXPECT_FALSE(bar.app.ui_state.dialog.has_value());
    } else {
      EXPECT_EQ(names, std::vector<std::string>{std::string(c.command)});
    }
  }
}

TEST(ToolBar, DrawsSelectedButtonsAndFlyoutMarkersInTheDarkTokens) {
  Session session;
  Bar bar(session);
  RecordingPainter rec;
  bar.h.ctx().impl().widget_recorder = &rec;
  // No theme stored: the Dark values.
  bar.h.ctx().memory().remove_temp<Tokens>(Id::null());
  rec.clear();
  bar.frame();
  const Rect selection = bar.widget("Selection Tool (V)").rect;
  const Rect pen = bar.widget("Pen Tool (P)").rect;
  std::vector<RecordingPainter::Op> want;
  want.push_back(RecordingPainter::RectOp{Rect::from_center_size(selection.center(), {28, 20}), Rounding::same(2),
                                          Color32::from_rgb(0x1b, 0x1b, 0x1b),
                                          Stroke{1.0f, Color32::from_rgb(0x3a, 0x3a, 0x3a)}, StrokeKind::Inside});
  EXPECT_TRUE(testing::contains_run(rec.ops(), want));
  const Pos2 c = pen.max;
  want = {RecordingPainter::Polygon{{{c.x - 3, c.y - 3}, {c.x - 7, c.y - 3}, {c.x - 3, c.y - 7}},
                                    Color32::from_rgb(0xc8, 0xc8, 0xc8), Stroke{}}};
  EXPECT_TRUE(testing::contains_run(rec.ops(), want));
  // A tool of no group: every group shows its first tool, none selected.
  session.set_tool("placeGun");
  bar.frame();
  for (const WidgetRecord& w : bar.h.widgets()) {
    if (w.role == WidgetRole::Button && w.rect.max.x <= 68.0f && w.rect.min.y >= 43.0f) {
      EXPECT_FALSE(w.state.selected) << w.label;
    }
  }
  bar.h.ctx().impl().widget_recorder = nullptr;
  // The layout line comes every frame, QUORVEL_DEBUG_LAYOUT being set to nothing.
  const std::size_t before = bar.lines.size();
  bar.frames(2);
  EXPECT_EQ(bar.lines.size(), before + 2);
}

// The fill and stroke proxy over a real session: one rectangle filled with an RGB colour and
// selected. Its unlabelled buttons are found from the fill chip, the proxy's rows standing at fixed
// places below it.
struct Proxy {
  Session session;
  std::optional<Bar> bar;
  Rect fill, stroke;
  explicit Proxy(bool with_document = true) {
    if (with_document) {
      EXPECT_TRUE(session.execute("file.new", json::Value(json::Object())));
      const auto made = session.execute("frame.create", json::parse(R"({"rect": [100, 100, 300, 250]})").value());
      EXPECT_TRUE(made);
      EXPECT_TRUE(session.execute("object.color", json::parse(R"({"color": "#ff8000", "target": "fill"})").value()));
    }
    bar.emplace(session);
    fill = bar->widget("Fill (X)").rect;
    stroke = bar->widget("Stroke (X)").rect;
  }
  float mid() const { return fill.min.x + 15.0f; }
  float apply_top() const { return fill.min.y + 36.0f + 20.0f; }
  Pos2 default_button() const { return {fill.min.x + 5.0f, fill.min.y - 10.0f}; }
  Pos2 swap_button() const { return {fill.min.x + 24.5f, fill.min.y - 9.5f}; }
  Pos2 format_button(bool text) const { return {fill.min.x + (text ? 23.5f : 5.5f), fill.min.y + 42.5f}; }
  Pos2 apply() const { return {mid(), apply_top() + 10.5f}; }
  Pos2 screen_mode() const { return {mid(), apply_top() + 74.0f + 11.0f}; }
  void click(Pos2 at, PointerButton b = PointerButton::Primary) { bar->click(at, b); }
  bool stroke_front() const { return bar->app.ui_state.stroke_front; }
};

// A click brings to front the chip seen under the pointer: in the overlap, the one already in front.
TEST(FillStrokeProxy, AClickBringsTheVisibleChipToFront) {
  struct Case {
    bool stroke_front;
    const char* where;
    bool after;
  };
  const Case cases[] = {{false, "overlap", false}, {false, "stroke corner", true},
                        {true, "fill corner", false}, {true, "overlap", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + (c.stroke_front ? " with the stroke in front" : " with the fill in front"));
    Proxy p;
    p.bar->app.ui_state.stroke_front = c.stroke_front;
    const Pos2 overlap{(p.stroke.min.x + p.fill.max.x) / 2.0f, (p.stroke.min.y + p.fill.max.y) / 2.0f};
    const Pos2 at = std::string_view(c.where) == "overlap"         ? overlap
                    : std::string_view(c.where) == "stroke corner" ? Pos2{p.stroke.max.x - 1.0f, p.stroke.max.y - 1.0f}
                                                                   : Pos2{p.fill.min.x + 1.0f, p.fill.min.y + 1.0f};
    p.click(at);
    EXPECT_EQ(p.stroke_front(), c.after);
  }
  Proxy p;
  EXPECT_EQ(json::to_compact(toolbar::toggle_fill_stroke(p.bar->app)).value(), R"({"strokeFront":true})");
  EXPECT_EQ(json::to_compact(toolbar::toggle_fill_stroke(p.bar->app)).value(), R"({"strokeFront":false})");
}

// A double click opens the Color Picker on the chip's colour; without a document, on black.
TEST(FillStrokeProxy, ADoubleClickOpensTheColorPicker) {
  Proxy p;
  p.bar->double_click("Fill (X)");
  ASSERT_TRUE(p.bar->app.ui_state.dialog.has_value());
  EXPECT_EQ(json::to_compact(p.bar->app.ui_state.dialog->to_json()).value(),
            R"({"fields":{"hex":"#ff8000","target":"fill","text":false},"id":"colorPicker"})");
  p.bar->app.ui_state.dialog.reset();
  // The stroke's corner, outside the fill: the stroke (black, the frame's default stroke or none).
  const Pos2 corner{p.stroke.max.x - 1.0f, p.stroke.max.y - 1.0f};
  for (int i = 0; i < 2; ++i) {
    p.bar->h.move_to(corner);
    p.bar->frame();
    p.bar->h.press(corner);
    p.bar->frame();
    p.bar->h.release(corner);
    p.bar->frame();
  }
  ASSERT_TRUE(p.bar->app.ui_state.dialog.has_value());
  EXPECT_EQ(p.bar->app.ui_state.dialog->s("target"), "stroke");

  // Text selected: the selected text's own colour.
  {
    Session session;
    ASSERT_TRUE(session.execute("file.new", json::Value(json::Object())));
    const auto made = session.execute("frame.create", json::parse(R"({"rect": [100, 100, 300, 250], "content": "text"})").value());
    ASSERT_TRUE(made);
    const json::Value* story = made->find("story");
    ASSERT_NE(story, nullptr) << json::to_compact(*made).value();
    json::Object set;
    set.insert_or_assign("story", *story);
    set.insert_or_assign("text", json::Value("Hello"));
    ASSERT_TRUE(session.execute("story.setText", json::Value(set)));
    json::Object sel;
    sel.insert_or_assign("story", *story);
    sel.insert_or_assign("anchor", json::Value(std::uint64_t{0}));
    sel.insert_or_assign("focus", json::Value(std::uint64_t{5}));
    ASSERT_TRUE(session.execute("text.select", json::Value(sel)));
    ASSERT_TRUE(session.execute("object.color", json::parse(R"({"color": "#ff8000", "target": "fill", "text": true})").value()));
    Bar bar(session);
    bar.double_click("Fill (X)");
    ASSERT_TRUE(bar.app.ui_state.dialog.has_value());
    EXPECT_EQ(bar.app.ui_state.dialog->s("hex"), "#ff8000");
    EXPECT_TRUE(bar.app.ui_state.dialog->b("text"));
  }

  Proxy none(false);
  none.bar->double_click("Fill (X)");
  ASSERT_TRUE(none.bar->app.ui_state.dialog.has_value());
  EXPECT_EQ(none.bar->app.ui_state.dialog->s("hex"), "#000000");
}

// The colour the fill chip is painted in this frame: the filled rectangle over the chip's own.
std::optional<Color32> fill_chip_colour(Bar& bar, Rect chip) {
  RecordingPainter rec;
  bar.h.ctx().impl().widget_recorder = &rec;
  bar.frame();
  bar.h.ctx().impl().widget_recorder = nullptr;
  std::optional<Color32> found;
  for (const RecordingPainter::Op& op : rec.ops()) {
    const auto* r = std::get_if<RecordingPainter::RectOp>(&op);
    if (r != nullptr && r->rect == chip && r->stroke.width == 0.0f) found = r->fill;
  }
  return found;
}

// The chips are read once per change of the document, the selection, the typing format or "formatting
// affects text", never per frame, and show what the selection has after each kind of change.
TEST(FillStrokeProxy, TheChipsFollowEveryChangeAndReadNothingOfAnUnchangedDocument) {
  const Color32 orange = Color32::from_rgb(255, 128, 0), blue = Color32::from_rgb(0, 0, 255);
  const Color32 none = Color32::white();
  Proxy p;
  Bar& bar = *p.bar;
  const std::optional<Color32> black =
      widgets::swatch_colors(p.session.active_doc()->document->swatches, "[Black]", 1.0f).solid;
  const auto run = [&](const char* command, const char* args) {
    ASSERT_TRUE(p.session.execute(command, json::parse(args).value())) << command;
  };
  EXPECT_EQ(fill_chip_colour(bar, p.fill), orange);
  run("object.color", R"({"color": "#0000ff", "target": "fill"})");
  EXPECT_EQ(fill_chip_colour(bar, p.fill), blue);
  run("edit.undo", "{}");
  EXPECT_EQ(fill_chip_colour(bar, p.fill), orange);
  run("edit.redo", "{}");
  EXPECT_EQ(fill_chip_colour(bar, p.fill), blue);

  // A document put in place with its revision and selection revision unchanged is not read again: the
  // frames do no work that grows with the document.
  DocState& d = *p.session.active_doc();
  const std::uint64_t revision = d.revision;
  run("object.color", R"({"color": "#ff8000", "target": "fill"})");
  d.revision = revision;
  EXPECT_EQ(fill_chip_colour(bar, p.fill), blue);
  d.revision = revision + 2;
  EXPECT_EQ(fill_chip_colour(bar, p.fill), orange);

  run("edit.deselectAll", "{}");
  EXPECT_EQ(fill_chip_colour(bar, p.fill), none);
  run("edit.selectAll", "{}");
  EXPECT_EQ(fill_chip_colour(bar, p.fill), orange);

  // A caret in a text frame: the text's fill, then the typing format set at the caret.
  const auto made = p.session.execute("frame.create", json::parse(R"({"rect": [400, 100, 600, 250], "content": "text"})").value());
  ASSERT_TRUE(made);
  const json::Value* story = made->find("story");
  ASSERT_NE(story, nullptr);
  json::Object set;
  set.insert_or_assign("story", *story);
  set.insert_or_assign("text", json::Value("Hello"));
  ASSERT_TRUE(p.session.execute("story.setText", json::Value(set)));
  json::Object caret;
  caret.insert_or_assign("story", *story);
  caret.insert_or_assign("anchor", json::Value(std::uint64_t{2}));
  caret.insert_or_assign("focus", json::Value(std::uint64_t{2}));
  ASSERT_TRUE(p.session.execute("text.select", json::Value(caret)));
  EXPECT_EQ(fill_chip_colour(bar, p.fill), black);
  const std::uint64_t before = d.revision, selection_before = d.selection_revision;
  run("type.char", R"({"attrs": {"fill": "[None]"}})");
  ASSERT_TRUE(p.session.typing_format.has_value());
  EXPECT_EQ(d.revision, before);
  EXPECT_EQ(d.selection_revision, selection_before);
  EXPECT_EQ(fill_chip_colour(bar, p.fill), none);
}

// The buttons around the chips: each click one command, the menus by a secondary click.
TEST(FillStrokeProxy, ButtonsAndMenusRunTheirCommands) {
  Proxy p;
  const auto fill_of = [&] {
    const auto info = p.session.execute("document.inspect", json::Value(json::Object()));
    const std::string text = json::to_compact(*info).value();
    const std::size_t at = text.find("\"fill\":\"");
    return at == std::string::npos ? std::string("?") : text.substr(at + 8, text.find('"', at + 8) - at - 8);
  };
  EXPECT_EQ(fill_of(), "R=255 G=128 B=0");
  p.click(p.default_button());
  EXPECT_EQ(fill_of(), "[None]");
  p.click(p.swap_button());
  EXPECT_EQ(fill_of(), "[Black]");
  p.click(p.apply());
  EXPECT_EQ(fill_of(), "[None]");
  // Apply's menu: Apply Color gives the attribute in front black.
  p.click(p.apply(), PointerButton::Secondary);
  ASSERT_TRUE(p.bar->h.find(WidgetRole::MenuItem, "Apply Color").has_value());
  p.click(p.bar->at("Apply Color", WidgetRole::MenuItem));
  EXPECT_EQ(fill_of(), "[Black]");
  p.bar->frame();
  EXPECT_FALSE(p.bar->h.find(WidgetRole::MenuItem, "Apply Color").has_value());  // closed

  p.click(p.format_button(true));
  EXPECT_TRUE(p.bar->app.ui_state.formatting_affects_text);
  p.click(p.format_button(false));
  EXPECT_FALSE(p.bar->app.ui_state.formatting_affects_text);

  p.click(p.screen_mode());
  EXPECT_EQ(p.bar->app.ui_state.screen_mode, ScreenMode::preview);
  p.click(p.screen_mode());
  EXPECT_EQ(p.bar->app.ui_state.screen_mode, ScreenMode::normal);
  p.click(p.screen_mode(), PointerButton::Secondary);
  p.click(p.bar->at("Bleed", WidgetRole::MenuItem));
  EXPECT_EQ(p.bar->app.ui_state.screen_mode, ScreenMode::bleed);

  ASSERT_TRUE(p.bar->h.find(WidgetRole::Button, "Text Frame Options").has_value());
  p.bar->click("Text Frame Options");
  ASSERT_TRUE(p.bar->app.ui_state.dialog.has_value());
  EXPECT_EQ(p.bar->app.ui_state.dialog->id, "textFrameOptions");
}

// Under Arabic the window mirrors: the tool bar at the right edge with its flyouts opening to its
// left, the dock with its splitter and rail at the left; under English the other way round.
TEST(ToolBar, ArabicMirrorsTheBarAndTheDock) {
  for (const char* language : {"", "ar"}) {
    SCOPED_TRACE(language);
    const bool rtl = std::string_view(language) == "ar";
    Session session;
    Bar bar(session);
    bar.app.ui_state.language = language;
    // The docking surface's dock (the older columns mirror as the dock tests show).
    bar.app.ui_state.docking = panel_docking::legacy(bar.app.ui_state);
    bar.frames(3);
    const Rect toggle = bar.widget(std::string(i18n::tr(language, "Toggle double column"))).rect;
    const auto splitter = bar.h.find(WidgetRole::Splitter, "Resize dock");
    ASSERT_TRUE(splitter.has_value());
    if (rtl) {
      EXPECT_GT(toggle.min.x, 1440.0f - 68.0f - 1.0f);
      EXPECT_LT(splitter->rect.max.x, 720.0f);
    } else {
      EXPECT_LT(toggle.max.x, 68.0f + 1.0f);
      EXPECT_GT(splitter->rect.min.x, 720.0f);
    }
    // A group's flyout opens towards the canvas.
    bar.click(bar.at(std::string(i18n::tr(language, "Rectangle Tool")) + " (M)"), PointerButton::Secondary);
    const auto member = bar.h.find(WidgetRole::MenuItem, i18n::tr(language, "Ellipse Tool"));
    ASSERT_TRUE(member.has_value());
    if (rtl) {
      EXPECT_LT(member->rect.max.x, toggle.min.x);
    } else {
      EXPECT_GT(member->rect.min.x, toggle.max.x);
    }
  }
}

}  // namespace toolbar_test
}  // namespace qv::ui
