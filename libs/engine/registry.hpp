#pragma once
// The registry: the one list of every engine command, in a fixed order, built once on first use and
// never changed afterwards. Menus, shortcuts, the palette, the control channel's listing and the
// dialog forms read it; Session::execute looks commands up in it and runs each inside the edit
// transaction, with the undo history, the command log, Transform Again and Smart Text Reflow.
//
// The rows come from the command families' own tables (each family's commands.hpp says what its
// commands do). Every row has its handler. A row written without one would stay in the list but be
// disabled: its check and its run both refuse with "not available yet" (command_spec).
//
// Of the canvas tools, the selection, direct selection, frame, shape, line, type, page, place gun,
// rotate, scale, shear, pencil, gradient swatch, gradient feather, eyedropper, type on a path, smooth,
// erase, gap, content collector and content placer tools work; every other tool of the catalogue does
// nothing yet.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/command.hpp"

namespace qv {

// The registry list, built on first use (concurrent first uses build it once).
std::span<const CommandSpec> command_specs();

// find_command over the registry: a linear scan, first match wins.
const CommandSpec* find_command(std::string_view name);

// The check of a command whose handler is not part of the program yet: it always refuses, so the
// command is listed as disabled and never runs.
CheckResult not_available_yet(const Session& session);
inline constexpr std::string_view kNotAvailableYet = "not available yet";

// One command as a module's table writes it, in the order of CommandSpec's fields.
struct CommandRow {
  std::string_view name;
  std::string_view label;
  std::optional<std::string_view> shortcut;
  std::vector<std::string_view> menu;
  Check check = nullptr;  // the check it takes once it has a handler
  bool recorded = false;
  bool undoable = false;
  std::string_view params;
  Handler run = {};  // empty while the handler is not part of the program
};

// The spec of a row. A row without a handler is listed disabled: its check is not_available_yet, and
// its handler, should anything call it directly, refuses the same way.
CommandSpec command_spec(CommandRow row);

}  // namespace qv
