/*
 * Checks shape construction and affine decomposition against hand-worked values. The shape tests
 * build a path, take its first subpath, and compare vertices, handles, anchor kinds and closedness
 * with what is expected. Plain vertex lists go through two shared helpers, one that strips anchors
 * down to points and one that compares within a tolerance. The decomposition test runs a table of
 * matrices and compares scales, rotation and shear. Page coordinates have y pointing down, so "up"
 * is negative y throughout.
 */
#include "geom/shapes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geom/decompose.hpp"

namespace qv {
namespace {

// Only the first subpath is read and handles are dropped; at() throws on a path with no subpaths,
// which fails the test instead of reading out of bounds.
std::vector<Point> shape_points_of(const PathData& p) {
  std::vector<Point> out;
  for (const Anchor& a : p.subpaths.at(0).anchors) out.push_back(a.p);
  return out;
}

void expect_shape_points_near(const std::vector<Point>& got, const std::vector<Point>& want, const std::string& name) {
  // A size mismatch must end the helper here, because the loop indexes both vectors by the same i.
  // It returns from the helper only, so the calling test carries on.
  ASSERT_EQ(got.size(), want.size()) << name;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << name << " vertex " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << name << " vertex " << i;
  }
}

TEST(Shapes, LineAndRectangle) {
  const PathData l = shapes::line(1, 2, 3, 4);
  ASSERT_EQ(l.subpaths.size(), 1u);
  EXPECT_EQ(l.subpaths[0], (SubPath{{Anchor::corner({1, 2}), Anchor::corner({3, 4})}, false}));

  // NaN never compares equal to anything, so the NaN row passes only if no NaN reaches a vertex: x
  // falls back to 10 and y to 5, and all four corners land on (10, 5).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Rect r;
    std::vector<Point> expected;
  };
  const Case cases[] = {
      {"ordered", {0, 5, 10, 20}, {{0, 5}, {10, 5}, {10, 20}, {0, 20}}},
      {"corners given in reverse", {10, 20, 0, 5}, {{0, 5}, {10, 5}, {10, 20}, {0, 20}}},
      {"NaN gives way to the other coordinate", {nan, 5, 10, nan}, {{10, 5}, {10, 5}, {10, 5}, {10, 5}}},
  };
  for (const Case& k : cases) {
    const PathData p = shapes::rectangle(k.r);
    EXPECT_EQ(shape_points_of(p), k.expected) << k.name;
    EXPECT_TRUE(p.subpaths[0].closed) << k.name;
    // Comparing with a corner anchor rebuilt from the same point checks the handles and the kind
    // in one go.
    for (const Anchor& a : p.subpaths[0].anchors) EXPECT_EQ(a, Anchor::corner(a.p)) << k.name;
  }
}

TEST(Shapes, Ellipse) {
  const PathData e = shapes::ellipse({0, 0, 100, 50});
  ASSERT_EQ(e.subpaths.size(), 1u);
  const SubPath& sp = e.subpaths[0];
  ASSERT_TRUE(sp.closed);
  ASSERT_EQ(sp.anchors.size(), 4u);
  // Handle lengths are radius times 0.5522847498, the usual cubic quarter-circle factor: 25 gives
  // ky and 50 gives kx.
  const double ky = 13.80711874576984, kx = 27.61423749153968;
  // Anchors start at the left and run clockwise on the page through the top, right and bottom.
  const Anchor expected[] = {
      {{0, 25}, {0, 25 + ky}, {0, 25 - ky}, AnchorKind::Smooth},
      {{50, 0}, {50 - kx, 0}, {50 + kx, 0}, AnchorKind::Smooth},
      {{100, 25}, {100, 25 - ky}, {100, 25 + ky}, AnchorKind::Smooth},
      {{50, 50}, {50 + kx, 50}, {50 - kx, 50}, AnchorKind::Smooth},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sp.anchors[i].p, expected[i].p) << i;
    EXPECT_NEAR(distance(sp.anchors[i].in, expected[i].in), 0, 1e-12) << i;
    EXPECT_NEAR(distance(sp.anchors[i].out, expected[i].out), 0, 1e-12) << i;
    EXPECT_EQ(sp.anchors[i].kind, AnchorKind::Smooth) << i;
  }
  // Kinds are set, not derived: a flat ellipse keeps smooth anchors.
  const PathData flat = shapes::ellipse({0, 10, 100, 10});
  for (const Anchor& a : flat.subpaths[0].anchors) EXPECT_EQ(a.kind, AnchorKind::Smooth);
}

