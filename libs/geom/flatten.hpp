#pragma once
// Bezier element lists as polylines: each curve replaced by chords that stay within a tolerance of it,
// for whatever draws outlines as line segments (the canvas's frame edges, selection outlines).
#include <span>
#include <vector>

#include "geom/bezpath.hpp"

namespace qv {

// The most chords one curve becomes, whatever the tolerance: coordinates far apart, or a tolerance
// near zero, cannot ask for unbounded output.
inline constexpr int kMaxFlattenChords = 1024;

// Appends `elements` to `out` with every quadratic and cubic replaced by line-tos through points of
// the curve, evenly spaced in its parameter and as many as Wang's bound asks for the chords to stay
// within `tolerance` of the curve (from the control polygon's second differences); move-tos,
// line-tos and closes are copied as they are. A tolerance that is not above 0 (or not a number)
// gives the most chords; a curve whose points are not finite gives one chord.
void flatten(std::span<const PathEl> elements, double tolerance, std::vector<PathEl>& out);

}  // namespace qv
