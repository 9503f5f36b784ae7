// The numeric field (formatting, parsing, scripted frames of the headless harness, hostile input) and
// the themed widgets (chip colours and painting, the icon toggle, checkbox, segmented control and the
// button pair), drawn through the recording painter, and the scrollbars a held press drives.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/panels/panels.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/recorded_ops.hpp"

namespace qv::ui {
namespace widgets_test {

// ---- Formatting and parsing ----

TEST(NumKind, FormatsLengthsAndNumbers) {
  struct Case {
    NumKind kind;
    double value;
    std::string_view want;
  };
  const Case cases[] = {
      {NumKind::number(" pt", 2), 12.5, "12.5 pt"},
      {NumKind::number(" pt", 2), 3.0, "3 pt"},
      {NumKind::number(" pt", 2), -0.001, "0 pt"},
      {NumKind::number("%", 0), 49.6, "50%"},
      {NumKind::number("%", 0), -0.4, "0%"},
      {NumKind::number("", 3), -0.0004, "0"},
      {NumKind::number("", 2), 0.125, "0.12"},  // an exact tie goes to the even digit
      {NumKind::number("", 2), 0.375, "0.38"},
      {NumKind::number("\u00b0", 1), -45.25, "-45.2\u00b0"},
      {NumKind::number("", 70000), 1.5, "1.5"},  // past 65535 decimals: 65535
      {NumKind::length(Unit::points), 3.0 * 72.0 / 25.4, "8.504 pt"},
      {NumKind::length(Unit::millimeters), 72.0, "25.4 mm"},
      {NumKind::length(Unit::picas), 42.0, "3p6"},
      {NumKind::length(Unit::picas), -150.0, "-12p6"},
      {NumKind::length(Unit::ciceros), 2 * units::kPointsPerCicero + 3 * units::kPointsPerDidot, "2c3"},
      {NumKind::length(Unit::inches), 4.5, "0.062 in"},  // 0.0625: the tie goes to the even digit
      // A value that is not finite shows as an empty field.
      {NumKind::length(Unit::points), std::nan(""), ""},
      {NumKind::number(" pt", 2), INFINITY, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind.format(c.value), c.want) << c.value;
  // Against printf's %.2f, which rounds exact ties to even too.
  for (const double v : {0.125, 0.375, 2.675, 1.005, 0.5, 1e15 + 0.5}) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string want = buf;
    while (want.back() == '0') want.pop_back();
    if (want.back() == '.') want.pop_back();
    EXPECT_EQ(NumKind::number("", 2).format(v), want) << v;
  }
  // 65,535 decimals write the whole binary expansion, then drop the zeros.
  EXPECT_EQ(NumKind::number("", 65535).format(0.1), "0.1000000000000000055511151231257827021181583404541015625");
}

TEST(NumKind, ParsesTypedText) {
  const NumKind pt = NumKind::length(Unit::points);
  const NumKind num = NumKind::number("%", 0);
  struct Case {
    const NumKind* kind;
    std::string_view text;
    std::optional<double> want;
  };
  const std::string digits400 = "1" + std::string(400, '0');
  const Case cases[] = {
      {&pt, "3mm", 3.0 * 72.0 / 25.4},
      {&pt, "12p6", 150.0},
      {&pt, "1in+6", 78.0},
      {&pt, "2*3", 6.0},
      {&pt, "+5", 5.0},
      {&pt, "12 pt", 12.0},
      {&pt, "50%", std::nullopt},  // a percentage needs a reference, and a field gives none
      {&pt, "", std::nullopt},
      {&pt, "   ", std::nullopt},
      {&pt, "1,5", std::nullopt},
      {&pt, "1e999", std::nullopt},
      {&pt, "10/0", std::nullopt},
      {&pt, "abc", std::nullopt},
      {&num, "50%", 50.0},
      {&num, "12 pt", 12.0},
      {&num, "10/4", 2.5},
      {&num, "12p6", 126.0},  // letters are dropped
      // A comma is no decimal separator, and dropping it would make "1,5" fifteen: nothing reads.
      {&num, "1,5", std::nullopt},
      {&num, "1e999", 1999.0},  // the letter goes like every letter
      {&num, digits400, std::nullopt},  // overflows: refused, not infinite
      {&num, "", std::nullopt},
      {&num, " \u00a0 ", std::nullopt},
      {&num, "10/0", std::nullopt},
      {&num, "(12)", std::nullopt},
      {&num, "\xff\xfe" "7", 7.0},
  };
  for (const Case& c : cases) {
    const std::optional<double> got = c.kind->parse(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-9) << c.text;
    }
  }
  EXPECT_EQ(NumKind::length(Unit::inches).default_step(), 4.5);
  EXPECT_NEAR(NumKind::length(Unit::q).default_step(), 72.0 / 25.4, 1e-12);
  EXPECT_EQ(NumKind::length(Unit::ciceros).default_step(), 1.0);
  EXPECT_EQ(num.default_step(), 1.0);
}

// ---- The field over scripted frames ----

// One field in the root window at (10, 10), its change applied as a caller would (unless told not
// to), and a second field below it (at `other_y`) for focus to go to.
struct FieldRig {
  testing::Harness h;
  NumField field;
  NumField other;
  bool apply = true;
  float other_y = 60.0f;
  NumChange last, last_other;
  std::vector<NumChange> changes;
  std::function<void(Context&)> after;

