/*
 * Combines two shapes and winds the result's outlines by nesting. boolean() takes the plugin's
 * answer only if it passes the plausibility check, and otherwise computes the polygon one; both go
 * through orient_by_nesting(). That works on flattened copies to find each outline's depth and
 * area sign, but reverses the real curves.
 */
#include "geom/detail/boolean.hpp"

#include <algorithm>
#include <vector>

#include "geom/rect.hpp"

namespace qv::detail {
namespace {

// An outline flattened to a closed polygon, each piece in 8 chords: enough to tell which side of an
// outline a point lies on and the sign of its area, which is all the winding needs.
std::vector<Point> flatten(const pathfinder::Outline& o) {
  std::vector<Point> poly;
  poly.reserve(o.pieces.size() * 8 + 1);
  Point from = o.start;
  poly.push_back(from);
  for (const pathfinder::Piece& pc : o.pieces) {
    const CubicBez c{from, pc.c1, pc.c2, pc.end};
    const bool straight = pc.c1 == from && pc.c2 == pc.end;
    // Only the inner points are evaluated; the end is pushed exactly as stored.
    if (!straight)
      for (int k = 1; k < 8; ++k) poly.push_back(c.eval(k / 8.0));
    poly.push_back(pc.end);
    from = pc.end;
  }
  return poly;
}

// Counts crossings to the right of q, each one flipping the answer. Comparing with > on both ends
// counts a vertex level with q once where the outline passes through, and skips horizontal edges,
// so the division never meets a zero height.
bool inside(const std::vector<Point>& poly, Point q) {
  bool in = false;
  for (std::size_t i = 0, n = poly.size(), j = n - 1; i < n; j = i++) {
    const Point a = poly[i], b = poly[j];
    if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) / (b.y - a.y) * (b.x - a.x)) in = !in;
  }
  return in;
}

// Start A with pieces ending at B, C, A becomes A to C, B, A: each piece swaps its handles and
// ends where it used to begin. The start stays put, which relies on the last piece ending there.
void reverse(pathfinder::Outline& o) {
  std::vector<pathfinder::Piece> rev;
  rev.reserve(o.pieces.size());
  for (std::size_t k = o.pieces.size(); k-- > 0;) {
    const Point to = k == 0 ? o.start : o.pieces[k - 1].end;
    rev.push_back({o.pieces[k].c2, o.pieces[k].c1, to});
  }
  o.pieces = std::move(rev);
}

}  // namespace

void orient_by_nesting(pathfinder::Shape& shape) {
  std::vector<std::vector<Point>> polys;
  std::vector<Rect> boxes;
  polys.reserve(shape.size());
  for (const pathfinder::Outline& o : shape) {
    polys.push_back(flatten(o));
    // flatten() returns at least the start point, so element 0 exists even for an outline without
    // pieces.
    Rect box = Rect::from_points(polys.back()[0], polys.back()[0]);
    for (Point p : polys.back()) box = box.united(p);
    boxes.push_back(box);
  }
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i].pieces.empty()) continue;
    // A point on the outline away from its vertices, where another outline may touch it.
    const pathfinder::Piece& pc = shape[i].pieces[0];
    const Point q = CubicBez{shape[i].start, pc.c1, pc.c2, pc.end}.eval(0.5);
    std::size_t depth = 0;
    for (std::size_t j = 0; j < shape.size(); ++j) {
      const Rect& b = boxes[j];
      // The box comparison spares the walk over the polygon for outlines that cannot contain q.
      if (j != i && q.x >= b.x0 && q.x <= b.x1 && q.y >= b.y0 && q.y <= b.y1 && inside(polys[j], q)) ++depth;
    }
    const double area = signed_area(polys[i]);
    // A hole at depth 1 with area 12 is reversed, while one with -12 stays. Reversing here does
    // not disturb later depths, which are read from polys.
    if ((depth % 2 == 0) ? area < 0.0 : area > 0.0) reverse(shape[i]);
  }
}

std::expected<pathfinder::Shape, std::string> boolean(BoolOp op, const pathfinder::Shape& a,
                                                      const pathfinder::Shape& b) {
  const std::expected<Geom2Function, std::string>& door = geom2_door();
  if (!door) return std::unexpected(door.error());
  if (std::optional<pathfinder::Shape> r = geom2_boolean(*door, op, a, b);
      r && boolean_result_plausible(op, a, b, *r)) {
    orient_by_nesting(*r);
    return std::move(*r);
  }
  pathfinder::Shape r = polygon_boolean(op, a, b);
  orient_by_nesting(r);
  return r;
}

}  // namespace qv::detail
