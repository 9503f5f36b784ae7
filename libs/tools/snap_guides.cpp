// The later snapping stages: equal spacing of a moved box, equal dimensions of a resized or drawn
// one, rotation onto the angles of other items, and the marks they draw.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/selection.hpp"
#include "geom/decompose.hpp"
#include "geom/units.hpp"
#include "tools/canvas_layout.hpp"
#include "tools/context.hpp"
#include "tools/detail/snap_walk.hpp"
#include "tools/snap.hpp"

namespace qv::tools::snap {
namespace {

using detail::finite_rect;
using detail::finite_xf;
using detail::has_members;
using detail::hi;
using detail::lo;
using detail::overlap;

// An absolute tolerance, not a relative one. It compares gap widths and mark ends in spread points
// and, in find_guide, guide ends that have already been mapped through a transform.
constexpr double kSame = 1e-6;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Across means the other coordinate: a search along x (axis 0) reads the box's y range here, and a
// search along y reads its x range.
double across_lo(const Rect& r, int axis) { return axis == 0 ? r.y0 : r.x0; }
double across_hi(const Rect& r, int axis) { return axis == 0 ? r.y1 : r.x1; }

// The neighbour on one side of [lo, hi] and its gap: the nearest interval wholly on that side, none
// when one overlaps or touches that edge.
std::optional<std::pair<std::size_t, double>> side_neighbour(double m_lo, double m_hi,
                                                             const std::vector<Interval>& intervals, bool left) {
  // The across extents are not looked at, so the caller passes intervals already known to lie
  // across from the box. For a box at [100, 150] with intervals [0, 40] and [60, 90], the left
  // answer is index 1 with gap 10.
  std::optional<std::pair<std::size_t, double>> best;
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    const Interval& b = intervals[i];
    double gap = 0;
    if (left) {
      if (m_lo > b.lo) {
        // One box straddling the edge ends the search with none, even when a neighbour has already
        // been found, because the box does not stand free on that side.
        if (b.hi > m_lo) return std::nullopt;
        gap = m_lo - b.hi;
      } else {
        // This interval starts at or beyond the moving edge, so it belongs to the box or its far
        // side and is skipped. The exception is a zero-length interval exactly on the edge: its
        // gap of 0 ends the search below.
        if (!(b.hi <= m_lo)) continue;
        gap = m_lo - b.hi;
      }
    } else {
      if (m_hi > b.lo) {
        if (b.hi > m_hi) return std::nullopt;
        // An interval that starts before the hi edge and does not reach past it lies under the box
        // or on its lo side, so it has no say in the right gap.
        continue;
      }
      gap = b.lo - m_hi;
    }
    // A touching interval has gap 0 and leaves the side without a gap. The negated comparison
    // gives a NaN gap the same result.
    if (!(gap > 0)) return std::nullopt;
    // The strict comparison keeps the earlier interval when two gaps are equal.
    if (!best || gap < best->second) best = std::pair{i, gap};
  }
  return best;
}

// A maximum over positions with point updates: the sweep's question "does an active interval reach
// this far across" answered for a prefix of the intervals sorted by their across start.
class MaxTree {
 public:
  // A bottom-up tree in one array: leaf i sits at n + i and node k has children 2k and 2k + 1.
  // Minus infinity marks an interval that is not active, so it can never win a maximum.
  explicit MaxTree(std::size_t n) : n_(n), t_(2 * n, -std::numeric_limits<double>::infinity()) {}
  void set(std::size_t i, double v) {
    // Writes the leaf, then rebuilds each ancestor from its two children. Setting a leaf back to
    // minus infinity therefore really removes its old value from the nodes above.
    for (t_[i += n_] = v; i > 1; i >>= 1) t_[i >> 1] = std::fmax(t_[i], t_[i ^ 1]);
  }
  // The maximum over [0, end).
  double prefix(std::size_t end) const {
    double out = -std::numeric_limits<double>::infinity();
    // Both ends climb together. An odd l is a right child whose parent would also cover positions
    // before the range, so the node itself is taken; an odd r is handled likewise from the other
    // side. With end 0 the loop does not run and the result is minus infinity.
    for (std::size_t l = n_, r = end + n_; l < r; l >>= 1, r >>= 1) {
      if (l & 1) out = std::fmax(out, t_[l++]);
      if (r & 1) out = std::fmax(out, t_[--r]);
    }
    return out;
  }

 private:
  std::size_t n_;
  std::vector<double> t_;
};

// An interval as the neighbour search ranks it: by lo, then by its place in the list.
struct Key {
  // The default key ranks after every real one, so it serves as the empty value in both trees. A
  // search that found nothing shows in an index of n or more.
  double lo = std::numeric_limits<double>::infinity();
  std::size_t index = std::numeric_limits<std::size_t>::max();
  friend bool operator<(const Key& a, const Key& b) { return a.lo != b.lo ? a.lo < b.lo : a.index < b.index; }
};

// The least key over a range of positions, with keys set one position at a time.
class MinTree {
 public:
  explicit MinTree(std::size_t n) : n_(n), t_(2 * n) {}
  void set(std::size_t i, Key k) {
    for (t_[i += n_] = k; i > 1; i >>= 1) t_[i >> 1] = std::min(t_[i], t_[i ^ 1]);
  }
  // The least over [l, r).
  Key range(std::size_t l, std::size_t r) const {
    // Starts from the empty key, so an empty range returns a key that stored_gaps recognises as no
    // neighbour.
    Key out;
    for (l += n_, r += n_; l < r; l >>= 1, r >>= 1) {
      if (l & 1) out = std::min(out, t_[l++]);
      if (r & 1) out = std::min(out, t_[--r]);
    }
    return out;
  }

