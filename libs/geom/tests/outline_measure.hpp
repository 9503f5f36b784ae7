#pragma once
// Measuring filled outlines in tests: winding numbers and covered areas of element lists, through a
// dense polygon of each subpath (every subpath closed, as filling closes it).
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "geom/bezpath.hpp"

namespace qv::test {

// An open or closed polyline through the points.
inline BezPath polyline(std::initializer_list<Point> pts, bool closed = false) {
  BezPath p;
  bool first = true;
  for (Point q : pts) {
    if (first) p.move_to(q);
    else p.line_to(q);
    first = false;
  }
  if (closed) p.close_path();
  return p;
}

inline std::vector<std::vector<Point>> polygons(const BezPath& path, int steps = 64) {
  std::vector<std::vector<Point>> out;
  Point cur{};
  for (const PathEl& el : path.elements) {
    switch (el.kind) {
      case PathElKind::MoveTo:
        out.push_back({el.p[0]});
        cur = el.p[0];
        continue;
      case PathElKind::ClosePath:
        if (!out.empty()) cur = out.back().front();
        continue;
      default:
        break;
    }
    if (out.empty()) out.push_back({cur});
    const PathSeg seg = el.kind == PathElKind::LineTo   ? PathSeg::line(cur, el.p[0])
                        : el.kind == PathElKind::QuadTo ? PathSeg::quad(cur, el.p[0], el.p[1])
                                                        : PathSeg::cubic(cur, el.p[0], el.p[1], el.p[2]);
    const int n = el.kind == PathElKind::LineTo ? 1 : steps;
    for (int i = 1; i <= n; ++i) out.back().push_back(seg.eval(double(i) / n));
    cur = seg.end();
  }
  return out;
}

// Crossings of the horizontal line at y with every polygon edge: x and the edge's direction.
inline std::vector<std::pair<double, int>> crossings(const std::vector<std::vector<Point>>& polys, double y) {
  std::vector<std::pair<double, int>> xs;
  for (const auto& poly : polys) {
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Point a = poly[i], b = poly[(i + 1) % poly.size()];
      if ((a.y <= y) == (b.y <= y)) continue;
      const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
      xs.push_back({x, b.y > a.y ? 1 : -1});
    }
  }
  std::sort(xs.begin(), xs.end());
  return xs;
}

// The winding number of the flattened outline about q.
inline int winding(const std::vector<std::vector<Point>>& polys, Point q) {
  int w = 0;
  for (const auto& [x, dir] : crossings(polys, q.y))
    if (x > q.x) w += dir;
  return w;
}
inline int winding(const BezPath& path, Point q) { return winding(polygons(path), q); }

// The area covered when the outline is filled, by scanlines `dy` apart, under the non-zero or the
// even-odd rule.
inline double filled_area(const BezPath& path, bool nonzero = true, double dy = 0.01) {
  const auto polys = polygons(path);
  const Rect box = path.bounding_box();
  double area = 0.0;
  for (double y = box.y0 + 0.5 * dy; y < box.y1; y += dy) {
    int w = 0;
    double last = 0.0;
    for (const auto& [x, dir] : crossings(polys, y)) {
      const bool inside = nonzero ? w != 0 : (w & 1) != 0;
      if (inside) area += (x - last) * dy;
      w += dir;
      last = x;
    }
  }
  return area;
}

}  // namespace qv::test
