/*
 * Turns one frame of input on a splitter into a signed change of length. The parameters are
 * checked first, and a handle that fails publishes a disabled accessibility node and returns
 * early. Otherwise drag, arrow keys and accessibility requests feed one delta in that order, then
 * the node is published and the highlight painted.
 */
#include "dock/resize.hpp"

#include <algorithm>
#include <cmath>

namespace qv::docking {

namespace {

constexpr float kResizeMaxMargin = 4096.0f;

// Grows the rectangle across the boundary only: with a horizontal axis, x from 100 to 104 and
// margin 3 give 97 to 107, y unchanged.
Rect resize_widened(const ResizeHandle& h) {
  const Vec2 by = h.axis == model::SplitAxis::Horizontal ? Vec2{h.margin, 0.0f} : Vec2{0.0f, h.margin};
  return {h.rect.min - by, h.rect.max + by};
}

bool resize_enabled(const ResizeHandle& h) {
  const Rect& r = h.rect;
  if (!r.is_finite() || !std::isfinite(r.width()) || !std::isfinite(r.height())) return false;
  if (!(r.width() > 0.0f) || !(r.height() > 0.0f)) return false;
  // Written as a negation so that a NaN margin is refused too.
  if (!(h.margin >= 0.0f) || h.margin > kResizeMaxMargin) return false;
  if (!resize_widened(h).is_finite()) return false;
  if (!std::isfinite(h.step) || h.step < 0.0f) return false;
  if (h.range) {
    const auto [lo, hi] = *h.range;
    if (!std::isfinite(h.value) || !std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return false;
  }
  return true;
}

}  // namespace

ResizeHandle::Shown ResizeHandle::show(Ui& ui) const {
  ui.make_current();
  Host& host = ui.host();
  const bool horizontal = axis == model::SplitAxis::Horizontal;
  AccessNode node;
  node.id = id;
  node.role = AccessRole::Splitter;
  node.label = label;
  // The splitter line runs across the axis along which it moves, hence the swap.
  node.orientation = horizontal ? Orientation::Vertical : Orientation::Horizontal;
  Shown out;
  if (!resize_enabled(*this)) {
    // An empty rectangle at the cursor stands in, since `rect` itself may be the invalid
    // parameter.
    const Pos2 at = ui.cursor();
    out.response.id = id;
    out.response.rect = {at, at};
    node.rect = out.response.rect;
    node.enabled = false;
    host.access_node(std::move(node));
    return out;
  }
  const Rect hit = resize_widened(*this).intersect(ui.clip_rect());
  // The margin reaches over the bodies beside the splitter.
  Response r = interact(ui, id, rect, hit, Sense::Drag | Sense::Focus, true);
  float delta = 0.0f;
  if (r.enabled) {
    if (r.drag_started) {
      request_focus(ui, id);
      // Set by hand so that the key handling below already runs in the frame the drag starts.
      r.has_focus = true;
    }
    if (r.dragged) {
      const float along = horizontal ? r.drag_delta.x : r.drag_delta.y;
      const float scale = host.layer_scale();
      // Converts the drag to the layer's own units: 30 along the axis at scale 1.5 moves the
      // boundary by 20.
      delta = std::isfinite(scale) && scale > 0.0f ? along / scale : along;
    }
    if (r.has_focus) {
      const Key minus = horizontal ? Key::ArrowLeft : Key::ArrowUp;
      const Key plus = horizontal ? Key::ArrowRight : Key::ArrowDown;
      if (host.consume_key(minus, {})) delta -= step;
      if (host.consume_key(plus, {})) delta += step;
    }
    for (const AccessRequest& q : host.take_access_requests(id)) {
      switch (q.kind) {
        case AccessRequest::Kind::Decrement:
          delta -= step;
          break;
        case AccessRequest::Kind::Increment:
          delta += step;
          break;
        case AccessRequest::Kind::SetValue:
          if (range && std::isfinite(q.value)) {
            const double v = std::clamp(q.value, static_cast<double>(range->first), static_cast<double>(range->second));
            // Assigns rather than adds, replacing any drag or step gathered so far: value 200,
            // range 100 to 400 and a request for 500 give 200. Only this case clamps to the range;
            // drags and steps can carry the result past it.
            delta = static_cast<float>(v - value);
          }
          break;
      }
    }
    if (!std::isfinite(delta)) delta = 0.0f;
    // Judged on the sum, so opposite steps in one frame cancel out and report no change.
    r.changed = delta != 0.0f;
  }
  node.rect = rect;
  node.enabled = r.enabled;
  node.accepts_increment = r.enabled;
  if (range) {
    node.value = value;
    node.range = std::pair<double, double>(range->first, range->second);
    node.step = step;
    node.accepts_set_value = r.enabled;
  }
  host.access_node(std::move(node));
  if (r.enabled) {
    const Painter painter = ui.painter();
    if (r.dragged) {
      painter.rect_filled(rect, drag_color);
    } else if (r.has_focus) {
      painter.rect_filled(rect, focus_color);
    } else if (r.hovered) {
      painter.rect_filled(rect, hover_color);
    }
    if (r.hovered || r.dragged) {
      host.set_cursor(horizontal ? CursorShape::ResizeHorizontal : CursorShape::ResizeVertical);
    }
  }
  out.response = r;
  out.delta = delta;
  return out;
}

}  // namespace qv::docking
