#pragma once
// The Help menu's interface commands: the help links ("help.discord", "help.appPage", "help.github",
// "help.issues", "help.website" and "help.app" with its {app} key), queued for the browser and answered
// with {"url": address}, and "help.about", which opens or closes the About window on one of its tabs.
#include <span>

#include "ui/menus/effects.hpp"

namespace qv::menus {

// The seven commands, for the interface command handler.
std::span<const UiHandler> help_handlers();

}  // namespace qv::menus
