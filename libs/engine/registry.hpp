#pragma once
// The registry: the one list of every engine command, in a fixed order, built once on first use and
// never changed afterwards. Menus, shortcuts, the palette, the control channel's listing and the
// dialog forms read it; Session::execute looks commands up in it.
#include <span>
#include <string_view>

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

// Makes `spec` such a command: its check is not_available_yet, and its handler, should anything call
// it directly, refuses the same way.
void mark_not_available_yet(CommandSpec& spec);

}  // namespace qv
