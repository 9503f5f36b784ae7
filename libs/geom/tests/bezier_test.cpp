/*
 * Tests cubic, quadratic and line segments, paths, affine maps and flattening against worked
 * values, brute-force sampling and lib2geom. Most cubic tests loop over the shared list of awkward
 * curves and convert a curve with to_2geom when they need a second opinion. Where a reference is
 * itself approximate, the checks either allow the requested accuracy or test one side only. The
 * path tests build elements in drawing order and compare the derived segments, box or chords.
 * ASSERT guards sizes before indexing, while EXPECT lets a loop go on and report further curves by
 * name.
 */
#include "geom/bezier.hpp"

#include <gtest/gtest.h>

#include <2geom/bezier-curve.h>
#include <2geom/nearest-time.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geom/affine.hpp"
#include "geom/bezpath.hpp"
#include "geom/flatten.hpp"

namespace qv {
namespace {

// Control points are passed in the same order, so a parameter t means the same point in both
// libraries and lengths, boxes and distances can be compared directly.
Geom::CubicBezier to_2geom(const CubicBez& c) {
  return Geom::CubicBezier(Geom::Point(c.p0.x, c.p0.y), Geom::Point(c.p1.x, c.p1.y), Geom::Point(c.p2.x, c.p2.y),
                           Geom::Point(c.p3.x, c.p3.y));
}

// Dense polyline length, a reference that needs no cleverness.
double polyline_length(const CubicBez& c, int steps) {
  // A chord is never longer than the arc it spans, so the sum approaches the true length from
  // below as steps grows. With zero steps the loop does not run and the result is 0.
  double sum = 0.0;
  Point prev = c.p0;
  for (int i = 1; i <= steps; ++i) {
    // The cast comes before the division: with integers, i / steps would be 0 until the last step.
    // At i == steps the parameter is exactly 1, so the end point is included.
    const Point p = c.eval(double(i) / steps);
    sum += distance(prev, p);
    prev = p;
  }
  return sum;
}

// Curves that stress the numerics: a loop, a cusp, an S, a flat one with handles on the ends, a
// degenerate point, and one with far coordinates.
struct NamedCubic {
  const char* name;
  CubicBez c;
};
const std::vector<NamedCubic>& hard_cubics() {
  // Built on the first call and then shared by reference. A test that wants more curves has to
  // copy the list first.
  static const std::vector<NamedCubic> v{
      {"arch", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}},
      {"loop", {{0, 0}, {150, 100}, {-50, 100}, {100, 0}}},
      {"cusp", {{0, 0}, {100, 100}, {0, 100}, {100, 0}}},
      {"s-curve", {{0, 0}, {100, 0}, {0, 100}, {100, 100}}},
      {"straight, handles on ends", {{0, 0}, {0, 0}, {80, 30}, {80, 30}}},
      {"one handle", {{10, 10}, {60, -40}, {110, 10}, {110, 10}}},
      {"far away", {{1e6, 1e6}, {1e6 + 40, 1e6 - 70}, {1e6 + 90, 1e6 + 20}, {1e6 + 100, 1e6}}},
  };
  return v;
}

TEST(CubicBez, SplitHalvesDrawTheSameCurve) {
  for (const auto& [name, c] : hard_cubics()) {
    // The values 0 and 1 collapse one half to a single point, which must still evaluate correctly.
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
      const auto [left, right] = c.split(t);
      // Exact equality, since the halves must share their joint bit for bit or a split path would
      // show a gap.
      EXPECT_EQ(left.p3, right.p0) << name;
      for (double u : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        // The left half covers 0 to t and the right half t to 1, so local u maps to u * t and t +
        // u * (1 - t). For t = 0.3 and u = 0.5 these are 0.15 and 0.65.
        const Point l = left.eval(u), el = c.eval(u * t);
        const Point r = right.eval(u), er = c.eval(t + u * (1 - t));
        // The tolerance grows with the coordinate, because doubles get coarser: about 1e-9 near
        // zero, but about 1e-3 for the curve around 1e6.
        EXPECT_NEAR(l.x, el.x, 1e-9 * (1 + std::abs(el.x))) << name << " t=" << t << " u=" << u;
        EXPECT_NEAR(l.y, el.y, 1e-9 * (1 + std::abs(el.y))) << name;
        EXPECT_NEAR(r.x, er.x, 1e-9 * (1 + std::abs(er.x))) << name;
        EXPECT_NEAR(r.y, er.y, 1e-9 * (1 + std::abs(er.y))) << name;
      }
    }
  }
}

