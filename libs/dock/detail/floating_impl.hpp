#pragma once
// Floating windows: the pass that orders, limits, clamps and raises them, each window's body with its
// resize grip, the grip in its strip that moves it, and the pass that ends a window move (included by
// detail/surface_impl.hpp).
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "dock/detail/tree_impl.hpp"
#include "dock/surface.hpp"

namespace qv::docking {

namespace detail {

// The smallest window beside its panels' own limits: 40 wide, the strip and 20 more high.
inline constexpr float kFloorWidth = 40.0f;
inline constexpr float kFloorBelowStrip = 20.0f;
// One arrow key press on a focused corner grip.
inline constexpr float kGripStep = 8.0f;

template <typename P>
bool floating_holds(const model::Floating<P>& w, const P& panel) {
  return std::find(w.panels.begin(), w.panels.end(), panel) != w.panels.end();
}

}  // namespace detail

template <typename P>
void Renderer<P>::floating(Ui& ui) {
  const Rect screen = ui.host().content_rect();
  const auto& windows = layout.floating;
  if (!usable(screen) || windows.empty()) return;
  std::vector<WidgetId> areas(windows.size(), 0);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (!windows[i].panels.empty()) areas[i] = key_id(id, "floating", windows[i].panels.front());
  }
  std::vector<std::size_t> places = area_places(ui, areas);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].panels.empty()) places[i] = kNoPlace;
  }
  std::vector<std::size_t> order(windows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return places[a] < places[b]; });
  // The window to raise is drawn last, as the toolkit will stack it: its drop target is then the
  // topmost in this frame too.
  std::optional<std::size_t> raised;
  if (focus) {
    const auto it = std::find_if(order.begin(), order.end(),
                                 [&](std::size_t k) { return detail::floating_holds(windows[k], *focus); });
    if (it != order.end()) {
      raised = *it;
      std::rotate(it, it + 1, order.end());
    }
  }
  for (const std::size_t k : order) {
    const model::Floating<P>& w = windows[k];
    if (w.panels.empty()) continue;
    const SizeLimits lim = group_limits(w.panels);
    const Vec2 size{std::fmin(std::fmax(w.rect[2], lim.min_width), lim.max_width),
                    std::fmin(std::fmax(w.rect[3], lim.min_height), lim.max_height)};
    const Rect r = clamp_float(Rect::from_min_size({w.rect[0], w.rect[1]}, size), screen);
    begin_area(ui, areas[k], r);
    // A window that comes back keeps its old place in the toolkit's stack; it is drawn after the
    // others, so it goes in front of them as a new one does.
    if (places[k] == kNoPlace) raise_area(ui);
    if (raised == k) {
      raise_area(ui);
      request_focus(ui, key_id(id, "tab", *focus));
      output.focused = *focus;
    }
    window_body(ui, w, areas[k], r, lim);
    end_area(ui);
  }
}

