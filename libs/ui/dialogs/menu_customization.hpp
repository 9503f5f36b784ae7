#pragma once
// Menu Customization ("menus"): every menu item with a check box that shows or hides it in the menus
// at once, found by a search over the English menu paths and labels.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The search field and the list of the items it finds; a toggle runs "window.hideMenuItem" at once.
void menu_customization(CommandContext app, Context& ctx, Dialog& dialog);

}  // namespace qv::ui::dialogs