 private:
  std::size_t n_;
  std::vector<Key> t_;
};

// The least key of the ranges added that hold a position: each range is kept in the nodes that
// cover it, and a position asks the nodes above its leaf.
class StabTree {
 public:
  explicit StabTree(std::size_t n) : n_(n), t_(2 * n) {}
  // Positions [l, r], both included.
  void add(std::size_t l, std::size_t r, Key k) {
    // The inclusive end becomes exclusive by adding one. Keys stay in the covering nodes and are
    // not passed up or down, which costs a logarithmic number of writes per range.
    for (l += n_, r += n_ + 1; l < r; l >>= 1, r >>= 1) {
      if (l & 1) t_[l] = std::min(t_[l], k), ++l;
      if (r & 1) --r, t_[r] = std::min(t_[r], k);
    }
  }
  Key at(std::size_t i) const {
    Key out;
    // Climbs from the leaf to the root. The ranges holding position i left their keys in nodes on
    // exactly this path, so the least key met is the answer.
    for (i += n_; i >= 1; i >>= 1) out = std::min(out, t_[i]);
    return out;
  }

 private:
  std::size_t n_;
  std::vector<Key> t_;
};

// The intervals of the request's spread along `axis` that lie across from the moving box.
std::vector<Interval> spacing_intervals(const ToolContext& ctx, const SnapRequest& request, int axis) {
  std::vector<Interval> out;
  const Spread* spread = ctx.doc->spread(request.spread);
  if (!spread) return out;
  const Rect& m = request.rect;
  // Walks the spread's top-level items, so a group counts as one box. The list order is kept and
  // later decides ties.
  for (const Shared<Item>& item : spread->items) {
    if (!item) continue;
    const std::optional<Rect> box = item_target_rect(ctx.selection, request, *item);
    if (!box || !finite_rect(*box)) continue;
    // Moving along this axis does not change the across range, so this test stays true for the
    // snapped box too. Items in another row or column give neither neighbours nor gaps to match.
    if (!overlap(across_lo(*box, axis), across_hi(*box, axis), across_lo(m, axis), across_hi(m, axis))) continue;
    out.push_back({lo(*box, axis), hi(*box, axis), across_lo(*box, axis), across_hi(*box, axis)});
  }
  return out;
}

// Takes the length the request states instead of measuring its rectangle. Without a finite one,
// the axis gets no equal-dimension snap.
std::optional<double> own_length(const SnapRequest& request, int axis) {
  const std::optional<double>& l = axis == 0 ? request.length_x : request.length_y;
  if (!l || !std::isfinite(*l)) return std::nullopt;
  return l;
}

// [a, b] along the axis of a dimension line, or none.
std::optional<std::pair<double, double>> dimension_span(double l, double h, const std::array<bool, 3>& edges,
                                                        double d) {
  // The flags tell which edge is being dragged, and the length change d goes to that side. With l
  // = 10, h = 50 and d = 8 the span is [10, 58] when the hi edge moves and [2, 50] when the lo
  // edge moves.
  std::pair<double, double> s;
  if (!edges[0]) {
    s = {l, h + d};
  } else if (!edges[2]) {
    s = {l - d, h};
  } else if (edges[1]) {
    s = {l, h + d};
  } else {
    // Both edges may snap but the centre may not: the box grows about its middle. For l = 10, h =
    // 50, d = 8 the half length is 24 around 30, giving [6, 54].
    const double half = ((h - l) + d) / 2, mid = (l + h) / 2;
    s = {mid - half, mid + half};
  }
  if (!std::isfinite(s.first) || !std::isfinite(s.second)) return std::nullopt;
  return s;
}

// The tolerance applies to x and y separately, so it is a small square, not a circle.
bool same_point(Point a, Point b) { return std::abs(a.x - b.x) <= kSame && std::abs(a.y - b.y) <= kSame; }

// The guide among `guides` whose ends are a and b (either direction), or null.
overlay::Guide* find_guide(std::vector<Overlay>& guides, Point a, Point b) {
  // The returned pointer reaches into the vector, so it must be used before anything is added to
  // it. Overlays of other kinds are passed over, and the first matching guide wins.
  for (Overlay& o : guides) {
    auto* g = std::get_if<overlay::Guide>(&o);
    if (!g) continue;
    if ((same_point(g->from, a) && same_point(g->to, b)) || (same_point(g->from, b) && same_point(g->to, a))) return g;
  }
  return nullptr;
}

bool finite_point(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Angular distance folded to the shorter direction.
double angular_distance(double current, double angle) {
  // fmod keeps the sign of the difference, so a negative remainder is lifted into [0, 360) before
  // folding. For 350 and 10 the remainder is 340 and the distance 20.
  double r = std::fmod(current - angle, 360.0);
  if (r < 0) r += 360;
  // A tiny negative remainder plus 360 can round to exactly 360, which stands for no difference at
  // all.
  if (r >= 360) r = 0;
  return std::fmin(r, 360 - r);
}

void offer_angle(std::optional<RotationCandidate>& best, double angle, double current, double tolerance) {
  const double distance = angular_distance(current, angle);
  // Written as a negation so that a NaN distance is refused along with one beyond the tolerance.
  if (!(distance <= tolerance)) return;
  // An equal distance does not replace the candidate, so the order in which items are walked
  // decides ties.
  if (best && !(distance < best->distance)) return;
  best = RotationCandidate{angle, distance};
}

// The marks of a hit, with an index over their ends along the axis so that a mark already there is
// found without comparing it with every other: the same marks as push_gap_mark adds one by one.
class MarkSet {
 public:
  // Marks already in the list are indexed at once, so the list has to be filled with them before
  // the set is built. The set holds a reference: while it is in use, new marks must come through
  // add, or the index will not know them.
  MarkSet(std::vector<GapMark>& marks, int axis) : marks_(marks), axis_(axis) {
    for (std::size_t i = 0; i < marks_.size(); ++i) index(i);
  }
  void add(const std::string& text, double from, double to, double across_lo, double across_hi) {
    if (!(from < to) || !std::isfinite(from) || !std::isfinite(to) || !std::isfinite(across_lo) ||
        !std::isfinite(across_hi)) {
      return;
    }
    const double mid = (across_lo + across_hi) / 2;
    const Point a = axis_ == 0 ? Point{from, mid} : Point{mid, from};
    const Point b = axis_ == 0 ? Point{to, mid} : Point{mid, to};
    // A mark with the same direction is found by its from end near a, a reversed one by its to end
    // near a. Looking in both indexes covers either direction.
    if (present(by_from_, a, b) || present(by_to_, a, b)) return;
    marks_.push_back({a, b, text});
    // The index stores places in the list rather than pointers, so it stays valid when the vector
    // grows.
    index(marks_.size() - 1);
  }

 private:
  double along(Point p) const { return axis_ == 0 ? p.x : p.y; }
  void index(std::size_t i) {
    by_from_.emplace(along(marks_[i].from), i);
    by_to_.emplace(along(marks_[i].to), i);
  }
  // A mark among those whose indexed end lies within kSame of a's along the axis.
  bool present(const std::multimap<double, std::size_t>& by, Point a, Point b) const {
    // The window along the axis only narrows the search. Marks at the same place along the axis
    // but at another height across it are told apart by the full comparison of both ends.
    for (auto it = by.lower_bound(along(a) - kSame); it != by.end() && it->first <= along(a) + kSame; ++it) {
      const GapMark& m = marks_[it->second];
      if ((same_point(m.from, a) && same_point(m.to, b)) || (same_point(m.from, b) && same_point(m.to, a))) return true;
    }
    return false;
  }

  std::vector<GapMark>& marks_;
  int axis_;
  std::multimap<double, std::size_t> by_from_, by_to_;
};

}  // namespace

// ---- Equal spacing ----

std::vector<StoredGap> stored_gaps(const std::vector<Interval>& v) {
  const std::size_t n = v.size();
  std::vector<StoredGap> out;
  if (n < 2) return out;
  const auto cross = [&](std::size_t i, std::size_t j) {
    return overlap(v[i].across_lo, v[i].across_hi, v[j].across_lo, v[j].across_hi);
  };

  // Equal positions are ordered by list index, here and in the sorts below, which makes the order
  // total and the result independent of how std::sort treats equals.
  std::vector<std::size_t> by_lo(n);
  std::iota(by_lo.begin(), by_lo.end(), std::size_t{0});
  std::sort(by_lo.begin(), by_lo.end(), [&](std::size_t a, std::size_t b) {
    return v[a].lo != v[b].lo ? v[a].lo < v[b].lo : a < b;
  });
  std::vector<std::size_t> by_across(n);
  std::iota(by_across.begin(), by_across.end(), std::size_t{0});
  std::sort(by_across.begin(), by_across.end(), [&](std::size_t a, std::size_t b) {
    return v[a].across_lo != v[b].across_lo ? v[a].across_lo < v[b].across_lo : a < b;
  });
  // The inverse of by_across: an interval's rank is its leaf in the trees over across starts, so a
  // prefix or range of leaves is a range of starting positions.
  std::vector<std::size_t> rank(n);
  for (std::size_t r = 0; r < n; ++r) rank[by_across[r]] = r;
  // The first of by_across whose across start lies above `a`.
  const auto across_above = [&](double a) {
    // Equal starts count as not above, so the ranks before the result are exactly the intervals
    // with across_lo <= a.
    return static_cast<std::size_t>(
        std::upper_bound(by_across.begin(), by_across.end(), a, [&](double x, std::size_t j) { return x < v[j].across_lo; }) -
        by_across.begin());
  };

  // The nearest neighbour beyond each hi, swept from the right: intervals enter once their lo lies
  // beyond the hi asked about, and the one with the smallest lo (the earliest on a tie) among those
  // overlapping across is the neighbour. Overlapping across means starting inside (across_lo,
  // across_hi], asked of a tree over the across starts, or reaching over across_lo, asked of a tree
  // over the across ends that holds each interval in the nodes covering its range.
  std::vector<double> ends;
  // The distinct across ends become small integers so that a tree can be built over them. Every
  // value later passed to end_index comes from this list, so the lookup lands on an exact match.
  ends.reserve(2 * n);
  for (const Interval& i : v) {
    ends.push_back(i.across_lo);
    ends.push_back(i.across_hi);
  }
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  const auto end_index = [&](double a) {
    return static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), a) - ends.begin());
  };
  MinTree starting(n);
  StabTree reaching(ends.size());
  std::vector<std::size_t> by_hi_desc(n);
  std::iota(by_hi_desc.begin(), by_hi_desc.end(), std::size_t{0});
  // Descending hi means the set of intervals lying beyond it only grows. Nothing has to be taken
  // out of the two trees, and each interval enters once.
  std::sort(by_hi_desc.begin(), by_hi_desc.end(), [&](std::size_t a, std::size_t b) {
    return v[a].hi != v[b].hi ? v[a].hi > v[b].hi : a < b;
  });
  std::vector<std::optional<std::size_t>> next(n);
  std::size_t entered = n;  // by_lo[entered..] have entered
  for (const std::size_t q : by_hi_desc) {
    const double x = v[q].hi;
    // The comparison is strict: an interval starting exactly at the hi is not a neighbour here,
    // and the second sweep treats it as a blocker. Since lo <= hi, an interval never finds itself.
    for (; entered > 0 && v[by_lo[entered - 1]].lo > x; --entered) {
      const std::size_t j = by_lo[entered - 1];
      const Key key{v[j].lo, j};
      starting.set(rank[j], key);
      reaching.add(end_index(v[j].across_lo), end_index(v[j].across_hi), key);
    }
    // For an across range of 0 to 10, a candidate spanning 5 to 20 comes from the first tree and
    // one spanning -5 to 3 from the second. The least of both is the smallest lo, then the
    // smallest index.
    const Key found = std::min(starting.range(across_above(v[q].across_lo), across_above(v[q].across_hi)),
                               reaching.at(end_index(v[q].across_lo)));
    if (found.index >= n) continue;
    const double gap = found.lo - x;
    // Rounding can give neighbours at different lo the same gap: then the earliest of all of them
    // wins, found by going through them (only numbers far apart in size round so).
    const auto after = std::upper_bound(by_lo.begin(), by_lo.end(), found.lo, [&](double a, std::size_t j) { return a < v[j].lo; });
    // With x at -1e17, starts at 1 and 2 both give a gap of 1e17, so the smaller lo alone cannot
    // settle the tie. The gaps do not shrink as lo grows, so the walk can stop at the first
    // different one.
    if (after != by_lo.end() && v[*after].lo - x == gap) {
      std::size_t best = found.index;
      for (auto it = after; it != by_lo.end() && v[*it].lo - x == gap; ++it) {
        if (*it < best && cross(q, *it)) best = *it;
      }
      next[q] = best;
    } else {
      next[q] = found.index;
    }
  }

  // Blockers: a neighbour overlapping across that starts at the hi, or starts before and ends after
  // it. Swept along the axis over the his in order: intervals enter at their lo and leave once their
  // hi lies at or before the point (a zero-length one only past it); a tree over the across starts
  // tells whether an active one reaches the interval's across range.
  std::vector<std::size_t> by_hi(n);
  std::iota(by_hi.begin(), by_hi.end(), std::size_t{0});
  // Zero-length intervals need their own rule: one lying exactly at the point both starts and ends
  // there, so it still counts as starting at the hi.
  const auto zero = [&](std::size_t i) { return !(v[i].lo < v[i].hi); };
  std::sort(by_hi.begin(), by_hi.end(), [&](std::size_t a, std::size_t b) {
    if (v[a].hi != v[b].hi) return v[a].hi < v[b].hi;
    // At the same hi, zero-length intervals go last. The leaving loop stops at the first interval
    // that stays, so one of them placed earlier would keep the longer ones behind it active, and
    // these would be taken for blockers.
    if (zero(a) != zero(b)) return !zero(a);
    return a < b;
  });
  std::vector<std::size_t> queries(by_hi);  // each interval asks at its own hi, in order of hi
  MaxTree tree(n);
  std::vector<bool> active(n, false), blocked(n, false);
  std::size_t enter = 0, leave = 0;
  for (std::size_t q : queries) {
    const double x = v[q].hi;
    // Entering comes before leaving, so an interval that starts and ends before the point is added
    // and then removed in the same round.
    for (; enter < n && v[by_lo[enter]].lo <= x; ++enter) {
      active[by_lo[enter]] = true;
      tree.set(rank[by_lo[enter]], v[by_lo[enter]].across_hi);
    }
    for (; leave < n; ++leave) {
      const std::size_t j = by_hi[leave];
      // At x = 50, an interval [20, 50] leaves, while [30, 70], [50, 80] and the zero-length [50,
      // 50] stay. Those that stay are exactly the ones that can block.
      if (!(v[j].hi < x || (v[j].hi == x && v[j].lo < x))) break;
      if (active[j]) tree.set(rank[j], -std::numeric_limits<double>::infinity());
      active[j] = false;
    }
    // Only intervals not yet entered are left out, and all of those start beyond x.
    const bool self = active[q];
    // Of the intervals asking at their own hi, only a zero-length one is still active. It is taken
    // out for the question so that it does not block itself, and put back because it can block
    // others at the same point.
    if (self) tree.set(rank[q], -std::numeric_limits<double>::infinity());
    // The prefix holds those starting at or before the query's across end; if the furthest of them
    // reaches its across start, at least one overlaps. For a query across 10 to 20, an active 0 to
    // 5 does not block, 18 to 30 does, and 25 to 40 is outside the prefix.
    blocked[q] = tree.prefix(across_above(v[q].across_hi)) >= v[q].across_lo;
    if (self) tree.set(rank[q], v[q].across_hi);
  }

  // Results are written in the order of the input list rather than of either sweep, and
  // spacing_stage relies on that order when two gaps are equally near.
  for (std::size_t i = 0; i < n; ++i) {
    if (!next[i] || blocked[i]) continue;
    const Interval& a = v[i];
    const Interval& b = v[*next[i]];
    // The range both boxes share across the axis; its middle is where the mark of this gap is
    // drawn.
    const double c0 = std::fmax(a.across_lo, b.across_lo), c1 = std::fmin(a.across_hi, b.across_hi);
    if (!(c0 <= c1) || !std::isfinite(c0) || !std::isfinite(c1)) continue;
    out.push_back({b.lo - a.hi, a.hi, b.lo, c0, c1});
  }
  return out;
}

