// The Contextual Task Bar in the headless harness over commands that record their calls: where it goes
// beside the selection and when it is pinned, when it is not drawn, its frame and the width it centres
// with, the controls it offers for what is selected and what each sends, the attributes the text
// controls show, the grip's drag and the "more" menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/taskbar/taskbar.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/field_driver.hpp"
#include "ui/tests/one_page.hpp"
#include "ui/tests/recorded_ops.hpp"

namespace qv::ui {
namespace taskbar_test {

// Builds an item on layer 1 whose shape is the rectangle r. Fill, stroke and content keep their
// defaults, so a caller changes just the parts its test reads.
Item rect_item(std::uint64_t id, qv::Rect r) { return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(r)); }

// A page with two rectangles (1, 2), a text frame (3), a second text frame (4) and a frame holding a
// placed graphic (5).
Document items() {
  // The bar's place never depends on where these items lie, because the tests hand it a selection
  // rectangle of their own; that is why 3 and 4 can share one rectangle. What matters is the
  // content and the stroke: item 1 carries a weight of 2.5, while item 2 keeps the default, which
  // the bar shows as "1 pt".
  std::vector<Item> all;
  Item a = rect_item(1, {10, 10, 30, 30});
  a.fill.swatch = "[Black]";
  a.stroke.swatch = "[None]";
  a.stroke.weight = 2.5;
  all.push_back(std::move(a));
  all.push_back(rect_item(2, {50, 40, 60, 50}));
  for (std::uint64_t id : {3, 4}) {
    Item text = rect_item(id, {100, 100, 300, 200});
    text.content = Content(TextFrame{});
    all.push_back(std::move(text));
  }
  Item image = rect_item(5, {100, 300, 300, 400});
  image.content = Content(Graphic{});
  all.push_back(std::move(image));
  return testing::one_page(std::move(all));
}

const std::vector<std::string> kCommands{"type.selectionAttrs", "type.char",           "type.para",
                                         "object.fill",         "object.stroke",       "object.fit",
                                         "object.bringToFront", "object.sendToBack",   "object.group",
                                         "object.textFrameOptions"};
// Handed to sent_since() by sent(), so that asking for the text attributes does not count as
// something the bar sent. The text controls need that answer in order to be drawn, yet the tests
// expect a click on them to give exactly one command.
const std::set<std::string> kQueries{"type.selectionAttrs"};

// The origin is (100, 50) and not zero, so a position kept relative to the canvas differs from the
// same position in the window. A bar at y 414, for example, has a pin y of 364.
constexpr Rect kCanvas{{100.0f, 50.0f}, {1300.0f, 850.0f}};
// Centred on x 600 and far from every canvas edge, so the unpinned bar takes its plain place 14
// below: y = 400 + 14 = 414.
constexpr Rect kSelection{{500.0f, 300.0f}, {700.0f, 400.0f}};

// The bar over a canvas area, beside a selection rectangle, over recording commands.
struct Bar : testing::FieldDriver<Bar> {
  testing::CommandRecorder rec{kCommands};
  DesignApp app{rec.session(), Services{}};
  testing::Harness h;
  std::size_t seen = 0;
  // Read anew by every frame(), so a test can move the selection between two frames and see
  // whether the bar follows.
  Rect selection = kSelection;