template <typename P>
void Renderer<P>::window_body(Ui& ui, const model::Floating<P>& w, WidgetId area, const Rect& body,
                              const SizeLimits& lim) {
  Host& host = ui.host();
  allocate(ui, 0, body);
  const WindowFrame frame{&w.panels.front(), w.rect};
  group(ui, w.panels, w.active, body, &frame);

  const Rect grip{{std::fmax(body.max.x - detail::kGripSize, body.min.x), std::fmax(body.max.y - detail::kGripSize, body.min.y)},
                  body.max};
  const WidgetId grip_id = child_id(area, "resize");
  register_interaction(ui, grip_id);
  Response r = interact(ui, grip_id, grip, grip.intersect(ui.clip_rect()), Sense::Drag | Sense::Focus, true);
  access_widget(ui, grip_id, AccessRole::Button, style.window_resize_label, grip, r.enabled);
  if (!r.enabled) return;
  if (r.drag_started) {
    request_focus(ui, grip_id);
    r.has_focus = true;
  }
  Vec2 delta = r.dragged ? r.drag_delta : Vec2{};
  if (r.has_focus) {
    if (host.consume_key(Key::ArrowLeft, {})) delta.x -= detail::kGripStep;
    if (host.consume_key(Key::ArrowRight, {})) delta.x += detail::kGripStep;
    if (host.consume_key(Key::ArrowUp, {})) delta.y -= detail::kGripStep;
    if (host.consume_key(Key::ArrowDown, {})) delta.y += detail::kGripStep;
  }
  if (r.hovered || r.dragged) host.set_cursor(CursorShape::ResizeNwSe);
  if (r.hovered || r.dragged || r.has_focus) {
    ui.painter().line({grip.min.x, body.max.y}, {body.max.x, grip.min.y}, Stroke{2.0f, style.accent});
  }
  if (!delta.is_finite() || (delta.x == 0.0f && delta.y == 0.0f)) return;
  const Rect screen = host.content_rect();
  const auto axis = [](float size, float change, float floor, float least, float most, float room) {
    // fmax and fmin pass over a limit that is not a number.
    return std::fmin(std::fmin(std::fmax(size + change, std::fmax(least, floor)), most), room);
  };
  const Vec2 size = body.size();
  const float w_new = axis(size.x, delta.x, detail::kFloorWidth, lim.min_width, lim.max_width, screen.width());
  const float h_new = axis(size.y, delta.y, style.header_height + detail::kFloorBelowStrip, lim.min_height,
                           lim.max_height, screen.height());
  output.actions.push_back(typename model::Action<P>::MoveFloating{w.panels.front(), {body.min.x, body.min.y, w_new, h_new}});
}

template <typename P>
void Renderer<P>::move_handle(Ui& ui, std::span<const P> panels, const Rect& group_rect, const Rect& strip,
                              const WindowFrame& window) {
  Host& host = ui.host();
  // At the strip's start: its right end when the rows read from the right.
  const float side = std::fmin(detail::kGripSize, group_rect.width());
  const Rect handle = host.rows_from_right()
                          ? Rect{{std::fmax(strip.max.x - side, strip.min.x), strip.min.y}, strip.max}
                          : Rect{strip.min, {std::fmin(strip.min.x + side, strip.max.x), strip.max.y}};
  const WidgetId handle_id = key_id(id, "move-group", *window.first);
  register_interaction(ui, handle_id);
  const Response r = interact(ui, handle_id, handle, handle.intersect(ui.clip_rect()), Sense::Drag | Sense::Focus);
  access_widget(ui, handle_id, AccessRole::Button, style.group_label, handle, r.enabled);
  if (r.dragged) {
    host.set_cursor(CursorShape::Grabbing);
  } else if (r.hovered) {
    host.set_cursor(CursorShape::Grab);
  }
  const Pos2 c = handle.center();
  ui.painter().line({c.x, c.y - 5.0f}, {c.x, c.y + 5.0f}, style.border);

  const bool movable = std::all_of(panels.begin(), panels.end(), [&](const P& p) { return permissions(p).movable; });
  if (!movable) return;
  Memory& memory = host.memory();
  if (r.drag_started) memory.insert(group_drag_memory_id(id), GroupDrag<P>{*window.first, window.stored});
  const GroupDrag<P>* drag = memory.get<GroupDrag<P>>(group_drag_memory_id(id));
  // The frame's Escape and focus are read here as by the window-drag pass after the tree, which puts
  // the window back: no move of that frame comes before it.
  if (!r.dragged || drag == nullptr || !(drag->panel == *window.first)) return;
  if (host.key_pressed(Key::Escape, {}) || !host.window_focused()) return;
  const Rect moved = clamp_float(group_rect.translate(r.drag_delta), host.content_rect());
  output.actions.push_back(typename model::Action<P>::MoveFloating{*window.first, to_xywh(moved)});
}

