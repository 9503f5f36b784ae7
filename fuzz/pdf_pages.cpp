// Measuring placed PDFs and graphics: the page count, the size and every box of the first pages, and
// the placing size of any bytes. The first byte picks the page asked for, so pages past the first are
// reached too.
#include <cmath>

#include "fuzz/fuzz_target.hpp"
#include "render/pdf_pages.hpp"

QV_FUZZ_TARGET(pdf_pages) {
  if (data.empty()) return;
  const std::uint64_t page = data[0] % 4;
  const std::span<const std::uint8_t> bytes = data.subspan(1);
  (void)qv::pdf_page_count(bytes);
  if (const auto s = qv::pdf_page_size(bytes, page)) {
    if (!std::isfinite(s->width) || !std::isfinite(s->height) || !(s->width >= 1) || !(s->height >= 1)) {
      __builtin_trap();
    }
  }
  for (const char* box : {"crop", "trim", "bleed", "art", "media", "Trim"}) {
    if (const auto b = qv::pdf_page_box(bytes, page, box)) {
      if (!std::isfinite(b->x) || !std::isfinite(b->y) || !(b->width >= 0) || !(b->height >= 0)) __builtin_trap();
    }
  }
  if (const auto px = qv::image_size(bytes)) {
    if (px->width == 0 || px->height == 0) __builtin_trap();
  }
}
