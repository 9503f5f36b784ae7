// The Gradient panel in the headless harness over commands that record their calls: its messages
// without a selection and for a fill that is no gradient, the type list and the Angle field by kind,
// the angle of a gradient vector, what the fields, Reverse, the type list, stop drags (along the bar
// and off it) and clicks on the ramp send, the stored selection clamped to the stops, and the markers
// through the recording painter; over the real engine, Apply Gradient and a stop added by a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/swatches/gradient_panel.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace gradient_panel_test {

namespace sw = panels::swatches;

// The defaults, opacity 1 and midpoint 0.5, are what the expected JSON below shows as 100.0 and
// 50.0.
GradientStop stop(float at, Color c, float opacity = 1.0f, float midpoint = 0.5f) { return {at, c, opacity, midpoint}; }

// Black at 0 and white at 1 make the colour at location t the grey (t, t, t), which
// ClicksSelectAndAdd uses to work out the colour of an added stop.
Gradient black_to_white(GradientKind kind = GradientKind::Linear) {
  return Gradient{kind, {stop(0, Color::rgb(0, 0, 0)), stop(1, Color::rgb(1, 1, 1))}};
}

// One rectangle (id 1) filled with `fill`; the document holds the gradient swatch "G" of `g` and the
// colour "Red".
Document doc_with(std::string fill, const Gradient& g = black_to_white(), std::optional<GradientLine> vector = {}) {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  // The fill refers to a swatch by name, so "G" makes it a gradient, "Red" a plain colour, and a
  // name that is not in this list refers to nothing.
  doc.swatches.push_back(Swatch{"G", SwatchValue(SwatchValue::Gradient{g})});
  doc.swatches.push_back(Swatch{"Red", SwatchValue(SwatchValue::Color{Color::rgb(1, 0, 0), ColorType::Process})});
  Spread spread;
  spread.pages = {Page{}};
  layout_pages(spread.pages);
  // Item id 1 is the one Panel selects, and layer 1 is the layer made above; the three have to
  // stay in step.
  Item rect(ItemId{1}, LayerId{1}, Shape::rectangle, shapes::rectangle({10, 10, 100, 100}));
  rect.fill.swatch = std::move(fill);
  // The stored angle and the optional vector are both set, so that AngleShown can tell which of
  // them the field shows.
  rect.fill.gradient_angle = 30.0;
  rect.fill.gradient_vector = vector;
  spread.items.push_back(share(std::move(rect)));
  doc.spreads.push_back(share(std::move(spread)));
  return doc;
}

// The panel over a recording of object.gradient, so a test reads what would be sent and the
// document does not change in response. The constructor adds the document before it touches the
// selection, because active_doc() needs one, and draws a frame last so that widgets can be found
// at once.
struct Panel : testing::PanelRig {
  explicit Panel(Document doc = doc_with("G")) : PanelRig({"object.gradient"}) {
    body = [this](Context& c) { sw::gradient_panel(app, c); };
    rec.session().add_document(DocState(std::move(doc), std::nullopt));
    rec.session().active_doc()->selection.items = {ItemId{1}};
    frame();
  }
  bool shown(std::string_view label) {
    const std::vector<std::string> l = labels();
    return std::find(l.begin(), l.end(), label) != l.end();
  }
  // The widget covers the colour bar, its top 18 points, and the marker strip below it. A click at
  // 9 points down lands on the bar and one at 28 points down on the markers. Without the widget
  // the test fails here but goes on with an empty rectangle.
  Rect ramp() {
    const auto r = h.find(WidgetRole::Other, "grad_ramp");
    EXPECT_TRUE(r.has_value());
    return r ? r->rect : Rect{};
  }
  // The x of location p (0 to 1) on the bar.
  float at(float p) {
    // The bar's ends are inset by 6 points, half a marker's width, so that end markers fit inside.
    // With a ramp 212 points wide, p = 0.25 is 6 + 0.25 * 200 = 56 points from its left edge.
    const Rect r = ramp();
    return r.min.x + 6.0f + p * (r.width() - 12.0f);
  }
  // 99 stands for nothing stored; it can't be mistaken for a stop of these gradients, which have
  // two or three.
  std::size_t selected() { return h.ctx().memory().get_temp<std::size_t>(sw::gradient_selection_key()).value_or(99); }
  // A drag with the primary button from `a` to `b` in steps, each in a frame of its own.
  void drag(Pos2 a, Pos2 b) {
    // The button is still down when this returns, so a test can look at the state in mid-drag
    // before it calls release().
    h.move_to(a);
    frame(1.0);
    h.press(a);
    frame();
    // The fourth step lands exactly on b; a drag of 100 points passes 25, 50, 75 and 100.
    for (int i = 1; i <= 4; ++i) {
      h.move_to({a.x + (b.x - a.x) * static_cast<float>(i) / 4.0f, a.y + (b.y - a.y) * static_cast<float>(i) / 4.0f});
      frame();
    }
  }
  // Needs the button held by drag(). The second frame draws the panel again after the release has
  // been handled.
  void release(Pos2 b) {
    h.release(b);
    frame();
    frame();
  }
  // What the field shows once it has the keyboard (Escape leaves it unchanged).
  std::string field_text(std::string_view id) {
    const auto f = h.find(WidgetRole::TextField, id);
    // A marker text rather than an empty one, so that a missing field can't pass for an empty
    // field.
    if (!f) return "(no field)";
    click_at(f->rect.center());
    ImGuiContext& g = *h.ctx().impl().imgui;
    // ImGui keeps the text state of the last edited field after that field loses the keyboard, so
    // the ids are compared to avoid reading stale text. The copy is taken before Escape ends the
    // edit.
    const std::string text = g.InputTextState.ID != 0 && g.ActiveId == g.InputTextState.ID ? g.InputTextState.TextA.Data : "";
    h.key(Key::Escape);
    frame();
    return text;
  }
};

