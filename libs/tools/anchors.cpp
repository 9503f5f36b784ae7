/*
 * Turns pointer events into path commands for four tools, told apart by the kind given at
 * construction. Adding and cutting run on the press, on the first candidate item whose path is
 * close enough; deleting also runs on the press, on the anchor that was hit. Converting alone
 * keeps state between events: the press remembers an anchor, a drag past the threshold opens a
 * gesture and sends previews, and the release either commits that gesture or runs a plain
 * conversion.
 */
#include "tools/anchors.hpp"

#include <cmath>
#include <optional>

#include "doc/document.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/params.hpp"
#include "tools/select.hpp"

namespace qv::tools {
namespace anchor_tool {
namespace {

// The items a press may act on: the selection in its order, else the item under the pointer alone.
std::vector<ItemId> candidates(const ToolContext& ctx, Point at) {
  if (!ctx.selection.items.empty()) return ctx.selection.items;
  if (const auto hit = ctx.hit(at)) return {hit->second};
  return {};
}

json::Object anchor_params(ItemId item, std::size_t subpath, std::size_t anchor) {
  json::Object p;
  p.insert_or_assign("id", item.value);
  p.insert_or_assign("subpath", static_cast<std::uint64_t>(subpath));
  p.insert_or_assign("anchor", static_cast<std::uint64_t>(anchor));
  return p;
}

}  // namespace
}  // namespace anchor_tool

std::string_view AnchorTool::id() const {
  switch (kind_) {
    case AnchorKind::add:
      return "addAnchor";
    case AnchorKind::scissors:
      return "scissors";
    case AnchorKind::remove:
      return "deleteAnchor";
    case AnchorKind::convert:
      return "convertDirection";
  }
  return "addAnchor";
}

std::vector<Action> AnchorTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  switch (event.phase) {
    case PointerPhase::Down:
      if (kind_ == AnchorKind::add || kind_ == AnchorKind::scissors) return press_on_path(ctx, event.at);
      return press_on_anchor(ctx, event.at);
    case PointerPhase::Drag:
      return kind_ == AnchorKind::convert ? drag(ctx, event.at) : std::vector<Action>{};
    case PointerPhase::Up:
      return kind_ == AnchorKind::convert ? release() : std::vector<Action>{};
    case PointerPhase::Move:
    case PointerPhase::DoubleClick:
      return {};
  }
  return {};
}

std::vector<Action> AnchorTool::press_on_path(const ToolContext& ctx, Point at) const {
  if (!ctx.doc) return {};
  const auto on = ctx.layout->spread_at(at);
  if (!on) return {};
  const std::vector<ItemId> items = anchor_tool::candidates(ctx, at);
  const std::vector<std::optional<ItemLocation>> found = ctx.doc->find_each(items);
  for (std::size_t i = 0; i < found.size() && i < items.size(); ++i) {
    const Item* item = found[i] ? ctx.doc->item_at(*found[i]) : nullptr;
    if (!item) continue;
    // Takes canvas points back into the item's own coordinates, where its path is stored. An item
    // whose transform cannot be inverted is passed over.
    const std::optional<Affine> inverse = (item_canvas_xf(*ctx.doc, ctx.layout->slots, *found[i]) * item->xf).inverse();
    if (!inverse) continue;
    const std::optional<PathNearest> near = item->path.nearest(inverse->apply(at));
    // The reach is screen pixels carried into the item's own units through the inverse's area scale.
    const double reach = detail::pixels(ctx, kPathReach) * std::sqrt(std::abs(inverse->determinant()));
    // At 200% the inverse has determinant 0.25 and root 0.5, so the reach in item units halves
    // while staying the same on screen. The negated test also turns away a distance or reach that
    // is not a number.
    if (!near || !(near->distance <= reach)) continue;
    json::Object p;
    p.insert_or_assign("id", items[i].value);
    // The command gets the press in spread coordinates, not the nearest path point found above;
    // that search only picks the item. Returning here means one press edits at most one item.
    p.insert_or_assign("at", point_json(on->second));
    if (kind_ == AnchorKind::scissors) return {detail::run("path.split", std::move(p))};
    p.insert_or_assign("tolerance", number_json(detail::pixels(ctx, kPathReach)));
    return {detail::run("path.addAnchor", std::move(p))};
  }
  return {};
}

std::vector<Action> AnchorTool::press_on_anchor(const ToolContext& ctx, Point at) {
  const std::vector<ItemId> items = anchor_tool::candidates(ctx, at);
  const std::optional<select::AnchorHit> hit = select::anchor_at_in(ctx, items, at);
  // A press on a direction handle is ignored; only the anchor itself counts.
  if (!hit || hit->handle != AnchorHandle::none) return {};
  if (kind_ == AnchorKind::remove) {
    return {detail::run("path.deleteAnchor", anchor_tool::anchor_params(hit->item, hit->subpath, hit->anchor))};
  }
  // Nothing is sent yet, because whether this is a click or a drag is known only at a later drag
  // or the release.
  press_at_ = at;
  item_ = hit->item;
  subpath_ = hit->subpath;
  anchor_ = hit->anchor;
  press_ = Press::pressed;
  return {};
}

std::vector<Action> AnchorTool::drag(const ToolContext& ctx, Point at) {
  if (press_ == Press::none) return {};
  // The threshold matters only until the drag has begun; after that, moving back near the press
  // point still updates the preview.
  if (press_ == Press::pressed && !(distance(at, press_at_) >= detail::drag_threshold(ctx))) return {};
  const auto on = ctx.layout->spread_at(at);
  if (!on) return {};
  std::vector<Action> out;
  if (press_ == Press::pressed) {
    // Begin goes out only once the pointer has a spread position, in the same batch as the first
    // preview, so no gesture is opened without one.
    out.push_back(action::Begin{"Convert Direction Point"});
    press_ = Press::dragging;
  }
  json::Object p = anchor_tool::anchor_params(item_, subpath_, anchor_);
  p.insert_or_assign("to", point_json(on->second));
  out.push_back(detail::preview("path.convertAnchor", std::move(p)));
  return out;
}

std::vector<Action> AnchorTool::release() {
  // The state is cleared before anything else, so a release without a remembered press returns no
  // actions.
  const Press was = press_;
  press_ = Press::none;
  // A click sends no "to" point, which is how it differs from the previews of a drag.
  if (was == Press::pressed) return {detail::run("path.convertAnchor", anchor_tool::anchor_params(item_, subpath_, anchor_))};
  if (was == Press::dragging) return {action::Commit{}};
  return {};
}

}  // namespace qv::tools
