#pragma once
// Where a command name runs, and what a user's activation of a command adds to running it.
//
// DesignApp::run offers every name, from any source, to run_ui first; only a name that is not an
// interface command goes on to the engine. The interface commands are exactly the rows of
// UI_COMMANDS (the panel docking answers its six "window.panel." ones before the others) and the
// "help." names whose key names a help page.
//
// activate is what a menu entry, the native menu bar, a keyboard shortcut, the tool bar, the canvas
// and the control channel's menu method call: without arguments some commands open their dialog
// instead of running, and an engine command that needs arguments opens its generated form.
//
// Both drop the engine's find context when they close the Find/Change dialog (or replace it), so
// that the next "find.next" starts a new search.
//
// The menus: the table of the interface's own commands, the nine menus in their text syntax and the menu
// tree parsed from them, the routing of every command (the interface's own first, then the engine) and the
// activation of menu commands (their dialogs, generated forms for commands that need arguments, the
// question before closing unsaved changes), shortcut notation, each command's effective shortcut and the
// dispatch of key presses to commands and tools, the commands that edit the interface's settings, the view
// commands (zoom and fit about the canvas rectangle, going to a page by position or section page name,
// turning the spread in view, screen modes, display quality, the view switches, soft proofing, the
// separations preview and the smart-guide options), the window commands (the dock's tab and open panel,
// floating and docking panels, hiding the panels, the bars, the Contextual Task Bar's pinned place, the
// split view and second window, named workspaces saved, switched, reset and deleted beside the seven
// built-in ones), the five fitting commands and the fill and stroke proxy's default and swap (to the
// selected text or objects), its choice of the attribute in front ("color.toggleFillStroke") and [None]
// for that attribute ("color.applyNone"), the help links and the maker's product pages, and the
// Preferences dialog, the command palette, the in-window menu bar with its height-limited drop-down and
// submenu button, and the check marks, enabled states and text-field clicks the native bar asks for
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace qv::ui {
class DesignApp;
}  // namespace qv::ui

namespace qv::menus {

// An interface command's result or its error text (English, never translated; never shown here).
using UiResult = std::expected<json::Value, std::string>;

// The interface command's outcome; none when the name is not an interface command.
std::optional<UiResult> run_ui(ui::DesignApp& app, std::string_view name, const json::Value& params);
// The handler itself, without the find-context rule: the panel docking, then the table's ids
// compared exactly, then the help keys.
std::optional<UiResult> run_ui_inner(ui::DesignApp& app, std::string_view name, const json::Value& params);

// What an activation came to: nothing, or the error text of the command that refused.
using Activation = std::expected<void, std::string>;

// Why the interface command cannot act now, from its handler's check; none when it can, has no
// check, or is not an interface command.
std::optional<std::string> ui_unavailable(const ui::DesignApp& app, std::string_view name);

// A user's activation of a command with the entry's fixed params (null when it gives none). A
// refusal, the engine's or an interface command's, also shows as the status message (not when a
// control client's request activated it).
Activation activate(ui::DesignApp& app, std::string_view id, const json::Value& params);

// Closing a document without losing changes: the document at `index` (else the active one) is
// closed when it has no unsaved changes (or is not there: the engine then says so), otherwise the
// "closeDocument" question opens with its uid, title and discard false.
void close_document(ui::DesignApp& app, std::optional<std::size_t> index);

}  // namespace qv::menus
