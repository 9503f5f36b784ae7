// New Document ("newDocument"): a new document's page size, pages, columns, margins and bleed, and
// whether it starts with a primary text frame. Lengths stay the text typed until OK reads them, a
// bare number as picas.
#include "ui/dialogs/new_document.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct NewDocumentFields {
  static constexpr Text preset{"preset"};
  static constexpr Picas width{"width"}, height{"height"};
  static constexpr Number pages{"pages"};
  static constexpr Flag facing_pages{"facingPages"};
  static constexpr Number columns{"columns"};
  static constexpr Picas gutter{"gutter"};
  static constexpr Picas margin_top{"marginTop"}, margin_bottom{"marginBottom"},
      margin_inside{"marginInside"}, margin_outside{"marginOutside"};
  static constexpr Picas bleed{"bleed"};
  static constexpr Flag primary_text_frame{"primaryTextFrame"};
};

// A page size offered by the preset drop-down, with the texts its fields take. Print sizes are set
// in facing pages; screen sizes (a pixel counts as a point) are single pages.
struct PageSizePreset {
  std::string_view name;  // the English name the "preset" field keeps; shown in the interface language
  std::string_view width, height;
  bool facing_pages;
};

constexpr PageSizePreset kPageSizePresets[] = {
    {"Letter", "51p0", "66p0", true},
    {"Legal", "51p0", "84p0", true},
    {"Tabloid", "66p0", "102p0", true},
    {"Letter - Half", "33p0", "51p0", true},
    {"A3", "297 mm", "420 mm", true},
    {"A4", "210 mm", "297 mm", true},
    {"A5", "148 mm", "210 mm", true},
    {"A6", "105 mm", "148 mm", true},
    {"B5", "176 mm", "250 mm", true},
    {"Business Card", "21p0", "12p0", true},
    {"Postcard", "36p0", "24p0", true},
    {"Web 1920 \u00d7 1080", "1920 px", "1080 px", false},
    {"Web 1366 \u00d7 768", "1366 px", "768 px", false},
    {"Web 1024 \u00d7 768", "1024 px", "768 px", false},
    {"Mobile 1080 \u00d7 1920", "1080 px", "1920 px", false},
    {"Mobile 390 \u00d7 844", "390 px", "844 px", false},
    {"Tablet 1024 \u00d7 1366", "1024 px", "1366 px", false},
};

// The name a preset is shown by: its own in the interface language; any other text (a "preset" a
// control client set) as it stands.
std::string shown_preset(std::string_view lang, std::string_view name) {
  for (const PageSizePreset& p : kPageSizePresets) {
    if (p.name == name) return std::string(i18n::tr(lang, p.name));
  }
  return std::string(name);
}

// The preset drop-down: a choice fills in the size and facing pages and leaves the other fields.
void preset_combo(std::string_view lang, Context& ctx, Dialog& d) {
  using F = NewDocumentFields;
  const std::string current = F::preset(d);
  const std::string face = shown_preset(lang, current);
  ImGui::SetNextItemWidth(180);
  const bool open = ui::detail::begin_combo("##preset", face, ImGuiComboFlags_HeightLargest);
  record_item(ctx, WidgetRole::Other, face);
  if (!open) return;
  for (const PageSizePreset& p : kPageSizePresets) {
    const std::string label(i18n::tr(lang, p.name));
    const bool selected = p.name == current;
    if (ImGui::Selectable(rtl::display_order(label).c_str(), selected)) {
      d.set(F::preset, json::Value(p.name));
      d.set(F::width, json::Value(p.width));
      d.set(F::height, json::Value(p.height));
      d.set(F::facing_pages, p.facing_pages);
    }
    record_item(ctx, WidgetRole::MenuItem, label, selected);
  }
  ImGui::EndCombo();
}

// One cell of a row: a label, a text field 80 points wide, a check box, or nothing.
struct NewDocumentCell {
  enum Kind : std::uint8_t { label, field, check, none } kind = none;
  std::string_view text;      // the label's or check box's English text, or the field's key
  std::string_view key = {};  // the check box's field
};

// The rows of the fields, four cells each: label, field, then a label and field or a check box.
constexpr NewDocumentCell kNewDocumentRows[][4] = {
    {{NewDocumentCell::label, i18n::mark("Width")},
     {NewDocumentCell::field, "width"},
     {NewDocumentCell::label, i18n::mark("Height")},
     {NewDocumentCell::field, "height"}},
    {{NewDocumentCell::label, "Pages"},
     {NewDocumentCell::field, "pages"},
     {},
     {NewDocumentCell::check, i18n::mark("Facing Pages"), "facingPages"}},
    {{NewDocumentCell::label, i18n::mark("Columns")},
     {NewDocumentCell::field, "columns"},
     {NewDocumentCell::label, i18n::mark("Gutter")},
     {NewDocumentCell::field, "gutter"}},
    {{NewDocumentCell::label, i18n::mark("Top")},
     {NewDocumentCell::field, "marginTop"},
     {NewDocumentCell::label, i18n::mark("Bottom")},
     {NewDocumentCell::field, "marginBottom"}},
    {{NewDocumentCell::label, i18n::mark("Inside")},
     {NewDocumentCell::field, "marginInside"},
     {NewDocumentCell::label, i18n::mark("Outside")},
     {NewDocumentCell::field, "marginOutside"}},
    {{NewDocumentCell::label, i18n::mark("Bleed")},
     {NewDocumentCell::field, "bleed"},
     {},
     {NewDocumentCell::check, "Primary Text Frame", "primaryTextFrame"}},
};

