#pragma once
// Small numeric helpers the colour code shares, kept in one place so that copies cannot drift apart.
#include <cmath>

#include "color/color.hpp"

namespace qv::cms::detail {

// v limited to 0..1; NaN gives 0, so an undefined value never reaches a table index or an output.
inline float clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

// Uncalibrated ("device") CMYK, the conversion used when no CMYK profile is chosen:
// R = (1 − C)(1 − K) and likewise for G and B, and back with the darkest channel as K.
inline Rgb3 device_cmyk_to_rgb(const Cmyk4& v) {
  return {(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])};
}

inline Cmyk4 rgb_to_device_cmyk(const Rgb3& rgb) {
  const float k = 1.0f - std::fmax(rgb[0], std::fmax(rgb[1], rgb[2]));  // fmax passes over a NaN
  if (k >= 1.0f) return {0, 0, 0, 1};
  const float d = 1.0f - k;
  return {(1 - rgb[0] - k) / d, (1 - rgb[1] - k) / d, (1 - rgb[2] - k) / d, k};
}

}  // namespace qv::cms::detail
