#include "geom/offset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geom/arc.hpp"
#include "geom/detail/numbers.hpp"
#include "geom/detail/offset_cusps.hpp"
#include "geom/detail/tangent.hpp"

namespace qv {
namespace {

using detail::kPi;

struct NamedOffsetCubic {
  const char* name;
  CubicBez c;
};

// Curves bending more gently than the distances used on them, so the true offset has no cusp and every
// point of it lies exactly the distance away.
const NamedOffsetCubic kGentle[] = {
    {"quarter circle", {{50, 0}, {50, 27.614}, {27.614, 50}, {0, 50}}},
    {"wave", {{0, 0}, {40, -60}, {80, 60}, {120, 0}}},
    {"arch", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}},
    {"start handle on its anchor", {{0, 0}, {0, 0}, {60, 80}, {120, 0}}},
    {"straight with handles at thirds", {{0, 0}, {10, 5}, {20, 10}, {30, 15}}},
};

TEST(OffsetCubic, StaysTheDistanceAwayOnTheNormalSide) {
  for (const auto& [name, c] : kGentle) {
    for (double d : {-5.0, -1.0, 2.0, 5.0}) {
      for (double tol : {0.1, 0.01, 0.001}) {
        std::vector<CubicBez> pieces;
        offset_cubic_into(c, d, tol, pieces);
        ASSERT_FALSE(pieces.empty()) << name;
        const Point start = c.p0 + normal_of(*start_direction(c)) * d;
        const Point end = c.p3 + normal_of(*end_direction(c)) * d;
        EXPECT_EQ(pieces.front().p0, start) << name;
        EXPECT_EQ(pieces.back().p3, end) << name;
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
          EXPECT_LT(distance(pieces[i].p3, pieces[i + 1].p0), 1e-9) << name << " pieces meet";
        for (const CubicBez& p : pieces)
          for (int k = 0; k <= 20; ++k) {
            const Point q = p.eval(k / 20.0);
            const SegNearest n = c.nearest(q, 1e-9);
            ASSERT_NEAR(std::sqrt(n.distance_sq), std::abs(d), tol) << name << " d=" << d << " tol=" << tol;
            // On the side of (−ty, tx) for a positive distance.
            const double side = dot(q - c.eval(n.t), normal_of(*unit_direction(c.deriv(std::clamp(n.t, 1e-6, 1 - 1e-6)))));
            EXPECT_GT(side * d, 0) << name << " d=" << d;
          }
      }
    }
  }
}

TEST(OffsetCubic, FinerToleranceNeedsNoMorePiecesThanItMust) {
  // A quarter circle's offset is a quarter circle: one cubic is within 0.1 of it, and the count grows
  // slowly as the tolerance tightens.
  std::vector<CubicBez> coarse, fine;
  offset_cubic_into(kGentle[0].c, 5, 0.1, coarse);
  offset_cubic_into(kGentle[0].c, 5, 1e-4, fine);
  EXPECT_EQ(coarse.size(), 1u);
  EXPECT_LE(fine.size(), 16u);
}

TEST(OffsetCubic, TightBendsAndCusps) {
  // Offsetting the inside of the arch by more than its smallest bend radius gives an offset with two
  // cusps; still no point strays further than the distance (it is the true offset, looping back).
  const CubicBez arch{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  const BezPath inner = offset_cubic(arch, 60, 0.01);
  inner.for_each_segment([&](const PathSeg& s) {
    for (int k = 0; k <= 10; ++k) {
      const Point q = s.eval(k / 10.0);
      ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
      EXPECT_LE(std::sqrt(arch.nearest(q, 1e-9).distance_sq), 60 + 0.01);
    }
  });

  // The curve stops at t = 0.5 and turns back: the offset jumps to the other side there, bridged by a
  // line-to in the element list.
  const CubicBez cusp{{0, 0}, {100, 100}, {0, 100}, {100, 0}};
  const std::vector<double> cusps = detail::cubic_cusps(cusp);
  ASSERT_EQ(cusps.size(), 1u);
  EXPECT_NEAR(cusps[0], 0.5, 1e-12);
  const BezPath jump = offset_cubic(cusp, 3, 0.01);
  ASSERT_FALSE(jump.empty());
  EXPECT_EQ(jump.elements[0].kind, PathElKind::MoveTo);
  int lines = 0;
  for (const PathEl& el : jump.elements) lines += el.kind == PathElKind::LineTo;
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(detail::cubic_cusps(kGentle[1].c).empty());
}

TEST(OffsetCubic, DegenerateInput) {
  const CubicBez point{{3, 4}, {3, 4}, {3, 4}, {3, 4}};
  EXPECT_EQ(offset_cubic(point, 5, 0.01), (BezPath{{PathEl::move_to({3, 4})}}));
  const CubicBez c = kGentle[1].c;
  BezPath same;
  same.move_to(c.p0);
  same.cubic_to(c.p1, c.p2, c.p3);
  EXPECT_EQ(offset_cubic(c, 1e-10, 0.01), same);
  // A tolerance of 0 or NaN is raised to 1e-6 rather than refining without end.
  for (double tol : {0.0, double(NAN)}) {
    std::vector<CubicBez> pieces;
    offset_cubic_into(c, 2, tol, pieces);
    EXPECT_FALSE(pieces.empty());
    EXPECT_LT(pieces.size(), 5000u);
  }
}

TEST(Arc, CubicsFollowTheCircle) {
  const BezPath circle = arc::circle({10, 20}, 100);
  ASSERT_EQ(circle.size(), 6u);
  EXPECT_EQ(circle.elements[0], PathEl::move_to({110, 20}));
  EXPECT_EQ(circle.elements[1].end(), (Point{10, 120}));  // turning towards +y first
  circle.for_each_segment([](const PathSeg& s) {
    for (int k = 0; k <= 32; ++k) EXPECT_NEAR(distance(s.eval(k / 32.0), {10, 20}), 100, 0.028);
  });
  EXPECT_TRUE(arc::circle({0, 0}, 0).empty());
  EXPECT_TRUE(arc::circle({0, 0}, double(NAN)).empty());

  struct Case {
    double sweep, tol;
  };
  for (const Case& c : {Case{kPi / 2, 1.0}, Case{-3 * kPi / 2, 1e-4}, Case{2 * kPi, 1e-6}, Case{0.1, 1e-3}}) {
    std::vector<CubicBez> cubics;
    arc::append_cubics({0, 0}, {100, 0}, {0, 100}, c.sweep, c.tol, cubics);
    ASSERT_FALSE(cubics.empty());
    EXPECT_EQ(cubics.front().p0, (Point{100, 0}));
    EXPECT_NEAR(cubics.back().p3.x, 100 * std::cos(c.sweep), 1e-9);
    EXPECT_NEAR(cubics.back().p3.y, 100 * std::sin(c.sweep), 1e-9);
    for (const CubicBez& cb : cubics)
      for (int k = 0; k <= 32; ++k)
        EXPECT_NEAR(length(cb.eval(k / 32.0)), 100, std::min(c.tol, 0.028)) << c.sweep << " " << c.tol;
  }
}

}  // namespace
}  // namespace qv
