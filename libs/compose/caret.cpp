// The file in order: glyph extents and stacked glyphs of a line; the caret index and shape of a
// line (CaretFull, CaretShape, build_index, build_shape) and its recorded form; caret positions and
// steps forward within a line (caret_x_forward, nearest_stop_forward, step_forward); the indexed
// lookups (nearest_stop, caret_x_indexed); and the story-wide caret functions (line_of and after).
#include "compose/caret.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>

#include "base/utf8.hpp"
#include "compose/detail/glyph_terms.hpp"
#include "fonts/face.hpp"

namespace qv::compose {

namespace {

using detail::kRowTolerance;
// Two glyphs on different rows are stacked when their spans overlap by more than this on each side.
constexpr double kStackOverlap = 0.2;
// Stops and rows closer than this count as the same x.
constexpr double kStepTolerance = 0.01;
// A multi-column frame hits only lines whose measure, widened by this much, holds the point's x.
constexpr double kColumnSlack = 20;

using detail::face_ascent;
using detail::face_descent;
using detail::span_max;
using detail::span_min;

double midpoint(const PlacedGlyph& g) { return g.x + g.advance / 2; }
bool is_text(const PlacedGlyph& g) { return g.len > 0; }

// Which text glyphs of the line are stacked (see stacked_among).
std::vector<std::uint8_t> stacked_glyphs(const Line& line) {
  std::vector<std::size_t> text;
  for (std::size_t i = 0; i < line.glyphs.size(); ++i)
    if (is_text(line.glyphs[i])) text.push_back(i);
  return detail::stacked_among(line.glyphs, text);
}

// For every text glyph, the extent [left, right] of its row: the text glyphs whose key (y, or the
// baseline y plus it) lies within kRowTolerance of its own. Ordered by key, a row is a window that
// only moves on, so the extents come from one sweep with a min and a max queue.
struct Extent {
  double left = 0;
  double right = 0;
};
template <class Key>
std::vector<Extent> row_extents(const Line& line, const Key& key) {
  const GlyphList& glyphs = line.glyphs;
  std::vector<Extent> out(glyphs.size());
  // Each text glyph's key and edges, read once: a glyph read from the list is made whole again, its x
  // summed from the last one kept, so the sort and the sweep read these instead.
  struct Text {
    double key;
    double left;
    double right;
    std::size_t index;
  };
  std::vector<Text> order;
  std::size_t at = 0;
  for (const PlacedGlyph& g : glyphs) {
    if (is_text(g)) order.push_back({key(g), span_min(g), span_max(g), at});
    ++at;
  }
  std::stable_sort(order.begin(), order.end(), [](const Text& a, const Text& b) { return a.key < b.key; });
  std::vector<std::size_t> mins, maxs;  // positions in `order`: left edges rising, right edges falling
  std::size_t mins_front = 0, maxs_front = 0;
  std::size_t begin = 0, end = 0;
  for (const Text& t : order) {
    const double k = t.key;
    while (end < order.size() && std::abs(order[end].key - k) <= kRowTolerance) {
      const Text& h = order[end];
      while (mins.size() > mins_front && order[mins.back()].left >= h.left) mins.pop_back();
      while (maxs.size() > maxs_front && order[maxs.back()].right <= h.right) maxs.pop_back();
      mins.push_back(end);
      maxs.push_back(end);
      ++end;
    }
    while (std::abs(order[begin].key - k) > kRowTolerance) ++begin;
    while (mins[mins_front] < begin) ++mins_front;
    while (maxs[maxs_front] < begin) ++maxs_front;
    out[t.index] = {order[mins[mins_front]].left, order[maxs[maxs_front]].right};
  }
  return out;
}


// 1 + the index of the line's last text glyph; 0 for a line without any.
std::size_t last_text_glyph(const Line& line) {
  for (std::size_t i = line.glyphs.size(); i > 0; --i)
    if (is_text(line.glyphs[i - 1])) return i;
  return 0;
}

}  // namespace

namespace detail {

double span_min(const PlacedGlyph& g) { return std::min(g.x, g.x + g.advance); }
double span_max(const PlacedGlyph& g) { return std::max(g.x, g.x + g.advance); }
double face_ascent(const PlacedGlyph& g) { return g.face ? std::abs(g.sy) * g.face->ascent() : 0.0; }
double face_descent(const PlacedGlyph& g) { return g.face ? std::abs(g.sy) * g.face->descent() : 0.0; }

std::vector<std::uint8_t> stacked_among(const GlyphList& glyphs, std::span<const std::size_t> text) {
  std::vector<std::uint8_t> out(glyphs.size(), 0);
  // The glyphs' y and edges, by their place in `text`, read once: a glyph read from the list is made
  // whole again, its x summed from the last one kept.
  std::vector<double> ys, lefts_of, rights_of;
  ys.reserve(text.size());
  lefts_of.reserve(text.size());
  rights_of.reserve(text.size());
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (const std::size_t i : text) {
    const PlacedGlyph& g = glyphs[i];
    ys.push_back(g.y);
    lefts_of.push_back(span_min(g));
    rights_of.push_back(span_max(g));
    lo = std::min(lo, g.y);
    hi = std::max(hi, g.y);
  }
  if (!(hi - lo > kRowTolerance)) return out;

  std::vector<double> lefts(lefts_of);
  std::sort(lefts.begin(), lefts.end());
  lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
  // tree[k] (1-based) holds the largest span_max − kStackOverlap of the glyphs entered whose left edge
  // is among lefts[k − (k & −k), k).
  std::vector<double> tree(lefts.size() + 1);
  const auto enter = [&](std::size_t p) {
    const double value = rights_of[p] - kStackOverlap;
    for (std::size_t k = static_cast<std::size_t>(std::lower_bound(lefts.begin(), lefts.end(), lefts_of[p]) - lefts.begin()) + 1;
         k < tree.size(); k += k & (~k + 1))
      tree[k] = std::max(tree[k], value);
  };
  const auto overlapped = [&](std::size_t p) {
    // The glyphs entered that start left of g's right edge less the overlap: does one reach past g's
    // left edge by more than the overlap?
    double reach = -std::numeric_limits<double>::infinity();
    for (std::size_t k = static_cast<std::size_t>(std::lower_bound(lefts.begin(), lefts.end(), rights_of[p] - kStackOverlap) - lefts.begin());
         k > 0; k -= k & (~k + 1))
      reach = std::max(reach, tree[k]);
    return reach > lefts_of[p];
  };
  // Places in `text`, in its order to begin with.
  std::vector<std::size_t> order(text.size());
  for (std::size_t p = 0; p < order.size(); ++p) order[p] = p;
  for (const bool down : {true, false}) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return down ? ys[a] > ys[b] : ys[a] < ys[b]; });
    std::fill(tree.begin(), tree.end(), -std::numeric_limits<double>::infinity());
    std::size_t entered = 0;
    for (const std::size_t p : order) {
      while (entered < order.size() && std::abs(ys[order[entered]] - ys[p]) > kRowTolerance) enter(order[entered++]);
      if (!out[text[p]] && overlapped(p)) out[text[p]] = 1;
    }
  }
  return out;
}

}  // namespace detail