std::optional<double> side_gap(double m_lo, double m_hi, const std::vector<Interval>& intervals, bool left) {
  const auto n = side_neighbour(m_lo, m_hi, intervals, left);
  if (!n) return std::nullopt;
  return n->second;
}

void push_gap_mark(std::vector<GapMark>& marks, int axis, const std::string& text, double from, double to,
                   double across_lo, double across_hi) {
  if (!(from < to) || !std::isfinite(from) || !std::isfinite(to) || !std::isfinite(across_lo) ||
      !std::isfinite(across_hi)) {
    return;
  }
  const double mid = (across_lo + across_hi) / 2;
  const Point a = axis == 0 ? Point{from, mid} : Point{mid, from};
  const Point b = axis == 0 ? Point{to, mid} : Point{mid, to};
  // Compares with every mark in the list, which suits the at most two marks that push_moving_gaps
  // adds. The longer run of stored gaps goes through MarkSet instead.
  for (const GapMark& m : marks) {
    if ((same_point(m.from, a) && same_point(m.to, b)) || (same_point(m.from, b) && same_point(m.to, a))) return;
  }
  marks.push_back({a, b, text});
}

void push_moving_gaps(std::vector<GapMark>& marks, const Rect& moved, const std::vector<Interval>& intervals, int axis,
                      double gap, const std::string& text) {
  const double m0 = across_lo(moved, axis), m1 = across_hi(moved, axis);
  if (!std::isfinite(m0) || !std::isfinite(m1)) return;
  const double m_lo = lo(moved, axis), m_hi = hi(moved, axis);
  // The neighbours are searched again for the box in its moved place. Matching the gap on one side
  // can make the other side equal too, and then both marks are drawn.
  for (const bool left : {true, false}) {
    const auto n = side_neighbour(m_lo, m_hi, intervals, left);
    if (!n || !(std::abs(n->second - gap) <= kSame)) continue;
    const Interval& b = intervals[n->first];
    if (!overlap(b.across_lo, b.across_hi, m0, m1)) continue;
    const double c0 = std::fmax(b.across_lo, m0), c1 = std::fmin(b.across_hi, m1);
    if (left) {
      push_gap_mark(marks, axis, text, b.hi, m_lo, c0, c1);
    } else {
      push_gap_mark(marks, axis, text, m_hi, b.lo, c0, c1);
    }
  }
}

