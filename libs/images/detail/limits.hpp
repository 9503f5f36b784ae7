#pragma once
// The decoding limits, in one place, and the one way a decoder allocates its output. Each limit is
// checked against sizes computed from header values before the allocation they bound, so a small file
// that claims a huge picture costs nothing.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "images/raster.hpp"

namespace qv::images::detail {

// A decoded picture and the codec's own buffers for it.
inline constexpr std::uint64_t MAX_ALLOC = 512ull << 20;
// TIFF: the decoded samples of an image, one tag's value, one strip or tile.
inline constexpr std::uint64_t TIFF_MAX_DECODED = 256ull << 20;
inline constexpr std::uint64_t TIFF_MAX_TAG = 1ull << 20;
inline constexpr std::uint64_t TIFF_MAX_CHUNK = 128ull << 20;

// width * height * bytes_per_pixel when it is at most `limit`; nothing on overflow or past it.
constexpr std::optional<std::uint64_t> bytes_within(std::uint64_t width, std::uint64_t height,
                                                    std::uint64_t bytes_per_pixel,
                                                    std::uint64_t limit) {
  if (width == 0 || height == 0 || bytes_per_pixel == 0) return 0;
  if (width > limit / bytes_per_pixel || height > limit / (width * bytes_per_pixel)) return std::nullopt;
  return width * height * bytes_per_pixel;
}

// A zero-filled (transparent black) raster of the given size, or nothing when either side is 0 or the
// pixels would pass MAX_ALLOC; std::bad_alloc when the memory cannot be had. Its pages are not touched
// until written (PixelBuffer), so a decoder may ask for it before it knows whether the file holds the
// picture.
std::optional<RgbaRaster> new_raster(std::uint32_t width, std::uint32_t height);

// (a * b + 127) / 255 for bytes: a product of two 0..255 factors rounded to the nearest 0..255.
constexpr std::uint8_t mul255(unsigned a, unsigned b) {
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// A 16-bit sample to 8 bits, to the nearest value.
constexpr std::uint8_t to8(std::uint16_t v) {
  return static_cast<std::uint8_t>((std::uint32_t{v} * 255 + 32767) / 65535);
}

// Undoes premultiplied alpha in place over RGBA pixels (colour of a fully transparent pixel is 0).
void unpremultiply(std::uint8_t* rgba, std::size_t pixels);

}  // namespace qv::images::detail
