#pragma once
// The freehand tools. The pencil collects a drag's positions and at the release fits smooth anchors
// to them and asks for a new path; the smooth and erase tools collect a drag over an existing path
// and at the release hand the whole polyline to the engine, which smooths or removes the stretch of
// the path the drag ran along. Each gesture is one ordinary command at the release; while it lasts
// the tools only draw the collected polyline.
#include <optional>
#include <string_view>
#include <vector>

#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "geom/affine.hpp"
#include "tools/tool.hpp"

namespace qv::tools {

class PencilTool final : public Tool {
 public:
  std::string_view id() const override { return "pencil"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext& ctx) override;
  Cursor cursor(const ToolContext&, Point, Mods) override { return Cursor::Pen; }
  bool busy() const override { return spread_.has_value(); }
  bool wants_text(const ToolContext&) override { return false; }

  // The stroke's kept positions, canvas coordinates.
  const std::vector<Point>& points() const { return points_; }

 private:
  std::optional<SpreadRef> spread_;  // of the press; empty while idle
  Affine slot_xf_;                   // that spread's slot at the press
  std::vector<Point> points_;
};

class PathDragTool final : public Tool {
 public:
  explicit PathDragTool(bool erase) : erase_(erase) {}

  std::string_view id() const override { return erase_ ? "erase" : "smooth"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext& ctx) override;
  Cursor cursor(const ToolContext&, Point, Mods) override { return Cursor::Pen; }
  bool busy() const override { return points_.has_value(); }
  bool wants_text(const ToolContext&) override { return false; }

 private:
  Affine slot_xf_;  // of the target's spread, at the press
  Affine to_spread_;
  ItemId target_;
  std::optional<std::vector<Point>> points_;  // spread coordinates; absent while idle
  bool erase_;
};

}  // namespace qv::tools
