#pragma once
// The surface's template definitions. The library compiles them for text keys (surface.cpp); a host
// with another key type includes this header once in its own sources.
#include <algorithm>

#include "dock/detail/model_impl.hpp"
#include "dock/menu.hpp"
#include "dock/surface.hpp"
#include "dock/tabs.hpp"

namespace qv::docking {

namespace detail {
// The room a cut tab name leaves on each side of it together, so the ellipsis does not touch the tab's edge.
inline constexpr float kTabTextMargin = 8.0f;
// The least room a whole name leaves on each side of it together, so that its ink stays inside the tab.
inline constexpr float kTabWholeMargin = 2.0f;
}  // namespace detail

// The size a panel floated out of `source` takes: its size within the limits (a least above the
// greatest wins).
inline Vec2 float_size(Vec2 source, const SizeLimits& lim) {
  return {std::fmax(std::fmin(source.x, lim.max_width), lim.min_width),
          std::fmax(std::fmin(source.y, lim.max_height), lim.min_height)};
}

template <typename P>
bool begin_drag(Ui& ui, WidgetId dock, P panel, const Rect& source) {
  const std::optional<Pos2> pos = ui.host().pointer().pos;
  if (!pos || !pos->is_finite() || !usable(source)) return false;
  const Vec2 size = source.size();
  const Vec2 grab{std::clamp(pos->x - source.min.x, 0.0f, size.x), std::clamp(pos->y - source.min.y, 0.0f, size.y)};
  ui.host().memory().insert(drag_memory_id(dock), Drag<P>{std::move(panel), *pos, source, grab});
  return true;
}

template <typename P>
Renderer<P>::Renderer(const DockArea<P>& area, const model::Layout<P>& layout_, const DockStyle& style_,
                      const LabelFn& label, const PermissionFn& permissions, const LimitsFn& limits,
                      DockContent<P>& content_)
    : blocked(area.blocked),
      focus(area.focus),
      id(area.id),
      style(style_),
      layout(layout_),
      content(content_),
      label_(label),
      permissions_(permissions ? permissions : PermissionFn([](const P&) { return Permissions{}; })),
      limits_(limits) {}

template <typename P>
void Renderer<P>::register_interaction(Ui& ui, WidgetId widget) {
  if (interactions.size() < kMaxInteractions && interaction_set_.insert(widget).second) interactions.push_back(widget);
  Memory& memory = ui.host().memory();
  const WidgetId key = owned_memory_id(id);
  OwnedInteractions* owned = memory.get<OwnedInteractions>(key);
  if (owned == nullptr) {
    memory.insert(key, OwnedInteractions{});
    owned = memory.get<OwnedInteractions>(key);
  }
  if (owned != nullptr) owned->add(widget);
}

template <typename P>
Response Renderer<P>::tab(Ui& ui, const P& panel, Rect rect, bool active, const Rect& source, const RichText* shown) {
  const Permissions perms = permissions(panel);
  const std::string name = title(panel);
  RichText text;
  if (shown != nullptr) {
    text = *shown;
  } else {
    text = content.label(ui, panel, name, style.font, active ? style.text_color : style.weak_text_color);
    // A tab narrower than its name shows the name's start and an ellipsis: centred whole, the name
    // would lose both ends to the tab's clip. A name that fits the tab is shown whole.
    if (text_size(style.font, text.text).x > rect.width() - detail::kTabWholeMargin) {
      text.text = fit_text(style.font, text.text, rect.width() - detail::kTabTextMargin, text.right_to_left);
    }
  }
  tabs::Tab widget;
  widget.id = key_id(id, "tab", panel);
  widget.title = name;
  widget.focus_stroke = Stroke{1.0f, style.accent};
  widget.selected = active;
  widget.interactions = Sense::Click | Sense::Focus | (perms.movable ? Sense::Drag : Sense::None);
  const Response r = widget.show_at(ui, rect, [&](const Painter& painter, const Response& now) {
    painter.rect_filled(rect, active || now.hovered ? style.highlight_fill : style.header_fill);
    painter.text_centred(rect, style.font, text);
  });
  register_interaction(ui, widget.id);
  // Only a cut name is shown again in full; a whole one would repeat what the tab already says. The
  // hovered tab alone lays its whole label out again to tell.
  if (r.hovered && content.label(ui, panel, name, style.font, text.color).text != text.text) ui.host().hover_text(name);
  if (r.clicked) {
    output.actions.push_back(typename model::Action<P>::Activate{panel});
    output.focused = panel;
  }
  if (perms.movable && r.drag_started) begin_drag(ui, id, panel, source);
  const WidgetId popup = child_id(widget.id, "menu");
  if (r.secondary_clicked) menu::open(ui, popup);
  tab_menu(ui, panel, popup, perms, source);
  return r;
}

template <typename P>
Response Renderer<P>::menu_entry(Ui& ui, const P& panel, float* natural_width) {
  const std::string name = title(panel);
  const RichText text = content.label(ui, panel, name, style.font, style.text_color);
  return menu::button(ui, key_id(id, "menu-label", panel), text, style.font, name, natural_width);
}

template <typename P>
Response Renderer<P>::menu_label(Ui& ui, const P& panel) {
  return menu_entry(ui, panel, nullptr);
}

template <typename P>
void Renderer<P>::tab_menu(Ui& ui, const P& panel, WidgetId popup, const Permissions& perms, const Rect& source) {
  if (!menu::begin(ui, popup)) return;
  using Action = model::Action<P>;
  content.panel_menu(ui, panel);
  if (perms.movable) {
    if (perms.floatable) {
      const RichText text = content.action_label(ui, style.float_label, style.font, style.text_color);
      if (menu::button(ui, child_id(popup, "float"), text, style.font, style.float_label).clicked) {
        const Rect r = clamp_float(Rect::from_min_size(source.min + Vec2{24.0f, 24.0f},
                                                       float_size(source.size(), style.float_limits)),
                                   ui.host().content_rect());
        output.actions.push_back(typename Action::Float{panel, to_xywh(r)});
        menu::close(ui);
      }
    }
    const RichText text = content.action_label(ui, style.group_label, style.font, style.text_color);
    (void)menu::submenu(ui, child_id(popup, "group"), text, style.font, style.group_label, [&] {
      // The rows are the panels as the layout lists them; only those in view are labelled and drawn.
      std::vector<const P*> rows;
      for (const P* p : layout.panels()) {
        if (!(*p == panel) && permissions(*p).tab_target) rows.push_back(p);
      }
      menu::list(ui, child_id(popup, "group-list"), rows.size(), menu::row_height(style.font), menu::kListMaxHeight,
                 [&](std::size_t i) {
                   float width = 0.0f;
                   if (menu_entry(ui, *rows[i], &width).clicked) {
                     output.actions.push_back(typename Action::Move{panel, *rows[i], model::Placement<P>::tab()});
                     menu::close(ui);
                   }
                   return width;
                 });
    });
  }
  if (perms.closable) {
    const RichText text = content.action_label(ui, style.close_label, style.font, style.text_color);
    if (menu::button(ui, child_id(popup, "close"), text, style.font, style.close_label).clicked) {
      output.actions.push_back(typename Action::Close{panel});
      menu::close(ui);
    }
  }
  menu::end(ui);
}

template <typename P>
bool Renderer<P>::in_floating_window(const P& panel) const {
  for (const auto& w : layout.floating) {
    if (std::find(w.panels.begin(), w.panels.end(), panel) != w.panels.end()) return true;
  }
  return false;
}

template <typename P>
void Renderer<P>::finish_drag(Ui& ui) {
  Host& host = ui.host();
  const Drag<P>* stored = host.memory().get<Drag<P>>(drag_memory_id(id));
  if (stored == nullptr) return;
  const Drag<P> drag = *stored;  // cancel_drag forgets the stored one
  const PointerInput& pointer = host.pointer();
  const bool escape = host.consume_key(Key::Escape, {});
  if (escape || !host.window_focused()) {
    cancel_drag(ui, id);
    return;
  }
  const bool released = pointer.primary_released;
  if (!layout.contains(drag.panel) || (!pointer.primary_down && !released)) {
    cancel_drag(ui, id);
    return;
  }
  if (!pointer.pos || !pointer.pos->is_finite()) {
    if (released) cancel_drag(ui, id);
    return;
  }
  const Pos2 pos = *pointer.pos;
  for (const Rect& b : blocked) {
    if (b.contains(pos)) {
      if (released) cancel_drag(ui, id);
      return;
    }
  }
  const std::optional<DropProposal<P>> proposal = resolve_drop<P>(targets, drag.panel, pos);
  const bool floatable = permissions(drag.panel).floatable;
  // Where it is dropped, at its own size: the grab point keeps its place in the window as far as the
  // window's size allows.
  const Vec2 own = float_size(drag.source.size(), style.float_limits);
  const Vec2 grab{std::fmin(drag.grab.x, own.x), std::fmin(drag.grab.y, own.y)};
  const Rect float_rect = clamp_float(Rect::from_min_size(pos - grab, own), host.content_rect());
  if (pointer.primary_down) {
    const Painter preview = ui.foreground();
    if (proposal) {
      const Rect r = proposal->preview.shrink(1.0f);
      preview.rect_filled(r, style.accent.times(0.15f));
      preview.rect_stroke_inside(r, Stroke{2.0f, style.accent});
      if (proposal->marker) preview.rect_filled(*proposal->marker, style.accent);
    } else if (floatable) {
      preview.rect_stroke_inside(float_rect, Stroke{2.0f, style.accent});
    }
  }
  if (!released) return;
  cancel_drag(ui, id);
  // A press and release on a tab is a click, not a move.
  if (distance(pos, drag.start) < 2.0f) return;
  using Action = model::Action<P>;
  std::optional<Action> action;
  if (proposal) {
    action = typename Action::Move{drag.panel, proposal->anchor, proposal->placement};
  } else if (floatable) {
    if (drag.source.contains(pos) && !in_floating_window(drag.panel)) return;
    action = typename Action::Float{drag.panel, to_xywh(float_rect)};
  }
  if (!action) return;
  model::Layout<P> trial = layout;
  if (!trial.apply_with_permissions(*action, permissions_)) return;
  output.actions.push_back(std::move(*action));
  output.focused = drag.panel;
}

}  // namespace qv::docking

#include "dock/detail/floating_impl.hpp"
