// The paragraph rules editor (the rule above and the rule below a paragraph), which the Paragraph
// Rules dialog ("paragraphRules") and the rules page of a paragraph style share, and that dialog.
// The editor shows each rule's values laid over by the fields edited; OK sends only the edits.
#include "ui/dialogs/paragraph_rules.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/panels/panels.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct ParagraphRulesFields {
  static constexpr Text rule{"rule"};        // the rule shown: "ruleBelow", else the rule above
  static constexpr Json current{"current"};  // each rule's values before the edits, under its name
  // The edits are "ruleAbove." and "ruleBelow." followed by a rule attribute's key.
};

// These names serve as values of the "rule" field, as keys of the base values and as keys of the
// attributes sent, so all three must agree.
constexpr std::string_view kAbove = "ruleAbove";
constexpr std::string_view kBelow = "ruleBelow";

// A missing field or any value but "ruleBelow" gives the rule above. The result views a constant,
// not the field, so it stays valid when the editor later changes "rule".
std::string_view shown_rule(const Dialog& d) {
  const json::Value* r = d.field(ParagraphRulesFields::rule);
  return r && r->as_string() == kBelow ? kBelow : kAbove;
}

// The fields under `prefix` (which ends in "."), in key order, keyed by what follows the prefix.
json::Object edits_under(const Dialog& d, std::string_view prefix) {
  json::Object out;
  for (const json::Member& m : d.fields.members()) {
    const std::string_view key = m.key;
    // The prefix "ruleAbove." turns "ruleAbove.weight" into "weight". A key equal to the prefix is
    // passed over, as it would leave an empty attribute name.
    if (key.size() > prefix.size() && key.starts_with(prefix)) out.insert_or_assign(key.substr(prefix.size()), m.value);
  }
  return out;
}

void grid_label(CommandContext app, Context& ctx, std::string_view text) {
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  grid::label(ctx, std::string(i18n::tr(app.ui_state.language, text)));
}

// A rule's number field in its 80 × 22 area; what it stores, already converted.
void rule_number(Context& ctx, Dialog& d, const std::string& field, const json::Value& working, std::string_view key,
                 NumKind kind, double shown_scale, double min, double max) {
  ImGui::TableNextColumn();
  const json::Value* v = working.find(key);
  std::optional<double> shown;
  // Stored values are multiplied by the scale for display: a tint of 0.5 with scale 100 shows as
  // 50. A missing or non-numeric value leaves the field blank.
  if (v && v->is_number()) shown = *v->as_f64() * shown_scale;
  NumChange change;
  {
    const grid::Child area(("##area_" + field).c_str(), ImVec2(80, 22), false, ImGuiWindowFlags_NoScrollbar);
    // The entry itself has no limits; the range is applied below, to what was typed.
    change = grid::number_entry(ctx, field, shown, kind, -DBL_MAX, DBL_MAX);
  }
  if (!change || !*change) return;  // emptying stores nothing
  // The limits are in shown units, so clamping precedes the division: a tint typed as 150 becomes
  // 100 and is stored as 1.
  const double value = std::clamp(**change, min, max) / shown_scale;
  // Not-a-number passes through the clamp and is stored as null.
  d.set(field, std::isfinite(value) ? json::Value(value) : json::Value());
}

}  // namespace

// Collects from both rules, including the one not on show, so switching rules loses no edits. Only
// unprefixed fields are found: "ruleBelow.tint" at 0.5 gives {"ruleBelow": {"tint": 0.5}}, while
// "rule" and "current" match neither prefix.
json::Object rule_edits(const Dialog& dialog) {
  json::Object attrs;
  for (const std::string_view rule : {kAbove, kBelow}) {
    json::Object edits = edits_under(dialog, std::string(rule) + ".");
    if (!edits.empty()) attrs.insert_or_assign(rule, json::Value(std::move(edits)));
  }
  return attrs;
}

