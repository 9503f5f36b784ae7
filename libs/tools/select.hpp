#pragma once
// The selection and direct-selection tools: one tool object for "selection" (whole objects, lifted to
// their top-level group) and "directSelection" (group members, path anchors and their direction
// handles). The hit zones a press can grab (eight resize handles, four rotate zones, the brackets of
// type on a path, anchors and handles), the cursor over each, the rectangle arithmetic of a resize
// with and without snapping, and the pointer gestures built on them: click and Shift-click
// selection, moves and Alt duplicates, resizes, rotations, marquees, bracket and anchor drags, and
// text threading through a frame's ports.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "doc/document.hpp"
#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "geom/affine.hpp"
#include "geom/path_warp.hpp"
#include "tools/thread.hpp"
#include "tools/tool.hpp"

namespace qv::tools {

namespace snap {
struct Snap;
}

// Resize handles go clockwise from the top-left corner of a box: 0 top-left, 1 top, 2 top-right,
// 3 right, 4 bottom-right, 5 bottom, 6 bottom-left, 7 left.
using Handle = std::uint8_t;
inline constexpr Handle kHandleCount = 8;

enum class BracketEnd : std::uint8_t { start, end };
enum class AnchorHandle : std::uint8_t { none, in, out };

// The pointer gesture in progress, one state at a time. Points are canvas points unless named
// otherwise.
namespace gesture {
struct Idle {};
struct Pending {
  Point press;
  bool on_item = false;  // the press landed on an item (or on a parent item it overrode)
};
struct Moving {
  SpreadRef spread;                  // of the first selected item
  std::optional<Rect> start_bounds;  // the selection's visible bounds at the start
  std::vector<ItemId> ids;           // the selection at the start
  Point press;
};
struct Resizing {
  SpreadRef spread;  // of the first selected item
  Handle handle = 0;  // in the spread's own terms (turned back by the slot's quarter turns)
  Point press;
  Rect start;  // the selection's bounds in the spread's coordinates
  // From the press to the handle, in the spread's coordinates: the handle keeps this offset from the
  // pointer, so that a press anywhere on its square moves nothing until the pointer moves.
  Vec2 grab;
};
struct Rotating {
  SpreadRef spread;                 // of the first selected item, where snapping looks
  std::optional<double> reference;  // the first item's own angle, degrees, for snapping
  Point center;
  double start_angle = 0;  // radians, of the press about the centre
};
struct Marquee {
  Point start, current;
};
struct ThreadPress {
  Point press, current;
};
struct Bracket {
  ItemId item;
  BracketEnd which = BracketEnd::start;
  // The bracket's arc length less the pointer's at the press: kept while dragging, so that a press
  // anywhere on the bracket moves it only as far as the pointer moves.
  double offset = 0;
  // Whether that offset was taken the shorter way round a closed outline's seam: +1 when the bracket
  // sat at the outline's length and the press was past the seam, -1 when it sat at 0 and the press
  // was before it. The pointer's arc length plus the offset reaching the seam from that side is
  // taken as the bracket's own end of the seam: the other end, the same point, is the other end of
  // the text's room (an end bracket at 0 leaves the text none).
  int seam = 0;
};
struct AnchorDrag {
  std::optional<std::pair<SpreadRef, Point>> anchor;  // its spread and its position there
  ItemId item;
  std::size_t subpath = 0, anchor_index = 0;
  AnchorHandle handle = AnchorHandle::none;
  Point press;
};
}  // namespace gesture
using SelectGesture = std::variant<gesture::Idle, gesture::Pending, gesture::Moving, gesture::Resizing,
                                   gesture::Rotating, gesture::Marquee, gesture::ThreadPress, gesture::Bracket,
                                   gesture::AnchorDrag>;

namespace select {

// Distances of the hit zones, in screen pixels.
inline constexpr double kHandleReach = 5;     // half the side of a handle's square
inline constexpr double kRotateInner = 5;     // a rotate zone starts beyond this from a corner
inline constexpr double kRotateOuter = 18;    // and reaches this far
inline constexpr double kBracketReach = 9;
inline constexpr double kAnchorReach = 5;

// The cursor of a handle (canvas terms): the arrows along the directions it moves.
Cursor handle_cursor(Handle handle);
// The handle a canvas handle is on a spread turned by `quarter_turns` clockwise, and back.
Handle handle_to_spread(Handle canvas_handle, std::uint8_t quarter_turns);
Handle handle_to_canvas(Handle spread_handle, std::uint8_t quarter_turns);

// Whether a handle can resize the box: one that would stretch an axis the box has no extent along (a
// horizontal line has no height, a vertical one no width) cannot, as no scale takes nothing to
// something. A horizontal line thus keeps its left and right handles, which lengthen it; a point
// keeps none.
bool handle_acts(const Rect& box, Handle handle);
// The handle of the box under a canvas point: a square of kHandleReach pixels about each handle that
// acts, tested in index order so that on a small box a corner beats its neighbouring edge handles.
std::optional<Handle> handle_of_box(const Rect& box, Point at, double zoom);
// The handle of the selection's bounds under the point; none without a selection.
std::optional<Handle> handle_at(const ToolContext& ctx, Point at);
// The rotation centre (the bounds' centre) when the point lies outside the selection's bounds and
// more than kRotateInner, at most kRotateOuter pixels from one of its corners.
std::optional<Point> rotate_zone_of_box(const Rect& box, Point at, double zoom);
std::optional<Point> rotate_zone(const ToolContext& ctx, Point at);

// Where the brackets of a text frame set on a path lie.
struct BracketGeometry {
  PathWarp warp;  // of the frame's path, reversed when the text is flipped
  double length = 0;
  Affine to_canvas;  // item coordinates to canvas
  double start = 0, end = 0;  // arc lengths; end clamped to the length
  bool closed = false;        // one closed outline: arc length 0 and the length are one point
};
// None for anything but a text frame with type on its path.
std::optional<BracketGeometry> path_type_of(const ToolContext& ctx, ItemId item);
// The same for an item already found (Document::find_each), none for an item not found.
std::optional<BracketGeometry> path_type_of(const ToolContext& ctx, const std::optional<ItemLocation>& at);
// The bracket under the point: selected, unlocked frames in selection order, the end bracket before
// the start one, within kBracketReach pixels.
std::optional<std::pair<ItemId, BracketEnd>> bracket_at(const ToolContext& ctx, Point at);
// The same from the selection's locations already found (Document::find_each of its items).
std::optional<std::pair<ItemId, BracketEnd>> bracket_at(const ToolContext& ctx,
                                                        std::span<const std::optional<ItemLocation>> found, Point at);

struct AnchorHit {
  ItemId item;
  std::size_t subpath = 0, anchor = 0;
  AnchorHandle handle = AnchorHandle::none;

  friend bool operator==(const AnchorHit&, const AnchorHit&) = default;
};
// The first anchor point or direction handle of the items within kAnchorReach pixels: item by item,
// sub-path by sub-path, anchor by anchor, its point, then its in and out handles unless they lie on
// the point.
std::optional<AnchorHit> anchor_at_in(const ToolContext& ctx, std::span<const ItemId> items, Point at);
// An anchor point in the coordinates of the spread that holds the item (through the item's and its
// groups' transforms); none when the item, sub-path or anchor is not there.
std::optional<std::pair<SpreadRef, Point>> anchor_spread_point(const Document& doc, ItemId item, std::size_t subpath,
                                                               std::size_t anchor);

// The place of a handle on a box, in the box's coordinates.
Point handle_point(const Rect& box, Handle handle);
// The box a handle drag from `start` to `at` gives (all in one spread's coordinates): the handle's
// edges go to `at`, not normalised, so a drag past the opposite edge flips; Shift scales
// proportionally from the opposite corner or edge, Alt resizes about the start's centre (a corner
// never below its start size).
Rect resize_rect(const Rect& start, Handle handle, Mods mods, Point at);
// Which edges a handle moves, per axis (low, centre, high); the centre never.
std::pair<std::array<bool, 3>, std::array<bool, 3>> resize_edge_flags(Handle handle);
// Whether the width leads a proportional resize: edge handles by their axis, corners by the larger
// relative change of `dragged` (the start with the handle's edges at the pointer).
bool drives_x(Handle handle, const Rect& start, const Rect& dragged);
// The stroke a single selected item adds to its geometric extent, per axis; 0 otherwise.
Vec2 single_stroke_pad(const Document& doc, const Selection& selection);
// The resized box after snapping answered for it (offsets of the snapped edges, equal-dimension
// length changes), with Shift's proportions and Alt's centring kept.
Rect finish_snapped_resize(const Rect& start, Handle handle, const Rect& resized, Mods mods, bool drives_x,
                           const std::array<bool, 3>& edges_x, const std::array<bool, 3>& edges_y,
                           const snap::Snap& snap);
// A displacement in a spread's coordinates on the canvas: the linear part of its slot transform.
Vec2 spread_delta_to_canvas(const Affine& xf, double dx, double dy);

}  // namespace select

class SelectionTool final : public Tool {
 public:
  explicit SelectionTool(bool direct) : direct_(direct) {}

