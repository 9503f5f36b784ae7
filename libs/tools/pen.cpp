/*
 * Builds a path click by click, keeping its anchors in the coordinates of the spread where it
 * began. A press adds an anchor, a drag pulls its handles, and the release sends the command that
 * creates the path, extends it or sets its last anchor. The new item's id is not returned to the
 * tool, so find_target picks it out of the selection at a later pointer event. A press on an
 * existing open end continues that path instead, and a press on the first anchor closes the
 * current one.
 */
#include "tools/pen.hpp"

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/frame.hpp"
#include "tools/params.hpp"
#include "tools/snap.hpp"

namespace qv::tools {
namespace pen {
namespace {

// A handle pulled less far than this from its anchor counts as not pulled at all.
constexpr double kTiny = 1e-9;
constexpr OverlayColor kPenBlue{0x4F, 0x99, 0xFF};

double hit_reach(const ToolContext& ctx) { return detail::pixels(ctx, pen::kHitPixels); }

// The handles are absolute points, so they go through the same transform as the anchor. Swapping
// them is needed when the subpath is read backwards, where the incoming side becomes the outgoing
// one.
pen::PenAnchor mapped(const Affine& m, const Anchor& a, bool swap) {
  const Point in = m.apply(a.in), out = m.apply(a.out);
  return {m.apply(a.p), swap ? out : in, swap ? in : out};
}

Overlay line(Point from, Point to, bool dashed) { return overlay::Line{from, to, kPenBlue, dashed}; }

// The endpoint of an item's open subpaths within `reach` of `at`, or none; see pen::endpoint_at.
std::optional<pen::Endpoint> endpoint_of(const ToolContext& ctx, const ItemLocation& at, ItemId id, Point point,
                                         double reach) {
  const Item* item = ctx.doc->item_at(at);
  // Locked items and items whose content is of another kind are not offered for continuing.
  if (!item || item->locked || item->content.kind() != Content::Kind::unassigned) return std::nullopt;
  const Affine m = item_canvas_xf(*ctx.doc, ctx.layout->slots, at) * item->xf;
  const std::vector<SubPath>& subpaths = item->path.subpaths;
  for (std::size_t s = 0; s < subpaths.size(); ++s) {
    const SubPath& sp = subpaths[s];
    if (sp.closed || sp.anchors.empty()) continue;
    // The last anchor is tested first, so when both ends are in reach, or the subpath has a single
    // anchor, the end that needs no reversal is chosen.
    if (distance(m.apply(sp.anchors.back().p), point) <= reach) return pen::Endpoint{id, s, true};
    if (distance(m.apply(sp.anchors.front().p), point) <= reach) return pen::Endpoint{id, s, false};
  }
  return std::nullopt;
}

}  // namespace

json::Value anchor_json(const PenAnchor& anchor) {
  json::Object o;
  o.insert_or_assign("p", point_json(anchor.p));
  o.insert_or_assign("in", point_json(anchor.in));
  o.insert_or_assign("out", point_json(anchor.out));
  return json::Value(std::move(o));
}

std::optional<Endpoint> endpoint_at(const ToolContext& ctx, Point at) {
  if (!ctx.doc) return std::nullopt;
  const double reach = hit_reach(ctx);
  const std::span<const ItemId> selected = ctx.selection.items;
  const std::vector<std::optional<ItemLocation>> found = ctx.doc->find_each(selected);
  for (std::size_t i = 0; i < found.size() && i < selected.size(); ++i) {
    if (!found[i]) continue;
    if (auto e = endpoint_of(ctx, *found[i], selected[i], at, reach)) return e;
  }
  // The item under the pointer comes last, so it is only looked for when no selected item answered,
  // and only when some top-level item of the spread there has an endpoint in reach at all: the hit
  // test walks every segment of every path, where this walks two anchors a subpath.
  const auto on = ctx.layout->spread_at(at);
  const Spread* spread = on ? ctx.doc->spread(on->first) : nullptr;
  if (!spread) return std::nullopt;
  bool any = false;
  for (std::size_t i = 0; i < spread->items.size() && !any; ++i) {
    const Item* item = spread->items[i].get();
    // Selected items pass too: had one an endpoint in reach, it would have answered above.
    if (!item) continue;
    any = endpoint_of(ctx, ItemLocation{on->first, {i}}, item->id, at, reach).has_value();
  }
  if (!any) return std::nullopt;
  const auto hit = ctx.hit(at);
  // A selected item under the pointer was already tested in the first loop without success, so it
  // is not tried again.
  if (!hit || std::find(selected.begin(), selected.end(), hit->second) != selected.end()) return std::nullopt;
  const std::optional<ItemLocation> loc = ctx.doc->find(hit->second);
  return loc ? endpoint_of(ctx, *loc, hit->second, at, reach) : std::nullopt;
}

}  // namespace pen

void PenTool::reset() {
  target_.reset();
  subpath_.reset();
  spread_.reset();
  anchors_.clear();
  guides_.clear();
  selected_before_.clear();
  pressed_ = continuing_ = handles_changed_ = false;
}

// Finds the item made by path.create as the last selected item that was not selected when the path
// began. Fewer than two anchors means no create has been sent, so there is nothing to look for.
// Once target_ is set it stays until reset.
void PenTool::find_target(const ToolContext& ctx) {
  if (target_ || anchors_.size() < 2 || ctx.selection.items.empty()) return;
  const ItemId last = ctx.selection.items.back();
  if (std::find(selected_before_.begin(), selected_before_.end(), last) == selected_before_.end()) target_ = last;
}

Point PenTool::snap_click(const ToolContext& ctx, SpreadRef spread, Point point, bool shift) {
  // The angle is constrained from the previous anchor before snapping, so snapping has the last
  // word on where the point lands.
  if (shift && !anchors_.empty()) point = frame::constrain_45(anchors_.back().p, point);
  auto [snapped, guides] = snap::snap_point(ctx, spread, point);
  guides_ = std::move(guides);
  return snapped;
}

std::vector<Action> PenTool::continue_from(const ToolContext& ctx, ItemId item, std::size_t subpath, bool last) {
  if (!ctx.doc) return {};
  const std::optional<ItemLocation> at = ctx.doc->find(item);
  const Item* it = at ? ctx.doc->item_at(*at) : nullptr;
  if (!it || subpath >= it->path.subpaths.size() || it->path.subpaths[subpath].anchors.empty()) return {};
  const std::vector<Anchor>& anchors = it->path.subpaths[subpath].anchors;
  const Affine t = ctx.doc->parent_xf(*at) * it->xf;
  if (last) {
    // Two anchors stand in for the whole subpath: the far end first, where a press will close it,
    // and the clicked end last, where the next segment starts.
    anchors_ = {pen::mapped(t, anchors.front(), false), pen::mapped(t, anchors.back(), false)};
  } else {
    anchors_ = {pen::mapped(t, anchors.back(), true), pen::mapped(t, anchors.front(), true)};
  }
  target_ = item;
  subpath_ = subpath;
  spread_ = at->spread;
  selected_before_.clear();
  // The press is now a continuing one, so a drag edits the existing end anchor and release does
  // not append a new one.
  pressed_ = continuing_ = true;
  handles_changed_ = false;
  if (last) return {};
  json::Object p;
  json::Array ids;
  ids.push_back(json::Value(item.value));
  p.insert_or_assign("ids", json::Value(std::move(ids)));
  p.insert_or_assign("subpath", static_cast<std::uint64_t>(subpath));
  // Reverses the stored subpath so that the clicked end becomes its last anchor. The later
  // path.setAnchor names "last" and relies on this.
  return {detail::run("path.reverse", std::move(p))};
}

std::vector<Action> PenTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  const auto on = ctx.layout->spread_at(event.at);
  if (!on) {
    guides_.clear();
    return {};
  }
  hover_ = event.at;
  const SpreadRef working = spread_.value_or(on->first);
  // A path stays in the coordinates of the spread where it began, wherever the pointer goes.
  const Point point = working == on->first ? on->second : ctx.layout->to_spread(working, event.at);
  // Must run before the phases are handled, so that press and release know the created item and
  // can close or append to it.
  find_target(ctx);

