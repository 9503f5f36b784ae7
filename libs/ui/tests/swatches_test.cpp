// The Swatches panel in the headless harness over commands that record their calls: which rows it
// lists (groups, duplicates, hidden swatches, missing members, folder states), what its rows, header,
// footer and menus send, the picked swatch and Delete Swatch, the drawing of rows and the proxy
// through the recording painter; and, over the real engine, clicks that colour a rectangle and text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/panels/color_target.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/swatches/swatches.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/recorded_ops.hpp"

namespace qv::ui {
namespace swatches_test {

namespace sw = panels::swatches;
using Op = RecordingPainter::Op;

std::string compact(const json::Value& v) { return json::to_compact(v).value_or("?"); }
json::Value js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

Swatch colour(std::string name, Color c, ColorType type = ColorType::Process) {
  return Swatch{std::move(name), SwatchValue(SwatchValue::Color{c, type})};
}
Swatch tint(std::string name, std::string base, float t) {
  return Swatch{std::move(name), SwatchValue(SwatchValue::Tint{std::move(base), t})};
}

// The default swatches (four locked special ones, nine process colours) and a rectangle, id 1.
Document base_doc() {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  Spread s;
  Page p;
  p.width = 612;
  p.height = 792;
  s.pages = {p};
  layout_pages(s.pages);
  Item rect(ItemId{1}, LayerId{1}, Shape::rectangle, shapes::rectangle({10, 10, 100, 100}));
  rect.fill.swatch = "[Paper]";
  rect.fill.tint = 0.3f;
  rect.stroke.swatch = "[Black]";
  s.items.push_back(share(std::move(rect)));
  doc.spreads.push_back(share(std::move(s)));
  return doc;
}

// Few swatches and two groups: "Red" is in both groups, "Dup" twice at the top level, "Ghost" hidden
// and in group A, "Missing" named by A only, group "Empty" names nothing that exists.
Document grouped_doc() {
  Document doc = base_doc();
  doc.swatches.resize(4);  // the special swatches
  doc.swatches.push_back(colour("Red", Color::rgb(1, 0, 0)));
  doc.swatches.push_back(colour("Dup", Color::gray(0.2f)));
  doc.swatches.push_back(colour("Dup", Color::gray(0.8f)));
  Swatch ghost = colour("Ghost", Color::rgb(0, 1, 0));
  ghost.hidden = true;
  doc.swatches.push_back(ghost);
  Swatch hidden_top = colour("Hidden", Color::rgb(0, 0, 1));
  hidden_top.hidden = true;
  doc.swatches.push_back(hidden_top);
  doc.swatches.push_back(colour("Blue", Color::rgb(0, 0, 1)));
  doc.color_groups = {ColorGroup{"A", {"Red", "Missing", "Ghost"}}, ColorGroup{"B", {"Blue", "Red"}},
                      ColorGroup{"Empty", {"Nothing", "Nada"}}};
  return doc;
}

const std::vector<std::string> kCommands{"type.selectionAttrs", "type.char",         "object.fill",
                                         "object.stroke",       "swatch.create",     "swatch.delete",
                                         "swatch.newColorGroup", "swatch.ungroupColorGroup", "swatch.moveToGroup",
                                         "ink.list",            "ink.options"};
const std::set<std::string> kQueries{"type.selectionAttrs", "ink.list"};

// The panel in a 300-wide column, as the dock draws it, over recording commands.
struct Panel {
  testing::CommandRecorder rec{kCommands};
  DesignApp app{rec.session(), Services{}};
  testing::Harness h;
  std::size_t seen = 0;

