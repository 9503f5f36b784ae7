#pragma once
// The menu tree as the menu bar, the native menu bridge and the palette read it: nine menus of
// separators, submenus and command items, with English labels (each place that shows one translates
// it) and the commands the items run.
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace qv::menus {

struct Item {
  enum class Kind : unsigned char { separator, submenu, command };

  Kind kind = Kind::separator;
  std::string label;                    // English; empty for a separator
  std::string command;                  // command items: the command run
  json::Value params;                   // command items: its params, null when the entry has none
  std::optional<std::string> shortcut;  // command items: "Cmd+Shift+Z"
  std::vector<Item> items;              // submenus: their own items

  static Item separator_item() { return Item{}; }
  static Item submenu(std::string label, std::vector<Item> items) {
    Item i;
    i.kind = Kind::submenu;
    i.label = std::move(label);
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
};

// One menu of the bar: its English title and items.
struct Menu {
  std::string title;
  std::vector<Item> items;
};

}  // namespace qv::menus