  Bar() {
    // The attributes query fails until a test calls attrs(). Without that call a text frame offers
    // just the Fit Text pair, and a caret offers nothing between the grip and the "more" button.
    rec.answer("type.selectionAttrs", std::unexpected(EngineError::bad_params("type.selectionAttrs", "no text selection")));
    rec.session().add_document(DocState(items(), std::nullopt));
    frame();
  }
  qv::Selection& sel() { return rec.session().active_doc()->selection; }
  // Replaces the whole selection, including a caret left by an earlier call, and keeps the order
  // of the ids, which decides whose values the bar shows. Two frames are needed because the bar
  // centres with the width it measured the frame before; after one frame its position may still be
  // about to change.
  void select(const std::vector<std::uint64_t>& ids) {
    sel() = {};
    for (auto id : ids) sel().items.push_back(ItemId{id});
    frames(2);
  }
  // Puts the text selection in frame 3 and selects that frame as well. The bar then treats it as
  // text and leaves out the Fit Text pair that the frame alone would bring.
  void caret() {
    sel() = {};
    sel().items = {ItemId{3}};
    sel().text = TextSel{.frame = ItemId{3}};
    frames(2);
  }
  // Call this before select() or caret(), so that the frames those run already see the answer.
  void attrs(const char* answer) { rec.answer("type.selectionAttrs", json::parse(answer).value()); }
  void frame() {
    // The rectangle the harness offers is ignored in favour of kCanvas, which leaves window space
    // outside the canvas for the test that presses beside it.
    h.frame([&](Context& c, Rect) { taskbar::show(app, c, selection, kCanvas); });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  std::vector<std::string> sent() { return rec.sent_since(seen, kQueries); }
  // The labels of the recorded widgets between the grip and the "more" button, left to right.
  std::vector<std::string> middle() {
    std::vector<WidgetRecord> ws;
    std::set<std::uint64_t> ids;  // a widget a helper records again (the family box) counts once
    for (const WidgetRecord& w : h.widgets()) {
      if (w.label != "Task Bar grip" && w.label != "More Options" && w.role != WidgetRole::Window && ids.insert(w.id.value).second) {
        ws.push_back(w);
      }
    }
    std::ranges::stable_sort(ws, {}, [](const WidgetRecord& w) { return w.rect.min.x; });
    std::vector<std::string> labels;
    for (const WidgetRecord& w : ws) labels.push_back(w.label);
    return labels;
  }
  // Works the bar's top left corner back from its grip, which sits 4 to the right and 8 down: a
  // grip at (454, 422) means a bar at (450, 414). It is empty when no grip was recorded, so the
  // tests also use it to ask whether the bar is drawn at all.
  std::optional<Pos2> corner() {
    const auto grip = h.find(WidgetRole::Other, "Task Bar grip");
    if (!grip) return std::nullopt;
    return Pos2{grip->rect.min.x - 4.0f, grip->rect.min.y - 8.0f};
  }
};

TEST(TaskBar, PlacesItselfBesideTheSelectionOrAtItsPin) {
  using Pin = std::optional<std::array<float, 2>>;
  struct Case {
    const char* name;
    Rect selection, canvas;
    Pin pin;
    Pos2 want;
  };
  const Rect c = kCanvas;  // 1200 × 800 from (100, 50); the bar 300 wide
  // The bar is 36 high and keeps 8 from the canvas edges. With a selection ending at 800, below
  // would be 814 to 850, past the limit of 842, so it goes to 780 - 50 = 730. When the canvas is
  // too small, the left margin wins across. Down, an unpinned bar obeys the bottom limit, 90 - 8 -
  // 36 = 46, even though that is above the canvas top, whereas a pinned one obeys the top margin,
  // 50 + 8 = 58.
  const Case cases[] = {
      {"centred 14 below", {{500, 300}, {700, 400}}, c, {}, {450, 414}},
      {"no room below: 50 above the selection", {{500, 780}, {700, 800}}, c, {}, {450, 730}},
      {"above, but never past the canvas top", {{500, 70}, {700, 800}}, c, {}, {450, 58}},
      {"at the left edge", {{100, 300}, {150, 400}}, c, {}, {108, 414}},
      {"at the right edge", {{1250, 300}, {1300, 400}}, c, {}, {992, 414}},
      {"a canvas narrower than the bar", {{120, 300}, {150, 400}}, {{100, 50}, {350, 850}}, {}, {108, 414}},
      {"a canvas 40 high: the bottom 8 above its bottom", {{500, 60}, {700, 80}}, {{100, 50}, {1300, 90}}, {}, {450, 46}},
      {"pinned", {{500, 300}, {700, 400}}, c, Pin{{30, 40}}, {130, 90}},
      {"a pin past the canvas stays 8 inside", {{500, 300}, {700, 400}}, c, Pin{{5000, 5000}}, {992, 806}},
      {"a pin in a canvas too small both ways", {{500, 300}, {700, 400}}, {{100, 50}, {200, 70}}, Pin{{50, 5}}, {108, 58}},
  };
  for (const Case& k : cases) {
    const Pos2 p = taskbar::place(k.selection, k.canvas, 300.0f, k.pin);
    EXPECT_EQ(p.x, k.want.x) << k.name;
    EXPECT_EQ(p.y, k.want.y) << k.name;
  }
}

TEST(TaskBar, CentresOnTheAssumedWidthFirstThenOnItsOwn) {
  Bar bar;
  // The selection is set directly and not through select(), whose second frame would already have
  // replaced the assumed width with the measured one.
  bar.sel().items = {ItemId{1}};
  bar.frame();
  const float centre = kSelection.center().x;
  const auto first = bar.corner();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->x, centre - taskbar::kDefaultWidth / 2.0f);
  EXPECT_EQ(first->y, kSelection.max.y + 14.0f);
  const auto more = bar.h.find(WidgetRole::Button, "More Options");
  ASSERT_TRUE(more);
  // The bar ends 8 past the "more" button. For a rectangle this comes out narrower than the
  // assumed width, so the second frame moves the bar to the right.
  const float width = more->rect.max.x + 8.0f - first->x;
  EXPECT_LT(width, taskbar::kDefaultWidth);
  bar.frame();
  const auto second = bar.corner();
  ASSERT_TRUE(second);
  // Once the width is measured the left edge is rounded down to a whole number, so it must be
  // compared with the floor and not with the exact half.
  EXPECT_EQ(second->x, std::floor(centre - width / 2.0f));
  EXPECT_EQ(bar.app.ui_state.task_bar_shown_at, (std::array<float, 2>{second->x - kCanvas.min.x, second->y - kCanvas.min.y}));
}

TEST(TaskBar, DrawsItsFrameWithTheGripAndTheMoreButton) {
  Bar bar;
  bar.select({1});
  RecordingPainter rp;
  // Records the drawing of just the one frame that follows. The pointer is cleared again right
  // after it, because the painter is a local that is destroyed before the bar and its context.
  bar.h.ctx().impl().widget_recorder = &rp;
  bar.frame();
  bar.h.ctx().impl().widget_recorder = nullptr;
  const Tokens dark = Tokens::for_brightness(Brightness::Dark);
  const Pos2 at = bar.corner().value();
  const Rect more = bar.h.find(WidgetRole::Button, "More Options")->rect;
  const Rect frame{at, {more.max.x + 8.0f, at.y + taskbar::kHeight}};
  bool framed = false;
  for (const auto& op : rp.ops()) {
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
      if (r->rect == frame && r->fill == dark.panel && r->stroke.color == dark.divider && r->stroke.width == 1.0f) framed = true;
    }
  }
  EXPECT_TRUE(framed);
  RecordingPainter shadow;
  // The expected shadow is drawn into a painter of its own and its operations are looked for in
  // the frame's. The test therefore does not have to know how the painter breaks a shadow into
  // operations.
  shadow.shadow(frame, Rounding::same(6.0f), Shadow{{0.0f, 2.0f}, 8.0f, 0.0f, Color32::black_alpha(80)});
  EXPECT_TRUE(testing::contains_run(rp.ops(), shadow.ops()));
  const Rect grip = bar.h.find(WidgetRole::Other, "Task Bar grip")->rect;
  EXPECT_EQ(grip.size(), (Vec2{12.0f, 20.0f}));
  EXPECT_TRUE(testing::contains_run(rp.ops(), testing::icon_ops("grip", grip, dark.icon)));
  EXPECT_EQ(more.size(), (Vec2{22.0f, 21.0f}));
  std::vector<RecordingPainter::Op> dots;
  // The button is 22 wide, so 4, 11 and 18 put the middle dot at its centre and the others 7 to
  // either side.
  for (const float dx : {4.0f, 11.0f, 18.0f}) {
    dots.emplace_back(RecordingPainter::Circle{{more.min.x + dx, more.center().y}, 1.8f, dark.icon, {}});
  }
  EXPECT_TRUE(testing::contains_run(rp.ops(), dots));
  // Every control sits in the middle of the bar's height.
  for (const WidgetRecord& w : bar.h.widgets()) EXPECT_FLOAT_EQ(w.rect.center().y, at.y + 18.0f) << w.label;
}