  explicit Panel(std::optional<Document> doc = grouped_doc(), std::vector<std::uint64_t> selected = {1}) {
    rec.answer("type.selectionAttrs", json::Value());
    rec.answer("ink.list", js(R"({"allToProcess": false, "inks": []})"));
    if (doc) {
      rec.session().add_document(DocState(std::move(*doc), std::nullopt));
      rec.session().active_doc()->uid = 1;
      select(selected);
    }
    frame();
  }
  void select(const std::vector<std::uint64_t>& ids) {
    qv::Selection& s = rec.session().active_doc()->selection;
    s.items.clear();
    for (auto id : ids) s.items.push_back(ItemId{id});
  }
  void frame() {
    h.frame([&](Context& c, Rect) {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      ImGui::BeginChild("dock", ImVec2(300, 860));
      sw::show(app, c);
      ImGui::EndChild();
    });
  }
  std::vector<std::string> sent() {
    return rec.sent_since(seen, kQueries);
  }
  // The rows in order, as "label" for swatch rows (Button role under the header) and "[label]" for
  // folder rows, from the widgets recorded in the last frame.
  std::vector<WidgetRecord> all(WidgetRole role) const {
    std::vector<WidgetRecord> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == role) out.push_back(w);
    }
    return out;
  }
  std::optional<WidgetRecord> find(WidgetRole role, std::string_view label) { return h.find(role, label); }
  // The entries of the open menus (the footer's menu button left out).
  std::vector<std::string> menu_items() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : all(WidgetRole::MenuItem)) {
      if (w.label != "\u2630") out.push_back(w.label);
    }
    return out;
  }
  void click_at(Pos2 p, PointerButton b = PointerButton::Primary) {
    h.move_to(p);
    frame();
    h.press(p, b);
    frame();
    h.release(p, b);
    frame();
    frame();
  }
  bool click(WidgetRole role, std::string_view label, PointerButton b = PointerButton::Primary) {
    const auto w = find(role, label);
    EXPECT_TRUE(w.has_value()) << label;
    if (!w) return false;
    click_at(w->rect.center(), b);
    return true;
  }
  // The labels of the swatch and folder rows, top to bottom (the header's and footer's buttons left
  // out: rows are 22 high).
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Button && w.rect.height() == 22.0f) out.push_back(w.label);
    }
    return out;
  }
  std::optional<sw::Picked> picked() { return h.ctx().memory().get_temp<sw::Picked>(sw::picked_key()); }
};

TEST(SwatchesPanel, NoDocumentDrawsNothing) {
  Panel p(std::nullopt);
  EXPECT_TRUE(p.h.widgets().size() <= 1u) << "only the dock's child window";
  for (const WidgetRecord& w : p.h.widgets()) EXPECT_NE(w.role, WidgetRole::Button) << w.label;
}

TEST(SwatchesPanel, ListsTopLevelSwatchesThenGroups) {
  Panel p;
  // Grouped names never show at the top level; hidden swatches only under a group; duplicates both
  // at the top; a member shows the first swatch of its name; missing members are skipped.
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"[None]", "[Registration]", "[Paper]", "[Black]", "Dup", "Dup", "A",
                                                "Red", "Ghost", "B", "Blue", "Red", "Empty"}));
  // Folder states: a click closes one group alone; a second opens it again.
  ASSERT_TRUE(p.click(WidgetRole::Button, "A"));
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"[None]", "[Registration]", "[Paper]", "[Black]", "Dup", "Dup", "A",
                                                "B", "Blue", "Red", "Empty"}));
  ASSERT_TRUE(p.click(WidgetRole::Button, "A"));
  EXPECT_EQ(p.rows().size(), 13u);
  EXPECT_TRUE(p.sent().empty());
}

TEST(SwatchesPanel, FolderMenuUngroups) {
  Panel p;
  ASSERT_TRUE(p.click(WidgetRole::Button, "B", PointerButton::Secondary));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Ungroup Color Group"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(swatch.ungroupColorGroup {"name":"B"})"});
  EXPECT_FALSE(p.find(WidgetRole::MenuItem, "Ungroup Color Group").has_value()) << "the menu closed";
}

TEST(SwatchesPanel, RowClicksApplyToTheFrontAttributeAndPick) {
  Panel p;
  ASSERT_TRUE(p.click(WidgetRole::Button, "Blue"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.fill {"swatch":"Blue"})"});
  ASSERT_TRUE(p.picked().has_value());
  EXPECT_EQ(p.picked()->name, "Blue");
  p.app.ui_state.stroke_front = true;
  p.rec.answer("object.stroke", std::unexpected(EngineError::bad_params("object.stroke", "refused")));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Red"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.stroke {"swatch":"Red"})"});
  EXPECT_EQ(p.picked()->name, "Red") << "a failed apply still picks";
  // The row of the target's swatch in front is current: the stroke "[Black]", then the fill.
  EXPECT_TRUE(p.find(WidgetRole::Button, "[Black]")->state.selected);
  EXPECT_FALSE(p.find(WidgetRole::Button, "[Paper]")->state.selected);
  p.app.ui_state.stroke_front = false;
  p.frame();
  EXPECT_TRUE(p.find(WidgetRole::Button, "[Paper]")->state.selected);
  // Without a target no row is current.
  p.select({});
  p.frame();
  const std::set<std::string> folders{"A", "B", "Empty"};  // folder rows report whether they are open
  for (const WidgetRecord& w : p.h.widgets()) {
    if (!folders.contains(w.label)) {
      EXPECT_FALSE(w.state.selected && w.rect.height() == 22.0f) << w.label;
    }
  }
}

