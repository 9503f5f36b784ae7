// Document Setup: the active document's intent, pages, binding, page size (with the presets and the
// orientation switch), bleed and slug, seeded from the layout command's report and sent back to it on
// OK. Lengths are text in the document's horizontal unit until OK reads them.

#include <algorithm>
#include <cmath>
#include <utility>

#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/session.hpp"
#include "geom/units.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/document_setup.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The Document Setup dialog's fields. The bleed and slug sides are "bleed" or "slug" followed by a
// name of kSides, lengths like the page size.
struct DocumentSetupFields {
  // Each constant plays two parts: passed as a key it names the field, as in `d.set(F::width,
  // ...)`, and called with a dialog it reads that field as its type.
  static constexpr Text intent{"intent"};  // "print", "web" or "mobile"
  static constexpr Number pages{"pages"};
  static constexpr Number start_page{"startPage"};
  static constexpr Flag facing_pages{"facingPages"};
  static constexpr Text binding{"binding"};  // "leftToRight" or "rightToLeft"
  static constexpr Picas width{"width"};
  static constexpr Picas height{"height"};
  static constexpr Flag adjust_layout{"adjustLayout"};
  static constexpr Json setup{"_setup"};  // the report the dialog was opened with
};

// The order is also the index into the report's four-number "bleed" and "slug" arrays, and the
// untranslated names end the field keys, as in "slugInside". Reordering or rewording them
// therefore changes which number a side gets or which key it lives under.
constexpr const char* kSides[] = {i18n::mark("Top"), i18n::mark("Bottom"), i18n::mark("Inside"),
                                  i18n::mark("Outside")};

// "Custom" when no preset has exactly this size, its own orientation only, within half a point.
std::string_view preset_name(double w, double h) {
  // Both differences must stay under 0.5 and the first match in list order wins: beside a 612 wide
  // preset, 612.4 matches and 612.5 does not.
  for (const qv::Preset& p : qv::presets()) {
    if (std::abs(p.width - w) < 0.5 && std::abs(p.height - h) < 0.5) return p.name;
  }
  return "Custom";
}

// Each side falls back alone when its text does not read, so the preset and orientation controls
// have numbers to compare even while a length is half typed. The fallback is for display;
// document_setup_args does not use it.
std::pair<double, double> shown_size(const Dialog& d) {
  return {DocumentSetupFields::width(d).value_or(612), DocumentSetupFields::height(d).value_or(792)};
}

// A drop-down `id` showing `face`, listing (value, label) entries; a choice stores its value in `key`.
void choice(Context& ctx, Dialog& d, const char* id, std::string_view key, const std::string& face,
            std::span<const std::pair<std::string, std::string>> entries, float width) {
  if (!begin_combo(ctx, std::string("##") + id, face, width)) return;
  for (const auto& [value, label] : entries) {
    // The chosen row is found by its label, not by the stored value, so `face` has to be exactly
    // one of the translated labels.
    const bool selected = label == face;
    if (ImGui::Selectable(rtl::display_order(label).c_str(), selected)) d.set(key, json::Value(value));
    record_item(ctx, WidgetRole::MenuItem, label, selected);
  }
  ImGui::EndCombo();
}

// A key the report lacks becomes JSON null, so the field is still present in the dialog.
json::Value number_or_null(const json::Value* v) { return v ? *v : json::Value(); }