// An empty selection and a selected id without an item give the same message; a colour, [None] and
// an unknown swatch name share the other one.
TEST(GradientPanel, Messages) {
  {
    Panel p;
    p.rec.session().active_doc()->selection.items.clear();
    p.frame();
    EXPECT_TRUE(p.shown("Select an object to give its fill a gradient."));
    p.rec.session().active_doc()->selection.items = {ItemId{42}};
    p.frame();
    EXPECT_TRUE(p.shown("Select an object to give its fill a gradient.")) << "an id that names nothing";
  }
  for (const char* fill : {"Red", "[None]", "Missing"}) {
    Panel p(doc_with(fill));
    EXPECT_TRUE(p.shown("The fill isn't a gradient.")) << fill;
    EXPECT_FALSE(p.h.find(WidgetRole::Other, "grad_ramp")) << fill;
    ASSERT_TRUE(p.click(WidgetRole::Button, "Apply Gradient"));
    // The panel sends no stops or kind here, which leaves the choice of gradient to the command.
    EXPECT_EQ(p.sent(), std::vector<std::string>{"object.gradient {}"}) << fill;
  }
}

// Radial is the one kind of the three without an Angle field. Freeform has the field, yet neither
// list entry is marked for it.
TEST(GradientPanel, KindsTypeListAndAngle) {
  const struct {
    GradientKind kind;
    const char* shown;
    bool linear_marked, radial_marked, angle;
  } cases[] = {{GradientKind::Linear, "Linear", true, false, true},
               {GradientKind::Radial, "Radial", false, true, false},
               {GradientKind::Freeform, "Freeform", false, false, true}};
  for (const auto& c : cases) {
    Panel p(doc_with("G", black_to_white(c.kind)));
    EXPECT_EQ(p.h.find(WidgetRole::TextField, "grad_angle").has_value(), c.angle) << c.shown;
    // The type button carries the name of the current kind, so it is found by that name.
    ASSERT_TRUE(p.click(WidgetRole::Button, c.shown));
    const auto linear = p.h.find(WidgetRole::MenuItem, "Linear");
    const auto radial = p.h.find(WidgetRole::MenuItem, "Radial");
    ASSERT_TRUE(linear && radial) << c.shown;
    EXPECT_EQ(linear->state.selected, c.linear_marked) << c.shown;
    EXPECT_EQ(radial->state.selected, c.radial_marked) << c.shown;
    // Choosing Radial sends the command even when the gradient is radial already, as the second
    // case shows.
    p.click_at(radial->rect.center());
    EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.gradient {"kind":"radial"})"}) << c.shown;
  }
  Panel p;
  ASSERT_TRUE(p.click(WidgetRole::Button, "Reverse"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.gradient {"reverse":true})"});
}

