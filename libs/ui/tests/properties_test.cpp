// The Properties panel in the headless harness over commands that record their calls: the headers and
// the order of the sections in each layout, the commands the Transform, Appearance, Text Frame and
// Frame Fitting controls send, the panel memory flags, the swatch lists and picker, the stroke type
// samples and arrowhead previews; the selection summary over documents built in memory; and, over the
// real engine, a value typed into the panel and committed by a click on the canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/canvas/view.hpp"
#include "ui/canvas/xf.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/rtl.hpp"
#include "ui/panel_docking/surface.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/field_driver.hpp"
#include "ui/tests/recorded_ops.hpp"

namespace qv::ui {
namespace properties_test {

using Op = RecordingPainter::Op;

// A value that cannot be written becomes "?", which matches no expected text, so the comparison
// fails with a readable message and the test doesn't stop on an empty result.
std::string compact(const json::Value& v) { return json::to_compact(v).value_or("?"); }

// The outline is a rectangle whatever the shape says: an oval or a path made here differs in its
// tag alone, so its bounds are exactly `r`. Layer 1 is the one layer that two_pages() sets up.
Item rect_item(std::uint64_t id, qv::Rect r, Shape shape = Shape::rectangle) {
  Item it(ItemId{id}, LayerId{1}, shape, shapes::rectangle(r));
  return it;
}

// One spread of two pages side by side (612 wide each), lengths in points, the default swatches and a
// hidden one (an unnamed colour given to an object).
Document two_pages() {
  // The base of the documents built in this file. Horizontal units are set to points so that field
  // texts such as "200 pt" equal the coordinates the items are built with, with no conversion in
  // between.
  Document doc;
  doc.settings.horizontal_units = Unit::points;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  // A copy of an ordinary swatch with the flag set, so nothing but `hidden` can be the reason a
  // list leaves it out. It stays the single hidden entry, which is why the swatch menu test
  // expects the swatch count less one.
  Swatch hidden = doc.swatches.back();
  hidden.name = "R=1 G=2 B=3";
  hidden.hidden = true;
  doc.swatches.push_back(hidden);
  Spread s;
  Page p;
  p.width = 612;
  p.height = 792;
  s.pages = {p, p};
  // Runs once the spread holds both pages, because it works out their places side by side. The
  // second page then starts at x = 612, the offset the selection summary test subtracts: an item
  // at x = 700 reads as 88 there.
  layout_pages(s.pages);
  doc.spreads.push_back(share(std::move(s)));
  return doc;
}

// Spreads are held shared, so one is changed by copying it, adding to the copy and putting the
// copy in its place. Another document holding the old spread keeps it as it was. The new item goes
// last in the spread's order, and `spread` must be the index of an existing spread.
void add(Document& doc, Item item, std::size_t spread = 0) {
  Spread s = *doc.spreads[spread];
  s.items.push_back(share(std::move(item)));
  doc.spreads[spread] = share(std::move(s));
}

// A document with one item of every kind: 1 rectangle (100, 50)-(300, 250), 2 oval, 3 text frame,
// 4 image, 5 group, 6 graphic line, 7 path.
Document kinds() {
  // The ids are fixed because the tests select by them. The text frame's 3 columns and gutter of
  // 18 are read back as "3" and "18 pt", and item 50 sits inside group 5, so it can be named by id
  // without being at the top level of the spread.
  Document doc = two_pages();
  add(doc, rect_item(1, {100, 50, 300, 250}));
  add(doc, rect_item(2, {10, 10, 50, 50}, Shape::oval));
  Item text = rect_item(3, {20, 300, 220, 400});
  TextFrame tf;
  tf.options.columns = 3;
  tf.options.gutter = 18;
  text.content = Content(tf);
  add(doc, std::move(text));
  Item image = rect_item(4, {300, 300, 400, 400});
  image.content = Content(Graphic{});
  add(doc, std::move(image));
  Item group(ItemId{5}, LayerId{1}, Shape::group, PathData{});
  // A group gets an empty path of its own; its extent lies in the child handed over as content.
  group.content = Content(Content::Group({share(rect_item(50, {0, 0, 10, 10}))}));
  add(doc, std::move(group));
  add(doc, rect_item(6, {0, 600, 100, 600}, Shape::graphicLine));
  add(doc, rect_item(7, {0, 700, 10, 710}, Shape::path));
  return doc;
}

// The names each CommandRecorder in this file is built with, queries included. A test for a
// control that sends something else needs that name added here.
const std::vector<std::string> kCommands{"object.fill",      "object.stroke",      "object.opacity",
                                         "object.cornerOptions", "object.dropShadow", "object.textFrameOptions",
                                         "object.fit",       "transform.set",      "transform.info",
                                         "transform.rotate", "transform.flip",     "type.selectionAttrs",
                                         "object.pathfinder", "object.makeCompoundPath", "object.releaseCompoundPath",
                                         "object.align",     "object.distribute", "layout.documentSetup",
                                         "layout.pages.insert", "layout.pages.delete", "layout.marginsAndColumns",
                                         "object.bringToFront", "object.bringForward", "object.sendBackward",
                                         "object.sendToBack", "object.convertShape", "object.group", "object.lock",
                                         "object.ungroup", "type.fillWithPlaceholder", "type.char"};
// Calls that ask and change nothing. The panel makes them while it draws, so they would turn up
// between the commands a test compares; sent() filters them out by these names.
const std::set<std::string> kQueries{"transform.info", "type.selectionAttrs"};

// The panel in a 300-wide column of the window, as the dock draws it, over recording commands.
struct Panel : testing::FieldDriver<Panel> {
  // `rec` comes before `app` because members are built in the order they are declared, and the app
  // is built from the recorder's session.
  testing::CommandRecorder rec{kCommands};
  DesignApp app{rec.session(), Services{}};
  testing::Harness h;
  std::size_t seen = 0;  // calls already looked at
  float column = 300.0f;  // the dock column's width
  bool mirrored = false;  // the rows of a right-to-left interface

  // The answers are set before the first frame, since drawing asks for them. Rotation 30 and
  // vertical scale 50 are the numbers the angle test reads back, and the refused text query stands
  // for a selection without text. Passing no document leaves the session empty. The closing frame
  // means that widgets are there to be found as soon as a test has its Panel.
  explicit Panel(std::optional<Document> doc = kinds(), std::vector<std::uint64_t> selected = {1}) {
    rec.answer("transform.info", json::parse(R"({"rotation": 30, "scaleX": 100, "scaleY": 50, "shear": 0})").value());
    rec.answer("type.selectionAttrs", std::unexpected(EngineError::bad_params("type.selectionAttrs", "no text selection")));
    if (doc) {
      rec.session().add_document(DocState(std::move(*doc), std::nullopt));
      select(selected);
    }
    frame();
  }
  // Replaces the selected items and leaves a text selection as it is. Ids are not checked, which
  // lets a test select 99, an item that doesn't exist. A document must be open, and the panel
  // shows the change from the next frame on.
  void select(const std::vector<std::uint64_t>& ids) {
    qv::Selection& s = rec.session().active_doc()->selection;
    s.items.clear();
    for (auto id : ids) s.items.push_back(ItemId{id});
  }
  // Draws one frame. The interface is immediate mode, so a change made directly to the state, the
  // selection or the canned answers shows in the recorded widgets after the next call. The find,
  // shown, click and type_into used by the tests come from the FieldDriver base; this struct
  // supplies the harness and the frame to draw.
  void frame() {
    h.frame([&](Context& c, Rect) {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      ImGui::BeginChild("dock", ImVec2(column, 880));
      {
        // The inner braces end this guard's life before EndChild, so the mirroring covers the
        // panel's rows and nothing after them.
        const rtl::MirroredRows rows(mirrored);
        properties::show(app, c);
      }
      ImGui::EndChild();
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The commands sent since the last look, queries left out, as "name {args}".
  std::vector<std::string> sent() {
    // Looking uses the calls up: `seen` moves past them, and a second look with nothing clicked in
    // between comes back empty. The tests rely on this to tie each command to the one action
    // before it.
    return rec.sent_since(seen, kQueries);
  }
  std::size_t queries() const {
    return static_cast<std::size_t>(std::ranges::count_if(rec.calls(), [](const auto& c) { return kQueries.contains(c.name); }));
  }
  // The section titles and the header band, in the order drawn.
  std::vector<std::string> labels(const std::set<std::string>& of) const {
    // Repeats are kept, which matters for a text frame: "Text Frame" comes out first as the header
    // and again as the title of its section. Labels outside `of` are dropped.
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Label && of.contains(w.label)) out.push_back(w.label);
    }
    return out;
  }
};

// The Pathfinder dock panel's body in a 300-wide column, over the same recording commands.
struct PathfinderDock : testing::FieldDriver<PathfinderDock> {
  testing::CommandRecorder rec{kCommands};
  DesignApp app{rec.session(), Services{}};
  testing::Harness h;

