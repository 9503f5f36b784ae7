#include "render/detail/far_clip.hpp"

#include <cmath>

#include "geom/bezier.hpp"

namespace qv::raster::detail {
namespace {

// Halvings of a curve that straddles an edge; 2^-40 of any curve a document can hold is far below a
// pixel wherever it could be seen.
constexpr int kMaxDepth = 40;

struct Subpath {
  Point start;
  std::vector<PathSeg> segs;
  bool closed = false;
};

// Calls f(const Subpath&) for every subpath with at least one segment. Follows the element list's own
// rules: the current point starts at (0, 0) and returns to the subpath's start after a close-path.
template <class F>
void for_each_subpath(const BezPath& path, F&& f) {
  Subpath sp;
  Point cur{};
  auto flush = [&](bool closed) {
    sp.closed = closed;
    if (!sp.segs.empty()) f(sp);
    sp.segs.clear();
    sp.closed = false;
  };
  for (const PathEl& el : path.elements) {
    switch (el.kind) {
      case PathElKind::MoveTo:
        flush(false);
        sp.start = cur = el.p[0];
        break;
      case PathElKind::LineTo:
        sp.segs.push_back(PathSeg::line(cur, el.p[0]));
        cur = el.p[0];
        break;
      case PathElKind::QuadTo:
        sp.segs.push_back(PathSeg::from(QuadBez{cur, el.p[0], el.p[1]}.raise()));
        cur = el.p[1];
        break;
      case PathElKind::CubicTo:
        sp.segs.push_back(PathSeg::cubic(cur, el.p[0], el.p[1], el.p[2]));
        cur = el.p[2];
        break;
      case PathElKind::ClosePath:
        flush(true);
        cur = sp.start;
        break;
    }
  }
  flush(false);
}

Rect control_box(const CubicBez& c) {
  return Rect::from_points(c.p0, c.p1).united(Rect::from_points(c.p2, c.p3));
}

bool inside(const Rect& r, const Rect& box) {
  return r.x0 >= box.x0 && r.x1 <= box.x1 && r.y0 >= box.y0 && r.y1 <= box.y1;
}

bool beyond_one_edge(const Rect& r, const Rect& box) {
  return r.x1 < box.x0 || r.x0 > box.x1 || r.y1 < box.y0 || r.y0 > box.y1;
}

CubicBez mapped(const CubicBez& c, const Affine& m) { return {m.apply(c.p0), m.apply(c.p1), m.apply(c.p2), m.apply(c.p3)}; }

// A polygon vertex with the edge that leads to it from the vertex before (cyclically): a line, or a
// cubic with these two control points (only ever for edges wholly inside the box).
struct Vertex {
  Point p;
  bool cubic = false;
  Point c1, c2;
};

Vertex straight(Point p) { return {p, false, {}, {}}; }

void subdivide_fill(const CubicBez& c, const Rect& box, int depth, std::vector<Vertex>& out) {
  const Rect cb = control_box(c);
  if (inside(cb, box)) {
    out.push_back({c.p3, true, c.p1, c.p2});
  } else if (depth >= kMaxDepth || beyond_one_edge(cb, box)) {
    // Outside one edge, the curve and its chord enclose no point of the box.
    out.push_back(straight(c.p3));
  } else {
    const auto [l, r] = c.split(0.5);
    subdivide_fill(l, box, depth + 1, out);
    subdivide_fill(r, box, depth + 1, out);
  }
}

// One Sutherland-Hodgman pass against the half-plane coordinate[axis] >= bound (keep_above) or
// <= bound. Points on the kept side keep their winding number: the edges it adds run along the line.
std::vector<Vertex> clip_half_plane(const std::vector<Vertex>& in, int axis, double bound, bool keep_above) {
  std::vector<Vertex> out;
  if (in.empty()) return out;
  auto coord = [axis](Point p) { return axis == 0 ? p.x : p.y; };
  auto kept = [&](Point p) { return keep_above ? coord(p) >= bound : coord(p) <= bound; };
  auto cut = [&](Point a, Point b) {
    const double t = (bound - coord(a)) / (coord(b) - coord(a));
    Point p = lerp(a, b, t);
    (axis == 0 ? p.x : p.y) = bound;
    return p;
  };
  out.reserve(in.size() + 4);
  Point prev = in.back().p;
  for (const Vertex& v : in) {
    const bool prev_in = kept(prev), cur_in = kept(v.p);
    if (prev_in && cur_in) {
      out.push_back(v);
    } else if (prev_in) {
      out.push_back(straight(cut(prev, v.p)));
    } else if (cur_in) {
      // A curved edge lies wholly inside the box, so an edge that crosses the line is straight.
      out.push_back(straight(cut(prev, v.p)));
      out.push_back(straight(v.p));
    }
    prev = v.p;
  }
  return out;
}

struct StrokeCutter {
  const Affine& to_device;
  const Rect& box;
  std::vector<StrokePiece>& out;
  bool open = false;    // the last piece in `out` is still being extended
  bool cut = false;     // some part of the subpath was left out
  double along = 0.0;   // arc length of the subpath so far

