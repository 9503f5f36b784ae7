/*
 * Divides a strip's width among its tabs and runs the widget of a single tab. `fit` decides which
 * tabs are shown and, when they must shrink, passes them to the capping routine that `squeeze`
 * also uses. That routine searches for the largest common cap whose sum fits, then deals the
 * widths out in order. Sums are kept in double and narrowed to float only in the result. No state
 * is kept here between calls.
 */
#include "dock/tabs.hpp"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace qv::docking::tabs {

namespace {

float tabs_safe(float v) {
  // Tested before the clamp because `std::clamp` would let a NaN through; an infinite width
  // becomes 0 too, not kMaxExtent.
  if (!std::isfinite(v)) return 0.0f;
  return std::clamp(v, 0.0f, kMaxExtent);
}

// The shown widths at a cap c >= min_width: a tab no wider than min_width keeps its width, a wider one
// takes min(w, c). The narrow tabs' sum is fixed, so only the wide ones are summed per bisection step,
// two at a time in two running sums each (so that the loop does not wait on each addition).
struct TabsCapSum {
  double narrow = 0.0;
  std::vector<double> wide;

  // The total never falls as `cap` grows, which the bisection relies on. With six wide tabs the
  // vector loop takes four and the scalar loop the last two.
  double at(double cap) const {
    const std::size_t n = wide.size();
    const double* w = wide.data();
    const __m128d c = _mm_set1_pd(cap);
    __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      s0 = _mm_add_pd(s0, _mm_min_pd(_mm_loadu_pd(w + i), c));
      s1 = _mm_add_pd(s1, _mm_min_pd(_mm_loadu_pd(w + i + 2), c));
    }
    double lanes[2];
    _mm_storeu_pd(lanes, _mm_add_pd(s0, s1));
    double sum = lanes[0] + lanes[1];
    for (; i < n; ++i) sum += std::min(w[i], cap);
    return narrow + sum;
  }
};

AccessNode tab_node(const Tab& tab, const Rect& rect, bool enabled) {
  AccessNode n;
  n.id = tab.id;
  n.role = AccessRole::Tab;
  n.label = tab.title;
  n.rect = rect;
  n.enabled = enabled;
  n.selected = tab.selected;
  return n;
}

// squeeze over `count` tabs, the k-th being index_of(k), of safe widths. Working memory is one array
// of the wide tabs' widths beside the result (a strip of 4096 tabs is fitted every frame).
template <typename IndexOf>
std::vector<std::pair<std::size_t, float>> tabs_squeeze(std::span<const float> widths, std::size_t count,
                                                        IndexOf index_of, double avail, double least) {
  const auto width_of = [&](std::size_t i) { return i < widths.size() ? tabs_safe(widths[i]) : 0.0f; };
  // Ends as the widest tab, or `least` if that is more: a cap at which no tab is cut.
  double start = least;
  TabsCapSum sum;
  sum.wide.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const double w = width_of(index_of(k));
    start = std::max(start, w);
    if (w <= least) {
      sum.narrow += w;
    } else {
      sum.wide.push_back(w);
    }
  }
  double cap = start;
  if (sum.at(start) > avail) {
    // The sum at `high` is always too large, and `low` moves only to caps that fit. Widths 100, 60
    // and 30 into 150 with a least of 40: the first middle, 70, gives 160 and is too wide, and the
    // cap closes in on 60, for 60 + 60 + 30.
    double low = least, high = start;
    for (int step = 0; step < 32; ++step) {
      const double mid = low + (high - low) * 0.5;
      if (sum.at(mid) <= avail) {
        low = mid;
      } else {
        high = mid;
      }
    }
    cap = low;
  }
  std::vector<std::pair<std::size_t, float>> out;
  out.reserve(count);
  double remaining = avail;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = index_of(k);
    const double w = width_of(i);
    const double shown = std::min(w, std::max(std::min(w, least), cap));
    // Matters when even the least widths do not fit: three tabs of 50 into 100 with a least of 40
    // get 40, 40 and 20, and a fourth would get 0.
    const double given = std::min(shown, remaining);
    remaining = std::max(remaining - given, 0.0);
    out.emplace_back(i, static_cast<float>(given));
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::size_t, float>> squeeze(std::span<const float> widths, std::span<const std::size_t> indices,
                                                   float available, float min_width) {
  return tabs_squeeze(widths, indices.size(), [&](std::size_t k) { return indices[k]; }, tabs_safe(available),
                      tabs_safe(min_width));
}