  // Opens the document and selects two objects before the first frame, so the buttons are there to
  // be clicked straight after construction.
  PathfinderDock() {
    rec.session().add_document(DocState(kinds(), std::nullopt));
    rec.session().active_doc()->selection.items = {ItemId{1}, ItemId{2}};
    frame();
  }
  void frame() {
    h.frame([&](Context& c, Rect) {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      ImGui::BeginChild("dock", ImVec2(300, 880));
      properties::pathfinder_panel(app, c);
      ImGui::EndChild();
    });
  }
};

// The filter that labels() is given, headers and section titles together. A title missing from
// this set is dropped from the result, so a new section has to be added here before the order test
// can notice it.
const std::set<std::string> kTitles{"Characters",  "No Selection", "Multiple Objects", "Line",    "Group",
                                    "Image",       "Ellipse",      "Polygon",          "Rectangle", "Text Frame",
                                    "Path",        "Transform",    "Appearance",       "Character", "Paragraph",
                                    "Align",       "Pathfinder",   "Frame Fitting",    "Text Wrap", "Quick Actions",
                                    "Bullets and Numbering", "Document", "Margins", "Page", "Text Style"};

// Every case builds a fresh Panel, so no state such as an open menu or a changed reference point
// carries over from one layout to the next.
TEST(PropertiesPanel, HeadersAndTheOrderOfTheSectionsInEachLayout) {
  using V = std::vector<std::string>;
  // The sections five of the single-object cases have in common: rectangle, ellipse, group, line
  // and path differ in their header alone.
  const V object{"Transform", "Appearance", "Align", "Text Wrap", "Quick Actions"};
  // `rest` is taken by value, so putting the header in front changes a copy and `object` can serve
  // the next case.
  const auto with = [](std::string head, V rest) {
    rest.insert(rest.begin(), std::move(head));
    return rest;
  };
  struct Case {
    std::vector<std::uint64_t> selected;
    bool text = false;
    V want;
  };
  // A text frame selected together with a rectangle gets the same sections as two plain objects:
  // the Character and Paragraph sections need the frame to be selected alone or text to be
  // selected in it. The last case keeps item 1 selected and adds a text selection, and the text
  // layout wins over the rectangle's.
  const Case cases[] = {
      {{1}, false, with("Rectangle", object)},
      {{2}, false, with("Ellipse", object)},
      {{5}, false, with("Group", object)},
      {{6}, false, with("Line", object)},
      {{7}, false, with("Path", object)},
      {{4}, false, V{"Image", "Transform", "Appearance", "Align", "Frame Fitting", "Text Wrap", "Quick Actions"}},
      {{3}, false, V{"Text Frame", "Transform", "Text Style", "Appearance", "Character", "Paragraph", "Align", "Text Frame", "Quick Actions"}},
      {{1, 2}, false, V{"Multiple Objects", "Transform", "Appearance", "Align", "Pathfinder", "Text Wrap", "Quick Actions"}},
      {{3, 1}, false, V{"Multiple Objects", "Transform", "Appearance", "Align", "Pathfinder", "Text Wrap", "Quick Actions"}},
      {{}, false, V{"No Selection", "Document", "Margins", "Page", "Quick Actions"}},
      // A selected id that is gone (an undo took the item away) shows what no selection shows.
      {{99}, false, V{"No Selection", "Document", "Margins", "Page", "Quick Actions"}},
      {{1}, true, V{"Characters", "Text Style", "Appearance", "Character", "Paragraph", "Bullets and Numbering", "Quick Actions"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want.front() + " " + std::to_string(c.selected.size()));
    Panel p(kinds(), c.selected);
    if (c.text) {
      // Set after construction because Panel's constructor takes item ids only; the frame that
      // follows redraws the panel in the text layout.
      p.rec.session().active_doc()->selection.text = TextSel{};
      p.frame();
    }
    EXPECT_EQ(p.labels(kTitles), c.want);
    // Drawing a layout must not change the document: after the frames above no command may have
    // been sent.
    EXPECT_TRUE(p.sent().empty());
  }
}

TEST(PropertiesPanel, NoDocumentOpenDrawsItsLabelAndAsksNothing) {
  Panel p(std::nullopt);
  p.frames(2);
  EXPECT_TRUE(p.find(WidgetRole::Label, "No document open").has_value());
  // Counts the raw calls, queries included, where sent() would hide them: with no document the
  // panel must not even ask for the transform. The single widget expected below is the label
  // itself.
  EXPECT_EQ(p.rec.calls().size(), 0u);
  EXPECT_EQ(p.h.widgets().size(), 1u);
}

TEST(PropertiesPanel, TextFrameColumnsAndGutter) {
  struct Case {
    std::string field, typed, want;
  };
  // Columns are a whole number from 1 to 40: 0 and -2 are raised to 1, 99 is lowered to 40, and
  // 3.7 is cut down to 3, not rounded to 4. That last value is sent even though the frame already
  // has 3 columns. The gutter is a length and goes out as a real number, 24.0.
  const Case cases[] = {
      {"tfcols", "0", R"(object.textFrameOptions {"columns":1})"},
      {"tfcols", "-2", R"(object.textFrameOptions {"columns":1})"},
      {"tfcols", "3.7", R"(object.textFrameOptions {"columns":3})"},
      {"tfcols", "99", R"(object.textFrameOptions {"columns":40})"},
      {"tfgut", "24", R"(object.textFrameOptions {"gutter":24.0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " " + c.typed);
    // A new Panel per case gives every typed value the same start, 3 columns and a gutter of 18,
    // which the two checks confirm before typing.
    Panel p(kinds(), {3});
    EXPECT_EQ(p.shown("tfcols"), "3");
    EXPECT_EQ(p.shown("tfgut"), "18 pt");
    p.type_into(c.field, c.typed);
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.want});
  }
  // Options opens the text frame options dialog.
  Panel p(kinds(), {3});
  // Clicking Options is expected to set the dialog in the interface state; the has_value check has
  // to come first because the next line reads through the optional.
  ASSERT_TRUE(p.click(WidgetRole::Button, "Options"));
  ASSERT_TRUE(p.app.ui_state.dialog.has_value());
  EXPECT_EQ(p.app.ui_state.dialog->id, "textFrameOptions");
}

// The Pathfinder row under two selected objects, and the Pathfinder dock panel's buttons: each click
// one command on the selection.
TEST(PropertiesPanel, ThePathfinderRowAndPanel) {
  // One table serves both places: the names are the tooltips of the row's icons and also the texts
  // of the dock panel's buttons, and both are expected to send the same operation.
  const std::pair<std::string, std::string> ops[] = {{"Add", "add"},
                                                     {"Subtract", "subtract"},
                                                     {"Intersect", "intersect"},
                                                     {"Exclude Overlap", "exclude"},
                                                     {"Minus Back", "minusBack"}};
  // The row needs two objects. With items 1 and 2 selected it is drawn, and further down the same
  // document with item 1 alone has no "Add" button.
  Panel p(kinds(), {1, 2});
  for (const auto& [tooltip, op] : ops) {
    ASSERT_TRUE(p.click(WidgetRole::Button, tooltip));
    EXPECT_EQ(p.sent(), std::vector<std::string>{"object.pathfinder {\"op\":\"" + op + "\"}"}) << tooltip;
  }
  // One object selected: no row.
  Panel one(kinds(), {1});
  EXPECT_FALSE(one.find(WidgetRole::Button, "Add").has_value());

  // The dock panel: the five operations as text buttons, then the two compound-path commands.
  PathfinderDock d;
  // PathfinderDock keeps no count of the calls already looked at, so the test holds its own and
  // passes it on, which gives `sent` the same use-once behaviour as Panel's.
  std::size_t seen = 0;
  const auto sent = [&] { return d.rec.sent_since(seen, kQueries); };
  for (const auto& [label, op] : ops) {
    ASSERT_TRUE(d.click(WidgetRole::Button, label));
    EXPECT_EQ(sent(), std::vector<std::string>{"object.pathfinder {\"op\":\"" + op + "\"}"}) << label;
  }
  ASSERT_TRUE(d.click(WidgetRole::Button, "Make Compound"));
  EXPECT_EQ(sent(), std::vector<std::string>{"object.makeCompoundPath {}"});
  ASSERT_TRUE(d.click(WidgetRole::Button, "Release"));
  EXPECT_EQ(sent(), std::vector<std::string>{"object.releaseCompoundPath {}"});
}

TEST(PropertiesPanel, TheFiveFittingModes) {
  const std::pair<std::string, std::string> fits[] = {{"Fill Frame Proportionally", "fillProportionally"},
                                                      {"Fit Content Proportionally", "fitProportionally"},
                                                      {"Fit Content to Frame", "fitContentToFrame"},
                                                      {"Fit Frame to Content", "fitFrameToContent"},
                                                      {"Center Content", "centerContent"}};
  // Item 4 is the image frame. Among the layouts in the section order test, the image's is the one
  // that has a Frame Fitting section.
  Panel p(kinds(), {4});
  for (const auto& [tooltip, mode] : fits) {
    ASSERT_TRUE(p.click(WidgetRole::Button, tooltip));
    EXPECT_EQ(p.sent(), std::vector<std::string>{"object.fit {\"mode\":\"" + mode + "\"}"}) << tooltip;
  }
}

// The align row's icons send the chosen reference, "selection" included; the Align To menu stores its
// choice, which shows in the tooltip and the menu from the next frame on; a stored value that is no
// reference marks no entry and is sent as it stands.
TEST(PropertiesPanel, TheAlignRowAlignsToTheChosenReference) {
  const std::pair<std::string, std::string> edges[] = {{"Align left edges", "left"},       {"Align horizontal centers", "hcenter"},
                                                       {"Align right edges", "right"},     {"Align top edges", "top"},
                                                       {"Align vertical centers", "vcenter"}, {"Align bottom edges", "bottom"}};
  Panel p(kinds(), {1, 2});
  for (const auto& [tooltip, edge] : edges) {
    ASSERT_TRUE(p.click(WidgetRole::Button, tooltip));
    // The reference goes out with the edge even when it is the starting one, "selection". The dock
    // panel, tested further down, leaves the key out.
    EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.align {"edge":")" + edge + R"(","to":"selection"})"}) << tooltip;
  }
  // The entries of the open menu, with "*" after the marked one. A closed menu records none, so an
  // empty result doubles as the check that it has closed.
  const auto entries = [&] {
    std::vector<std::string> out;
    for (const WidgetRecord& w : p.h.widgets()) {
      if (w.role == WidgetRole::MenuItem) out.push_back(w.label + (w.state.selected ? "*" : ""));
    }
    return out;
  };
  // The button is found by its tooltip, which ends in the current reference, so finding it also
  // proves which reference the panel thinks is set. After the choice below it has to be looked up
  // as "Align To: Spread".
  ASSERT_TRUE(p.click(WidgetRole::Button, "Align To: Selection"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"Align to Selection*", "Align to Key Object", "Align to Margins",
                                                 "Align to Page", "Align to Spread"}));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Align to Spread"));
  EXPECT_EQ(p.app.ui_state.align_to, "spread");
  EXPECT_TRUE(entries().empty());  // closed
  // Choosing a reference is a setting of the interface and not an edit, so nothing is sent until
  // an edge is clicked.
  EXPECT_TRUE(p.sent().empty());
  ASSERT_TRUE(p.click(WidgetRole::Button, "Align To: Spread"));
  EXPECT_EQ(entries().back(), "Align to Spread*");
  // A second click on the button closes the menu again, which leaves the align icons free for the
  // next click.
  ASSERT_TRUE(p.click(WidgetRole::Button, "Align To: Spread"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Align top edges"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.align {"edge":"top","to":"spread"})"});

  // Written straight into the state, because the menu offers no such choice. The raw text then
  // appears in the tooltip, no entry carries a star, and the align command passes it on unchanged.
  p.app.ui_state.align_to = "elsewhere";
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Align To: elsewhere"));
  for (const std::string& e : entries()) EXPECT_EQ(e.find('*'), std::string::npos) << e;
  ASSERT_TRUE(p.click(WidgetRole::Button, "Align To: elsewhere"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Align left edges"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.align {"edge":"left","to":"elsewhere"})"});
  // The tooltip names the reference in the interface language.
  p.app.ui_state.align_to = "keyObject";
  // The stored value stays "keyObject" in any language; only what is shown is translated, so the
  // lookup below uses the German tooltip.
  p.app.ui_state.language = "de";
  p.frame();
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "Ausrichten an: Basisobjekt"));

  // The divider: the theme's divider brightened by 1.6 (dark: 40 grey to 64), never past 255.
  EXPECT_EQ(properties::align_divider(Color32::from_gray(40)), Color32::from_gray(64));
  // Alpha is brightened along with the colours: 200 × 1.6 = 320 is held at 255, 10 becomes 16, 0
  // stays 0, and 128 × 1.6 = 204.8 is rounded to 205.
  EXPECT_EQ(properties::align_divider(Color32{200, 10, 0, 128}), (Color32{255, 16, 0, 205}));
}

