// The selection tools' pointer gestures and cursor: threading through ports, a double click into
// text, presses that select or grab a hit zone, and the drags and releases of each gesture.
#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/detail/rotation.hpp"
#include "tools/frame.hpp"
#include "tools/params.hpp"
#include "tools/select.hpp"
#include "tools/snap.hpp"

namespace qv::tools {
namespace {

// Turns pointer and key events into lists of actions by moving the single gesture_ variant from
// state to state. A press picks the state and freezes what the gesture needs. Drags recompute a
// full preview from that frozen data rather than adding steps, and a release returns to Idle.
// Gestures that change the document send action::Begin, then previews, then action::Commit, while
// clicks and marquees send one finished command. With the selection tool, threading sees a pointer
// event before anything else, and loaded_ outlives single gestures. The cursor tries the hit zones
// in the order a press does, so the two must change together.
constexpr double kDegreesPerRadian = 57.29577951308232;
// Below this absolute determinant arc_at treats the frame as flattened and gives no arc length.
constexpr double kSingular = 1e-12;

using detail::preview;
using detail::run;
using detail::slot_xf;

// Accepts either way a double click can be reported: a Down counted as the second, or a
// DoubleClick phase. A DoubleClick with a count of 3 or more is left out, so a triple click does
// not repeat the action.
bool double_click(const PointerEvent& e) {
  return (e.phase == PointerPhase::Down && e.clicks == 2) || (e.phase == PointerPhase::DoubleClick && e.clicks < 3);
}

// Falls back to the identity when the slot transform has no inverse, so callers always get a
// usable transform; canvas coordinates then pass through unchanged.
Affine slot_inverse(const ToolContext& ctx, SpreadRef spread) {
  return slot_xf(ctx, spread).inverse().value_or(Affine::identity());
}
// A spread with no slot in the layout counts as unturned.
std::uint8_t turns_of(const ToolContext& ctx, SpreadRef spread) {
  const SpreadSlot* s = ctx.layout->slot(spread);
  return s ? s->quarter_turns : 0;
}

bool selected(const Selection& selection, ItemId id) {
  return std::find(selection.items.begin(), selection.items.end(), id) != selection.items.end();
}

// The member of a group under a point (in the coordinates the group's transform maps into), front
// to back and down to the deepest group; the group itself when no shown member is hit.
ItemId member_at(const Item& group, Point p, double tolerance) {
  // Each round descends one group: p is taken from the coordinates around the current item into
  // its own, then tested against its members. A leaf ends the descent on the next round, as it has
  // no group content, and is the answer; the depth limit bounds the loop.
  const Item* current = &group;
  for (int depth = 0; depth < snap::kMaxGroupDepth; ++depth) {
    const Content::Group* g = current->content.group();
    const std::optional<Affine> inverse = current->xf.inverse();
    if (!g || !inverse) break;
    p = inverse->apply(p);
    const Item* hit = nullptr;
    // Later members are drawn in front, so the walk runs backwards and stops at the first hit.
    // Null and hidden members are passed over.
    for (auto it = g->items.rbegin(); it != g->items.rend() && !hit; ++it) {
      if (*it && !(*it)->hidden && edit::item_hit(**it, p.x, p.y, tolerance)) hit = it->get();
    }
    if (!hit) break;
    current = hit;
  }
  return current->id;
}

// The item a press selects: the top-level item under the point for the selection tool, the
// innermost group member there for direct selection.
std::optional<ItemId> pressed_item(const ToolContext& ctx, Point at, bool direct) {
  const auto hit = ctx.hit(at);
  if (!hit || !ctx.doc) return std::nullopt;
  const ItemId id = hit->second;
  // An item with no top-level group to lift to stands for itself.
  if (!direct) return ctx.doc->top_level_of(id).value_or(id);
  const Item* item = ctx.doc->item(id);
  if (!item || !item->content.group()) return id;
  // The descent starts from spread coordinates because those are what a top-level group's
  // transform maps into.
  const Point p = ctx.layout->to_spread(hit->first, at);
  return member_at(*item, p, detail::pixels(ctx, kHitPixels));
}

// Whether a marquee takes an item: shown, unlocked, on a shown and unlocked layer (or one the
// document lacks).
bool marquee_takes(const Document& doc, const Item& item) {
  if (item.locked || item.hidden) return false;
  const auto layer = std::find_if(doc.layers.begin(), doc.layers.end(), [&](const Layer& l) { return l.id == item.layer; });
  return layer == doc.layers.end() || (layer->visible && !layer->locked);
}

// Keeps the order of the ids. An empty span gives an empty array, which selection.set takes as
// selecting nothing.
json::Value ids_json(std::span<const ItemId> ids) {
  json::Array out;
  out.reserve(ids.size());
  for (const ItemId id : ids) out.push_back(json::Value(id.value));
  return json::Value(std::move(out));
}

// A box whose edges may have crossed, ordered, with each axis's edge flags swapped where it had.
std::pair<Rect, std::array<std::array<bool, 3>, 2>> ordered(const Rect& r, std::array<bool, 3> ex, std::array<bool, 3> ey) {
  // For example, x0 = 50 and x1 = 20 with flags {true, false, false} becomes 20 to 50 with {false,
  // false, true}: the dragged low edge is now the high one. The centre flag never moves.
  Rect o = r;
  if (o.x0 > o.x1) {
    std::swap(o.x0, o.x1);
    std::swap(ex[0], ex[2]);
  }
  if (o.y0 > o.y1) {
    std::swap(o.y0, o.y1);
    std::swap(ey[0], ey[2]);
  }
  return {o, {ex, ey}};
}

Rect normalised(const Rect& r) { return ordered(r, {}, {}).first; }

// The arc length of the frame's path nearest the canvas point; none on a path drawn flat.
std::optional<double> arc_at(const select::BracketGeometry& geometry, Point at) {
  // Written as a negated >= so that a NaN determinant is refused along with the tiny ones.
  if (!(std::abs(geometry.to_canvas.determinant()) >= kSingular)) return std::nullopt;
  const std::optional<Affine> inverse = geometry.to_canvas.inverse();
  if (!inverse) return std::nullopt;
  return geometry.warp.nearest(inverse->apply(at));
}

// The bracket grabbed at `at`, with how far along the path it is from the point nearest the press.
gesture::Bracket grabbed_bracket(const ToolContext& ctx, ItemId item, BracketEnd which, Point at) {
  // If the path or the arc length cannot be had, the offset stays 0 and a later drag puts the
  // bracket right at the pointer.
  gesture::Bracket out{item, which};
  const std::optional<select::BracketGeometry> geometry = select::path_type_of(ctx, item);
  const std::optional<double> along = geometry ? arc_at(*geometry, at) : std::nullopt;
  if (!along) return out;
  // drag_bracket adds this back to the pointer's arc length, so it must be bracket less pointer,
  // not the reverse.
  out.offset = (which == BracketEnd::start ? geometry->start : geometry->end) - *along;
  // Round a closed outline the press may be nearest the other side of its seam: a bracket at the
  // outline's end grabbed at its start is no way off, not its whole length.
  if (geometry->closed && std::abs(out.offset) > geometry->length / 2) {
    // With length 100, an end bracket at 100 pressed at arc length 2 has an offset of 98, more
    // than half way round. It becomes seam 1 and offset -2. A start bracket at 0 pressed at 97
    // gives seam -1 and offset 3.
    out.seam = out.offset > 0 ? 1 : -1;
    out.offset -= out.seam * geometry->length;
  }
  return out;
}

}  // namespace

std::vector<Action> SelectionTool::key(const ToolContext& ctx, ToolKey key, Mods mods) {
  // Loaded text takes Escape first and the selection stays, so deselecting needs a second press of
  // the key. This stands before the empty-selection test because text can be loaded with nothing
  // selected.
  if (key == ToolKey::Escape && loaded_) {
    loaded_.reset();
    gesture_ = gesture::Idle{};
    return {action::Cancel{}};
  }
  if (ctx.selection.items.empty()) return {};
  if (key == ToolKey::Escape) {
    json::Object p;
    p.insert_or_assign("ids", json::Array{});
    return {action::Run{"selection.set", json::Value(std::move(p))}};
  }
  // While a drag's interaction is open its next preview starts again from the gesture's start: a
  // nudge or a deletion now would vanish, or be folded into the drag's undo step.
  if (std::holds_alternative<gesture::Moving>(gesture_) || std::holds_alternative<gesture::Resizing>(gesture_) ||
      std::holds_alternative<gesture::Rotating>(gesture_) || std::holds_alternative<gesture::AnchorDrag>(gesture_) ||
      std::holds_alternative<gesture::Bracket>(gesture_)) {
    // Pending, Marquee and ThreadPress are not in the test above: they have sent no action::Begin,
    // so there is no open interaction for a key to disturb.
    return {};
  }
  if (key == ToolKey::Backspace || key == ToolKey::Delete) return {action::Run{"edit.clear", json::Value(json::Object{})}};
  // Without a document the increment is 1, so Shift gives 10.
  const double step = (ctx.doc ? ctx.doc->settings.keyboard_increment : 1.0) * (mods.shift ? 10 : 1);
  double dx = 0, dy = 0;
  // The y axis points down, so Up is negative. Keys without a direction end here with no action.
  switch (key) {
    case ToolKey::Up: dy = -step; break;
    case ToolKey::Down: dy = step; break;
    case ToolKey::Left: dx = -step; break;
    case ToolKey::Right: dx = step; break;
    default: return {};
  }
  json::Object p;
  p.insert_or_assign("dx", number_json(dx));
  p.insert_or_assign("dy", number_json(dy));
  p.insert_or_assign("copy", mods.alt);
  return {action::Run{"transform.move", json::Value(std::move(p))}};
}

std::vector<Action> SelectionTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  if (!direct_) {
    // An engaged answer ends the event even when its list is empty; only nullopt lets the event go
    // on to selection.
    if (std::optional<std::vector<Action>> answer = threading(ctx, event)) return std::move(*answer);
  }
  if (double_click(event) && ctx.doc) {
    // The hit is used as it comes, not lifted to its top-level group, so a double click can open
    // the text of a grouped frame.
    if (const auto hit = ctx.hit(event.at)) {
      const Item* item = ctx.doc->item(hit->second);
      if (item && item->content.text()) {
        gesture_ = gesture::Idle{};
        // The caret point is sent in the spread's coordinates, or in canvas ones when the pointer
        // is over no spread.
        const auto on = ctx.layout->spread_at(event.at);
        json::Object p;
        p.insert_or_assign("frame", hit->second.value);
        p.insert_or_assign("point", point_json(on ? on->second : event.at));
        // The tool changes before the caret is placed, in the order of the list.
        return {action::SetTool{"type"}, run("text.placeCaret", std::move(p))};
      }
    }
  }
  switch (event.phase) {
    case PointerPhase::Down: return press(ctx, event);
    case PointerPhase::Move: hovered_ = select::handle_at(ctx, event.at); return {};
    case PointerPhase::Drag: return drag(ctx, event);
    case PointerPhase::Up: return release(ctx, event);
    case PointerPhase::DoubleClick: return {};
  }
  return {};
}

