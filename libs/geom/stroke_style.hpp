#pragma once
// Outlines of patterned strokes (wavy, hashed, and parallel bands), to be filled with the stroke
// colour under the non-zero rule. Paths go in and come out as element lists; inputs are only read.
#include <cstddef>
#include <span>
#include <vector>

#include "geom/bezpath.hpp"
#include "geom/point.hpp"

namespace qv::stroke_style {

// A point on the path and the unit tangent there.
struct Sample {
  Point point;
  Vec2 tangent;

  friend constexpr bool operator==(const Sample&, const Sample&) = default;
};

// A band across the stroke, both fractions of the weight: fraction 0 is the edge on the side
// (ty, −tx) of the unit tangent (tx, ty), which with y down the page is the left of the direction of
// travel, and fraction 1 the opposite edge.
struct Band {
  double start = 0.0;
  double width = 0.0;

  friend constexpr bool operator==(const Band&, const Band&) = default;
};

// Samples every `step` along the path, the first at its first point. Arc lengths and the parameters
// at them are found within 0.001; segments shorter than 1e-9 are passed over; the spacing carries on
// across segments and subpaths (the jump between subpaths is not measured). A position where the
// curve has no tangent gives no sample. A step that is not above 0 or not finite gives no samples,
// and sampling stops after 1,048,576 positions (samples or not) or where the step no longer moves
// the position, so that no path or step can make it exhaust memory or run without end. On a curve
// thrown far off the page (lengths past 1e8 pt) positions are found within the rounding of its
// length, not within 0.001, which such a length cannot resolve.
std::vector<Sample> samples(const BezPath& path, double step);

// The path moved sideways by `distance` towards (ty, −tx) (a horizontal line drawn towards +x moves
// up the page, to smaller y, for a positive distance), within `tolerance`. Every subpath gives one run
// of its own, closed when the subpath is; where two segments meet at a corner the moved segments are
// extended to meet at a point on the outer side and cut back to where they cross on the inner side,
// unless the corner is so sharp that the meeting point lies more than 4 × |distance| from the corner
// (then a straight line joins them). |distance| below 1e-9 gives a copy of the path.
BezPath offset_path(const BezPath& path, double distance, double tolerance);

// `wavy` and `hashed` stop short of exhausting memory on a very long path: an outline that would pass
// about 2,000,000 elements (a wavy line some 20,000 pt long at the smallest wavelength, a hashed one
// of 350,000 pt) is given as the plain stroke of the weight instead (miter joins, butt caps).

// A wave of wavelength max(4w, 2) and amplitude 0.33w along the path (16 samples per wave, the first on
// the path, the first crest on the (−ty, tx) side), drawn as a line of width w/3 with round joins and
// caps. Each subpath gets its own wave line; the phase runs on across them.
BezPath wavy(const BezPath& path, double weight, double tolerance);

// A mark of length w across the path at every max(0.6w, 1) along it, each drawn with width
// max(0.18w, 0.25) and butt caps.
BezPath hashed(const BezPath& path, double weight, double tolerance);

// The bands, in order, each the path offset to the band's centre and stroked with the band's width
// (miter joins, limit 4, butt caps); bands of width not above 0 are passed over. The whole outline
// lies within `tolerance` of the true one.
BezPath stripes(const BezPath& path, std::span<const Band> bands, double weight, double tolerance);

}  // namespace qv::stroke_style