// A whole number of at least 1, saturating at 64 bits; none when the field does not read as a number.
std::optional<std::uint64_t> at_least_one(const Dialog& d, std::string_view key) {
  const std::optional<double> n = d.n(key);
  if (!n) return std::nullopt;
  // Raised to 1 first, then cut towards zero: "0" and "-3" give 1, "2.9" gives 2.
  const double v = std::trunc(std::max(*n, 1.0));
  // The literal is 2^64, the first double beyond the 64-bit range; converting it or anything
  // larger would be undefined behaviour.
  if (v >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

}  // namespace

void open_document_setup(CommandContext app) {
  // This is the command that OK runs with arguments; here it gets an empty object and its result
  // serves as the report.
  auto report = app.session().execute("layout.documentSetup", json::Object());
  if (!report) return;
  const DocState* doc = app.session().active_doc();
  const Unit unit = doc ? doc->document->settings.horizontal_units : Unit::picas;
  // A value that is missing, not a number or not finite becomes the text of 0, so a length field
  // is seeded with a readable text whatever the report holds.
  const auto length = [&](const json::Value* v) {
    const double points = v && v->is_number() ? v->as_f64().value_or(0) : 0;
    return json::Value(units::format_measure_prec(unit, 3, std::isfinite(points) ? points : 0));
  };
  json::Object fields;
  for (const char* key : {"intent", "pages", "startPage", "facingPages", "binding"}) {
    fields.insert_or_assign(key, number_or_null(report->find(key)));
  }
  using F = DocumentSetupFields;
  // The report has to be read before it is moved into F::setup below; a lookup after that move
  // would find nothing dependable.
  fields.insert_or_assign(F::width, length(report->find("width")));
  fields.insert_or_assign(F::height, length(report->find("height")));
  for (const char* group : {"bleed", "slug"}) {
    const json::Value* v = report->find(group);
    const json::Array* sides = v ? v->if_array() : nullptr;
    for (std::size_t i = 0; i < 4; ++i) {
      // An array with fewer than four entries is not used in part: all four sides of that group
      // then show 0.
      const json::Value* side = sides && sides->size() >= 4 ? &(*sides)[i] : nullptr;
      fields.insert_or_assign(std::string(group) + kSides[i], length(side));
    }
  }
  // What the document had, for the sides that do not read on OK.
  fields.insert_or_assign(F::setup, std::move(*report));
  set_dialog(app, Dialog::new_("documentSetup", json::Value(std::move(fields))));
}

void document_setup(CommandContext app, Context& ctx, Dialog& d) {
  using F = DocumentSetupFields;
  const std::string_view language = app.ui_state.language;
  const auto tr = [&](std::string_view text) { return std::string(i18n::tr(language, text)); };
  if (grid::begin("ds", 4)) {
    ImGui::TableNextRow();
    grid::cell_label(language, ctx, "Intent:");
    ImGui::TableNextColumn();
    const std::string intent = F::intent(d);
    const std::pair<std::string, std::string> intents[] = {{"print", tr("Print")}, {"web", tr("Web")}, {"mobile", tr("Mobile")}};
    // Any intent other than "web" or "mobile" shows as Print, but the field keeps its own value,
    // and OK sends that value unless a row is chosen.
    choice(ctx, d, "ds_intent", F::intent, intent == "web" ? tr("Web") : intent == "mobile" ? tr("Mobile") : tr("Print"),
           intents, 110);
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();

    ImGui::TableNextRow();
    grid::cell_label(language, ctx, "Number of Pages:");
    ImGui::TableNextColumn();
    text_field(ctx, d, F::pages, 60);
    ImGui::TableNextColumn();
    check(ctx, d, F::facing_pages, tr("Facing Pages"));
    ImGui::TableNextColumn();

    ImGui::TableNextRow();
    grid::cell_label(language, ctx, "Start Page #:");
    ImGui::TableNextColumn();
    text_field(ctx, d, F::start_page, 60);

    ImGui::TableNextRow();
    grid::cell_label(language, ctx, "Binding:");
    ImGui::TableNextColumn();
    const std::pair<std::string, std::string> bindings[] = {{"leftToRight", tr("Left to Right")},
                                                            {"rightToLeft", tr("Right to Left")}};
    choice(ctx, d, "ds_binding", F::binding, F::binding(d) == "rightToLeft" ? tr("Right to Left") : tr("Left to Right"),
           bindings, 110);
    grid::end();
  }

  ImGui::Dummy(ImVec2(0, 8));
  grid::heading(ctx, tr("Page Size"));
  // The size is read once, ahead of the widgets that change it, so a new preset or a swap reaches
  // the preset name and the orientation buttons in the next frame.
  const auto [w, h] = shown_size(d);
  if (grid::begin("ds_size", 2)) {
    ImGui::TableNextRow();
    grid::cell_label(language, ctx, "Size:");
    ImGui::TableNextColumn();
    const std::string_view current = preset_name(w, h);
    if (begin_combo(ctx, "##ds_preset", std::string(i18n::tr(language, current)), 140)) {
      for (const qv::Preset& p : qv::presets()) {
        const std::string label(i18n::tr(language, p.name));
        // Presets are compared by untranslated name; the translation is for display.
        if (ImGui::Selectable(rtl::display_order(label).c_str(), p.name == current)) {
          // The texts are written in the preset's own units, which may differ from the document's.
          d.set(F::width, json::Value(units::format_measure_prec(p.units, 3, p.width)));
          d.set(F::height, json::Value(units::format_measure_prec(p.units, 3, p.height)));
        }
        record_item(ctx, WidgetRole::MenuItem, label, p.name == current);
      }
      ImGui::EndCombo();
    }

    ImGui::TableNextRow();
    grid::cell_label(language, ctx, "Orientation:");
    ImGui::TableNextColumn();
    // A square page counts as portrait.
    const bool portrait = h >= w;
    const std::string portrait_label = tr("Portrait"), landscape_label = tr("Landscape");
    bool swap = false;
    // A click on the orientation already in force leaves `swap` false, so it does not turn the
    // page back.
    if (grid::tab_button(ctx, portrait_label, portrait)) swap = !portrait;
    ImGui::SameLine();
    if (grid::tab_button(ctx, landscape_label, !portrait)) swap = portrait;
    if (swap) {
      // Both texts are copied before either is set, or the first write would lose one of them.
      // Swapping texts rather than numbers keeps what was typed: 612 by 792 becomes 792 by 612
      // without reformatting.
      const std::string width = d.s(F::width), height = d.s(F::height);
      d.set(F::width, json::Value(height));
      d.set(F::height, json::Value(width));
    }

    for (const auto& [key, label] : {std::pair{F::width, "Width:"}, std::pair{F::height, "Height:"}}) {
      ImGui::TableNextRow();
      grid::cell_label(language, ctx, label);
      ImGui::TableNextColumn();
      text_field(ctx, d, key, 80);
    }
    grid::end();
  }

  ImGui::Dummy(ImVec2(0, 8));
  grid::heading(ctx, tr("Bleed and Slug"));
  if (grid::begin("ds_bleed", 5)) {
    ImGui::TableNextRow();
    // The corner cell stays empty so that the side names stand above their boxes.
    ImGui::TableNextColumn();
    for (const char* side : kSides) grid::cell_label(language, ctx, side);
    for (const auto& [group, label] : {std::pair{"bleed", "Bleed:"}, std::pair{"slug", "Slug:"}}) {
      ImGui::TableNextRow();
      grid::cell_label(language, ctx, label);
      for (const char* side : kSides) {
        ImGui::TableNextColumn();
        // The key is built as in open_document_setup and document_setup_args, for example "bleed"
        // and "Top" give "bleedTop"; the three must agree.
        text_field(ctx, d, std::string(group) + side, 60);
      }
    }
    grid::end();
  }
  // open_document_setup does not seed this flag, so the field is absent until the box is first
  // clicked.
  check(ctx, d, F::adjust_layout, tr("Adjust Layout (objects follow the new page size)"));
}

json::Object document_setup_args(const Dialog& d) {
  using F = DocumentSetupFields;
  const json::Value* setup = F::setup(d);
  // Builds one group's four numbers in kSides order, each side falling back by itself. With a
  // reported bleed of 9, 9, 9, 9 and an unreadable "bleedTop", the top is sent as 9 and the other
  // three as typed.
  const auto sides = [&](std::string_view group) {
    const json::Value* kept = setup ? setup->find(group) : nullptr;
    const json::Array* was = kept ? kept->if_array() : nullptr;
    json::Array out;
    for (std::size_t i = 0; i < 4; ++i) {
      double fallback = 0;
      // The fallback comes from the report's number, not from the seeded text, and is 0 when the
      // report has no number at that index.
      if (was && i < was->size() && (*was)[i].is_number()) fallback = (*was)[i].as_f64().value_or(0);
      out.push_back(json::Value(d.m(std::string(group) + kSides[i]).value_or(fallback)));
    }
    return json::Value(std::move(out));
  };
  json::Object args;
  args.insert_or_assign("intent", json::Value(F::intent(d)));
  // A count that does not read is left out, so the document keeps its pages.
  if (const auto pages = at_least_one(d, F::pages)) args.insert_or_assign("pages", json::Value(*pages));
  if (const auto start = at_least_one(d, F::start_page)) args.insert_or_assign("startPage", json::Value(*start));
  args.insert_or_assign("facingPages", json::Value(F::facing_pages(d)));
  args.insert_or_assign("binding", json::Value(F::binding(d)));
  for (const Picas& key : {F::width, F::height}) {
    // A size that does not read is sent as null under its key, neither left out like a count nor
    // replaced by the opening size.
    const std::optional<double> v = key(d);
    args.insert_or_assign(key, v ? json::Value(*v) : json::Value());
  }
  args.insert_or_assign("bleed", sides("bleed"));
  args.insert_or_assign("slug", sides("slug"));
  args.insert_or_assign("adjustLayout", json::Value(F::adjust_layout(d)));
  return args;
}

Result confirm_document_setup(CommandContext app, Dialog& d) {
  // The command's result goes straight to the caller; the dialog's fields are read here but not
  // changed.
  return app.run("layout.documentSetup", json::Value(document_setup_args(d)));
}

}  // namespace qv::ui::dialogs
