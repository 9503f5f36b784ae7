// The Align panel: six glyph buttons that align the selection to the engine's default reference and
// two distribute buttons. It sends no "ids": the engine acts on the selection, and a refusal reaches
// the status line through DesignApp::run.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/app.hpp"
#include "ui/detail/widget_kit.hpp"
#include "ui/i18n.hpp"
#include "ui/panels/properties/detail.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/rtl.hpp"

namespace qv::ui::properties {
namespace {

struct AlignEdge {
  std::string_view edge;
  std::string_view glyph;
  std::string_view tooltip;
};

constexpr std::array<AlignEdge, 6> kAlignEdges{{
    {"left", "\u21e4", "Align left edges"},
    {"hcenter", "\u2194", "Align horizontal centers"},
    {"right", "\u21e5", "Align right edges"},
    {"top", "\u2912", "Align top edges"},
    {"vcenter", "\u2195", "Align vertical centers"},
    {"bottom", "\u2913", "Align bottom edges"},
}};

void run_align(DesignApp& app, std::string_view edge) {
  json::Object args;
  args.insert_or_assign("edge", json::Value(std::string(edge)));
  (void)app.run("object.align", json::Value(std::move(args)));
}

}  // namespace

void align_panel(DesignApp& app, Context& ui) {
  const std::string& lang = app.ui_state.language;
  bool first = true;
  for (const AlignEdge& e : kAlignEdges) {
    const std::string label = std::string(e.glyph) + "##align-" + std::string(e.edge);
    detail::wrap_before(ImGui::CalcTextSize(e.glyph.data(), e.glyph.data() + e.glyph.size()).x +
                            2 * ImGui::GetStyle().FramePadding.x,
                        first);
    first = false;
    const bool clicked = ImGui::SmallButton(label.c_str());
    const std::string tooltip(i18n::tr(lang, e.tooltip));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ui.record_widget({Id::from_name(label), WidgetRole::Button, tooltip, {{a.x, a.y}, {b.x, b.y}},
                      {true, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, ImGui::IsItemFocused()}});
    if (ImGui::IsItemHovered()) ui::detail::one_row_tooltip(ui, tooltip);
    if (clicked) run_align(app, e.edge);
  }
  first = true;
  for (const auto& [axis, caption] : {std::pair{"horizontal", "Distribute \u2194"}, std::pair{"vertical", "Distribute \u2195"}}) {
    const rtl::WidgetText text = rtl::widget(ui, rtl::WidgetText(std::string(i18n::tr(lang, caption))));
    const std::string* plain = std::get_if<std::string>(&text);
    const std::string shown = plain != nullptr ? *plain : std::string(i18n::tr(lang, caption));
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
