#include "compose/path_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>

#include "compose/tests/doc_fixtures.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"
#include "geom/affine.hpp"
#include "geom/shapes.hpp"

namespace qv::compose {
namespace {

// A frame whose text runs along a straight path from (100, 200) to (400, 200), the text starting 20
// points in, composed as one line of baseline 12, ascent 9 and descent 3.
struct PathTextFixture {
  Item item;
  FrameText frame;

  explicit PathTextFixture(PathAlign align = PathAlign::baseline, bool flip = false) {
    item = Item(ItemId{5}, LayerId{1}, Shape::graphicLine, shapes::line(100, 200, 400, 200));
    TextFrameOptions options;
    options.path = PathType{20, std::nullopt, flip, align};
    item.content = TextFrame{StoryId{1}, options};
    Line line;
    line.baseline = 12;
    line.ascent = 9;
    line.descent = 3;
    frame.lines.push_back(line);
  }
};

TEST(PathTextMap, OnlyForTextOnAPath) {
  PathTextFixture fixture;
  EXPECT_TRUE(PathTextMap::new_(fixture.item, fixture.frame));
  Item plain = test::frame_item(6, 1, {0, 0, 100, 100});
  EXPECT_FALSE(PathTextMap::new_(plain, fixture.frame));
  Item graphic = test::shape_item(7, {0, 0, 100, 100});
  EXPECT_FALSE(PathTextMap::new_(graphic, fixture.frame));
  // Without lines the baseline and reference are 0.
  const auto empty = PathTextMap::new_(fixture.item, FrameText{});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->baseline, 0);
  EXPECT_EQ(empty->ref_y, 0);
}

// Points beside the same spot of the path, at any distance on either side, map to one text point on
// the first line's baseline.
TEST(PathTextMap, PointsBesideThePathHitOneSpot) {
  PathTextFixture fixture;
  const auto map = PathTextMap::new_(fixture.item, fixture.frame);
  ASSERT_TRUE(map);
  for (const double off : {0.0, 3.0, -40.0, 250.0, -1e6}) {
    const Point t = map->to_text({250, 200 + off});
    EXPECT_NEAR(t.x, 130, 1e-6) << off;  // 150 along the path, less the start of 20
    EXPECT_EQ(t.y, 12) << off;
  }
  // Flipped, distances run from the path's end.
  PathTextFixture flipped(PathAlign::baseline, true);
  const auto back = PathTextMap::new_(flipped.item, flipped.frame);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->to_text({300, 150}).x, 80, 1e-6);
}

// The line's reference for the alignment lies on the path; text space maps back onto the path along
// its normal.
TEST(PathTextMap, AlignmentReferences) {
  struct Case {
    PathAlign align;
    double ref_y;
  };
  const Case cases[] = {{PathAlign::baseline, 12}, {PathAlign::ascender, 3}, {PathAlign::descender, 15},
                        {PathAlign::center, 9}};
  for (const Case& c : cases) {
    PathTextFixture fixture(c.align);
    const auto map = PathTextMap::new_(fixture.item, fixture.frame);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->ref_y, c.ref_y) << static_cast<int>(c.align);
    const Point on = map->to_path({30, c.ref_y});
    EXPECT_NEAR(on.x, 150, 1e-6);
    EXPECT_NEAR(on.y, 200, 1e-9);
    EXPECT_NEAR(map->to_path({30, c.ref_y + 5}).y, 205, 1e-9);  // below the path, as y grows down
  }
}

// ---- Glyphs bent onto the path ----

// A composition of one line (baseline 12, ascent 9, descent 3) of 12 pt glyphs of the default face,
// each (character, x, style) given; run style 0 plain, 1 skewed 10 degrees.
struct BentFixture {
  ComposedStory composed;
  FrameText frame;
  fonts::FaceRef face = fonts::FontDb::global().scoped(0).face("", "");
  double scale = 12 / face->units_per_em();

  BentFixture(std::initializer_list<std::tuple<char32_t, double, std::uint32_t>> glyphs) {
    RunStyle plain;
    RunStyle skewed;
    skewed.skew = 10;
    composed.run_styles = {plain, skewed};
    Line line;
    line.baseline = 12;
    line.ascent = 9;
    line.descent = 3;
    std::vector<PlacedGlyph> placed;
    for (const auto& [c, x, style] : glyphs) {
      PlacedGlyph g;
      g.face = face;
      g.gid = face->glyph_for(c);
      g.x = x;
      g.advance = 8;
      g.sx = g.sy = scale;
      g.style = style;
      g.visible = c != U'\t';
      placed.push_back(g);
    }
    line.glyphs = std::move(placed);
    frame.lines.push_back(line);
  }
  // The outline of glyph i as a straight frame draws it: [sx, 0, k·sy, sy, x, baseline + y].
  BezPath straight(std::size_t i) const {
    const PlacedGlyph& g = frame.lines[0].glyphs[i];
    const double k = -std::tan(composed.run_styles[g.style].skew * std::numbers::pi / 180);
    BezPath out = *fonts::FontDb::global().outline(*g.face, g.gid);
    out.apply_affine(Affine{g.sx, 0, k * g.sy, g.sy, g.x, 12 + g.y});
    return out;
  }
};

