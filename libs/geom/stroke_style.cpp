#include "geom/stroke_style.hpp"

#include <cmath>
#include <optional>

#include "geom/offset.hpp"
#include "geom/stroke.hpp"
#include "geom/detail/numbers.hpp"
#include "geom/detail/tangent.hpp"

namespace qv::stroke_style {
namespace {

using detail::kTwoPi;
// Miter limit of the band lines, also used for the corners of their centre lines.
constexpr double kBandMiterLimit = 4.0;

// Positions tried by one sampling, whether or not they give a sample.
constexpr std::size_t kMaxPositions = std::size_t(1) << 20;

struct Sampled {
  Sample sample;
  std::size_t subpath = 0;
};

// Calls keep(Sample, subpath number) at every `step` along the path; subpaths are numbered from 0 by
// the subpaths that draw.
template <class Keep>
void sample_along(const BezPath& path, double step, Keep&& keep) {
  if (!(step > 0.0) || !std::isfinite(step)) return;
  // Where the curve has no tangent nothing is kept, so the loop needs a bound of its own besides the
  // samples' count; and a step below the spacing of doubles near d would not move d at all.
  std::size_t tries_left = kMaxPositions;
  double d = 0.0;
  std::size_t subpath = 0;
  bool drew = false;
  path.walk_subpaths(
      [&](const PathSeg& seg) {
        drew = true;
        ArcLengthWalker walker(seg, 0.001);
        const double len = walker.length();
        if (!(len >= 1e-9)) return;
        while (d <= len && tries_left > 0) {
          --tries_left;
          const double t = walker.param_at(d);
          const Vec2 v = seg.deriv(t);
          const double speed = length(v);
          if (speed > 1e-12) keep(Sample{seg.eval(t), v / speed}, subpath);
          const double next = d + step;
          if (!(next > d)) tries_left = 0;
          d = next;
        }
        d -= len;
      },
      [&](Point, bool closed) {
        if (drew || closed) ++subpath;
        drew = false;
      });
}

std::vector<Sampled> sample_numbered(const BezPath& path, double step) {
  std::vector<Sampled> out;
  sample_along(path, step, [&out](const Sample& s, std::size_t subpath) { out.push_back({s, subpath}); });
  return out;
}

// Element count of a patterned outline beyond which it is not drawn: about 100 MB of elements, and the
// stroker's work on its way there a few times that. A mark of `hashed` becomes about 6 elements, a wave
// point of `wavy` (a round join each) about 12.
constexpr double kMaxPatternElements = double(std::size_t(1) << 21);

// True when a pattern placing one piece every `step` along the path, each of about
// `elements_per_piece` outline elements, would pass kMaxPatternElements.
bool pattern_too_large(const BezPath& path, double step, double elements_per_piece) {
  double total = 0.0;
  path.for_each_segment([&](const PathSeg& seg) {
    const double len = seg.arclen(0.01);
    if (len >= 1e-9) total += len;  // NaN lengths are passed over, as the sampler does
  });
  return !(total / step * elements_per_piece <= kMaxPatternElements);
}

stroke::Style line_style(double width, stroke::Join join, stroke::Cap cap) {
  return {width, join, cap, cap, kBandMiterLimit};
}

bool usable_weight(double w) { return w > 0.0 && std::isfinite(w); }

// ---- offset_path ------------------------------------------------------------------------------

// The moved copy of one source segment, with the source's end directions and end points.
struct Run {
  std::vector<PathSeg> segs;
  Vec2 t0, t1;
  Point v0, v1;
};

void run_line_to(Run& run, Point to) {
  const Point from = run.segs.back().end();
  if (from != to) run.segs.push_back(PathSeg::line(from, to));
}

// The place on the run closest to x: piece index and parameter.
std::pair<std::size_t, double> closest_on(const Run& run, Point x) {
  std::size_t best_i = 0;
  SegNearest best{0.0, INFINITY};
  for (std::size_t i = 0; i < run.segs.size(); ++i) {
    const SegNearest n = run.segs[i].nearest(x, 1e-6);
    if (n.distance_sq < best.distance_sq) {
      best = n;
      best_i = i;
    }
  }
  return {best_i, best.t};
}

void trim_end(Run& run, Point x) {
  const auto [i, t] = closest_on(run, x);
  run.segs.resize(i + 1);
  run.segs[i] = run.segs[i].subsegment(0.0, t);
}

void trim_start(Run& run, Point x) {
  const auto [i, t] = closest_on(run, x);
  run.segs.erase(run.segs.begin(), run.segs.begin() + std::ptrdiff_t(i));
  run.segs[0] = run.segs[0].subsegment(t, 1.0);
}

// Where run a, near its end, crosses run b, near its start, starting from x, the crossing of the two
// source tangents moved sideways: Newton steps that cross the tangent lines at the runs' points
// nearest to the current guess. Moved curves bend away from their tangent lines, so the first guess
// alone would leave a hook at the cut.
Point crossing(const Run& a, const Run& b, Point x) {
  for (int k = 0; k < 8; ++k) {
    const auto [ia, ta] = closest_on(a, x);
    const auto [ib, tb] = closest_on(b, x);
    const Point pa = a.segs[ia].eval(ta), pb = b.segs[ib].eval(tb);
    const Vec2 da = a.segs[ia].deriv(ta), db = b.segs[ib].deriv(tb);
    const double den = cross(da, db);
    if (!(std::abs(den) > 1e-12 * std::sqrt(length_squared(da) * length_squared(db)))) break;
    const Point next = pa + da * (cross(pb - pa, db) / den);
    const bool settled = distance_squared(next, x) < 1e-18;
    x = next;
    if (settled) break;
  }
  return x;
}

// Joins run a to run b at their shared source vertex; afterwards a ends where b starts.
void join_runs(Run& a, Run& b, double d) {
  const Point from = a.segs.back().end(), to = b.segs.front().start();
  if (distance(from, to) <= 1e-9) {
    run_line_to(a, to);
    return;
  }
  const Vec2 t0 = a.t1, t1 = b.t0;
  const double cr = cross(t0, t1), dt = dot(t0, t1);
  const double half_cos2 = 0.5 * (1.0 + dt);
  if (!(half_cos2 > 0.0) || half_cos2 * kBandMiterLimit * kBandMiterLimit < 1.0) {
    run_line_to(a, to);
    return;
  }
  // Where the tangent lines of the two moved segments cross.
  const Point x = b.v0 + (normal_of(t0) + normal_of(t1)) * (d / (1.0 + dt));
  const double s = d > 0.0 ? 1.0 : -1.0;
  const bool outer = s * cr < 0.0;
  if (outer) {
    run_line_to(a, x);
  } else {
    const Point cut = crossing(a, b, x);
    trim_end(a, cut);
    trim_start(b, cut);
    // The two cuts lie on the crossing up to rounding: let b start exactly where a ends.
    if (distance(a.segs.back().end(), b.segs.front().start()) <= 1e-9 * (1.0 + std::abs(d))) {
      PathSeg& first = b.segs.front();
      const Vec2 shift = a.segs.back().end() - first.p[0];
      first.p[0] += shift;
      if (first.kind != PathSeg::Kind::Line) first.p[1] += shift;
    }
  }
  run_line_to(a, b.segs.front().start());
}

void offset_subpath(const std::vector<PathSeg>& segs, bool closed, double d, double tol, BezPath& out) {
  std::vector<Run> runs;
  for (const PathSeg& seg : segs) {
    const CubicBez c = seg.to_cubic();
    if (distance(c.p3, c.p0) < 1e-9 && distance(c.p1, c.p0) < 1e-9) continue;
    const auto t0 = start_direction(c), t1 = end_direction(c);
    if (!t0 || !t1) continue;
    Run run{{}, *t0, *t1, c.p0, c.p3};
    if (seg.kind == PathSeg::Kind::Line) {
      run.segs.push_back(PathSeg::line(c.p0 + normal_of(*t0) * d, c.p3 + normal_of(*t0) * d));
    } else {
      std::vector<CubicBez> cubics;
      offset_cubic_into(c, d, tol, cubics);
      for (const CubicBez& piece : cubics) {
        if (!run.segs.empty()) run_line_to(run, piece.p0);
        run.segs.push_back(PathSeg::from(piece));
      }
      if (run.segs.empty())
        run.segs.push_back(PathSeg::line(c.p0 + normal_of(*t0) * d, c.p3 + normal_of(*t1) * d));
    }
    runs.push_back(std::move(run));
  }
  if (runs.empty()) return;
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) join_runs(runs[i], runs[i + 1], d);
  if (closed) join_runs(runs.back(), runs.front(), d);
  out.move_to(runs.front().segs.front().start());
  for (const Run& run : runs)
    for (const PathSeg& s : run.segs) {
      if (s.kind == PathSeg::Kind::Line) out.line_to(s.p[1]);
      else out.cubic_to(s.p[1], s.p[2], s.p[3]);
    }
  if (closed) out.close_path();
}

}  // namespace

