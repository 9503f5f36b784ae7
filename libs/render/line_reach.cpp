/*
 * Folds a story's run styles into one worst-case lean and stroke, then grows a line's box by them.
 * Both maxima belong to the whole story, so a line of upright runs is widened by the same factors
 * as a slanted one.
 */
#include "render/line_reach.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "color/swatch.hpp"

namespace qv::text {

InkReach ink_reach(const compose::ComposedStory& story) {
  InkReach out;
  for (const compose::RunStyle& style : story.run_styles) {
    // A NaN skew draws nothing (its points are NaN), so it reaches nowhere.
    if (style.skew != 0) out.lean = std::fmax(out.lean, std::abs(std::tan(style.skew * std::numbers::pi / 180.0)));
    if (style.stroke != swatch::kNone) out.stroke = std::fmax(out.stroke, style.stroke_weight);
  }
  return out;
}

double line_height(const compose::Line& line) {
  return std::max({line.ascent + line.descent, line.ascent, line.leading, 1.0});
}

Rect line_reach(const compose::Line& line, const InkReach& reach) {
  const compose::GlyphExtent::Value g =
      line.glyph_extent.value ? *line.glyph_extent.value : compose::glyph_extent(line.glyphs);
  const double x0 = std::min({line.left, line.right, line.end_x, g.x0});
  const double x1 = std::max({line.left, line.right, line.end_x, g.x1});
  const double h = line_height(line);
  Rect out{x0 - h, line.baseline - line.ascent - g.lift - h, x1 + h, line.baseline + line.descent + g.lift + h};
  if (line.drop_cap) {
    const Rect& d = line.drop_cap->rect;
    out = out.united({d.x0 - h, d.y0 - h, d.x1 + h, d.y1 + h});
  }
  // The lean acts over the full height of the grown box, drop cap included, so this must follow
  // the union above. With lean 0.2, stroke 2 and a box 40 high, each side moves out by 10, top and
  // bottom by 2.
  const double across = reach.lean * (out.y1 - out.y0) + reach.stroke;
  return {out.x0 - across, out.y0 - reach.stroke, out.x1 + across, out.y1 + reach.stroke};
}

}  // namespace qv::text
