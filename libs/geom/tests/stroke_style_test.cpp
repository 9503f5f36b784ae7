#include "geom/stroke_style.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geom/arc.hpp"
#include "geom/hit.hpp"
#include "geom/path.hpp"
#include "outline_measure.hpp"

namespace qv {
namespace {

using test::polyline;

using stroke_style::Band;

constexpr double kThird = 0.3333333333333333;

BezPath square(double x0, double y0, double side) {
  return polyline({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}}, true);
}

void expect_points(const std::vector<stroke_style::Sample>& got, const std::vector<Point>& want, Vec2 tangent,
                   const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].point.x, want[i].x, 1e-9) << what << " #" << i;
    EXPECT_NEAR(got[i].point.y, want[i].y, 1e-9) << what << " #" << i;
    EXPECT_NEAR(got[i].tangent.x, tangent.x, 1e-12) << what;
    EXPECT_NEAR(got[i].tangent.y, tangent.y, 1e-12) << what;
  }
}

TEST(StrokeStyleSamples, SpacingAlongLines) {
  const BezPath ten = polyline({{0, 0}, {10, 0}});
  expect_points(stroke_style::samples(ten, 2.5), {{0, 0}, {2.5, 0}, {5, 0}, {7.5, 0}, {10, 0}}, {1, 0}, "step 2.5");
  expect_points(stroke_style::samples(ten, 3), {{0, 0}, {3, 0}, {6, 0}, {9, 0}}, {1, 0}, "step 3");

  // The spacing carries on into the next segment: 1 is left over, so the next sample is 2 along it.
  const auto bent = stroke_style::samples(polyline({{0, 0}, {10, 0}, {10, 10}}), 3);
  ASSERT_EQ(bent.size(), 7u);
  EXPECT_NEAR(bent[4].point.y, 2, 1e-9);
  EXPECT_NEAR(bent[4].point.x, 10, 1e-9);
  EXPECT_NEAR(bent[4].tangent.y, 1, 1e-12);

  // A segment of length 0 contributes nothing and leaves the spacing alone.
  expect_points(stroke_style::samples(polyline({{0, 0}, {5, 0}, {5, 0}, {10, 0}}), 3), {{0, 0}, {3, 0}, {6, 0}, {9, 0}},
                {1, 0}, "zero-length segment");

  // Also across subpaths, the jump between them not measured.
  BezPath two = polyline({{0, 0}, {4, 0}});
  two.move_to({100, 0});
  two.line_to({110, 0});
  expect_points(stroke_style::samples(two, 3), {{0, 0}, {3, 0}, {102, 0}, {105, 0}, {108, 0}}, {1, 0}, "subpaths");

  EXPECT_TRUE(stroke_style::samples(BezPath{}, 1).empty());
  for (double step : {0.0, -1.0, double(NAN), double(INFINITY)})
    EXPECT_TRUE(stroke_style::samples(ten, step).empty()) << step;
}

TEST(StrokeStyleSamples, SpacingAlongCurves) {
  // On a circle of radius 50, samples 5 apart in arc length lie 2·50·sin(5/100) apart in a straight line.
  const auto s = stroke_style::samples(arc::circle({0, 0}, 50), 5);
  ASSERT_EQ(s.size(), 63u);  // 314.16 / 5
  const double chord = 100 * std::sin(0.05);
  for (std::size_t i = 1; i < s.size(); ++i) {
    EXPECT_NEAR(distance(s[i].point, s[i - 1].point), chord, 0.005) << i;
    // The tangent is perpendicular to the radius.
    EXPECT_NEAR(dot(s[i].tangent, s[i].point) / 50, 0, 2e-3) << i;  // the cubic circle leans up to 1.2e-3
  }
}

// A step far below the spacing of doubles, on a curve that has no tangent where the first positions
// fall (all handles on the start): every position tried gives no sample, so only the bound on the
// positions tried ends the walk. It used to run without end.
TEST(StrokeStyleSamples, EndsWhereNoStepMovesOn) {
  BezPath flat;
  flat.move_to({0, 0});
  flat.cubic_to({0, 0}, {0, 0}, {100, 0});
  const auto s = stroke_style::samples(flat, 1e-300);
  EXPECT_LE(s.size(), std::size_t(1) << 22);
}

// Samples found by walking on along a segment agree with those found from its start.
TEST(StrokeStyleSamples, WalkMatchesMeasuringFromTheStart) {
  BezPath s;
  s.move_to({0, 0});
  s.cubic_to({40, -80}, {160, 120}, {200, 0});
  const double step = 0.7;
  const auto got = stroke_style::samples(s, step);
  const PathSeg seg = PathSeg::cubic({0, 0}, {40, -80}, {160, 120}, {200, 0});
  ASSERT_GT(got.size(), 300u);
  for (std::size_t i = 0; i < got.size(); i += 37) {
    const Point want = seg.eval(seg.inv_arclen(double(i) * step, 0.001));
    EXPECT_LT(distance(got[i].point, want), 0.002) << i;
  }
}

