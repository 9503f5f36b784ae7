#pragma once
// New Workspace ("newWorkspace"): the name under which the panel arrangement is saved.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The body: the name, and what a workspace saves.
void new_workspace(CommandContext app, Context& ctx, Dialog& dialog);
// OK: "window.newWorkspace" with the name.
Result confirm_new_workspace(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
