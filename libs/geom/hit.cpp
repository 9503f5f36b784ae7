#include "geom/hit.hpp"

#include <cmath>
#include <limits>

namespace qv::hit {

double distance_to_outline(const BezPath& list, Point q) {
  constexpr double kAccuracy = 1e-6;
  double best = std::numeric_limits<double>::infinity();
  list.for_each_segment([&](const PathSeg& seg) {
    const double d = seg.nearest(q, kAccuracy).distance_sq;
    if (!std::isnan(d) && d < best) best = d;
  });
  return std::sqrt(best);
}

}  // namespace qv::hit
