#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geom/bezier.hpp"
#include "geom/detail/boolean.hpp"
#include "geom/path.hpp"

namespace qv::detail {

using pathfinder::Outline;
using pathfinder::Piece;
using pathfinder::Shape;

namespace {

// The outline as a polygon whose edges stay within `flatness` of the curves. The piece count of a
// cubic follows from the bound on its second derivative and is capped, so huge coordinates cannot ask
// for an unbounded number of points.
std::vector<Point> flatten(const Outline& o, double flatness) {
  std::vector<Point> pts{o.start};
  Point cur = o.start;
  for (const Piece& pc : o.pieces) {
    if (!handle_present(cur, pc.c1) && !handle_present(pc.end, pc.c2)) {
      pts.push_back(pc.end);
    } else {
      const CubicBez c{cur, pc.c1, pc.c2, pc.end};
      const double dd = std::fmax(length(c.p0 - 2.0 * c.p1 + c.p2), length(c.p1 - 2.0 * c.p2 + c.p3));
      double n = std::ceil(std::sqrt(0.75 * dd / flatness));
      if (!(n >= 1)) n = 1;
      if (!(n <= 1000)) n = 1000;
      const int steps = int(n);
      for (int i = 1; i < steps; ++i) pts.push_back(c.eval(double(i) / steps));
      pts.push_back(pc.end);
    }
    cur = pc.end;
  }
  return pts;
}

struct Edge {
  Point a, b;  // a.y < b.y
  int operand = 0;
};

// ---------------------------------------------------------------------------------------------------
// Parity of a shape at a point, for checking results: the edges of the flattened shape, bucketed by
// horizontal bands (one flat index array, band by band) so that a query looks only at the edges that
// can cross its ray. The flattening is coarser than the polygon method's: the check samples 0.05
// away from the outlines.
class ParityIndex {
 public:
  explicit ParityIndex(const Shape& shape) {
    for (const Outline& o : shape) {
      const std::vector<Point> pts = flatten(o, 0.005);
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const Point p = pts[i], q = pts[(i + 1) % pts.size()];
        if (!is_finite(p) || !is_finite(q)) {
          broken_ = true;
          continue;
        }
        if (p.y != q.y) segments_.push_back({p, q});  // a horizontal edge never counts as a crossing
      }
    }
    if (segments_.empty()) return;
    y0_ = y1_ = segments_[0].first.y;
    for (const auto& [p, q] : segments_) {
      y0_ = std::fmin(y0_, std::fmin(p.y, q.y));
      y1_ = std::fmax(y1_, std::fmax(p.y, q.y));
    }
    const std::size_t bands = std::clamp<std::size_t>(segments_.size() / 4, 1, 4096);
    start_.assign(bands + 1, 0);
    for (const auto& [p, q] : segments_)
      for (std::size_t k = band(std::fmin(p.y, q.y)), hi = band(std::fmax(p.y, q.y)); k <= hi; ++k) ++start_[k + 1];
    for (std::size_t k = 0; k < bands; ++k) start_[k + 1] += start_[k];
    index_.resize(start_[bands]);
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      const auto& [p, q] = segments_[i];
      for (std::size_t k = band(std::fmin(p.y, q.y)), hi = band(std::fmax(p.y, q.y)); k <= hi; ++k)
        index_[fill[k]++] = std::uint32_t(i);
    }
  }

  // A non-finite point was met: parities mean nothing.
  bool broken() const { return broken_; }

  bool inside(Point p) const {
    if (index_.empty() || !(p.y >= y0_ && p.y <= y1_)) return false;
    bool odd = false;
    const std::size_t k = band(p.y);
    for (std::size_t j = start_[k]; j < start_[k + 1]; ++j) {
      const auto& [a, b] = segments_[index_[j]];
      if ((a.y > p.y) != (b.y > p.y)) {
        const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
        if (x > p.x) odd = !odd;
      }
    }
    return odd;
  }

