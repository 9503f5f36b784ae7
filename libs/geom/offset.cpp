#include "geom/offset.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "geom/detail/offset_cusps.hpp"
#include "geom/detail/tangent.hpp"

namespace qv {
namespace {

constexpr double kMinTolerance = 1e-6;
// Each level halves the piece; 2^14 pieces on one curve is far past any tolerance a caller needs.
constexpr int kMaxDepth = 14;
// Sign changes of the cusp function are looked for on this many intervals.
constexpr int kCuspSamples = 32;

bool degenerate(const CubicBez& c) {
  return distance(c.p0, c.p1) <= kDirectionEpsilon && distance(c.p0, c.p2) <= kDirectionEpsilon &&
         distance(c.p0, c.p3) <= kDirectionEpsilon;
}

// The true offset point at t, or none where the curve has no tangent.
std::optional<Point> offset_at(const CubicBez& c, double t, double d) {
  const auto dir = unit_direction(c.deriv(t));
  if (!dir) return std::nullopt;
  return c.eval(t) + normal_of(*dir) * d;
}

// Roots in (0, 1) of the quadratic Bernstein polynomial with coefficients (a, b, c).
int bernstein2_roots(double a, double b, double c, double out[2]) {
  // a(1 − t)² + 2b(1 − t)t + ct² = a + 2(b − a)t + (a − 2b + c)t²
  const double q2 = a - 2 * b + c, q1 = 2 * (b - a), q0 = a;
  int n = 0;
  auto keep = [&](double t) {
    if (t > 0.0 && t < 1.0) out[n++] = t;
  };
  if (std::abs(q2) <= 1e-12 * (std::abs(q1) + std::abs(q0))) {
    if (q1 != 0.0) keep(-q0 / q1);
    return n;
  }
  const double disc = q1 * q1 - 4 * q2 * q0;
  if (disc < 0.0) return n;
  const double sq = std::sqrt(disc);
  const double r = -0.5 * (q1 + std::copysign(sq, q1));  // no cancellation
  if (r != 0.0) {
    keep(r / q2);
    keep(q0 / r);
  } else {
    keep(0.0);
  }
  return n;
}

// The sign of |B'|³ − d·(B' × B''): negative where the curve bends tighter than d towards the side of
// d (the offset runs backwards there), zero at the offset's cusps.
double reversal_measure(const CubicBez& c, double d, double t) {
  const Vec2 v = c.deriv(t);
  const double speed = std::sqrt(length_squared(v));
  return speed * speed * speed - d * cross(v, c.deriv2(t));
}

// False when no offset at distance d can have a cusp, because the curve bends nowhere as tight as |d|.
// The curvature |B' x B''| / |B'|^3 is bounded with the control polygons of the derivatives, which
// hold them: the speed is at most the longest control vector of the first derivative and at least
// their least projection on their mean direction (when that is positive); the second derivative is
// at most the longer of its two control vectors.
bool offset_may_cusp(const CubicBez& c, double d) {
  const Vec2 q0 = (c.p1 - c.p0) * 3.0, q1 = (c.p2 - c.p1) * 3.0, q2 = (c.p3 - c.p2) * 3.0;
  const Vec2 mean = q0 + q1 + q2;
  const double mean_len = std::sqrt(length_squared(mean));
  if (!(mean_len > 0.0) || !std::isfinite(mean_len)) return true;
  const Vec2 u = mean / mean_len;
  const double min_speed = std::min({dot(q0, u), dot(q1, u), dot(q2, u)});
  if (!(min_speed > 0.0)) return true;
  const double max_speed = std::sqrt(std::max({length_squared(q0), length_squared(q1), length_squared(q2)}));
  const double max_accel = 2.0 * std::sqrt(std::max(length_squared(q1 - q0), length_squared(q2 - q1)));
  return !(std::abs(d) * max_speed * max_accel < min_speed * min_speed * min_speed);
}

// Parameters in (0, 1) where the offset at distance d has a cusp, found as sign changes of the
// reversal measure on a grid, each refined by bisection.
void offset_cusps_into(const CubicBez& c, double d, std::vector<double>& out) {
  if (!offset_may_cusp(c, d)) return;
  double t0 = 0.0, g0 = reversal_measure(c, d, 0.0);
  for (int i = 1; i <= kCuspSamples; ++i) {
    const double t1 = double(i) / kCuspSamples, g1 = reversal_measure(c, d, t1);
    if ((g0 < 0.0 && g1 > 0.0) || (g0 > 0.0 && g1 < 0.0)) {
      double lo = t0, hi = t1;
      const bool rising = g0 < 0.0;
      for (int k = 0; k < 60 && hi - lo > 1e-14; ++k) {
        const double mid = 0.5 * (lo + hi);
        if ((reversal_measure(c, d, mid) < 0.0) == rising) lo = mid; else hi = mid;
      }
      out.push_back(0.5 * (lo + hi));
    }
    t0 = t1;
    g0 = g1;
  }
}

// The offset's handles at both ends: the curve's own handles scaled by 1 − d·κ, κ the signed
// curvature there, so that the cubic has the offset's derivative at its ends (O' = B'·(1 − d·κ)). A
// handle lying on its anchor stays there.
std::pair<Vec2, Vec2> offset_handles(const CubicBez& c, double d) {
  auto scaled = [d](Vec2 handle, Vec2 chord_to_next, bool at_start) -> Vec2 {
    const double len = std::sqrt(length_squared(handle));
    if (!(len > kDirectionEpsilon)) return {};
    // κ = B' × B'' / |B'|³, at t = 0 and t = 1 in terms of the control polygon.
    const double kappa = (2.0 / 3.0) * (at_start ? cross(handle, chord_to_next) : cross(chord_to_next, -handle)) /
                         (len * len * len);
    return handle * (1.0 - d * kappa);
  };
  return {scaled(c.p1 - c.p0, c.p2 - c.p1, true), scaled(c.p2 - c.p3, c.p2 - c.p1, false)};
}

// Whether the candidate lies within tol of the true offset, sampled: each sample is compared with the
// offset point at the same parameter and at the parameter one Newton step on the source finds for it.
// Both are points of the offset curve, so the nearer one bounds the error from above.
bool fits(const CubicBez& src, const CubicBez& cand, double d, double tol) {
  const double tol2 = tol * tol;
  for (int i = 1; i < 8; ++i) {
    const double u = double(i) / 8.0;
    const Point q = cand.eval(u);
    if (auto o = offset_at(src, u, d); o && distance_squared(q, *o) <= tol2) continue;
    double s = u;
    for (int k = 0; k < 2; ++k) {
      const Vec2 diff = q - src.eval(s), v = src.deriv(s);
      const double f = dot(diff, v), fp = dot(diff, src.deriv2(s)) - length_squared(v);
      if (!(fp != 0.0) || !std::isfinite(f / fp)) break;
      s = std::clamp(s - f / fp, 0.0, 1.0);
    }
    const auto o = offset_at(src, s, d);
    // NaN input fails here too, and is then cut down to the depth limit and kept as it is.
    if (!o || !(distance_squared(q, *o) <= tol2)) return false;
  }
  return true;
}

void fit(const CubicBez& src, double d, double tol, int depth, std::vector<CubicBez>& out) {
  const auto t0 = start_direction(src), t1 = end_direction(src);
  if (!t0 || !t1) return;
  const Point o0 = src.p0 + normal_of(*t0) * d, o3 = src.p3 + normal_of(*t1) * d;
  auto [h0, h1] = offset_handles(src, d);
  // Near a sharp bend the curvature makes the handles shoot out; cap them to keep the first guess sane
  // (the error test below still decides).
  const double cap = 3.0 * (distance(o0, o3) + distance(src.p0, src.p3)) + 1e-9;
  if (const double l0 = length(h0); l0 > cap) h0 = h0 * (cap / l0);
  if (const double l1 = length(h1); l1 > cap) h1 = h1 * (cap / l1);
  const CubicBez cand{o0, o0 + h0, o3 + h1, o3};
  if (depth < kMaxDepth && !fits(src, cand, d, tol)) {
    const auto [left, right] = src.split(0.5);
    fit(left, d, tol, depth + 1, out);
    fit(right, d, tol, depth + 1, out);
    return;
  }
  out.push_back(cand);
}

}  // namespace

namespace detail {

std::vector<double> offset_cusps(const CubicBez& c, double distance) {
  std::vector<double> out;
  if (!degenerate(c) && std::abs(distance) >= 1e-9) offset_cusps_into(c, distance, out);
  return out;
}

std::vector<std::pair<double, double>> offset_reversals(const CubicBez& c, double distance,
                                                        std::span<const double> cusps) {
  std::vector<std::pair<double, double>> out;
  if (degenerate(c) || !(std::abs(distance) >= 1e-9)) return out;
  std::vector<double> cuts(cusps.begin(), cusps.end());
  cuts.insert(cuts.begin(), 0.0);
  cuts.push_back(1.0);
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const double a = cuts[i], b = cuts[i + 1];
    if (b - a > 1e-12 && reversal_measure(c, distance, 0.5 * (a + b)) < 0.0) out.push_back({a, b});
  }
  return out;
}

std::vector<std::pair<double, double>> offset_reversals(const CubicBez& c, double distance) {
  return offset_reversals(c, distance, offset_cusps(c, distance));
}

std::vector<double> cubic_cusps(const CubicBez& c) {
  std::vector<double> out;
  const Vec2 d0 = c.p1 - c.p0, d1 = c.p2 - c.p1, d2 = c.p3 - c.p2;
  const double scale = length(d0) + length(d1) + length(d2);
  if (!(scale > 0.0) || !std::isfinite(scale)) return out;
  double roots[4];
  int n = bernstein2_roots(d0.x, d1.x, d2.x, roots);
  n += bernstein2_roots(d0.y, d1.y, d2.y, roots + n);
  for (int i = 0; i < n; ++i)
    if (length(c.deriv(roots[i])) <= 1e-7 * scale) out.push_back(roots[i]);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end(), [](double a, double b) { return b - a < 1e-9; }), out.end());
  return out;
}