  FieldRig() {
    field.id = "size";
    field.kind = NumKind::length(Unit::points);
    field.width = 64.0f;
    other.id = "other";
    other.kind = NumKind::number("", 2);
  }
  void frame(double dt = 1.0 / 60.0) {
    h.frame(
        [&](Context& c, Rect) {
          ImGui::SetCursorScreenPos(ImVec2(10, 10));
          last = field.show_or_clear(c);
          if (after) after(c);
          ImGui::SetCursorScreenPos(ImVec2(10, other_y));
          last_other = other.show_or_clear(c);
        },
        dt);
    if (last) {
      changes.push_back(last);
      if (apply) field.value = *last;
    }
    if (last_other && apply) other.value = *last_other;
  }
  Rect rect(std::string_view id = "size") {
    const auto w = h.find(WidgetRole::TextField, id);
    EXPECT_TRUE(w.has_value()) << id;
    return w ? w->rect : Rect{};
  }
  void click(Pos2 at, Modifiers m = {}) {
    h.move_to(at);
    frame();
    h.press(at, PointerButton::Primary, m);
    frame();
    h.release(at, PointerButton::Primary, m);
    frame();
  }
  // The text area's centre (right of the spin buttons, left of the presets button).
  Pos2 text_at(std::string_view id = "size") {
    const Rect r = rect(id);
    return {r.min.x + 30.0f, r.center().y};
  }
  void focus() {
    frame();
    click(text_at());
  }
  void key(Key k, Modifiers m = {}) {
    h.key(k, m);
    frame();
  }
  // The active text field's text, as the toolkit holds it.
  std::string editing_text() {
    ImGuiContext& g = *h.ctx().impl().imgui;
    return g.InputTextState.ID != 0 && g.ActiveId == g.InputTextState.ID ? std::string(g.InputTextState.TextA.Data) : "";
  }
  bool focused() { return h.ctx().impl().imgui->ActiveId != 0; }
};

std::optional<double> set_to(const NumChange& c) { return c && *c ? **c : std::optional<double>(); }

TEST(NumField, SpinButtonsStepFromEmptyWithinTheRange) {
  FieldRig rig;
  rig.apply = false;
  rig.field.spin = true;
  rig.field.min = 0;
  rig.field.max = 100;
  rig.field.step = 1.0;
  rig.frame();
  const Rect r = rig.rect();
  const Pos2 up{r.min.x + 9.0f, r.min.y + 5.0f}, down{r.min.x + 9.0f, r.max.y - 5.0f};
  Modifiers shift;
  shift.shift = true;
  rig.click(up);
  rig.click(up, shift);
  rig.click(down);
  ASSERT_EQ(rig.changes.size(), 3u);
  EXPECT_EQ(set_to(rig.changes[0]), 1.0);
  EXPECT_EQ(set_to(rig.changes[1]), 10.0);
  EXPECT_EQ(set_to(rig.changes[2]), 0.0);
  // A value that is not a number counts as none: the spin starts from 0, never from NaN.
  rig.field.value = std::nan("");
  rig.click(up);
  EXPECT_EQ(set_to(rig.changes.back()), 1.0);
  // A disabled field's spin buttons do nothing.
  rig.field.enabled = false;
  const std::size_t before = rig.changes.size();
  rig.click(up);
  EXPECT_EQ(rig.changes.size(), before);
}

TEST(NumField, TypingCommitsWhenFocusLeaves) {
  struct Case {
    std::string name;
    std::optional<double> value;
    double max = DBL_MAX;
    bool parenthesized = false;
    std::function<void(FieldRig&)> edit;
    NumChange want;
    std::string shown;  // the text when the field took the focus
  };
  const auto type = [](std::string text, Key end) {
    return [text, end](FieldRig& rig) {
      if (!text.empty()) {
        rig.h.type(text);
        rig.frame();
      }
      rig.key(end);
    };
  };
  const Case cases[] = {
      {"unchanged parentheses", 12.0, DBL_MAX, true, type("", Key::Enter), std::nullopt, "(12 pt)"},
      {"emptied then Enter", 5.0, DBL_MAX, false, type("", Key::Backspace), std::nullopt, "5 pt"},
      {"150 over a max of 100", 50.0, 100.0, false, type("150", Key::Enter), NumChange(std::optional<double>(100.0)), "50 pt"},
      {"3mm", std::nullopt, DBL_MAX, false, type("3mm", Key::Enter), NumChange(std::optional<double>(3 * 72 / 25.4)), ""},
      {"text that does not read", 7.0, DBL_MAX, false, type("seven", Key::Enter), std::nullopt, "7 pt"},
      {"a difference below 1e-9", 7.0, DBL_MAX, false, type("7.0000000001", Key::Enter), std::nullopt, "7 pt"},
      {"emptying an empty field", std::nullopt, DBL_MAX, false, type("", Key::Enter), std::nullopt, ""},
      // The shown text is rounded: leaving it as it was keeps the value it stands for.
      {"3 mm left as shown", 3 * 72 / 25.4, DBL_MAX, false, type("", Key::Enter), std::nullopt, "8.504 pt"},
      {"3 mm typed over as shown", 3 * 72 / 25.4, DBL_MAX, false, type("8.504 pt", Key::Enter), std::nullopt, "8.504 pt"},
      {"3 mm typed over", 3 * 72 / 25.4, DBL_MAX, false, type("8.504", Key::Enter), NumChange(std::optional<double>(8.504)),
       "8.504 pt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldRig rig;
    rig.field.value = c.value;
    rig.field.max = c.max;
    rig.field.parenthesized = c.parenthesized;
    rig.focus();
    ASSERT_TRUE(rig.focused());
    EXPECT_EQ(rig.editing_text(), c.shown);
    c.edit(rig);
    if (c.name == "emptied then Enter") {
      EXPECT_TRUE(rig.changes.empty());  // nothing until the focus goes
      rig.key(Key::Enter);
      ASSERT_EQ(rig.changes.size(), 1u);
      EXPECT_EQ(rig.changes[0], NumChange(std::optional<double>()));
      continue;
    }
    rig.frame();
    EXPECT_FALSE(rig.focused());
    if (c.want) {
      ASSERT_EQ(rig.changes.size(), 1u);
      EXPECT_NEAR(**rig.changes[0], **c.want, 1e-9);
    } else {
      EXPECT_TRUE(rig.changes.empty());
    }
  }
}

TEST(NumField, FocusGoingToAnotherFieldCommitsThere) {
  FieldRig rig;
  rig.focus();
  rig.h.type("1in+6");
  rig.frame();
  rig.click(rig.text_at("other"));
  ASSERT_EQ(rig.changes.size(), 1u);
  EXPECT_EQ(set_to(rig.changes[0]), 78.0);
  // The same with Tab, which the toolkit hands to the next field a frame later.
  rig.changes.clear();
  rig.focus();
  rig.h.type("12p");
  rig.frame();
  rig.key(Key::Tab);
  rig.frame();
  rig.frame();
  ASSERT_EQ(rig.changes.size(), 1u);
  EXPECT_EQ(set_to(rig.changes[0]), 144.0);
}

// A field out of view (below a dialog's page, in a list scrolled away) still takes the keyboard
// that Tab moves to it, as the toolkit's own items do, and what is typed there is read.
TEST(NumField, TabReachesAFieldOutOfView) {
  FieldRig rig;
  rig.other_y = 2000.0f;  // below the 900-point window
  rig.focus();
  rig.key(Key::Tab);
  rig.frame();
  rig.h.type("5");
  rig.frame();
  EXPECT_EQ(rig.editing_text(), "5");
  rig.key(Key::Enter);
  rig.frame();
  EXPECT_EQ(rig.other.value, std::optional<double>(5.0));
}

TEST(NumField, ArrowKeysStepTheTypedTextAndAreTakenOutOfTheFrame) {
  FieldRig rig;
  rig.field.kind = NumKind::number("", 2);
  rig.field.value = 10.0;
  rig.field.step = 1.0;
  std::vector<bool> up_left;
  rig.after = [&](Context& c) {
    bool seen = false;
    for (const Event& e : c.input().events()) {
      if (const auto* k = std::get_if<event::Key>(&e); k && k->key == Key::ArrowUp && k->pressed) seen = true;
    }
    up_left.push_back(seen);
  };
  rig.focus();
  rig.h.type("abc");
  rig.frame();
  up_left.clear();
  rig.key(Key::ArrowUp);
  ASSERT_EQ(rig.changes.size(), 1u);
  EXPECT_EQ(set_to(rig.changes[0]), 11.0);  // "abc" does not read: the value is the base
  EXPECT_EQ(rig.editing_text(), "11");
  EXPECT_FALSE(up_left.front());  // nothing after the field sees the press
  EXPECT_TRUE(rig.focused());
  Modifiers shift;
  shift.shift = true;
  rig.key(Key::ArrowDown, shift);
  EXPECT_EQ(set_to(rig.changes.back()), 1.0);
  EXPECT_EQ(rig.editing_text(), "1");
  // With Ctrl (or Command) the press is left alone, for whoever wants it.
  Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  up_left.clear();
  const std::size_t before = rig.changes.size();
  rig.key(Key::ArrowUp, ctrl);
  EXPECT_EQ(rig.changes.size(), before);
  EXPECT_TRUE(up_left.front());
  EXPECT_EQ(rig.editing_text(), "1");
}

TEST(NumField, StepsStayWithinTheLargestBounds) {
  FieldRig rig;
  rig.field.kind = NumKind::number("", 0);
  rig.field.value = DBL_MAX;
  rig.field.step = 1e308;
  Modifiers shift;
  shift.shift = true;
  rig.focus();
  rig.key(Key::ArrowUp, shift);
  ASSERT_FALSE(rig.changes.empty());
  EXPECT_EQ(set_to(rig.changes.back()), DBL_MAX);
  rig.key(Key::Escape);
  rig.frame();
  rig.field.value = -DBL_MAX;
  rig.focus();
  rig.key(Key::ArrowDown, shift);
  EXPECT_EQ(set_to(rig.changes.back()), -DBL_MAX);
  EXPECT_TRUE(std::isfinite(*set_to(rig.changes.back())));
}

TEST(NumField, PresetsAreOfferedSelectedAndReportedUnclamped) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    FieldRig rig;
    const double presets[] = {6.0, 12.0 + 5e-10, 24.0};
    rig.field.presets = presets;
    rig.field.value = 12.0;
    rig.field.min = 0;
    rig.field.max = 10;
    rig.field.enabled = enabled;
    rig.frame();
    const Rect r = rig.rect();
    rig.click({r.max.x - 9.0f, r.center().y});
    rig.frame();  // the popup fits itself to its rows in the frame after it opened
    const auto near = rig.h.find(WidgetRole::MenuItem, "12 pt");
    const auto six = rig.h.find(WidgetRole::MenuItem, "6 pt");
    ASSERT_TRUE(near && six);
    EXPECT_TRUE(near->state.selected);
    EXPECT_FALSE(six->state.selected);
    const auto big = rig.h.find(WidgetRole::MenuItem, "24 pt");
    ASSERT_TRUE(big.has_value());
    rig.click(big->rect.center());
    ASSERT_EQ(rig.changes.size(), 1u);
    EXPECT_EQ(set_to(rig.changes[0]), 24.0);
    rig.frame();
    EXPECT_FALSE(rig.h.find(WidgetRole::MenuItem, "24 pt").has_value());
    // A second click on the button closes the popup it opened.
    rig.click({r.max.x - 9.0f, r.center().y});
    EXPECT_TRUE(rig.h.find(WidgetRole::MenuItem, "6 pt").has_value());
    rig.click({r.max.x - 9.0f, r.center().y});
    rig.frame();
    EXPECT_FALSE(rig.h.find(WidgetRole::MenuItem, "6 pt").has_value());
  }
}

