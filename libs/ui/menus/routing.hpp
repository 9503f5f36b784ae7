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