// Very long paths: the patterned outline would need gigabytes (hashed on 4.5e6 pt took 2.95 GB, wavy
// on 6e5 pt 2.6 GB), so beyond the element cap the plain stroke of the weight is given instead.
TEST(StrokeStylePatterns, LongPathsGiveThePlainStroke) {
  struct Case {
    const char* name;
    double length;
    BezPath (*pattern)(const BezPath&, double, double);
  };
  const Case cases[] = {{"hashed", 4.5e6, stroke_style::hashed}, {"wavy", 6e5, stroke_style::wavy}};
  for (const Case& c : cases) {
    const BezPath line = polyline({{0, 0}, {c.length, 0}});
    const BezPath out = c.pattern(line, 0.5, 0.01);
    EXPECT_LE(out.size(), 16u) << c.name;
    const Rect box = out.bounding_box();
    EXPECT_NEAR(box.x0, 0, 1e-9) << c.name;
    EXPECT_NEAR(box.x1, c.length, 1e-9) << c.name;
    EXPECT_NEAR(box.y1 - box.y0, 0.5, 1e-9) << c.name;
  }
  // Short of the cap the pattern is drawn.
  EXPECT_GT(stroke_style::hashed(polyline({{0, 0}, {20000, 0}}), 0.5, 0.01).size(), 100000u);
}

TEST(StrokeStyleOffsetPath, MovesTowardsTheLeftOfTravel) {
  const BezPath line = polyline({{0, 0}, {100, 0}});
  EXPECT_EQ(stroke_style::offset_path(line, 0, 0.01), line);
  EXPECT_EQ(stroke_style::offset_path(line, 1e-10, 0.01), line);
  EXPECT_EQ(stroke_style::offset_path(line, 2, 0.01), polyline({{0, -2}, {100, -2}}));
  EXPECT_EQ(stroke_style::offset_path(line, -2, 0.01), polyline({{0, 2}, {100, 2}}));
}

TEST(StrokeStyleOffsetPath, CornersMeetAndSubpathsStayApart) {
  // The square runs clockwise on the page, so positive distances move it outwards.
  const BezPath sq = square(0, 0, 100);
  const BezPath out = stroke_style::offset_path(sq, 5, 0.01);
  EXPECT_EQ(out.bounding_box(), (Rect{-5, -5, 105, 105}));
  EXPECT_NEAR(test::filled_area(out), 110.0 * 110, 0.01);
  EXPECT_EQ(out.elements.back().kind, PathElKind::ClosePath);
  const BezPath in = stroke_style::offset_path(sq, -5, 0.01);
  EXPECT_EQ(in.bounding_box(), (Rect{5, 5, 95, 95}));
  EXPECT_NEAR(test::filled_area(in), 90.0 * 90, 0.01);

  BezPath two = square(0, 0, 10);
  const BezPath other = square(50, 0, 10);
  two.elements.insert(two.elements.end(), other.elements.begin(), other.elements.end());
  const BezPath both = stroke_style::offset_path(two, 1, 0.01);
  int moves = 0;
  for (const PathEl& el : both.elements) moves += el.kind == PathElKind::MoveTo;
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(test::winding(both, {30, 5}), 0);
  EXPECT_NEAR(test::filled_area(both), 2 * 12.0 * 12, 0.01);

  // A circle (running clockwise on the page) moved inwards by 10 is the circle of radius 40.
  const BezPath ring = stroke_style::offset_path(arc::circle({0, 0}, 50), -10, 0.001);
  ring.for_each_segment([](const PathSeg& s) {
    for (int k = 0; k <= 16; ++k) EXPECT_NEAR(length(s.eval(k / 16.0)), 40, 0.03);
  });
}

