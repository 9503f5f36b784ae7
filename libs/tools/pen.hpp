#pragma once
// The pen tool: Bezier paths drawn click by click. A click places a corner anchor, a press and drag
// an anchor with mirrored handles, a click on the first anchor closes the path, and a press on an
// endpoint of an open path continues that path. The path item comes into being with the second
// anchor ("path.create"); each later anchor is appended to it ("path.appendAnchor"). Every action is
// an ordinary command and so its own undo step.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "tools/tool.hpp"

namespace qv::tools {

namespace pen {

// How near the pointer must come to an anchor to close or continue a path, in screen pixels.
inline constexpr double kHitPixels = 6;

// One anchor as the pen holds it: its point and both handles, in spread coordinates.
struct PenAnchor {
  Point p, in, out;
  friend constexpr bool operator==(const PenAnchor&, const PenAnchor&) = default;
};

// {"p": [x, y], "in": [x, y], "out": [x, y]}; a coordinate that is not finite is null.
json::Value anchor_json(const PenAnchor& anchor);

struct Endpoint {
  ItemId item;
  std::size_t subpath = 0;
  bool last = false;  // the subpath's last anchor, else its first
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// The open-path endpoint within kHitPixels of a canvas point: the selected items in order, then the
// item under the point; locked items and items with content are passed over, and so are closed and
// empty subpaths. A subpath's last anchor is tried before its first.
std::optional<Endpoint> endpoint_at(const ToolContext& ctx, Point at);

}  // namespace pen

class PenTool final : public Tool {
 public:
  std::string_view id() const override { return "pen"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  // Enter and Escape end the path in progress; other keys do nothing.
  std::vector<Action> key(const ToolContext& ctx, ToolKey key, Mods mods) override;
  std::vector<Overlay> overlays(const ToolContext& ctx) override;
  Cursor cursor(const ToolContext& ctx, Point at, Mods mods) override;
  bool busy() const override { return !anchors_.empty(); }
  bool wants_text(const ToolContext&) override { return false; }

  // Where a click at `point` (spread coordinates) lands: with Shift turned about the last anchor onto
  // a multiple of 45 degrees, then snapped as a point. The snap's guides replace the tool's.
  Point snap_click(const ToolContext& ctx, SpreadRef spread, Point point, bool shift);
  // Loads an open subpath so that drawing goes on from one of its ends (`last`: its last anchor),
  // with the actions that prepare it: "path.reverse" when the first anchor is the one continued.
  // Nothing, and the tool unchanged, for a missing item or an empty or missing subpath.
  std::vector<Action> continue_from(const ToolContext& ctx, ItemId item, std::size_t subpath, bool last);

  const std::vector<pen::PenAnchor>& anchors() const { return anchors_; }
  std::optional<ItemId> target() const { return target_; }
  std::optional<std::size_t> subpath() const { return subpath_; }
  std::optional<SpreadRef> spread() const { return spread_; }

 private:
  void reset();
  void find_target(const ToolContext& ctx);
  std::vector<Action> press(const ToolContext& ctx, const PointerEvent& event, SpreadRef working, Point point);
  std::vector<Action> release();

  std::optional<ItemId> target_;
  std::optional<std::size_t> subpath_;
  std::optional<SpreadRef> spread_;
  std::vector<pen::PenAnchor> anchors_;
  std::vector<Overlay> guides_;
  // The selection when the first anchor of a new path went down. "path.create" leaves the new path as
  // the only selected item; an item selected from before is never taken for it.
  std::vector<ItemId> selected_before_;
  Point hover_;
  bool pressed_ = false;
  bool continuing_ = false;
  bool handles_changed_ = false;
};

}  // namespace qv::tools
