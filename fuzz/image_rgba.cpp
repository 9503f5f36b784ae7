// Decoding placed raster graphics of every kind to 8-bit RGBA; what decodes must be as large as it
// says.
#include <cstdlib>

#include "fuzz/fuzz_target.hpp"
#include "images/raster.hpp"

QV_FUZZ_TARGET(image_rgba) {
  const auto raster = qv::images::decode_rgba(data);
  if (raster && raster->pixels.size() != std::size_t(raster->width) * raster->height * 4) std::abort();
}
