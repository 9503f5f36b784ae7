#pragma once
// Smart snapping: a moving box, a single point or (later) a rotation pulled onto nearby targets while
// a tool drags, with the guide overlays that show why. A pure function of the tool context and a
// request: it reads the document snapshot, the selection and the canvas layout and keeps nothing
// between calls.
//
// Each axis is searched on its own, stage by stage, the first stage with a hit deciding: the
// document grid, then ruler guides, margins, columns and the baseline grid, then alignment with
// pages and items (parent-page items included), then equal spacing (a moved box) or equal
// dimensions (a resized or drawn box). Within a stage the nearest candidate wins and, on a tie, the
// one offered first. A rotation snaps to the angles of the items instead. Everything is in the
// points of the request's spread; overlays are mapped to the canvas through that spread's slot.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "geom/affine.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"
#include "tools/tool.hpp"

namespace qv {
struct Document;
struct Item;
struct Selection;
}  // namespace qv

namespace qv::tools {
struct CanvasLayout;
struct ToolContext;
}  // namespace qv::tools

namespace qv::tools::snap {

enum class SnapKind : std::uint8_t { Move = 0, Resize = 1, Draw = 2, Rotate = 3, Point = 4 };

// What a dragging tool asks to snap, everything in the coordinates of `spread`.
struct SnapRequest {
  SpreadRef spread;
  std::optional<double> length_x, length_y;  // the moving box's lengths, for equal dimensions
  std::optional<double> angle;               // degrees, for Rotate
  std::vector<ItemId> moving;                // the items being moved
  Rect rect;                                 // the moving box, x0 <= x1 and y0 <= y1
  double arm = 0;                            // Rotate: from the centre to the pointer
  Point label_at;                            // where dimension and angle labels go
  std::array<bool, 3> edges_x{true, true, true};  // left, centre, right may snap
  std::array<bool, 3> edges_y{true, true, true};  // top, centre, bottom may snap
  // Off: the moving items are not targets. On: selected items are not targets unless they move.
  bool moving_are_targets = false;
  SnapKind kind = SnapKind::Move;
};

// What snapping found: the offset to add to the moving geometry (0 on an axis that did not snap),
// the length changes of equal dimensions, the snapped angle of a rotation, and the overlays to draw
// (the x axis's first).
struct Snap {
  std::optional<double> angle;
  std::optional<double> resize_x, resize_y;
  std::vector<Overlay> guides;
  double dx = 0, dy = 0;
};

// Equal spacing's mark of one gap: a dimension from `from` to `to`.
struct GapMark {
  Point from, to;
  std::string text;
};

// The best candidate on one axis.
struct AxisHit {
  // What was aligned to: a line (its position) or a box (the target rectangle).
  std::variant<double, Rect> target;
  std::optional<double> resize;  // equal dimensions only
  std::vector<GapMark> marks;    // equal spacing only
  // Equal dimensions' label: its text and its segment (a rectangle whose corners are its ends).
  std::optional<std::pair<std::string, Rect>> label;
  double delta = 0;     // target position minus edge position
  double position = 0;  // the target coordinate on this axis
  double distance = 0;  // |delta|
};

// Groups nest at most this deep for snapping; deeper members add nothing to a group's box.
inline constexpr int kMaxGroupDepth = 32;
// How far a box hit's guide line reaches past both boxes, in spread points.
inline constexpr double kGuideOverhang = 6;

// An item box seen along a snapping axis: its extent along it and across it.
struct Interval {
  double lo = 0, hi = 0;                // along the axis, lo <= hi
  double across_lo = 0, across_hi = 0;  // across it
};

// An empty gap between two neighbouring boxes: its width, where it runs along the axis (the first
// box's hi to the second's lo) and the two boxes' overlap across it.
struct StoredGap {
  double gap = 0, from = 0, to = 0;
  double across_lo = 0, across_hi = 0;
};

// The request's snap: empty when the box is not finite, no kind of snapping is on, or the zone is
// not a positive finite number of pixels. A Rotate request snaps its angle only (rotate_snap).
Snap snap(const ToolContext& ctx, const SnapRequest& request);

// One point snapped (all six edge flags, no moving items): the point moved and the overlays.
std::pair<Point, std::vector<Overlay>> snap_point(const ToolContext& ctx, SpreadRef spread, Point point);

// Whether an item is left out as a target of `request` made with `selection` current.
bool excluded(const Selection& selection, const SnapRequest& request, ItemId id);

// An item's box as snapping moves it: a group with members its group_box, any other item its
// visible bounds when all four are finite; none otherwise.
std::optional<Rect> moving_bounds(const Item& item);

// An item's box as a target: none for a hidden or excluded item (its layer is not consulted); a
// group with members its group_box without the excluded members; any other item its visible bounds
// when finite.
std::optional<Rect> item_target_rect(const Selection& selection, const SnapRequest& request, const Item& item);

// A group's box, in the coordinates its own transform maps into: the union of its members' boxes
// (hidden and excluded members left out; exclusion applies only with both a selection and a
// request), each mapped corner by corner through the group's transform. None at depth kMaxGroupDepth
// or deeper, for a group already in `visited` (it is added on entry), without members, or when the
// union is not finite.
std::optional<Rect> group_box(const Item& group, std::unordered_set<ItemId>& visited, int depth,
                              const Selection* selection = nullptr, const SnapRequest* request = nullptr);

// The search on one axis (0 for x, 1 for y) within `limit` spread points.
std::optional<AxisHit> first_on_axis(const ToolContext& ctx, const SnapRequest& request, int axis, double limit);

// A line at `position` offered to the moving box's minimum edge, centre and maximum edge (those
// whose flag is set), in that order. A candidate replaces `hit` only when strictly nearer.
void offer_line(std::optional<AxisHit>& hit, const Rect& moving, const std::array<bool, 3>& edges, int axis,
                double position, double limit);
// A target box: with `align_edges` each moving edge against both target edges (minimum first), then
// with the centre flag and `align_centres` centre against centre.
void offer_box(std::optional<AxisHit>& hit, const Rect& moving, const std::array<bool, 3>& edges, int axis,
               const Rect& target, bool align_edges, double limit, bool align_centres);

// The overlays of one hit with the moving box as snapped: a box hit's guide along the target across
// both boxes plus kGuideOverhang either end, gap marks as dimensions, a dimension label as a guide
// with its label; a line hit draws nothing of its own.
void push_hit_guides(std::vector<Overlay>& guides, const CanvasLayout& layout, const SnapRequest& request, int axis,
                     const AxisHit& hit, const Rect& snapped);

// ---- Equal spacing (Move) ----

// The stored gaps between the intervals: for each interval, in order, the gap to its nearest
// neighbour beyond its hi among those overlapping it across (the first in order on a tie), unless a
// neighbour overlapping it across straddles or touches its hi. The same gaps as comparing every
// pair, found by sorting once and sweeping the boxes along the axis each way with trees over their
// extents across: O(n log n) however the boxes lie (neighbours whose gaps round to one number, which
// needs coordinates far apart in size, are gone through one by one).
std::vector<StoredGap> stored_gaps(const std::vector<Interval>& intervals);
// The moving box's gap on its lo side (`left`) or hi side: the smallest positive gap to an interval
// wholly on that side; none when one overlaps or touches that edge or none lies there.
std::optional<double> side_gap(double lo, double hi, const std::vector<Interval>& intervals, bool left);
// Adds the mark of one gap, on the x axis at the middle of the across range from (from, mid) to
// (to, mid), on the y axis transposed; nothing unless from < to and all four are finite, or when a
// mark with the same ends (within 1e-6, either direction) is there already.
void push_gap_mark(std::vector<GapMark>& marks, int axis, const std::string& text, double from, double to,
                   double across_lo, double across_hi);
// The marks of the moved box's own gaps: to its nearest neighbour on each side, when that gap is
// `gap` (within 1e-6) and the two overlap across.
void push_moving_gaps(std::vector<GapMark>& marks, const Rect& moved, const std::vector<Interval>& intervals, int axis,
                      double gap, const std::string& text);
// The equal-spacing stage of one axis.
std::optional<AxisHit> spacing_stage(const ToolContext& ctx, const SnapRequest& request, int axis, double limit);

// ---- Equal dimensions (Resize, Draw) ----

// Appends an item's own lengths (width then height of its path box grown by its stroke, scaled by
// the composite transform) to `lengths`; a group its members' instead. Stops at depth
// kMaxGroupDepth, at an item already visited and at a hidden one; `excluded` is the parent's
// exclusion, otherwise the target rule decides.
void push_own_lengths(std::vector<double>& lengths, const Selection& selection, const SnapRequest& request,
                      const Item& item, const Affine& parent, bool excluded, int depth,
                      std::unordered_set<ItemId>& visited);
// The dimension line of a box whose length on `axis` changes by `change`, snapping by `edges`: a
// rectangle whose corners are the line's ends, along the box's bottom (x) or right edge (y). None
// when anything is not finite.
std::optional<Rect> dimension_segment(const Rect& box, int axis, const std::array<bool, 3>& edges, double change);
// The equal-dimension stage of one axis.
std::optional<AxisHit> dimension_stage(const ToolContext& ctx, const SnapRequest& request, int axis, double limit);

// After the caller resized a box in its own frame: the dimension lines snapping drew for the request
// box (found among `guides` within 1e-6) are moved to the final box, or added, through `xf`.
void lay_dimension_guides(std::vector<Overlay>& guides, const Affine& xf, const Rect& request_box, const Rect& final_box,
                          const std::array<bool, 3>& edges_x, const std::array<bool, 3>& edges_y,
                          std::optional<double> change_x, std::optional<double> change_y);
// The same for a drawn line: the horizontal dimension from `segment_start` of `length` becomes the
// line from `start` to `end`, or that line is added.
void lay_line_dimension(std::vector<Overlay>& guides, const Affine& xf, Point start, Point segment_start, Point end,
                        double length);

// ---- Rotation ----

// The best angle so far and its angular distance.
struct RotationCandidate {
  double angle = 0, distance = 0;
};
// Offers an item's angle (and a group's members' angles) within `tolerance` degrees of `current`.
void push_rotation(std::optional<RotationCandidate>& best, const Selection& selection, const SnapRequest& request,
                   const Item& item, const Affine& parent, bool excluded, double current, double tolerance, int depth,
                   std::unordered_set<ItemId>& visited);
// The same for the parent-page items shown on the request's document spread.
void push_parent_rotations(std::optional<RotationCandidate>& best, const Document& doc, const Selection& selection,
                           const SnapRequest& request, std::unordered_set<ItemId>& visited, double current,
                           double tolerance);
// The angle of a transform's x axis image, degrees in (-180, 180]: 0 for a collapsed one.
double xf_angle(const Affine& m);
// The own angle of the selection's first item; none without one, or when not finite.
std::optional<double> reference_rotation(const ToolContext& ctx);
// An angle folded into (-180, 180]; none when not finite.
std::optional<double> folded_rotation(double angle);
// target − reference plus the whole turns that bring it nearest to the raw drag rotation.
std::optional<double> rotation_command_delta(double reference, double target, double raw);
// The rotation stage: the snapped angle with its label, or an empty Snap.
Snap rotate_snap(const ToolContext& ctx, const SnapRequest& request, double limit);
// An angle's label: the whole number when within 1e-6 of it, else one decimal.
std::string angle_text(double degrees);

}  // namespace qv::tools::snap
