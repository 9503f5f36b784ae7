#include "doc/items/arrow.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "geom/bezier.hpp"
#include "geom/point.hpp"

namespace qv::arrow {
namespace {

// Arc lengths of end segments are measured to this many points.
constexpr double kArcAccuracy = 0.001;
// A later segment starting further than this from where the previous one ended begins a new subpath.
constexpr double kJoinTolerance = 1e-6;

// The circle heads' radius, in units of the weight.
constexpr double kCircleRadius = 2.2;
// The circle's segment count grows as the sixth root of radius / tolerance. Past this many segments
// the gain is far below any device pixel; the bound only matters for absurd (even infinite) weights,
// where the count would otherwise reach the largest integer and never finish.
constexpr std::size_t kMaxCircleSegments = 1024;

// A closed circle about the origin of radius r, starting at (r, 0) and turning from +x towards +y:
// four cubics with the arm 0.551915024494 × r while the radius is below 1/1.9608e-4 tolerances of
// 0.01 (a quarter cubic then strays less than the tolerance), else enough segments for that error.
// Empty without `shape`.
BezPath circle(bool shape, double r) {
  if (!shape) return {};
  const double scaled_err = std::abs(r) / 0.01;
  std::size_t n = 4;
  double arm = 0.551915024494;
  if (!(scaled_err < 1.0 / 1.9608e-4)) {
    const double want = std::ceil(std::pow(1.1163 * scaled_err, 1.0 / 6.0));
    n = want < static_cast<double>(kMaxCircleSegments) ? static_cast<std::size_t>(want) : kMaxCircleSegments;
    arm = 4.0 / 3.0 * std::tan(std::numbers::pi / 2 / static_cast<double>(n));
  }
  const double step = 2 * std::numbers::pi / static_cast<double>(n);
  BezPath p;
  p.move_to({r, 0});
  for (std::size_t i = 1; i <= n; ++i) {
    const double th0 = step * static_cast<double>(i - 1), th1 = step * static_cast<double>(i);
    const double s0 = std::sin(th0), c0 = std::cos(th0);
    // The last segment ends exactly where the first began.
    const double s1 = i == n ? 0.0 : std::sin(th1), c1 = i == n ? 1.0 : std::cos(th1);
    p.cubic_to({r * (c0 - arm * s0), r * (s0 + arm * c0)}, {r * (c1 + arm * s1), r * (s1 - arm * c1)},
               {r * c1, r * s1});
  }
  p.close_path();
  return p;
}

// A polyline head from points in units of the weight; empty without `shape`.
BezPath polyline(bool shape, std::initializer_list<Point> pts, double s, bool closed) {
  BezPath p;
  if (!shape) return p;
  for (const Point q : pts) {
    if (p.empty()) {
      p.move_to(q * s);
    } else {
      p.line_to(q * s);
    }
  }
  if (closed) p.close_path();
  return p;
}

struct Head {
  BezPath local;  // in the end's frame: +x out of the path, origin at the end point
  bool outlined = false;
  double cut = 0;  // how far the head reaches back along the path
};

// The heads, scaled by s; without `shape` only their outline flags and cuts. The pointed ones have their tip at the end point and lie back along the
// path; the chevrons end 0.5 × s short of it; circle and square are centred on it; the bar lies
// across it.
Head head_of(Arrowhead kind, double s, bool shape) {
  switch (kind) {
    case Arrowhead::none:
      break;
    case Arrowhead::simpleWide:
      return {polyline(shape, {{-3, 3.6}, {-0.5, 0}, {-3, -3.6}}, s, false), true, 0.5 * s};
    case Arrowhead::simple:
      return {polyline(shape, {{-4, 2.5}, {-0.5, 0}, {-4, -2.5}}, s, false), true, 0.5 * s};
    case Arrowhead::triangle:
      return {polyline(shape, {{0, 0}, {-4.5, 2}, {-4.5, -2}}, s, true), false, 4 * s};
    case Arrowhead::triangleWide:
      return {polyline(shape, {{0, 0}, {-4.5, 3.2}, {-4.5, -3.2}}, s, true), false, 4 * s};
    case Arrowhead::barbed:
      return {polyline(shape, {{0, 0}, {-5, 2.6}, {-3.4, 0}, {-5, -2.6}}, s, true), false, 3.4 * s};
    case Arrowhead::curved: {
      BezPath p;
      if (!shape) return {std::move(p), false, 3.6 * s};
      p.move_to({0, 0});
      p.quad_to(Point{-2.2, 0.6} * s, Point{-5, 2.8} * s);
      p.quad_to(Point{-3.8, 1} * s, Point{-3.6, 0} * s);
      p.quad_to(Point{-3.8, -1} * s, Point{-5, -2.8} * s);
      p.quad_to(Point{-2.2, -0.6} * s, Point{0, 0});
      p.close_path();
      return {std::move(p), false, 3.6 * s};
    }
    case Arrowhead::circle:
      return {circle(shape, kCircleRadius * s), true, kCircleRadius * s};
    case Arrowhead::circleSolid:
      return {circle(shape, kCircleRadius * s), false, 0};
    case Arrowhead::square:
      return {polyline(shape, {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}, s, true), true, 2 * s};
    case Arrowhead::squareSolid:
      return {polyline(shape, {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}, s, true), false, 0};
    case Arrowhead::bar:
      return {polyline(shape, {{-0.5, -3}, {0.5, -3}, {0.5, 3}, {-0.5, 3}}, s, true), false, 0};
  }
  return {};
}

// The unit direction out of the path at one end of `seg`: the derivative there (its chord when the
// derivative vanishes), reversed at the start; (1, 0) when the segment has no length at all.
Vec2 out_direction(const PathSeg& seg, bool at_start) {
  const auto& p = seg.p;
  Vec2 d;
  switch (seg.kind) {
    case PathSeg::Kind::Line:
      d = p[1] - p[0];
      break;
    case PathSeg::Kind::Quad:
      d = at_start ? 2.0 * (p[1] - p[0]) : 2.0 * (p[2] - p[1]);
      break;
    case PathSeg::Kind::Cubic:
      d = at_start ? 3.0 * (p[1] - p[0]) : 3.0 * (p[3] - p[2]);
      break;
  }
  if (length(d) < 1e-9) d = seg.end() - seg.start();
  if (at_start) d = -d;
  const double len = length(d);
  // A length that is not a number (coordinates that are not) also takes the fixed direction.
  if (!(len >= 1e-12)) return {1, 0};
  return d / len;
}

// Puts a head's local path at `at`, its +x axis along u.
BezPath placed(const BezPath& local, Point at, Vec2 u) {
  const Vec2 v{-u.y, u.x};
  BezPath out = local;
  for (PathEl& el : out.elements) {
    const std::size_t used = el.kind == PathElKind::ClosePath ? 0
                             : el.kind == PathElKind::QuadTo  ? 2
                             : el.kind == PathElKind::CubicTo ? 3
                                                              : 1;
    for (std::size_t i = 0; i < used; ++i) el.p[i] = at + el.p[i].x * u + el.p[i].y * v;
  }
  return out;
}

// `seg` with `cut` of arc length taken off one end, at most 90 % of its length.
PathSeg shortened(const PathSeg& seg, double cut, bool at_start) {
  const double len = seg.arclen(kArcAccuracy);
  if (!(len >= 1e-9)) return seg;
  const double d = std::fmin(cut, 0.9 * len);
  if (at_start) return seg.subsegment(seg.inv_arclen(d, kArcAccuracy, len), 1);
  return seg.subsegment(0, seg.inv_arclen(len - d, kArcAccuracy, len));
}

BezPath rebuilt(const std::vector<PathSeg>& segs) {
  BezPath out;
  out.elements.reserve(segs.size() + 1);
  out.move_to(segs.front().start());
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const PathSeg& seg = segs[i];
    if (i > 0 && distance(segs[i - 1].end(), seg.start()) > kJoinTolerance) out.move_to(seg.start());
    switch (seg.kind) {
      case PathSeg::Kind::Line:
        out.line_to(seg.p[1]);
        break;
      case PathSeg::Kind::Quad:
        out.quad_to(seg.p[1], seg.p[2]);
        break;
      case PathSeg::Kind::Cubic:
        out.cubic_to(seg.p[1], seg.p[2], seg.p[3]);
        break;
    }
  }
  return out;
}

}  // namespace

