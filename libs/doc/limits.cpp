/*
 * Brings counts, scales and sizes into a given range, with a chosen result for NaN.
 */
#include "doc/limits.hpp"

#include <algorithm>
#include <cmath>

namespace qv::limits {

std::int64_t clamp_count(double v, std::int64_t lo, std::int64_t hi) {
  if (!(v >= static_cast<double>(lo))) return lo;  // also NaN
  if (v >= static_cast<double>(hi)) return hi;
  // Converted only once in range, as an out-of-range conversion is undefined; 3.9 becomes 3.
  return std::clamp(static_cast<std::int64_t>(v), lo, hi);
}

std::int64_t clamp_count(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return std::clamp(v, lo, hi);
}

double clamp_scale(double v, double lo, double hi, double fallback) {
  if (std::isnan(v)) return fallback;
  // Infinities end at the bounds.
  return std::clamp(v, lo, hi);
}

double clamp_size(double v, double lo, double hi, double fallback) {
  if (std::isnan(v)) return fallback;
  return std::clamp(v, lo, hi);
}

}  // namespace qv::limits