  switch (event.phase) {
    case PointerPhase::Down:
      return press(ctx, event, working, point);
    case PointerPhase::Drag:
      if (continuing_) handles_changed_ = true;
      if (!anchors_.empty()) {
        pen::PenAnchor& a = anchors_.back();
        a.out = point;
        // Mirrors the outgoing handle through the anchor: with p at (10, 10) and the pointer at
        // (13, 14), in becomes (7, 6).
        a.in = a.p * 2.0 - point;
      }
      return {};
    case PointerPhase::Up:
      return release();
    case PointerPhase::Move:
      // The snapped point is in spread coordinates, while hover_ is a canvas point for the dashed
      // line, so it is mapped back.
      hover_ = detail::slot_xf(ctx, working).apply(snap_click(ctx, working, point, event.mods.shift));
      return {};
    case PointerPhase::DoubleClick:
      return {};
  }
  return {};
}

std::vector<Action> PenTool::press(const ToolContext& ctx, const PointerEvent& event, SpreadRef working, Point point) {
  // Tested before snapping, with the raw pointer position. After a continue, the first entry is
  // the far end of the existing subpath, so the same test closes that one as well.
  if (anchors_.size() >= 2 && distance(point, anchors_.front().p) <= pen::hit_reach(ctx)) {
    std::vector<Action> out;
    if (target_) {
      json::Object p;
      p.insert_or_assign("id", json::Value(target_->value));
      if (subpath_) p.insert_or_assign("subpath", static_cast<std::uint64_t>(*subpath_));
      out.push_back(detail::run("path.close", std::move(p)));
    }
    // The anchors are gone and pressed_ is false, so the drag and release that follow this press
    // do nothing.
    reset();
    return out;
  }
  if (anchors_.empty()) {
    if (const auto e = pen::endpoint_at(ctx, event.at)) return continue_from(ctx, e->item, e->subpath, e->last);
  }
  const Point click = snap_click(ctx, working, point, event.mods.shift);
  if (anchors_.empty()) {
    spread_ = working;
    // Taken before any path.create is sent, because find_target recognises the new item by its
    // absence from this list.
    selected_before_ = ctx.selection.items;
  }
  // Both handles start on the anchor itself, which gives a corner unless a drag pulls them out.
  anchors_.push_back({click, click, click});
  pressed_ = true;
  return {};
}