  double distance_to(Point p) const {
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [a, b] : segments_) best = std::fmin(best, std::sqrt(Line{a, b}.nearest(p).distance_sq));
    return best;
  }

 private:
  std::size_t band(double y) const {
    const std::size_t bands = start_.size() - 1;
    const double f = (y - y0_) / (y1_ - y0_) * double(bands);
    if (!(f > 0)) return 0;  // also a zero height (NaN)
    return std::min(bands - 1, std::size_t(std::fmin(f, double(bands))));
  }

  std::vector<std::pair<Point, Point>> segments_;
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> index_;
  double y0_ = 0, y1_ = 0;
  bool broken_ = false;
};

// ---------------------------------------------------------------------------------------------------
// The slab method.

struct Interval {
  std::size_t left, right;  // edge indices
};

struct SlabX {
  double top, bottom;
};

struct PointHash {
  std::size_t operator()(Point p) const {
    const auto h = [](double v) { return std::hash<double>{}(v == 0.0 ? 0.0 : v); };  // -0 and +0 alike
    return h(p.x) * 1000003u ^ h(p.y);
  }
};

double x_at(const Edge& e, double y) {
  const double t = std::clamp((y - e.a.y) / (e.b.y - e.a.y), 0.0, 1.0);
  return e.a.x + (e.b.x - e.a.x) * t;
}

// Canonical x positions on one level: values closer than eps to their neighbour take the first
// value of their run, so that boundary pieces from the slabs above and below meet exactly.
class LevelSnap {
 public:
  void add(double x) { xs_.push_back(x); }
  void build(double eps) {
    std::sort(xs_.begin(), xs_.end());
    reps_.resize(xs_.size());
    for (std::size_t i = 0; i < xs_.size(); ++i)
      reps_[i] = (i > 0 && xs_[i] - xs_[i - 1] <= eps) ? reps_[i - 1] : xs_[i];
  }
  double snap(double x) const {
    const auto it = std::lower_bound(xs_.begin(), xs_.end(), x);
    return it == xs_.end() ? x : reps_[std::size_t(it - xs_.begin())];
  }
  void clear() {
    xs_.clear();
    reps_.clear();
  }

 private:
  std::vector<double> xs_, reps_;
};

struct Segment {
  Point from, to;
};

// Removes points where the outline goes straight on or turns straight back, until none is left.
std::vector<Point> drop_collinear(std::vector<Point> pts, double eps) {
  bool changed = true;
  while (changed && pts.size() >= 3) {
    changed = false;
    std::vector<Point> out;
    out.reserve(pts.size());
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point prev = out.empty() ? pts[n - 1] : out.back();
      const Point p = pts[i], next = pts[(i + 1) % n];
      const Vec2 u = p - prev, v = next - p;
      const double lu = length(u), lv = length(v);
      if (lu <= eps || std::abs(cross(u, v)) <= eps * std::fmax(lu, lv)) {
        changed = true;
        continue;
      }
      out.push_back(p);
    }
    pts = std::move(out);
  }
  if (pts.size() < 3) pts.clear();
  return pts;
}

double perimeter(const std::vector<Point>& pts) {
  double sum = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) sum += distance(pts[i], pts[(i + 1) % pts.size()]);
  return sum;
}

}  // namespace

bool boolean_result_plausible(BoolOp op, const Shape& a, const Shape& b, const Shape& result) {
  const ParityIndex ia(a), ib(b), ir(result);
  if (ia.broken() || ib.broken() || ir.broken()) return false;
  constexpr double kSide = 0.05, kSlack = 0.03;
  for (const Shape* shape : {&a, &b, &result}) {
    for (const Outline& o : *shape) {
      Point cur = o.start;
      for (const Piece& pc : o.pieces) {
        const CubicBez c{cur, pc.c1, pc.c2, pc.end};
        cur = pc.end;
        Vec2 d = c.deriv(0.5);
        if (!(length(d) > 1e-9)) d = c.p3 - c.p0;
        const double len = length(d);
        if (!(len > 1e-9)) continue;
        const Vec2 normal{-d.y / len, d.x / len};
        const Point mid = c.eval(0.5);
        for (const double side : {kSide, -kSide}) {
          const Point p = mid + normal * side;
          if (bool_rule(op, ia.inside(p), ib.inside(p)) == ir.inside(p)) continue;
          const double near = std::fmin(ia.distance_to(p), std::fmin(ib.distance_to(p), ir.distance_to(p)));
          if (!(near <= kSlack)) return false;
        }
      }
    }
  }
  return true;
}

