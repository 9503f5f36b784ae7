#pragma once
// Constants the geometry code shares, kept in one place so that copies cannot drift apart.

namespace qv::detail {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 2.0 * kPi;
// Handle length of a quarter circle drawn as one cubic, per unit radius: the curve's midpoint then
// lies on the circle.
inline constexpr double kKappa = 0.5522847498307936;

}  // namespace qv::detail
