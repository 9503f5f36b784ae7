// Colours and fills as the exporter writes them: 8-bit device colours, paper, registration, spot
// colours through tints and ink aliases, gradients with their colour spaces, offsets and geometry.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "pdf/exporter.hpp"
#include "pdf/tests/export_util.hpp"

namespace qv::pdf {
namespace {

using export_test::doc_with;
using export_test::plain_options;
using export_test::rect_item;

// Document colours are floats, and the document's grey counts ink while the exporter's Gray counts
// light, so grey is inverted: 0.25 of ink gives 0.75 × 255 = 191.25, written as 191, and full ink
// gives 0. CMYK keeps its direction: 0.1 × 255 = 25.5 is rounded up to 26. Out-of-range channels
// are clamped and NaN becomes 0. Grey stays Gray even when RGB is asked for.
TEST(PdfExportPaint, RegularColours) {
  struct Case {
    const char* name;
    qv::Color color;
    bool to_rgb;
    DeviceColor want;
  };
  const qv::Color cmyk = qv::Color::cmyk(0.1f, 0, 0, 0);
  // The expected RGB is taken from the colour's own conversion, so this case checks that regular()
  // agrees with to_rgb() and rounds alike, without fixing the conversion's numbers here.
  const Rgb3 shown = cmyk.to_rgb();
  const Case cases[] = {
      {"grey 0.25", qv::Color::gray(0.25f), false, Gray{191}},
      {"grey 1", qv::Color::gray(1), true, Gray{0}},
      {"cmyk", cmyk, false, Cmyk{26, 0, 0, 0}},
      {"cmyk as rgb", cmyk, true, Rgb{to_u8(shown[0]), to_u8(shown[1]), to_u8(shown[2])}},
      {"rgb clamped", qv::Color::rgb(2, -1, 0.5f), false, Rgb{255, 0, 128}},
      {"not a number", qv::Color::rgb(NAN, 0, 1), false, Rgb{0, 0, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(regular(c.color, c.to_rgb), c.want) << c.name;
  // Guards the "cmyk as rgb" case, whose expected value is computed: if to_rgb() gave plain white,
  // both sides would still match, but a tenth of cyan must leave some colour.
  EXPECT_NE(regular(cmyk, true), (DeviceColor{Rgb{255, 255, 255}}));
}

// Follows a swatch name and a tint to the colour written. The wanted values depend on three
// settings: the document's intent, the PDF standard, which outranks the intent, and the ink
// settings, which can rename a spot colour or turn it into process ink.
TEST(PdfExportPaint, SwatchColours) {
  qv::Document doc = doc_with({1});
  doc.swatches.push_back(
      Swatch{.name = "Blue", .value = SwatchValue::Color{qv::Color::cmyk(1, 0.5f, 0, 0), ColorType::Spot}});
  // Tints multiply along the chain: asking for "Blue 50" at 0.5 gives 0.5 × 0.5 = 0.25 of Blue,
  // and 0.25 × 255 = 63.75 is written as 64. The spot's fallback stays that of the full-strength
  // ink.
  doc.swatches.push_back(Swatch{.name = "Blue 50", .value = SwatchValue::Tint{"Blue", 0.5f}});
  doc.swatches.push_back(
      Swatch{.name = "Navy", .value = SwatchValue::Color{qv::Color::cmyk(1, 1, 0, 0.2f), ColorType::Spot}});
  doc.swatches.push_back(
      Swatch{.name = "Gold", .value = SwatchValue::Color{qv::Color::cmyk(0, 0.2f, 1, 0), ColorType::Spot}});
  doc.swatches.push_back(Swatch{.name = "Grad", .value = SwatchValue::Gradient{}});
  // A tint needs a base that is a plain colour. This one leads to a gradient and the next to a
  // name that does not exist; both must give no colour.
  doc.swatches.push_back(Swatch{.name = "Grad 50", .value = SwatchValue::Tint{"Grad", 0.5f}});
  doc.swatches.push_back(Swatch{.name = "Missing base", .value = SwatchValue::Tint{"nothing", 0.5f}});
  // An aliased ink takes over the target's fallback as well as its name: Navy comes out as Blue
  // with Blue's CMYK, not its own.
  doc.inks.aliases = {{"Navy", "Blue"}};
  // A spot sent to process has no tint of its own left to write, so the tint is multiplied into
  // the channels: Gold at 0.5 is 0.2 × 0.5 = 0.1 of magenta (26) and 0.5 of yellow (128).
  doc.inks.to_process = {"Gold"};
  struct Case {
    const char* name;
    Intent intent;
    Standard standard;
    std::string swatch;
    float tint;
    // The exporter's Color, not the document's qv::Color; nullopt means that there is nothing to
    // paint with.
    std::optional<Color> want;
  };
  const Case cases[] = {
      {"paper in print", Intent::print, Standard::None, "[Paper]", 1, Color{Cmyk{0, 0, 0, 0}}},
      {"paper on the web", Intent::web, Standard::None, "[Paper]", 1, Color{Rgb{255, 255, 255}}},
      {"paper under X-4", Intent::web, Standard::PdfX4, "[Paper]", 1, Color{Cmyk{0, 0, 0, 0}}},
      {"paper under PDF/A", Intent::print, Standard::PdfA2b, "[Paper]", 1, Color{Rgb{255, 255, 255}}},
      {"registration", Intent::print, Standard::None, "[Registration]", 0.5f,
       Color{Registration{Cmyk{255, 255, 255, 255}, 128}}},
      {"process black", Intent::print, Standard::None, "[Black]", 0.5f, Color{Cmyk{0, 0, 0, 128}}},
      {"spot tint of tint", Intent::print, Standard::None, "Blue 50", 0.5f, Color{Spot{"Blue", Cmyk{255, 128, 0, 0}, 64}}},
      {"aliased spot", Intent::print, Standard::None, "Navy", 1, Color{Spot{"Blue", Cmyk{255, 128, 0, 0}, 255}}},
      {"spot to process", Intent::print, Standard::None, "Gold", 0.5f, Color{Cmyk{0, 26, 128, 0}}},
      {"none", Intent::print, Standard::None, "[None]", 1, std::nullopt},
      {"missing", Intent::print, Standard::None, "nowhere", 1, std::nullopt},
      {"gradient", Intent::print, Standard::None, "Grad", 1, std::nullopt},
      {"tint of a gradient", Intent::print, Standard::None, "Grad 50", 1, std::nullopt},
      {"missing tint base", Intent::print, Standard::None, "Missing base", 1, std::nullopt},
  };
  compose::cache::Cache cache;
  for (const Case& c : cases) {
    // The intent belongs to the document and the standard to the options, so both are set before
    // each case builds its own exporter.
    doc.settings.intent = c.intent;
    PdfOptions o = plain_options();
    o.standard = c.standard;
    Exporter ex(doc, cache, o, PdfVersion::Pdf17);
    EXPECT_EQ(ex.swatch_color(c.swatch, c.tint), c.want) << c.name;
  }
  // Under PDF/A a spot colour's fallback and the registration colour are RGB.
  PdfOptions a = plain_options();
  a.standard = Standard::PdfA2b;
  Exporter ex(doc, cache, a, PdfVersion::Pdf17);
  const auto spot = ex.swatch_color("Blue", 1);
  ASSERT_TRUE(spot && std::holds_alternative<Spot>(*spot));
  EXPECT_TRUE(std::holds_alternative<Rgb>(std::get<Spot>(*spot).fallback));
  EXPECT_TRUE(std::holds_alternative<Rgb>(std::get<Registration>(*ex.swatch_color("[Registration]", 1)).fallback));
}

TEST(PdfExportPaint, TintChainsStopAfterSeven) {
  qv::Document doc = doc_with({1});
  // T0 -> T1 -> ... -> T8 -> R: seven tints are followed by the exporter, the rest by swatch::resolve.
  for (int i = 0; i < 9; ++i) {
    doc.swatches.push_back(Swatch{.name = "T" + std::to_string(i),
                                  .value = SwatchValue::Tint{i == 8 ? std::string("R") : "T" + std::to_string(i + 1), 1}});
  }
  compose::cache::Cache cache;
  Exporter ex(doc, cache, plain_options(), PdfVersion::Pdf17);
  // From T3 six tints lead to R, within the exporter's own limit. Each tint is 1, so the red
  // arrives at full strength.
  EXPECT_EQ(ex.swatch_color("T3", 1), (std::optional<Color>{Rgb{255, 0, 0}}));
  // T0 has nine tints before R, more than the exporter follows itself. The wanted value is
  // therefore red or nothing according to what swatch::resolve makes of the chain, and the two
  // have to agree.
  const std::optional<Color> resolved =
      swatch::resolve(doc.swatches, "T0", 1) ? std::optional<Color>{Rgb{255, 0, 0}} : std::nullopt;
  EXPECT_EQ(ex.swatch_color("T0", 1), resolved);
}

// The paint of a 100 x 50 rectangle filled with gradient swatch `name`.
std::optional<Paint> paint_test_gradient_fill(qv::Document doc, const Gradient& g, std::optional<double> angle, Standard standard,
                                   std::vector<std::string>* warnings = nullptr) {
  // The document is taken by value, so G1 is added to a copy and calls sharing one document do not
  // see each other's gradient.
  doc.swatches.push_back(Swatch{.name = "G1", .value = SwatchValue::Gradient{g}});
  Item item = rect_item(1, {0, 0, 100, 50}, "G1");
  item.fill.gradient_angle = angle;
  compose::cache::Cache cache;
  PdfOptions o = plain_options();
  o.standard = standard;
  Exporter ex(doc, cache, o, PdfVersion::Pdf17);
  auto paint = ex.fill_paint(item, {0, 0, 100, 50});
  // Replaces what the caller's vector held, so a test can pass the same vector again and read just
  // the latest run's warnings.
  if (warnings) *warnings = ex.warnings;
  return paint;
}

// The last two fields are the same for every stop; the tests vary offset and colour alone.
qv::GradientStop paint_test_stop(float offset, qv::Color c) { return qv::GradientStop{offset, c, 1, 0.5f}; }

TEST(PdfExportPaint, GradientsSpacesOffsetsAndGeometry) {
  const qv::Document doc = doc_with({1});
  const std::string mixed = "gradient 'G1': mixed color spaces converted to RGB (colour appearance and separations may change)";

  // One RGB and one CMYK stop: written as RGB, with the warning, except under PDF/A.
  Gradient rgb_cmyk{GradientKind::Linear, {paint_test_stop(0, qv::Color::rgb(1, 0, 0)), paint_test_stop(1, qv::Color::cmyk(0, 0, 0, 1))}};
  std::vector<std::string> warnings;
  auto paint = paint_test_gradient_fill(doc, rgb_cmyk, std::nullopt, Standard::None, &warnings);
  ASSERT_TRUE(paint && std::holds_alternative<LinearGradient>(*paint));
  for (const GradientStop& s : std::get<LinearGradient>(*paint).stops) EXPECT_TRUE(std::holds_alternative<Rgb>(s.color));
  EXPECT_EQ(warnings, std::vector<std::string>{mixed});
  // The vector still holds the warning from the run before, so finding it empty afterwards shows
  // that this run replaced it and warned of nothing.
  paint_test_gradient_fill(doc, rgb_cmyk, std::nullopt, Standard::PdfA2b, &warnings);
  EXPECT_TRUE(warnings.empty());

  // Grey beside CMYK becomes black ink: no mixing.
  Gradient grey_cmyk{GradientKind::Linear, {paint_test_stop(0, qv::Color::gray(0.5f)), paint_test_stop(1, qv::Color::cmyk(1, 0, 0, 0))}};
  paint = paint_test_gradient_fill(doc, grey_cmyk, std::nullopt, Standard::None, &warnings);
  EXPECT_TRUE(warnings.empty());
  // Half grey is 0.5 of black ink, 127.5 rounded up to 128, with the other three inks at 0. The
  // CMYK stop can then stay CMYK.
  EXPECT_EQ(std::get<LinearGradient>(*paint).stops[0].color, (DeviceColor{Cmyk{0, 0, 0, 128}}));

  // Offsets made non-decreasing and limited to 0..1.
  Gradient offsets{GradientKind::Linear, {paint_test_stop(0.6f, qv::Color::rgb(1, 0, 0)), paint_test_stop(0.4f, qv::Color::rgb(0, 1, 0)),
                                          paint_test_stop(1.2f, qv::Color::rgb(0, 0, 1))}};
  paint = paint_test_gradient_fill(doc, offsets, std::nullopt, Standard::None);
  std::vector<float> got;
  for (const GradientStop& s : std::get<LinearGradient>(*paint).stops) got.push_back(s.offset);
  // 0.4 is raised to the 0.6 before it and 1.2 is cut to 1. The stops keep their order and number;
  // they are not sorted. Exact comparison works because no arithmetic changes the values.
  EXPECT_EQ(got, (std::vector<float>{0.6f, 0.6f, 1.0f}));

  // Angle 0 runs across at mid height; 90 from the bottom edge to the top (y down).
  Gradient two{GradientKind::Linear, {paint_test_stop(0, qv::Color::rgb(1, 0, 0)), paint_test_stop(1, qv::Color::rgb(0, 0, 1))}};
  paint = paint_test_gradient_fill(doc, two, 0.0, Standard::None);
  EXPECT_EQ(std::get<LinearGradient>(*paint).p0, (pdf::Point{0, 25}));
  EXPECT_EQ(std::get<LinearGradient>(*paint).p1, (pdf::Point{100, 25}));
  paint = paint_test_gradient_fill(doc, two, 90.0, Standard::None);
  // Compared with a tolerance, as the cosine of 90 degrees does not come out as exactly 0 in
  // floating point.
  EXPECT_NEAR(std::get<LinearGradient>(*paint).p0.x, 50, 1e-4);
  EXPECT_NEAR(std::get<LinearGradient>(*paint).p0.y, 50, 1e-4);
  EXPECT_NEAR(std::get<LinearGradient>(*paint).p1.y, 0, 1e-4);

  // Radial: centred, radius half the larger side.
  two.kind = GradientKind::Radial;
  paint = paint_test_gradient_fill(doc, two, std::nullopt, Standard::None);
  ASSERT_TRUE(std::holds_alternative<RadialGradient>(*paint));
  EXPECT_EQ(std::get<RadialGradient>(*paint).c1, (pdf::Point{50, 25}));
  // Half of the 100-point width. The circle reaches the left and right sides, while the corners,
  // about 55.9 from the centre, lie outside it.
  EXPECT_EQ(std::get<RadialGradient>(*paint).r1, 50);

  // No stops: no paint.
  EXPECT_FALSE(paint_test_gradient_fill(doc, Gradient{}, std::nullopt, Standard::None));
}

// Conversion tidies harmless repeats but refuses a whole path for one coordinate it cannot write,
// instead of dropping the segment.
TEST(PdfExportPaint, PathsAndRects) {
  BezPath p;
  p.move_to({0, 0});
  // A second move before any line replaces the first, so the path starts at (1, 1); the repeated
  // close below is likewise written once.
  p.move_to({1, 1});
  p.line_to({2, 1});
  p.close_path();
  p.close_path();
  const auto path = to_path(p);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->verbs(), (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Close}));
  EXPECT_EQ(path->points().front(), (pdf::Point{1, 1}));
  EXPECT_FALSE(to_path(BezPath{}));
  BezPath bad;
  bad.move_to({0, 0});
  bad.line_to({NAN, 1});
  EXPECT_FALSE(to_path(bad));
  BezPath huge;
  huge.move_to({0, 0});
  // Finite as a double, but far beyond the largest float (about 3.4e38), so a check for NaN and
  // infinity on the double alone would let it through.
  huge.line_to({1e300, 1});
  EXPECT_FALSE(to_path(huge));
}

}  // namespace
}  // namespace qv::pdf