TEST(TaskBar, IsNotDrawnWhenOffWithoutASelectionOrWhilePressingTheCanvas) {
  Bar bar;
  EXPECT_FALSE(bar.corner()) << "nothing selected";
  bar.select({1});
  ASSERT_TRUE(bar.corner());
  bar.app.ui_state.task_bar = false;
  bar.frame();
  EXPECT_FALSE(bar.corner()) << "the bar is off";
  bar.app.ui_state.task_bar = true;
  bar.frame();
  // A press held on the canvas hides it, and it comes back when the button comes up.
  const Pos2 canvas{200.0f, 700.0f};
  bar.h.move_to(canvas);
  bar.frame();
  bar.h.press(canvas);
  bar.frame();
  bar.h.move_to(canvas + Vec2{40.0f, 0.0f});
  bar.frame();
  EXPECT_FALSE(bar.corner()) << "a press on the canvas";
  bar.h.release(canvas + Vec2{40.0f, 0.0f});
  bar.frames(2);
  EXPECT_TRUE(bar.corner());
  // A press outside the canvas area (on a bar of the window) keeps it.
  const Pos2 outside{50.0f, 20.0f};
  bar.h.move_to(outside);
  bar.frame();
  bar.h.press(outside);
  bar.frames(2);
  EXPECT_TRUE(bar.corner()) << "a press beside the canvas";
  bar.h.release(outside);
  bar.frame();
}

