#pragma once
// The Ramer-Douglas-Peucker core shared by freehand simplification and raster tracing. Not part of
// the module's public surface: callers use freehand::simplify or trace::rdp, which fix the tolerance
// rules of their own.
#include <span>
#include <vector>

#include "geom/point.hpp"

namespace qv::detail {

// Keeps the first and last points and every point that the recursive form of the algorithm keeps:
// a range's interior point farthest from the chord (the first of equal distances) is kept when
// `epsilon >= distance` does not hold, and both halves are worked in turn. The distance is measured
// from the range's first point when the chord is shorter than `degenerate_chord`, else perpendicular
// to it. Two points or fewer come back unchanged. Works with an explicit stack, so a long outline
// cannot overflow the call stack; the result equals the recursive one because the halves of a range
// are independent of each other.
std::vector<Point> rdp_keep(std::span<const Point> points, double epsilon, double degenerate_chord);

}  // namespace qv::detail
