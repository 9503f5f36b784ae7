// The Effects panel: blend mode and opacity, their summary, the drop shadow and the group options.
#include "ui/panels/properties/effects.hpp"

#include <algorithm>
#include <cfloat>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "ui/app.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/memory.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/properties/detail.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"

namespace qv::ui::properties {

namespace {

// The blend modes in the order the list offers them: the separable modes by kind, then the others.
constexpr std::array<BlendMode, BlendMode::count> kBlendList{
    BlendMode::Normal,     BlendMode::Multiply,   BlendMode::Screen,    BlendMode::Overlay,
    BlendMode::SoftLight,  BlendMode::HardLight,  BlendMode::ColorDodge, BlendMode::ColorBurn,
    BlendMode::Darken,     BlendMode::Lighten,    BlendMode::Difference, BlendMode::Exclusion,
    BlendMode::Hue,        BlendMode::Saturation, BlendMode::Color,     BlendMode::Luminosity};

constexpr float kBlendWidth = 130.0f;

// What the panel shows of the first selected object.
struct EffectsView {
  float opacity = 1.0f;
  BlendMode blend;
  bool group = false;
  DropShadow shadow;
  bool isolate = false;
  bool knockout = false;
};

EffectsView view_of(const Item& item) {
  return {item.opacity, item.blend, item.is_group(), item.effects.drop_shadow, item.isolate, item.knockout};
}

// The view and the version it was read from (the uid is never given out twice, the revisions rise
// with every change of the document and of the selection); none when no object is selected or the
// first id names none.
struct EffectsMemo {
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  std::uint64_t selection_revision = 0;
  std::optional<EffectsView> view;
};

const std::optional<EffectsView>& first_selected(Context& ui, const DocState& d) {
  EffectsMemo& memo = ui.memory().get_temp_mut_or_default<EffectsMemo>(Id::from_name("effects_panel"));
  if (memo.uid != d.uid || memo.revision != d.revision || memo.selection_revision != d.selection_revision) {
    memo.uid = d.uid;
    memo.revision = d.revision;
    memo.selection_revision = d.selection_revision;
    memo.view.reset();
    // Document::item looks on the document and the parent spreads and into groups.
    if (!d.selection.items.empty()) {
      if (const Item* item = d.document->item(d.selection.items.front())) memo.view = view_of(*item);
    }
  }
  return memo.view;
}

// A field label: 11-point text in the theme's text colour, on the fields' line.
void field_label(Context& ui, std::string_view text, const Tokens& t) {
  const GalleyPtr g = rtl::plain(ui, text, FontId{11.0f, FontFamily::proportional()}, t.text);
  // Centred on the 21-point fields beside it.
  if (const float dy = (21.0f - g->size().y) * 0.5f; dy > 0.0f) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + dy);
  ui::detail::drop_text_offset();
  (void)rtl::label(ui, g);
}

// A numeric field of the panel, without presets, limits or spin buttons; a typed value.
std::optional<double> effects_field(Context& ui, std::string_view id, double value, NumKind kind, float width) {
  NumField f;
  f.id = id;
  f.value = value;
  f.kind = kind;
  f.width = width;
  if (const NumChange ch = f.show_or_clear(ui); ch && *ch) return **ch;
  return std::nullopt;
}

void send_shadow(CommandContext app, std::string_view key, double value) {
  (void)app.run("object.dropShadow", panels::object_of({{"on", json::Value(true)}, {key, detail::number(value)}}));
}

void blend_row(CommandContext app, Context& ui, const EffectsView& v, const Tokens& t) {
  const std::string_view lang = app.ui_state.language;
  // The list shows all sixteen modes without scrolling.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float list_height = static_cast<float>(kBlendList.size()) * (20.0f + style.ItemSpacing.y) + 2.0f * style.WindowPadding.y;
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, list_height));
  if (panels::begin_combo(ui, "blend", i18n::tr(lang, v.blend.name()), kBlendWidth)) {
    float width = kBlendWidth;
    for (const BlendMode m : kBlendList) width = std::max(width, detail::menu_label_width(ui, i18n::tr(lang, m.name())));
    std::optional<BlendMode> chosen;
    for (std::size_t i = 0; i < kBlendList.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (detail::menu_row(ui, i18n::tr(lang, kBlendList[i].name()), kBlendList[i] == v.blend, width)) chosen = kBlendList[i];
      ImGui::PopID();
    }
    if (chosen) ImGui::CloseCurrentPopup();
    ImGui::EndCombo();
    // The stored opacity goes with the mode, so that the command sets both as the panel shows them.
    if (chosen) {
      (void)app.run("object.opacity", panels::object_of({{"opacity", detail::number(static_cast<double>(v.opacity))},
                                                         {"blend", json::Value(chosen->json_name())}}));
    }
  }
  ImGui::SameLine();
  const float top = ImGui::GetCursorPosY();
  field_label(ui, i18n::tr(lang, "Opacity"), t);
  ImGui::SameLine();
  ImGui::SetCursorPosY(top);
  if (const auto p = effects_field(ui, "eop", static_cast<double>(v.opacity) * 100.0, NumKind::number("%", 0), 46.0f)) {
    (void)app.run("object.opacity", panels::object_of({{"opacity", detail::number(std::clamp(*p / 100.0, 0.0, 1.0))}}));
  }
}

