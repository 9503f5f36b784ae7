#pragma once
// The rotate, scale and shear tools: one tool object for the three ids. A press opens an interaction
// on the selection; each drag previews the whole transform since the press about the centre of the
// selection's box, and the release commits it as one undo step. Rotation snaps to other items'
// angles and scaling snaps the scaled box to guides, grids and equal dimensions; Shift constrains
// each tool.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"
#include "tools/tool.hpp"

namespace qv {
struct Document;
struct Selection;
}  // namespace qv

namespace qv::tools {

class XformTool final : public Tool {
 public:
  // "rotate", "scale" or "shear"; any other id behaves as the shear tool under its own id.
  explicit XformTool(std::string_view id) : id_(id) {}

  std::string_view id() const override { return id_; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext&) override { return guides_; }
  Cursor cursor(const ToolContext&, Point, Mods) override {
    return id_ == "rotate" ? Cursor::Rotate : Cursor::Crosshair;
  }
  bool busy() const override { return active_; }
  bool wants_text(const ToolContext&) override { return false; }

 private:
  std::vector<Action> drag_rotate(const ToolContext& ctx, const PointerEvent& event);
  std::vector<Action> drag_scale(const ToolContext& ctx, const PointerEvent& event);
  std::vector<Action> drag_shear(const ToolContext& ctx, const PointerEvent& event);

  std::string id_;
  bool active_ = false;
  Point origin_;  // the selection box's centre at the press, canvas coordinates
  Point start_;   // the press, canvas coordinates
  // The spread of the first selected item: on a turned spread the pointer's canvas vectors are
  // turned into its coordinates before they become scale factors or a shear.
  SpreadRef spread_;
  std::optional<double> reference_rotation_;
  std::vector<Overlay> guides_;
};

namespace xform {

// The stroke a single selected item adds to its geometric box, per axis (visible minus geometric
// width and height, each when finite and positive); (0, 0) for any other selection.
Vec2 scale_stroke_pad(const Document& doc, const Selection& selection);

// The spread and the union of the items' geometric bounds in its coordinates, when every item is a
// top-level item of one spread (document spreads searched before parent spreads) and the box is
// finite; none for an empty set, a missing item, a group member, items on two spreads or a box that
// is not finite.
std::optional<std::pair<SpreadRef, Rect>> selection_spread_bounds(const Document& doc, std::span<const ItemId> ids);

}  // namespace xform
}  // namespace qv::tools
