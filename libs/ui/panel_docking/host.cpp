/*
 * Translates between the interface's context and the docking surface's own types: pointer, keys
 * and theme colours go in, while cursor shapes, widget records and stored values come back. The
 * constructor copies the pointer and the style once, so their accessors return that snapshot,
 * whereas keys, focus and memory are read from the context at the time of the call. A key consumed
 * through the host is therefore gone for a later key query in the same frame. The keyboard holder
 * is remembered in the host object itself, so hold_keyboard has to run before access_node for the
 * record to say focused.
 */
#include "ui/panel_docking/host.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/theme.hpp"
#include "ui/menus/menu_bar.hpp"

namespace qv::ui::panel_docking {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// the docking keys grow. A value outside the list would be read as Escape.
Key key_of(docking::Key k) {
  switch (k) {
    case docking::Key::Escape: return Key::Escape;
    case docking::Key::Enter: return Key::Enter;
    case docking::Key::Space: return Key::Space;
    case docking::Key::ArrowLeft: return Key::ArrowLeft;
    case docking::Key::ArrowRight: return Key::ArrowRight;
    case docking::Key::ArrowUp: return Key::ArrowUp;
    case docking::Key::ArrowDown: return Key::ArrowDown;
  }
  return Key::Escape;
}

// Ctrl, Command and the Mac command key count as one modifier on both sides: a Ctrl+Shift press
// matches a wanted Command+Shift, but an additional Alt makes it fail.
bool same(const Modifiers& m, const docking::Modifiers& d) {
  return m.alt == d.alt && m.shift == d.shift && (m.ctrl || m.command || m.mac_cmd) == (d.ctrl || d.command);
}

// The positions in the frame's events of the presses of the key with exactly these modifiers.
std::vector<std::size_t> presses(const Context& ctx, docking::Key key, docking::Modifiers modifiers) {
  std::vector<std::size_t> at;
  const std::vector<Event>& events = ctx.input().events();
  const Key wanted = key_of(key);
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto* k = std::get_if<event::Key>(&events[i]);
    // Releases are skipped, so consume_key leaves the release of a key it took in the frame's
    // events. The positions come out in ascending order.
    if (k != nullptr && k->pressed && k->key == wanted && same(k->modifiers, modifiers)) at.push_back(i);
  }
  return at;
}

CursorIcon icon_of(docking::CursorShape shape) {
  switch (shape) {
    case docking::CursorShape::Default: return CursorIcon::Default;
    case docking::CursorShape::ResizeHorizontal: return CursorIcon::ResizeHorizontal;
    case docking::CursorShape::ResizeVertical: return CursorIcon::ResizeVertical;
    case docking::CursorShape::ResizeNwSe: return CursorIcon::ResizeNwSe;
    case docking::CursorShape::Grab: return CursorIcon::Grab;
    case docking::CursorShape::Grabbing: return CursorIcon::Grabbing;
  }
  return CursorIcon::Default;
}

WidgetRole role_of(docking::AccessRole role) {
  switch (role) {
    case docking::AccessRole::Button: return WidgetRole::Button;
    case docking::AccessRole::Checkbox: return WidgetRole::Checkbox;
    case docking::AccessRole::Tab: return WidgetRole::Tab;
    case docking::AccessRole::Splitter: return WidgetRole::Splitter;
    case docking::AccessRole::Generic: return WidgetRole::Other;
  }
  return WidgetRole::Other;
}

// The memory ids of the surface, apart from every other user of the context's memory by the type
// the values are kept as.
Id memory_id(docking::WidgetId id) { return Id{id}; }

}  // namespace

docking::Rect to_dock(const Rect& r) { return {{r.min.x, r.min.y}, {r.max.x, r.max.y}}; }
Rect from_dock(const docking::Rect& r) { return {{r.min.x, r.min.y}, {r.max.x, r.max.y}}; }
// The channels are copied without conversion; submenu relies on this when it reads a docking
// colour back as premultiplied.
docking::Color to_dock(Color32 c) { return {c.r, c.g, c.b, c.a}; }

ContextHost::ContextHost(Context& ctx, bool rows_from_right) : ctx_(ctx), rows_from_right_(rows_from_right) {
  const PointerState& p = ctx.input().pointer();
  const bool pressed = p.primary_pressed(), released = p.primary_released();
  // A press or release in the frame the pointer left keeps its last position.
  if (p.hover_pos) {
    pointer_.pos = docking::Pos2{p.hover_pos->x, p.hover_pos->y};
  } else if (pressed || released) {
    // The last position stands in only in a frame with a press or release, so the surface can tell
    // where that happened. Otherwise the position stays as PointerInput starts out.
    pointer_.pos = docking::Pos2{p.latest_pos.x, p.latest_pos.y};
  }
  pointer_.delta = {p.delta.x, p.delta.y};
  pointer_.primary_down = p.primary_down();
  pointer_.primary_pressed = pressed;
  pointer_.primary_released = released;

  const Tokens t = Tokens::get_or_dark(ctx);
  style_.proportional = docking::FontHandle{nullptr, 13.0f};
  style_.noninteractive_stroke = docking::Stroke{1.0f, to_dock(t.divider)};
  style_.panel_fill = to_dock(t.panel);
  style_.extreme_bg = to_dock(t.field);
  style_.active_fill = to_dock(t.hover);
  style_.noninteractive_text = to_dock(t.text);
  style_.weak_text_color = to_dock(t.text_muted);
  style_.selection_stroke = docking::Stroke{1.0f, to_dock(t.link)};
}

