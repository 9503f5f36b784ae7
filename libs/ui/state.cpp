/*
 * Turns the interface state into JSON and back through one field list, which the preferences
 * reader and both writers share. Reading runs in a fixed order: parse the bytes, drop docking
 * parts that do not read from the root and from each saved workspace, read the record, then empty
 * the pending addresses. The repair has to precede the record because a single bad member fails
 * the whole read. Parser and text writer are given matching depth limits so that a deep docking
 * layout can be read back. The scripts a user starts with are defined here too.
 */
#include "ui/state.hpp"

#include <algorithm>

#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "format/enums.hpp"
#include "ui/prefs/color_json.hpp"
#include "ui/prefs/docking_repair.hpp"

namespace qv::json {

// Has to stand before the record below, whose screenMode field uses this codec; a specialization
// must be declared before its first use.
template <>
struct Codec<ui::ScreenMode> : EnumCodec<ui::ScreenMode, ui::kScreenModeNames> {};

}  // namespace qv::json

namespace qv::ui {

namespace {

using json::field;
using json::optional_field;
using json::when_empty;

// A member of the shared view settings, read and written under its own key of the record.
template <auto M>
constexpr json::Field<UiState> view_field(std::string_view key) {
  using Mem = typename json::detail::member_pointer<decltype(M)>::member;
  // Built by hand because the member lies inside UiState::view, one step further than a pointer to
  // a UiState member reaches. The key still sits at the top level of the file, beside the others.
  json::Field<UiState> f;
  f.key = key;
  // A missing key is no error, so files that lack this setting still read.
  f.presence = json::Presence::defaulted;
  // M is a template argument, so neither lambda captures anything; each instance of view_field has
  // its own pair, bound to one member.
  f.read = [](UiState& r, const json::Value& v, json::Setting s) -> json::Result<void> {
    return json::detail::read_member<json::Codec<Mem>>(r.view, M, v, s);
  };
  f.write = [](json::Writer& w, const UiState& r) { json::Codec<Mem>::write(w, r.view.*M); };
  return f;
}

// The user's shortcut overrides: an object of texts, written in the byte order of its keys.
struct ShortcutsCodec {
  using Map = std::map<std::string, std::string, std::less<>>;
  static json::Result<Map> read(const json::Value& v, json::Setting) {
    const json::Object* o = v.if_object();
    // Null is not an object either, so "shortcuts": null fails, whereas leaving the key out is
    // accepted.
    if (o == nullptr) return std::unexpected(json::invalid_type(v, "a map"));
    Map out;
    for (const json::Member& m : o->members()) {
      auto text = json::read_string(m.value);
      // One override that is not a text fails the whole map, and with it the record; the error
      // carries the shortcut's key to show which.
      if (!text) return std::unexpected(json::at_key(std::move(text.error()), m.key));
      out.insert_or_assign(m.key.str(), std::move(*text));
    }
    return out;
  }
  static void write(json::Writer& w, const Map& map) {
    // An empty map still gives {}, as the field is listed without a when_empty predicate.
    w.begin_object();
    for (const auto& [id, text] : map) {
      w.key(id);
      w.string(text);
    }
    w.end_object();
  }
};

// The order fixes how the keys are written, which is why view settings stand among the plain
// fields and are not grouped. A new UiState member is not saved until it is listed here.
constexpr auto ui_state_record = json::record<UiState>(
    "UiState", field<&UiState::brightness>("brightness"), field<&UiState::screen_mode>("screenMode"),
    field<&UiState::frame_edges>("frameEdges"), field<&UiState::rulers>("rulers"), view_field<&tools::ViewOptions::show_guides>("guides"),
    field<&UiState::baseline_grid>("baselineGrid"), field<&UiState::document_grid>("documentGrid"),
    field<&UiState::text_threads>("textThreads"), field<&UiState::hidden_characters>("hiddenCharacters"),
    field<&UiState::tagged_frames>("taggedFrames"), field<&UiState::hidden_menu_items>("hiddenMenuItems"),
    field<&UiState::show_full_menus>("showFullMenus"), field<&UiState::scripts>("scripts"),
    field<&UiState::tag_markers>("tagMarkers"), field<&UiState::hidden_panels>("hiddenPanels"),
    field<&UiState::color_settings>("colorSettings"), field<&UiState::proof_colors>("proofColors"),
    field<&UiState::proof_setup>("proofSetup"), field<&UiState::dynamic_spelling>("dynamicSpelling"),
    field<&UiState::story_editor_size>("storyEditorSize"), field<&UiState::language>("language"),
    field<&UiState::flattener>("flattener"), field<&UiState::pdf_export>("pdfExport"),
    field<&UiState::display_quality>("displayQuality"), field<&UiState::ui_scale>("uiScale"),
    field<&UiState::rich_black>("richBlack"), field<&UiState::overprint_preview>("overprintPreview"),
    field<&UiState::shortcuts, ShortcutsCodec>("shortcuts"), field<&UiState::control_bar>("controlBar"),
    field<&UiState::tools_double_column>("toolsDoubleColumn"), field<&UiState::dock_tab>("dockTab"),
    field<&UiState::open_panel>("openPanel"), field<&UiState::floating>("floating"),
    optional_field<&UiState::docking>("docking"),
    field<&UiState::docking_hidden>("dockingHidden", when_empty<&UiState::docking_hidden>),
    field<&UiState::dock_expanded>("dockExpanded"), view_field<&tools::ViewOptions::units>("units"),
    field<&UiState::workspace>("workspace"), field<&UiState::custom_workspaces>("customWorkspaces"),
    field<&UiState::ref_point>("refPoint"), field<&UiState::align_to>("alignTo"),
    field<&UiState::text_style_tab>("textStyleTab"), view_field<&tools::ViewOptions::guides_locked>("guidesLocked"),
    view_field<&tools::ViewOptions::smart_guides>("smartGuides"), view_field<&tools::ViewOptions::snap_to_guides>("snapToGuides"),
    view_field<&tools::ViewOptions::snap_to_document_grid>("snapToDocumentGrid"), view_field<&tools::ViewOptions::align_edges>("alignEdges"),
    view_field<&tools::ViewOptions::align_centers>("alignCenters"), view_field<&tools::ViewOptions::smart_dimensions>("smartDimensions"),
    view_field<&tools::ViewOptions::smart_spacing>("smartSpacing"), view_field<&tools::ViewOptions::snap_zone>("snapZone"),
    field<&UiState::formatting_affects_text>("formattingAffectsText"), field<&UiState::task_bar>("taskBar"),
    field<&UiState::task_bar_pin>("taskBarPin"), field<&UiState::about>("about"),
    field<&UiState::pending_urls>("pendingUrls"));
// Adding or dropping a field stops the build until the number is changed too, so the set of stored
// keys cannot change unnoticed.
static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(ui_state_record.fields())>> == 56);

// The deepest valid docking layout lies one level below the record, and three inside a saved
// workspace (the list, the workspace, its member); it must read back wherever it is.
constexpr std::size_t kMaxDepth = docking::kTextDepth + 3;

json::ParseOptions parse_options() {
  json::ParseOptions options;
  // Raises the parser's own limit when a docking layout needs more and never lowers it, so the
  // result is at least kMaxDepth, the limit to_json writes under.
  options.max_depth = std::max<std::size_t>(options.max_depth, kMaxDepth);
  // A repeated key is accepted with its last value: {"rulers": true, "rulers": false} reads as
  // false.
  options.duplicate_keys = json::DuplicateKeys::last_wins;
  return options;
}

}  // namespace

