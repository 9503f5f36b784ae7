#pragma once
// Small numeric helpers the render code shares, kept in one place so that copies cannot drift apart.

namespace qv::detail {

// v limited to 0..1; NaN gives 0, so an undefined value never reaches a table index or a pixel.
inline float clamp_unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace qv::detail
