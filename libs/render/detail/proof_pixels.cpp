#include "render/detail/proof_pixels.hpp"

#include <algorithm>
#include <cmath>

namespace qv::detail {
namespace {

std::uint8_t to_byte(float v) {  // clamp to 0..1, times 255, rounded half away from zero
  return static_cast<std::uint8_t>(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

void proof_pixels(Rendered& image, const cms::ProofLut& table, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                  std::uint32_t y1) {
  // Only whole rows the buffer really holds.
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  const std::size_t rows = stride == 0 ? 0 : image.pixels.size() / stride;
  x1 = std::min(x1, image.width);
  y1 = static_cast<std::uint32_t>(std::min<std::size_t>(std::min(y1, image.height), rows));
  if (x0 >= x1 || y0 >= y1) return;
  // Pages are mostly runs of one colour: remember the last lookup. Every key is some pixel's (opaque
  // white is 0xFFFFFFFF), so none stands for "no lookup yet".
  bool looked_up = false;
  std::uint32_t last_in = 0;
  std::uint8_t last_out[3] = {0, 0, 0};
  for (std::uint32_t y = y0; y < y1; ++y) {
    std::uint8_t* px = image.pixels.data() + y * stride + static_cast<std::size_t>(x0) * 4;
    for (std::uint32_t x = x0; x < x1; ++x, px += 4) {
      const unsigned a = px[3];
      if (a == 0) continue;
      const std::uint32_t key = static_cast<std::uint32_t>(px[0]) | static_cast<std::uint32_t>(px[1]) << 8 |
                                static_cast<std::uint32_t>(px[2]) << 16 | a << 24;
      if (!looked_up || key != last_in) {
        Rgb3 rgb;
        for (std::size_t c = 0; c < 3; ++c) {
          const unsigned v = (px[c] * 255u * 2 + a) / (2 * a);  // round(c × 255 / a), halves up
          rgb[c] = static_cast<float>(std::min(v, 255u)) / 255.0f;
        }
        const Rgb3 out = table.apply(rgb);
        for (std::size_t c = 0; c < 3; ++c) last_out[c] = static_cast<std::uint8_t>((to_byte(out[c]) * a + 127) / 255);
        last_in = key;
        looked_up = true;
      }
      px[0] = last_out[0];
      px[1] = last_out[1];
      px[2] = last_out[2];
    }
  }
}

}  // namespace qv::detail
