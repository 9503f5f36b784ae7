// The control bar in the headless harness over commands that record their calls: the frame (its
// height, fill and border, the mode it chooses), the page controls (the position shown for each
// reference point and spread, the size preset and orientation, the liquid rule and the overlay
// option, and what each control sends), the object controls (the union box and first-item values of a
// multiple selection, what each field and button sends) and the text controls (the attributes shown,
// automatic leading, alignment, what each field sends); and the bar in the whole window.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "ui/app.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/detail/context_impl.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/recorded_ops.hpp"
#include "ui/tests/session_window.hpp"
#include "ui/theme.hpp"

namespace qv::ui {
namespace control_bar_test {

std::string compact(const json::Value& v) { return json::to_compact(v).value_or("?"); }

Item rect_item(std::uint64_t id, qv::Rect r) { return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(r)); }

Page page_of(double w, double h, PageSide side = PageSide::single) {
  Page p;
  p.width = w;
  p.height = h;
  p.side = side;
  return p;
}

// A document of the given spreads (each a list of pages, laid out side by side), lengths in points.
Document doc_of(std::vector<std::vector<Page>> spreads) {
  Document doc;
  doc.settings.horizontal_units = Unit::points;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  for (auto& pages : spreads) {
    Spread s;
    s.pages = std::move(pages);
    layout_pages(s.pages);
    doc.spreads.push_back(share(std::move(s)));
  }
  return doc;
}

void add(Document& doc, Item item) {
  Spread s = *doc.spreads[0];
  s.items.push_back(share(std::move(item)));
  doc.spreads[0] = share(std::move(s));
}

const std::vector<std::string> kCommands{
    "transform.set",  "transform.rotate", "transform.flip",   "transform.info",     "object.fill",
    "object.stroke",  "object.opacity",   "object.dropShadow", "object.fit",        "object.textWrap",
    "object.textFrameOptions", "type.char", "type.para",      "type.selectionAttrs", "layout.pageSize",
    "liquid.pageRule", "layout.pageOptions"};
const std::set<std::string> kQueries{"transform.info", "type.selectionAttrs"};

// The bar across the top of the window, over recording commands.
struct Bar {
  testing::CommandRecorder rec{kCommands};
  DesignApp app{rec.session(), Services{}};
  testing::Harness h;
  std::size_t seen = 0;
  float taken = 0.0f;  // the rows the bar took from the window

  explicit Bar(std::optional<Document> doc = doc_of({{page_of(612, 792)}}), Vec2 size = {1440.0f, 300.0f}) : h(size) {
    rec.answer("transform.info", json::parse(R"({"rotation": 30, "scaleX": 100, "scaleY": 50, "shear": 0})").value());
    rec.answer("type.selectionAttrs", std::unexpected(EngineError::bad_params("type.selectionAttrs", "no text selection")));
    if (doc) rec.session().add_document(DocState(std::move(*doc), std::nullopt));
    frame();
  }
  qv::Selection& selection() { return rec.session().active_doc()->selection; }
  void select(const std::vector<std::uint64_t>& ids) {
    selection().items.clear();
    for (auto id : ids) selection().items.push_back(ItemId{id});
    frame();
  }
  void tool(std::string_view id) {
    rec.session().set_tool(id);
    frame();
  }
  void frame() {
    h.frame([&](Context& c, Rect r) {
      Rect free = r;
      chrome::control_bar(app, c, free);
      taken = free.min.y - r.min.y;
    });
  }
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (; seen < rec.calls().size(); ++seen) {
      const auto& c = rec.calls()[seen];
      if (!kQueries.contains(c.name)) out.push_back(c.name + " " + compact(c.params));
    }
    return out;
  }
  std::size_t asked(std::string_view query) const {
    return static_cast<std::size_t>(std::ranges::count_if(rec.calls(), [&](const auto& c) { return c.name == query; }));
  }
  std::optional<WidgetRecord> find(WidgetRole role, std::string_view label) { return h.find(role, label); }
  void click_at(Pos2 p) {
    h.move_to(p);
    frame();
    h.press(p);
    frame();
    h.release(p);
    frame();
  }
  bool click(WidgetRole role, std::string_view label) {
    const auto w = find(role, label);
    EXPECT_TRUE(w.has_value()) << label;
    if (!w) return false;
    click_at(w->rect.center());
    frame();
    return true;
  }
  void type_into(std::string_view field, std::string_view text) {
    const auto w = find(WidgetRole::TextField, field);
    ASSERT_TRUE(w.has_value()) << field;
    click_at(w->rect.center());
    h.type(text);
    frame();
    h.key(Key::Enter);
    frame();
    frame();
  }
  // What a field shows, read as editing starts; the edit is then left unchanged.
  std::string shown(std::string_view field) {
    const auto w = find(WidgetRole::TextField, field);
    EXPECT_TRUE(w.has_value()) << field;
    if (!w) return "?";
    click_at(w->rect.center());
    ImGuiContext& g = *h.ctx().impl().imgui;
    const std::string text = g.InputTextState.ID != 0 && g.ActiveId == g.InputTextState.ID ? g.InputTextState.TextA.Data : "";
    h.key(Key::Enter);
    frame();
    frame();
    return text;
  }
};

