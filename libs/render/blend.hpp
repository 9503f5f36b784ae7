#pragma once
// How document transparency and overprinting reach the rasteriser: the document's blend modes as
// rasteriser blends, and the rule that decides which inks the overprint preview multiplies onto what
// lies below them.
#include <string_view>

#include "color/gradient.hpp"
#include "render/raster.hpp"

namespace qv {

// Each of the sixteen modes as the rasteriser's blend of the same name (over source-over composition).
raster::Blend blend_mode(BlendMode mode);

// One ink as the overprint rule sees it: its own overprint flag (a fill's or stroke's `overprint`, a
// stroke gap's `gapOverprint`; text runs have none), its swatch name and tint.
struct OverprintInk {
  bool overprint = false;
  std::string_view swatch;
  float tint = 1.0f;
};

// Under the overprint preview an ink overprints when its own flag is set, or when it is exactly
// "[Black]" at a tint of at least 0.999 in a document whose overprintBlack setting is on. Without the
// preview nothing overprints.
bool overprints(const OverprintInk& ink, bool overprint_black, bool overprint_preview);

// The layer an overprinting ink is drawn in, pushed before and popped after that one object: Multiply
// over source-over, no clip, full opacity.
raster::Layer overprint_layer();

}  // namespace qv