TEST(CubicBez, SubsegmentFollowsTheCurve) {
  const CubicBez c{{0, 0}, {150, 100}, {-50, 100}, {100, 0}};
  const CubicBez sub = c.subsegment(0.2, 0.7);
  for (double u : {0.0, 0.1, 0.5, 0.9, 1.0}) {
    // The stretch is 0.7 - 0.2 = 0.5 long in parameter, so u = 0.5 must land on 0.45 of the whole
    // curve.
    const Point a = sub.eval(u), b = c.eval(0.2 + 0.5 * u);
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
  }
}

// The box holds the curve's extrema, not its control points.
TEST(CubicBez, BoundsAreExactNotControlPolygon) {
  struct Case {
    const char* name;
    CubicBez c;
    Rect expected;
  };
  // The arch has y = 300 t (1 - t), which peaks at 75 for t = 0.5 although its handles reach 100.
  // In the last case x turns around near t = 0.086 and t = 0.914, so the box sticks out past the
  // ends by about 3.77, far less than the handles at -30 and 130.
  const Case cases[] = {
      {"arch peaks at 75", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, {0, 0, 100, 75}},
      {"straight", {{0, 0}, {10, 10}, {20, 20}, {30, 30}}, {0, 0, 30, 30}},
      {"overshooting handles", {{0, 0}, {-30, 0}, {130, 0}, {100, 0}}, {-3.766062471453221, 0, 103.76606247145322, 0}},
  };
  for (const Case& k : cases) {
    const Rect r = k.c.bounds();
    EXPECT_NEAR(r.x0, k.expected.x0, 1e-9) << k.name;
    EXPECT_NEAR(r.y0, k.expected.y0, 1e-9) << k.name;
    EXPECT_NEAR(r.x1, k.expected.x1, 1e-9) << k.name;
    EXPECT_NEAR(r.y1, k.expected.y1, 1e-9) << k.name;
  }
  for (const auto& [name, c] : hard_cubics()) {
    // The y axis is read as pointing down here: top is the smaller y and pairs with y0, bottom
    // pairs with y1.
    const Geom::OptRect ref = to_2geom(c).boundsExact();
    const Rect r = c.bounds();
    EXPECT_NEAR(r.x0, ref->left(), 1e-6) << name;
    EXPECT_NEAR(r.y0, ref->top(), 1e-6) << name;
    EXPECT_NEAR(r.x1, ref->right(), 1e-6) << name;
    EXPECT_NEAR(r.y1, ref->bottom(), 1e-6) << name;
  }
}

TEST(QuadBez, BoundsAndRaise) {
  const QuadBez q{{0, 0}, {50, 100}, {100, 0}};
  const Rect r = q.bounds();
  // y = 200 t (1 - t) gives 50 at t = 0.5. The x extremes are the end points themselves, so they
  // are compared exactly.
  EXPECT_NEAR(r.y1, 50.0, 1e-12);
  EXPECT_EQ(r.x0, 0.0);
  EXPECT_EQ(r.x1, 100.0);
  // Raising the degree must keep the parametrisation as well as the shape, hence the comparison at
  // equal t.
  const CubicBez c = q.raise();
  for (double t : {0.1, 0.5, 0.8}) {
    EXPECT_NEAR(c.eval(t).x, q.eval(t).x, 1e-12);
    EXPECT_NEAR(c.eval(t).y, q.eval(t).y, 1e-12);
  }
}

TEST(CubicBez, ArcLengthWithinAccuracy) {
  for (const auto& [name, c] : hard_cubics()) {
    // Computed once per curve, outside the accuracy loop, because 400000 evaluations are the
    // costly part.
    const double reference = polyline_length(c, 400000);
    // 0.001 for corner effects and stroke patterns, 0.0001 for type on a path.
    for (double accuracy : {0.001, 0.0001}) {
      const double len = c.arclen(accuracy);
      EXPECT_NEAR(len, reference, accuracy) << name;
      EXPECT_NEAR(len, to_2geom(c).length(1e-7), accuracy) << name;
    }
  }
  // Handles at thirds: uniformly parametrised straight line, exactly its chord.
  EXPECT_NEAR(Line({0, 0}, {30, 40}).to_cubic().arclen(0.001), 50.0, 1e-9);
}