// The Align dock panel sends no reference (the engine's default) and no ids; its glyphs stay the same
// in every language, only the tooltips are translated.
TEST(AlignPanel, GlyphButtonsAndDistribute) {
  // A driver of its own for the align body, built like Panel: recorder, app, harness, a count of
  // calls seen and a frame. Nothing is selected in its document, and the buttons are expected to
  // send their commands all the same.
  struct Dock : testing::FieldDriver<Dock> {
    testing::CommandRecorder rec{kCommands};
    DesignApp app{rec.session(), Services{}};
    testing::Harness h;
    std::size_t seen = 0;
    Dock() {
      rec.session().add_document(DocState(kinds(), std::nullopt));
      frame();
    }
    void frame() {
      h.frame([&](Context& c, Rect) {
        ImGui::SetCursorScreenPos(ImVec2(10, 10));
        ImGui::BeginChild("dock", ImVec2(300, 400));
        properties::align_panel(app, c);
        ImGui::EndChild();
      });
    }
    std::vector<std::string> sent() { return rec.sent_since(seen, kQueries); }
  } d;
  for (const auto& [tooltip, edge] : {std::pair{"Align left edges", "left"}, std::pair{"Align bottom edges", "bottom"}}) {
    ASSERT_TRUE(d.click(WidgetRole::Button, tooltip));
    // The whole text is compared, so a "to" key or a list of ids slipping into the arguments would
    // make this fail.
    EXPECT_EQ(d.sent(), std::vector<std::string>{std::string(R"(object.align {"edge":")") + edge + R"("})"});
  }
  // The buttons are found by their arrow: the left-right arrow stands for the horizontal axis and
  // the up-down arrow for the vertical one.
  ASSERT_TRUE(d.click(WidgetRole::Button, "Distribute \u2194"));
  EXPECT_EQ(d.sent(), std::vector<std::string>{R"(object.distribute {"axis":"horizontal"})"});
  ASSERT_TRUE(d.click(WidgetRole::Button, "Distribute \u2195"));
  EXPECT_EQ(d.sent(), std::vector<std::string>{R"(object.distribute {"axis":"vertical"})"});
}

TEST(TransformSection, PositionAtTheReferencePoint) {
  struct Case {
    std::uint8_t ref;
    std::string x, y;
  };
  // refPoint comes from ui.json, where any byte reads: past 8 it counts as 8.
  for (const Case& c : {Case{0, "100 pt", "50 pt"}, Case{4, "200 pt", "150 pt"}, Case{8, "300 pt", "250 pt"},
                        Case{200, "300 pt", "250 pt"}, Case{255, "300 pt", "250 pt"}}) {
    // Converted to int because a std::uint8_t would be printed as a character.
    SCOPED_TRACE(int(c.ref));
    Panel p;
    // The reference points run row by row over a grid of three by three: 0 is the top left corner,
    // 4 the centre, 8 the bottom right. For the rectangle (100, 50)-(300, 250) that gives (100,
    // 50), (200, 150) and (300, 250), while width and height stay 200 whichever point is chosen.
    p.app.ui_state.ref_point = c.ref;
    p.frame();
    EXPECT_EQ(p.shown("x"), c.x);
    EXPECT_EQ(p.shown("y"), c.y);
    EXPECT_EQ(p.shown("width"), "200 pt");
    EXPECT_EQ(p.shown("height"), "200 pt");
    p.type_into("x", "110");
    // The command carries the limited point and not the stored byte: 200 and 255 both go out as
    // "ref":8, the same point the x and y fields were shown for.
    EXPECT_EQ(p.sent(), std::vector<std::string>{R"(transform.set {"ref":)" + std::to_string(std::min<int>(c.ref, 8)) +
                                                 R"(,"x":110.0})"});
  }
  // Reading the preferences keeps the byte as it stands, 200; the limit is applied where the value
  // is used, through properties::ref_point. Code that reads ui_state.ref_point directly has to
  // expect values past 8.
  const auto from_file = UiState::from_preferences_json(R"({"refPoint": 200})");
  ASSERT_TRUE(from_file.has_value());
  EXPECT_EQ(from_file->ref_point, 200);
  EXPECT_EQ(properties::ref_point(from_file->ref_point), 8);
}

TEST(TransformSection, ConstrainedSizeSendsBothKeysInOneCommand) {
  Document doc = two_pages();
  // The sides are in the ratio 2 to 1, so that a size worked out from the wrong side would give a
  // clearly different number.
  add(doc, rect_item(1, {100, 50, 300, 150}));  // 200 × 100
  Panel p(doc);
  // A fresh run: not constrained.
  EXPECT_FALSE(properties::temp_bool(p.h.ctx(), "constrain_wh").has_value());
  // Before the link is switched on, a typed width goes out alone and the height is not mentioned.
  p.type_into("width", "300");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(transform.set {"ref":0,"width":300.0})"});
  ASSERT_TRUE(p.click(WidgetRole::Button, "Constrain proportions for width and height"));
  EXPECT_EQ(properties::temp_bool(p.h.ctx(), "constrain_wh"), true);
  const auto toggle = p.find(WidgetRole::Button, "Constrain proportions for width and height");
  ASSERT_TRUE(toggle.has_value());
  EXPECT_TRUE(toggle->state.selected);
  p.type_into("width", "300");
  // The other side is scaled by the same factor: 100 × 300 / 200 = 150. The recorder only notes
  // the command and leaves the rectangle at 200 × 100, so the next entry starts from those sizes
  // too: a height of 50 gives a width of 200 × 50 / 100 = 100.
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(transform.set {"height":150.0,"ref":0,"width":300.0})"});
  p.type_into("height", "50");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(transform.set {"height":50.0,"ref":0,"width":100.0})"});
  // The flag belongs to the window, not to a document.
  Document other = two_pages();
  // With a height of 0 there is no ratio to keep and scaling would divide by zero, so the typed
  // height is expected to go out by itself although the link is on.
  add(other, rect_item(1, {0, 0, 10, 0}));  // no height: only the typed size goes
  // The document added here becomes the active one, which is what select() and the next frame work
  // on.
  p.rec.session().add_document(DocState(std::move(other), std::nullopt));
  p.select({1});
  p.frame();
  EXPECT_EQ(properties::temp_bool(p.h.ctx(), "constrain_wh"), true);
  p.type_into("height", "20");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(transform.set {"height":20.0,"ref":0})"});
}

TEST(TransformSection, AnglesFromTheQueryAndTheButtons) {
  Panel p;
  // These texts come from the canned transform.info answer set in Panel's constructor, not from
  // the item, whose own geometry has no rotation.
  EXPECT_EQ(p.shown("p_rot"), "30°");
  EXPECT_EQ(p.shown("p_sy"), "50%");
  p.type_into("p_shear", "15");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(transform.set {"ref":0,"shear":15.0})"});
  // Angles count counterclockwise as positive: the clockwise button sends -90 and the other one
  // 90. These commands carry no reference point in their arguments.
  const std::pair<std::string, std::string> buttons[] = {
      {"Rotate 90° Clockwise", R"(transform.rotate {"angle":-90})"},
      {"Rotate 90° Counterclockwise", R"(transform.rotate {"angle":90})"},
      {"Flip Horizontal", R"(transform.flip {"axis":"horizontal"})"},
      {"Flip Vertical", R"(transform.flip {"axis":"vertical"})"}};
  for (const auto& [tooltip, want] : buttons) {
    ASSERT_TRUE(p.click(WidgetRole::Button, tooltip));
    EXPECT_EQ(p.sent(), std::vector<std::string>{want});
  }
  // A failing query shows empty fields, and typing into them still sends.
  p.rec.answer("transform.info", std::unexpected(EngineError::bad_params("transform.info", "nothing to measure")));
  // The panel asks again as it draws, so one frame is enough for the refusal to replace the
  // earlier answer. The fields then show empty text and not a made-up 0, yet remain usable.
  p.frame();
  EXPECT_EQ(p.shown("p_rot"), "");
  EXPECT_EQ(p.shown("p_sx"), "");
  p.type_into("p_rot", "45");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(transform.set {"ref":0,"rotation":45.0})"});
  // More Options shows the Info panel.
  ASSERT_TRUE(p.click(WidgetRole::Button, "More Options"));
  EXPECT_EQ(p.app.ui_state.open_panel, "info");
}

TEST(TransformSection, TheChooserSetsTheReferencePointForLaterCommands) {
  Panel p;
  // Point 2 is the right end of the top row. The x field therefore changes to the right edge, 300,
  // and the typed y is sent with "ref":2.
  ASSERT_TRUE(p.click(WidgetRole::Button, "Reference point 2"));
  EXPECT_EQ(p.app.ui_state.ref_point, 2);
  // Picking a reference point changes how later commands are measured, not the document, so the
  // click itself sends nothing.
  EXPECT_TRUE(p.sent().empty());
  const auto marked = p.find(WidgetRole::Button, "Reference point 2");
  ASSERT_TRUE(marked.has_value());
  EXPECT_TRUE(marked->state.selected);
  EXPECT_EQ(p.shown("x"), "300 pt");
  p.type_into("y", "60");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(transform.set {"ref":2,"y":60.0})"});
}

TEST(TransformSection, ChooserDrawing) {
  testing::Harness h;
  RecordingPainter rec;
  // From here on, what the widgets paint is noted in `rec` as a list of operations, which the loop
  // below sorts by kind.
  h.ctx().impl().widget_recorder = &rec;
  std::pair<bool, std::uint8_t> got;
  // The proxy is drawn alone in a square of 30 with the centre point, 4, current. It returns
  // whether a point was clicked and which one; without input the first part must be false.
  h.frame([&](Context& c, Rect) { got = properties::ref_point_proxy(c, Rect{{0, 0}, {30, 30}}, 4); });
  EXPECT_FALSE(got.first);
  int filled = 0, outlined = 0, joins = 0;
  for (const Op& op : rec.ops()) {
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
      if (r->fill == Color32::white()) {
        ++filled;
        // The current point is the white square, 7 wide and centred in the area: 15 - 3.5 = 11.5
        // to 15 + 3.5 = 18.5.
        EXPECT_EQ(r->rect, (Rect{{11.5f, 11.5f}, {18.5f, 18.5f}}));
      } else {
        ++outlined;
      }
    }
    if (const auto* l = std::get_if<RecordingPainter::Line>(&op)) {
      ++joins;
      EXPECT_FLOAT_EQ(distance(l->a, l->b), 4.0f);
    }
  }
  // Nine points make one filled and eight outlined squares. The joins link neighbours: two in each
  // of three rows and two in each of three columns, 6 + 6 = 12, each as long as the gap of 4
  // between two squares.
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(outlined, 8);
  EXPECT_EQ(joins, 12);
}

TEST(AppearanceSection, FieldsSendTheirCommands) {
  struct Case {
    std::string name;
    // Changes the item before it joins the document, so a case can start from a given corner or
    // opacity; an empty function leaves the plain rectangle.
    std::function<void(Item&)> item;
    std::string field, typed, want;
  };
  // The field shows per cent and the command takes a fraction: 40 becomes 0.4, 150 is held at 1.0
  // and -5 at 0.0. The two limit cases start at 0.5, so the value sent differs from the item's
  // own. A stroke weight is held to 800 at the top, and 0 is allowed. A size typed on square
  // corners also sends "rounded", since a size alone would show nothing on a corner without a
  // shape.
  const Case cases[] = {
      {"corner size on square corners", [](Item&) {}, "corner", "6", R"(object.cornerOptions {"shape":"rounded","size":6.0})"},
      {"corner size keeps the shape", [](Item& it) { it.corners.corners[0] = {CornerShape::bevel, 3}; }, "corner", "6",
       R"(object.cornerOptions {"shape":"bevel","size":6.0})"},
      {"opacity 40", [](Item&) {}, "opacity", "40", R"(object.opacity {"opacity":0.4})"},
      {"opacity 150", [](Item& it) { it.opacity = 0.5f; }, "opacity", "150", R"(object.opacity {"opacity":1.0})"},
      {"opacity -5", [](Item& it) { it.opacity = 0.5f; }, "opacity", "-5", R"(object.opacity {"opacity":0.0})"},
      {"stroke weight 900", [](Item&) {}, "sw", "900", R"(object.stroke {"weight":800.0})"},
      {"stroke weight 0", [](Item&) {}, "sw", "0", R"(object.stroke {"weight":0.0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = two_pages();
    Item it = rect_item(1, {100, 50, 300, 250});
    c.item(it);
    add(doc, std::move(it));
    Panel p(doc);
    p.type_into(c.field, c.typed);
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.want});
  }
  Document doc = two_pages();
  Item it = rect_item(1, {100, 50, 300, 250});
  // 0.375 is exact in binary, so the field has to round a true half: 37.5 shows as "38%". The
  // stroke weight keeps its fraction and is shown as 2.5.
  it.opacity = 0.375f;
  it.stroke.weight = 2.5;
  add(doc, std::move(it));
  Panel p(doc);
  EXPECT_EQ(p.shown("opacity"), "38%");
  EXPECT_EQ(p.shown("sw"), "2.5 pt");
}

