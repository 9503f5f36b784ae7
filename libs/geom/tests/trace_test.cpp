#include "geom/trace.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

// A mask from rows of '#' (inside) and '.' (outside).
struct Mask {
  std::vector<std::uint8_t> bytes;
  std::int64_t width = 0, height = 0;
};
Mask mask(std::initializer_list<const char*> rows) {
  Mask m;
  for (const char* row : rows) {
    const std::string r(row);
    m.width = std::int64_t(r.size());
    for (const char c : r) m.bytes.push_back(c == '#' ? 1 : 0);
    ++m.height;
  }
  return m;
}

using Outlines = std::vector<trace::Outline>;

// The recursive form, as the reference that the explicit-stack version must match.
std::vector<Point> rdp_recursive(const std::vector<Point>& pts, double eps) {
  if (pts.size() <= 2) return pts;
  const Point a = pts.front(), b = pts.back();
  const double chord = distance(a, b);
  double best = -1;
  std::size_t f = 1;
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
    const double d = chord < 1e-12 ? distance(pts[i], a) : std::abs(cross(b - a, pts[i] - a)) / chord;
    if (d > best) {
      best = d;
      f = i;
    }
  }
  if (eps >= best) return {a, b};
  std::vector<Point> left = rdp_recursive({pts.begin(), pts.begin() + std::ptrdiff_t(f) + 1}, eps);
  const std::vector<Point> right = rdp_recursive({pts.begin() + std::ptrdiff_t(f), pts.end()}, eps);
  left.insert(left.end(), right.begin() + 1, right.end());
  return left;
}

TEST(Trace, Rdp) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    double epsilon;
    std::vector<Point> expected;
  };
  const Case cases[] = {
      {"no points", {}, 1, {}},
      {"two points unchanged", {{0, 0}, {5, 5}}, 100, {{0, 0}, {5, 5}}},
      {"epsilon equal to the largest distance keeps only the ends", {{0, 0}, {1, 1}, {2, 0}}, 1, {{0, 0}, {2, 0}}},
      {"epsilon just below keeps the point", {{0, 0}, {1, 1}, {2, 0}}, 0.999, {{0, 0}, {1, 1}, {2, 0}}},
      {"coinciding ends measure from the first point", {{0, 0}, {3, 4}, {0, 0}}, 4.9, {{0, 0}, {3, 4}, {0, 0}}},
      {"coinciding ends, within epsilon", {{0, 0}, {3, 4}, {0, 0}}, 5, {{0, 0}, {0, 0}}},
      {"first of equal distances splits", {{0, 0}, {1, 1}, {2, 1}, {3, 0}}, 0.5, {{0, 0}, {1, 1}, {3, 0}}},
      {"no floor on epsilon: a tiny bump stays", {{0, 0}, {1, 0.0005}, {2, 0}}, 0, {{0, 0}, {1, 0.0005}, {2, 0}}},
  };
  for (const Case& k : cases) EXPECT_EQ(trace::rdp(k.points, k.epsilon), k.expected) << k.name;
}

TEST(Trace, RdpMatchesTheRecursiveForm) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-50, 50);
  for (int round = 0; round < 200; ++round) {
    std::vector<Point> pts(2 + round % 40);
    for (Point& p : pts) p = {coord(rng), coord(rng)};
    const double eps = double(round % 7) * 3.0;
    EXPECT_EQ(trace::rdp(pts, eps), rdp_recursive(pts, eps)) << "round " << round;
  }
}

TEST(Trace, SinglePixel) {
  const Mask m = mask({"#"});
  EXPECT_EQ(trace::trace(m.bytes, 1, 1, 0.5, 1), (Outlines{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}));
  // Epsilon below 0.7071 keeps the square's corners.
  EXPECT_EQ(trace::trace(m.bytes, 1, 1, 0.7, 1)[0].size(), 4u);
  EXPECT_TRUE(trace::trace(m.bytes, 1, 1, 0.5, 4).empty()) << "area 1 is below the minimum of 4";
}