TEST(SwatchesPanel, RowMenus) {
  {
    Panel p;
    ASSERT_TRUE(p.click(WidgetRole::Button, "[Black]", PointerButton::Secondary));
    const std::vector<std::string> items = p.menu_items();
    EXPECT_EQ(items, std::vector<std::string>{"Apply to Stroke"}) << "a locked swatch";
    ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Apply to Stroke"));
    EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.stroke {"swatch":"[Black]"})"});
    EXPECT_TRUE(p.menu_items().empty()) << "the menu closed";
  }
  {
    Panel p;
    ASSERT_TRUE(p.click(WidgetRole::Button, "Blue", PointerButton::Secondary));
    const std::vector<std::string> items = p.menu_items();
    EXPECT_EQ(items, (std::vector<std::string>{"Apply to Stroke", "Move to Color Group", "New Color Group with Swatch",
                                               "Delete Swatch"}));
    ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Move to Color Group"));
    ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Empty"));
    EXPECT_EQ(p.sent(), std::vector<std::string>{R"(swatch.moveToGroup {"group":"Empty","swatches":["Blue"]})"});
    ASSERT_TRUE(p.click(WidgetRole::Button, "Blue", PointerButton::Secondary));
    ASSERT_TRUE(p.click(WidgetRole::MenuItem, "New Color Group with Swatch"));
    ASSERT_TRUE(p.click(WidgetRole::Button, "Blue", PointerButton::Secondary));
    ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Delete Swatch"));
    EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(swatch.newColorGroup {"swatches":["Blue"]})",
                                                  R"(swatch.delete {"name":"Blue"})"}));
  }
  {
    Document doc = base_doc();  // no colour groups
    Panel p(doc);
    ASSERT_TRUE(p.click(WidgetRole::Button, "C=100 M=0 Y=0 K=0", PointerButton::Secondary));
    ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Move to Color Group"));
    const std::vector<std::string> items = p.menu_items();
    // The submenu's entries are drawn inside the row that opens it.
    EXPECT_EQ(items, (std::vector<std::string>{"Apply to Stroke", "Move to Color Group", "(Top Level)",
                                               "New Color Group with Swatch", "Delete Swatch"}));
    ASSERT_TRUE(p.click(WidgetRole::MenuItem, "(Top Level)"));
    EXPECT_EQ(p.sent(), std::vector<std::string>{R"(swatch.moveToGroup {"group":null,"swatches":["C=100 M=0 Y=0 K=0"]})"});
  }
}

TEST(SwatchesPanel, KindLabels) {
  Swatch gradient{"G", SwatchValue(SwatchValue::Gradient{})};
  const struct {
    Swatch swatch;
    const char* language;
    std::string label;
  } cases[] = {
      {colour("S", Color::cmyk(0, 1, 0, 0), ColorType::Spot), "", "\u25cf CMYK"},
      {colour("P", Color::cmyk(0, 1, 0, 0)), "", "CMYK"},
      {colour("R", Color::rgb(1, 0, 0)), "ar", "RGB"},
      {colour("Gr", Color::gray(0.5f)), "", "Gray"},
      {colour("Gr", Color::gray(0.5f)), "ar", std::string(i18n::tr("ar", "Gray"))},
      {colour("Gs", Color::gray(0.5f), ColorType::Spot), "", "\u25cf Gray"},
      {tint("T1", "S", 0.125f), "", "12%"},
      {tint("T2", "S", 0.375f), "", "38%"},
      {tint("T3", "S", 0.5f), "", "50%"},
      {gradient, "", "Gradient"},
      {gradient, "ar", std::string(i18n::tr("ar", "Gradient"))},
      {Swatch{"[Paper]", SwatchValue(SwatchValue::Paper{})}, "", ""},
      {Swatch{"[Registration]", SwatchValue(SwatchValue::Registration{})}, "", ""},
      {Swatch{"[None]", SwatchValue(SwatchValue::None{})}, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sw::kind_label(c.swatch, c.language), c.label) << c.swatch.name;
  EXPECT_NE(i18n::tr("ar", "Gray"), "Gray") << "Gray has its Arabic text";
  EXPECT_NE(i18n::tr("ar", "Gradient"), "Gradient") << "Gradient has its Arabic text";
}

// Row drawing: the highlight spans the row; an indent moves the chip and the name only; the lock and
// the kind label stay at the right edge.
TEST(SwatchesPanel, RowDrawing) {
  Document doc = base_doc();
  doc.swatches.push_back(tint("Half", "[Black]", 0.5f));
  const Swatch& locked = doc.swatches[3];  // [Black]
  const Swatch& half = doc.swatches.back();
  testing::Harness h;
  RecordingPainter rec(&h.ctx().fonts());
  h.ctx().impl().widget_recorder = &rec;
  testing::CommandRecorder cmds{kCommands};
  DesignApp app{cmds.session(), Services{}};
  Rect rows[4];
  h.frame([&](Context& c, Rect) {
    ImGui::SetCursorScreenPos(ImVec2(0, 0));
    ImGui::BeginChild("list", ImVec2(300, 200));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushID(0);
    sw::swatch_row(app, c, doc, locked, std::string_view("[Black]"), 0.0f);
    ImGui::PopID();
    ImGui::PushID(1);
    sw::swatch_row(app, c, doc, half, std::nullopt, 16.0f);
    ImGui::PopID();
    ImGui::PopStyleVar();
    ImGui::EndChild();
  });
  int i = 0;
  for (const WidgetRecord& w : h.widgets()) {
    if (w.role == WidgetRole::Button && i < 4) rows[i++] = w.rect;
  }
  ASSERT_EQ(i, 2);
  const Tokens t = Tokens::get_or_dark(h.ctx());
  std::vector<Rect> fills, chips;
  std::vector<Pos2> texts;
  for (const Op& op : rec.ops()) {
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
      if (r->fill == t.row_selected) fills.push_back(r->rect);
      if (r->rect.width() == 16.0f && r->rect.height() == 16.0f) chips.push_back(r->rect);
    }
    if (const auto* x = std::get_if<RecordingPainter::Text>(&op)) texts.push_back(x->pos);
  }
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0], rows[0]) << "the current row's highlight spans it";
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0].min.x - rows[0].min.x, 4.0f);
  EXPECT_EQ(chips[1].min.x - rows[1].min.x, 20.0f) << "indent 16";
  // The lock of [Black] at (R - 64, T + 4); the tint's "50%" right-aligned at R - 6.
  EXPECT_TRUE(testing::contains_run(rec.ops(), testing::icon_ops("lock", Rect{{rows[0].max.x - 64.0f, rows[0].min.y + 4.0f},
                                                                              {rows[0].max.x - 51.0f, rows[0].min.y + 17.0f}},
                                                                 t.text_muted)));
  ASSERT_EQ(texts.size(), 4u);  // two names, "CMYK" and "50%"
  EXPECT_NEAR(texts[0].x - rows[0].min.x, 28.0f, 0.01);
  EXPECT_NEAR(texts[2].x - rows[1].min.x, 44.0f, 0.01);
  bool right_edge = false;
  for (const Op& op : rec.ops()) {
    if (const auto* x = std::get_if<RecordingPainter::Text>(&op); x && x->galley && x->galley->text() == "50%") {
      right_edge = std::abs(x->pos.x + x->galley->size().x - (rows[1].max.x - 6.0f)) < 0.01f;
    }
  }
  EXPECT_TRUE(right_edge) << "the kind label keeps to the right edge whatever the indent";
}

