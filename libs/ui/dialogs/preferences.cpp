// The Preferences dialog ("preferences"): the engine's preferences, the interface settings and, when a
// document was active as it opened, that document's preferences, in one dialog of sections. The pages
// only edit fields; nothing is applied before OK, which then writes each owner's settings in a fixed
// order: the engine's first (so they are kept even when a later step fails), the document's last, in
// one command and so one undo step.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "kit/detail/imgui.hpp"
// Wrong words fold to lower case exactly as the engine folds the words autocorrect looks up.
#include "engine/detail/unicode.hpp"
#include "engine/session.hpp"
#include "geom/units.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/color_picker.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/preferences.hpp"
#include "ui/menus/effects.hpp"
#include "ui/state.hpp"
#include "ui/dialogs/style_options.hpp"

namespace qv::ui::dialogs {

namespace {

// The Preferences dialog's fields that are read one by one; the check boxes of the pages and the
// engine's switches are named by the tables below, the advanced type's by "adv." and its key.
struct PreferencesFields {
  static constexpr Text section{"section"};  // the section shown, an id of kSections
  // Present only when a document was active as the dialog opened.
  static constexpr Text horizontal_units{"horizontalUnits"};
  static constexpr Text vertical_units{"verticalUnits"};
  static constexpr Number ui_scale{"uiScale"};  // a percentage
  static constexpr Flag autocorrect{"autocorrect"};
  static constexpr Text autocorrect_text{"autocorrectText"};  // the autocorrect pairs, one a line
  static constexpr Text display_quality{"displayQuality"};  // "fast", "typical" or "high"
  static constexpr Flag dynamic_spelling{"dynamicSpelling"};
  static constexpr Text user_words{"userWords"};  // the document's user dictionary, one word a line
  static constexpr Number story_editor_size{"storyEditorSize"};
  static constexpr Number recovery_minutes{"recoveryMinutes"};
  static constexpr Flag rich_black{"richBlack"};  // on screen
  static constexpr Flag rich_black_output{"richBlackOutput"};  // in print and export
  static constexpr Flag overprint_black{"overprintBlack"};
  static constexpr Flag glyph_fallback{"glyphFallback"};
  static constexpr Points keyboard_increment{"keyboardIncrement"};
  static constexpr Json baseline_color{"bg.color"};  // the baseline grid's
  static constexpr Picas baseline_start{"bg.start"};
  static constexpr Text baseline_relative_to{"bg.relativeTo"};
  static constexpr Picas baseline_increment{"bg.increment"};
  static constexpr Number baseline_view_threshold{"bg.viewThreshold"};  // a percentage
  static constexpr Json grid_color{"grid.color"};  // the document grid's
  static constexpr Picas grid_horizontal{"grid.horizontal"};
  static constexpr Picas grid_vertical{"grid.vertical"};
  static constexpr Number grid_subdivisions{"grid.subdivisions"};
  static constexpr Flag grid_in_back{"grid.inBack"};
  static constexpr Json margin_color{"marginColor"};  // the guides' colours
  static constexpr Json column_color{"columnColor"};
  static constexpr Json bleed_color{"bleedColor"};
  static constexpr Json slug_color{"slugColor"};
  static constexpr Picas pasteboard_h{"pasteboard.h"};
  static constexpr Picas pasteboard_v{"pasteboard.v"};
  static constexpr Flag snap_align_edges{"snap.alignEdges"};  // the smart guides'
  static constexpr Flag snap_align_centers{"snap.alignCenters"};
  static constexpr Flag snap_dimensions{"snap.dimensions"};
  static constexpr Flag snap_spacing{"snap.spacing"};
  static constexpr Number snap_zone{"snap.zone"};
  static constexpr Text status{"status"};
};

// Named inside the unnamed namespace: the unity build puts this file beside the other bodies.
namespace preferences_body {

using Result = std::expected<json::Value, std::string>;

// The eleven length units in the order the drop-down lists them, with their English names.
constexpr std::pair<Unit, std::string_view> kUnits[] = {
    {Unit::points, "Points"},           {Unit::picas, "Picas"},
    {Unit::inches, "Inches"},           {Unit::inchesDecimal, "Inches Decimal"},
    {Unit::millimeters, "Millimeters"}, {Unit::centimeters, "Centimeters"},
    {Unit::ciceros, "Ciceros"},         {Unit::agates, "Agates"},
    {Unit::pixels, "Pixels"},           {Unit::q, "Q"},
    {Unit::ha, "Ha"},
};

constexpr float kSectionsWidth = 150;
constexpr float kPageWidth = 460;
constexpr float kSpace = 6;

struct PageArea {
  CommandContext app;
  Context& ctx;
  Dialog& d;

