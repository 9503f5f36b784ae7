#include "geom/hit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geom/path.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

BezPath polygon(std::initializer_list<Point> pts, bool close = true) {
  BezPath p;
  bool first = true;
  for (Point q : pts) {
    if (first) {
      p.move_to(q);
      first = false;
    } else {
      p.line_to(q);
    }
  }
  if (close) p.close_path();
  return p;
}

TEST(Winding, Table) {
  BezPath two_squares = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  for (const PathEl& el : polygon({{2, 2}, {8, 2}, {8, 8}, {2, 8}}).elements) two_squares.elements.push_back(el);
  BezPath hole = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  for (const PathEl& el : polygon({{2, 2}, {2, 8}, {8, 8}, {8, 2}}).elements) hole.elements.push_back(el);
  const BezPath circle = shapes::ellipse({0, 0, 100, 100}).to_bezpath();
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
      {"inside a square", polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {5, 5}, 1},
      {"same square drawn the other way", polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), {5, 5}, -1},
      {"outside a square", polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {15, 5}, 0},
      {"ray through a vertex the outline passes", polygon({{0, 0}, {10, 5}, {0, 10}}), {5, 5}, 1},
      {"ray touching a vertex where the outline turns", polygon({{0, 0}, {10, 5}, {20, 0}, {20, 10}, {0, 10}}),
       {5, 0}, 0},
      {"ray along a horizontal edge", polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {-5, 0}, 0},
      {"two squares the same way", two_squares, {5, 5}, 2},
      {"a square with a hole", hole, {5, 5}, 0},
      {"between the square and its hole", hole, {1, 5}, 1},
      {"open subpath: no edge back to its start", polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false), {5, 5}, 1},
      {"circle of cubics, centre", circle, {50, 50}, 1},
      {"circle of cubics, just inside", circle, {50, 0.5}, 1},
      {"circle of cubics, corner of its box", circle, {3, 3}, 0},
      {"circle of cubics, at the height of its top", circle, {20, 0}, 0},
      {"quadratic", quad, {50, 20}, 1},
      {"quadratic, below the curve", quad, {50, 60}, 0},
      {"not finite", polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {inf, 5}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(std::abs(hit::winding(c.path, c.q)), std::abs(c.want)) << c.name;
  // The sign follows the direction.
  EXPECT_EQ(hit::winding(cases[0].path, {5, 5}), -hit::winding(cases[1].path, {5, 5}));
}

}  // namespace
}  // namespace qv
