// The CMYK TIFF path that keeps a print file's inks: classic and BigTIFF files of any layout.
#include <cstdlib>

#include "fuzz/fuzz_target.hpp"
#include "images/raster.hpp"

QV_FUZZ_TARGET(image_cmyk_tiff) {
  (void)qv::images::is_cmyk_tiff(data);
  const auto raster = qv::images::decode_cmyk_tiff(data);
  if (!raster) return;
  const std::size_t pixels = std::size_t(raster->width) * raster->height;
  if (raster->cmyk.size() != pixels * 4 || (raster->alpha && raster->alpha->size() != pixels)) std::abort();
}