TEST(SwatchesHeader, ProxyTintAndFormattingButtons) {
  Panel p;
  // Target: the rectangle, fill [Paper] at 0.3, stroke [Black].
  EXPECT_TRUE(p.find(WidgetRole::TextField, "swatches_tint").has_value());
  ASSERT_TRUE(p.find(WidgetRole::Button, "Fill").has_value()) << "the proxy names the attribute in front";
  ASSERT_TRUE(p.click(WidgetRole::Button, "Fill"));
  EXPECT_TRUE(p.app.ui_state.stroke_front);
  EXPECT_TRUE(p.find(WidgetRole::Button, "Stroke").has_value());
  p.app.ui_state.stroke_front = false;
  p.frame();

  // The buttons: exactly one selected, the selected one sending its command again.
  EXPECT_TRUE(p.find(WidgetRole::Button, "Formatting affects container (J)")->state.selected);
  EXPECT_FALSE(p.find(WidgetRole::Button, "Formatting affects text (J)")->state.selected);
  ASSERT_TRUE(p.click(WidgetRole::Button, "Formatting affects text (J)"));
  EXPECT_TRUE(p.app.ui_state.formatting_affects_text);
  EXPECT_TRUE(p.find(WidgetRole::Button, "Formatting affects text (J)")->state.selected);
  ASSERT_TRUE(p.click(WidgetRole::Button, "Formatting affects container (J)"));
  EXPECT_FALSE(p.app.ui_state.formatting_affects_text);
  // While colours go to text (a caret), "format-text" shows selected with the switch off.
  p.rec.session().active_doc()->selection.text = TextSel{StoryId{1}, 0, 0};
  p.rec.answer("type.selectionAttrs", js(R"({"char": {"fill": "[Black]", "fillTint": 1, "stroke": "[None]"}})"));
  p.frame();
  EXPECT_TRUE(p.find(WidgetRole::Button, "Formatting affects text (J)")->state.selected);
}

// Types into the tint field and presses Enter.
void type_tint(Panel& p, std::string_view text) {
  const auto field = p.find(WidgetRole::TextField, "swatches_tint");
  ASSERT_TRUE(field.has_value());
  p.click_at(field->rect.center());
  p.h.type(text);
  p.frame();
  p.h.key(Key::Enter);
  p.frame();
  p.frame();
}