TEST(AppearanceSection, CornerShapeMenuAndTheDropShadowToggle) {
  struct Case {
    Corner corner;
    std::string pick, want;
  };
  // The size travels with the shape. A corner of size 0 would look the same in any shape, so
  // choosing Bevel from there sends a size of 12; a corner that already has a size keeps it, 5
  // here, even when the choice is None.
  const Case cases[] = {
      {{CornerShape::none, 0}, "Bevel", R"(object.cornerOptions {"shape":"bevel","size":12.0})"},
      {{CornerShape::rounded, 5}, "None", R"(object.cornerOptions {"shape":"none","size":5.0})"},
      {{CornerShape::rounded, 5}, "Inverse Rounded", R"(object.cornerOptions {"shape":"inverseRounded","size":5.0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    Document doc = two_pages();
    Item it = rect_item(1, {100, 50, 300, 250});
    // The test sets the first corner alone, and the menu's mark and the size it sends are expected
    // to follow that one.
    it.corners.corners[0] = c.corner;
    add(doc, std::move(it));
    Panel p(doc);
    ASSERT_TRUE(p.click(WidgetRole::Button, "Corner Shape"));
    std::vector<std::string> entries;
    for (const WidgetRecord& w : p.h.widgets()) {
      if (w.role == WidgetRole::MenuItem) entries.push_back(w.label + (w.state.selected ? "*" : ""));
    }
    // The star belongs to the shape the item has now, so the first entry reads "None*" for the
    // square corner and plain "None" for the rounded ones.
    const std::string current = c.corner.shape == CornerShape::none ? "None*" : "None";
    EXPECT_EQ(entries.front(), current);
    EXPECT_EQ(entries.size(), 6u);
    ASSERT_TRUE(p.click(WidgetRole::MenuItem, c.pick));
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.want});
    // "Fancy" is an entry that no case picks, so its absence means the menu has gone.
    EXPECT_FALSE(p.find(WidgetRole::MenuItem, "Fancy").has_value());  // closed
  }
  Document doc = two_pages();
  Item it = rect_item(1, {100, 50, 300, 250});
  it.effects.drop_shadow.on = true;
  add(doc, std::move(it));
  Panel p(doc);
  const auto fx = p.find(WidgetRole::Button, "Effects: Drop Shadow");
  ASSERT_TRUE(fx.has_value());
  EXPECT_TRUE(fx->state.selected);
  ASSERT_TRUE(p.click(WidgetRole::Button, "Effects: Drop Shadow"));
  // The toggle sends the opposite of the item's state: the shadow is on, so the click asks for
  // off.
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.dropShadow {"on":false})"});
}

TEST(AppearanceSection, LabelsAndTogglesThatOpenPanelsOrTheFrameSizeDialog) {
  struct Case {
    WidgetRole role;
    std::string label;
    std::optional<std::string> panel;
    bool dialog = false;
  };
  // The Corner link is the one case that opens a dialog, and for it the open panel must stay
  // unset. The others name the panel they show, and both stroke and opacity have a text link that
  // leads to theirs.
  const Case cases[] = {
      {WidgetRole::Link, "Stroke", "stroke"},       {WidgetRole::Link, "Opacity", "effects"},
      {WidgetRole::Button, "Opacity more", "effects"}, {WidgetRole::Button, "Frame Fitting", "textWrap"},
      {WidgetRole::Link, "Corner", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Panel p;
    ASSERT_TRUE(p.click(c.role, c.label));
    EXPECT_EQ(p.app.ui_state.open_panel, c.panel);
    EXPECT_EQ(p.app.ui_state.dialog.has_value(), c.dialog);
    if (c.dialog) {
      EXPECT_EQ(p.app.ui_state.dialog->id, "frameSize");
    }
    // Showing a panel or a dialog is not an edit, so no command may go out.
    EXPECT_TRUE(p.sent().empty());
  }
  // The Text Wrap section's more-options button: the second "More Options" of the object layout.
  Panel p;
  // The label is shared: the Transform section has a "More Options" as well, and that one shows
  // the Info panel. The records are collected in drawing order and the second is clicked by its
  // place, since its name cannot tell the two apart.
  std::vector<WidgetRecord> more;
  for (const WidgetRecord& w : p.h.widgets()) {
    if (w.role == WidgetRole::Button && w.label == "More Options") more.push_back(w);
  }
  ASSERT_EQ(more.size(), 2u);
  p.click_at(more[1].rect.center());
  EXPECT_EQ(p.app.ui_state.open_panel, "textWrap");
}

// The fill and stroke rows mirror whole in a right-to-left interface: each chip at the row's reading
// start, the "Fill" label and the Stroke link after it (to its left, mirrored), the chips one above
// the other.
TEST(AppearanceSection, TheFillAndStrokeRowsMirrorWhole) {
  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "left to right");
    Panel p;
    p.mirrored = mirrored;
    p.frame();
    // Given the panel's own fonts, so that the recorded texts carry a laid-out galley whose width
    // can be measured.
    RecordingPainter rec(&p.h.ctx().fonts());
    p.h.ctx().impl().widget_recorder = &rec;
    p.frame();
    // Taken off again after the one frame that is examined. `rec` is destroyed before `p`, so the
    // context must not keep pointing at it.
    p.h.ctx().impl().widget_recorder = nullptr;
    const std::optional<WidgetRecord> fill = p.find(WidgetRole::Button, "Fill swatch");
    const std::optional<WidgetRecord> stroke = p.find(WidgetRole::Button, "Stroke swatch");
    const std::optional<WidgetRecord> link = p.find(WidgetRole::Link, "Stroke");
    ASSERT_TRUE(fill && stroke && link);
    const RecordingPainter::Text* label = nullptr;
    for (const Op& op : rec.ops()) {
      // The "Fill" label is found among the painted texts, unlike the Stroke link, which is looked
      // up as a recorded widget.
      if (const auto* x = std::get_if<RecordingPainter::Text>(&op); x && x->galley && x->galley->text() == "Fill") label = x;
    }
    ASSERT_NE(label, nullptr);
    // The painted position is the text's left edge; adding the galley's width gives the right
    // edge, which is the side that faces the chip in the mirrored layout.
    const float label_left = label->pos.x, label_right = label->pos.x + label->galley->size().x;
    EXPECT_EQ(fill->rect.min.x, stroke->rect.min.x);
    if (mirrored) {
      EXPECT_LT(label_right, fill->rect.min.x);
      EXPECT_LT(link->rect.max.x, stroke->rect.min.x);
      // The distance from label to chip is the same 13 points, give or take one, in both
      // directions; a row that moved its chip but not its label would fail here.
      EXPECT_NEAR(fill->rect.min.x - label_right, 13.0f, 1.0f);
    } else {
      EXPECT_GT(label_left, fill->rect.max.x);
      EXPECT_GT(link->rect.min.x, stroke->rect.max.x);
      EXPECT_NEAR(label_left - fill->rect.max.x, 13.0f, 1.0f);
    }
    // The painted chip is where the chip is sensed.
    EXPECT_TRUE(std::ranges::any_of(rec.ops(), [&](const Op& op) {
      const auto* x = std::get_if<RecordingPainter::RectOp>(&op);
      // The rectangles must be equal, so a chip painted on one side while its clickable area
      // stayed on the other would be caught.
      return x && x->rect == fill->rect;
    }));
  }
}

// The rows of the open swatch list, "*" marking the current one.
std::vector<std::string> rows(const testing::Harness& h) {
  std::vector<std::string> out;
  for (const WidgetRecord& w : h.widgets()) {
    if (w.role == WidgetRole::MenuItem) out.push_back(w.label + (w.state.selected ? "*" : ""));
  }
  return out;
}

TEST(AppearanceSection, SwatchMenusOpenIndependentlyAndLeaveHiddenSwatchesOut) {
  Document doc = two_pages();
  Item it = rect_item(1, {100, 50, 300, 250});
  // Fill and stroke get different swatches so that the star shows which of the two menus is open.
  it.fill.swatch = "[Paper]";
  it.stroke.swatch = "[Black]";
  add(doc, std::move(it));
  Panel p(doc);
  ASSERT_TRUE(p.click(WidgetRole::Button, "Fill swatch"));
  const std::vector<std::string> listed = rows(p.h);
  EXPECT_EQ(std::ranges::count(listed, "[Paper]*"), 1);
  EXPECT_EQ(std::ranges::count(listed, "R=1 G=2 B=3"), 0);
  // The list holds the document's swatches less the single hidden one from two_pages().
  EXPECT_EQ(listed.size(), p.rec.session().active_doc()->document->swatches.size() - 1);
  // A click elsewhere closes it; the stroke menu opens on its own, its current row marked.
  p.click_at({900, 850});
  p.frame();
  EXPECT_TRUE(rows(p.h).empty());
  ASSERT_TRUE(p.click(WidgetRole::Button, "Stroke swatch"));
  EXPECT_EQ(std::ranges::count(rows(p.h), "[Black]*"), 1);
  EXPECT_EQ(std::ranges::count(rows(p.h), "[Paper]*"), 0);
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "[Paper]"));
  // The stroke menu sends the stroke command although the name chosen is the item's fill: the menu
  // decides the command, the row only the swatch.
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.stroke {"swatch":"[Paper]"})"});
  EXPECT_TRUE(rows(p.h).empty());
  // The current swatch's row runs the command again.
  ASSERT_TRUE(p.click(WidgetRole::Button, "Fill swatch"));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "[Paper]"));
  // [Paper] is the fill already, and the choice is sent nonetheless; the menu does not drop a
  // choice that seems to change nothing.
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.fill {"swatch":"[Paper]"})"});
}

TEST(AppearanceSection, ARefusedCommandGoesToTheStatus) {
  Panel p;
  // The recorder still notes the call it refuses, so the test can see both halves: the command
  // that went out and the refusal that came back.
  p.rec.answer("object.stroke", std::unexpected(EngineError::bad_params("object.stroke", "no swatch named `x`")));
  p.type_into("sw", "3");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.stroke {"weight":3.0})"});
  // The engine's own message must be found in the status text; what surrounds it is left open.
  EXPECT_NE(p.app.ui_state.status.find("no swatch named"), std::string::npos) << p.app.ui_state.status;
}

// What one call draws, through the recording painter.
template <typename F>
std::vector<Op> drawn(F&& draw) {
  // A harness and painter for one drawing, so nothing from an earlier call is mixed in. The
  // drawing starts at (100, 100), the origin behind the coordinates in the stroke type and
  // arrowhead tests. The operations are returned by value, since the painter ends with the call.
  testing::Harness h;
  RecordingPainter rec;
  h.ctx().impl().widget_recorder = &rec;
  h.frame([&](Context& c, Rect) {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    draw(c);
  });
  return rec.ops();
}

TEST(StrokeType, SamplesOnTheButton) {
  testing::CommandRecorder rec{kCommands};
  // No document is opened here: the dropdown is told the stroke type and must draw its sample from
  // that alone.
  DesignApp app{rec.session(), Services{}};
  // The button at x0 = 100: the sample runs from 105 to xe = 131.
  const auto dashed = drawn([&](Context& c) { properties::stroke_type_dropdown(app, c, "dashed"); });
  std::vector<float> starts;
  for (const Op& op : dashed) {
    // The width of 4 picks out the dashes from the other lines the button may paint.
    if (const auto* l = std::get_if<RecordingPainter::Line>(&op); l && l->stroke.width == 4.0f) {
      starts.push_back(l->a.x);
      EXPECT_FLOAT_EQ(l->b.x - l->a.x, 6.0f);
    }
  }
  // Dashes of 6 with gaps of 3 start every 9 points: 105, 114, 123. The next would start at 132,
  // past the sample's end at 131.
  EXPECT_EQ(starts, (std::vector<float>{105.0f, 114.0f, 123.0f}));
  const auto dotted = drawn([&](Context& c) { properties::stroke_type_dropdown(app, c, "dotted"); });
  std::vector<float> dots;
  for (const Op& op : dotted) {
    if (const auto* d = std::get_if<RecordingPainter::Circle>(&op)) dots.push_back(d->center.x);
  }
  // Dots follow each other at 6 points, the first one 2 in from the sample's start: 107, 113, 119,
  // 125. The next centre would fall on 131, the very end, and is left out.
  EXPECT_EQ(dots, (std::vector<float>{107.0f, 113.0f, 119.0f, 125.0f}));
  struct Lines {
    std::string kind;
    std::vector<float> widths;
  };
  // Simple types are one line of width 5; the double ones are two lines in the order of their
  // names, so "thickThin" paints 3 and then 1. "wavy" has no sample of its own and is painted like
  // a solid line.
  for (const Lines& c : {Lines{"solid", {5}}, Lines{"wavy", {5}}, Lines{"thickThin", {3, 1}}, Lines{"thinThick", {1, 3}},
                         Lines{"thinThin", {1, 1}}, Lines{"thickThick", {2.5, 2.5}}}) {
    std::vector<float> widths;
    for (const Op& op : drawn([&](Context& ctx) { properties::stroke_type_dropdown(app, ctx, c.kind); })) {
      const auto* l = std::get_if<RecordingPainter::Line>(&op);
      // Colour is the filter here, because the widths are what is being tested.
      if (l && l->stroke.color == Color32::black()) widths.push_back(l->stroke.width);
    }
    EXPECT_EQ(widths, c.widths) << c.kind;
  }
}

