#pragma once
// A 2-D point or displacement in points (1/72 inch), x to the right and y down the page.
#include <cmath>

namespace qv {

// One type serves for positions and displacements: the curve formulas mix them freely (Bernstein
// sums, handle offsets), and two types would only add casts there.
struct Point {
  double x = 0.0;
  double y = 0.0;

  friend constexpr bool operator==(Point, Point) = default;
  friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Point operator-(Point a) { return {-a.x, -a.y}; }
  friend constexpr Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
  friend constexpr Point operator*(double s, Point a) { return {a.x * s, a.y * s}; }
  friend constexpr Point operator/(Point a, double s) { return {a.x / s, a.y / s}; }
  constexpr Point& operator+=(Point o) { x += o.x; y += o.y; return *this; }
  constexpr Point& operator-=(Point o) { x -= o.x; y -= o.y; return *this; }
};

// A displacement between two points; the same representation as a point.
using Vec2 = Point;

constexpr double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
constexpr double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
constexpr double length_squared(Vec2 v) { return v.x * v.x + v.y * v.y; }
inline double length(Vec2 v) { return std::hypot(v.x, v.y); }
inline double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
constexpr double distance_squared(Point a, Point b) { return length_squared(a - b); }
// The point a fraction t of the way from a to b.
constexpr Point lerp(Point a, Point b, double t) { return a + (b - a) * t; }
// Neither coordinate NaN nor infinite.
inline bool is_finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace qv
