#pragma once
// User Dictionary ("userDictionary"): the active document's hyphenation exceptions.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The body: the exceptions, asked of "hyphenation.list" every frame, with "Add" running
// "hyphenation.addException" on the trimmed "word" (emptied on success; an error goes to the status
// bar) and "Remove" beside each one. Its changes are made as they are asked for: OK only closes it.
void user_dictionary(CommandContext app, Context& ctx, Dialog& dialog);

}  // namespace qv::ui::dialogs
