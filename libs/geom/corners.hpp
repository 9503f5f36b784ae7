#pragma once
// Corner effects: how the corners of closed outlines are drawn (rounded, inverse rounded, inset,
// bevel, fancy), applied when the outline is built, never written back into the path.
#include <array>
#include <cstdint>

#include "geom/bezier.hpp"
#include "geom/bezpath.hpp"
#include "geom/path.hpp"

namespace qv {

enum class CornerShape : std::uint8_t { none, rounded, inverseRounded, inset, bevel, fancy };

struct Corner {
  CornerShape shape = CornerShape::none;
  // How far from the corner point, along each adjacent segment, the effect begins (points).
  double size = 0.0;

  friend constexpr bool operator==(const Corner&, const Corner&) = default;

  // A shape other than none and a size above 0.
  constexpr bool is_active() const { return shape != CornerShape::none && size > 0.0; }
};

// Within each closed subpath, anchor i takes corners[i mod 4]: for a rectangle from shapes::rectangle
// that is its top-left, top-right, bottom-right and bottom-left corner, and on longer subpaths the
// four settings repeat along the anchors.
struct CornerOptions {
  std::array<Corner, 4> corners{};

  friend constexpr bool operator==(const CornerOptions&, const CornerOptions&) = default;

  // True when no corner is active.
  constexpr bool is_none() const {
    for (const Corner& c : corners)
      if (c.is_active()) return false;
    return true;
  }
};

namespace corners {

// The outline of the path with the corner effects drawn in: move-to, line-to, cubic-to and close-path
// elements. Open subpaths and closed ones with fewer than two anchors come out as the plain
// conversion, and so does everything when no corner is active. At an anchor whose entry is active and
// where the path breaks direction, both adjacent segments are cut back by the corner's size (never
// more than half of either, arc lengths within 0.001) and the corner piece joins the cut ends.
BezPath apply(const PathData& path, const CornerOptions& options);

// Whether the join from the end of a to the start of b breaks direction: the unit directions there
// (from the nearest control point lying more than 1e-9 away) have a dot product below 0.9998, an angle
// above about 1.146 degrees. False when either segment has no direction.
bool is_corner(const CubicBez& a, const CubicBez& b);

}  // namespace corners
}  // namespace qv
