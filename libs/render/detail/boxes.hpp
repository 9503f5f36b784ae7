#pragma once
// Box helpers shared by the renderer's drawing code.
#include "geom/affine.hpp"
#include "geom/rect.hpp"

namespace qv::detail {

// The box around the four corners of `r` mapped by `m`; a NaN coordinate loses to a number (fmin, fmax).
Rect map_rect(const Affine& m, const Rect& r);

// `r` grown by `d` on every side.
inline Rect grown_by(const Rect& r, double d) { return {r.x0 - d, r.y0 - d, r.x1 + d, r.y1 + d}; }

// The two boxes share some area: strict comparisons, so boxes that only touch do not overlap and a
// NaN coordinate never overlaps.
inline bool overlaps(const Rect& a, const Rect& b) { return b.x0 < a.x1 && b.y0 < a.y1 && a.x0 < b.x1 && a.y0 < b.y1; }

}  // namespace qv::detail
