// The control bar in the headless harness over commands that record their calls: the frame (its
// height, fill and border, the mode it chooses), the page controls (the position shown for each
// reference point and spread, the size preset and orientation, the liquid rule and the overlay
// option, and what each control sends), the object controls (the union box and first-item values of a
// multiple selection, what each field and button sends) and the text controls (the attributes shown,
// automatic leading, alignment, what each field sends); and the bar in the whole window.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/field_driver.hpp"
#include "ui/tests/recorded_ops.hpp"
#include "ui/tests/session_window.hpp"

namespace qv::ui {
namespace control_bar_test {

// The layer id matches the one layer doc_of creates. The caller chooses the item id, because tests
// select items by that number, so ids within a document have to differ.
Item rect_item(std::uint64_t id, qv::Rect r) { return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(r)); }

// Leaves the page's place in the spread unset: doc_of passes the list to layout_pages for that,
// and the position test assigns x by hand.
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
  // Makes the horizontal length fields read a bare number as points and show "600 pt"; the
  // expected texts and command values below rest on this.
  doc.settings.horizontal_units = Unit::points;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  // The parameter was taken by value, so its page lists can be moved out without touching the
  // caller's.
  for (auto& pages : spreads) {
    Spread s;
    s.pages = std::move(pages);
    // Pages are placed while the spread is still a plain local. Once shared, a spread is replaced
    // as a whole, as add() does, rather than edited in place.
    layout_pages(s.pages);
    doc.spreads.push_back(share(std::move(s)));
  }
  return doc;
}

// Copies the first spread, appends the item and puts a newly shared spread in its place. The
// document must already have a spread, and items keep the order in which they were added.
void add(Document& doc, Item item) {
  Spread s = *doc.spreads[0];
  s.items.push_back(share(std::move(item)));
  doc.spreads[0] = share(std::move(s));
}

// Handed to the recorder. Every command name that the expectations below spell out has to appear
// here.
const std::vector<std::string> kCommands{
    "transform.set",  "transform.rotate", "transform.flip",   "transform.info",     "object.fill",
    "object.stroke",  "object.opacity",   "object.dropShadow", "object.fit",        "object.textWrap",
    "object.textFrameOptions", "type.char", "type.para",      "type.selectionAttrs", "layout.pageSize",
    "liquid.pageRule", "layout.pageOptions"};
// Commands the bar uses to read values while it draws. sent() passes them as the ones to leave
// out, so that tests can compare exact lists holding just the changes.
const std::set<std::string> kQueries{"transform.info", "type.selectionAttrs"};

// The bar across the top of the window, over recording commands.
struct Bar : testing::FieldDriver<Bar> {
  // Declared before app because app is built on the recorder's session and keeps working with it;
  // members are destroyed in reverse order, so the session also outlives app.
  testing::CommandRecorder rec{kCommands};
  DesignApp app{rec.session(), Services{}};
  testing::Harness h;
  // How far into the record sent() has already reported. It moves on with each report, so a test's
  // next sent() starts after the previous one.
  std::size_t seen = 0;
  float taken = 0.0f;  // the rows the bar took from the window

