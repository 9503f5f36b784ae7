// The Text Frame Options dialog ("textFrameOptions"): columns, gutter, insets, vertical justification
// and the column rule of text frames. It is seeded once from one target frame and keeps what it showed
// in "_shown"; OK sends only the options whose text now differs from that snapshot, so an option the
// user left alone keeps each target frame's own value even when several frames differ.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_write.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"
#include "geom/units.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/text_frame_options.hpp"
#include "ui/panels/panels.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The Text Frame Options dialog's fields: lengths in the document's horizontal unit when bare, the rule's
// weight in points. kShown holds the values they were seeded with.
struct TextFrameOptionsFields {
  static constexpr Number columns{"columns"};
  static constexpr Picas gutter{"gutter"};
  static constexpr Picas inset{"inset"};  // all four insets at once (a control client's)
  static constexpr Picas inset_top{"insetTop"};
  static constexpr Picas inset_left{"insetLeft"};
  static constexpr Picas inset_bottom{"insetBottom"};
  static constexpr Picas inset_right{"insetRight"};
  // "top", "center", "bottom" or "justify".
  static constexpr Text vertical_justification{"verticalJustification"};
  static constexpr Flag column_rule{"columnRule"};
  static constexpr Points column_rule_weight{"columnRuleWeight"};
  static constexpr Text column_rule_color{"columnRuleColor"};  // a swatch name
  static constexpr Number column_rule_tint{"columnRuleTint"};  // a percentage
  static constexpr Picas column_rule_top_inset{"columnRuleTopInset"};
  static constexpr Picas column_rule_bottom_inset{"columnRuleBottomInset"};
  static constexpr Picas column_rule_offset{"columnRuleOffset"};
};

constexpr std::string_view kTfoPrefix = "Text Frame Options: ";
constexpr Picas kTfoSides[] = {TextFrameOptionsFields::inset_top, TextFrameOptionsFields::inset_left, TextFrameOptionsFields::inset_bottom, TextFrameOptionsFields::inset_right};

// The frame the dialog describes: the first selected item, else the frame holding the text selection;
// only when it is found (inside groups too) and holds text.
const TextFrame* tfo_target(const DocState& d) {
  std::optional<ItemId> id;
  if (!d.selection.items.empty()) {
    id = d.selection.items.front();
  } else if (d.selection.text && d.selection.text->frame) {
    id = d.selection.text->frame;
  }
  if (!id) return nullptr;
  const std::optional<ItemLocation> at = d.document->find(*id);
  const Item* item = at ? d.document->item_at(*at) : nullptr;
  return item ? item->content.text() : nullptr;
}

// A stored tint (0 to 1) as the percentage the dialog shows: two decimals at most, "100", "50.5".
std::string tfo_tint_text(float tint) { return units::decimal_text(static_cast<double>(tint) * 100.0, 2); }

// A drop-down under the toolkit id `id` whose face is the field's word translated, one entry per word;
// a choice stores the word itself.
void tfo_word_choice(CommandContext app, Context& ctx, Dialog& d, const char* id, std::string_view key,
                     std::span<const std::string_view> words) {
  const std::string_view language = app.ui_state.language;
  const std::string current = d.s(key);
  const std::string face(i18n::tr(language, current));
  // A grid's column sized to its content gives a drop-down of the toolkit's own width no room at all.
  if (!begin_combo(ctx, std::string("##") + id, face, 120)) return;
  for (const std::string_view word : words) {
    const std::string label(i18n::tr(language, word));
    const bool selected = current == word;
    ImGui::PushID(word.data(), word.data() + word.size());
    if (ImGui::Selectable(rtl::display_order(label).c_str(), selected)) d.set(key, json::Value(word));
    ImGui::PopID();
    record_item(ctx, WidgetRole::MenuItem, label, selected);
  }
  ImGui::EndCombo();
}

// Rows of a grid: a translated label and a text field of the given width.
void tfo_field_rows(CommandContext app, Context& ctx, Dialog& d, std::span<const std::pair<const char*, std::string_view>> rows,
                    float width) {
  for (const auto& [label, key] : rows) {
    grid::row_label(app.ui_state.language, ctx, label);
    text_field(ctx, d, key, width);
  }
}

std::unexpected<std::string> tfo_refused(std::string_view message) {
  return std::unexpected(std::string(kTfoPrefix) + std::string(message));
}

}  // namespace

