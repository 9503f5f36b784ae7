#pragma once
// A path prepared for placing things along it by arc length (type on a path): the point and direction
// at a distance, and the distance of the path point nearest to a given point.
#include <optional>
#include <vector>

#include "geom/bezier.hpp"
#include "geom/bezpath.hpp"
#include "geom/path.hpp"
#include "geom/point.hpp"

namespace qv {

// A point on the path and the direction of travel there, in radians (atan2 of the tangent's y and x).
struct WarpPoint {
  Point point;
  double angle = 0.0;

  friend constexpr bool operator==(const WarpPoint&, const WarpPoint&) = default;
};

// Segment lengths are arc lengths within 0.001; positions inside a segment are found within 0.0001.
// Distances run on from one subpath's end to the next one's start without counting the gap between
// them. A reversed warp measures from the path's end and turns every direction by π. The warp owns
// its segments and does not change after construction.
class PathWarp {
 public:
  struct Segment {
    PathSeg seg;
    double length = 0.0;
  };

  PathWarp() = default;
  // Every subpath in order, closed ones with their closing segment.
  PathWarp(const PathData& path, bool reversed);
  PathWarp(const BezPath& path, bool reversed);

  // The point at arc length `distance` (clamped to 0 .. total length; a NaN counts as 0) and the
  // direction there. A distance on a joint belongs to the earlier segment. None without segments.
  std::optional<WarpPoint> at(double distance) const;
  // The arc length at which the path comes closest to p (the earlier segment wins a tie); 0 without
  // segments.
  double nearest(Point p) const;

  const std::vector<Segment>& segments() const { return segments_; }
  double total_length() const { return total_; }
  bool reversed() const { return reversed_; }

 private:
  std::vector<Segment> segments_;
  std::vector<double> ends_;  // arc length from the start to the end of each segment
  double total_ = 0.0;
  bool reversed_ = false;
};

}  // namespace qv