std::optional<AxisHit> spacing_stage(const ToolContext& ctx, const SnapRequest& request, int axis, double limit) {
  const ViewOptions& view = ctx.view;
  if (request.kind != SnapKind::Move || !view.smart_guides || !view.smart_spacing) return std::nullopt;
  if (!(limit > 0) || !std::isfinite(limit) || !finite_rect(request.rect) || !ctx.doc) return std::nullopt;
  // The stored gaps and the moving box's own gaps come from one list of intervals, so they are
  // measured against the same boxes.
  const std::vector<Interval> intervals = spacing_intervals(ctx, request, axis);
  const std::vector<StoredGap> gaps = stored_gaps(intervals);
  const double m_lo = lo(request.rect, axis), m_hi = hi(request.rect, axis);

  std::optional<std::pair<std::size_t, double>> best;  // the stored gap and the delta
  if (const std::optional<double> left = side_gap(m_lo, m_hi, intervals, true)) {
    for (std::size_t i = 0; i < gaps.size(); ++i) {
      const double g = gaps[i].gap;
      if (!(g > 0) || !std::isfinite(g) || !(std::abs(g - *left) <= limit)) continue;
      // Moving by +delta widens the left gap. With a stored gap of 20 and a left gap of 17 the box
      // moves by +3; on the right side the sign turns, and a right gap of 17 gives 17 - 20 = -3.
      const double delta = g - *left;
      if (!best || std::abs(delta) < std::abs(best->second)) best = std::pair{i, delta};
    }
  }
  if (const std::optional<double> right = side_gap(m_lo, m_hi, intervals, false)) {
    for (std::size_t i = 0; i < gaps.size(); ++i) {
      const double g = gaps[i].gap;
      if (!(g > 0) || !std::isfinite(g) || !(std::abs(*right - g) <= limit)) continue;
      const double delta = *right - g;
      // Both sides compete for one result. The left side was offered first, so it keeps an equally
      // small move.
      if (!best || std::abs(delta) < std::abs(best->second)) best = std::pair{i, delta};
    }
  }
  if (!best) return std::nullopt;
  const double matched = gaps[best->first].gap, delta = best->second;
  Rect moved = request.rect;
  (axis == 0 ? moved.x0 : moved.y0) += delta;
  (axis == 0 ? moved.x1 : moved.y1) += delta;
  // Adding the delta to coordinates of extreme size can leave the finite range, and then the stage
  // reports no hit.
  if (!finite_rect(moved)) return std::nullopt;
  // The text is made once from the matched gap, so the moving box's marks and the stored ones show
  // the same number.
  const std::string text = units::format_measure_prec(view.units, 3, matched);
  AxisHit hit;
  // The target is stored as a line and not as a box, so no alignment guide is drawn for it; the
  // gap marks carry the explanation.
  hit.target = lo(moved, axis);
  hit.delta = delta;
  hit.position = lo(moved, axis);
  hit.distance = std::abs(delta);
  push_moving_gaps(hit.marks, moved, intervals, axis, matched, text);
  // Built after push_moving_gaps so that the box's own marks are in the index and a stored gap
  // with the same ends is not marked twice.
  MarkSet marks(hit.marks, axis);
  for (const StoredGap& g : gaps) {
    if (std::abs(g.gap - matched) <= kSame) marks.add(text, g.from, g.to, g.across_lo, g.across_hi);
  }
  return hit;
}