TEST(StrokeType, TheMenuSendsTheKind) {
  Panel p;
  ASSERT_TRUE(p.click(WidgetRole::Button, "Stroke Type"));
  const std::vector<std::string> entries = rows(p.h);
  // "wavy" is not offered, although the button can paint a sample for it.
  EXPECT_EQ(entries, (std::vector<std::string>{"Solid*", "Dashed", "Dotted", "Thick - Thin", "Thin - Thick", "Thin - Thin",
                                               "Thick - Thick"}));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Dashed"));
  // A dashed stroke needs a pattern, so the menu sends one with the kind: 12 on and 4 off. Kinds
  // without a pattern, like "thinThin" below, send the kind alone.
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.stroke {"type":{"kind":"dashed","pattern":[12.0,4.0]}})"});
  ASSERT_TRUE(p.click(WidgetRole::Button, "Stroke Type"));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Thin - Thin"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.stroke {"type":{"kind":"thinThin"}})"});
}

TEST(StrokeType, ArrowheadPreviewsAreMirroredAndPlainForNone) {
  const Color32 c = Color32::from_rgb(1, 2, 3);
  const auto none = drawn([&](Context& ctx) { properties::arrow_preview(ctx, Arrowhead::none, false, c); });
  ASSERT_EQ(none.size(), 1u);
  const auto* line = std::get_if<RecordingPainter::Polyline>(&none[0]);
  ASSERT_NE(line, nullptr);
  // A stroke without a head is one horizontal line. Its ends at 106 and 150 lie evenly about x =
  // 128, the centre line that the mirror check uses.
  EXPECT_EQ(line->points, (std::vector<Pos2>{{106, 107}, {150, 107}}));
  for (const Arrowhead head : {Arrowhead::triangle, Arrowhead::barbed, Arrowhead::circle, Arrowhead::bar}) {
    SCOPED_TRACE(static_cast<int>(head));
    const auto end = drawn([&](Context& ctx) { properties::arrow_preview(ctx, head, false, c); });
    const auto start = drawn([&](Context& ctx) { properties::arrow_preview(ctx, head, true, c); });
    ASSERT_EQ(end.size(), start.size());
    // More than one operation means that something is painted besides the plain line that `none`
    // gets.
    ASSERT_GT(end.size(), 1u);
    // The start preview is the end preview mirrored about the area's centre line x = 128.
    const auto points = [](const Op& op) {
      std::vector<Pos2> out;
      if (const auto* p = std::get_if<RecordingPainter::Polyline>(&op)) out = p->points;
      if (const auto* p = std::get_if<RecordingPainter::Polygon>(&op)) out = p->points;
      return out;
    };
    std::vector<float> end_xs, start_xs;
    for (std::size_t i = 0; i < end.size(); ++i) {
      // Mirroring about 128 turns x into 256 - x: 106 becomes 150. Multiplying by 100 and rounding
      // compares to a hundredth of a point, so small float differences do not count.
      for (const Pos2 q : points(end[i])) end_xs.push_back(std::round((256.0f - q.x) * 100.0f));
      for (const Pos2 q : points(start[i])) start_xs.push_back(std::round(q.x * 100.0f));
    }
    // Sorted because mirroring may reverse the order in which a head's points are listed; the set
    // of positions matters, not the sequence.
    std::ranges::sort(end_xs);
    std::ranges::sort(start_xs);
    EXPECT_EQ(end_xs, start_xs);
    // The head lies at the right end of an end preview.
    EXPECT_GT(*std::ranges::max_element(end_xs), 0.0f);
  }
  // Heads are sized for a 1.5-point stroke, filled in the colour.
  bool filled = false;
  for (const Op& op : drawn([&](Context& ctx) { properties::arrow_preview(ctx, Arrowhead::barbed, false, c); })) {
    if (const auto* p = std::get_if<RecordingPainter::Polygon>(&op)) {
      filled = true;
      EXPECT_EQ(p->fill, c);
      // The barbed head must lie wholly in the right half, beyond the centre line, which tells an
      // end preview from a start preview.
      for (const Pos2 q : p->points) EXPECT_GT(q.x, 128.0f);
    }
  }
  EXPECT_TRUE(filled);
}

TEST(SwatchPicker, GreyChipForNoNameAndOneActionPerClick) {
  testing::CommandRecorder rec{kCommands};
  DesignApp app{rec.session(), Services{}};
  rec.session().add_document(DocState(two_pages(), std::nullopt));
  testing::Harness h;
  RecordingPainter painter;
  // One entry for each time a picker reports a choice. The second picker puts "gap " in front, so
  // the list shows which of the two answered as well as how often.
  std::vector<std::string> actions;
  std::optional<std::string_view> current;
  const auto frame = [&] {
    // Emptied before each frame, so the painter holds what the latest frame drew and no more.
    painter.clear();
    h.frame([&](Context& c, Rect) {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      // Two pickers with different ids are drawn in the same frame, to show that opening one
      // leaves the other shut. This one is given no current name.
      panels::swatch_picker(app, c, "spick", current, [&](CommandContext, const std::string& n) { actions.push_back(n); });
      ImGui::SetCursorScreenPos(ImVec2(20, 600));
      panels::swatch_picker(app, c, "sgap", "[Black]", [&](CommandContext, const std::string& n) { actions.push_back("gap " + n); });
    });
  };
  h.ctx().impl().widget_recorder = &painter;
  frame();
  bool grey = false;
  for (const Op& op : painter.ops()) {
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
      // Looks for the chip by both colour and place: grey 0xa0 in a square of 18 at the picker's
      // corner, (20, 20) to (38, 38).
      grey = grey || (r->fill == Color32::from_gray(0xa0) && r->rect == Rect{{20, 20}, {38, 38}});
    }
  }
  EXPECT_TRUE(grey);
  h.ctx().impl().widget_recorder = nullptr;
  // Move, press and release get a frame each, because the interface sees input once a frame and a
  // press and release within one could be missed. The last frame lets a menu that the click opened
  // or closed show in the records.
  const auto click = [&](WidgetRole role, std::string_view label) {
    const auto w = h.find(role, label);
    ASSERT_TRUE(w.has_value()) << label;
    h.move_to(w->rect.center());
    frame();
    h.press(w->rect.center());
    frame();
    h.release(w->rect.center());
    frame();
    frame();
  };
  click(WidgetRole::Button, "spick");
  // Without a current name no row may carry the star.
  EXPECT_TRUE(std::ranges::none_of(rows(h), [](const std::string& r) { return r.ends_with("*"); }));
  click(WidgetRole::MenuItem, "[Paper]");
  // Further frames with no input: a picker that repeated its action while redrawing would add more
  // entries to `actions`.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(actions, std::vector<std::string>{"[Paper]"});
  EXPECT_TRUE(rows(h).empty());
  // The other picker opens on its own, its current row marked.
  click(WidgetRole::Button, "sgap");
  EXPECT_EQ(std::ranges::count(rows(h), "[Black]*"), 1);
  click(WidgetRole::MenuItem, "[Black]");
  // Choosing the row that is already current counts as a choice here too.
  EXPECT_EQ(actions, (std::vector<std::string>{"[Paper]", "gap [Black]"}));
}

