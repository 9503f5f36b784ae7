#pragma once
// The colour value of the whole system: RGB, CMYK or gray with 32-bit float components.
//
// Components are nominally 0..1 but are stored as given, never clamped; each operation says where it
// clamps. Gray is an amount of black ink (0 = paper white), not a lightness.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "color/cms_types.hpp"

namespace qv {

// An sRGB (or working-RGB) triple and a CMYK quadruple, as conversions hand them around.
using Rgb3 = std::array<float, 3>;
using Cmyk4 = std::array<float, 4>;

struct Color {
  struct Rgb {
    float r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
  };
  struct Cmyk {
    float c = 0, m = 0, y = 0, k = 0;
    friend bool operator==(const Cmyk&, const Cmyk&) = default;
  };
  struct Gray {
    float k = 0;
    friend bool operator==(const Gray&, const Gray&) = default;
  };
  // The tag, numbered as the variant alternatives are.
  enum class Model : std::uint8_t { Rgb = 0, Cmyk = 1, Gray = 2 };

  std::variant<Rgb, Cmyk, Gray> value;

  constexpr Color() : value(Rgb{}) {}  // rgb black
  constexpr Color(Rgb v) : value(v) {}
  constexpr Color(Cmyk v) : value(v) {}
  constexpr Color(Gray v) : value(v) {}
  static constexpr Color rgb(float r, float g, float b) { return Rgb{r, g, b}; }
  static constexpr Color cmyk(float c, float m, float y, float k) { return Cmyk{c, m, y, k}; }
  static constexpr Color gray(float k) { return Gray{k}; }

  Model model() const { return static_cast<Model>(value.index()); }
  const Rgb* as_rgb() const { return std::get_if<Rgb>(&value); }
  const Cmyk* as_cmyk() const { return std::get_if<Cmyk>(&value); }
  const Gray* as_gray() const { return std::get_if<Gray>(&value); }

  // "#rrggbb", "#rgb", "rrggbb", "#rrggbbaa" (alpha ignored) or one of the names red, green, blue,
  // black, white, with white space around; always an RGB colour.
  static std::optional<Color> from_hex(std::string_view text);
  // "#rrggbb" of the display sRGB, clamped, rounded half away from zero.
  std::string to_hex() const;
  // The sRGB shown on screen. sRGB working space and device CMYK are plain arithmetic with no lock
  // and no allocation; gray is always 1 - k per channel, unclamped.
  Rgb3 to_rgb() const;
  // Interpolation, unclamped t. Two ink colours (CMYK or gray) mix as inks; a mix involving RGB
  // happens in display sRGB and gives an RGB colour.
  static Color lerp(const Color& a, const Color& b, float t);
  // Inks for the colour under the active settings: RGB is separated into the active CMYK space,
  // CMYK comes back unchanged, gray as (0, 0, 0, k).
  Cmyk4 to_cmyk_managed(cms::Intent intent) const;

  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace qv