std::vector<SavedScript> default_scripts() {
  return {
      {"Number the pages",
       "# A page-number frame at the bottom of the current page.\n"
       "frame.create {\"rect\": [288, 740, 324, 760], \"content\": \"text\", \"text\": \"\"}\n"
       "text.select {\"story\": \"$0.story\", \"anchor\": 0, \"focus\": 0}\n"
       "text.insert {\"text\": \"\\ue000\", \"raw\": true}"},
      {"Two-column grid",
       "# Four text frames in a 2 \u00d7 2 grid.\n"
       "frame.grid {\"rect\": [36, 36, 576, 756], \"cols\": 2, \"rows\": 2, \"gutter\": 12}"},
  };
}

std::expected<UiState, std::string> UiState::from_preferences_json(std::string_view bytes) {
  auto root = json::parse(bytes, parse_options());
  if (!root) return std::unexpected(root.error().text());
  prefs::recover_docking(*root);
  // Saved workspaces carry docking members under the same keys, so the same repair serves them.
  // Where the root, the list or an entry has another form, nothing is changed here and the record
  // read decides whether it is acceptable.
  if (json::Object* o = root->if_object()) {
    if (json::Value* saved = o->find("customWorkspaces")) {
      if (json::Array* list = saved->if_array()) {
        // Iterates by reference so that the erased members disappear from the tree that is read
        // next.
        for (json::Value& workspace : *list) prefs::recover_docking(workspace);
      }
    }
  }
  auto state = ui_state_record.read(*root, json::Setting::direct);
  if (!state) return std::unexpected(state.error().text());
  // Checked for its form above, and then not taken: a settings file opens no pages.
  state->pending_urls.clear();
  // The explicit move is needed because the local result has a different error type from the
  // return type; it moves the state out of it.
  return std::move(*state);
}

std::expected<std::string, std::string> UiState::to_json() const {
  json::Writer w;
  // Keeps the writer within what parse_options accepts: the parser's limit is the larger of its
  // default and this same number.
  w.set_max_depth(kMaxDepth);
  ui_state_record.write(w, *this);
  // The codecs' write functions return nothing, so a failure during writing can be noticed only
  // here, where the writer is used up.
  auto text = std::move(w).finish();
  if (!text) return std::unexpected(text.error().text());
  return std::move(*text);
}

json::Value UiState::to_value() const {
  json::Writer w = json::Writer::tree();
  ui_state_record.write(w, *this);
  auto v = std::move(w).finish_tree();
  // Unlike to_json this reports no error: a failed write gives a default-constructed Value, so a
  // caller that needs the reason has to use to_json.
  return v ? std::move(*v) : json::Value();
}

}  // namespace qv::ui