void summary_row(Context& ui, std::string_view lang, const EffectsView& v, const Tokens& t) {
  (void)rtl::label(ui, rtl::plain(ui, i18n::tr(lang, v.group ? "Group:" : "Object:"), theme::semibold(12.0f), t.text));
  ImGui::SameLine();
  // Halves away from zero; an opacity that a file gave out of range shows as the engine would clamp it.
  const double o = std::isfinite(v.opacity) ? std::clamp(static_cast<double>(v.opacity), 0.0, 1.0) : 0.0;
  const auto percent = static_cast<long long>(std::round(o * 100.0));
  (void)rtl::label(ui, std::string(i18n::tr(lang, v.blend.name())) + " " + std::to_string(percent) + "%");
}

void shadow_grid(CommandContext app, Context& ui, const EffectsView& v, double global_light, const Tokens& t) {
  const std::string_view lang = app.ui_state.language;
  const DropShadow& s = v.shadow;
  // Half the spacing on each side of a cell: 6 across and 4 down between cells.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3.0f, 2.0f));
  if (ImGui::BeginTable("dsg", 4, ui::detail::mirrorable_table(ImGuiTableFlags_SizingFixedFit))) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    field_label(ui, i18n::tr(lang, "Distance"), t);
    ImGui::TableNextColumn();
    if (const auto d = effects_field(ui, "dsd", s.distance, NumKind::number(" pt", 1), 56.0f)) send_shadow(app, "distance", *d);
    ImGui::TableNextColumn();
    field_label(ui, i18n::tr(lang, "Angle"), t);
    ImGui::TableNextColumn();
    if (const auto a = effects_field(ui, "dsa", s.global_light ? global_light : s.angle, NumKind::number("°", 0), 50.0f)) {
      // A shadow that follows the global light turns with it, and so does every other that does.
      if (s.global_light) {
        (void)app.run("object.globalLight", panels::object_of({{"angle", detail::number(*a)}}));
      } else {
        send_shadow(app, "angle", *a);
      }
    }

    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(3);
    bool global = s.global_light;
    if (widgets::checkbox(ui, global, i18n::tr(lang, "Use Global Light")).changed) {
      (void)app.run("object.dropShadow", panels::object_of({{"on", json::Value(true)}, {"globalLight", json::Value(global)}}));
    }

    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    field_label(ui, i18n::tr(lang, "Opacity"), t);
    ImGui::TableNextColumn();
    // Unlike the object's opacity, sent as typed: the engine brings it into range.
    if (const auto p = effects_field(ui, "dso", static_cast<double>(s.opacity) * 100.0, NumKind::number("%", 0), 56.0f)) {
      send_shadow(app, "opacity", *p / 100.0);
    }
    ImGui::TableNextColumn();
    field_label(ui, i18n::tr(lang, "Size"), t);
    ImGui::TableNextColumn();
    if (const auto z = effects_field(ui, "dss", s.size, NumKind::number(" pt", 1), 50.0f)) send_shadow(app, "size", *z);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

}  // namespace

void effects_panel(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const DocState* d = app.session().active_doc();
  if (d == nullptr) return;
  const std::string_view lang = app.ui_state.language;
  // Copied for the frame: a command below may read the document again and install another memo.
  const std::optional<EffectsView> found = first_selected(ui, *d);
  if (!found) {
    (void)rtl::label(ui, i18n::tr(lang, "Select an object."));
    return;
  }
  const EffectsView v = *found;
  const double global_light = d->document->settings.global_light;
  const Tokens t = Tokens::get_or_dark(ui);

  blend_row(app, ui, v, t);
  summary_row(ui, lang, v, t);
  detail::advance(8.0f);
  widgets::rule(ui);

  bool shadow = v.shadow.on;
  if (widgets::checkbox(ui, shadow, i18n::tr(lang, "Drop Shadow")).changed) {
    (void)app.run("object.dropShadow", panels::object_of({{"on", json::Value(shadow)}}));
  }
  // As read before the click: the grid follows the document from the next frame.
  if (v.shadow.on) shadow_grid(app, ui, v, global_light, t);
  detail::advance(8.0f);
  widgets::rule(ui);

  {
    const widgets::DisabledScope off(ui, !v.group);
    bool isolate = v.isolate;
    if (widgets::checkbox(ui, isolate, i18n::tr(lang, "Isolate Blending")).changed) {
      (void)app.run("object.transparencyGroup", panels::object_of({{"isolate", json::Value(isolate)}}));
    }
    ImGui::SameLine();
    bool knockout = v.knockout;
    if (widgets::checkbox(ui, knockout, i18n::tr(lang, "Knockout Group")).changed) {
      (void)app.run("object.transparencyGroup", panels::object_of({{"knockout", json::Value(knockout)}}));
    }
  }
}

}  // namespace qv::ui::properties
