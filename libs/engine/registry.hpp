#pragma once
// The registry: the one list of every engine command, in a fixed order, built once on first use and
// never changed afterwards. Menus, shortcuts, the palette, the control channel's listing and the
// dialog forms read it; Session::execute looks commands up in it.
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