TEST(SwatchesHeader, TintFieldSendsToTextOrObjects) {
  struct Case {
    const char* what;
    bool text;
    bool stroke;
    const char* typed;
    const char* sent;
  };
  const Case cases[] = {
      {"50 to objects", false, false, "50", R"(object.fill {"tint":0.5})"},
      {"50 to text", true, false, "50", R"(type.char {"attrs":{"fillTint":0.5}})"},
      {"140 to the stroke", false, true, "140", R"(object.stroke {"tint":1.0})"},
      {"-5 to text's stroke", true, true, "-5", R"(type.char {"attrs":{"strokeTint":0.0}})"},
  };
  for (const Case& c : cases) {
    Panel p;
    p.app.ui_state.stroke_front = c.stroke;
    if (c.text) {
      p.rec.session().active_doc()->selection.text = TextSel{StoryId{1}, 0, 0};
      p.rec.answer("type.selectionAttrs", js(R"({"char": {"fill": "[Black]", "fillTint": 1, "stroke": "[None]"}})"));
    }
    p.frame();
    (void)p.sent();
    type_tint(p, c.typed);
    std::vector<std::string> sent = p.sent();
    EXPECT_EQ(sent, std::vector<std::string>{c.sent}) << c.what;
  }
}

TEST(SwatchesHeader, ProxyDrawing) {
  const struct {
    const char* what;
    bool target;
    bool stroke_front;
  } cases[] = {{"no target, fill in front", false, false}, {"a target, stroke in front", true, true}};
  for (const auto& c : cases) {
    Document doc = base_doc();
    testing::Harness h;
    RecordingPainter rec(&h.ctx().fonts());
    h.ctx().impl().widget_recorder = &rec;
    testing::CommandRecorder cmds{kCommands};
    DesignApp app{cmds.session(), Services{}};
    std::optional<panels::ColorTarget> target;
    if (c.target) target = panels::ColorTarget{"[Paper]", "[Registration]", 0.3f, 1.0f};
    h.frame([&](Context& ctx, Rect) {
      ImGui::SetCursorScreenPos(ImVec2(0, 0));
      ImGui::BeginChild("row", ImVec2(300, 60));
      sw::header(app, ctx,
                 sw::HeaderInput{doc, target ? std::string_view(target->fill) : "[None]",
                                 target ? std::string_view(target->stroke) : "[Black]", false, c.stroke_front, target});
      ImGui::EndChild();
    });
    std::optional<WidgetRecord> proxy = h.find(WidgetRole::Button, c.stroke_front ? "Stroke" : "Fill");
    ASSERT_TRUE(proxy.has_value()) << c.what;
    const Pos2 o = proxy->rect.min;
    const Rect fill{{o.x + 1.0f, o.y + 2.0f}, {o.x + 17.0f, o.y + 18.0f}};
    const Rect stroke{{o.x + 10.0f, o.y + 10.0f}, {o.x + 26.0f, o.y + 26.0f}};
    std::optional<std::size_t> fill_at, stroke_at;
    ChipColors fill_chip, stroke_chip;
    for (std::size_t i = 0; i < rec.ops().size(); ++i) {
      const auto* r = std::get_if<RecordingPainter::RectOp>(&rec.ops()[i]);
      if (r == nullptr || r->stroke.width > 0.0f) continue;
      if (r->rect == fill && !fill_at) fill_at = i;
      if (r->rect == stroke && !stroke_at) stroke_at = i;
    }
    ASSERT_TRUE(fill_at && stroke_at) << c.what;
    EXPECT_EQ(*fill_at < *stroke_at, c.stroke_front) << c.what << ": the square in front comes last";
    // Without a target the chips are those of [None] and [Black].
    const auto* fill_op = std::get_if<RecordingPainter::RectOp>(&rec.ops()[*fill_at]);
    const auto* stroke_op = std::get_if<RecordingPainter::RectOp>(&rec.ops()[*stroke_at]);
    const Color32 black = *widgets::swatch_colors(doc.swatches, "[Black]", 1.0f).solid;
    const Color32 paper = *widgets::swatch_colors(doc.swatches, "[Paper]", 1.0f).solid;
    if (!c.target) {
      EXPECT_EQ(stroke_op->fill, black);
      EXPECT_NE(fill_op->fill, black);  // the none marker's white ground
    } else {
      EXPECT_EQ(fill_op->fill, paper);
    }
    // The hole of the stroke ring, in the panel colour.
    bool hole = false;
    for (const Op& op : rec.ops()) {
      if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) hole |= r->rect == stroke.shrink(4.0f) && r->fill == Tokens::get_or_dark(h.ctx()).panel;
    }
    EXPECT_TRUE(hole) << c.what;
  }
}

