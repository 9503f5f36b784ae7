#pragma once
// The Scripts panel: the user's command scripts, kept in the interface state (and so in ui.json), one
// selectable row per script; Run, New, Load… and Delete under them; and, for the selected script, its
// name and its text to edit in place. A run goes through "script.run"; the status message says how it
// went ("{name}: {n} step(s) done", or "{name}: " and the error text).
//
// The selection is a position kept in the toolkit's temporary memory ("scripts_sel"): it lasts for
// the run, is never saved, and may point past the end of the list, when nothing is selected. Loading a
// file only adds its text to the list (it never runs it), and reads only a regular file of at most
// kMaxScriptBytes of UTF-8 text without a NUL, so a pipe, a device or a huge file cannot stall the
// frame or the editor. Interface thread only.
//
// The Scripts panel keeps the user's command scripts in `ui.json`, runs the selected one (Run, or a double
// click on its name) with the outcome in the status bar, and makes, loads (a regular UTF-8 file of at most
// 1 MiB without NUL bytes, never run on loading), renames, edits and deletes them; a script holding
// characters above U+FFFF (or a NUL, from `ui.json`) is shown read-only, and one over 1 MiB can be run and
// renamed but not edited in the panel.
#include <cstdint>
#include <filesystem>
#include <string>
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::interactive {

// The largest script file Load… reads: scripts are a few lines, and the editor lays its whole text
// out every frame.
inline constexpr std::uintmax_t kMaxScriptBytes = std::uintmax_t{1} << 20;

// The name a loaded script takes: the file's name without its last extension (a dot that starts the
// name does not count), bytes that are not UTF-8 shown as U+FFFD; "Script" when the path names no file.
std::string script_name(const std::filesystem::path& path);

void scripts(CommandContext app, Context& ui);

}  // namespace qv::ui::panels::interactive