// ---- Equal dimensions ----

void push_own_lengths(std::vector<double>& lengths, const Selection& selection, const SnapRequest& request,
                      const Item& item, const Affine& parent, bool excluded_by_parent, int depth,
                      std::unordered_set<ItemId>& visited) {
  // The order of the tests matters: an item that is too deep is not recorded as visited, while a
  // hidden one is. The visited set also ends the walk if an item turns up again below itself.
  if (depth >= kMaxGroupDepth || !visited.insert(item.id).second || item.hidden) return;
  const Affine composite = parent * item.xf;
  if (!finite_xf(composite)) return;
  // Exclusion is handed down, so the members of an excluded group add no lengths. They are still
  // walked, which records them as visited.
  const bool out = excluded_by_parent || excluded(selection, request, item.id);
  if (has_members(item)) {
    for (const Shared<Item>& member : item.content.group()->items) {
      if (member) push_own_lengths(lengths, selection, request, *member, composite, out, depth + 1, visited);
    }
    return;
  }
  if (out) return;
  const std::optional<Rect> box = item.path.bounds();
  if (!box) return;
  // The stroke sticks out on both sides, hence twice the outset. It is added before scaling, so a
  // width of 40 with an outset of 1 under a scale of 2 counts as 84.
  const double grow = 2 * item.stroke_outset();
  const decompose::Decomposition d = decompose::decompose(composite);
  // Width and height go into one list, so a dragged width can also match another item's height.
  // The absolute value makes a negative scale count by its size.
  for (const double l : {std::abs((box->width() + grow) * d.sx), std::abs((box->height() + grow) * d.sy)}) {
    if (std::isfinite(l)) lengths.push_back(l);
  }
}

