#pragma once
// Smart snapping's request and the boxes it measures items by. A snapping tool describes what it
// drags in a SnapRequest; an item's box as snapping sees it (moving_bounds, group_box) is its visible
// bounds, a group's the union of its members' boxes.
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "doc/ids.hpp"
#include "doc/page.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace qv {
struct Item;
struct Selection;
}  // namespace qv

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

// Groups nest at most this deep for snapping; deeper members add nothing to a group's box.
inline constexpr int kMaxGroupDepth = 32;

// Whether an item is left out as a target of `request` made with `selection` current.
bool excluded(const Selection& selection, const SnapRequest& request, ItemId id);

// An item's box as snapping moves it: a group with members its group_box, any other item its
// visible bounds when all four are finite; none otherwise.
std::optional<Rect> moving_bounds(const Item& item);

// A group's box, in the coordinates its own transform maps into: the union of its members' boxes
// (hidden and excluded members left out; exclusion applies only with both a selection and a
// request), each mapped corner by corner through the group's transform. None at depth kMaxGroupDepth
// or deeper, for a group already in `visited` (it is added on entry), without members, or when the
// union is not finite.
std::optional<Rect> group_box(const Item& group, std::unordered_set<ItemId>& visited, int depth,
                              const Selection* selection = nullptr, const SnapRequest* request = nullptr);

}  // namespace qv::tools::snap
