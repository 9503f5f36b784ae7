#include "geom/decompose.hpp"

#include <cmath>

namespace qv::decompose {

Decomposition decompose(const Affine& m) {
  constexpr double kDegreesPerRadian = 57.29577951308232;
  const double sx = std::hypot(m.a, m.b);
  if (sx < 1e-12) return {};
  double rotation = std::atan2(-m.b, m.a) * kDegreesPerRadian;
  if (rotation <= -179.999999999) rotation = 180.0;
  const double det = m.a * m.d - m.b * m.c;
  const double sy = det / sx;
  double shear = std::atan((m.a * m.c + m.b * m.d) / det) * kDegreesPerRadian;
  // When the y axis collapses onto nothing (both numerator and determinant 0) there is no lean to
  // report; 0 keeps a NaN out of the snapping arithmetic.
  if (std::isnan(shear) && !std::isnan(det)) shear = 0.0;
  return {sx, sy, rotation, shear};
}

}  // namespace qv::decompose
