#pragma once
// The older panel arrangement, drawn while no docking layout is stored: the dock column at the
// window's right edge (the Properties, Pages and Layers tabs over the selected tab's body), the icon
// column left of it (an icon for each of the other 34 panels), the fly-out that shows one of those
// panels beside the icon column, and free-floating panel windows; a mirrored (Arabic) window has the
// columns at its left edge and the fly-out right of them. Everything it shows lives in the
// interface state ("dockTab", "dockExpanded", "openPanel", "floating") and in the toolkit's memory (the
// dock column's width under "dock"); the module keeps nothing of its own. As soon as a layout is
// stored the docking surface draws the panels and these parts draw nothing.
//
// The older panel arrangement's drawing (the dock column with its Properties, Pages and Layers tabs,
// column menu and resizable width, the icon column for the other 34 panels with their selected states, the
// fly-out beside it with its float and close buttons and header drag, the floating panel windows with
// their dock and close buttons and their places written back) and the panel bodies shared with the docking
// surface
//
// The panels are docked at the right: the dock (resizable from 220 to 720 points) with its tab groups,
// splits and floating panel windows, and left of it the icon rail with an icon for each of the 37 panels
// not in view (a click opens the panel, a right click its menu with Float Panel and Group with, a drag
// moves it into the dock, undone when it ends without a drop, on Escape or when the window loses focus).
//
// Tabs, splitters and window grips are dragged as the docking surface allows, each edit a
// "window.panel.layout" command; the panel commands ("window.panel.activate", ".dock", ".move", ".float",
// ".close", ".layout" and the older names) take panels by id or English label and change nothing when they
// fail, and "ui.set" {"closePanel"} closes the panel last turned to.
//
// The arrangement is kept in `ui.json` ("docking", "dockingHidden", "floating"); one that fails the check
// is discarded with "Invalid panel layout; restored the default dock", and while none is stored (at
// first start, after a built-in workspace) the older arrangement is drawn; "window.panel" then shows
// the panel asked for in its dock tab, floating window or the fly-out, and keeps it shown when asked
// again, as the docking surface does.
#include <string_view>

#include "kit/context.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"

namespace qv::ui::dock {

inline constexpr float kColumnWidth = 253.0f;  // at first
inline constexpr float kColumnMinWidth = 220.0f;
inline constexpr float kColumnMaxWidth = 420.0f;
inline constexpr float kIconColumnWidth = 37.0f;
inline constexpr float kHeaderHeight = 11.0f;
inline constexpr float kTabStripHeight = 27.0f;
inline constexpr float kFlyoutWidth = 256.0f;
inline constexpr float kFlyoutTop = 120.0f;
// The dock width the fly-out assumes when the dock column has not been drawn yet.
inline constexpr float kAssumedDockWidth = 280.0f;

// The docking surface when a layout is stored; otherwise the dock column (while "dockExpanded") and
// the icon column at the right of `free`, whose width they take.
void show(DesignApp& app, Context& ctx, Rect& free);
// The older column pair alone (what show draws without a stored layout).
void columns(DesignApp& app, Context& ctx, Rect& free);
// The 11-point strip at the top of both columns, across the current window's width: `glyph` at its
// right, at its left when `mirrored`. Only shows; senses nothing.
void dock_header(Context& ctx, const Tokens& t, std::string_view glyph, bool mirrored = false);

// The fly-out of "openPanel", left of the icon column; nothing while a layout is stored.
void flyout(DesignApp& app, Context& ctx);
// A window for each entry of "floating"; nothing while a layout is stored.
void floating(DesignApp& app, Context& ctx);
// Takes a panel out of its floating window: "window.panel.dock" while a layout is stored, else the
// panel's entries leave "floating". A failure's text goes to the status message.
void dock_panel(DesignApp& app, std::string_view id);
// "window.panel.float" for the panel at (x, y) (null for a coordinate that is not finite), which
// derives a layout from the older state when none is stored. A failure's text goes to the status
// message.
void float_panel(DesignApp& app, std::string_view id, float x, float y);

// The body of a panel by id, shared by the dock column, the fly-out, the floating windows and the
// docking surface; the Info panel for an id that is not a panel's.
void panel_body(DesignApp& app, Context& ctx, std::string_view id);

// The title of a fly-out or floating window: the icon panel's label translated, else "Panel".
std::string window_title(std::string_view language, std::string_view id);
// The toolkit's name of the floating window of a panel (its id part is ("floating_panel", id)).
std::string floating_window_name(std::string_view title, std::string_view id);

}  // namespace qv::ui::dock
