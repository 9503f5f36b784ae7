#pragma once
// Box and path helpers shared by the renderer's drawing code.
#include <algorithm>

#include "geom/affine.hpp"
#include "geom/bezpath.hpp"
#include "geom/path.hpp"
#include "geom/rect.hpp"

namespace qv::detail {

// The box around the four corners of `r` mapped by `m`; a NaN coordinate loses to a number (fmin, fmax).
Rect map_rect(const Affine& m, const Rect& r);

// `r` grown by `d` on every side.
inline Rect grown_by(const Rect& r, double d) { return {r.x0 - d, r.y0 - d, r.x1 + d, r.y1 + d}; }

// The two boxes share some area: strict comparisons, so boxes that only touch do not overlap and a
// NaN coordinate never overlaps.
inline bool overlaps(const Rect& a, const Rect& b) { return b.x0 < a.x1 && b.y0 < a.y1 && a.x0 < b.x1 && a.y0 < b.y1; }

// Appends the outline of `r` as a closed subpath, clockwise on the page from its top left corner.
inline void add_rect(BezPath& path, const Rect& r) {
  path.move_to({r.x0, r.y0});
  path.line_to({r.x1, r.y0});
  path.line_to({r.x1, r.y1});
  path.line_to({r.x0, r.y1});
  path.close_path();
}

// The path has a subpath and every subpath is closed: what fills and aligned strokes need.
inline bool all_closed(const PathData& path) {
  return !path.subpaths.empty() &&
         std::all_of(path.subpaths.begin(), path.subpaths.end(), [](const SubPath& s) { return s.closed; });
}

}  // namespace qv::detail