void offset_cubic_into(const CubicBez& c, double distance, double tolerance, std::span<const double> cusps,
                       std::vector<CubicBez>& out) {
  if (degenerate(c)) return;
  if (!(std::abs(distance) >= 1e-9)) {
    out.push_back(c);
    return;
  }
  const double tol = tolerance > kMinTolerance ? tolerance : kMinTolerance;
  std::vector<double> cuts = cubic_cusps(c);
  cuts.insert(cuts.end(), cusps.begin(), cusps.end());
  std::sort(cuts.begin(), cuts.end());
  const std::size_t first = out.size();
  // Pieces are cut off the remaining curve one after the other, so the first starts exactly at p0.
  CubicBez rest = c;
  double done = 0.0;
  for (double t : cuts) {
    if (!(t - done > 1e-9) || !(1.0 - t > 1e-9)) continue;
    const auto [left, right] = rest.split((t - done) / (1.0 - done));
    fit(left, distance, tol, 0, out);
    rest = right;
    done = t;
  }
  fit(rest, distance, tol, 0, out);
  // Neighbouring fits compute their shared end point from the two sides' tangents, which differ in the
  // last bits; make them meet exactly (a cusp of c leaves a real gap, which stays).
  for (std::size_t i = first + 1; i < out.size(); ++i) {
    const Vec2 gap = out[i - 1].p3 - out[i].p0;
    if (length_squared(gap) <= 1e-18 * (1.0 + length_squared(out[i].p0 - Point{}))) {
      out[i].p0 = out[i - 1].p3;
      out[i].p1 += gap;
    }
  }
}

}  // namespace detail

void offset_cubic_into(const CubicBez& c, double distance, double tolerance, std::vector<CubicBez>& out) {
  detail::offset_cubic_into(c, distance, tolerance, detail::offset_cusps(c, distance), out);
}

BezPath offset_cubic(const CubicBez& c, double distance, double tolerance) {
  std::vector<CubicBez> pieces;
  offset_cubic_into(c, distance, tolerance, pieces);
  BezPath path;
  if (pieces.empty()) {
    path.move_to(c.p0);
    return path;
  }
  path.move_to(pieces.front().p0);
  Point cur = pieces.front().p0;
  for (const CubicBez& p : pieces) {
    if (p.p0 != cur) path.line_to(p.p0);
    path.cubic_to(p.p1, p.p2, p.p3);
    cur = p.p3;
  }
  return path;
}

}  // namespace qv
