#pragma once
// An axis-aligned rectangle (x0, y0, x1, y1); with y growing down the page, y0 is the top edge.
#include <algorithm>

#include "geom/point.hpp"

namespace qv {

struct Rect {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;

  friend constexpr bool operator==(const Rect&, const Rect&) = default;

  // The zero-size rectangle at a point.
  static constexpr Rect from_point(Point p) { return {p.x, p.y, p.x, p.y}; }
  // The smallest rectangle holding both points, whatever their order.
  static Rect from_points(Point a, Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }

  constexpr double width() const { return x1 - x0; }
  constexpr double height() const { return y1 - y0; }
  constexpr Point center() const { return {(x0 + x1) * 0.5, (y0 + y1) * 0.5}; }
  constexpr bool contains(Point p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  // Half open: the left and top edges belong to the rectangle, the right and bottom ones do not, so
  // of boxes that share an edge (table cells, stacked notes) exactly one holds a point on it.
  constexpr bool contains_half_open(Point p) const { return x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1; }

  // The smallest rectangle holding both (both assumed ordered, x0 <= x1 and y0 <= y1).
  Rect united(const Rect& o) const {
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  Rect united(Point p) const {
    return {std::min(x0, p.x), std::min(y0, p.y), std::max(x1, p.x), std::max(y1, p.y)};
  }
};

}  // namespace qv
