#pragma once
// The raster signature table and the per-format header readers and decoders behind `pixel_size` and
// `decode_rgba`. Each decoder checks its input's claimed size against the limits before allocating.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "images/kinds.hpp"
#include "images/raster.hpp"

namespace qv::images::detail {

using Bytes = std::span<const std::uint8_t>;

enum class Codec : std::uint8_t { Png, Jpeg, Gif, Webp, Tiff, Bmp, Undecodable };

struct Signature {
  Codec codec;
  std::string_view mime;
};

// The first row of the raster signature table that the bytes match: the decodable formats and the
// ones that are recognised but never decode (icons, DDS, HDR, AVIF, OpenEXR, QOI, PNM, farbfeld).
std::optional<Signature> guess_raster(Bytes bytes);

std::optional<PixelSize> png_size(Bytes bytes);
std::optional<RgbaRaster> png_decode(Bytes bytes);
std::optional<PixelSize> jpeg_size(Bytes bytes);
std::optional<RgbaRaster> jpeg_decode(Bytes bytes);
std::optional<PixelSize> gif_size(Bytes bytes);
std::optional<RgbaRaster> gif_decode(Bytes bytes);
std::optional<PixelSize> webp_size(Bytes bytes);
std::optional<RgbaRaster> webp_decode(Bytes bytes);
std::optional<PixelSize> tiff_size(Bytes bytes);
std::optional<RgbaRaster> tiff_decode(Bytes bytes);
std::optional<PixelSize> bmp_size(Bytes bytes);
std::optional<RgbaRaster> bmp_decode(Bytes bytes);

// The intrinsic size of SVG markup in CSS pixels (its width and height, percentages taken of the
// viewBox), or nothing when it does not parse or the size is not positive and finite.
std::optional<NaturalSize> svg_size(Bytes bytes);

}  // namespace qv::images::detail
