/*
 * Draws corner effects into outlines, one subpath at a time. apply() sends closed subpaths with
 * enough anchors to apply_subpath() and converts the others unchanged. There the cuts at all
 * anchors are settled first, because trimming a segment needs the cut at both its ends. The
 * trimmed segments are then emitted in order, with corner_piece() bridging each gap from where the
 * output stands to the next trimmed start.
 */
#include "geom/corners.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "geom/detail/numbers.hpp"
#include "geom/detail/tangent.hpp"

namespace qv::corners {
namespace {

using detail::kKappa;
constexpr double kOneMinusKappa = 1.0 - kKappa;

// The piece at a corner with point c and cut distance s, from e (where the incoming trimmed segment
// ends) to the start of the outgoing one.
void corner_piece(BezPath& out, CornerShape shape, Point c, double s, Vec2 d_in, Vec2 d_out, Point start) {
  switch (shape) {
    // The handles carry on along d_in and run back against d_out, so the curve leaves and meets
    // the trimmed segments without a kink.
    case CornerShape::rounded: {
      const Point e = out.elements.back().end();
      out.cubic_to(e + d_in * (kKappa * s), start - d_out * (kKappa * s), start);
      return;
    }
    // Swapping the two directions makes the curve bend around c instead of towards it.
    case CornerShape::inverseRounded: {
      const Point e = out.elements.back().end();
      out.cubic_to(e + d_out * (kKappa * s), start - d_in * (kKappa * s), start);
      return;
    }
    // With c at the origin, d_in (1, 0), d_out (0, 1) and s = 10, this goes from (-10, 0) through
    // (-10, 10) to (0, 10).
    case CornerShape::inset:
      out.line_to(c - d_in * s + d_out * s);
      out.line_to(start);
      return;
    case CornerShape::fancy: {
      const double o = s / 3.0, a = kKappa * o, b = kOneMinusKappa * o;
      const Point p = c - d_in * (2 * o) + d_out * (2 * o);
      out.line_to(c - d_in * (2 * o) + d_out * o);
      out.cubic_to(c - d_in * (2 * o) + d_out * (o + a), p + d_in * b, p);
      out.cubic_to(p - d_out * b, c + d_out * (2 * o) - d_in * (o + a), c + d_out * (2 * o) - d_in * o);
      out.line_to(start);
      return;
    }
    case CornerShape::bevel:
    case CornerShape::none:
      break;
  }
  out.line_to(start);
}

void apply_subpath(const SubPath& sp, const CornerOptions& options, BezPath& out) {
  const std::size_t n = sp.anchors.size();
  std::vector<CubicBez> seg(n);
  std::vector<bool> straight(n);
  std::vector<double> len(n), cut(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    seg[i] = sp.segment(i);
    straight[i] = sp.segment_is_straight(i);
    len[i] = straight[i] ? distance(seg[i].p0, seg[i].p3) : seg[i].arclen(0.001);
  }
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Corner& corner = options.corners[i % 4];
    // Segment i starts at anchor i and segment p ends there; for i = 0 and n = 4, p is 3.
    const std::size_t p = (i + n - 1) % n;
    if (!corner.is_active() || !is_corner(seg[p], seg[i])) continue;
    // The half-length limit keeps the two cuts on one segment from passing each other: size 10
    // between lengths 12 and 30 gives 6.
    cut[i] = std::max(0.0, std::min({corner.size, 0.5 * len[p], 0.5 * len[i]}));
    any = any || cut[i] > 0.0;
  }
  if (!any) {
    sp.to_bezpath_into(out);
    return;
  }

  std::vector<CubicBez> trimmed(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const CubicBez& c = seg[i];
    const double cut_i = cut[i], cut_j = cut[j], l = len[i];
    if (straight[i]) {
      const Vec2 u = l > 1e-12 ? (c.p3 - c.p0) / l : Vec2{};
      const Point a = c.p0 + u * cut_i, b = c.p3 - u * cut_j;
      // Handles on the ends: the directions below then come from the chord.
      trimmed[i] = {a, a, b, b};
      continue;
    }
    const double t0 = cut_i <= 0.0 ? 0.0 : l <= cut_i ? 1.0 : c.inv_arclen(cut_i, 0.001);
    const double rest = l - cut_j;
    const double t1 = cut_j <= 0.0 ? 1.0 : rest <= 0.0 ? 0.0 : l <= rest ? 1.0 : c.inv_arclen(rest, 0.001);
    // Two cuts of half the length ask for the same point, so max keeps rounding from turning the
    // part backwards.
    trimmed[i] = c.subsegment(t0, std::max(t0, t1));
  }

  // This point already lies past the cut at anchor 0, whose corner piece is drawn last, when j
  // wraps to 0.
  out.move_to(trimmed[0].p0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const CubicBez& t = trimmed[i];
    if (straight[i]) out.line_to(t.p3);
    else out.cubic_to(t.p1, t.p2, t.p3);
    if (!(cut[j] > 0.0)) continue;
    // A segment cut from both ends down to a point has no direction left, so the untrimmed one
    // supplies it.
    std::optional<Vec2> d_in = end_direction(t);
    if (!d_in) d_in = end_direction(seg[i]);
    std::optional<Vec2> d_out = start_direction(trimmed[j]);
    if (!d_out) d_out = start_direction(seg[j]);
    if (!d_in || !d_out) {
      out.line_to(trimmed[j].p0);
      continue;
    }
    corner_piece(out, options.corners[j % 4].shape, sp.anchors[j].p, cut[j], *d_in, *d_out, trimmed[j].p0);
  }
  out.close_path();
}

}  // namespace

bool is_corner(const CubicBez& a, const CubicBez& b) {
  const auto in = end_direction(a);
  const auto out = start_direction(b);
  if (!in || !out) return false;
  return dot(*in, *out) < 0.9998;
}

BezPath apply(const PathData& path, const CornerOptions& options) {
  BezPath out;
  const bool none = options.is_none();
  for (const SubPath& sp : path.subpaths) {
    if (none || !sp.closed || sp.anchors.size() < 2) sp.to_bezpath_into(out);
    else apply_subpath(sp, options, out);
  }
  return out;
}

}  // namespace qv::corners
