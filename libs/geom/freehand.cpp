/*
 * Turns a dense run of points into few anchors: near-duplicates go first, `simplify` thins what is
 * left when more than two points remain, and inner anchors get handles computed from their two
 * neighbours.
 */
#include "geom/freehand.hpp"

#include <cmath>

#include "geom/detail/rdp.hpp"

namespace qv::freehand {

std::vector<Point> simplify(std::span<const Point> points, double tolerance) {
  // fmax lets a NaN tolerance give way to the floor too.
  return detail::rdp_keep(points, std::fmax(tolerance, 0.001), 1e-9);
}

std::vector<Anchor> fit(std::span<const Point> points, bool closed, double tolerance) {
  std::vector<Point> pts;
  for (const Point& p : points)
    if (pts.empty() || distance(p, pts.back()) > 1e-6) pts.push_back(p);
  if (pts.size() > 2) pts = simplify(pts, tolerance);
  if (closed && pts.size() > 2 && distance(pts.back(), pts.front()) < 4.0 * tolerance) pts.pop_back();

  std::vector<Anchor> anchors;
  const std::size_t n = pts.size();
  anchors.reserve(n);
  if (n < 2) {
    for (const Point& p : pts) anchors.push_back(Anchor::corner(p));
    return anchors;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Point p = pts[i];
    if (!closed && (i == 0 || i == n - 1)) {
      anchors.push_back(Anchor::corner(p));
      continue;
    }
    const Point prev = pts[i == 0 ? n - 1 : i - 1];
    const Point next = pts[i == n - 1 ? 0 : i + 1];
    const Vec2 m = (next - prev) * 0.16666666666666666;
    const double d_prev = distance(prev, p), d_next = distance(p, next);
    const double s = d_prev + d_next;
    Anchor a{p, p - m, p + m, AnchorKind::Smooth};
    if (s > 1e-9) {
      // Each handle scales with the gap on its own side: for points at x = 0, 1 and 4, m is 0.667,
      // so the handles reach 1 ahead and 0.333 back, a third of each gap.
      a.out = p + m * (2.0 * d_next / s);
      a.in = p - m * (2.0 * d_prev / s);
    }
    anchors.push_back(a);
  }
  return anchors;
}

}  // namespace qv::freehand
