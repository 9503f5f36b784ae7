#pragma once
// The older panel arrangement, drawn while no docking layout is stored: the dock column at the
// window's right edge (the Properties, Pages and Layers tabs over the selected tab's body), the icon
// column left of it (an icon for each of the other 34 panels), the fly-out that shows one of those
// panels beside the icon column, and free-floating panel windows. Everything it shows lives in the
// interface state ("dockTab", "dockExpanded", "openPanel", "floating") and in the toolkit's memory (the
// dock column's width under "dock"); the module keeps nothing of its own. As soon as a layout is
// stored the docking surface draws the panels and these parts draw nothing.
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

// The dock column (while "dockExpanded") and the icon column at the right of `free`, whose width
// they take.
void columns(DesignApp& app, Context& ctx, Rect& free);
// The 11-point strip at the top of both columns, across the current window's width: `glyph` at its
// right. Only shows; senses nothing.
void dock_header(Context& ctx, const Tokens& t, std::string_view glyph);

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