// Answers nullopt when the event is not about threading and a list, possibly empty, when it was
// used up. The distinction matters to pointer(), which would otherwise also select or drag with
// the same event.
std::optional<std::vector<Action>> SelectionTool::threading(const ToolContext& ctx, const PointerEvent& event) {
  if (!ctx.doc) return std::nullopt;
  const bool pressing = event.phase == PointerPhase::Down || event.phase == PointerPhase::DoubleClick;
  // Ports are looked up only on a press, so a move or drag that passes over one does not load its
  // text.
  const std::optional<std::pair<ItemId, bool>> port = pressing ? thread::port_at(ctx, event.at) : std::nullopt;
  if (port && double_click(event)) {
    // The first click of the pair has already loaded this port, so that load is dropped before the
    // thread is cut.
    loaded_.reset();
    gesture_ = gesture::Idle{};
    std::optional<thread::Command> c = thread::unthread_at_port(*ctx.doc, port->first, port->second);
    if (!c) return std::vector<Action>{};
    return std::vector<Action>{action::Run{std::move(c->name), std::move(c->params)}};
  }
  // The document may have changed since the last event, so the loaded text is resolved again here
  // and dropped when resolve gives nothing.
  if (loaded_) loaded_ = loaded_->resolve(*ctx.doc);
  if (port) {
    // A press on a port replaces whatever was loaded. The gesture stays Idle, which is how the
    // release of this same click is told apart from a placement further down.
    loaded_ = thread::Loaded{std::nullopt, std::nullopt, port->first, port->second};
    gesture_ = gesture::Idle{};
    return std::vector<Action>{};
  }
  if (!loaded_) return std::nullopt;
  switch (event.phase) {
    case PointerPhase::Down:
    // Click or drag is not decided yet: both points start at the press, and the release passes
    // them on together.
    case PointerPhase::DoubleClick: gesture_ = gesture::ThreadPress{event.at, event.at}; return std::vector<Action>{};
    case PointerPhase::Drag:
      if (auto* g = std::get_if<gesture::ThreadPress>(&gesture_)) g->current = event.at;
      return std::vector<Action>{};
    case PointerPhase::Move: return std::vector<Action>{};
    case PointerPhase::Up: break;
  }
  // Only Up gets this far. The gesture is cleared before the early returns, so none of them can
  // leave a stale ThreadPress behind.
  const SelectGesture was = std::exchange(gesture_, gesture::Idle{});
  const auto* press = std::get_if<gesture::ThreadPress>(&was);
  // The release of the click that loaded the port ends here, used up and with the text still
  // loaded.
  if (!press) return std::vector<Action>{};
  std::optional<thread::Click> click = loaded_->click(ctx, event.mods, press->press, event.at);
  // A release that yields no command keeps the text loaded for another try.
  if (!click) return std::vector<Action>{};
  // Alt without Shift keeps threading: the next event's resolve moves the cursor on to the frame
  // this command brings into the thread.
  if (event.mods.alt && !event.mods.shift && click->expect) {
    loaded_->expect = click->expect;
  } else {
    loaded_.reset();
  }
  return std::vector<Action>{action::Run{std::move(click->command.name), std::move(click->command.params)}};
}

