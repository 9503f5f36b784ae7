#pragma once
// The anchor point tools: one tool object for "addAnchor" (an anchor added where a path is clicked),
// "scissors" (a path cut there), "deleteAnchor" (the clicked anchor removed) and "convertDirection"
// (a clicked anchor turned between corner and smooth, or new direction handles pulled out of it by a
// drag). The path edits belong to the engine's path commands; the tool only says where.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "doc/ids.hpp"
#include "tools/tool.hpp"

namespace qv::tools {

// Which of the four tools an AnchorTool is; `remove` is the Delete Anchor Point tool.
enum class AnchorKind : std::uint8_t { add, scissors, remove, convert };

class AnchorTool final : public Tool {
 public:
  // How near a press must come to a path, in screen pixels.
  static constexpr double kPathReach = 5;

  explicit AnchorTool(AnchorKind kind) : kind_(kind) {}
  AnchorKind kind() const { return kind_; }

  std::string_view id() const override;
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext&) override { return {}; }
  Cursor cursor(const ToolContext&, Point, Mods) override {
    return kind_ == AnchorKind::scissors ? Cursor::Crosshair : Cursor::Pen;
  }
  bool busy() const override { return press_ == Press::dragging; }
  bool wants_text(const ToolContext&) override { return false; }

 private:
  enum class Press : std::uint8_t { none, pressed, dragging };

  std::vector<Action> press_on_path(const ToolContext& ctx, Point at) const;
  std::vector<Action> press_on_anchor(const ToolContext& ctx, Point at);
  std::vector<Action> drag(const ToolContext& ctx, Point at);
  std::vector<Action> release();

  Point press_at_;
  ItemId item_;
  std::size_t subpath_ = 0, anchor_ = 0;
  Press press_ = Press::none;
  AnchorKind kind_;
};

}  // namespace qv::tools