  // The default is a single Letter page in a window wide enough for the whole strip. Passing
  // std::nullopt opens no document, in which case selection() and select() must not be used.
  explicit Bar(std::optional<Document> doc = doc_of({{page_of(612, 792)}}), Vec2 size = {1440.0f, 300.0f}) : h(size) {
    // These numbers come back in the rotation and scale fields whatever the selected items hold:
    // 30 appears as "30°" in crot and scaleY 50 as "50%" in csy.
    rec.answer("transform.info", json::parse(R"({"rotation": 30, "scaleX": 100, "scaleY": 50, "shear": 0})").value());
    // By default the attribute query fails, as it does without a caret. Tests that need attributes
    // replace this answer before they switch to the type tool.
    rec.answer("type.selectionAttrs", std::unexpected(EngineError::bad_params("type.selectionAttrs", "no text selection")));
    if (doc) rec.session().add_document(DocState(std::move(*doc), std::nullopt));
    // The first frame comes after the answers and the document are in place, because drawing is
    // what makes the bar ask for them, and lookups need widgets already recorded.
    frame();
  }
  // Dereferences the active document, so it needs one to be open. A change made through it shows
  // up only after another frame().
  qv::Selection& selection() { return rec.session().active_doc()->selection; }
  // Replaces the selected items but leaves the selection's page and text as they are. The order of
  // the ids matters: the first one supplies the values that are not taken from the union box.
  void select(const std::vector<std::uint64_t>& ids) {
    selection().items.clear();
    for (auto id : ids) selection().items.push_back(ItemId{id});
    frame();
  }
  // Draws one frame straight after the switch, so a page or caret set afterwards needs a frame of
  // its own before the widgets are looked up.
  void tool(std::string_view id) {
    rec.session().set_tool(id);
    frame();
  }
  void frames_n(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The bar claims its rows by moving the top of the free rectangle down. It works on a copy so
  // that r keeps the original top, and the difference is the height taken.
  void frame() {
    h.frame([&](Context& c, Rect r) {
      Rect free = r;
      chrome::control_bar(app, c, free);
      taken = free.min.y - r.min.y;
    });
  }
  // Each entry is the command name, a space and its parameters as compact JSON with the keys in
  // alphabetical order, which is how the expected strings must be written.
  std::vector<std::string> sent() {
    return rec.sent_since(seen, kQueries);
  }
  // Counts over the whole record rather than from seen, so queries made by the constructor's first
  // frame are included.
  std::size_t asked(std::string_view query) const {
    return static_cast<std::size_t>(std::ranges::count_if(rec.calls(), [&](const auto& c) { return c.name == query; }));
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
  // The recorder is a local declared after bar and is destroyed first, so the context must let go
  // of its address before the test ends.
  bar.h.ctx().impl().widget_recorder = nullptr;
  // Nothing selected: object mode.
  const Tokens dark = Tokens::for_brightness(Brightness::Dark);
  bool filled = false;
  std::size_t separators = 0;
  for (const auto& op : rp.ops()) {
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
      // Height, fill and border have to match in one and the same rectangle; separate rectangles
      // that each match in part do not count.
      if (r->rect.height() == 59.0f && r->fill == Color32::from_rgb(0x32, 0x32, 0x32) && r->stroke.color == dark.border) filled = true;
    }
    if (const auto* l = std::get_if<RecordingPainter::Line>(&op)) {
      // A separator is recognised by its colour and its length of 38. The tolerance absorbs
      // rounding in the subtraction of two float positions.
      if (l->stroke.color == Color32::from_rgb(0x1e, 0x1e, 0x1e) && std::abs((l->b.y - l->a.y) - 38.0f) < 0.01f) ++separators;
    }
  }
  EXPECT_TRUE(filled);
  // Six groups have five gaps between them, hence at least five separators.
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
  // The precedence these rows pin down: the page tool comes first, then a caret or one of the type
  // tools, and object mode is what remains, with or without a selected item.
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
    // Page mode draws no fields unless a page is chosen, since this harness has no view to take
    // one from; without this line "cpw" would not be found.
    bar.selection().page = 0;  // the page tool's choice
    if (c.items) bar.select({1});
    if (c.text) {
      bar.selection().text = TextSel{};
      bar.frame();
    }
    EXPECT_EQ(chrome::bar_mode(bar.app.session()), c.want);
    // Draws once more so that the widgets looked up below come from a frame that saw the final
    // selection.
    bar.frame();
    for (const char* field : {"cx", "csize", "cpw"}) {
      // Checks all three marker fields, so a case fails if its own controls are absent and also if
      // another mode's controls are drawn beside them.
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
  // Lets the bar see the pointer over it before the first wheel notch arrives.
  bar.frame();
  // Forty notches of 50 ask for 2000 points. A strip that fits a 1440 window hides at most 1040 in
  // one 400 wide, so this runs past the end and leaves the last controls in view.
  for (int i = 0; i < 40; ++i) {
    bar.h.scroll({0.0f, -50.0f});
    bar.frame();
  }
  bar.frame();
  EXPECT_FALSE(bar.find(WidgetRole::TextField, "cx"));
  EXPECT_TRUE(bar.find(WidgetRole::Button, "No Text Wrap"));
  EXPECT_EQ(bar.taken, chrome::kControlBarHeight);
}

// In Arabic the bar reads from the right: the object bar's X field stands right of its W field and the
// page bar's reference point chooser at the bar's right end, past its fields; a bar too wide for its
// window stays unmirrored, so scrolling still reaches its end.
TEST(ControlBar, MirroredInArabicWhileItFits) {
  Document doc = doc_of({{page_of(612, 792)}});
  add(doc, rect_item(1, {10, 10, 50, 50}));
  Bar bar(std::move(doc));
  bar.app.ui_state.language = "ar";
  bar.select({1});
  bar.frames_n(2);
  const auto x = bar.find(WidgetRole::TextField, "cx");
  const auto w = bar.find(WidgetRole::TextField, "cw");
  ASSERT_TRUE(x && w);
  // Compares the left edge of X with the right edge of W, so the two fields must be in reversed
  // order and also not overlap.
  EXPECT_GT(x->rect.min.x, w->rect.max.x);
  // The right edge of the field has to lie beyond 1320, within 120 points of the window's edge.
  // Reversed order alone would also hold for a bar still standing at the left.
  EXPECT_GT(x->rect.max.x, 1440.0f - 120.0f) << "the first group at the right end";
  bar.tool("page");
  // Set after the switch of tool, as page mode needs a chosen page; the two frames that follow
  // draw it.
  bar.selection().page = 0;
  bar.frames_n(2);
  const auto px = bar.find(WidgetRole::TextField, "cpx");
  const auto chooser = bar.find(WidgetRole::Button, "Reference point 0");
  ASSERT_TRUE(chooser);
  ASSERT_TRUE(px);
  EXPECT_GT(chooser->rect.min.x, px->rect.max.x);

  Document narrow_doc = doc_of({{page_of(612, 792)}});
  add(narrow_doc, rect_item(1, {10, 10, 50, 50}));
  Bar narrow(std::move(narrow_doc), {400.0f, 300.0f});
  narrow.app.ui_state.language = "ar";
  narrow.select({1});
  narrow.frames_n(2);
  const auto nx = narrow.find(WidgetRole::TextField, "cx");
  const auto nw = narrow.find(WidgetRole::TextField, "cw");
  ASSERT_TRUE(nx && nw);
  // The same two fields as in the wide window, now in left-to-right order, though the language is
  // still Arabic.
  EXPECT_LT(nx->rect.max.x, nw->rect.min.x) << "too wide to mirror: laid out from the left";
}

// The icon buttons' tooltips (alignment, fitting, text wrap) read in the interface language, as the
// fields' captions beside them do.
TEST(ControlBar, IconButtonsTooltipsReadInTheInterfaceLanguage) {
  Document doc = doc_of({{page_of(612, 792)}});
  add(doc, rect_item(1, {10, 10, 50, 50}));
  Bar bar(std::move(doc));
  bar.app.ui_state.language = "de";
  bar.select({1});
  bar.frames_n(2);
  const auto shown_in_german = [&](std::string_view english) {
    const std::string german(i18n::tr("de", english));
    // A phrase whose translation equals the English would make the two lookups below contradict
    // each other, so this names the real cause when a translation is lacking.
    EXPECT_NE(german, english);
    EXPECT_TRUE(bar.find(WidgetRole::Button, german)) << german;
    EXPECT_FALSE(bar.find(WidgetRole::Button, english)) << english;
  };
  for (const char* english : {"Fill Frame Proportionally", "Center Content", "No Text Wrap", "Jump to Next Column"}) {
    shown_in_german(english);
  }
  bar.rec.answer("type.selectionAttrs", json::parse(R"({"char": {"size": 10}, "para": {}})").value());
  // The alignment buttons belong to text mode, so the bar has to leave object mode before they are
  // looked up.
  bar.tool("type");
  for (const char* english : {"Align left", "Justify all lines"}) shown_in_german(english);
}

// ---- The page controls ----

TEST(ControlPage, PositionShownForEachReferencePointAndSpread) {
  struct Case {
    const char* name;
    std::vector<Page> pages;
    std::size_t page;
    // Counts the nine points of a three by three grid in reading order: 0 is top-left, 2
    // top-right, 4 the centre and 8 bottom-right.
    std::uint8_t ref;
    double x, y;
  };
  const Page left = page_of(612, 792, PageSide::left), right = page_of(612, 792, PageSide::right);
  // Across, positions count from the spread's origin. A lone page has it at its middle, so its
  // right edge is 612 - 306 = 306. A facing pair has it at the spine, so the left page starts at 0
  // - 612 = -612. Two left pages have it at their outer right edge, 0 - 1224 = -1224. Down,
  // positions count from the top of the page.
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
    // Called directly on a page list, with no bar or document involved, so the arithmetic is
    // checked apart from the fields.
    const auto [px, py] = chrome::page_position(pages, c.page, c.ref);
    EXPECT_DOUBLE_EQ(px, c.x);
    EXPECT_DOUBLE_EQ(py, c.y);
  }
}

TEST(ControlPage, FieldsShowThePageAndSendItsSize) {
  // The second page sits in a spread of its own, so the selection's page index has to count
  // through the document and not within a spread.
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
  // The selection's index 1 goes out as page number 2, since commands count pages from one. The
  // reference point travels as the anchor, and just the edited dimension is sent. The emptied
  // height adds no second entry.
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
  // A rule the bar's menu has no entry for, which the check on "Off" further down depends on.
  landscape.liquid = LiquidRule::controlledByParent;
  Bar bar(doc_of({{landscape}}));
  bar.tool("page");
  bar.selection().page = 0;
  bar.frame();
  // A landscape Letter page is Letter; A4 (its millimetres in points) keeps the orientation.
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Letter"));
  EXPECT_TRUE(bar.find(WidgetRole::MenuItem, "Letter")->state.selected);
  ASSERT_TRUE(bar.click(WidgetRole::MenuItem, "A4"));
  // A4 is 210 by 297 mm: 210 × 72 / 25.4 = 595.28 and 297 × 72 / 25.4 = 841.89 points. The page is
  // wider than high, so the longer side goes out as the width.
  EXPECT_EQ(bar.sent(), std::vector<std::string>{R"(layout.pageSize {"anchor":0,"height":595.2755905511812,"pages":[1],"width":841.8897637795276})"});
  // The selected orientation sends nothing; the other swaps the sides.
  EXPECT_TRUE(bar.find(WidgetRole::Button, "Landscape")->state.selected);
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Landscape"));
  EXPECT_TRUE(bar.sent().empty());
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Portrait"));
  // The recorder does not carry commands out, so the page is still 792 by 612 despite the A4
  // choice above. Swapping its sides gives 612 by 792, not A4's measures.
  EXPECT_EQ(bar.sent(), std::vector<std::string>{R"(layout.pageSize {"anchor":0,"height":792.0,"pages":[1],"width":612.0})"});
  // A rule without an entry shows "Off", none marked; choosing "Off" then sends it.
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Off"));
  std::size_t marked = 0;
  // Adds one for each menu entry that is marked; the bool converts to 0 or 1.
  for (const WidgetRecord& r : bar.h.widgets()) marked += r.role == WidgetRole::MenuItem && r.state.selected;
  EXPECT_EQ(marked, 0u);
  // The button's face and the menu entry share the label "Off", and the widget role tells them
  // apart.
  ASSERT_TRUE(bar.click(WidgetRole::MenuItem, "Off"));
  EXPECT_EQ(bar.sent(), std::vector<std::string>{R"(liquid.pageRule {"pages":[1],"rule":"off"})"});
  ASSERT_TRUE(bar.click(WidgetRole::Checkbox, "Show Parent Page Overlay"));
  // The checkbox sends the state it would change to; a page made by page_of starts with the
  // overlay off, so the click sends true.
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
  // Choosing the rule the page already has is no change, so no command goes out and no undo step
  // could come of it.
  EXPECT_TRUE(bar.sent().empty());
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Reference point 8"));
  // The chooser writes to the interface state instead of sending a command. Other controls read
  // the point from there, as the page size fields do for their anchor.
  EXPECT_EQ(bar.app.ui_state.ref_point, 8);
  // Moving the reference point affects the anchor of later changes, not the size on display.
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
    // A size field and the overlay checkbox are both looked for, so the page controls must be
    // absent altogether rather than drawn empty or disabled.
    EXPECT_FALSE(bar.find(WidgetRole::TextField, "cpw"));
    EXPECT_FALSE(bar.find(WidgetRole::Checkbox, "Show Parent Page Overlay"));
  }
}

