#pragma once
// The label-and-field grids of the dialog bodies and their headings, shared by the bodies' files.

#include <cfloat>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "ui/dialogs/fields.hpp"

namespace qv::ui::dialogs::grid {

// Columns as wide as their content, and the grid only as wide as its columns, so that the body's
// measured width (and the dialog's, up to its preferred width) follows what it holds.
inline constexpr ImGuiTableFlags kFitFlags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX;

// A grid of `columns` sized to their content, cells `across` and `down` points apart.
inline bool begin(const char* id, int columns, float across = 8, float down = 6) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(across * 0.5f, down * 0.5f));
  if (ImGui::BeginTable(id, columns, kFitFlags)) return true;
  ImGui::PopStyleVar();
  return false;
}
inline void end() {
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

// The next cell holding the translated label.
inline void cell_label(std::string_view language, Context& ctx, std::string_view text) {
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  rtl::label(ctx, std::string(i18n::tr(language, text)));
}

// A new row: the translated label in its first cell, then on to the second.
inline void row_label(std::string_view language, Context& ctx, std::string_view text) {
  ImGui::TableNextRow();
  cell_label(language, ctx, text);
  ImGui::TableNextColumn();
}

// The translated label on the line of the widget that follows it (no grid).
inline void row_caption(std::string_view language, Context& ctx, std::string_view text) {
  ImGui::AlignTextToFramePadding();  // on the baseline of the field beside it
  rtl::label(ctx, std::string(i18n::tr(language, text)));
  ImGui::SameLine();
}

// A toolkit label "label##id" in display order, as the toolkit draws it itself.
inline std::string caption(Context&, std::string_view label, std::string_view id) {
  return rtl::display_order(std::string(label) + "##" + std::string(id));
}

// A label in one colour at the interface's 12 points.
inline void tinted_label(Context& ctx, std::string_view text, Color32 colour) {
  rtl::label(ctx, rtl::plain(ctx, text, FontId{12.0f, FontFamily::proportional()}, colour));
}

// A colour as the toolkit takes it.
inline ImVec4 to_imgui(Color32 c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// The theme's secondary text colour, #A3A3A3 without theme colours.
inline Color32 muted(Context& ctx) {
  return Tokens::get(ctx) ? Tokens::get(ctx)->text_muted : Color32::from_rgb(0xA3, 0xA3, 0xA3);
}
// The theme's text colour, #F2F2F2 without theme colours.
inline Color32 plain_text(Context& ctx) {
  return Tokens::get(ctx) ? Tokens::get(ctx)->text : Color32::from_rgb(0xF2, 0xF2, 0xF2);
}

// A button as wide as its text that shows whether its mode or page is the current one.
inline bool mode_button(Context& ctx, const std::string& label, bool current) {
  const ImVec2 size = ImVec2(ImGui::CalcTextSize(label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x, 0);
  const bool clicked = ImGui::Selectable(label.c_str(), current, 0, size);
  record_item(ctx, WidgetRole::Button, label, current);
  return clicked;
}

// A numeric field of the style dialogs, `width` wide without spin buttons or presets, showing `value`
// (empty when none) and held to [min, max]: what the user did to it this frame.
inline NumChange number_entry(Context& ctx, std::string_view id, std::optional<double> value, NumKind kind,
                              double min = -DBL_MAX, double max = DBL_MAX, float width = 80.0f) {
  NumField f;
  f.id = id;
  f.value = value;
  f.kind = kind;
  f.min = min;
  f.max = max;
  f.width = width;
  return f.show_or_clear(ctx);
}

// A section heading: semibold at 12 points.
inline void heading(Context& ctx, std::string_view text) {
  rtl::label(ctx, rtl::plain(ctx, text, theme::semibold(12), plain_text(ctx)));
}

}  // namespace qv::ui::dialogs::grid
