/*
 * Converts between anchor-based subpaths and flat element lists, and answers box and nearest-point
 * queries on the anchors. Segment i runs from anchor i to the next, wrapping to anchor 0 in a
 * closed subpath, and queries and edits share that numbering. The segment and parameter found by
 * `nearest` can therefore go straight to `insert_anchor` on the subpath it names.
 */
#include "geom/path.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

AnchorKind smoothness_kind(Point p, Point in, Point out) {
  const Vec2 u = in - p, v = out - p;
  const double lu = length(u), lv = length(v);
  if (!(lu > kHandleEpsilon) || !(lv > kHandleEpsilon)) return AnchorKind::Corner;
  // For handles longer than 1 this bounds the sine of the angle between them by 1e-6: lengths 10
  // and 20 allow a cross product of 2e-4. Handles folded onto the same side pass this test too, so
  // the dot product has to rule them out.
  const bool collinear = std::abs(cross(u, v)) <= 1e-6 * std::max(lu, 1.0) * std::max(lv, 1.0);
  const bool opposite = dot(u, v) < 0.0;
  return collinear && opposite ? AnchorKind::Smooth : AnchorKind::Corner;
}

// ---- SubPath ----------------------------------------------------------------------------------

std::size_t SubPath::segment_count() const {
  const std::size_t n = anchors.size();
  if (n < 2) return 0;
  return closed ? n : n - 1;
}

// Straight segments come back as cubics too. With handles on the anchors, t then runs unevenly
// along the line: t = 0.25 lies at 3t² − 2t³ = 0.156 of its length. Needs at least one anchor, as
// indices are taken modulo n.
CubicBez SubPath::segment(std::size_t i) const {
  const std::size_t n = anchors.size();
  const Anchor& a = anchors[i % n];
  const Anchor& b = anchors[(i + 1) % n];
  return {a.p, a.out, b.in, b.p};
}

bool SubPath::segment_is_straight(std::size_t i) const {
  const std::size_t n = anchors.size();
  const Anchor& a = anchors[i % n];
  const Anchor& b = anchors[(i + 1) % n];
  return !a.has_out() && !b.has_in();
}

// A successful call moves later segments up by one index, so positions held for this subpath must
// be found again.
std::optional<std::size_t> SubPath::insert_anchor(std::size_t i, double t) {
  const std::size_t n = anchors.size();
  if (n == 0 || i >= n) return std::nullopt;
  const std::size_t j = (i + 1) % n;
  const auto [left, right] = segment(i).split(t);
  Anchor added = Anchor::corner(left.p3);
  if (!segment_is_straight(i)) {
    // The curve keeps its shape only if the outer handles shrink as well: at t = 0.25 the out
    // handle keeps a quarter of its length and the in handle three quarters. Both are written
    // before the insertion, which shifts the anchors from i + 1 on.
    anchors[i].out = left.p1;
    anchors[j].in = right.p2;
    added = {left.p3, left.p2, right.p1, AnchorKind::Smooth};
  }
  anchors.insert(anchors.begin() + std::ptrdiff_t(i + 1), added);
  return i + 1;
}

void SubPath::to_bezpath_into(BezPath& out) const {
  const std::size_t n = anchors.size();
  if (n == 0) return;
  out.move_to(anchors[0].p);
  const std::size_t segs = segment_count();
  for (std::size_t i = 0; i < segs; ++i) {
    const Anchor& a = anchors[i];
    const Anchor& b = anchors[(i + 1) % n];
    if (a.has_out() || b.has_in()) {
      out.cubic_to(a.out, b.in, b.p);
    } else {
      out.line_to(b.p);
    }
  }
  // The loop has already drawn the closing segment back to the start, so this adds no new edge.
  if (closed) out.close_path();
}

// ---- PathData ---------------------------------------------------------------------------------

BezPath PathData::to_bezpath() const {
  BezPath out;
  for (const SubPath& sp : subpaths) sp.to_bezpath_into(out);
  return out;
}

PathData PathData::from_bezpath(const BezPath& list) {
  PathData result;
  // Empty while no subpath is open. After a close-path `cur` stays at the closed figure's start,
  // so a line or curve without a move-to opens a new subpath there.
  std::optional<std::vector<Anchor>> current;
  Point cur{};

  auto apply_rule = [](std::vector<Anchor>& anchors) {
    for (Anchor& a : anchors) a.update_kind();
  };
  auto cubic_to = [&](Point c1, Point c2, Point p) {
    if (!current) {
      current = std::vector<Anchor>{{cur, cur, c1, AnchorKind::Corner}};
    } else {
      current->back().out = c1;
    }
    current->push_back({p, c2, p, AnchorKind::Corner});
    cur = p;
  };

  for (const PathEl& el : list.elements) {
    switch (el.kind) {
      case PathElKind::MoveTo:
        // A subpath ended by a move-to is kept exactly as drawn: its kinds stay Corner.
        if (current && !current->empty()) result.subpaths.push_back({std::move(*current), false});
        current = std::vector<Anchor>{Anchor::corner(el.p[0])};
        cur = el.p[0];
        break;
      case PathElKind::LineTo:
        if (!current) current = std::vector<Anchor>{Anchor::corner(cur)};
        current->push_back(Anchor::corner(el.p[0]));
        cur = el.p[0];
        break;
      case PathElKind::QuadTo: {
        // Raising a quadratic to a cubic puts each handle two thirds of the way to the control
        // point: ends (0, 0) and (6, 0) with control (3, 3) give handles (2, 2) and (4, 2).
        constexpr double k = 0.6666666666666666;
        const Point q = cur, c = el.p[0], p = el.p[1];
        cubic_to(q + (c - q) * k, p + (c - p) * k, p);
        break;
      }
      case PathElKind::CubicTo:
        cubic_to(el.p[0], el.p[1], el.p[2]);
        break;
      case PathElKind::ClosePath: {
        if (!current) break;
        std::vector<Anchor>& anchors = *current;
        // The end point of a closed figure usually repeats its start: merge it into the first anchor,
        // which keeps the incoming handle of the closing curve.
        if (anchors.size() >= 2 && distance(anchors.front().p, anchors.back().p) < 1e-7) {
          anchors.front().in = anchors.back().in;
          anchors.pop_back();
        }
        // Follows the merge, so that the first anchor already has the closing curve's in handle;
        // the start point is then read before the anchors are moved away.
        apply_rule(anchors);
        cur = anchors.front().p;
        result.subpaths.push_back({std::move(anchors), true});
        current.reset();
        break;
      }
    }
  }
  if (current && !current->empty()) {
    apply_rule(*current);
    result.subpaths.push_back({std::move(*current), false});
  }
  return result;
}

