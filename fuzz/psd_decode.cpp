// The composite image of Photoshop files (PSD and PSB): what decodes must be as large as it says, and
// the same size the header reading gives.
#include <cstdlib>

#include "fuzz/fuzz_target.hpp"
#include "images/kinds.hpp"
#include "images/psd.hpp"

QV_FUZZ_TARGET(psd_decode) {
  const auto raster = qv::images::psd::decode(data);
  if (!raster) return;
  if (raster->pixels.size() != std::size_t(raster->width) * raster->height * 4) std::abort();
  const auto size = qv::images::pixel_size(data);
  if (!size || size->width != raster->width || size->height != raster->height) std::abort();
}
