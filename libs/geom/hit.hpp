#pragma once
// Distance from a point to an outline, for picking items near their edges.
#include "geom/bezpath.hpp"
#include "geom/point.hpp"

namespace qv::hit {

// The distance from q to the nearest point of the outline's segments (a close-path counting as the
// straight edge back to its subpath's start); +∞ when the list has no segment.
double distance_to_outline(const BezPath& list, Point q);

}  // namespace qv::hit
