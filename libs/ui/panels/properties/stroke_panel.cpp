// The Stroke panel: a grid of labelled controls over the first selected item's stroke. Every control
// sends "object.stroke" with the one key it changes and no "ids", so the engine applies it to the whole
// selection; the next frame shows what the document then holds.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"
#include "format/stroke_type.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/panels/properties/detail.hpp"
#include "ui/panels/properties/properties.hpp"

namespace qv::ui::properties {

namespace {

constexpr float kStrokeListWidth = 140.0f;
constexpr float kStrokeFieldWidth = 60.0f;

// A choice shown by its English label and sent by its JSON name (format/enums.hpp).
template <typename E>
struct StrokeChoice {
  E value;
  std::string_view label;
};

constexpr std::array<StrokeChoice<Cap>, 3> kCaps{{{Cap::butt, "Butt"}, {Cap::round, "Round"}, {Cap::projecting, "Projecting"}}};
constexpr std::array<StrokeChoice<Join>, 3> kJoins{{{Join::miter, "Miter"}, {Join::round, "Round"}, {Join::bevel, "Bevel"}}};
constexpr std::array<StrokeChoice<StrokeAlign>, 3> kAligns{
    {{StrokeAlign::center, "Center"}, {StrokeAlign::inside, "Inside"}, {StrokeAlign::outside, "Outside"}}};

// The arrowheads in the order the lists offer them: the stored order with Simple before Simple - Wide.
constexpr std::array<StrokeChoice<Arrowhead>, 12> kArrowheads{{{Arrowhead::none, "None"},
                                                               {Arrowhead::simple, "Simple"},
                                                               {Arrowhead::simpleWide, "Simple - Wide"},
                                                               {Arrowhead::triangle, "Triangle"},
                                                               {Arrowhead::triangleWide, "Triangle - Wide"},
                                                               {Arrowhead::barbed, "Barbed"},
                                                               {Arrowhead::curved, "Curved"},
                                                               {Arrowhead::circle, "Circle"},
                                                               {Arrowhead::circleSolid, "Circle - Solid"},
                                                               {Arrowhead::square, "Square"},
                                                               {Arrowhead::squareSolid, "Square - Solid"},
                                                               {Arrowhead::bar, "Bar"}}};

using Kind = StrokeType::Kind;
using detail::kStrokeKinds;
constexpr std::size_t kOfferedStrokeKinds = kStrokeKinds.size() - 1;

// The English label of a stroke type: its kind's, or a style's own name.
std::string_view stroke_type_label(const StrokeType& type) {
  if (const auto* style = type.get_if<StrokeType::Style>()) return style->name;
  const auto i = static_cast<std::size_t>(type.kind());
  return i < kStrokeKinds.size() ? kStrokeKinds[i].label : kStrokeKinds[0].label;
}

template <typename E, std::size_t N>
std::string_view choice_label(const std::array<StrokeChoice<E>, N>& table, E value) {
  for (const StrokeChoice<E>& n : table) {
    if (n.value == value) return n.label;
  }
  return table[0].label;
}

void send_stroke(CommandContext app, std::string_view key, json::Value value) {
  (void)app.run("object.stroke", panels::object_of({{key, std::move(value)}}));
}

// A row label: 11-point text in the theme's text colour.
void stroke_row_label(Context& ui, std::string_view language, std::string_view text, const Tokens& t) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  if (!text.empty()) rtl::label(ui, rtl::plain(ui, i18n::tr(language, text), FontId{11.0f, FontFamily::proportional()}, t.text));
  ImGui::TableNextColumn();
}

// Three selectable buttons side by side, scoped by `id` (two rows share "Round"); a click sends the
// choice's name under `key`.
template <typename E>
void stroke_choice_row(CommandContext app, Context& ui, std::string_view id, std::string_view key,
                const std::array<StrokeChoice<E>, 3>& choices, E current) {
  ImGui::PushID(id.data(), id.data() + id.size());
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) ImGui::SameLine(0.0f, 4.0f);
    if (detail::text_toggle(ui, i18n::tr(app.ui_state.language, choices[i].label), choices[i].value == current, {})) {
      send_stroke(app, key, json::to_value(choices[i].value));
    }
  }
  ImGui::PopID();
}

// A numeric field of the panel: no limits, spin buttons or presets.
std::optional<double> stroke_number_field(Context& ui, std::string_view id, double value, NumKind kind) {
  NumField f;
  f.id = id;
  f.value = value;
  f.kind = kind;
  f.width = kStrokeFieldWidth;
  if (const NumChange ch = f.show_or_clear(ui); ch && *ch) return **ch;
  return std::nullopt;
}

