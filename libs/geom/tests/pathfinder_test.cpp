#include "geom/pathfinder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/shared_library.hpp"
#include "geom/detail/boolean.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

using pathfinder::Op;

// The area of a path under the odd-crossings rule, measured independently of the code under test:
// every segment is sampled into a polygon and 4000 horizontal scan lines add up their inside spans.
double even_odd_area(const PathData& path) {
  std::vector<std::pair<Point, Point>> edges;
  path.to_bezpath().for_each_segment([&](const PathSeg& s) {
    const int steps = s.kind == PathSeg::Kind::Line ? 1 : 256;
    for (int i = 0; i < steps; ++i) edges.emplace_back(s.eval(double(i) / steps), s.eval(double(i + 1) / steps));
  });
  const auto box = path.bounds();
  if (!box || edges.empty()) return 0;
  constexpr int kLines = 4000;
  const double dy = box->height() / kLines;
  double area = 0;
  std::vector<double> xs;
  for (int i = 0; i < kLines; ++i) {
    const double y = box->y0 + (i + 0.5) * dy;
    xs.clear();
    for (const auto& [a, b] : edges)
      if ((a.y > y) != (b.y > y)) xs.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
    std::sort(xs.begin(), xs.end());
    for (std::size_t j = 0; j + 1 < xs.size(); j += 2) area += (xs[j + 1] - xs[j]) * dy;
  }
  return area;
}

PathData rect(double x0, double y0, double x1, double y1) { return shapes::rectangle({x0, y0, x1, y1}); }
PathData circle(double cx, double cy, double r) { return shapes::ellipse({cx - r, cy - r, cx + r, cy + r}); }
PathData both(const PathData& a, const PathData& b) {
  PathData p = a;
  p.subpaths.insert(p.subpaths.end(), b.subpaths.begin(), b.subpaths.end());
  return p;
}

struct Case {
  const char* name;
  Op op;
  std::vector<PathData> paths;
  double area;      // negative: the result must be none
  int outlines = 0;  // 0: not checked
};

const PathData A = rect(0, 0, 10, 10);

// The lens of two unit-distance circles of radius 10, 10 apart: 2r²·acos(d/2r) − (d/2)·√(4r² − d²).
const double kLens = 200 * std::acos(0.5) - 5 * std::sqrt(300.0);
const double kDisc = 3.14159265358979 * 100;

