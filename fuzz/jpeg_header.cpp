// JPEG headers read without decoding, and the whole-file check that decides whether a JPEG is passed
// through into a PDF; a header that reads must describe a picture with a size.
#include <cstdlib>

#include "fuzz/fuzz_target.hpp"
#include "images/jpeg.hpp"

QV_FUZZ_TARGET(jpeg_header) {
  const auto header = qv::images::jpeg_header(data);
  if (header && (header->width == 0 || header->height == 0 || header->components < 1)) std::abort();
  (void)qv::images::jpeg_intact(data);
}
