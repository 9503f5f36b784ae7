/*
 * Checks how colours, gradients and swatch fills turn into the paints the rasteriser draws with.
 * Single colours go through color_of; named swatches go through fill_paint, which gives no paint
 * when there is nothing to draw, and the solid cases are also drawn through set_fill_paint and
 * read back as pixels. Plate, rich black and colour settings are not arguments but state that
 * outlives a call, so the fixture resets them around each test and a test sets them before the
 * call it checks. Expected colours are whole 255ths held as floats, which is why they can be
 * compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "color/cms.hpp"
#include "render/paint.hpp"
#include "render/thread_state.hpp"

namespace qv {
namespace {

// Every test starts and ends with no plate, no rich black and the default colour settings, whatever
// an earlier test on this thread left.
class Paint : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // ASSERT_TRUE returns from the function it stands in, so reset has to return void. If it fails,
  // it ends reset but does not by itself leave a calling function.
  static void reset() {
    thread_state::set_plate(std::nullopt);
    thread_state::set_rich_black(false);
    ASSERT_TRUE(cms::set_active(cms::ColorSettings{}).has_value());
  }
};

// The division must be the same float division that rounded colours get, n / 255.0f, or the exact
// comparisons below could differ in the last bit.
raster::Rgba bytes(int r, int g, int b, int a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

std::string str(const raster::Rgba& c) {
  return "(" + std::to_string(c.r * 255) + ", " + std::to_string(c.g * 255) + ", " + std::to_string(c.b * 255) + ", " +
         std::to_string(c.a * 255) + ")";
}

// The display RGB of a colour as color_of must give it without plate or rich black.
raster::Rgba managed(const Color& c, int alpha) {
  const Rgb3 rgb = c.to_rgb();
  // Clamping comes before rounding, so an out-of-range channel ends at 0 or 1 and not at a byte
  // outside 0 to 255. A channel of 0.5 gives 127.5, which rounds to 128 and is stored as 128 /
  // 255.
  auto q = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; };
  return {q(rgb[0]), q(rgb[1]), q(rgb[2]), alpha / 255.0f};
}

TEST_F(Paint, ColorOfWithPlatesAndRichBlack) {
  const Color black = Color::cmyk(0, 0, 0, 1);
  struct Case {
    const char* name;
    Color color;
    float alpha;
    std::optional<std::uint8_t> plate;
    bool rich_black;
    raster::Rgba want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The managed() entries are worked out here, before the loop changes the thread state. On a
  // plate the result is a gray of 1 minus the ink: magenta 0.5 on plate 1 gives 127.5, rounded to
  // 128, and the cyan 0.2 beside it plays no part. The rich black cases fix the tolerance: an ink
  // of 0.0005 still counts as none and 0.002 does not, while a black of 0.998 is too little.
  const Case cases[] = {
      {"rich black", black, 1, {}, true, bytes(0, 0, 0, 255)},
      {"black without rich black", black, 1, {}, false, managed(black, 255)},
      {"black on the black plate", black, 1, 3, false, bytes(0, 0, 0, 255)},
      {"black on the cyan plate", black, 1, 0, false, bytes(255, 255, 255, 255)},
      {"plate 9 acts as black", black, 1, 9, false, bytes(0, 0, 0, 255)},
      {"the plate wins over rich black", black, 1, 0, true, bytes(255, 255, 255, 255)},
      {"almost rich black", Color::cmyk(0.0005f, 0, 0, 1), 1, {}, true, bytes(0, 0, 0, 255)},
      {"not rich black", Color::cmyk(0.002f, 0, 0, 1), 1, {}, true, managed(Color::cmyk(0.002f, 0, 0, 1), 255)},
      {"k 0.998 is not rich black", Color::cmyk(0, 0, 0, 0.998f), 1, {}, true, managed(Color::cmyk(0, 0, 0, 0.998f), 255)},
      {"rgb is never rich black", Color::rgb(0, 0, 0), 1, {}, true, bytes(0, 0, 0, 255)},
      {"half a magenta ink", Color::cmyk(0.2f, 0.5f, 0, 0), 1, 1, false, bytes(128, 128, 128, 255)},
      {"ink above 1 is clamped", Color::cmyk(0, 0, 1.5f, 0), 1, 2, false, bytes(0, 0, 0, 255)},
      {"negative ink is clamped", Color::cmyk(0, 0, -0.5f, 0), 1, 2, false, bytes(255, 255, 255, 255)},
      {"rgb white on the black plate", Color::rgb(1, 1, 1), 1, 3, false, bytes(255, 255, 255, 255)},
      {"half alpha", Color::rgb(1, 0, 0), 0.5f, {}, false, bytes(255, 0, 0, 128)},
      {"alpha above 1", Color::rgb(1, 0, 0), 1.7f, {}, false, bytes(255, 0, 0, 255)},
      {"NaN alpha", Color::rgb(1, 0, 0), nan, {}, false, bytes(255, 0, 0, 0)},
      {"rgb outside 0..1 and NaN", Color::rgb(2, -1, nan), 1, {}, false, bytes(255, 0, 0, 255)},
      {"gray is an ink", Color::gray(0.25f), 1, {}, false, bytes(191, 191, 191, 255)},
  };
  for (const Case& c : cases) {
    // Both settings are written for each case, an empty plate included, so no case sees what the
    // one before it left.
    thread_state::set_plate(c.plate);
    thread_state::set_rich_black(c.rich_black);
    const raster::Rgba got = color_of(c.color, c.alpha);
    EXPECT_EQ(got, c.want) << c.name << ": " << str(got) << " want " << str(c.want);
  }
}

TEST_F(Paint, RgbColourOnAPlateIsSeparatedThroughTheActiveSettings) {
  const Color red = Color::rgb(1, 0, 0);
  const Cmyk4 inks = red.to_cmyk_managed(cms::Intent::RelativeColorimetric);
  for (std::uint8_t p = 0; p < 4; ++p) {
    thread_state::set_plate(p);
    // More ink means a darker plate, hence 1 minus the ink. The inks come from the managed
    // conversion with the relative colorimetric intent, so a plain arithmetic separation inside
    // color_of would not match.
    const float g = std::round((1.0f - std::clamp(inks[p], 0.0f, 1.0f)) * 255.0f) / 255.0f;
    EXPECT_EQ(color_of(red, 1), (raster::Rgba{g, g, g, 1})) << "plate " << int(p);
  }
}

// "Blend" carries the gradient under test. "Empty" can be found by name but has no stops, which
// keeps that case apart from a name that is not in the list.
std::vector<Swatch> swatches_with(Gradient g) {
  std::vector<Swatch> s = swatch::default_swatches();
  s.push_back(Swatch{.name = "Blend", .value = SwatchValue::Gradient{std::move(g)}});
  s.push_back(Swatch{.name = "Empty", .value = SwatchValue::Gradient{Gradient{}}});
  return s;
}

// The ends differ in both colour and opacity, so swapped stops or a lost alpha show up. The second
// stop's alpha of 0.5 is expected as byte 128.
Gradient two_stop(GradientKind kind) {
  Gradient g;
  g.kind = kind;
  g.stops = {GradientStop{0, Color::rgb(1, 0, 0), 1, 0.5f}, GradientStop{1, Color::rgb(0, 0, 1), 0.5f, 0.5f}};
  return g;
}

// An angle or vector left out stays unset in the fill, which is not the same as an angle of 0 or a
// line of zeros.
Fill fill_of(std::string name, std::optional<double> angle = {}, std::optional<GradientLine> vector = {}) {
  Fill f = Fill::with_swatch(std::move(name));
  f.gradient_angle = angle;
  f.gradient_vector = vector;
  return f;
}

// Ends found through sines and cosines are seldom exact, so points get a small tolerance where
// colours are compared exactly.
void expect_near(Point got, Point want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

TEST_F(Paint, LinearGradientEnds) {
  const std::vector<Swatch> sw = swatches_with(two_stop(GradientKind::Linear));
  const Rect box{0, 0, 100, 50};
  struct Case {
    const char* name;
    Fill fill;
    Point p0, p1;
  };
  // The y axis points down, so 90 degrees runs from y 50 to y 0. At 45 degrees the half length is
  // 50 · cos 45° + 25 · sin 45°, about 53.03, and its share along each axis is 53.03 · 0.7071 =
  // 37.5, measured from the centre (50, 25).
  const Case cases[] = {
      {"no angle: left to right", fill_of("Blend"), {0, 25}, {100, 25}},
      {"90 degrees: bottom to top", fill_of("Blend", 90.0), {50, 50}, {50, 0}},
      {"180 degrees: right to left", fill_of("Blend", 180.0), {100, 25}, {0, 25}},
      {"45 degrees spans the projected box", fill_of("Blend", 45.0), {50 - 37.5, 25 + 37.5}, {50 + 37.5, 25 - 37.5}},
      {"a vector wins over the angle", fill_of("Blend", 90.0, GradientLine{1, 2, 3, 4}), {1, 2}, {3, 4}},
  };
  for (const Case& c : cases) {
    const std::optional<raster::Paint> paint = fill_paint(sw, c.fill, box);
    ASSERT_TRUE(paint.has_value()) << c.name;
    // get_if gives null when the variant holds another kind of paint, so a wrong kind fails with
    // the case's name instead of throwing.
    const auto* lin = std::get_if<raster::LinearGradient>(&*paint);
    ASSERT_NE(lin, nullptr) << c.name;
    expect_near(lin->p0, c.p0, std::string(c.name) + " p0");
    expect_near(lin->p1, c.p1, std::string(c.name) + " p1");
    ASSERT_FALSE(lin->stops.empty());
    // Just the outer stops are compared, which leaves fill_paint free to put more stops between
    // them.
    EXPECT_EQ(lin->stops.front().color, bytes(255, 0, 0, 255)) << c.name;
    EXPECT_EQ(lin->stops.back().color, bytes(0, 0, 255, 128)) << c.name;
  }
}

TEST_F(Paint, RadialGradientCentreAndRadius) {
  const std::vector<Swatch> sw = swatches_with(two_stop(GradientKind::Radial));
  struct Case {
    const char* name;
    Fill fill;
    Point centre;
    double radius;
  };
  // The box is 100 by 50, so half its longer side is 50. The vector from (10, 10) to (13, 14) has
  // length √(3² + 4²) = 5. Two equal points would give a radius of zero; the expected 0.001 keeps
  // the circle from vanishing.
  const Case cases[] = {
      {"box centre, half the longer side", fill_of("Blend"), {50, 25}, 50},
      {"vector: first point, distance", fill_of("Blend", {}, GradientLine{10, 10, 13, 14}), {10, 10}, 5},
      {"vector of two equal points", fill_of("Blend", {}, GradientLine{7, 7, 7, 7}), {7, 7}, 0.001},
  };
  for (const Case& c : cases) {
    const std::optional<raster::Paint> paint = fill_paint(sw, c.fill, Rect{0, 0, 100, 50});
    ASSERT_TRUE(paint.has_value()) << c.name;
    const auto* rad = std::get_if<raster::RadialGradient>(&*paint);
    ASSERT_NE(rad, nullptr) << c.name;
    expect_near(rad->c0, c.centre, c.name);
    // Both circles share one centre and the inner one has radius 0, so the gradient starts at a
    // point and spreads evenly.
    expect_near(rad->c1, c.centre, c.name);
    EXPECT_EQ(rad->r0, 0.0) << c.name;
    EXPECT_NEAR(rad->r1, c.radius, 1e-12) << c.name;
  }
}

TEST_F(Paint, FreeformGradientDrawsAsLinear) {
  const std::vector<Swatch> sw = swatches_with(two_stop(GradientKind::Freeform));
  const std::optional<raster::Paint> paint = fill_paint(sw, fill_of("Blend"), Rect{0, 0, 10, 10});
  ASSERT_TRUE(paint.has_value());
  EXPECT_TRUE(std::holds_alternative<raster::LinearGradient>(*paint));
}

TEST_F(Paint, SolidFillsAndFillsThatDrawNothing) {
  std::vector<Swatch> sw = swatches_with(two_stop(GradientKind::Linear));
  sw.push_back(Swatch{.name = "Pure Red", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  Fill tinted = fill_of("Pure Red");
  // Half tint keeps half of the red and adds half of white: red stays 255, green and blue become
  // 127.5, rounded to 128. The alpha stays full, so tint lightens and does not make the fill
  // transparent.
  tinted.tint = 0.5f;
  struct Case {
    const char* name;
    Fill fill;
    std::optional<raster::Rgba> want;  // none: no paint
  };
  const Case cases[] = {
      {"[None]", Fill::none(), std::nullopt},
      {"unknown swatch", fill_of("Nowhere"), std::nullopt},
      {"gradient without stops does not fall back", fill_of("Empty"), std::nullopt},
      {"solid", fill_of("Pure Red"), bytes(255, 0, 0, 255)},
      {"solid at half tint is mixed with white", tinted, bytes(255, 128, 128, 255)},
      {"[Paper] is white", fill_of("[Paper]"), bytes(255, 255, 255, 255)},
  };
  raster::Context cx(4, 4, 0);
  for (const Case& c : cases) {
    const std::optional<raster::Paint> paint = fill_paint(sw, c.fill, Rect{0, 0, 4, 4});
    EXPECT_EQ(paint.has_value(), c.want.has_value()) << c.name;
    // Both sides are tested before they are dereferenced, because a failed EXPECT_EQ above does
    // not stop the loop.
    if (paint && c.want) {
      EXPECT_EQ(std::get<raster::Rgba>(*paint), *c.want) << c.name;
    }

    // set_fill_paint fills with exactly that paint, or reports that there is nothing to fill.
    cx.reset();
    const bool set = set_fill_paint(cx, sw, c.fill, Rect{0, 0, 4, 4});
    EXPECT_EQ(set, c.want.has_value()) << c.name;
    if (set) {
      cx.fill_rect(Rect{0, 0, 4, 4});
      const Rendered img = cx.render();
      // Pixels are bytes in the order red, green, blue, alpha, so index 3 is the alpha of the
      // first pixel. Blue is not read; it equals green in all the solid cases here.
      EXPECT_EQ(img.pixels[0], std::lround(c.want->r * 255)) << c.name;
      EXPECT_EQ(img.pixels[1], std::lround(c.want->g * 255)) << c.name;
      EXPECT_EQ(img.pixels[3], 255) << c.name;
    }
  }
}

TEST_F(Paint, GradientStopsGoThroughThePlate) {
  const std::vector<Swatch> sw = swatches_with(two_stop(GradientKind::Linear));
  thread_state::set_plate(3);
  const std::optional<raster::Paint> paint = fill_paint(sw, fill_of("Blend"), Rect{0, 0, 10, 10});
  ASSERT_TRUE(paint.has_value());
  for (const raster::ColorStop& s : std::get<raster::LinearGradient>(*paint).stops) {
    // A stop that skipped the plate would keep red at 1 and green at 0, so equal channels show
    // that it was separated. The gray level itself is not checked here.
    EXPECT_EQ(s.color.r, s.color.g);
    EXPECT_EQ(s.color.g, s.color.b);
  }
}

}  // namespace
}  // namespace qv
