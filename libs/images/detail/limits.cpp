#include "images/detail/limits.hpp"

#include <new>

#include <sys/mman.h>

namespace qv::images::detail {
namespace {

// Asks the kernel to back a large fresh buffer with huge pages where it can. A decoded photograph is
// tens to hundreds of MB written once from start to end: taken 4 KiB page by page, the first touch
// dominates decoding on virtual machines whose page faults are slow (measured at about 10 ms per MB,
// against 0.3 ms with huge pages). Only whole 2 MiB blocks inside the buffer are advised; where
// transparent huge pages are off the advice is ignored.
void advise_huge_pages(void* data, std::size_t size) {
  constexpr std::uintptr_t HUGE_PAGE = 2u << 20;
  if (size < 4 * HUGE_PAGE) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HUGE_PAGE - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace


std::optional<RgbaRaster> new_raster(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  auto size = bytes_within(width, height, 4, MAX_ALLOC);
  if (!size) return std::nullopt;
  RgbaRaster raster;
  raster.width = width;
  raster.height = height;
  try {
    raster.pixels.reserve(static_cast<std::size_t>(*size));
    advise_huge_pages(raster.pixels.data(), raster.pixels.capacity());
    raster.pixels.resize(static_cast<std::size_t>(*size));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return raster;
}

void unpremultiply(std::uint8_t* rgba, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
    unsigned a = rgba[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      unsigned v = a == 0 ? 0 : (rgba[c] * 255u + a / 2) / a;
      rgba[c] = static_cast<std::uint8_t>(std::min(v, 255u));
    }
  }
}

}  // namespace qv::images::detail
