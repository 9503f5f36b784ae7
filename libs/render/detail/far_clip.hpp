#pragma once
// Cutting paths down to a box around the image before they reach the rasteriser. The rasteriser keeps
// device coordinates in 24.8 fixed point: past about ±8.4 million pixels they wrap around and a shape
// is drawn wrongly or not at all. Paths that reach that far are cut to a box that lies well inside
// that range and far outside the image, so that everything the image shows is unchanged.
#include <vector>

#include "geom/affine.hpp"
#include "geom/bezpath.hpp"
#include "geom/rect.hpp"

namespace qv::raster::detail {

// The filled area of `path` (user space, subpaths closed implicitly) mapped by `to_device`, inside
// `box`, as a device-space path: each subpath is clipped as a polygon whose curves stay curves where
// they lie inside the box and become lines along the box edges outside it, so that every point inside
// the box keeps its winding number under both fill rules. Curves are halved at most 40 times while
// they straddle an edge, so the work is bounded by the size of the path.
BezPath clip_fill(const BezPath& path, const Affine& to_device, const Rect& box);

// The parts of each subpath of `path` (user space) whose image under `to_device` lies inside `box`, as
// open user-space paths; `start` is the arc length (user units) of the subpath before the part, so
// that a dash pattern can carry on with the phase it had. A subpath entirely inside the box comes back
// whole, closed if it was.
struct StrokePiece {
  BezPath path;
  double start = 0.0;
};
std::vector<StrokePiece> clip_stroke(const BezPath& path, const Affine& to_device, const Rect& box);

}  // namespace qv::raster::detail
