#pragma once
// Smart snapping: a moving box, a single point or (later) a rotation pulled onto nearby targets while
// a tool drags, with the guide overlays that show why. A pure function of the tool context and a
// request: it reads the document snapshot, the selection and the canvas layout and keeps nothing
// between calls.
//
// Each axis is searched on its own, stage by stage, the first stage with a hit deciding: the
// document grid, then ruler guides, margins, columns and the baseline grid, then alignment with
// pages and items (parent-page items included), then equal spacing or dimensions. Within a stage
// the nearest candidate wins and, on a tie, the one offered first. Everything is in the points of
// the request's spread; overlays are mapped to the canvas through that spread's slot.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "doc/ids.hpp"
#include "doc/page.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"
#include "tools/tool.hpp"

namespace qv {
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

// The request's snap: empty when the box is not finite, no kind of snapping is on, or the zone is
// not a positive finite number of pixels. Rotations snap from the spacing and angle stage, which
// gives nothing yet.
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

}  // namespace qv::tools::snap
