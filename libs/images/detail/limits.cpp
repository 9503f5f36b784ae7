/*
 * Gives decoders their zeroed RGBA output once its size is checked, and turns premultiplied pixels
 * back to straight alpha.
 */
#include "images/detail/limits.hpp"

#include <algorithm>
#include <new>

namespace qv::images::detail {

std::optional<RgbaRaster> new_raster(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  auto size = bytes_within(width, height, 4, MAX_ALLOC);
  if (!size) return std::nullopt;
  RgbaRaster raster;
  raster.width = width;
  raster.height = height;
  raster.pixels = PixelBuffer(static_cast<std::size_t>(*size));
  return raster;
}

void unpremultiply(std::uint8_t* rgba, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
    unsigned a = rgba[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      // Half the alpha rounds to nearest: 64 at alpha 128 gives 16384 / 128 = 128.
      unsigned v = a == 0 ? 0 : (rgba[c] * 255u + a / 2) / a;
      // A colour above its alpha overshoots (200 at alpha 100 gives 510) and would wrap in the
      // cast.
      rgba[c] = static_cast<std::uint8_t>(std::min(v, 255u));
    }
  }
}

}  // namespace qv::images::detail
