#pragma once
// The modal dialog, for whatever opens, draws, confirms or cancels it: the menus, the panels, the tool
// bar, the control server. One dialog is open at a time, the plain record of dialogs/record.hpp held
// in UiState::dialog. Each dialog's body, confirmation and defaults sit in a file of their own in this
// folder, named after the dialog, and one table finds them by id (dialogs/table.hpp); the widgets the
// bodies share are in dialogs/fields.hpp.
//
// Dialogs open one at a time over the dimmed window, titled by their kind, with OK (Save and Don't Save
// for unsaved changes) and Cancel at the right; Enter confirms and Escape cancels. A dialog opens with
// the keyboard in its first editable field.
//
// New Document, Document Setup, Place PDF, Import Options, Unsaved Changes, Go to Page, New Workspace,
// Color Settings (the working spaces, intent and black-point compensation installed for the whole program
// and kept in `ui.json`, every page drawn again; a profile this run does not know comes back with the
// error), Step and Repeat (a row of copies or a grid, shown on the canvas while Preview is ticked),
// messages and the forms generated from a command's argument description (which come back with the
// command's error) are confirmed.
//
// Until their own bodies come the others show their fields as plain text boxes and check boxes.
#include <expected>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/command_context.hpp"
#include "ui/dialogs/record.hpp"

namespace qv::ui {
class DesignApp;
class Context;
}  // namespace qv::ui

namespace qv::ui::dialogs {

// Opens `dialog` in place of the open one. A replaced dialog's live preview ends as a cancel ends it,
// and replacing Find/Change drops the remembered find position.
void set_dialog(CommandContext app, Dialog dialog);
// The open dialog's title, translated: by id, the alert's own "title", a form's command label.
std::string title(CommandContext app, const Dialog& dialog);
// The width the host gives a dialog, in points, before the window's own limit.
float preferred_width(std::string_view id);
// Draws the open dialog for one frame (nothing when none is open), then confirms or cancels it when
// its buttons or Enter and Escape say so.
void show(DesignApp& app, Context& ctx);
// Runs the open dialog's commands. It closes whatever the outcome, except the forms generated from
// a command, Frame Size, Paragraph Rules, Preferences, Print and an unsaved-changes question (outside
// a quit) whose save failed, which come back with the error in "status", and New Cross-Reference without a
// destination. Errors: "no dialog open", "unknown dialog {id}", or the commands' own.
std::expected<json::Value, std::string> confirm(DesignApp& app);
// Closes the open dialog without running anything: a live preview ends, a remembered find position
// and a pending PDF placement are dropped.
void cancel(DesignApp& app);
// A body takes Enter and Escape for this frame (a multi-line editor, a shortcut recorder): the host
// then neither confirms nor cancels on them.
void claim_keys();

}  // namespace qv::ui::dialogs
