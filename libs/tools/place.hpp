#pragma once
// Small tools that each turn one gesture into one engine command: the loaded place cursor (a click
// drops the graphic into a frame or at a point, a drag into a rectangle), the Gap tool (a drag moves
// the gap between objects, the objects on both sides resize), the content conveyor's collector and
// placer, and Type on a Path (a click on a path sets type on it and switches to the Type tool).
#include <optional>
#include <string_view>
#include <vector>

#include "doc/pages/page.hpp"
#include "geom/affine.hpp"
#include "geom/point.hpp"
#include "tools/tool.hpp"

namespace qv::tools {

class PlaceGun final : public Tool {
 public:
  std::string_view id() const override { return "placeGun"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext& ctx) override;
  Cursor cursor(const ToolContext&, Point, Mods) override { return Cursor::LoadedGraphic; }
  bool busy() const override { return false; }
  bool wants_text(const ToolContext&) override { return false; }

 private:
  bool pressed_ = false;
  Point press_, current_;
};

class GapTool final : public Tool {
 public:
  // A gap moves once the pointer is this far from the press, in screen pixels.
  static constexpr double kDragPixels = 2;

  std::string_view id() const override { return "gap"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext&) override { return {}; }
  Cursor cursor(const ToolContext&, Point, Mods) override { return Cursor::Crosshair; }
  bool busy() const override { return dragging_; }
  bool wants_text(const ToolContext&) override { return false; }

 private:
  struct Press {
    SpreadRef spread;
    Affine xf;  // spread to canvas
    Point at;   // spread coordinates
  };
  std::optional<Press> press_;
  bool dragging_ = false;
};

// "contentCollector" (a click collects the object under it) or "contentPlacer" (a click places the
// first collected object there; Alt keeps it on the conveyor).
class ConveyorTool final : public Tool {
 public:
  explicit ConveyorTool(bool placer) : placer_(placer) {}

  std::string_view id() const override { return placer_ ? "contentPlacer" : "contentCollector"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext&) override { return {}; }
  Cursor cursor(const ToolContext&, Point, Mods) override { return Cursor::Crosshair; }
  bool busy() const override { return false; }
  bool wants_text(const ToolContext&) override { return false; }

 private:
  bool placer_;
};

class PathTypeTool final : public Tool {
 public:
  std::string_view id() const override { return "typeOnPath"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext&) override { return {}; }
  Cursor cursor(const ToolContext&, Point, Mods) override { return Cursor::Text; }
  bool busy() const override { return false; }
  bool wants_text(const ToolContext&) override { return false; }
};

}  // namespace qv::tools
