#include "geom/edit_path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geom/hit.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

SubPath polyline(std::vector<Point> pts, bool closed = false) {
  SubPath sp;
  for (Point p : pts) sp.anchors.push_back(Anchor::corner(p));
  sp.closed = closed;
  return sp;
}

std::vector<Point> points_of(const SubPath& sp) {
  std::vector<Point> out;
  for (const Anchor& a : sp.anchors) out.push_back(a.p);
  return out;
}

void expect_points_near(const std::vector<Point>& got, const std::vector<Point>& want, const char* name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(distance(got[i], want[i]), 0, 1e-9) << name << " " << i;
}

TEST(EditPath, PrefixAndSuffix) {
  const SubPath arc = shapes::ellipse({0, 0, 100, 100}).subpaths[0];
  const std::vector<Anchor> ch = edit_path::chain(arc);
  ASSERT_EQ(ch.size(), 5u);
  EXPECT_EQ(ch.back(), arc.anchors[0]);

  const auto [left, right] = arc.segment(1).split(0.4);
  const auto pre = edit_path::prefix(arc.anchors, ch, 1, 0.4);
  ASSERT_EQ(pre.size(), 3u);
  EXPECT_EQ(pre[0], arc.anchors[0]);
  EXPECT_EQ(pre[1].out, left.p1);
  EXPECT_EQ(pre[2], (Anchor{left.p3, left.p2, left.p3, AnchorKind::Corner}));

  const auto suf = edit_path::suffix(arc.anchors, ch, 1, 0.4);
  ASSERT_EQ(suf.size(), 4u);  // the cut, anchors 2 and 3, and the copy of anchor 0
  EXPECT_EQ(suf[0], (Anchor{right.p0, right.p0, right.p1, AnchorKind::Corner}));
  EXPECT_EQ(suf[1].in, right.p2);
  EXPECT_EQ(suf[3].p, arc.anchors[0].p);

  // The last segment of the chain: nothing follows the cut.
  EXPECT_EQ(edit_path::suffix(arc.anchors, ch, 4, 0.5).size(), 1u);
  // Positions the subpath does not have give nothing rather than reading past the end.
  EXPECT_TRUE(edit_path::prefix(arc.anchors, ch, 5, 0.5).empty());
  EXPECT_TRUE(edit_path::suffix(arc.anchors, ch, 5, 0.5).empty());
  EXPECT_TRUE(edit_path::prefix({}, {}, 0, 0.5).empty());
}

TEST(EditPath, EraseOpen) {
  const SubPath line = polyline({{0, 0}, {10, 0}, {20, 0}});
  struct Case {
    const char* name;
    PathPos a, b;
    std::vector<std::vector<Point>> pieces;
  };
  const Case cases[] = {
      {"equal positions split in two", {0, 0.5}, {0, 0.5}, {{{0, 0}, {5, 0}}, {{5, 0}, {10, 0}, {20, 0}}}},
      {"whole path leaves nothing", {0, 0}, {1, 1}, {}},
      {"from the start leaves the tail only", {0, 0}, {1, 0.5}, {{{15, 0}, {20, 0}}}},
      {"to the end leaves the head only", {0, 0.5}, {1, 1}, {{{0, 0}, {5, 0}}}},
      {"positions in either order", {1, 0.5}, {0, 0.5}, {{{0, 0}, {5, 0}}, {{15, 0}, {20, 0}}}},
      {"over an anchor", {0, 0.5}, {1, 0.5}, {{{0, 0}, {5, 0}}, {{15, 0}, {20, 0}}}},
  };
  for (const Case& k : cases) {
    const auto result = edit_path::erase(line, k.a, k.b);
    ASSERT_EQ(result.size(), k.pieces.size()) << k.name;
    for (std::size_t i = 0; i < result.size(); ++i) {
      EXPECT_FALSE(result[i].closed) << k.name;
      expect_points_near(points_of(result[i]), k.pieces[i], k.name);
    }
  }
}

// A piece of two anchors that spans less than 0.001 in all is dropped.
TEST(EditPath, EraseDropsTinyPieces) {
  const SubPath line = polyline({{0, 0}, {10, 0}});
  const double t = 0.004;  // the cut lies about 0.0005 from the start: two anchors, too short to keep
  const double x = line.segment(0).eval(t).x;
  ASSERT_GT(x, 1e-6);
  ASSERT_LT(x, 0.001);
  const auto result = edit_path::erase(line, {0, t}, {0, 0.5});
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].anchors.front().p, line.segment(0).eval(0.5));
}

TEST(EditPath, EraseClosedRunsAroundTheFormerStart) {
  const SubPath square = shapes::rectangle({0, 0, 10, 10}).subpaths[0];
  const auto result = edit_path::erase(square, {1, 0.75}, {1, 0.25});
  ASSERT_EQ(result.size(), 1u);
  EXPECT_FALSE(result[0].closed);
  // A straight segment's cubic has its handles on its ends, so t = 0.25 and 0.75 lie at 1.5625 and
  // 8.4375 along a side of 10.
  expect_points_near(points_of(result[0]), {{10, 8.4375}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 1.5625}},
                     "square");
  // The rest draws the same outline as before.
  const PathData rest{{result[0]}};
  for (Point q : std::vector<Point>{{5, 0}, {0, 5}, {5, 10}, {10, 1}, {10, 9}})
    EXPECT_NEAR(rest.nearest(q)->distance, 0, 1e-9);

  // Erasing the whole outline leaves at most a point, which is no subpath.
  EXPECT_TRUE(edit_path::erase(square, {0, 0}, {3, 1}).empty());
}