std::vector<Case> cases() {
  const PathData overlap = rect(5, 5, 15, 15), far = rect(20, 20, 30, 30), inner = rect(2, 2, 8, 8);
  const PathData big = rect(-5, -5, 20, 20);
  // One path whose two subpaths overlap: under the odd-crossings rule the overlap is a hole.
  const PathData self_overlap = both(A, rect(5, 1, 15, 9));
  const PathData line = shapes::line(-5, 5, 20, 5);
  return {
      {"overlapping squares: add", Op::Add, {A, overlap}, 175, 1},
      {"overlapping squares: subtract", Op::Subtract, {A, overlap}, 75, 1},
      {"overlapping squares: intersect", Op::Intersect, {A, overlap}, 25, 1},
      {"overlapping squares: exclude", Op::Exclude, {A, overlap}, 150, 2},
      {"overlapping squares: minusBack", Op::MinusBack, {A, overlap}, 75, 1},
      {"disjoint squares: add", Op::Add, {A, far}, 200, 2},
      {"disjoint squares: intersect", Op::Intersect, {A, far}, -1},
      {"disjoint squares: subtract", Op::Subtract, {A, far}, 100, 1},
      {"disjoint squares: exclude", Op::Exclude, {A, far}, 200, 2},
      {"nested: add", Op::Add, {A, inner}, 100, 1},
      {"nested: subtract leaves a ring", Op::Subtract, {A, inner}, 64, 2},
      {"nested: intersect", Op::Intersect, {A, inner}, 36, 1},
      {"nested: exclude", Op::Exclude, {A, inner}, 64, 2},
      {"nested: minusBack", Op::MinusBack, {A, inner}, -1},
      {"self-overlapping path: its own area", Op::Add, {self_overlap}, 100},
      {"self-overlapping path: add to a cover", Op::Add, {self_overlap, big}, 625},
      {"self-overlapping path: cut from a cover", Op::Subtract, {big, self_overlap}, 525},
      {"self-overlapping path: intersect a cover", Op::Intersect, {big, self_overlap}, 100},
      {"self-overlapping path: across a bar", Op::Intersect, {self_overlap, rect(7, -5, 12, 20)}, 22},
      {"circles: add", Op::Add, {circle(0, 0, 10), circle(10, 0, 10)}, 2 * kDisc - kLens, 1},
      {"circles: intersect", Op::Intersect, {circle(0, 0, 10), circle(10, 0, 10)}, kLens, 1},
      {"circles: subtract", Op::Subtract, {circle(0, 0, 10), circle(10, 0, 10)}, kDisc - kLens, 1},
      {"three shapes: subtract removes both", Op::Subtract, {big, A, overlap}, 625 - 175, 2},
      {"three shapes: intersect", Op::Intersect, {big, A, overlap}, 25, 1},
      {"three shapes: an empty intersection ends it", Op::Intersect, {A, far, overlap}, -1},
      {"three shapes: exclude", Op::Exclude, {A, overlap, inner}, 132, 0},
      // Input not in general position, where the intersection graph fails.
      {"side by side: add", Op::Add, {A, rect(10, 0, 20, 10)}, 200, 1},
      {"side by side, offset: add", Op::Add, {A, rect(10, 5, 20, 15)}, 200, 1},
      {"side by side: intersect", Op::Intersect, {A, rect(10, 0, 20, 10)}, -1},
      {"identical: add", Op::Add, {A, A}, 100, 1},
      {"identical: intersect", Op::Intersect, {A, A}, 100, 1},
      {"identical: subtract", Op::Subtract, {A, A}, -1},
      {"identical: exclude", Op::Exclude, {A, A}, -1},
      {"shared inner edge: subtract", Op::Subtract, {A, rect(0, 0, 5, 10)}, 50, 1},
      {"shared inner edge: intersect", Op::Intersect, {A, rect(0, 0, 5, 10)}, 50, 1},
      {"corners touching: add", Op::Add, {A, rect(10, 10, 20, 20)}, 200},
      {"corners touching: intersect", Op::Intersect, {A, rect(10, 10, 20, 20)}, -1},
      {"corners touching: subtract", Op::Subtract, {A, rect(10, 10, 20, 20)}, 100, 1},
      // The four corners touch at the circle's extremes; whether they come as one outline or several is
      // the facility's choice.
      {"circle touching its square's sides", Op::Subtract, {rect(-10, -10, 10, 10), circle(0, 0, 10)}, 400 - kDisc},
      {"an open line encloses nothing: add", Op::Add, {A, line}, 100, 1},
      {"an open line encloses nothing: intersect", Op::Intersect, {A, line}, -1},
      {"an open line encloses nothing: subtract", Op::Subtract, {A, line}, 100, 1},
  };
}

TEST(Pathfinder, Areas) {
  for (const Case& k : cases()) {
    const auto got = pathfinder::combine(k.op, k.paths);
    if (k.area < 0) {
      EXPECT_FALSE(got) << k.name << ": area " << (got ? even_odd_area(*got) : 0);
      continue;
    }
    ASSERT_TRUE(got) << k.name;
    EXPECT_NEAR(even_odd_area(*got), k.area, 0.05 + 1e-3 * k.area) << k.name;
    if (k.outlines) {
      EXPECT_EQ(int(got->subpaths.size()), k.outlines) << k.name;
    }
    for (const SubPath& sp : got->subpaths) EXPECT_TRUE(sp.closed) << k.name;
  }
}

// The fallback must get every case right on its own too, including those in general position that
// lib2geom normally takes.
TEST(Pathfinder, PolygonMethodAreas) {
  using detail::BoolOp;
  struct Pair {
    const char* name;
    PathData a, b;
    double union_area, difference_area, intersection_area;
  };
  const Pair pairs[] = {
      {"overlapping", A, rect(5, 5, 15, 15), 175, 75, 25},
      {"disjoint", A, rect(20, 20, 30, 30), 200, 100, 0},
      {"nested", A, rect(2, 2, 8, 8), 100, 64, 36},
      {"self-overlapping", both(A, rect(5, 1, 15, 9)), rect(7, -5, 12, 20), 203, 78, 22},
      {"side by side", A, rect(10, 5, 20, 15), 200, 100, 0},
      // A real result six times wider than the slivers the method drops must come back.
      {"overlapping by 0.03", A, rect(9.97, 0, 19.97, 10), 199.7, 99.7, 0.3},
      {"identical", A, A, 100, 0, 100},
      {"circles", circle(0, 0, 10), circle(10, 0, 10), 2 * kDisc - kLens, kDisc - kLens, kLens},
      {"bow tie", PathData{{SubPath{{Anchor::corner({0, 0}), Anchor::corner({10, 0}), Anchor::corner({0, 10}),
                                     Anchor::corner({10, 10})},
                                    true}}},
       rect(3, -5, 7, 15), 98, 18, 32},
  };
  for (const Pair& p : pairs) {
    const auto sa = pathfinder::to_shape(p.a), sb = pathfinder::to_shape(p.b);
    const struct {
      BoolOp op;
      double area;
    } ops[] = {{BoolOp::Union, p.union_area}, {BoolOp::Difference, p.difference_area},
               {BoolOp::Intersection, p.intersection_area}};
    for (const auto& [op, area] : ops) {
      const auto got = pathfinder::to_path(detail::polygon_boolean(op, sa, sb));
      const double tol = 0.05 + 2e-3 * area;  // curves are flattened to within 0.001
      EXPECT_NEAR(got ? even_odd_area(*got) : 0, area, tol) << p.name << " op " << int(op);
    }
  }
}