namespace {

constexpr double kEps = 1e-12;  // the level and snapping tolerance, after scaling

// The operands' non-horizontal edges, flattened and scaled so that the largest coordinate is at most
// 1: the tolerances are then relative for large drawings, and no product of coordinates can
// overflow. `ys` holds every end point's height.
struct Edges {
  std::vector<Edge> edges;
  std::vector<double> ys;
  double scale = 1.0;
};

Edges scaled_edges(const Shape& a, const Shape& b) {
  std::vector<std::pair<std::vector<Point>, int>> loops;
  double max_abs = 0;
  for (int operand = 0; operand < 2; ++operand) {
    for (const Outline& o : operand == 0 ? a : b) {
      std::vector<Point> pts = flatten(o, 0.001);
      if (!std::all_of(pts.begin(), pts.end(), is_finite)) continue;  // bounds no region we could trace
      for (const Point p : pts) max_abs = std::fmax(max_abs, std::fmax(std::abs(p.x), std::abs(p.y)));
      loops.emplace_back(std::move(pts), operand);
    }
  }
  Edges out;
  out.scale = std::fmax(max_abs, 1.0);
  for (auto& [pts, operand] : loops) {
    for (Point& p : pts) p = p / out.scale;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      Point p = pts[i], q = pts[(i + 1) % pts.size()];
      if (p.y == q.y) continue;  // horizontal edges change no parity inside a slab
      if (p.y > q.y) std::swap(p, q);
      out.edges.push_back({p, q, operand});
      out.ys.push_back(p.y);
      out.ys.push_back(q.y);
    }
  }
  return out;
}

// The slab boundaries: every end point's height and every crossing height, sorted, those within
// kEps merged. Between two levels no two edges cross, so the order of the edges in a slab holds from
// its top to its bottom.
std::vector<double> slab_levels(const std::vector<Edge>& edges, std::vector<double> ys) {
  std::vector<std::size_t> by_top(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) by_top[i] = i;
  std::sort(by_top.begin(), by_top.end(), [&](std::size_t i, std::size_t j) { return edges[i].a.y < edges[j].a.y; });
  for (std::size_t ii = 0; ii < by_top.size(); ++ii) {
    const Edge& e = edges[by_top[ii]];
    const double ex0 = std::fmin(e.a.x, e.b.x), ex1 = std::fmax(e.a.x, e.b.x);
    for (std::size_t jj = ii + 1; jj < by_top.size() && edges[by_top[jj]].a.y < e.b.y; ++jj) {
      const Edge& f = edges[by_top[jj]];
      if (std::fmax(f.a.x, f.b.x) < ex0 || std::fmin(f.a.x, f.b.x) > ex1) continue;
      const Vec2 r = e.b - e.a, s = f.b - f.a;
      const double denom = cross(r, s);
      if (denom == 0) continue;  // parallel: no crossing, coinciding ones share their order
      const double t = cross(f.a - e.a, s) / denom, u = cross(f.a - e.a, r) / denom;
      if (t < 0 || t > 1 || u < 0 || u > 1) continue;
      ys.push_back(std::clamp(e.a.y + t * r.y, f.a.y, e.b.y));
    }
  }
  std::sort(ys.begin(), ys.end());
  std::vector<double> levels;
  for (const double y : ys)
    if (levels.empty() || y - levels.back() > kEps) levels.push_back(y);
  return levels;
}

// Walks the slabs top to bottom, finds in each the intervals where the operation's rule holds, and
// gives the boundary of their union as directed segments: the sides of the intervals, and horizontal
// pieces on each level where the coverage above and below it differ.
class SlabSweep {
 public:
  SlabSweep(BoolOp op, const std::vector<Edge>& edges, const std::vector<double>& levels)
      : op_(op), edges_(edges), levels_(levels) {}