TEST(NumField, HostileTextIsReadSafely) {
  FieldRig rig;
  rig.field.value = 3.0;
  // 100 KB pasted into the field, then invalid UTF-8: neither reads, the value stays.
  for (const std::string& paste : {std::string(100 * 1024, '9') + "x", std::string("\xff\xfe\xc0\x80 4")}) {
    rig.h.clipboard = paste;
    rig.focus();
    Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    rig.key(Key::V, ctrl);
    rig.frame();
    rig.key(Key::Enter);
    rig.frame();
  }
  EXPECT_TRUE(rig.changes.empty());
  EXPECT_EQ(rig.field.value, 3.0);
  // 65,535 decimals shown, edited and stepped.
  rig.field.kind = NumKind::number("", 65535);
  rig.field.value = 0.1;
  rig.focus();
  EXPECT_EQ(rig.editing_text(), "0.1000000000000000055511151231257827021181583404541015625");
  rig.key(Key::ArrowUp);
  EXPECT_NEAR(*set_to(rig.changes.back()), 1.1, 1e-12);
}

// ---- Chips ----

Swatch solid(std::string name, Color c) { return Swatch{std::move(name), SwatchValue::Color{c}}; }

TEST(Chips, SwatchColorsOfEachKind) {
  Gradient one_stop;
  one_stop.stops.push_back(GradientStop{0.0f, Color::rgb(0.2f, 0.4f, 0.6f)});
  Gradient two;
  two.stops.push_back(GradientStop{0.0f, Color::rgb(1, 0, 0)});
  two.stops.push_back(GradientStop{1.0f, Color::rgb(0, 0, 1)});
  const std::vector<Swatch> swatches{
      Swatch{"[None]", SwatchValue::None{}},
      solid("Half", Color::rgb(0.5f, 0.5f, 0.5f)),
      solid("Over", Color::rgb(1.5f, -0.5f, 0.5019608f)),
      Swatch{"One stop", SwatchValue::Gradient{one_stop}},
      Swatch{"Red to blue", SwatchValue::Gradient{two}},
      Swatch{"Tint of red to blue", SwatchValue::Tint{"Red to blue", 0.5f}},
      Swatch{"Empty", SwatchValue::Gradient{Gradient{}}},
  };
  const auto rgb = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Color32::from_rgb(r, g, b); };
  struct Case {
    std::string_view name;
    float tint;
    ChipColors want;
  };
  const Case cases[] = {
      {"Half", 1.0f, {rgb(128, 128, 128), std::nullopt}},  // 127.5 rounds away from zero
      {"Over", 1.0f, {rgb(255, 0, 128), std::nullopt}},
      {"Half", 0.5f, {rgb(191, 191, 191), std::nullopt}},
      {"One stop", 0.3f, {std::nullopt, std::pair{rgb(51, 102, 153), rgb(51, 102, 153)}}},
      {"Red to blue", 0.5f, {std::nullopt, std::pair{rgb(255, 0, 0), rgb(0, 0, 255)}}},
      // A tint of a gradient resolves as a colour: its first stop, tinted.
      {"Tint of red to blue", 1.0f, {rgb(255, 128, 128), std::nullopt}},
      {"Empty", 1.0f, {}},
      {"[None]", 1.0f, {}},
      {"No such swatch", 1.0f, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(widgets::swatch_colors(swatches, c.name, c.tint), c.want) << c.name;
}

TEST(Chips, PaintedStripsMarkerAndStrokeRing) {
  RecordingPainter p;
  const Rect r{{0, 0}, {24, 24}};
  const Color32 a = Color32::from_rgb(10, 200, 30), b = Color32::from_rgb(250, 0, 100);
  widgets::paint_chip(p, r, ChipColors{std::nullopt, std::pair{a, b}});
  ASSERT_EQ(p.ops().size(), 12u);
  const auto strip = [&](std::size_t i) { return std::get<RecordingPainter::RectOp>(p.ops()[i]); };
  EXPECT_EQ(strip(0).fill, a);  // the ends are the gradient's colours exactly
  EXPECT_EQ(strip(11).fill, b);
  EXPECT_EQ(strip(1).fill, Color32::from_rgb(31, 181, 36));  // 10 + 240/11, truncated
  EXPECT_FLOAT_EQ(strip(11).rect.min.x, 22.0f);
  EXPECT_FLOAT_EQ(strip(11).rect.width(), 2.5f);  // a twelfth and half a point of overlap

  p.clear();
  widgets::paint_chip(p, r, ChipColors{});
  ASSERT_EQ(p.ops().size(), 2u);
  EXPECT_EQ(std::get<RecordingPainter::RectOp>(p.ops()[0]).fill, Color32::white());
  const auto diagonal = std::get<RecordingPainter::Line>(p.ops()[1]);
  EXPECT_EQ(diagonal.a, (Pos2{0, 24}));
  EXPECT_EQ(diagonal.b, (Pos2{24, 0}));
  EXPECT_EQ(diagonal.stroke, (Stroke{1.5f, Color32::from_rgb(0xe6, 0x1e, 0x1e)}));

  // An empty stroke chip: the none marker and the inner square outlined in #282828.
  p.clear();
  widgets::paint_stroke_chip(p, Rect{{0, 0}, {20, 20}}, std::nullopt, Color32::black());
  ASSERT_EQ(p.ops().size(), 3u);
  const auto inner = std::get<RecordingPainter::RectOp>(p.ops()[2]);
  EXPECT_EQ(inner.rect, (Rect{{6, 6}, {14, 14}}));
  EXPECT_EQ(inner.fill, Color32::transparent());
  EXPECT_EQ(inner.stroke, (Stroke{1.0f, Color32::from_rgb(0x28, 0x28, 0x28)}));
  p.clear();
  widgets::paint_stroke_chip(p, Rect{{0, 0}, {20, 20}}, a, Color32::black());
  ASSERT_EQ(p.ops().size(), 2u);
  EXPECT_EQ(std::get<RecordingPainter::RectOp>(p.ops()[1]).fill, Color32::black());
}

// ---- Widgets in frames, drawn through the recording painter ----

struct WidgetRig {
  testing::Harness h;
  RecordingPainter rec;
  WidgetRig() { h.ctx().impl().widget_recorder = &rec; }
  void frame(const std::function<void(Context&)>& draw) {
    rec.clear();
    h.frame([&](Context& c, Rect) {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      draw(c);
    });
  }
  void click(Pos2 at, const std::function<void(Context&)>& draw) {
    h.move_to(at);
    frame(draw);
    h.press(at);
    frame(draw);
    h.release(at);
    frame(draw);
  }
};

TEST(Widgets, IconToggleSizesItsIconByTheHeight) {
  WidgetRig rig;
  const Color32 icon = Tokens::for_brightness(Brightness::Dark).icon;
  for (const auto& [height, side] : {std::pair{22.0f, 17.0f}, std::pair{14.0f, 10.0f}}) {
    rig.frame([&](Context& c) { widgets::icon_toggle_sized(c, "link", false, "Link", 30.0f, height); });
    const Rect square = Rect::from_center_size(Rect::from_min_size({10, 10}, {30.0f, height}).center(), {side, side});
    EXPECT_TRUE(testing::contains_run(rig.rec.ops(), testing::icon_ops("link", square, icon))) << height;
  }
  // Selected: the pressed fill framed in the selected border, the icon in the strong colour.
  rig.frame([&](Context& c) { widgets::icon_toggle_sized(c, "link", true, "Link", 22.0f, 22.0f); });
  const auto back = std::get<RecordingPainter::RectOp>(rig.rec.ops().front());
  EXPECT_EQ(back.fill, Color32::from_rgb(0x1b, 0x1b, 0x1b));
  EXPECT_EQ(back.stroke.color, Color32::from_rgb(0x3a, 0x3a, 0x3a));
  const auto w = rig.h.find(WidgetRole::Button, "Link");
  ASSERT_TRUE(w.has_value());
  EXPECT_TRUE(w->state.selected);
}

TEST(Widgets, CheckboxFlipsAndReportsInTheSameFrameButNotWhereDisabled) {
  WidgetRig rig;
  bool checked = false;
  std::vector<Response> seen;
  bool disabled = false;
  const auto draw = [&](Context& c) {
    widgets::DisabledScope scope(c, disabled);
    seen.push_back(widgets::checkbox(c, checked, "Hyphenate"));
  };
  rig.frame(draw);
  const auto box = rig.h.find(WidgetRole::Checkbox, "Hyphenate");
  ASSERT_TRUE(box.has_value());
  EXPECT_FLOAT_EQ(box->rect.height(), 21.0f);
  seen.clear();
  rig.click(box->rect.center(), draw);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(seen[2].changed && seen[2].clicked);  // the release frame both flips and reports
  EXPECT_FALSE(seen[1].changed);
  // The check mark: two 1.5-point strokes in the panel colour on the icon-coloured box.
  const Tokens t = Tokens::for_brightness(Brightness::Dark);
  const auto fill = std::get<RecordingPainter::RectOp>(rig.rec.ops()[0]);
  EXPECT_EQ(fill.fill, t.icon);
  const auto tick = std::get<RecordingPainter::Polyline>(rig.rec.ops()[1]);
  EXPECT_EQ(tick.stroke, (Stroke{1.5f, t.panel}));
  ASSERT_EQ(tick.points.size(), 3u);
  EXPECT_EQ(tick.points[1], (fill.rect.min + Vec2{5.0f, 8.5f}));
  // In a disabled area: greyed and inert.
  disabled = true;
  rig.click(box->rect.center(), draw);
  EXPECT_TRUE(checked);
  EXPECT_EQ(std::get<RecordingPainter::RectOp>(rig.rec.ops()[0]).fill, t.text_faint);
  EXPECT_FALSE(rig.h.find(WidgetRole::Checkbox, "Hyphenate")->state.enabled);
}

TEST(Widgets, SegmentedWithoutLabelsDrawsItsFrameOnly) {
  WidgetRig rig;
  std::optional<std::size_t> got = 7;
  rig.frame([&](Context& c) { got = widgets::segmented(c, {}, 0, 90.0f); });
  EXPECT_FALSE(got.has_value());
  ASSERT_EQ(rig.rec.ops().size(), 1u);
  const auto f = std::get<RecordingPainter::RectOp>(rig.rec.ops()[0]);
  EXPECT_EQ(f.rect, (Rect{{10, 10}, {100, 30}}));
  EXPECT_EQ(f.fill, Color32::transparent());
  // With labels: the selected one in the accent colour, a click reports its index.
  const std::string_view labels[] = {"Left", "Right"};
  const auto draw = [&](Context& c) {
    if (auto i = widgets::segmented(c, labels, 0, 90.0f)) got = i;
  };
  rig.frame(draw);
  const auto right = rig.h.find(WidgetRole::Button, "Right");
  ASSERT_TRUE(right.has_value());
  EXPECT_FLOAT_EQ(right->rect.min.x, 55.0f);
  EXPECT_TRUE(rig.h.find(WidgetRole::Button, "Left")->state.selected);
  rig.click(right->rect.center(), draw);
  EXPECT_EQ(got, 1u);
}

TEST(Widgets, ButtonPairKeepsItsButtonsAtLeast25Wide) {
  WidgetRig rig;
  // The cursor at the window's right edge: no width is left.
  rig.h.frame([&](Context& c, Rect root) {
    ImGui::SetCursorScreenPos(ImVec2(root.max.x, 10));
    widgets::button_pair(c, "OK", "Cancel");
  });
  const auto ok = rig.h.find(WidgetRole::Button, "OK"), cancel = rig.h.find(WidgetRole::Button, "Cancel");
  ASSERT_TRUE(ok && cancel);
  EXPECT_FLOAT_EQ(ok->rect.width(), 25.0f);
  EXPECT_FLOAT_EQ(cancel->rect.width(), 25.0f);
  EXPECT_FLOAT_EQ(cancel->rect.min.x - ok->rect.max.x, 10.0f);
  EXPECT_FLOAT_EQ(ok->rect.height(), 20.0f);
}

// Under mirrored rows a titled row reads from the right: the title at the right edge, the content to
// its left with its check box at its right end and its label before it; the pointer finds every item
// where it is drawn, and without the scope nothing moves.
TEST(Widgets, MirroredRowsPlaceItemsFromTheRightWhereThePointerFindsThem) {
  WidgetRig rig;
  bool checked = false;
  bool mirrored = true;
  const auto draw = [&](Context& c) {
    const rtl::MirroredRows scope(mirrored);
    widgets::section_row(c, "Columns", [&] { widgets::checkbox(c, checked, "Hyphenate"); });
  };
  rig.frame(draw);
  const auto title = rig.h.find(WidgetRole::Label, "Columns");
  const auto box = rig.h.find(WidgetRole::Checkbox, "Hyphenate");
  ASSERT_TRUE(title && box);
  const float right = ImGui::GetMainViewport()->WorkPos.x + ImGui::GetMainViewport()->WorkSize.x;
  EXPECT_FLOAT_EQ(box->rect.max.x, title->rect.min.x);  // side by side, as laid out
  EXPECT_LE(title->rect.max.x, right);
  // The box at the item's right end.
  bool box_seen = false;
  for (const auto& op : rig.rec.ops()) {
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op); r != nullptr && r->rect.width() == 12.0f) {
      EXPECT_FLOAT_EQ(r->rect.max.x, box->rect.max.x - 0.5f);
      box_seen = true;
    }
  }
  EXPECT_TRUE(box_seen);
  rig.click(box->rect.center(), draw);
  EXPECT_TRUE(checked);
  // Without the scope: the title first, from the left.
  mirrored = false;
  rig.frame(draw);
  const auto plain_title = rig.h.find(WidgetRole::Label, "Columns");
  const auto plain_box = rig.h.find(WidgetRole::Checkbox, "Hyphenate");
  ASSERT_TRUE(plain_title && plain_box);
  EXPECT_FLOAT_EQ(plain_title->rect.max.x, plain_box->rect.min.x);
  EXPECT_LT(plain_box->rect.max.x, title->rect.min.x);
  EXPECT_FALSE(rtl::rows_mirrored());
}

