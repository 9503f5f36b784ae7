#pragma once
// Cusps of cubics and of their offsets: what the offset and stroke code share inside the module.
#include <span>
#include <utility>
#include <vector>

#include "geom/bezier.hpp"

namespace qv::detail {

// Parameters strictly between 0 and 1 at which the curve stops and turns back (its derivative
// vanishes), in increasing order. The offset curve jumps from one side to the other there.
std::vector<double> cubic_cusps(const CubicBez& c);

// Parameters in (0, 1), in increasing order, where the offset at `distance` has a cusp (where the
// curve bends exactly as tight as |distance|). Found on a grid with bisection; a bound on the
// curvature from the control points skips the search for curves that bend nowhere that tight, as
// most do.
std::vector<double> offset_cusps(const CubicBez& c, double distance);

// The parameter stretches, in increasing order, where the offset at `distance` runs backwards: where
// the curve bends tighter than |distance| towards that side, so that the centre of curvature lies
// between the curve and its offset. The offset has a cusp at each end of such a stretch. `cusps` are
// offset_cusps(c, distance), found once by a caller that needs them twice.
std::vector<std::pair<double, double>> offset_reversals(const CubicBez& c, double distance,
                                                        std::span<const double> cusps);
std::vector<std::pair<double, double>> offset_reversals(const CubicBez& c, double distance);

// offset_cubic_into (geom/offset.hpp) with the offset's cusps already found.
void offset_cubic_into(const CubicBez& c, double distance, double tolerance, std::span<const double> cusps,
                       std::vector<CubicBez>& out);

}  // namespace qv::detail
