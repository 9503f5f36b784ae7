/*
 * Bends composed straight lines onto a path and maps points between the two spaces. Both
 * directions rest on the same rule: x plus the setting's start is a distance along the path, and
 * the y that reference() picks for the alignment lies on it. PathTextMap takes that y from the
 * first line only, while path_glyphs works it out again for each line.
 */
#include "compose/path_text.hpp"

#include <cmath>
#include <numbers>

#include "doc/items/item.hpp"
#include "fonts/fontdb.hpp"
#include "geom/affine.hpp"

namespace qv::compose {

namespace {

// The y of a line that the path alignment puts on the path.
double reference(const Line& line, PathAlign align) {
  switch (align) {
    case PathAlign::baseline: break;
    case PathAlign::ascender: return line.baseline - line.ascent;
    case PathAlign::descender: return line.baseline + line.descent;
    // Halfway between ascender and descender, y growing downwards: baseline 100, ascent 8 and
    // descent 2 span 92 to 102 and give 97.
    case PathAlign::center: return line.baseline - (line.ascent - line.descent) / 2;
  }
  return line.baseline;
}

}  // namespace

std::optional<PathTextMap> PathTextMap::new_(const Item& item, const FrameText& frame) {
  const TextFrame* text = item.content.text();
  if (!text || !text->options.path) return std::nullopt;
  const PathType& setting = *text->options.path;
  PathTextMap map;
  map.warp = PathWarp(item.path, setting.flip);
  map.start = setting.start;
  if (!frame.lines.empty()) {
    map.ref_y = reference(frame.lines.front(), setting.align);
    map.baseline = frame.lines.front().baseline;
  }
  return map;
}

std::vector<std::pair<std::uint32_t, BezPath>> path_glyphs(const ComposedStory& composed, const FrameText& frame,
                                                           const BezPath& path, const PathType& setting,
                                                           const fonts::FontDb& fonts) {
  std::vector<std::pair<std::uint32_t, BezPath>> out;
  const PathWarp warp(path, setting.flip);
  if (warp.segments().empty()) return out;
  // Entry of each run style in `out`, by style index.
  std::vector<std::size_t> entry(composed.run_styles.size(), static_cast<std::size_t>(-1));
  for (const Line& line : frame.lines) {
    const double ref = reference(line, setting.align);
    for (const PlacedGlyph& g : line.glyphs) {
      // The style indexes both `entry` and the run styles below, so one out of range must be
      // dropped here.
      if (!g.visible || !g.face || g.style >= composed.run_styles.size()) continue;
      const std::shared_ptr<const BezPath> outline = fonts.outline(*g.face, g.gid);
      if (!outline || outline->empty()) continue;
      const double c = g.x + g.advance / 2;
      const std::optional<WarpPoint> on = warp.at(setting.start + c);
      if (!on) continue;
      const double skew = composed.run_styles[g.style].skew;
      // The slant moves a point sideways by k times its y offset: at a skew of 45 degrees k is -1,
      // and a point 10 above the baseline moves 10 to the right.
      const double k = skew == 0 ? 0.0 : -std::tan(skew * std::numbers::pi / 180);
      // Font units to the glyph's place beside the path's tangent at its centre, then onto the path.
      const Affine local{g.sx, 0, k * g.sy, g.sy, g.x - c, line.baseline + g.y - ref};
      // `local` has put the glyph's horizontal centre at x 0, so the rotation turns it about that
      // centre before it is moved to the path point.
      const Affine onto = Affine::translate(on->point.x, on->point.y) * Affine::rotate(on->angle);
      BezPath placed = *outline;
      placed.apply_affine(onto * local);
      std::size_t& at = entry[g.style];
      // An index is kept, not a pointer, because appending a later style can move the entries of
      // `out`.
      if (at == static_cast<std::size_t>(-1)) {
        at = out.size();
        out.emplace_back(g.style, BezPath{});
      }
      std::vector<PathEl>& els = out[at].second.elements;
      els.insert(els.end(), placed.elements.begin(), placed.elements.end());
    }
  }
  return out;
}

std::vector<std::pair<std::uint32_t, BezPath>> path_glyphs(const ComposedStory& composed, const FrameText& frame,
                                                           const BezPath& path, const PathType& setting) {
  return path_glyphs(composed, frame, path, setting, fonts::FontDb::global());
}

// The y is the baseline, not `ref_y`: unless the two coincide, to_path puts the result beside the
// path, by the ascent when the ascender is aligned.
Point PathTextMap::to_text(Point p) const { return {warp.nearest(p) - start, baseline}; }

Point PathTextMap::to_path(Point p) const {
  const std::optional<WarpPoint> on = warp.at(start + p.x);
  if (!on) return p;
  const double off = p.y - ref_y;
  // The normal is the tangent turned by a quarter: with `off` 5, an angle of 0 adds 5 to y, and
  // one of 90 degrees takes 5 from x.
  return {on->point.x - std::sin(on->angle) * off, on->point.y + std::cos(on->angle) * off};
}

}  // namespace qv::compose