TEST(SwatchList, TenThousandSwatchesWithAHundredKilobyteName) {
  Document doc = two_pages();
  Swatch base = doc.swatches.front();
  // The copies are made from the first swatch, so the flag is cleared to make them ordinary
  // entries.
  base.locked = false;
  for (int i = 0; i < 10'000; ++i) {
    base.name = "S" + std::to_string(i);
    doc.swatches.push_back(base);
  }
  // Near the top of the list, where it shows.
  base.name = std::string(100'000, 'n') + "é";
  doc.swatches.insert(doc.swatches.begin() + 1, base);
  add(doc, rect_item(1, {100, 50, 300, 250}));
  Panel p(doc);
  ASSERT_TRUE(p.click(WidgetRole::Button, "Fill swatch"));
  // More than ten thousand swatches, yet fewer than 40 rows may be recorded: a list that laid out
  // every row would fail the next check.
  const std::vector<std::string> shown = rows(p.h);
  // Only the rows in view are drawn, the long name among them.
  EXPECT_LT(shown.size(), 40u);
  EXPECT_TRUE(std::ranges::any_of(shown, [](const std::string& r) { return r.size() > 100'000; }));
  const auto first = p.find(WidgetRole::MenuItem, "[None]");
  ASSERT_TRUE(first.has_value());
  // The list is 200 to 280 wide, its scroll bar included.
  p.h.ctx().impl().make_current();
  // The scroll bar takes its width from the rows, so it is added back to get the width of the
  // list.
  const float width = first->rect.width() + ImGui::GetStyle().ScrollbarSize;
  EXPECT_GE(width, 200.0f);
  EXPECT_LE(width, 280.0f);
  // Draws on with the list open and the long name in view; getting through these frames is the
  // whole check.
  p.frames(3);
}

TEST(SwatchList, RowChipsAsTheirNamesResolve) {
  Document doc = two_pages();
  // The red-to-blue gradient is the plain case. Around it stand the awkward ones: a gradient
  // without stops, a tint of a tint (half of half, a quarter of black), a tint of a name that is
  // not in the list, and a tint of a gradient.
  Gradient g;
  g.stops.push_back(GradientStop{0.0f, Color::rgb(1, 0, 0)});
  g.stops.push_back(GradientStop{1.0f, Color::rgb(0, 0, 1)});
  doc.swatches.push_back(Swatch{"Blend", SwatchValue::Gradient{g}});
  doc.swatches.push_back(Swatch{"Empty blend", SwatchValue::Gradient{}});
  doc.swatches.push_back(Swatch{"Half black", SwatchValue::Tint{"[Black]", 0.5f}});
  doc.swatches.push_back(Swatch{"Quarter", SwatchValue::Tint{"Half black", 0.5f}});
  doc.swatches.push_back(Swatch{"Lost", SwatchValue::Tint{"nowhere", 0.5f}});
  doc.swatches.push_back(Swatch{"Blend tint", SwatchValue::Tint{"Blend", 0.5f}});
  for (const Swatch& s : doc.swatches) {
    // The list works out its chips by its own function; for each swatch, the defaults included, it
    // must give the same colours as the general lookup by name at full tint.
    EXPECT_EQ(panels::listed_chip_colors(doc.swatches, s), widgets::swatch_colors(doc.swatches, s.name, 1.0f)) << s.name;
  }
}

TEST(PropertiesPanel, AThousandSelectedItems) {
  Document doc = two_pages();
  std::vector<std::uint64_t> ids;
  for (std::uint64_t i = 1; i <= 1000; ++i) {
    // Item i runs from i to i + 5, so the thousand together span 1 to 1005. The width field has to
    // show 1004, the size of the whole selection.
    add(doc, rect_item(i, {double(i), 10, double(i) + 5, 20}));
    ids.push_back(i);
  }
  Panel p(doc, ids);
  EXPECT_EQ(p.labels(kTitles).front(), "Multiple Objects");
  EXPECT_EQ(p.shown("width"), "1004 pt");
}

// ---- The document sections ----

// `pages` pages of `width` × `height` on one spread each, margins 36 all round but the bottom (48),
// lengths in points.
Document pages_of(std::size_t pages, double width = 612, double height = 792) {
  // Takes the units, layer and swatches from two_pages() and replaces its spread. The size is set
  // in the document's settings and on each page, so both agree. With `pages` at 0 no spread is
  // left at all, the document without pages of a later test.
  Document doc = two_pages();
  doc.settings.page_width = width;
  doc.settings.page_height = height;
  doc.spreads.clear();
  for (std::size_t i = 0; i < pages; ++i) {
    Page p;
    p.width = width;
    p.height = height;
    // The second value is the bottom margin. Being unlike the other three, it shows whether linked
    // margins really overwrite all four and unlinked ones leave it alone.
    p.margins = {36, 48, 36, 36};
    Spread s;
    s.pages = {p};
    layout_pages(s.pages);
    doc.spreads.push_back(share(std::move(s)));
  }
  return doc;
}

// The recorded widgets of a role and label in the order drawn.
std::vector<WidgetRecord> all_of(const testing::Harness& h, WidgetRole role, std::string_view label) {
  // For labels that occur more than once, such as "Insert Page", where the caller has to choose by
  // position.
  std::vector<WidgetRecord> out;
  for (const WidgetRecord& w : h.widgets()) {
    if (w.role == role && w.label == label) out.push_back(w);
  }
  return out;
}

// Each control of the document sections sends its one command, worked out from the document's values.
TEST(DocumentSections, EachControlSendsItsCommand) {
  struct Case {
    std::string name;
    Document doc;
    std::string field, typed;     // typed into a field, or
    std::string button;           // a button clicked
    // Empty when nothing may be sent, as for Portrait on a page that is already upright, or the
    // page count the document already has.
    std::vector<std::string> want;
  };
  // Page indices start at 0. Counts are rounded with halves going up and then held to 1 to 9999.
  // From two pages, 3.4 means 3 and inserts 1 after index 1; 3.5 means 4 and inserts 2; 2.5 means
  // 3; 12000 means 9999 and inserts 9997; 0 and -3 mean 1 and delete index 1. Five pages brought
  // to two lose the last three, indices 2, 3 and 4.
  const std::vector<Case> cases{
      {"width", pages_of(2), "width", "500", "", {R"(layout.documentSetup {"width":500.0})"}},
      {"height past the limit", pages_of(2), "height", "20000", "", {R"(layout.documentSetup {"height":15552.0})"}},
      {"landscape of a portrait page", pages_of(2), "", "", "Landscape",
       {R"(layout.documentSetup {"height":612.0,"width":792.0})"}},
      {"portrait of a portrait page", pages_of(2), "", "", "Portrait", {}},
      {"portrait of a landscape page", pages_of(2, 792, 612), "", "", "Portrait",
       {R"(layout.documentSetup {"height":792.0,"width":612.0})"}},
      {"landscape of a square page", pages_of(2, 500, 500), "", "", "Landscape",
       {R"(layout.documentSetup {"height":500.0,"width":500.0})"}},
      {"facing pages", pages_of(2), "", "", "Facing Pages", {R"(layout.documentSetup {"facingPages":false})"}},
      {"page count 0", pages_of(2), "pagecount", "0", "", {R"(layout.pages.delete {"pages":[1]})"}},
      {"page count -3", pages_of(2), "pagecount", "-3", "", {R"(layout.pages.delete {"pages":[1]})"}},
      {"page count 3.4", pages_of(2), "pagecount", "3.4", "", {R"(layout.pages.insert {"after":1,"count":1})"}},
      {"page count 3.5", pages_of(2), "pagecount", "3.5", "", {R"(layout.pages.insert {"after":1,"count":2})"}},
      {"page count 2.5", pages_of(2), "pagecount", "2.5", "", {R"(layout.pages.insert {"after":1,"count":1})"}},
      {"page count 12000", pages_of(2), "pagecount", "12000", "", {R"(layout.pages.insert {"after":1,"count":9997})"}},
      {"page count unchanged", pages_of(5), "pagecount", "5", "", {}},
      {"five pages to two", pages_of(5), "pagecount", "2", "", {R"(layout.pages.delete {"pages":[2,3,4]})"}},
      {"linked margins", pages_of(2), "margin-bottom", "36", "",
       {R"(layout.marginsAndColumns {"margins":{"bottom":36.0,"inside":36.0,"outside":36.0,"top":36.0}})"}},
      {"margin past the limit", pages_of(2), "margin-top", "9000", "",
       {R"(layout.marginsAndColumns {"margins":{"bottom":8000.0,"inside":8000.0,"outside":8000.0,"top":8000.0}})"}},
      {"insert page icon", pages_of(2), "", "", "Insert Page", {R"(layout.pages.insert {"after":0,"count":1})"}},
      // The panel has no canvas here, so no document page is in view: deleting "the first page" in its
      // place would remove a page the user never chose.
      {"delete page icon with no page in view", pages_of(2), "", "", "Delete Page", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty selection brings up the document sections.
    Panel p(c.doc, {});
    // A case either types or clicks, and an empty `field` marks the clicking kind. Facing Pages is
    // a checkbox, so it is looked up under another role than the buttons.
    if (!c.field.empty()) {
      p.type_into(c.field, c.typed);
    } else {
      ASSERT_TRUE(p.click(c.button == "Facing Pages" ? WidgetRole::Checkbox : WidgetRole::Button, c.button));
    }
    // Linked margins send all four sides with the typed value, held to 8000, and page sides are
    // held to 15552. Landscape puts the longer side into the width, so 612 × 792 goes out as 792
    // wide; on a square page both sides are equal and the command is sent unchanged.
    EXPECT_EQ(p.sent(), c.want);
  }
}

TEST(DocumentSections, ThePageSizeListAndTheFieldsShowTheDocument) {
  // A landscape tabloid page: "A4" is sent long side first.
  Panel p(pages_of(3, 1224, 792), {});
  EXPECT_EQ(p.shown("width"), "1224 pt");
  EXPECT_EQ(p.shown("height"), "792 pt");
  EXPECT_EQ(p.shown("pagecount"), "3");
  EXPECT_EQ(p.shown("margin-bottom"), "48 pt");
  // The button shows the name of the size in use. The page is 1224 wide and 792 high and still
  // counts as Tabloid, so a size is matched whichever way the page is turned.
  ASSERT_TRUE(p.click(WidgetRole::Button, "Tabloid"));
  std::vector<std::string> entries = rows(p.h);
  ASSERT_EQ(entries.size(), 11u);
  EXPECT_EQ(entries[2], "Tabloid*");
  EXPECT_EQ(entries.back(), "US Business Card");
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "A4"));
  const SizeName a4 = size_names()[6];
  // Guards the index above: if the list of sizes changes its order, the test stops here and does
  // not compare against another size.
  ASSERT_EQ(a4.name, "A4");
  // The expected text is built with the same JSON writer, so the fractions of the A4 sides are
  // formatted alike. The long side is the width, because the page in the document lies on its
  // side.
  EXPECT_EQ(p.sent(), std::vector<std::string>{"layout.documentSetup " +
                                               compact(panels::object_of({{"height", json::Value(a4.short_side)},
                                                                          {"width", json::Value(a4.long_side)}}))});
  EXPECT_TRUE(rows(p.h).empty());  // closed
  // A size of no preset: "Custom", nothing marked in the list.
  Panel custom(pages_of(1, 600, 800), {});
  ASSERT_TRUE(custom.click(WidgetRole::Button, "Custom"));
  for (const std::string& e : rows(custom.h)) EXPECT_EQ(e.find('*'), std::string::npos) << e;
}

TEST(DocumentSections, UnlinkedMarginsAndTheirLabels) {
  Document doc = pages_of(2);
  doc.settings.facing_pages = false;
  Panel p(doc, {});
  EXPECT_FALSE(properties::temp_bool(p.h.ctx(), "margins_linked").has_value());  // absent: linked
  ASSERT_TRUE(p.click(WidgetRole::Button, "Make all settings the same"));
  // The click stores false, since the missing flag counted as linked. From then on the toggle
  // reads as not selected.
  EXPECT_EQ(properties::temp_bool(p.h.ctx(), "margins_linked"), false);
  const auto toggle = p.find(WidgetRole::Button, "Make all settings the same");
  ASSERT_TRUE(toggle.has_value());
  EXPECT_FALSE(toggle->state.selected);
  p.type_into("margin-outside", "10");
  // Unlinked, the typed side changes and the other three are sent with their present values, the
  // bottom still 48. The command has no form here that names one side alone.
  EXPECT_EQ(p.sent(), std::vector<std::string>{
                          R"(layout.marginsAndColumns {"margins":{"bottom":48.0,"inside":36.0,"outside":10.0,"top":36.0}})"});
  // Without facing pages the outside and inside margins are the right and left ones.
  const auto hover_label = [&](std::string_view field) {
    const auto f = p.find(WidgetRole::TextField, field);
    // EXPECT and an early return, because ASSERT returns nothing and cannot be used in a lambda
    // that returns a string.
    EXPECT_TRUE(f.has_value());
    if (!f) return std::string();
    p.h.move_to({f->rect.min.x - 11.0f, f->rect.center().y});
    p.frames(2);
    for (const std::string label : {"Top", "Bottom", "Right", "Left", "Inside", "Outside"}) {
      if (p.find(WidgetRole::Label, label)) return label;
    }
    return std::string();
  };
  EXPECT_EQ(hover_label("margin-outside"), "Right");
  EXPECT_EQ(hover_label("margin-inside"), "Left");
  EXPECT_EQ(hover_label("margin-bottom"), "Bottom");
  // The first Panel holds its own copy of the document, so changing `doc` affects only the second
  // one built below.
  doc.settings.facing_pages = true;
  Panel facing(doc, {});
  const auto f = facing.find(WidgetRole::TextField, "margin-inside");
  ASSERT_TRUE(f.has_value());
  facing.h.move_to({f->rect.min.x - 11.0f, f->rect.center().y});
  facing.frames(2);
  EXPECT_TRUE(facing.find(WidgetRole::Label, "Inside").has_value());
}

// The page list names the pages by their sections, or by number with absolute numbering; it follows
// the document from one version to the next and marks the page in view, and a choice scrolls to it.
TEST(DocumentSections, ThePageListFollowsTheDocument) {
  Document doc = pages_of(3);
  // One section that starts at the first page, with its prefix shown: the three pages are named
  // A-1, A-2 and A-3.
  doc.sections = {Section{.start = 0, .prefix = "A-", .include_prefix = true}};
  Panel p(doc, {});
  // The Panel draws no canvas, so the test supplies the canvas's place and fits a page into it.
  // Without a view there would be no page in view to mark or to scroll from.
  p.app.panes.canvas_rect = Rect{{0, 0}, {800, 600}};
  canvas::fit(p.app, *p.app.panes.canvas_rect, "page");
  p.frame();
  // The list opened from the button showing `current`.
  const auto listed = [&](std::string_view current) {
    const auto w = p.find(WidgetRole::Button, current);
    EXPECT_TRUE(w.has_value());
    if (!w) return std::vector<std::string>{};
    p.click_at(w->rect.center());
    p.frame();
    return rows(p.h);
  };
  EXPECT_EQ(listed("A-1"), (std::vector<std::string>{"A-1*", "A-2", "A-3"}));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "A-3"));
  p.frames(2);
  // Pages are counted from 0 here, so A-3 is page 2.
  EXPECT_EQ(canvas::current_page(p.app), std::optional<std::size_t>(2));
  EXPECT_EQ(listed("A-3"), (std::vector<std::string>{"A-1", "A-2", "A-3*"}));
  // Closes the list that `listed` left open, before the view is moved back to the first page.
  p.h.key(Key::Escape);
  canvas::go_to_page(p.app, 0);
  p.frame();
  // A new version of the document and absolute numbering: read again.
  DocState& state = *p.rec.session().active_doc();
  Document more = *state.document;
  // The last spread is added a second time, shared and not copied, which makes four pages out of
  // three.
  more.spreads.push_back(more.spreads.back());
  state.document = share(std::move(more));
  // Goes up together with the new document, as the sign that what was read from the old version no
  // longer holds.
  ++state.revision;
  p.rec.session().prefs.absolute_page_numbers = true;
  p.frame();
  EXPECT_EQ(listed("1"), (std::vector<std::string>{"1*", "2", "3", "4"}));
  // Scrolling to a page and renumbering the list are matters of the view, so the document gets no
  // command.
  EXPECT_TRUE(p.sent().empty());
}

TEST(DocumentSections, ViewSwitchesDialogsAndQuickActions) {
  Panel p(pages_of(2), {});
  // The document grid and the guide lock are the panel's to set; the other four go through their
  // commands, which flip the stored flags: each flips once.
  struct Switch {
    std::string tooltip;
    // Points to a flag either in the interface state or in its view options; `of` reads it from
    // the state in both cases, so one loop covers all six switches.
    StateFlag flag;
  };
  const Switch switches[] = {{"Show Document Grid", &UiState::document_grid}, {"Show Baseline Grid", &UiState::baseline_grid},
                             {"Show Rulers", &UiState::rulers},               {"Smart Guides", &tools::ViewOptions::smart_guides},
                             {"Lock Guides", &tools::ViewOptions::guides_locked}, {"Show Guides", &tools::ViewOptions::show_guides}};
  for (const Switch& s : switches) {
    const bool before = s.flag.of(p.app.ui_state);
    const auto toggle = p.find(WidgetRole::Button, s.tooltip);
    ASSERT_TRUE(toggle.has_value()) << s.tooltip;
    EXPECT_EQ(toggle->state.selected, before) << s.tooltip;
    ASSERT_TRUE(p.click(WidgetRole::Button, s.tooltip));
    // Comparing with the value read before the click also catches a switch that flips twice, which
    // would end where it began.
    EXPECT_EQ(s.flag.of(p.app.ui_state), !before) << s.tooltip;
  }
  EXPECT_TRUE(p.sent().empty());
  // Adjust Layout and Edit Page open Document Setup, seeded from the document's setup.
  for (const std::string button : {"Adjust Layout", "Edit Page"}) {
    // Cleared each time, or the dialog from the first button would satisfy the check for the
    // second.
    p.app.ui_state.dialog.reset();
    ASSERT_TRUE(p.click(WidgetRole::Button, button));
    ASSERT_TRUE(p.app.ui_state.dialog.has_value()) << button;
    EXPECT_EQ(p.app.ui_state.dialog->id, "documentSetup");
    EXPECT_EQ(p.sent(), std::vector<std::string>{"layout.documentSetup {}"});
  }
  p.app.ui_state.dialog.reset();
  // Import File asks for a file to place; the second Insert Page is the quick action's.
  std::vector<std::string> asked;
  // Stands in for the file chooser: notes what kind of file is asked for and answers as if the
  // user had cancelled. With no file chosen, no command may follow, which the exact comparison at
  // the end of the test confirms.
  p.app.services.pick_file = [&](std::string_view kind, std::string_view) {
    asked.emplace_back(kind);
    return std::optional<std::filesystem::path>{};
  };
  ASSERT_TRUE(p.click(WidgetRole::Button, "Import File"));
  EXPECT_EQ(asked, std::vector<std::string>{"place"});
  const std::vector<WidgetRecord> inserts = all_of(p.h, WidgetRole::Button, "Insert Page");
  ASSERT_EQ(inserts.size(), 2u);
  // The icon in the Page section comes first and the quick action lies below it. Comparing their
  // heights makes sure the second record really is the lower button before it is clicked.
  EXPECT_GT(inserts[1].rect.min.y, inserts[0].rect.min.y);
  p.click_at(inserts[1].rect.center());
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(layout.pages.insert {"after":0,"count":1})"});
}

// Where the rows put their widgets, from the left of the panel's column.
TEST(DocumentSections, RowsLayOutAtTheirPlaces) {
  Panel p(pages_of(2), {});
  // The section title marks the left edge, so the places below are distances within the column and
  // do not depend on where the column stands in the window.
  const float left = p.find(WidgetRole::Label, "Document")->rect.min.x;
  struct Place {
    WidgetRole role;
    std::string label;
    float x;
  };
  const Place places[] = {
      {WidgetRole::Button, "Letter", 0},           {WidgetRole::Button, "Portrait", 126},
      {WidgetRole::Button, "Landscape", 153},      {WidgetRole::TextField, "width", 21},
      {WidgetRole::TextField, "pagecount", 150},   {WidgetRole::Checkbox, "Facing Pages", 126},
      {WidgetRole::TextField, "margin-top", 20},   {WidgetRole::TextField, "margin-outside", 147},
      {WidgetRole::Button, "Make all settings the same", 99}, {WidgetRole::Button, "Insert Page", 172},
      {WidgetRole::Button, "Delete Page", 198},    {WidgetRole::Button, "Show Document Grid", 104},
      {WidgetRole::Button, "Show Baseline Grid", 141},
  };
  for (const Place& place : places) {
    const auto w = p.find(place.role, place.label);
    ASSERT_TRUE(w.has_value()) << place.label;
    // Compared exactly, so even a shift of a fraction of a point is reported, with the widget's
    // name.
    EXPECT_EQ(w->rect.min.x - left, place.x) << place.label;
  }
  const auto height = p.find(WidgetRole::TextField, "height"), width = p.find(WidgetRole::TextField, "width");
  // The height field stands one row below the width field, and rows are 26 apart.
  EXPECT_EQ(height->rect.min.y - width->rect.min.y, 26.0f);
  // The column's width less 8.
  EXPECT_EQ(p.find(WidgetRole::Button, "Adjust Layout")->rect.width(), 300.0f - 8.0f);
}

// Without pages there is no current page: the margins are left out, the rest is drawn.
TEST(DocumentSections, ADocumentWithoutPages) {
  Panel p(pages_of(0), {});
  EXPECT_FALSE(p.find(WidgetRole::TextField, "margin-top").has_value());
  EXPECT_TRUE(p.find(WidgetRole::Button, "Adjust Layout").has_value());
  EXPECT_TRUE(p.find(WidgetRole::Button, "Import File").has_value());
  EXPECT_EQ(p.shown("pagecount"), "0");
  // Pages asked for go where the engine puts them by default: there is no page to follow.
  p.type_into("pagecount", "1");
  // No "after" key is sent, in contrast to a document with pages, where the new ones follow a
  // given page.
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(layout.pages.insert {"count":1})"});
  // all_of returns copies, so the loop keeps its places even though each click draws new frames
  // and replaces the harness's records.
  for (const WidgetRecord& insert : all_of(p.h, WidgetRole::Button, "Insert Page")) {
    p.click_at(insert.rect.center());
    EXPECT_EQ(p.sent(), std::vector<std::string>{R"(layout.pages.insert {"count":1})"});
  }
}

// ---- Quick actions ----

// The buttons under the Quick Actions header, in the order drawn.
std::vector<WidgetRecord> quick_actions(const testing::Harness& h) {
  // Collects the buttons drawn after the title, with no end mark. That works because Quick Actions
  // is the last section in the layouts listed in the order test; a section drawn after it would
  // add its buttons here.
  std::vector<WidgetRecord> out;
  bool under = false;
  for (const WidgetRecord& w : h.widgets()) {
    if (w.role == WidgetRole::Label && w.label == "Quick Actions") under = true;
    if (under && w.role == WidgetRole::Button) out.push_back(w);
  }
  return out;
}

TEST(QuickActions, TheButtonsFollowTheSelection) {
  struct Case {
    std::vector<std::uint64_t> selected;
    bool text = false;
    std::vector<std::string> want;  // a row of two, then one button a row
  };
  // One object offers Lock and two offer Group, while a group offers Ungroup in place of Convert
  // Shape. When a text frame comes first among several selected items, its buttons are the ones
  // shown, although the header for such a selection is "Multiple Objects".
  const Case cases[] = {
      {{1}, false, {"Arrange", "Lock", "Convert Shape"}},
      {{1, 2}, false, {"Arrange", "Group", "Convert Shape"}},
      {{5}, false, {"Arrange", "Lock", "Ungroup"}},
      {{3}, false, {"Convert Shape", "Arrange", "Fill with Placeholder Text", "Edit in Story Editor"}},
      {{3, 1, 2}, false, {"Convert Shape", "Arrange", "Fill with Placeholder Text", "Edit in Story Editor"}},
      {{1}, true, {"Change Case", "Story Editor", "Fill with Placeholder Text"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want.back() + " " + std::to_string(c.selected.size()));
    Panel p(kinds(), c.selected);
    if (c.text) {
      p.rec.session().active_doc()->selection.text = TextSel{};
      p.frame();
    }
    const std::vector<WidgetRecord> buttons = quick_actions(p.h);
    std::vector<std::string> labels;
    for (const WidgetRecord& w : buttons) labels.push_back(w.label);
    // An ASSERT, because the checks below index into `buttons` and need at least the expected
    // number.
    ASSERT_EQ(labels, c.want);
    // In a 300-wide column: the first two side by side, 141 wide and 10 apart; the rest 292 wide, each
    // on a row of its own 4 below the one before.
    EXPECT_EQ(buttons[0].rect.width(), 141.0f);
    // The two halves and the gap fill the full width: 141 + 10 + 141 = 292, the column of 300 less
    // 8.
    EXPECT_EQ(buttons[1].rect.min.x - buttons[0].rect.max.x, 10.0f);
    EXPECT_EQ(buttons[1].rect.min.y, buttons[0].rect.min.y);
    for (std::size_t i = 2; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i].rect.width(), 292.0f);
      EXPECT_EQ(buttons[i].rect.min.x, buttons[0].rect.min.x);
      EXPECT_EQ(buttons[i].rect.min.y - buttons[i - 1].rect.max.y, 4.0f);
    }
  }
}

