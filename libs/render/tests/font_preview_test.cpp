// The font preview images over Debian's font files: image sizes and clamps, the grid's cells, the
// sample line's width against hb-shape's advances, and missing characters with a drawn and with an
// empty .notdef glyph.
#include "base/tests/std_regex.hpp"
#include "render/font_preview.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "fonts/fontdb.hpp"

namespace qv::glyphs {
namespace {

constexpr const char* kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
constexpr const char* kInterVar = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
constexpr const char* kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";  // empty .notdef

// A database of exactly these files, nothing compiled in.
struct Fonts {
  fonts::FontDb db{fonts::FontDb::Options{.compiled_in = false}};
  explicit Fonts(std::initializer_list<const char*> files) {
    for (const char* f : files) {
      const std::vector<std::uint8_t> bytes = test::read_file(f);
      auto faces = fonts::load_faces_from_bytes(bytes);
      EXPECT_TRUE(faces.has_value()) << f;
      if (faces) db.add_faces(*faces);
    }
  }
  fonts::ScopedFonts view() const { return db.scoped(0); }
};

const Fonts& fonts_once() {
  static const Fonts f{kCantarell, kInterVar, kNimbus};
  return f;
}

// Whether any pixel of the columns [x0, x1) has ink.
bool ink(const Rendered& img, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0 = 0, std::uint32_t y1 = ~0u) {
  y1 = std::min(y1, img.height);
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < std::min(x1, img.width); ++x) {
      if (img.pixels[(std::size_t(y) * img.width + x) * 4 + 3] != 0) return true;
    }
  }
  return false;
}

void expect_whole(const Rendered& img) { EXPECT_EQ(img.pixels.size(), std::size_t(img.width) * img.height * 4); }

TEST(GlyphGrid, SizesAndCells) {
  const fonts::ScopedFonts v = fonts_once().view();
  const std::u32string ten = U"ABCDEFGHIJ";
  struct Case {
    const char* name;
    std::u32string chars;
    std::uint32_t cols, cell, w, h;
  };
  const Case cases[] = {
      {"empty list", U"", 5, 30, 150, 30},
      {"cols 0 is 1", U"AB", 0, 20, 20, 40},
      {"ten in four columns", ten, 4, 10, 40, 30},
      {"cell 0", U"A", 3, 0, 1, 1},
      {"cut at the side limit", U"AB", 70'000, 10, kMaxGridSide, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rendered img = glyph_grid(v, "Cantarell", "Regular", c.chars, c.cols, c.cell, {0, 0, 0, 255});
    EXPECT_EQ(img.width, c.w);
    EXPECT_EQ(img.height, c.h);
    expect_whole(img);
    if (c.chars.empty()) {
      EXPECT_FALSE(ink(img, 0, img.width));
    }
  }
  // Each glyph sits in its own cell; a character the face lacks leaves its cell empty.
  const std::u32string chars = {U'H', U'\U0001F600', U'H'};
  const Rendered img = glyph_grid(v, "Cantarell", "Regular", chars, 3, 40, {255, 0, 0, 255});
  EXPECT_TRUE(ink(img, 0, 40));
  EXPECT_FALSE(ink(img, 40, 80));
  EXPECT_TRUE(ink(img, 80, 120));
  // Premultiplied opaque red: full alpha pixels are exactly (255, 0, 0, 255).
  bool solid = false;
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    solid = solid || (img.pixels[i] == 255 && img.pixels[i + 1] == 0 && img.pixels[i + 3] == 255);
    EXPECT_LE(img.pixels[i], img.pixels[i + 3]);
  }
  EXPECT_TRUE(solid);
}

// The advances hb-shape gives for the text in the font file, in font units.
std::vector<long> hb_advances(const char* file, const std::string& text, const std::string& variations = "") {
  std::string cmd = std::string("hb-shape --no-glyph-names --no-clusters ") + file + " '" + text + "'";
  if (!variations.empty()) cmd += " --variations=" + variations;
  const std::string out = test::run(cmd);
  std::vector<long> adv;
  const qv::test::Regex re(R"(\+(-?\d+))");
  for (const qv::test::Match& m : qv::test::regex_matches(out, re)) {
    adv.push_back(std::stol(m[1]));
  }
  EXPECT_FALSE(adv.empty()) << cmd << ": " << out;
  return adv;
}