TEST(EditPath, InvalidInputLeavesTheSubpathAlone) {
  const SubPath line = polyline({{0, 0}, {10, 0}, {20, 0}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PathPos bad[] = {{2, 0.5}, {99, 0}, {0, 1.5}, {0, -0.1}, {0, nan}};
  for (const PathPos& p : bad) {
    const auto erased = edit_path::erase(line, {0, 0.2}, p);
    ASSERT_EQ(erased.size(), 1u);
    EXPECT_EQ(erased[0], line);
    EXPECT_EQ(edit_path::smooth(line, p, {0, 0.2}, 1), line);
  }
  const SubPath empty;
  EXPECT_EQ(edit_path::erase(empty, {0, 0}, {0, 0}), std::vector<SubPath>{empty});
  EXPECT_EQ(edit_path::smooth(empty, {0, 0}, {0, 0}, 1), empty);
}

TEST(EditPath, SmoothRefitsTheStretchOnly) {
  const SubPath zigzag = polyline({{0, 0}, {10, 1}, {20, -1}, {30, 1}, {40, -1}, {50, 0}, {60, 0}});
  const SubPath out = edit_path::smooth(zigzag, {0, 0.5}, {4, 0.5}, 5);
  EXPECT_FALSE(out.closed);
  // Anchor 0, the two fitted ends of the stretch, anchors 5 and 6: the zigzag between is gone.
  expect_points_near(points_of(out), {{0, 0}, {5, 0.5}, {45, -0.5}, {50, 0}, {60, 0}}, "zigzag");
  // Before and after the stretch the curve keeps its shape.
  for (double u : {0.0, 0.3, 0.7, 1.0}) {
    EXPECT_NEAR(distance(out.segment(0).eval(u), zigzag.segment(0).eval(0.5 * u)), 0, 1e-9);
    EXPECT_NEAR(distance(out.segment(2).eval(u), zigzag.segment(4).eval(0.5 + 0.5 * u)), 0, 1e-9);
  }
  // A tolerance below 0.5 acts as 0.5.
  EXPECT_EQ(edit_path::smooth(zigzag, {0, 0.5}, {4, 0.5}, 0.1), edit_path::smooth(zigzag, {0, 0.5}, {4, 0.5}, 0.5));
  EXPECT_NE(edit_path::smooth(zigzag, {0, 0.5}, {4, 0.5}, 0.5), out);
}

TEST(EditPath, SmoothWithoutAStretchGivesTheSubpathBack) {
  const SubPath zigzag = polyline({{0, 0}, {10, 1}, {20, -1}});
  EXPECT_EQ(edit_path::smooth(zigzag, {1, 0.3}, {1, 0.3}, 2), zigzag);  // the fit is a single anchor
}

TEST(EditPath, SmoothOnAClosedSubpathStaysClosed) {
  const SubPath square = shapes::rectangle({0, 0, 10, 10}).subpaths[0];
  for (const auto& [a, b] : {std::pair<PathPos, PathPos>{{3, 0.2}, {3, 0.8}}, {{1, 0.5}, {2, 0.5}}}) {
    const SubPath out = edit_path::smooth(square, a, b, 1);
    EXPECT_TRUE(out.closed);
    // The chain's copy of anchor 0 came back at the end and was merged into anchor 0.
    EXPECT_EQ(out.anchors.front().p, (Point{0, 0}));
    EXPECT_NE(out.anchors.back().p, (Point{0, 0}));
    for (const Anchor& an : out.anchors) {
      const BezPath outline = shapes::rectangle({0, 0, 10, 10}).to_bezpath();
      EXPECT_LT(hit::distance_to_outline(outline, an.p), 1.0);
    }
  }
}

TEST(Hit, DistanceToOutline) {
  const double inf = std::numeric_limits<double>::infinity();
  BezPath empty;
  EXPECT_EQ(hit::distance_to_outline(empty, {1, 1}), inf);
  BezPath moves;
  moves.move_to({0, 0});
  moves.move_to({5, 5});
  EXPECT_EQ(hit::distance_to_outline(moves, {1, 1}), inf);

  BezPath triangle;
  triangle.move_to({0, 0});
  triangle.line_to({10, 0});
  triangle.line_to({0, 10});
  triangle.close_path();
  EXPECT_DOUBLE_EQ(hit::distance_to_outline(triangle, {-3, 5}), 3.0);  // the closing edge counts

  BezPath dot;
  dot.move_to({5, 5});
  dot.line_to({5, 5});
  EXPECT_EQ(hit::distance_to_outline(dot, {5, 5}), 0.0);
  EXPECT_EQ(hit::distance_to_outline(dot, {8, 9}), 5.0);

  BezPath curves;
  curves.move_to({0, 0});
  curves.cubic_to({0, 100}, {100, 100}, {100, 0});
  curves.quad_to({150, 100}, {200, 0});
  EXPECT_NEAR(hit::distance_to_outline(curves, {50, 80}), 5.0, 1e-9);
  EXPECT_NEAR(hit::distance_to_outline(curves, {150, 60}), 10.0, 1e-9);

  // A segment with a NaN point is skipped, not allowed to poison the result.
  BezPath broken;
  broken.move_to({0, 0});
  broken.line_to({std::numeric_limits<double>::quiet_NaN(), 0});
  broken.move_to({0, 10});
  broken.line_to({10, 10});
  EXPECT_EQ(hit::distance_to_outline(broken, {5, 12}), 2.0);
}

}  // namespace
}  // namespace qv