  std::vector<Segment> run() {
    // Each edge spans the slabs from the level of its top to the level of its bottom.
    std::vector<std::vector<std::size_t>> starting(levels_.size());
    std::vector<std::size_t> last_slab(edges_.size());
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      const std::size_t ka = level_of(edges_[i].a.y), kb = level_of(edges_[i].b.y);
      if (ka >= kb) continue;  // shorter than the level tolerance: inside no slab
      starting[ka].push_back(i);
      last_slab[i] = kb - 1;
    }
    std::vector<std::size_t> active;
    for (std::size_t k = 0; k + 1 < levels_.size(); ++k) {
      std::erase_if(active, [&](std::size_t i) { return last_slab[i] < k; });
      active.insert(active.end(), starting[k].begin(), starting[k].end());
      fill_slab(k, active);
      emit_level(k);
      prev_.swap(cur_);
      prev_x_.swap(cur_x_);
    }
    cur_.clear();
    cur_x_.clear();
    emit_level(levels_.size() - 1);
    return std::move(segments_);
  }

 private:
  std::size_t level_of(double y) const {
    return std::size_t(std::upper_bound(levels_.begin(), levels_.end(), y + kEps) - levels_.begin()) - 1;
  }

  // The intervals of slab k (below level k) inside the result, left to right; edges that coincide
  // over the whole slab are crossed together.
  void fill_slab(std::size_t k, const std::vector<std::size_t>& active) {
    const double ya = levels_[k], yb = levels_[k + 1], ym = (ya + yb) / 2;
    order_.clear();
    for (const std::size_t i : active)
      order_.push_back({i, x_at(edges_[i], ya), x_at(edges_[i], ym), x_at(edges_[i], yb)});
    std::sort(order_.begin(), order_.end(), [](const Entry& l, const Entry& r) { return l.mid < r.mid; });
    cur_.clear();
    cur_x_.clear();
    bool in_a = false, in_b = false, inside = false;
    std::size_t open_edge = 0;
    SlabX open_x{};
    for (std::size_t g = 0; g < order_.size();) {
      std::size_t h = g;
      while (h < order_.size() && std::abs(order_[h].top - order_[g].top) <= kEps &&
             std::abs(order_[h].bottom - order_[g].bottom) <= kEps) {
        (edges_[order_[h].edge].operand == 0 ? in_a : in_b) ^= true;
        ++h;
      }
      const bool now = bool_rule(op_, in_a, in_b);
      if (now && !inside) {
        open_edge = order_[g].edge;
        open_x = {order_[g].top, order_[g].bottom};
      } else if (!now && inside) {
        cur_.push_back({open_edge, order_[g].edge});
        cur_x_.push_back(open_x);
        cur_x_.push_back({order_[g].top, order_[g].bottom});
      }
      inside = now;
      g = h;
    }
  }

  // Level k closes the previous slab (prev_) and opens the current one (cur_): their ends on the
  // level are snapped together, the previous slab's sides are emitted and the level's horizontal
  // pieces.
  void emit_level(std::size_t k) {
    const double y = levels_[k];
    snap_.clear();
    for (const SlabX& x : prev_x_) snap_.add(x.bottom);
    for (const SlabX& x : cur_x_) snap_.add(x.top);
    snap_.build(kEps);
    // The previous slab is complete now: emit its sides, skipping zero-width intervals and the two
    // sides of zero-width gaps between neighbouring intervals.
    above_.clear();
    const double y_top = k > 0 ? levels_[k - 1] : y;
    for (std::size_t i = 0; i < prev_.size(); ++i) {
      const double lt = prev_x_[2 * i].top, lb = snap_.snap(prev_x_[2 * i].bottom);
      const double rt = prev_x_[2 * i + 1].top, rb = snap_.snap(prev_x_[2 * i + 1].bottom);
      if (lt == rt && lb == rb) continue;
      const bool gap_before = i > 0 && prev_x_[2 * i - 1].top == lt && snap_.snap(prev_x_[2 * i - 1].bottom) == lb;
      const bool gap_after =
          i + 1 < prev_.size() && prev_x_[2 * i + 2].top == rt && snap_.snap(prev_x_[2 * i + 2].bottom) == rb;
      if (!gap_before) segments_.push_back({{lb, y}, {lt, y_top}});
      if (!gap_after) segments_.push_back({{rt, y_top}, {rb, y}});
      if (lb < rb) above_.emplace_back(lb, rb);
    }
    below_.clear();
    for (std::size_t i = 0; i < cur_.size(); ++i) {
      cur_x_[2 * i].top = snap_.snap(cur_x_[2 * i].top);
      cur_x_[2 * i + 1].top = snap_.snap(cur_x_[2 * i + 1].top);
      if (cur_x_[2 * i].top < cur_x_[2 * i + 1].top) below_.emplace_back(cur_x_[2 * i].top, cur_x_[2 * i + 1].top);
    }
    emit_horizontals(y);
  }

  // Horizontal pieces where the coverage above and below the level differ: the bottom of a region
  // runs to the left, the top of one to the right (outer outlines clockwise on the page).
  void emit_horizontals(double y) {
    std::vector<double> xs;
    for (const auto& [l, r] : above_) xs.insert(xs.end(), {l, r});
    for (const auto& [l, r] : below_) xs.insert(xs.end(), {l, r});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    const auto covered = [](const std::vector<std::pair<double, double>>& set, double x) {
      for (const auto& [l, r] : set)
        if (l <= x && x <= r) return true;
      return false;
    };
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      const double m = (xs[i] + xs[i + 1]) / 2;
      const bool up = covered(above_, m), down = covered(below_, m);
      if (up && !down) segments_.push_back({{xs[i + 1], y}, {xs[i], y}});
      if (down && !up) segments_.push_back({{xs[i], y}, {xs[i + 1], y}});
    }
  }

  struct Entry {
    std::size_t edge;
    double top, mid, bottom;
  };

  BoolOp op_;
  const std::vector<Edge>& edges_;
  const std::vector<double>& levels_;
  std::vector<Segment> segments_;
  std::vector<Entry> order_;
  std::vector<Interval> prev_, cur_;
  std::vector<SlabX> prev_x_, cur_x_;  // raw x of each interval end (left then right) at slab top/bottom
  LevelSnap snap_;
  std::vector<std::pair<double, double>> above_, below_;  // coverage on a level from either side
};

