#pragma once
// Swatches: the named colours of a document, and the resolution of a swatch name and tint into a
// colour. Items never hold colours directly; they name a swatch and a tint.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "color/color.hpp"
#include "color/gradient.hpp"

namespace qv {

enum class ColorType : std::uint8_t { Process = 0, Spot = 1 };

struct SwatchValue {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Paper {
    qv::Color color;
    friend bool operator==(const Paper&, const Paper&) = default;
  };
  // Solid on every plate: cmyk (1, 1, 1, 1).
  struct Registration {
    friend bool operator==(const Registration&, const Registration&) = default;
  };
  struct Color {
    qv::Color color;
    ColorType color_type = ColorType::Process;
    friend bool operator==(const Color&, const Color&) = default;
  };
  // Another swatch, named by `base`, at `tint` (1 = full strength).
  struct Tint {
    std::string base;
    float tint = 1;
    friend bool operator==(const Tint&, const Tint&) = default;
  };
  struct Gradient {
    qv::Gradient gradient;
    friend bool operator==(const Gradient&, const Gradient&) = default;
  };
  // The tag, numbered as the variant alternatives are.
  enum class Kind : std::uint8_t { None = 0, Paper, Registration, Color, Tint, Gradient };

  std::variant<None, Paper, Registration, Color, Tint, Gradient> value;

  SwatchValue() = default;
  // Copied, moved, destroyed and compared in the module, once, rather than as the variant's code
  // in every file that copies one.
  SwatchValue(const SwatchValue&);
  SwatchValue(SwatchValue&&) noexcept;
  SwatchValue& operator=(const SwatchValue&);
  SwatchValue& operator=(SwatchValue&&) noexcept;
  ~SwatchValue();
  SwatchValue(None v) : value(v) {}
  SwatchValue(Paper v) : value(v) {}
  SwatchValue(Registration v) : value(v) {}
  SwatchValue(Color v) : value(v) {}
  SwatchValue(Tint v) : value(std::move(v)) {}
  SwatchValue(Gradient v) : value(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }

  friend bool operator==(const SwatchValue&, const SwatchValue&);
};

struct Swatch {
  std::string name;  // looked up by exact, case-sensitive name
  SwatchValue value;
  bool locked = false;  // the built-in swatches
  bool named = true;    // false when the name only spells out the value ("C=100 M=0 Y=0 K=0")
  bool hidden = false;  // not listed in the Swatches panel nor written to exchange files
  friend bool operator==(const Swatch&, const Swatch&) = default;
};

namespace swatch {

// The built-in names items use.
inline constexpr std::string_view kNone = "[None]";
inline constexpr std::string_view kRegistration = "[Registration]";
inline constexpr std::string_view kPaper = "[Paper]";
inline constexpr std::string_view kBlack = "[Black]";

// The thirteen swatches of a new document: the four built-in ones and nine process colours.
std::vector<Swatch> default_swatches();

// The colour `name` stands for at `tint` in `swatches`; nothing for "[None]", a missing name, an
// empty gradient or a broken or looping tint chain (callers then paint nothing). Allocates nothing.
std::optional<Color> resolve(std::span<const Swatch> swatches, std::string_view name, float tint);

// Tints a colour: RGB is mixed with white, inks are scaled. The tint is clamped to 0..1.
Color apply_tint(const Color& color, float tint);

// "C={} M={} Y={} K={}" with the four values as whole percentages.
std::string cmyk_name(float c, float m, float y, float k);

}  // namespace swatch
}  // namespace qv
