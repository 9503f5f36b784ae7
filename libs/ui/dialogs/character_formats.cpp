// The character attribute editors of the style dialogs and the sections built from them. Every editor
// reads its value from the dialog's fields (or the base values) each frame and writes its field at
// once when the user changes it; nothing is kept between frames.
#include "ui/dialogs/character_formats.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/utf8.hpp"
#include "doc/attrs/otf.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/detail/character_choices.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/panels.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The fields of the character sections read by name; every other is "c." and the attribute's key,
// read through CharFields.
struct CharacterFormatFields {
  // "fill" or "stroke": the colour the Character Color section edits.
  static constexpr Text color_target{"colorTarget"};
  // Has the "c." prefix spelled out because open_type_features writes it straight through the
  // dialog; reading goes through CharFields with the bare key "otfFeatures", which lands on the
  // same field.
  static constexpr Json otf_features{"c.otfFeatures"};  // the OpenType features, one list
};


using grid::caption;
using grid::number_entry;

// Null without a document, so callers test before they iterate. The pointer is into the document
// itself and is not to be kept past the current draw.
const std::vector<Swatch>* swatches_of(const DocState* doc) {
  return doc ? &doc->document->swatches : nullptr;
}

}  // namespace

// ---- Character fields ----

json::Value CharFields::get(const Dialog& dialog, std::string_view key) const {
  // A field found in the dialog wins over the base whatever it holds: the test is on the pointer,
  // so a null value found there is returned as it is and does not fall back to the base. A key in
  // neither place reads as null, which the editors take as unset.
  const std::string name = "c." + std::string(key);
  if (const json::Value* v = dialog.field(name)) return *v;
  if (const json::Value* v = base.find(key)) return *v;
  return json::Value();
}

// Takes the bare key and adds the prefix, so "hScale" is stored as "c.hScale". Only the dialog is
// written; the base values stay as they were, which is why get must look at the dialog first.
void CharFields::set(Dialog& dialog, std::string_view key, json::Value value) {
  dialog.set("c." + std::string(key), std::move(value));
}

// With allow_unset the box has three states, and clicks cycle them: unset to on, on to off, off to
// unset. Without it a click just flips the value, and a missing value counts as off, so the first
// click stores true.
void char_check(Context& ctx, Dialog& dialog, const CharFields& fields, std::string_view key, std::string_view label) {
  const json::Value v = fields.get(dialog, key);
  const bool on = v.as_bool().value_or(false);
  const bool mixed = fields.allow_unset && v.is_null();
  const std::string field = "c." + std::string(key);
  // The flag makes ImGui draw the mixed mark for an unset value. It is popped before the early
  // return below, as an unbalanced push would spill onto the items that follow.
  ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, mixed);
  const bool clicked = check_box(ctx, label, field, on, field);
  ImGui::PopItemFlag();
  if (!clicked) return;
  if (!fields.allow_unset) {
    CharFields::set(dialog, key, !on);
  } else if (const std::optional<bool> was = v.as_bool(); !was) {
    CharFields::set(dialog, key, true);
  } else if (*was) {
    CharFields::set(dialog, key, false);
  } else {
    CharFields::set(dialog, key, json::Value());
  }
}