// ---- The frame ----

TEST(ControlBar, TakesFiftyNineRowsFilledAndBorderedInTheDarkThemeWithoutTokens) {
  Bar bar;
  EXPECT_EQ(bar.taken, chrome::kControlBarHeight);
  // The recording painter sees the widgets' own drawing: the separators in the border colour.
  RecordingPainter rp;
  bar.h.ctx().impl().widget_recorder = &rp;
  bar.frame();
  bar.h.ctx().impl().widget_recorder = nullptr;
  // Nothing selected: object mode.
  const Tokens dark = Tokens::for_brightness(Brightness::Dark);
  bool filled = false;
  std::size_t separators = 0;
  for (const auto& op : rp.ops()) {
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
      if (r->rect.height() == 59.0f && r->fill == Color32::from_rgb(0x32, 0x32, 0x32) && r->stroke.color == dark.border) filled = true;
    }
    if (const auto* l = std::get_if<RecordingPainter::Line>(&op)) {
      if (l->stroke.color == Color32::from_rgb(0x1e, 0x1e, 0x1e) && std::abs((l->b.y - l->a.y) - 38.0f) < 0.01f) ++separators;
    }
  }
  EXPECT_TRUE(filled);
  EXPECT_GE(separators, 5u);  // object mode: six groups and more
}

