#pragma once
// The menu tree as the menu bar, the native menu bridge and the palette read it: nine menus of
// separators, submenus and command items, with English labels (each place that shows one translates
// it) and the commands the items run.
//
// The menus are stored as text (MENUS), one entry string per item:
//   "-"                            a separator
//   ">Title" … "<"                 a submenu and its entries
//   "ui:window.panel"              the generated Panels submenu (PANELS)
//   "ui:window.brightness"         the generated Interface Color Theme submenu
//   "kind:id" or "kind:id|Label|{json}"  a command; the kind ("ui", "cmd") decides nothing, where
//                                  the command runs is decided when it is activated
// A label counts only together with params that parse; otherwise the command's own label is used.
// Parsing never fails: what does not fit the syntax becomes a command item named after its text.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace qv::menus {

struct Item {
  enum class Kind : unsigned char { separator, submenu, command };

  Kind kind = Kind::separator;
  std::string label;                    // English; empty for a separator
  std::string context;                  // submenus: the title's translation context (set by the tree
                                        // for a title with two senses), empty for none
  std::string command;                  // command items: the command run
  json::Value params;                   // command items: its params, null when the entry has none
  std::optional<std::string> shortcut;  // command items: the default ("Cmd+Shift+Z"), never an override
  std::vector<Item> items;              // submenus: their own items

  static Item separator_item() { return Item{}; }
  static Item submenu(std::string label, std::vector<Item> items, std::string context = {}) {
    Item i;
    i.kind = Kind::submenu;
    i.label = std::move(label);
    i.context = std::move(context);
    i.items = std::move(items);
    return i;
  }
  static Item command_item(std::string label, std::string command, json::Value params = {},
                           std::optional<std::string> shortcut = std::nullopt) {
    Item i;
    i.kind = Kind::command;
    i.label = std::move(label);
    i.command = std::move(command);
    i.params = std::move(params);
    i.shortcut = std::move(shortcut);
    return i;
  }

  friend bool operator==(const Item&, const Item&) = default;
};

// One menu of the bar: its English title and items.
struct Menu {
  std::string title;
  std::vector<Item> items;

  friend bool operator==(const Menu&, const Menu&) = default;
};

// One menu as stored: its title and entry strings (File 28, Edit 56, Layout 23, Type 124, Object 112,
// Table 33, View 70, Window 44, Help 10).
struct MenuSource {
  std::string_view title;
  std::span<const std::string_view> entries;
};
extern const std::array<MenuSource, 9> MENUS;

// The application's panels in the order the Panels submenu lists them.
struct PanelEntry {
  std::string_view id;
  std::string_view label;
};
extern const std::array<PanelEntry, 37> PANELS;

// Entry strings to items (nested submenus to any depth).
std::vector<Item> parse_entries(std::span<const std::string_view> entries);
// A command item for a name: label and default shortcut from the interface's command table, else from
// the engine's registry, else the name itself and none.
Item cmd_item(std::string_view id, json::Value params);

// The label and default shortcut of an interface command; none for any other name (engine commands
// included).
struct UiLabel {
  std::string_view label;
  std::optional<std::string_view> shortcut;
};
std::optional<UiLabel> ui_label(std::string_view id);

// Every menu parsed afresh, in menu-bar order.
std::vector<Menu> parse_menu_tree();
// The same tree, parsed once on first use and shared: its input, the tables and the engine's
// registry, never changes.
const std::vector<Menu>& menu_tree();

// The label as a menu shows it in the interface language: translated in the item's context where it
// has one. Every place that shows a menu's titles and entries translates them through this.
std::string_view shown_label(std::string_view language, const Item& item);
// A path of all_menu_items ("Window/Arrange") as the menus show it, each title translated as its
// submenu is; a part that names no submenu there is translated as it stands.
std::string shown_path(std::string_view language, std::string_view path);

// (menu path, label) of every command entry, depth first: ("Edit/Interface Language", "English").
// The key of an entry, as "hiddenMenuItems" stores it, is path + "/" + label.
std::vector<std::pair<std::string, std::string>> all_menu_items();

}  // namespace qv::menus
