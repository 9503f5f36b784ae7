// The Footnote Options dialog ("footnoteOptions"): the active document's footnote numbering, the
// reference in the text, the footnote text's formatting, the footnote area's spacing and first
// baseline, column spanning and the rule above, on two pages. The opener puts the options' JSON form
// into the fields (the rule spread into "rule." fields, the separator in shown notation); OK sends
// both pages back to "footnote.options" in one call, which the engine merges over the current options.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/footnote_options.hpp"
#include "ui/dialogs/toc.hpp"
#include "ui/panels/panels.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The Footnote Options dialog's fields.
struct FootnoteOptionsFields {
  static constexpr Text tab{"tab"};  // "numbering" or "layout": the page shown
  static constexpr Text style{"style"};  // a value of kStyles
  static constexpr Number start_at{"startAt"};
  static constexpr Text restart{"restart"};
  static constexpr Text affix_in{"affixIn"};
  static constexpr Text prefix{"prefix"};
  static constexpr Text suffix{"suffix"};
  static constexpr Text ref_position{"refPosition"};
  static constexpr Text ref_char_style{"refCharStyle"};
  static constexpr Text para_style{"paraStyle"};
  static constexpr Text separator{"separator"};  // in shown notation ("^t" a tab)
  static constexpr Points space_before{"spaceBefore"};
  static constexpr Points space_between{"spaceBetween"};
  static constexpr Text first_baseline{"firstBaseline"};
  static constexpr Points first_baseline_min{"firstBaselineMin"};
  static constexpr Flag span_columns{"spanColumns"};
  static constexpr Flag rule_on{"rule.on"};  // the rule above, its options spread into "rule." fields
  static constexpr Points rule_weight{"rule.weight"};
  static constexpr Text rule_color{"rule.color"};
  static constexpr Points rule_width{"rule.width"};
  static constexpr Points rule_offset{"rule.offset"};
  static constexpr Points rule_left_indent{"rule.leftIndent"};
};