template <typename P>
void Renderer<P>::finish_group_drag(Ui& ui) {
  Host& host = ui.host();
  Memory& memory = host.memory();
  const WidgetId key = group_drag_memory_id(id);
  const GroupDrag<P>* stored = memory.get<GroupDrag<P>>(key);
  if (stored == nullptr) return;
  const GroupDrag<P> drag = *stored;
  const auto window = std::find_if(layout.floating.begin(), layout.floating.end(),
                                   [&](const model::Floating<P>& w) { return detail::floating_holds(w, drag.panel); });
  if (window == layout.floating.end() ||
      !std::all_of(window->panels.begin(), window->panels.end(), [&](const P& p) { return permissions(p).movable; })) {
    memory.remove(key);
    return;
  }
  using Action = model::Action<P>;
  const PointerInput& pointer = host.pointer();
  const bool focused = host.window_focused();
  // Escape is left for others: the surface only reads it here.
  if (host.key_pressed(Key::Escape, {})) {
    memory.remove(key);
    output.actions.push_back(typename Action::MoveFloating{drag.panel, drag.start_rect});
    return;
  }
  const auto free_at = [&](const std::optional<Pos2>& pos) {
    if (!pos || !pos->is_finite()) return false;
    return std::none_of(blocked.begin(), blocked.end(), [&](const Rect& b) { return b.contains(*pos); });
  };
  if (pointer.primary_down && focused) {
    if (free_at(pointer.pos)) output.dragging_window = drag.panel;
    return;
  }
  memory.remove(key);
  if (!focused) {
    output.actions.push_back(typename Action::MoveFloating{drag.panel, drag.start_rect});
  } else if (pointer.primary_released && free_at(pointer.pos)) {
    output.window_dropped = std::pair<P, Pos2>(drag.panel, *pointer.pos);
  }
}

// ---- The frame --------------------------------------------------------------------------------------------

namespace detail {

// A coordinate on the grid of 1/32 point, halves away from zero.
inline float frame_round(float v) { return static_cast<float>(std::round(static_cast<double>(v) * 32.0) / 32.0); }

inline bool frame_number_ok(float v) { return std::isfinite(v) && v >= 0.0f && v <= 4096.0f; }

inline bool frame_style_ok(const DockStyle& s) {
  const auto positive = [](float v) { return v > 0.0f && v <= 4096.0f; };
  return positive(s.font.size) && positive(s.header_height) && frame_number_ok(s.splitter_width) &&
         frame_number_ok(s.min_panel_size) && frame_number_ok(s.border.width);
}

}  // namespace detail

template <typename P>
DockOutput<P> DockArea<P>::show_customized(Ui& ui, const model::Layout<P>& layout, const DockStyle& style,
                                           const LabelFn& label, const PermissionFn& permissions,
                                           const LimitsFn& limits, DockContent<P>& content) const {
  ui.make_current();
  const Rect room = ui.available_rect();
  const Rect region{{detail::frame_round(room.min.x), detail::frame_round(room.min.y)},
                    {detail::frame_round(room.max.x), detail::frame_round(room.max.y)}};
  DockOutput<P> failed;
  if (const model::Result<> valid = layout.validate(); !valid) {
    cancel_drag(ui, id);
    failed.error = valid.error();
    return failed;
  }
  if (!detail::frame_style_ok(style) || !usable(region)) {
    cancel_drag(ui, id);
    failed.error = model::DockError::InvalidNumber;
    return failed;
  }
  Renderer<P> r(*this, layout, style, label, permissions, limits, content);
  if (layout.root) {
    r.node(ui, *layout.root, region, {});
    allocate(ui, id, region);
  }
  r.floating(ui);
  r.finish_group_drag(ui);
  r.finish_drag(ui);
  OwnedInteractions owned;
  for (const WidgetId w : r.interactions) owned.add(w);
  ui.host().memory().insert(owned_memory_id(id), std::move(owned));
  return std::move(r.output);
}

}  // namespace qv::docking
