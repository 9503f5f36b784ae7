#pragma once
// The interface's own commands: the constant table of the 126 commands that only the interface can
// carry out (dialogs, file pickers, exports through a save picker, view and panel settings, the
// fill/stroke proxy, help pages, shortcut settings), each with its English label, default shortcut
// and the one-line description of its arguments that control clients are shown. Every other command
// name belongs to the engine; no id here is also an engine command's name.
#include <array>
#include <optional>
#include <string_view>

namespace qv::menus {

struct UiCommand {
  std::string_view id;                       // an area and a verb: "app.save", "window.panel.move"
  std::string_view label;                    // English; menus translate it when they draw it
  std::optional<std::string_view> shortcut;  // the default, in shortcut notation
  // "{name?, other: hint} — a sentence" or "{} → {result}": brace-enclosed argument names, "?" on the
  // optional ones.
  std::string_view params;
};

// In this order the commands enter the effective shortcut list and the palette.
extern const std::array<UiCommand, 126> UI_COMMANDS;

// The row of exactly this id (letter case counts), or null.
const UiCommand* find_ui_command(std::string_view id);

}  // namespace qv::menus
