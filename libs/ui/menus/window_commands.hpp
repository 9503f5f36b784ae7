#pragma once
// The interface commands that arrange the window: which panel the dock shows and which one is open
// beside it, floating and docking single panels, hiding the panels, the control bar, the tools
// panel's columns, the Contextual Task Bar and its pinned place, the split view and the second
// window, and the named workspaces that store and restore all of this.
//
// They change interface state only; the dock, the bars and the windows draw themselves from it on the
// next frame. An error changes nothing. The panel docking answers "window.panel" and
// "app.tablePanel" itself while a docking layout is stored (panel_docking::command).
#include <span>
#include <string_view>

#include "ui/menus/effects.hpp"

namespace qv::menus {

// The seventeen commands, for the interface command handler.
std::span<const UiHandler> window_handlers();

// Whether a panel id is one of the 34 that can be opened from the icon column, floated and docked
// (every panel but the dock's own three tabs "properties", "pages" and "layers").
bool dockable_panel(std::string_view id);

}  // namespace qv::menus
