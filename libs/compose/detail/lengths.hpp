#pragma once
// Lengths from records (gutters, column widths, sizes, indents) as composition uses them: finite and
// within the range a page can hold, so no division or loop downstream meets a NaN or an infinity.
#include "doc/limits.hpp"

namespace qv::compose::detail {

// A kilometre in points: far beyond any page, small enough that sums of a few thousand stay exact
// to well below a point.
inline constexpr double kMaxLength = 2.835e6;

// A length that must not be negative: NaN gives 0, the rest is clamped to [0, kMaxLength].
inline double clamp_length(double v) { return limits::clamp_size(v, 0.0, kMaxLength, 0.0); }

// A signed length (offsets, indents): NaN gives 0, the rest is clamped to ±kMaxLength.
inline double clamp_offset(double v) { return limits::clamp_size(v, -kMaxLength, kMaxLength, 0.0); }

}  // namespace qv::compose::detail
