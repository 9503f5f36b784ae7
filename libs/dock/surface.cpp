/*
 * Takes a dock's default look from the host's style, derives the ids its state is kept under in
 * the host's memory, clears that state on request, and compiles the surface's templates for
 * `std::string` panel keys.
 */
#include "dock/surface.hpp"

#include "dock/detail/surface_impl.hpp"

namespace qv::docking {

DockStyle DockStyle::from_ui(const Ui& ui) {
  const ToolkitStyle& t = ui.host().style();
  DockStyle s;
  s.font = FontHandle{t.proportional.font, 12.0f};
  s.border = t.noninteractive_stroke;
  s.body_fill = t.panel_fill;
  s.header_fill = t.extreme_bg;
  s.highlight_fill = t.active_fill;
  s.text_color = t.override_text_color ? *t.override_text_color : t.noninteractive_text;
  // Needs `text_color` set above: without a weak colour of its own, the weak text fades whichever
  // colour was chosen there, the override included.
  s.weak_text_color = t.weak_text_color ? *t.weak_text_color : s.text_color.times(t.weak_text_alpha);
  s.accent = t.selection_stroke.color;
  return s;
}

bool OwnedInteractions::add(WidgetId id) {
  // The size test comes first, so an id refused at the cap never enters `set` and the two
  // containers keep the same ids.
  if (ids.size() >= kMaxInteractions || !set.insert(id).second) return false;
  ids.push_back(id);
  return true;
}

WidgetId drag_memory_id(WidgetId dock) { return child_id(dock, "drag"); }
WidgetId group_drag_memory_id(WidgetId dock) { return child_id(dock, "group-drag"); }
WidgetId owned_memory_id(WidgetId dock) { return child_id(dock, "owned-interactions"); }

bool cancel_drag(Ui& ui, WidgetId dock) {
  Memory& memory = ui.host().memory();
  bool cancelled = memory.find(drag_memory_id(dock)) != nullptr || memory.find(group_drag_memory_id(dock)) != nullptr;
  const WidgetId held = held_widget(ui);
  if (held != 0) {
    // Must be read before the removals below, since this list is the only proof that the held
    // widget belongs to this dock.
    const OwnedInteractions* owned = memory.get<OwnedInteractions>(owned_memory_id(dock));
    if (owned != nullptr && owned->contains(held)) {
      release_held_widget(ui);
      cancelled = true;
    }
  }
  memory.remove(drag_memory_id(dock));
  memory.remove(group_drag_memory_id(dock));
  memory.remove(owned_memory_id(dock));
  return cancelled;
}

template struct DockArea<std::string>;
template class Renderer<std::string>;
template bool begin_drag(Ui&, WidgetId, std::string, const Rect&);

}  // namespace qv::docking