TEST(SwatchesPanel, TintFieldShowsTheTargetsTint) {
  Panel p;  // fill [Paper] at 0.3
  const auto field = p.find(WidgetRole::TextField, "swatches_tint");
  ASSERT_TRUE(field.has_value());
  p.click_at(field->rect.center());
  ImGuiContext& g = *p.h.ctx().impl().imgui;
  const std::string text = g.InputTextState.ID != 0 && g.ActiveId == g.InputTextState.ID ? g.InputTextState.TextA.Data : "";
  EXPECT_EQ(text, "30");
  p.h.key(Key::Escape);
  p.frame();
  // No target: an empty field.
  Panel none;
  none.select({});
  none.frame();
  const auto empty = none.find(WidgetRole::TextField, "swatches_tint");
  ASSERT_TRUE(empty.has_value());
  none.click_at(empty->rect.center());
  ImGuiContext& g2 = *none.h.ctx().impl().imgui;
  EXPECT_EQ(std::string(g2.ActiveId == g2.InputTextState.ID ? g2.InputTextState.TextA.Data : "?"), "");
}

TEST(SwatchesPanel, FooterSendsFixedArguments) {
  Panel p;
  ASSERT_TRUE(p.click(WidgetRole::Button, "New Swatch"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "New Color Group"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(swatch.create {"color":{"c":0,"k":0,"m":50,"y":100}})",
                                                R"(swatch.newColorGroup {})"}));
  EXPECT_FALSE(p.picked().has_value()) << "a new swatch is not picked";
}

TEST(SwatchesPanel, DeleteActsOnThePickedSwatchOfThisDocument) {
  Panel p;
  const auto delete_enabled = [&] { return p.find(WidgetRole::Button, "Delete Swatch")->state.enabled; };
  EXPECT_FALSE(delete_enabled()) << "nothing picked";
  ASSERT_TRUE(p.click(WidgetRole::Button, "[Registration]"));
  EXPECT_FALSE(delete_enabled()) << "a locked swatch";
  ASSERT_TRUE(p.click(WidgetRole::Button, "Blue"));
  EXPECT_TRUE(delete_enabled());
  (void)p.sent();
  // A failed delete keeps the pick.
  p.rec.answer("swatch.delete", std::unexpected(EngineError::bad_params("swatch.delete", "refused")));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Delete Swatch"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(swatch.delete {"name":"Blue"})"});
  EXPECT_TRUE(p.picked().has_value());
  EXPECT_TRUE(delete_enabled());
  // A successful one drops it.
  p.rec.answer("swatch.delete", json::Value());
  ASSERT_TRUE(p.click(WidgetRole::Button, "Delete Swatch"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(swatch.delete {"name":"Blue"})"});
  EXPECT_FALSE(p.picked().has_value());
  EXPECT_FALSE(delete_enabled());

  // A name picked in one document does not enable Delete in another that has it.
  ASSERT_TRUE(p.click(WidgetRole::Button, "Red"));
  EXPECT_TRUE(delete_enabled());
  DocState other(grouped_doc(), std::nullopt);
  other.uid = 2;
  p.rec.session().add_document(std::move(other));
  p.frame();
  p.frame();
  ASSERT_EQ(p.rec.session().active_doc()->uid, 2u);
  EXPECT_FALSE(delete_enabled());
}

TEST(SwatchesMenu, EntriesAndInkManager) {
  Panel p;
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "\u2630"));
  std::vector<std::string> items;
  for (const WidgetRecord& w : p.all(WidgetRole::MenuItem)) items.push_back(w.label);
  EXPECT_EQ(items, (std::vector<std::string>{"\u2630", "Ink Manager", "New Color Group", "Load Swatches\u2026",
                                             "Save Swatches for Exchange\u2026"}));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "New Color Group"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(swatch.newColorGroup {})"});
  EXPECT_FALSE(p.find(WidgetRole::MenuItem, "Ink Manager").has_value()) << "closed after its command";

  // No spot inks.
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "\u2630"));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Ink Manager"));
  EXPECT_TRUE(p.find(WidgetRole::Checkbox, "All Spots to Process").has_value());
  EXPECT_TRUE(p.find(WidgetRole::Label, "No spot inks").has_value());

  // All to process: every ink ticked and disabled. An aliased ink shows the state the engine gives.
  p.rec.answer("ink.list", js(R"({"allToProcess": true, "inks": [{"name": "Spot A", "process": true},
                                  {"name": "Spot B", "process": true, "alias": "Spot A"}]})"));
  p.frame();
  const auto a = p.find(WidgetRole::Checkbox, "Spot A \u2192 process");
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->state.selected);
  EXPECT_FALSE(a->state.enabled);
  p.rec.answer("ink.list", js(R"({"allToProcess": false, "inks": [{"name": "Spot A", "process": false},
                                  {"name": "Spot B", "process": true, "alias": "Spot A"}]})"));
  p.frame();
  EXPECT_TRUE(p.find(WidgetRole::Checkbox, "Spot B \u2192 process")->state.selected);
  EXPECT_TRUE(p.find(WidgetRole::Checkbox, "Spot B \u2192 process")->state.enabled);
  ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Spot A \u2192 process"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(ink.options {"ink":"Spot A","toProcess":true})"});
  EXPECT_FALSE(p.find(WidgetRole::Checkbox, "Spot A \u2192 process").has_value()) << "closed after the change";
}

}  // namespace swatches_test
}  // namespace qv::ui

