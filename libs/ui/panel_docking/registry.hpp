#pragma once
// The application's 37 panels in one ordered table, and everything that names a panel goes through
// it: the panel commands, the docking surface with its icon rail, the panel menu and the conversion
// of the older dock state. A row's id is the only form a docking layout stores; its English label is
// what the user sees (translated) and what commands accept besides the id. Row order is the rail's
// order and the "Group with" list's, and breaks ties in name lookup. The first three rows form the
// dock column of the older arrangement.
//
// Also here: what the docking surface asks of every panel (title, permissions, size limits), and the
// wording of the docking library's errors, which reach the user as command errors.
//
// The panel docking: the registry of the 37 panels (name lookup by id or English label, the layout check),
// the panel commands on a copy of the stored layout, the layout of the older dock state, the docking
// surface's host from the interface's context, the dock strip with its splitter, the icon rail and its
// drags, and the panel menu
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dock/model.hpp"
#include "dock/surface.hpp"

namespace qv::ui::panel_docking {

using Layout = docking::model::Layout<std::string>;
using Location = docking::model::Location<std::string>;
using Placement = docking::model::Placement<std::string>;
using Action = docking::model::Action<std::string>;

struct PanelRow {
  std::string_view id;
  std::string_view label;  // English
  std::string_view icon;   // a name of the icon catalogue
};

inline constexpr std::size_t kPanelCount = 37;
// The registry, in its order.
std::span<const PanelRow> panels();
// The row whose id is exactly `id`, or null.
const PanelRow* find(std::string_view id);

// The id of the first row whose id or English label equals the text with its white space at both
// ends removed, letters compared without regard to ASCII case; none when no row matches (icon names
// and translations are not names of panels).
std::optional<std::string_view> normalize(std::string_view name);
// Whether the name is a registry id exactly as written (normalize gives it back byte for byte).
bool canonical(std::string_view name);
// Whether the layout passes the library's check and names every panel by its canonical id.
bool valid(const Layout& layout);

// The title of a panel in the interface language: its label translated, or, for an id not in the
// registry, the id itself through the translations.
std::string title(std::string_view language, std::string_view id);
// Every panel may be moved, floated, closed and take other panels as tabs.
docking::Permissions permissions(const std::string& id);
// Every panel is at least 220 by 80 points, the Properties panel at least kPropertiesMinWidth wide.
docking::SizeLimits limits(const std::string& id);
// The Properties panel's rows stand on a grid 220 points wide (a page's list, then its two buttons at
// 172 and 198); its body gives 30 points to its margins and scrollbar. Narrower, its rows were cut at
// the end they run to: at the right, or at the left under a right-to-left language.
inline constexpr float kPropertiesMinWidth = 250.0f;

// The message of a docking library error, as commands return it.
std::string_view error_text(docking::model::DockError error);

}  // namespace qv::ui::panel_docking