std::vector<Action> SelectionTool::press(const ToolContext& ctx, const PointerEvent& event) {
  // A toggle left from an earlier press must not fire on this one's release.
  deferred_toggle_.reset();
  const Point at = event.at;
  const Mods m = event.mods;
  // Shift skips the brackets so that a Shift-click there still adds to or removes from the
  // selection.
  if (!m.shift) {
    if (const auto bracket = select::bracket_at(ctx, at)) {
      gesture_ = grabbed_bracket(ctx, bracket->first, bracket->second, at);
      return {action::Begin{"Move Bracket"}};
    }
  }
  if (direct_ && ctx.doc) {
    // Only items already selected offer their anchors, so a path has to be selected by one press
    // before another can grab a point of it.
    if (const auto hit = select::anchor_at_in(ctx, ctx.selection.items, at)) {
      gesture_ = gesture::AnchorDrag{select::anchor_spread_point(*ctx.doc, hit->item, hit->subpath, hit->anchor),
                                     hit->item, hit->subpath, hit->anchor, hit->handle, at};
      return {action::Begin{hit->handle == AnchorHandle::none ? "Move Anchor" : "Move Direction Handle"}};
    }
  }
  if (!direct_ && ctx.doc) {
    const std::optional<Rect> bounds = ctx.selection_bounds();
    const std::optional<Handle> handle = bounds ? select::handle_of_box(*bounds, at, ctx.zoom) : std::nullopt;
    // The handle wins where the zones overlap. A point 4 pixels out from a corner on both axes
    // lies in the handle's square (5 either way) and, at about 5.7 pixels, also in the rotate ring
    // that starts beyond 5.
    if (!handle && bounds) {
      if (const std::optional<Point> c = select::rotate_zone_of_box(*bounds, at, ctx.zoom)) {
        gesture_ = gesture::Rotating{detail::first_selected_spread(ctx), snap::reference_rotation(ctx), *c,
                                      std::atan2(at.y - c->y, at.x - c->x)};
        return {action::Begin{"Rotate"}};
      }
    }
    // The first selected item decides in which spread's coordinates the resize runs. If it cannot
    // be found, the press goes on as a plain selection click.
    const std::optional<ItemLocation> first =
        handle && !ctx.selection.items.empty() ? ctx.doc->find(ctx.selection.items.front()) : std::nullopt;
    if (first) {
      const SpreadRef spread = first->spread;
      // The bounds were hit on the canvas, but the drag works in the spread: on a spread turned
      // one quarter clockwise, the canvas's right handle (3) is the spread's top one (1).
      const Handle spread_handle = select::handle_to_spread(*handle, turns_of(ctx, spread));
      const Rect start = mapped_box(slot_inverse(ctx, spread), *bounds);
      // A press at 97 on a handle at 100 stores a grab of 3; with the pointer later at 107,
      // drag_resize sends the edge to 110.
      gesture_ = gesture::Resizing{spread, spread_handle, at, start,
                                   select::handle_point(start, spread_handle) - ctx.layout->to_spread(spread, at)};
      return {action::Begin{"Resize"}};
    }
  }
  const std::optional<ItemId> item = pressed_item(ctx, at, direct_);
  if (!item) {
    if (m.shift && m.cmd) {
      if (const auto parent = ctx.hit_parent_on_page(at)) {
        // Pending counts as on an item, so dragging on moves the selection as it stands by then
        // instead of starting a marquee.
        gesture_ = gesture::Pending{at, true};
        json::Object p;
        p.insert_or_assign("page", static_cast<std::uint64_t>(parent->first));
        p.insert_or_assign("ids", ids_json(std::span(&parent->second, 1)));
        return {run("layout.overrideParentItems", std::move(p))};
      }
    }
    gesture_ = gesture::Pending{at, false};
    // Shift on empty space leaves the selection alone, as a marquee may be about to add to it.
    // Without Shift it is cleared at the press, not at the release.
    if (m.shift) return {};
    json::Object p;
    p.insert_or_assign("ids", json::Array{});
    return {run("selection.set", std::move(p))};
  }
  gesture_ = gesture::Pending{at, true};
  const bool is_selected = selected(ctx.selection, *item);
  if (m.shift) {
    if (is_selected) {
      // Toggling now would drop the item just before a Shift-drag of the selection. The toggle
      // waits for the release, and drag() cancels it once the pointer passes the threshold.
      deferred_toggle_ = *item;
      return {};
    }
    json::Object p;
    p.insert_or_assign("id", item->value);
    return {run("selection.toggle", std::move(p))};
  }
  // The selection is left whole so that pressing one of several selected items can drag them
  // together.
  if (is_selected) return {};
  json::Object p;
  p.insert_or_assign("ids", ids_json(std::span(&*item, 1)));
  p.insert_or_assign("content", direct_);
  return {run("selection.set", std::move(p))};
}