namespace detail {

// The full index, for the questions the shape (below) leaves open: built from the line's glyphs on
// the first of them.
struct CaretFull {
  bool rtl = false;  // some glyph belongs to a right-to-left run
  // caret_stops(line), and their positions in it ordered by x and then offset.
  std::vector<CaretStop> stops;
  std::vector<std::size_t> by_x;
  // A tree over by_x giving the least offset of a range of it: node k covers what its children 2k
  // and 2k + 1 do, leaf by_x.size() + i holds by_x[i]'s offset.
  std::vector<std::uint64_t> least_offset;
  // The text glyphs' end offsets ascending, and for each the least glyph index among the glyphs of it
  // and of the ends after it: the glyph caret_x settles on for an offset is the first in line order
  // ending after it.
  std::vector<std::uint64_t> ends;
  std::vector<std::size_t> first_ending_after;
  std::size_t last_text = 0;  // 1 + its index; 0: none
  // stacked_glyphs(line); the rest only for a line with stacked glyphs.
  std::vector<std::uint8_t> stacked;
  bool any_stacked = false;
  // hit on a line with stacked glyphs. The text glyphs by the top of their box (the baseline less the
  // face's ascent), with the tallest box, to find those under a point near its y; by y then index,
  // to find a row; those on no stack in x order (stably).
  std::vector<std::pair<double, std::size_t>> by_top;
  double tallest = 0;
  std::vector<std::size_t> by_y;
  std::vector<std::size_t> unstacked_by_x;
  // The stacked text glyphs in line order, with the extent of their row (keyed by y).
  struct Stacked {
    double y;
    double left;
    double right;
    std::size_t index;
  };
  std::vector<Stacked> stacked_text;
  struct Row {
    double baseline;
    double left;
    double right;
  };
  std::vector<Row> rows;  // adjacent_row's stacked rows, in the order of their first glyph
};

// What one pass over a line's glyphs tells, allocating nothing per glyph: enough to click, step and
// place the caret on the common long line without the full index, whose sorts and tables cost a
// line of a million glyphs a sixth of a second.
//
// A forward line holds only text glyphs, their bytes rising without overlap inside [start, end].
// Its caret stops then fall into m + 1 groups: group k < m holds glyph k's start (and the end of
// glyph k - 1, or the line's start for k = 0), all at glyph k's leading edge; group m holds the last
// glyph's end and the line's end, at the end x. Offsets rise with the group, so "least offset" and
// "greatest offset" among groups are least and greatest k. Split into runs along which the groups'
// x never turns back, the nearest stop and the visual steps are binary searches in each run.
struct CaretShape {
  static constexpr std::size_t max_runs = 32;
  struct Run {
    std::size_t first = 0;  // groups [first, last], their x rising (or all equal) or falling
    std::size_t last = 0;
    bool falling = false;
  };
  bool rtl = false;      // some glyph belongs to a right-to-left run
  bool one_row = false;  // the text glyphs' baselines lie within kRowTolerance: none is stacked
  bool forward = false;
  std::size_t last_text = 0;  // 1 + its index; 0: none
  double end_x = 0;      // the caret x past every glyph
  // Forward, every glyph's x and advance finite, and at most max_runs runs; else 0.
  std::size_t runs = 0;
  std::array<Run, max_runs> run{};
};

// The shape of the line, and its full index once asked for (see CaretCache).
struct CaretIndex {
  CaretShape shape;
  mutable std::atomic<CaretFull*> full{nullptr};
  ~CaretIndex() { delete full.load(std::memory_order_acquire); }
};

}  // namespace detail

namespace {

using detail::CaretFull;
using detail::CaretIndex;
using detail::CaretShape;

CaretFull build_index(const Line& line) {
  const GlyphList& glyphs = line.glyphs;
  CaretFull ix;
  ix.rtl = std::any_of(glyphs.begin(), glyphs.end(), [](const PlacedGlyph& g) { return g.rtl; });

  ix.stops = caret_stops(line);
  const std::size_t n = ix.stops.size();
  ix.by_x.resize(n);
  for (std::size_t i = 0; i < n; ++i) ix.by_x[i] = i;
  // Offsets ascend with the index, so the index breaks ties of x as the offset does. A run of one
  // direction has its stops' x rising or falling already: the order is then kept or reversed.
  const auto x_less = [&](std::size_t a, std::size_t b) {
    const double xa = ix.stops[a].second, xb = ix.stops[b].second;
    return xa < xb || (!(xb < xa) && a < b);
  };
  if (std::is_sorted(ix.by_x.rbegin(), ix.by_x.rend(), x_less)) std::reverse(ix.by_x.begin(), ix.by_x.end());
  else if (!std::is_sorted(ix.by_x.begin(), ix.by_x.end(), x_less)) std::sort(ix.by_x.begin(), ix.by_x.end(), x_less);
  ix.least_offset.assign(2 * n, 0);
  for (std::size_t i = 0; i < n; ++i) ix.least_offset[n + i] = ix.stops[ix.by_x[i]].first;
  for (std::size_t k = n; k-- > 1;) ix.least_offset[k] = std::min(ix.least_offset[2 * k], ix.least_offset[2 * k + 1]);

  std::vector<std::pair<std::uint64_t, std::size_t>> by_end;
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (is_text(glyphs[i])) by_end.emplace_back(line.byte_of(glyphs[i]) + glyphs[i].len, i);
  // Ends rise along a left-to-right line and fall along a right-to-left one.
  if (std::is_sorted(by_end.rbegin(), by_end.rend())) std::reverse(by_end.begin(), by_end.end());
  else if (!std::is_sorted(by_end.begin(), by_end.end())) std::sort(by_end.begin(), by_end.end());
  ix.ends.resize(by_end.size());
  ix.first_ending_after.resize(by_end.size());
  std::size_t least = std::numeric_limits<std::size_t>::max();
  for (std::size_t k = by_end.size(); k-- > 0;) {
    least = std::min(least, by_end[k].second);
    ix.ends[k] = by_end[k].first;
    ix.first_ending_after[k] = least;
  }
  ix.last_text = last_text_glyph(line);

  ix.stacked = stacked_glyphs(line);
  ix.any_stacked = std::find(ix.stacked.begin(), ix.stacked.end(), 1) != ix.stacked.end();
  if (!ix.any_stacked) return ix;
  const std::vector<Extent> rows_by_y = row_extents(line, [](const PlacedGlyph& g) { return g.y; });
  // The glyphs' y and x for the sorts below, read once each (see row_extents).
  std::vector<double> ys(glyphs.size()), xs(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const PlacedGlyph& g = glyphs[i];
    ys[i] = g.y;
    xs[i] = g.x;
    if (!is_text(g)) continue;
    const double base = line.baseline + g.y;
    const double top = base - face_ascent(g);
    ix.by_top.emplace_back(top, i);
    ix.tallest = std::max(ix.tallest, base + face_descent(g) - top);
    ix.by_y.push_back(i);
    if (ix.stacked[i]) ix.stacked_text.push_back({g.y, rows_by_y[i].left, rows_by_y[i].right, i});
    else ix.unstacked_by_x.push_back(i);
  }
  std::sort(ix.by_top.begin(), ix.by_top.end());
  std::sort(ix.by_y.begin(), ix.by_y.end(), [&](std::size_t a, std::size_t b) {
    return ys[a] < ys[b] || (!(ys[b] < ys[a]) && a < b);
  });
  std::stable_sort(ix.unstacked_by_x.begin(), ix.unstacked_by_x.end(),
                   [&](std::size_t a, std::size_t b) { return xs[a] < xs[b]; });
  const std::vector<Extent> extents = row_extents(line, [&](const PlacedGlyph& g) { return line.baseline + g.y; });
  // The baselines of the rows found so far, ordered: a glyph looks for a row near its baseline among
  // that baseline's neighbours rather than among all the rows.
  std::set<double> found;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const PlacedGlyph& g = glyphs[i];
    if (!is_text(g) || !ix.stacked[i]) continue;
    const double base = line.baseline + g.y;
    const auto near = found.lower_bound(base - kRowTolerance);
    const auto within = [&](std::set<double>::iterator it) {
      return it != found.end() && std::abs(*it - base) <= kRowTolerance;
    };
    if (within(near) || (near != found.begin() && within(std::prev(near)))) continue;
    found.insert(base);
    ix.rows.push_back({base, extents[i].left, extents[i].right});
  }
  return ix;
}

