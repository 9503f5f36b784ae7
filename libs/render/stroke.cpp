// The stroke of a page item: its colour and tint, weight, join, caps and miter limit, its stroke type
// (dashes and dots as the rasteriser's dash pattern, the banded, wavy, hashed and striped kinds as
// filled outlines), the gap colour under the dashes and bands, the alignment inside or outside a
// closed path, and the arrowheads of an open one. PDF export draws the same strokes from the same
// doc-level pieces (stroke_kind, StrokeType::outline, arrow::apply).
#include <cmath>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/items/arrow.hpp"
#include "doc/items/item.hpp"
#include "render/blend.hpp"
#include "render/detail/boxes.hpp"
#include "render/paint.hpp"
#include "render/renderer.hpp"

namespace qv {
namespace {

raster::Join join_of(Join join) {
  switch (join) {
    case Join::miter: return raster::Join::Miter;
    case Join::round: return raster::Join::Round;
    case Join::bevel: return raster::Join::Bevel;
  }
  return raster::Join::Miter;
}

raster::Cap cap_of(Cap cap) {
  switch (cap) {
    case Cap::butt: return raster::Cap::Butt;
    case Cap::round: return raster::Cap::Round;
    case Cap::projecting: return raster::Cap::Square;
  }
  return raster::Cap::Butt;
}

// The fill outlines of patterned kinds are flattened to a twentieth of a device pixel; a pixel size
// that is not a usable length (a view of no scale) falls back to a twentieth of a point, so that
// flattening always ends.
double outline_tolerance(double pixel) {
  const double tolerance = 0.05 * pixel;
  return std::isfinite(tolerance) && tolerance > 0 ? tolerance : 0.05;
}

}  // namespace

void Renderer::draw_stroke(raster::Context& context, const DrawContext& dc, const Item& item, const BezPath& path,
                           const Affine& xf) {
  const Document& doc = *dc.doc;
  const Stroke& stroke = item.stroke;
  const std::optional<Color> color = swatch::resolve(doc.swatches, stroke.swatch, stroke.tint);
  if (!color) return;  // no gap either

  raster::StrokeStyle style{.width = stroke.weight,
                            .miter_limit = stroke.miter_limit,
                            .join = join_of(stroke.join),
                            .cap = cap_of(stroke.cap)};
  const StrokeType kind = doc.stroke_kind(stroke.type);
  if (const auto* dashed = kind.get_if<StrokeType::Dashed>(); dashed != nullptr && !dashed->pattern.empty()) {
    // Lengths in points as stored, not scaled by the weight; a list the rasteriser cannot use (a
    // negative or non-finite length, none above 0, too many dashes for the path) draws solid.
    style.dashes = dashed->pattern;
  } else if (kind.kind() == StrokeType::Kind::dotted) {
    // Dashes of no length with round caps: dots as wide as the weight, two weights apart.
    style.dashes = {0, 2 * stroke.weight};
    style.cap = raster::Cap::Round;
  }

  context.set_transform(dc.view * xf);
  const raster::Rgba paint = color_of(*color, 1.0f);
  context.set_paint(paint);

  const bool closed = detail::all_closed(item.path);
  const std::optional<ArrowedPath> arrowed = arrow::apply(path, stroke, closed);
  const BezPath& line = arrowed ? arrowed->path : path;

  // The gap colour, under dashes, dots and bands alike, when the stroke is centred or the path open.
  if (kind.kind() != StrokeType::Kind::solid && (stroke.align == StrokeAlign::center || !closed)) {
    if (const auto gap = swatch::resolve(doc.swatches, stroke.gap_swatch, stroke.gap_tint)) {
      const bool overprint = overprints({stroke.gap_overprint, stroke.gap_swatch, stroke.gap_tint},
                                        doc.settings.overprint_black, dc.options->overprint_preview);
      if (overprint) context.push_layer(overprint_layer());
      context.set_paint(color_of(*gap, 1.0f));
      context.set_stroke({.width = style.width, .miter_limit = style.miter_limit, .join = style.join});
      context.stroke_path(line);
      if (overprint) context.pop_layer();
      context.set_paint(paint);
    }
  }

  if (const std::optional<BezPath> outline = kind.outline(line, stroke.weight, outline_tolerance(dc.pixel))) {
    // The banded, wavy, hashed and striped kinds are always centred on the path.
    context.fill_path(*outline);
  } else if (closed && stroke.align != StrokeAlign::center) {
    // Twice the weight, half of it taken away: inside by a clip to the path, outside by erasing the
    // path's inside. The dashes keep their lengths.
    style.width = 2 * stroke.weight;
    context.set_stroke(style);
    if (stroke.align == StrokeAlign::inside) {
      context.push_layer({.clip = line});
      context.stroke_path(line);
      context.pop_layer();
    } else {
      context.push_layer({});
      context.stroke_path(line);
      context.push_layer({.blend = raster::Blend::DestinationOut});
      context.fill_path(line);
      context.pop_layer();
      context.pop_layer();
    }
  } else {
    context.set_stroke(style);
    context.stroke_path(line);
  }

  if (!arrowed) return;
  // Arrowheads in their own style whatever the stroke's, never clipped by the alignment.
  for (const ArrowShape& head : arrowed->shapes) {
    if (head.outlined) {
      context.set_stroke({.width = head.line_width,
                          .miter_limit = 4,
                          .join = raster::Join::Miter,
                          .cap = raster::Cap::Round});
      context.stroke_path(head.head_path);
    } else {
      context.fill_path(head.head_path);
    }
  }
}

}  // namespace qv
