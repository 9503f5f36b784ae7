#pragma once
// The CMYK separation of display colours, by table: what placed images are shown through when a
// separation plate is on.
//
// Process-wide state: one table of 17 × 17 × 17 separations behind its own mutex, with the colour
// settings it was built for. It is rebuilt, under the mutex, when the active settings differ from
// those; a second caller waits for the build instead of making its own, and callers keep the table
// they took even when it is replaced meanwhile. The active colour-management state is fetched before
// the mutex is taken, so no other lock is ever held with it.
#include <array>
#include <cstdint>

#include "color/color.hpp"

namespace qv {

// The separation of an sRGB colour into the active CMYK space (relative colorimetric, the settings'
// black-point compensation), by trilinear interpolation of the table; components are clamped to 0..1
// (NaN as 0) before the lookup, and the result is not clamped.
Cmyk4 cmyk_lut(Rgb3 rgb);

// How many tables have been built in this process: a statistic for tests and diagnostics.
std::uint64_t cmyk_lut_builds();

// A premultiplied RGBA8 pixel as plate `plate` (0 cyan, 1 magenta, 2 yellow, 3 and above black) shows
// it: premultiplied grey, darker where the plate has more ink, alpha kept; a transparent pixel stays
// as it is.
std::array<std::uint8_t, 4> plate_grey(std::array<std::uint8_t, 4> pixel, std::uint8_t plate);

}  // namespace qv
