/*
 * Checks point-in-outline counting and area measurement on small shapes whose answers can be
 * worked out by hand. Paths are built as element lists, by the shared polyline helper or from an
 * ellipse, and handed to hit::winding and hit::signed_area. Each table holds its paths by value,
 * so the rows share no state. Both results depend on drawing direction, which is why rings drawn
 * opposite ways cancel.
 */
#include "geom/hit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geom/path.hpp"
#include "geom/shapes.hpp"
#include "outline_measure.hpp"

namespace qv {
namespace {

using test::polyline;

TEST(Winding, Table) {
  // The second square brings its own move-to and close-path, so one path holds two subpaths; drawn
  // the same way, they add up to 2 at (5,5).
  BezPath two_squares = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  for (const PathEl& el : polyline({{2, 2}, {8, 2}, {8, 8}, {2, 8}}, true).elements)
    two_squares.elements.push_back(el);
  BezPath hole = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  for (const PathEl& el : polyline({{2, 2}, {2, 8}, {8, 8}, {8, 2}}, true).elements)
    hole.elements.push_back(el);
  const BezPath circle = shapes::ellipse({0, 0, 100, 100}).to_bezpath();
  // The control point is at y = 100 but the curve peaks at half that, y = 50, so (50,20) is inside
  // and (50,60) is not.
  BezPath quad;
  quad.move_to({0, 0});
  quad.quad_to({50, 100}, {100, 0});
  quad.close_path();
  const double inf = std::numeric_limits<double>::infinity();

  struct Case {
    const char* name;
    BezPath path;
    Point q;
    int want;
  };
  const Case cases[] = {
      {"inside a square", polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), {5, 5}, 1},
      {"same square drawn the other way", polyline({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true), {5, 5}, -1},
      {"outside a square", polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), {15, 5}, 0},
      {"ray through a vertex the outline passes", polyline({{0, 0}, {10, 5}, {0, 10}}, true), {5, 5}, 1},
      {"ray touching a vertex where the outline turns",
       polyline({{0, 0}, {10, 5}, {20, 0}, {20, 10}, {0, 10}}, true), {5, 0}, 0},
      {"ray along a horizontal edge", polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), {-5, 0}, 0},
      {"two squares the same way", two_squares, {5, 5}, 2},
      {"a square with a hole", hole, {5, 5}, 0},
      {"between the square and its hole", hole, {1, 5}, 1},
      {"open subpath: no edge back to its start", polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {5, 5}, 1},
      {"circle of cubics, centre", circle, {50, 50}, 1},
      {"circle of cubics, just inside", circle, {50, 0.5}, 1},
      {"circle of cubics, corner of its box", circle, {3, 3}, 0},
      {"circle of cubics, at the height of its top", circle, {20, 0}, 0},
      {"quadratic", quad, {50, 20}, 1},
      {"quadratic, below the curve", quad, {50, 60}, 0},
      {"not finite", polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), {inf, 5}, 0},
  };
  // Only magnitudes are compared here, so the sign of want has no effect on this loop.
  for (const Case& c : cases) EXPECT_EQ(std::abs(hit::winding(c.path, c.q)), std::abs(c.want)) << c.name;
  // The sign follows the direction.
  EXPECT_EQ(hit::winding(cases[0].path, {5, 5}), -hit::winding(cases[1].path, {5, 5}));
}

// Exact on lines and curves: a square either way round, a parabola's segment (two thirds of its box),
// a square with a hole, an open path that draws no edge back, and the four-arc circle, each quarter of
// which encloses r²(10 + 12κ − 3κ²)/20 with the centre.
TEST(SignedArea, Table) {
  BezPath parabola;
  parabola.move_to({0, 0});
  parabola.quad_to({50, 100}, {100, 0});
  parabola.close_path();
  BezPath hole = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  for (const PathEl& el : polyline({{2, 2}, {2, 8}, {8, 8}, {8, 2}}, true).elements) hole.elements.push_back(el);
  const BezPath circle = shapes::ellipse({0, 0, 100, 100}).to_bezpath();
  // The handle length as a fraction of the radius, about 0.5523. With it the four cubics enclose
  // about 7856.18, not the 7853.98 of a true circle, so the expected area has to come from the
  // curves and not from pi.
  const double kappa = 4 * (std::sqrt(2.0) - 1) / 3;
  const struct {
    // In the open L, an edge from (10,10) back to the origin would add half of 10·0 − 10·0, which
    // is nothing, so 50 holds with or without it.
    const char* name;
    BezPath path;
    double area;
    double tolerance = 1e-6;
  } cases[] = {
      {"clockwise square", polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), 100},
      {"counter-clockwise square", polyline({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true), -100},
      {"parabola", parabola, -2.0 / 3.0 * 100 * 50},
      {"parabola as a cubic", PathData::from_bezpath(parabola).to_bezpath(), -2.0 / 3.0 * 100 * 50},
      {"square with a hole", hole, 100 - 36},
      {"open L through the origin", polyline({{0, 0}, {10, 0}, {10, 10}}, false), 50},
      {"circle", circle, 2500 * (10 + 12 * kappa - 3 * kappa * kappa) / 5},
      {"empty", BezPath{}, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(hit::signed_area(c.path), c.area, c.tolerance) << c.name;
}

}  // namespace
}  // namespace qv
