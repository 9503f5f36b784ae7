#include "ui/state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/json_write.hpp"

namespace qv::ui {

namespace {

constexpr std::array<std::string_view, 56> kKeys{
    "brightness",       "screenMode",         "frameEdges",        "rulers",
    "guides",           "baselineGrid",       "documentGrid",      "textThreads",
    "hiddenCharacters", "taggedFrames",       "hiddenMenuItems",   "showFullMenus",
    "scripts",          "tagMarkers",         "hiddenPanels",      "colorSettings",
    "proofColors",      "proofSetup",         "dynamicSpelling",   "storyEditorSize",
    "language",         "flattener",          "pdfExport",         "displayQuality",
    "uiScale",          "richBlack",          "overprintPreview",  "shortcuts",
    "controlBar",       "toolsDoubleColumn",  "dockTab",           "openPanel",
    "floating",         "docking",            "dockingHidden",     "dockExpanded",
    "units",            "workspace",          "customWorkspaces",  "refPoint",
    "alignTo",          "textStyleTab",       "guidesLocked",      "smartGuides",
    "snapToGuides",     "snapToDocumentGrid", "alignEdges",        "alignCenters",
    "smartDimensions",  "smartSpacing",       "snapZone",          "formattingAffectsText",
    "taskBar",          "taskBarPin",         "about",             "pendingUrls"};

constexpr std::string_view kUnitNames[] = {"points",      "picas",       "inches",  "inchesDecimal",
                                           "millimeters", "centimeters", "ciceros", "agates",
                                           "pixels",      "q",           "ha"};

using Fail = std::unexpected<std::string>;

std::string wrong(std::string_view key) { return "invalid value for `" + std::string(key) + "`"; }

// An enumeration name: the string, or a one-key object whose value is null.
std::optional<std::string_view> name_of(const json::Value& v) {
  if (auto s = v.as_string()) return s;
  if (const auto* o = v.if_object(); o != nullptr && o->size() == 1 && o->members()[0].value.is_null()) {
    return std::string_view(o->members()[0].key);
  }
  return std::nullopt;
}

template <std::size_t N>
std::optional<std::size_t> index_in(const std::string_view (&names)[N], const json::Value& v) {
  auto n = name_of(v);
  if (!n) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == *n) return i;
  }
  return std::nullopt;
}

bool read_bool(const json::Value& v, bool& out) {
  auto b = v.as_bool();
  if (!b) return false;
  out = *b;
  return true;
}

