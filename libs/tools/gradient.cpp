/*
 * Keeps the drag in canvas coordinates for the distance tests, Shift and the overlay line, and
 * turns it into spread coordinates when a preview is built. targets_ also marks the open
 * interaction: it is set as Begin is returned and cleared by the release that returns Commit or
 * Cancel, so drags and releases outside that span do nothing.
 */
#include "tools/gradient.hpp"

#include "doc/document.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/frame.hpp"
#include "tools/params.hpp"

namespace qv::tools {
namespace {

// A press becomes a gradient drag this many screen pixels from where it began.
constexpr double kMinDragPixels = 2;

}  // namespace

std::vector<Action> GradientTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  switch (event.phase) {
    case PointerPhase::Down: {
      std::vector<ItemId> targets = ctx.selection.items;
      if (targets.empty() && ctx.doc) {
        if (const auto hit = ctx.hit(event.at)) targets.push_back(ctx.doc->top_level_of(hit->second).value_or(hit->second));
      }
      const auto at = ctx.layout->spread_at(event.at);
      if (!at || targets.empty()) return {};
      start_ = event.at;
      current_ = event.at;
      spread_ = at->first;
      start_in_spread_ = at->second;
      targets_ = std::move(targets);
      dragged_ = false;
      return {action::Begin{feather_ ? "Gradient Feather" : "Gradient"}};
    }
    case PointerPhase::Drag: {
      if (!targets_) return {};
      // The turn is made on the canvas, so Shift gives multiples of 45 degrees there even when the
      // spread is shown turned. It keeps the length, so the distance test is not affected.
      const Point p = event.mods.shift ? frame::constrain_45(start_, event.at) : event.at;
      dragged_ = true;
      current_ = p;
      if (!(distance(p, start_) >= detail::pixels(ctx, kMinDragPixels))) return {};
      return {preview(ctx)};
    }
    case PointerPhase::Up: {
      if (!targets_) return {};
      // Judged on the last drag position, not on the release event: a drag that previewed and then
      // came back to within 2 pixels of the press is cancelled.
      const bool counts = dragged_ && distance(current_, start_) >= detail::pixels(ctx, kMinDragPixels);
      targets_.reset();
      dragged_ = false;
      if (counts) return {action::Commit{}};
      return {action::Cancel{}};
    }
    case PointerPhase::Move:
    case PointerPhase::DoubleClick:
      break;
  }
  return {};
}

Action GradientTool::preview(const ToolContext& ctx) const {
  json::Array ids;
  // targets_ must hold a value here; the Drag case checks that before calling.
  for (const ItemId id : *targets_) ids.push_back(json::Value(id.value));
  // The drag's canvas travel turned into the spread's axes, so that on a spread shown turned "to"
  // still lies under the pointer.
  const Point to = start_in_spread_ + ctx.layout->delta_to_spread(spread_, current_ - start_);
  json::Object p;
  p.insert_or_assign("ids", json::Value(std::move(ids)));
  p.insert_or_assign("from", point_json(start_in_spread_));
  p.insert_or_assign("to", point_json(to));
  return detail::preview(feather_ ? "object.gradientFeather" : "object.gradient", std::move(p));
}

std::vector<Overlay> GradientTool::overlays(const ToolContext&) {
  if (!targets_ || !dragged_) return {};
  return {overlay::Line{start_, current_, OverlayColor{0, 0, 0}, false}};
}

}  // namespace qv::tools