TEST(TaskBar, OffersTheControlsOfWhatIsSelected) {
  const std::vector<std::string> object{"Task Bar fill", "Task Bar stroke", "tb_sw", "Bring to Front", "Send to Back"};
  const std::vector<std::string> fitting{"Fill Frame Proportionally", "Fit Content Proportionally", "Fit Frame to Content",
                                         "Center Content"};
  // The two dashes are the faces of the family and style boxes when the answer names neither. They
  // are the leftmost text controls.
  const std::vector<std::string> text{"\u2014", "\u2014", "tb_size", "Task Bar fill", "Paragraph alignment", "Text Frame Options"};
  struct Case {
    const char* name;
    std::vector<std::uint64_t> ids;
    std::vector<std::string> want;
  };
  std::vector<std::string> image = fitting;
  image.insert(image.end(), object.begin(), object.end());
  std::vector<std::string> several = object;
  several.push_back("Group");
  std::vector<std::string> frame{"Fit Text", "Fit Text menu"};
  frame.insert(frame.end(), text.begin(), text.end());
  // The attributes are answered in every one of these cases, so it is the selection that decides.
  // Two text frames, or a text frame with a rectangle, get the object controls and Group but no
  // text controls, and Group comes with the second item.
  const Case cases[] = {
      {"one rectangle", {1}, object},
      {"a frame with a graphic", {5}, image},
      {"two rectangles", {1, 2}, several},
      {"one text frame", {3}, frame},
      {"two text frames", {3, 4}, several},
      {"a text frame and a rectangle", {3, 1}, several},
  };
  for (const Case& c : cases) {
    Bar bar;
    bar.attrs(R"({"char": {}, "para": {}})");
    bar.select(c.ids);
    EXPECT_EQ(bar.middle(), c.want) << c.name;
  }
  Bar bar;
  bar.attrs(R"({"char": {}, "para": {}})");
  bar.caret();
  EXPECT_EQ(bar.middle(), text) << "a caret";
  // Without an answer to the attributes query: only Fit Text for the frame, nothing for a caret.
  Bar failing;
  failing.select({3});
  EXPECT_EQ(failing.middle(), (std::vector<std::string>{"Fit Text", "Fit Text menu"}));
  failing.caret();
  EXPECT_TRUE(failing.middle().empty());
  // No summary of the selection (an id that names no item): only the grip and the more button.
  Bar lost;
  lost.select({99});
  EXPECT_TRUE(lost.corner());
  EXPECT_TRUE(lost.middle().empty());
}

TEST(TaskBar, ShowsTheFirstItemOfTheSelectionAsTheDocumentNowHoldsIt) {
  Bar bar;
  bar.select({1, 2});
  EXPECT_EQ(bar.shown("tb_sw"), "2.5 pt");
  // Every change replaces the document: the next frame shows the new version.
  Document changed = *bar.rec.session().active_doc()->document;
  changed.item_mut(ItemId{1})->stroke.weight = 4;
  bar.rec.session().active_doc()->document = std::make_shared<const Document>(std::move(changed));
  bar.frame();
  EXPECT_EQ(bar.shown("tb_sw"), "4 pt");
  // The same two items in the other order: the first id selected decides, not the order in the
  // document.
  bar.select({2, 1});
  EXPECT_EQ(bar.shown("tb_sw"), "1 pt");
  bar.select({1});
  EXPECT_FALSE(bar.find(WidgetRole::Button, "Group")) << "one item";
}