std::vector<Sample> samples(const BezPath& path, double step) {
  std::vector<Sample> out;
  sample_along(path, step, [&out](const Sample& s, std::size_t) { out.push_back(s); });
  return out;
}

BezPath offset_path(const BezPath& path, double distance, double tolerance) {
  if (!(std::abs(distance) >= 1e-9)) return path;
  // A positive distance moves towards (ty, −tx), the opposite of the curve offset's normal.
  const double d = -distance;
  BezPath out;
  std::vector<PathSeg> segs;
  path.walk_subpaths([&segs](const PathSeg& seg) { segs.push_back(seg); },
                     [&](Point, bool closed) {
                       offset_subpath(segs, closed, d, tolerance, out);
                       segs.clear();
                     });
  return out;
}

// Past the element cap a patterned outline gives way to the plain stroke of its weight, which costs
// what the path costs, not what its length does.
BezPath plain(const BezPath& path, double weight, double tolerance) {
  return stroke::outline(path, line_style(weight, stroke::Join::Miter, stroke::Cap::Butt), tolerance);
}

BezPath wavy(const BezPath& path, double weight, double tolerance) {
  if (!usable_weight(weight)) return {};
  const double wavelength = std::max(4.0 * weight, 2.0);
  if (pattern_too_large(path, wavelength * 0.0625, 12.0)) return plain(path, weight, tolerance);
  const std::vector<Sampled> pts = sample_numbered(path, wavelength * 0.0625);
  BezPath line;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Sample& s = pts[i].sample;
    const double h = std::sin(double(i) * 0.0625 * kTwoPi) * weight * 0.33;
    const Point p = s.point + normal_of(s.tangent) * h;
    if (i == 0 || pts[i].subpath != pts[i - 1].subpath) line.move_to(p);
    else line.line_to(p);
  }
  return stroke::outline(line, line_style(weight / 3.0, stroke::Join::Round, stroke::Cap::Round), tolerance);
}

