#pragma once
// Preferences ("preferences"): the engine's preferences, the interface settings and, when a document
// was active as it opened, that document's preferences, in one dialog of sections.
//
// Preferences (Edit › Preferences…, Cmd+K) shows the application's and the interface's settings and, with
// a document open, its units, grids, guides, dictionary and black settings; OK applies what was changed
// (the document's in one undo step, none when nothing of it changed), and a step that fails brings the
// dialog back with the reason.
#include "base/json.hpp"
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The body: the section list (the document's sections too when the field "horizontalUnits" is
// there), the page of the section in "section" (General for an id that names none) and "status".
void preferences(CommandContext app, Context& ctx, Dialog& dialog);
// OK: "prefs.set" (the engine keys the dialog holds, the autocorrect list only when its text was
// edited), the dynamic-spelling switch, "spelling.setWords" (with "userWords" other than the
// document's words), the story editor size, the display quality, "window.richBlack",
// "window.uiScale" (with a number in "uiScale"), "view.snapPreferences" (with the smart-guide fields)
// and, last, "document.preferences" (with "horizontalUnits", and only when something of the document
// was edited). The first command that fails stops the rest, and the dialog comes back as it was with
// the error in "status"; what ran before it stays done.
Result confirm_preferences(DesignApp& app, Dialog& dialog);
// What OK sends to "document.preferences": only the fields edited (see `edited`), lengths in points
// (a bare number picas, the cursor key's points), each left out when it does not read; colours as
// they are; counts and percentages limited to what the document keeps. A grid or advanced-type
// object with nothing edited is left out, so a dialog with nothing changed gives no members.
json::Object document_preferences_args(const Dialog& dialog);

}  // namespace qv::ui::dialogs
