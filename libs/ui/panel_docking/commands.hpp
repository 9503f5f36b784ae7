#pragma once
// The panel commands: every change of the panel arrangement, from a menu, a shortcut, the icon rail,
// a panel menu, the docking surface or a control client, is one of them. Each works on a copy of the
// stored layout (or, while none is stored, on the layout derived from the older dock state) through
// the docking library's actions, and stores the result in the interface state only when every step
// succeeded: a failed command leaves the layout, the remembered places and the older members exactly
// as they were.
//
//   "window.panel.activate"            open and show a panel           {panel}
//   "window.panel.dock"                put a panel into the dock       {panel, anchor?|onto?, zone?, before?}
//   "window.panel.move"                group, split or reorder a panel {panel, anchor|onto, zone?, before?}
//   "window.panel.float"               float a panel                   {panel, x?, y?, width?, height?}
//   "window.panel.close"               close a panel, remembering its place {panel}
//   "window.panel.layout"              one docking action in its JSON form {action}
//   "window.panel", "app.tablePanel"   while a layout is stored: activate, and open or close Table
// Panel names are ids or English labels in any ASCII case, surrounded by spaces or not; raw actions
// take canonical ids only. "window.floatPanel" and "window.dockPanel" (dockable panels by id only)
// are the window commands' and come here through change().
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/panel_docking/registry.hpp"

namespace qv::ui {
class DesignApp;
struct UiState;
}  // namespace qv::ui

namespace qv::ui::panel_docking {

using CommandResult = std::expected<json::Value, std::string>;

// The outcome of a panel command; none for a name that is not one (or, for "window.panel" and
// "app.tablePanel", while no layout is stored: the older command handling takes those).
std::optional<CommandResult> command(DesignApp& app, std::string_view name, const json::Value& params);
// One of the change commands by its word: "activate", "dock", "move", "float" or "close" (any other
// word activates). Gives {"floating": [ids], "layout": ..., "panel": id}.
CommandResult change(DesignApp& app, std::string_view word, const json::Value& params);

// The placement of "before" (wins) or "zone" ("tab" by default).
std::expected<Placement, std::string> placement(const json::Value& params);
// The number under `member`: finite, at most 1,000,000 in magnitude; `fallback` when absent or when
// the arguments are not an object.
std::expected<float, std::string> number(const json::Value& params, std::string_view member, float fallback);
// The first panel of the docked tree other than `panel`; none when it holds no other.
std::optional<std::string> first_root(const Layout& layout, const std::string& panel);
// Makes sure the panel is present and active: opens it next to first_root (every permission granted).
std::expected<void, std::string> ensure(Layout& layout, const std::string& panel);
// Closes the panel the user last turned to; with no stored layout, closes the fly-out instead.
std::expected<void, std::string> close_visible(DesignApp& app);

// The docking layout equivalent to the older dock state: the dock column's three panels as one tab
// group (the "dockTab" one active), each recognised floating panel in a window of its own, and the
// fly-out's panel as the group's last, active tab. Ids are kept canonical and each panel once; a
// floating panel whose corner lies beyond the layout's limits is left out, so the result is always
// valid.
Layout legacy(const UiState& state);

// The "floating" list of the older arrangement for a layout: each floating window's panels with the
// window's corner.
void store_floating(UiState& state, const Layout& layout);

}  // namespace qv::ui::panel_docking