// The Type drop-down and, while open, its list: the offered built-in kinds, then the document's styles.
void type_list(CommandContext app, Context& ui, const Document& doc, const StrokeType& current) {
  const std::string_view language = app.ui_state.language;
  const std::string_view current_label = stroke_type_label(current);
  const bool is_style = current.kind() == Kind::style;
  ImGui::PushID("stype");
  const Response opener = widgets::dropdown_h(ui, is_style ? current_label : i18n::tr(language, current_label), kStrokeListWidth, 21.0f);
  if (detail::begin_menu(ui, opener, kStrokeListWidth)) {
    float width = kStrokeListWidth;
    for (std::size_t i = 0; i < kOfferedStrokeKinds; ++i) width = std::max(width, detail::menu_label_width(ui, i18n::tr(language, kStrokeKinds[i].label)));
    for (const StrokeStyleDef& s : doc.stroke_styles) width = std::max(width, detail::menu_label_width(ui, s.name));
    std::optional<json::Value> chosen;
    for (std::size_t i = 0; i < kOfferedStrokeKinds; ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (detail::menu_row(ui, i18n::tr(language, kStrokeKinds[i].label), !is_style && kStrokeKinds[i].kind == current.kind(), width)) {
        chosen = detail::offered_stroke_type(kStrokeKinds[i].kind);
      }
      ImGui::PopID();
    }
    if (!doc.stroke_styles.empty()) ImGui::Separator();
    ImGui::PushID("styles");
    for (std::size_t i = 0; i < doc.stroke_styles.size(); ++i) {
      const std::string& name = doc.stroke_styles[i].name;
      ImGui::PushID(static_cast<int>(i));
      // By kind, then name: a style named "Solid" is not the built-in Solid.
      if (detail::menu_row(ui, name, is_style && name == current_label, width)) {
        chosen = json::to_value(StrokeType(StrokeType::Style{name}));
      }
      ImGui::PopID();
    }
    ImGui::PopID();
    if (chosen) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (chosen) send_stroke(app, "type", std::move(*chosen));
  }
  ImGui::PopID();
}

// The start or end drop-down and, while open, its list of arrowheads, each after its preview.
void arrowhead_list(CommandContext app, Context& ui, std::string_view key, Arrowhead current, const Tokens& t) {
  const std::string_view language = app.ui_state.language;
  const bool at_start = key == "start";
  ImGui::PushID(key.data(), key.data() + key.size());
  const Response opener = widgets::dropdown_h(ui, i18n::tr(language, choice_label(kArrowheads, current)), kStrokeListWidth, 21.0f);
  if (detail::begin_menu(ui, opener, kStrokeListWidth)) {
    float width = 0.0f;
    for (const StrokeChoice<Arrowhead>& a : kArrowheads) width = std::max(width, detail::menu_label_width(ui, i18n::tr(language, a.label)));
    std::optional<Arrowhead> chosen;
    for (std::size_t i = 0; i < kArrowheads.size(); ++i) {
      const StrokeChoice<Arrowhead>& a = kArrowheads[i];
      ImGui::PushID(static_cast<int>(i));
      ImGui::BeginGroup();
      arrow_preview(ui, a.value, at_start, t.text_strong);
      ImGui::SameLine();
      if (detail::menu_row(ui, i18n::tr(language, a.label), a.value == current, width)) chosen = a.value;
      ImGui::EndGroup();
      ImGui::PopID();
    }
    if (chosen) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (chosen) send_stroke(app, key, json::to_value(*chosen));
  }
  ImGui::PopID();
}

}  // namespace

void stroke_panel(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view language = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  const DocState* state = app.session().active_doc();
  if (state == nullptr || state->selection.items.empty()) {
    rtl::label(ui, LayoutJob::simple_singleline(std::string(i18n::tr(language, "Select an object.")),
                                                FontId{12.0f, FontFamily::proportional()}, t.text_muted));
    return;
  }
  // Held for the frame: a command below installs another snapshot. Every control reads the first
  // selected item's stroke, found once.
  const DocPtr doc = state->document;
  const Item* item = doc->item(state->selection.items.front());
  if (item == nullptr) return;
  const qv::Stroke stroke = item->stroke;

  if (!dialogs::grid::begin("stroke_panel", 2)) return;
  stroke_row_label(ui, language, "Weight:", t);
  if (const auto v = stroke_number_field(ui, "sw", stroke.weight, NumKind::number(" pt", 3))) send_stroke(app, "weight", detail::number(*v));
  stroke_row_label(ui, language, "Cap:", t);
  stroke_choice_row(app, ui, "cap", "cap", kCaps, stroke.cap);
  stroke_row_label(ui, language, "Join:", t);
  stroke_choice_row(app, ui, "join", "join", kJoins, stroke.join);
  stroke_row_label(ui, language, "Miter Limit:", t);
  if (const auto v = stroke_number_field(ui, "smiter", stroke.miter_limit, NumKind::number(" x", 0))) {
    send_stroke(app, "miterLimit", detail::number(*v));
  }
  stroke_row_label(ui, language, "Align Stroke:", t);
  stroke_choice_row(app, ui, "align", "align", kAligns, stroke.align);
  stroke_row_label(ui, language, "Type:", t);
  type_list(app, ui, *doc, stroke.type);
  stroke_row_label(ui, language, "Start/End:", t);
  arrowhead_list(app, ui, "start", stroke.start, t);
  stroke_row_label(ui, language, "", t);
  arrowhead_list(app, ui, "end", stroke.end, t);
  stroke_row_label(ui, language, "Gap Color:", t);
  panels::swatch_picker(app, ui, "sgap", std::string_view(stroke.gap_swatch),
                        [](CommandContext a, const std::string& name) { send_stroke(a, "gapSwatch", json::Value(name)); });
  stroke_row_label(ui, language, "Color:", t);
  panels::swatch_picker(app, ui, "spick", std::string_view(stroke.swatch),
                        [](CommandContext a, const std::string& name) { send_stroke(a, "swatch", json::Value(name)); });
  dialogs::grid::end();
}

}  // namespace qv::ui::properties