Point centre_of(const BezPath& p) {
  const Rect b = p.bounding_box();
  return {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2};
}

// On a straight path the bent glyphs are the straight frame's, moved to where the path starts (the
// line's baseline on the path), skew slanting the same way; styles come in order of first use.
TEST(PathGlyphs, StraightPathMatchesAStraightFrame) {
  BentFixture f({{U'H', 10, 1}, {U'x', 30, 0}, {U'l', 50, 1}});
  const BezPath path = shapes::line(100, 200, 400, 200).to_bezpath();
  const auto bent = path_glyphs(f.composed, f.frame, path, PathType{0, std::nullopt, false, PathAlign::baseline});
  ASSERT_EQ(bent.size(), 2u);
  EXPECT_EQ(bent[0].first, 1u);
  EXPECT_EQ(bent[1].first, 0u);
  BezPath want1 = f.straight(0);
  const BezPath third = f.straight(2);
  want1.elements.insert(want1.elements.end(), third.elements.begin(), third.elements.end());
  want1.apply_affine(Affine::translate(100, 188));
  ASSERT_EQ(bent[0].second.elements.size(), want1.elements.size());
  for (std::size_t e = 0; e < want1.elements.size(); ++e)
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(bent[0].second.elements[e].p[k].x, want1.elements[e].p[k].x, 1e-6) << e;
      EXPECT_NEAR(bent[0].second.elements[e].p[k].y, want1.elements[e].p[k].y, 1e-6) << e;
    }
  // The skewed H leans right at its top, as in a straight frame: its top is further right than its
  // unskewed outline's.
  BentFixture upright({{U'H', 10, 0}});
  const auto plain = path_glyphs(upright.composed, upright.frame, path, PathType{});
  ASSERT_EQ(plain.size(), 1u);
  const Rect skewed_box = want1.bounding_box(), plain_box = plain[0].second.bounding_box();
  EXPECT_GT(skewed_box.x1, plain_box.x1);
}

// Flipped on a circle, text runs the other way about it and upside down: the glyphs sit on the other
// side of the path and follow one another in the other sense of turning.
TEST(PathGlyphs, FlippedCircleRunsTheOtherWayUpsideDown) {
  const BezPath circle = shapes::ellipse({200, 200, 400, 400}).to_bezpath();
  const Point centre{300, 300};
  const auto side_and_turn = [&](bool flip) {
    BentFixture f({{U'H', 10, 0}, {U'H', 60, 1}});
    f.composed.run_styles[0].fill = "a";
    // Two styles so that each glyph is an entry of its own.
    f.composed.run_styles[1].skew = 0;
    const auto bent = path_glyphs(f.composed, f.frame, circle, PathType{0, std::nullopt, flip, PathAlign::baseline});
    EXPECT_EQ(bent.size(), 2u);
    const Point a = centre_of(bent.at(0).second), b = centre_of(bent.at(1).second);
    const double ra = std::hypot(a.x - centre.x, a.y - centre.y);
    const double cross = (a.x - centre.x) * (b.y - centre.y) - (a.y - centre.y) * (b.x - centre.x);
    return std::pair(ra > 100, cross > 0);
  };
  const auto [outside, clockwise] = side_and_turn(false);
  const auto [flipped_outside, flipped_clockwise] = side_and_turn(true);
  EXPECT_NE(outside, flipped_outside);
  EXPECT_NE(clockwise, flipped_clockwise);
}

// A glyph whose centre lies past the path's end is set at the end point; tabs, spaces and glyphs of
// styles the composition lacks give nothing.
TEST(PathGlyphs, PastTheEndAndGlyphsWithoutOutlines) {
  BentFixture f({{U'H', 1000, 0}, {U'\t', 20, 0}, {U' ', 30, 0}, {U'x', 40, 7}});
  const BezPath path = shapes::line(100, 200, 400, 200).to_bezpath();
  const auto bent = path_glyphs(f.composed, f.frame, path, PathType{});
  ASSERT_EQ(bent.size(), 1u);
  const Rect b = bent[0].second.bounding_box();
  EXPECT_LT(b.x0, 400);
  EXPECT_GT(b.x1, 400);
  EXPECT_LT(b.y1, 200.5);
  const BezPath straight = f.straight(0);
  EXPECT_EQ(bent[0].second.elements.size(), straight.elements.size());
  // No segments, no glyphs.
  EXPECT_TRUE(path_glyphs(f.composed, f.frame, BezPath{}, PathType{}).empty());
}

}  // namespace
}  // namespace qv::compose