// ---- The bar in the window ----

TEST(ControlBarWindow, ShownOnlyWhenSwitchedOnWithADocumentAndThePanelsShown) {
  struct Case {
    const char* name;
    bool on, document;
    // Goes into ui_state.hidden_panels: 0 leaves the panels shown, while 1 and 2 are two ways of
    // hiding them, and the bar disappears with both.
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
    // The X field stands for the whole bar. It belongs to object mode, which is what a fresh
    // window with nothing selected is in.
    EXPECT_EQ(w.h.find(WidgetRole::TextField, "cx").has_value(), c.shown);
  }
}

// ---- The object controls ----

// Two rectangles on a page, one at 10,10 sized 20 by 20, the other at 50,40 sized 10 by 10, and a
// text frame of three columns.
Document two_items() {
  Document doc = doc_of({{page_of(612, 792)}});
  // The rectangle is given by its edges, left, top, right and bottom, so 10, 10, 30, 30 is 20 by
  // 20.
  Item a = rect_item(1, {10, 10, 30, 30});
  a.opacity = 0.35f;
  a.fill.swatch = "[Black]";
  // Differs from the default wrap of the other items, so the test can tell that the first item's
  // mode is the one marked.
  a.wrap.mode = WrapMode::contour;
  add(doc, std::move(a));
  add(doc, rect_item(2, {50, 40, 60, 50}));
  Item text = rect_item(3, {100, 100, 300, 200});
  TextFrame tf;
  tf.options.columns = 3;
  text.content = Content(tf);
  add(doc, std::move(text));
  return doc;
}