std::optional<Rect> dimension_segment(const Rect& box, int axis, const std::array<bool, 3>& edges, double change) {
  if (!std::isfinite(change) || !finite_rect(box)) return std::nullopt;
  const auto s = dimension_span(lo(box, axis), hi(box, axis), edges, change);
  if (!s) return std::nullopt;
  // A flat rectangle used as a line: both corners share y1 for a horizontal dimension and x1 for a
  // vertical one.
  return axis == 0 ? Rect{s->first, box.y1, s->second, box.y1} : Rect{box.x1, s->first, box.x1, s->second};
}

std::optional<AxisHit> dimension_stage(const ToolContext& ctx, const SnapRequest& request, int axis, double limit) {
  const ViewOptions& view = ctx.view;
  if (request.kind != SnapKind::Resize && request.kind != SnapKind::Draw) return std::nullopt;
  if (!view.smart_guides || !view.smart_dimensions || !ctx.doc) return std::nullopt;
  const std::optional<double> own = own_length(request, axis);
  if (!own) return std::nullopt;
  const Spread* spread = ctx.doc->spread(request.spread);
  if (!spread) return std::nullopt;
  std::vector<double> lengths;
  // Shared by the spread's items and the parent-page items, so an item met in both walks gives its
  // lengths once. The spread's own items come first and win ties.
  std::unordered_set<ItemId> visited;
  for (const Shared<Item>& item : spread->items) {
    if (item) push_own_lengths(lengths, ctx.selection, request, *item, Affine::identity(), false, 0, visited);
  }
  if (detail::parent_items_shown(ctx.layout, request.spread)) {
    detail::for_each_parent_item(*ctx.doc, *spread, [&](const Item& item, double) {
      push_own_lengths(lengths, ctx.selection, request, item, Affine::identity(), false, 0, visited);
    });
  }
  std::optional<double> best;
  for (const double l : lengths) {
    if (!(l > 0) || !std::isfinite(l)) continue;
    const double diff = std::abs(l - *own);
    // The limit is applied to the change in length, not to the distance an edge travels; when both
    // edges move, each goes only half as far.
    if (!(diff <= limit)) continue;
    if (!best || diff < std::abs(*best - *own)) best = l;
  }
  if (!best) return std::nullopt;
  const double change = *best - *own;
  if (!std::isfinite(change)) return std::nullopt;
  const std::array<bool, 3>& edges = axis == 0 ? request.edges_x : request.edges_y;
  // From a length change to the movement of the dragged edge. With an own length of 97 and a match
  // of 100 the change is 3: the hi edge moves by +3, the lo edge by -3, and with both edges but no
  // centre the offset is 1.5.
  double delta = change;
  if (edges[0] && !edges[2]) {
    delta = -change;
  } else if (edges[0] && edges[2] && !edges[1]) {
    delta = change / 2;
  }
  AxisHit hit;
  hit.resize = change;
  const std::optional<Rect> segment = dimension_segment(request.rect, axis, edges, change);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The label is set even when no segment could be made; its corners are then NaN, so the hit
  // itself survives without usable ends.
  hit.label = std::pair{units::format_measure_prec(view.units, 3, *best), segment.value_or(Rect{nan, nan, nan, nan})};
  hit.delta = delta;
  hit.position = (edges[0] && !edges[2] ? lo(request.rect, axis) : hi(request.rect, axis)) + delta;
  hit.target = hit.position;
  hit.distance = std::abs(delta);
  return hit;
}