std::vector<Action> SelectionTool::drag(const ToolContext& ctx, const PointerEvent& event) {
  if (auto* g = std::get_if<gesture::Pending>(&gesture_)) {
    // The negated >= keeps the gesture pending if the distance is NaN.
    if (!(distance(event.at, g->press) >= detail::drag_threshold(ctx))) return {};
    deferred_toggle_.reset();
    const Point press = g->press;
    if (!g->on_item || ctx.selection.items.empty()) {
      gesture_ = gesture::Marquee{press, event.at};
      return {};
    }
    // The selection is read here rather than at the press, so it includes what the press's own
    // command selected. The press point is kept, so the distance covered before the threshold is
    // not lost.
    gesture::Moving moving{detail::first_selected_spread(ctx), ctx.selection_visible_bounds(), ctx.selection.items, press};
    gesture_ = moving;
    // Begin must come before the first preview, hence one list holding both. Alt at this moment
    // picks the name only; whether a copy is made is read again on each drag event.
    std::vector<Action> out{action::Begin{event.mods.alt ? "Duplicate" : "Move"}};
    std::vector<Action> first = drag_move(ctx, moving, event);
    out.insert(out.end(), std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()));
    return out;
  }
  if (const auto* g = std::get_if<gesture::Moving>(&gesture_)) return drag_move(ctx, *g, event);
  if (const auto* g = std::get_if<gesture::Resizing>(&gesture_)) return drag_resize(ctx, *g, event);
  if (const auto* g = std::get_if<gesture::Rotating>(&gesture_)) return drag_rotate(ctx, *g, event);
  if (auto* g = std::get_if<gesture::Marquee>(&gesture_)) {
    g->current = event.at;
    return {};
  }
  if (const auto* g = std::get_if<gesture::Bracket>(&gesture_)) return drag_bracket(ctx, *g, event.at);
  if (const auto* g = std::get_if<gesture::AnchorDrag>(&gesture_)) return drag_anchor(ctx, *g, event.at);
  // Idle and ThreadPress have nothing to do here.
  return {};
}

