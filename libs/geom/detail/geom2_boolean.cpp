// lib2geom's Boolean operations, prepared and finished here; the library itself is reached through
// the plugin geom2_door.cpp, opened the first time an operation runs.
#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/shared_library.hpp"
#include "geom/bezier.hpp"
#include "geom/detail/boolean.hpp"
#include "geom/detail/geom2_door.hpp"
#include "geom/path.hpp"

namespace qv::detail {

using pathfinder::Outline;
using pathfinder::Piece;
using pathfinder::Shape;

namespace {

// lib2geom's root finding squares coordinates and asserts (aborting the process) on the NaN bounds
// that an overflow would give; page geometry stays far inside this range, and anything outside it is
// left to the polygon method.
constexpr double kMaxCoordinate = 1e9;

bool in_range(Point p) { return std::abs(p.x) <= kMaxCoordinate && std::abs(p.y) <= kMaxCoordinate; }

// True when every point of the outline lies on one straight line: such an outline encloses nothing
// under the odd-crossings rule (any ray crosses it an even number of times), but lib2geom gives up on
// it, so it is simply left out.
bool encloses_nothing(const Outline& o) {
  Point far = o.start;
  double far_d = 0;
  const auto consider = [&](Point p) {
    const double d = distance(p, o.start);
    if (d > far_d) {
      far_d = d;
      far = p;
    }
  };
  for (const Piece& pc : o.pieces) {
    consider(pc.c1);
    consider(pc.c2);
    consider(pc.end);
  }
  if (far_d <= 1e-9) return true;
  const Vec2 dir = (far - o.start) / far_d;
  const auto off_line = [&](Point p) { return std::abs(cross(dir, p - o.start)) > 1e-9 * std::fmax(1.0, far_d); };
  for (const Piece& pc : o.pieces)
    if (off_line(pc.c1) || off_line(pc.c2) || off_line(pc.end)) return false;
  return true;
}

// lib2geom's Bernstein root finder, behind every winding number its intersection graph takes, recurses
// without end (a stack overflow) on ordinary cubics: past a few levels it cuts a polynomial at its
// derivative's root given as a parameter of the whole curve but applied to the part, so a curve whose
// handle runs level with its anchor, or turns back, is cut at its very end again and again. Seen on
// outlines of a few curves drawn on a coarse grid. The finder only cuts a polynomial whose control
// values change sign more than once; a cubic whose control points run monotonically in x and in y
// gives at most one change for any level, however it is cut. So every cubic is cut at its extrema and
// halved until each part's control points run monotonically; a handle that overshoots by no more than
// kSnap is put back level (far inside the 0.01 the operations keep: rounding at a cut gives such
// overshoots), and a curve still not monotone after kMaxHalvings halvings is refused (the polygon
// method takes the operation).
constexpr double kSnap = 1e-7;
constexpr int kMaxHalvings = 6;

// Makes the coordinate v1, v2 of the inner control points monotone between v0 and v3, moving each by
// at most kSnap; false when that is not enough.
bool snap_monotone(double v0, double& v1, double& v2, double v3) {
  const double lo = std::fmin(v0, v3), hi = std::fmax(v0, v3);
  const double n1 = std::clamp(v1, lo, hi);
  const double n2 = v3 >= v0 ? std::clamp(v2, n1, hi) : std::clamp(v2, lo, n1);
  if (!(std::abs(n1 - v1) <= kSnap && std::abs(n2 - v2) <= kSnap)) return false;
  v1 = n1;
  v2 = n2;
  return true;
}

bool snap_monotone(CubicBez& c) {
  return snap_monotone(c.p0.x, c.p1.x, c.p2.x, c.p3.x) && snap_monotone(c.p0.y, c.p1.y, c.p2.y, c.p3.y);
}

// Where a cubic was cut for lib2geom: the point between two of its parts, the cubic and the parameter
// there. The result's outlines are rejoined at these points, so cutting adds no anchors.
struct Cut {
  Point at;
  std::size_t whole;
  double t;
};

struct Cuts {
  std::vector<CubicBez> wholes;
  std::vector<Cut> points;  // sorted by x once both operands are converted

