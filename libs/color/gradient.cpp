#include "color/gradient.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "color/detail/text.hpp"

namespace qv {
namespace {

// Maps a float onto an integer whose order is the IEEE-754 total order (-NaN < -inf < ... < -0 < +0
// < ... < +inf < +NaN), so sorting never meets the partial order of NaN.
std::int32_t total_order_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
  return bits;
}

struct ModeNames {
  std::string_view display;
  std::string_view json;
};

constexpr std::array<ModeNames, BlendMode::count> kModeNames{{
    {"Normal", "Normal"},
    {"Darken", "Darken"},
    {"Multiply", "Multiply"},
    {"Color Burn", "ColorBurn"},
    {"Lighten", "Lighten"},
    {"Screen", "Screen"},
    {"Color Dodge", "ColorDodge"},
    {"Overlay", "Overlay"},
    {"Soft Light", "SoftLight"},
    {"Hard Light", "HardLight"},
    {"Difference", "Difference"},
    {"Exclusion", "Exclusion"},
    {"Hue", "Hue"},
    {"Saturation", "Saturation"},
    {"Color", "Color"},
    {"Luminosity", "Luminosity"},
}};

}  // namespace

void Gradient::sort() {
  std::stable_sort(stops.begin(), stops.end(), [](const GradientStop& a, const GradientStop& b) {
    return total_order_key(a.offset) < total_order_key(b.offset);
  });
}

void Gradient::reverse() {
  const std::size_t n = stops.size();
  if (n == 0) return;
  // Interval i of the reversed gradient is interval n-2-i of the original, seen from its other end.
  std::vector<float> mirrored;
  mirrored.reserve(n - 1);
  for (std::size_t i = n - 1; i-- > 0;) mirrored.push_back(1.0f - stops[i].midpoint);
  std::reverse(stops.begin(), stops.end());
  for (std::size_t i = 0; i < n; ++i) {
    stops[i].offset = 1.0f - stops[i].offset;
    stops[i].midpoint = i + 1 < n ? mirrored[i] : 0.5f;
  }
}

std::string_view BlendMode::name() const {
  return value < count ? kModeNames[value].display : std::string_view("Normal");
}

std::string_view BlendMode::json_name() const {
  return value < count ? kModeNames[value].json : std::string_view("Normal");
}

std::optional<BlendMode> BlendMode::parse(std::string_view text) {
  const std::string wanted = color_detail::loose_name(text);
  for (int i = 0; i < count; ++i) {
    if (color_detail::loose_name(kModeNames[static_cast<std::size_t>(i)].display) == wanted) {
      return BlendMode(static_cast<Value>(i));
    }
  }
  return std::nullopt;
}

}  // namespace qv