BezPath hashed(const BezPath& path, double weight, double tolerance) {
  if (!usable_weight(weight)) return {};
  const double step = std::max(0.6 * weight, 1.0);
  if (pattern_too_large(path, step, 6.0)) return plain(path, weight, tolerance);
  BezPath marks;
  for (const Sample& s : samples(path, step)) {
    const Vec2 across = Vec2{s.tangent.y, -s.tangent.x} * (weight * 0.5);
    marks.move_to(s.point + across);
    marks.line_to(s.point - across);
  }
  return stroke::outline(marks, line_style(std::max(0.18 * weight, 0.25), stroke::Join::Round, stroke::Cap::Butt),
                         tolerance);
}

BezPath stripes(const BezPath& path, std::span<const Band> bands, double weight, double tolerance) {
  BezPath out;
  if (!usable_weight(weight)) return out;
  // The centre line and its stroke each get half the tolerance, so the band edges keep all of it.
  const double half_tol = 0.5 * tolerance;
  for (const Band& band : bands) {
    if (!(band.width > 0.0) || !std::isfinite(band.start) || !std::isfinite(band.width)) continue;
    const BezPath centre = offset_path(path, (0.5 - band.start - 0.5 * band.width) * weight, half_tol);
    const BezPath part =
        stroke::outline(centre, line_style(band.width * weight, stroke::Join::Miter, stroke::Cap::Butt), half_tol);
    out.elements.insert(out.elements.end(), part.elements.begin(), part.elements.end());
  }
  return out;
}

}  // namespace qv::stroke_style
