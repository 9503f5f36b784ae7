#pragma once
// The interface state kept in ui.json, and the open dialog.
//
// UiState holds the 56 members ui.json stores, in the order the file lists them (but for the view
// settings the tools share, held together in `view`), then the members a run keeps to itself (never
// written, never read, always starting from their defaults).
//
// ui.json. Read: the text is parsed (a key given twice keeps its last value), the docking values that
// no longer read are dropped (prefs/docking_repair.hpp), at the top and in each saved workspace, and
// the record is read from what is left: an object whose every stored key is optional (absent: the
// default), whose unknown keys are skipped and whose every present key must hold its form exactly
// (null only where a member may be unset; integers 0 to 255 for the small counts; an enumeration by
// its exact name or as {"name": null}); or an array of at most 56 values in member order. Anything
// else, or one value of the wrong form, fails the whole read: no member of the file is taken.
// Written: every member in order, pretty-printed (two spaces a level, no final line feed), the
// shortcuts and the remembered panel places in the byte order of their keys, "docking" left out when
// there is no layout and "dockingHidden" when it is empty, an unset optional as null, 32-bit numbers in
// the shortest digits that read back at 32 bits ("1.1", "14.0").
//
// The interface state kept in `ui.json` (its 56 members with their JSON forms: the colour and proof
// settings, the saved workspaces, the PDF export defaults, the display quality; read whole or not at all,
// the stored docking values that no longer read dropped first, at the top and in each saved workspace) and
// its value form for inspection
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
#include "color/cms.hpp"
#include "color/proof.hpp"
#include "dock/json.hpp"
#include "dock/model.hpp"
#include "geom/units.hpp"
#include "kit/theme.hpp"
#include "render/quality.hpp"
#include "tools/view_options.hpp"
#include "ui/prefs/pdf_export.hpp"
#include "ui/dialogs/record.hpp"
#include "ui/prefs/workspace.hpp"