void draw_new_document_cell(std::string_view lang, Context& ctx, Dialog& d, const NewDocumentCell& cell,
                            bool rtl_rows, int column) {
  ImGui::TableSetColumnIndex(column);
  switch (cell.kind) {
    case NewDocumentCell::label:
      ImGui::AlignTextToFramePadding();
      rtl::label(ctx, std::string(i18n::tr(lang, cell.text)));
      break;
    case NewDocumentCell::field:
      text_field(ctx, d, cell.text, 80);
      break;
    case NewDocumentCell::check:
      if (rtl_rows) {
        // The caption reads into its box from the left, laid out as right-to-left text.
        ImGui::AlignTextToFramePadding();
        rtl::label(ctx, std::string(i18n::tr(lang, cell.text)));
        ImGui::SameLine();
        check(ctx, d, cell.key, "");
      } else {
        check(ctx, d, cell.key, i18n::tr(lang, cell.text));
      }
      break;
    case NewDocumentCell::none:
      break;
  }
}

}  // namespace

void new_document(CommandContext app, Context& ctx, Dialog& d) {
  const std::string& lang = app.ui_state.language;
  // In Arabic each row reads from the right: its cells go into the grid's columns in reverse order.
  const bool rtl_rows = lang == "ar";
  if (grid::begin("nd_preset", 2)) {
    ImGui::TableNextRow();
    if (rtl_rows) {
      ImGui::TableNextColumn();
      preset_combo(lang, ctx, d);
      grid::cell_label(lang, ctx, "Preset");
    } else {
      grid::cell_label(lang, ctx, "Preset");
      ImGui::TableNextColumn();
      preset_combo(lang, ctx, d);
    }
    grid::end();
  }
  if (!grid::begin("nd", 4)) return;
  for (const auto& row : kNewDocumentRows) {
    ImGui::TableNextRow();
    // Drawn in reading order either way, so that the first field drawn, which takes the keyboard as
    // the dialog opens, is the first one read (the width, at the right in Arabic).
    for (int i = 0; i < 4; ++i) draw_new_document_cell(lang, ctx, d, row[i], rtl_rows, rtl_rows ? 3 - i : i);
  }
  grid::end();
}

void seed_new_document(Dialog& d) {
  using F = NewDocumentFields;
  const auto text = [](std::string_view t) { return json::Value(t); };
  const auto num = [](std::uint64_t n) { return json::Value(n); };
  fill_defaults(d, {{F::preset, text("Letter")},
                    {F::width, text("51p0")},
                    {F::height, text("66p0")},
                    {F::pages, num(1)},
                    {F::facing_pages, true},
                    {F::columns, num(1)},
                    {F::gutter, text("1p0")},
                    {F::margin_top, text("3p0")},
                    {F::margin_bottom, text("3p0")},
                    {F::margin_inside, text("3p0")},
                    {F::margin_outside, text("3p0")},
                    {F::bleed, text("0p0")},
                    {F::primary_text_frame, false}});
}

Result confirm_new_document(CommandContext app, Dialog& d) {
  using F = NewDocumentFields;
  json::Object margins;
  margins.insert_or_assign("top", length_or(d, F::margin_top, 36));
  margins.insert_or_assign("bottom", length_or(d, F::margin_bottom, 36));
  margins.insert_or_assign("inside", length_or(d, F::margin_inside, 36));
  margins.insert_or_assign("outside", length_or(d, F::margin_outside, 36));
  json::Object args;
  args.insert_or_assign("width", length_or_null(d, F::width));
  args.insert_or_assign("height", length_or_null(d, F::height));
  args.insert_or_assign("pages", count(d, F::pages, 1));
  args.insert_or_assign("facingPages", F::facing_pages(d));
  args.insert_or_assign("columns", count(d, F::columns, 1));
  args.insert_or_assign("gutter", length_or(d, F::gutter, 12));
  args.insert_or_assign("margins", json::Value(std::move(margins)));
  args.insert_or_assign("bleed", length_or(d, F::bleed, 0));
  args.insert_or_assign("primaryTextFrame", F::primary_text_frame(d));
  return app.run("file.new", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs
