#pragma once
// The frame, shape and line tools: one tool object for the seven ids. A drag draws the item (snapped,
// previewed inside one interaction, its size shown beside the pointer; the arrow keys turn a frame
// into a grid of frames), a plain click asks for the frame size dialog. Also the snapped drag
// rectangle and line ends that the type tool and text threading draw with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/pages/page.hpp"
#include "tools/tool.hpp"

namespace qv::tools {

// The most columns and rows a frame grid has, as "frame.grid" makes them.
inline constexpr std::uint32_t kMaxGridCount = 100;

class FrameTool final : public Tool {
 public:
  // The shape and content of the item an id draws.
  struct Kind {
    std::string_view shape, content;
  };
  // "rectangle", "ellipse", "polygon" with unassigned content, their "...Frame" forms with graphic
  // content, any other id a line.
  static Kind kind(std::string_view id);

  // For an id the catalogue has no row for, the Rectangle Frame tool.
  explicit FrameTool(std::string_view id);

  std::string_view id() const override { return id_; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext& ctx, ToolKey key, Mods mods) override;
  std::vector<Overlay> overlays(const ToolContext& ctx) override;
  Cursor cursor(const ToolContext&, Point, Mods) override { return Cursor::Crosshair; }
  bool busy() const override { return dragging_; }
  bool wants_text(const ToolContext&) override { return false; }

  // The preview of the item over `rect` (spread points): "frame.create", or "frame.grid" once the
  // grid holds two cells or more.
  Action preview(SpreadRef spread, const Rect& rect) const;

  std::uint32_t cols() const { return cols_; }
  std::uint32_t rows() const { return rows_; }

 private:
  std::vector<Action> press(const ToolContext& ctx, Point at);
  std::vector<Action> drag(const ToolContext& ctx, const PointerEvent& event);
  std::vector<Action> release(const ToolContext& ctx);
  bool is_line() const { return kind(id_).shape == "line"; }

  std::string id_;
  std::string label_;  // the undo label of a drawing
  std::optional<Point> start_;
  Point current_;
  bool dragging_ = false;
  std::vector<Overlay> guides_;
  std::optional<std::pair<SpreadRef, Rect>> previewed_;
  std::uint32_t cols_ = 1, rows_ = 1;
};

namespace frame {

// Whether the context snaps at all: to guides, to the document grid or by smart guides.
bool snapping_on(const ToolContext& ctx);

// The rectangle dragged from `start` to `current` (spread points): Shift makes it square, Alt centres
// it on the start; its moving edges snap (equal dimensions included). With the snap's guides.
std::pair<Rect, std::vector<Overlay>> snapped_drag_rect(const ToolContext& ctx, SpreadRef spread, Mods mods,
                                                        Point start, Point current);

// A free line's end snapped; a length matching another item's keeps the line's direction. `guides`
// becomes the snap's.
Point snap_free_line(const ToolContext& ctx, SpreadRef spread, std::vector<Overlay>& guides, Point start, Point end);
// A line already on a multiple of 45 degrees: its end snaps along the line only.
Point snap_shift_line(const ToolContext& ctx, SpreadRef spread, std::vector<Overlay>& guides, Point start, Point end);
// `end` turned about `start` onto the nearest multiple of 45 degrees, keeping the length.
Point constrain_45(Point start, Point end);

}  // namespace frame
}  // namespace qv::tools