TEST(CubicBez, ParameterAtArcLengthInvertsArcLength) {
  for (const auto& [name, c] : hard_cubics()) {
    // Measured far more finely than the accuracies under test, so that an error in the total does
    // not use up their tolerance.
    const double total = c.arclen(1e-6);
    for (double accuracy : {0.001, 0.0001})
      for (double frac : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
        const double s = frac * total;
        const double t = c.inv_arclen(s, accuracy);
        ASSERT_GE(t, 0.0) << name;
        ASSERT_LE(t, 1.0) << name;
        // The result is checked by measuring the length up to t, not by comparing parameters. Near
        // a cusp the curve barely moves as t changes, so quite different t values can be equally
        // good answers.
        EXPECT_NEAR(c.subsegment(0, t).arclen(1e-7), s, accuracy) << name << " at " << frac;
      }
    // Lengths outside the curve clamp to exactly 0 and 1 instead of extrapolating.
    EXPECT_EQ(c.inv_arclen(-5, 0.001), 0.0) << name;
    EXPECT_EQ(c.inv_arclen(total + 5, 0.001), 1.0) << name;
  }
}

// Every local minimum is a candidate, so the global one is found even where a local search started
// at the wrong end would stop early.
TEST(CubicBez, NearestAgreesWithDenseSamplingAndLib2geom) {
  // The fixed seed repeats the same curves and query points on each run, so a failure can be
  // reproduced.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> coord(-100, 200);
  // A copy, so the random curves do not end up in the shared list.
  std::vector<NamedCubic> curves = hard_cubics();
  for (int i = 0; i < 40; ++i)
    curves.push_back({"random", {{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)},
                                 {coord(rng), coord(rng)}}});
  for (const auto& [name, c] : curves) {
    const Point base = c.p0;
    for (int k = 0; k < 10; ++k) {
      // Offsets run from -150 to 150 around the curve's start. Without the base, queries for the
      // curve near 1e6 would all lie far away and test little.
      const Point q{base.x + coord(rng) - 50, base.y + coord(rng) - 50};
      const SegNearest n = c.nearest(q, 1e-6);
      ASSERT_GE(n.t, 0.0);
      ASSERT_LE(n.t, 1.0);
      // The reported distance must belong to the reported parameter, not to some other candidate.
      EXPECT_NEAR(n.distance_sq, distance_squared(c.eval(n.t), q), 1e-9 * (1 + n.distance_sq));
      double sampled = std::numeric_limits<double>::infinity();
      for (int s = 0; s <= 4000; ++s) sampled = std::min(sampled, distance(c.eval(s / 4000.0), q));
      const double d = std::sqrt(n.distance_sq);
      // One-sided on purpose: samples can miss the closest point but never get nearer than it, so
      // the sampled value is an upper bound.
      EXPECT_LE(d, sampled + 1e-9) << name << " q=(" << q.x << ", " << q.y << ")";
      const Geom::CubicBezier g = to_2geom(c);
      const double ref = Geom::distance(g.pointAt(g.nearestTime(Geom::Point(q.x, q.y))), Geom::Point(q.x, q.y));
      EXPECT_LE(d, ref + 1e-6) << name;
    }
  }
}

TEST(CubicBez, NearestEdgeCases) {
  struct Case {
    const char* name;
    CubicBez c;
    Point q;
    double t;
    double distance;
  };
  // The arch passes (50, 75) at t = 0.5, so (50, 80) is 5 away. On the degenerate point all
  // parameters are equally near, and t = 0 is expected together with the 3-4-5 distance from (3,
  // 4).
  const Case cases[] = {
      // Both ends equally far: the smaller parameter wins.
      {"tie between the ends", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, {50, -1000}, 0.0, std::hypot(50.0, 1000.0)},
      {"on the start point", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, {0, 0}, 0.0, 0.0},
      {"on the end point", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, {100, 0}, 1.0, 0.0},
      {"apex", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, {50, 80}, 0.5, 5.0},
      // A straight segment as a cubic with its handles on its ends: the middle is at t = 0.5.
      {"straight as cubic", {{0, 0}, {0, 0}, {10, 0}, {10, 0}}, {5, 5}, 0.5, 5.0},
      {"degenerate point", {{3, 4}, {3, 4}, {3, 4}, {3, 4}}, {0, 0}, 0.0, 5.0},
  };
  for (const Case& k : cases) {
    const SegNearest n = k.c.nearest(k.q, 1e-6);
    EXPECT_NEAR(n.t, k.t, 1e-9) << k.name;
    EXPECT_NEAR(std::sqrt(n.distance_sq), k.distance, 1e-9) << k.name;
  }
}