TEST(TaskBar, WhatEachControlSends) {
  struct Click {
    std::vector<std::uint64_t> ids;
    std::vector<std::pair<WidgetRole, const char*>> steps;  // clicks in turn; a menu entry after its opener
    const char* want;
  };
  using R = WidgetRole;
  // Each expected string is the command's name, a space and its arguments as JSON. The same fill
  // button sends object.fill for a rectangle but type.char for a text frame. The comparison is
  // with a list of one, so opening a menu or a swatch list on the way must send nothing.
  const Click clicks[] = {
      {{1}, {{R::Button, "Bring to Front"}}, "object.bringToFront {}"},
      {{1}, {{R::Button, "Send to Back"}}, "object.sendToBack {}"},
      {{1, 2}, {{R::Button, "Group"}}, "object.group {}"},
      {{5}, {{R::Button, "Fit Frame to Content"}}, R"(object.fit {"mode":"fitFrameToContent"})"},
      {{1}, {{R::Button, "Task Bar fill"}, {R::Other, "[Registration]"}}, R"(object.fill {"swatch":"[Registration]"})"},
      {{1}, {{R::Button, "Task Bar stroke"}, {R::Other, "[Paper]"}}, R"(object.stroke {"swatch":"[Paper]"})"},
      {{3}, {{R::Button, "Fit Text"}}, R"(object.textFrameOptions {"autoSize":"heightOnly"})"},
      {{3}, {{R::Button, "Fit Text menu"}, {R::MenuItem, "Width Only"}}, R"(object.textFrameOptions {"autoSize":"widthOnly"})"},
      {{3}, {{R::Button, "Paragraph alignment"}, {R::MenuItem, "Align Center"}}, R"(type.para {"attrs":{"align":"center"}})"},
      {{3}, {{R::Button, "Task Bar fill"}, {R::Other, "[Paper]"}}, R"(type.char {"attrs":{"fill":"[Paper]"}})"},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.want);
    Bar bar;
    bar.attrs(R"({"char": {"size": 12}, "para": {}})");
    bar.select(c.ids);
    for (const auto& [role, label] : c.steps) {
      if (role == R::Other) {
        // A swatch row: found by the name it shows.
        bool found = false;
        // Stops at the first widget with the label, so a name recorded more than once is clicked
        // just once. Windows are skipped, since one could carry the same label as a row.
        for (const WidgetRecord& w : bar.h.widgets()) {
          if (w.label == label && w.role != R::Window) {
            bar.click_at(w.rect.center());
            bar.frame();
            found = true;
            break;
          }
        }
        ASSERT_TRUE(found) << label;
        continue;
      }
      ASSERT_TRUE(bar.click(role, label));
    }
    EXPECT_EQ(bar.sent(), std::vector<std::string>{c.want});
  }
  struct Typed {
    std::vector<std::uint64_t> ids;
    const char* field;
    const char* typed;
    const char* want;
  };
  // Values out of range are held at the limit and still sent: a stroke weight of 1000 becomes 800
  // and a type size of 2000 becomes 1296. Values in range go through as typed.
  const Typed typed[] = {
      {{1}, "tb_sw", "1000", R"(object.stroke {"weight":800.0})"},
      {{1}, "tb_sw", "0.5", R"(object.stroke {"weight":0.5})"},
      {{3}, "tb_size", "2000", R"(type.char {"attrs":{"size":1296.0}})"},
      {{3}, "tb_size", "14", R"(type.char {"attrs":{"size":14.0}})"},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.want);
    Bar bar;
    bar.attrs(R"({"char": {"size": 12}, "para": {}})");
    bar.select(t.ids);
    bar.type_into(t.field, t.typed);
    EXPECT_EQ(bar.sent(), std::vector<std::string>{t.want});
  }
  // Text Frame Options opens its dialog and runs nothing.
  Bar bar;
  bar.attrs(R"({"char": {}, "para": {}})");
  bar.select({3});
  ASSERT_TRUE(bar.click(R::Button, "Text Frame Options"));
  ASSERT_TRUE(bar.app.ui_state.dialog);
  EXPECT_EQ(bar.app.ui_state.dialog->id, "textFrameOptions");
  EXPECT_TRUE(bar.sent().empty());
}