TEST(TextLine, WidthIsTheShapedWidthRoundedUpPlusTwo) {
  const fonts::ScopedFonts v = fonts_once().view();
  struct Case {
    const char* file;
    const char* family;
    const char* style;
    const char* variations;
    std::uint32_t height;
  };
  const Case cases[] = {
      {kCantarell, "Cantarell", "Regular", "", 18},
      {kCantarell, "Cantarell", "Regular", "", 36},
      {kInterVar, "Inter", "Regular", "wght=400", 36},
      {kInterVar, "Inter", "Bold", "wght=700", 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + c.style + " " + std::to_string(c.height));
    const fonts::FaceRef face = v.face(c.family, c.style);
    ASSERT_EQ(face->family(), c.family);
    double sum = 0;
    for (long a : hb_advances(c.file, "Sample", c.variations)) sum += a;
    const double k = c.height * 0.72 / face->units_per_em();
    const Rendered img = text_line(v, c.family, c.style, "Sample", c.height, {20, 20, 20, 255});
    EXPECT_EQ(img.width, static_cast<std::uint32_t>(std::ceil(sum * k)) + 2);
    EXPECT_EQ(img.height, c.height);
    expect_whole(img);
    // Drawn from x = 1: the first column is empty, ink follows.
    EXPECT_FALSE(ink(img, 0, 1));
    EXPECT_TRUE(ink(img, 1, img.width));
  }
}

TEST(TextLine, HeightsAndEmptyText) {
  const fonts::ScopedFonts v = fonts_once().view();
  const Rendered none = text_line(v, "Cantarell", "Regular", "", 18, {0, 0, 0, 255});
  EXPECT_EQ(none.width, 2u);
  EXPECT_EQ(none.height, 18u);
  const Rendered zero = text_line(v, "Cantarell", "Regular", "Sample", 0, {0, 0, 0, 255});
  EXPECT_EQ(zero.height, 1u);
  EXPECT_GE(zero.width, 1u);
  expect_whole(zero);
  // 600 is cut to 512 rows while the glyphs keep the scale of 600: the width is that of 600.
  const Rendered tall = text_line(v, "Cantarell", "Regular", "Sa", 600, {0, 0, 0, 255});
  const fonts::FaceRef face = v.face("Cantarell", "Regular");
  double sum = 0;
  for (long a : hb_advances(kCantarell, "Sa")) sum += a;
  EXPECT_EQ(tall.height, kMaxLineHeight);
  EXPECT_EQ(tall.width, static_cast<std::uint32_t>(std::ceil(sum * 600 * 0.72 / face->units_per_em())) + 2);
  expect_whole(tall);
  // A long text is cut at the width limit.
  const Rendered wide = text_line(v, "Cantarell", "Regular", std::string(2000, 'W'), 40, {0, 0, 0, 255});
  EXPECT_EQ(wide.width, kMaxLineWidth);
  expect_whole(wide);
  // An unknown family draws the fallback face (here the database's first) rather than failing.
  const Rendered unknown = text_line(v, "No Such Family", "Regular", "Sample", 18, {0, 0, 0, 255});
  expect_whole(unknown);
}

TEST(TextLine, MissingCharacterWithADrawnAndAnEmptyNotdef) {
  const fonts::ScopedFonts v = fonts_once().view();
  // U+4E00 is in neither face. "H" + missing + "H": the missing glyph keeps its advance.
  for (const char* family : {"Cantarell", "Nimbus Sans"}) {
    SCOPED_TRACE(family);
    const fonts::FaceRef face = v.face(family, "Regular");
    ASSERT_EQ(face->family(), family);
    const std::uint32_t h = 40;
    const double k = h * 0.72 / face->units_per_em();
    const double hw = face->advance(face->glyph_for(U'H')) * k;
    const double nw = face->advance(0) * k;
    const Rendered img = text_line(v, family, "Regular", "H\xe4\xb8\x80H", h, {0, 0, 0, 255});
    expect_whole(img);
    const auto x = [](double at) { return static_cast<std::uint32_t>(std::lround(at)); };
    // The .notdef's own cell, inset a pixel from both neighbours.
    const bool notdef_ink = ink(img, x(1 + hw + 1), x(1 + hw + nw - 1));
    const bool drawn = !fonts::FontDb::missing_box(*face).has_value();
    EXPECT_EQ(notdef_ink, drawn);
    // The second H in its place after the advance.
    EXPECT_TRUE(ink(img, x(1 + hw + nw), img.width));
  }
}

}  // namespace
}  // namespace qv::glyphs