TEST(ControlBar, ChoosesItsModeFromTheToolAndTheSelection) {
  struct Case {
    const char* name;
    const char* tool;
    bool text, items;
    chrome::BarMode want;
    const char* field;  // a field only that mode shows
  };
  const Case cases[] = {
      {"selection tool, nothing selected", "selection", false, false, chrome::BarMode::object, "cx"},
      {"selection tool, a frame", "selection", false, true, chrome::BarMode::object, "cx"},
      {"selection tool, a caret", "selection", true, false, chrome::BarMode::text, "csize"},
      {"type tool, nothing selected", "type", false, false, chrome::BarMode::text, "csize"},
      {"vertical type tool", "verticalType", false, false, chrome::BarMode::text, "csize"},
      {"page tool wins over a caret", "page", true, false, chrome::BarMode::page, "cpw"},
      {"page tool with a frame", "page", false, true, chrome::BarMode::page, "cpw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = doc_of({{page_of(612, 792)}});
    add(doc, rect_item(1, {10, 10, 50, 50}));
    Bar bar(std::move(doc));
    bar.tool(c.tool);
    bar.selection().page = 0;  // the page tool's choice
    if (c.items) bar.select({1});
    if (c.text) {
      bar.selection().text = TextSel{};
      bar.frame();
    }
    EXPECT_EQ(chrome::bar_mode(bar.app), c.want);
    bar.frame();
    for (const char* field : {"cx", "csize", "cpw"}) {
      EXPECT_EQ(bar.find(WidgetRole::TextField, field).has_value(), std::string_view(field) == c.field) << field;
    }
  }
}

TEST(ControlBar, ANarrowWindowScrollsTheStripSidewaysAndKeepsTheHeight) {
  Document doc = doc_of({{page_of(612, 792)}});
  add(doc, rect_item(1, {10, 10, 50, 50}));
  Bar bar(std::move(doc), {400.0f, 300.0f});
  bar.select({1});
  EXPECT_EQ(bar.taken, chrome::kControlBarHeight);
  // The text wrap buttons lie past the window's edge: not drawn, so not recorded.
  EXPECT_FALSE(bar.find(WidgetRole::Button, "No Text Wrap"));
  const auto before = bar.find(WidgetRole::TextField, "cx");
  ASSERT_TRUE(before);
  // Vertical wheel notches over the bar move the strip to the left.
  bar.h.move_to({200.0f, 30.0f});
  bar.frame();
  for (int i = 0; i < 40; ++i) {
    bar.h.scroll({0.0f, -50.0f});
    bar.frame();
  }
  bar.frame();
  EXPECT_FALSE(bar.find(WidgetRole::TextField, "cx"));
  EXPECT_TRUE(bar.find(WidgetRole::Button, "No Text Wrap"));
  EXPECT_EQ(bar.taken, chrome::kControlBarHeight);
}

// ---- The page controls ----

TEST(ControlPage, PositionShownForEachReferencePointAndSpread) {
  struct Case {
    const char* name;
    std::vector<Page> pages;
    std::size_t page;
    std::uint8_t ref;
    double x, y;
  };
  const Page left = page_of(612, 792, PageSide::left), right = page_of(612, 792, PageSide::right);
  const Case cases[] = {
      {"single page, top-left: from the spread's centre", {page_of(612, 792)}, 0, 0, -306, 0},
      {"single page, top-right", {page_of(612, 792)}, 0, 2, 306, 0},
      {"single page, bottom-right", {page_of(612, 792)}, 0, 8, 306, 792},
      {"past 8 counts as 8", {page_of(612, 792)}, 0, 200, 306, 792},
      {"centre", {page_of(612, 792)}, 0, 4, 0, 396},
      {"facing spread, the right page", {left, right}, 1, 0, 0, 0},
      {"facing spread, the left page", {left, right}, 0, 0, -612, 0},
      {"only left pages: from their right edge", {left, left}, 0, 0, -1224, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Page> pages = c.pages;
    layout_pages(pages);
    // The layout places pages side by side from 0 for this check.
    double x = 0;
    for (Page& p : pages) {
      p.x = x;
      x += p.width;
    }
    const auto [px, py] = chrome::page_position(pages, c.page, c.ref);
    EXPECT_DOUBLE_EQ(px, c.x);
    EXPECT_DOUBLE_EQ(py, c.y);
  }
}

TEST(ControlPage, FieldsShowThePageAndSendItsSize) {
  Bar bar(doc_of({{page_of(612, 792)}, {page_of(600, 800)}}));
  bar.selection().page = 1;
  bar.tool("page");
  bar.selection().page = 1;  // the page tool's choice: the second page
  bar.frame();
  EXPECT_EQ(bar.shown("cpw"), "600 pt");
  EXPECT_EQ(bar.shown("cph"), "800 pt");
  EXPECT_EQ(bar.shown("cpx"), "");  // disabled: it takes no focus
  EXPECT_FALSE(bar.find(WidgetRole::TextField, "cpx")->state.enabled);
  EXPECT_FALSE(bar.find(WidgetRole::TextField, "cpy")->state.enabled);
  EXPECT_TRUE(bar.sent().empty());
  bar.app.ui_state.ref_point = 4;
  bar.frame();
  bar.type_into("cpw", "700");
  bar.type_into("cph", "");  // emptied: nothing
  EXPECT_EQ(bar.sent(), std::vector<std::string>{R"(layout.pageSize {"anchor":4,"pages":[2],"width":700.0})"});
  // A 600 × 800 page is no preset: "Custom", no entry marked.
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Custom"));
  for (const WidgetRecord& r : bar.h.widgets()) {
    if (r.role == WidgetRole::MenuItem) {
      EXPECT_FALSE(r.state.selected) << r.label;
    }
  }
}

TEST(ControlPage, PresetOrientationRuleAndOverlay) {
  Page landscape = page_of(792, 612);
  landscape.liquid = LiquidRule::controlledByParent;
  Bar bar(doc_of({{landscape}}));
  bar.tool("page");
  bar.selection().page = 0;
  bar.frame();
  // A landscape Letter page is Letter; A4 (its millimetres in points) keeps the orientation.
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Letter"));
  EXPECT_TRUE(bar.find(WidgetRole::MenuItem, "Letter")->state.selected);
  ASSERT_TRUE(bar.click(WidgetRole::MenuItem, "A4"));
  EXPECT_EQ(bar.sent(), std::vector<std::string>{R"(layout.pageSize {"anchor":0,"height":595.2755905511812,"pages":[1],"width":841.8897637795276})"});
  // The selected orientation sends nothing; the other swaps the sides.
  EXPECT_TRUE(bar.find(WidgetRole::Button, "Landscape")->state.selected);
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Landscape"));
  EXPECT_TRUE(bar.sent().empty());
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Portrait"));
  EXPECT_EQ(bar.sent(), std::vector<std::string>{R"(layout.pageSize {"anchor":0,"height":792.0,"pages":[1],"width":612.0})"});
  // A rule without an entry shows "Off", none marked; choosing "Off" then sends it.
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Off"));
  std::size_t marked = 0;
  for (const WidgetRecord& r : bar.h.widgets()) marked += r.role == WidgetRole::MenuItem && r.state.selected;
  EXPECT_EQ(marked, 0u);
  ASSERT_TRUE(bar.click(WidgetRole::MenuItem, "Off"));
  EXPECT_EQ(bar.sent(), std::vector<std::string>{R"(liquid.pageRule {"pages":[1],"rule":"off"})"});
  ASSERT_TRUE(bar.click(WidgetRole::Checkbox, "Show Parent Page Overlay"));
  EXPECT_EQ(bar.sent(), std::vector<std::string>{R"(layout.pageOptions {"pages":[1],"showParentOverlay":true})"});
}

TEST(ControlPage, TheCurrentRuleSendsNothingAndTheReferencePointIsShared) {
  Page page = page_of(612, 792);
  page.liquid = LiquidRule::scale;
  Bar bar(doc_of({{page}}));
  bar.tool("page");
  bar.selection().page = 0;
  bar.frame();
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Scale"));
  ASSERT_TRUE(bar.click(WidgetRole::MenuItem, "Scale"));
  EXPECT_TRUE(bar.sent().empty());
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Reference point 8"));
  EXPECT_EQ(bar.app.ui_state.ref_point, 8);
  EXPECT_EQ(bar.shown("cph"), "792 pt");
  EXPECT_TRUE(bar.sent().empty());
}

TEST(ControlPage, NoPageToShowDrawsNothing) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> page;
  };
  // Without a view there is no page under the centre; an index past the last page shows nothing.
  for (const Case& c : {Case{"no page chosen and no view", std::nullopt}, Case{"past the last page", 5}}) {
    SCOPED_TRACE(c.name);
    Bar bar(doc_of({{page_of(612, 792)}}));
    bar.tool("page");
    bar.selection().page = c.page;
    bar.frame();
    EXPECT_FALSE(bar.find(WidgetRole::TextField, "cpw"));
    EXPECT_FALSE(bar.find(WidgetRole::Checkbox, "Show Parent Page Overlay"));
  }
}

// ---- The bar in the window ----

TEST(ControlBarWindow, ShownOnlyWhenSwitchedOnWithADocumentAndThePanelsShown) {
  struct Case {
    const char* name;
    bool on, document;
    std::uint8_t hidden;
    bool shown;
  };
  const Case cases[] = {{"on with a document", true, true, 0, true},
                        {"off", false, true, 0, false},
                        {"no document", true, false, 0, false},
                        {"panels hidden", true, true, 1, false},
                        {"panels hidden except the tools", true, true, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SessionWindow w;
    if (c.document) {
      ASSERT_TRUE(w.session.execute("file.new", json::Value(json::Object())));
    }
    w.app.ui_state.control_bar = c.on;
    w.app.ui_state.hidden_panels = c.hidden;
    w.frames(3);
    EXPECT_EQ(w.h.find(WidgetRole::TextField, "cx").has_value(), c.shown);
  }
}

}  // namespace control_bar_test
}  // namespace qv::ui
