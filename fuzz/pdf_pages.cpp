// Placed PDFs and graphics: the page count, the size and every box of the first pages, the placing
// size of any bytes, the page drawn at 64 pixels, and the layers listed and switched off. The first
// byte picks the page asked for, so pages past the first are reached too.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "render/pdf_layers.hpp"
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
  if (const auto img = qv::render_pdf_page(bytes, page, 64)) {
    if (img->width == 0 || img->height == 0 || std::max(img->width, img->height) > 64 ||
        img->pixels.size() != std::size_t{img->width} * img->height * 4) {
      __builtin_trap();
    }
  }
  // Hide the first listed layer and a name no layer has: what comes back is the file and an update.
  const std::vector<qv::pdf_layers::Layer> layers = qv::pdf_layers::pdf_layers(bytes);
  std::vector<std::string> hidden{"Notes"};
  if (!layers.empty()) hidden.push_back(layers.front().name);
  if (const auto out = qv::pdf_layers::pdf_hide_layers(bytes, hidden)) {
    if (out->size() <= bytes.size() || !std::equal(bytes.begin(), bytes.end(), out->begin())) __builtin_trap();
  }
}