// Links the segments into loops at their exactly shared end points, scales them back and drops
// slivers.
Shape link_loops(const std::vector<Segment>& segments, double scale) {
  std::unordered_map<Point, std::vector<std::size_t>, PointHash> from;
  for (std::size_t i = 0; i < segments.size(); ++i) from[segments[i].from].push_back(i);
  std::vector<bool> used(segments.size(), false);
  Shape out;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (used[s]) continue;
    std::vector<Point> loop;
    std::size_t i = s;
    while (true) {
      used[i] = true;
      loop.push_back(segments[i].from);
      const Point to = segments[i].to;
      if (to == segments[s].from) break;
      auto it = from.find(to);
      if (it == from.end()) break;
      auto& list = it->second;
      while (!list.empty() && used[list.back()]) list.pop_back();
      if (list.empty()) break;  // a rounding inconsistency: close what we have
      i = list.back();
      list.pop_back();
    }
    loop = drop_collinear(std::move(loop), kEps);
    if (loop.empty()) continue;
    for (Point& p : loop) p = p * scale;
    // Slivers narrower than the accuracy (mean width below 0.005) are rounding debris, not shape.
    if (std::abs(signed_area(loop)) < 0.0025 * perimeter(loop)) continue;
    Outline o{loop[0], {}};
    for (std::size_t j = 1; j <= loop.size(); ++j) {
      const Point p = loop[j - 1], q = loop[j % loop.size()];
      o.pieces.push_back({p, q, q});
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

Shape polygon_boolean(BoolOp op, const Shape& a, const Shape& b) {
  Edges e = scaled_edges(a, b);
  if (e.edges.empty()) return {};
  const std::vector<double> levels = slab_levels(e.edges, std::move(e.ys));
  if (levels.size() < 2) return {};
  return link_loops(SlabSweep(op, e.edges, levels).run(), e.scale);
}

}  // namespace qv::detail
