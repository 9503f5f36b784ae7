#include "geom/flatten.hpp"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Chords for a curve of degree `degree` whose largest second difference of control points is `dd`:
// Wang's bound, ceil(sqrt(degree (degree - 1) / 8 · dd / tolerance)).
int chords(double degree_factor, double dd, double tolerance) {
  const double n = std::ceil(std::sqrt(degree_factor * dd / tolerance));
  if (!(n >= 1)) return 1;  // a straight curve, or one whose points are not finite
  return n >= kMaxFlattenChords ? kMaxFlattenChords : int(n);
}

// The length of the second difference of three control points; NaN when one of them is not finite,
// which then gets a single chord.
double second_difference(Point a, Point b, Point c) {
  for (Point p : {a, b, c}) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return NAN;
  }
  return std::hypot(a.x - 2 * b.x + c.x, a.y - 2 * b.y + c.y);
}

}  // namespace

void flatten(std::span<const PathEl> elements, double tolerance, std::vector<PathEl>& out) {
  // The smallest positive tolerance stands for one that is zero, negative or not a number: the chord
  // cap then decides.
  if (!(tolerance > 0)) tolerance = 1e-300;
  Point start{}, cur{};
  for (const PathEl& el : elements) {
    switch (el.kind) {
      case PathElKind::MoveTo:
        start = cur = el.p[0];
        out.push_back(el);
        break;
      case PathElKind::LineTo:
        cur = el.p[0];
        out.push_back(el);
        break;
      case PathElKind::QuadTo: {
        const Point p0 = cur, p1 = el.p[0], p2 = el.p[1];
        const int n = chords(0.25, second_difference(p0, p1, p2), tolerance);
        for (int i = 1; i < n; ++i) {
          const double t = double(i) / n, u = 1 - t;
          out.push_back(PathEl::line_to(p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t)));
        }
        out.push_back(PathEl::line_to(p2));
        cur = p2;
        break;
      }
      case PathElKind::CubicTo: {
        const Point p0 = cur, p1 = el.p[0], p2 = el.p[1], p3 = el.p[2];
        const double d1 = second_difference(p0, p1, p2), d2 = second_difference(p1, p2, p3);
        const double dd = std::isnan(d1) || std::isnan(d2) ? NAN : std::max(d1, d2);
        const int n = chords(0.75, dd, tolerance);
        for (int i = 1; i < n; ++i) {
          const double t = double(i) / n, u = 1 - t;
          out.push_back(PathEl::line_to(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) +
                                        p3 * (t * t * t)));
        }
        out.push_back(PathEl::line_to(p3));
        cur = p3;
        break;
      }
      case PathElKind::ClosePath:
        cur = start;
        out.push_back(el);
        break;
    }
  }
}

}  // namespace qv