namespace qv::ui {
namespace swatches_test {

// Over the real engine: a row click fills the selected rectangle; with the stroke in front the same
// row strokes selected text; New Swatch appends "C=0 M=50 Y=100 K=0".
TEST(SwatchesPanel, RowsColourTheRealDocument) {
  Session session;
  DesignApp app{session, Services{}};
  testing::Harness h;
  const auto frame = [&] {
    h.frame([&](Context& c, Rect) {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      ImGui::BeginChild("dock", ImVec2(300, 860));
      sw::show(app, c);
      ImGui::EndChild();
    });
  };
  const auto click = [&](std::string_view label) {
    const auto w = h.find(WidgetRole::Button, label);
    ASSERT_TRUE(w.has_value()) << label;
    h.move_to(w->rect.center());
    frame();
    h.press(w->rect.center());
    frame();
    h.release(w->rect.center());
    frame();
    frame();
  };
  const auto run = [&](std::string_view name, std::string_view params) {
    auto r = session.execute(name, js(params));
    EXPECT_TRUE(r.has_value()) << name;
    return r ? std::move(*r) : json::Value();
  };
  run("file.new", "{}");
  const std::uint64_t id = run("frame.create", R"({"rect": [36, 36, 200, 200]})").find("id")->as_u64().value_or(0);
  run("selection.set", R"({"ids": [)" + std::to_string(id) + "]}");
  frame();
  click("C=100 M=0 Y=0 K=0");
  EXPECT_EQ(session.active_doc()->document->item(ItemId{id})->fill.swatch, "C=100 M=0 Y=0 K=0");
  EXPECT_TRUE(h.find(WidgetRole::Button, "C=100 M=0 Y=0 K=0")->state.selected) << "the target's fill is current";

  const json::Value made = run("frame.create", R"({"rect": [36, 300, 300, 400], "content": "text", "text": "abc"})");
  run("text.select", R"({"story": )" + compact(*made.find("story")) + R"(, "anchor": 0, "focus": 3})");
  frame();
  click("Fill");  // the proxy: the stroke goes in front
  EXPECT_TRUE(app.ui_state.stroke_front);
  click("C=100 M=0 Y=0 K=0");
  const auto target = panels::color_target(app);
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->stroke, "C=100 M=0 Y=0 K=0");

