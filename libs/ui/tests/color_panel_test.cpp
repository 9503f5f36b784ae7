// The Color panel in the headless harness over commands that record their calls: the message without
// a colour target, the mode a document starts in and keeps, the channel values shown for colours of
// each model, what a bar drag, a typed number, the tint slider, the ramp and Add to Swatches send (and
// that nothing is sent while a drag goes on), which swatches have a tint row, the Color Picker a double
// click opens, and the bars, marker and chip outline through the recording painter; over the real
// engine, a typed channel that makes an unnamed colour which Add to Swatches then lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "color/cms.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/color_target.hpp"
#include "ui/panels/swatches/color_panel.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace color_panel_test {

namespace sw = panels::swatches;

const std::vector<std::string> kCommands{"type.selectionAttrs", "object.color", "object.fill", "object.stroke",
                                         "type.char", "swatch.addToSwatches"};

Swatch named_colour(std::string name, Color c, bool hidden = false) {
  Swatch s{std::move(name), SwatchValue(SwatchValue::Color{c, ColorType::Process})};
  s.hidden = hidden;
  return s;
}

// A page with one rectangle (id 1) filled with `fill` and stroked with `stroke`; besides the default
// swatches the document holds "Red" (RGB), "Teal" (CMYK) and the unnamed "R=0 G=128 B=0".
Document rect_doc(std::string fill, std::string stroke = "[Black]", Intent intent = Intent::print) {
  Document doc;
  doc.settings.intent = intent;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(named_colour("Red", Color::rgb(1, 0, 0)));
  doc.swatches.push_back(named_colour("Teal", Color::cmyk(0.8f, 0.1f, 0.4f, 0.05f)));
  doc.swatches.push_back(named_colour("R=0 G=128 B=0", Color::rgb(0, 128.0f / 255.0f, 0), true));
  Spread spread;
  spread.pages = {Page{}};
  spread.pages[0].width = 612;
  spread.pages[0].height = 792;
  layout_pages(spread.pages);
  Item rect(ItemId{1}, LayerId{1}, Shape::rectangle, shapes::rectangle({10, 10, 100, 100}));
  rect.fill.swatch = std::move(fill);
  rect.fill.tint = 0.4f;
  rect.stroke.swatch = std::move(stroke);
  spread.items.push_back(share(std::move(rect)));
  doc.spreads.push_back(share(std::move(spread)));
  return doc;
}

struct Panel : testing::PanelRig {
  explicit Panel(std::optional<Document> doc = rect_doc("Red")) : PanelRig(kCommands) {
    body = [this](Context& c) { sw::color_panel(app, c); };
    queries = {"type.selectionAttrs"};
    rec.answer("type.selectionAttrs", json::Value());
    if (doc) {
      rec.session().add_document(DocState(std::move(*doc), std::nullopt));
      rec.session().active_doc()->selection.items = {ItemId{1}};
    }
    frame();
  }
  std::optional<WidgetRecord> find(WidgetRole role, std::string_view label) { return h.find(role, label); }
  bool shown(std::string_view label) {
    const std::vector<std::string> l = labels();
    return std::find(l.begin(), l.end(), label) != l.end();
  }
  // The values the bars of the channels show, in order.
  std::vector<double> bars(std::string_view letters) {
    std::vector<double> out;
    for (const char c : letters) {
      const auto w = find(WidgetRole::Other, std::string("bar ") + c);
      out.push_back(w && w->value ? *w->value : -1.0);
    }
    return out;
  }
  // The parameters of the commands sent since the last call (queries left out).
  std::vector<testing::CommandRecorder::Call> calls() {
    std::vector<testing::CommandRecorder::Call> out;
    for (std::size_t i = from; i < rec.calls().size(); ++i) {
      if (!queries.contains(rec.calls()[i].name)) out.push_back(rec.calls()[i]);
    }
    from = rec.calls().size();
    seen = from;
    return out;
  }
  std::optional<sw::ColorMode> stored_mode() { return h.ctx().memory().get_temp<sw::ColorMode>(sw::color_mode_key()); }
  std::size_t from = 0;
};

std::string compact(const json::Value& v) { return json::to_compact(v).value_or("?"); }

TEST(ColorPanel, WithoutATargetOnlyTheMessage) {
  Panel none(std::nullopt);
  EXPECT_TRUE(none.shown("Select an object or text to color its fill or stroke."));
  Panel p;
  p.rec.session().active_doc()->selection.items.clear();
  p.frame();
  EXPECT_TRUE(p.shown("Select an object or text to color its fill or stroke."));
  EXPECT_FALSE(p.find(WidgetRole::Button, "Fill"));
  EXPECT_FALSE(none.stored_mode()) << "no mode is stored without a target";
}

