#pragma once
// Gradients (stops along a line or radius, with midpoints) and the sixteen blend modes.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "color/color.hpp"

namespace qv {

enum class GradientKind : std::uint8_t { Linear = 0, Radial = 1, Freeform = 2 };

struct GradientStop {
  float offset = 0;    // 0 = start, 1 = end
  Color color;
  float opacity = 1;   // 0 = transparent
  float midpoint = 0.5f;  // where, between this stop and the next, the mix is half and half
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// A stop as output code draws it: linear interpolation between neighbours, no midpoint.
struct DisplayStop {
  float offset = 0;
  Color color;
  float opacity = 1;
  friend bool operator==(const DisplayStop&, const DisplayStop&) = default;
};

// A colour with its opacity, as a gradient gives it at one position.
struct ColorSample {
  Color color;
  float opacity = 1;
};

// Stops are expected in increasing offset order; nothing but sort() reorders them.
struct Gradient {
  GradientKind kind = GradientKind::Linear;
  std::vector<GradientStop> stops;

  // Colour and opacity at a position; the midpoint of each interval is clamped to 0.01..0.99.
  // No stops: rgb black, opaque.
  ColorSample sample(float pos) const;
  // The stops, with an extra stop at each midpoint that is not 0.5 (within 0.001), for output that
  // interpolates linearly between stops.
  std::vector<DisplayStop> expanded_stops() const;
  // expanded_stops(), with 15 more stops inside every interval that involves ink colours, whose mix
  // is not linear in sRGB; for the renderer, which interpolates linearly in sRGB.
  std::vector<DisplayStop> display_stops() const;
  // Stable sort by offset in the IEEE-754 total order (equal offsets keep their order).
  void sort();
  // Mirrors the gradient: offsets become 1 - offset, stops and midpoints run the other way.
  void reverse();

  friend bool operator==(const Gradient&, const Gradient&) = default;
};

// The sixteen transparency blend modes. A struct around the enum so a mode reads `BlendMode::Multiply`,
// converts to its number in a switch, and carries name() and parse().
struct BlendMode {
  enum Value : std::uint8_t {
    Normal = 0,
    Darken,
    Multiply,
    ColorBurn,
    Lighten,
    Screen,
    ColorDodge,
    Overlay,
    SoftLight,
    HardLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
  };
  static constexpr int count = 16;

  Value value = Normal;

  constexpr BlendMode() = default;
  constexpr BlendMode(Value v) : value(v) {}  // NOLINT: a mode is its enumerator
  constexpr operator Value() const { return value; }

  // The display name ("Color Burn").
  std::string_view name() const;
  // The variant's own name as JSON writes it ("ColorBurn").
  std::string_view json_name() const;
  // Matches display names loosely: ASCII case, spaces, hyphens and underscores do not count.
  static std::optional<BlendMode> parse(std::string_view text);
};

}  // namespace qv