// Under mirrored rows a label, an icon button and a panel's button stand where their places reflect to
// in the window's content, as far from its right edge as they were laid out from its left, and a
// click finds the buttons there.
TEST(Widgets, MirroredRowsReflectLabelsAndButtons) {
  struct Case {
    const char* what;
    std::function<Response(Context&)> draw;
  };
  const Case cases[] = {
      {"a label", [](Context& c) { return rtl::label(c, std::string("Size")); }},
      {"an icon button", [](Context& c) { return icons::button(c, "plus", false, "New Swatch", 20.0f); }},
      {"a panel's button", [](Context& c) {
         Response r;
         r.clicked = panels::button(c, "Choose Image", "poster", true);
         r.rect = {{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y}, {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}};
         return r;
       }},
  };
  for (const Case& k : cases) {
    WidgetRig rig;
    bool mirrored = false;
    Rect content;
    Response got;
    bool clicked = false;
    const auto draw = [&](Context& c) {
      const rtl::MirroredRows scope(mirrored);
      const ImRect r = ImGui::GetCurrentWindow()->ContentRegionRect;
      content = Rect{{r.Min.x, r.Min.y}, {r.Max.x, r.Max.y}};
      ImGui::Dummy(ImVec2(30.0f, 1.0f));
      ImGui::SameLine(0.0f, 0.0f);
      got = k.draw(c);
      clicked = clicked || got.clicked;
    };
    rig.frame(draw);
    const Rect plain = got.rect;
    mirrored = true;
    rig.frame(draw);
    EXPECT_NEAR(got.rect.width(), plain.width(), 0.01) << k.what;
    EXPECT_NEAR(content.max.x - got.rect.max.x, plain.min.x - content.min.x, 0.01) << k.what;
    EXPECT_FLOAT_EQ(got.rect.min.y, plain.min.y) << k.what;
    if (std::string_view(k.what) != "a label") {
      rig.click(got.rect.center(), draw);
      EXPECT_TRUE(clicked) << k.what;
    }
  }
}