TEST(ColorPanel, ModeFollowsTheIntentUntilChosen) {
  const struct {
    Intent intent;
    sw::ColorMode mode;
    const char* channels;
  } cases[] = {{Intent::print, sw::ColorMode::Cmyk, "CMYK"}, {Intent::web, sw::ColorMode::Rgb, "RGB"},
               {Intent::mobile, sw::ColorMode::Rgb, "RGB"}};
  for (const auto& c : cases) {
    Panel p(rect_doc("Red", "[Black]", c.intent));
    EXPECT_EQ(p.stored_mode(), c.mode);
    for (const char ch : std::string_view(c.channels)) {
      EXPECT_TRUE(p.find(WidgetRole::Other, std::string("bar ") + ch)) << ch;
    }
  }
  // Chosen once, the mode holds in a web document too.
  Panel p;
  ASSERT_TRUE(p.click(WidgetRole::Button, "CMYK"));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Lab"));
  EXPECT_EQ(p.stored_mode(), sw::ColorMode::Lab);
  EXPECT_TRUE(p.shown("L 54   a 81   b 70"));
  EXPECT_FALSE(p.find(WidgetRole::Other, "bar C"));
  EXPECT_TRUE(p.find(WidgetRole::Other, "color_ramp"));
  p.rec.session().add_document(DocState(rect_doc("Red", "[Black]", Intent::web), std::nullopt));
  p.rec.session().active_doc()->selection.items = {ItemId{1}};
  p.frame();
  EXPECT_EQ(p.stored_mode(), sw::ColorMode::Lab);
  EXPECT_TRUE(p.sent().empty());
}

TEST(ColorPanel, ChannelValuesOfEachModel) {
  // Inks show as they are and RGB as the active colour settings separate it (the inks the document
  // would print); RGB modes show the display colour, which for inks goes through the same settings.
  const Rgb3 teal = Color::cmyk(0.8f, 0.1f, 0.4f, 0.05f).to_rgb();
  const Rgb3 registration = Color::cmyk(1, 1, 1, 1).to_rgb();
  const auto separated = [](const Color& c) {
    const Cmyk4 k = c.to_cmyk_managed(cms::Intent::RelativeColorimetric);
    return std::vector<double>(k.begin(), k.end());
  };
  const struct {
    const char* fill;
    std::vector<double> cmyk;
    std::vector<double> rgb;
  } cases[] = {
      {"Red", separated(Color::rgb(1, 0, 0)), {1, 0, 0}},
      {"[Registration]", {1, 1, 1, 1}, {registration[0], registration[1], registration[2]}},
      {"Teal", {0.8, 0.1, 0.4, 0.05}, {teal[0], teal[1], teal[2]}},
      {"R=0 G=128 B=0", separated(Color::rgb(0, 128.0f / 255, 0)), {0, 128.0 / 255, 0}},
      {"[Paper]", {0, 0, 0, 0}, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    Panel p(rect_doc(c.fill));
    const std::vector<double> cmyk = p.bars("CMYK");
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(cmyk[i], c.cmyk[i], 1e-5) << c.fill << " CMYK " << i;
    p.h.ctx().memory().insert_temp(sw::color_mode_key(), sw::ColorMode::Rgb);
    p.frame();
    const std::vector<double> rgb = p.bars("RGB");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], c.rgb[i], 1e-5) << c.fill << " RGB " << i;
  }
}

TEST(ColorPanel, NoColourShowsTheRampAlone) {
  for (const char* fill : {"[None]", "Missing"}) {
    Panel p(rect_doc(fill));
    EXPECT_TRUE(p.shown("[None] \u2014 choose a colour on the ramp.")) << fill;
    EXPECT_TRUE(p.find(WidgetRole::Other, "color_ramp")) << fill;
    EXPECT_FALSE(p.find(WidgetRole::Other, "bar C")) << fill;
    EXPECT_FALSE(p.find(WidgetRole::Other, "color_tint")) << fill;
    EXPECT_FALSE(p.find(WidgetRole::Button, "Add to Swatches")) << fill;
  }
}