// Named inside the unnamed namespace: the unity build puts this file beside the other bodies.
namespace footnote_body {

const Choice kStyles[] = {
    {"arabic", "1, 2, 3, 4..."},          {"upperRoman", "I, II, III, IV..."}, {"lowerRoman", "i, ii, iii, iv..."},
    {"upperLetters", "A, B, C, D..."},    {"lowerLetters", "a, b, c, d..."},   {"arabicLeadingZero", "01, 02, 03..."},
    {"symbols", "*, \u2020, \u2021, \u00a7..."}};
const Choice kRestarts[] = {
    {"never", "Never (continuous)"}, {"page", "Page"}, {"spread", "Spread"}, {"section", "Section"}};
const Choice kAffixPlaces[] = {
    {"none", "None"}, {"reference", "Footnote Reference"}, {"text", "Footnote Text"}, {"both", "Both"}};
const Choice kPositions[] = {{"superscript", "Apply Superscript"},
                                 {"subscript", "Apply Subscript"},
                                 {"normal", "Apply Normal"},
                                 {"otSuperscript", "OpenType Superscript"}};
const Choice kBaselines[] = {{"ascent", "Ascent"},       {"capHeight", "Cap Height"},
                                 {"leading", "Leading"},     {"xHeight", "x Height"},
                                 {"emboxHeight", "Em Box Height"}, {"fixed", "Fixed"}};

// The lengths OK sends under their own names, and the rule's under the rule's keys.
constexpr Points kLengths[] = {FootnoteOptionsFields::space_before, FootnoteOptionsFields::space_between,
                               FootnoteOptionsFields::first_baseline_min};
constexpr std::pair<std::string_view, Points> kRuleLengths[] = {{"width", FootnoteOptionsFields::rule_width},
                                                                {"offset", FootnoteOptionsFields::rule_offset},
                                                                {"leftIndent", FootnoteOptionsFields::rule_left_indent}};

void heading(CommandContext app, Context& ctx, std::string_view text) {
  ImGui::Dummy(ImVec2(0, 4));
  grid::heading(ctx, i18n::tr(app.ui_state.language, text));
}

void labelled_field(CommandContext app, Context& ctx, Dialog& d, std::string_view label, std::string_view key,
                    float width) {
  grid::row_label(app.ui_state.language, ctx, label);
  text_field(ctx, d, key, width);
}

void labelled_choice(CommandContext app, Context& ctx, Dialog& d, std::string_view label, std::string_view key,
                     std::span<const Choice> choices) {
  grid::row_label(app.ui_state.language, ctx, label);
  translated_combo(app.ui_state.language, ctx, d, key, choices);
}

void numbering_page(CommandContext app, Context& ctx, Dialog& d) {
  using F = FootnoteOptionsFields;
  const std::string_view lang = app.ui_state.language;
  heading(app, ctx, "Numbering");
  if (grid::begin("fn_numbering", 2)) {
    labelled_choice(app, ctx, d, "Style:", F::style, kStyles);
    labelled_field(app, ctx, d, "Start at:", F::start_at, 60);
    labelled_choice(app, ctx, d, "Restart Numbering Every:", F::restart, kRestarts);
    labelled_choice(app, ctx, d, "Show Prefix/Suffix in:", F::affix_in, kAffixPlaces);
    labelled_field(app, ctx, d, "Prefix:", F::prefix, 60);
    labelled_field(app, ctx, d, "Suffix:", F::suffix, 60);
    grid::end();
  }
  heading(app, ctx, "Footnote Reference Number in Text");
  if (grid::begin("fn_reference", 2)) {
    labelled_choice(app, ctx, d, "Position:", F::ref_position, kPositions);
    grid::row_label(lang, ctx, "Character Style:");
    style_combo(app.session(), app.ui_state.language, ctx, d, F::ref_char_style, true);
    grid::end();
  }
  heading(app, ctx, "Footnote Formatting");
  if (grid::begin("fn_formatting", 2)) {
    grid::row_label(lang, ctx, "Paragraph Style:");
    style_combo(app.session(), app.ui_state.language, ctx, d, F::para_style, false);
    labelled_field(app, ctx, d, "Separator:", F::separator, 60);
    grid::end();
  }
}

void layout_page(CommandContext app, Context& ctx, Dialog& d) {
  using F = FootnoteOptionsFields;
  const std::string_view lang = app.ui_state.language;
  const auto tr = [&](std::string_view t) { return std::string(i18n::tr(lang, t)); };
  heading(app, ctx, "Spacing Options");
  if (grid::begin("fn_spacing", 2)) {
    labelled_field(app, ctx, d, "Minimum Space Before First Footnote:", F::space_before, 70);
    labelled_field(app, ctx, d, "Space Between Footnotes:", F::space_between, 70);
    grid::end();
  }
  heading(app, ctx, "First Baseline");
  if (grid::begin("fn_baseline", 2)) {
    labelled_choice(app, ctx, d, "Offset:", F::first_baseline, kBaselines);
    labelled_field(app, ctx, d, "Min:", F::first_baseline_min, 70);
    grid::end();
  }
  check(ctx, d, F::span_columns, tr("Span Footnotes Across Columns"));
  heading(app, ctx, "Rule Above");
  check(ctx, d, F::rule_on, tr("Rule On"));
  // A user's swatch names are shown as written, the built-in ones translated; the face shows the field
  // as it stands. The list is made only while it is open, from the swatches of the moment.
  const auto colours = [&app, lang] { return swatch_choices(app.session(), lang); };
  // The rule's fields stay editable with the rule off, so it can be set up before it is turned on.
  if (grid::begin("fn_rule", 4)) {
    labelled_field(app, ctx, d, "Weight:", F::rule_weight, 60);
    grid::cell_label(lang, ctx, "Color:");
    ImGui::TableNextColumn();
    combo_listing(ctx, d, F::rule_color, colours, std::string(panels::swatch_label(lang, F::rule_color(d))), 170);
    labelled_field(app, ctx, d, "Width:", F::rule_width, 60);
    grid::cell_label(lang, ctx, "Offset:");
    ImGui::TableNextColumn();
    text_field(ctx, d, F::rule_offset, 60);
    labelled_field(app, ctx, d, "Left Indent:", F::rule_left_indent, 60);
    grid::end();
  }
}

// A length field in points for OK, or null when it does not read.
json::Value points_or_null(const Dialog& d, std::string_view key) {
  const std::optional<double> v = d.pt(key);
  return v ? json::Value(*v) : json::Value();
}

// The members of `o` without the nulls.
json::Object without_nulls(json::Object o) {
  json::Object out;
  for (const json::Member& m : o.members()) {
    if (!m.value.is_null()) out.insert_or_assign(m.key, m.value);
  }
  return out;
}

}  // namespace footnote_body
}  // namespace