  std::string tr(std::string_view text) const { return std::string(i18n::tr(app.ui_state.language, text)); }
  void heading(std::string_view text) const { grid::heading(ctx, tr(text)); }
  void space() const { ImGui::Dummy(ImVec2(0, kSpace)); }
  void check(std::string_view key, std::string_view label) const { dialogs::check(ctx, d, key, tr(label)); }
  // A label before the control that follows it on the same line; `translate` is false for the few
  // labels that stay English.
  void row(std::string_view label, bool translate = true) const {
    ImGui::AlignTextToFramePadding();
    grid::label(ctx, translate ? tr(label) : std::string(label));
    ImGui::SameLine();
  }
  void percent_after() const {
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    grid::label(ctx, std::string("%"));
  }
};

// A float as the double its shortest decimal text names (0.6f is 0.6, not 0.60000002384185791), so
// a dragged or slid value is stored as the person saw it.
double widened(float v) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  double out = static_cast<double>(v);
  if (ec == std::errc()) std::from_chars(buffer, end, out);
  return out;
}

json::Value finite_or_null(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

// A field's number as the toolkit's float: a client may have put any double there, and one past a
// float's range has no float to become.
float shown_float(const Dialog& d, std::string_view key, float fallback) {
  constexpr double most = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(d.n(key).value_or(fallback), -most, most));
}

// A slider over a number field, stepped; it stores a JSON number only in a frame it moved.
void slider(PageArea& p, std::string_view key, float least, float most, float step, float fallback, const char* format) {
  float v = shown_float(p.d, key, fallback);
  ImGui::SetNextItemWidth(200);
  bool moved = false;
  {
    const ui::detail::MirroredItem mirrored(200);
    moved = ImGui::SliderFloat(("##" + std::string(key)).c_str(), &v, least, most, format, ImGuiSliderFlags_AlwaysClamp);
  }
  record_item(p.ctx, WidgetRole::Other, std::string(key));
  if (!moved) return;
  v = std::clamp(std::round(v / step) * step, least, most);
  p.d.set(key, finite_or_null(widened(v)));
}

// A numeric drag field, 0.1 a pixel, kept inside [least, most] while dragging.
void drag(PageArea& p, std::string_view key, float fallback, float least, float most, const char* format) {
  float v = shown_float(p.d, key, fallback);
  ImGui::SetNextItemWidth(120);
  const bool clamped = least < most;
  bool moved = false;
  {
    const ui::detail::MirroredItem mirrored(120);
    take_first_focus();
    moved = ImGui::DragFloat(("##" + std::string(key)).c_str(), &v, 0.1f, least, most, format,
                             clamped ? ImGuiSliderFlags_AlwaysClamp : ImGuiSliderFlags_None);
  }
  record_item(p.ctx, WidgetRole::Other, std::string(key));
  if (moved) p.d.set(key, finite_or_null(widened(v)));
}

// A drop-down of the two ways black is shown or output; it stores JSON false or true.
void black_choice(PageArea& p, std::string_view key, std::string_view accurate, std::string_view rich) {
  const bool on = p.d.b(key);
  const std::string labels[] = {p.tr(accurate), p.tr(rich)};
  if (!begin_combo(p.ctx, "##" + std::string(key), labels[on ? 1 : 0], 240)) return;
  for (int i = 0; i < 2; ++i) {
    ImGui::PushID(i);
    const bool selected = on == (i == 1);
    if (ImGui::Selectable(rtl::display_order(labels[i]).c_str(), selected)) p.d.set(key, json::Value(i == 1));
    record_item(p.ctx, WidgetRole::MenuItem, labels[i], selected);
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

// The unit drop-down: a field that is no unit's JSON name counts as points; a choice stores the name.
void unit_choice(PageArea& p, std::string_view key) {
  const json::Value* v = p.d.field(key);
  const std::optional<std::string_view> text = v ? v->as_string() : std::nullopt;
  const Unit current = (text ? units::from_name(*text) : std::nullopt).value_or(Unit::points);
  std::string face;
  for (const auto& [unit, label] : kUnits) {
    if (unit == current) face = p.tr(label);
  }
  if (!begin_combo(p.ctx, "##unit_" + std::string(key), face, 140, key)) return;
  for (const auto& [unit, label] : kUnits) {
    const std::string shown = p.tr(label);
    const std::string_view name = units::name(unit);
    ImGui::PushID(name.data(), name.data() + name.size());
    if (ImGui::Selectable(rtl::display_order(shown).c_str(), unit == current)) p.d.set(key, json::Value(name));
    record_item(p.ctx, WidgetRole::MenuItem, shown, unit == current);
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

// A drop-down whose closed face is the entry matching the field's text, else `fallback`'s.
void word_choice(PageArea& p, std::string_view key, std::span<const Choice> entries, std::size_t fallback, float width) {
  std::vector<Choice> shown(entries.begin(), entries.end());
  for (Choice& c : shown) c.label = p.tr(c.label);
  const std::string current = p.d.s(key);
  std::string face = shown[fallback].label;
  for (const Choice& c : shown) {
    if (c.value == current) face = c.label;
  }
  combo_showing(p.ctx, p.d, key, shown, face, width);
}

// Grid rows of a label and a text field of `width`.
void field_rows(PageArea& p, std::span<const std::pair<const char*, const char*>> rows, float width) {
  for (const auto& [label, key] : rows) {
    grid::row_label(p.app.ui_state.language, p.ctx, label);
    text_field(p.ctx, p.d, key, width);
  }
}

void colour_row(PageArea& p, const char* label, std::string_view key) {
  grid::row_label(p.app.ui_state.language, p.ctx, label);
  color_field(p.ctx, p.d, key);
}

// ---- The application pages ----

// One line of a page of headings and check boxes: a heading (text, no key), a check box (key and
// label) or a space (neither).
struct Line {
  const char* key;
  const char* text;
};
constexpr Line kGap{nullptr, nullptr};

void lines(PageArea& p, std::span<const Line> page) {
  for (const Line& line : page) {
    if (line.key != nullptr) {
      p.check(line.key, line.text);
    } else if (line.text != nullptr) {
      p.heading(line.text);
    } else {
      p.space();
    }
  }
}

constexpr Line kGeneral[] = {
    {nullptr, "When Scaling"},
    {"scaleStrokes", "Include Stroke Weight"},
    kGap,
    {nullptr, "Transform"},
    {"dimensionsIncludeStroke", "Dimensions Include Stroke Weight"},
    {"transformationsAreTotals", "Transformations are Totals"},
    kGap,
    {nullptr, "Page Numbering"},
    {"absolutePageNumbers", "Absolute Numbering (instead of Section Numbering)"},
};
constexpr Line kType[] = {
    {nullptr, "Type Options"},
    {"typographersQuotes", "Use Typographer's Quotes"},
    {"showFontNamesInEnglish", "Show Font Names in English"},
    kGap,
    {nullptr, "Smart Text Reflow"},
    {"smartTextReflow", "Add and remove pages as the primary text frame's story grows and shrinks"},
};
constexpr Line kHighlight[] = {
    {nullptr, "Highlight"},
    {"highlightKeeps", "Keep Violations"},
    {"highlightHj", "H&J Violations"},
    {"highlightCustomTracking", "Custom Tracking/Kerning"},
    {"highlightSubstitutedFonts", "Substituted Fonts"},
};
// Only with a document: its own switch.
constexpr Line kMissingGlyphs[] = {
    kGap,
    {nullptr, "Missing Glyphs"},
    {"glyphFallback", "Draw Missing Glyphs from Fallback Fonts"},
};
constexpr Line kSpelling[] = {
    {nullptr, "Dynamic Spelling"},
    {"dynamicSpelling", "Enable Dynamic Spelling (underline misspelled words)"},
};
constexpr Line kNotes[] = {{nullptr, "Options"}, {"showNoteAnchors", "Show Note Anchors in Layout View"}};
constexpr Line kTrackChanges[] = {{nullptr, "Show"}, {"showAddedText", "Added Text (highlighted)"}};

void interface_page(PageArea& p) {
  using F = PreferencesFields;
  p.heading("UI Scaling");
  p.row("UI Size:");
  slider(p, F::ui_scale, 50, 200, 5, 100, "%.0f%%");
}

void autocorrect_page(PageArea& p) {
  using F = PreferencesFields;
  p.heading("Options");
  p.check(F::autocorrect, "Enable Autocorrect");
  p.space();
  grid::label(p.ctx, p.tr("Misspelled word \u2192 Correction (one per line):"));
  text_area(p.ctx, p.d, F::autocorrect_text, 280, 150);
}

void display_page(PageArea& p) {
  using F = PreferencesFields;
  static const Choice kQualities[] = {
      {"fast", i18n::mark("Fast")}, {"typical", i18n::mark("Typical")}, {"high", i18n::mark("High Quality")}};
  p.heading("Options");
  p.row("Default View:");
  word_choice(p, F::display_quality, kQualities, 2, 170);
}

// ---- The document pages ----

void advanced_type_page(PageArea& p) {
  p.heading("Character Settings");
  if (!grid::begin("pref_adv", 3)) return;
  const std::string_view language = p.app.ui_state.language;
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  grid::cell_label(language, p.ctx, "Size");
  grid::cell_label(language, p.ctx, "Position");
  for (const auto& [label, size, position] :
       {std::array<const char*, 3>{"Superscript:", "adv.superscriptSize", "adv.superscriptPosition"},
        std::array<const char*, 3>{"Subscript:", "adv.subscriptSize", "adv.subscriptPosition"}}) {
    grid::row_label(language, p.ctx, label);
    text_field(p.ctx, p.d, size, 50);
    p.percent_after();
    ImGui::TableNextColumn();
    text_field(p.ctx, p.d, position, 50);
    p.percent_after();
  }
  grid::end();
}

void units_page(PageArea& p) {
  using F = PreferencesFields;
  p.heading("Ruler Units");
  if (grid::begin("pref_units", 2)) {
    grid::row_label(p.app.ui_state.language, p.ctx, "Horizontal:");
    unit_choice(p, F::horizontal_units);
    grid::row_label(p.app.ui_state.language, p.ctx, "Vertical:");
    unit_choice(p, F::vertical_units);
    grid::end();
  }
  p.space();
  p.heading("Keyboard Increments");
  p.row("Cursor Key:");
  text_field(p.ctx, p.d, F::keyboard_increment, 80);
}

void grids_page(PageArea& p) {
  using F = PreferencesFields;
  static const Choice kRelative[] = {{"topOfPage", i18n::mark("Top of Page")},
                                     {"topMargin", i18n::mark("Top Margin")}};
  const std::string_view language = p.app.ui_state.language;
  p.heading("Baseline Grid");
  if (grid::begin("pref_bg", 2)) {
    colour_row(p, "Color:", F::baseline_color);
    grid::row_label(language, p.ctx, "Start:");
    text_field(p.ctx, p.d, F::baseline_start, 80);
    grid::row_label(language, p.ctx, "Relative To:");
    word_choice(p, F::baseline_relative_to, kRelative, 0, 170);
    grid::row_label(language, p.ctx, "Increment Every:");
    text_field(p.ctx, p.d, F::baseline_increment, 80);
    grid::row_label(language, p.ctx, "View Threshold:");
    text_field(p.ctx, p.d, F::baseline_view_threshold, 50);
    p.percent_after();
    grid::end();
  }
  p.space();
  p.heading("Document Grid");
  if (grid::begin("pref_grid", 2)) {
    colour_row(p, "Color:", F::grid_color);
    constexpr std::pair<const char*, const char*> lengths[] = {{"Horizontal Gridline Every:", "grid.horizontal"},
                                                               {"Vertical Gridline Every:", "grid.vertical"}};
    field_rows(p, lengths, 80);
    constexpr std::pair<const char*, const char*> count[] = {{"Subdivisions:", "grid.subdivisions"}};
    field_rows(p, count, 50);
    grid::end();
  }
  p.check(F::grid_in_back, "Grids in Back");
}

void guides_page(PageArea& p) {
  using F = PreferencesFields;
  p.heading("Color");
  if (grid::begin("pref_guides", 2)) {
    colour_row(p, "Margins:", F::margin_color);
    colour_row(p, "Columns:", F::column_color);
    colour_row(p, "Bleed:", F::bleed_color);
    colour_row(p, "Slug:", F::slug_color);
    grid::end();
  }
  p.space();
  p.heading("Pasteboard Options");
  if (grid::begin("pref_pb", 2)) {
    constexpr std::pair<const char*, const char*> rows[] = {{"Horizontal Margins:", "pasteboard.h"},
                                                            {"Vertical Margins:", "pasteboard.v"}};
    field_rows(p, rows, 80);
    grid::end();
  }
  p.space();
  // The smart-guide switches keep their English names in every language.
  dialogs::check(p.ctx, p.d, F::snap_align_edges, "Align to Object Edges");
  dialogs::check(p.ctx, p.d, F::snap_align_centers, "Align to Object Centers");
  dialogs::check(p.ctx, p.d, F::snap_dimensions, "Smart Dimensions");
  dialogs::check(p.ctx, p.d, F::snap_spacing, "Smart Spacing");
  p.row("Snap to Zone", false);
  drag(p, F::snap_zone, 4, 0, 0, "%.1f");
}

void dictionary_page(PageArea& p) {
  using F = PreferencesFields;
  p.heading("User Dictionary (this document)");
  grid::label(p.ctx, p.tr("Words, one per line:"));
  text_area(p.ctx, p.d, F::user_words, 280, 170);
}

void black_page(PageArea& p) {
  using F = PreferencesFields;
  p.heading("Options for Black on RGB and Grayscale Devices");
  p.row("On Screen:");
  black_choice(p, F::rich_black, "Display All Blacks Accurately", "Display All Blacks as Rich Black");
  p.row("Printing / Exporting:");
  black_choice(p, F::rich_black_output, "Output All Blacks Accurately", "Output All Blacks as Rich Black");
  if (p.d.field(F::overprint_black) == nullptr) return;
  p.space();
  p.heading("[Black] Overprint");
  p.check(F::overprint_black, "Overprint [Black] Swatch at 100%");
}

void general_page(PageArea& p) { lines(p, kGeneral); }
void type_page(PageArea& p) { lines(p, kType); }
void composition_page(PageArea& p) {
  lines(p, kHighlight);
  if (p.d.field(PreferencesFields::glyph_fallback) != nullptr) lines(p, kMissingGlyphs);
}
void spelling_page(PageArea& p) { lines(p, kSpelling); }
void notes_page(PageArea& p) { lines(p, kNotes); }
void track_changes_page(PageArea& p) { lines(p, kTrackChanges); }
void story_editor_page(PageArea& p) {
  p.heading("Text Display Options");
  p.row("Font Size:");
  slider(p, PreferencesFields::story_editor_size, 8, 36, 1, 14, "%.0f pt");
}
void files_page(PageArea& p) {
  p.heading("Document Recovery Data");
  p.row("Save recovery data every:");
  drag(p, PreferencesFields::recovery_minutes, 0.5f, 0.1f, 60, "%.1f min");
}

// The sections in the order listed, with their pages; those of the document's own settings only when
// the field "horizontalUnits" says a document was active as the dialog opened.
struct Section {
  StyleSection entry;
  void (*page)(PageArea&);
  bool document_only = false;
};
constexpr Section kSections[] = {
    {{"general", "General"}, general_page},
    {{"interface", "Interface"}, interface_page},
    {{"type", "Type"}, type_page},
    {{"advancedType", "Advanced Type"}, advanced_type_page, true},
    {{"composition", "Composition"}, composition_page},
    {{"units", "Units & Increments"}, units_page, true},
    {{"grids", "Grids"}, grids_page, true},
    {{"guides", "Guides & Pasteboard"}, guides_page, true},
    {{"dictionary", "Dictionary"}, dictionary_page, true},
    {{"spelling", "Spelling"}, spelling_page},
    {{"autocorrect", "Autocorrect"}, autocorrect_page},
    {{"notes", "Notes"}, notes_page},
    {{"trackChanges", "Track Changes"}, track_changes_page},
    {{"storyEditor", "Story Editor Display"}, story_editor_page},
    {{"display", "Display Performance"}, display_page},
    {{"black", "Appearance of Black"}, black_page, true},
    {{"files", "File Handling"}, files_page},
};

// The page of a section id; any id that names none (the empty one too) shows General.
void page_of(PageArea& p, std::string_view id) {
  const auto section = std::ranges::find(kSections, id, [](const Section& s) { return s.entry.id; });
  (section != std::end(kSections) ? section->page : general_page)(p);
}

// ---- What OK reads ----

// The autocorrect pairs of the text, one a line: split at the first "→" or else the first "->", the
// wrong word trimmed and lower-cased, the correction trimmed; a line without a separator or with
// either side empty is skipped.
json::Array autocorrect_list(std::string_view text) {
  json::Array pairs;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;
    std::size_t at = line.find("\u2192");
    std::size_t width = std::string_view("\u2192").size();
    if (at == std::string_view::npos) {
      at = line.find("->");
      width = 2;
    }
    if (at == std::string_view::npos) continue;
    const std::string wrong = qv::detail::to_lower(utf8::trim_white_space(line.substr(0, at)));
    const std::string_view right = utf8::trim_white_space(line.substr(at + width));
    if (wrong.empty() || right.empty()) continue;
    pairs.push_back(json::Value(json::Array{json::Value(wrong), json::Value(right)}));
  }
  return pairs;
}

// The user words, one a line and each unchanged, empty lines too; a carriage return before a line
// feed is dropped, and what follows the last line feed is a word only when it is not empty.
json::Array word_lines(std::string_view text) {
  json::Array words;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    words.push_back(json::Value(line));
    start = end + 1;
  }
  return words;
}

// Only the keys the dialog holds: one a control client opened with a few fields leaves every other
// engine preference as stored. The autocorrect list goes out only when its text was edited, as its
// lines cannot carry back every pair a client or an older file stored.
json::Object engine_preferences(const Dialog& d) {
  using F = PreferencesFields;
  json::Object args;
  for (const char* key : {"scaleStrokes", "dimensionsIncludeStroke", "transformationsAreTotals", "absolutePageNumbers",
                          "highlightHj", "highlightKeeps", "highlightCustomTracking", "highlightSubstitutedFonts",
                          "richBlackOutput", "typographersQuotes", "showFontNamesInEnglish", "smartTextReflow",
                          "autocorrect", "showAddedText", "showNoteAnchors"}) {
    if (d.field(key) != nullptr) args.insert_or_assign(key, json::Value(d.b(key)));
  }
  if (d.field(F::recovery_minutes) != nullptr) {
    args.insert_or_assign("recoveryMinutes", finite_or_null(F::recovery_minutes(d).value_or(0.5)));
  }
  if (edited(d, F::autocorrect_text)) {
    args.insert_or_assign("autocorrectList", json::Value(autocorrect_list(F::autocorrect_text(d))));
  }
  return args;
}

}  // namespace preferences_body
}  // namespace

void preferences(CommandContext app, Context& ctx, Dialog& d) {
  using F = PreferencesFields;
  using namespace preferences_body;
  const bool document = d.field(F::horizontal_units) != nullptr;
  std::vector<StyleSection> sections;
  for (const Section& s : kSections) {
    if (document || !s.document_only) sections.push_back(s.entry);
  }
  const std::string current = F::section(d);
  // The height the host can give the body: the screen less the title, the buttons and the margins.
  const float offered = std::max(1.0f, ctx.screen_rect().height() - 140);
  const float height = std::min(offered, 440.0f);

  {
    const grid::Child list("preferences_sections", ImVec2(kSectionsWidth, height));
    section_list(app.ui_state.language, ctx, d, sections, kSectionsWidth);
  }
  ImGui::SameLine();
  grid::vertical_separator();
  ImGui::SameLine();
  {
    // One scroll position per section.
    const grid::Child options(("preferences_options" + current).c_str(), ImVec2(kPageWidth, height));
    PageArea page{app, ctx, d};
    page_of(page, current);
  }
  status_line(app.ui_state.language, ctx, d);
}

Result confirm_preferences(DesignApp& app, Dialog& d) {
  using F = PreferencesFields;
  using namespace preferences_body;
  // A step that fails stops the rest and brings the dialog back as it was, with the reason.
  const auto failed = [&](Result r) {
    d.set(F::status, json::Value(r.error()));
    app.ui_state.dialog = std::move(d);
    return r;
  };
  Result r = app.run("prefs.set", json::Value(engine_preferences(d)));
  if (!r) return failed(std::move(r));

  app.ui_state.dynamic_spelling = F::dynamic_spelling(d);
  if (d.field(F::user_words) != nullptr) {
    json::Value lines(word_lines(F::user_words(d)));
    // The words the document already has would only add an undo step that changes nothing, beside the
    // one of its preferences.
    const auto now = app.session().execute("spelling.words", json::Value(json::Object()));
    if (!now || !now->if_array() || *now != lines) {
      json::Object words;
      words.insert_or_assign("words", std::move(lines));
      if (r = app.run("spelling.setWords", json::Value(std::move(words))); !r) return failed(std::move(r));
    }
  }
  if (const std::optional<double> size = F::story_editor_size(d)) {
    app.ui_state.story_editor_size = static_cast<float>(std::clamp(*size, 8.0, 36.0));
  }
  menus::refresh_canvas(app.panes);

  const std::string quality = F::display_quality(d);
  const char* display = quality == "fast"      ? "view.fastDisplay"
                        : quality == "typical" ? "view.typicalDisplay"
                                               : "view.highQualityDisplay";
  if (r = app.run(display, json::Value(json::Object())); !r) return failed(std::move(r));
  json::Object black;
  black.insert_or_assign("on", json::Value(F::rich_black(d)));
  if (r = app.run("window.richBlack", json::Value(std::move(black))); !r) return failed(std::move(r));
  if (const std::optional<double> percent = F::ui_scale(d)) {
    json::Object scale;
    scale.insert_or_assign("scale", finite_or_null(*percent / 100.0));
    if (r = app.run("window.uiScale", json::Value(std::move(scale))); !r) return failed(std::move(r));
  }
  if (d.field(F::snap_align_edges) != nullptr) {
    json::Object snap;
    snap.insert_or_assign("alignEdges", json::Value(F::snap_align_edges(d)));
    snap.insert_or_assign("alignCenters", json::Value(F::snap_align_centers(d)));
    snap.insert_or_assign("smartDimensions", json::Value(F::snap_dimensions(d)));
    snap.insert_or_assign("smartSpacing", json::Value(F::snap_spacing(d)));
    if (const std::optional<double> zone = F::snap_zone(d)) snap.insert_or_assign("zone", json::Value(*zone));
    if (r = app.run("view.snapPreferences", json::Value(std::move(snap))); !r) return failed(std::move(r));
  }
  // Opened without a document: nothing of a document to write.
  if (d.field(F::horizontal_units) == nullptr) return json::Value();
  // Nothing of the document changed: no command, so no undo step and the document stays unmodified.
  json::Object document = document_preferences_args(d);
  if (document.empty()) return json::Value();
  if (r = app.run("document.preferences", json::Value(std::move(document))); !r) return failed(std::move(r));
  return r;
}

json::Object document_preferences_args(const Dialog& d) {
  using F = PreferencesFields;
  using namespace preferences_body;
  json::Object args;
  // A field the user left as it was shown, or one the dialog lacks, is not sent: the document keeps
  // its exact value rather than one read back from rounded text. Fields taken as they are:
  const auto copy = [&](json::Object& into, std::string_view key, std::string_view field) {
    if (edited(d, field)) into.insert_or_assign(key, *d.field(field));
  };
  const auto flag = [&](json::Object& into, std::string_view key, std::string_view field) {
    if (edited(d, field)) into.insert_or_assign(key, json::Value(d.b(field)));
  };
  const auto length = [&](std::string_view field) { return edited(d, field) ? d.m(field) : std::nullopt; };
  const auto number = [&](std::string_view field) { return edited(d, field) ? d.n(field) : std::nullopt; };
  const auto inner = [&](std::string_view key, json::Object members) {
    if (!members.empty()) args.insert_or_assign(key, json::Value(std::move(members)));
  };

  copy(args, "horizontalUnits", F::horizontal_units);
  copy(args, "verticalUnits", F::vertical_units);

  json::Object bg;
  // Only a name: the engine refuses any other reference and with it every other preference.
  if (const json::Value* v = d.field(F::baseline_relative_to); v && v->as_string() && edited(d, F::baseline_relative_to)) {
    bg.insert_or_assign("relativeTo", *v);
  }
  copy(bg, "color", F::baseline_color);
  if (const std::optional<double> start = length(F::baseline_start)) bg.insert_or_assign("start", json::Value(std::max(*start, 0.0)));
  if (const std::optional<double> step = length(F::baseline_increment); step && *step > 0) {
    bg.insert_or_assign("increment", json::Value(*step));
  }
  if (const std::optional<double> t = number(F::baseline_view_threshold)) {
    bg.insert_or_assign("viewThreshold", json::Value(std::clamp(*t / 100.0, 0.05, 40.0)));
  }
  inner("baselineGrid", std::move(bg));

  json::Object grid;
  flag(grid, "inBack", F::grid_in_back);
  copy(grid, "color", F::grid_color);
  for (const auto& [side, field] : {std::pair{"horizontal", F::grid_horizontal}, std::pair{"vertical", F::grid_vertical}}) {
    if (const std::optional<double> v = length(field); v && *v > 0) {
      grid.insert_or_assign(side, json::Value(*v));
    }
  }
  if (const std::optional<double> n = number(F::grid_subdivisions)) {
    grid.insert_or_assign("subdivisions", json::Value(static_cast<std::uint64_t>(std::clamp(*n, 1.0, 100.0))));
  }
  inner("grid", std::move(grid));

  for (const Json& key : {F::margin_color, F::column_color, F::bleed_color, F::slug_color}) copy(args, key, key);
  // The pair goes out whole, so either margin edited sends both.
  if (edited(d, F::pasteboard_h) || edited(d, F::pasteboard_v)) {
    const std::optional<double> h = F::pasteboard_h(d), v = F::pasteboard_v(d);
    if (h && v) args.insert_or_assign("pasteboard", json::Value(json::Array{std::max(*h, 0.0), std::max(*v, 0.0)}));
  }
  // Typed by a person as text, in points when bare; a number a control client put there is not read.
  if (const json::Value* k = d.field(F::keyboard_increment); k && k->as_string() && edited(d, F::keyboard_increment)) {
    if (const std::optional<double> step = F::keyboard_increment(d)) {
      args.insert_or_assign("keyboardIncrement", json::Value(std::max(*step, 0.001)));
    }
  }
  json::Object advanced;
  for (const char* name : {"superscriptSize", "superscriptPosition", "subscriptSize", "subscriptPosition"}) {
    const std::optional<double> n = number(std::string("adv.") + name);
    if (!n) continue;
    const bool size = std::string_view(name).ends_with("Size");
    advanced.insert_or_assign(name, json::Value(size ? std::clamp(*n, 1.0, 200.0) : std::clamp(*n, -500.0, 500.0)));
  }
  inner("advancedType", std::move(advanced));
  flag(args, "overprintBlack", F::overprint_black);
  flag(args, "glyphFallback", F::glyph_fallback);
  return args;
}

}  // namespace qv::ui::dialogs