// Each frame rebuilds the shown values from `base` and the edits, draws from that snapshot and
// writes changes to the dialog's fields. Apart from the on box, a change therefore reaches the
// other controls in the next frame.
void paragraph_rules(CommandContext app, Context& ctx, Dialog& d, std::string_view prefix, const json::Value& base) {
  const std::string_view lang = app.ui_state.language;
  const std::string_view rule = shown_rule(d);
  const std::string keys = std::string(prefix) + std::string(rule) + ".";
  // Starts as an object and is replaced only by another object, because laying the edits over it
  // needs one; a null or missing rule thus begins empty.
  json::Value working = json::Object();
  if (const json::Value* b = base.find(rule); b && b->if_object()) working = *b;
  const json::Object edits = edits_under(d, keys);
  for (const json::Member& m : edits.members()) working.if_object()->insert_or_assign(m.key, m.value);

  const DocState* doc = app.session().active_doc();
  // Lengths are shown in the document's units, horizontal for the indents and vertical for the
  // offset, or in points when no document is open.
  const Unit across = doc ? doc->document->settings.horizontal_units : Unit::points;
  const Unit down = doc ? doc->document->settings.vertical_units : Unit::points;

  // Which rule, and whether it is drawn.
  const std::string above(i18n::tr(lang, "Rule Above")), below(i18n::tr(lang, "Rule Below"));
  if (begin_combo(ctx, "##rule_which", rule == kBelow ? below : above, 130)) {
    for (const auto& [name, label] : {std::pair{kAbove, above}, std::pair{kBelow, below}}) {
      // Picking the other rule changes only what is shown; the rest of this frame still draws and
      // writes the rule it began with.
      if (ImGui::Selectable(rtl::display_order(label).c_str(), name == rule)) d.set(ParagraphRulesFields::rule, json::Value(name));
      record_item(ctx, WidgetRole::MenuItem, label, name == rule);
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine(0, 12);
  const json::Value* on_value = working.find("on");
  // Anything but a true value counts as off.
  const bool on_before = on_value && on_value->as_bool() == true;
  const std::string on_key = keys + "on";
  const bool on = check_box(ctx, i18n::tr(lang, "Rule On"), on_key, on_before, on_key) ? !on_before : on_before;
  // Written only when toggled, so that merely showing the box creates no edit for OK to send.
  if (on != on_before) d.set(on_key, on);
  ImGui::Dummy(ImVec2(0, 6));

  ImGui::PushID("rules");
  // The rule's name is part of the widget ids, so the toolkit keeps the state of the two rules'
  // controls apart.
  ImGui::PushID(std::string(rule).c_str());
  // Uses the box's new state, so the grid is enabled in the same frame as the click. The rule list
  // and the box lie outside and stay usable while the rule is off.
  ImGui::BeginDisabled(!on);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4.0f, 3.0f));
  // The table is ended only if it began, whereas the style, disabled state and ids pushed before
  // it are popped either way.
  if (ImGui::BeginTable("grid", 4, grid::fit_flags())) {
    ImGui::TableNextRow();
    grid_label(app, ctx, "Weight:");
    rule_number(ctx, d, keys + "weight", working, "weight", NumKind::number(" pt", 2), 1, 0, 1000);
    grid_label(app, ctx, "Color:");
    ImGui::TableNextColumn();
    {
      const json::Value* color = working.find("color");
      const std::string stored(color && color->as_string() ? *color->as_string() : std::string_view());
      const std::string face(panels::swatch_label(app.ui_state.language, stored));
      ImGui::PushID("rule_color");
      if (begin_combo(ctx, "##color", face, 130)) {
        // With no document open the list is empty.
        if (const std::vector<Swatch>* all = doc ? &doc->document->swatches : nullptr) {
          for (const Swatch& s : *all) {
            // A hidden swatch cannot be picked, yet if the rule already uses one, the closed box
            // still names it.
            if (s.hidden) continue;
            ImGui::PushID(s.name.c_str());
            // Reserves the square whose screen rectangle the colour chip is then painted into.
            ImGui::Dummy(ImVec2(12, 12));
            {
              const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
              detail::WidgetPainter p(ctx);
              widgets::paint_chip(*p, Rect{{a.x, a.y}, {b.x, b.y}}, widgets::swatch_colors(*all, s.name, 1.0f));
            }
            ImGui::SameLine();
            const bool selected = s.name == stored;
            const std::string shown(panels::swatch_label(app.ui_state.language, s.name));
            // A built-in swatch's translated name reads as the interface does, a name the user gave
            // in its own direction.
            const ParagraphDirection direction =
                shown == s.name ? ParagraphDirection::first_strong : ParagraphDirection::interface;
            if (ImGui::Selectable(rtl::display_order(shown, direction).c_str(), selected)) {
              // The swatch's own name is stored, not the translated text shown.
              d.set(keys + "color", json::Value(s.name));
            }
            record_item(ctx, WidgetRole::MenuItem, shown, selected);
            ImGui::PopID();
          }
        }
        ImGui::EndCombo();
      }
      ImGui::PopID();
    }

    ImGui::TableNextRow();
    grid_label(app, ctx, "Tint:");
    // Shown as a percentage and stored as a fraction: 50 becomes 0.5.
    rule_number(ctx, d, keys + "tint", working, "tint", NumKind::number("%", 0), 100, 0, 100);
    grid_label(app, ctx, "Width:");
    ImGui::TableNextColumn();
    {
      const json::Value* cw = working.find("columnWidth");
      // A missing or non-boolean value reads as column width.
      const bool column = cw && cw->as_bool() ? *cw->as_bool() : true;
      const std::string col(i18n::tr(lang, "Column")), text(i18n::tr(lang, "Text"));
      ImGui::PushID("rule_width");
      if (begin_combo(ctx, "##width", column ? col : text, 130)) {
        for (const auto& [value, label] : {std::pair{true, col}, std::pair{false, text}}) {
          if (ImGui::Selectable(rtl::display_order(label).c_str(), value == column)) d.set(keys + "columnWidth", value);
          record_item(ctx, WidgetRole::MenuItem, label, value == column);
        }
        ImGui::EndCombo();
      }
      ImGui::PopID();
    }

    ImGui::TableNextRow();
    grid_label(app, ctx, "Offset:");
    // No limits are set here or on the indents, so negative lengths are accepted.
    rule_number(ctx, d, keys + "offset", working, "offset", NumKind::length(down), 1, -DBL_MAX, DBL_MAX);
    // Offset fills two of the four columns; the other two stay empty.
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();

    ImGui::TableNextRow();
    grid_label(app, ctx, "Left Indent:");
    rule_number(ctx, d, keys + "leftIndent", working, "leftIndent", NumKind::length(across), 1, -DBL_MAX, DBL_MAX);
    grid_label(app, ctx, "Right Indent:");
    rule_number(ctx, d, keys + "rightIndent", working, "rightIndent", NumKind::length(across), 1, -DBL_MAX, DBL_MAX);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  ImGui::EndDisabled();
  ImGui::PopID();
  ImGui::PopID();
}

std::expected<json::Value, std::string> open_paragraph_rules(CommandContext app, const json::Value& args) {
  const std::optional<json::Value> attrs = panels::text_attrs(app.session());
  // Fails before anything is set, so a dialog already open is left as it is.
  if (!attrs) return std::unexpected(std::string("select text or a text frame"));
  const json::Value* asked = args.find("rule");
  const std::string_view rule = asked && asked->as_string() == kBelow ? kBelow : kAbove;
  json::Object current;
  const json::Value* para = attrs->find("para");
  for (const std::string_view r : {kAbove, kBelow}) {
    const json::Value* v = para ? para->find(r) : nullptr;
    // A rule the selection gives no value for is stored as null, which the editor treats as having
    // no values.
    current.insert_or_assign(r, v ? *v : json::Value());
  }
  Dialog d;
  d.id = "paragraphRules";
  d.set(ParagraphRulesFields::rule, json::Value(rule));
  // The values are taken once, at opening; no edit fields exist yet, so pressing OK straight away
  // sends nothing.
  d.set(ParagraphRulesFields::current, json::Value(std::move(current)));
  set_dialog(app, std::move(d));
  return json::Value();
}

void paragraph_rules_dialog(CommandContext app, Context& ctx, Dialog& d) {
  const json::Value* current = ParagraphRulesFields::current(d);
  // Copied because the editor writes to this same dialog's fields while it reads the base.
  const json::Value base = current ? *current : json::Value();
  // The prefix must be empty here, since rule_edits looks for the field names without one.
  paragraph_rules(app, ctx, d, "", base);
  status_line(app.ui_state.language, ctx, d);
}

Result confirm_paragraph_rules(CommandContext app, Dialog& d) {
  json::Object attrs = rule_edits(d);
  // With no edits this succeeds without running the command.
  if (attrs.empty()) return json::Value();
  json::Object args;
  // A weight of 2 typed for the rule below is sent as {"attrs": {"ruleBelow": {"weight": 2}}}.
  args.insert_or_assign("attrs", json::Value(std::move(attrs)));
  // The edits stay for another try.
  return put_back_on_failure(app, d, app.run("type.para", json::Value(std::move(args))));
}

}  // namespace qv::ui::dialogs
