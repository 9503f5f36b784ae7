#pragma once
// The canvas's display performance, which decides how much a render draws: fast leaves out
// transparency effects and draws placed graphics as grey boxes, typical caps placed images at one pixel
// per point, high draws everything at full device resolution (exports, thumbnails and the control
// server use high).
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

enum class DisplayQuality : std::uint8_t { Fast = 0, Typical = 1, High = 2 };

// "fast", "typical", "high".
std::string_view name(DisplayQuality quality);
// Exactly one of the names, letter case included.
std::optional<DisplayQuality> display_quality_from_name(std::string_view text);

}  // namespace qv
