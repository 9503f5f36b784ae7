#include <gtest/gtest.h>

#include <cmath>

#include "color/cms.hpp"
#include "render/blend.hpp"
#include "render/cmyk_lut.hpp"
#include "render/views.hpp"

namespace qv {
namespace {

using cms::ColorSettings;

constexpr const char* kGhostscriptCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

class DisplayColor : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cms::set_active(ColorSettings{}).has_value()); }
  void TearDown() override { ASSERT_TRUE(cms::set_active(ColorSettings{}).has_value()); }

  static void use_cmyk(std::string name, bool bpc = true) {
    ColorSettings s;
    s.cmyk = std::move(name);
    s.bpc = bpc;
    ASSERT_TRUE(cms::set_active(s).has_value());
  }
  static std::string ghostscript_cmyk() {
    const auto info = cms::load_icc_file(kGhostscriptCmyk);
    EXPECT_TRUE(info.has_value());
    return info ? info->name : std::string();
  }
};

TEST_F(DisplayColor, BlendModesMapByName) {
  EXPECT_EQ(blend_mode(BlendMode::Normal), raster::Blend::Normal);
  EXPECT_EQ(blend_mode(BlendMode::ColorBurn), raster::Blend::ColorBurn);
  EXPECT_EQ(blend_mode(BlendMode::Luminosity), raster::Blend::Luminosity);
  for (int m = 0; m < BlendMode::count; ++m) {
    // The sixteen modes are the rasteriser's first sixteen blends, in the same order.
    EXPECT_EQ(static_cast<int>(blend_mode(static_cast<BlendMode::Value>(m))), m);
  }
}

TEST_F(DisplayColor, OverprintRule) {
  struct Case {
    OverprintInk ink;
    bool overprint_black, preview, want;
  };
  const Case cases[] = {
      {{true, "Red", 0.2f}, false, true, true},
      {{true, "Red", 1}, true, false, false},
      {{false, "[Black]", 1}, true, true, true},
      {{false, "[Black]", 0.999f}, true, true, true},
      {{false, "[Black]", 0.99f}, true, true, false},
      {{false, "[Black]", 1}, false, true, false},
      {{false, "[black]", 1}, true, true, false},
      {{false, "[Black] ", 1}, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(overprints(c.ink, c.overprint_black, c.preview), c.want) << c.ink.swatch << " " << c.ink.tint;
  }
  EXPECT_EQ(overprint_layer().blend, raster::Blend::Multiply);
  EXPECT_FALSE(overprint_layer().clip.has_value());
  EXPECT_EQ(overprint_layer().opacity, 1.0f);
}

// Made with LittleCMS 2.14's transicc, sRGB in, Ghostscript's default_cmyk.icc out, relative
// colorimetric without black-point compensation (the colour settings here turn it off):
//   printf '0 0 0\n...' | transicc -t1 -n -o/usr/share/color/icc/ghostscript/default_cmyk.icc
// inputs are grid points (r, g, b) / 16 × 255, outputs in percent.
TEST_F(DisplayColor, CmykLutAtGridPointsAgreesWithTransicc) {
  use_cmyk(ghostscript_cmyk(), false);
  struct Case {
    int r, g, b;  // grid steps of 1/16
    float c, m, y, k;
  };
  const Case cases[] = {
      {0, 0, 0, 74.6059f, 67.9896f, 65.3422f, 90.0481f},    {16, 16, 16, 0, 0, 0, 0},
      {16, 0, 0, 0, 100, 100, 0},                           {0, 16, 0, 65.5451f, 0, 100, 0},
      {0, 0, 16, 92.3735f, 79.8154f, 0, 0},                 {8, 8, 8, 52.6680f, 45.3391f, 45.3300f, 9.8466f},
      {4, 12, 2, 73.7789f, 0, 100, 0},                      {16, 8, 0, 0, 64.1733f, 100, 0},
      {3, 7, 11, 89.2180f, 58.4848f, 4.5365f, 0.1312f},     {12, 12, 4, 29.6223f, 15.2438f, 100, 0.0107f},
  };
  for (const Case& c : cases) {
    const Cmyk4 got = cmyk_lut({c.r / 16.0f, c.g / 16.0f, c.b / 16.0f});
    const float want[4] = {c.c / 100, c.m / 100, c.y / 100, c.k / 100};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(got[i], want[i], 1.0f / 255) << c.r << "," << c.g << "," << c.b << " channel " << i;
    }
  }
}