// Labels that cannot grow with their text (a long translation) are cut with an ellipsis inside their
// widget rather than painted over what stands beside it.
TEST(Widgets, LongLabelsAreCutInsideTheirWidgets) {
  WidgetRig rig;
  const std::string long_label = "Rahmeneinpassungsoptionen und Textumfluss bearbeiten";
  rig.frame([&](Context& c) {
    widgets::section_row(c, long_label, [] {});
    widgets::outline_button(c, long_label, 80.0f);
  });
  std::vector<float> widths;
  for (const auto& op : rig.rec.ops()) {
    if (const auto* t = std::get_if<RecordingPainter::Text>(&op); t != nullptr && t->galley && !t->galley->rows.empty()) {
      widths.push_back(t->galley->size().x);
    }
  }
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_LE(widths[0], 96.0f);  // the row's title within its 100 points
  EXPECT_LE(widths[1], 72.0f);  // the button's label within the button
  EXPECT_GT(widths[0], 40.0f);  // cut, not dropped
}

// A check box's caption is laid out through the right-to-left layer, whatever it holds and however
// the row is mirrored: its glyphs are painted in display order, Arabic letters joined, beside the box
// on the caption's own side.
TEST(Widgets, CheckboxCaptionsAreShapedRightToLeft) {
  struct Case {
    const char* what;
    std::string caption;
    bool mirrored;
  };
  const Case cases[] = {
      {"Arabic", "\u0645\u0644\u0641 \u0644\u0627", false},
      {"Arabic in a mirrored row", "\u0645\u0644\u0641 \u0644\u0627", true},
      {"Arabic after a Latin word", "PDF \u0645\u0644\u0641", false},
      {"Hebrew", "\u05d0\u05d1\u05d2", false},
      {"Latin", "Hyphenate", false},
  };
  for (const Case& c : cases) {
    WidgetRig rig;
    bool checked = true;
    rig.frame([&](Context& ctx) {
      rtl::MirroredRows mirror(c.mirrored);
      widgets::checkbox(ctx, checked, c.caption);
    });
    const auto box = rig.h.find(WidgetRole::Checkbox, c.caption);
    ASSERT_TRUE(box) << c.what;
    std::vector<const RecordingPainter::Text*> texts;
    for (const auto& op : rig.rec.ops()) {
      if (const auto* t = std::get_if<RecordingPainter::Text>(&op)) texts.push_back(t);
    }
    ASSERT_EQ(texts.size(), 1u) << c.what;
    std::string painted;
    for (const Row& r : texts[0]->galley->rows) {
      for (const Glyph& g : r.glyphs) utf8::append(painted, g.chr);
    }
    EXPECT_EQ(painted, rtl::display_order(c.caption)) << c.what;
    // The caption beside the ticked box: right of it, or left of it in a mirrored row.
    const auto* mark = std::get_if<RecordingPainter::RectOp>(&rig.rec.ops().front());
    ASSERT_TRUE(mark) << c.what;
    EXPECT_EQ(texts[0]->pos.x < mark->rect.min.x, c.mirrored) << c.what;
  }
}