void seed_footnote_options(Dialog& d) {
  using F = FootnoteOptionsFields;
  if (std::optional<json::Value> rule = d.fields.take("rule")) {
    if (const json::Object* o = rule->if_object()) {
      for (const json::Member& m : o->members()) d.set("rule." + std::string(m.key), m.value);
    }
  }
  const json::Value* sep = d.field(F::separator);
  const auto text = sep ? sep->as_string() : std::nullopt;
  d.set(F::separator, toc_separator_shown(text.value_or("")));
  if (d.field(F::tab) == nullptr) d.set(F::tab, "numbering");
}

void footnote_options(CommandContext app, Context& ctx, Dialog& d) {
  using F = FootnoteOptionsFields;
  using namespace footnote_body;
  const std::string_view lang = app.ui_state.language;
  const auto tr = [&](std::string_view t) { return std::string(i18n::tr(lang, t)); };
  // The page buttons, the second on the first's line while it fits.
  const std::string numbering = tr("Numbering and Formatting"), layout = tr("Layout");
  if (grid::tab_button(ctx, numbering, F::tab(d) == "numbering")) d.set(F::tab, json::Value("numbering"));
  const float layout_w = std::ceil(ImGui::CalcTextSize(rtl::display_order(layout).c_str(), nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x);
  // Where the first button ends as laid out (mirrored rows draw it elsewhere, not the layout).
  const float right_edge = ImGui::GetCurrentWindow()->DC.CursorPosPrevLine.x + ImGui::GetStyle().ItemSpacing.x + layout_w;
  if (right_edge <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
  if (grid::tab_button(ctx, layout, F::tab(d) == "layout")) d.set(F::tab, json::Value("layout"));
  ImGui::Separator();
  if (F::tab(d) == "layout") {
    layout_page(app, ctx, d);
  } else {
    numbering_page(app, ctx, d);
  }
  // Why the last OK was refused, which the status bar shows too.
  status_line(app.ui_state.language, ctx, d);
}

json::Object footnote_options_args(const Dialog& d) {
  using F = FootnoteOptionsFields;
  using namespace footnote_body;
  json::Object args;
  for (const Text& key : {F::style, F::restart, F::prefix, F::suffix, F::affix_in, F::ref_position, F::ref_char_style,
                          F::para_style, F::first_baseline}) {
    args.insert_or_assign(key, json::Value(key(d)));
  }
  std::uint64_t start = 1;
  if (const std::optional<double> n = F::start_at(d)) {
    const double v = std::trunc(*n);
    start = v <= 0 ? 0 : v >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(v);
  }
  args.insert_or_assign("startAt", json::Value(start));
  args.insert_or_assign("separator", json::Value(toc_separator_typed(F::separator(d))));
  for (const Points& key : kLengths) args.insert_or_assign(key, points_or_null(d, key));
  args.insert_or_assign("spanColumns", json::Value(F::span_columns(d)));
  json::Object rule;
  rule.insert_or_assign("on", json::Value(F::rule_on(d)));
  rule.insert_or_assign("weight", points_or_null(d, F::rule_weight));
  rule.insert_or_assign("color", json::Value(F::rule_color(d)));
  for (const auto& [key, field] : kRuleLengths) rule.insert_or_assign(key, points_or_null(d, field));
  args.insert_or_assign("rule", json::Value(without_nulls(std::move(rule))));
  return without_nulls(std::move(args));
}

Result confirm_footnote_options(CommandContext app, Dialog& d) {
  // Both pages in one call, one undo step; a refusal brings the dialog back as it was, page and all.
  return put_back_on_failure(app, d, app.run("footnote.options", json::Value(footnote_options_args(d))));
}

}  // namespace qv::ui::dialogs
