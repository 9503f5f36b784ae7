#pragma once
// Find/Change ("findChange"): text and pattern searches of the active document's stories, and the
// search for page items by fill and kind.
//
// Find/Change searches text (Text, or GREP patterns with their groups in the change text; case and
// whole-word switches; the document, the current story or the selection) with Find Next, Change All and
// Count, or page items by fill and kind (Object: Find All selects them, Change All refills them), each
// button saying what it did in the dialog's status line; OK changes every match.
#include "base/json.hpp"
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// A text search of the whole document, nothing to find yet.
void seed_find_change(Dialog& dialog);
// The Find/Change dialog's search parameters: find, change, grep, caseSensitive, wholeWord, scope, and
// story when the dialog has one.
json::Value find_change_params(const Dialog& dialog);
// The body: Text, GREP and Object modes, each button running a find command and writing its outcome
// into "status".
void find_change(CommandContext app, Context& ctx, Dialog& dialog);
// OK changes every match (in object mode its own buttons did the work); either way the next search
// starts afresh.
Result confirm_find_change(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