void seed_text_frame_options(CommandContext app, Dialog& dialog) {
  if (dialog.field(kShown) != nullptr) return;
  const DocState* doc = app.session().active_doc();
  const TextFrame* frame = doc ? tfo_target(*doc) : nullptr;
  const Unit unit = doc ? doc->document->settings.horizontal_units : Unit::picas;
  // A frame's own values, or a new frame's when there is none: the defaults are the same.
  const TextFrameOptions o = frame ? frame->options : TextFrameOptions{};
  const auto length = [&](double points) {
    return json::Value(units::format_measure_prec(unit, 3, std::isfinite(points) ? points : 0));
  };
  const std::size_t vj = static_cast<std::size_t>(o.vertical_justification);
  const auto& vj_names = format::EnumNames<VerticalJustification>::names;

  using F = TextFrameOptionsFields;
  json::Object shown;
  shown.insert_or_assign(F::columns, json::Value(static_cast<std::uint64_t>(o.columns)));
  shown.insert_or_assign(F::gutter, length(o.gutter));
  shown.insert_or_assign(F::inset_top, length(o.inset.top));
  shown.insert_or_assign(F::inset_left, length(o.inset.left));
  shown.insert_or_assign(F::inset_bottom, length(o.inset.bottom));
  shown.insert_or_assign(F::inset_right, length(o.inset.right));
  shown.insert_or_assign(F::vertical_justification, json::Value(vj < vj_names.size() ? vj_names[vj] : "top"));
  shown.insert_or_assign(F::column_rule, json::Value(o.column_rule));
  const double weight = std::isfinite(o.column_rule_weight) ? o.column_rule_weight : 1;
  shown.insert_or_assign(F::column_rule_weight, json::Value(units::format_measure_prec(Unit::points, 3, weight)));
  shown.insert_or_assign(F::column_rule_color, json::Value(o.column_rule_color));
  shown.insert_or_assign(F::column_rule_tint, json::Value(tfo_tint_text(std::isfinite(o.column_rule_tint) ? o.column_rule_tint : 1)));
  shown.insert_or_assign(F::column_rule_top_inset, length(o.column_rule_top_inset));
  shown.insert_or_assign(F::column_rule_bottom_inset, length(o.column_rule_bottom_inset));
  shown.insert_or_assign(F::column_rule_offset, length(o.column_rule_offset));
  // What the opener or a control client put in stays; the snapshot still holds the frame's values.
  for (const json::Member& m : shown.members()) {
    if (dialog.field(m.key) == nullptr) dialog.set(m.key, m.value);
  }
  dialog.set(kShown, json::Value(std::move(shown)));
}

void text_frame_options_dialog(CommandContext app, Context& ctx, Dialog& d) {
  using F = TextFrameOptionsFields;
  const std::string_view language = app.ui_state.language;
  const auto tr = [&](std::string_view text) { return std::string(i18n::tr(language, text)); };

  if (grid::begin("tfo", 2)) {
    constexpr std::pair<const char*, std::string_view> rows[] = {{"Number of columns", F::columns}, {"Gutter", F::gutter}};
    tfo_field_rows(app, ctx, d, rows, 80);
    grid::end();
  }
  ImGui::Dummy(ImVec2(0, 6));
  grid::heading(ctx, tr("Inset spacing"));
  if (grid::begin("tfo_inset", 2)) {
    constexpr std::pair<const char*, std::string_view> rows[] = {
        {"Top", F::inset_top}, {"Bottom", F::inset_bottom}, {"Left", F::inset_left}, {"Right", F::inset_right}};
    tfo_field_rows(app, ctx, d, rows, 80);
    grid::end();
  }
  ImGui::Dummy(ImVec2(0, 6));
  if (grid::begin("tfo_vj", 2)) {
    grid::row_label(language, ctx, "Vertical justification");
    constexpr std::string_view words[] = {"top", "center", "bottom", "justify"};
    tfo_word_choice(app, ctx, d, "vj", F::vertical_justification, words);
    grid::end();
  }
  ImGui::Dummy(ImVec2(0, 6));
  grid::heading(ctx, tr("Column Rules"));
  check(ctx, d, F::column_rule, tr("Insert Column Rule"));

  // Built every frame, so a swatch added while the dialog is open is offered at once.
  const std::vector<Choice> colours = swatch_choices(app.session(), language, false);
  if (grid::begin("tfo_rule", 2)) {
    grid::row_label(language, ctx, "Weight");
    text_field(ctx, d, F::column_rule_weight, 70);
    grid::row_label(language, ctx, "Color");
    combo(ctx, d, F::column_rule_color, colours);
    constexpr std::pair<const char*, std::string_view> rows[] = {{"Tint %", F::column_rule_tint},
                                                                 {"Top Inset", F::column_rule_top_inset},
                                                                 {"Bottom Inset", F::column_rule_bottom_inset},
                                                                 {"Horizontal Offset", F::column_rule_offset}};
    tfo_field_rows(app, ctx, d, rows, 70);
    grid::end();
  }
}

