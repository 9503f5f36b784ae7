#pragma once
// Transparency effects of a page item: shadows, glows, bevel, satin and three kinds of feather. Each
// effect is drawn only when its `on` flag is set; the defaults below are what a new item gets and
// what the native format compares with to leave unchanged effects out. Colours are swatch names.
#include <optional>
#include <string>

#include "doc/items/record_values.hpp"

namespace qv {

// Opacities are 0 to 1, angles degrees, distances and sizes points, spread, choke and depth percent.
// `global_light` makes the effect use the document's global light angle instead of its own `angle`.
struct DropShadow {
  bool on = false;
  std::string color = "[Black]";
  float opacity = 0.75f;
  double angle = 135;
  bool global_light = false;
  double distance = 7;
  double size = 5;
  double spread = 0;

  friend bool operator==(const DropShadow&, const DropShadow&) = default;
};

struct InnerShadow {
  bool on = false;
  std::string color = "[Black]";
  float opacity = 0.75f;
  double angle = 135;
  bool global_light = false;
  double distance = 7;
  double size = 7;
  double choke = 0;

  friend bool operator==(const InnerShadow&, const InnerShadow&) = default;
};

struct OuterGlow {
  bool on = false;
  std::string color = "[Black]";
  float opacity = 0.75f;
  double size = 7;
  double spread = 0;

  friend bool operator==(const OuterGlow&, const OuterGlow&) = default;
};

struct InnerGlow {
  bool on = false;
  std::string color = "[Paper]";
  float opacity = 0.75f;
  double size = 7;
  double choke = 0;
  bool center = false;  // the glow comes from the centre instead of the edges

  friend bool operator==(const InnerGlow&, const InnerGlow&) = default;
};

struct Bevel {
  bool on = false;
  double size = 7;
  double depth = 100;
  double angle = 120;
  bool global_light = true;  // unlike the shadows
  std::string highlight = "[Paper]";
  float highlight_opacity = 0.75f;
  std::string shadow = "[Black]";
  float shadow_opacity = 0.75f;

  friend bool operator==(const Bevel&, const Bevel&) = default;
};

struct Satin {
  bool on = false;
  std::string color = "[Black]";
  float opacity = 0.5f;
  double angle = 120;
  double distance = 7;
  double size = 7;
  bool invert = false;

  friend bool operator==(const Satin&, const Satin&) = default;
};

struct GradientFeather {
  bool on = false;
  bool radial = false;  // false: linear
  double angle = 0;
  float start = 1;  // opacity at the start of the feather
  float end = 0;    // and at its end
  std::optional<GradientLine> vector;  // from the gradient feather tool's drag

  friend bool operator==(const GradientFeather&, const GradientFeather&) = default;
};

struct DirectionalFeather {
  bool on = false;
  Sides widths;

  friend bool operator==(const DirectionalFeather&, const DirectionalFeather&) = default;
};

// A default-constructed record has every effect off.
struct Effects {
  DropShadow drop_shadow;
  double feather = 0;  // width of the basic feather in points; 0 is off
  InnerShadow inner_shadow;
  OuterGlow outer_glow;
  GradientFeather gradient_feather;
  InnerGlow inner_glow;
  Bevel bevel;
  Satin satin;
  DirectionalFeather directional_feather;

  // Whether any effect is drawn: an `on` flag set, or a basic feather above 0.
  bool any_on() const {
    return drop_shadow.on || feather > 0 || inner_shadow.on || outer_glow.on || gradient_feather.on ||
           inner_glow.on || bevel.on || satin.on || directional_feather.on;
  }

  friend bool operator==(const Effects&, const Effects&) = default;
};

}  // namespace qv
