#pragma once
// The docking surface's view of the interface context for one frame: the frame's pointer and keys
// (a key the surface takes is dropped from the frame's input, so no later widget or shortcut sees
// it), the window's focus and content rectangle, the pointer shape, the theme as the toolkit style the
// surface takes its look from, the widget record (accessibility nodes become widget records while
// recording is on), typed memory kept in the context's own, and the side its rows start from, which
// its scrolling windows take their scrollbar's side from through the toolkit's own call and its
// submenus their side through the interface's own menus; its hover texts are the interface's own.
#include "dock/ui.hpp"
#include "kit/context.hpp"

namespace qv::ui::panel_docking {

class ContextHost final : public docking::Host, public docking::Memory {
 public:
  // `rows_from_right`: the interface reads from the right (a right-to-left language), so the surface's
  // menus set their text at the right and its scrolling windows keep their scrollbar at the left.
  explicit ContextHost(Context& ctx, bool rows_from_right = false);

  docking::Ui ui();

  const docking::PointerInput& pointer() const override { return pointer_; }
  bool window_focused() const override;
  bool key_pressed(docking::Key key, docking::Modifiers modifiers) const override;
  bool consume_key(docking::Key key, docking::Modifiers modifiers) override;
  // The interface's keys stay away from the story, the shortcuts and the panels while a tab, splitter
  // or grip of the surface holds the keyboard (Context::hold_keyboard_apart), as they do while a rail
  // icon or a field has the focus; the widget's record says it is focused.
  void hold_keyboard(docking::WidgetId id, bool held) override;
  docking::Rect content_rect() const override;
  void set_cursor(docking::CursorShape shape) override;
  const docking::ToolkitStyle& style() const override { return style_; }
  void access_node(docking::AccessNode node) override;
  docking::Memory& memory() override { return *this; }
  bool rows_from_right() const override { return rows_from_right_; }
  bool begin_scrolling_child(docking::WidgetId id, docking::Vec2 size) override;
  bool begin_scrolling_popup(docking::WidgetId id, int flags) override;
  // The interface's own submenu row (menus::menu_button), mirrored with the rows.
  bool submenu(docking::WidgetId id, const docking::RichText& text, const docking::FontHandle& font,
               const std::function<void()>& content) override;
  // The interface's own hover text (one row, laid out right to left where it reads so).
  void hover_text(std::string_view text) override;

  std::any* find(docking::WidgetId id) override;
  void insert(docking::WidgetId id, std::any value) override;
  void remove(docking::WidgetId id) override;

 private:
  Context& ctx_;
  docking::PointerInput pointer_;
  docking::ToolkitStyle style_;
  bool rows_from_right_ = false;
  docking::WidgetId holding_ = 0;  // the widget holding the keyboard in this frame, 0 for none
};

// Begins a toolkit window over `rect` without decoration, margin, border or rounding, filled with
// `fill`: a strip of the panels' chrome placed by hand (the toolkit has no side panels).
void begin_strip(const char* name, const Rect& rect, Color32 fill);

// Widens an icon button's answer to a secondary click and the start of a primary drag, so that
// drags can start on it (the same widget).
void widen_to_drags(Response& r);

docking::Rect to_dock(const Rect& r);
Rect from_dock(const docking::Rect& r);
docking::Color to_dock(Color32 c);

}  // namespace qv::ui::panel_docking
