#include "geom/bezier.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {
namespace {

// ---- arc length -------------------------------------------------------------------------------

// Eight-point Gauss-Legendre rule on [-1, 1].
constexpr double kGlX[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
constexpr double kGlW[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

template <class Speed>
double gauss8(const Speed& speed, double a, double b) {
  const double half = 0.5 * (b - a), mid = 0.5 * (a + b);
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) sum += kGlW[i] * (speed(mid - half * kGlX[i]) + speed(mid + half * kGlX[i]));
  return sum * half;
}

// Depth bound of the adaptive quadrature. Smooth curves settle within a few levels; a cusp (where the
// speed has a kink) needs about log2(length / accuracy) levels along one path only.
constexpr int kMaxQuadDepth = 30;

template <class Speed>
double adapt(const Speed& speed, double a, double b, double whole, double tol, int depth) {
  const double m = 0.5 * (a + b);
  const double left = gauss8(speed, a, m), right = gauss8(speed, m, b);
  const double both = left + right;
  // The floor relative to the value keeps rounding noise on huge coordinates from forcing a split at
  // every level; a NaN speed (non-finite input) stops at once.
  const double floor = std::abs(both) * 1e-12;
  if (!(std::abs(both - whole) > std::max(tol, floor)) || depth >= kMaxQuadDepth) return both;
  return adapt(speed, a, m, left, tol * 0.5, depth + 1) + adapt(speed, m, b, right, tol * 0.5, depth + 1);
}

// Integral of |B'| over [a, b], within `accuracy`.
template <class Seg>
double arclen_between(const Seg& seg, double a, double b, double accuracy) {
  if (!(b > a)) return 0.0;
  // sqrt rather than hypot, which costs several times more in this innermost loop; the square only
  // overflows for coordinates beyond 1e150, far outside any page.
  auto speed = [&seg](double t) { return std::sqrt(length_squared(seg.deriv(t))); };
  return adapt(speed, a, b, gauss8(speed, a, b), accuracy, 0);
}

// Where the arc length from the start reaches s, searching from `lo` (whose length from the start is
// `len_lo`) to 1, given the whole length `total`. On return lo and len_lo hold the answer and its
// measured length, so a walk to a longer s can start from there.
template <class Seg>
double inv_arclen_from(const Seg& seg, double s, double total, double accuracy, double& lo, double& len_lo) {
  if (!(s > len_lo)) return lo;
  if (!(s < total)) {
    lo = 1.0;
    len_lo = total;
    return 1.0;
  }
  // Newton on L(t) − s with L' = speed, kept inside a bisection bracket. The length up to the bracket's
  // low end is kept, so each step integrates only from there to t, a short stretch once Newton
  // settles. Each measured stretch is within 2% of the accuracy and the low end moves at most a few
  // times, so the sum stays well inside the share of the accuracy the stopping test leaves.
  // The accuracy asked for cannot be finer than the rounding of lengths near `total`: on a curve
  // thrown 1e148 off the page an absolute 0.001 is never reached, and every call would run out its
  // iterations, each integrating the whole stretch again. Below 1e8 pt the floor changes nothing.
  const double tol = std::max(accuracy * 0.4, total * 4e-12);
  double hi = 1.0;
  double t = lo + (1.0 - lo) * ((s - len_lo) / (total - len_lo));
  if (!(t > lo && t < hi)) t = 0.5 * (lo + hi);
  for (int iter = 0; iter < 100; ++iter) {
    const double piece = arclen_between(seg, lo, t, accuracy * 0.02);
    const double f = len_lo + piece - s;
    if (std::abs(f) <= tol) {
      lo = t;
      len_lo += piece;
      return t;
    }
    if (f < 0.0) {
      lo = t;
      len_lo += piece;
    } else {
      hi = t;
    }
    if (hi - lo <= 1e-15) return t;
    const double sp = length(seg.deriv(t));
    const double next = sp > 0.0 ? t - f / sp : lo - 1.0;
    t = (next > lo && next < hi) ? next : 0.5 * (lo + hi);
  }
  return t;
}

template <class Seg>
double inv_arclen_impl(const Seg& seg, double s, double accuracy, double total) {
  if (!(s > 0.0)) return 0.0;
  if (std::isnan(total)) total = arclen_between(seg, 0.0, 1.0, accuracy * 0.25);
  double lo = 0.0, len_lo = 0.0;
  return inv_arclen_from(seg, s, total, accuracy, lo, len_lo);
}

// ---- nearest point ----------------------------------------------------------------------------

constexpr double binom(int n, int k) {
  double r = 1.0;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// Value of a Bernstein polynomial (coefficients c[0..M]) and its derivative at t, by de Casteljau.
template <int M>
std::pair<double, double> bernstein_eval(const std::array<double, M + 1>& c, double t) {
  std::array<double, M + 1> b = c;
  for (int level = M; level > 1; --level)
    for (int k = 0; k < level; ++k) b[k] = b[k] + (b[k + 1] - b[k]) * t;
  return {b[0] + (b[1] - b[0]) * t, M * (b[1] - b[0])};
}

template <int M>
int sign_of_first_nonzero(const std::array<double, M + 1>& c, bool from_end) {
  for (int i = 0; i <= M; ++i) {
    const double v = c[from_end ? M - i : i];
    if (v > 0.0) return 1;
    if (v < 0.0) return -1;
  }
  return 0;
}

template <int M>
int sign_variations(const std::array<double, M + 1>& c) {
  int count = 0, last = 0;
  for (double v : c) {
    const int s = v > 0.0 ? 1 : v < 0.0 ? -1 : 0;  // NaN counts as 0: no root is claimed from it
    if (s == 0) continue;
    if (last != 0 && s != last) ++count;
    last = s;
  }
  return count;
}

// The single root of f in the open interval (lo, hi), where f has the sign `left_sign` just right of
// lo and the opposite sign just left of hi. Newton steps kept inside a shrinking bracket.
template <int M>
double refine_root(const std::array<double, M + 1>& global, double lo, double hi, int left_sign) {
  double t = 0.5 * (lo + hi);
  for (int iter = 0; iter < 100 && hi - lo > 1e-15; ++iter) {
    const auto [f, df] = bernstein_eval<M>(global, t);
    if (f == 0.0) return t;
    if ((f > 0.0 ? 1 : -1) == left_sign) lo = t; else hi = t;
    const double next = df != 0.0 ? t - f / df : lo - 1.0;
    t = (next > lo && next < hi) ? next : 0.5 * (lo + hi);
  }
  return t;
}

// Every root of the Bernstein polynomial `global` in (lo, hi), appended in increasing order; `local`
// holds the same polynomial reparametrised to that interval.
template <int M>
void isolate_roots(const std::array<double, M + 1>& global, const std::array<double, M + 1>& local, double lo,
                   double hi, int depth, std::array<double, 64>& roots, int& count) {
  const int variations = sign_variations<M>(local);
  if (variations == 0 || count >= int(roots.size())) return;
  if (variations == 1) {
    roots[std::size_t(count++)] = refine_root<M>(global, lo, hi, sign_of_first_nonzero<M>(local, false));
    return;
  }
  const double mid = 0.5 * (lo + hi);
  if (depth >= 48 || !(mid > lo && mid < hi)) {
    roots[std::size_t(count++)] = mid;  // a multiple root, or one too tightly clustered to tell apart
    return;
  }
  std::array<double, M + 1> left{}, right{}, b = local;
  for (int level = 0; level <= M; ++level) {
    left[std::size_t(level)] = b[0];
    right[std::size_t(M - level)] = b[std::size_t(M - level)];
    for (int k = 0; k < M - level; ++k) b[std::size_t(k)] = 0.5 * (b[std::size_t(k)] + b[std::size_t(k + 1)]);
  }
  isolate_roots<M>(global, left, lo, mid, depth + 1, roots, count);
  if (right[0] == 0.0 && count < int(roots.size())) roots[std::size_t(count++)] = mid;
  isolate_roots<M>(global, right, mid, hi, depth + 1, roots, count);
}

// Nearest point of the Bezier curve of degree N with control points p to q. The candidates are the
// two ends and every stationary point of |B(t) − q|², visited in increasing t; a later candidate wins
// only when strictly closer.
template <int N, class Curve>
SegNearest nearest_bezier(const Curve& curve, const std::array<Point, N + 1>& p, Point q) {
  constexpr int M = 2 * N - 1;
  std::array<double, M + 1> coef{};
  for (int i = 0; i <= N; ++i) {
    const Vec2 a = p[std::size_t(i)] - q;
    for (int j = 0; j < N; ++j) {
      const Vec2 b = (p[std::size_t(j + 1)] - p[std::size_t(j)]) * double(N);
      coef[std::size_t(i + j)] += binom(N, i) * binom(N - 1, j) / binom(M, i + j) * dot(a, b);
    }
  }
  std::array<double, 64> roots{};
  int count = 0;
  isolate_roots<M>(coef, coef, 0.0, 1.0, 0, roots, count);

  SegNearest best{0.0, distance_squared(p[0], q)};
  for (int k = 0; k < count; ++k) {
    const double t = roots[std::size_t(k)];
    const double d = distance_squared(curve.eval(t), q);
    if (d < best.distance_sq) best = {t, d};
  }
  const double d1 = distance_squared(p[N], q);
  if (d1 < best.distance_sq) best = {1.0, d1};
  return best;
}

// ---- bounds -----------------------------------------------------------------------------------

// Real roots of c0 + c1·t + c2·t² in the open interval (0, 1).
int roots_in_unit(double c0, double c1, double c2, double out[2]) {
  int n = 0;
  auto keep = [&](double t) {
    if (t > 0.0 && t < 1.0) out[n++] = t;
  };
  const double sc0 = c0 / c2, sc1 = c1 / c2;
  if (!std::isfinite(sc0) || !std::isfinite(sc1)) {
    // Effectively linear (c2 vanishes next to the others).
    const double t = -c0 / c1;
    if (std::isfinite(t)) keep(t);
    return n;
  }
  const double arg = sc1 * sc1 * 0.25 - sc0;
  if (arg < 0.0) return n;
  const double root1 = -0.5 * sc1 - std::copysign(std::sqrt(arg), sc1);  // no cancellation
  keep(root1);
  if (root1 != 0.0) {
    const double root2 = sc0 / root1;
    if (std::isfinite(root2) && root2 != root1) keep(root2);
  } else if (sc1 != 0.0) {
    keep(-sc1);
  }
  return n;
}

}  // namespace

// ---- Line -------------------------------------------------------------------------------------

double Line::inv_arclen(double s) const {
  const double len = arclen();
  if (!(len > 0.0) || !(s > 0.0)) return 0.0;
  return s >= len ? 1.0 : s / len;
}

SegNearest Line::nearest(Point q) const {
  const Vec2 d = p1 - p0;
  const double len2 = length_squared(d);
  double t = len2 > 0.0 ? dot(q - p0, d) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  if (std::isnan(t)) t = 0.0;
  return {t, distance_squared(q, p0 + d * t)};
}

CubicBez Line::to_cubic() const { return {p0, p0 + (p1 - p0) / 3.0, p0 + (p1 - p0) * (2.0 / 3.0), p1}; }

// ---- QuadBez ----------------------------------------------------------------------------------

Point QuadBez::eval(double t) const {
  const double mt = 1.0 - t;
  return p0 * (mt * mt) + p1 * (2.0 * mt * t) + p2 * (t * t);
}

Vec2 QuadBez::deriv(double t) const { return ((p1 - p0) * (1.0 - t) + (p2 - p1) * t) * 2.0; }

std::pair<QuadBez, QuadBez> QuadBez::split(double t) const {
  const Point a = lerp(p0, p1, t), b = lerp(p1, p2, t), m = lerp(a, b, t);
  return {{p0, a, m}, {m, b, p2}};
}

QuadBez QuadBez::subsegment(double t0, double t1) const {
  const Point a = eval(t0), b = eval(t1);
  // The control point is where the tangents at both ends meet: a + B'(t0)·(t1 − t0)/2.
  return {a, a + deriv(t0) * ((t1 - t0) * 0.5), b};
}

Rect QuadBez::bounds() const {
  Rect r = Rect::from_points(p0, p2);
  const Vec2 den = p0 - p1 * 2.0 + p2;
  const double tx = (p0.x - p1.x) / den.x, ty = (p0.y - p1.y) / den.y;
  if (tx > 0.0 && tx < 1.0) r = r.united(eval(tx));
  if (ty > 0.0 && ty < 1.0) r = r.united(eval(ty));
  return r;
}

double QuadBez::arclen(double accuracy) const { return arclen_between(*this, 0.0, 1.0, accuracy); }
double QuadBez::inv_arclen(double s, double accuracy) const { return inv_arclen_impl(*this, s, accuracy, NAN); }
SegNearest QuadBez::nearest(Point q, double /*accuracy*/) const {
  return nearest_bezier<2>(*this, std::array<Point, 3>{p0, p1, p2}, q);
}

CubicBez QuadBez::raise() const {
  constexpr double k = 2.0 / 3.0;  // 0.6666666666666666
  return {p0, p0 + (p1 - p0) * k, p2 + (p1 - p2) * k, p2};
}

// ---- CubicBez ---------------------------------------------------------------------------------

Point CubicBez::eval(double t) const {
  const double mt = 1.0 - t;
  return p0 * (mt * mt * mt) + p1 * (3.0 * mt * mt * t) + p2 * (3.0 * mt * t * t) + p3 * (t * t * t);
}

Vec2 CubicBez::deriv(double t) const {
  const double mt = 1.0 - t;
  return ((p1 - p0) * (mt * mt) + (p2 - p1) * (2.0 * mt * t) + (p3 - p2) * (t * t)) * 3.0;
}

Vec2 CubicBez::deriv2(double t) const {
  return ((p2 - p1 * 2.0 + p0) * (1.0 - t) + (p3 - p2 * 2.0 + p1) * t) * 6.0;
}

std::pair<CubicBez, CubicBez> CubicBez::split(double t) const {
  const Point a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
  const Point ab = lerp(a, b, t), bc = lerp(b, c, t);
  const Point m = lerp(ab, bc, t);
  return {{p0, a, ab, m}, {m, bc, c, p3}};
}

CubicBez CubicBez::subsegment(double t0, double t1) const {
  const Point a = eval(t0), b = eval(t1);
  const double scale = (t1 - t0) / 3.0;
  return {a, a + deriv(t0) * scale, b - deriv(t1) * scale, b};
}

Rect CubicBez::bounds() const {
  Rect r = Rect::from_points(p0, p3);
  // Control points inside the end points' box keep the whole curve in it (it lies in the hull of its
  // control points): the common case of paths drawn with short handles needs no root finding.
  const auto within = [&r](Point p) { return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1; };
  if (within(p1) && within(p2)) return r;
  double roots[4];
  const int n = extrema(roots);
  for (int i = 0; i < n; ++i) r = r.united(eval(roots[i]));
  return r;
}

int CubicBez::extrema(double out[4]) const {
  const int n = extrema(0, out);
  return n + extrema(1, out + n);
}

int CubicBez::extrema(int axis, double out[2]) const {
  // The extrema are the roots of the derivative (divided by 3): C + B·t + A·t².
  auto v = [axis](Point p) { return axis == 0 ? p.x : p.y; };
  const double a = -v(p0) + 3.0 * v(p1) - 3.0 * v(p2) + v(p3);
  const double b = 2.0 * (v(p0) - 2.0 * v(p1) + v(p2));
  const double c = v(p1) - v(p0);
  return roots_in_unit(c, b, a, out);
}

double CubicBez::arclen(double accuracy) const { return arclen_between(*this, 0.0, 1.0, accuracy); }
double CubicBez::inv_arclen(double s, double accuracy) const { return inv_arclen_impl(*this, s, accuracy, NAN); }
SegNearest CubicBez::nearest(Point q, double /*accuracy*/) const {
  // The roots are refined to the last bits of the parameter, well inside any accuracy a caller asks.
  return nearest_bezier<3>(*this, std::array<Point, 4>{p0, p1, p2, p3}, q);
}

// ---- PathSeg ----------------------------------------------------------------------------------

CubicBez PathSeg::to_cubic() const {
  switch (kind) {
    case Kind::Line: return as_line().to_cubic();
    case Kind::Quad: return as_quad().raise();
    case Kind::Cubic: break;
  }
  return as_cubic();
}

Point PathSeg::eval(double t) const {
  switch (kind) {
    case Kind::Line: return as_line().eval(t);
    case Kind::Quad: return as_quad().eval(t);
    case Kind::Cubic: break;
  }
  return as_cubic().eval(t);
}

Vec2 PathSeg::deriv(double t) const {
  switch (kind) {
    case Kind::Line: return as_line().deriv(t);
    case Kind::Quad: return as_quad().deriv(t);
    case Kind::Cubic: break;
  }
  return as_cubic().deriv(t);
}

PathSeg PathSeg::subsegment(double t0, double t1) const {
  switch (kind) {
    case Kind::Line: return from(as_line().subsegment(t0, t1));
    case Kind::Quad: return from(as_quad().subsegment(t0, t1));
    case Kind::Cubic: break;
  }
  return from(as_cubic().subsegment(t0, t1));
}

Rect PathSeg::bounds() const {
  switch (kind) {
    case Kind::Line: return as_line().bounds();
    case Kind::Quad: return as_quad().bounds();
    case Kind::Cubic: break;
  }
  return as_cubic().bounds();
}

double PathSeg::arclen(double accuracy) const {
  switch (kind) {
    case Kind::Line: return as_line().arclen();
    case Kind::Quad: return as_quad().arclen(accuracy);
    case Kind::Cubic: break;
  }
  return as_cubic().arclen(accuracy);
}

double PathSeg::inv_arclen(double s, double accuracy) const { return inv_arclen(s, accuracy, NAN); }

double PathSeg::inv_arclen(double s, double accuracy, double known_length) const {
  switch (kind) {
    case Kind::Line: return as_line().inv_arclen(s);
    case Kind::Quad: return inv_arclen_impl(as_quad(), s, accuracy, known_length);
    case Kind::Cubic: break;
  }
  return inv_arclen_impl(as_cubic(), s, accuracy, known_length);
}

// ---- ArcLengthWalker --------------------------------------------------------------------------

ArcLengthWalker::ArcLengthWalker(const PathSeg& seg, double accuracy)
    : seg_(seg), accuracy_(accuracy), length_(seg.arclen(accuracy)) {}

double ArcLengthWalker::param_at(double s) {
  if (!(s > 0.0)) return 0.0;
  if (seg_.kind == PathSeg::Kind::Line) return seg_.as_line().inv_arclen(s);  // exact, and cheap
  // Within the accuracy of the last answer (or the rounding of lengths, see inv_arclen_from) it is the
  // answer: steps far below the accuracy (which a sampler may be given) cost nothing.
  if (s - len_lo_ <= std::max(accuracy_ * 0.4, length_ * 4e-12) && lo_ < 1.0) return lo_;
  if (seg_.kind == PathSeg::Kind::Quad) return inv_arclen_from(seg_.as_quad(), s, length_, accuracy_, lo_, len_lo_);
  return inv_arclen_from(seg_.as_cubic(), s, length_, accuracy_, lo_, len_lo_);
}

SegNearest PathSeg::nearest(Point q, double accuracy) const {
  switch (kind) {
    case Kind::Line: return as_line().nearest(q);
    case Kind::Quad: return as_quad().nearest(q, accuracy);
    case Kind::Cubic: break;
  }
  return as_cubic().nearest(q, accuracy);
}

}  // namespace qv