TEST(Shapes, PolygonAndStar) {
  const std::vector<Point> square{{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  expect_shape_points_near(shape_points_of(shapes::polygon(4, 0, 0, 1, 0)), square, "polygon(4)");
  // A quarter turn moves each vertex to the next one clockwise.
  expect_shape_points_near(shape_points_of(shapes::polygon(4, 0, 0, 1, 90)), {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, "rotated 90");
  // Fewer than 3 sides still yields a triangle; the first vertex is straight above the centre, at
  // y = 5 - 2 = 3.
  for (std::uint32_t sides : {0u, 1u, 2u, 3u}) {
    const PathData t = shapes::polygon(sides, 5, 5, 2, 0);
    EXPECT_EQ(t.subpaths[0].anchors.size(), 3u) << sides;
    EXPECT_TRUE(t.subpaths[0].closed);
    EXPECT_NEAR(distance(t.subpaths[0].anchors[0].p, {5, 3}), 0, 1e-12);
  }
  // Fewer than 2 points is raised to 2, each giving an outer and an inner vertex, hence 4 anchors.
  for (std::uint32_t points : {0u, 1u, 2u}) EXPECT_EQ(shapes::star(points, 0, 0, 1, 0.5, 0).subpaths[0].anchors.size(), 4u);
  const PathData star = shapes::star(5, 10, 10, 4, 2, 0);
  const auto& a = star.subpaths[0].anchors;
  ASSERT_EQ(a.size(), 10u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Even indices are outer vertices at radius 4, odd ones inner at radius 2.
    EXPECT_NEAR(distance(a[i].p, {10, 10}), i % 2 == 0 ? 4 : 2, 1e-12) << i;
    EXPECT_EQ(a[i].kind, AnchorKind::Corner);
  }
  EXPECT_NEAR(distance(a[0].p, {10, 6}), 0, 1e-12);
  // Rotated 90: the first outer vertex is at the right, the first inner one below-right.
  const PathData turned = shapes::star(2, 0, 0, 1, 1, 90);
  expect_shape_points_near(shape_points_of(turned), {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, "star rotated 90");
}

TEST(Decompose, Table) {
  struct Case {
    const char* name;
    Affine m;
    decompose::Decomposition expected;
  };
  // Positive rotation here is counter-clockwise on the page, opposite to the polygon and star
  // angle. A reflection shows up as a negative sy, never in sx: the mirror gives sx 1, sy -1 and a
  // half turn. With the shear, sy stays 1, the determinant over sx, although the y column is √2
  // long.
  const Case cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, {1, 1, 0, 0}},
      {"translation is ignored", {1, 0, 0, 1, 50, -7}, {1, 1, 0, 0}},
      {"quarter turn counter-clockwise on the page", {0, -1, 1, 0, 0, 0}, {1, 1, 90, 0}},
      {"horizontal mirror", {-1, 0, 0, 1, 0, 0}, {1, -1, 180, 0}},
      {"collapsed x axis", {0, 0, 3, 4, 0, 0}, {0, 0, 0, 0}},
      {"shear x' = x + y", {1, 0, 1, 1, 0, 0}, {1, 1, 0, 45}},
      {"scale", {2, 0, 0, 3, 0, 0}, {2, 3, 0, 0}},
      {"-180 degrees reported as 180", {-1, 1e-300, 0, -1, 0, 0}, {1, 1, 180, 0}},
      {"collapsed y axis has no shear", {2, 0, 0, 0, 0, 0}, {2, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    const auto d = decompose::decompose(k.m);
    EXPECT_NEAR(d.sx, k.expected.sx, 1e-12) << k.name;
    EXPECT_NEAR(d.sy, k.expected.sy, 1e-12) << k.name;
    EXPECT_NEAR(d.rotation, k.expected.rotation, 1e-9) << k.name;
    EXPECT_NEAR(d.shear, k.expected.shear, 1e-9) << k.name;
  }
}

}  // namespace
}  // namespace qv