TEST_F(DisplayColor, CmykLutIsRebuiltOncePerSettingsChange) {
  cmyk_lut({0.5f, 0.5f, 0.5f});
  const std::uint64_t base = cmyk_lut_builds();
  cmyk_lut({0.1f, 0.2f, 0.3f});
  cmyk_lut({0.9f, 0.2f, 0.3f});
  EXPECT_EQ(cmyk_lut_builds(), base);
  use_cmyk(std::string(cms::kDeviceCmykName));
  const Cmyk4 device = cmyk_lut({1, 0, 0});
  cmyk_lut({0, 1, 0});
  EXPECT_EQ(cmyk_lut_builds(), base + 1);
  EXPECT_NEAR(device[0], 0, 1e-6);
  EXPECT_NEAR(device[1], 1, 1e-6);
  use_cmyk(std::string(cms::kDeviceCmykName), false);  // black-point compensation counts too
  cmyk_lut({0, 1, 0});
  EXPECT_EQ(cmyk_lut_builds(), base + 2);
  // Out-of-range and NaN inputs are clamped; between grid points the table interpolates.
  use_cmyk(std::string(cms::kDeviceCmykName));
  const Cmyk4 nan = cmyk_lut({NAN, 2.0f, -1.0f});
  EXPECT_NEAR(nan[0], 1, 1e-6);  // (0, 1, 0): green is cyan and yellow
  EXPECT_NEAR(nan[1], 0, 1e-6);
  EXPECT_NEAR(nan[2], 1, 1e-6);
  const Cmyk4 mid = cmyk_lut({1.0f, 1.0f, 1.0f / 32});
  EXPECT_NEAR(mid[2], 1.0f - 1.0f / 32, 1e-6);
}

TEST_F(DisplayColor, PlateGreyShowsInkAsDarkness) {
  use_cmyk(std::string(cms::kDeviceCmykName));
  using P = std::array<std::uint8_t, 4>;
  struct Case {
    P in;
    std::uint8_t plate;
    P want;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0, {0, 0, 0, 0}},               // transparent stays
      {{255, 0, 0, 255}, 0, {255, 255, 255, 255}},   // red has no cyan
      {{255, 0, 0, 255}, 1, {0, 0, 0, 255}},         // and full magenta
      {{0, 0, 0, 255}, 3, {0, 0, 0, 255}},
      {{0, 0, 0, 255}, 9, {0, 0, 0, 255}},           // larger plates act as black
      {{64, 0, 0, 128}, 1, {0, 0, 0, 128}},          // half-opaque red, premultiplied
      {{128, 128, 128, 128}, 3, {128, 128, 128, 128}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plate_grey(c.in, c.plate), c.want) << int(c.in[0]) << "," << int(c.in[3]) << " plate " << int(c.plate);
  }
}

