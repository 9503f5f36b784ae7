#pragma once
// The type tools ("type" and "verticalType"): clicks place the caret, select words, lines,
// paragraphs or the story, Shift-clicks and drags extend the selection, a drag over empty canvas
// draws a new text frame, and with text selected the editing keys become text commands.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/ids.hpp"
#include "tools/tool.hpp"

namespace qv::tools {

class TypeTool final : public Tool {
 public:
  explicit TypeTool(bool vertical) : vertical_(vertical) {}

  std::string_view id() const override { return vertical_ ? "verticalType" : "type"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext& ctx, ToolKey key, Mods mods) override;
  std::vector<Overlay> overlays(const ToolContext& ctx) override;
  Cursor cursor(const ToolContext&, Point, Mods) override { return Cursor::Text; }
  bool busy() const override { return frame_drag_; }
  bool wants_text(const ToolContext& ctx) override;

 private:
  std::vector<Action> press(const ToolContext& ctx, const PointerEvent& event);
  std::vector<Action> drag(const ToolContext& ctx, const PointerEvent& event);
  std::vector<Action> release(const ToolContext& ctx, const PointerEvent& event);

  bool vertical_;
  bool pressed_ = false;
  Point press_at_;
  // At most one of the three gestures below is under way.
  std::optional<ItemId> text_frame_;                          // selecting in this frame's story
  std::optional<std::pair<ItemId, Point>> pending_cells_;     // whole rows or columns may be dragged
  bool frame_drag_ = false;                                   // a new text frame is being drawn
  bool multi_click_ = false;
  std::vector<Overlay> guides_;
};

}  // namespace qv::tools