// Drags on the bar move the marker only; its end sends all four inks, unrounded.
TEST(ColorPanel, BarDragSendsOnRelease) {
  // Inks, and an RGB colour shown as the inks the colour settings separate it into: the three
  // channels left alone are sent as those inks, so the colour moves only in the ink dragged.
  const struct {
    const char* fill;
    Color color;
  } cases[] = {{"Teal", Color::cmyk(0.8f, 0.1f, 0.4f, 0.05f)}, {"R=0 G=128 B=0", Color::rgb(0, 128.0f / 255, 0)}};
  for (const auto& [fill, colour] : cases) {
    SCOPED_TRACE(fill);
    Panel p(rect_doc(fill));
    const Cmyk4 before = colour.to_cmyk_managed(cms::Intent::RelativeColorimetric);
    const auto bar = p.find(WidgetRole::Other, "bar M");
    ASSERT_TRUE(bar);
    const Rect r = bar->rect;
    const float y = r.center().y;
    p.h.move_to({r.min.x + 5.0f, y});
    p.frame();
    p.h.press({r.min.x + 5.0f, y});
    p.frame();
    p.h.move_to({r.min.x + r.width() * 0.5f, y});
    p.frame();
    // The toolkit keeps pointer positions on whole points.
    const float x = std::floor(r.min.x + r.width() * 0.75f);
    const double m = (x - r.min.x) / r.width();
    p.h.move_to({x, y});
    p.frame();
    EXPECT_TRUE(p.calls().empty()) << "nothing while the drag goes on";
    EXPECT_NEAR(p.bars("M")[0], m, 1e-6) << "the marker follows";
    p.h.release({x, y});
    p.frame();
    const auto sent = p.calls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "object.color");
    const json::Value& color = *sent[0].params.find("color");
    const auto at = [&](const char* k) { return color.find(k)->as_f64().value_or(-1); };
    EXPECT_NEAR(at("m"), m * 100.0, 1e-4);
    EXPECT_NEAR(at("m"), 75.0, 0.5);
    EXPECT_NEAR(at("c"), before[0] * 100.0, 1e-3);
    EXPECT_NEAR(at("y"), before[2] * 100.0, 1e-3);
    EXPECT_NEAR(at("k"), before[3] * 100.0, 1e-3);
    EXPECT_EQ(compact(*sent[0].params.find("target")), "\"fill\"");
    EXPECT_EQ(compact(*sent[0].params.find("text")), "false");
    if (colour.as_cmyk() != nullptr) {
      EXPECT_NE(at("c"), std::round(at("c"))) << "not rounded: 0.8f × 100";
    }
  }
}

TEST(ColorPanel, TypedChannelsAndTheFrontAttribute) {
  const struct {
    const char* what;
    bool stroke;
    const char* field;
    const char* typed;
    const char* sent;
  } cases[] = {
      {"R of the fill", false, "color_R", "128", R"(object.color {"color":[128,0,0],"target":"fill","text":false})"},
      {"G past 255", false, "color_G", "300", R"(object.color {"color":[255,255,0],"target":"fill","text":false})"},
      {"B of the stroke", true, "color_B", "64", R"(object.color {"color":[0,128,64],"target":"stroke","text":false})"},
  };
  for (const auto& c : cases) {
    Panel p(rect_doc("Red", "R=0 G=128 B=0"));
    p.h.ctx().memory().insert_temp(sw::color_mode_key(), sw::ColorMode::Rgb);
    p.app.ui_state.stroke_front = c.stroke;
    p.frame();
    (void)p.sent();
    p.type_into(c.field, c.typed);
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.sent}) << c.what;
  }
}

TEST(ColorPanel, TintRowOnlyForListedUnlockedSwatches) {
  const struct {
    const char* fill;
    bool row;
  } cases[] = {{"[Black]", false}, {"[Registration]", false}, {"R=0 G=128 B=0", false}, {"Red", true}};
  for (const auto& c : cases) {
    Panel p(rect_doc(c.fill));
    EXPECT_EQ(p.find(WidgetRole::Other, "color_tint").has_value(), c.row) << c.fill;
  }
  // The slider shows the tint of the attribute in front and applies the swatch where it is released.
  Panel p;
  const auto slider = p.find(WidgetRole::Other, "color_tint");
  ASSERT_TRUE(slider && slider->value);
  EXPECT_EQ(*slider->value, 40.0);
  const Rect r = slider->rect;
  p.h.move_to({r.min.x + 2.0f, r.center().y});
  p.frame();
  p.h.press({r.min.x + 2.0f, r.center().y});
  p.frame();
  p.h.move_to({r.min.x + r.width() * 0.5f, r.center().y});
  p.frame();
  EXPECT_TRUE(p.sent().empty());
  p.h.release({r.min.x + r.width() * 0.5f, r.center().y});
  p.frame();
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.fill {"swatch":"Red","tint":0.5})"});
  // With the stroke in front the row is the stroke's: [Black] is locked, so there is none.
  p.app.ui_state.stroke_front = true;
  p.frame();
  EXPECT_FALSE(p.find(WidgetRole::Other, "color_tint"));
}