// (Not NoBringToFrontOnFocus: the toolkit would put the strip behind the root window.)
void begin_strip(const char* name, const Rect& rect, Color32 fill) {
  ImGui::SetNextWindowPos(detail::im(rect.min));
  // The toolkit takes a size of 0 on an axis as a request to fit the contents, so an empty
  // rectangle becomes 1 by 1 instead of growing.
  ImGui::SetNextWindowSize(ImVec2(std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  // The toolkit's usual minimum window size is 32 by 32, which would make a thinner strip cover
  // its neighbours.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, detail::toolkit_color(fill));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                                     ImGuiWindowFlags_NoNav;
  ImGui::Begin(name, nullptr, flags);
  // Begin has taken in these settings by now, so they are undone at once and the strip's contents
  // and popups get the usual style. The count must equal the number of PushStyleVar calls above.
  // The window stays open: the caller owes an ImGui::End, whatever Begin returned.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
}

void widen_to_drags(Response& r) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const auto toolkit_id = static_cast<ImGuiID>(r.id.value);
  r.secondary_clicked = r.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  // ActiveId is 0 while no item is held, so an id of 0 must be ruled out or it would match then.
  // The flag holds in each frame in which the held button's drag is past the toolkit's threshold,
  // not just the first.
  r.drag_started = toolkit_id != 0 && g.ActiveId == toolkit_id && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
}

bool ContextHost::begin_scrolling_child(docking::WidgetId id, docking::Vec2 size) {
  return detail::begin_scrolling_child(static_cast<ImGuiID>(id), ImVec2(size.x, size.y), false, 0, rows_from_right_);
}

bool ContextHost::begin_scrolling_popup(docking::WidgetId id, int flags) {
  return detail::begin_scrolling_popup(static_cast<ImGuiID>(id), flags, rows_from_right_);
}

bool ContextHost::submenu(docking::WidgetId id, const docking::RichText& text, const docking::FontHandle& font,
                          const std::function<void()>& content) {
  // The text comes in display order: laid out as it stands, not ordered again.
  const FontId row{font.size > 0.0f && std::isfinite(font.size) ? font.size : 13.0f, FontFamily::proportional()};
  const GalleyPtr label = ctx_.fonts().layout(LayoutJob::simple_singleline(
      text.text, row, Color32::from_rgba_premultiplied(text.color.r, text.color.g, text.color.b, text.color.a)));
  // The surface's id replaces the id seed, so two rows with the same text stay apart as long as
  // their ids differ. PopID must follow on the way out to keep the id stack balanced.
  ImGui::PushOverrideID(static_cast<ImGuiID>(id));
  const bool open = menus::menu_button(ctx_, label, content, {}, rows_from_right_);
  ImGui::PopID();
  return open;
}

void ContextHost::hover_text(std::string_view text) { detail::one_row_tooltip(ctx_, text); }

docking::Ui ContextHost::ui() { return docking::Ui(ctx_.impl().imgui, *this); }

bool ContextHost::window_focused() const { return ctx_.input().focused(); }

bool ContextHost::key_pressed(docking::Key key, docking::Modifiers modifiers) const {
  return !presses(ctx_, key, modifiers).empty();
}

bool ContextHost::consume_key(docking::Key key, docking::Modifiers modifiers) {
  const std::vector<std::size_t> at = presses(ctx_, key, modifiers);
  if (at.empty()) return false;
  // Drops all matching presses together: two presses of Enter in one frame give a single true, and
  // the next call finds none.
  ctx_.drop_key_events(at);
  return true;
}

void ContextHost::hold_keyboard(docking::WidgetId id, bool held) {
  // One holder at a time, and the last call wins: a call with held false clears the holder
  // whatever id it names.
  holding_ = held ? id : 0;
  ctx_.hold_keyboard_apart(held);
}

docking::Rect ContextHost::content_rect() const { return to_dock(ctx_.screen_rect()); }

void ContextHost::set_cursor(docking::CursorShape shape) { ctx_.set_cursor_icon(icon_of(shape)); }

void ContextHost::access_node(docking::AccessNode node) {
  if (!ctx_.widget_recording()) return;
  WidgetRecord r;
  r.id = Id{node.id};
  r.role = role_of(node.role);
  r.label = std::move(node.label);
  r.rect = from_dock(node.rect);
  r.state.enabled = node.enabled;
  // holding_ is 0 when nothing holds the keyboard, so without the first test a node with id 0
  // would be recorded as focused.
  r.state.focused = node.id != 0 && node.id == holding_;
  // A given selected state wins over checked: selected false with checked true records false,
  // checked true alone records true, and neither records false.
  r.state.selected = node.selected.value_or(node.checked.value_or(false));
  r.value = node.value;
  r.range = node.range;
  r.step = node.step;
  if (node.orientation) {
    r.orientation = *node.orientation == docking::Orientation::Horizontal ? WidgetRecord::Orientation::Horizontal
                                                                         : WidgetRecord::Orientation::Vertical;
  }
  ctx_.record_widget(std::move(r));
}

// The stored type is std::any itself, not what the surface wrapped in it. find, insert and remove
// must keep using the same type and id, or they would miss each other's values.
std::any* ContextHost::find(docking::WidgetId id) { return ctx_.memory().get_temp_mut<std::any>(memory_id(id)); }
void ContextHost::insert(docking::WidgetId id, std::any value) {
  ctx_.memory().insert_temp<std::any>(memory_id(id), std::move(value));
}
void ContextHost::remove(docking::WidgetId id) { ctx_.memory().remove_temp<std::any>(memory_id(id)); }

}  // namespace qv::ui::panel_docking
