/*
 * Rewrites a finished image in place. The proof goes through a lookup table from the active colour
 * management, while the separation is worked out here, pixel by pixel.
 */
#include "render/views.hpp"

#include <algorithm>
#include <cmath>

#include "color/cms.hpp"
#include "render/detail/proof_pixels.hpp"

namespace qv {

void proof_view(Rendered& image, const cms::ProofSetup& setup) {
  const std::shared_ptr<const cms::ProofLut> table = cms::active()->proof_lut(setup);
  detail::proof_pixels(image, *table, 0, 0, image.width, image.height);
}

void separation_view(Rendered& image, bool plate_on, std::uint8_t plate, bool limit_on, float limit) {
  // The smaller count keeps the loop inside a buffer shorter than width × height.
  const std::size_t n = std::min(image.pixels.size() / 4, static_cast<std::size_t>(image.width) * image.height);
  const std::size_t ink_index = std::min<std::size_t>(plate, 3);
  std::uint8_t* px = image.pixels.data();
  for (std::size_t i = 0; i < n; ++i, px += 4) {
    // Colours are premultiplied, so adding 1 − alpha puts them over white.
    const float t = 1.0f - static_cast<float>(px[3]) / 255.0f;
    const float rgb[3] = {std::min(static_cast<float>(px[0]) / 255.0f + t, 1.0f),
                          std::min(static_cast<float>(px[1]) / 255.0f + t, 1.0f),
                          std::min(static_cast<float>(px[2]) / 255.0f + t, 1.0f)};
    const float k = 1.0f - std::max({rgb[0], rgb[1], rgb[2]});
    float inks[4] = {0, 0, 0, 1};
    // Near black, 1 − k is almost 0 and cannot be divided by; the inks stay at black alone.
    if (k < 0.999f) {
      for (int c = 0; c < 3; ++c) inks[c] = (1.0f - rgb[c] - k) / (1.0f - k);
      inks[3] = k;
    }
    if (plate_on) {
      const auto v = static_cast<std::uint8_t>(std::lround((1.0f - std::clamp(inks[ink_index], 0.0f, 1.0f)) * 255.0f));
      px[0] = px[1] = px[2] = v;
    } else {
      for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(std::clamp(rgb[c] * 255.0f, 0.0f, 255.0f));
    }
    // An opaque (128, 0, 0) gives inks 0, 1, 1 and 0.498, so 2.498 passes a limit of 2.0 but not
    // 3.0.
    if (limit_on && inks[0] + inks[1] + inks[2] + inks[3] > limit) {
      px[0] = 230;
      px[1] = 40;
      px[2] = 40;
    }
    px[3] = 255;
  }
}

}  // namespace qv
