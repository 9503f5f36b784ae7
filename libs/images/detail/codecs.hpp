#pragma once
// The raster signature table and the per-format header readers and decoders behind `pixel_size` and
// `decode_rgba`. Each decoder checks its input's claimed size against the limits before allocating.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

// A PNG read row after row (png.cpp), so a picture can be re-encoded without being held whole.
struct PngRows;
struct PngRowsDelete {
  void operator()(PngRows* rows) const;
};
enum class RowsRead : std::uint8_t { Read, NotOpaque, Failed };
// The reader of an 8-bit (or palette, or low-depth grey) PNG that is not interlaced and is within
// the decoding limits, with its size; nothing for any other file. RGB without a transparent colour
// and RGBA are read by png_idat.hpp's reader, the rest by libpng.
std::unique_ptr<PngRows, PngRowsDelete> png_rows(Bytes bytes, PixelSize* size);
// The next `count` rows as RGB, width x 3 bytes each, into `rgb`: NotOpaque as soon as a row holds
// a pixel whose alpha is not 255 (the rest of `rgb` is then unset), Failed when the file is damaged.
RowsRead png_read_rows(PngRows& rows, std::uint8_t* rgb, std::uint32_t count);

// One strip of a picture (`rows` rows of RGB, width x 3 bytes each) as a baseline JPEG file of its
// own (jpeg.cpp) at `quality` with 4:2:0 chroma: with a restart interval (in MCUs, at most 65535)
// and libjpeg's standard tables, so that strips of the same width and quality share every table and
// their entropy-coded data can follow one another; 0 for a picture in one strip, with optimised
// tables. Nothing when the codec fails.
std::optional<std::vector<std::uint8_t>> jpeg_encode_strip(const std::uint8_t* rgb, std::uint32_t width,
                                                           std::uint32_t rows, int quality, unsigned restart_interval);
// Strips made by jpeg_encode_strip with one restart interval, each but the last exactly one interval
// long, as one file of `height` rows: the first strip's header with the picture's height, then each
// strip's entropy-coded data, RST0 to RST7 in turn between them. Nothing when a strip is not such a
// file or its header differs from the first's in more than its height.
std::optional<std::vector<std::uint8_t>> jpeg_join_strips(std::span<const std::vector<std::uint8_t>> strips,
                                                          std::uint32_t height);

// The intrinsic size of SVG markup in CSS pixels (its width and height, percentages taken of the
// viewBox), or nothing when it does not parse or the size is not positive and finite.
std::optional<NaturalSize> svg_size(Bytes bytes);

}  // namespace qv::images::detail
