// The Stroke panel in the headless harness over commands that record their calls: the label without a
// selection, what each control sends (always "object.stroke" with one key), how the first selected
// item's stroke shows (fields, the selected buttons, the Type and arrowhead drop-downs), the Type list
// with the document's stroke styles, and the arrowhead lists with their previews.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/field_driver.hpp"
#include "ui/tests/one_page.hpp"
#include "ui/tests/recorded_ops.hpp"

namespace qv::ui {
namespace stroke_panel_test {

// One page with the default swatches, lengths in points, and item 1 whose stroke `edit` sets; the
// document's stroke styles `styles`.
Document one_item(const std::function<void(qv::Stroke&)>& edit = {}, std::vector<std::string> styles = {}) {
  // The id is 1 because Panel selects ItemId{1}; a different id here would leave the panel with a
  // selection that names no item.
  Item it(ItemId{1}, LayerId{1}, Shape::rectangle, shapes::rectangle({100, 100, 200, 200}));
  // With the default argument the function is empty, and calling an empty std::function throws, so
  // the test comes first. The stroke then keeps the values a new Item has.
  if (edit) edit(it.stroke);
  std::vector<Item> items;
  items.push_back(std::move(it));
  Document doc = testing::one_page(std::move(items));
  // The names are moved out of the by-value parameter. Their order is kept, and the Type list test
  // expects its style rows in that order.
  for (std::string& name : styles) doc.stroke_styles.push_back(StrokeStyleDef{std::move(name), StrokeType{}});
  return doc;
}

// Holds the session, the app and the harness for one test and draws the panel in them. The members
// are built in the order declared, so `rec` has to stand before `app`, which is given its session.
struct Panel : testing::FieldDriver<Panel> {
  testing::CommandRecorder rec{{"object.stroke"}};
  DesignApp app{rec.session(), Services{}};
  testing::Harness h;
  std::size_t seen = 0;

  // An empty `doc` leaves the session without a document, and `selected` then has no effect.
  // Otherwise the document is moved into the session and item 1 is selected on request.
  explicit Panel(std::optional<Document> doc = one_item(), bool selected = true) {
    if (doc) {
      rec.session().add_document(DocState(std::move(*doc), std::nullopt));
      if (selected) rec.session().active_doc()->selection.items = {ItemId{1}};
    }
    // The grid sizes its columns from what the frame before drew in them.
    for (int i = 0; i < 3; ++i) frame();
  }
  void frame() {
    h.frame([&](Context& c, Rect) {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      // The child has a fixed size, so the layout is the same from frame to frame. ImGui wants
      // EndChild whatever BeginChild returns, which is why the result is not tested.
      ImGui::BeginChild("dock", ImVec2(300, 860));
      properties::stroke_panel(app, c);
      ImGui::EndChild();
    });
  }
  std::vector<std::string> sent() { return rec.sent_since(seen); }
  // The recorded widgets of a role and label, in the order drawn.
  std::vector<WidgetRecord> all(WidgetRole role, std::string_view label) const {
    // The records are copied out, so a caller can keep them while it draws further frames.
    std::vector<WidgetRecord> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == role && w.label == label) out.push_back(w);
    }
    return out;
  }
  // The open list's rows, "*" after a selected one.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      // Takes in the menu rows of the whole frame, so the tests read an empty result as no list
      // being open.
      if (w.role == WidgetRole::MenuItem) out.push_back(w.label + (w.state.selected ? "*" : ""));
    }
    return out;
  }
  // The labels of the buttons drawn selected.
  std::vector<std::string> selected_buttons() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Button && w.state.selected) out.push_back(w.label);
    }
    return out;
  }
  // A click on the `nth` widget of that role and label.
  void click_nth(WidgetRole role, std::string_view label, std::size_t nth) {
    // `nth` counts from 0 in drawing order. A failed ASSERT only returns from this helper; the
    // test that called it carries on, without the click.
    const std::vector<WidgetRecord> found = all(role, label);
    ASSERT_GT(found.size(), nth) << label;
    click_at(found[nth].rect.center());
    frame();
  }
};

