#include "geom/stroke.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "geom/arc.hpp"
#include "geom/detail/numbers.hpp"
#include "geom/detail/offset_cusps.hpp"
#include "geom/offset.hpp"
#include "geom/detail/tangent.hpp"

namespace qv::stroke {
namespace {

constexpr double kMinTolerance = 1e-6;
using detail::kPi;
// Offsets are fitted within 90% of the tolerance, and a piece may be moved by up to 10% of it to start
// exactly where the outline stands, so a hairline gap costs no element.
constexpr double kFitShare = 0.9;
constexpr double kSnap = 0.1;

// A drawn piece of a subpath: a line or a cubic without an interior cusp, with its end tangents and,
// for a cubic, the cusps of its offsets on the two sides (+h, −h), found once for both the tight-bend
// cover and the offset itself.
struct Piece {
  PathSeg seg;
  Vec2 t0;
  Vec2 t1;
  std::array<std::vector<double>, 2> offset_cusps{};
  const std::vector<double>& cusps_at(double d) const { return offset_cusps[d > 0 ? 0 : 1]; }
};

struct Subpath {
  std::vector<Piece> pieces;
  Point start;
  bool closed = false;
  bool draws = false;  // has any segment or a close-path, even of length 0
};

void add_segment(const PathSeg& s, Subpath& sp) {
  sp.draws = true;
  if (s.kind == PathSeg::Kind::Line) {
    if (auto t = unit_direction(s.p[1] - s.p[0])) sp.pieces.push_back({s, *t, *t, {}});
    return;
  }
  const CubicBez c = s.to_cubic();
  // The curve is cut at its cusps: the stroke turns back there, which the joins handle.
  std::vector<double> cuts = detail::cubic_cusps(c);
  cuts.push_back(1.0);
  double prev = 0.0;
  for (double t : cuts) {
    const CubicBez part = prev == 0.0 && t == 1.0 ? c : c.subsegment(prev, t);
    prev = t;
    const auto t0 = start_direction(part), t1 = end_direction(part);
    if (t0 && t1) sp.pieces.push_back({PathSeg::from(part), *t0, *t1, {}});
  }
}

std::vector<Subpath> split_subpaths(const BezPath& path) {
  std::vector<Subpath> out;
  Subpath cur;
  path.walk_subpaths([&](const PathSeg& seg) { add_segment(seg, cur); },
                     [&](Point start, bool closed) {
                       cur.start = start;
                       // A close-path draws (a dot, under round caps) even where it adds no segment.
                       if (closed) cur.draws = cur.closed = true;
                       if (cur.draws) out.push_back(std::move(cur));
                       cur = Subpath{};
                     });
  return out;
}

// One side of the stroke, built in the path's direction.
using Side = std::vector<PathSeg>;

void line_to(Side& side, Point to) {
  const Point from = side.back().end();
  if (from != to) side.push_back(PathSeg::line(from, to));
}

void add_arc(Side& side, Point center, Vec2 a, Vec2 b, double sweep, double tol, Point end) {
  std::vector<CubicBez> arc;
  arc::append_cubics(center, a, b, sweep, tol, arc);
  if (arc.empty()) {
    line_to(side, end);
    return;
  }
  // The arc starts where the side stands and ends exactly where the next piece starts, so the contour
  // has no seams of rounding size.
  arc.front().p0 = side.back().end();
  arc.back().p3 = end;
  for (const CubicBez& c : arc) side.push_back(PathSeg::from(c));
}

void offset_piece(const Piece& p, double d, double tol, Side& side) {
  if (p.seg.kind == PathSeg::Kind::Line) {
    const Vec2 n = normal_of(p.t0) * d;
    Point a = p.seg.p[0] + n;
    if (!side.empty() && distance(side.back().end(), a) <= kSnap * tol) a = side.back().end();
    side.push_back(PathSeg::line(a, p.seg.p[1] + n));
    return;
  }
  std::vector<CubicBez> cubics;
  detail::offset_cubic_into(p.seg.as_cubic(), d, kFitShare * tol, p.cusps_at(d), cubics);
  if (cubics.empty()) {
    // A piece too small to split into measurable parts: its offset is the straight line between the
    // offset ends.
    const Point a = p.seg.start() + normal_of(p.t0) * d, b = p.seg.end() + normal_of(p.t1) * d;
    if (!side.empty()) line_to(side, a);
    side.push_back(PathSeg::line(a, b));
    return;
  }
  for (CubicBez c : cubics) {
    if (!side.empty()) {
      const Point at = side.back().end();
      if (distance(at, c.p0) <= kSnap * tol) {
        c.p1 += at - c.p0;
        c.p0 = at;
      } else {
        line_to(side, c.p0);
      }
    }
    side.push_back(PathSeg::from(c));
  }
}

// The join at vertex v on the side lying at h·s (s = ±1) of the path, from where the side stands to
// `next`, the start of the next piece's offset.
void add_join(Side& side, double s, Point v, Vec2 t0, Vec2 t1, double h, const Style& style, double tol,
              Point next) {
  const Point prev = side.back().end();
  // So slight a turn that any join differs from the straight step by less than the tolerance. Below a
  // tenth of it the next piece is moved onto the side instead (see offset_piece), sparing the element.
  const double gap = distance(prev, next);
  if (gap <= kSnap * tol) return;
  if (gap <= tol) {
    line_to(side, next);
    return;
  }
  const double cr = cross(t0, t1), dt = dot(t0, t1);
  // The side the path turns away from is the outer one; an exact reversal counts as turning away
  // from the positive side.
  const bool outer = s * cr < 0.0 || (cr == 0.0 && dt < 0.0 && s > 0.0);
  if (!outer) {
    // Through the vertex: the contour then runs along both pieces' end edges, so under the non-zero
    // rule the overlap of the two pieces stays filled however short they are.
    line_to(side, v);
    line_to(side, next);
    return;
  }
  switch (style.join) {
    case Join::Round:
      add_arc(side, v, normal_of(t0) * (s * h), t0 * h, std::atan2(std::abs(cr), dt), tol, next);
      return;
    case Join::Miter: {
      // Miter length / width = 1 / cos(θ/2), θ the turn; cos²(θ/2) = (1 + t0·t1) / 2.
      const double half_cos2 = 0.5 * (1.0 + dt);
      const double limit = style.miter_limit;
      if (limit >= 1.0 && half_cos2 * limit * limit >= 1.0 && half_cos2 > 0.0) {
        const Point tip = v + (normal_of(t0) + normal_of(t1)) * (s * h / (1.0 + dt));
        line_to(side, tip);
      }
      line_to(side, next);
      return;
    }
    case Join::Bevel:
      break;
  }
  line_to(side, next);
}

// The cap at an end with centre v and unit direction t pointing out of the line, from v + h·n to
// v − h·n (n the normal of t), appended to the contour's side.
void add_cap(Side& side, Cap cap, Point v, Vec2 t, double h, double tol) {
  const Vec2 n = normal_of(t);
  const Point to = v - n * h;
  switch (cap) {
    case Cap::Round:
      add_arc(side, v, n * h, t * h, kPi, tol, to);
      return;
    case Cap::Square:
      line_to(side, v + n * h + t * h);
      line_to(side, v - n * h + t * h);
      break;
    case Cap::Butt:
      break;
  }
  line_to(side, to);
}

void emit(const Side& side, BezPath& out) {
  for (const PathSeg& s : side) {
    if (s.kind == PathSeg::Kind::Line) out.line_to(s.p[1]);
    else out.cubic_to(s.p[1], s.p[2], s.p[3]);
  }
}

void emit_reversed(const Side& side, BezPath& out) {
  for (auto it = side.rbegin(); it != side.rend(); ++it) {
    if (it->kind == PathSeg::Kind::Line) out.line_to(it->p[0]);
    else out.cubic_to(it->p[2], it->p[1], it->p[0]);
  }
}

void stroke_dot(Point p, Cap cap, double h, double tol, BezPath& out) {
  if (cap == Cap::Round) {
    std::vector<CubicBez> arc;
    arc::append_cubics(p, {h, 0}, {0, h}, 2 * kPi, tol, arc);
    out.move_to(p + Vec2{h, 0});
    for (const CubicBez& c : arc) out.cubic_to(c.p1, c.p2, c.p3);
    out.close_path();
  } else if (cap == Cap::Square) {
    out.move_to(p + Vec2{-h, -h});
    out.line_to(p + Vec2{h, -h});
    out.line_to(p + Vec2{h, h});
    out.line_to(p + Vec2{-h, h});
    out.close_path();
  }
}

// Side at signed offset d: every piece offset, with joins between them (and from the last back to the
// first when closed).
Side build_side(const Subpath& sp, double d, const Style& style, double tol) {
  const double s = d > 0 ? 1.0 : -1.0, h = std::abs(d);
  Side side;
  const std::size_t n = sp.pieces.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Piece& p = sp.pieces[i];
    if (i > 0) {
      const Piece& q = sp.pieces[i - 1];
      add_join(side, s, p.seg.start(), q.t1, p.t0, h, style, tol, p.seg.start() + normal_of(p.t0) * d);
    }
    offset_piece(p, d, tol, side);
  }
  if (sp.closed) {
    const Piece& first = sp.pieces.front();
    const Piece& last = sp.pieces.back();
    add_join(side, s, first.seg.start(), last.t1, first.t0, h, style, tol, side.front().start());
  }
  return side;
}

// ---- tight bends ---------------------------------------------------------------------------

// Where a curve bends tighter than half the width, the normal through a point of the curve passes the
// centre of curvature before it reaches the offset on that side, and the part beyond it sweeps
// backwards: the contours above count that part with the opposite sign, so it would cancel against
// whatever else covers it (a hole in a thick stroke on a small circle, or at the tight corner of a
// rounded rectangle). Each such stretch gets the strip between its centres of curvature and its
// offset added as one more contour running twice round, turning the count there back to the right
// sign. The centre of curvature moves along the normal (the evolute's tangent is the curve's normal)
// while the offset point moves steadily backwards, so the strip turns one way throughout.

struct BendPoints {
  Point centre;  // of curvature
  Point offset;  // the side's offset point
};

BendPoints bend_points(const Piece& p, const CubicBez& c, double d, double t) {
  const Point b = c.eval(t);
  const Vec2 v = c.deriv(t);
  const double speed2 = length_squared(v);
  const Vec2 a = c.deriv2(t);
  const double turn = cross(v, a);
  if (!(speed2 > 1e-24) || turn == 0.0) {
    // At a cusp of the curve the centre of curvature is the curve point itself.
    const Vec2 n = normal_of(t < 0.5 ? p.t0 : p.t1);
    return {b, b + n * d};
  }
  return {b + normal_of(v) * (speed2 / turn), b + normal_of(v / std::sqrt(speed2)) * d};
}

// Appends the points after e0 up to e1, subdividing until both chords lie within tol of the curves.
void sample_bend(const Piece& p, const CubicBez& c, double d, double t0, double t1, const BendPoints& e0,
                 const BendPoints& e1, double tol, int depth, std::vector<BendPoints>& out) {
  const double tm = 0.5 * (t0 + t1);
  const BendPoints em = bend_points(p, c, d, tm);
  const bool flat = distance(em.centre, lerp(e0.centre, e1.centre, 0.5)) <= tol &&
                    distance(em.offset, lerp(e0.offset, e1.offset, 0.5)) <= tol;
  if (!flat && depth < 8) {
    sample_bend(p, c, d, t0, tm, e0, em, tol, depth + 1, out);
    sample_bend(p, c, d, tm, t1, em, e1, tol, depth + 1, out);
    return;
  }
  out.push_back(e1);
}

void cover_tight_bends(const Subpath& sp, double h, double tol, BezPath& out) {
  std::vector<BendPoints> pts;
  std::vector<Point> ring;
  for (const Piece& p : sp.pieces) {
    if (p.seg.kind == PathSeg::Kind::Line) continue;
    const CubicBez c = p.seg.as_cubic();
    for (double d : {h, -h})
      for (const auto& [a, b] : detail::offset_reversals(c, d, p.cusps_at(d))) {
        pts.assign(1, bend_points(p, c, d, a));
        sample_bend(p, c, d, a, b, pts.front(), bend_points(p, c, d, b), tol, 0, pts);
        ring.clear();
        for (const BendPoints& e : pts) ring.push_back(e.centre);
        for (auto it = pts.rbegin(); it != pts.rend(); ++it) ring.push_back(it->offset);
        double area2 = 0.0;
        for (std::size_t i = 0; i < ring.size(); ++i) area2 += cross(ring[i], ring[(i + 1) % ring.size()]);
        if (!(area2 != 0.0) || !std::isfinite(area2)) continue;
        // The contours' own sense: a straight piece's outline runs forward on the positive side and
        // back on the negative one, a negative signed area.
        if (area2 > 0.0) std::reverse(ring.begin(), ring.end());
        out.move_to(ring.front());
        for (int round = 0; round < 2; ++round)
          for (std::size_t i = round == 0 ? 1 : 0; i < ring.size(); ++i) out.line_to(ring[i]);
        out.close_path();
      }
  }
}

}  // namespace

