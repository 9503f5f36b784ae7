#pragma once
// Bezier element lists as polylines: each curve replaced by chords that stay within a tolerance of it,
// for whatever draws outlines as line segments (the canvas's frame edges, selection outlines).
#include <cmath>
#include <span>
#include <vector>

#include "geom/bezpath.hpp"

namespace qv {

// The most chords one curve becomes, whatever the tolerance: coordinates far apart, or a tolerance
// near zero, cannot ask for unbounded output.
inline constexpr int kMaxFlattenChords = 1024;

namespace detail {
// Chords for a curve from the largest second difference `dd` of its control points and the factor
// degree (degree - 1) / 8 of Wang's bound; 1 for a straight curve or a `dd` that is not a number.
inline int flatten_chords(double factor, double dd, double tolerance) {
  const double n = std::ceil(std::sqrt(factor * dd / tolerance));
  if (!(n >= 1)) return 1;  // a straight curve, or one whose points are not finite
  return n >= kMaxFlattenChords ? kMaxFlattenChords : int(n);
}
// The squared length of the second difference a - 2b + c; NaN when a point is not finite (an
// overflow to infinity asks for the most chords, as it should). Squared, so that a cubic takes one
// square root for the larger of its two: the root is monotonic and correctly rounded, so the root of
// the larger square is the larger root.
inline double flatten_second_difference_squared(Point a, Point b, Point c) {
  if (!std::isfinite(a.x + a.y + b.x + b.y + c.x + c.y)) {
    for (Point p : {a, b, c}) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return NAN;
    }
  }
  const double x = a.x - 2 * b.x + c.x, y = a.y - 2 * b.y + c.y;
  return x * x + y * y;
}
}  // namespace detail

// Hands `elements` to `sink` (sink.move_to(Point), sink.line_to(Point), sink.close(), in order) with
// every quadratic and cubic replaced by line-tos through points of the curve, evenly spaced in its
// parameter and as many as Wang's bound asks for the chords to stay within `tolerance` of the curve
// (from the control polygon's second differences); move-tos, line-tos and closes are passed on as
// they are. A tolerance that is not above 0 (or not a number) gives the most chords; a curve with a
// point that is not finite gives one chord. A sink with `room(int n)` is told before each element
// how many calls it is about to get (n line-tos for a curve, one otherwise), so it can make room
// once and take each point without a check.
template <typename Sink>
void flatten(std::span<const PathEl> elements, double tolerance, Sink&& sink) {
  // The smallest positive tolerance stands for one that is zero, negative or not a number: the chord
  // cap then decides.
  if (!(tolerance > 0)) tolerance = 1e-300;
  constexpr bool kRoom = requires { sink.room(1); };
  Point start{}, cur{};
  for (const PathEl& el : elements) {
    switch (el.kind) {
      case PathElKind::MoveTo:
        start = cur = el.p[0];
        if constexpr (kRoom) sink.room(1);
        sink.move_to(cur);
        break;
      case PathElKind::LineTo:
        cur = el.p[0];
        if constexpr (kRoom) sink.room(1);
        sink.line_to(cur);
        break;
      case PathElKind::QuadTo: {
        const Point p0 = cur, p1 = el.p[0], p2 = el.p[1];
        const int n =
            detail::flatten_chords(0.25, std::sqrt(detail::flatten_second_difference_squared(p0, p1, p2)), tolerance);
        // Forward differences of a t² + b t + c at steps of h: two additions a point.
        const double h = 1.0 / n;
        const Point a = p0 - p1 * 2 + p2, b = (p1 - p0) * 2;
        Point f = p0, df = a * (h * h) + b * h;
        const Point ddf = a * (2 * h * h);
        if constexpr (kRoom) sink.room(n);
        for (int i = 1; i < n; ++i) {
          f += df;
          df += ddf;
          sink.line_to(f);
        }
        sink.line_to(p2);
        cur = p2;
        break;
      }
      case PathElKind::CubicTo: {
        const Point p0 = cur, p1 = el.p[0], p2 = el.p[1], p3 = el.p[2];
        const double d1 = detail::flatten_second_difference_squared(p0, p1, p2);
        const double d2 = detail::flatten_second_difference_squared(p1, p2, p3);
        const int n = detail::flatten_chords(
            0.75, std::isnan(d1) || std::isnan(d2) ? NAN : std::sqrt(d1 > d2 ? d1 : d2), tolerance);
        // Forward differences of a t³ + b t² + c t + p0 at steps of h: three additions a point, the
        // rounding they gather over at most kMaxFlattenChords steps far below any tolerance.
        const double h = 1.0 / n, h2 = h * h, h3 = h2 * h;
        const Point a = p3 - p0 + (p1 - p2) * 3, b = (p0 - p1 * 2 + p2) * 3, c = (p1 - p0) * 3;
        Point f = p0, df = a * h3 + b * h2 + c * h, ddf = a * (6 * h3) + b * (2 * h2);
        const Point dddf = a * (6 * h3);
        if constexpr (kRoom) sink.room(n);
        for (int i = 1; i < n; ++i) {
          f += df;
          df += ddf;
          ddf += dddf;
          sink.line_to(f);
        }
        sink.line_to(p3);
        cur = p3;
        break;
      }
      case PathElKind::ClosePath:
        cur = start;
        if constexpr (kRoom) sink.room(1);
        sink.close();
        break;
    }
  }
}

// The same appended to `out` as move-to, line-to and close-path elements.
void flatten(std::span<const PathEl> elements, double tolerance, std::vector<PathEl>& out);

}  // namespace qv
