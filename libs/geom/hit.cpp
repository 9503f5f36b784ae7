#include "geom/hit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qv::hit {

double segment_distance_sq(const PathSeg& seg, Point q) {
  constexpr double kAccuracy = 1e-6;
  return seg.nearest(q, kAccuracy).distance_sq;
}

double distance_to_outline(const BezPath& list, Point q) {
  double best = std::numeric_limits<double>::infinity();
  list.for_each_segment([&](const PathSeg& seg) {
    const double d = segment_distance_sq(seg, q);
    if (!std::isnan(d) && d < best) best = d;
  });
  return std::sqrt(best);
}

namespace {

// Half-open crossing rule shared by every monotone piece: a piece from y = ya to y = yb crosses the
// line y = qy when ya <= qy < yb (going down the page, +1) or yb <= qy < ya (going up, -1). Pieces
// meeting at a vertex agree on whether the vertex is counted, so it is counted once when the outline
// passes through it and not at all (or once each way) when it turns there.
int crossing_sign(double ya, double yb, double qy) {
  if (ya <= qy && qy < yb) return 1;
  if (yb <= qy && qy < ya) return -1;
  return 0;
}

int line_winding(Point a, Point b, Point q) {
  const int sign = crossing_sign(a.y, b.y, q.y);
  if (sign == 0) return 0;
  // Right of q exactly when q lies on the left of the edge as it runs in `sign`'s direction.
  const double side = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
  return (sign > 0 ? side > 0 : side < 0) ? sign : 0;
}

// 0, the cubic's parameters in (0, 1) where y turns, and 1, in ascending order.
int y_turns(const CubicBez& c, std::array<double, 4>& ts) {
  ts[0] = 0;
  const int turns = c.extrema(1, &ts[1]);
  if (turns == 2 && ts[2] < ts[1]) std::swap(ts[1], ts[2]);
  ts[turns + 1] = 1;
  return turns + 2;
}

int cubic_winding(const CubicBez& c, Point q) {
  // Entirely left of q, or entirely above or below: no crossing of the ray.
  const double max_x = std::max({c.p0.x, c.p1.x, c.p2.x, c.p3.x});
  if (!(max_x > q.x)) return 0;
  const double min_y = std::min({c.p0.y, c.p1.y, c.p2.y, c.p3.y});
  const double max_y = std::max({c.p0.y, c.p1.y, c.p2.y, c.p3.y});
  if (q.y < min_y || q.y > max_y) return 0;
  const double min_x = std::min({c.p0.x, c.p1.x, c.p2.x, c.p3.x});

  std::array<double, 4> ts{};
  const int n = y_turns(c, ts);
  int total = 0;
  for (int i = 0; i + 1 < n; ++i) {
    double t0 = ts[i], t1 = ts[i + 1];
    const double y0 = c.eval(t0).y, y1 = c.eval(t1).y;
    const int sign = crossing_sign(y0, y1, q.y);
    if (sign == 0) continue;
    if (min_x > q.x) {
      total += sign;
      continue;
    }
    // y runs monotonically from y0 to y1 on [t0, t1]: bisect for the crossing. 64 halvings take any
    // interval below the spacing of doubles near it.
    const bool rising = y1 > y0;
    for (int k = 0; k < 64 && t1 - t0 > 0; ++k) {
      const double tm = 0.5 * (t0 + t1);
      if (tm <= t0 || tm >= t1) break;
      if ((c.eval(tm).y <= q.y) == rising) {
        t0 = tm;
      } else {
        t1 = tm;
      }
    }
    if (c.eval(0.5 * (t0 + t1)).x > q.x) total += sign;
  }
  return total;
}

}  // namespace

int segment_winding(const PathSeg& seg, Point q) {
  return seg.kind == PathSeg::Kind::Line ? line_winding(seg.p[0], seg.p[1], q) : cubic_winding(seg.to_cubic(), q);
}

int winding(const BezPath& list, Point q) {
  if (!std::isfinite(q.x) || !std::isfinite(q.y)) return 0;
  int total = 0;
  list.for_each_segment([&](const PathSeg& seg) { total += segment_winding(seg, q); });
  return total;
}

double signed_area(const BezPath& list) {
  double twenty = 0.0;  // twenty times the area, summed before the one division
  list.for_each_segment([&](const PathSeg& seg) {
    // Green's theorem on the Bernstein form; degree elevation keeps lines and quadratics exact.
    const CubicBez c = seg.to_cubic();
    const Point p0 = c.p0, p1 = c.p1, p2 = c.p2, p3 = c.p3;
    twenty += p0.x * (6 * p1.y + 3 * p2.y + p3.y) +
              3 * (p1.x * (-2 * p0.y + p2.y + p3.y) - p2.x * (p0.y + p1.y - 2 * p3.y)) -
              p3.x * (p0.y + 3 * p1.y + 6 * p2.y);
  });
  return twenty / 20.0;
}

}  // namespace qv::hit
