#include "geom/path_warp.hpp"

#include <algorithm>
#include <cmath>

#include "geom/detail/numbers.hpp"
#include "geom/detail/tangent.hpp"

namespace qv {
namespace {

using detail::kPi;

// The direction of travel at t. Where the derivative vanishes (a handle lying on its anchor, or a
// cusp) the limit of the direction is taken instead, so type at the start of such a curve still
// follows it rather than turning to angle 0.
Vec2 travel_direction(const PathSeg& seg, double t) {
  const Vec2 v = seg.deriv(t);
  if (length(v) > 1e-12) return v;
  if (seg.kind == PathSeg::Kind::Line) return v;
  const CubicBez c = seg.to_cubic();
  if (t <= 0.0) return start_direction(c).value_or(v);
  if (t >= 1.0) return end_direction(c).value_or(v);
  // Just past a cusp the derivative points along the second derivative.
  return unit_direction(c.deriv2(t)).value_or(v);
}

}  // namespace

PathWarp::PathWarp(const PathData& path, bool reversed) : PathWarp(path.to_bezpath(), reversed) {}

PathWarp::PathWarp(const BezPath& path, bool reversed) : reversed_(reversed) {
  path.for_each_segment([this](const PathSeg& s) {
    // A segment with non-finite points has no usable length; counted as 0 it is passed over, and the
    // lengths stay ordered for the search in at().
    double len = s.arclen(0.001);
    if (!std::isfinite(len)) len = 0.0;
    segments_.push_back({s, len});
    total_ += len;
    ends_.push_back(total_);
  });
}

std::optional<WarpPoint> PathWarp::at(double distance) const {
  if (segments_.empty()) return std::nullopt;
  if (std::isnan(distance)) distance = 0.0;
  double d = reversed_ ? total_ - distance : distance;
  if (!(d >= 0.0)) d = 0.0;
  if (d > total_) d = total_;
  // The first segment whose end reaches d, so a joint belongs to the earlier segment.
  const auto it = std::lower_bound(ends_.begin(), ends_.end(), d);
  const std::size_t i = it == ends_.end() ? ends_.size() - 1 : std::size_t(it - ends_.begin());
  const Segment& s = segments_[i];
  const double r = d - (i == 0 ? 0.0 : ends_[i - 1]);
  const double t = s.length <= 1e-9 ? 0.0 : s.seg.inv_arclen(std::clamp(r, 0.0, s.length), 0.0001, s.length);
  const Vec2 dir = travel_direction(s.seg, t);
  double angle = std::atan2(dir.y, dir.x);
  if (reversed_) angle += kPi;
  return WarpPoint{s.seg.eval(t), angle};
}

double PathWarp::nearest(Point p) const {
  double best = INFINITY, result = 0.0, passed = 0.0;
  for (const Segment& s : segments_) {
    const SegNearest n = s.seg.nearest(p, 1e-6);
    if (n.distance_sq < best) {
      best = n.distance_sq;
      const double along = s.seg.kind == PathSeg::Kind::Line ? distance(s.seg.p[0], s.seg.eval(n.t))
                                                             : s.seg.subsegment(0.0, n.t).arclen(0.0001);
      result = passed + along;
    }
    passed += s.length;
  }
  return reversed_ ? total_ - result : result;
}

}  // namespace qv