TEST(ColorPanel, RampClicks) {
  // Where in the ramp (fractions of its size, held inside it) and the colour sent, within `slack` of
  // each channel: a click lands on a whole point, so the edges are reached to within a point.
  const struct {
    float x, y;
    std::array<int, 3> rgb;
    int slack;
  } cases[] = {
      {0.5f, 0.0f, {255, 255, 255}, 0}, {0.5f, 1.0f, {0, 0, 0}, 15},    {0.0f, 0.5f, {255, 0, 0}, 0},
      {1.0f, 0.5f, {255, 0, 0}, 10},    {0.3333f, 0.5f, {0, 255, 0}, 8}, {0.5f, 0.25f, {128, 255, 255}, 3},
  };
  for (const auto& c : cases) {
    for (const char* fill : {"Red", "[None]"}) {
      Panel p(rect_doc(fill));
      const auto ramp = p.find(WidgetRole::Other, "color_ramp");
      ASSERT_TRUE(ramp);
      const Rect r = ramp->rect;
      p.click_at({std::min(r.min.x + c.x * r.width(), r.max.x - 1.0f), std::min(r.min.y + c.y * r.height(), r.max.y - 1.0f)});
      const auto sent = p.calls();
      ASSERT_EQ(sent.size(), 1u) << fill << " " << c.x << "," << c.y;
      EXPECT_EQ(sent[0].name, "object.color");
      EXPECT_EQ(compact(*sent[0].params.find("target")), "\"fill\"");
      const json::Array* rgb = sent[0].params.find("color")->if_array();
      ASSERT_TRUE(rgb && rgb->size() == 3);
      for (std::size_t i = 0; i < 3; ++i) {
        const std::int64_t v = (*rgb)[i].as_i64().value_or(-1);
        EXPECT_LE(std::abs(v - c.rgb[i]), c.slack) << fill << " at " << c.x << "," << c.y << " channel " << i << ": " << v;
      }
    }
  }
}

TEST(ColorPanel, AddToSwatchesForAnUnnamedColour) {
  const struct {
    const char* fill;
    bool enabled;
  } cases[] = {{"R=0 G=128 B=0", true}, {"Red", false}, {"[Black]", false}};
  for (const auto& c : cases) {
    Panel p(rect_doc(c.fill));
    const auto button = p.find(WidgetRole::Button, "Add to Swatches");
    ASSERT_TRUE(button) << c.fill;
    EXPECT_EQ(button->state.enabled, c.enabled) << c.fill;
    ASSERT_TRUE(p.click(WidgetRole::Button, "Add to Swatches"));
    EXPECT_EQ(p.sent(), c.enabled ? std::vector<std::string>{R"(swatch.addToSwatches {"swatch":"R=0 G=128 B=0","target":"fill"})"}
                                  : std::vector<std::string>{})
        << c.fill;
  }
}

