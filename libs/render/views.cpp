#include "render/views.hpp"

#include <algorithm>
#include <cmath>

#include "color/cms.hpp"

namespace qv {
namespace {

std::uint8_t to_byte(float v) {  // clamp to 0..1, times 255, rounded half away from zero
  return static_cast<std::uint8_t>(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

void proof_view(Rendered& image, const cms::ProofSetup& setup) {
  const std::shared_ptr<const cms::ProofLut> table = cms::active()->proof_lut(setup);
  const std::size_t n = std::min(image.pixels.size() / 4, static_cast<std::size_t>(image.width) * image.height);
  std::uint8_t* px = image.pixels.data();
  // Pages are mostly runs of one colour: remember the last lookup.
  std::uint32_t last_in = 0xFFFFFFFFu;
  std::uint8_t last_out[3] = {0, 0, 0};
  for (std::size_t i = 0; i < n; ++i, px += 4) {
    const unsigned a = px[3];
    if (a == 0) continue;
    const std::uint32_t key = static_cast<std::uint32_t>(px[0]) | static_cast<std::uint32_t>(px[1]) << 8 |
                              static_cast<std::uint32_t>(px[2]) << 16 | a << 24;
    if (key != last_in) {
      Rgb3 rgb;
      for (std::size_t c = 0; c < 3; ++c) {
        const unsigned v = (px[c] * 255u * 2 + a) / (2 * a);  // round(c × 255 / a), halves up
        rgb[c] = static_cast<float>(std::min(v, 255u)) / 255.0f;
      }
      const Rgb3 out = table->apply(rgb);
      for (std::size_t c = 0; c < 3; ++c) last_out[c] = static_cast<std::uint8_t>((to_byte(out[c]) * a + 127) / 255);
      last_in = key;
    }
    px[0] = last_out[0];
    px[1] = last_out[1];
    px[2] = last_out[2];
  }
}

void separation_view(Rendered& image, bool plate_on, std::uint8_t plate, bool limit_on, float limit) {
  const std::size_t n = std::min(image.pixels.size() / 4, static_cast<std::size_t>(image.width) * image.height);
  const std::size_t ink_index = std::min<std::size_t>(plate, 3);
  std::uint8_t* px = image.pixels.data();
  for (std::size_t i = 0; i < n; ++i, px += 4) {
    const float t = 1.0f - static_cast<float>(px[3]) / 255.0f;
    const float rgb[3] = {std::min(static_cast<float>(px[0]) / 255.0f + t, 1.0f),
                          std::min(static_cast<float>(px[1]) / 255.0f + t, 1.0f),
                          std::min(static_cast<float>(px[2]) / 255.0f + t, 1.0f)};
    const float k = 1.0f - std::max({rgb[0], rgb[1], rgb[2]});
    float inks[4] = {0, 0, 0, 1};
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
    if (limit_on && inks[0] + inks[1] + inks[2] + inks[3] > limit) {
      px[0] = 230;
      px[1] = 40;
      px[2] = 40;
    }
    px[3] = 255;
  }
}

}  // namespace qv