std::vector<Action> SelectionTool::drag_move(const ToolContext& ctx, const gesture::Moving& g, const PointerEvent& event) {
  const Mods m = event.mods;
  // Measured from the press each time, so previews replace one another and snapping errors cannot
  // add up.
  Vec2 delta = event.at - g.press;
  // Shift keeps the larger component; a tie goes to y.
  const bool lock_x = m.shift && std::abs(delta.x) > std::abs(delta.y);
  const bool lock_y = m.shift && !lock_x;
  if (lock_x) delta.y = 0;
  if (lock_y) delta.x = 0;
  const auto on = ctx.layout->spread_at(event.at);
  // Over no spread, the move stays on the one it started from.
  const SpreadRef target = on ? on->first : g.spread;
  // The locks as the target spread sees them: a quarter turn swaps its axes.
  const bool odd = turns_of(ctx, target) % 2 == 1;
  const bool snap_lock_x = odd ? lock_y : lock_x, snap_lock_y = odd ? lock_x : lock_y;

  guides_.clear();
  const Affine moving_xf = slot_xf(ctx, g.spread), moving_inverse = slot_inverse(ctx, g.spread);
  // Only the linear part is applied, as a displacement must not pick up the slot's translation.
  Vec2 d = moving_inverse.apply_vector(delta);
  const Rect start = g.start_bounds ? mapped_box(moving_inverse, *g.start_bounds) : Rect{};
  const Rect shifted{start.x0 + d.x, start.y0 + d.y, start.x1 + d.x, start.y1 + d.y};
  // Read right to left, the product takes the box from its own spread to the canvas and on into
  // the target spread.
  const Rect moved = target == g.spread ? shifted : mapped_box(slot_inverse(ctx, target) * moving_xf, shifted);

  Vec2 offset{0, 0};
  // Cmd suspends snapping, and without bounds there is no box to snap.
  if (!m.cmd && frame::snapping_on(ctx) && g.start_bounds) {
    snap::SnapRequest req;
    req.spread = target;
    req.rect = moved;
    // snap_lock_y means that only y moves, so it is the x edges that are withheld, and the reverse
    // on the next line.
    if (snap_lock_y) req.edges_x = {false, false, false};
    if (snap_lock_x) req.edges_y = {false, false, false};
    req.moving = g.ids;
    // With Alt the originals stay where they are, so the copy may snap to them.
    req.moving_are_targets = m.alt;
    req.kind = snap::SnapKind::Move;
    req.label_at = ctx.layout->to_spread(target, event.at);
    snap::Snap s = snap::snap(ctx, req);
    // A non-finite offset counts as no snap on that axis, and the axis held still gets none in
    // either case.
    if (std::isfinite(s.dx) && !snap_lock_y) offset.x = s.dx;
    if (std::isfinite(s.dy) && !snap_lock_x) offset.y = s.dy;
    guides_ = std::move(s.guides);
  }
  json::Object p;
  if (target == g.spread) {
    p.insert_or_assign("dx", number_json(d.x + offset.x));
    p.insert_or_assign("dy", number_json(d.y + offset.y));
  } else {
    // The difference spans two coordinate systems: from the box's place in its old spread to its
    // place in the target. A box starting at 10 that lands at 300 with a snap of 2 sends 292.
    p.insert_or_assign("dx", number_json(moved.x0 + offset.x - start.x0));
    p.insert_or_assign("dy", number_json(moved.y0 + offset.y - start.y0));
    p.insert_or_assign("toSpread", spread_json(target));
  }
  p.insert_or_assign("copy", m.alt);
  return {preview("transform.move", std::move(p))};
}

