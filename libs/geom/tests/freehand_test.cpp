#include "geom/freehand.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv {
namespace {

TEST(Freehand, FitCounts) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    bool closed;
    double tolerance;
    std::size_t anchors;
  };
  const Case cases[] = {
      {"no points", {}, false, 1, 0},
      {"one point", {{3, 4}}, false, 1, 1},
      {"a click without movement", {{3, 4}, {3, 4 + 5e-7}, {3, 4}}, false, 1, 1},
      {"two distinct points", {{0, 0}, {10, 0}}, false, 1, 2},
      {"three collinear points: the middle goes", {{0, 0}, {5, 0}, {10, 0}}, false, 1, 2},
      {"closed stroke ending 3 from its start drops its end (3 < 4 x 1)", {{0, 0}, {20, 0}, {20, 20}, {0, 3}}, true, 1, 3},
      {"closed stroke ending 5 from its start keeps it", {{0, 0}, {20, 0}, {20, 20}, {0, 5}}, true, 1, 4},
      {"tolerance 0: a closed stroke never drops its end", {{0, 0}, {20, 0}, {20, 20}, {0, 1e-5}}, true, 0, 4},
  };
  for (const Case& k : cases) EXPECT_EQ(freehand::fit(k.points, k.closed, k.tolerance).size(), k.anchors) << k.name;
}

TEST(Freehand, FitEndsAndHandles) {
  const std::vector<Point> two{{0, 0}, {10, 0}};
  for (const Anchor& a : freehand::fit(two, false, 1)) EXPECT_EQ(a, Anchor::corner(a.p));

  // Midway between its neighbours: both handles a sixth of the neighbour chord, along it.
  const auto even = freehand::fit(std::vector<Point>{{0, 0}, {10, 5}, {20, 0}}, false, 0.1);
  ASSERT_EQ(even.size(), 3u);
  EXPECT_EQ(even[0], Anchor::corner({0, 0}));
  EXPECT_EQ(even[2], Anchor::corner({20, 0}));
  EXPECT_EQ(even[1].kind, AnchorKind::Smooth);
  EXPECT_NEAR(distance(even[1].out, {10 + 20.0 / 6, 5}), 0, 1e-12);
  EXPECT_NEAR(distance(even[1].in, {10 - 20.0 / 6, 5}), 0, 1e-12);

  // Uneven neighbours: the longer side gets the longer handle.
  const auto uneven = freehand::fit(std::vector<Point>{{0, 0}, {10, 5}, {40, 0}}, false, 0.1);
  ASSERT_EQ(uneven.size(), 3u);
  EXPECT_GT(distance(uneven[1].out, uneven[1].p), distance(uneven[1].in, uneven[1].p));

  // Closed: the first point's previous neighbour is the last point.
  const auto closed = freehand::fit(std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 0.1);
  ASSERT_EQ(closed.size(), 4u);
  EXPECT_EQ(closed[0].kind, AnchorKind::Smooth);
  EXPECT_NEAR(distance(closed[0].out - closed[0].in, Vec2{10, -10} / 6.0 * 2.0), 0, 1e-12);
}

TEST(Freehand, SimplifyKeepsTheFirstOfEqualDistances) {
  const std::vector<Point> pts{{0, 0}, {1, 1}, {2, 1}, {3, 0}};
  EXPECT_EQ(freehand::simplify(pts, 0.5), (std::vector<Point>{{0, 0}, {1, 1}, {3, 0}}));
  // A closed loop whose ends meet measures by distance from the first point.
  const std::vector<Point> loop{{0, 0}, {5, 0}, {5, 5}, {0, 0}};
  EXPECT_EQ(freehand::simplify(loop, 0.5).size(), 4u);
  // The tolerance is raised to 0.001.
  const std::vector<Point> bump{{0, 0}, {1, 0.0005}, {2, 0}};
  EXPECT_EQ(freehand::simplify(bump, 0).size(), 2u);
}

TEST(Freehand, FitStaysWithinTolerance) {
  // A jittery stroke: a slow wave with a deterministic wobble of up to 0.8.
  std::vector<Point> stroke;
  for (int i = 0; i < 600; ++i) {
    const double x = i * 0.5;
    stroke.push_back({x, 40 * std::sin(x / 30) + 0.8 * std::sin(i * 2.3)});
  }
  std::size_t previous = stroke.size() + 1;
  for (const double tolerance : {0.0, 0.5, 1.0, 4.0}) {
    const auto anchors = freehand::fit(stroke, false, tolerance);
    // Fewer anchors as the tolerance grows, and always the ends of the stroke.
    EXPECT_LE(anchors.size(), previous) << tolerance;
    previous = anchors.size();
    ASSERT_GE(anchors.size(), 2u) << tolerance;
    EXPECT_EQ(anchors.front().p, stroke.front()) << tolerance;
    EXPECT_EQ(anchors.back().p, stroke.back()) << tolerance;
    // Anchors sit on stroke points, in order, and every point between two anchors lies within the
    // tolerance (at least 0.001) of the line through them.
    std::size_t k = 0;
    for (std::size_t j = 1; j < anchors.size(); ++j) {
      const Point a = anchors[j - 1].p, b = anchors[j].p;
      while (k < stroke.size() && stroke[k] != b) {
        const double d = std::abs(cross(b - a, stroke[k] - a)) / distance(a, b);
        EXPECT_LE(d, std::fmax(tolerance, 0.001) + 1e-12) << "tolerance " << tolerance << " point " << k;
        ++k;
      }
      ASSERT_LT(k, stroke.size()) << "anchor " << j << " is not a stroke point after the previous one";
    }
  }
  EXPECT_LT(previous, 40u) << "a tolerance of 4 smooths the wobble away";
}

}  // namespace
}  // namespace qv
