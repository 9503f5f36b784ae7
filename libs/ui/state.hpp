#pragma once
// The interface state kept in ui.json, the open dialog, and the engine preferences' file form
// (prefs.json).
//
// UiState models the members the application shell uses; every other member of ui.json that belongs
// to the file's record is kept as read and written back unchanged, so a run never loses settings it
// does not itself use. Members the record does not have are dropped on reading, as ever.
//
// Both files are written pretty-printed with two spaces per level and no final line feed.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "dock/json.hpp"
#include "dock/model.hpp"
#include "engine/prefs.hpp"
#include "ui/theme.hpp"

namespace qv::ui {

enum class ScreenMode : std::uint8_t { normal, preview, bleed, slug, presentation };
inline constexpr std::string_view kScreenModeNames[] = {"normal", "preview", "bleed", "slug", "presentation"};

// The one open modal dialog: its id and its fields.
struct Dialog {
  std::string id;
  json::Object fields;

  // The dialog's default fields for its id, overlaid by `fields` (an object; anything else adds none).
  static Dialog make(std::string id, const json::Value& fields = {});

  const json::Value* field(std::string_view key) const { return fields.find(key); }
  // The field as a boolean that is exactly true.
  bool is_true(std::string_view key) const;
  void set(std::string_view key, json::Value value) { fields.insert_or_assign(key, std::move(value)); }
};

// The keys of ui.json's record, in the order they are written.
std::span<const std::string_view> ui_state_keys();

struct UiState {
  Brightness brightness = Brightness::MediumDark;
  ScreenMode screen_mode = ScreenMode::normal;
  bool guides = true;
  std::uint8_t hidden_panels = 0;  // 0 shown; 1 hidden; 2 hidden but the tool bar
  std::optional<json::Value> color_settings;
  std::string language;  // "" is English
  float ui_scale = 1.0f;
  bool control_bar = false;
  // The user asked for the tool bar in two columns (it takes two anyway where one does not fit).
  bool tools_double_column = false;
  std::string units = "picas";
  bool smart_guides = true;
  bool snap_to_guides = true;
  bool snap_to_document_grid = false;
  bool align_edges = true;
  bool align_centers = true;
  bool smart_dimensions = true;
  bool smart_spacing = true;
  double snap_zone = 4.0;
  bool about = false;
  // The user's shortcut overrides: command id to shortcut text, an empty text meaning none.
  std::map<std::string, std::string, std::less<>> shortcuts;
  // Menu entries the user hid, by item key ("View/Rulers"), in the order hidden; the menus show them
  // anyway while show_full_menus is set.
  std::vector<std::string> hidden_menu_items;
  bool show_full_menus = false;
  // The transparency flattener preset: "" (none), "high", "medium" or "low".
  std::string flattener;
  // Colour commands act on the text of selected text frames rather than on the frames.
  bool formatting_affects_text = false;
  // Web addresses the window opens in the browser on the next frame. Written to ui.json but never read
  // back: an address waits for one frame, and a settings file must not open pages.
  std::vector<std::string> pending_urls;
  // The panels. "docking" is the stored docking layout (none: the older dock column is shown) and
  // "dockingHidden" the remembered places of closed panels; both keep what the file held, valid or
  // not, and the panel docking discards a layout that fails its check. The older arrangement's
  // members follow: the floating panels with the top-left corners of their windows, the fly-out's
  // panel, the dock column's tab and whether the dock is expanded.
  std::optional<docking::model::Layout<std::string>> docking;
  docking::Locations docking_hidden;
  std::vector<std::pair<std::string, std::array<float, 2>>> floating;
  std::optional<std::string> open_panel;
  std::string dock_tab = "properties";
  bool dock_expanded = true;
  // The record's other members as the file held them (keys of ui_state_keys only).
  json::Object kept;

  // Not stored.
  std::string status;
  std::optional<Dialog> dialog;
  // The command palette's search text, present exactly while the palette is open.
  std::optional<std::string> palette;
  // The tool group (its index among the catalogue's groups) whose flyout is open; at most one.
  std::optional<std::size_t> tool_flyout;
  // The flattener preview's highlighting on the canvas.
  bool flattener_preview = false;
  // The separations preview: the plate shown (0 cyan to 3 black) and the ink limit (3.0 for 300 %).
  std::optional<std::uint8_t> separation_plate;
  std::optional<float> ink_limit;
  // The panel the user last turned to (the one the control channel's "closePanel" closes), a panel
  // to bring into view on the next frame (taken by the docking surface), and how often the whole
  // panel arrangement was replaced (a workspace switch), which outdates a drag begun before.
  std::optional<std::string> focused_panel;
  std::optional<std::string> reveal_panel;
  std::uint64_t docking_generation = 0;

  bool presentation() const { return screen_mode == ScreenMode::presentation; }
  // A view switch of the record that the interface does not model yet ("rulers", "frameEdges"): as
  // ui.json held it when it is a boolean there, else `fallback`.
  bool view_toggle(std::string_view key, bool fallback) const;
  bool panels_hidden() const { return hidden_panels != 0; }

  // Reads the whole of ui.json: an object, or an array of the members in key order. A member of the
  // wrong form fails the whole read; the error's text is never shown.
  static std::expected<UiState, std::string> from_preferences_json(std::string_view bytes);
  // The text of ui.json; fails only on values JSON cannot hold (a scale that is not finite).
  std::expected<std::string, std::string> to_json() const;
};

// The text of prefs.json: the engine's form of the preferences (engine/prefs.hpp), pretty-printed.
std::expected<std::string, std::string> prefs_file_text(const Prefs& prefs);
// Text that is not JSON, or a member of the wrong type, fails with the reader's message; unknown
// members are skipped and missing ones keep their defaults.
std::expected<Prefs, std::string> prefs_from_file(std::string_view bytes);

}  // namespace qv::ui
