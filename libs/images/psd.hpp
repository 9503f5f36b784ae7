#pragma once
// Photoshop documents (PSD, and PSB, the large document format) as far as placing them needs: the
// header, and the composite image, the flattened picture a file stores after its layers. Layers are
// never composited. Pure functions of the bytes, safe on any thread; every length and count taken from
// the file is checked against the bytes left before it is used, and no pixel memory is had before the
// image data has been found long enough for the header's size.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "images/raster.hpp"

namespace qv::images::psd {

// The colour modes a composite can be read in; every other value (Multichannel among them) is refused.
enum class Mode : std::uint16_t {
  Bitmap = 0,
  Grayscale = 1,
  Indexed = 2,
  Rgb = 3,
  Cmyk = 4,
  Duotone = 8,
  Lab = 9,
};

// The 26 bytes every PSD and PSB begins with, checked: version 1 (PSD) or 2 (PSB), a mode with a depth
// it accepts (Bitmap 1; Indexed 8; the others 8 or 16), 1 to 56 channels and at least the mode's
// colour channels, each side 1 to 30,000 pixels (PSD) or 300,000 (PSB).
struct Header {
  bool psb = false;
  std::uint16_t channels = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t depth = 0;
  Mode mode = Mode::Rgb;
};

// The header of bytes that begin with "8BPS", or nothing when it is cut short or fails a check above.
// The pixel count is not limited here: a picture too large to decode still has its size.
std::optional<Header> header(std::span<const std::uint8_t> bytes);

// The composite image as 8-bit RGBA: raw or PackBits data at 1, 8 or 16 bits per channel, the white
// matte taken out of semi-transparent pixels, Lab through the colour module's D50 conversion. The
// first channel after the colour channels is the picture's alpha when the layer count is negative, as
// Photoshop marks it; other extra channels are ignored. Nothing for a malformed, truncated or
// unsupported file, or one over 134,217,728 pixels (512 MiB of RGBA).
std::optional<RgbaRaster> decode(std::span<const std::uint8_t> bytes);

// The layer count of the layer and mask information section (its content, after its own length
// field): from the layer info when it has one, else from the first "Layr", "Lr16" or "Lr32" block of
// the additional layer information. Nothing when the section holds no count or is malformed.
std::optional<std::int16_t> layer_count(std::span<const std::uint8_t> section, bool psb);

// One PackBits row unpacked to exactly `row_length` bytes; nothing when a run lacks its bytes or the
// row comes out longer or shorter. No-operation headers (-128) may follow a complete row.
std::optional<std::vector<std::uint8_t>> unpack_bits(std::span<const std::uint8_t> packed, std::size_t row_length);

}  // namespace qv::images::psd
