#pragma once
// A saved workspace: a named copy of the interface state's arrangement members (which bars show, the
// tools bar's columns, the dock and its panels, the docking layout and the remembered places of closed
// panels). The interface state keeps the user's saved workspaces in the order they were last saved;
// names may repeat in a hand-edited file.
//
// JSON form: an object of the eleven members below in their order, "docking" left out when there is
// no layout and "dockingHidden" when it is empty, "taskBarPin" and "openPanel" written as null when
// unset; or an array of up to eleven values in that order. Every key is optional and an absent one
// takes the empty record's value (empty texts, every flag false, nothing pinned or open). Unknown keys
// are skipped; a value of the wrong form fails the read.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "dock/json.hpp"
#include "dock/model.hpp"

namespace qv::ui {

// A panel shown in its own window, with the window's top-left corner.
using FloatingPanel = std::pair<std::string, std::array<float, 2>>;

struct SavedWorkspace {
  std::string name;  // compared byte for byte
  bool control_bar = false;
  bool task_bar = false;
  std::optional<std::array<float, 2>> task_bar_pin;  // none: the task bar follows the selection
  bool tools_double_column = false;
  std::string dock_tab;
  bool dock_expanded = false;
  std::optional<std::string> open_panel;
  std::vector<FloatingPanel> floating;
  std::optional<docking::model::Layout<std::string>> docking;
  docking::Locations docking_hidden;

  friend bool operator==(const SavedWorkspace&, const SavedWorkspace&) = default;
};

}  // namespace qv::ui

namespace qv::json {

template <>
struct Codec<ui::SavedWorkspace> {
  static Result<ui::SavedWorkspace> read(const Value& v, Setting s);
  static void write(Writer& w, const ui::SavedWorkspace& x);
};

}  // namespace qv::json