void lay_dimension_guides(std::vector<Overlay>& guides, const Affine& xf, const Rect& request_box, const Rect& final_box,
                          const std::array<bool, 3>& edges_x, const std::array<bool, 3>& edges_y,
                          std::optional<double> change_x, std::optional<double> change_y) {
  if (!finite_rect(final_box)) return;
  for (int axis = 0; axis < 2; ++axis) {
    const std::optional<double>& change = axis == 0 ? change_x : change_y;
    if (!change) continue;
    const std::array<bool, 3>& edges = axis == 0 ? edges_x : edges_y;
    // The final box already has its new length, so its line is taken with a change of 0. The
    // request box below still has the old length and needs the change added.
    const std::optional<Rect> to = dimension_segment(final_box, axis, edges, 0);
    if (!to) continue;
    const Point b0 = xf.apply({to->x0, to->y0}), b1 = xf.apply({to->x1, to->y1});
    const std::optional<Rect> from = dimension_segment(request_box, axis, edges, *change);
    overlay::Guide* drawn = nullptr;
    // Guides are stored in mapped coordinates, so the old line is rebuilt with the same function
    // and mapped through xf before it is looked up. A different transform from the one used for
    // drawing would miss it and add a second line.
    if (from) drawn = find_guide(guides, xf.apply({from->x0, from->y0}), xf.apply({from->x1, from->y1}));
    if (drawn) {
      // Only the ends are replaced, so whatever else the drawn guide holds stays with it.
      drawn->from = b0;
      drawn->to = b1;
    } else {
      guides.push_back(overlay::Guide{b0, b1});
    }
  }
}

void lay_line_dimension(std::vector<Overlay>& guides, const Affine& xf, Point start, Point segment_start, Point end,
                        double length) {
  // Rebuilds the horizontal dimension as it was drawn, purely to find it; the guide that results
  // runs from start to end at the line's real slope.
  const Point seg_end{segment_start.x + length, segment_start.y};
  if (!std::isfinite(length) || !finite_point(segment_start) || !finite_point(seg_end)) return;
  const Point a = xf.apply(start), b = xf.apply(end);
  if (overlay::Guide* drawn = find_guide(guides, xf.apply(segment_start), xf.apply(seg_end))) {
    drawn->from = a;
    drawn->to = b;
  } else {
    guides.push_back(overlay::Guide{a, b});
  }
}

// ---- Rotation ----

double xf_angle(const Affine& m) {
  // With almost no length the x axis image has no meaningful direction, so 0 is returned instead
  // of an angle made of rounding noise.
  if (std::hypot(m.a, m.b) < 1e-12) return 0;
  // The box's y grows downwards, so b is negated to count anticlockwise turns as positive: an x
  // axis image pointing straight down (a = 0, b = 1) gives -90.
  const double theta = std::atan2(-m.b, m.a) * kDegreesPerRadian;
  // A half turn with b equal to 0 passes negative zero to atan2 and comes out as -180. Folding it
  // to 180 gives a half turn one value whichever sign the zero has.
  return theta <= -179.999999999 ? 180 : theta;
}