TEST(Trace, HoleRunsTheOtherWay) {
  const Mask m = mask({"###", "#.#", "###"});
  const Outlines got = trace::trace(m.bytes, m.width, m.height, 0.1, 1);
  EXPECT_EQ(got, (Outlines{{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}}));
  // A minimum area above the hole's drops only the hole.
  EXPECT_EQ(trace::trace(m.bytes, m.width, m.height, 0.1, 2).size(), 1u);
}

TEST(Trace, CornerTouchFollowsTheLastEdgeFirst) {
  // Both pixels start an edge at (1, 1); the one added last (the lower pixel's top) is followed first,
  // so the walk goes round both pixels in one loop.
  const Mask m = mask({"#.", ".#"});
  EXPECT_EQ(trace::trace(m.bytes, 2, 2, 0.01, 1),
            (Outlines{{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}}));
}

TEST(Trace, OutlinesInStartVertexOrder) {
  // Start vertices are visited column by column: the right-hand blob's top-left corner (3, 0) comes
  // after the left-hand one at (0, 2), although it lies higher.
  const Mask m = mask({"...##", "...##", "##...", "##..."});
  const Outlines got = trace::trace(m.bytes, m.width, m.height, 0.1, 1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].front(), (Point{0, 2}));
  EXPECT_EQ(got[1].front(), (Point{3, 0}));
  // A staircase edge within epsilon becomes one diagonal.
  const Mask stairs = mask({"#...", "##..", "###.", "####"});
  const Outlines s = trace::trace(stairs.bytes, 4, 4, 0.75, 1);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0], (trace::Outline{{0, 0}, {4, 4}, {0, 4}}));
}

TEST(Trace, SplitTieTakesTheLaterPoint) {
  // From the start (0, 0) the corners (2, 1) and (1, 2) are equally far: the loop is split at the later
  // one, (1, 2), which keeps the corner (0, 2) and drops (2, 1). Split at (2, 1) it would be the other
  // way round.
  const Mask m = mask({"##", "#."});
  EXPECT_EQ(trace::trace(m.bytes, 2, 2, 0.75, 1), (Outlines{{{0, 0}, {2, 0}, {1, 2}, {0, 2}}}));
}

TEST(Trace, RefusesMasksOfTheWrongSize) {
  const Mask m = mask({"##", "##"});
  struct Case {
    const char* name;
    std::int64_t width, height;
    std::size_t bytes;
  };
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {"zero width", 0, 2, 4},
      {"negative height", 2, -2, 4},
      {"fewer bytes than width x height", 2, 3, 4},
      {"more bytes than width x height", 1, 2, 4},
      {"width x height overflows", huge, 4, 4},
      {"width x height wraps to the byte count", std::int64_t(1) << 62, 4, 0},
  };
  for (const Case& k : cases)
    EXPECT_TRUE(trace::trace(std::span(m.bytes).first(k.bytes), k.width, k.height, 0.1, 0).empty()) << k.name;
  const std::vector<std::uint8_t> zeros(64, 0);
  EXPECT_TRUE(trace::trace(zeros, 8, 8, 0.1, 0).empty());
}

TEST(Trace, LongOutline) {
  // A comb whose outline has tens of thousands of corners, all kept with epsilon 0. Its chords split
  // it very unevenly, so a recursive simplification would nest about once per tooth.
  const std::int64_t w = 10000, h = 3;
  std::vector<std::uint8_t> bytes(std::size_t(w * h), 0);
  for (std::int64_t x = 0; x < w; ++x) {
    bytes[std::size_t(2 * w + x)] = 1;
    if (x % 2 == 0) bytes[std::size_t(w + x)] = bytes[std::size_t(x)] = 1;
  }
  const Outlines got = trace::trace(bytes, w, h, 0, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), std::size_t(2 * w + 2));
}

}  // namespace
}  // namespace qv