TEST(StrokeStyleStripes, BandsLieAcrossTheStroke) {
  const BezPath line = polyline({{0, 0}, {100, 0}});
  struct Case {
    const char* name;
    std::vector<Band> bands;
    double area;
    Rect box;
  };
  const Case cases[] = {
      {"whole stroke", {{0, 1}}, 400, {0, -2, 100, 2}},
      // Fraction 0 lies on the side (ty, −tx), here towards −y.
      {"first quarter", {{0, 0.25}}, 100, {0, -2, 100, -1}},
      {"thin thin", {{0, kThird}, {2 * kThird, kThird}}, 2 * 400 * kThird, {0, -2, 100, 2}},
      {"width 0 skipped", {{0.5, 0}, {0.5, 0.25}}, 100, {0, 0, 100, 1}},
  };
  for (const Case& c : cases) {
    const BezPath out = stroke_style::stripes(line, c.bands, 4, 0.01);
    EXPECT_NEAR(test::filled_area(out, true, 0.001), c.area, 0.25) << c.name;  // rows 0.001 apart, 100 long
    const Rect b = out.bounding_box();
    EXPECT_NEAR(b.x0, c.box.x0, 1e-9) << c.name;
    EXPECT_NEAR(b.y0, c.box.y0, 1e-9) << c.name;
    EXPECT_NEAR(b.x1, c.box.x1, 1e-9) << c.name;
    EXPECT_NEAR(b.y1, c.box.y1, 1e-9) << c.name;
  }
  const Band none[] = {{0, 0}, {0.3, -1}};
  EXPECT_TRUE(stroke_style::stripes(line, none, 4, 0.01).empty());
  EXPECT_TRUE(stroke_style::stripes(line, {}, 4, 0.01).empty());
}

// Two bands around a closed square: each is the region between two offsets of the square, with sharp
// corners everywhere, the corner where the path starts included, and nothing in the middle third.
TEST(StrokeStyleStripes, ClosedOutlineHasWholeCorners) {
  const BezPath sq = square(0, 0, 100);
  const Band thin_thin[] = {{0, kThird}, {2 * kThird, kThird}};
  const BezPath out = stroke_style::stripes(sq, thin_thin, 12, 0.01);
  // Outer band between 2 and 6 outside the path, inner band between 2 and 6 inside.
  const double outer = 112.0 * 112 - 104.0 * 104, inner = 96.0 * 96 - 88.0 * 88;
  EXPECT_NEAR(test::filled_area(out), outer + inner, 0.05);
  EXPECT_EQ(out.bounding_box(), (Rect{-6, -6, 106, 106}));
  const auto polys = test::polygons(out);
  struct Probe {
    Point p;
    bool covered;
  };
  const Probe probes[] = {
      {{50, 0}, false},   {{50, -4}, true},  {{50, 4}, true},   {{-4, -4}, true},  {{104, 104}, true},
      {{4, 4}, true},     {{1, 1}, false},   {{-1, -1}, false}, {{7, 7}, false},   {{-7, 50}, false},
      {{-4, 50}, true},   {{96, 50}, true},  {{104, -4}, true}, {{4, 96}, true},
  };
  for (const Probe& pr : probes)
    EXPECT_EQ(test::winding(polys, pr.p) != 0, pr.covered) << pr.p.x << ", " << pr.p.y;

  // Two squares apart: no band runs between them.
  BezPath two = square(0, 0, 20);
  const BezPath other = square(60, 0, 20);
  two.elements.insert(two.elements.end(), other.elements.begin(), other.elements.end());
  const BezPath pair = stroke_style::stripes(two, thin_thin, 3, 0.01);
  for (double x = 25; x <= 55; x += 1) EXPECT_EQ(test::winding(pair, {x, 10}), 0) << x;
}

// Bands along curves, and along a curve meeting a line at corners: every point of the outline keeps
// about the band's inner distance from the path (no ears at inner corners, no stray joins), the path
// itself stays uncovered, and a circle's bands have the areas of their rings.
TEST(StrokeStyleStripes, CurvesAndCurvedCorners) {
  const Band thin_thin[] = {{0, kThird}, {2 * kThird, kThird}};
  const BezPath circle = arc::circle({0, 0}, 50);
  const BezPath rings = stroke_style::stripes(circle, thin_thin, 12, 0.01);
  const double pi = 3.141592653589793;
  EXPECT_NEAR(test::filled_area(rings), pi * (56.0 * 56 - 52.0 * 52) + pi * (48.0 * 48 - 44.0 * 44), 1.5);

  // A half disc: the arc from (0, 0) round through (55, 50) to (0, 100), then straight back up.
  const double h = 100 * 0.5522847498307936;
  SubPath d;
  d.closed = true;
  d.anchors = {Anchor{{0, 0}, {0, 0}, {h, 0}, AnchorKind::Corner}, Anchor{{0, 100}, {h, 100}, {0, 100}, AnchorKind::Corner}};
  const BezPath half_disc = PathData{{d}}.to_bezpath();
  for (const BezPath& path : {circle, half_disc}) {
    const BezPath out = stroke_style::stripes(path, thin_thin, 12, 0.01);
    const auto polys = test::polygons(out, 16);
    for (const auto& poly : polys)
      // A band's miter corner sits where the edges' tangents cross, a little off the curved edge.
      for (Point q : poly) ASSERT_GE(hit::distance_to_outline(path, q), 1.9) << q.x << ", " << q.y;
    path.for_each_segment([&](const PathSeg& s) {
      for (double t = 0; t <= 1; t += 0.05) EXPECT_EQ(test::winding(polys, s.eval(t)), 0);
    });
  }
  // Both bands turn the half disc's corners: on the bisector of the corner at (0, 0), inside the path
  // the inner band lies between 2·√2 and 6·√2 from the corner (the curve leaves along +x), outside
  // the outer band likewise.
  const auto polys = test::polygons(stroke_style::stripes(half_disc, thin_thin, 12, 0.01));
  for (double r : {2.5, 4.0, 5.5}) {
    EXPECT_NE(test::winding(polys, {r, r}), 0) << r;
    EXPECT_NE(test::winding(polys, {-r, -r}), 0) << r;
  }
  EXPECT_EQ(test::winding(polys, {1, 1}), 0);
  EXPECT_EQ(test::winding(polys, {7, 7}), 0);
  EXPECT_EQ(test::winding(polys, {-7, -7}), 0);
}

