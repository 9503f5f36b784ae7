#pragma once
// How a rotating drag becomes the angle of "transform.rotate", shared by the selection tool's rotate
// zones and the rotate tool: Shift steps by 45 degrees, otherwise the first selected item's angle
// after the drag snaps to other items' angles.
#include <cmath>
#include <optional>
#include <vector>

#include "doc/document.hpp"
#include "tools/context.hpp"
#include "tools/snap.hpp"
#include "tools/tool.hpp"

namespace qv::tools::detail {

// The spread of the first selected item; the first document spread without one.
inline SpreadRef first_selected_spread(const ToolContext& ctx) {
  if (ctx.doc && !ctx.selection.items.empty()) {
    if (const std::optional<ItemLocation> at = ctx.doc->find(ctx.selection.items.front())) return at->spread;
  }
  return SpreadRef::doc(0);
}

// The command's angle (counter-clockwise on the page) for a sweep of `sweep` degrees on the canvas,
// whose y points down, so a clockwise sweep is positive. `reference` is the first item's own angle
// at the press and `spread` its spread, `arm` the pointer's distance from the centre and `at` the
// pointer (canvas). `guides` becomes the snap's overlays, or is left empty.
inline double rotation_angle(const ToolContext& ctx, SpreadRef spread, std::optional<double> reference, double sweep,
                             Mods mods, double arm, Point at, std::vector<Overlay>& guides) {
  guides.clear();
  if (mods.shift) return -(std::round(sweep / 45) * 45);
  if (!reference) return -sweep;
  const std::optional<double> folded = snap::folded_rotation(*reference - sweep);
  if (!folded) return -sweep;
  snap::SnapRequest req;
  req.spread = spread;
  req.angle = *folded;
  req.moving = ctx.selection.items;
  req.kind = snap::SnapKind::Rotate;
  req.arm = arm;
  req.label_at = ctx.layout->to_spread(spread, at);
  req.rect = {0, 0, 1, 1};
  req.edges_x = req.edges_y = {false, false, false};
  snap::Snap s = snap::snap(ctx, req);
  double angle = sweep;
  if (s.angle) {
    if (const std::optional<double> d = snap::rotation_command_delta(*reference, *s.angle, -sweep)) angle = -*d;
  }
  guides = std::move(s.guides);
  return -angle;
}

}  // namespace qv::tools::detail
