/*
 * Separates display colours through a cached cube of CMYK samples and turns pixels into one
 * plate's grey. plate_grey calls cmyk_lut, which takes the cube from current_table; that fills it
 * from the active colour-management state when needed. The cache sits behind one mutex, but
 * interpolation runs outside it on a table that no longer changes.
 */
#include "render/cmyk_lut.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

#include "color/cms.hpp"
#include "render/detail/numbers.hpp"

namespace qv {
namespace {

using detail::clamp_unit;

// 17 samples a channel span 16 steps; the literals 16.0f, 15, 289 (17 × 17) and 17 below must
// change with it.
constexpr int kGrid = 17;
using CmykTable = std::array<Cmyk4, kGrid * kGrid * kGrid>;

struct Lut {
  std::mutex mutex;
  // The colour-management state last seen, and the settings the table was built for.
  std::shared_ptr<const cms::Cms> seen;
  std::optional<cms::ColorSettings> settings;
  std::shared_ptr<const CmykTable> table;
  std::uint64_t builds = 0;
};

Lut& lut() {
  static Lut* l = new Lut();  // never destroyed: renders may run during static destruction
  return *l;
}

std::shared_ptr<const CmykTable> current_table() {
  // Taken before the table's lock, so the two locks are never held together.
  std::shared_ptr<const cms::Cms> state = cms::active();
  Lut& l = lut();
  std::lock_guard lock(l.mutex);
  // The same state cannot have other settings; a new state with equal settings keeps the table.
  if (!l.table || (state != l.seen && state->settings() != *l.settings)) {
    auto table = std::make_shared<CmykTable>();
    for (int i = 0; i < kGrid * kGrid * kGrid; ++i) {
      // Red varies slowest, the order cmyk_lut indexes by: i = 1000 is sample (3, 7, 14), as 3 ·
      // 289 + 7 · 17 + 14 = 1000.
      const Rgb3 rgb{static_cast<float>(i / (kGrid * kGrid)) / 16.0f, static_cast<float>(i / kGrid % kGrid) / 16.0f,
                     static_cast<float>(i % kGrid) / 16.0f};
      (*table)[static_cast<std::size_t>(i)] =
          state->srgb_to_cmyk_in(state->cmyk_space(), rgb, cms::Intent::RelativeColorimetric, state->settings().bpc);
    }
    // Stored only once filled, so an exception in the loop leaves the previous table in place.
    l.table = std::move(table);
    l.settings = state->settings();
    ++l.builds;
  }
  // Holding the state keeps its address from being reused, which the pointer comparison above
  // relies on.
  l.seen = std::move(state);
  return l.table;
}

}  // namespace

Cmyk4 cmyk_lut(Rgb3 rgb) {
  const std::shared_ptr<const CmykTable> table = current_table();
  int cell[3];
  float frac[3];
  for (int ch = 0; ch < 3; ++ch) {
    const float x = clamp_unit(rgb[static_cast<std::size_t>(ch)]) * 16.0f;
    // A component of 1 gives x = 16, held to cell 15 with fraction 1, so the upper corner stays
    // within index 16.
    cell[ch] = std::min(static_cast<int>(std::floor(x)), 15);
    frac[ch] = x - static_cast<float>(cell[ch]);
  }
  Cmyk4 out{0, 0, 0, 0};
  for (int corner = 0; corner < 8; ++corner) {
    const int dr = corner >> 2 & 1, dg = corner >> 1 & 1, db = corner & 1;
    const float w = (dr ? frac[0] : 1 - frac[0]) * (dg ? frac[1] : 1 - frac[1]) * (db ? frac[2] : 1 - frac[2]);
    const Cmyk4& e = (*table)[static_cast<std::size_t>((cell[0] + dr) * 289 + (cell[1] + dg) * 17 + (cell[2] + db))];
    for (std::size_t k = 0; k < 4; ++k) out[k] += w * e[k];
  }
  return out;
}

std::uint64_t cmyk_lut_builds() {
  Lut& l = lut();
  std::lock_guard lock(l.mutex);
  return l.builds;
}

std::array<std::uint8_t, 4> plate_grey(std::array<std::uint8_t, 4> pixel, std::uint8_t plate) {
  const std::uint8_t a = pixel[3];
  if (a == 0) return pixel;
  Rgb3 rgb;
  for (std::size_t c = 0; c < 3; ++c) {
    // Undoes the premultiplication: 64 at alpha 128 gives 0.5. The cap covers a component larger
    // than its alpha.
    rgb[c] = std::min(static_cast<float>(pixel[c]) * (255.0f / static_cast<float>(a)) / 255.0f, 1.0f);
  }
  const Cmyk4 cmyk = cmyk_lut(rgb);
  const float ink = clamp_unit(cmyk[std::min<std::size_t>(plate, 3)]);
  // Scaling by alpha premultiplies again: ink 0.25 at alpha 128 gives 96.
  const float v = std::round((1.0f - ink) * static_cast<float>(a));
  const auto g = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  return {g, g, g, a};
}

}  // namespace qv