// The caret x past every text glyph (`last`: 1 + the last one's index, 0 for a line without any).
double past_glyphs_x(const Line& line, std::size_t last_text) {
  if (last_text == 0) return line.end_x;
  const PlacedGlyph last = line.glyphs[last_text - 1];
  if (last.rtl) return last.x;
  if (!last.visible && last.x >= line.end_x - 1e-9) return last.x + last.advance;
  return line.end_x;
}

// The caret x of a stop group on a forward line: glyph k's leading edge, or the end x.
double group_x(const Line& line, const CaretShape& shape, std::size_t k) {
  if (k == line.glyphs.size()) return shape.end_x;
  const PlacedGlyph& g = line.glyphs[k];
  return g.rtl ? g.x + g.advance : g.x;
}

// `glyphs` are the line's, as its list or as the glyphs the list was made from (the same values).
template <class Glyphs>
CaretShape build_shape(const Line& line, const Glyphs& glyphs) {
  CaretShape shape;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  const std::size_t m = glyphs.size();
  bool forward = m > 0;
  std::uint64_t last_end = line.start;
  // The runs while the line is forward with finite x: each ends where the groups' x turns back, the
  // turning group ending one run and beginning the next. Group k's x is taken with glyph k, the end
  // group's after the pass.
  bool runs_ok = true;
  std::size_t runs = 0;
  CaretShape::Run current{0, 0, false};
  bool known = false;  // whether the current run's direction is set yet
  double previous = 0;
  // Taken once a glyph: kept inline, where a call of its own spilled the run's state to memory and
  // read it back at every glyph of every line composition sets.
  const auto step = [&](std::size_t k, double x) __attribute__((always_inline)) {
    if (!std::isfinite(x)) {
      runs_ok = false;
      return;
    }
    if (k > 0 && x != previous) {
      const bool falling = x < previous;
      if (!known) {
        current.falling = falling;
        known = true;
      } else if (falling != current.falling) {
        if (runs + 1 == CaretShape::max_runs) {
          runs_ok = false;
          return;
        }
        shape.run[runs++] = current;
        current = {k - 1, k - 1, falling};
      }
    }
    current.last = k;
    previous = x;
  };
  // The shape's flag and count as locals while the glyphs are read: written into the shape at every
  // glyph, they went to memory and back each time.
  bool rtl = false;
  std::size_t last_text = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const PlacedGlyph& g = glyphs[i];
    rtl = rtl || g.rtl;
    if (!is_text(g)) {
      forward = false;
      continue;
    }
    last_text = i + 1;
    lo = std::min(lo, g.y);
    hi = std::max(hi, g.y);
    forward = forward && line.byte_of(g) >= last_end && line.byte_of(g) + g.len > line.byte_of(g);
    last_end = line.byte_of(g) + g.len;
    if (forward && runs_ok) step(i, std::isfinite(g.advance) ? (g.rtl ? g.x + g.advance : g.x) : g.advance);
  }
  shape.rtl = rtl;
  shape.last_text = last_text;
  shape.one_row = !(hi - lo > kRowTolerance);
  shape.forward = forward && last_end <= line.end;
  shape.end_x = past_glyphs_x(line, shape.last_text);
  if (!shape.forward || !runs_ok) return shape;
  step(m, shape.end_x);
  if (!runs_ok) return shape;
  shape.run[runs++] = current;
  shape.runs = runs;
  return shape;
}

// The shape composition recorded with the line, when that fits the line: its counts and run bounds
// are checked, so a record left on a line whose glyphs changed cannot lead a search out of them.
std::optional<CaretShape> recorded_shape(const Line& line) {
  if (!line.caret_form.value) return std::nullopt;
  const CaretForm::Value& f = *line.caret_form.value;
  const GlyphList& glyphs = line.glyphs;
  const std::size_t m = glyphs.size();
  if (f.glyphs != m || f.last_text > m || f.runs > CaretForm::Value::max_runs || (f.runs > 0 && !f.forward))
    return std::nullopt;
  CaretShape shape;
  shape.rtl = f.rtl;
  shape.one_row = f.one_row;
  shape.forward = f.forward;
  if (f.last_text > 0) {
    shape.last_text = f.last_text;
    if (!is_text(glyphs[f.last_text - 1])) return std::nullopt;
  }
  if (f.forward && (shape.last_text == 0 || line.byte_of(glyphs.front()) < line.start || line.byte_of(glyphs.back()) > line.end))
    return std::nullopt;
  shape.end_x = past_glyphs_x(line, shape.last_text);
  std::size_t first = 0;
  bool falling = f.first_falling;
  for (std::size_t r = 0; r < f.runs; ++r) {
    const std::size_t last = r + 1 < f.runs ? std::size_t{f.turns[r]} : m;
    if (last < first || last > m) return std::nullopt;
    shape.run[r] = {first, last, falling};
    first = last;
    falling = !falling;
  }
  shape.runs = f.runs;
  return shape;
}