void text_frame_options(CommandContext app, Context& ctx, Dialog& d) {
  seed_text_frame_options(app, d);
  text_frame_options_dialog(app, ctx, d);
}

namespace {

Result text_frame_options_run(CommandContext app, Dialog& d) {
  using F = TextFrameOptionsFields;
  seed_text_frame_options(app, d);
  json::Object args;
  // A length field into the arguments in points; false when it does not read.
  const auto length = [&](std::string_view key, bool bare_points = false) -> bool {
    const std::optional<double> v = bare_points ? d.pt(key) : d.m(key);
    if (!v) return false;
    args.insert_or_assign(key, json::Value(*v));
    return true;
  };

  if (edited(d, F::columns)) {
    const std::optional<double> n = F::columns(d);
    if (!n) return tfo_refused("the number of columns is not a number");
    const double v = std::trunc(std::max(*n, 1.0));
    const std::uint64_t count = v >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(v);
    args.insert_or_assign(F::columns, json::Value(count));
  }
  if (edited(d, F::gutter) && !length(F::gutter)) return tfo_refused("the gutter is not a measure");
  if (edited(d, F::inset)) {
    const std::optional<double> all = F::inset(d);
    if (!all) return tfo_refused("the inset is not a measure");
    args.insert_or_assign(F::inset, json::Value(*all));
  } else if (std::ranges::any_of(kTfoSides, [&](const Picas& side) { return edited(d, side); })) {
    json::Array sides;
    for (const Picas& side : kTfoSides) {
      if (!edited(d, side)) {
        sides.push_back(json::Value());
        continue;
      }
      const std::optional<double> v = side(d);
      if (!v) return tfo_refused("an inset is not a measure");
      sides.push_back(json::Value(*v));
    }
    args.insert_or_assign(F::inset, json::Value(std::move(sides)));
  }
  if (edited(d, F::vertical_justification)) {
    args.insert_or_assign(F::vertical_justification, json::Value(F::vertical_justification(d)));
  }
  if (edited(d, F::column_rule)) {
    args.insert_or_assign(F::column_rule, json::Value(F::column_rule(d)));
  }
  if (edited(d, F::column_rule_weight) && !length(F::column_rule_weight, true)) {
    return tfo_refused("the column rule weight is not a measure");
  }
  if (edited(d, F::column_rule_color)) args.insert_or_assign(F::column_rule_color, json::Value(F::column_rule_color(d)));
  if (edited(d, F::column_rule_tint)) {
    const std::optional<double> n = F::column_rule_tint(d);
    if (!n) return tfo_refused("the column rule tint is not a number");
    const double fraction = *n / 100.0;
    args.insert_or_assign(F::column_rule_tint, std::isfinite(fraction) ? json::Value(fraction) : json::Value());
  }
  constexpr std::pair<Picas, const char*> rule_lengths[] = {
      {F::column_rule_top_inset, "the column rule top inset is not a measure"},
      {F::column_rule_bottom_inset, "the column rule bottom inset is not a measure"},
      {F::column_rule_offset, "the column rule offset is not a measure"}};
  for (const auto& [key, message] : rule_lengths) {
    if (edited(d, key) && !length(key)) return tfo_refused(message);
  }
  if (args.empty()) return json::Value();

  // A caret in a frame with nothing selected: the frame holding it, not the whole story's frames.
  if (const DocState* doc = app.session().active_doc();
      doc && doc->selection.items.empty() && doc->selection.text && doc->selection.text->frame) {
    args.insert_or_assign("ids", json::Value(json::Array{json::Value(doc->selection.text->frame->value)}));
  }
  return app.run("object.textFrameOptions", json::Value(std::move(args)));
}

}  // namespace

Result confirm_text_frame_options(CommandContext app, Dialog& d) {
  // A field that does not read, or a refused command, brings the dialog back as typed, snapshot
  // included, so that untouched fields still count as untouched on the next try.
  Result r = text_frame_options_run(app, d);
  if (!r) {
    app.ui_state.status = r.error();
    app.ui_state.dialog = std::move(d);
  }
  return r;
}

}  // namespace qv::ui::dialogs