// A gradient vector takes precedence over the stored 30 degrees. The angle is counter-clockwise
// with y pointing down: from (0, 10) to (0, 0) runs up and gives 90, and from (0, 0) to (-10, 10)
// runs left and down and gives -135.
TEST(GradientPanel, AngleShown) {
  const struct {
    std::optional<GradientLine> vector;
    const char* shown;
  } cases[] = {{std::nullopt, "30°"},
               {GradientLine{0, 0, 10, 0}, "0°"},
               {GradientLine{0, 10, 0, 0}, "90°"},
               {GradientLine{0, 0, -10, 10}, "-135°"}};
  for (const auto& c : cases) {
    Panel p(doc_with("G", black_to_white(), c.vector));
    EXPECT_EQ(p.field_text("grad_angle"), c.shown);
  }
}

// A location is clamped to 0 to 100, while an angle goes out as typed, 370 included. A change to
// one stop sends the whole list. With nothing selected before, the location field edits the first
// stop, and at 100 beside the white stop it still comes first.
TEST(GradientPanel, Fields) {
  const struct {
    const char* field;
    const char* typed;
    const char* sent;
  } cases[] = {
      {"grad_loc", "150",
       R"(object.gradient {"stops":[{"color":"#000000","location":100.0,"midpoint":50.0,"opacity":100.0},{"color":"#ffffff","location":100.0,"midpoint":50.0,"opacity":100.0}]})"},
      {"grad_loc", "-10",
       R"(object.gradient {"stops":[{"color":"#000000","location":0.0,"midpoint":50.0,"opacity":100.0},{"color":"#ffffff","location":100.0,"midpoint":50.0,"opacity":100.0}]})"},
      {"grad_angle", "370", R"(object.gradient {"angle":370.0})"},
  };
  for (const auto& c : cases) {
    Panel p;
    p.type_into(c.field, c.typed);
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.sent}) << c.field << " " << c.typed;
  }
}

TEST(GradientPanel, StoredSelectionIsClamped) {
  Gradient three{GradientKind::Linear, {stop(0, Color::rgb(1, 0, 0)), stop(0.25f, Color::rgb(0, 1, 0)), stop(0.8f, Color::rgb(0, 0, 1))}};
  Panel p(doc_with("G", three));
  p.h.ctx().memory().insert_temp(sw::gradient_selection_key(), std::size_t{5});
  p.frame();
  // With three stops, index 5 becomes 2, the last one, and the clamped index is written back to
  // memory. The location field then shows that stop's 0.8 as 80 %.
  EXPECT_EQ(p.selected(), 2u);
  EXPECT_EQ(p.field_text("grad_loc"), "80 %");
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "stop_color"));
}