TEST(TaskBar, TheTextControlsShowTheSelectedTextsAttributes) {
  struct Case {
    const char* answer;
    const char* family;  // the family drop-down's face
    const char* style;
    const char* size;
    const char* icon;          // the alignment button's
    const char* marked_align;  // the alignment menu's marked entry, "" for none
  };
  // A value of the wrong type counts as absent: the size "12" given as a string leaves the field
  // blank, and the number 3 as alignment falls back to left, with Align Left marked. An alignment
  // the menu has no entry for, centerJustified, shows the justify icon and marks nothing. A family
  // name is shown just as the answer gives it.
  const Case cases[] = {
      {R"({"char": {"fontFamily": "Nowhere Sans", "fontStyle": "Oblique", "size": 9.5}, "para": {"align": "right"}})",
       "Nowhere Sans", "Oblique", "9.5 pt", "palign-right", "Align Right"},
      {R"({"char": {"fontStyle": "Bold"}, "para": {"align": "centerJustified"}})", "\u2014", "Bold", "", "palign-justify-left", ""},
      {R"({"char": {"size": "12"}, "para": {"align": 3}})", "\u2014", "\u2014", "", "palign-left", "Align Left"},
      {R"({"char": {}, "para": {"align": "center"}})", "\u2014", "\u2014", "", "palign-center", "Align Center"},
  };
  const Tokens dark = Tokens::for_brightness(Brightness::Dark);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Bar bar;
    bar.attrs(c.answer);
    bar.caret();
    const std::vector<std::string> m = bar.middle();
    // Guards the two lookups below. The family and style boxes come first here because a caret has
    // no Fit Text pair in front of them.
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0], c.family);
    EXPECT_EQ(m[1], c.style);
    EXPECT_EQ(bar.shown("tb_size"), c.size);
    RecordingPainter rp;
    bar.h.ctx().impl().widget_recorder = &rp;
    bar.frame();
    bar.h.ctx().impl().widget_recorder = nullptr;
    const Rect align = bar.h.find(WidgetRole::Button, "Paragraph alignment")->rect;
    EXPECT_TRUE(testing::contains_run(rp.ops(), testing::icon_ops(c.icon, Rect::from_center_size(align.center(), {17, 17}), dark.icon)));
    ASSERT_TRUE(bar.click(WidgetRole::Button, "Paragraph alignment"));
    for (const char* entry : {"Align Left", "Align Center", "Align Right", "Justify", "Justify All"}) {
      const auto w = bar.find(WidgetRole::MenuItem, entry);
      ASSERT_TRUE(w) << entry;
      // Checks every entry, so a second mark would fail as well. An empty marked_align equals no
      // entry, and then none may be marked.
      EXPECT_EQ(w->state.selected, std::string_view(entry) == c.marked_align) << entry;
    }
    EXPECT_TRUE(bar.sent().empty());
  }
}

TEST(TaskBar, StaysOverTheSecondWindowWhenThatComesToTheFront) {
  Bar bar;
  // Neither select() nor bar.frame() is used in this test, as both would draw the bar over kCanvas
  // and not inside the second window. The local frame below takes their place.
  bar.sel().items = {ItemId{1}};
  bar.app.panes.current_pane = 1;
  const auto frame = [&] {
    bar.h.frame([&](Context& c, Rect) {
      InnerWindowOptions options;
      options.title = "second";
      options.initial_size = {700.0f, 500.0f};
      c.show_inner_window(Id::from_name("second_window"), options, [&](Rect content) {
        taskbar::show(bar.app, c, Rect::from_min_size(content.min + Vec2{100.0f, 100.0f}, {200.0f, 100.0f}), content);
      });
    });
  };
  frame();
  frame();
  const auto grip = bar.h.find(WidgetRole::Other, "Task Bar grip");
  ASSERT_TRUE(grip);
  // A click into the second window, away from the bar, brings that window to the front.
  const Pos2 inside = grip->rect.center() + Vec2{0.0f, 120.0f};
  for (const Pos2 p : {inside, inside}) {
    bar.h.move_to(p);
    frame();
    bar.h.press(p);
    frame();
    bar.h.release(p);
    frame();
  }
  // Hovering tells which of the two is in front: if the click had raised the window above the bar,
  // the window would take the pointer and the grip would not be hovered.
  bar.h.move_to(grip->rect.center());
  frame();
  frame();
  const auto after = bar.h.find(WidgetRole::Other, "Task Bar grip");
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->state.hovered) << "the grip is under the pointer, in front of the window";
  EXPECT_EQ(bar.app.ui_state.task_bar_shown_at, std::nullopt) << "the second pane is not the focused one";
}