namespace {

// The box of the path with every point mapped by `map`. Handles are tested after mapping, exactly as
// the mapped path's own anchors would test them.
template <class Map>
std::optional<Rect> mapped_bounds(const std::vector<SubPath>& subpaths, Map map) {
  std::size_t count = 0;
  const Anchor* only = nullptr;
  for (const SubPath& sp : subpaths) {
    count += sp.anchors.size();
    if (!sp.anchors.empty()) only = &sp.anchors.front();
  }
  if (count == 0) return std::nullopt;
  if (count == 1) return Rect::from_point(map(only->p));
  // The same box as to_bezpath().bounding_box(), without building the list: a closed subpath's
  // explicit closing segment ends on its start, so its close-path adds no segment there either.
  std::optional<Rect> box;
  for (const SubPath& sp : subpaths) {
    const std::size_t segs = sp.segment_count();
    const std::size_t n = sp.anchors.size();
    for (std::size_t i = 0; i < segs; ++i) {
      const Anchor& a = sp.anchors[i];
      const Anchor& b = sp.anchors[(i + 1) % n];
      const Point p0 = map(a.p), p1 = map(a.out), p2 = map(b.in), p3 = map(b.p);
      const Rect r = handle_present(p0, p1) || handle_present(p3, p2) ? CubicBez{p0, p1, p2, p3}.bounds()
                                                                        : Rect::from_points(p0, p3);
      box = box ? box->united(r) : r;
    }
  }
  // Two or more anchors without a segment, such as two single-anchor subpaths, give a default
  // Rect, not nullopt.
  return box.value_or(Rect{});
}

}  // namespace

std::optional<Rect> PathData::bounds() const {
  return mapped_bounds(subpaths, [](Point p) { return p; });
}

// The box is taken from the mapped control points, not from the corners of the unmapped box, which
// would make it too large under rotation.
std::optional<Rect> PathData::bounds(const Affine& m) const {
  return mapped_bounds(subpaths, [&m](Point p) { return m.apply(p); });
}

std::optional<PathNearest> PathData::nearest(Point q) const {
  constexpr double kAccuracy = 1e-6;
  std::optional<PathNearest> best;
  for (std::size_t s = 0; s < subpaths.size(); ++s) {
    const SubPath& sp = subpaths[s];
    const std::size_t segs = sp.segment_count();
    for (std::size_t i = 0; i < segs; ++i) {
      const CubicBez c = sp.segment(i);
      if (best) {
        // The curve lies inside its control points' box, so a box no nearer than the best distance
        // cannot hold a strictly nearer point; skipping it keeps the first-wins order on ties.
        const double bx0 = std::min({c.p0.x, c.p1.x, c.p2.x, c.p3.x});
        const double bx1 = std::max({c.p0.x, c.p1.x, c.p2.x, c.p3.x});
        const double by0 = std::min({c.p0.y, c.p1.y, c.p2.y, c.p3.y});
        const double by1 = std::max({c.p0.y, c.p1.y, c.p2.y, c.p3.y});
        // Zero when q lies within the box's span on this axis: for a span of 10 to 20, q.x = 4
        // gives 6 and q.x = 15 gives 0.
        const double dx = std::max({bx0 - q.x, 0.0, q.x - bx1});
        const double dy = std::max({by0 - q.y, 0.0, q.y - by1});
        if (std::hypot(dx, dy) >= best->distance) continue;
      }
      const SegNearest n = c.nearest(q, kAccuracy);
      const double d = std::sqrt(n.distance_sq);
      if (!best || d < best->distance) best = PathNearest{c.eval(n.t), s, i, n.t, d};
    }
  }
  return best;
}

void PathData::transform(const Affine& m) {
  for (SubPath& sp : subpaths)
    for (Anchor& a : sp.anchors) {
      // Handles are absolute points, not offsets from the anchor, so they take the full map,
      // translation included.
      a.p = m.apply(a.p);
      a.in = m.apply(a.in);
      a.out = m.apply(a.out);
    }
}

PathData PathData::transformed(const Affine& m) const {
  PathData copy = *this;
  copy.transform(m);
  return copy;
}

}  // namespace qv
