#pragma once
// Point-in-outline queries for picking items and nesting outlines: the winding number about a point,
// the distance from a point to an outline, and an outline's signed area.
#include "geom/bezpath.hpp"
#include "geom/point.hpp"

namespace qv::hit {

// The distance from q to the nearest point of the outline's segments (a close-path counting as the
// straight edge back to its subpath's start); +∞ when the list has no segment.
double distance_to_outline(const BezPath& list, Point q);

// The winding number of the outline's segments about q: the sum over every segment (a close-path's
// edge included) of its signed crossings of the ray from q towards +x, under the non-zero rule inside
// when not 0. Each segment covers the heights from its upper end up to, not including, its lower end,
// so a ray through a vertex counts it once where the outline passes through and not at all where it
// turns back, and a horizontal edge counts nothing. A point on the outline may count either way; a
// point that is not finite gives 0.
int winding(const BezPath& list, Point q);

// The signed area ½∮(x·dy − y·dx) of the outline's segments (a close-path's edge included), exact for
// lines, quadratics and cubics: positive for an outline that runs clockwise on the page (y down).
// An open subpath counts only the segments it draws.
double signed_area(const BezPath& list);

// One segment's part of the two above, for callers that pass over segments known to give nothing:
// the squared distance from q to the segment (NaN for a segment that is not finite), and its signed
// crossings of the ray from q towards +x (q finite). A segment whose control points all lie above or
// all below q has no crossing; one whose control box lies farther than d from q is farther than d.
double segment_distance_sq(const PathSeg& seg, Point q);
int segment_winding(const PathSeg& seg, Point q);

}  // namespace qv::hit
