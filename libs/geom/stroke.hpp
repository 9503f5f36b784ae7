#pragma once
// Stroke expansion: the outline that, filled, draws the stroke of an element list.
#include <cstdint>

#include "geom/bezpath.hpp"

namespace qv::stroke {

enum class Join : std::uint8_t { Miter, Round, Bevel };
// Square extends the line by half the width beyond its end (a projecting cap).
enum class Cap : std::uint8_t { Butt, Round, Square };

struct Style {
  double width = 1.0;
  Join join = Join::Miter;
  Cap start_cap = Cap::Butt;
  Cap end_cap = Cap::Butt;
  // Longest miter allowed, as a multiple of the width (1 / sin(half the angle between the segments));
  // a longer miter falls back to a bevel.
  double miter_limit = 4.0;

  friend constexpr bool operator==(const Style&, const Style&) = default;
};

// The outline of the stroke of `path`, to be filled with the non-zero winding rule (its contours
// overlap at inner corners). Each open subpath gives one closed contour (one side forward, the end
// cap, the other side back, the start cap); each closed subpath gives two, one per side, turning
// opposite ways so that the inside of the path stays empty. Curves are offset within `tolerance`
// (round joins and caps are drawn within it too); a tolerance not above 1e-6, or NaN, counts as 1e-6.
//
// Segments of length 0 are passed over; a subpath that draws nothing but a point (a move-to followed
// by segments of length 0 or a close-path) gives a dot with round caps (a circle of the width) and an
// axis-aligned square with square caps, nothing with butt caps, like other drawing systems. A lone
// move-to draws nothing. A width not above 0, or not finite, gives an empty outline. Where a curve
// bends tighter than half the width, each such stretch gets one more contour, the strip between its
// centres of curvature and its offset wound twice, so that a thick stroke on a small circle or a tight
// rounded corner is filled right through under the non-zero rule.
BezPath outline(const BezPath& path, const Style& style, double tolerance);

}  // namespace qv::stroke