TEST(StrokePanel, WithoutASelectionItSaysSo) {
  // Runs once with no document at all and once with a document in which nothing is selected; both
  // must give the same message.
  for (const bool has_document : {false, true}) {
    SCOPED_TRACE(has_document);
    Panel p(has_document ? std::optional(one_item()) : std::nullopt, false);
    std::vector<std::string> labels;
    for (const WidgetRecord& w : p.h.widgets()) labels.push_back(w.label);
    // Compares the complete list of labels, so a control drawn beside the message would fail it
    // too.
    EXPECT_EQ(labels, std::vector<std::string>{"Select an object."});
  }
  // A selected id that names no item: nothing to show, and nothing drawn.
  Panel gone(one_item(), false);
  // one_item makes item 1 only, so id 9 is a selection that is not empty but finds no item. This
  // case differs from the one above: not even the message appears.
  gone.rec.session().active_doc()->selection.items = {ItemId{9}};
  gone.frame();
  EXPECT_TRUE(gone.h.widgets().empty());
}

TEST(StrokePanel, EachControlSendsItsOneKey) {
  // `act` works one control of a fresh panel, and `want` is the complete text of the one command
  // it must leave in the record.
  struct Case {
    std::string name;
    std::function<void(Panel&)> act;
    std::string want;
  };
  // Where two controls share a label, click_nth tells them apart by drawing order: "Round" 0 is
  // the cap and 1 the join, "None" 0 is the start arrowhead and 1 the end.
  const Case cases[] = {
      {"a negative weight as typed", [](Panel& p) { p.type_into("sw", "-2"); }, R"(object.stroke {"weight":-2.0})"},
      {"a miter limit of 0 as typed", [](Panel& p) { p.type_into("smiter", "0"); }, R"(object.stroke {"miterLimit":0.0})"},
      {"the cap's Round", [](Panel& p) { p.click_nth(WidgetRole::Button, "Round", 0); }, R"(object.stroke {"cap":"round"})"},
      {"the join's Round", [](Panel& p) { p.click_nth(WidgetRole::Button, "Round", 1); }, R"(object.stroke {"join":"round"})"},
      {"the current cap again", [](Panel& p) { p.click(WidgetRole::Button, "Butt"); }, R"(object.stroke {"cap":"butt"})"},
      {"Projecting", [](Panel& p) { p.click(WidgetRole::Button, "Projecting"); }, R"(object.stroke {"cap":"projecting"})"},
      {"Bevel", [](Panel& p) { p.click(WidgetRole::Button, "Bevel"); }, R"(object.stroke {"join":"bevel"})"},
      {"Outside", [](Panel& p) { p.click(WidgetRole::Button, "Outside"); }, R"(object.stroke {"align":"outside"})"},
      {"Dashed with its pattern",
       [](Panel& p) {
         // The drop-down is found by the value it shows, which is "Solid" for an unedited stroke.
         // This click opens the list and the next one picks from it.
         p.click(WidgetRole::Button, "Solid");
         p.click(WidgetRole::MenuItem, "Dashed");
       },
       R"(object.stroke {"type":{"kind":"dashed","pattern":[12.0,4.0]}})"},
      {"Straight Hash",
       [](Panel& p) {
         p.click(WidgetRole::Button, "Solid");
         p.click(WidgetRole::MenuItem, "Straight Hash");
       },
       R"(object.stroke {"type":{"kind":"hashed"}})"},
      {"a document style",
       [](Panel& p) {
         p.click(WidgetRole::Button, "Solid");
         // "Rope" is a row only because the loop below builds its document with that style.
         p.click(WidgetRole::MenuItem, "Rope");
       },
       R"(object.stroke {"type":{"kind":"style","name":"Rope"}})"},
      {"a start arrowhead",
       [](Panel& p) {
         p.click_nth(WidgetRole::Button, "None", 0);
         p.click(WidgetRole::MenuItem, "Simple - Wide");
       },
       R"(object.stroke {"start":"simpleWide"})"},
      {"an end arrowhead from the same list",
       [](Panel& p) {
         p.click_nth(WidgetRole::Button, "None", 1);
         p.click(WidgetRole::MenuItem, "Circle - Solid");
       },
       R"(object.stroke {"end":"circleSolid"})"},
      {"the gap colour",
       [](Panel& p) {
         p.click(WidgetRole::Button, "sgap");
         p.click(WidgetRole::MenuItem, "[Paper]");
       },
       R"(object.stroke {"gapSwatch":"[Paper]"})"},
      {"the colour",
       [](Panel& p) {
         p.click(WidgetRole::Button, "spick");
         p.click(WidgetRole::MenuItem, "[Black]");
       },
       R"(object.stroke {"swatch":"[Black]"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new panel for each case, so no stroke, open list or recorded call carries over from the
    // case before.
    Panel p(one_item({}, {"Rope"}));
    c.act(p);
    // Comparing with a one-element vector also proves that opening a list sends nothing of its own
    // and that a pick is not sent twice.
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.want});
    EXPECT_TRUE(p.rows().empty()) << "the list closes";
  }
}

