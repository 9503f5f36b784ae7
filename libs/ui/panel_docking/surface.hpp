#pragma once
// The panel docking surface, drawn each frame while the panels are shown: from the window's right
// edge the dock (a resizable strip holding the docked tree, 220 to 720 points wide), then the icon
// rail (38 points, an icon for each panel that is not in view), then the rest of the window; floating
// panel windows lie above everything. The surface never edits the stored layout: every pointer edit
// comes back from the docking library as an action and runs as "window.panel.layout", every rail
// click as "window.panel.activate", so pointer edits, menus and control clients take one road.
//
// While no layout is stored the surface draws nothing and says so: the older dock column (module
// dock) draws instead, and the first panel command or drag stores a layout.
//
// Between frames the surface keeps, in the context's memory under ids derived from
// "quorvel-panel-docking": the library's drag state, the last workspace generation seen, the
// snapshot of a drag begun on a rail icon (undone when that drag ends without a drop) and the dock's
// width.
#include <string_view>

#include "kit/context.hpp"
#include "ui/app.hpp"

namespace qv::ui::panel_docking {

inline constexpr float kRailWidth = 38.0f;
inline constexpr float kDockWidth = 310.0f;  // at first
inline constexpr float kDockMinWidth = 220.0f;
inline constexpr float kDockMaxWidth = 720.0f;

// Draws the surface at the right of `free` and takes its width from it. Whether a stored layout was
// drawn (false: none is stored, or the stored one failed the check and was discarded).
bool show(DesignApp& app, Context& ctx, Rect& free);

// The menu of one panel, into the menu or popup being drawn: "Float Panel", and "Group with" listing
// the other panels (choosing one opens it, then moves this panel into its group). Draws nothing for a
// name that is not a panel's.
void panel_menu(DesignApp& app, Context& ctx, std::string_view name);

// Gives a rail icon (or an older dock tab) its panel behaviour: the panel menu on a secondary click,
// and a drag into the docking surface, storing a layout when none was stored and keeping a snapshot
// of the state before the drag. `source` is the area that holds the icon.
void legacy_tab(DesignApp& app, Context& ctx, std::string_view name, const Response& response, const Rect& source);
// Ends a drag begun by legacy_tab and puts back the state from before it, unless the whole
// arrangement was replaced since (a workspace switch). Whether a snapshot was put back.
bool cancel_legacy_drag(DesignApp& app, Context& ctx);

// Makes the surface the application's dock, its panel commands the interface's first, and the
// drags end when the panels hide.
void install(DesignApp& app);

}  // namespace qv::ui::panel_docking