TEST(StrokeStyleWavy, WaveAlongALine) {
  const BezPath line = polyline({{0, 0}, {200, 0}});
  const double w = 4;  // wavelength 16, a sample every 1, amplitude 1.32, line width 4/3
  const BezPath out = stroke_style::wavy(line, w, 0.001);
  const Rect b = out.bounding_box();
  EXPECT_NEAR(b.y1, 1.32 + w / 6, 1e-3);
  EXPECT_NEAR(b.y0, -(1.32 + w / 6), 1e-3);
  EXPECT_NEAR(b.x0, -w / 6, 1e-3);
  EXPECT_NEAR(b.x1, 200 + w / 6, 0.01);
  const auto polys = test::polygons(out);
  EXPECT_NE(test::winding(polys, {0, 0}), 0);         // starts on the path
  EXPECT_NE(test::winding(polys, {4, 1.32}), 0);      // first crest on the (−ty, tx) side, 4 samples on
  EXPECT_EQ(test::winding(polys, {4, -1.32}), 0);
  EXPECT_NE(test::winding(polys, {12, -1.32}), 0);    // then the trough
  EXPECT_EQ(test::winding(polys, {8, 1.32}), 0);

  // Weight 0.1: the wavelength is still 2.
  const BezPath fine = stroke_style::wavy(polyline({{0, 0}, {20, 0}}), 0.1, 0.001);
  const auto fine_polys = test::polygons(fine);
  EXPECT_NE(test::winding(fine_polys, {0.5, 0.033}), 0);
  EXPECT_NE(test::winding(fine_polys, {1.5, -0.033}), 0);
  EXPECT_NE(test::winding(fine_polys, {2.5, 0.033}), 0);

  EXPECT_TRUE(stroke_style::wavy(BezPath{}, 4, 0.01).empty());
  EXPECT_TRUE(stroke_style::wavy(line, 0, 0.01).empty());

  // Each subpath gets a wave line of its own.
  BezPath two = polyline({{0, 0}, {20, 0}});
  two.move_to({0, 50});
  two.line_to({20, 50});
  const BezPath pair = stroke_style::wavy(two, 2, 0.01);
  for (double y = 5; y <= 45; y += 5) EXPECT_EQ(test::winding(pair, {20, y}), 0) << y;
}

TEST(StrokeStyleHashed, MarksAcrossTheLine) {
  // Weight 5: a mark 5 long and 0.9 wide every 3.
  const BezPath out = stroke_style::hashed(polyline({{0, 0}, {10, 0}}), 5, 0.01);
  EXPECT_NEAR(test::filled_area(out), 4 * 5 * 0.9, 1e-6);
  const Rect b = out.bounding_box();
  EXPECT_NEAR(b.x0, -0.45, 1e-12);
  EXPECT_NEAR(b.x1, 9.45, 1e-12);
  EXPECT_NEAR(b.y0, -2.5, 1e-12);
  EXPECT_NEAR(b.y1, 2.5, 1e-12);
  EXPECT_EQ(test::winding(out, {1.5, 0}), 0);

  // Weight 0.1: spacing 1 and width 0.25 at least.
  const BezPath thin = stroke_style::hashed(polyline({{0, 0}, {3, 0}}), 0.1, 0.01);
  EXPECT_NEAR(test::filled_area(thin, true, 0.001), 4 * 0.1 * 0.25, 1e-6);
  EXPECT_NEAR(thin.bounding_box().x1, 3.125, 1e-12);

  EXPECT_TRUE(stroke_style::hashed(BezPath{}, 5, 0.01).empty());
  EXPECT_TRUE(stroke_style::hashed(polyline({{0, 0}, {10, 0}}), -5, 0.01).empty());
}

}  // namespace
}  // namespace qv