  const std::size_t before = session.active_doc()->document->swatches.size();
  click("New Swatch");
  const auto& swatches = session.active_doc()->document->swatches;
  ASSERT_EQ(swatches.size(), before + 1);
  EXPECT_EQ(swatches.back().name, "C=0 M=50 Y=100 K=0");
}

// The four built-in swatches are shown by their names in the interface language, as page-layout
// programs show them; the document keeps the English names: a row click applies "[Black]" and the file
// saved in German reopens with the English names. A user's swatch named like a text of the tables is
// shown as written.
TEST(SwatchesPanel, BuiltInNamesTranslatedOnlyWhereShown) {
  const struct {
    const char* language;
    const char* name;
    const char* shown;
  } cases[] = {
      {"de", "[Black]", "[Schwarz]"}, {"de", "[Registration]", "[Passermarken]"}, {"de", "[Paper]", "[Papier]"},
      {"de", "[None]", "[Ohne]"},     {"ja", "[Paper]", "\uff3b\u7d19\u8272\uff3d"}, {"", "[Black]", "[Black]"},
      {"de", "File", "File"},         {"de", "Black", "Black"},
  };
  for (const auto& c : cases) EXPECT_EQ(panels::swatch_label(c.language, c.name), c.shown) << c.language << " " << c.name;
  EXPECT_EQ(panels::swatch_hover("de", true, "[Black]"), "Kontur: [Schwarz]");

  Session session;
  DesignApp app{session, Services{}};
  app.ui_state.language = "de";
  testing::Harness h;
  const auto frame = [&] {
    h.frame([&](Context& c, Rect) {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      ImGui::BeginChild("dock", ImVec2(300, 860));
      sw::show(app, c);
      ImGui::EndChild();
    });
  };
  const auto run = [&](std::string_view name, const json::Value& params) {
    auto r = session.execute(name, params);
    EXPECT_TRUE(r.has_value()) << name;
    return r ? std::move(*r) : json::Value();
  };
  run("file.new", js("{}"));
  const std::uint64_t id = run("frame.create", js(R"({"rect": [36, 36, 200, 200]})")).find("id")->as_u64().value_or(0);
  run("selection.set", js(R"({"ids": [)" + std::to_string(id) + "]}"));
  run("swatch.create", js(R"({"name": "File", "color": "#ff0000"})"));
  frame();
  std::vector<std::string> rows;
  for (const WidgetRecord& w : h.widgets()) {
    if (w.role == WidgetRole::Button && w.rect.height() == 22.0f) rows.push_back(w.label);
  }
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
            (std::vector<std::string>{"[Ohne]", "[Passermarken]", "[Papier]", "[Schwarz]"}));
  EXPECT_EQ(rows.back(), "File");

  const auto w = h.find(WidgetRole::Button, "[Schwarz]");
  ASSERT_TRUE(w.has_value());
  h.move_to(w->rect.center());
  frame();
  h.press(w->rect.center());
  frame();
  h.release(w->rect.center());
  frame();
  EXPECT_EQ(session.active_doc()->document->item(ItemId{id})->fill.swatch, "[Black]");

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv_swatch_names_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "de.quorvel").string();
  json::Object save;
  save.insert_or_assign("path", json::Value(file));
  run("file.saveAs", json::Value(save));
  run("file.close", js("{}"));
  run("file.open", json::Value(save));
  const Document& reopened = *session.active_doc()->document;
  std::vector<std::string> names;
  for (const Swatch& s : reopened.swatches) names.push_back(s.name);
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"[None]", "[Registration]", "[Paper]", "[Black]"}));
  EXPECT_EQ(reopened.spreads.front()->items.front()->fill.swatch, "[Black]");
  std::filesystem::remove_all(dir);
}

}  // namespace swatches_test
}  // namespace qv::ui

namespace qv::ui {
namespace swatches_test {

// Hostile documents: 10,000 swatches, 1,000 groups naming missing swatches, names of 100 KB, two
// groups of one name. The panel draws the rows in view only, keeps every row's place, and the two
// groups of one name share their open state, as the state is keyed by name.
TEST(SwatchesPanel, HostileDocuments) {
  Document doc = base_doc();
  for (int i = 0; i < 10000; ++i) doc.swatches.push_back(colour("S" + std::to_string(i), Color::gray(0.5f)));
  const std::string huge(100 * 1024, 'x');
  doc.swatches.insert(doc.swatches.begin() + 4, colour(huge, Color::rgb(1, 0, 0)));
  for (int i = 0; i < 1000; ++i) {
    doc.color_groups.push_back(ColorGroup{"G" + std::to_string(i), {"missing " + std::to_string(i), "gone"}});
  }
  doc.color_groups.insert(doc.color_groups.begin(), ColorGroup{"Twice", {"S1", huge}});
  doc.color_groups.insert(doc.color_groups.begin() + 1, ColorGroup{"Twice", {"S2"}});
  Panel p(doc);
  const std::vector<std::string> shown = p.rows();
  ASSERT_FALSE(shown.empty());
  EXPECT_LT(shown.size(), 60u) << "only the rows in view";
  EXPECT_EQ(shown[0], "[None]");
  EXPECT_EQ(shown[4], "C=100 M=0 Y=0 K=0") << "the huge name is grouped, so not at the top level";
  // Scrolled to the end: the two "Twice" folders first, then the thousand empty folders.
  p.h.move_to({150, 400});
  for (int i = 0; i < 400; ++i) {
    p.h.scroll({0, -2000});
    p.frame();
  }
  const std::vector<std::string> end = p.rows();
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back(), "G999");

  // Two groups of one name: a click on one folder closes both.
  Document small = grouped_doc();
  small.color_groups.push_back(ColorGroup{"A", {"Blue"}});
  Panel twice(small);
  std::vector<std::string> rows = twice.rows();
  EXPECT_EQ(std::ranges::count(rows, "A"), 2);
  EXPECT_EQ(std::ranges::count(rows, "Blue"), 2) << "under B and the second A";
  ASSERT_TRUE(twice.click(WidgetRole::Button, "A"));
  rows = twice.rows();
  EXPECT_EQ(std::ranges::count(rows, "A"), 2);
  EXPECT_EQ(std::ranges::count(rows, "Blue"), 1) << "both folders of the name closed";
  EXPECT_EQ(std::ranges::count(rows, "Ghost"), 0);
}

}  // namespace swatches_test
}  // namespace qv::ui
