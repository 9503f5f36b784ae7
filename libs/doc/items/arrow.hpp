#pragma once
// Arrowheads at the two ends of an open stroked path. The renderer, PDF export and the stroke
// panel's previews stroke the shortened path in place of the item's own and then fill or outline
// each head, so every caller draws the same arrow.
#include <optional>
#include <vector>

#include "doc/items/stroke.hpp"
#include "geom/bezpath.hpp"
#include "geom/point.hpp"

namespace qv {

// One arrowhead to draw, already placed at its end of the path.
struct ArrowShape {
  bool outlined = false;  // drawn as a line of `line_width` along `head_path`; else filled
  double line_width = 0;  // 0.9 × max(stroke weight, 0.5), set for filled heads too
  BezPath head_path;
  // head_path is arrow::head(kind, weight) with its origin moved to `at` and its +x axis turned to
  // `direction` (a unit vector): a writer that draws the head once and places it at every end uses
  // these.
  Arrowhead kind = Arrowhead::none;
  Point at;
  Vec2 direction{1, 0};

  friend bool operator==(const ArrowShape&, const ArrowShape&) = default;
};

// The path to stroke, shortened under its heads (never closed, a move-to wherever the segments
// break), and the heads: the start's first, then the end's.
struct ArrowedPath {
  BezPath path;
  std::vector<ArrowShape> shapes;
};

namespace arrow {

// The heads of `stroke` on `path` (in the units of the stroke weight), sized from max(weight, 0.5)
// (a weight that is not a number counts as 0.5). Each head lies in a frame whose +x axis points out
// of the path along its direction at that end; the start's head sits on the first segment, the
// end's on the last segment of the whole path. Heads that reach back along the path cut the end
// segment short, by at most 90 % of its arc length, so the stroke does not show past the head.
// None, meaning draw the path as it is, when `closed` (every subpath closed; the caller's to say),
// when neither end has a head, or when the path draws no segment. Without `place_heads` every
// head_path is left empty, for a caller that places arrow::head itself.
std::optional<ArrowedPath> apply(const BezPath& path, const Stroke& stroke, bool closed, bool place_heads = true);

// The head of `kind` for a stroke of `weight` (sized as apply sizes it) in its own frame: origin at
// the end point, +x out of the path. Empty for Arrowhead::none.
BezPath head(Arrowhead kind, double weight);

}  // namespace arrow
}  // namespace qv