  void sort() {
    std::sort(points.begin(), points.end(), [](const Cut& l, const Cut& r) { return l.at.x < r.at.x; });
  }
  // The cut at p, within rounding; none when p is no cut.
  const Cut* find(Point p) const {
    constexpr double kSame = 1e-9;
    auto it = std::lower_bound(points.begin(), points.end(), p.x - kSame,
                               [](const Cut& c, double x) { return c.at.x < x; });
    for (; it != points.end() && it->at.x <= p.x + kSame; ++it)
      if (std::abs(it->at.y - p.y) <= kSame) return &*it;
    return nullptr;
  }
};

// Appends the cubic to `path` as parts with monotone control points, noting the points between them
// in `cuts`; false when it cannot be cut so.
bool append_monotone(const CubicBez& whole, Geom2Path& path, Cuts& cuts) {
  double ts[6] = {0.0, 1.0};
  const int n = 2 + whole.extrema(ts + 2);
  // Insertion sort: std::sort on so small an array draws a false -Warray-bounds from g++ 12 at -O2.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && ts[j] < ts[j - 1]; --j) std::swap(ts[j], ts[j - 1]);
  struct Part {
    CubicBez c;
    double t0, t1;
    int depth;
  };
  std::vector<Part> pending;  // a stack: the last part pushed is the next along the curve
  for (int i = n - 1; i > 0; --i)
    if (ts[i] > ts[i - 1]) pending.push_back({whole.subsegment(ts[i - 1], ts[i]), ts[i - 1], ts[i], 0});
  const std::size_t index = cuts.wholes.size();
  cuts.wholes.push_back(whole);
  while (!pending.empty()) {
    Part part = pending.back();
    pending.pop_back();
    if (!snap_monotone(part.c)) {
      if (part.depth >= kMaxHalvings) return false;
      const auto [left, right] = part.c.split(0.5);
      const double mid = 0.5 * (part.t0 + part.t1);
      pending.push_back({right, mid, part.t1, part.depth + 1});
      pending.push_back({left, part.t0, mid, part.depth + 1});
      continue;
    }
    // Parts join exactly: each starts where the path stands.
    path.curves.push_back({3, {part.c.p1, part.c.p2, part.c.p3}});
    if (!pending.empty()) cuts.points.push_back({part.c.p3, index, part.t1});
  }
  return true;
}

// The two consecutive pieces x and y, meeting at `cut`, as the one part of the cut cubic they are
// (either way along it); none unless both lie on it to within rounding. Pieces cut by the operation
// itself rejoin as well: only the start of x and the end of y need not be cuts.
std::optional<CubicBez> rejoined(const CubicBez& x, const CubicBez& y, const Cut& cut, const Cuts& cuts) {
  const CubicBez& whole = cuts.wholes[cut.whole];
  double scale = 1.0;
  for (Point p : {whole.p0, whole.p1, whole.p2, whole.p3})
    scale = std::fmax(scale, std::fmax(std::abs(p.x), std::abs(p.y)));
  // Far inside the 0.01 the operations keep, and far above the rounding of coordinates this large.
  const double tol = 1e-6 * std::fmax(1.0, scale * 1e-6);
  const double ta = whole.nearest(x.p0, tol * 1e-3).t, tb = whole.nearest(y.p3, tol * 1e-3).t;
  if (!((ta < cut.t && cut.t < tb) || (tb < cut.t && cut.t < ta))) return std::nullopt;
  CubicBez m = whole.subsegment(ta, tb);
  const auto [left, right] = m.split((cut.t - ta) / (tb - ta));
  const auto near = [tol](const CubicBez& u, const CubicBez& v) {
    return distance(u.p0, v.p0) <= tol && distance(u.p1, v.p1) <= tol && distance(u.p2, v.p2) <= tol &&
           distance(u.p3, v.p3) <= tol;
  };
  if (!near(left, x) || !near(right, y)) return std::nullopt;
  // The end points stay exactly where the neighbouring pieces meet them.
  m.p1 = m.p1 + (x.p0 - m.p0);
  m.p2 = m.p2 + (y.p3 - m.p3);
  m.p0 = x.p0;
  m.p3 = y.p3;
  return m;
}

// Joins back the runs of pieces that came from one cubic of the operands, wherever the operation left
// the point between them untouched.
void rejoin(Outline& o, const Cuts& cuts) {
  if (cuts.points.empty() || o.pieces.size() < 2) return;
  // Start where no cut lies, so that no run wraps around the start.
  if (cuts.find(o.start)) {
    std::size_t k = 0;
    while (k < o.pieces.size() && cuts.find(o.pieces[k].end)) ++k;
    if (k + 1 >= o.pieces.size()) return;
    o.pieces.back().end = o.start;  // the outline closes within 1e-6 (from_geom): close it exactly
    o.start = o.pieces[k].end;
    std::rotate(o.pieces.begin(), o.pieces.begin() + static_cast<std::ptrdiff_t>(k + 1), o.pieces.end());
  }
  std::vector<Piece> out;
  out.reserve(o.pieces.size());
  Point last_start = o.start;  // where out.back() starts
  for (const Piece& pc : o.pieces) {
    if (!out.empty()) {
      const Piece& prev = out.back();
      if (const Cut* cut = cuts.find(prev.end)) {
        const CubicBez x{last_start, prev.c1, prev.c2, prev.end}, y{prev.end, pc.c1, pc.c2, pc.end};
        if (const auto m = rejoined(x, y, *cut, cuts)) {
          out.back() = {m->p1, m->p2, m->p3};
          continue;
        }
      }
      last_start = prev.end;
    }
    out.push_back(pc);
  }
  o.pieces = std::move(out);
}

// None when a coordinate is out of range.
std::optional<Geom2Paths> to_geom(const Shape& shape, Cuts& cuts) {
  Geom2Paths pv;
  for (const Outline& o : shape) {
    if (!in_range(o.start)) return std::nullopt;
    for (const Piece& pc : o.pieces)
      if (!in_range(pc.c1) || !in_range(pc.c2) || !in_range(pc.end)) return std::nullopt;
    if (encloses_nothing(o)) continue;
    Geom2Path path{o.start, {}};
    Point cur = o.start;
    for (const Piece& pc : o.pieces) {
      const bool straight = !handle_present(cur, pc.c1) && !handle_present(pc.end, pc.c2);
      if (straight) {
        if (pc.end != cur) path.curves.push_back({1, {pc.end, {}, {}}});
      } else {
        if (!append_monotone(CubicBez{cur, pc.c1, pc.c2, pc.end}, path, cuts)) return std::nullopt;
      }
      cur = pc.end;
    }
    pv.push_back(std::move(path));
  }
  return pv;
}

Shape from_geom(const Geom2Paths& pv, const Cuts& cuts) {
  Shape out;
  for (const Geom2Path& path : pv) {
    Outline o{path.start, {}};
    Point cur = o.start;
    for (const Geom2Curve& c : path.curves) {
      if (c.order == 3) {
        o.pieces.push_back({c.p[0], c.p[1], c.p[2]});
        cur = c.p[2];
      } else if (c.order == 2) {
        const Point ctrl = c.p[0], end = c.p[1];
        o.pieces.push_back({cur + (ctrl - cur) * (2.0 / 3.0), end + (ctrl - end) * (2.0 / 3.0), end});
        cur = end;
      } else {
        o.pieces.push_back({cur, c.p[0], c.p[0]});
        cur = c.p[0];
      }
    }
    if (distance(cur, o.start) > 1e-6) o.pieces.push_back({cur, o.start, o.start});
    rejoin(o, cuts);
    if (!o.pieces.empty()) out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

const std::expected<Geom2Function, std::string>& geom2_door() {
  static const std::expected<Geom2Function, std::string> door =
      shared_library::open_plugin<std::remove_pointer_t<Geom2Function>>("libqv_geom2_door.so", "qv_geom2_boolean");
  return door;
}

std::optional<Shape> geom2_boolean(Geom2Function door, BoolOp op, const Shape& a, const Shape& b) {
  Cuts cuts;
  const std::optional<Geom2Paths> ga = to_geom(a, cuts), gb = to_geom(b, cuts);
  if (!ga || !gb) return std::nullopt;
  cuts.sort();
  Geom2Paths result;
  switch (door(static_cast<int>(op), *ga, *gb, result)) {
    case Geom2Status::Done: return from_geom(result, cuts);
    case Geom2Status::Failed: return std::nullopt;
    case Geom2Status::OutOfMemory: throw std::bad_alloc();  // no failed operation to retry another way
  }
  return std::nullopt;
}

}  // namespace qv::detail