TEST(StrokePanel, ShowsTheFirstItemsStroke) {
  Panel p(one_item([](qv::Stroke& s) {
    s.weight = 0.5;
    s.miter_limit = 4;
    s.cap = Cap::projecting;
    s.join = Join::bevel;
    s.align = StrokeAlign::inside;
    s.start = Arrowhead::barbed;
    s.end = Arrowhead::squareSolid;
    s.type = StrokeType::of(StrokeType::Kind::thinThickThin);
  }));
  // The order is that of drawing: cap, join, alignment. One entry for each group means that no
  // second button of a group is drawn selected.
  EXPECT_EQ(p.selected_buttons(), (std::vector<std::string>{"Projecting", "Bevel", "Inside"}));
  for (const char* shown : {"Thin - Thick - Thin", "Barbed", "Square - Solid"}) {
    EXPECT_EQ(p.all(WidgetRole::Button, shown).size(), 1u) << shown;
  }
  // The numbers are shown without padding zeros: 0.5 keeps its fraction, while 4 and 1 appear as
  // whole numbers.
  EXPECT_EQ(p.shown("sw"), "0.5 pt");
  EXPECT_EQ(p.shown("smiter"), "4 x");
  Panel whole(one_item([](qv::Stroke& s) { s.weight = 1; }));
  EXPECT_EQ(whole.shown("sw"), "1 pt");
}

