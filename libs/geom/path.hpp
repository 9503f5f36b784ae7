#pragma once
// PathData, the one vector-path type: subpaths of anchors, each anchor a point with absolute in and
// out handles and a kind. Conversions to and from the Bezier element list, bounds, nearest point,
// transforms and anchor insertion.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "geom/bezpath.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace qv {

// A handle lying no more than this from its anchor's point is no handle.
inline constexpr double kHandleEpsilon = 1e-9;
// True when `handle` is a real handle of an anchor at `p` (Euclidean distance above kHandleEpsilon).
// The squared distance settles all but a thin band around the threshold without the cost of hypot;
// inside the band the answer is hypot's, so the result is exactly that of the plain test.
inline bool handle_present(Point p, Point handle) {
  const double d2 = distance_squared(p, handle);
  if (d2 > 4 * kHandleEpsilon * kHandleEpsilon) return true;
  if (d2 < 0.25 * kHandleEpsilon * kHandleEpsilon) return false;
  return distance(p, handle) > kHandleEpsilon;
}

enum class AnchorKind : std::uint8_t { Corner = 0, Smooth = 1 };

// The smoothness rule: Smooth when both handles are present, collinear through the point (within
// 1e-6 scaled by the handle lengths) and on opposite sides of it; Corner otherwise.
AnchorKind smoothness_kind(Point p, Point in, Point out);

struct Anchor {
  Point p;    // position on the path
  Point in;   // control point of the segment ending here (absolute)
  Point out;  // control point of the segment starting here (absolute)
  AnchorKind kind = AnchorKind::Corner;

  friend constexpr bool operator==(const Anchor&, const Anchor&) = default;

  // Both handles on the point, kind Corner.
  static constexpr Anchor corner(Point at) { return {at, at, at, AnchorKind::Corner}; }
  // Kind by the smoothness rule.
  static Anchor with_handles(Point at, Point in, Point out) { return {at, in, out, smoothness_kind(at, in, out)}; }

  bool has_in() const { return handle_present(p, in); }
  bool has_out() const { return handle_present(p, out); }
  // Sets the kind by the smoothness rule (assigning a field does not).
  void update_kind() { kind = smoothness_kind(p, in, out); }
};

struct SubPath {
  std::vector<Anchor> anchors;
  bool closed = false;

  friend bool operator==(const SubPath&, const SubPath&) = default;

  // n − 1 when open, n when closed (n ≥ 2); 0 for fewer than two anchors.
  std::size_t segment_count() const;
  // Segment i as a cubic: anchor i's p and out, anchor (i + 1) mod n's in and p. Requires at least one
  // anchor; i is taken modulo the anchor count.
  CubicBez segment(std::size_t i) const;
  // True when neither handle of segment i is present.
  bool segment_is_straight(std::size_t i) const;

  // Splits segment i at t and inserts the new anchor at index i + 1, which it returns. A straight
  // segment gains a Corner anchor and its neighbours stay as they were; a curved one gains a Smooth
  // anchor and the neighbours' handles shrink so both halves draw the old curve. With no anchors or
  // i + 1 past the anchor count the subpath is left unchanged and the result is none.
  std::optional<std::size_t> insert_anchor(std::size_t i, double t);

  // Appends move-to, one line- or cubic-to per segment (the closing segment of a closed subpath
  // explicitly) and, when closed, a close-path.
  void to_bezpath_into(BezPath& out) const;
};

// A position on a subpath: a segment index and that segment's curve parameter t (0 to 1). Positions
// are ordered by segment + t.
struct PathPos {
  std::size_t segment = 0;
  double t = 0.0;

  friend constexpr bool operator==(const PathPos&, const PathPos&) = default;
  constexpr double value() const { return double(segment) + t; }
};

// The result of PathData::nearest.
struct PathNearest {
  Point point;
  std::size_t subpath = 0;
  std::size_t segment = 0;
  double t = 0.0;
  double distance = 0.0;

  friend constexpr bool operator==(const PathNearest&, const PathNearest&) = default;
};

struct PathData {
  std::vector<SubPath> subpaths;

  friend bool operator==(const PathData&, const PathData&) = default;

  BezPath to_bezpath() const;
  // Subpaths from move-tos and close-paths; the duplicate end point of a closed figure (within 1e-7
  // of its start) is merged into the first anchor; quadratics become cubics. Kinds follow the
  // smoothness rule except on a subpath ended by a following move-to, whose anchors stay Corner.
  static PathData from_bezpath(const BezPath& list);

  // The tight box of the drawn path (handles only through the curves they shape); none without any
  // anchor, the zero-size box at the point for a single anchor.
  std::optional<Rect> bounds() const;
  // transformed(m).bounds(), without building the transformed path.
  std::optional<Rect> bounds(const Affine& m) const;
  // The closest point on any segment (accuracy 1e-6); on a tie the earlier segment wins. None when no
  // subpath has a segment.
  std::optional<PathNearest> nearest(Point q) const;

  // Maps every point and handle; kinds and closed flags stay as they were, also under a mirroring.
  void transform(const Affine& m);
  PathData transformed(const Affine& m) const;
};

}  // namespace qv