// The winding number of a path about q, counted on the same sampled polygon as even_odd_area.
int winding_about(const PathData& path, Point q) {
  int w = 0;
  path.to_bezpath().for_each_segment([&](const PathSeg& s) {
    const int steps = s.kind == PathSeg::Kind::Line ? 1 : 256;
    for (int i = 0; i < steps; ++i) {
      const Point a = s.eval(double(i) / steps), b = s.eval(double(i + 1) / steps);
      if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) / (b.y - a.y) * (b.x - a.x)) w += b.y > a.y ? 1 : -1;
    }
  });
  return w;
}

// Results are wound by nesting, so the non-zero rule they are filled with gives the region the
// odd-crossings rule computed: a hole is empty, an island in it filled. Subtracting (50,50)-(150,150)
// from (0,0)-(200,200) used to give two outlines wound alike, the hole drawn filled.
TEST(Pathfinder, HolesAndIslandsAreWoundByNesting) {
  const PathData outer = rect(0, 0, 200, 200);
  const PathData ring = both(rect(50, 50, 150, 150), rect(80, 80, 120, 120));
  const PathData island = rect(90, 90, 110, 110);
  // Probes from the outside in: the outer square, the ring, its hole, the island in the hole.
  const Point probes[] = {{25, 25}, {65, 65}, {85, 85}, {100, 100}, {250, 250}};
  struct Case {
    const char* name;
    Op op;
    std::vector<PathData> paths;
    std::array<bool, 5> inside;
  };
  const Case cases[] = {
      {"subtract a ring", Op::Subtract, {outer, ring}, {true, false, true, true, false}},
      {"subtract ring and island", Op::Subtract, {outer, ring, island}, {true, false, true, false, false}},
      {"add an island to a ring", Op::Add, {ring, island}, {false, true, false, true, false}},
      {"intersect with a ring", Op::Intersect, {outer, ring}, {false, true, false, false, false}},
      {"exclude a ring", Op::Exclude, {outer, ring}, {true, false, true, true, false}},
      {"exclude an island in a hole", Op::Exclude, {ring, island}, {false, true, false, true, false}},
      {"minus back", Op::MinusBack, {ring, outer}, {true, false, true, true, false}},
  };
  for (const Case& c : cases) {
    const auto got = pathfinder::combine(c.op, c.paths);
    ASSERT_TRUE(got) << c.name;
    for (std::size_t i = 0; i < std::size(probes); ++i) {
      const int w = winding_about(*got, probes[i]);
      EXPECT_EQ(w != 0, c.inside[i]) << c.name << " probe " << i << " winding " << w;
      EXPECT_LE(std::abs(w), 1) << c.name << " probe " << i;
    }
  }

  // Both ways the operations are computed, lib2geom's and the polygon method, wind their outlines
  // alike once oriented: outer boundary positive (clockwise on the page), hole negative, island
  // positive.
  const auto sa = pathfinder::to_shape(outer), sb = pathfinder::to_shape(ring);
  auto area_signs = [](pathfinder::Shape shape) {
    detail::orient_by_nesting(shape);
    std::vector<int> signs;
    for (const auto& o : shape) {
      const PathData p = *pathfinder::to_path({o});
      double twice = 0;
      p.to_bezpath().for_each_segment([&](const PathSeg& s) {
        for (int i = 0; i < 64; ++i) twice += cross(s.eval(i / 64.0), s.eval((i + 1) / 64.0));
      });
      signs.push_back(twice > 0 ? 1 : -1);
    }
    std::sort(signs.begin(), signs.end());
    return signs;
  };
  const std::vector<int> want{-1, 1, 1};
  EXPECT_EQ(area_signs(detail::polygon_boolean(detail::BoolOp::Difference, sa, sb)), want);
  ASSERT_TRUE(detail::geom2_door()) << detail::geom2_door().error();
  const auto lib = detail::geom2_boolean(*detail::geom2_door(), detail::BoolOp::Difference, sa, sb);
  ASSERT_TRUE(lib);
  EXPECT_EQ(area_signs(*lib), want);
}