namespace qv::ui {

enum class ScreenMode : std::uint8_t { normal, preview, bleed, slug, presentation };
inline constexpr std::string_view kScreenModeNames[] = {"normal", "preview", "bleed", "slug", "presentation"};

// A saved command script of the Scripts panel: its name and its text.
using SavedScript = std::pair<std::string, std::string>;
// The two sample scripts a new interface state holds.
std::vector<SavedScript> default_scripts();

struct UiState {
  // ---- Stored in ui.json, in the file's order ----
  Brightness brightness = Brightness::MediumDark;
  ScreenMode screen_mode = ScreenMode::normal;
  bool frame_edges = true;
  bool rulers = true;
  bool baseline_grid = false;
  bool document_grid = false;
  bool text_threads = false;
  bool hidden_characters = false;
  bool tagged_frames = false;
  // Menu entries the user hid, by item key ("View/Rulers"), in the order hidden; the menus show them
  // anyway while show_full_menus is set.
  std::vector<std::string> hidden_menu_items;
  bool show_full_menus = false;
  std::vector<SavedScript> scripts = default_scripts();
  bool tag_markers = false;
  std::uint8_t hidden_panels = 0;  // 0 shown; 1 hidden; 2 hidden but the tool bar
  // The colour settings to install on the first frame; none keeps colour management's own.
  std::optional<cms::ColorSettings> color_settings;
  bool proof_colors = false;
  cms::ProofSetup proof_setup;
  bool dynamic_spelling = false;
  float story_editor_size = 14.0f;
  std::string language;  // "" is English
  // The transparency flattener preset: "" (none), "high", "medium" or "low".
  std::string flattener;
  PdfExportSettings pdf_export;
  DisplayQuality display_quality = DisplayQuality::High;
  // Kept as the file held it; the frame clamps it to 0.5 to 3 where it is used.
  float ui_scale = 1.0f;
  bool rich_black = false;
  bool overprint_preview = false;
  // The user's shortcut overrides: command id to shortcut text, an empty text meaning none.
  std::map<std::string, std::string, std::less<>> shortcuts;
  bool control_bar = false;
  // The user asked for the tool bar in two columns (it takes two anyway where one does not fit).
  bool tools_double_column = false;
  // The older dock's arrangement, shown while there is no docking layout: the dock column's tab, the
  // fly-out's panel, the floating panels with the top-left corners of their windows.
  std::string dock_tab = "properties";
  std::optional<std::string> open_panel;
  std::vector<FloatingPanel> floating;
  // The docking layout (none: the older dock column is shown; the panel docking discards one that
  // fails its check) and the remembered places of closed panels.
  std::optional<docking::model::Layout<std::string>> docking;
  docking::Locations docking_hidden;
  bool dock_expanded = true;
  std::string workspace = "Essentials";
  std::vector<SavedWorkspace> custom_workspaces;  // in the order last saved
  // The reference point of the 3 x 3 proxy, 0 to 8 (kept as read; its users treat more as 8).
  std::uint8_t ref_point = 0;
  std::string align_to = "selection";  // "selection", "keyObject", "margins", "page" or "spread"
  std::uint8_t text_style_tab = 0;     // 0 paragraph styles, 1 character styles
  // The guides, snapping and units settings, which the tools read as they are (their zoom is unused
  // here). Their keys keep their places in the file: "guides" after "rulers", "units" after
  // "dockExpanded", "guidesLocked" to "snapZone" after "textStyleTab".
  tools::ViewOptions view{.units = Unit::picas};
  // Colour commands act on the text of selected text frames rather than on the frames.
  bool formatting_affects_text = false;
  bool task_bar = true;
  std::optional<std::array<float, 2>> task_bar_pin;  // none: the task bar follows the selection
  bool about = false;
  // Web addresses the window opens in the browser on the next frame. Written to ui.json, and read only
  // for its form: an address waits for one frame, and a settings file must not open pages.
  std::vector<std::string> pending_urls;

  // ---- Not stored ----
  // The About window's tab while it is open ("about" above): 0 About, 1 Contributors, 2 Models.
  std::uint8_t about_tab = 0;
  // The stroke is in front of the fill in the fill and stroke proxy: swatch clicks, the tint field and
  // "color.applyNone" act on the stroke. False at start; flipped by "color.toggleFillStroke".
  bool stroke_front = false;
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
  // Where the Contextual Task Bar was drawn last (points from the canvas's top-left corner); none
  // while it is not showing. "window.taskBarPin" pins it there when given no place.
  std::optional<std::array<float, 2>> task_bar_shown_at;

  bool presentation() const { return screen_mode == ScreenMode::presentation; }
  bool panels_hidden() const { return hidden_panels != 0; }

  // Reads the whole of ui.json (see above); the error's text is the JSON kit's and is never shown.
  static std::expected<UiState, std::string> from_preferences_json(std::string_view bytes);
  // The text of ui.json; fails only on values JSON cannot hold (a scale that is not finite).
  std::expected<std::string, std::string> to_json() const;
  // The same members as a value (keys sorted, 32-bit numbers widened): what inspection reports.
  json::Value to_value() const;
};

// A switch of the interface state wherever it is held: one of the state's own members or one of the
// shared view settings, so that one table of switches can hold both (`&UiState::rulers`,
// `&tools::ViewOptions::show_guides`).
struct StateFlag {
  bool UiState::*own = nullptr;
  bool tools::ViewOptions::*view = nullptr;
  constexpr StateFlag(bool UiState::*m) : own(m) {}
  constexpr StateFlag(bool tools::ViewOptions::*m) : view(m) {}
  bool& of(UiState& s) const { return own != nullptr ? s.*own : s.view.*view; }
  bool of(const UiState& s) const { return own != nullptr ? s.*own : s.view.*view; }
};

}  // namespace qv::ui
