#include "compose/vertical_glyph.hpp"

#include <gtest/gtest.h>

#include "fonts/fontdb.hpp"
#include "fonts/vertical.hpp"

namespace qv::compose {
namespace {

// BIZ UDPGothic (compiled in) has kanji and Latin letters and vertical metrics.
fonts::FaceRef gothic() {
  fonts::FaceRef face = fonts::FontDb::global().scoped(0).exact_face("BIZ UDPGothic", "Regular");
  EXPECT_NE(face, nullptr);
  return face;
}

PlacedGlyph glyph_of(const fonts::FaceRef& face, char32_t c) {
  PlacedGlyph g;
  g.face = face;
  g.gid = face->glyph_for(c);
  g.x = 30;
  g.y = -2;
  g.sx = g.sy = 12.0 / face->units_per_em();  // 12 pt
  g.advance = face->advance(g.gid) * g.sx;
  return g;
}

double em_middle(const fonts::FontFace& face) { return (face.em_box().top + face.em_box().bottom) / 2 / face.units_per_em(); }

TEST(VerticalXf, KanjiStandsAsItIsAndOtherGlyphsNeedAFace) {
  const fonts::FaceRef face = gothic();
  ASSERT_NE(face, nullptr);
  const PlacedGlyph kanji = glyph_of(face, U'\u6F22');
  ASSERT_NE(kanji.gid, 0u);
  EXPECT_FALSE(vertical_xf(kanji, nullptr, 40).has_value());
  PlacedGlyph faceless = glyph_of(face, U'A');
  faceless.shaper_flag = true;
  faceless.face = nullptr;
  EXPECT_FALSE(vertical_xf(faceless, nullptr, 40).has_value());
}

TEST(VerticalXf, TurnedLatinLetterLiesAcrossTheColumnCentredOnTheEmBox) {
  const fonts::FaceRef face = gothic();
  ASSERT_NE(face, nullptr);
  PlacedGlyph a = glyph_of(face, U'A');
  ASSERT_NE(a.gid, 0u);
  a.shaper_flag = true;
  const double baseline = 40;
  const std::optional<Affine> t = vertical_xf(a, nullptr, baseline);
  ASSERT_TRUE(t.has_value());
  // A quarter turn: the letter's advance, along +x before, runs along −y after.
  EXPECT_EQ(t->a, 6.123233995736766e-17);
  EXPECT_EQ(t->b, -1.0);
  EXPECT_EQ(t->c, 1.0);
  EXPECT_EQ(t->d, 6.123233995736766e-17);
  // The pen moves down the line by the glyph's vertical origin, and the letter's advance is centred
  // on the middle of the em box.
  const double origin = fonts::VerticalFuncs::of(*face).metrics().origin(a.gid) * a.sy;
  const double middle = baseline + a.y - em_middle(*face) * face->units_per_em() * a.sy;
  const Point start = t->apply({a.x, baseline + a.y});
  const Point end = t->apply({a.x + face->advance(a.gid) * a.sx, baseline + a.y});
  EXPECT_NEAR(start.x, a.x + origin, 1e-9);
  EXPECT_NEAR(end.x, a.x + origin, 1e-9);
  EXPECT_NEAR((start.y + end.y) / 2, middle, 1e-9);
  EXPECT_GT(start.y, end.y);
}

TEST(VerticalXf, UprightBlockTurnsAboutItsOwnCentre) {
  const fonts::FaceRef face = gothic();
  ASSERT_NE(face, nullptr);
  PlacedGlyph g = glyph_of(face, U'1');
  const shape::UprightBlock block{.upright = true, .x_offset = 1.5, .width = 7, .size = 12};
  g.shaper_flag = true;  // an upright block wins over the turned flag
  const double baseline = 40;
  const std::optional<Affine> t = vertical_xf(g, &block, baseline);
  ASSERT_TRUE(t.has_value());
  const double em = em_middle(*face);
  const Point pen = t->apply({g.x, baseline + g.y});
  EXPECT_NEAR(pen.x, g.x + 1.5 + em * 12, 1e-9);
  EXPECT_NEAR(pen.y, baseline + g.y - em * 12 - 7, 1e-9);
}

}  // namespace
}  // namespace qv::compose
