/*
 * Evaluates gradients at a position, flattens them into plain stops and looks up blend mode names.
 * The sample() method does the interpolation; expanded_stops() uses it to turn off-centre
 * midpoints into stops of their own, and display_stops() subdivides that list further where inks
 * are mixed. Sampling walks the stops in stored order, so offsets must ascend, which sort()
 * arranges.
 */
#include "color/gradient.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "color/detail/text.hpp"

namespace qv {
namespace {

// Maps a float onto an integer whose order is the IEEE-754 total order (-NaN < -inf < ... < -0 < +0
// < ... < +inf < +NaN), so sorting never meets the partial order of NaN.
std::int32_t total_order_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  // For a negative float the mask is 0x7FFFFFFF, which flips the magnitude bits so that larger
  // magnitudes sort lower; for others it is 0. Thus -0 becomes -1, just below +0 at 0.
  bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
  return bits;
}

struct ModeNames {
  std::string_view display;
  std::string_view json;
};

// Rows are indexed by the BlendMode value, and parse() turns a row index back into a value, so
// their order must match the enumeration.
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

ColorSample Gradient::sample(float pos) const {
  if (stops.empty()) return {Color::rgb(0, 0, 0), 1};
  if (pos <= stops.front().offset) return {stops.front().color, stops.front().opacity};
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const GradientStop& a = stops[i];
    const GradientStop& b = stops[i + 1];
    // Written as a negation so that a NaN position fails every interval and ends at the last stop.
    // Where two stops share an offset, the earlier interval wins.
    if (!(pos <= b.offset)) continue;
    // The clamp keeps both divisors below, t and 1 - t, away from zero. With t = 0.25, f = 0.25
    // gives u = 0.5 and f = 0.625 gives 0.75.
    const float t = std::clamp(a.midpoint, 0.01f, 0.99f);
    const float f = (pos - a.offset) / std::max(b.offset - a.offset, 0.000001f);
    // u is 0 at a, 0.5 at the midpoint and 1 at b.
    const float u = f < t ? 0.5f * f / t : 0.5f + 0.5f * (f - t) / (1.0f - t);
    return {Color::lerp(a.color, b.color, u), a.opacity + u * (b.opacity - a.opacity)};
  }
  return {stops.back().color, stops.back().opacity};
}

std::vector<DisplayStop> Gradient::expanded_stops() const {
  std::vector<DisplayStop> out;
  out.reserve(stops.size() * 2);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const GradientStop& s = stops[i];
    out.push_back({s.offset, s.color, s.opacity});
    // A centred midpoint already means an even blend, so it needs no extra stop. Stops at 0 and 1
    // with midpoint 0.25 gain one at 0.25 holding the half-way mix.
    if (i + 1 < stops.size() && std::fabs(s.midpoint - 0.5f) > 0.001f) {
      // The unclamped midpoint places the stop; sampling clamps it.
      const float p = s.offset + s.midpoint * (stops[i + 1].offset - s.offset);
      const ColorSample c = sample(p);
      out.push_back({p, c.color, c.opacity});
    }
  }
  return out;
}

std::vector<DisplayStop> Gradient::display_stops() const {
  const std::vector<DisplayStop> expanded = expanded_stops();
  std::vector<DisplayStop> out;
  out.reserve(expanded.size() * 16);
  for (std::size_t i = 0; i < expanded.size(); ++i) {
    const DisplayStop& e = expanded[i];
    out.push_back(e);
    if (i + 1 == expanded.size()) break;
    const DisplayStop& n = expanded[i + 1];
    // One CMYK or gray end is enough to subdivide, as an ink mix need not run straight in display
    // RGB.
    const bool inks = e.color.model() != Color::Model::Rgb || n.color.model() != Color::Model::Rgb;
    if (inks && n.offset - e.offset > 0.0001f) {
      for (int k = 1; k <= 15; ++k) {
        // Inner stops lie a sixteenth of the interval apart: from 0 to 0.8 they fall at 0.05, 0.1
        // and so on up to 0.75.
        const float p = e.offset + static_cast<float>(k) * (n.offset - e.offset) * 0.0625f;
        const ColorSample c = sample(p);
        out.push_back({p, c.color, c.opacity});
      }
    }
  }
  return out;
}

void Gradient::sort() {
  // Stability keeps stops of equal offset in their given order, so the two sides of a hard edge do
  // not swap.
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
  // A midpoint belongs to the interval after its stop, so these are collected before the stops are
  // reversed. Midpoints 0.2 and 0.7 of three stops become 0.3 and 0.8, and the last stop gets 0.5.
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
    // Display and JSON names fold to the same loose form, so "Color Burn", "ColorBurn" and
    // "color-burn" all match one row.
    if (color_detail::loose_name(kModeNames[static_cast<std::size_t>(i)].display) == wanted) {
      return BlendMode(static_cast<Value>(i));
    }
  }
  return std::nullopt;
}

}  // namespace qv
