#include "ui/canvas/input.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/command.hpp"
#include "engine/session.hpp"
#include "tools/tool.hpp"
#include "ui/app.hpp"
#include "ui/canvas/guides.hpp"
#include "ui/canvas/view.hpp"
#include "ui/menus/routing.hpp"

namespace qv::ui::canvas {
namespace {

std::optional<tools::ToolKey> tool_key_of(Key key) {
  switch (key) {
    case Key::Enter: return tools::ToolKey::Enter;
    case Key::Escape: return tools::ToolKey::Escape;
    case Key::Backspace: return tools::ToolKey::Backspace;
    case Key::Delete: return tools::ToolKey::Delete;
    case Key::ArrowUp: return tools::ToolKey::Up;
    case Key::ArrowDown: return tools::ToolKey::Down;
    case Key::ArrowLeft: return tools::ToolKey::Left;
    case Key::ArrowRight: return tools::ToolKey::Right;
    case Key::Home: return tools::ToolKey::Home;
    case Key::End: return tools::ToolKey::End;
    case Key::Tab: return tools::ToolKey::Tab;
    default: return std::nullopt;
  }
}

// Points on the boundary count as inside.
bool inside(Rect r, Pos2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

// Moves the view's origin against a screen displacement, so the document follows it.
void pan(DesignApp& app, const Xf& xf, Vec2 screen) {
  View* view = app.view_mut();
  if (!view) return;
  const Vec2 d = xf.unrotate_delta(screen);
  const double x = view->origin.first - d.x / xf.zoom, y = view->origin.second - d.y / xf.zoom;
  if (std::isfinite(x) && std::isfinite(y)) view->origin = {x, y};
}

json::Value with_text(std::string text) {
  json::Object o;
  o.insert_or_assign("text", std::move(text));
  return json::Value(std::move(o));
}

// A clipboard command outside text editing, as the menu would run it: nothing when the engine lists
// it and refuses it now.
void activate_clipboard(DesignApp& app, std::string_view name, json::Value params) {
  Session& session = app.session();
  if (const CommandSpec* spec = find_command(session.registry(), name); spec && spec->enabled && !spec->enabled(session)) {
    return;
  }
  menus::activate(app, name, params);
}

}  // namespace

std::optional<Pos2> press_position(const InputState& in) {
  for (const Event& e : in.events()) {
    const auto* b = std::get_if<event::PointerButton>(&e);
    if (b && b->pressed && b->button == PointerButton::Primary && b->pos.is_finite()) return b->pos;
  }
  return in.pointer().press_origin;
}

void handle_input(DesignApp& app, Context& ctx, const Response& response, Rect canvas_rect) {
  Session& session = app.session();
  if (!session.active_doc() || !app.view()) return;
  const Xf xf = Xf::of(*app.view(), canvas_rect);
  const InputState& in = ctx.input();
  const PointerState& pointer = in.pointer();
  const std::optional<Pos2> hover = pointer.hover_pos;
  const double now = in.time();
  Memory& memory = ctx.memory();
  const auto pane = static_cast<std::uint64_t>(app.panes.current_pane);
  const Id down_id = Id::from_name("canvas_pointer_down").with(pane);
  const Id clicks_id = Id::from_name("canvas_clicks").with(pane);
  const Id hold_id = Id::from_name("canvas_hold").with(pane);

  // 2. Space pans, unless it is typed.
  const bool wants_text = session.wants_text();
  const bool field_focused = ctx.text_input_focused();
  const bool space = in.key_down(Key::Space) && !wants_text && !field_focused;
  const tools::Mods mods = tool_mods(in.modifiers(), space);

  // 3. Wheel and pinch over the canvas.
  if (response.hovered && hover) {
    const Vec2 scroll = in.scroll_delta();
    if (in.zoom_delta() != 1.0f) {
      zoom_at(app, *hover, in.zoom_delta());
    } else if (scroll.y != 0 && in.modifiers().command) {
      zoom_at(app, *hover, std::clamp(1.0 + 0.003 * scroll.y, 0.5, 2.0));
    } else if (scroll.x != 0 || scroll.y != 0) {
      pan(app, xf, scroll);
    }
  }

  // 4. A pan drag ends the frame's handling; a tool's press in progress never becomes one, nor does a
  // guide drag (which goes on to its drop even when Space comes down meanwhile).
  const bool pointer_down = memory.get_temp<bool>(down_id).value_or(false);
  const bool guide_dragging = memory.get_temp<GuideDrag>(guide_drag_id()).has_value();
  if (!pointer_down && !guide_dragging && response.dragged && (space || pointer.button_down(PointerButton::Middle))) {
    pan(app, xf, pointer.delta);
    return;
  }

  // 5. Ruler guides: a drag out of a ruler or of a guide takes the press from the tool.
  if (guide_drag(app, ctx, response, canvas_rect, xf, space)) return;

  // 6. The tool's pointer events, collected first and sent together.
  std::vector<tools::PointerEvent> events;
  const auto add = [&](Pos2 at, std::uint8_t clicks, tools::PointerPhase phase, tools::Mods m) {
    events.push_back({xf.to_canvas(at), clicks, phase, m});
  };
  // Every primary press and release of the frame, in order, each at its own place and time: a quick
  // click, or a double click while frames are slow, brings several in one frame, and each is the
  // tool's; double clicks are timed by the events, not by the frames that bring them.
  struct Change {
    Pos2 at;
    bool pressed;
    double time;
  };
  std::vector<Change> changes;
  for (const Event& e : in.events()) {
    const auto* b = std::get_if<event::PointerButton>(&e);
    if (b && b->button == PointerButton::Primary && b->pos.is_finite()) {
      changes.push_back({b->pos, b->pressed, b->time > 0.0 ? b->time : now});
    }
  }
  const std::optional<Pos2> press = press_position(in);
  const bool turned = xf.quarter_turns != 0;
  bool pressed_now = false;
  bool active = pointer_down;
  // A move in the frame of the release still belongs to the drag (the canvas no longer counts as held
  // then): dropped, the tool's last preview would stop short of where the pointer let go.
  const bool dragging = response.dragged || (pointer.primary_released() && pointer.moved_too_much_for_click);
  bool drag_sent = false;
  const auto drag = [&] {
    if (drag_sent || !active || !dragging || (pointer.delta.x == 0 && pointer.delta.y == 0) || !hover) return;
    add(*hover, 1, tools::PointerPhase::Drag, mods);
    drag_sent = true;
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Change& c = changes[i];
    if (c.pressed) {
      if (active || space || !response.hovered || !inside(turned ? response.rect : canvas_rect, c.at)) continue;
      const std::optional<Clicks> last = memory.get_temp<Clicks>(clicks_id);
      std::uint8_t count = 1;
      if (last && c.time - last->time <= InputState::kMaxDoubleClickDelay &&
          distance(last->pos, c.at) <= InputState::kMaxClickDistance) {
        count = static_cast<std::uint8_t>(std::min(255, last->count + 1));
      }
      memory.insert_temp(clicks_id, Clicks{-std::numeric_limits<double>::infinity(), c.at, count});
      add(c.at, count, tools::PointerPhase::Down, mods);
      pressed_now = true;
      active = true;
    } else if (active) {
      drag();
      // The frame's last release is where the pointer is now; one followed by another press, where
      // it happened.
      const bool last_change = i + 1 == changes.size();
      if (Clicks* k = memory.get_temp_mut<Clicks>(clicks_id)) {
        const Pos2 at = last_change ? hover.value_or(k->pos) : c.at;
        const std::uint8_t count = distance(at, k->pos) <= InputState::kMaxClickDistance ? k->count : 0;
        *k = Clicks{c.time, at, count};
      }
      add(last_change ? hover.value_or(canvas_rect.center()) : c.at, 1, tools::PointerPhase::Up, mods);
      active = false;
    }
  }
  drag();
  const tools::Tool* tool = session.tool.get();
  if (active && !pointer.primary_released() && tool && tool->id() == "hand" && !in.modifiers().alt) {
    Hold hold = memory.get_temp<Hold>(hold_id).value_or(Hold{now, false});
    if (press && hover && distance(*press, *hover) < kHoldSlop && !hold.fired && now - hold.start >= kHoldSeconds) {
      tools::Mods up = mods, down = mods;
      up.alt = false;
      down.alt = true;
      add(*hover, 1, tools::PointerPhase::Up, up);
      add(*hover, 1, tools::PointerPhase::Down, down);
      hold.fired = true;
    } else if (!hold.fired) {
      ctx.request_repaint_after(0.1);  // the hold is noticed without more input
    }
    memory.insert_temp(hold_id, hold);
  } else {
    memory.remove_temp<Hold>(hold_id);
  }
  if (!pressed_now && !pointer_down && response.hovered && hover) add(*hover, 1, tools::PointerPhase::Move, mods);
  memory.insert_temp(down_id, active);

  // 7. To the tool, in order; an error becomes the status message and the gesture goes on.
  if (!events.empty()) {
    const tools::ViewOptions view = tool_view(app.ui_state, app.view());
    for (const tools::PointerEvent& e : events) {
      if (EngineResult<void> r = session.pointer(e, view); !r) app.ui_state.status = r.error().message();
    }
    app.after_engine();
  }

  // 8. Focus: a press on the canvas makes it the toolkit's active item, which takes the keyboard
  // from any text field.

  // 9. Keys and the clipboard, in the active pane while no text field, no dialog, no path question
  // and no popup (a menu, a drop-down's list) has the keyboard: the Escape that cancels a dialog must
  // not deselect as well, and letters typed at an open menu must not go into the story behind it.
  if (app.panes.current_pane != app.panes.active_pane || ctx.text_input_focused() || app.ui_state.dialog ||
      app.file_picking.path_picker || ctx.popup_open()) {
    return;
  }
  // Asked again after the tool's events: a click of this frame may have placed the caret that a
  // character typed right after it, in the same frame, goes to.
  const bool typing = events.empty() ? wants_text : session.wants_text();
  const std::vector<Event>& frame_events = in.events();
  const bool any = std::ranges::any_of(frame_events, [](const Event& e) {
    return std::holds_alternative<event::Key>(e) || std::holds_alternative<event::Text>(e) ||
           std::holds_alternative<event::Copy>(e) || std::holds_alternative<event::Cut>(e) ||
           std::holds_alternative<event::Paste>(e);
  });
  if (!any) return;
  const std::vector<Event> walked = frame_events;  // commands may change the input
  for (const Event& e : walked) {
    if (std::holds_alternative<event::Copy>(e) || std::holds_alternative<event::Cut>(e)) {
      const std::string_view name = std::holds_alternative<event::Copy>(e) ? "edit.copy" : "edit.cut";
      if (typing) {
        (void)app.run(name, json::Value(json::Object()));
      } else if (!app.startup.native_menu_installed) {
        activate_clipboard(app, name, json::Value(json::Object()));
      }
    } else if (const auto* p = std::get_if<event::Paste>(&e)) {
      if (typing) {
        (void)app.run(in.modifiers().shift ? "edit.pasteWithoutFormatting" : "edit.paste", with_text(p->text));
      } else if (!app.startup.native_menu_installed) {
        activate_clipboard(app, "edit.paste", with_text(p->text));
      }
    } else if (const auto* t = std::get_if<event::Text>(&e)) {
      if (typing) (void)app.run("text.insert", with_text(text_of(*t)));
    } else if (const auto* k = std::get_if<event::Key>(&e)) {
      if (!k->pressed) continue;
      const std::optional<tools::ToolKey> key = tool_key_of(k->key);
      if (!key) continue;
      // Enter, Backspace and Delete in text are keystrokes the engine writes as typed text is.
      const bool keystroke = typing && (*key == tools::ToolKey::Enter || *key == tools::ToolKey::Backspace ||
                                        *key == tools::ToolKey::Delete);
      const double started = keystroke ? steady_ms() : 0;
      const EngineResult<bool> acted = session.tool_key(*key, tool_mods(k->modifiers), tool_view(app.ui_state, app.view()));
      if (keystroke) app.frame_state.keystroke_ms = steady_ms() - started;
      if (*key == tools::ToolKey::Escape && (!acted || !*acted)) (void)app.run("edit.deselectAll", json::Value(json::Object()));
      app.after_engine();
    }
  }
}

}  // namespace qv::ui::canvas
