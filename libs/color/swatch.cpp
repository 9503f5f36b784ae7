/*
 * Supplies the starting swatch list and turns a swatch name plus a tint into a paintable colour.
 * resolve() finds the swatch, walks from tint swatch to base swatch while multiplying the tints
 * into one factor, and passes the colour it ends on to apply_tint(), which clamps once.
 * cmyk_name() spells the names that process() gives the unnamed colours. No state is kept between
 * calls, so a result depends on the arguments alone.
 */
#include "color/swatch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::swatch {
namespace {

// Tint swatches followed in a row before a chain counts as broken; also ends chains that loop.
constexpr int kMaxTintSteps = 8;

// value × 100 rounded half away from zero, saturated to 32 bits, NaN as 0.
std::int32_t percent(float value) {
  const float scaled = std::round(value * 100.0f);
  if (std::isnan(scaled)) return 0;
  // The limits are tested while the value is still a float, because casting an out-of-range float
  // to an integer is undefined. 2147483647 has no exact float; the literal becomes 2^31, the first
  // value that no longer fits.
  if (scaled >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (scaled <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(scaled);
}

Swatch process(float c, float m, float y, float k) {
  return Swatch{cmyk_name(c, m, y, k), SwatchValue::Color{Color::cmyk(c, m, y, k), ColorType::Process},
                false, false, false};
}

// With duplicate names the first in list order wins. The pointer refers into the caller's list and
// is valid only as long as that storage.
const Swatch* find(std::span<const Swatch> swatches, std::string_view name) {
  for (const Swatch& s : swatches) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace

std::vector<Swatch> default_swatches() {
  std::vector<Swatch> list;
  list.reserve(13);
  list.push_back({std::string(kNone), SwatchValue::None{}, true, true, false});
  list.push_back({std::string(kRegistration), SwatchValue::Registration{}, true, true, false});
  list.push_back({std::string(kPaper), SwatchValue::Paper{Color::rgb(1, 1, 1)}, true, true, false});
  list.push_back({std::string(kBlack), SwatchValue::Color{Color::cmyk(0, 0, 0, 1), ColorType::Process},
                  true, true, false});
  list.push_back(process(1, 0, 0, 0));
  list.push_back(process(0, 1, 0, 0));
  list.push_back(process(0, 0, 1, 0));
  list.push_back(process(0, 1, 1, 0));
  list.push_back(process(1, 0, 1, 0));
  list.push_back(process(1, 1, 0, 0));
  list.push_back(process(0.15f, 1, 1, 0));
  list.push_back(process(0.75f, 0.05f, 1, 0));
  list.push_back(process(1, 0.9f, 0.1f, 0));
  return list;
}

Color apply_tint(const Color& color, float tint) {
  // NaN is treated as no ink at all rather than left to poison every channel.
  const float t = std::isnan(tint) ? 0.0f : std::clamp(tint, 0.0f, 1.0f);
  // Full strength returns the colour untouched, so out-of-range components and exact bits survive.
  if (std::fabs(t - 1.0f) < std::numeric_limits<float>::epsilon()) return color;
  if (const auto* rgb = color.as_rgb()) {
    // At t = 0.5 a channel of 0.2 becomes 1 - 0.5 * 0.8 = 0.6; at t = 0 it is white.
    auto mix = [t](float v) { return 1.0f - t * (1.0f - v); };
    return Color::rgb(mix(rgb->r), mix(rgb->g), mix(rgb->b));
  }
  if (const auto* cmyk = color.as_cmyk()) {
    return Color::cmyk(cmyk->c * t, cmyk->m * t, cmyk->y * t, cmyk->k * t);
  }
  return Color::gray(color.as_gray()->k * t);
}

std::optional<Color> resolve(std::span<const Swatch> swatches, std::string_view name, float tint) {
  const Swatch* s = find(swatches, name);
  if (!s) return std::nullopt;
  float factor = tint;
  for (int steps = 0;; ++steps) {
    const SwatchValue& v = s->value;
    if (const auto* t = v.get_if<SwatchValue::Tint>()) {
      // Eight tint swatches in a row are followed; a ninth ends the search.
      if (steps == kMaxTintSteps) return std::nullopt;
      // Tint 0.5 of a tint swatch at 0.4 gives 0.2. The product stays unclamped until
      // apply_tint().
      factor *= t->tint;
      s = find(swatches, t->base);
      if (!s) return std::nullopt;
      continue;
    }
    switch (v.kind()) {
      case SwatchValue::Kind::None:
        return std::nullopt;
      case SwatchValue::Kind::Paper:
        return v.get_if<SwatchValue::Paper>()->color;  // paper takes no tint
      case SwatchValue::Kind::Registration:
        return apply_tint(Color::cmyk(1, 1, 1, 1), factor);
      case SwatchValue::Kind::Color:
        return apply_tint(v.get_if<SwatchValue::Color>()->color, factor);
      case SwatchValue::Kind::Gradient: {
        const auto& stops = v.get_if<SwatchValue::Gradient>()->gradient.stops;
        if (stops.empty()) return std::nullopt;
        // A gradient is represented by the flat colour of its first stop.
        return apply_tint(stops.front().color, factor);
      }
      case SwatchValue::Kind::Tint:
        break;  // handled above
    }
    return std::nullopt;
  }
}

std::string cmyk_name(float c, float m, float y, float k) {
  return "C=" + std::to_string(percent(c)) + " M=" + std::to_string(percent(m)) +
         " Y=" + std::to_string(percent(y)) + " K=" + std::to_string(percent(k));
}

}  // namespace qv::swatch

namespace qv {

SwatchValue::SwatchValue(const SwatchValue&) = default;
SwatchValue::SwatchValue(SwatchValue&&) noexcept = default;
SwatchValue& SwatchValue::operator=(const SwatchValue&) = default;
SwatchValue& SwatchValue::operator=(SwatchValue&&) noexcept = default;
SwatchValue::~SwatchValue() = default;
bool operator==(const SwatchValue&, const SwatchValue&) = default;

}  // namespace qv