TEST(QuadBez, NearestAndLine) {
  const QuadBez q{{0, 0}, {50, 100}, {100, 0}};
  // The curve's top is (50, 50), so the query is 10 above it and the squared distance is 100.
  const SegNearest n = q.nearest({50, 60}, 1e-6);
  EXPECT_NEAR(n.t, 0.5, 1e-9);
  EXPECT_NEAR(n.distance_sq, 100.0, 1e-9);
  const Line l{{0, 0}, {10, 0}};
  // The projection falls before the start, and in the next check past the end, so the parameter is
  // clamped to the segment.
  EXPECT_EQ(l.nearest({-5, 3}).t, 0.0);
  EXPECT_EQ(l.nearest({15, 0}).t, 1.0);
  EXPECT_EQ(l.nearest({4, 3}).distance_sq, 9.0);
  // A line of zero length has no direction to project on. The result must still be a distance of
  // 0, and a NaN would fail this comparison.
  EXPECT_EQ(Line({2, 2}, {2, 2}).nearest({2, 2}).distance_sq, 0.0);
}

TEST(CubicBez, NonFiniteInputEndsQuickly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const CubicBez c{{0, 0}, {nan, 1}, {2, 2}, {3, 3}};
  EXPECT_TRUE(std::isnan(c.arclen(0.001)));
  const SegNearest n = c.nearest({1, 1}, 1e-6);
  // Comparisons with NaN are false, so these two checks also prove that t is a number.
  EXPECT_GE(n.t, 0.0);
  EXPECT_LE(n.t, 1.0);
  // Differences and products of such coordinates exceed the range of double. The results are
  // discarded because the calls only have to return.
  const CubicBez inf{{0, 0}, {1e308, 1e308}, {-1e308, 1e308}, {3, 3}};
  (void)inf.arclen(0.001);
  (void)inf.nearest({1, 1}, 1e-6);
}

TEST(BezPath, SegmentsIncludeTheImplicitClosingLine) {
  BezPath p;
  p.move_to({0, 0});
  p.line_to({10, 0});
  p.quad_to({10, 10}, {0, 10});
  p.close_path();                // (0, 10) -> (0, 0)
  p.move_to({20, 0});
  p.cubic_to({30, 0}, {30, 10}, {20, 0});
  p.close_path();                // ends on its start: no segment
  p.line_to({25, 5});            // after a close-path, drawing continues from the subpath's start
  const std::vector<PathSeg> segs = p.segments();
  // Two lines and the cubic are drawn explicitly, plus the quad and one closing line. The assert
  // also protects the indexing below.
  ASSERT_EQ(segs.size(), 5u);
  EXPECT_EQ(segs[0], PathSeg::line({0, 0}, {10, 0}));
  EXPECT_EQ(segs[1], PathSeg::quad({10, 0}, {10, 10}, {0, 10}));
  EXPECT_EQ(segs[2], PathSeg::line({0, 10}, {0, 0}));
  EXPECT_EQ(segs[3].kind, PathSeg::Kind::Cubic);
  EXPECT_EQ(segs[4], PathSeg::line({20, 0}, {25, 5}));

  BezPath headless;
  // Without a move-to, drawing starts at the origin.
  headless.line_to({3, 4});
  EXPECT_EQ(headless.segments().at(0), PathSeg::line({0, 0}, {3, 4}));
}

TEST(BezPath, BoundingBox) {
  BezPath none;
  none.move_to({5, 5});
  none.move_to({7, 7});
  // With nothing drawn the box is all zeros, not a box around the last move-to.
  EXPECT_EQ(none.bounding_box(), (Rect{0, 0, 0, 0}));
  BezPath arch;
  arch.move_to({0, 0});
  arch.cubic_to({0, 100}, {100, 100}, {100, 0});
  arch.move_to({-10, -10});  // a lone move-to draws nothing and does not widen the box
  const Rect r = arch.bounding_box();
  EXPECT_EQ(r.x0, 0.0);
  EXPECT_NEAR(r.y1, 75.0, 1e-12);

  arch.apply_affine(Affine::translate(1, 2));
  EXPECT_EQ(arch.elements[0], PathEl::move_to({1, 2}));
  BezPath closed;
  closed.close_path();
  closed.apply_affine(Affine::translate(1, 2));
  // A close-path has no points to move, so it must still equal a freshly made one after the
  // translation.
  EXPECT_EQ(closed.elements[0], PathEl::close_path());
}