TabFit fit(std::span<const float> widths, std::size_t active, float available, float min_width, float overflow_button) {
  TabFit out;
  const std::size_t n = widths.size();
  if (n == 0) return out;
  double total = 0.0, least_total = 0.0;
  const float avail = tabs_safe(available);
  const float least = tabs_safe(min_width);
  for (std::size_t i = 0; i < n; ++i) {
    const float w = tabs_safe(widths[i]);
    total += w;
    least_total += std::min(w, least);
  }
  if (total <= avail) {
    out.visible.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.visible.emplace_back(i, tabs_safe(widths[i]));
    return out;
  }
  // A lone tab never overflows; it takes the whole width even when that is below `min_width`.
  if (n == 1) {
    out.visible.emplace_back(0, avail);
    return out;
  }
  if (least_total <= avail) {
    out.visible = tabs_squeeze(widths, n, [](std::size_t k) { return k; }, avail, least);
    return out;
  }
  // Held to the available width so that `room` cannot go negative.
  const float button = std::min(tabs_safe(overflow_button), avail);
  const double room = static_cast<double>(avail) - button;
  const std::size_t first = std::min(active, n - 1);
  std::vector<std::size_t> shown;
  // The active tab's cost is set aside before the loop, so earlier tabs cannot use up its place.
  // It is shown even if it exceeds `room`; the squeeze then cuts it.
  double used = std::min(tabs_safe(widths[first]), least);
  for (std::size_t i = 0; i < n; ++i) {
    const double cost = std::min(tabs_safe(widths[i]), least);
    if (i == first) {
      shown.push_back(i);
    } else if (used + cost <= room) {
      shown.push_back(i);
      used += cost;
    } else {
      out.overflow.push_back(i);
    }
  }
  out.visible = tabs_squeeze(widths, shown.size(), [&](std::size_t k) { return shown[k]; }, room, least);
  out.overflow_width = button;
  return out;
}

Response Tab::show_at(Ui& ui, Rect& rect, const PaintFn& paint) const {
  ui.make_current();
  Host& host = ui.host();
  if (!usable(rect)) {
    rect = Rect{};
    // The tab is still described to accessibility, as disabled, though it has no area.
    host.access_node(tab_node(*this, rect, false));
    Response r;
    r.id = id;
    r.rect = rect;
    return r;
  }
  const Rect hit = rect.intersect(ui.clip_rect());
  const Response r = interact(ui, id, rect, hit, interactions);
  host.access_node(tab_node(*this, rect, ui.enabled()));
  const Painter painter = ui.painter().clipped(rect);
  if (paint) paint(painter, r);
  // Drawn after `paint` so that the caller's fill cannot cover the ring; the size test keeps the
  // inset rectangle from being empty.
  if (r.has_focus && rect.width() > 4.0f && rect.height() > 4.0f) {
    const Rect inset = rect.shrink(2.0f);
    Stroke s = focus_stroke ? *focus_stroke : host.style().selection_stroke;
    if (s.width > 0.0f && std::isfinite(s.width)) {
      // At most half the inset's shorter side, so opposite edges do not overlap: a tab 6 points
      // high leaves an inset of 2 and a stroke of at most 1.
      s.width = std::min(s.width, std::min(inset.width(), inset.height()) * 0.5f);
      painter.rect_stroke_inside(inset, s);
    }
  }
  return r;
}

}  // namespace qv::docking::tabs