std::optional<ArrowedPath> apply(const BezPath& path, const Stroke& stroke, bool closed, bool place_heads) {
  if (closed || (stroke.start == Arrowhead::none && stroke.end == Arrowhead::none)) return std::nullopt;
  std::vector<PathSeg> segs = path.segments();
  if (segs.empty()) return std::nullopt;
  const double s = std::fmax(stroke.weight, 0.5);

  ArrowedPath out;
  out.shapes.reserve(2);
  for (const bool at_start : {true, false}) {
    const Arrowhead kind = at_start ? stroke.start : stroke.end;
    if (kind == Arrowhead::none) continue;
    // With one segment the end works on the segment the start has already cut.
    PathSeg& seg = at_start ? segs.front() : segs.back();
    // The shape only when asked for: the table's outline flag and cut cost nothing, a circle's
    // curves take eight sines and cosines.
    Head head = head_of(kind, s, place_heads);
    const Point at = at_start ? seg.start() : seg.end();
    const Vec2 u = out_direction(seg, at_start);
    out.shapes.push_back({head.outlined, 0.9 * s, place_heads ? placed(head.local, at, u) : BezPath{}, kind, at, u});
    if (head.cut > 0) seg = shortened(seg, head.cut, at_start);
  }
  out.path = rebuilt(segs);
  return out;
}

BezPath head(Arrowhead kind, double weight) { return head_of(kind, std::fmax(weight, 0.5), true).local; }

}  // namespace qv::arrow
