// PNG files re-encoded as JPEG strip by strip, as PDF export's image compression reads them: what
// comes out must read back, every scan whole, at the size it claims.
#include <cstdlib>

#include "fuzz/fuzz_target.hpp"
#include "images/jpeg.hpp"

QV_FUZZ_TARGET(png_jpeg) {
  const auto jpeg = qv::images::png_as_jpeg(data, 90);
  if (!jpeg) return;
  const auto header = qv::images::jpeg_header(jpeg->bytes);
  if (!header || header->width != jpeg->width || header->height != jpeg->height) std::abort();
  if (!qv::images::jpeg_intact(jpeg->bytes)) std::abort();
}