TEST(Pathfinder, GridRectanglesAgreeWithCellCounts) {
  // Rectangles on a coarse integer grid share edges, corners and whole sides all the time: the input
  // the intersection graph handles worst. Every unit cell is wholly in or out of each operand, so the
  // exact area of any result is a count of cells.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coord(0, 6);
  const auto random_operand = [&](int rects, std::vector<int>& cells) {
    PathData p;
    cells.assign(36, 0);
    for (int r = 0; r < rects; ++r) {
      int x0 = coord(rng), x1 = coord(rng), y0 = coord(rng), y1 = coord(rng);
      if (x0 == x1) x1 = x0 == 6 ? 5 : x0 + 1;
      if (y0 == y1) y1 = y0 == 6 ? 5 : y0 + 1;
      const PathData one = rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
      p.subpaths.push_back(one.subpaths[0]);
      for (int y = std::min(y0, y1); y < std::max(y0, y1); ++y)
        for (int x = std::min(x0, x1); x < std::max(x0, x1); ++x) cells[std::size_t(y * 6 + x)] ^= 1;
    }
    return p;
  };
  for (int round = 0; round < 150; ++round) {
    std::vector<int> ca, cb;
    const PathData a = random_operand(1 + round % 3, ca), b = random_operand(1 + (round / 3) % 2, cb);
    const struct {
      Op op;
      bool (*rule)(bool, bool);
    } ops[] = {{Op::Add, [](bool x, bool y) { return x || y; }},
               {Op::Subtract, [](bool x, bool y) { return x && !y; }},
               {Op::Intersect, [](bool x, bool y) { return x && y; }},
               {Op::Exclude, [](bool x, bool y) { return x != y; }},
               {Op::MinusBack, [](bool x, bool y) { return y && !x; }}};
    for (const auto& [op, rule] : ops) {
      int expected = 0;
      for (std::size_t c = 0; c < 36; ++c) expected += rule(ca[c] != 0, cb[c] != 0);
      const auto got = pathfinder::combine(op, std::vector{a, b});
      EXPECT_NEAR(got ? even_odd_area(*got) : 0.0, expected, 0.02)
          << "round " << round << " " << pathfinder::op_name(op);
    }
  }
}

TEST(Pathfinder, WrongResultsAreCaught) {
  using detail::BoolOp;
  const auto a = pathfinder::to_shape(A), b = pathfinder::to_shape(rect(5, 5, 15, 15));
  EXPECT_TRUE(detail::boolean_result_plausible(BoolOp::Union, a, b, detail::polygon_boolean(BoolOp::Union, a, b)));
  // What lib2geom answers for the union of a square with itself: nothing, though it calls its graph
  // valid.
  EXPECT_FALSE(detail::boolean_result_plausible(BoolOp::Union, a, a, {}));
  EXPECT_FALSE(detail::boolean_result_plausible(BoolOp::Intersection, a, b, a));
  EXPECT_FALSE(detail::boolean_result_plausible(BoolOp::Difference, a, b, b));
}

// A closed wavy ring of `n` smooth cubic segments.
PathData ring(int n, double cx, double cy, double radius) {
  SubPath sp{{}, true};
  const double step = 6.283185307179586 / n;
  for (int i = 0; i < n; ++i) {
    const double a = i * step, r = radius + 0.05 * radius * std::sin(a * 13);
    const Point p{cx + r * std::cos(a), cy + r * std::sin(a)};
    const Vec2 t{-std::sin(a) * r * step / 3, std::cos(a) * r * step / 3};
    sp.anchors.push_back(Anchor::with_handles(p, p - t, p + t));
  }
  return PathData{{sp}};
}

