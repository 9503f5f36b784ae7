// The stroke of a page item. For now every stroke is drawn centred on the path and solid, in its
// colour and tint with its weight, join, caps and miter limit; stroke types, gap colours, alignment
// and arrowheads are not drawn yet.
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/item.hpp"
#include "render/paint.hpp"
#include "render/renderer.hpp"

namespace qv {

void Renderer::draw_stroke(raster::Context& context, const DrawContext& dc, const Item& item, const BezPath& path,
                           const Affine& xf) {
  const Stroke& stroke = item.stroke;
  const std::optional<Color> color = swatch::resolve(dc.doc->swatches, stroke.swatch, stroke.tint);
  if (!color) return;
  const raster::Join join = stroke.join == Join::round   ? raster::Join::Round
                            : stroke.join == Join::bevel ? raster::Join::Bevel
                                                         : raster::Join::Miter;
  const raster::Cap cap = stroke.cap == Cap::round        ? raster::Cap::Round
                          : stroke.cap == Cap::projecting ? raster::Cap::Square
                                                          : raster::Cap::Butt;
  context.set_transform(dc.view * xf);
  context.set_paint(color_of(*color, 1.0f));
  context.set_stroke({.width = stroke.weight, .miter_limit = stroke.miter_limit, .join = join, .cap = cap});
  context.stroke_path(path);
}

}  // namespace qv
