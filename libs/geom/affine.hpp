#pragma once
// An affine transform (a, b, c, d, e, f) mapping (x, y) to (a·x + c·y + e, b·x + d·y + f).
#include <cmath>
#include <optional>

#include "geom/point.hpp"

namespace qv {

struct Affine {
  double a = 1.0;
  double b = 0.0;
  double c = 0.0;
  double d = 1.0;
  double e = 0.0;
  double f = 0.0;

  friend constexpr bool operator==(const Affine&, const Affine&) = default;

  static constexpr Affine identity() { return {}; }
  static constexpr Affine translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
  static constexpr Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // A turn by `radians`; with y down the page a positive angle turns clockwise as seen on the page.
  static Affine rotate(double radians) {
    const double s = std::sin(radians), co = std::cos(radians);
    return {co, s, -s, co, 0, 0};
  }

  constexpr Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // The linear part only: for displacements, which translation must not move.
  constexpr Vec2 apply_vector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  constexpr double determinant() const { return a * d - b * c; }

  // None when the transform collapses the plane (determinant 0 or not finite).
  std::optional<Affine> inverse() const {
    const double det = determinant();
    if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
    const double inv = 1.0 / det;
    return Affine{d * inv, -b * inv, -c * inv, a * inv, (c * f - d * e) * inv, (b * e - a * f) * inv};
  }

  // (l * r).apply(p) == l.apply(r.apply(p)): r is applied first.
  friend constexpr Affine operator*(const Affine& l, const Affine& r) {
    return {l.a * r.a + l.c * r.b,       l.b * r.a + l.d * r.b,       l.a * r.c + l.c * r.d,
            l.b * r.c + l.d * r.d,       l.a * r.e + l.c * r.f + l.e, l.b * r.e + l.d * r.f + l.f};
  }
};

}  // namespace qv
