#include "compose/path_text.hpp"

#include <cmath>

#include "doc/item.hpp"

namespace qv::compose {

namespace {

// The y of a line that the path alignment puts on the path.
double reference(const Line& line, PathAlign align) {
  switch (align) {
    case PathAlign::baseline: break;
    case PathAlign::ascender: return line.baseline - line.ascent;
    case PathAlign::descender: return line.baseline + line.descent;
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

Point PathTextMap::to_text(Point p) const { return {warp.nearest(p) - start, baseline}; }

Point PathTextMap::to_path(Point p) const {
  const std::optional<WarpPoint> on = warp.at(start + p.x);
  if (!on) return p;
  const double off = p.y - ref_y;
  return {on->point.x - std::sin(on->angle) * off, on->point.y + std::cos(on->angle) * off};
}

}  // namespace qv::compose
