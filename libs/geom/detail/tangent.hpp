#pragma once
// The directions in which a segment leaves its start and reaches its end, robust against handles that
// lie on their anchors: the first control point, then the next, then the far end is used, whichever
// first lies more than 1e-9 away.
#include <optional>

#include "geom/bezier.hpp"
#include "geom/point.hpp"

namespace qv {

// Shorter vectors than this carry no direction.
inline constexpr double kDirectionEpsilon = 1e-9;

// v divided by its length; none when the length is not above kDirectionEpsilon (or not finite).
inline std::optional<Vec2> unit_direction(Vec2 v) {
  // sqrt rather than hypot: this runs in the offset and stroke loops, and point coordinates stay far
  // from the range where the square could overflow.
  const double len = std::sqrt(length_squared(v));
  if (!(len > kDirectionEpsilon) || !std::isfinite(len)) return std::nullopt;
  return v / len;
}

// p1 − p0, else p2 − p0, else p3 − p0, normalised; none when all are shorter than 1e-9.
inline std::optional<Vec2> start_direction(const CubicBez& c) {
  if (auto d = unit_direction(c.p1 - c.p0)) return d;
  if (auto d = unit_direction(c.p2 - c.p0)) return d;
  return unit_direction(c.p3 - c.p0);
}

// p3 − p2, else p3 − p1, else p3 − p0, normalised; none when all are shorter than 1e-9.
inline std::optional<Vec2> end_direction(const CubicBez& c) {
  if (auto d = unit_direction(c.p3 - c.p2)) return d;
  if (auto d = unit_direction(c.p3 - c.p1)) return d;
  return unit_direction(c.p3 - c.p0);
}

// The normal (−ty, tx) of a tangent (tx, ty): the side positive offsets move to. With y down the page
// it lies to the right of the direction of travel as seen on the page.
constexpr Vec2 normal_of(Vec2 t) { return {-t.y, t.x}; }

}  // namespace qv
