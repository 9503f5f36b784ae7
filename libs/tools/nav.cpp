/*
 * Turns a press, drag and release into View actions that carry small JSON requests: a pan, a zoom
 * factor about a point, or a power-zoom phase. Down records the press point and the kind of
 * gesture, Drag measures from that press, and Up clears the state. Canvas distances are multiplied
 * by the current zoom, so pans and drag thresholds are in screen pixels.
 */
#include "tools/nav.hpp"

#include <algorithm>
#include <cmath>

#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/params.hpp"

namespace qv::tools {
namespace nav {
namespace {

Action view(json::Object request) { return action::View{json::Value(std::move(request))}; }

Action power_zoom(const char* phase, Point at) {
  json::Object o;
  o.insert_or_assign("powerZoom", phase);
  o.insert_or_assign("at", point_json(at));
  return view(std::move(o));
}

}  // namespace
}  // namespace nav

std::vector<Action> HandTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  switch (event.phase) {
    case PointerPhase::Down:
      pressed_ = true;
      press_ = event.at;
      // Alt is sampled only here, so letting go of it during the drag does not turn a power zoom
      // into a pan.
      power_zoom_ = event.mods.alt;
      if (power_zoom_) return {nav::power_zoom("start", event.at)};
      return {};
    case PointerPhase::Drag: {
      if (power_zoom_) return {nav::power_zoom("move", event.at)};
      if (!pressed_) return {};
      // Measured from the press: once the view has moved, the pressed point lies under the pointer
      // again, so each step carries only the motion since the last.
      json::Object o;
      // At zoom 2, a pointer 3 canvas units to the right of the press gives a pan of 6 in x.
      o.insert_or_assign("pan", point_json({(event.at.x - press_.x) * ctx.zoom, (event.at.y - press_.y) * ctx.zoom}));
      return {nav::view(std::move(o))};
    }
    case PointerPhase::Up: {
      const bool was_power = power_zoom_;
      pressed_ = power_zoom_ = false;
      if (was_power) return {nav::power_zoom("end", event.at)};
      return {};
    }
    case PointerPhase::Move:
    case PointerPhase::DoubleClick:
      return {};
  }
  return {};
}

std::vector<Action> ZoomTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  const auto zoom_at = [](Point at, double factor) {
    json::Object o;
    o.insert_or_assign("zoomAt", point_json(at));
    o.insert_or_assign("factor", number_json(factor));
    return nav::view(std::move(o));
  };
  switch (event.phase) {
    case PointerPhase::Down:
      press_ = event.at;
      start_zoom_ = ctx.zoom;
      state_ = State::pressed;
      return {};
    case PointerPhase::Drag: {
      if (state_ == State::idle) return {};
      // Screen pixels to the right of the press; only x counts.
      const double d = (event.at.x - press_.x) * ctx.zoom;
      // The threshold holds only until scrubbing starts. After that a drag back to the press still
      // answers, with d at 0 and the target back at start_zoom_.
      if (state_ == State::pressed && !(std::abs(d) >= detail::kDragPixels)) return {};
      state_ = State::scrubbing;
      const double target = std::clamp(start_zoom_ * std::exp(d / kScrubPixels), kMinZoom, kMaxZoom);
      // The factor is relative to the current zoom: from a start of 1, 150 pixels give a target of
      // about 2.718, so a view already at 2 gets about 1.359. The floor keeps a zoom of zero from
      // being a divisor.
      return {zoom_at(press_, target / std::max(ctx.zoom, 1e-9))};
    }
    case PointerPhase::Up: {
      const bool scrubbed = state_ == State::scrubbing;
      state_ = State::idle;
      if (scrubbed) return {};
      return {zoom_at(event.at, event.mods.alt ? 0.5 : 2.0)};
    }
    case PointerPhase::Move:
    case PointerPhase::DoubleClick:
      return {};
  }
  return {};
}

}  // namespace qv::tools