TEST(ColorPanel, ChipsChooseTheFrontAndOpenTheColorPicker) {
  Panel p(rect_doc("[None]", "Red"));
  EXPECT_TRUE(p.find(WidgetRole::Button, "Fill")->state.selected);
  ASSERT_TRUE(p.click(WidgetRole::Button, "Stroke"));
  EXPECT_TRUE(p.app.ui_state.stroke_front);
  EXPECT_TRUE(p.find(WidgetRole::Button, "Stroke")->state.selected);
  EXPECT_TRUE(p.find(WidgetRole::Other, "color_tint")) << "the stroke's swatch Red has a tint row";
  EXPECT_FALSE(p.app.ui_state.dialog);
  const struct {
    const char* chip;
    const char* fields;
  } cases[] = {{"Fill", R"({"hex":"#000000","target":"fill","text":false})"},
               {"Stroke", R"({"hex":"#ff0000","target":"stroke","text":false})"}};
  for (const auto& c : cases) {
    const auto chip = p.find(WidgetRole::Button, c.chip);
    ASSERT_TRUE(chip);
    p.h.move_to(chip->rect.center());
    p.frame(1.0);
    p.press_release(chip->rect.center());
    p.press_release(chip->rect.center());
    ASSERT_TRUE(p.app.ui_state.dialog) << c.chip;
    EXPECT_EQ(p.app.ui_state.dialog->id, "colorPicker");
    EXPECT_EQ(compact(json::Value(p.app.ui_state.dialog->fields)), c.fields);
    p.app.ui_state.dialog.reset();
  }
  EXPECT_TRUE(p.sent().empty()) << "chips change no document";
}

TEST(ColorPanel, Drawing) {
  Panel p(rect_doc("Red"));
  p.h.ctx().memory().insert_temp(sw::color_mode_key(), sw::ColorMode::Rgb);
  p.frame();
  RecordingPainter rec(&p.h.ctx().fonts());
  p.h.ctx().impl().widget_recorder = &rec;
  p.frame();
  p.h.ctx().impl().widget_recorder = nullptr;
  const Tokens t = Tokens::get_or_dark(p.h.ctx());
  const auto fill = p.find(WidgetRole::Button, "Fill");
  const auto bar = p.find(WidgetRole::Other, "bar R");
  ASSERT_TRUE(fill && bar);
  bool outline = false;
  std::vector<Color32> segments;
  bool marker = false;
  const Rect b = bar->rect;
  for (const auto& op : rec.ops()) {
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
      outline |= r->rect == fill->rect && r->stroke.width == 1.5f && r->stroke.color == t.link;
      if (r->rect.min.y == b.min.y + 2.0f && r->rect.max.y == b.max.y - 2.0f && r->rect.min.x >= b.min.x &&
          r->rect.max.x <= b.max.x + 0.5f) {
        segments.push_back(r->fill);
      }
    }
    if (const auto* g = std::get_if<RecordingPainter::Polygon>(&op)) {
      // Red's R is 1: the marker's tip at the bar's right end.
      marker |= g->points.size() == 3 && g->points[0] == Pos2{b.max.x, b.max.y - 3.0f} && g->fill == t.text;
    }
  }
  EXPECT_TRUE(outline) << "the chip in front is outlined in the accent colour";
  ASSERT_EQ(segments.size(), 24u);
  EXPECT_EQ(segments.front(), Color32::from_rgb(5, 0, 0)) << "0.5/24 of red, truncated";
  EXPECT_EQ(segments.back(), Color32::from_rgb(249, 0, 0));
  EXPECT_TRUE(marker);
}

// Over the real engine: typing into R gives the rectangle an unnamed colour, which Add to Swatches
// then lists.
TEST(ColorPanel, TypedColourBecomesASwatch) {
  Session session;
  testing::PanelRig rig({});
  DesignApp app{session, Services{}};
  rig.body = [&](Context& c) { sw::color_panel(app, c); };
  const auto run = [&](std::string_view name, std::string_view params) {
    auto r = session.execute(name, json::parse(params).value());
    EXPECT_TRUE(r.has_value()) << name;
    return r ? std::move(*r) : json::Value();
  };
  run("file.new", R"({"preset": "Web 1024 \u00D7 768"})");
  const std::uint64_t id = run("frame.create", R"({"rect": [36, 36, 200, 200]})").find("id")->as_u64().value_or(0);
  run("selection.set", R"({"ids": [)" + std::to_string(id) + "]}");
  run("object.fill", R"({"swatch": "C=100 M=0 Y=0 K=0"})");
  rig.frame();
  const auto field = rig.h.find(WidgetRole::TextField, "color_R");
  ASSERT_TRUE(field) << "a web document shows RGB";
  rig.type_into("color_R", "128");
  const Item* item = session.active_doc()->document->item(ItemId{id});
  ASSERT_TRUE(item);
  const std::string name = item->fill.swatch;
  const auto* made = session.active_doc()->document->swatch(name);
  ASSERT_TRUE(made) << name;
  EXPECT_TRUE(made->hidden);
  ASSERT_TRUE(rig.h.find(WidgetRole::Button, "Add to Swatches"));
  EXPECT_TRUE(rig.h.find(WidgetRole::Button, "Add to Swatches")->state.enabled);
  rig.click(WidgetRole::Button, "Add to Swatches");
  EXPECT_FALSE(session.active_doc()->document->swatch(name)->hidden);
  EXPECT_FALSE(rig.h.find(WidgetRole::Button, "Add to Swatches")->state.enabled);
}

}  // namespace color_panel_test
}  // namespace qv::ui
