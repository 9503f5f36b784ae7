// The free stretch of a column for one line beside text-wrap rectangles.
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "compose/frame_spec.hpp"

namespace qv::compose {

namespace {

// Each step returns, moves y below a rectangle's bottom or makes y infinite, so the loop ends on its
// own for sane input; the cap bounds it when huge coordinates make a step too small to move y.
constexpr int kMaxTries = 4000;

struct Stretch {
  double x0;
  double x1;
};

}  // namespace

std::optional<Slot> wrap_slot(const std::vector<WrapRect>& wraps, const Rect& column, double y, double above,
                              double below, double jump_clearance, double grid_step, double em) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // A line at no position has no room anywhere.
  if (std::isnan(y)) return std::nullopt;
  const double first = y;
  const double clearance = jump_clearance > 0 ? jump_clearance : 0.0;
  const double min_width = 1.5 * em;
  // Asked for every line set beside text wrap and every position guessed ahead of breaking: the
  // stretches are kept in the thread's buffers rather than allocated for each call.
  thread_local std::vector<Stretch> free, next;
  for (int attempt = 0; attempt < kMaxTries; ++attempt) {
    // Jump objects: the line goes below the lowest one it meets, before anything else is looked at.
    std::optional<double> jump_bottom;
    for (const WrapRect& w : wraps) {
      const Rect& r = w.rect;
      if (w.mode != WrapMode::jumpObject) continue;
      if (column.x1 > r.x0 && column.x0 < r.x1 && r.y0 + 1e-6 < y && y - clearance < r.y1 - 1e-6)
        if (!jump_bottom || r.y1 > *jump_bottom) jump_bottom = r.y1;
    }
    if (jump_bottom) {
      y = *jump_bottom + clearance;
      if (grid_step > 0) y = first + std::fmax(std::ceil((y - first - 5e-7) / grid_step), 0.0) * grid_step;
    } else {
      const double top = y - above, bottom = y + below;
      free.assign(1, Stretch{column.x0, column.x1});
      bool blocked = false;
      for (const WrapRect& w : wraps) {
        const Rect& r = w.rect;
        if (!(bottom > r.y0)) continue;
        if (w.mode == WrapMode::jumpToNextColumn) {
          if (column.x1 > r.x0 && r.x1 > column.x0) {
            blocked = true;
            break;
          }
        } else if ((w.mode == WrapMode::boundingBox || w.mode == WrapMode::contour) && r.y1 > top) {
          next.clear();
          for (const Stretch& s : free) {
            if (s.x1 <= r.x0 || s.x0 >= r.x1) {
              next.push_back(s);
              continue;
            }
            if (r.x0 > s.x0) next.push_back({s.x0, r.x0});
            if (s.x1 > r.x1) next.push_back({r.x1, s.x1});
          }
          free.swap(next);
        }
      }
      if (!blocked) {
        const Stretch* best = nullptr;
        for (const Stretch& s : free)
          if (s.x1 - s.x0 >= min_width && (!best || s.x1 - s.x0 >= best->x1 - best->x0)) best = &s;
        if (best) return Slot{y, best->x0, best->x1};
      }
      // No room here: the line goes below the wrap that ends first among those it meets.
      std::optional<double> lowest;
      for (const WrapRect& w : wraps) {
        const Rect& r = w.rect;
        if (w.mode == WrapMode::jumpObject) continue;
        if (r.y0 < bottom && top < r.y1)
          if (!lowest || r.y1 < *lowest) lowest = r.y1;
      }
      y = lowest ? *lowest + above : inf;
    }
    if (std::isnan(y) || y > column.y1) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace qv::compose
