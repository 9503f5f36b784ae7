/*
 * Checks PathWarp as a two-way map between distance along a path and position on it: at() turns a
 * distance into a point and a tangent angle, and nearest() turns a point back into a distance.
 * Expected values are worked by hand for straight paths and rebuilt from the segments' own arc
 * lengths for the circle. The flag given at construction decides which end distances are measured
 * from.
 */
#include "geom/path_warp.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "geom/arc.hpp"
#include "geom/detail/numbers.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

using detail::kPi;

// The ASSERT returns from this helper alone, which keeps an empty result from being dereferenced
// while the calling test runs on. Angles are compared without wrapping, so kPi and -kPi count as
// different.
void expect_at(const PathWarp& w, double d, Point p, double angle, const char* what) {
  const auto r = w.at(d);
  ASSERT_TRUE(r.has_value()) << what;
  EXPECT_NEAR(r->point.x, p.x, 1e-9) << what << " at " << d;
  EXPECT_NEAR(r->point.y, p.y, 1e-9) << what << " at " << d;
  EXPECT_NEAR(r->angle, angle, 1e-12) << what << " at " << d;
}

TEST(PathWarp, EmptyPath) {
  for (bool reversed : {false, true}) {
    const PathWarp w(PathData{}, reversed);
    EXPECT_FALSE(w.at(0).has_value());
    EXPECT_EQ(w.nearest({3, 4}), 0.0);
    EXPECT_EQ(w.total_length(), 0.0);
  }
}

TEST(PathWarp, StraightLineBothWays) {
  const PathData line = shapes::line(0, 0, 100, 0);
  const PathWarp w(line, false), r(line, true);
  EXPECT_EQ(w.total_length(), 100.0);
  expect_at(w, 25, {25, 0}, 0, "forward");
  // Distance runs from the far end, so 25 lands at x = 100 - 25 = 75, and the travel direction
  // (-1, 0) has angle kPi.
  expect_at(r, 25, {75, 0}, kPi, "reversed");
  // Beyond the ends the distance is clamped.
  expect_at(w, -10, {0, 0}, 0, "forward, before the start");
  expect_at(w, 150, {100, 0}, 0, "forward, past the end");
  expect_at(r, -10, {100, 0}, kPi, "reversed, before the start");
  expect_at(r, 150, {0, 0}, kPi, "reversed, past the end");
  expect_at(w, double(NAN), {0, 0}, 0, "NaN");
  expect_at(r, double(NAN), {100, 0}, kPi, "NaN reversed");

  EXPECT_NEAR(w.nearest({50, 7}), 50, 1e-12);
  EXPECT_NEAR(r.nearest({50, 7}), 50, 1e-12);
  EXPECT_NEAR(w.nearest({130, 5}), 100, 1e-12);
  EXPECT_NEAR(r.nearest({130, 5}), 0, 1e-12);
  EXPECT_NEAR(w.nearest({-3, -3}), 0, 1e-12);
}

TEST(PathWarp, SubpathsRunOnAndClosedOnesCountTheirClosingSide) {
  PathData two = shapes::line(0, 0, 10, 0);
  two.subpaths.push_back(shapes::line(100, 100, 100, 120).subpaths[0]);
  const PathWarp w(two, false);
  EXPECT_EQ(w.total_length(), 30.0);
  // The jump between subpaths adds no length (10 + 20 = 30), so distance 10 fits both (10, 0) and
  // (100, 100).
  expect_at(w, 10, {10, 0}, 0, "a joint belongs to the earlier segment");
  expect_at(w, 15, {100, 105}, kPi / 2, "second subpath");
  EXPECT_NEAR(w.nearest({101, 110}), 20, 1e-12);

  const PathWarp rect(shapes::rectangle({0, 0, 100, 50}), false);
  EXPECT_EQ(rect.total_length(), 300.0);
  // Three sides take 100 + 50 + 100 = 250, leaving 30 along the closing side from (0, 50) towards
  // (0, 0), hence y = 20.
  expect_at(rect, 280, {0, 20}, -kPi / 2, "closing side");
  EXPECT_NEAR(rect.nearest({-5, 25}), 275, 1e-12);
}

TEST(PathWarp, ZeroLengthSegmentIsPassedOver) {
  BezPath p;
  p.move_to({5, 5});
  p.line_to({5, 5});
  p.line_to({5, 15});
  const PathWarp w(p, false);
  expect_at(w, 0, {5, 5}, 0, "at 0 the empty segment");
  expect_at(w, 1e-6, {5, 5 + 1e-6}, kPi / 2, "just after");
  expect_at(w, 4, {5, 9}, kPi / 2, "further on");
}

// On a circle the point at distance d lies at arc length d (checked against a much finer measure), the
// angle is the tangent's, and nearest gives d back.
TEST(PathWarp, CircleToTheWarpAccuracy) {
  const BezPath circle = arc::circle({200, 100}, 80);
  const PathWarp w(circle, false);
  const std::vector<PathSeg> segs = circle.segments();
  double fine_total = 0;
  for (const PathSeg& s : segs) fine_total += s.arclen(1e-10);
  EXPECT_NEAR(w.total_length(), fine_total, 0.001);
  for (double frac : {0.0, 0.1, 0.2, 0.25, 0.4, 0.61, 0.9, 0.999}) {
    const double d = frac * w.total_length();
    const auto r = w.at(d);
    ASSERT_TRUE(r.has_value());
    // Which quarter, and how far along it, measured finely.
    double before = 0;
    std::size_t i = 0;
    while (i + 1 < segs.size() && before + segs[i].arclen(1e-10) < d) before += segs[i++].arclen(1e-10);
    const double t = segs[i].nearest(r->point, 1e-12).t;
    // Each earlier segment may add its own length error, so the tolerance grows with i: 0.0001 on
    // the first quarter, 0.0021 on the third.
    EXPECT_NEAR(before + segs[i].subsegment(0, t).arclen(1e-10), d, 0.0001 + 0.001 * i) << frac;
    const Vec2 tangent = segs[i].deriv(t);
    EXPECT_NEAR(r->angle, std::atan2(tangent.y, tangent.x), 1e-9) << frac;
    EXPECT_NEAR(w.nearest(r->point), d, 0.0002) << frac;
  }
  const PathWarp rev(circle, true);
  const auto a = w.at(100), b = rev.at(rev.total_length() - 100);
  ASSERT_TRUE(a && b);
  EXPECT_NEAR(distance(a->point, b->point), 0, 1e-9);
  EXPECT_NEAR(b->angle - a->angle, kPi, 1e-12);
}

TEST(PathWarp, DirectionWhereTheHandleLiesOnTheAnchor) {
  // The first anchor has no out handle: the curve still leaves towards (50, 50), not along angle 0.
  BezPath p;
  p.move_to({0, 0});
  p.cubic_to({0, 0}, {50, 50}, {100, 0});
  const PathWarp w(p, false);
  // With the first handle on its anchor the cubic's derivative at t = 0 is zero, so the angle has
  // to come from a later control point: atan2(50, 50) = kPi / 4.
  EXPECT_NEAR(w.at(0)->angle, kPi / 4, 1e-12);
  EXPECT_NEAR(w.at(1e9)->angle, std::atan2(-50, 50), 1e-12);
}

}  // namespace
}  // namespace qv
