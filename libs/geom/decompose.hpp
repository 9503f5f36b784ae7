#pragma once
// Splitting an affine transform into scale, rotation and shear, for snapping to an item's own lengths.
#include "geom/affine.hpp"

namespace qv::decompose {

struct Decomposition {
  double sx = 0.0;        // length of the image of the x unit vector
  double sy = 0.0;        // determinant / sx: negative when the transform mirrors
  double rotation = 0.0;  // degrees; positive turns counter-clockwise as seen on the page
  double shear = 0.0;     // degrees the image of the y axis leans from the x axis image's perpendicular

  friend constexpr bool operator==(const Decomposition&, const Decomposition&) = default;
};

// The translation (e, f) is not part of the result. A transform that collapses the x axis
// (sx < 1e-12) gives all zeros.
Decomposition decompose(const Affine& m);

}  // namespace qv::decompose
