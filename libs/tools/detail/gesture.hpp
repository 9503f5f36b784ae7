#pragma once
// The conventions every drawing tool shares: how far a press must move to become a drag, in screen
// pixels made canvas units at the view's zoom, and the small pieces of an answer.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "tools/context.hpp"
#include "tools/tool.hpp"

namespace qv::tools::detail {

inline constexpr double kDragPixels = 3;

// Screen pixels as canvas units; the zoom is never taken below 1e-9.
inline double pixels(const ToolContext& ctx, double n) { return n / std::max(ctx.zoom, 1e-9); }
inline double drag_threshold(const ToolContext& ctx) { return pixels(ctx, kDragPixels); }

inline Action run(std::string command, json::Object params) {
  return action::Run{std::move(command), json::Value(std::move(params))};
}
inline Action preview(std::string command, json::Object params) {
  return action::Preview{std::move(command), json::Value(std::move(params))};
}

// A spread's slot transform (spread to canvas); the identity when the layout does not show it.
inline Affine slot_xf(const ToolContext& ctx, SpreadRef spread) {
  const SpreadSlot* slot = ctx.layout->slot(spread);
  return slot ? slot->xf : Affine::identity();
}

// A snap offset `d` applied to one axis of a box by the edges that snapped ([low, centre, high]):
// both edges move apart when both snapped (the box grows about its centre), else the one that did
// moves; a `d` that is not finite changes nothing.
inline void offset_edges(double& lo, double& hi, const std::array<bool, 3>& edges, double d) {
  if (!std::isfinite(d)) return;
  if (edges[0] && edges[2]) {
    lo -= d;
    hi += d;
  } else if (edges[0]) {
    lo += d;
  } else if (edges[2]) {
    hi += d;
  }
}

}  // namespace qv::tools::detail