std::vector<Action> SelectionTool::drag_resize(const ToolContext& ctx, const gesture::Resizing& g,
                                               const PointerEvent& event) {
  const Mods m = event.mods;
  // Where the handle goes: the pointer moved the handle by what it moved since the press, wherever on
  // the handle's square the press grabbed it.
  const Point pointer = ctx.layout->to_spread(g.spread, event.at);
  const Point at = pointer + g.grab;
  const Rect raw = select::resize_rect(g.start, g.handle, m, at);
  // Spacing out needs at least two items. While it is on, snapping is skipped and the raw box goes
  // out.
  const bool distribute = m.space && ctx.selection.items.size() >= 2;
  guides_.clear();
  Rect final_rect = raw;
  if (!distribute && frame::snapping_on(ctx)) {
    auto [ex, ey] = select::resize_edge_flags(g.handle);
    // Taken without modifiers because Shift has already made raw proportional, which would hide
    // the axis the pointer pulled further.
    const Rect dragged = select::resize_rect(g.start, g.handle, Mods{}, at);
    const bool x_drives = select::drives_x(g.handle, g.start, dragged);
    // Under Shift only the leading axis may snap; the other follows by proportion, and snapping it
    // too would break the ratio.
    if (m.shift) (x_drives ? ey : ex) = {false, false, false};
    // Snapping measures an ordered box; a box dragged inside out has its low and high edges swapped.
    const auto [box, flags] = ordered(raw, ex, ey);
    const Vec2 pad = ctx.doc ? select::single_stroke_pad(*ctx.doc, ctx.selection) : Vec2{0, 0};
    snap::SnapRequest req;
    req.spread = g.spread;
    req.rect = box;
    req.edges_x = flags[0];
    req.edges_y = flags[1];
    req.moving = ctx.selection.items;
    req.kind = snap::SnapKind::Resize;
    req.label_at = pointer;
    // The width is negative once the box is dragged inside out, hence the absolute value: -40 with
    // a stroke pad of 2 is measured as 42. An axis with no moving edge offers no length to match.
    if (const double lx = std::abs(raw.width()) + pad.x; (ex[0] || ex[2]) && std::isfinite(lx)) req.length_x = lx;
    if (const double ly = std::abs(raw.height()) + pad.y; (ey[0] || ey[2]) && std::isfinite(ly)) req.length_y = ly;
    snap::Snap s = snap::snap(ctx, req);
    // The unswapped flags belong with raw, whose edges may have crossed; flags[0] and flags[1]
    // belong with the ordered box.
    final_rect = select::finish_snapped_resize(g.start, g.handle, raw, m, x_drives, ex, ey, s);
    guides_ = std::move(s.guides);
    // Runs after the snap's guides are in guides_, as it works on that list. Only s.guides was
    // moved from, so the other members of s can still be read.
    snap::lay_dimension_guides(guides_, slot_xf(ctx, g.spread), box, normalised(final_rect), flags[0], flags[1],
                               s.resize_x, s.resize_y);
  }
  json::Object p;
  // The box from the press is sent each time, never the last preview's, so scaling does not
  // compound. The target box may be crossed, which stands for a flip.
  p.insert_or_assign("from", rect_json(g.start));
  p.insert_or_assign("to", rect_json(final_rect));
  p.insert_or_assign("content", m.cmd);
  p.insert_or_assign("distribute", distribute);
  return {preview("transform.resize", std::move(p))};
}

std::vector<Action> SelectionTool::drag_rotate(const ToolContext& ctx, const gesture::Rotating& g,
                                               const PointerEvent& event) {
  const Point at = event.at;
  // atan2 jumps at half a turn: from a press at 170 degrees to a pointer at -170 the sweep is
  // -340, the same turn as 20.
  const double sweep = (std::atan2(at.y - g.center.y, at.x - g.center.x) - g.start_angle) * kDegreesPerRadian;
  json::Object p;
  p.insert_or_assign("angle",
                     number_json(detail::rotation_angle(ctx, g.spread, g.reference, sweep, event.mods, distance(at, g.center), at, guides_)));
  return {preview("transform.rotate", std::move(p))};
}