// A press held still on a scrollbar leaves the list where the press put it, however many frames pass
// before the release, and so does a drag that stops: the toolkit works a held bar's scroll out again
// from the pointer in every frame, and the whole pixel it kept could come out one less than the one
// the frame before showed, so the list crept by a pixel, or did not, with the frames a slow release
// took. Every kind of bar: the toolkit's own at a child's or a window's right and at a child's bottom,
// and the one a mirrored child has at its left.
TEST(Scrollbars, ABarHeldStillKeepsTheScrollItsPressOrItsLastMoveGave) {
  struct Case {
    const char* what;
    ImGuiAxis axis;
    bool at_left;
    std::function<void()> begin, end;
  };
  constexpr float kLong = 5000.0f;
  const ImVec2 size(200.0f, 300.0f), wide(300.0f, 200.0f);
  const auto child = [&](ImGuiWindowFlags flags) {
    ImGui::BeginChild("list", flags & ImGuiWindowFlags_HorizontalScrollbar ? wide : size, false, flags);
  };
  const Case cases[] = {
      {"a child's bar at its right", ImGuiAxis_Y, false, [&] { child(0); }, [] { ImGui::EndChild(); }},
      {"a child's bar at its bottom", ImGuiAxis_X, false, [&] { child(ImGuiWindowFlags_HorizontalScrollbar); },
       [] { ImGui::EndChild(); }},
      {"a window's bar at its right", ImGuiAxis_Y, false,
       [&] {
         ImGui::SetNextWindowPos(ImVec2(300.0f, 40.0f));
         ImGui::SetNextWindowSize(size);
         ImGui::Begin("##scrolled", nullptr,
                      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                          ImGuiWindowFlags_NoSavedSettings);
       },
       [] { ImGui::End(); }},
      {"a mirrored child's bar at its left", ImGuiAxis_Y, true,
       [&] { detail::begin_scrolling_child("list", size, false, 0, true); }, [] { ImGui::EndChild(); }},
  };
  for (const Case& c : cases) {
    testing::Harness h;
    ImGuiWindow* list = nullptr;
    float start = 0.0f;  // where the list's content starts along the bar, as this frame laid it out
    const auto frame = [&] {
      h.frame([&](Context&, Rect) {
        ImGui::SetCursorScreenPos(ImVec2(10.0f, 10.0f));
        c.begin();
        list = ImGui::GetCurrentWindow();
        start = ImGui::GetCursorScreenPos()[c.axis];
        ImGui::Dummy(c.axis == ImGuiAxis_Y ? ImVec2(150.0f, kLong) : ImVec2(kLong, 150.0f));
        c.end();
      });
    };
    frame();
    frame();
    ASSERT_TRUE(list) << c.what;
    const float bar = ImGui::GetStyle().ScrollbarSize;
    const ImRect outer = list->Rect(), inner = list->InnerRect;
    const float across = c.axis == ImGuiAxis_X ? outer.Max.y - bar * 0.5f
                         : c.at_left           ? outer.Min.x + bar * 0.5f
                                               : outer.Max.x - bar * 0.5f;
    const auto point = [&](float along) {
      return c.axis == ImGuiAxis_Y ? Pos2{across, inner.Min.y + along} : Pos2{inner.Min.x + along, across};
    };
    const float track = inner.Max[c.axis] - inner.Min[c.axis] - bar;
    int scrolled = 0;
    for (float along = 12.0f; along < track; along += 7.0f) {
      const Pos2 at = point(along);
      h.move_to(at);
      frame();
      const float before = start;
      h.press(at);
      frame();
      const float pressed = start;
      if (pressed != before) ++scrolled;
      for (int held = 1; held <= 3; ++held) {
        frame();
        EXPECT_EQ(start, pressed) << c.what << ": pressed at " << along << ", held " << held;
      }
      // Moved a little while held, then held still again.
      const Pos2 to = point(along + 3.0f);
      h.move_to(to);
      frame();
      const float moved = start;
      for (int held = 1; held <= 2; ++held) {
        frame();
        EXPECT_EQ(start, moved) << c.what << ": moved to " << along + 3.0f << ", held " << held;
      }
      h.release(to);
      frame();
      EXPECT_EQ(start, moved) << c.what << ": released at " << along + 3.0f;
      EXPECT_EQ(list->Scroll[c.axis], std::floor(list->Scroll[c.axis])) << c.what << ": whole pixels";
    }
    EXPECT_GT(scrolled, 10) << c.what << ": the presses on the track scrolled";
  }
}

}  // namespace widgets_test
}  // namespace qv::ui
