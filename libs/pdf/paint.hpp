#pragma once
// What the writer paints with: 8-bit device colours, spot-colour separations and the registration
// colour, axial and radial gradients, and the fill and stroke settings of one drawing operation.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "color/gradient.hpp"
#include "pdf/path.hpp"

namespace qv::pdf {

struct Gray {
  std::uint8_t l = 0;  // 0 black, 255 white
  friend bool operator==(const Gray&, const Gray&) = default;
};
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
struct Cmyk {
  std::uint8_t c = 0, m = 0, y = 0, k = 0;  // 255 full ink
  friend bool operator==(const Cmyk&, const Cmyk&) = default;
};

// A colour in the device space of its kind.
using DeviceColor = std::variant<Gray, Rgb, Cmyk>;

// One ink of its own (a Separation colour space). `fallback` is the full-ink colour a device without
// that ink shows; tints between are interpolated from white.
struct Spot {
  std::string name;  // the colorant name, UTF-8
  DeviceColor fallback;
  std::uint8_t tint = 255;
  friend bool operator==(const Spot&, const Spot&) = default;
};

// The colour that prints on every plate (the colorant All).
struct Registration {
  DeviceColor fallback = Cmyk{255, 255, 255, 255};
  std::uint8_t tint = 255;
  friend bool operator==(const Registration&, const Registration&) = default;
};

using Color = std::variant<Gray, Rgb, Cmyk, Spot, Registration>;

struct GradientStop {
  float offset = 0;   // 0..1; offsets are made non-decreasing and limited to 0..1
  DeviceColor color;  // stops of different kinds are all written as RGB
  float opacity = 1;  // 0..1; below 1 anywhere, the gradient is drawn through a soft mask
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// From p0 (offset 0) to p1 (offset 1), in the coordinates of the path it fills; the end colours
// extend beyond both ends.
struct LinearGradient {
  Point p0, p1;
  std::vector<GradientStop> stops = {};
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

// From the circle (c0, r0) to the circle (c1, r1), radii at least 0, extended beyond both.
struct RadialGradient {
  Point c0;
  float r0 = 0;
  Point c1;
  float r1 = 0;
  std::vector<GradientStop> stops = {};
  friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};

using Paint = std::variant<Color, LinearGradient, RadialGradient>;

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

struct Fill {
  Paint paint = Color{Gray{0}};
  float opacity = 1;
  FillRule rule = FillRule::NonZero;
};

struct Dash {
  std::vector<float> array;  // lengths, at least 0; all 0 (or none) draws a solid line
  float phase = 0;
};

struct Stroke {
  Paint paint = Color{Gray{0}};
  float width = 1;        // at least 0; 0 is the thinnest line the device draws
  float miter_limit = 10; // raised to 1 when below
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  std::optional<Dash> dash = std::nullopt;
  float opacity = 1;
};

// The blend modes are the document's own (color/gradient.hpp), so the exporter hands an item's mode
// over as it is; the writer spells each as PDF names it (surface.cpp).
using BlendMode = qv::BlendMode;
inline constexpr int kBlendModeCount = BlendMode::count;

}  // namespace qv::pdf
