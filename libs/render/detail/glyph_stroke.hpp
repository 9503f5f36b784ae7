#pragma once
// The stroke of outlined glyphs, the same for text set along lines and along a path.
#include "render/raster.hpp"

namespace qv::detail {

// Round joins and caps: a glyph's stroke follows its curves without spikes at sharp corners.
inline raster::StrokeStyle glyph_stroke(double weight) {
  return {.width = weight, .miter_limit = 4, .join = raster::Join::Round, .cap = raster::Cap::Round};
}

}  // namespace qv::detail