TEST(Affine, ComposeAndInvert) {
  // The rightmost factor acts first: scale, then rotate, then translate, as the nested calls below
  // spell out.
  const Affine m = Affine::translate(10, 5) * Affine::rotate(0.7) * Affine::scale(2, 3);
  const Point p{3, -4};
  const Point direct = Affine::translate(10, 5).apply(Affine::rotate(0.7).apply(Affine::scale(2, 3).apply(p)));
  EXPECT_NEAR(m.apply(p).x, direct.x, 1e-12);
  EXPECT_NEAR(m.apply(p).y, direct.y, 1e-12);
  // The inverse is optional and is dereferenced directly, which needs an invertible map; scales of
  // 2 and 3 ensure that. A zero scale flattens the plane, so the last check on it expects no
  // inverse.
  const Point back = m.inverse()->apply(m.apply(p));
  EXPECT_NEAR(back.x, p.x, 1e-12);
  EXPECT_NEAR(back.y, p.y, 1e-12);
  EXPECT_FALSE(Affine::scale(0, 1).inverse());
  // (a, b, c, d, e, f) maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
  EXPECT_EQ((Affine{1, 2, 3, 4, 5, 6}.apply({1, 1})), (Point{9, 12}));
}

// The distance from p to the nearest of the polyline's segments.
double distance_to_polyline(Point p, const std::vector<Point>& poly) {
  // Stays infinite when there are fewer than two points, as there is no segment to measure.
  double best = INFINITY;
  for (std::size_t i = 1; i < poly.size(); ++i) {
    const Line seg{poly[i - 1], poly[i]};
    best = std::min(best, distance(p, seg.eval(seg.nearest(p).t)));
  }
  return best;
}

TEST(Flatten, ChordsStayWithinTheTolerance) {
  const CubicBez quarter{{100, 0}, {100, 55.2285}, {55.2285, 100}, {0, 100}};
  for (const double tol : {4.0, 0.25, 0.0625, 0.001}) {
    BezPath path;
    path.move_to(quarter.p0);
    path.cubic_to(quarter.p1, quarter.p2, quarter.p3);
    path.quad_to({-50, 300}, {-100, 100});
    std::vector<PathEl> flat;
    flatten(path.elements, tol, flat);
    ASSERT_GE(flat.size(), 3u);
    EXPECT_EQ(flat.front(), path.elements.front());
    // Exact equality: the last chord must end on the curve's own end point, or rounding would open
    // gaps before the next element.
    EXPECT_EQ(flat.back(), PathEl::line_to({-100, 100})) << tol;
    std::vector<Point> poly;
    for (const PathEl& el : flat) {
      // Both kinds keep their end point in p[0], which is what makes the next line valid.
      ASSERT_TRUE(el.kind == PathElKind::MoveTo || el.kind == PathElKind::LineTo);
      poly.push_back(el.p[0]);
    }
    // Repeats the path's quad with its implicit start, the end point of the quarter.
    const QuadBez second{{0, 100}, {-50, 300}, {-100, 100}};
    double worst = 0;
    for (int i = 0; i <= 2000; ++i) {
      worst = std::max(worst, distance_to_polyline(quarter.eval(i / 2000.0), poly));
      worst = std::max(worst, distance_to_polyline(second.eval(i / 2000.0), poly));
    }
    EXPECT_LE(worst, tol) << tol;
  }
}

TEST(Flatten, LinesAndClosesStayAndChordsAreCapped) {
  BezPath path;
  path.move_to({0, 0});
  path.line_to({10, 0});
  path.close_path();
  path.move_to({0, 0});
  path.cubic_to({1e300, 0}, {-1e300, 1e300}, {5, 5});
  const double nan = std::nan("");
  for (const double tol : {0.0, -1.0, nan, 1e-300}) {
    std::vector<PathEl> flat;
    flatten(path.elements, tol, flat);
    // Four elements (move-to, line-to, close-path, move-to) pass through and the cubic gives the
    // rest. No finite chord count meets a zero tolerance, so the cap must end the subdivision,
    // also for negative and NaN values.
    ASSERT_EQ(flat.size(), 4u + kMaxFlattenChords) << tol;
    EXPECT_EQ(flat[1], PathEl::line_to({10, 0}));
    EXPECT_EQ(flat[2], PathEl::close_path());
    EXPECT_EQ(flat.back(), PathEl::line_to({5, 5}));
  }
  // A curve through a point that is not a number is one chord; a straight one at any tolerance too.
  BezPath odd;
  odd.move_to({0, 0});
  odd.cubic_to({nan, 0}, {1, 1}, {2, 2});
  odd.cubic_to({3, 3}, {4, 4}, {5, 5});
  std::vector<PathEl> flat;
  flatten(odd.elements, 0.001, flat);
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat[1], PathEl::line_to({2, 2}));
}

}  // namespace
}  // namespace qv