TEST(Pathfinder, CurvesStayCurves) {
  // In general position the curves of the operands come back as curves, not as flattened polygons.
  struct Case {
    const char* name;
    PathData a, b;
    std::size_t max_anchors;
  };
  const Case cases[] = {
      {"two circles", circle(0, 0, 10), circle(10, 0, 10), 12},
      // Many short curves: an intersection search that is too coarse misses their crossings.
      {"two 200-segment rings", ring(200, 400, 400, 300), ring(200, 600, 450, 280), 400},
  };
  for (const Case& k : cases) {
    const auto got = pathfinder::combine(Op::Add, std::vector{k.a, k.b});
    ASSERT_TRUE(got) << k.name;
    ASSERT_EQ(got->subpaths.size(), 1u) << k.name;
    const auto& anchors = got->subpaths[0].anchors;
    EXPECT_LE(anchors.size(), k.max_anchors) << k.name;
    EXPECT_TRUE(std::any_of(anchors.begin(), anchors.end(), [](const Anchor& an) { return an.kind == AnchorKind::Smooth; }))
        << k.name;
  }
}

TEST(Pathfinder, CurvesComeBackWhole) {
  // The intersection search gets curves cut at their extrema; the result must not keep those cuts as
  // anchors. A square with a bulging top edge (one cubic with its highest point at the middle), and a
  // rectangle overlapping its lower right corner or cutting through the bulge itself.
  const PathData bulge{{SubPath{{Anchor::with_handles({0, 0}, {0, 0}, {30, -40}),
                                 Anchor::with_handles({100, 0}, {70, -40}, {100, 0}), Anchor::corner({100, 100}),
                                 Anchor::corner({0, 100})},
                                true}}};
  struct Case {
    const char* name;
    Op op;
    PathData other;
    std::size_t anchors;
    double area;
  };
  // Areas measured on the curve sampled at 200,000 steps: the cap above y = 0 holds 2040.
  const Case cases[] = {
      {"add, corner", Op::Add, rect(50, 50, 150, 150), 8, 12040 + 7500},
      {"subtract, corner", Op::Subtract, rect(50, 50, 150, 150), 6, 12040 - 2500},
      // The last path minus the bulge: the curve runs backwards through the result.
      {"minus back, across the bulge", Op::MinusBack, rect(-10, -50, 110, 50), 8, 12000 - 7040},
      // The cut lies inside the overlap: the curve comes back as two parts of one cubic, joined.
      {"intersect, through the bulge", Op::Intersect, rect(40, -50, 60, 50), 4, 1592.67},
  };
  for (const Case& k : cases) {
    const auto got = pathfinder::combine(k.op, std::vector{bulge, k.other});
    ASSERT_TRUE(got) << k.name;
    ASSERT_EQ(got->subpaths.size(), 1u) << k.name;
    EXPECT_EQ(got->subpaths[0].anchors.size(), k.anchors) << k.name;
    EXPECT_NEAR(even_odd_area(*got), k.area, 1) << k.name;
  }
}

TEST(Pathfinder, SinglePathComesBackConverted) {
  const PathData ellipse = circle(5, 5, 5);
  PathData open_line = shapes::line(0, 0, 10, 10);
  for (int i = 0; i <= 4; ++i) {
    const Op op = Op(i);
    EXPECT_EQ(pathfinder::combine(op, std::vector{ellipse}), ellipse) << pathfinder::op_name(op);
    EXPECT_EQ(pathfinder::combine(op, std::vector{A}), A) << pathfinder::op_name(op);
    // An open line comes back closed, both anchors kept.
    const auto line = pathfinder::combine(op, std::vector{open_line});
    ASSERT_TRUE(line);
    ASSERT_EQ(line->subpaths.size(), 1u);
    EXPECT_TRUE(line->subpaths[0].closed);
    EXPECT_EQ(line->subpaths[0].anchors.size(), 2u);
  }
  EXPECT_FALSE(pathfinder::combine(Op::Add, std::vector<PathData>{}));
  EXPECT_FALSE(pathfinder::combine(Op(9), std::vector{A})) << "an operation code outside the enumeration";
  // Subpaths of fewer than two anchors take no part.
  const PathData lone{{SubPath{{Anchor::corner({1, 1})}, true}}};
  EXPECT_FALSE(pathfinder::combine(Op::Add, std::vector{lone}));
}