TEST_F(DisplayColor, SeparationViewPixels) {
  struct Case {
    std::array<std::uint8_t, 4> in;
    bool plate_on;
    std::uint8_t plate;
    bool limit_on;
    float limit;
    std::array<std::uint8_t, 4> want;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, false, 0, false, 0, {255, 255, 255, 255}},
      {{0, 0, 0, 0}, true, 0, false, 0, {255, 255, 255, 255}},
      {{0, 0, 0, 0}, true, 3, true, 3.0f, {255, 255, 255, 255}},
      {{255, 0, 0, 255}, true, 0, false, 0, {255, 255, 255, 255}},
      {{255, 0, 0, 255}, true, 1, false, 0, {0, 0, 0, 255}},
      {{255, 0, 0, 255}, true, 2, false, 0, {0, 0, 0, 255}},
      {{255, 0, 0, 255}, false, 0, true, 1.5f, {230, 40, 40, 255}},
      {{255, 0, 0, 255}, false, 0, true, 2.0f, {255, 0, 0, 255}},
      {{0, 0, 0, 255}, true, 0, false, 0, {255, 255, 255, 255}},  // black is pure K
      {{0, 0, 0, 255}, true, 7, false, 0, {0, 0, 0, 255}},
      // Half black over white: 1 − 128 / 255 comes out a hair below 127 / 255 in single precision,
      // and the view truncates.
      {{0, 0, 0, 128}, false, 0, false, 0, {126, 126, 126, 255}},
      {{0, 64, 128, 128}, true, 0, false, 0, {127, 127, 127, 255}},  // over white: (0.5, 0.75, 1), half cyan
  };
  for (const Case& c : cases) {
    Rendered img{{c.in.begin(), c.in.end()}, 1, 1};
    separation_view(img, c.plate_on, c.plate, c.limit_on, c.limit);
    const std::array<std::uint8_t, 4> got{img.pixels[0], img.pixels[1], img.pixels[2], img.pixels[3]};
    EXPECT_EQ(got, c.want) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]) << "," << int(c.in[3])
                           << " plate " << c.plate_on << int(c.plate) << " limit " << c.limit_on;
  }
}

TEST_F(DisplayColor, ProofViewKeepsAlphaAndTransparentPixels) {
  // Under the sRGB proof target the table is the identity, so every pixel comes back as it was
  // (after the un-premultiply and premultiply round trip).
  Rendered same{{10, 20, 30, 255, 0, 0, 0, 0, 64, 32, 16, 128, 7, 9, 255, 3}, 4, 1};
  proof_view(same, cms::ProofSetup{.target = cms::ProofTarget::srgb()});
  EXPECT_EQ(same.pixels, (std::vector<std::uint8_t>{10, 20, 30, 255, 0, 0, 0, 0, 64, 32, 16, 128, 3, 3, 3, 3}))
      << "a pixel of alpha 3 un-premultiplies to at most 255 per channel";
  // A CMYK proof moves saturated blue, keeps alpha and leaves transparent pixels (even with colour
  // values a transparent pixel should not have) untouched.
  use_cmyk(ghostscript_cmyk());
  Rendered img{{0, 0, 255, 255, 0, 0, 128, 128, 9, 9, 9, 0}, 3, 1};
  proof_view(img, cms::ProofSetup{});
  const auto table = cms::active()->proof_lut(cms::ProofSetup{});
  const Rgb3 blue = table->apply({0, 0, 1});
  for (std::size_t c = 0; c < 3; ++c) {
    const int v = static_cast<int>(std::lround(std::clamp(blue[c], 0.0f, 1.0f) * 255));
    EXPECT_EQ(img.pixels[c], v) << c;
    EXPECT_EQ(img.pixels[4 + c], (v * 128 + 127) / 255) << c;
  }
  EXPECT_LT(img.pixels[2], 250);
  EXPECT_GT(img.pixels[0], 20);
  EXPECT_EQ(img.pixels[3], 255);
  EXPECT_EQ(img.pixels[7], 128);
  EXPECT_EQ((std::vector<std::uint8_t>(img.pixels.begin() + 8, img.pixels.end())),
            (std::vector<std::uint8_t>{9, 9, 9, 0}));

  // An image that starts with opaque white (a page) proofs its white too, from the first pixel on.
  Rendered page{{255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 255}, 3, 1};
  proof_view(page, cms::ProofSetup{});
  const Rgb3 white = table->apply({1, 1, 1});
  for (std::size_t c = 0; c < 3; ++c) {
    const int v = static_cast<int>(std::lround(std::clamp(white[c], 0.0f, 1.0f) * 255));
    EXPECT_EQ(page.pixels[c], v) << c;
    EXPECT_EQ(page.pixels[4 + c], v) << c;
  }
  EXPECT_GT(page.pixels[0], 200);
}

}  // namespace
}  // namespace qv
