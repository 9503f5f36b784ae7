#include "doc/items/arrow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geom/bezier.hpp"

namespace qv {
namespace {

Stroke stroke_with(Arrowhead start, Arrowhead end, double weight = 1) {
  Stroke s;
  s.weight = weight;
  s.start = start;
  s.end = end;
  return s;
}

BezPath line(Point a, Point b) {
  BezPath p;
  p.move_to(a);
  p.line_to(b);
  return p;
}

// The closed triangle (0,0) (10,0) (10,10).
BezPath closed_triangle() {
  BezPath p;
  p.move_to({0, 0});
  p.line_to({10, 0});
  p.line_to({10, 10});
  p.close_path();
  return p;
}

// The points of a path's elements, in order, the unused ones left out.
std::vector<Point> points_of(const BezPath& p) {
  std::vector<Point> out;
  for (const PathEl& el : p.elements) {
    const int n = el.kind == PathElKind::ClosePath ? 0
                  : el.kind == PathElKind::QuadTo  ? 2
                  : el.kind == PathElKind::CubicTo ? 3
                                                   : 1;
    for (int i = 0; i < n; ++i) out.push_back(el.p[static_cast<std::size_t>(i)]);
  }
  return out;
}

void expect_points(const BezPath& p, const std::vector<Point>& want, const std::string& what) {
  const std::vector<Point> got = points_of(p);
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << what << " point " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << what << " point " << i;
  }
}

// Every head on both ends of a 100-pt line along +x, at three weights. The expected extents and cuts
// are the head table's own numbers in units of the weight (at least 0.5); at the start the head is
// turned half a turn, so its extents mirror.
TEST(Arrow, EveryHeadAtBothEnds) {
  struct Case {
    Arrowhead kind;
    const char* name;
    Rect local;  // x0, y0, x1, y1 in units of the weight, in the end's frame
    bool outlined;
    double cut;
    std::size_t elements;
  };
  const Case cases[] = {
      {Arrowhead::simpleWide, "simpleWide", {-3, -3.6, -0.5, 3.6}, true, 0.5, 3},
      {Arrowhead::simple, "simple", {-4, -2.5, -0.5, 2.5}, true, 0.5, 3},
      {Arrowhead::triangle, "triangle", {-4.5, -2, 0, 2}, false, 4, 4},
      {Arrowhead::triangleWide, "triangleWide", {-4.5, -3.2, 0, 3.2}, false, 4, 4},
      {Arrowhead::barbed, "barbed", {-5, -2.6, 0, 2.6}, false, 3.4, 5},
      {Arrowhead::curved, "curved", {-5, -2.8, 0, 2.8}, false, 3.6, 6},
      {Arrowhead::circle, "circle", {-2.2, -2.2, 2.2, 2.2}, true, 2.2, 6},
      {Arrowhead::circleSolid, "circleSolid", {-2.2, -2.2, 2.2, 2.2}, false, 0, 6},
      {Arrowhead::square, "square", {-2, -2, 2, 2}, true, 2, 5},
      {Arrowhead::squareSolid, "squareSolid", {-2, -2, 2, 2}, false, 0, 5},
      {Arrowhead::bar, "bar", {-0.5, -3, 0.5, 3}, false, 0, 5},
  };
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  for (const double weight : {1.0, 2.5, 0.1, kNaN}) {
    const double s = std::isnan(weight) ? 0.5 : std::fmax(weight, 0.5);
    for (const Case& c : cases) {
      const std::string what = std::string(c.name) + " at weight " + std::to_string(weight);
      const auto r = arrow::apply(line({0, 0}, {100, 0}), stroke_with(c.kind, c.kind, weight), false);
      ASSERT_TRUE(r) << what;
      ASSERT_EQ(r->shapes.size(), 2u) << what;
      const Rect at_end{100 + c.local.x0 * s, c.local.y0 * s, 100 + c.local.x1 * s, c.local.y1 * s};
      const Rect at_start{-c.local.x1 * s, -c.local.y1 * s, -c.local.x0 * s, -c.local.y0 * s};
      for (int i = 0; i < 2; ++i) {
        const ArrowShape& shape = r->shapes[static_cast<std::size_t>(i)];
        const Rect want = i == 0 ? at_start : at_end;
        const Rect got = shape.head_path.bounding_box();
        const std::string end = what + (i == 0 ? ", start" : ", end");
        EXPECT_NEAR(got.x0, want.x0, 1e-9) << end;
        EXPECT_NEAR(got.y0, want.y0, 1e-9) << end;
        EXPECT_NEAR(got.x1, want.x1, 1e-9) << end;
        EXPECT_NEAR(got.y1, want.y1, 1e-9) << end;
        EXPECT_EQ(shape.outlined, c.outlined) << end;
        EXPECT_DOUBLE_EQ(shape.line_width, 0.9 * s) << end;
        EXPECT_EQ(shape.head_path.size(), c.elements) << end;
      }
      // The stroke stops where each head begins to cover it.
      expect_points(r->path, {{c.cut * s, 0}, {100 - c.cut * s, 0}}, what);
    }
  }
}

// A writer may draw each head once and place it: head() moved to `at` and turned to `direction`
// must be the placed head, on a slanted curve and at every kind.
TEST(Arrow, PlacedHeadIsTheLocalHeadMoved) {
  BezPath curve;
  curve.move_to({3, 7});
  curve.cubic_to({20, -4}, {40, 30}, {61, 12});
  for (int k = 1; k <= static_cast<int>(Arrowhead::bar); ++k) {
    const auto kind = static_cast<Arrowhead>(k);
    const auto r = arrow::apply(curve, stroke_with(kind, kind, 1.7), false);
    ASSERT_TRUE(r) << k;
    // Unplaced, the same heads and path without the shapes.
    const auto bare = arrow::apply(curve, stroke_with(kind, kind, 1.7), false, false);
    ASSERT_TRUE(bare) << k;
    EXPECT_EQ(bare->path, r->path) << k;
    ASSERT_EQ(bare->shapes.size(), r->shapes.size()) << k;
    for (std::size_t i = 0; i < r->shapes.size(); ++i) {
      ArrowShape placed = r->shapes[i];
      placed.head_path = BezPath{};
      EXPECT_EQ(bare->shapes[i], placed) << k << " head " << i;
    }
    for (const ArrowShape& shape : r->shapes) {
      EXPECT_EQ(shape.kind, kind);
      EXPECT_NEAR(std::hypot(shape.direction.x, shape.direction.y), 1, 1e-12) << k;
      const BezPath local = arrow::head(kind, 1.7);
      ASSERT_EQ(local.elements.size(), shape.head_path.elements.size()) << k;
      for (std::size_t e = 0; e < local.elements.size(); ++e) {
        const PathElKind el = local.elements[e].kind;
        const std::size_t used = el == PathElKind::ClosePath ? 0
                                 : el == PathElKind::QuadTo  ? 2
                                 : el == PathElKind::CubicTo ? 3
                                                             : 1;
        for (std::size_t i = 0; i < used; ++i) {
          const Point q = local.elements[e].p[i], u = shape.direction;
          const Point want{shape.at.x + q.x * u.x - q.y * u.y, shape.at.y + q.x * u.y + q.y * u.x};
          EXPECT_NEAR(distance(shape.head_path.elements[e].p[i], want), 0, 1e-9) << k << " element " << e;
        }
      }
    }
  }
  EXPECT_TRUE(arrow::head(Arrowhead::none, 1).elements.empty());
}

TEST(Arrow, NothingToDraw) {
  const Stroke both = stroke_with(Arrowhead::triangle, Arrowhead::triangle);
  EXPECT_FALSE(arrow::apply(closed_triangle(), both, true));
  EXPECT_FALSE(arrow::apply(line({0, 0}, {10, 0}), stroke_with(Arrowhead::none, Arrowhead::none), false));
  EXPECT_FALSE(arrow::apply(BezPath{}, both, false));
  BezPath moves_only;
  moves_only.move_to({1, 1});
  moves_only.move_to({2, 2});
  EXPECT_FALSE(arrow::apply(moves_only, both, false));
}

TEST(Arrow, TriangleOnAStraightLine) {
  const auto end_only =
      arrow::apply(line({0, 0}, {100, 0}), stroke_with(Arrowhead::none, Arrowhead::triangle), false);
  ASSERT_TRUE(end_only);
  ASSERT_EQ(end_only->shapes.size(), 1u);
  EXPECT_FALSE(end_only->shapes[0].outlined);
  expect_points(end_only->shapes[0].head_path, {{100, 0}, {95.5, 2}, {95.5, -2}}, "end head");
  expect_points(end_only->path, {{0, 0}, {96, 0}}, "end only");

  const auto both =
      arrow::apply(line({0, 0}, {100, 0}), stroke_with(Arrowhead::triangle, Arrowhead::triangle), false);
  ASSERT_TRUE(both);
  expect_points(both->shapes[0].head_path, {{0, 0}, {4.5, -2}, {4.5, 2}}, "start head points left");
  expect_points(both->path, {{4, 0}, {96, 0}}, "both");
}

TEST(Arrow, CutsTakeAtMostNinetyPercentOfTheEndSegment) {
  const Stroke end = stroke_with(Arrowhead::none, Arrowhead::triangle);
  expect_points(arrow::apply(line({0, 0}, {3, 0}), end, false)->path, {{0, 0}, {0.3, 0}}, "short line");
  // On a one-segment path the end is cut from what the start left: 6 − 4 = 2 long, of which 1.8 go.
  const Stroke both = stroke_with(Arrowhead::triangle, Arrowhead::triangle);
  expect_points(arrow::apply(line({0, 0}, {6, 0}), both, false)->path, {{4, 0}, {4.2, 0}}, "one segment");
  // Only the end segments are cut, however short the others.
  BezPath three;
  three.move_to({0, 0});
  three.line_to({10, 0});
  three.line_to({10, 1});
  three.line_to({20, 1});
  expect_points(arrow::apply(three, both, false)->path, {{4, 0}, {10, 0}, {10, 1}, {16, 1}},
                "three segments");
}

TEST(Arrow, DirectionsOfCurvesAndDegenerateSegments) {
  // A quadratic leaving the start upwards: the start head points down, out of the path.
  BezPath quad;
  quad.move_to({0, 0});
  quad.quad_to({0, -10}, {10, -10});
  const auto q = arrow::apply(quad, stroke_with(Arrowhead::triangle, Arrowhead::none), false);
  ASSERT_TRUE(q);
  expect_points(q->shapes[0].head_path, {{0, 0}, {-2, -4.5}, {2, -4.5}}, "quadratic start");
  ASSERT_EQ(q->path.elements.size(), 2u);
  EXPECT_EQ(q->path.elements[1].kind, PathElKind::QuadTo);

  // A cubic whose last control point sits on its end: no derivative there, so the chord decides.
  BezPath cubic;
  cubic.move_to({0, 0});
  cubic.cubic_to({0, 50}, {100, 0}, {100, 0});
  const auto c = arrow::apply(cubic, stroke_with(Arrowhead::none, Arrowhead::triangle), false);
  ASSERT_TRUE(c);
  expect_points(c->shapes[0].head_path, {{100, 0}, {95.5, 2}, {95.5, -2}}, "cubic end");
  ASSERT_EQ(c->path.elements.size(), 2u);
  ASSERT_EQ(c->path.elements[1].kind, PathElKind::CubicTo);
  const PathSeg whole = cubic.segments()[0], kept = c->path.segments()[0];
  EXPECT_NEAR(kept.arclen(1e-6), whole.arclen(1e-6) - 4, 2e-3);
  EXPECT_EQ(kept.start(), (Point{0, 0}));

  // A segment of no length: direction +x, nothing cut.
  const auto dot =
      arrow::apply(line({5, 5}, {5, 5}), stroke_with(Arrowhead::none, Arrowhead::triangle), false);
  ASSERT_TRUE(dot);
  expect_points(dot->shapes[0].head_path, {{5, 5}, {0.5, 7}, {0.5, 3}}, "zero length");
  expect_points(dot->path, {{5, 5}, {5, 5}}, "zero length path");
}

TEST(Arrow, SubpathsAreRebuiltWithoutClosing) {
  // A closed triangle, then a line; the shape is not closed as a whole, so it takes heads.
  BezPath p = closed_triangle();
  p.move_to({50, 0});
  p.line_to({60, 0});
  const auto r = arrow::apply(p, stroke_with(Arrowhead::simple, Arrowhead::simple), false);
  ASSERT_TRUE(r);
  const BezPath& out = r->path;
  ASSERT_EQ(out.elements.size(), 6u);
  const PathElKind kinds[] = {PathElKind::MoveTo, PathElKind::LineTo, PathElKind::LineTo,
                              PathElKind::LineTo, PathElKind::MoveTo, PathElKind::LineTo};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(out.elements[i].kind, kinds[i]) << i;
  expect_points(out, {{0.5, 0}, {10, 0}, {10, 10}, {0, 0}, {50, 0}, {59.5, 0}}, "two subpaths");
  expect_points(r->shapes[1].head_path, {{56, 2.5}, {59.5, 0}, {56, -2.5}}, "end on the last subpath");

  // A subpath starting within 1e-6 of where the last one ended continues it.
  BezPath joined;
  joined.move_to({0, 0});
  joined.line_to({10, 0});
  joined.move_to({10, 5e-7});
  joined.line_to({20, 0});
  EXPECT_EQ(arrow::apply(joined, stroke_with(Arrowhead::bar, Arrowhead::bar), false)->path.elements.size(),
            3u);
}

TEST(Arrow, CircleSegmentsGrowWithTheRadius) {
  struct Case {
    double weight;
    std::size_t cubics;
  };
  // Radius 2.2 × weight against a tolerance of 0.01: four cubics below a radius of about 51, then
  // the sixth root of the error; an infinite weight stops at the bound instead of counting forever.
  const Case cases[] = {{1, 4}, {23, 4}, {30, 5}, {1000, 8}, {std::numeric_limits<double>::infinity(), 1024}};
  for (const Case& c : cases) {
    const auto r = arrow::apply(line({0, 0}, {100, 0}),
                                stroke_with(Arrowhead::none, Arrowhead::circleSolid, c.weight), false);
    ASSERT_TRUE(r) << c.weight;
    const BezPath& head = r->shapes[0].head_path;
    ASSERT_EQ(head.size(), c.cubics + 2) << c.weight;
    if (!std::isfinite(c.weight)) continue;
    const double radius = 2.2 * c.weight;
    for (const PathEl& el : head.elements) {
      if (el.kind != PathElKind::ClosePath) {
        EXPECT_NEAR(distance(el.end(), {100, 0}), radius, 1e-9 * radius) << c.weight;
      }
    }
    EXPECT_EQ(head.elements.front().p[0], (Point{100 + radius, 0}));
    EXPECT_EQ(head.elements[head.size() - 2].end(), head.elements.front().p[0]) << "closes exactly";
  }
}

}  // namespace
}  // namespace qv
