#include "color/press_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "color/lab.hpp"

namespace qv::cms {
namespace {

const GenericCmyk& model() {
  static const GenericCmyk m(PressParams::swop_like());
  return m;
}

void expect_xyz_near(Xyz got, Xyz want, float tol, const char* what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

TEST(Lab, FixedPointsAndRoundTrips) {
  EXPECT_EQ(lab::lab_to_srgb({100, 0, 0}), (Rgb3{1, 1, 1}));
  EXPECT_EQ(lab::lab_to_srgb({0, 0, 0}), (Rgb3{0, 0, 0}));
  const Lab white = lab::srgb_to_lab({1, 1, 1});
  EXPECT_NEAR(white.l, 100, 1e-3);
  EXPECT_NEAR(white.a, 0, 1e-3);
  EXPECT_NEAR(white.b, 0, 1e-3);
  // sRGB red is L 54.29, a 80.80, b 69.89 against D50 (Bradford), as published colour tables give.
  const Lab red = lab::srgb_to_lab({1, 0, 0});
  EXPECT_NEAR(red.l, 54.29, 0.05);
  EXPECT_NEAR(red.a, 80.80, 0.1);
  EXPECT_NEAR(red.b, 69.89, 0.1);
  for (const Rgb3 rgb : {Rgb3{0.2f, 0.5f, 0.8f}, Rgb3{0.9f, 0.1f, 0.3f}, Rgb3{0.01f, 0.02f, 0.0f}}) {
    const Rgb3 back = lab::lab_to_srgb(lab::srgb_to_lab(rgb));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(back[i], rgb[i], 2e-4) << i;
  }
  // Values outside 0..1 are decoded, not clamped, on the way in.
  EXPECT_LT(lab::srgb_to_lab({-0.5f, -0.5f, -0.5f}).l, 0.0f);
}

TEST(Lab, DeltaE2000MatchesPublishedPairs) {
  // Pairs and differences from Sharma, Wu and Dalal's CIEDE2000 test data.
  struct Case {
    Lab a, b;
    float de;
  };
  const Case cases[] = {
      {{50, 2.6772f, -79.7751f}, {50, 0, -82.7485f}, 2.0425f},
      {{50, 2.5f, 0}, {50, 0, -2.5f}, 4.3065f},
      {{50, 2.5f, 0}, {58, 24, 15}, 19.4535f},
      {{60.2574f, -34.0099f, 36.2677f}, {60.4626f, -34.1751f, 39.4387f}, 1.2644f},
      {{22.7233f, 20.0904f, -46.694f}, {23.0331f, 14.973f, -42.5619f}, 2.0373f},
      {{90.9257f, -0.5406f, -0.9208f}, {88.6381f, -0.8985f, -0.7239f}, 1.5381f},
      {{2.0776f, 0.0795f, -1.135f}, {0.9033f, -0.0636f, -0.5514f}, 0.9082f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(lab::delta_e2000(c.a, c.b), c.de, 1e-3) << c.de;
    EXPECT_EQ(lab::delta_e2000(c.a, c.b), lab::delta_e2000(c.b, c.a)) << c.de;
    EXPECT_EQ(lab::delta_e2000(c.a, c.a), 0.0f) << c.de;
  }
}

TEST(PressModel, ForwardModelEnds) {
  const GenericCmyk& m = model();
  EXPECT_EQ(m.to_xyz(0, 0, 0, 0), m.white());
  const Lab paper = m.to_lab_rel(0, 0, 0, 0);
  EXPECT_EQ(paper.l, 100.0f);
  EXPECT_EQ(paper.a, 0.0f);
  EXPECT_EQ(paper.b, 0.0f);
  expect_xyz_near(m.to_xyz(0, 0, 0, 1), lab::lab_to_xyz({19, 0.5f, 0.5f}), 1e-6f, "solid black");
  EXPECT_EQ(m.to_xyz(-1, 2, 0, 0), m.to_xyz(0, 1, 0, 0));
  EXPECT_EQ(m.to_xyz(std::nanf(""), 0, 0, 0), m.to_xyz(0, 0, 0, 0));
  // Dot gain: a 50 % cyan prints as a 70 % dot, a 50 % black as 72 %.
  const auto& p = m.primary_xyz();
  const Xyz half_c = m.to_xyz(0.5f, 0, 0, 0);
  EXPECT_NEAR(half_c.y, 0.3f * p[0].y + 0.7f * p[1].y, 1e-6);
  const Xyz half_k = m.to_xyz(0, 0, 0, 0.5f);
  EXPECT_NEAR(half_k.y, 0.28f * p[0].y + 0.72f * m.primary_xyz_k()[0].y, 1e-6);
  // Black adds density to every primary but never lightens it.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_LE(m.primary_xyz_k()[i].y, p[i].y) << i;
  // The darkest printable point uses the full ink limit and is darker than black alone.
  EXPECT_LT(m.black_point().y, m.to_lab_rel(0, 0, 0, 1).l / 100.0f);
  EXPECT_GT(m.black_point().y, 0.0f);
}

TEST(PressModel, SeparationRespectsPaperInkLimitAndBlackGeneration) {
  const GenericCmyk& m = model();
  EXPECT_EQ(m.separate({100, 0, 0}), (Cmyk4{0, 0, 0, 0}));
  EXPECT_EQ(m.separate({99.995f, 0.005f, -0.005f}), (Cmyk4{0, 0, 0, 0}));
  const Cmyk4 gray = m.separate({40, 0, 0});
  EXPECT_GT(gray[3], 0.1f) << "a dark neutral gets black ink";
  std::vector<Lab> labs;
  for (float l = 0; l <= 100; l += 12.5f) {
    for (float a = -100; a <= 100; a += 40) {
      for (float b = -100; b <= 100; b += 40) labs.push_back({l, a, b});
    }
  }
  for (const Lab& lab : labs) {
    const Cmyk4 ink = m.separate(lab);
    float total = 0;
    for (float v : ink) {
      EXPECT_TRUE(v == 0.0f || (v >= 0.0001f && v <= 1.0f)) << v << " for L " << lab.l << " a " << lab.a << " b " << lab.b;
      total += v;
    }
    EXPECT_LE(total, 3.0f + 1e-4f) << "L " << lab.l << " a " << lab.a << " b " << lab.b;
  }
  // NaN input yields some finite inks rather than poison.
  for (float v : m.separate({std::nanf(""), 0, 0})) EXPECT_TRUE(std::isfinite(v));
}

TEST(PressModel, PrintableColoursRoundTripThroughSeparation) {
  const GenericCmyk& m = model();
  const Cmyk4 inks[] = {{0.2f, 0.4f, 0.1f, 0}, {0.6f, 0.1f, 0.8f, 0.1f}, {0.05f, 0.9f, 0.7f, 0},
                        {0.3f, 0.3f, 0.3f, 0.3f}, {0.8f, 0.5f, 0.0f, 0.2f}, {0, 0, 0.5f, 0}};
  for (const Cmyk4& ink : inks) {
    const Lab lab = m.to_lab_rel(ink[0], ink[1], ink[2], ink[3]);
    const Cmyk4 sep = m.separate(lab);
    const Lab back = m.to_lab_rel(sep[0], sep[1], sep[2], sep[3]);
    EXPECT_LT(lab::delta_e2000(lab, back), 0.5f) << ink[0] << " " << ink[1] << " " << ink[2] << " " << ink[3];
    EXPECT_LT(m.gamut_error(lab), 0.5f);
  }
  // Far outside the press gamut the reproduction misses by a lot.
  EXPECT_GT(m.gamut_error(lab::srgb_to_lab({0, 0, 1})), 5.0f);
  EXPECT_GT(m.gamut_error(lab::srgb_to_lab({0, 1, 0})), 5.0f);
}

TEST(PressModel, SolveStartsAnywhereAndConverges) {
  const GenericCmyk& m = model();
  const Lab target = m.to_lab_rel(0.4f, 0.2f, 0.6f, 0.3f);
  for (const auto start : {std::array<float, 3>{0, 0, 0}, std::array<float, 3>{1, 1, 1},
                           std::array<float, 3>{-5, 7, std::nanf("")}}) {
    const auto cmy = m.solve_cmy(target, start, 0.3f);
    const Lab got = m.to_lab_rel(cmy[0], cmy[1], cmy[2], 0.3f);
    EXPECT_LT(lab::delta_e2000(target, got), 0.1f);
  }
}

TEST(PressModel, GamutMappingByIntent) {
  const GenericCmyk& m = model();
  const Lab in{50, 20, -30};
  EXPECT_EQ(m.gamut_map(in, Intent::RelativeColorimetric, false), in);
  const Lab paper = m.gamut_map({93, -0.5f, 2.5f}, Intent::AbsoluteColorimetric, true);
  EXPECT_NEAR(paper.l, 100, 1e-3);
  EXPECT_NEAR(paper.a, 0, 1e-3);
  EXPECT_NEAR(paper.b, 0, 1e-3);
  // Black-point scaling lifts black to the darkest printable colour and leaves white alone.
  const Lab black = m.gamut_map({0, 0, 0}, Intent::RelativeColorimetric, true);
  EXPECT_NEAR(black.l, lab::normalised_xyz_to_lab({m.black_point().x / 0.96422f, m.black_point().y,
                                                   m.black_point().z / 0.82521f}).l, 1e-3);
  EXPECT_NEAR(m.gamut_map({100, 0, 0}, Intent::RelativeColorimetric, true).l, 100, 1e-3);
  // Perceptual pulls an out-of-gamut blue inside the boundary; saturation keeps more chroma.
  const Lab blue = lab::srgb_to_lab({0, 0, 1});
  const Lab p = m.gamut_map(blue, Intent::Perceptual, false);
  const Lab s = m.gamut_map(blue, Intent::Saturation, false);
  const float hue = std::atan2(blue.b, blue.a) * 57.29578f + 360.0f;
  const float cp = std::hypot(p.a, p.b);
  EXPECT_LT(cp, std::hypot(blue.a, blue.b));
  EXPECT_LE(cp, m.max_chroma(p.l, hue));
  EXPECT_GT(std::hypot(s.a, s.b), 0.0f);
  EXPECT_LT(m.gamut_error(p), m.gamut_error(blue));
  // Chroma mapping keeps the hue that black-point scaling left.
  const Lab scaled = m.gamut_map({60, 10, 10}, Intent::RelativeColorimetric, true);
  for (Intent intent : {Intent::Perceptual, Intent::Saturation}) {
    const Lab mapped = m.gamut_map({60, 10, 10}, intent, false);
    EXPECT_NEAR(std::atan2(mapped.b, mapped.a), std::atan2(scaled.b, scaled.a), 1e-4);
  }
}

// Saturation lifts the chroma of a colour well inside the gamut by a tenth; perceptual keeps 99.5% of
// it. Both keep its (black-point scaled) lightness.
TEST(PressModel, SaturationBoostsChromaInsideTheGamut) {
  const GenericCmyk& m = model();
  const Lab scaled = m.gamut_map({60, 10, 10}, Intent::RelativeColorimetric, true);
  const Lab s = m.gamut_map({60, 10, 10}, Intent::Saturation, false);
  const Lab p = m.gamut_map({60, 10, 10}, Intent::Perceptual, false);
  const float chroma = std::hypot(scaled.a, scaled.b);
  EXPECT_NEAR(std::hypot(s.a, s.b), 1.1f * chroma, 1e-3);
  EXPECT_NEAR(std::hypot(p.a, p.b), 0.995f * chroma, 1e-3);
  EXPECT_NEAR(s.l, scaled.l, 1e-4);
  EXPECT_NEAR(p.l, scaled.l, 1e-4);
}

// Separations of dark and out-of-gamut colours under each intent (no black-point scaling), recorded
// from this model when the intents were built: a change here changes every managed CMYK conversion.
// Dark colours show black-point handling (the colorimetric intents clip to the darkest ink mix, the
// others map black onto it); out-of-gamut ones the chroma mapping (colorimetric clips to full ink).
TEST(PressModel, SeparationOfDarkAndOutOfGamutColoursByIntent) {
  const GenericCmyk& m = model();
  struct Case {
    Lab lab;
    Intent intent;
    Cmyk4 inks;
  };
  const Case cases[] = {
      {{3, 0, 0}, Intent::Perceptual, {0.5702f, 0.5064f, 0.5121f, 0.9500f}},
      {{3, 0, 0}, Intent::RelativeColorimetric, {0.6667f, 0.6667f, 0.6667f, 1.0000f}},
      {{3, 0, 0}, Intent::Saturation, {0.5653f, 0.5105f, 0.5123f, 0.9500f}},
      {{3, 0, 0}, Intent::AbsoluteColorimetric, {0.6667f, 0.6667f, 0.6667f, 1.0000f}},
      {{12, 8, -10}, Intent::Perceptual, {0.6757f, 0.6886f, 0.3806f, 0.6644f}},
      {{12, 8, -10}, Intent::RelativeColorimetric, {0.8859f, 1.0000f, 0.5010f, 0.5894f}},
      {{12, 8, -10}, Intent::Saturation, {0.6993f, 0.7255f, 0.3904f, 0.6382f}},
      {{12, 8, -10}, Intent::AbsoluteColorimetric, {0.8840f, 1.0000f, 0.4781f, 0.5488f}},
      {{45, 90, -100}, Intent::Perceptual, {0.6349f, 0.8511f, 0, 0}},
      {{45, 90, -100}, Intent::RelativeColorimetric, {0.5849f, 1.0000f, 0, 0}},
      {{45, 90, -100}, Intent::Saturation, {0.6467f, 0.8699f, 0, 0}},
      {{45, 90, -100}, Intent::AbsoluteColorimetric, {0.5808f, 1.0000f, 0, 0}},
      {{90, -60, 90}, Intent::Perceptual, {0.5048f, 0.0049f, 0.7999f, 0}},
      {{90, -60, 90}, Intent::RelativeColorimetric, {0.3729f, 0, 1.0000f, 0}},
      {{90, -60, 90}, Intent::Saturation, {0.5336f, 0.0219f, 0.8565f, 0}},
      {{90, -60, 90}, Intent::AbsoluteColorimetric, {0.3193f, 0, 1.0000f, 0}},
  };
  for (const Case& c : cases) {
    const Cmyk4 got = m.separate(m.gamut_map(c.lab, c.intent, false));
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(got[i], c.inks[i], 2e-3) << "L " << c.lab.l << " a " << c.lab.a << " b " << c.lab.b << " intent "
                                           << int(c.intent) << " ink " << i;
  }
}

TEST(PressModel, GamutBoundaryLookups) {
  const GenericCmyk& m = model();
  const Gbd& g = m.gbd();
  EXPECT_EQ(&g, &m.gbd());
  // Hue 359 lies between columns 71 and 0; L above 100 uses row 50; negative hues wrap.
  const float l = 60;
  const int row = 30;
  EXPECT_NEAR(m.max_chroma(l, 359), 0.2f * g.at(row, 71) + 0.8f * g.at(row, 0), 1e-3);
  EXPECT_EQ(m.max_chroma(120, 100), m.max_chroma(100, 100));
  EXPECT_NEAR(m.max_chroma(100, 100), g.at(50, 20), 1e-4);
  EXPECT_NEAR(m.max_chroma(50, -10), m.max_chroma(50, 350), 1e-4);
  EXPECT_TRUE(std::isfinite(m.max_chroma(std::nanf(""), INFINITY)));
  // A colour the press prints lies inside the boundary at its own lightness and hue.
  const Lab printed = m.to_lab_rel(0.7f, 0.1f, 0.2f, 0);
  const float hue = std::atan2(printed.b, printed.a) * 57.29578f;
  EXPECT_GE(m.max_chroma(printed.l, hue) + 1.0f, std::hypot(printed.a, printed.b));
  for (float cusp : g.cusp_l) {
    EXPECT_GE(cusp, 0.0f);
    EXPECT_LE(cusp, 100.0f);
  }
}

// A paper of Lab 0, 0, 0 makes every paper-relative Lab NaN. Building the boundary used to turn the
// NaN hue into an integer column and write far outside the table.
TEST(PressModel, BlackPaperBuildsABoundary) {
  PressParams params = PressParams::swop_like();
  params.primaries_lab[0] = {0, 0, 0};
  const GenericCmyk m(params);
  const Gbd& g = m.gbd();
  // No sample has a chroma to compare (each is NaN), so every cell keeps its zero and every hue
  // column its empty cusp at lightness 50; a lookup then finds no chroma at all.
  for (float c : g.cmax) EXPECT_EQ(c, 0.0f);
  for (float l : g.cusp_l) EXPECT_EQ(l, 50.0f);
  EXPECT_EQ(m.max_chroma(50, 10), 0.0f);
  EXPECT_EQ(m.max_chroma(100, 359), 0.0f);
}

TEST(PressModel, BoundaryIsBuiltOnceUnderConcurrentFirstUse) {
  const GenericCmyk m(PressParams::swop_like());
  std::vector<const Gbd*> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &m.gbd(); });
  for (auto& t : threads) t.join();
  for (const Gbd* g : seen) EXPECT_EQ(g, seen[0]);
}

}  // namespace
}  // namespace qv::cms
