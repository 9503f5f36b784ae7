#pragma once
// Straight, quadratic and cubic Bezier segments: evaluation, subdivision, exact bounds, arc length,
// the parameter at an arc length, and the nearest point to a given point.
//
// Accuracies are absolute lengths in points. Arc lengths are computed by adaptive Gauss-Legendre
// quadrature of the speed; nearest points by isolating the roots of (B(t) − q)·B'(t) in Bernstein form,
// so every local minimum is found, not only the one a starting guess happens to lead to.
#include <array>
#include <cstdint>
#include <utility>

#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace qv {

// The closest point of a segment to a query point: its curve parameter and the squared distance.
// Of several equally close points the one with the smallest parameter is reported.
struct SegNearest {
  double t = 0.0;
  double distance_sq = 0.0;
};

struct CubicBez;

struct Line {
  Point p0;
  Point p1;

  friend constexpr bool operator==(const Line&, const Line&) = default;

  constexpr Point eval(double t) const { return lerp(p0, p1, t); }
  constexpr Vec2 deriv(double /*t*/) const { return p1 - p0; }
  constexpr Line subsegment(double t0, double t1) const { return {eval(t0), eval(t1)}; }
  Rect bounds() const { return Rect::from_points(p0, p1); }
  double arclen() const { return distance(p0, p1); }
  // The parameter at arc length s, clamped to the segment; 0 for a segment of length 0.
  double inv_arclen(double s) const;
  // Projection onto the segment, the parameter clamped to 0..1 (0 for a segment of length 0).
  SegNearest nearest(Point q) const;
  // The same line as a cubic with its control points at thirds.
  CubicBez to_cubic() const;
};

struct QuadBez {
  Point p0;
  Point p1;
  Point p2;

  friend constexpr bool operator==(const QuadBez&, const QuadBez&) = default;

  Point eval(double t) const;
  Vec2 deriv(double t) const;
  std::pair<QuadBez, QuadBez> split(double t) const;
  QuadBez subsegment(double t0, double t1) const;
  // The exact box of the curve: end points and the extremum, control point not counted.
  Rect bounds() const;
  double arclen(double accuracy) const;
  double inv_arclen(double s, double accuracy) const;
  SegNearest nearest(Point q, double accuracy) const;
  // The same curve as a cubic (degree elevation, handles at two thirds towards the control point).
  CubicBez raise() const;
};

struct CubicBez {
  Point p0;
  Point p1;
  Point p2;
  Point p3;

  friend constexpr bool operator==(const CubicBez&, const CubicBez&) = default;

  // Bernstein form (1 − t)³·P0 + 3(1 − t)²t·P1 + 3(1 − t)t²·P2 + t³·P3.
  Point eval(double t) const;
  Vec2 deriv(double t) const;
  Vec2 deriv2(double t) const;
  // De Casteljau subdivision: the parts from 0 to t and from t to 1. The left part's end point and
  // the right part's start point are the same value.
  std::pair<CubicBez, CubicBez> split(double t) const;
  // The part between two parameters, reparametrised to 0..1 (t1 < t0 gives it reversed).
  CubicBez subsegment(double t0, double t1) const;
  // The exact box of the curve: end points and extrema, control points not counted.
  Rect bounds() const;
  // The parameters strictly between 0 and 1 where x′ or y′ vanishes, in no particular order: how
  // many there are, at most four, written to `out`.
  int extrema(double out[4]) const;
  // The same for one coordinate (axis 0: x, 1: y): at most two, in no particular order.
  int extrema(int axis, double out[2]) const;
  // The arc length, within `accuracy`.
  double arclen(double accuracy) const;
  // The parameter where the arc length from the start equals s, within `accuracy` of length;
  // 0 for s <= 0 and 1 for s at or beyond the length.
  double inv_arclen(double s, double accuracy) const;
  // The closest point to q, its distance within `accuracy` of the true minimum.
  SegNearest nearest(Point q, double accuracy) const;
};

// One segment of a Bezier element list, whichever its degree. Points past the kind's degree are
// unused and left at (0, 0).
struct PathSeg {
  enum class Kind : std::uint8_t { Line, Quad, Cubic };

  Kind kind = Kind::Line;
  std::array<Point, 4> p{};

  friend constexpr bool operator==(const PathSeg&, const PathSeg&) = default;

  static constexpr PathSeg line(Point a, Point b) { return {Kind::Line, {a, b, {}, {}}}; }
  static constexpr PathSeg quad(Point a, Point c, Point b) { return {Kind::Quad, {a, c, b, {}}}; }
  static constexpr PathSeg cubic(Point a, Point c1, Point c2, Point b) { return {Kind::Cubic, {a, c1, c2, b}}; }
  static constexpr PathSeg from(const Line& l) { return line(l.p0, l.p1); }
  static constexpr PathSeg from(const QuadBez& q) { return quad(q.p0, q.p1, q.p2); }
  static constexpr PathSeg from(const CubicBez& c) { return cubic(c.p0, c.p1, c.p2, c.p3); }

  constexpr Point start() const { return p[0]; }
  constexpr Point end() const { return kind == Kind::Line ? p[1] : kind == Kind::Quad ? p[2] : p[3]; }
  constexpr Line as_line() const { return {p[0], p[1]}; }
  constexpr QuadBez as_quad() const { return {p[0], p[1], p[2]}; }
  constexpr CubicBez as_cubic() const { return {p[0], p[1], p[2], p[3]}; }
  // The segment as a cubic of the same shape (a line with its handles at thirds).
  CubicBez to_cubic() const;

  Point eval(double t) const;
  Vec2 deriv(double t) const;
  PathSeg subsegment(double t0, double t1) const;
  Rect bounds() const;
  // A line's length is its chord, whatever the accuracy.
  double arclen(double accuracy) const;
  double inv_arclen(double s, double accuracy) const;
  // The same, with the segment's length already known (as arclen(accuracy) gave it), so it is not
  // measured again.
  double inv_arclen(double s, double accuracy, double known_length) const;
  SegNearest nearest(Point q, double accuracy) const;
};

// Parameters at increasing arc lengths along one segment. Each call measures on from where the last
// answer lies, so n samples along a segment cost n short integrations instead of n integrations from
// its start.
class ArcLengthWalker {
 public:
  ArcLengthWalker(const PathSeg& seg, double accuracy);

  // The segment's length, as arclen(accuracy) gives it.
  double length() const { return length_; }
  // The parameter where the arc length from the start is s, within the accuracy: 0 for s <= 0, 1 at
  // or beyond the length. s must not decrease from one call to the next (a smaller s gives the
  // previous answer).
  double param_at(double s);

 private:
  PathSeg seg_;
  double accuracy_;
  double length_;
  double lo_ = 0.0;      // the last answer
  double len_lo_ = 0.0;  // its measured arc length from the start
};

}  // namespace qv
