#pragma once
// Display colour: the one conversion every painted colour goes through, and the paint an item's fill
// sets. The separation plate shown and the rich-black switch come from the calling thread's render
// state (render/thread_state.hpp), set by the render that is drawing.
#include <optional>
#include <span>

#include "color/color.hpp"
#include "color/swatch.hpp"
#include "doc/items/stroke.hpp"
#include "geom/rect.hpp"
#include "render/raster.hpp"

namespace qv {

// A document colour at `alpha` as the rasteriser paints it: straight alpha, every component a
// multiple of 1/255 (rounded half away from zero). With a plate shown, the colour's ink on that plate
// as grey (its CMYK components as they are, other models separated relative colorimetric through the
// active colour settings); else, under rich black, cmyk near (0, 0, 0, 1) as pure black; else the
// colour's display RGB. Components and alpha are clamped to 0..1, NaN counting as 0.
raster::Rgba color_of(const Color& color, float alpha);

// The paint of an item's fill over `bounds` (the item's path box in its own coordinates): a gradient
// swatch as a gradient (radial from the vector's first point or the box centre, otherwise linear
// along the vector or across the box at the fill's angle, ends held; the tint does not apply), any
// other swatch as its solid colour at the fill's tint. None when the fill draws nothing: "[None]", a
// name no swatch has or that does not resolve, a gradient without stops.
std::optional<raster::Paint> fill_paint(std::span<const Swatch> swatches, const Fill& fill, const Rect& bounds);

// Makes fill_paint the context's paint; false, with the paint left as it was, when the fill draws
// nothing (the caller then does not fill).
bool set_fill_paint(raster::Context& context, std::span<const Swatch> swatches, const Fill& fill, const Rect& bounds);

}  // namespace qv
