#pragma once
// The offset curve of a cubic: every point moved sideways by a signed distance along the normal
// (−ty, tx) of the unit tangent (tx, ty), approximated by cubics within a tolerance.
#include <vector>

#include "geom/bezier.hpp"
#include "geom/bezpath.hpp"

namespace qv {

// Appends the offset of c at `distance` as cubics, in the curve's direction, each point of them within
// `tolerance` of the true offset curve (a tolerance not above 1e-6, or NaN, counts as 1e-6). The first
// starts at p0 + distance·normal and the last ends at p3 + distance·normal, the normals taken from
// start_direction and end_direction. Consecutive cubics meet, except at a cusp of c, where the next
// one starts on the other side. Where the curve bends tighter than |distance| the offset forms a cusp
// and runs backwards for a while, as the true offset does. A curve whose points all lie within 1e-9
// of each other appends nothing; |distance| below 1e-9 appends c itself.
void offset_cubic_into(const CubicBez& c, double distance, double tolerance, std::vector<CubicBez>& out);

// The same as an element list: a move-to the first point, then a cubic-to for each cubic, with a
// line-to bridging the jump at each cusp. A degenerate curve gives only the move-to its p0.
BezPath offset_cubic(const CubicBez& c, double distance, double tolerance);

}  // namespace qv