std::vector<Action> PenTool::release() {
  if (!pressed_) return {};
  const bool was_continuing = continuing_;
  pressed_ = continuing_ = false;
  if (was_continuing) {
    if (anchors_.empty() || !subpath_ || !target_) return {};
    const bool changed = handles_changed_;
    handles_changed_ = false;
    const pen::PenAnchor& a = anchors_.back();
    // A plain click on an open end only picks it up, and the anchor's existing handles stay as
    // they are.
    if (!changed || !(distance(a.out, a.p) >= pen::kTiny)) return {};
    json::Object p;
    p.insert_or_assign("id", json::Value(target_->value));
    p.insert_or_assign("subpath", static_cast<std::uint64_t>(*subpath_));
    p.insert_or_assign("anchor", "last");
    p.insert_or_assign("in", point_json(a.in));
    p.insert_or_assign("out", point_json(a.out));
    return {detail::run("path.setAnchor", std::move(p))};
  }
  if (!spread_ || anchors_.empty()) return {};
  if (target_) {
    json::Object p;
    p.insert_or_assign("id", json::Value(target_->value));
    p.insert_or_assign("anchor", pen::anchor_json(anchors_.back()));
    if (subpath_) p.insert_or_assign("subpath", static_cast<std::uint64_t>(*subpath_));
    return {detail::run("path.appendAnchor", std::move(p))};
  }
  // A single anchor is not yet a path, so nothing is sent until the second one is released. While
  // no target is known, the whole list is sent.
  if (anchors_.size() < 2) return {};
  json::Object p;
  p.insert_or_assign("spread", spread_json(*spread_));
  json::Array list;
  for (const pen::PenAnchor& a : anchors_) list.push_back(pen::anchor_json(a));
  p.insert_or_assign("anchors", json::Value(std::move(list)));
  p.insert_or_assign("closed", false);
  p.insert_or_assign("notifyPen", true);
  return {detail::run("path.create", std::move(p))};
}

std::vector<Action> PenTool::key(const ToolContext&, ToolKey key, Mods) {
  if (key != ToolKey::Enter && key != ToolKey::Escape) return {};
  const bool had = !anchors_.empty();
  // Enter and Escape both just end the path. No command removes it, so what was already created
  // stays in the document.
  reset();
  if (!had) return {};
  json::Object p;
  p.insert_or_assign("ids", json::Value(json::Array{}));
  return {detail::run("selection.set", std::move(p))};
}

std::vector<Overlay> PenTool::overlays(const ToolContext& ctx) {
  std::vector<Overlay> out;
  if (spread_) {
    const Affine m = detail::slot_xf(ctx, *spread_);
    // The dashed preview runs from the last anchor to the snapped pointer. It is hidden during a
    // press, when the handles are shown instead.
    if (!anchors_.empty() && !pressed_) out.push_back(pen::line(m.apply(anchors_.back().p), hover_, true));
    // Until the second anchor exists the document has nothing to draw, so the first anchor's
    // handles stay visible after its release.
    if (!target_ && anchors_.size() == 1) out.push_back(pen::line(m.apply(anchors_[0].in), m.apply(anchors_[0].out), false));
    if (pressed_ && !anchors_.empty()) {
      out.push_back(pen::line(m.apply(anchors_.back().in), m.apply(anchors_.back().out), false));
    }
  }
  out.insert(out.end(), guides_.begin(), guides_.end());
  return out;
}

Cursor PenTool::cursor(const ToolContext& ctx, Point at, Mods) {
  // With a path in progress a press would not look for an endpoint to continue, so the search is
  // skipped.
  if (!anchors_.empty()) return Cursor::Pen;
  return pen::endpoint_at(ctx, at) ? Cursor::PenContinue : Cursor::Pen;
}

}  // namespace qv::tools
