/*
 * Turns pointer gestures into place, gap, conveyor and type-on-path commands. PlaceGun and GapTool
 * carry a press from one event to the next, while the conveyor acts on the press alone and Type on
 * a Path on the release alone. GapTool is the one that changes the document during the drag: it
 * opens with Begin, sends previews and ends with Commit, where the others run one finished
 * command. Positions put into a command are in spread coordinates.
 */
#include "tools/place.hpp"

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/params.hpp"

namespace qv::tools {
namespace {

json::Value ids_json(ItemId id) {
  json::Array ids;
  ids.push_back(json::Value(id.value));
  return json::Value(std::move(ids));
}

// A coordinate that is not a number falls back to the press's.
Point or_press(Point p, Point press) {
  // Each axis falls back on its own: a release at (NaN, 40) after a press at (10, 20) gives (10,
  // 40). Infinite values pass through.
  return {std::isnan(p.x) ? press.x : p.x, std::isnan(p.y) ? press.y : p.y};
}

}  // namespace

// ---- Place gun ----

std::vector<Action> PlaceGun::pointer(const ToolContext& ctx, const PointerEvent& event) {
  switch (event.phase) {
    case PointerPhase::Down:
      pressed_ = true;
      // Setting both makes the marquee start as an empty box at the press instead of reaching to
      // the last gesture's end.
      press_ = current_ = event.at;
      return {};
    case PointerPhase::Drag:
      current_ = event.at;
      return {};
    case PointerPhase::Up: break;
    default: return {};
  }
  if (!pressed_) return {};
  // Cleared before the checks below, so a release that places nothing still ends the gesture.
  pressed_ = false;
  const auto on = ctx.layout->spread_at(press_);
  if (!on || !ctx.doc) return {};
  const auto [spread, press] = *on;
  // A short movement is a click and may fill the frame under the press. A distance that is not a
  // number fails this test and goes on to the rectangle.
  if (distance(press_, event.at) < detail::drag_threshold(ctx)) {
    if (const auto hit = ctx.hit(press_)) {
      const Item* item = ctx.doc->item(hit->second);
      // An item that cannot be found is treated as text, which is not a kind accepted below, so
      // the drop goes to the page instead of a frame.
      const Content::Kind kind = item ? item->content.kind() : Content::Kind::text;
      if (kind == Content::Kind::unassigned || kind == Content::Kind::graphic) {
        json::Object params;
        params.insert_or_assign("frame", json::Value(hit->second.value));
        return {detail::run("place.drop", std::move(params))};
      }
    }
  }
  // The release is mapped through the spread of the press, even when the pointer has ended over
  // another one.
  const Point release = or_press(ctx.layout->to_spread(spread, event.at), press);
  json::Object params;
  params.insert_or_assign("spread", spread_json(spread));
  params.insert_or_assign("x", number_json(press.x));
  params.insert_or_assign("y", number_json(press.y));
  // Ordering the corners lets a drag run in any direction: from (50, 80) to (20, 100) the
  // rectangle is 20, 80, 50, 100.
  params.insert_or_assign("rect", rect_json({std::min(press.x, release.x), std::min(press.y, release.y),
                                             std::max(press.x, release.x), std::max(press.y, release.y)}));
  return {detail::run("place.drop", std::move(params))};
}

std::vector<Overlay> PlaceGun::overlays(const ToolContext&) {
  if (!pressed_) return {};
  const Point c = or_press(current_, press_);
  return {overlay::Marquee{{std::min(press_.x, c.x), std::min(press_.y, c.y), std::max(press_.x, c.x),
                            std::max(press_.y, c.y)}}};
}

// ---- Gap ----

std::vector<Action> GapTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  switch (event.phase) {
    case PointerPhase::Down: {
      dragging_ = false;
      press_.reset();
      if (const auto on = ctx.layout->spread_at(event.at)) {
        press_ = Press{on->first, detail::slot_xf(ctx, on->first), on->second};
      }
      return {};
    }
    case PointerPhase::Drag: {
      if (!press_) return {};
      const std::optional<Affine> inverse = press_->xf.inverse();
      if (!inverse) return {};
      const Point p = inverse->apply(event.at);
      // The offset is the whole movement since the press, not the step since the last event.
      const double dx = p.x - press_->at.x, dy = p.y - press_->at.y;
      // A pointer position that is not a number is no motion.
      if (!std::isfinite(dx) || !std::isfinite(dy)) return {};
      // The threshold applies until the drag has started. After that small offsets go through too,
      // so the gap can be brought back to where it began.
      if (!dragging_ && std::hypot(dx, dy) < detail::pixels(ctx, kDragPixels)) return {};
      std::vector<Action> out;
      if (!dragging_) {
        // Begin goes out once, ahead of the first preview.
        dragging_ = true;
        out.push_back(action::Begin{"Move Gap"});
      }
      json::Object params;
      params.insert_or_assign("spread", spread_json(press_->spread));
      params.insert_or_assign("at", point_json(press_->at));
      params.insert_or_assign("dx", dx);
      params.insert_or_assign("dy", dy);
      out.push_back(detail::preview("gap.move", std::move(params)));
      return out;
    }
    case PointerPhase::Up: {
      press_.reset();
      // A press that never became a drag sent no Begin, so there is nothing to commit.
      if (!std::exchange(dragging_, false)) return {};
      return {action::Commit{}};
    }
    default: return {};
  }
}

// ---- Content conveyor ----

std::vector<Action> ConveyorTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  if (event.phase != PointerPhase::Down) return {};
  if (placer_) {
    const auto on = ctx.layout->spread_at(event.at);
    if (!on) return {};
    json::Object params;
    params.insert_or_assign("spread", spread_json(on->first));
    params.insert_or_assign("x", number_json(on->second.x));
    params.insert_or_assign("y", number_json(on->second.y));
    params.insert_or_assign("keep", event.mods.alt);
    return {detail::run("conveyor.place", std::move(params))};
  }
  const auto hit = ctx.hit(event.at);
  if (!hit) return {};
  json::Object params;
  params.insert_or_assign("ids", ids_json(hit->second));
  return {detail::run("conveyor.collect", std::move(params))};
}

// ---- Type on a path ----

std::vector<Action> PathTypeTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  if (event.phase != PointerPhase::Up || !ctx.doc) return {};
  const auto hit = ctx.hit(event.at);
  if (!hit) return {};
  const std::optional<ItemLocation> found = ctx.doc->find(hit->second);
  const Item* item = found ? ctx.doc->item_at(*found) : nullptr;
  // Frames that already hold text or a graphic are passed over.
  if (!item || item->content.kind() != Content::Kind::unassigned) return {};
  json::Object params;
  params.insert_or_assign("id", json::Value(hit->second.value));
  // The command comes first in the list, ahead of the switch to the Type tool.
  return {detail::run("type.onPath", std::move(params)), action::SetTool{"type"}};
}

}  // namespace qv::tools