TEST(ControlObject, AMultipleSelectionShowsTheUnionBoxAndTheFirstItem) {
  Bar bar(two_items());
  bar.select({1, 2});
  EXPECT_EQ(bar.shown("cx"), "10 pt");
  EXPECT_EQ(bar.shown("cy"), "10 pt");
  // Across, 10 to 30 joined with 50 to 60 spans 10 to 60, which is 50 wide. Down, 10 to 30 joined
  // with 40 to 50 spans 10 to 50, which is 40 high.
  EXPECT_EQ(bar.shown("cw"), "50 pt");
  EXPECT_EQ(bar.shown("ch"), "40 pt");
  EXPECT_EQ(bar.shown("cop"), "35%");
  EXPECT_EQ(bar.shown("crot"), "30\u00b0");
  EXPECT_EQ(bar.shown("csy"), "50%");
  // Only the first item's wrap mode is shown selected; no columns for a rectangle first.
  for (const char* b : {"No Text Wrap", "Wrap Around Bounding Box", "Wrap Around Object Shape", "Jump Object", "Jump to Next Column"}) {
    EXPECT_EQ(bar.find(WidgetRole::Button, b)->state.selected, std::string_view(b) == "Wrap Around Object Shape") << b;
  }
  EXPECT_FALSE(bar.find(WidgetRole::TextField, "ccols"));
  // The same kind of mixed selection with the text frame first: the columns field now appears,
  // because the first item decides which controls are shown.
  bar.select({3, 1});
  EXPECT_EQ(bar.shown("ccols"), "3");
  // Looking at the fields and changing the selection must not count as an edit.
  EXPECT_TRUE(bar.sent().empty());
}

