/*
 * Maps the document's blend modes to the rasteriser's and decides when an ink overprints; such an
 * ink is drawn in the Multiply layer from overprint_layer.
 */
#include "render/blend.hpp"

namespace qv {

raster::Blend blend_mode(BlendMode mode) {
  using B = raster::Blend;
  switch (mode.value) {
    case BlendMode::Normal: return B::Normal;
    case BlendMode::Darken: return B::Darken;
    case BlendMode::Multiply: return B::Multiply;
    case BlendMode::ColorBurn: return B::ColorBurn;
    case BlendMode::Lighten: return B::Lighten;
    case BlendMode::Screen: return B::Screen;
    case BlendMode::ColorDodge: return B::ColorDodge;
    case BlendMode::Overlay: return B::Overlay;
    case BlendMode::SoftLight: return B::SoftLight;
    case BlendMode::HardLight: return B::HardLight;
    case BlendMode::Difference: return B::Difference;
    case BlendMode::Exclusion: return B::Exclusion;
    case BlendMode::Hue: return B::Hue;
    case BlendMode::Saturation: return B::Saturation;
    case BlendMode::Color: return B::Color;
    case BlendMode::Luminosity: return B::Luminosity;
  }
  // Reached only when the mode holds a value that no case names, which then draws as Normal.
  return B::Normal;
}

bool overprints(const OverprintInk& ink, bool overprint_black, bool overprint_preview) {
  if (!overprint_preview) return false;
  // The ink's own flag is enough at any tint; without it, and with overprint_black on, [Black] at
  // 0.9995 passes and at 0.99 does not.
  return ink.overprint || (ink.swatch == "[Black]" && overprint_black && ink.tint >= 0.999f);
}

raster::Layer overprint_layer() { return raster::Layer{.blend = raster::Blend::Multiply}; }

}  // namespace qv