std::vector<Action> SelectionTool::drag_bracket(const ToolContext& ctx, const gesture::Bracket& g, Point at) {
  const std::optional<select::BracketGeometry> geometry = select::path_type_of(ctx, g.item);
  const std::optional<double> along = geometry ? arc_at(*geometry, at) : std::nullopt;
  // With no arc length to be had, nothing is sent and the last preview stands.
  if (!along) return {};
  double value = *along + g.offset;
  // On an outline of 100 with seam 1 and offset -2, a pointer back at 2 gives 0, which is read as
  // 100, so the end bracket does not collapse the text. At 5 it gives 3 and is left alone.
  if (g.seam > 0 && value <= 0) value += geometry->length;
  if (g.seam < 0 && value >= geometry->length) value -= geometry->length;
  // Offset and pointer can add up to a place beyond the path's ends, so the bracket stops there.
  value = std::clamp(value, 0.0, geometry->length);
  json::Object p;
  p.insert_or_assign("id", g.item.value);
  p.insert_or_assign(g.which == BracketEnd::start ? "start" : "end", number_json(value));
  return {preview("type.pathOptions", std::move(p))};
}

std::vector<Action> SelectionTool::drag_anchor(const ToolContext& ctx, const gesture::AnchorDrag& g, Point at) {
  const Vec2 delta = at - g.press;
  guides_.clear();
  // The command moves anchors in the spread's coordinates: on a turned spread the canvas delta
  // would move the anchor against the pointer.
  Vec2 d = g.anchor ? ctx.layout->delta_to_spread(g.anchor->first, delta) : delta;
  // Only anchor points snap; a direction handle follows the pointer freely. A point whose spread
  // position was not found at the press does not snap either.
  if (g.handle == AnchorHandle::none && g.anchor) {
    const Point moved = g.anchor->second + d;
    snap::SnapRequest req;
    req.spread = g.anchor->first;
    // A point snaps as a box of no size.
    req.rect = Rect::from_point(moved);
    req.moving = {g.item};
    req.kind = snap::SnapKind::Point;
    req.label_at = moved;
    snap::Snap s = snap::snap(ctx, req);
    if (std::isfinite(s.dx)) d.x += s.dx;
    if (std::isfinite(s.dy)) d.y += s.dy;
    guides_ = std::move(s.guides);
  }
  json::Object p;
  p.insert_or_assign("id", g.item.value);
  // An anchor is named by the pair of its sub-path and its index there, inside a list that here
  // holds just one.
  json::Array pair;
  pair.push_back(json::Value(static_cast<std::uint64_t>(g.subpath)));
  pair.push_back(json::Value(static_cast<std::uint64_t>(g.anchor_index)));
  json::Array anchors;
  anchors.push_back(json::Value(std::move(pair)));
  p.insert_or_assign("anchors", json::Value(std::move(anchors)));
  p.insert_or_assign("dx", number_json(d.x));
  p.insert_or_assign("dy", number_json(d.y));
  // Without this key the command moves the anchor point itself.
  if (g.handle != AnchorHandle::none) p.insert_or_assign("handle", g.handle == AnchorHandle::in ? "in" : "out");
  return {preview("path.moveAnchors", std::move(p))};
}

std::vector<Action> SelectionTool::release(const ToolContext& ctx, const PointerEvent& event) {
  guides_.clear();
  // Both are taken and cleared before anything is decided, so each return below leaves the tool
  // idle.
  const std::optional<ItemId> toggle = std::exchange(deferred_toggle_, std::nullopt);
  const SelectGesture was = std::exchange(gesture_, gesture::Idle{});
  // Still Pending means that the pointer never passed the threshold: this was a click, and a
  // waiting Shift toggle now takes effect.
  if (std::holds_alternative<gesture::Pending>(was)) {
    if (!toggle) return {};
    json::Object p;
    p.insert_or_assign("id", toggle->value);
    return {run("selection.toggle", std::move(p))};
  }
  if (std::holds_alternative<gesture::Moving>(was) || std::holds_alternative<gesture::Resizing>(was) ||
      std::holds_alternative<gesture::Rotating>(was) || std::holds_alternative<gesture::Bracket>(was) ||
      std::holds_alternative<gesture::AnchorDrag>(was)) {
    // These gestures sent a Begin, so they need a Commit even if the pointer never moved.
    return {action::Commit{}};
  }
  const auto* marquee = std::get_if<gesture::Marquee>(&was);
  if (!marquee) return {};
  const Rect area = Rect::from_points(marquee->start, marquee->current);
  std::vector<ItemId> taken;
  if (ctx.doc) {
    // Items are compared on the canvas, so one marquee can take from several spreads. Only the
    // spreads' own items are walked: a group is taken whole, by its bounds, and its members are
    // not tested.
    for (const SpreadSlot& slot : ctx.layout->slots) {
      const Spread* spread = ctx.doc->spread(slot.spread);
      if (!spread) continue;
      for (const Shared<Item>& item : spread->items) {
        if (!item || !marquee_takes(*ctx.doc, *item)) continue;
        const Rect b = mapped_box(slot.xf, item->bounds());
        // Overlap with strict inequalities: a box that only touches the marquee is not taken.
        if (b.x0 < area.x1 && area.x0 < b.x1 && b.y0 < area.y1 && area.y0 < b.y1) taken.push_back(item->id);
      }
    }
  }
  json::Object p;
  p.insert_or_assign("ids", ids_json(taken));
  // Without Shift the result replaces the selection, so a marquee that takes nothing clears it.
  p.insert_or_assign("add", event.mods.shift);
  return {run("selection.set", std::move(p))};
}