// Reads one member the record models; false for a value of the wrong form. Other keys go to `kept`.
bool read_member(UiState& s, std::string_view key, const json::Value& v) {
  if (key == "brightness") {
    auto n = name_of(v);
    if (!n) return false;
    auto it = std::ranges::find(kBrightnessNames, *n);
    if (it == kBrightnessNames.end()) return false;
    s.brightness = static_cast<Brightness>(it - kBrightnessNames.begin());
    return true;
  }
  if (key == "screenMode") {
    auto i = index_in(kScreenModeNames, v);
    if (!i) return false;
    s.screen_mode = static_cast<ScreenMode>(*i);
    return true;
  }
  if (key == "units") {
    auto i = index_in(kUnitNames, v);
    if (!i) return false;
    s.units = std::string(kUnitNames[*i]);
    return true;
  }
  if (key == "hiddenPanels") {
    auto u = v.as_u64();
    if (!u || *u > 255) return false;
    s.hidden_panels = static_cast<std::uint8_t>(*u);
    return true;
  }
  if (key == "colorSettings") {
    if (v.is_null()) {
      s.color_settings.reset();
    } else if (v.if_object() != nullptr || v.if_array() != nullptr) {
      s.color_settings = v;
    } else {
      return false;
    }
    return true;
  }
  if (key == "language") {
    auto t = v.as_string();
    if (!t) return false;
    s.language = std::string(*t);
    return true;
  }
  if (key == "uiScale") {
    auto f = v.as_f64();
    // A number a 32-bit float cannot hold is the wrong form.
    if (!f || std::fabs(*f) > std::numeric_limits<float>::max()) return false;
    s.ui_scale = static_cast<float>(*f);
    return true;
  }
  if (key == "snapZone") {
    auto f = v.as_f64();
    if (!f) return false;
    s.snap_zone = *f;
    return true;
  }
  if (key == "pendingUrls") {
    // Checked as the record's member, then dropped: addresses are opened only in the run that queued
    // them.
    const auto* a = v.if_array();
    if (a == nullptr) return false;
    return std::ranges::all_of(*a, [](const json::Value& e) { return e.as_string().has_value(); });
  }
  if (key == "hiddenMenuItems") {
    const auto* a = v.if_array();
    if (a == nullptr) return false;
    std::vector<std::string> items;
    items.reserve(a->size());
    for (const json::Value& e : *a) {
      auto t = e.as_string();
      if (!t) return false;
      items.emplace_back(*t);
    }
    s.hidden_menu_items = std::move(items);
    return true;
  }
  if (key == "flattener") {
    auto t = v.as_string();
    if (!t) return false;
    s.flattener = std::string(*t);
    return true;
  }
  if (key == "shortcuts") {
    const auto* o = v.if_object();
    if (o == nullptr) return false;
    std::map<std::string, std::string, std::less<>> shortcuts;
    for (const json::Member& m : o->members()) {
      auto t = m.value.as_string();
      if (!t) return false;
      shortcuts.insert_or_assign(std::string(std::string_view(m.key)), std::string(*t));
    }
    s.shortcuts = std::move(shortcuts);
    return true;
  }
  if (key == "docking") {
    if (v.is_null()) {
      s.docking.reset();
      return true;
    }
    // The panel arrangement is the one member a run can do without: one that does not read is
    // dropped (the older dock takes over) rather than failing every other setting of the file.
    auto layout = json::Codec<docking::model::Layout<std::string>>::read(v, json::Setting::direct);
    if (layout) s.docking = std::move(*layout);
    return true;
  }
  if (key == "dockingHidden") {
    auto places = json::Codec<docking::Locations>::read(v, json::Setting::direct);
    if (places) s.docking_hidden = std::move(*places);
    return true;
  }
  if (key == "floating") {
    auto list = json::read<decltype(UiState::floating)>(v);
    if (list) s.floating = std::move(*list);
    return true;
  }
  if (key == "openPanel") {
    if (v.is_null()) {
      s.open_panel.reset();
      return true;
    }
    auto t = v.as_string();
    if (!t) return false;
    s.open_panel = std::string(*t);
    return true;
  }
  if (key == "dockTab") {
    auto t = v.as_string();
    if (!t) return false;
    s.dock_tab = std::string(*t);
    return true;
  }
  struct Flag {
    std::string_view key;
    bool UiState::*member;
  };
  static constexpr Flag kFlags[] = {
      {"guides", &UiState::guides},
      {"controlBar", &UiState::control_bar},
      {"toolsDoubleColumn", &UiState::tools_double_column},
      {"smartGuides", &UiState::smart_guides},
      {"snapToGuides", &UiState::snap_to_guides},
      {"snapToDocumentGrid", &UiState::snap_to_document_grid},
      {"alignEdges", &UiState::align_edges},
      {"alignCenters", &UiState::align_centers},
      {"smartDimensions", &UiState::smart_dimensions},
      {"smartSpacing", &UiState::smart_spacing},
      {"about", &UiState::about},
      {"showFullMenus", &UiState::show_full_menus},
      {"formattingAffectsText", &UiState::formatting_affects_text},
      {"dockExpanded", &UiState::dock_expanded},
  };
  for (const Flag& f : kFlags) {
    if (f.key == key) return read_bool(v, s.*f.member);
  }
  s.kept.insert_or_assign(std::string(key), v);
  return true;
}

bool is_key(std::string_view key) { return std::ranges::find(kKeys, key) != kKeys.end(); }

// A stored docking layout lies one level below the record, and two more inside a saved workspace;
// the deepest valid one must read back wherever it is.
constexpr std::size_t kMaxDepth = docking::kTextDepth + 3;

json::ParseOptions parse_options() {
  json::ParseOptions options;
  options.max_depth = std::max<std::size_t>(options.max_depth, kMaxDepth);
  return options;
}

}  // namespace

std::span<const std::string_view> ui_state_keys() { return kKeys; }

Dialog Dialog::make(std::string id, const json::Value& fields) {
  Dialog d;
  d.id = std::move(id);
  if (d.id == "closeDocument") {
    d.set("discard", false);
  } else if (d.id == "pdfImport") {
    d.set("page", "1");
    d.set("crop", "crop");
  }
  if (const auto* o = fields.if_object()) {
    for (const json::Member& m : o->members()) d.set(m.key, m.value);
  }
  return d;
}

bool Dialog::is_true(std::string_view key) const {
  const json::Value* v = field(key);
  return v != nullptr && v->as_bool() == true;
}

std::expected<UiState, std::string> UiState::from_preferences_json(std::string_view bytes) {
  auto root = json::parse(bytes, parse_options());
  if (!root) return Fail(root.error().text());
  UiState s;
  if (const auto* o = root->if_object()) {
    for (const json::Member& m : o->members()) {
      if (!is_key(m.key)) continue;
      if (!read_member(s, m.key, m.value)) return Fail(wrong(m.key));
    }
  } else if (const auto* a = root->if_array()) {
    if (a->size() > kKeys.size()) return Fail("too many members");
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (!read_member(s, kKeys[i], (*a)[i])) return Fail(wrong(kKeys[i]));
    }
  } else {
    return Fail("not an object");
  }
  return s;
}