TEST(Pathfinder, ConversionBack) {
  using pathfinder::Outline;
  using pathfinder::Piece;
  const auto line = [](Point from, Point to) { return Piece{from, to, to}; };
  // The end point within 1e-6 of the start merges into anchor 0, which takes its in handle.
  const Outline near_closed{{0, 0}, {line({0, 0}, {10, 0}), line({10, 0}, {10, 10}), {{10, 10}, {-3, 4}, {0, 5e-7}}}};
  const auto p = pathfinder::to_path({near_closed});
  ASSERT_TRUE(p);
  ASSERT_EQ(p->subpaths[0].anchors.size(), 3u);
  EXPECT_EQ(p->subpaths[0].anchors[0].in, (Point{-3, 4}));
  EXPECT_TRUE(p->subpaths[0].closed);
  // An outline of two anchors keeps both, even when the end returns to the start.
  const Outline two{{0, 0}, {{{0, 0}, {5, 5}, {0, 0}}}};
  const auto q = pathfinder::to_path({two});
  ASSERT_TRUE(q);
  EXPECT_EQ(q->subpaths[0].anchors.size(), 2u);
  // Outlines without pieces are dropped; nothing left gives none.
  EXPECT_FALSE(pathfinder::to_path({Outline{{1, 1}, {}}}));
  // Kinds by the smoothness rule.
  const Outline curved{{0, 0}, {{{5, -5}, {5, -5}, {10, 0}}, {{15, 5}, {0, 5}, {0, 0}}}};
  const auto c = pathfinder::to_path({curved});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->subpaths[0].anchors[1].kind, AnchorKind::Smooth);
}

TEST(Pathfinder, Names) {
  const char* names[] = {"add", "subtract", "intersect", "exclude", "minusBack"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pathfinder::op_from_name(names[i]), Op(i));
    EXPECT_EQ(pathfinder::op_name(Op(i)), names[i]);
  }
  EXPECT_FALSE(pathfinder::op_from_name("Add"));
  EXPECT_EQ(pathfinder::op_name(Op(7)), "");
}

TEST(Pathfinder, BadInputIsSafeAndSilent) {
  const double nan = std::nan(""), inf = INFINITY;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Non-finite subpaths bound no region and take no part.
  const auto with_nan = pathfinder::combine(Op::Add, std::vector{A, rect(0, 0, nan, 5)});
  const auto with_inf = pathfinder::combine(Op::Intersect, std::vector{A, rect(-inf, 0, 5, 5)});
  // Far beyond any page, and degenerate: a point, a hair, coinciding edges many times over.
  const auto huge = pathfinder::combine(Op::Add, std::vector{rect(0, 0, 1e300, 1e300), rect(5e299, 5e299, 1.5e300, 1.5e300)});
  const auto point = pathfinder::combine(Op::Subtract, std::vector{A, rect(5, 5, 5, 5)});
  std::vector<PathData> stack;
  for (int i = 0; i < 6; ++i) stack.push_back(rect(0, i, 10, i + 2));
  const auto stacked = pathfinder::combine(Op::Exclude, stack);
  const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  ASSERT_TRUE(with_nan);
  EXPECT_NEAR(even_odd_area(*with_nan), 100, 0.1);
  EXPECT_FALSE(with_inf);
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->subpaths.size(), 1u);
  ASSERT_TRUE(point);
  EXPECT_NEAR(even_odd_area(*point), 100, 0.1);
  ASSERT_TRUE(stacked);
  // Strips 0–2, 1–3, …, 5–7 under repeated exclusion: rows [0,1] and [6,7] stay, the rest cancel
  // in pairs except where an odd number of strips overlap.
  EXPECT_NEAR(even_odd_area(*stacked), 20, 0.1);
}

// Without lib2geom's plugin (a program copied out of its build) every operation is refused with a
// message naming the plugin and where it was looked for, written to the log as well; never answered
// by the polygon method, whose straight pieces would be another shape than the curves asked for. A
// lone path, which needs no operation, still comes back. In a child process of its own: the plugin,
// once opened, stays open.
TEST(Pathfinder, MissingPluginIsRefusedNotApproximated) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string dir = "/nonexistent/qv-plugins";
  const std::string path = dir + "/libqv_geom2_door.so";
  EXPECT_EXIT(
      {
        shared_library::detail::set_plugin_dir(dir);
        int failures = 0;
        for (int i = 0; i <= 4; ++i) {
          const auto got = pathfinder::combine(Op(i), std::vector{circle(5, 5, 5), circle(12, 5, 5)});
          const bool named = !got && got.error().missing.find(path) != std::string::npos;
          if (!named) ++failures;
        }
        if (!pathfinder::combine(Op::Add, std::vector{circle(5, 5, 5)})) ++failures;
        std::exit(failures);
      },
      ::testing::ExitedWithCode(0), "libqv_geom2_door\\.so could not be loaded from /nonexistent/qv-plugins");
}

}  // namespace
}  // namespace qv
