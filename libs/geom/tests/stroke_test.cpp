#include "geom/stroke.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geom/arc.hpp"
#include "geom/detail/numbers.hpp"
#include "geom/hit.hpp"
#include "geom/offset.hpp"
#include "outline_measure.hpp"

namespace qv {
namespace {

using test::polyline;

using stroke::Cap;
using stroke::Join;
using stroke::Style;

using detail::kPi;

void expect_rect_near(const Rect& r, const Rect& e, double tol, const std::string& what) {
  EXPECT_NEAR(r.x0, e.x0, tol) << what;
  EXPECT_NEAR(r.y0, e.y0, tol) << what;
  EXPECT_NEAR(r.x1, e.x1, tol) << what;
  EXPECT_NEAR(r.y1, e.y1, tol) << what;
}

TEST(Stroke, CapsOfAStraightLine) {
  const BezPath line = polyline({{0, 0}, {100, 0}});
  struct Case {
    const char* name;
    Cap start, end;
    double area;
    Rect box;
  };
  const Case cases[] = {
      {"butt", Cap::Butt, Cap::Butt, 1000, {0, -5, 100, 5}},
      {"square", Cap::Square, Cap::Square, 1100, {-5, -5, 105, 5}},
      {"round", Cap::Round, Cap::Round, 1000 + 25 * kPi, {-5, -5, 105, 5}},
      {"round start, butt end", Cap::Round, Cap::Butt, 1000 + 12.5 * kPi, {-5, -5, 100, 5}},
      {"butt start, square end", Cap::Butt, Cap::Square, 1050, {0, -5, 105, 5}},
  };
  for (const Case& c : cases) {
    const BezPath out = stroke::outline(line, Style{10, Join::Miter, c.start, c.end, 4}, 0.001);
    EXPECT_NEAR(test::filled_area(out), c.area, 0.05) << c.name;
    expect_rect_near(out.bounding_box(), c.box, 1e-3, c.name);
    // Both edges run the whole length.
    EXPECT_NE(test::winding(out, {50, 4.9}), 0) << c.name;
    EXPECT_NE(test::winding(out, {50, -4.9}), 0) << c.name;
    EXPECT_EQ(test::winding(out, {50, 5.1}), 0) << c.name;
  }
}

// An L of two sides of length 100 turning through a right angle, width 10. The two straight parts
// overlap by 25 at the corner; the join adds the outer corner square, a triangle or a quarter disc.
TEST(Stroke, JoinsAtARightAngle) {
  const BezPath ell = polyline({{0, 0}, {100, 0}, {100, 100}});
  struct Case {
    const char* name;
    Join join;
    double limit;
    double area;
  };
  const Case cases[] = {
      {"miter", Join::Miter, 4, 2000},
      {"miter beyond the limit (sqrt 2 > 1.2) bevels", Join::Miter, 1.2, 1987.5},
      {"bevel", Join::Bevel, 4, 1987.5},
      {"round", Join::Round, 4, 1975 + 25 * kPi / 4},
  };
  for (const Case& c : cases) {
    const BezPath out = stroke::outline(ell, Style{10, c.join, Cap::Butt, Cap::Butt, c.limit}, 0.001);
    EXPECT_NEAR(test::filled_area(out), c.area, 0.05) << c.name;
    expect_rect_near(out.bounding_box(), {0, -5, 105, 100}, 1e-3, c.name);
    // The outer corner point is covered by the miter only.
    EXPECT_EQ(test::winding(out, {104.5, -4.5}) != 0, c.join == Join::Miter && c.limit > 1.5) << c.name;
    // The inner corner is covered whatever the join.
    EXPECT_NE(test::winding(out, {96, 4}), 0) << c.name;
  }
}

TEST(Stroke, MiterLimitOnASharpAngle) {
  // The second side comes back at about 11.3 degrees to the first: the miter is 1/sin(5.65°) ≈ 10.15
  // half-widths long.
  const BezPath vee = polyline({{0, 0}, {100, 0}, {0, 20}});
  const Vec2 t0{1, 0};
  const Vec2 t1 = Vec2{-100, 20} / std::hypot(100.0, 20.0);
  const double half = 5, ratio = 1 / std::sqrt(0.5 * (1 + dot(t0, t1)));
  const Vec2 bisector = (t0 - t1) / length(t0 - t1);
  const Point tip = Point{100, 0} + bisector * (half * ratio);

  const BezPath long_miter = stroke::outline(vee, Style{10, Join::Miter, Cap::Butt, Cap::Butt, 11}, 0.001);
  EXPECT_NEAR(long_miter.bounding_box().x1, tip.x, 1e-9);
  const BezPath beveled = stroke::outline(vee, Style{10, Join::Miter, Cap::Butt, Cap::Butt, 10}, 0.001);
  EXPECT_LT(beveled.bounding_box().x1, 101.0);
  EXPECT_EQ(beveled, stroke::outline(vee, Style{10, Join::Bevel, Cap::Butt, Cap::Butt, 10}, 0.001));
}

TEST(Stroke, ClosedSquareLeavesItsInsideEmpty) {
  const BezPath square = polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
  const BezPath miter = stroke::outline(square, Style{10, Join::Miter, Cap::Round, Cap::Round, 4}, 0.001);
  EXPECT_NEAR(test::filled_area(miter), 110.0 * 110 - 90.0 * 90, 0.05);
  expect_rect_near(miter.bounding_box(), {-5, -5, 105, 105}, 1e-9, "miter");
  EXPECT_EQ(test::winding(miter, {50, 50}), 0);
  EXPECT_NE(test::winding(miter, {-4.5, -4.5}), 0);  // the closing corner is joined too, no cap
  EXPECT_NE(test::winding(miter, {50, 96}), 0);

  const BezPath round = stroke::outline(square, Style{10, Join::Round, Cap::Butt, Cap::Butt, 4}, 0.001);
  EXPECT_NEAR(test::filled_area(round), 4000 - 4 * (25 - 25 * kPi / 4), 0.05);
  EXPECT_EQ(test::winding(round, {-4.5, -4.5}), 0);
}

// Every point of the outline lies half the width from the path, within the tolerance, where the path
// bends more gently than that; and the path itself is covered all along.
TEST(Stroke, CurvedOutlineStaysHalfTheWidthAway) {
  struct Case {
    const char* name;
    BezPath path;
    double width;
  };
  BezPath wave;
  wave.move_to({0, 0});
  wave.cubic_to({40, -60}, {80, 60}, {120, 0});
  wave.quad_to({160, -60}, {200, 30});  // leaves the cubic in its direction: no join
  const Case cases[] = {
      {"circle", arc::circle({0, 0}, 50), 10},
      {"wave", wave, 8},
  };
  for (const Case& c : cases) {
    for (double tol : {0.1, 0.001}) {
      const BezPath out = stroke::outline(c.path, Style{c.width, Join::Round, Cap::Round, Cap::Round, 4}, tol);
      for (const auto& poly : test::polygons(out, 16))
        for (Point q : poly) {
          const double d = hit::distance_to_outline(c.path, q);
          ASSERT_NEAR(d, c.width / 2, tol + 1e-6) << c.name << " tol " << tol << " at " << q.x << ", " << q.y;
        }
      const auto polys = test::polygons(out);
      c.path.for_each_segment([&](const PathSeg& s) {
        for (double t = 0; t <= 1; t += 0.01) EXPECT_NE(test::winding(polys, s.eval(t)), 0) << c.name;
      });
    }
  }
  // A ring of width 10 about a circle of radius 50: the edges may stray by the tolerance over both
  // circumferences (0.63), the flattening in the measurement loses about 0.3.
  const BezPath ring = stroke::outline(arc::circle({0, 0}, 50), Style{10, Join::Miter, Cap::Butt, Cap::Butt, 4}, 0.001);
  EXPECT_NEAR(test::filled_area(ring), 1000 * kPi, 1.2);
  EXPECT_EQ(test::winding(ring, {0, 0}), 0);
}

// A stroke wider than the curve's bend: the sides' offsets run backwards there, and the region beyond
// the centre of curvature must still be filled, not cancelled out.
TEST(Stroke, WiderThanTheBend) {
  struct Case {
    const char* name;
    double width;
    double area;
  };
  const Case cases[] = {
      {"ring with a hole", 18, kPi * (19.0 * 19 - 1.0 * 1)},
      {"just closes", 22, kPi * 21 * 21},
      {"much wider", 50, kPi * 35 * 35},
  };
  for (const Case& c : cases) {
    const BezPath out = stroke::outline(arc::circle({0, 0}, 10), Style{c.width, Join::Miter, Cap::Butt, Cap::Butt, 4}, 0.01);
    EXPECT_NEAR(test::filled_area(out, true, 0.05), c.area, 0.01 * c.area) << c.name;
    EXPECT_EQ(test::winding(out, {0.5, 0.5}) != 0, c.width > 20) << c.name;
  }

  // A rounded corner of radius 3 drawn 10 wide: everything within 5 of the path is covered, the inside
  // of the bend included, and nothing much further away.
  BezPath corner;
  corner.move_to({0, 50});
  corner.line_to({0, 3});
  corner.cubic_to({0, 3 - 3 * 0.5522847498307936}, {3 - 3 * 0.5522847498307936, 0}, {3, 0});
  corner.line_to({50, 0});
  const auto polys = test::polygons(stroke::outline(corner, Style{10, Join::Miter, Cap::Butt, Cap::Butt, 4}, 0.01));
  for (double x = -8; x <= 10; x += 0.5)
    for (double y = -8; y <= 10; y += 0.5) {
      const double d = hit::distance_to_outline(corner, {x, y});
      const bool covered = test::winding(polys, {x, y}) != 0;
      if (std::abs(d - 5) > 0.05) {
        EXPECT_EQ(covered, d < 5) << x << ", " << y;
      }
    }
}

TEST(Stroke, CuspTurnsLikeAJoin) {
  // The curve stops at t = 0.5, at (50, 75), and turns straight back.
  BezPath cusp;
  cusp.move_to({0, 0});
  cusp.cubic_to({100, 100}, {0, 100}, {100, 0});
  const BezPath out = stroke::outline(cusp, Style{6, Join::Round, Cap::Butt, Cap::Butt, 4}, 0.01);
  for (const auto& poly : test::polygons(out, 16))
    for (Point q : poly) {
      ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
      ASSERT_LE(hit::distance_to_outline(cusp, q), 3 + 0.01 + 1e-6);
    }
  // The round join puts a half disc beyond the cusp point.
  EXPECT_NE(test::winding(out, {50, 77.5}), 0);
  EXPECT_NEAR(out.bounding_box().y1, 78, 0.02);
}

TEST(Stroke, PointsAndEmptyInput) {
  BezPath dot;
  dot.move_to({10, 10});
  dot.line_to({10, 10});
  const BezPath round = stroke::outline(dot, Style{4, Join::Miter, Cap::Round, Cap::Round, 4}, 0.001);
  EXPECT_NEAR(test::filled_area(round), 4 * kPi, 0.01);
  const BezPath square = stroke::outline(dot, Style{4, Join::Miter, Cap::Square, Cap::Square, 4}, 0.001);
  EXPECT_NEAR(test::filled_area(square), 16, 1e-6);
  EXPECT_EQ(square.bounding_box(), (Rect{8, 8, 12, 12}));
  EXPECT_TRUE(stroke::outline(dot, Style{4, Join::Miter, Cap::Butt, Cap::Butt, 4}, 0.001).empty());

  BezPath closed_dot;
  closed_dot.move_to({0, 0});
  closed_dot.close_path();
  EXPECT_NEAR(test::filled_area(stroke::outline(closed_dot, Style{2, Join::Round, Cap::Round, Cap::Round, 4}, 1e-3)),
              kPi, 0.01);

  BezPath lone;
  lone.move_to({5, 5});
  EXPECT_TRUE(stroke::outline(lone, Style{4, Join::Round, Cap::Round, Cap::Round, 4}, 0.01).empty());
  EXPECT_TRUE(stroke::outline(BezPath{}, Style{}, 0.01).empty());

  const BezPath line = polyline({{0, 0}, {10, 0}});
  for (double width : {0.0, -3.0, double(NAN), double(INFINITY)})
    EXPECT_TRUE(stroke::outline(line, Style{width, Join::Miter, Cap::Round, Cap::Round, 4}, 0.01).empty()) << width;
  // A tolerance of 0 or NaN is raised to a small positive one rather than refining forever.
  for (double tol : {0.0, double(NAN)})
    EXPECT_NEAR(test::filled_area(stroke::outline(line, Style{2, Join::Miter, Cap::Round, Cap::Round, 4}, tol)),
                20 + kPi, 0.01);
}

TEST(Stroke, SegmentsOfLengthZeroDoNotBreakTheJoin) {
  const BezPath with_dup = polyline({{0, 0}, {100, 0}, {100, 0}, {100, 100}});
  const BezPath plain = polyline({{0, 0}, {100, 0}, {100, 100}});
  const Style style{10, Join::Miter, Cap::Butt, Cap::Butt, 4};
  EXPECT_EQ(stroke::outline(with_dup, style, 0.01), stroke::outline(plain, style, 0.01));
}

TEST(Stroke, SubpathsAreStrokedApart) {
  BezPath two = polyline({{0, 0}, {10, 0}});
  two.move_to({0, 50});
  two.line_to({10, 50});
  const BezPath out = stroke::outline(two, Style{2, Join::Miter, Cap::Butt, Cap::Butt, 4}, 0.01);
  EXPECT_NEAR(test::filled_area(out), 40, 1e-6);
  EXPECT_EQ(test::winding(out, {5, 25}), 0);
}

}  // namespace
}  // namespace qv