// The full width is the column less 8, never under 60; the half width fills it with two and 10 between.
TEST(QuickActions, WidthsInNarrowAndWideColumns) {
  // A column of 50 would leave 42, so the full width is raised to 60 and a half is (60 - 10) / 2 =
  // 25. A column of 208 leaves 200, and a half is (200 - 10) / 2 = 95.
  for (const auto& [column, full, half] : {std::tuple{50.0f, 60.0f, 25.0f}, std::tuple{208.0f, 200.0f, 95.0f}}) {
    SCOPED_TRACE(column);
    Panel p(kinds(), {1});
    // The constructor has already drawn the panel at 300, so the new width needs frames of its own
    // before anything is measured.
    p.column = column;
    p.frames(2);
    const std::vector<WidgetRecord> buttons = quick_actions(p.h);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].rect.width(), half);
    EXPECT_EQ(buttons[1].rect.width(), half);
    EXPECT_EQ(buttons[2].rect.width(), full);
  }
}

TEST(QuickActions, EachButtonAndMenuEntryRunsItsCommand) {
  struct Case {
    std::vector<std::uint64_t> selected;
    bool text = false;
    std::string button, entry, want;
  };
  // An empty `entry` marks a button that acts at once; the others open a menu first. The
  // change-case entries send the engine's names, not the text shown: "UPPERCASE" goes out as
  // "allCaps".
  const Case cases[] = {
      {{1}, false, "Lock", "", "object.lock {}"},
      {{1, 2}, false, "Group", "", "object.group {}"},
      {{5}, false, "Ungroup", "", "object.ungroup {}"},
      {{3}, false, "Fill with Placeholder Text", "", "type.fillWithPlaceholder {}"},
      {{1}, true, "Fill with Placeholder Text", "", "type.fillWithPlaceholder {}"},
      {{1}, false, "Arrange", "Send to Back", "object.sendToBack {}"},
      {{3}, false, "Arrange", "Bring Forward", "object.bringForward {}"},
      {{1}, false, "Convert Shape", "Orthogonal Line", R"(object.convertShape {"to":"orthogonalLine"})"},
      {{3}, false, "Convert Shape", "Rounded Rectangle", R"(object.convertShape {"to":"roundedRectangle"})"},
      {{1}, true, "Change Case", "UPPERCASE", R"(type.char {"attrs":{"capitalization":"allCaps"}})"},
      {{1}, true, "Change Case", "Small Caps", R"(type.char {"attrs":{"capitalization":"smallCaps"}})"},
      {{1}, true, "Change Case", "Normal", R"(type.char {"attrs":{"capitalization":"normal"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button + " " + c.entry);
    Panel p(kinds(), c.selected);
    if (c.text) {
      p.rec.session().active_doc()->selection.text = TextSel{};
      p.frame();
    }
    ASSERT_TRUE(p.click(WidgetRole::Button, c.button));
    if (!c.entry.empty()) {
      // Opening the menu alone may not send anything; the command belongs to the entry.
      EXPECT_TRUE(p.sent().empty());
      ASSERT_TRUE(p.click(WidgetRole::MenuItem, c.entry));
      EXPECT_TRUE(rows(p.h).empty());  // closed
    }
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.want});
  }
  // The menus' entries in order.
  Panel p(kinds(), {1});
  ASSERT_TRUE(p.click(WidgetRole::Button, "Arrange"));
  EXPECT_EQ(rows(p.h), (std::vector<std::string>{"Bring to Front", "Bring Forward", "Send Backward", "Send to Back"}));
  // Closes the first menu, so that rows() then lists the second one's entries alone.
  ASSERT_TRUE(p.click(WidgetRole::Button, "Arrange"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Convert Shape"));
  EXPECT_EQ(rows(p.h), (std::vector<std::string>{"Rectangle", "Rounded Rectangle", "Beveled Rectangle",
                                                 "Inverse Rounded Rectangle", "Ellipse", "Triangle", "Polygon", "Line",
                                                 "Orthogonal Line"}));
}

// A shape the engine cannot make: the status line says so after "Convert Shape: " and the menu closes.
TEST(QuickActions, ARefusedConversionIsNamedInTheStatusLine) {
  Panel p(kinds(), {1});
  // Set after the Panel is built and before the click, so the refusal meets just the conversion
  // under test.
  p.rec.answer("object.convertShape", std::unexpected(EngineError::bad_params("object.convertShape", "no triangle here")));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Convert Shape"));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Triangle"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.convertShape {"to":"triangle"})"});
  // The status has to name the action in front and contain the engine's reason, so a reader can
  // tell which click was refused and why.
  EXPECT_TRUE(p.app.ui_state.status.starts_with("Convert Shape: ")) << p.app.ui_state.status;
  EXPECT_NE(p.app.ui_state.status.find("no triangle here"), std::string::npos) << p.app.ui_state.status;
  EXPECT_TRUE(rows(p.h).empty());
}