bool UiState::view_toggle(std::string_view key, bool fallback) const {
  const json::Value* v = kept.find(key);
  return v && v->as_bool() ? *v->as_bool() : fallback;
}

std::expected<std::string, std::string> UiState::to_json() const {
  json::Writer w;
  w.set_max_depth(kMaxDepth);
  w.begin_object();
  for (std::string_view key : kKeys) {
    if (key == "brightness") {
      w.key(key);
      w.string(kBrightnessNames[static_cast<std::size_t>(brightness)]);
    } else if (key == "screenMode") {
      w.key(key);
      w.string(kScreenModeNames[static_cast<std::size_t>(screen_mode)]);
    } else if (key == "guides") {
      w.key(key);
      w.boolean(guides);
    } else if (key == "hiddenPanels") {
      w.key(key);
      w.integer(hidden_panels);
    } else if (key == "colorSettings") {
      w.key(key);
      if (color_settings) {
        w.value(*color_settings);
      } else {
        w.null();
      }
    } else if (key == "language") {
      w.key(key);
      w.string(language);
    } else if (key == "uiScale") {
      w.key(key);
      w.f32(ui_scale);
    } else if (key == "controlBar") {
      w.key(key);
      w.boolean(control_bar);
    } else if (key == "toolsDoubleColumn") {
      w.key(key);
      w.boolean(tools_double_column);
    } else if (key == "units") {
      w.key(key);
      w.string(units);
    } else if (key == "smartGuides") {
      w.key(key);
      w.boolean(smart_guides);
    } else if (key == "snapToGuides") {
      w.key(key);
      w.boolean(snap_to_guides);
    } else if (key == "snapToDocumentGrid") {
      w.key(key);
      w.boolean(snap_to_document_grid);
    } else if (key == "alignEdges") {
      w.key(key);
      w.boolean(align_edges);
    } else if (key == "alignCenters") {
      w.key(key);
      w.boolean(align_centers);
    } else if (key == "smartDimensions") {
      w.key(key);
      w.boolean(smart_dimensions);
    } else if (key == "smartSpacing") {
      w.key(key);
      w.boolean(smart_spacing);
    } else if (key == "snapZone") {
      w.key(key);
      w.f64(snap_zone);
    } else if (key == "about") {
      w.key(key);
      w.boolean(about);
    } else if (key == "shortcuts") {
      w.key(key);
      w.begin_object();
      for (const auto& [id, text] : shortcuts) {
        w.key(id);
        w.string(text);
      }
      w.end_object();
    } else if (key == "hiddenMenuItems") {
      w.key(key);
      w.begin_array();
      for (const std::string& item : hidden_menu_items) w.string(item);
      w.end_array();
    } else if (key == "showFullMenus") {
      w.key(key);
      w.boolean(show_full_menus);
    } else if (key == "flattener") {
      w.key(key);
      w.string(flattener);
    } else if (key == "formattingAffectsText") {
      w.key(key);
      w.boolean(formatting_affects_text);
    } else if (key == "docking") {
      w.key(key);
      if (docking) {
        json::Codec<docking::model::Layout<std::string>>::write(w, *docking);
      } else {
        w.null();
      }
    } else if (key == "dockingHidden") {
      w.key(key);
      json::Codec<docking::Locations>::write(w, docking_hidden);
    } else if (key == "floating") {
      w.key(key);
      json::Codec<decltype(UiState::floating)>::write(w, floating);
    } else if (key == "openPanel") {
      w.key(key);
      if (open_panel) {
        w.string(*open_panel);
      } else {
        w.null();
      }
    } else if (key == "dockTab") {
      w.key(key);
      w.string(dock_tab);
    } else if (key == "dockExpanded") {
      w.key(key);
      w.boolean(dock_expanded);
    } else if (key == "pendingUrls") {
      w.key(key);
      w.begin_array();
      for (const std::string& u : pending_urls) w.string(u);
      w.end_array();
    } else if (const json::Value* v = kept.find(key)) {
      w.key(key);
      w.value(*v);
    }
  }
  w.end_object();
  auto text = std::move(w).finish();
  if (!text) return Fail(text.error().text());
  return std::move(*text);
}

// prefs.json holds the engine's form of the preferences, laid out for people to read.
std::expected<std::string, std::string> prefs_file_text(const Prefs& prefs) {
  json::Writer w;
  write_prefs(w, prefs);
  auto text = std::move(w).finish();
  if (!text) return Fail(text.error().text());
  return std::move(*text);
}

std::expected<Prefs, std::string> prefs_from_file(std::string_view bytes) {
  auto root = json::parse(bytes);
  if (!root) return Fail(root.error().text());
  auto prefs = prefs_from_json(*root);
  if (!prefs) return Fail(prefs.error().text());
  return std::move(*prefs);
}

}  // namespace qv::ui