TEST(GradientPanel, DragsAlongAndOff) {
  // The right stop of two dragged to the left end: both sent, the dragged one at 0.
  {
    Panel p;
    const float y = p.ramp().min.y + 28.0f;
    // The drag ends 20 points beyond the bar's left end, so the location has to be clamped to 0.
    p.drag({p.at(1), y}, {p.at(0) - 20.0f, y});
    EXPECT_TRUE(p.sent().empty()) << "nothing while dragging";
    // The press on the marker selects its stop, before anything is sent.
    EXPECT_EQ(p.selected(), 1u);
    p.release({p.at(0) - 20.0f, y});
    // Both stops are now at 0 and keep their order, black before white.
    EXPECT_EQ(p.sent(), std::vector<std::string>{
                            R"(object.gradient {"stops":[{"color":"#000000","location":0.0,"midpoint":50.0,"opacity":100.0},{"color":"#ffffff","location":0.0,"midpoint":50.0,"opacity":100.0}]})"});
    EXPECT_FALSE(p.h.ctx().memory().get_temp<sw::GradientDrag>(sw::gradient_drag_key()));
  }
  // Far below the ramp: two stops stay, three lose the dragged one (its marker gone meanwhile).
  for (const bool three : {false, true}) {
    Gradient g = black_to_white();
    // Inserted between the two others to keep the stops in order of location; the dragged stop is
    // index 1 in both cases.
    if (three) g.stops.insert(g.stops.begin() + 1, stop(0.5f, Color::rgb(1, 0, 0)));
    Panel p(doc_with("G", g));
    const Rect r = p.ramp();
    const float from = p.at(three ? 0.5f : 1.0f);
    p.drag({from, r.min.y + 28.0f}, {from, r.max.y + 40.0f});
    const auto drag = p.h.ctx().memory().get_temp<sw::GradientDrag>(sw::gradient_drag_key());
    ASSERT_TRUE(drag);
    // Pulling a stop off marks it for removal when more than two are there, so a gradient keeps at
    // least two stops.
    EXPECT_EQ(drag->remove, three);
    RecordingPainter rec(&p.h.ctx().fonts());
    p.h.ctx().impl().widget_recorder = &rec;
    p.frame();
    // The recorder is a local object, so the context must let go of it before it goes out of
    // scope.
    p.h.ctx().impl().widget_recorder = nullptr;
    std::size_t markers = 0;
    for (const auto& op : rec.ops()) markers += std::holds_alternative<RecordingPainter::Polygon>(op);
    // The markers are the polygons of the frame: three stops less the hidden one, or two stops
    // with none hidden.
    EXPECT_EQ(markers, three ? 2u : 2u) << "the dragged stop's marker is hidden while it would come off";
    p.release({from, r.max.y + 40.0f});
    const std::vector<std::string> sent = p.sent();
    ASSERT_EQ(sent.size(), 1u);
    // Removing the middle stop moves the selection to index 0. With two stops the drag went
    // straight down, so the list is sent with its locations unchanged.
    if (three) {
      EXPECT_EQ(sent[0], R"(object.gradient {"stops":[{"color":"#000000","location":0.0,"midpoint":50.0,"opacity":100.0},{"color":"#ffffff","location":100.0,"midpoint":50.0,"opacity":100.0}]})");
      EXPECT_EQ(p.selected(), 0u);
    } else {
      EXPECT_EQ(sent[0], R"(object.gradient {"stops":[{"color":"#000000","location":0.0,"midpoint":50.0,"opacity":100.0},{"color":"#ffffff","location":100.0,"midpoint":50.0,"opacity":100.0}]})");
    }
  }
}

TEST(GradientPanel, ClicksSelectAndAdd) {
  Panel p;
  const Rect r = p.ramp();
  // On the bar away from the markers: nothing.
  p.click_at({p.at(0.5f), r.min.y + 9.0f});
  EXPECT_TRUE(p.sent().empty());
  // On a marker: its stop.
  p.click_at({p.at(1.0f) - 3.0f, r.min.y + 28.0f});
  EXPECT_EQ(p.selected(), 1u);
  EXPECT_TRUE(p.sent().empty());
  // In the marker strip in the middle: a stop of the gradient's colour there, selected.
  const float mid = std::floor(p.at(0.5f));
  // Rounding x down moves the click a little off the middle, so the expected location is worked
  // out again from the rounded x; 0.5 itself would miss the tolerance of 1e-4.
  const double t = (mid - (r.min.x + 6.0f)) / (r.width() - 12.0f);
  p.click_at({mid, r.min.y + 28.0f});
  const auto& calls = p.rec.calls();
  ASSERT_FALSE(calls.empty());
  const json::Array* stops = calls.back().params.find("stops")->if_array();
  ASSERT_TRUE(stops && stops->size() == 3u);
  // The new stop is appended to the sent list, although its location is between the other two. The
  // selection is already 1, its index after sorting 0, about 50 and 100.
  const json::Value& added = (*stops)[2];
  EXPECT_NEAR(added.find("location")->as_f64().value_or(-1), t * 100.0, 1e-4);
  EXPECT_NEAR(t, 0.5, 0.01);
  EXPECT_EQ(*added.find("color")->as_string(), Color::rgb(float(t), float(t), float(t)).to_hex());
  EXPECT_EQ(added.find("opacity")->as_f64(), 100.0);
  EXPECT_EQ(added.find("midpoint")->as_f64(), 50.0);
  EXPECT_EQ(p.selected(), 1u) << "where the new stop lands once the stops are in order";
}

// Locations, midpoints and opacities go out as percentages, widened from float to double before
// the multiplication, so 0.3f shows as 30.000001192092896 and the exact 0.25f as 25.0. Colours
// become RGB hex: CMYK without ink is #ffffff, and a channel of 0.5 rounds up to 80.
TEST(GradientPanel, StopsJson) {
  const GradientStop stops[] = {stop(0.3f, Color::cmyk(0, 0, 0, 0), 0.25f, 0.4f), stop(1, Color::rgb(0.5f, 0, 1))};
  EXPECT_EQ(json::to_compact(json::Value(sw::stops_json(stops))).value_or("?"),
            R"([{"color":"#ffffff","location":30.000001192092896,"midpoint":40.00000059604645,"opacity":25.0},)"
            R"({"color":"#8000ff","location":100.0,"midpoint":50.0,"opacity":100.0}])");
}

TEST(GradientPanel, Markers) {
  Panel p;
  RecordingPainter rec(&p.h.ctx().fonts());
  p.h.ctx().impl().widget_recorder = &rec;
  p.frame();
  p.h.ctx().impl().widget_recorder = nullptr;
  const Tokens t = Tokens::get_or_dark(p.h.ctx());
  const Rect r = p.ramp();
  std::vector<RecordingPainter::Polygon> markers;
  std::size_t segments = 0;
  for (const auto& op : rec.ops()) {
    if (const auto* g = std::get_if<RecordingPainter::Polygon>(&op)) markers.push_back(*g);
    if (const auto* q = std::get_if<RecordingPainter::RectOp>(&op)) {
      // The bar is drawn as strips without a stroke, each as tall as the bar; matching top, bottom
      // and stroke separates them from the panel's other rectangles.
      segments += q->rect.min.y == r.min.y && q->rect.max.y == r.min.y + 18.0f && q->stroke.width == 0.0f;
    }
  }
  EXPECT_EQ(segments, 64u);
  ASSERT_EQ(markers.size(), 2u);
  const float x = p.at(0);
  // A pentagon 12 points wide with its tip 2 points below the bar, pointing at the stop's
  // location.
  EXPECT_EQ(markers[0].points, (std::vector<Pos2>{{x, r.min.y + 20}, {x + 6, r.min.y + 27}, {x + 6, r.min.y + 33},
                                                  {x - 6, r.min.y + 33}, {x - 6, r.min.y + 27}}));
  // Nothing was selected beforehand, so the first stop counts as selected and gets the thicker
  // outline.
  EXPECT_EQ(markers[0].stroke, (Stroke{2.0f, t.link})) << "the selected stop";
  EXPECT_EQ(markers[1].stroke, (Stroke{1.0f, t.text_muted}));
  EXPECT_EQ(markers[1].fill, Color32::from_rgb(255, 255, 255));
}

// Over the real engine: Apply Gradient gives the rectangle the default gradient, and a click in the
// marker strip adds a third stop.
TEST(GradientPanel, RealDocument) {
  Session session;
  // The rig lends its harness and click helpers; the body draws the panel with the app below,
  // whose session runs the commands for real.
  testing::PanelRig rig({});
  DesignApp app{session, Services{}};
  rig.body = [&](Context& c) { sw::gradient_panel(app, c); };
  // A failed command is reported by name and gives a null value, so the test goes on to its own
  // checks.
  const auto run = [&](std::string_view name, std::string_view params) {
    auto r = session.execute(name, json::parse(params).value());
    EXPECT_TRUE(r.has_value()) << name;
    return r ? std::move(*r) : json::Value();
  };
  run("file.new", "{}");
  const std::uint64_t id = run("frame.create", R"({"rect": [36, 36, 200, 200]})").find("id")->as_u64().value_or(0);
  run("selection.set", R"({"ids": [)" + std::to_string(id) + "]}");
  rig.frame();
  ASSERT_TRUE(rig.click(WidgetRole::Button, "Apply Gradient"));
  // Looks the fill's swatch up afresh at each call, so it sees the document as the latest click
  // left it. Null when the swatch is missing or is not a gradient.
  const auto gradient = [&]() -> const Gradient* {
    const Document& doc = *session.active_doc()->document;
    const Swatch* s = doc.swatch(doc.item(ItemId{id})->fill.swatch);
    const auto* g = s ? s->value.get_if<SwatchValue::Gradient>() : nullptr;
    return g ? &g->gradient : nullptr;
  };
  ASSERT_TRUE(gradient());
  ASSERT_EQ(gradient()->stops.size(), 2u);
  const auto ramp = rig.h.find(WidgetRole::Other, "grad_ramp");
  ASSERT_TRUE(ramp);
  // A quarter of the way along the bar, at marker height, clear of the two end markers.
  rig.click_at({ramp->rect.min.x + 6.0f + 0.25f * (ramp->rect.width() - 12.0f), ramp->rect.min.y + 28.0f});
  ASSERT_EQ(gradient()->stops.size(), 3u);
  // In the document the stops are in order, so the added one is found between the ends, at the
  // index the panel has selected.
  EXPECT_NEAR(gradient()->stops[1].offset, 0.25f, 0.01f);
  EXPECT_EQ(rig.h.ctx().memory().get_temp<std::size_t>(sw::gradient_selection_key()), std::size_t{1});
}

}  // namespace gradient_panel_test
}  // namespace qv::ui
