/*
 * Converts document colours and fills into raster paints. set_fill_paint asks fill_paint for a
 * paint; that looks the swatch up by name and either builds a gradient from its stops or resolves
 * a solid colour, and both ways go through color_of. Because color_of reads the thread's plate and
 * rich-black state as it converts, a paint keeps the state it was built under.
 */
#include "render/paint.hpp"

#include <algorithm>
#include <cmath>

#include "render/detail/numbers.hpp"
#include "render/thread_state.hpp"

namespace qv {
namespace {

using detail::clamp_unit;

// round(clamp(v, 0, 1) × 255) / 255, halves away from zero.
float quantise(float v) { return std::round(clamp_unit(v) * 255.0f) / 255.0f; }

raster::ColorStop display_stop(const DisplayStop& stop) { return {stop.offset, color_of(stop.color, stop.opacity)}; }

}  // namespace

raster::Rgba color_of(const Color& color, float alpha) {
  const float a = quantise(alpha);
  if (const std::optional<std::uint8_t> plate = thread_state::plate()) {
    const Color::Cmyk* cmyk = color.as_cmyk();
    const Cmyk4 inks = cmyk ? Cmyk4{cmyk->c, cmyk->m, cmyk->y, cmyk->k}
                            : color.to_cmyk_managed(cms::Intent::RelativeColorimetric);
    // Ink is turned into light: 0.25 of ink gives 0.75, stored as 191/255. The index is capped so
    // that a plate number above 3 reads the last ink instead of running past the four.
    const float g = quantise(1.0f - clamp_unit(inks[std::min<std::size_t>(*plate, 3)]));
    return {g, g, g, a};
  }
  if (const Color::Cmyk* c = color.as_cmyk();
      c && thread_state::rich_black() && c->c <= 0.001f && c->m <= 0.001f && c->y <= 0.001f && c->k >= 0.999f) {
    return {0, 0, 0, a};
  }
  const Rgb3 rgb = color.to_rgb();
  return {quantise(rgb[0]), quantise(rgb[1]), quantise(rgb[2]), a};
}

std::optional<raster::Paint> fill_paint(std::span<const Swatch> swatches, const Fill& fill, const Rect& bounds) {
  const auto named = std::find_if(swatches.begin(), swatches.end(), [&](const Swatch& s) { return s.name == fill.swatch; });
  if (named != swatches.end()) {
    if (const auto* g = named->value.get_if<SwatchValue::Gradient>()) {
      const std::vector<DisplayStop> display = g->gradient.display_stops();
      if (display.empty()) return std::nullopt;
      std::vector<raster::ColorStop> stops;
      stops.reserve(display.size());
      for (const DisplayStop& s : display) stops.push_back(display_stop(s));

      const Point c = bounds.center();
      const double w = bounds.width(), h = bounds.height();
      const std::optional<GradientLine>& vector = fill.gradient_vector;
      if (g->gradient.kind == GradientKind::Radial) {
        Point centre = c;
        double radius = std::max(w, h) / 2;
        if (vector) {
          centre = {vector->x0, vector->y0};
          // The floor keeps the radius above zero when both vector points coincide.
          radius = std::max(std::hypot(vector->x1 - vector->x0, vector->y1 - vector->y0), 0.001);
        }
        return raster::RadialGradient{centre, 0.0, centre, radius, std::move(stops)};
      }
      // Linear, and freeform drawn as linear.
      if (vector) return raster::LinearGradient{{vector->x0, vector->y0}, {vector->x1, vector->y1}, std::move(stops)};
      // The angle turns anticlockwise as seen on the page, whose y axis points down.
      const double theta = fill.gradient_angle.value_or(0.0) * std::numbers::pi / 180.0;
      // Half the box's extent along the gradient direction, so the end stops fall level with the
      // outermost corners at any angle. A box 100 wide and 50 high at 90 degrees gives 25, and the
      // line runs from the bottom edge up to the top.
      const double half = (std::abs(std::cos(theta)) * w + std::abs(std::sin(theta)) * h) / 2;
      const Vec2 d{half * std::cos(theta), -half * std::sin(theta)};
      return raster::LinearGradient{{c.x - d.x, c.y - d.y}, {c.x + d.x, c.y + d.y}, std::move(stops)};
    }
  }
  const std::optional<Color> colour = swatch::resolve(swatches, fill.swatch, fill.tint);
  if (!colour) return std::nullopt;
  return color_of(*colour, 1.0f);
}

bool set_fill_paint(raster::Context& context, std::span<const Swatch> swatches, const Fill& fill, const Rect& bounds) {
  std::optional<raster::Paint> paint = fill_paint(swatches, fill, bounds);
  // Returning before set_paint is what leaves the context's earlier paint in place.
  if (!paint) return false;
  context.set_paint(std::move(*paint));
  return true;
}

}  // namespace qv
