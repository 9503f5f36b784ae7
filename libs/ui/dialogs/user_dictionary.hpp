#pragma once
// User Dictionary ("userDictionary"): the active document's hyphenation exceptions.
//
// User Dictionary lists the document's hyphenation exceptions as they stand (undo included), adds the
// typed one with Add (a refused word stays in the field, the reason in the status bar) and removes one
// with its Remove, each an undo step; OK only closes it.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The body: the exceptions, asked of "hyphenation.list" every frame, with "Add" running
// "hyphenation.addException" on the trimmed "word" (emptied on success; an error goes to the status
// bar) and "Remove" beside each one. Its changes are made as they are asked for: OK only closes it.
void user_dictionary(CommandContext app, Context& ctx, Dialog& dialog);

}  // namespace qv::ui::dialogs