// Needs ctx.doc set. The reference returned holds only until a later call rebuilds the cache.
const SelectionTool::SelectionLook& SelectionTool::look(const ToolContext& ctx) {
  std::vector<Affine> slots;
  slots.reserve(ctx.layout->slots.size());
  for (const SpreadSlot& slot : ctx.layout->slots) slots.push_back(slot.xf);
  // A document that has been freed locks to null and so cannot match a new one at the same
  // address. Holding it weakly also keeps the cache from prolonging an old snapshot's life.
  if (look_ && look_->doc.lock() == ctx.doc && look_->items == ctx.selection.items && look_->slots == slots) return *look_;
  // One walk of the document finds the selection for the brackets and the box.
  std::vector<std::optional<ItemLocation>> found = ctx.doc->find_each(ctx.selection.items);
  // Must run before the loop below empties the entries without type on a path, or those items
  // would drop out of the bounds.
  const std::optional<Rect> bounds = ctx.selection_bounds(found);
  for (std::optional<ItemLocation>& at : found) {
    const Item* item = at ? ctx.doc->item_at(*at) : nullptr;
    // Entries are emptied, not erased, so that each index still matches the selection's.
    if (!item || !item->content.text() || !item->content.text()->options.path) at.reset();
  }
  look_ = SelectionLook{ctx.doc, ctx.selection.items, std::move(slots), std::move(found), bounds};
  return *look_;
}

Cursor SelectionTool::cursor(const ToolContext& ctx, Point at, Mods) {
  if (!ctx.doc) return direct_ ? Cursor::ArrowHollow : Cursor::Arrow;
  // A drag in progress shows its own cursor without looking at the selection (each preview is a new
  // document, so nothing found before would still hold).
  const bool idle = std::holds_alternative<gesture::Idle>(gesture_);
  if ((idle && select::bracket_at(ctx, look(ctx).brackets, at)) || std::holds_alternative<gesture::Bracket>(gesture_)) {
    return Cursor::PathBracket;
  }
  if (direct_) return Cursor::ArrowHollow;
  if (loaded_ && ctx.doc) {
    // Resolved into a local, so asking for a cursor leaves the loaded text as it was. If nothing
    // is left of it, the plain selection cursors below apply.
    if (const std::optional<thread::Loaded> now = loaded_->resolve(*ctx.doc)) {
      if (thread::port_at(ctx, at)) return Cursor::LoadedText;
      const thread::Target t = now->target(ctx, at);
      switch (t.kind) {
        case thread::TargetKind::link: return Cursor::ThreadLink;
        case thread::TargetKind::unthread: return Cursor::Unthread;
        case thread::TargetKind::refused: {
          const auto hit = ctx.hit(at);
          // The frame the text was loaded from is no target, but it keeps the loaded cursor
          // instead of showing a refusal.
          return hit && hit->second == now->frame ? Cursor::LoadedText : Cursor::NotAllowed;
        }
        case thread::TargetKind::nothing: return Cursor::LoadedText;
      }
    }
  }
  if (std::holds_alternative<gesture::Moving>(gesture_)) return Cursor::Move;
  if (const auto* g = std::get_if<gesture::Resizing>(&gesture_)) {
    // The arrows point the way the handle moves on screen, so the spread's turn comes back in.
    return select::handle_cursor(select::handle_to_canvas(g->handle, turns_of(ctx, g->spread)));
  }
  if (std::holds_alternative<gesture::Rotating>(gesture_)) return Cursor::Rotate;
  const std::optional<Rect>& bounds = look(ctx).bounds;
  if (!bounds) return Cursor::Arrow;
  // Handle before rotate zone, as in press(), so that the cursor shows what a press would grab
  // where they overlap.
  if (const std::optional<Handle> h = select::handle_of_box(*bounds, at, ctx.zoom)) return select::handle_cursor(*h);
  if (select::rotate_zone_of_box(*bounds, at, ctx.zoom)) return Cursor::Rotate;
  return Cursor::Arrow;
}

}  // namespace qv::tools