  std::string_view id() const override { return direct_ ? "directSelection" : "selection"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  // Escape deselects (or drops text loaded for threading), Backspace and Delete clear the selection,
  // the arrows nudge it by the document's keyboard increment (ten times with Shift, a copy with Alt).
  std::vector<Action> key(const ToolContext& ctx, ToolKey key, Mods mods) override;
  // Idle, the brackets of the selected frames' type on a path in their layers' colours; during a
  // move, resize, rotation or anchor drag the last snap's guides; the marquee; and the frame a drag
  // with loaded text would make, once it is past the drag distance.
  std::vector<Overlay> overlays(const ToolContext& ctx) override;
  Cursor cursor(const ToolContext& ctx, Point at, Mods mods) override;
  bool busy() const override { return !std::holds_alternative<gesture::Idle>(gesture_); }
  bool wants_text(const ToolContext&) override { return false; }

  bool direct() const { return direct_; }
  const SelectGesture& gesture() const { return gesture_; }
  const std::optional<thread::Loaded>& loaded() const { return loaded_; }
  std::optional<Handle> hovered_handle() const { return hovered_; }
  // The overlays of the last snap of a drag.
  const std::vector<Overlay>& guides() const { return guides_; }

 private:
  std::optional<std::vector<Action>> threading(const ToolContext& ctx, const PointerEvent& event);
  std::vector<Action> press(const ToolContext& ctx, const PointerEvent& event);
  std::vector<Action> drag(const ToolContext& ctx, const PointerEvent& event);
  std::vector<Action> release(const ToolContext& ctx, const PointerEvent& event);
  std::vector<Action> drag_move(const ToolContext& ctx, const gesture::Moving& g, const PointerEvent& event);
  std::vector<Action> drag_resize(const ToolContext& ctx, const gesture::Resizing& g, const PointerEvent& event);
  std::vector<Action> drag_rotate(const ToolContext& ctx, const gesture::Rotating& g, const PointerEvent& event);
  std::vector<Action> drag_bracket(const ToolContext& ctx, const gesture::Bracket& g, Point at);
  std::vector<Action> drag_anchor(const ToolContext& ctx, const gesture::AnchorDrag& g, Point at);

  // What the cursor reads of the selection, kept while the document snapshot (whose identity every
  // edit changes), the selection and the spreads' places stay the same: the cursor is asked every
  // frame, and finding a large selection is a walk of the document.
  struct SelectionLook {
    std::weak_ptr<const Document> doc;
    std::vector<ItemId> items;
    std::vector<Affine> slots;
    std::vector<std::optional<ItemLocation>> brackets;  // located only for frames with type on a path
    std::optional<Rect> bounds;
  };
  const SelectionLook& look(const ToolContext& ctx);

  std::optional<SelectionLook> look_;
  std::optional<Handle> hovered_;
  std::optional<ItemId> deferred_toggle_;
  std::optional<thread::Loaded> loaded_;
  SelectGesture gesture_;
  std::vector<Overlay> guides_;
  bool direct_;
};

}  // namespace qv::tools
