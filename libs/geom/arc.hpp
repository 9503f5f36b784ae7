#pragma once
// Circular arcs and circles as cubic Bezier segments.
#include <vector>

#include "geom/bezier.hpp"
#include "geom/bezpath.hpp"
#include "geom/point.hpp"

namespace qv::arc {

// The arc c + cos(φ)·a + sin(φ)·b for φ from 0 to `sweep` (radians, either sign), where a and b are
// perpendicular and of equal length (the radius), appended as cubics. Each cubic spans at most a
// quarter turn and is split further until its radial error is below `tolerance` (a cubic on a quarter
// turn strays up to 2.7e-4 of the radius). A non-finite or zero sweep, or radius 0, appends nothing.
void append_cubics(Point c, Vec2 a, Vec2 b, double sweep, double tolerance, std::vector<CubicBez>& out);

// The full circle about `center` as four quarter-turn cubics with handles of 0.5522847498307936 × r
// (radial error at most 2.7e-4 × r): move-to (cx + r, cy), four cubic-tos turning towards +y (clockwise
// as seen on the page), close-path. A radius that is not above 0 or not finite gives an empty list.
BezPath circle(Point center, double radius);

}  // namespace qv::arc
