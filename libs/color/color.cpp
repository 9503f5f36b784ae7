/*
 * Turns hex text into colours and back, reduces colours to RGB or ink amounts, and blends two of
 * them. RGB and CMYK values go through the active colour-management state, unless an atomic flag
 * shows that plain values or the device formula will do, which avoids taking its lock. Hex output
 * and blends involving an RGB colour both build on to_rgb(). Gray needs no profile here: its `k`
 * is an ink amount that maps straight to the black channel or to 1 - k.
 */
#include "color/color.hpp"

#include <algorithm>
#include <cmath>

#include "color/cms.hpp"
#include "color/detail/cms_state.hpp"
#include "color/detail/numbers.hpp"
#include "base/utf8.hpp"

namespace qv {
namespace {

std::optional<int> hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return std::nullopt;
}

std::uint8_t to_byte(float v) {
  const float c = v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;  // NaN -> 0
  // Rounds to the nearest step, so 0.5 gives 127.5 and then 128.
  return static_cast<std::uint8_t>(std::clamp(std::round(c * 255.0f), 0.0f, 255.0f));
}

// Callers must rule out RGB first, because the CMYK pointer is dereferenced unchecked.
Cmyk4 as_ink(const Color& c) {
  if (const auto* g = c.as_gray()) return {0, 0, 0, g->k};
  const auto* k = c.as_cmyk();
  return {k->c, k->m, k->y, k->k};
}

}  // namespace

std::optional<Color> Color::from_hex(std::string_view text) {
  const std::string_view trimmed = utf8::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;

  std::string lower(trimmed);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  if (lower == "red") return rgb(1, 0, 0);
  if (lower == "green") return rgb(0, 128.0f / 255.0f, 0);
  if (lower == "blue") return rgb(0, 0, 1);
  if (lower == "black") return rgb(0, 0, 0);
  if (lower == "white") return rgb(1, 1, 1);

  std::string_view hex = trimmed;
  // front() is valid because empty text has already returned. A lone "#" leaves nothing, matches
  // no length below and is refused.
  if (hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() == 3) {
    float c[3];
    for (int i = 0; i < 3; ++i) {
      const auto d = hex_digit(hex[static_cast<std::size_t>(i)]);
      if (!d) return std::nullopt;
      // Times 17 doubles the digit: 8 becomes 136, the same as "88".
      c[i] = static_cast<float>(*d * 17) / 255.0f;
    }
    return rgb(c[0], c[1], c[2]);
  }
  if (hex.size() == 6 || hex.size() == 8) {
    // An alpha pair is dropped unread, whatever it holds.
    float c[3];
    for (std::size_t i = 0; i < 3; ++i) {
      const auto hi = hex_digit(hex[2 * i]);
      const auto lo = hex_digit(hex[2 * i + 1]);
      if (!hi || !lo) return std::nullopt;
      c[i] = static_cast<float>(*hi * 16 + *lo) / 255.0f;
    }
    return rgb(c[0], c[1], c[2]);
  }
  return std::nullopt;
}

std::string Color::to_hex() const {
  static constexpr char kHex[] = "0123456789abcdef";
  const Rgb3 rgb = to_rgb();
  std::string out = "#";
  for (float v : rgb) {
    const std::uint8_t b = to_byte(v);
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

Rgb3 Color::to_rgb() const {
  if (const auto* rgb = as_rgb()) {
    if (cms::detail::RGB_IS_SRGB.load(std::memory_order_acquire)) return {rgb->r, rgb->g, rgb->b};
    return cms::active()->display_rgb(*this);
  }
  if (const auto* c = as_cmyk()) {
    if (cms::detail::CMYK_IS_DEVICE.load(std::memory_order_acquire)) {
      return cms::detail::device_cmyk_to_rgb({c->c, c->m, c->y, c->k});
    }
    return cms::active()->display_rgb(*this);
  }
  const float v = 1.0f - as_gray()->k;
  return {v, v, v};
}

Color Color::lerp(const Color& a, const Color& b, float t) {
  auto mix = [t](float x, float y) { return x + t * (y - x); };
  // `t` is not clamped, so values outside 0..1 extrapolate. Two grays stay gray.
  if (const auto* ga = a.as_gray(); ga && b.as_gray()) return gray(mix(ga->k, b.as_gray()->k));
  // Without an RGB side the blend stays in ink, so gray 0.4 enters as 0, 0, 0, 0.4 and needs no
  // profile.
  if (a.model() != Model::Rgb && b.model() != Model::Rgb) {
    const Cmyk4 x = as_ink(a), y = as_ink(b);
    return cmyk(mix(x[0], y[0]), mix(x[1], y[1]), mix(x[2], y[2]), mix(x[3], y[3]));
  }
  const Rgb3 x = a.to_rgb(), y = b.to_rgb();
  return rgb(mix(x[0], y[0]), mix(x[1], y[1]), mix(x[2], y[2]));
}

Cmyk4 Color::to_cmyk_managed(cms::Intent intent) const {
  if (const auto* c = as_cmyk()) return {c->c, c->m, c->y, c->k};
  if (const auto* g = as_gray()) return {0, 0, 0, g->k};
  // One snapshot supplies the space, the conversion and the black-point setting, so a concurrent
  // set_active() cannot mix two states.
  const auto cms = cms::active();
  return cms->srgb_to_cmyk_in(cms->cmyk_space(), cms->display_rgb(*this), intent, cms->settings().bpc);
}

}  // namespace qv
