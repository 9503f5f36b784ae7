#pragma once
// Keyboard Shortcuts ("keyboardShortcuts"): every command that can carry a shortcut, with a search, a
// recorder for a new key chord and a way back to the defaults.
//
// Keyboard Shortcuts (Edit menu) lists every command that can carry a shortcut, with a search; clicking a
// command's shortcut records the next key chord (Backspace clears it, Escape stops), naming the other
// commands that use it, with Default per command and Reset All to Defaults, all applied at once.
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// One command the dialog lists: its id, its English label and its menu path joined by " › " (empty
// for the interface's own commands).
struct ShortcutRow {
  std::string id;
  std::string label;
  std::string menu;
  friend bool operator==(const ShortcutRow&, const ShortcutRow&) = default;
};
// The engine's commands that have a menu path or a default shortcut, in registry order, then the
// interface's commands in table order; only those whose label (in English or as the interface
// language shows it) or id holds `query` in any ASCII letter case; sorted by the label the list shows
// in the interface language (its menu entry's, ellipsis and all), byte for byte, rows of equal labels
// in that order.
std::vector<ShortcutRow> shortcut_rows(CommandContext app, std::string_view query);
// The body: the search ("query"), the list with each command's shortcut button (a click records the
// next key press into "window.setShortcut", Escape ends the recording, Backspace alone clears the
// shortcut) and its "Default" button when it is overridden, the outcome in "message", and "Reset All
// to Defaults". While recording it takes Enter and Escape from the dialog. Its changes are made as
// they are asked for: OK only closes it.
void keyboard_shortcuts(CommandContext app, Context& ctx, Dialog& dialog);

}  // namespace qv::ui::dialogs