namespace {

// char_choice's drop-down with its labels as they are shown.
void shown_choice(Context& ctx, Dialog& dialog, const CharFields& fields, std::string_view key,
                  std::span<const CharOption> options) {
  // The stored value is matched against the options as a whole JSON value, so an option can be a
  // plain string or an object such as {"kind": "optical"}. When nothing matches, face stays empty
  // and the closed drop-down shows blank.
  const json::Value v = fields.get(dialog, key);
  std::string face;
  for (const auto& [value, label] : options) {
    if (value == v) {
      face = label;
      break;
    }
  }
  // The combo is named "##choice" for every attribute; the pushed key is what keeps two drop-downs
  // in one window from sharing an ImGui ID.
  ImGui::PushID("cs");
  ImGui::PushID(std::string(key).c_str());
  if (begin_combo(ctx, "##choice", face, 200)) {
    if (fields.allow_unset) {
      const bool selected = v.is_null();
      // The label is a single space, as ImGui hides what follows "##" and uses it for the ID
      // alone. Choosing it stores null, the same state the selected test above looks for.
      if (ImGui::Selectable(" ##unset", selected)) CharFields::set(dialog, key, json::Value());
      record_item(ctx, WidgetRole::MenuItem, " ", selected);
    }
    for (std::size_t i = 0; i < options.size(); ++i) {
      // The index is the ID, so two options whose labels read the same in some language stay
      // separate items.
      ImGui::PushID(static_cast<int>(i));
      const std::string& label = options[i].second;
      const bool selected = options[i].first == v;
      // The label is put in display order for drawing only; the item is recorded with the label in
      // its original order.
      if (ImGui::Selectable(rtl::display_order(label).c_str(), selected)) CharFields::set(dialog, key, options[i].first);
      record_item(ctx, WidgetRole::MenuItem, label, selected);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace

void char_choice(std::string_view language, Context& ctx, Dialog& dialog, const CharFields& fields,
                 std::string_view key, std::span<const CharOption> options) {
  // Labels come in as English and are translated here. shown_choice does no translating of its
  // own, so a caller with names that must stay as written, such as char_swatch, goes to it
  // directly.
  std::vector<CharOption> shown;
  shown.reserve(options.size());
  for (std::size_t i = 0; i < options.size(); ++i) {
    shown.emplace_back(options[i].first, std::string(i18n::tr(language, options[i].second)));
  }
  shown_choice(ctx, dialog, fields, key, shown);
}

// Stored value times scale is what the user sees, and min and max are in the shown unit. With a
// scale of 100 a stored 0.85 shows as 85, and typing 90 stores 90 / 100 = 0.9. The scale must not
// be 0, since it is the divisor on the way back.
void char_number(Context& ctx, Dialog& dialog, const CharFields& fields, std::string_view key,
                 std::string_view unit, double scale, double min, double max) {
  const json::Value v = fields.get(dialog, key);
  std::optional<double> shown;
  if (const std::optional<double> n = v.is_number() ? v.as_f64() : std::nullopt) shown = *n * scale;
  const std::string id = "c." + std::string(key);
  // The result has two levels: the outer one is empty when the user changed nothing, the inner one
  // is empty when the field was cleared.
  const NumChange change = number_entry(ctx, id, shown, NumKind::number(unit, 2), min, max);
  if (!change) return;
  if (!*change) {
    // Clearing means unset only where unset is allowed. Elsewhere nothing is written, and the next
    // frame reads the old value again.
    if (fields.allow_unset) CharFields::set(dialog, key, json::Value());
    return;
  }
  const double stored = **change / scale;
  // JSON has no infinity or NaN, so a result that is not finite is stored as null.
  CharFields::set(dialog, key, std::isfinite(stored) ? json::Value(stored) : json::Value());
}

void char_swatch(std::string_view language, Context& ctx, Dialog& dialog, const CharFields& fields,
                 const DocState* doc, std::string_view key, std::optional<std::string_view> none_label) {
  // The labels are finished here, as shown_choice draws them as given. Without a document the list
  // holds at most the none_label entry.
  std::vector<CharOption> options;
  if (none_label) options.emplace_back(json::Value(""), std::string(i18n::tr(language, *none_label)));
  // The user's swatch names are shown as written: only the built-in ones are translated.
  if (const std::vector<Swatch>* all = swatches_of(doc)) {
    for (const Swatch& s : *all) options.emplace_back(json::Value(s.name), std::string(panels::swatch_label(language, s.name)));
  }
  shown_choice(ctx, dialog, fields, key, options);
}

// ---- Sections ----

namespace {

using grid::row_label;

bool begin_grid(const char* id, int columns, float across, float down) {
  return grid::begin(id, columns, across, down);
}
// Called only after begin_grid returned true; when it returns false the rows and this call are
// both skipped.
void end_grid() { grid::end(); }

// One labelled number of a grid, with scale, min and max as char_number takes them. The texts are
// views, so a key built at run time must be held in a string that outlives the row.
struct NumberRow {
  std::string_view label, key, unit;
  double scale, min, max;
};

void number_rows(std::string_view language, Context& ctx, Dialog& d, const CharFields& fields,
                 std::span<const NumberRow> rows) {
  // Each row fills the grid's two columns in order: the label first, then the entry.
  for (const NumberRow& r : rows) {
    row_label(language, ctx, r.label);
    char_number(ctx, d, fields, r.key, r.unit, r.scale, r.min, r.max);
  }
}

using character_choices::kLanguages;

}  // namespace

namespace {

// A missing value and one that is not text both read as empty, which the family and style rows
// treat as no choice made.
std::string text_of(const json::Value& v) { return std::string(v.as_string().value_or(std::string_view())); }

// The family drop-down: the blank entry (with allow_unset), then the font menu.
void font_family_row(CommandContext app, Context& ctx, Dialog& d, const CharFields& fields, const std::string& family) {
  // Holding the shared pointer keeps the list alive for the whole function, while both the closed
  // face and the open menu read from it.
  const std::shared_ptr<const panels::FamilyList> list = panels::font_menu(app, ctx);
  // Applies to the next window, which is the drop-down's popup, so it has to come before
  // begin_combo. It caps the menu at 440 points high and leaves the width free.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, 440.0f));
  if (!panels::begin_combo(ctx, "psfam", panels::family_label(*list, family), 200)) return;
  if (fields.allow_unset) {
    if (ImGui::Selectable(" ##unset", family.empty())) CharFields::set(d, "fontFamily", json::Value());
    record_item(ctx, WidgetRole::MenuItem, " ", family.empty());
  }
  // Holds a value only in the frame in which the user picks a family; in other frames nothing is
  // written.
  if (std::optional<std::string> chosen = panels::font_menu_body(app, ctx, *list, family, 200)) {
    CharFields::set(d, "fontFamily", json::Value(std::move(*chosen)));
  }
  ImGui::EndCombo();
}

// The style of the family: free text while a character style leaves the family open, else the
// family's styles as the font database lists them for the document.
void font_style_row(CommandContext app, Context& ctx, Dialog& d, const CharFields& fields, const std::string& family,
                    const std::string& style) {
  // Without a family there are no styles to list, so the name is typed. Once a family is set, the
  // drop-down below takes over.
  if (fields.allow_unset && family.empty()) {
    std::string text = style;
    ImGui::SetNextItemWidth(200);
    bool changed = false;
    {
      const detail::MirroredItem mirrored(200);
      take_first_focus();
      // ImGui edits the string's own buffer, hence capacity plus one for the terminator, and the
      // resize callback grows the string when the typed text no longer fits.
      changed = ImGui::InputText("##c.fontStyle", text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                                 detail::grow_string, &text);
    }
    record_item(ctx, WidgetRole::TextField, "c.fontStyle");
    if (changed) {
      // Text of white space alone counts as cleared and stores null. Other text is stored exactly
      // as typed, since the trimmed copy serves only for the test.
      CharFields::set(d, "fontStyle", utf8::trim_white_space(text).empty() ? json::Value() : json::Value(text));
    }
    return;
  }
  if (!panels::begin_combo(ctx, "pssty", style, 200)) return;
  if (fields.allow_unset) {
    if (ImGui::Selectable(" ##unset", style.empty())) CharFields::set(d, "fontStyle", json::Value());
    record_item(ctx, WidgetRole::MenuItem, " ", style.empty());
  }
  const DocState* doc = app.session().active_doc();
  // The styles are looked up in the active document's font scope, or in scope 0 when no document
  // is active.
  const std::vector<std::string> styles =
      app.session().fonts().scoped(doc ? doc->document->font_scope : 0).styles(family);
  for (std::size_t i = 0; i < styles.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(rtl::display_order(styles[i], ParagraphDirection::first_strong).c_str(), styles[i] == style)) CharFields::set(d, "fontStyle", json::Value(styles[i]));
    record_item(ctx, WidgetRole::MenuItem, styles[i], styles[i] == style);
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

// Leading in points: only a {"kind": "points"} leading shows its value; automatic shows empty.
void leading_row(Context& ctx, Dialog& d, const CharFields& fields) {
  // Leading is an object and not a plain number, so char_number cannot edit it. This row follows
  // the same steps with the number one level down, under "value".
  const json::Value v = fields.get(d, "leading");
  std::optional<double> shown;
  if (const json::Value* kind = v.find("kind"); kind && kind->as_string() == "points") {
    if (const json::Value* value = v.find("value"); value && value->is_number()) shown = value->as_f64();
  }
  const NumChange change = number_entry(ctx, "pslead", shown, NumKind::number(" pt", 2), 0, 5000);
  if (!change) return;
  if (!*change) {
    // With allow_unset an emptied field unsets the leading. Without it, nothing is written: an
    // automatic leading stays automatic.
    if (fields.allow_unset) CharFields::set(d, "leading", json::Value());
    return;
  }
  // The whole object is replaced, so typing 14 over an automatic leading turns it into {"kind":
  // "points", "value": 14}.
  json::Object leading;
  leading.insert_or_assign("kind", json::Value("points"));
  leading.insert_or_assign("value", std::isfinite(**change) ? json::Value(**change) : json::Value());
  CharFields::set(d, "leading", json::Value(std::move(leading)));
}

// Builds a value such as {"kind": "metrics"}, the form in which the kerning choices are both
// stored and compared.
json::Value kind_of(std::string_view kind) {
  json::Object o;
  o.insert_or_assign("kind", json::Value(kind));
  return json::Value(std::move(o));
}

}  // namespace

void basic_character_formats(CommandContext app, Context& ctx, Dialog& d, const CharFields& fields) {
  const std::string_view language = app.ui_state.language;
  // Both names are read before any row is drawn. A family picked in this frame therefore reaches
  // the style row in the next one, when the fields are read again.
  const std::string family = text_of(fields.get(d, "fontFamily"));
  const std::string style = text_of(fields.get(d, "fontStyle"));
  if (begin_grid("psc", 2, 8, 6)) {
    row_label(language, ctx, "Font Family:");
    font_family_row(app, ctx, d, fields, family);
    row_label(language, ctx, "Font Style:");
    font_style_row(app, ctx, d, fields, family, style);
    const NumberRow size[] = {{"Size:", "size", " pt", 1, 0.1, 1296}};
    number_rows(language, ctx, d, fields, size);
    row_label(language, ctx, "Leading:");
    leading_row(ctx, d, fields);
    row_label(language, ctx, "Kerning:");
    // The choice labelled "0" stores the kind "none", not a number.
    const CharOption kerning[] = {{kind_of("metrics"), "Metrics"}, {kind_of("optical"), "Optical"}, {kind_of("none"), "0"}};
    char_choice(language, ctx, d, fields, "kerning", kerning);
    const NumberRow tracking[] = {{"Tracking:", "tracking", "", 1, -1000, 10000}};
    number_rows(language, ctx, d, fields, tracking);
    row_label(language, ctx, "Case:");
    const CharOption cases[] = {{json::Value("normal"), "Normal"},
                                {json::Value("allCaps"), "All Caps"},
                                {json::Value("smallCaps"), "Small Caps"},
                                {json::Value("openTypeAllSmallCaps"), "OpenType All Small Caps"}};
    char_choice(language, ctx, d, fields, "capitalization", cases);
    row_label(language, ctx, "Position:");
    const CharOption positions[] = {{json::Value("normal"), "Normal"},
                                    {json::Value("superscript"), "Superscript"},
                                    {json::Value("subscript"), "Subscript"},
                                    {json::Value("otSuperscript"), "OpenType Superscript"},
                                    {json::Value("otSubscript"), "OpenType Subscript"},
                                    {json::Value("otNumerator"), "OpenType Numerator"},
                                    {json::Value("otDenominator"), "OpenType Denominator"}};
    char_choice(language, ctx, d, fields, "position", positions);
    end_grid();
  }
  ImGui::Dummy(ImVec2(0, 4));
  // The switches carry their own labels, so both columns hold check boxes: underline and ligatures
  // in the first row, strikethrough and no break in the second.
  if (begin_grid("pscb", 2, 16, 4)) {
    static constexpr std::pair<std::string_view, std::string_view> kSwitches[] = {
        {"underline", "Underline"}, {"ligatures", "Ligatures"}, {"strikethrough", "Strikethrough"}, {"noBreak", "No Break"}};
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
      if (i % 2 == 0) ImGui::TableNextRow();
      ImGui::TableNextColumn();
      char_check(ctx, d, fields, kSwitches[i].first, i18n::tr(language, kSwitches[i].second));
    }
    end_grid();
  }
}

void advanced_character_formats(std::string_view language, Context& ctx, Dialog& d, const CharFields& fields) {
  if (!begin_grid("csa", 2, 8, 6)) return;
  // The two scales are stored as ratios and shown as percentages: the limits 1 and 1000 stand for
  // 0.01 and 10 in the attributes. Shift and skew are stored as shown.
  static constexpr NumberRow kRows[] = {
      {"Horizontal Scale:", "hScale", "%", 100, 1, 1000},
      {"Vertical Scale:", "vScale", "%", 100, 1, 1000},
      {"Baseline Shift:", "baselineShift", " pt", 1, -5000, 5000},
      {"Skew:", "skew", "°", 1, -85, 85},
  };
  number_rows(language, ctx, d, fields, kRows);
  row_label(language, ctx, "Language:");
  std::vector<CharOption> options;
  // The English name is both the stored value and the label. char_choice translates only the
  // label, so what is stored does not depend on the interface language.
  for (const std::string_view name : kLanguages) options.emplace_back(json::Value(name), std::string(name));
  char_choice(language, ctx, d, fields, "language", options);
  end_grid();
}

// The prefix is itself the key of the on/off switch and the stem of the other four keys:
// "underline" leads to "underlineWeight", "underlineOffset", "underlineColor" and "underlineTint".
// A prefix other than "underline" gets the strikethrough label.
void line_options(std::string_view language, Context& ctx, Dialog& d, const CharFields& fields, const DocState* doc,
                  std::string_view prefix) {
  const bool under = prefix == "underline";
  char_check(ctx, d, fields, prefix, i18n::tr(language, under ? "Underline On" : "Strikethrough On"));
  ImGui::Dummy(ImVec2(0, 4));
  // The grid has the same ID for either line; the pushed prefix tells the two apart.
  ImGui::PushID("csline");
  ImGui::PushID(std::string(prefix).c_str());
  if (begin_grid("grid", 2, 8, 6)) {
    const std::string p(prefix);
    // These strings own the keys that the NumberRow entries below only view, so they must stay in
    // scope until the last number_rows call.
    const std::string weight = p + "Weight", offset = p + "Offset", color = p + "Color", tint = p + "Tint";
    const NumberRow lengths[] = {{"Weight:", weight, " pt", 1, 0, 800}, {"Offset:", offset, " pt", 1, -800, 800}};
    number_rows(language, ctx, d, fields, lengths);
    row_label(language, ctx, "Color:");
    char_swatch(language, ctx, d, fields, doc, color, std::string_view("(Text Color)"));
    const NumberRow tints[] = {{"Tint:", tint, "%", 100, 0, 100}};
    number_rows(language, ctx, d, fields, tints);
    end_grid();
  }
  ImGui::PopID();
  ImGui::PopID();
}

void character_color(std::string_view language, Context& ctx, Dialog& d, const CharFields& fields,
                     const DocState* doc) {
  using F = CharacterFormatFields;
  const json::Value* target = d.field(F::color_target);
  // Fill is the default: a missing field, or one with any other value, edits the fill.
  const bool stroke = target && target->as_string() == "stroke";
  const std::string_view key = stroke ? "stroke" : "fill";
  const std::string_view tint_key = stroke ? "strokeTint" : "fillTint";

  const std::string fill_label(i18n::tr(language, "Fill")), stroke_label(i18n::tr(language, "Stroke"));
  // A click changes only the field. The keys were chosen above, so the rest of this frame still
  // shows the old target and the next frame shows the new one.
  if (grid::tab_button(ctx, fill_label, !stroke)) {
    d.set(F::color_target, json::Value("fill"));
  }
  ImGui::SameLine();
  if (grid::tab_button(ctx, stroke_label, stroke)) {
    d.set(F::color_target, json::Value("stroke"));
  }

  const json::Value cur = fields.get(d, key);
  const std::string current(cur.as_string().value_or(std::string_view()));
  ImGui::PushID("cscolor");
  // Fill and stroke get IDs of their own, so ImGui does not carry the state of one swatch list
  // over to the other.
  ImGui::PushID(std::string(key).c_str());
  const std::vector<Swatch>* all = swatches_of(doc);
  const float count = all ? static_cast<float>(all->size()) : 0.0f;
  // The list is as tall as its rows, up to 220 points: at 20 points a row, 5 swatches take 100,
  // while 20 would need 400 and scroll within 220. The lower limit of 1 matters for an empty list,
  // because ImGui takes a child height of 0 as all the space left.
  const float height = std::clamp(count * (ImGui::GetTextLineHeightWithSpacing() + 2.0f), 1.0f, 220.0f);
  if (const grid::Child swatch_list("list", ImVec2(0, height)); swatch_list) {
    if (all != nullptr) {
      for (std::size_t i = 0; i < all->size(); ++i) {
        const Swatch& s = (*all)[i];
        ImGui::PushID(static_cast<int>(i));
        {
          const detail::MirroredItem mirrored(14);
          // Reserves the chip's square. The visibility test and the rectangle below refer to this
          // last item, so no other item may come between.
          ImGui::Dummy(ImVec2(14, 14));
        }
        // Rows scrolled out of view keep their place but skip the painting.
        if (ImGui::IsItemVisible()) {
          const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
          detail::WidgetPainter p(ctx);
          widgets::paint_chip(*p, Rect{{a.x, a.y}, {b.x, b.y}}, widgets::swatch_colors(*all, s.name, 1.0f));
        }
        ImGui::SameLine();
        // An unset colour reads as empty text in current; the second test makes sure that it marks
        // no swatch as selected.
        const bool selected = s.name == current && cur.as_string().has_value();
        if (grid::selectable(ctx, std::string(panels::swatch_label(language, s.name)), selected, ImVec2(-1, 0), {}, {},
                             WidgetRole::MenuItem)) {
          // Where unset is allowed, a click on the swatch already selected clears the colour, as
          // this list has no blank entry. Otherwise the click stores the swatch's name.
          d.set("c." + std::string(key),
                fields.allow_unset && selected ? json::Value() : json::Value(s.name));
        }
        ImGui::PopID();
      }
    }
  }
  ImGui::PopID();
  ImGui::PopID();

  if (begin_grid("cscg", 2, 8, 6)) {
    // Only the tint follows the target. The weight row edits "strokeWeight" under either tab.
    const NumberRow rows[] = {{"Tint:", tint_key, "%", 100, 0, 100}, {"Weight:", "strokeWeight", " pt", 1, 0, 800}};
    number_rows(language, ctx, d, fields, rows);
    end_grid();
  }
}

void open_type_features(std::string_view language, Context& ctx, Dialog& d, const CharFields& fields) {
  using F = CharacterFormatFields;
  using character_choices::kFeatures;
  using character_choices::kFigures;

  // The features, the figure style and the stylistic sets all live in one list. The controls edit
  // this copy, each seeing the changes made above it in the same frame, and it is written back
  // once at the end. Entries that are not text are left out of the copy, so the next write drops
  // them.
  std::vector<std::string> list;
  const json::Value stored = fields.get(d, "otfFeatures");
  if (const json::Array* items = stored.if_array()) {
    for (const json::Value& v : *items) {
      if (const std::optional<std::string_view> s = v.as_string()) list.emplace_back(*s);
    }
  }
  bool changed = false;

  if (begin_grid("csot", 2, 16, 4)) {
    for (std::size_t i = 0; i < std::size(kFeatures); ++i) {
      const auto& [tag, label] = kFeatures[i];
      if (i % 2 == 0) ImGui::TableNextRow();
      ImGui::TableNextColumn();
      const bool on = otf::is_on(list, tag);
      const std::string id = "otf." + std::string(tag);
      if (check_box(ctx, i18n::tr(language, label), id, on, id)) {
        otf::set(list, tag, !on);
        changed = true;
      }
    }
    end_grid();
  }
  ImGui::Dummy(ImVec2(0, 6));

  grid::label(ctx, std::string(i18n::tr(language, "Figure Style:")));
  ImGui::SameLine();
  const std::string_view figures = otf::figures(list);
  std::string face;
  for (const auto& [name, label] : kFigures) {
    if (name == figures) face = std::string(i18n::tr(language, label));
  }
  if (begin_combo(ctx, "##csfig", face, 180)) {
    for (const auto& [name, label] : kFigures) {
      const std::string shown(i18n::tr(language, label));
      if (ImGui::Selectable(rtl::display_order(shown).c_str(), name == figures) && otf::set_figures(list, name)) changed = true;
      record_item(ctx, WidgetRole::MenuItem, shown, name == figures);
    }
    ImGui::EndCombo();
  }

  ImGui::Dummy(ImVec2(0, 4));
  grid::label(ctx, std::string(i18n::tr(language, "Stylistic Sets")));
  // Bit n - 1 stands for set n, so sets 1 and 3 give 1 + 4 = 5.
  const std::uint32_t mask = otf::stylistic_sets(list);
  if (begin_grid("csss", 10, 2, 2)) {
    for (int n = 1; n <= 20; ++n) {
      // Starts a new row at 1 and at 11, which lays the twenty sets out in two rows of ten.
      if ((n - 1) % 10 == 0) ImGui::TableNextRow();
      ImGui::TableNextColumn();
      const bool on = (mask >> (n - 1)) & 1u;
      const std::string text = std::to_string(n);
      if (grid::selectable(ctx, text, on, ImVec2(28, 20), {}, "ss" + text)) {
        // The exclusive or flips the one clicked set and keeps the others: with sets 1 and 3 on,
        // clicking 3 gives 5 ^ 4 = 1, leaving set 1 alone.
        otf::set_stylistic_sets(list, mask ^ (1u << (n - 1)));
        changed = true;
      }
    }
    end_grid();
  }

  // Written only after a change. Writing on every draw would put a field in the dialog that hides
  // the base value although the user touched nothing.
  if (changed) {
    json::Array out;
    for (const std::string& s : list) out.push_back(json::Value(s));
    // The result is stored as a list even when it has become empty, so turning the last feature
    // off overrides the base instead of falling back to it.
    d.set(F::otf_features, json::Value(std::move(out)));
  }
}

}  // namespace qv::ui::dialogs
