#pragma once
// The Bezier element list: the outline form that paths are filled, stroked, measured and written out
// in (move-to, line-to, quadratic-to, cubic-to, close-path), with iteration over its segments.
#include <array>
#include <cstdint>
#include <vector>

#include "geom/bezier.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace qv {

struct Affine;

enum class PathElKind : std::uint8_t { MoveTo, LineTo, QuadTo, CubicTo, ClosePath };

// One element. `p` holds, in order: the point (move-to, line-to), the control point and end point
// (quadratic-to), or both control points and the end point (cubic-to); the rest stays (0, 0).
struct PathEl {
  PathElKind kind = PathElKind::ClosePath;
  std::array<Point, 3> p{};

  friend constexpr bool operator==(const PathEl&, const PathEl&) = default;

  static constexpr PathEl move_to(Point a) { return {PathElKind::MoveTo, {a, {}, {}}}; }
  static constexpr PathEl line_to(Point a) { return {PathElKind::LineTo, {a, {}, {}}}; }
  static constexpr PathEl quad_to(Point c, Point a) { return {PathElKind::QuadTo, {c, a, {}}}; }
  static constexpr PathEl cubic_to(Point c1, Point c2, Point a) { return {PathElKind::CubicTo, {c1, c2, a}}; }
  static constexpr PathEl close_path() { return {PathElKind::ClosePath, {}}; }

  // The point the element ends at; none for close-path, whose end is its subpath's start.
  constexpr Point end() const {
    switch (kind) {
      case PathElKind::MoveTo:
      case PathElKind::LineTo: return p[0];
      case PathElKind::QuadTo: return p[1];
      case PathElKind::CubicTo: return p[2];
      case PathElKind::ClosePath: break;
    }
    return {};
  }
};

struct BezPath {
  std::vector<PathEl> elements;

  friend bool operator==(const BezPath&, const BezPath&) = default;

  void move_to(Point a) { elements.push_back(PathEl::move_to(a)); }
  void line_to(Point a) { elements.push_back(PathEl::line_to(a)); }
  void quad_to(Point c, Point a) { elements.push_back(PathEl::quad_to(c, a)); }
  void cubic_to(Point c1, Point c2, Point a) { elements.push_back(PathEl::cubic_to(c1, c2, a)); }
  void close_path() { elements.push_back(PathEl::close_path()); }

  bool empty() const { return elements.empty(); }
  std::size_t size() const { return elements.size(); }

  // Calls f(const PathSeg&) for each segment in order. A line-, quadratic- or cubic-to is a segment
  // from the current point (which starts at (0, 0) when the list does not begin with a move-to); a
  // close-path is the straight segment back to its subpath's start when the current point differs
  // from it, and no segment when the two are equal. Move-tos draw nothing.
  template <class F>
  void for_each_segment(F&& f) const {
    walk_subpaths(f, [](Point, bool) {});
  }

  // The one walk over the list: segment(const PathSeg&) for each segment as for_each_segment gives
  // them, and end(Point start, bool closed) whenever a subpath ends: at a move-to (open), at a
  // close-path (closed; drawing on afterwards starts a new subpath from the same start) and at the
  // end of the list (open). `start` is where the ending subpath began. A subpath may end having
  // drawn nothing (two move-tos in a row): each caller decides what such a one means.
  template <class Seg, class End>
  void walk_subpaths(Seg&& segment, End&& end) const {
    Point start{}, cur{};
    for (const PathEl& el : elements) {
      switch (el.kind) {
        case PathElKind::MoveTo:
          end(start, false);
          start = cur = el.p[0];
          break;
        case PathElKind::LineTo:
          segment(PathSeg::line(cur, el.p[0]));
          cur = el.p[0];
          break;
        case PathElKind::QuadTo:
          segment(PathSeg::quad(cur, el.p[0], el.p[1]));
          cur = el.p[1];
          break;
        case PathElKind::CubicTo:
          segment(PathSeg::cubic(cur, el.p[0], el.p[1], el.p[2]));
          cur = el.p[2];
          break;
        case PathElKind::ClosePath:
          if (cur != start) segment(PathSeg::line(cur, start));
          end(start, true);
          cur = start;
          break;
      }
    }
    end(start, false);
  }

  std::vector<PathSeg> segments() const;

  // The union of the exact boxes of all segments (curve extrema included, control points not), or the
  // zero rectangle (0, 0, 0, 0) when the list has no segment.
  Rect bounding_box() const;

  // Applies the transform to every point of every element, in place.
  void apply_affine(const Affine& m);
};

}  // namespace qv