TEST(StrokePanel, TheTypeListAndWhatItShowsSelected) {
  // The kinds in list order. The size of this vector, 11, is also what separates kind rows from
  // style rows further down.
  const std::vector<std::string> builtins{"Solid",         "Dashed",        "Dotted",         "Thick - Thin",
                                          "Thin - Thick",  "Thin - Thin",   "Thick - Thick",  "Thin - Thick - Thin",
                                          "Thick - Thin - Thick", "Wavy",   "Straight Hash"};
  struct Case {
    std::string name;
    StrokeType type;
    std::vector<std::string> styles;
    std::string shown;           // on the drop-down
    std::vector<std::string> selected;  // rows drawn selected, "style " before a style's
  };
  const Case cases[] = {
      {"solid", StrokeType{}, {}, "Solid", {"Solid"}},
      {"stripes are shown but not offered", StrokeType::of(StrokeType::Kind::stripes), {"Rope"}, "Stripes", {}},
      {"a style by its name", StrokeType::Style{"Rope"}, {"Rope", "Chain"}, "Rope", {"style Rope"}},
      {"a style named as a kind marks the style", StrokeType::Style{"Solid"}, {"Solid"}, "Solid", {"style Solid"}},
      {"a kind marks no style of its label", StrokeType{}, {"Solid"}, "Solid", {"Solid"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel p(one_item([&](qv::Stroke& s) { s.type = c.type; }, c.styles));
    // The click below finds the drop-down by this label, so the case stops here if the label is
    // missing or not unique.
    ASSERT_EQ(p.all(WidgetRole::Button, c.shown).size(), 1u);
    p.click(WidgetRole::Button, c.shown);
    std::vector<std::string> listed, selected;
    for (const std::string& r : p.rows()) {
      // Undoes the mark that rows() appends: "Solid*" becomes the label "Solid" with `on` true.
      const bool on = r.ends_with("*");
      listed.push_back(on ? r.substr(0, r.size() - 1) : r);
      // The row is already in `listed`, so the twelfth row is the first with a size above 11. A
      // selected style "Solid" there gives "style Solid", while the kind "Solid" in row one stays
      // "Solid".
      if (on) selected.push_back((listed.size() > builtins.size() ? "style " : "") + listed.back());
    }
    std::vector<std::string> want = builtins;
    // Styles follow the kinds in document order. For the stripes case the wanted list has no
    // "Stripes" row, hence its empty `selected`.
    want.insert(want.end(), c.styles.begin(), c.styles.end());
    EXPECT_EQ(listed, want);
    EXPECT_EQ(selected, c.selected);
  }
  // A style with an empty name shows empty text.
  Panel empty(one_item([](qv::Stroke& s) { s.type = StrokeType::Style{""}; }, {""}));
  EXPECT_EQ(empty.all(WidgetRole::Button, "").size(), 1u);
}

TEST(StrokePanel, ArrowheadListsWithTheirPreviews) {
  // Only the end gets a head, so the two drop-downs read "None" and "Triangle" and each can be
  // clicked by label alone.
  Panel p(one_item([](qv::Stroke& s) { s.end = Arrowhead::triangle; }));
  const std::vector<std::string> order{"None",  "Simple", "Simple - Wide", "Triangle",       "Triangle - Wide", "Barbed",
                                       "Curved", "Circle", "Circle - Solid", "Square", "Square - Solid",  "Bar"};
  const Tokens t = Tokens::get_or_dark(p.h.ctx());
  for (const bool at_start : {true, false}) {
    SCOPED_TRACE(at_start);
    p.click(WidgetRole::Button, at_start ? "None" : "Triangle");
    std::vector<std::string> want = order;
    // Index 0 is "None" and index 3 "Triangle", the current values of the start and the end.
    want[at_start ? 0 : 3] += "*";
    EXPECT_EQ(p.rows(), want);
    // Each row's preview stands left of its label, its head (the part off the centre line) at the start
    // or the end of its line.
    RecordingPainter rec(&p.h.ctx().fonts());
    // Set for exactly one frame, so each shape is recorded once. `rec` is local to the loop body,
    // so the pointer has to be cleared before it goes out of scope.
    p.h.ctx().impl().widget_recorder = &rec;
    p.frame();
    p.h.ctx().impl().widget_recorder = nullptr;
    const auto triangle = p.all(WidgetRole::MenuItem, "Triangle");
    ASSERT_EQ(triangle.size(), 1u);
    const Rect row = triangle[0].rect;
    // The points of the row's preview; its shaft is the two-point line.
    std::vector<Pos2> drawn;
    std::optional<float> shaft_y;
    std::size_t strong = 0;
    for (const RecordingPainter::Op& op : rec.ops()) {
      const std::vector<Pos2>* points = nullptr;
      // Previews are picked out by colour: lines stroked, or polygons filled, in the strong text
      // colour. Other operations leave `points` null and are skipped.
      if (const auto* l = std::get_if<RecordingPainter::Polyline>(&op); l && l->stroke.color == t.text_strong) {
        points = &l->points;
      } else if (const auto* g = std::get_if<RecordingPainter::Polygon>(&op); g && g->fill == t.text_strong) {
        points = &g->points;
      }
      if (points == nullptr) continue;
      ++strong;
      // Keeps the shapes whose first point lies within the row's height and left of its rectangle.
      // The empty test comes first because front() on an empty vector is undefined.
      if (points->empty() || !(points->front().y > row.min.y && points->front().y < row.max.y && points->front().x < row.min.x)) {
        continue;
      }
      if (points->size() == 2 && !shaft_y) shaft_y = points->front().y;
      drawn.insert(drawn.end(), points->begin(), points->end());
    }
    // Counted before the row filter, so it covers the whole list. It is a lower bound, as one
    // preview may take several shapes.
    EXPECT_GE(strong, 12u) << "a preview per row";
    ASSERT_TRUE(shaft_y.has_value());
    // minmax needs a non-empty range. The assertion above ensures it, since the shape that set
    // `shaft_y` also added its points to `drawn`.
    const auto [lo, hi] = std::ranges::minmax(drawn, {}, &Pos2::x);
    const float mid = (lo.x + hi.x) / 2.0f;
    std::vector<float> head_xs;
    for (const Pos2 q : drawn) {
      // Points within half a unit of the shaft's height count as the line itself; those further
      // off belong to the head.
      if (std::abs(q.y - *shaft_y) > 0.5f) head_xs.push_back(q.x);
    }
    ASSERT_FALSE(head_xs.empty());
    // For a preview from x 10 to 40 the middle is 25. A head reaching to 16 lies wholly in the
    // first half and gives true; one reaching to 40 gives false.
    EXPECT_EQ(std::ranges::max(head_xs) < mid, at_start) << "the head at the start or the end";
    p.click(WidgetRole::Button, at_start ? "None" : "Triangle");  // closes it
    EXPECT_TRUE(p.rows().empty());
    // Opening and closing a list without a pick must leave no command in the record.
    EXPECT_TRUE(p.sent().empty());
  }
}

}  // namespace stroke_panel_test
}  // namespace qv::ui