TEST(ControlObject, NothingSelectedShowsEmptyFieldsAndAsksNoTransformInfo) {
  Bar bar(two_items());
  bar.frames_n(2);
  // Covers the constructor's frame as well as the two above, so the query was not made even once
  // while nothing was selected.
  EXPECT_EQ(bar.asked("transform.info"), 0u);
  for (const char* f : {"cx", "cw", "csx", "crot", "csw", "cop"}) EXPECT_EQ(bar.shown(f), "") << f;
  EXPECT_FALSE(bar.find(WidgetRole::Button, "Drop Shadow")->state.selected);
  EXPECT_FALSE(bar.find(WidgetRole::TextField, "ccols"));
  // The controls stay usable: their commands are the engine's to refuse.
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Fit Frame to Content"));
  EXPECT_EQ(bar.sent(), std::vector<std::string>{R"(object.fit {"mode":"fitFrameToContent"})"});
}

TEST(ControlObject, WhatEachControlSends) {
  struct Case {
    const char* field;
    const char* typed;
    const char* want;
  };
  // One inch is 72 points. Scales go out as the percentage typed, while opacity is divided by 100
  // and not limited, so 150 becomes 1.5. Column counts are made whole: anything below 1 becomes 1,
  // 2.7 loses its fraction, and a number too large for 64 unsigned bits stops at the largest,
  // 18446744073709551615.
  const Case cases[] = {
      {"cx", "110", R"(transform.set {"x":110.0})"},
      {"cx", "100", nullptr},  // the value shown: unchanged
      {"cw", "1in", R"(transform.set {"width":72.0})"},
      {"cy", "7", R"(transform.set {"y":7.0})"},
      {"ch", "8", R"(transform.set {"height":8.0})"},
      {"csx", "120", R"(transform.set {"scaleX":120.0})"},
      {"crot", "45", R"(transform.set {"rotation":45.0})"},
      {"csy", "90", R"(transform.set {"scaleY":90.0})"},
      {"cshr", "15", R"(transform.set {"shear":15.0})"},
      {"csw", "2", R"(object.stroke {"weight":2.0})"},
      {"cop", "50", R"(object.opacity {"opacity":0.5})"},
      {"cop", "150", R"(object.opacity {"opacity":1.5})"},
      {"ccols", "0", R"(object.textFrameOptions {"columns":1})"},
      {"ccols", "2.7", R"(object.textFrameOptions {"columns":2})"},
      {"ccols", "100000000000000000000000", R"(object.textFrameOptions {"columns":18446744073709551615})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    // A fresh bar for each row, so focus or text left by one edit cannot affect the next.
    Bar bar(two_items());
    // Item 3 is the text frame, the one item with a columns field, and its left edge at 100 makes
    // the typed "100" an unchanged value.
    bar.select({3});
    bar.type_into(c.field, c.typed);
    EXPECT_EQ(bar.sent(), c.want ? std::vector<std::string>{c.want} : std::vector<std::string>{});
  }
  // Emptying a field sends nothing.
  Bar bar(two_items());
  bar.select({1});
  bar.type_into("cx", "");
  EXPECT_TRUE(bar.sent().empty());
  struct Button {
    const char* label;
    const char* want;
  };
  // A positive angle turns counterclockwise, so the clockwise button sends -90. One bar serves all
  // rows, since recorded commands leave the document as it was.
  const Button buttons[] = {
      {"Rotate 90\u00b0 Counterclockwise", R"(transform.rotate {"angle":90})"},
      {"\u21bb", R"(transform.rotate {"angle":-90})"},
      {"\u21cb", R"(transform.flip {"axis":"horizontal"})"},
      {"\u21f5", R"(transform.flip {"axis":"vertical"})"},
      {"Drop Shadow", R"(object.dropShadow {})"},
      {"Fill Frame Proportionally", R"(object.fit {"mode":"fillProportionally"})"},
      {"Center Content", R"(object.fit {"mode":"centerContent"})"},
      {"Jump to Next Column", R"(object.textWrap {"mode":"jumpToNextColumn"})"},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.label);
    ASSERT_TRUE(bar.click(WidgetRole::Button, b.label));
    EXPECT_EQ(bar.sent(), std::vector<std::string>{b.want});
  }
}