void push_rotation(std::optional<RotationCandidate>& best, const Selection& selection, const SnapRequest& request,
                   const Item& item, const Affine& parent, bool excluded_by_parent, double current, double tolerance,
                   int depth, std::unordered_set<ItemId>& visited) {
  if (depth >= kMaxGroupDepth || !visited.insert(item.id).second || item.hidden) return;
  const Affine composite = parent * item.xf;
  const bool out = excluded_by_parent || excluded(selection, request, item.id);
  if (!finite_xf(composite)) return;
  // Unlike lengths, angles are also taken from a group itself, before its members. The composite
  // transform is used, so a member's angle includes the turns of the groups around it.
  if (!out) offer_angle(best, xf_angle(composite), current, tolerance);
  if (has_members(item)) {
    for (const Shared<Item>& member : item.content.group()->items) {
      if (member) push_rotation(best, selection, request, *member, composite, out, current, tolerance, depth + 1, visited);
    }
  }
}

void push_parent_rotations(std::optional<RotationCandidate>& best, const Document& doc, const Selection& selection,
                           const SnapRequest& request, std::unordered_set<ItemId>& visited, double current,
                           double tolerance) {
  if (request.spread.kind != SpreadRef::Kind::doc) return;
  const Spread* spread = doc.spread(request.spread);
  if (!spread) return;
  detail::for_each_parent_item(doc, *spread, [&](const Item& item, double) {
    push_rotation(best, selection, request, item, Affine::identity(), false, current, tolerance, 0, visited);
  });
}

std::optional<double> reference_rotation(const ToolContext& ctx) {
  if (!ctx.doc || ctx.selection.items.empty()) return std::nullopt;
  // The first selected item speaks for the whole selection. Its own transform is read, without the
  // transforms of any groups around it.
  const std::optional<ItemLocation> at = ctx.doc->find(ctx.selection.items.front());
  if (!at) return std::nullopt;
  const Item* item = ctx.doc->item_at(*at);
  if (!item || !finite_xf(item->xf)) return std::nullopt;
  return xf_angle(item->xf);
}

std::optional<double> folded_rotation(double angle) {
  if (!std::isfinite(angle)) return std::nullopt;
  // Examples: 270 becomes -90, -190 becomes 170, and 540 becomes 180.
  double r = std::fmod(angle, 360.0);
  if (r < 0) r += 360;
  if (r >= 360) r = 0;
  if (r > 180) r -= 360;
  // Values within rounding of -180 join 180, the same rule as in xf_angle, so a half turn does not
  // flip sign between the two.
  return r <= -179.999999999 ? 180 : r;
}

std::optional<double> rotation_command_delta(double reference, double target, double raw) {
  const double d = target - reference;
  if (!std::isfinite(reference) || !std::isfinite(target) || !std::isfinite(raw) || !std::isfinite(d)) {
    return std::nullopt;
  }
  // With reference 10, target 30 and a raw rotation of 375, d is 20 and one whole turn is added,
  // giving 380. The result ends on the target angle while keeping the turns already dragged, and
  // lies at most half a turn from raw.
  const double out = d + 360 * std::round((raw - d) / 360);
  if (!std::isfinite(out)) return std::nullopt;
  return out;
}

std::string angle_text(double degrees) {
  char buf[64];
  const double whole = std::round(degrees);
  if (std::abs(degrees - whole) < 1e-6) {
    // Adding 0.0 turns a negative zero into a plain one, so a tiny negative angle is shown as 0
    // and not as -0.
    std::snprintf(buf, sizeof buf, "%.0f", whole + 0.0);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", degrees);
  }
  return buf;
}

Snap rotate_snap(const ToolContext& ctx, const SnapRequest& request, double limit) {
  Snap out;
  const ViewOptions& view = ctx.view;
  if (!view.smart_guides || !view.smart_dimensions || !ctx.doc) return out;
  // An arm shorter than one point is refused: so near the centre, a small pointer movement swings
  // the angle widely, and a zero arm would divide by zero below.
  if (!request.angle || !std::isfinite(*request.angle) || !std::isfinite(request.arm) || !(request.arm >= 1)) {
    return out;
  }
  // Turns the snapping distance at the pointer into an angle seen from the centre. A limit of 5
  // with an arm of 100 allows about 2.86 degrees, so pulling the pointer further out makes the
  // snap finer.
  const double tolerance = std::atan(limit / request.arm) * kDegreesPerRadian;
  if (!std::isfinite(tolerance)) return out;
  const Spread* spread = ctx.doc->spread(request.spread);
  if (!spread) return out;
  std::optional<RotationCandidate> best;
  std::unordered_set<ItemId> visited;
  for (const Shared<Item>& item : spread->items) {
    if (item) {
      push_rotation(best, ctx.selection, request, *item, Affine::identity(), false, *request.angle, tolerance, 0,
                    visited);
    }
  }
  if (detail::parent_items_shown(ctx.layout, request.spread)) {
    push_parent_rotations(best, *ctx.doc, ctx.selection, request, visited, *request.angle, tolerance);
  }
  if (!best) return out;
  // This is the target's angle itself, not the turn needed to reach it; rotation_command_delta
  // works out such a turn from a reference angle.
  out.angle = best->angle;
  const SpreadSlot* slot = ctx.layout->slot(request.spread);
  const Point at = (slot ? slot->xf : Affine::identity()).apply(request.label_at);
  // If the label's place does not map to a finite point only the label is dropped; the snapped
  // angle is still returned.
  if (finite_point(at)) out.guides.push_back(overlay::Label{at, angle_text(best->angle)});
  return out;
}

}  // namespace qv::tools::snap