TEST(TaskBar, DraggingTheGripPinsTheBarWhereItGoes) {
  Bar bar;
  bar.select({1});
  const Pos2 before = bar.corner().value();
  const Pos2 grip = bar.h.find(WidgetRole::Other, "Task Bar grip")->rect.center();
  // The pointer is moved and a frame run before the press, so the grip is already under the
  // pointer when the button goes down.
  bar.h.move_to(grip);
  bar.frame();
  bar.h.press(grip);
  bar.frame();
  bar.h.move_to(grip + Vec2{30.0f, 0.0f});
  bar.frame();
  ASSERT_TRUE(bar.app.ui_state.task_bar_pin);
  // The pin is the bar's corner relative to the canvas and not the pointer's position, so the bar
  // moves by exactly the 30 dragged, wherever on the grip the press was. It is set while the
  // button is still down.
  EXPECT_EQ(*bar.app.ui_state.task_bar_pin, (std::array<float, 2>{before.x + 30.0f - kCanvas.min.x, before.y - kCanvas.min.y}));
  bar.h.release(grip + Vec2{30.0f, 0.0f});
  bar.frame();
  // Pinned: the bar stays where it was let go when the selection moves.
  bar.selection = Rect::from_min_size({200.0f, 600.0f}, {50.0f, 50.0f});
  bar.frame();
  EXPECT_EQ(bar.corner(), (Pos2{before.x + 30.0f, before.y}));
  EXPECT_TRUE(bar.sent().empty());
}

TEST(TaskBar, TheMoreMenuPinsResetsAndHides) {
  Bar bar;
  bar.select({1});
  bar.frame();
  const Pos2 shown = bar.corner().value();
  ASSERT_TRUE(bar.click(WidgetRole::Button, "More Options"));
  // With no pin there is nothing to reset, so the entry is disabled until the bar has been pinned.
  EXPECT_FALSE(bar.find(WidgetRole::MenuItem, "Reset Bar Position")->state.enabled);
  // The entry's label carries its state: three spaces in front while unpinned, a check mark once
  // pinned. A lookup must therefore use the form that fits the current state. Pinning takes the
  // place the bar is shown at, so it does not jump.
  ASSERT_TRUE(bar.click(WidgetRole::MenuItem, "   Pin Bar Position"));
  EXPECT_EQ(bar.app.ui_state.task_bar_pin, (std::array<float, 2>{shown.x - kCanvas.min.x, shown.y - kCanvas.min.y}));
  ASSERT_TRUE(bar.click(WidgetRole::Button, "More Options"));
  EXPECT_TRUE(bar.find(WidgetRole::MenuItem, "\u2713 Pin Bar Position"));
  ASSERT_TRUE(bar.click(WidgetRole::MenuItem, "Reset Bar Position"));
  EXPECT_FALSE(bar.app.ui_state.task_bar_pin);
  ASSERT_TRUE(bar.click(WidgetRole::Button, "More Options"));
  ASSERT_TRUE(bar.click(WidgetRole::MenuItem, "Hide Bar"));
  // Hiding clears the same flag that turns the bar off elsewhere, and the bar is gone by the time
  // the click has been handled. None of these menu entries runs a command; they change the app's
  // own state.
  EXPECT_FALSE(bar.app.ui_state.task_bar);
  EXPECT_FALSE(bar.corner());
  EXPECT_TRUE(bar.sent().empty());
}

}  // namespace taskbar_test
}  // namespace qv::ui