TEST(ControlObject, LengthsAreTypedInTheDocumentUnit) {
  Document doc = two_items();
  doc.settings.horizontal_units = Unit::millimeters;
  Bar bar(std::move(doc));
  bar.select({1});
  bar.type_into("cx", "10");
  // Reads the recorded parameters directly instead of through sent(), because the converted length
  // is compared as a number with a tolerance and not as text.
  const auto set = std::ranges::find_if(bar.rec.calls(), [](const auto& c) { return c.name == "transform.set"; });
  ASSERT_NE(set, bar.rec.calls().end());
  ASSERT_TRUE(set->params.find("x"));
  // Ten millimetres are 10 × 72 / 25.4, about 28.35 points: the field reads the document's unit
  // and the command still takes points.
  EXPECT_NEAR(set->params.find("x")->as_f64().value_or(0), 10 * 72 / 25.4, 1e-9);
}

// ---- The text controls ----

TEST(ControlText, ShowsTheAttributesOfTheSelection) {
  struct Case {
    const char* name;
    const char* answer;  // of "type.selectionAttrs"; null: the query fails
    const char* size;
    const char* leading;
    const char* hscale;
    const char* selected_align;  // the tooltip of the one selected button, "" for none
    bool hyphenate;
  };
  // Automatic leading is the size times a factor: 10 × 1.2 = 12 by default and 10 × 1.5 = 15 with
  // autoLeading 1.5. An alignment that is absent or neither text nor an object counts as left,
  // while a known form without a button marks none. Hyphenation counts as on unless the answer
  // says otherwise, and a size that is text leaves the field empty.
  const Case cases[] = {
      {"no attributes", nullptr, "", "", "", "Align left", true},
      {"automatic leading", R"({"char": {"size": 10, "hScale": 1}, "para": {"align": "center", "hyphenate": false}})", "10 pt",
       "12 pt", "100%", "Align center", false},
      {"its factor", R"({"char": {"size": 10.0, "leading": {"kind": "auto"}}, "para": {"autoLeading": 1.5}})", "10 pt", "15 pt",
       "", "Align left", true},
      {"fixed leading", R"({"char": {"size": 12, "leading": {"kind": "points", "value": 14.5}}, "para": {"align": {"fullyJustified": {}}}})",
       "12 pt", "14.5 pt", "", "Justify all lines", true},
      {"an alignment without a button", R"({"char": {}, "para": {"align": "centerJustified"}})", "", "", "", "", true},
      {"a size that is no number", R"({"char": {"size": "12"}, "para": {"align": 3}})", "", "", "", "Align left", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bar bar;
    // A null answer keeps the failing query set up by the constructor.
    if (c.answer != nullptr) bar.rec.answer("type.selectionAttrs", json::parse(c.answer).value());
    bar.tool("type");
    EXPECT_EQ(bar.shown("csize"), c.size);
    EXPECT_EQ(bar.shown("clead"), c.leading);
    EXPECT_EQ(bar.shown("chscl"), c.hscale);
    for (const char* b : {"Align left", "Align center", "Align right", "Justify with last line aligned left", "Justify all lines"}) {
      const auto w = bar.find(WidgetRole::Button, b);
      ASSERT_TRUE(w) << b;
      // Compares all five buttons, so a second marked button fails the case too.
      EXPECT_EQ(w->state.selected, std::string_view(b) == c.selected_align) << b;
    }
    EXPECT_EQ(bar.find(WidgetRole::Checkbox, "Hyphenate")->state.selected, c.hyphenate);
    EXPECT_TRUE(bar.sent().empty());
  }
}

TEST(ControlText, WhatEachControlSends) {
  struct Case {
    const char* field;
    const char* typed;
    const char* want;
  };
  // A typed leading turns into the fixed "points" kind, the horizontal scale goes out as a
  // fraction (90 becomes 0.9), and one pica, "1p", is 12 points. Character attributes go through
  // type.char and paragraph ones through type.para.
  const Case cases[] = {
      {"csize", "14", R"(type.char {"attrs":{"size":14.0}})"},
      {"ctrack", "-20", R"(type.char {"attrs":{"tracking":-20.0}})"},
      {"clead", "14", R"(type.char {"attrs":{"leading":{"kind":"points","value":14.0}}})"},
      {"chscl", "90", R"(type.char {"attrs":{"hScale":0.9}})"},
      {"cli", "1p", R"(type.para {"attrs":{"leftIndent":12.0}})"},
      {"cfi", "6", R"(type.para {"attrs":{"firstLineIndent":6.0}})"},
      {"csb", "3", R"(type.para {"attrs":{"spaceBefore":3.0}})"},
      {"csa", "4", R"(type.para {"attrs":{"spaceAfter":4.0}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    Bar bar;  // lengths in points
    bar.rec.answer("type.selectionAttrs", json::parse(R"({"char": {"size": 10}, "para": {}})").value());
    bar.tool("type");
    bar.type_into(c.field, c.typed);
    EXPECT_EQ(bar.sent(), std::vector<std::string>{c.want});
  }
  Bar bar;
  // An alignment without a button leaves "Align left" unmarked, so the click below is a real
  // change. With no alignment given, that button would already be marked.
  bar.rec.answer("type.selectionAttrs", json::parse(R"({"char": {"size": 10}, "para": {"align": "centerJustified"}})").value());
  bar.tool("type");
  bar.type_into("csize", "");
  EXPECT_TRUE(bar.sent().empty());
  ASSERT_TRUE(bar.click(WidgetRole::Button, "Align left"));
  ASSERT_TRUE(bar.click(WidgetRole::Checkbox, "Hyphenate"));
  // Both clicks are reported together, in the order made. Hyphenation is absent from the answer
  // and so counts as on, which is why the click sends false.
  EXPECT_EQ(bar.sent(), (std::vector<std::string>{R"(type.para {"attrs":{"align":"left"}})",
                                                  R"(type.para {"attrs":{"hyphenate":false}})"}));
}

TEST(ControlText, TheParagraphStyleIsMarkedWhenAnyOverrideCounts) {
  struct Case {
    const char* answer;
    const char* face;
  };
  // Either count above zero adds the plus sign. A count that is absent, negative or text is taken
  // as zero, so -1 together with "3" still shows plain "Body".
  const Case cases[] = {
      {R"({"paragraphStyle": "Body", "paraOverrides": 0, "charOverrides": 2})", "Body+"},
      {R"({"paragraphStyle": "Body", "paraOverrides": 1})", "Body+"},
      {R"({"paragraphStyle": "Body"})", "Body"},
      {R"({"paragraphStyle": "Body", "paraOverrides": -1, "charOverrides": "3"})", "Body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Bar bar;
    bar.rec.answer("type.selectionAttrs", json::parse(c.answer).value());
    bar.tool("type");
    EXPECT_TRUE(bar.find(WidgetRole::Label, c.face));
  }
}

TEST(ControlText, ParagraphFieldsAreInPicasWithoutADocument) {
  // The window draws no bar without a document; the mode itself reads picas then.
  Bar bar(std::nullopt);
  bar.rec.answer("type.selectionAttrs", json::parse(R"({"char": {}, "para": {"leftIndent": 12}})").value());
  bar.tool("type");
  // Twelve points make one pica, shown as "1p0"; the "2p" typed next is 2 × 12 = 24 points, as
  // commands take points whatever unit the field shows.
  EXPECT_EQ(bar.shown("cli"), "1p0");
  bar.type_into("cli", "2p");
  EXPECT_EQ(bar.sent(), std::vector<std::string>{R"(type.para {"attrs":{"leftIndent":24.0}})"});
}

}  // namespace control_bar_test
}  // namespace qv::ui