  void begin(Point p) {
    if (open) return;
    out.push_back({{}, along});
    out.back().path.move_to(p);
    open = true;
  }
  void end() {
    open = false;
    cut = true;
  }

  static double length(const CubicBez& c) {
    const double poly = distance(c.p0, c.p1) + distance(c.p1, c.p2) + distance(c.p2, c.p3);
    return c.arclen(std::max(poly * 1e-9, 1e-12));
  }

  void line(Point a, Point b) {
    const Point da = to_device.apply(a), db = to_device.apply(b);
    // Liang-Barsky: the parameter interval of the device segment inside the box.
    double t0 = 0.0, t1 = 1.0;
    const double d[2] = {db.x - da.x, db.y - da.y};
    const double lo[2] = {box.x0 - da.x, box.y0 - da.y};
    const double hi[2] = {box.x1 - da.x, box.y1 - da.y};
    bool empty = false;
    for (int axis = 0; axis < 2 && !empty; ++axis) {
      if (d[axis] == 0.0) {
        empty = lo[axis] > 0.0 || hi[axis] < 0.0;
        continue;
      }
      double ta = lo[axis] / d[axis], tb = hi[axis] / d[axis];
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
      empty = t0 > t1;
    }
    const double len = distance(a, b);
    if (empty) {
      if (open) end();
      cut = true;
      along += len;
      return;
    }
    if (t0 > 0.0 && open) end();
    if (t0 > 0.0) cut = true;
    const double before = along;
    along += t0 * len;
    begin(t0 > 0.0 ? lerp(a, b, t0) : a);
    out.back().path.line_to(t1 < 1.0 ? lerp(a, b, t1) : b);
    along = before + len;
    if (t1 < 1.0) end();
  }

  void curve(const CubicBez& c, int depth) {
    const Rect cb = control_box(mapped(c, to_device));
    if (inside(cb, box)) {
      begin(c.p0);
      out.back().path.cubic_to(c.p1, c.p2, c.p3);
      along += length(c);
    } else if (beyond_one_edge(cb, box)) {
      if (open) end();
      cut = true;
      along += length(c);
    } else if (depth >= kMaxDepth) {
      line(c.p0, c.p3);
    } else {
      const auto [l, r] = c.split(0.5);
      curve(l, depth + 1);
      curve(r, depth + 1);
    }
  }
};

}  // namespace

BezPath clip_fill(const BezPath& path, const Affine& to_device, const Rect& box) {
  BezPath result;
  std::vector<Vertex> poly;
  for_each_subpath(path, [&](const Subpath& sp) {
    poly.clear();
    for (const PathSeg& s : sp.segs) {
      if (s.kind == PathSeg::Kind::Line) {
        poly.push_back(straight(to_device.apply(s.p[1])));
      } else {
        subdivide_fill(mapped(s.as_cubic(), to_device), box, 0, poly);
      }
    }
    // The edge that closes the polygon, from the last point back to the first.
    const Point first = to_device.apply(sp.start);
    if (poly.back().p != first) poly.push_back(straight(first));
    poly = clip_half_plane(poly, 0, box.x0, true);
    poly = clip_half_plane(poly, 0, box.x1, false);
    poly = clip_half_plane(poly, 1, box.y0, true);
    poly = clip_half_plane(poly, 1, box.y1, false);
    if (poly.size() < 2) return;
    result.move_to(poly[0].p);
    for (std::size_t i = 1; i < poly.size(); ++i) {
      if (poly[i].cubic) {
        result.cubic_to(poly[i].c1, poly[i].c2, poly[i].p);
      } else {
        result.line_to(poly[i].p);
      }
    }
    if (poly[0].cubic) result.cubic_to(poly[0].c1, poly[0].c2, poly[0].p);
    result.close_path();
  });
  return result;
}

std::vector<StrokePiece> clip_stroke(const BezPath& path, const Affine& to_device, const Rect& box) {
  std::vector<StrokePiece> out;
  for_each_subpath(path, [&](const Subpath& sp) {
    StrokeCutter cutter{to_device, box, out};
    const std::size_t first_piece = out.size();
    for (const PathSeg& s : sp.segs) {
      if (s.kind == PathSeg::Kind::Line) {
        cutter.line(s.p[0], s.p[1]);
      } else {
        cutter.curve(s.as_cubic(), 0);
      }
    }
    if (sp.closed) {
      const Point last = sp.segs.back().end();
      if (!cutter.cut && out.size() == first_piece + 1) {
        out.back().path.close_path();  // wholly inside: keep the join where it closes
      } else {
        if (last != sp.start) cutter.line(last, sp.start);
        // Back at a start that lies inside: join the last part to the first, so the corner there is
        // drawn as a join and not as two caps.
        if (cutter.open && out.size() > first_piece + 1 && out[first_piece].start == 0.0) {
          const std::vector<PathEl>& head = out[first_piece].path.elements;
          auto& tail = out.back().path.elements;
          tail.insert(tail.end(), head.begin() + 1, head.end());
          out.erase(out.begin() + static_cast<std::ptrdiff_t>(first_piece));
        }
      }
    }
  });
  return out;
}

}  // namespace qv::raster::detail
