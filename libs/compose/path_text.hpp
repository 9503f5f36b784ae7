#pragma once
// The mapping between the text space of a frame whose text runs along its path (type on a path) and
// the path itself. Such a frame is composed as one straight line of text space; its x is a distance
// along the path from the path setting's start, and the line's reference for the path alignment
// (baseline, ascender, descender or centre) lies on the path. Caret placement and hit testing map a
// point onto the path with it, the selection highlight maps text space back.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "compose/composed.hpp"
#include "doc/items/text_frame_options.hpp"
#include "geom/bezpath.hpp"
#include "geom/path_warp.hpp"
#include "geom/point.hpp"

namespace qv {
struct Item;
}
namespace qv::fonts {
class FontDb;
}

namespace qv::compose {

struct PathTextMap {
  PathWarp warp;        // the frame's path by arc length, measured from its end when the text is flipped
  double start = 0;     // the distance along the path at which the text begins
  double ref_y = 0;     // the y of text space lying on the path: the first line's reference
  double baseline = 0;  // the first line's baseline; 0 without lines

  // The map of `item`'s path text as composed in `frame`; none for an item that is no text frame or
  // whose text does not run along its path. Named with a trailing underscore (`new` is a keyword).
  static std::optional<PathTextMap> new_(const Item& item, const FrameText& frame);

  // From the frame's own coordinates to text space, for hitting: x is the distance along the path of
  // the path point nearest to `p` less `start`, y the first line's baseline, so any point beside the
  // path, however far, hits the one line.
  Point to_text(Point p) const;
  // From text space to the frame's own coordinates: the path point at `start` + x, moved off the path
  // along its normal by y − `ref_y`. A path without segments leaves the point as it is.
  Point to_path(Point p) const;
};

// The outlines of the visible glyphs of `frame` bent onto `path` (the frame's path, in its own
// coordinates), one entry per run style in the order the styles first occur. Each glyph is turned to
// the path's direction at the distance of its horizontal centre (the setting's start plus the centre's
// x), its line's reference for the setting's alignment lying on the path and its run style's skew
// slanting it as in a straight frame; a flipped setting runs the path from its end, turned a half
// turn. Text beyond the path's end piles up at the end point. Glyphs without an outline (tabs,
// markers, spaces) or with a style the composition lacks give nothing, as does a path without
// segments. Outlines come from `fonts`.
std::vector<std::pair<std::uint32_t, BezPath>> path_glyphs(const ComposedStory& composed, const FrameText& frame,
                                                           const BezPath& path, const PathType& setting,
                                                           const fonts::FontDb& fonts);
// The same with the process-wide font database.
std::vector<std::pair<std::uint32_t, BezPath>> path_glyphs(const ComposedStory& composed, const FrameText& frame,
                                                           const BezPath& path, const PathType& setting);

}  // namespace qv::compose