BezPath outline(const BezPath& path, const Style& style, double tolerance) {
  BezPath out;
  const double h = style.width * 0.5;
  if (!(h > 0.0) || !std::isfinite(h)) return out;
  const double tol = tolerance > kMinTolerance ? tolerance : kMinTolerance;
  for (Subpath& sp : split_subpaths(path)) {
    for (Piece& p : sp.pieces)
      if (p.seg.kind != PathSeg::Kind::Line)
        for (const double d : {h, -h}) p.offset_cusps[d > 0 ? 0 : 1] = detail::offset_cusps(p.seg.as_cubic(), d);
    if (sp.pieces.empty()) {
      stroke_dot(sp.start, style.start_cap, h, tol, out);
      continue;
    }
    cover_tight_bends(sp, h, tol, out);
    const Side left = build_side(sp, h, style, tol);
    Side right = build_side(sp, -h, style, tol);
    if (sp.closed) {
      out.move_to(left.front().start());
      emit(left, out);
      out.close_path();
      out.move_to(right.back().end());
      emit_reversed(right, out);
      out.close_path();
      continue;
    }
    // One contour: the positive side forward, the end cap, the negative side back, the start cap.
    Side contour = left;
    const Piece& last = sp.pieces.back();
    add_cap(contour, style.end_cap, last.seg.end(), last.t1, h, tol);
    const Point back_start = right.back().end();
    line_to(contour, back_start);
    out.move_to(contour.front().start());
    emit(contour, out);
    emit_reversed(right, out);
    const Piece& first = sp.pieces.front();
    Side start_cap{PathSeg::line(right.front().start(), right.front().start())};
    add_cap(start_cap, style.start_cap, first.seg.start(), -first.t0, h, tol);
    emit(Side(start_cap.begin() + 1, start_cap.end()), out);
    out.close_path();
  }
  return out;
}

}  // namespace qv::stroke
