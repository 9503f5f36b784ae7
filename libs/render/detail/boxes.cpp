/*
 * Bounds a transformed rectangle by the extremes of its mapped corners, which suffice because an
 * affine map keeps edges straight.
 */
#include "render/detail/boxes.hpp"

#include <cmath>

namespace qv::detail {

Rect map_rect(const Affine& m, const Rect& r) {
  const Point corners[4] = {m.apply({r.x0, r.y0}), m.apply({r.x1, r.y0}), m.apply({r.x1, r.y1}), m.apply({r.x0, r.y1})};
  // Starting from a corner rather than zeros keeps the origin out of the box; a NaN here yields to
  // any later number.
  Rect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& p : corners) {
    out.x0 = std::fmin(out.x0, p.x);
    out.y0 = std::fmin(out.y0, p.y);
    out.x1 = std::fmax(out.x1, p.x);
    out.y1 = std::fmax(out.y1, p.y);
  }
  return out;
}

}  // namespace qv::detail
