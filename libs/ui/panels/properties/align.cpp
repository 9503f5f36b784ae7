// The Align panel: six glyph buttons that align the selection to the engine's default reference and
// two distribute buttons; and the Properties panel's align row, whose icons align to the reference
// chosen in its Align To menu. Neither sends "ids": the engine acts on the selection, and a refusal
// reaches the status line through DesignApp::run.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/detail.hpp"
#include "ui/panels/properties/properties.hpp"

namespace qv::ui::properties {
namespace {

struct AlignEdge {
  std::string_view edge;
  std::string_view glyph;
  std::string_view icon;
  std::string_view tooltip;
};

constexpr std::array<AlignEdge, 6> kAlignEdges{{
    {"left", "\u21e4", "objalign-left", "Align left edges"},
    {"hcenter", "\u2194", "objalign-hcenter", "Align horizontal centers"},
    {"right", "\u21e5", "objalign-right", "Align right edges"},
    {"top", "\u2912", "objalign-top", "Align top edges"},
    {"vcenter", "\u2195", "objalign-vcenter", "Align vertical centers"},
    {"bottom", "\u2913", "objalign-bottom", "Align bottom edges"},
}};

// A reference's value sent to the engine, its menu entry and its name in the button's tooltip.
struct AlignReference {
  std::string_view to;
  std::string_view label;
  std::string_view name;
};

constexpr std::array<AlignReference, 5> kAlignReferences{{
    {"selection", "Align to Selection", "Selection"},
    {"keyObject", "Align to Key Object", "Key Object"},
    {"margins", "Align to Margins", "Margins"},
    {"page", "Align to Page", "Page"},
    {"spread", "Align to Spread", "Spread"},
}};

// "to" is sent only when given: the panel leaves the reference to the engine.
void run_align(CommandContext app, std::string_view edge, std::optional<std::string_view> to = std::nullopt) {
  json::Object args;
  args.insert_or_assign("edge", json::Value(std::string(edge)));
  if (to) args.insert_or_assign("to", json::Value(std::string(*to)));
  (void)app.run("object.align", json::Value(std::move(args)));
}

constexpr float kIconWidth = 23.0f, kIconHeight = 21.0f;

}  // namespace

Color32 align_divider(Color32 divider) {
  const auto up = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::min(255.0, c * 1.6 + 0.5)); };
  return {up(divider.r), up(divider.g), up(divider.b), up(divider.a)};
}

void align_row(CommandContext app, Context& ui, Color32 divider) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string& lang = app.ui_state.language;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, ImGui::GetStyle().ItemSpacing.y));
  // Copied before the menu is drawn: a reference chosen there counts from the next frame on.
  const std::string to = app.ui_state.align_to;

  // A stored value that is no reference is shown as it stands.
  std::string reference = to;
  for (const AlignReference& r : kAlignReferences) {
    if (r.to == to) reference = std::string(i18n::tr(lang, r.name));
  }
  std::string tip(i18n::tr(lang, "Align To: {reference}"));
  if (const std::size_t at = tip.find("{reference}"); at != std::string::npos) tip.replace(at, 11, reference);
  const Response button = widgets::icon_toggle_sized(ui, "align-to", false, tip, kIconWidth, kIconHeight);
  std::array<std::string, kAlignReferences.size()> labels;
  std::array<std::string_view, kAlignReferences.size()> views;
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < kAlignReferences.size(); ++i) {
    labels[i] = std::string(i18n::tr(lang, kAlignReferences[i].label));
    views[i] = labels[i];
    if (kAlignReferences[i].to == to) current = i;
  }
  if (const auto chosen = detail::choice_menu(ui, button, views, current, 0.0f)) {
    app.ui_state.align_to = std::string(kAlignReferences[*chosen].to);
  }

  detail::wrap_before(1.0f, false);
  ImGui::Dummy(ImVec2(1.0f, kIconHeight));
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const float x = (a.x + b.x) / 2.0f;
  ui::detail::WidgetPainter p(ui);
  p->line_segment({x, a.y}, {x, b.y}, Stroke{1.0f, align_divider(divider)});

  for (const AlignEdge& e : kAlignEdges) {
    detail::wrap_before(kIconWidth, false);
    if (widgets::icon_toggle_sized(ui, e.icon, false, i18n::tr(lang, e.tooltip), kIconWidth, kIconHeight).clicked) {
      run_align(app, e.edge, to);
    }
  }
  ImGui::PopStyleVar();
}

void align_panel(CommandContext app, Context& ui) {
  const std::string& lang = app.ui_state.language;
  bool first = true;
  for (const AlignEdge& e : kAlignEdges) {
    const std::string label = std::string(e.glyph) + "##align-" + std::string(e.edge);
    detail::wrap_before(ImGui::CalcTextSize(e.glyph.data(), e.glyph.data() + e.glyph.size()).x +
                            2 * ImGui::GetStyle().FramePadding.x,
                        first);
    first = false;
    const bool clicked = ImGui::SmallButton(rtl::display_order(label).c_str());
    const std::string tooltip(i18n::tr(lang, e.tooltip));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ui.record_widget({Id::from_name(label), WidgetRole::Button, tooltip, {{a.x, a.y}, {b.x, b.y}},
                      {true, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, ImGui::IsItemFocused()}});
    if (ImGui::IsItemHovered()) ui::detail::one_row_tooltip(ui, tooltip);
    if (clicked) run_align(app, e.edge);
  }
  first = true;
  for (const auto& [axis, caption] : {std::pair{"horizontal", "Distribute \u2194"}, std::pair{"vertical", "Distribute \u2195"}}) {
    const std::string shown = rtl::display_order(i18n::tr(lang, caption));
    const std::string label = shown + "##distribute-" + axis;
    detail::wrap_before(ImGui::CalcTextSize(shown.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x, first);
    first = false;
    const bool clicked = ImGui::SmallButton(label.c_str());
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ui.record_widget({Id::from_name(label), WidgetRole::Button, shown, {{a.x, a.y}, {b.x, b.y}},
                      {true, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, ImGui::IsItemFocused()}});
    if (clicked) {
      json::Object args;
      args.insert_or_assign("axis", json::Value(std::string(axis)));
      (void)app.run("object.distribute", json::Value(std::move(args)));
    }
  }
}

}  // namespace qv::ui::properties
