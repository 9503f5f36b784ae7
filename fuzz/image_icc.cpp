// The ICC profile of a picture file: JPEG APP2 chains, PNG iCCP chunks, TIFF tags and WebP chunks.
#include "fuzz/fuzz_target.hpp"
#include "images/icc.hpp"

QV_FUZZ_TARGET(image_icc) {
  if (const auto icc = qv::images::embedded_icc(data)) {
    if (icc->size() > qv::images::kMaxIccBytes) __builtin_trap();
  }
}