CaretShape build_shape(const Line& line) { return build_shape(line, line.glyphs); }

template <class Glyphs>
std::optional<CaretForm::Value> form_of(const Line& line, const Glyphs& glyphs) {
  const std::size_t m = glyphs.size();
  if (m >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  const CaretShape shape = build_shape(line, glyphs);
  if (shape.runs > CaretForm::Value::max_runs) return std::nullopt;
  CaretForm::Value f;
  f.glyphs = static_cast<std::uint32_t>(m);
  f.last_text = static_cast<std::uint32_t>(shape.last_text);
  f.runs = static_cast<std::uint8_t>(shape.runs);
  f.rtl = shape.rtl;
  f.one_row = shape.one_row;
  f.forward = shape.forward;
  f.first_falling = shape.runs > 0 && shape.run[0].falling;
  for (std::size_t r = 0; r + 1 < shape.runs; ++r) f.turns[r] = static_cast<std::uint32_t>(shape.run[r].last);
  return f;
}

}  // namespace

std::optional<CaretForm::Value> caret_form(const Line& line) { return form_of(line, line.glyphs); }

std::optional<CaretForm::Value> caret_form(const Line& line, std::span<const PlacedGlyph> glyphs) {
  return form_of(line, glyphs);
}

namespace {

const CaretIndex& cached_index(const Line& line) {
  if (const CaretIndex* ix = line.caret_cache.get()) return *ix;
  auto built = std::make_unique<CaretIndex>();
  if (std::optional<CaretShape> recorded = recorded_shape(line)) built->shape = *recorded;
  else built->shape = build_shape(line);
  return *line.caret_cache.publish(std::move(built));
}

const CaretShape& shape_of(const Line& line) { return cached_index(line).shape; }

const CaretFull& index_of(const Line& line) {
  const CaretIndex& cached = cached_index(line);
  if (const CaretFull* full = cached.full.load(std::memory_order_acquire)) return *full;
  auto built = std::make_unique<CaretFull>(build_index(line));
  CaretFull* expected = nullptr;
  if (cached.full.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return *built.release();
  return *expected;  // another thread's, built from the same glyphs
}

// Whether the full index is there already (its answers then cost no more than the shape's).
bool has_full(const Line& line) {
  const CaretIndex* ix = line.caret_cache.get();
  return ix && ix->full.load(std::memory_order_acquire);
}

// caret_x on a forward line: the glyph caret_x settles on is the first ending after the offset, and
// the glyphs' ends rise.
double caret_x_forward(const Line& line, const CaretShape& shape, std::uint64_t offset) {
  const GlyphList& glyphs = line.glyphs;
  const auto it = std::partition_point(glyphs.begin(), glyphs.end(),
                                       [&line, offset](const PlacedGlyph& g) { return line.byte_of(g) + g.len <= offset; });
  if (it == glyphs.end()) return shape.end_x;
  const PlacedGlyph& g = *it;
  if (offset < line.byte_of(g)) return g.rtl ? g.x + g.advance : g.x;
  const double t = static_cast<double>(offset - line.byte_of(g)) / static_cast<double>(g.len);
  return g.rtl ? g.x + (1 - t) * g.advance : g.x + t * g.advance;
}

// The least and greatest offsets of stop group k on a forward line.
std::uint64_t group_least(const Line& line, std::size_t k) {
  if (k == 0) return line.start;
  const PlacedGlyph& g = line.glyphs[k - 1];
  return line.byte_of(g) + g.len;
}
std::uint64_t group_greatest(const Line& line, std::size_t k) {
  return k == line.glyphs.size() ? line.end : line.byte_of(line.glyphs[k]);
}

// The first group of [first, last] for which `p` is false, `p` being true on a prefix of them.
template <class Pred>
std::size_t first_not(std::size_t first, std::size_t last, const Pred& p) {
  std::size_t lo = first, hi = last + 1;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (p(mid)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// nearest_stop on a forward line, as the full index answers it: the least distance, then the least
// offset. On each side of x the distance falls towards x along a run (exactly, rounding included),
// so each side's nearest groups, and those as near, are a stretch next to x found by binary search.
std::uint64_t nearest_stop_forward(const Line& line, const CaretShape& shape, double x) {
  if (!std::isfinite(x)) return line.start;  // NaN, or every distance infinite: the first stop
  const auto gx = [&](std::size_t k) { return group_x(line, shape, k); };
  double best_distance = std::numeric_limits<double>::infinity();
  std::size_t best = std::numeric_limits<std::size_t>::max();
  const auto consider = [&](double d, std::size_t k) {
    if (d < best_distance || (d == best_distance && k < best)) {
      best_distance = d;
      best = k;
    }
  };
  for (std::size_t r = 0; r < shape.runs; ++r) {
    const CaretShape::Run& run = shape.run[r];
    if (!run.falling) {
      // Groups [first, split) lie at or left of x, [split, last] right of it.
      const std::size_t split = first_not(run.first, run.last, [&](std::size_t k) { return gx(k) <= x; });
      if (split > run.first) {
        const double d = x - gx(split - 1);
        consider(d, first_not(run.first, split - 1, [&](std::size_t k) { return x - gx(k) > d; }));
      }
      if (split <= run.last) consider(gx(split) - x, split);
    } else {
      // Groups [first, split) lie right of x, [split, last] at or left of it.
      const std::size_t split = first_not(run.first, run.last, [&](std::size_t k) { return gx(k) > x; });
      if (split > run.first) {
        const double d = gx(split - 1) - x;
        consider(d, first_not(run.first, split - 1, [&](std::size_t k) { return gx(k) - x > d; }));
      }
      if (split <= run.last) consider(x - gx(split), split);
    }
  }
  return group_least(line, best);
}

// visual_step's search on a forward line: left, the greatest x below `limit` and the greatest offset
// there; right, the least x above it and the least offset there.
std::optional<std::uint64_t> step_forward(const Line& line, const CaretShape& shape, double limit, bool left) {
  const auto gx = [&](std::size_t k) { return group_x(line, shape, k); };
  std::optional<std::size_t> best;
  for (std::size_t r = 0; r < shape.runs; ++r) {
    const CaretShape::Run& run = shape.run[r];
    std::optional<std::size_t> k;
    if (left && !run.falling) {
      const std::size_t split = first_not(run.first, run.last, [&](std::size_t i) { return gx(i) < limit; });
      if (split > run.first) k = split - 1;
    } else if (left) {
      const std::size_t split = first_not(run.first, run.last, [&](std::size_t i) { return !(gx(i) < limit); });
      if (split <= run.last) {
        const double v = gx(split);
        k = first_not(split, run.last, [&](std::size_t i) { return !(gx(i) < v); }) - 1;
      }
    } else if (!run.falling) {
      const std::size_t split = first_not(run.first, run.last, [&](std::size_t i) { return !(gx(i) > limit); });
      if (split <= run.last) k = split;
    } else {
      const std::size_t split = first_not(run.first, run.last, [&](std::size_t i) { return gx(i) > limit; });
      if (split > run.first) {
        const double v = gx(split - 1);
        k = first_not(run.first, split - 1, [&](std::size_t i) { return gx(i) > v; });
      }
    }
    if (!k) continue;
    const double v = gx(*k), b = best ? gx(*best) : 0;
    if (!best || (left ? (v > b || (v == b && *k > *best)) : (v < b || (v == b && *k < *best)))) best = k;
  }
  if (!best) return std::nullopt;
  return left ? group_greatest(line, *best) : group_least(line, *best);
}

// The least offset among by_x[first, last).
std::uint64_t least_offset(const CaretFull& ix, std::size_t first, std::size_t last) {
  std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
  const std::size_t n = ix.by_x.size();
  for (std::size_t l = first + n, r = last + n; l < r; l /= 2, r /= 2) {
    if (l & 1) least = std::min(least, ix.least_offset[l++]);
    if (r & 1) least = std::min(least, ix.least_offset[--r]);
  }
  return least;
}

// The stop nearest to x, the one with the least offset among equally near ones. Left of x the
// distance falls as the stops' x rises, right of it it grows: the nearest on each side, and those as
// near, are a run next to x, found by binary search.
std::uint64_t nearest_stop(const CaretFull& ix, double x) {
  if (std::isnan(x)) return ix.stops.front().first;
  const auto stop_x = [&](std::size_t i) { return ix.stops[ix.by_x[i]].second; };
  const auto distance = [&](std::size_t i) { return std::abs(stop_x(i) - x); };
  const std::size_t n = ix.by_x.size();
  std::size_t lo = 0, hi = n;  // the first stop right of x
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (stop_x(mid) <= x) lo = mid + 1;
    else hi = mid;
  }
  const std::size_t split = lo;
  double best_distance = std::numeric_limits<double>::infinity();
  std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
  const auto consider = [&](double d, std::uint64_t offset) {
    if (d < best_distance || (d == best_distance && offset < best)) {
      best_distance = d;
      best = offset;
    }
  };
  if (split > 0) {
    const double d = distance(split - 1);
    std::size_t a = 0, b = split - 1;  // the first of the run as near
    while (a < b) {
      const std::size_t mid = a + (b - a) / 2;
      if (distance(mid) > d) a = mid + 1;
      else b = mid;
    }
    consider(d, least_offset(ix, a, split));
  }
  if (split < n) {
    const double d = distance(split);
    std::size_t a = split + 1, b = n;  // one past the run as near
    while (a < b) {
      const std::size_t mid = a + (b - a) / 2;
      if (distance(mid) > d) b = mid;
      else a = mid + 1;
    }
    consider(d, least_offset(ix, split, a));
  }
  // Every distance infinite (x itself infinite): the first stop, as the nearest of equals.
  if (best == std::numeric_limits<std::uint64_t>::max()) return ix.stops.front().first;
  return best;
}

double caret_x_indexed(const Line& line, const CaretFull& ix, std::uint64_t offset) {
  const auto k = static_cast<std::size_t>(std::upper_bound(ix.ends.begin(), ix.ends.end(), offset) - ix.ends.begin());
  if (k < ix.ends.size()) {
    const PlacedGlyph& g = line.glyphs[ix.first_ending_after[k]];
    if (offset < line.byte_of(g)) return g.rtl ? g.x + g.advance : g.x;
    const double t = static_cast<double>(offset - line.byte_of(g)) / static_cast<double>(g.len);
    return g.rtl ? g.x + (1 - t) * g.advance : g.x + t * g.advance;
  }
  return past_glyphs_x(line, ix.last_text);
}

struct LineAt {
  std::size_t frame = 0;
  const Line* line = nullptr;
};

// The line an offset belongs to: the first holding it, else the first ending at it that ends its
// paragraph, else the first ending at it (a soft line end, when no next line begins there).
// From frame `first` on: for a caller that knows no earlier line ends at `offset` or past it.
std::optional<LineAt> line_of(const ComposedStory& story, std::uint64_t offset, std::size_t first = 0) {
  std::optional<LineAt> remembered;
  for (std::size_t f = first; f < story.frames.size(); ++f)
    for (const Line& l : story.frames[f].lines) {
      if (l.start <= offset && offset < l.end) return LineAt{f, &l};
      if (l.end == offset) {
        if (l.last_in_para) return LineAt{f, &l};
        if (!remembered) remembered = LineAt{f, &l};
      }
    }
  return remembered;
}

std::uint64_t snapped(std::string_view text, std::uint64_t offset) {
  return text.empty() ? offset : char_start(text, offset);
}

// The line's end for a point past its content: a paragraph's last line gives its end; a soft-wrapped
// line gives the end of what was hit, never past the line.
std::uint64_t past_end(const Line& line, std::uint64_t candidate, bool holds_last) {
  if (holds_last && line.last_in_para) return line.end;
  return std::min(candidate, line.end);
}

std::uint64_t hit_in_x_order(const Line& line, const std::vector<std::size_t>& glyphs, double x);

std::uint64_t hit_stacked(const Line& line, Point at, const CaretFull& ix) {
  const GlyphList& glyphs = line.glyphs;
  // Of the glyphs under the point, the one whose baseline is nearest, the rightmost of equals, the
  // first in line order of those. A box holding at.y starts at most the tallest box's height above
  // it: only glyphs whose top lies that far up (and a margin for rounding) are looked at.
  const auto nearer = [&](std::size_t a, std::size_t b) {
    const double da = std::abs(line.baseline + glyphs[a].y - at.y);
    const double db = std::abs(line.baseline + glyphs[b].y - at.y);
    if (da != db) return da < db;
    if (glyphs[a].x != glyphs[b].x) return glyphs[a].x > glyphs[b].x;
    return a < b;
  };
  std::optional<std::size_t> under;
  const double reach = 2 * ix.tallest + 1;
  const auto first = std::lower_bound(ix.by_top.begin(), ix.by_top.end(), std::pair{at.y - reach, std::size_t{0}});
  const auto last = std::upper_bound(ix.by_top.begin(), ix.by_top.end(), std::pair{at.y, std::numeric_limits<std::size_t>::max()});
  const bool searchable = std::isfinite(at.y) && std::isfinite(reach);
  for (auto it = searchable ? first : ix.by_top.begin(); it < (searchable ? last : ix.by_top.end()); ++it) {
    const PlacedGlyph& g = glyphs[it->second];
    const double base = line.baseline + g.y;
    if (span_min(g) - 0.01 <= at.x && at.x <= span_max(g) + 0.01 && base - face_ascent(g) <= at.y &&
        at.y <= base + face_descent(g) && (!under || nearer(it->second, *under)))
      under = it->second;
  }
  // The row of glyph p: the text glyphs whose y lies within the tolerance of its own, in x order
  // (stably, as the line holds them).
  const auto row_of = [&](std::size_t p) {
    const double y = glyphs[p].y;
    const auto y_less = [&](std::size_t i, double v) { return glyphs[i].y < v; };
    const auto less_y = [&](double v, std::size_t i) { return v < glyphs[i].y; };
    const auto from = std::lower_bound(ix.by_y.begin(), ix.by_y.end(), y - 2 * kRowTolerance, y_less);
    const auto to = std::upper_bound(ix.by_y.begin(), ix.by_y.end(), y + 2 * kRowTolerance, less_y);
    std::vector<std::size_t> members;
    for (auto it = from; it < to; ++it)
      if (std::abs(glyphs[*it].y - y) <= kRowTolerance) members.push_back(*it);
    std::sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
      return glyphs[a].x < glyphs[b].x || (!(glyphs[b].x < glyphs[a].x) && a < b);
    });
    return members;
  };
  if (under) return ix.stacked[*under] ? hit_in_x_order(line, row_of(*under), at.x) : hit_in_x_order(line, ix.unstacked_by_x, at.x);
  // Beside every glyph: the stacked row whose extent (widened by 1) holds x and whose baseline is
  // nearest.
  const CaretFull::Stacked* best = nullptr;
  double best_distance = std::numeric_limits<double>::infinity();
  for (const CaretFull::Stacked& g : ix.stacked_text) {
    if (!(g.left - 1 <= at.x && at.x <= g.right + 1)) continue;
    const double d = std::abs(line.baseline + g.y - at.y);
    if (d < best_distance) {
      best_distance = d;
      best = &g;
    }
  }
  return best ? hit_in_x_order(line, row_of(best->index), at.x) : hit_in_x_order(line, ix.unstacked_by_x, at.x);
}

// The text glyphs a drop cap's box stands for, when the point lies in the box of some line.
struct DropHit {
  const Line* line = nullptr;
  std::vector<std::size_t> glyphs;  // indices into the line's glyphs
};

std::optional<DropHit> drop_cap_under(const FrameText& frame, Point at) {
  for (const Line& l : frame.lines) {
    if (!l.drop_cap) continue;
    const Rect& r = l.drop_cap->rect;
    if (!r.contains_half_open(at)) continue;
    DropHit out{&l, {}};
    for (std::size_t i = 0; i < l.glyphs.size(); ++i)
      if (const PlacedGlyph g = l.glyphs[i]; is_text(g) && l.byte_of(g) < l.drop_cap->end) out.glyphs.push_back(i);
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t char_start(std::string_view text, std::uint64_t offset) {
  if (offset >= text.size()) return offset;
  const auto continuation = [&](std::uint64_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  std::uint64_t start = offset;
  for (int back = 0; back < 3 && start > 0 && continuation(start); ++back) --start;
  // Malformed text (stray continuation bytes, a cut sequence) leaves every byte a character of its
  // own: the offset stays where it is.
  return utf8::decode(text, start).len > offset - start ? start : offset;
}

double caret_x(const Line& line, std::uint64_t offset) {
  const CaretShape& shape = shape_of(line);
  if (shape.forward && !has_full(line)) return caret_x_forward(line, shape, offset);
  return caret_x_indexed(line, index_of(line), offset);
}

namespace {

std::optional<CaretPos> caret_at(const ComposedStory& story, std::uint64_t offset, std::size_t first);

}  // namespace

std::optional<CaretPos> caret(const ComposedStory& story, std::uint64_t offset, std::string_view text) {
  return caret_at(story, snapped(text, offset), 0);
}

std::optional<CaretPos> caret_from(const ComposedStory& story, std::size_t first, std::uint64_t offset) {
  return caret_at(story, offset, first);
}

std::optional<std::size_t> caret_frame_from(const ComposedStory& story, std::size_t first, std::uint64_t offset) {
  // caret_at's frame: that of the line it places the caret on.
  const std::optional<LineAt> at = line_of(story, offset, first);
  if (!at) return std::nullopt;
  return at->frame;
}

namespace {

std::optional<CaretPos> caret_at(const ComposedStory& story, std::uint64_t offset, std::size_t first) {
  const std::optional<LineAt> at = line_of(story, offset, first);
  if (!at) return std::nullopt;
  const Line& line = *at->line;
  const CaretShape& shape = shape_of(line);
  // A forward line on one row: the x without the full index, and no stacked glyph to stand on.
  const bool plain = shape.forward && shape.one_row && !has_full(line);
  const CaretFull* ix = plain ? nullptr : &index_of(line);
  CaretPos pos;
  pos.frame = at->frame;
  pos.x = plain ? caret_x_forward(line, shape, offset) : caret_x_indexed(line, *ix, offset);
  if (line.drop_cap && offset < line.drop_cap->end) {
    pos.y = line.drop_cap->baseline;
    pos.ascent = line.drop_cap->baseline - line.drop_cap->rect.y0;
    pos.descent = line.descent;
    return pos;
  }
  pos.y = line.baseline;
  pos.ascent = line.ascent;
  pos.descent = line.descent;
  if (plain) return pos;
  // The glyph holding the offset, or the first after it: the first in line order ending after it.
  const auto k = static_cast<std::size_t>(std::upper_bound(ix->ends.begin(), ix->ends.end(), offset) - ix->ends.begin());
  if (k < ix->ends.size()) {
    const std::size_t i = ix->first_ending_after[k];
    if (ix->stacked[i]) {
      const PlacedGlyph& g = line.glyphs[i];
      pos.y = line.baseline + g.y;
      pos.ascent = face_ascent(g);
      pos.descent = face_descent(g);
    }
  }
  return pos;
}

}  // namespace

std::vector<CaretStop> caret_stops(const Line& line) {
  // The glyphs stand in display order: by ascending offset on a left-to-right line, by descending
  // offset on a right-to-left one. Read in the order that ascends, their offsets mostly come sorted
  // already (a long line then costs no sort), and are sorted only when they do not.
  const GlyphList& glyphs = line.glyphs;
  const auto first_text = std::find_if(glyphs.begin(), glyphs.end(), is_text);
  const auto last_text = std::find_if(glyphs.rbegin(), glyphs.rend(), is_text);
  const bool backwards = first_text != glyphs.end() && line.byte_of(*first_text) > line.byte_of(*last_text);
  std::vector<std::uint64_t> offsets;
  offsets.reserve(2 * glyphs.size() + 2);
  offsets.push_back(line.start);
  const auto add = [&offsets, &line](const PlacedGlyph& g) {
    if (!is_text(g)) return;
    offsets.push_back(line.byte_of(g));
    offsets.push_back(line.byte_of(g) + g.len);
  };
  if (backwards) {
    std::for_each(glyphs.rbegin(), glyphs.rend(), add);
  } else {
    std::for_each(glyphs.begin(), glyphs.end(), add);
  }
  offsets.push_back(line.end);
  if (!std::is_sorted(offsets.begin(), offsets.end())) std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::vector<CaretStop> stops;
  stops.reserve(offsets.size());
  // caret_x of every offset in one pass: the glyph caret_x settles on is the first text glyph in
  // line order ending after the offset, and for ascending offsets that glyph never moves back (a
  // glyph passed because it ends at or before one offset ends before every later one too).
  const double end_x = past_glyphs_x(line, last_text_glyph(line));
  std::size_t i = 0;
  for (const std::uint64_t o : offsets) {
    if (o < line.start || o > line.end) continue;
    while (i < glyphs.size() && (!is_text(glyphs[i]) || o >= line.byte_of(glyphs[i]) + glyphs[i].len)) ++i;
    if (i == glyphs.size()) {
      stops.emplace_back(o, end_x);  // past every glyph
      continue;
    }
    const PlacedGlyph& g = glyphs[i];
    double x;
    if (o < line.byte_of(g)) {
      x = g.rtl ? g.x + g.advance : g.x;
    } else {
      const double t = static_cast<double>(o - line.byte_of(g)) / static_cast<double>(g.len);
      x = g.rtl ? g.x + (1 - t) * g.advance : g.x + t * g.advance;
    }
    stops.emplace_back(o, x);
  }
  return stops;
}

const Line* hit_line(const FrameText& frame, Point at) {
  if (frame.lines.empty()) return nullptr;
  const auto vertical_distance = [&](const Line& l) {
    const double top = l.baseline - l.ascent;
    const double bottom = l.baseline + l.descent;
    if (at.y < top) return top - at.y;
    if (at.y > bottom) return at.y - bottom;
    return 0.0;
  };
  const auto horizontal_distance = [&](const Line& l) {
    if (at.x < l.left) return l.left - at.x;
    if (at.x > l.right) return at.x - l.right;
    return 0.0;
  };
  // With several columns only the lines of the column under x compete; a point outside every
  // column's slack competes among the lines of the nearest column rather than jumping to the frame's
  // first line.
  double reach = 0;
  if (frame.columns.size() > 1) {
    reach = std::numeric_limits<double>::infinity();
    for (const Line& l : frame.lines) reach = std::min(reach, horizontal_distance(l));
    reach = std::max(reach, kColumnSlack);
  }
  const Line* best = nullptr;
  double best_distance = std::numeric_limits<double>::infinity();
  for (const Line& l : frame.lines) {
    if (frame.columns.size() > 1 && !(horizontal_distance(l) <= reach)) continue;
    const double d = vertical_distance(l);
    if (!best || d < best_distance) {
      best = &l;
      best_distance = d;
    }
  }
  return best ? best : &frame.lines.front();
}

namespace {

// hit_sorted for glyphs already in x order.
std::uint64_t hit_in_x_order(const Line& line, const std::vector<std::size_t>& glyphs, double x) {
  if (glyphs.empty()) return line.last_in_para ? line.end : line.start;
  double largest = -std::numeric_limits<double>::infinity();
  for (const std::size_t i : glyphs) {
    const PlacedGlyph g = line.glyphs[i];
    const double m = midpoint(g);
    if (largest <= x && x < m) return line.byte_of(g);
    largest = std::max(largest, m);
  }
  const std::size_t last = shape_of(line).last_text;
  const bool holds_last = last > 0 && std::find(glyphs.begin(), glyphs.end(), last - 1) != glyphs.end();
  const PlacedGlyph back = line.glyphs[glyphs.back()];
  return past_end(line, line.byte_of(back) + back.len, holds_last);
}

}  // namespace

std::uint64_t hit_sorted(const Line& line, std::vector<std::size_t> glyphs, double x) {
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [&](std::size_t a, std::size_t b) { return line.glyphs[a].x < line.glyphs[b].x; });
  return hit_in_x_order(line, glyphs, x);
}

namespace {

// The offset nearest to `at` among the caret stops of `line`.
std::optional<std::uint64_t> hit_in(const Line& line, Point at) {
  const CaretShape& shape = shape_of(line);
  if (shape.rtl) {
    if (shape.runs > 0 && !has_full(line)) return nearest_stop_forward(line, shape, at.x);
    const CaretFull& ix = index_of(line);
    if (ix.stops.empty()) return std::nullopt;
    return nearest_stop(ix, at.x);
  }
  if (!shape.one_row) {
    const CaretFull& ix = index_of(line);
    if (ix.any_stacked) return hit_stacked(line, at, ix);
  }

  double previous = -std::numeric_limits<double>::infinity();
  std::optional<std::uint64_t> candidate;
  for (const PlacedGlyph& g : line.glyphs) {
    if (!is_text(g)) continue;
    const double m = midpoint(g);
    if (previous <= at.x && at.x < m) return line.byte_of(g);
    candidate = line.byte_of(g) + g.len;
    previous = m;
  }
  if (!candidate) return line.last_in_para ? line.end : line.start;
  return past_end(line, *candidate, true);
}

// A line may go on with the text a marker shows that began on the line before it (the text broken
// inside): its start, the offset before the marker, has its caret where that text begins, on the line
// before. A hit there gives the marker's end instead (on this line, or on the one the text ends on),
// so that a click on the text's later lines does not put the caret up where it began.
std::uint64_t on_the_line(const ComposedStory& story, std::size_t frame_index, const Line& line, std::uint64_t offset) {
  if (offset != line.start || line.first_in_para) return offset;
  const FrameText& frame = story.frames[frame_index];
  const Line* before = nullptr;
  for (std::size_t i = 0; i < frame.lines.size(); ++i)
    if (&frame.lines[i] == &line) {
      if (i > 0) before = &frame.lines[i - 1];
      break;
    }
  for (std::size_t f = frame_index; !before && f-- > 0;)
    if (!story.frames[f].lines.empty()) before = &story.frames[f].lines.back();
  if (!before || before->end <= line.start) return offset;
  for (const PlacedGlyph& g : line.glyphs) {
    if (!is_text(g) || line.byte_of(g) != line.start) continue;
    return line.start + g.len <= line.end ? line.start + g.len : offset;
  }
  return offset;
}

}  // namespace

std::optional<std::uint64_t> hit(const ComposedStory& story, std::size_t frame_index, Point at) {
  if (frame_index >= story.frames.size()) return std::nullopt;
  const FrameText& frame = story.frames[frame_index];
  if (frame.lines.empty()) return frame.start;

  if (const std::optional<DropHit> drop = drop_cap_under(frame, at)) {
    if (drop->glyphs.empty()) return std::nullopt;
    std::optional<std::uint64_t> best;
    double best_distance = std::numeric_limits<double>::infinity();
    for (const std::size_t i : drop->glyphs)
      for (const PlacedGlyph g = drop->line->glyphs[i]; const std::uint64_t o : {drop->line->byte_of(g), drop->line->byte_of(g) + g.len}) {
        const double d = std::abs(caret_x(*drop->line, o) - at.x);
        if (d < best_distance) {
          best_distance = d;
          best = o;
        }
      }
    return best;
  }

  const Line& line = *hit_line(frame, at);
  const std::optional<std::uint64_t> found = hit_in(line, at);
  return found ? on_the_line(story, frame_index, line, *found) : found;
}

std::optional<std::uint64_t> hit_char(const ComposedStory& story, std::size_t frame_index, Point at) {
  if (frame_index >= story.frames.size()) return std::nullopt;
  const FrameText& frame = story.frames[frame_index];
  const Line* line = hit_line(frame, at);
  if (!line) return frame.start;

  std::vector<std::size_t> candidates;  // indices into the owner's glyphs
  const Line* owner = line;  // the line the candidates belong to
  if (const std::optional<DropHit> drop = drop_cap_under(frame, at)) {
    if (drop->glyphs.empty()) return std::nullopt;
    candidates = drop->glyphs;
    owner = drop->line;
  } else {
    for (std::size_t i = 0; i < line->glyphs.size(); ++i)
      if (is_text(line->glyphs[i])) candidates.push_back(i);
    if (candidates.empty()) return line->start;
  }
  std::size_t best = candidates.front();
  double best_distance = std::numeric_limits<double>::infinity();
  for (const std::size_t i : candidates) {
    const PlacedGlyph g = owner->glyphs[i];
    const double d = std::max({span_min(g) - at.x, at.x - span_max(g), 0.0});
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return owner->byte_of(owner->glyphs[best]);
}

bool line_rtl(const ComposedStory& story, std::uint64_t offset) {
  const std::optional<LineAt> at = line_of(story, offset);
  if (!at) return false;
  for (const PlacedGlyph& g : at->line->glyphs)
    if (is_text(g)) return g.rtl;
  return false;
}

std::optional<std::uint64_t> visual_step(const ComposedStory& story, std::uint64_t offset, bool left,
                                         std::string_view text) {
  offset = snapped(text, offset);
  const std::optional<LineAt> at = line_of(story, offset);
  if (!at) return std::nullopt;
  const Line& line = *at->line;
  const CaretShape& shape = shape_of(line);
  if (!shape.rtl) return std::nullopt;
  if (shape.runs > 0 && !has_full(line)) {
    const double x = caret_x_forward(line, shape, offset);
    return step_forward(line, shape, left ? x - kStepTolerance : x + kStepTolerance, left);
  }
  const CaretFull& ix = index_of(line);
  const double x = caret_x_indexed(line, ix, offset);
  const auto stop_x = [&](std::size_t i) { return ix.stops[i].second; };
  if (left) {
    // The stop of largest x left of x (less the tolerance), the later of equals: the last one before
    // them in x-then-offset order.
    const double limit = x - kStepTolerance;
    const auto it = std::partition_point(ix.by_x.begin(), ix.by_x.end(), [&](std::size_t i) { return stop_x(i) < limit; });
    if (it == ix.by_x.begin()) return std::nullopt;
    return ix.stops[*std::prev(it)].first;
  }
  // The stop of least x right of x (plus the tolerance), the earlier of equals.
  const double limit = x + kStepTolerance;
  const auto it = std::partition_point(ix.by_x.begin(), ix.by_x.end(), [&](std::size_t i) { return !(stop_x(i) > limit); });
  if (it == ix.by_x.end()) return std::nullopt;
  return ix.stops[*it].first;
}

std::optional<double> adjacent_row(const Line& line, bool up, double x, double y) {
  std::optional<double> best;
  for (const CaretFull::Row& r : index_of(line).rows) {
    if (!(r.left - kStepTolerance <= x && x < r.right - kStepTolerance)) continue;
    if (up) {
      if (r.baseline < y - kRowTolerance && (!best || r.baseline >= *best)) best = r.baseline;
    } else if (r.baseline > y + kRowTolerance && (!best || r.baseline < *best)) {
      best = r.baseline;
    }
  }
  return best;
}

const detail::CaretIndex* CaretCache::publish(std::unique_ptr<detail::CaretIndex> built) const {
  detail::CaretIndex* expected = nullptr;
  if (index_.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return built.release();
  return expected;  // another thread's, built from the same glyphs
}

void CaretCache::clear() noexcept { delete index_.exchange(nullptr, std::memory_order_acq_rel); }

namespace notes {

std::optional<NoteHit> hit_note_with(const ComposedStory& story, std::size_t frame, HitFn hit, Point at) {
  if (frame >= story.frames.size()) return std::nullopt;
  for (const PlacedNote& note : story.frames[frame].notes) {
    if (!note.rect.contains_half_open(at)) continue;
    std::optional<std::uint64_t> offset;
    if (note.composed && hit) offset = hit(*note.composed, 0, Point{at.x - note.origin.x, at.y - note.origin.y});
    // A cell's footnote is keyed among the cell's notes, not the story's: the hit names the cell too.
    return NoteHit{note.key, offset.value_or(0), note.cell};
  }
  return std::nullopt;
}

std::optional<CaretPos> note_caret(const ComposedStory& story, std::uint64_t key, std::uint64_t offset,
                                   const std::optional<PlacedNote::Cell>& cell) {
  for (std::size_t f = 0; f < story.frames.size(); ++f) {
    for (const PlacedNote& note : story.frames[f].notes) {
      if (note.cell != cell || note.key != key) continue;
      const std::optional<CaretPos> at = note.composed ? caret(*note.composed, offset) : std::nullopt;
      if (!at) return CaretPos{f, note.origin.x, note.origin.y + 10, 9, 3};
      return CaretPos{f, at->x + note.origin.x, at->y + note.origin.y, at->ascent, at->descent};
    }
  }
  return std::nullopt;
}

}  // namespace notes

}  // namespace qv::compose