// The story editor opens on the selected frame's story, and from the text row on the edited story.
TEST(QuickActions, TheStoryEditorButtons) {
  Panel p(kinds(), {3});
  ASSERT_TRUE(p.click(WidgetRole::Button, "Edit in Story Editor"));
  EXPECT_TRUE(p.app.panes.story_editor.has_value());
  TextSel caret;
  // A story id that belongs to no frame in the document, so finding 7 in the end shows that it was
  // taken from the text selection and not from the selected frame.
  caret.story = StoryId{7};
  p.rec.session().active_doc()->selection.text = caret;
  // Emptied so that the next check cannot be met by the value the first button left behind.
  p.app.panes.story_editor.reset();
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Story Editor"));
  EXPECT_EQ(p.app.panes.story_editor, std::optional<std::uint64_t>(7));
}

// ---- The selection summary ----

TEST(SelInfo, BoundsKindsAndFields) {
  // `with_stroke` keeps the defaults, under which the measured size includes the stroke; `without`
  // turns that off.
  Prefs with_stroke, without;
  without.dimensions_include_stroke = false;
  Document doc = kinds();
  // The copy has the same two pages and no items, so positions on the second spread follow the
  // same arithmetic as on the first.
  Spread second = *doc.spreads[0];
  second.items.clear();
  doc.spreads.push_back(share(std::move(second)));
  add(doc, rect_item(20, {700, 0, 800, 100}), 1);   // on the right-hand page of the second spread
  add(doc, rect_item(21, {1300, 0, 1400, 10}), 1);  // the pasteboard right of both pages
  // Item 22 has a value of its own in each property the summary reports, which shows a field that
  // was left out or filled from the wrong source. Its stroke of 10 reaches 5 outside the outline
  // on each side, so (100, 100)-(200, 200) becomes (95, 95)-(205, 205) when strokes count.
  Item stroked = rect_item(22, {100, 100, 200, 200});
  stroked.stroke.swatch = "[Black]";
  stroked.stroke.weight = 10;
  stroked.stroke.type = StrokeType(StrokeType::Dashed{{4, 2}});
  stroked.corners.corners[0] = {CornerShape::fancy, 7};
  stroked.opacity = 0.5f;
  stroked.wrap.mode = WrapMode::contour;
  stroked.wrap.invert = true;
  stroked.locked = true;
  stroked.fill.swatch = "[Paper]";
  add(doc, std::move(stroked));
  Spread parent = *doc.spreads[0];
  parent.items = {share(rect_item(30, {650, 20, 700, 40}))};
  parent.parent = ParentInfo{"A", "Parent", std::nullopt};
  // Parent spreads are kept in a list apart from the document's own, and the summary has to find
  // item 30 there too.
  doc.parents.push_back(share(std::move(parent)));
  // Builds a new state over a copy of the document for each question, so no selection is left over
  // from the one before.
  const auto info = [&](std::vector<std::uint64_t> ids, const Prefs& prefs = Prefs{}) {
    DocState state(doc, std::nullopt);
    for (auto id : ids) state.selection.items.push_back(ItemId{id});
    return panels::sel_info(state, prefs);
  };
  using B = std::array<double, 4>;
  struct Case {
    std::string name;
    std::vector<std::uint64_t> ids;
    Prefs prefs;
    B bounds;
  };
  // Positions are measured from the page under the selection's centre, and the right-hand page
  // starts at 612: 700 becomes 88, 1300 becomes 688 and, on the parent spread, 650 becomes 38.
  // Items 1 and 21 together span 100 to 1400; the centre, 750, lies on the right-hand page, so the
  // left edge comes out negative, 100 - 612 = -512.
  const Case cases[] = {
      {"one rectangle", {1}, without, B{100, 50, 300, 250}},
      {"stroke left out", {22}, without, B{100, 100, 200, 200}},
      {"stroke included", {22}, with_stroke, B{95, 95, 205, 205}},
      {"right-hand page", {20}, without, B{88, 0, 188, 100}},
      {"pasteboard right of the pages", {21}, without, B{688, 0, 788, 10}},
      // Two spreads: one box, measured from the page of the first item's spread under its centre.
      {"two spreads", {1, 21}, without, B{100 - 612, 0, 1400 - 612, 250}},
      {"parent spread", {30}, without, B{38, 20, 88, 40}},
  };
  for (const Case& c : cases) {
    const auto got = info(c.ids, c.prefs);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->bounds, c.bounds) << c.name;
    EXPECT_EQ(got->count, c.ids.size()) << c.name;
  }
  const std::pair<std::uint64_t, std::string_view> labels[] = {{1, "<rectangle>"}, {2, "<ellipse>"}, {3, "<text frame>"},
                                                               {4, "<image>"},     {5, "<group>"},   {6, "<line>"},
                                                               {7, "<path>"},      {50, "<rectangle>"}};
  // Item 50 lies inside the group, so this also checks that a nested item is found by its id.
  for (const auto& [id, label] : labels) EXPECT_EQ(info({id})->kind_label, label) << id;
  EXPECT_EQ(info({3})->columns, 3u);
  EXPECT_TRUE(info({3})->is_text_frame);
  // The column count is absent for a frame without text, not 0 or 1.
  EXPECT_FALSE(info({4})->columns.has_value());
  EXPECT_TRUE(info({4})->is_image);
  const auto s = info({22});
  EXPECT_EQ(s->fill, "[Paper]");
  EXPECT_EQ(s->stroke, "[Black]");
  EXPECT_EQ(s->stroke_type, "dashed");
  EXPECT_EQ(s->stroke_weight, 10);
  EXPECT_EQ(s->corner_shape, CornerShape::fancy);
  EXPECT_EQ(s->corner_size, 7);
  EXPECT_EQ(s->opacity, 0.5);
  EXPECT_EQ(s->wrap, "contour");
  EXPECT_TRUE(s->wrap_invert);
  EXPECT_TRUE(s->locked);
  EXPECT_EQ(info({1})->stroke_type, "solid");
  // Nothing selected, or an id that names no item.
  EXPECT_FALSE(info({}).has_value());
  // One id that is gone is enough to leave the whole summary out, even though item 1 exists.
  EXPECT_FALSE(info({1, 99}).has_value());
}

TEST(SelInfo, TextAttrsAreTheQueryAnswerOrNothing) {
  testing::CommandRecorder rec{kCommands};
  DesignApp app{rec.session(), Services{}};
  // A null answer and a refusal both mean that there are no attributes. Just the object answer
  // further down comes through, unchanged.
  rec.answer("type.selectionAttrs", json::Value());
  EXPECT_FALSE(panels::text_attrs(app.session()).has_value());
  rec.answer("type.selectionAttrs", std::unexpected(EngineError::bad_params("type.selectionAttrs", "no")));
  EXPECT_FALSE(panels::text_attrs(app.session()).has_value());
  rec.answer("type.selectionAttrs", json::parse(R"({"chars": {"fill": "[Black]"}})").value());
  EXPECT_EQ(compact(*panels::text_attrs(app.session())), R"({"chars":{"fill":"[Black]"}})");
  // The query is sent with empty arguments: it asks about the current selection and names no text
  // itself.
  EXPECT_EQ(compact(rec.calls().back().params), "{}");
}

// ---- Over the real engine and the whole window ----

// A value typed into the panel and committed by a click on the canvas that selects another item goes
// to the item it was typed for: the panel is drawn, and commits, before the canvas takes the click.
TEST(PropertiesPanel, ATypedValueCommittedByACanvasClickGoesToTheSelectionItWasTypedFor) {
  // The real session, not the recorder, because the outcome depends on which item the engine
  // changes and on the order in which the panel and the canvas handle the same click.
  Session session;
  DesignApp app(session, {});
  panel_docking::install(app);
  Document doc = two_pages();
  for (std::uint64_t id : {1, 2}) {
    // Two squares of 200 on the first page, from 50 to 250 and from 350 to 550, with clear space
    // between them, so a click in the middle of one cannot hit the other.
    Item it = rect_item(id, {id == 1 ? 50.0 : 350.0, 50, id == 1 ? 250.0 : 550.0, 250});
    it.fill.swatch = "[Black]";  // hit anywhere inside, not only on the edge
    add(doc, std::move(it));
  }
  DocState state(std::move(doc), std::nullopt);
  state.selection.items = {ItemId{1}};
  session.add_document(std::move(state));
  testing::Harness h({1440.0f, 900.0f});
  testing::DesignHost host(app);
  // Several frames, so that the docked panels have settled in their places before a widget's
  // position is read.
  for (int i = 0; i < 5; ++i) h.frame(host);
  const auto field = h.find(WidgetRole::TextField, "width");
  ASSERT_TRUE(field.has_value());
  // One frame for each step of the click, as the canvas and the panel both need to see the press
  // and the release separately.
  const auto at = [&](Pos2 p) {
    h.move_to(p);
    h.frame(host);
    h.press(p);
    h.frame(host);
    h.release(p);
    h.frame(host);
  };
  at(field->rect.center());
  // Typed and drawn but not confirmed with Enter: the value is still pending in the field when the
  // canvas is clicked.
  h.type("100");
  h.frame(host);
  ASSERT_TRUE(app.view() != nullptr && app.panes.canvas_rect.has_value());
  // The middle of item 2, from its spread's place on the canvas to the window.
  const tools::CanvasLayout layout = tools::CanvasLayout::make(*session.active_doc()->document, false);
  // (450, 150) is the centre of item 2, from (350 + 550) / 2 and (50 + 250) / 2. The slot moves it
  // from its spread to the canvas, and the view's transform in the next line takes it to the
  // window.
  const Point middle = layout.slots.at(0).xf.apply({450, 150});
  at(canvas::Xf::of(*app.view(), *app.panes.canvas_rect).to_screen(middle));
  for (int i = 0; i < 3; ++i) h.frame(host);
  const Document& now = *session.active_doc()->document;
  // The width of 100 went to item 1, measured from its left edge: 50 to 150. Item 2 keeps its 200,
  // and the selection has still moved on to it, so the click did both of its jobs in the right
  // order.
  EXPECT_EQ(now.item(ItemId{1})->bounds(), (qv::Rect{50, 50, 150, 250}));
  EXPECT_EQ(now.item(ItemId{2})->bounds(), (qv::Rect{350, 50, 550, 250}));
  EXPECT_EQ(session.active_doc()->selection.items, std::vector<ItemId>{ItemId{2}});
}

}  // namespace properties_test
}  // namespace qv::ui
