#pragma once
// The menu tree shown to the user: the in-window menu bar (translated labels laid out right to left
// where the language is, shortcut texts, check marks, disabled and hidden entries, "Show All Menu
// Items"), the drop-down and submenu button every menu of the interface opens with, and what the
// native menu bar asks of the interface (check marks, enabled states, clicks).
//
// Every menu and submenu stays inside the window: its popup gets the height left above or below its
// button (beside its row for a submenu) and scrolls what does not fit; a submenu whose row is scrolled
// out of view closes. The bar keeps no state of its own besides the toolkit's open popups; it is
// drawn from the tree and the interface state every frame, asking only the entries of open menus for
// their check marks, shortcuts and availability.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <span>
#include <string_view>

#include "base/json.hpp"
#include "kit/rtl.hpp"
#include "ui/menus.hpp"

namespace qv::ui {
class Context;
class DesignApp;
struct Widgets;
}  // namespace qv::ui

namespace qv::menus {

// Whether an entry shows a check mark, and whether it is set.
enum class CheckState : std::uint8_t { not_check_item, unchecked, checked };

// The check state of the entry (id, params) now, from the interface state, the interface object and
// the active document.
CheckState checked(const ui::DesignApp& app, std::string_view id, const json::Value& params);
// Why an entry with this command id cannot be chosen now, none when it can: "fit." entries as the
// engine's "object.fit" is available, interface commands with an active document (without one only
// "app." and "window." ones) and then by their own check of what they need, engine commands by their
// availability check and then by what they need of the selection when run from a menu, any other
// id always. The menus show the reason as the disabled entry's tooltip.
std::optional<std::string> disabled_reason(const ui::DesignApp& app, std::string_view id);
// Whether an entry with this command id can be chosen now: it has no disabled_reason.
bool menu_enabled(const ui::DesignApp& app, std::string_view id);
// The native bar's enabled state: with a text field focused the six text-editing entries (cut, copy,
// paste, undo, redo, select all) act on the field and are enabled; otherwise menu_enabled. An item
// that holds the keyboard without being a field (Context::text_field_focused) has nothing for them
// to act on: they act on the document as they would without it.
bool native_menu_enabled(const ui::DesignApp& app, const ui::Context& ctx, std::string_view id);
// A click on a native entry: with a text field focused and no params, the six text-editing entries
// send their keys or clipboard events to the field (with the next frame's input); otherwise the entry
// is activated as a click in the in-window bar.
void activate_native(ui::DesignApp& app, ui::Context& ctx, std::string_view id, const json::Value& params);

// The widths a menu's popup keeps to.
struct MenuWidth {
  float min = 0.0f;
  float max = std::numeric_limits<float>::infinity();
};

// A menu button in the current window: a drop-down button inside a menu bar, else a submenu row (the
// row shows ⏵ at its right end). While open, its popup runs `content` limited to the height there is
// room for, scrolling the rest; a drop-down's popup opens below it, or above where the screen has more
// room above (a button along the bottom of the window). With `align_right` or under mirrored rows it
// reads as a right-to-left menu: a drop-down hangs from its right edge, a submenu row has its text at
// the right end and ⏴ at the left, its submenu opens to the left, and a menu that scrolls has its
// scrollbar at the left. A drop-down hangs from its right edge in a right-to-left interface too
// (rtl::interface_from_right), whatever row it stands in. Whether it is open in this frame.
bool menu_button(ui::Context& ctx, const ui::rtl::WidgetText& text, const std::function<void()>& content,
                 MenuWidth width = {}, bool align_right = false);
// The submenu row that menu_button draws inside a menu: closed (and its popup not shown) while the row
// lies outside the menu's visible area; its popup opens beside the visible part of the row.
bool clipped_submenu(ui::Context& ctx, const ui::rtl::WidgetText& text, float max_height,
                     const std::function<void()>& content, bool align_right = false);

// A plain entry of an open menu: the text (already translated) on one row, laid out right to left
// where it is, at least 120 wide, recorded as a menu item; `key` tells entries of one menu apart.
// Whether it was chosen in this frame.
bool menu_entry(ui::Context& ctx, std::string_view text, std::string_view key);
// An entry that turns a setting on or off: drawn as menu_entry, with a check mark at its far end while
// `checked`, recorded as a check box. Whether it was chosen in this frame.
bool menu_check(ui::Context& ctx, std::string_view text, std::string_view key, bool checked);
// The font of a panel menu's entries; a submenu row handed plain text (not laid out) uses it too.
ui::FontId entry_font();
// Closes every open menu and popup: an entry's command has run.
void close_menus();

// Draws the items into the open menu whose English path is `path` ("Type", "Type/Font"); the number
// of command entries left out as hidden, those of submenus open in this frame included.
std::size_t menu_items(ui::DesignApp& app, ui::Context& ctx, std::span<const Item> items, std::string_view path);
// The nine menus as drop-down buttons in the current menu bar, from the layout cursor on (in reverse
// order for Arabic, so that its first menu stands last, nearest the title). With one open, the Left
// and Right arrows open the one beside it as they stand; it takes the four arrows' presses from what
// is drawn after it.
void menu_bar(ui::DesignApp& app, ui::Context& ctx);

// The command palette as the window's part (the application bar draws the in-window menu bar).
void install(ui::Widgets& widgets);

}  // namespace qv::menus
