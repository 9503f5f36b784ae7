#include "ui/menus/window_commands.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "ui/app.hpp"
#include "ui/menus.hpp"
#include "ui/panel_docking/commands.hpp"
#include "ui/state.hpp"

namespace qv::menus {

namespace {

using ui::DesignApp;
using ui::UiState;

// ---- Panels ----

bool dock_tab(std::string_view id) { return id == "properties" || id == "pages" || id == "layers"; }

// The older dock's "window.panel", while no docking layout is stored (the panel docking takes it
// otherwise): the panel asked for is shown where the older arrangement puts it, as the docking surface
// shows it in its dock: a dock tab in the expanded dock, a floating panel in its window as it is, any
// other name in the fly-out. Asking again keeps it shown (the icon is what closes the fly-out), so
// the command and ui.set's "panel" give one window whichever arrangement is drawn. Names are not
// checked: the dock ignores one it does not know.
UiResult show_panel(DesignApp& app, const json::Value& params) {
  UiState& s = app.ui_state;
  const std::string id(text_param(params, "panel").value_or("properties"));
  if (dock_tab(id)) {
    s.dock_tab = id;
    s.dock_expanded = true;
    s.open_panel.reset();
  } else if (!std::ranges::any_of(s.floating, [&](const ui::FloatingPanel& f) { return f.first == id; })) {
    s.open_panel = id;
  }
  return json::Value();
}

UiResult table_panel(DesignApp& app, const json::Value&) {
  UiState& s = app.ui_state;
  if (s.open_panel == "table") {
    s.open_panel.reset();
  } else {
    s.open_panel = "table";
  }
  return json::Value();
}

// The dockable panel named by "panel" (a missing one is the empty text), or the unknown-panel error
// naming the command.
std::expected<std::string, std::string> dockable_param(std::string_view command, const json::Value& params) {
  const std::string_view id = text_param(params, "panel").value_or("");
  if (!dockable_panel(id)) return std::unexpected(std::string(command) + ": unknown panel `" + std::string(id) + "`");
  return std::string(id);
}

// The panel docking's change, answered with the floating panels only.
UiResult docking_change(DesignApp& app, std::string_view word, json::Object args) {
  auto changed = ui::panel_docking::change(app, word, json::Value(std::move(args)));
  if (!changed) return std::unexpected(std::move(changed.error()));
  json::Object out;
  const json::Value* floating = changed->find("floating");
  out.insert_or_assign("floating", floating ? *floating : json::Value(json::Array()));
  return json::Value(std::move(out));
}

UiResult float_panel(DesignApp& app, const json::Value& params) {
  auto id = dockable_param("window.floatPanel", params);
  if (!id) return std::unexpected(std::move(id.error()));
  json::Object args;
  args.insert_or_assign("panel", json::Value(*id));
  // The docking checks the place (finite, within its limits); a coordinate of another type is absent.
  args.insert_or_assign("x", json::Value(number_param(params, "x").value_or(400.0)));
  args.insert_or_assign("y", json::Value(number_param(params, "y").value_or(160.0)));
  return docking_change(app, "float", std::move(args));
}

UiResult dock_panel(DesignApp& app, const json::Value& params) {
  auto id = dockable_param("window.dockPanel", params);
  if (!id) return std::unexpected(std::move(id.error()));
  json::Object args;
  args.insert_or_assign("panel", json::Value(*id));
  return docking_change(app, "dock", std::move(args));
}

template <std::uint8_t Mode>
UiResult hide_panels(DesignApp& app, const json::Value&) {
  std::uint8_t& hidden = app.ui_state.hidden_panels;
  hidden = hidden == Mode ? 0 : Mode;
  return json::Value(static_cast<std::uint64_t>(hidden));
}

// ---- Bars ----

template <bool UiState::*M>
UiResult flip(DesignApp& app, const json::Value&) {
  bool& flag = app.ui_state.*M;
  flag = !flag;
  return json::Value(flag);
}

constexpr std::string_view kPinAt = "window.taskBarPin: `at` is [x, y] in points";
constexpr float kPinLimit = 1'000'000.0f;

UiResult task_bar_pin(DesignApp& app, const json::Value& params) {
  UiState& s = app.ui_state;
  std::optional<std::array<float, 2>> at;
  if (const json::Value* given = params.find("at"); given && !given->is_null()) {
    const json::Array* xy = given->if_array();
    if (!xy || xy->size() != 2) return std::unexpected(std::string(kPinAt));
    std::array<float, 2> p{};
    for (std::size_t i = 0; i < 2; ++i) {
      const std::optional<double> v = (*xy)[i].as_f64();
      if (!v || !std::isfinite(*v)) return std::unexpected(std::string(kPinAt));
      p[i] = static_cast<float>(std::clamp(*v, -static_cast<double>(kPinLimit), static_cast<double>(kPinLimit)));
    }
    at = p;
  }
  const bool on = flag_param(params, "on").value_or(at ? true : !s.task_bar_pin.has_value());
  if (!on) {
    s.task_bar_pin.reset();
    return json::Value();
  }
  const std::optional<std::array<float, 2>> place = at ? at : s.task_bar_pin ? s.task_bar_pin : s.task_bar_shown_at;
  if (!place) {
    return std::unexpected(std::string("window.taskBarPin: the Contextual Task Bar isn't showing; give `at`"));
  }
  s.task_bar_pin = place;
  json::Array out;
  out.push_back(json::Value((*place)[0]));
  out.push_back(json::Value((*place)[1]));
  return json::Value(std::move(out));
}

UiResult task_bar_reset(DesignApp& app, const json::Value&) {
  app.ui_state.task_bar_pin.reset();
  return json::Value();
}

// ---- Views and windows ----

UiResult split(DesignApp& app, const json::Value& params) {
  toggle(app.panes.split_view, params);
  if (app.panes.split_view) {
    app.panes.second_window = false;
  } else {
    app.switch_pane(0);
    app.panes.active_pane = 0;
  }
  return json::Value(app.panes.split_view);
}

UiResult new_window(DesignApp& app, const json::Value& params) {
  app.panes.second_window = flag_param(params, "on").value_or(true);
  app.panes.split_view = false;
  if (!app.panes.second_window) {
    app.switch_pane(0);
    app.panes.active_pane = 0;
  }
  return json::Value(app.panes.second_window);
}

// ---- Workspaces ----

// A built-in arrangement: the control bar, and where given the dock's tab (shown expanded), and the
// panel open beside the dock.
struct BuiltIn {
  std::string_view name;
  bool control_bar;
  std::optional<std::string_view> dock_tab;
  std::optional<std::string_view> open_panel;
};
constexpr BuiltIn kBuiltIns[] = {
    {"Essentials", false, std::nullopt, std::nullopt},
    {"Advanced", true, std::nullopt, std::nullopt},
    {"Book", true, std::nullopt, std::nullopt},
    {"Digital Publishing", false, "pages", "liquid"},
    {"Interactive for PDF", false, "pages", "buttons"},
    {"Printing and Proofing", true, std::nullopt, "swatches"},
    {"Typography", true, "properties", "paragraphStyles"},
};

UiResult workspace(DesignApp& app, const json::Value& params) {
  UiState& s = app.ui_state;
  // The whole arrangement is replaced: the dock rebuilds its widgets, a drag begun before is outdated.
  ++s.docking_generation;
  s.focused_panel.reset();
  s.reveal_panel.reset();
  const std::string name(text_param(params, "name").value_or("Essentials"));
  const auto saved = std::ranges::find(s.custom_workspaces, name, &ui::SavedWorkspace::name);
  if (saved != s.custom_workspaces.end()) {
    const ui::SavedWorkspace w = *saved;  // a copy: the list itself is not touched
    s.control_bar = w.control_bar;
    s.task_bar = w.task_bar;
    s.task_bar_pin = w.task_bar_pin;
    s.tools_double_column = w.tools_double_column;
    s.dock_tab = w.dock_tab;
    s.dock_expanded = w.dock_expanded;
    s.open_panel = w.open_panel;
    s.floating = w.floating;
    s.docking = w.docking;
    s.docking_hidden = w.docking_hidden;
    s.workspace = w.name;
    return json::Value();
  }
  if (s.docking) s.floating.clear();
  s.docking.reset();
  s.docking_hidden.clear();
  const auto built_in = std::ranges::find(kBuiltIns, std::string_view(name), &BuiltIn::name);
  const BuiltIn arrangement = built_in != std::end(kBuiltIns) ? *built_in : kBuiltIns[0];
  s.control_bar = arrangement.control_bar;
  if (arrangement.dock_tab) {
    s.dock_tab = std::string(*arrangement.dock_tab);
    s.dock_expanded = true;
  }
  s.open_panel = arrangement.open_panel ? std::optional<std::string>(*arrangement.open_panel) : std::nullopt;
  s.workspace = name;
  return json::Value();
}

// The name with white space trimmed at both ends.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

UiResult new_workspace(DesignApp& app, const json::Value& params) {
  UiState& s = app.ui_state;
  const std::string name(trimmed(text_param(params, "name").value_or("")));
  if (name.empty()) {
    json::Object fields;
    fields.insert_or_assign("name", json::Value(""));
    return open_dialog(app, "newWorkspace", json::Value(std::move(fields)));
  }
  ui::SavedWorkspace w;
  w.name = name;
  w.control_bar = s.control_bar;
  w.task_bar = s.task_bar;
  w.task_bar_pin = s.task_bar_pin;
  w.tools_double_column = s.tools_double_column;
  w.dock_tab = s.dock_tab;
  w.dock_expanded = s.dock_expanded;
  w.open_panel = s.open_panel;
  w.floating = s.floating;
  w.docking = s.docking;
  w.docking_hidden = s.docking_hidden;
  std::erase_if(s.custom_workspaces, [&](const ui::SavedWorkspace& x) { return x.name == name; });
  s.custom_workspaces.push_back(std::move(w));
  s.workspace = name;
  return json::Value();
}

UiResult delete_workspace(DesignApp& app, const json::Value& params) {
  UiState& s = app.ui_state;
  const std::string name(text_param(params, "name").value_or(""));
  if (std::erase_if(s.custom_workspaces, [&](const ui::SavedWorkspace& x) { return x.name == name; }) == 0) {
    return std::unexpected("no saved workspace `" + name + "`");
  }
  if (s.workspace == name) s.workspace = "Essentials";
  return json::Value();
}

UiResult reset_workspace(DesignApp& app, const json::Value&) {
  json::Object args;
  args.insert_or_assign("name", json::Value(app.ui_state.workspace));
  return run_ui(app, "window.workspace", json::Value(std::move(args))).value_or(json::Value());
}

constexpr UiHandler kWindowHandlers[] = {
    {"window.panel", show_panel},
    {"app.tablePanel", table_panel},
    {"window.floatPanel", float_panel},
    {"window.dockPanel", dock_panel},
    {"window.hidePanels", hide_panels<1>},
    {"window.hidePanelsExceptTools", hide_panels<2>},
    {"window.controlBar", flip<&UiState::control_bar>},
    {"window.toolsDoubleColumn", flip<&UiState::tools_double_column>},
    {"window.taskBar", flip<&UiState::task_bar>},
    {"window.taskBarPin", task_bar_pin},
    {"window.taskBarReset", task_bar_reset},
    {"window.split", split},
    {"window.newWindow", new_window},
    {"window.workspace", workspace},
    {"window.newWorkspace", new_workspace},
    {"window.deleteWorkspace", delete_workspace},
    {"window.resetWorkspace", reset_workspace},
};

}  // namespace

bool dockable_panel(std::string_view id) {
  return !dock_tab(id) && std::ranges::any_of(PANELS, [&](const PanelEntry& p) { return p.id == id; });
}

std::span<const UiHandler> window_handlers() { return kWindowHandlers; }

}  // namespace qv::menus
