#pragma once
// The label-and-field grids of the dialog bodies and their headings, shared by the bodies' files.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "ui/dialogs/fields.hpp"

namespace qv::ui::dialogs::grid {

// Columns as wide as their content, and the grid only as wide as its columns, so that the body's
// measured width (and the dialog's, up to its preferred width) follows what it holds.
inline constexpr ImGuiTableFlags kFitFlags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX;

// The flags of a grid, whose cells may be mirrored.
inline ImGuiTableFlags fit_flags() { return ui::detail::mirrorable_table(kFitFlags); }

// A grid of `columns` sized to their content, cells `across` and `down` points apart.
inline bool begin(const char* id, int columns, float across = 8, float down = 6) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(across * 0.5f, down * 0.5f));
  if (ImGui::BeginTable(id, columns, fit_flags())) return true;
  ImGui::PopStyleVar();
  return false;
}

// A label, through rtl::label: under mirrored rows (a body in a right-to-left language) it stands at
// the mirror image of its place, so the labels of a grid's first column stand at the right, beside
// their fields; a label cut short shows its whole text on hover.
inline Response label(Context& ctx, const GalleyPtr& text) { return rtl::label(ctx, text); }
inline Response label(Context& ctx, const std::string& text) { return rtl::label(ctx, text); }

// A label a click on which means something (a mirrored check box's or radio button's, which toggles
// its box): placed as rtl::label places it, and giving its click.
inline Response clickable_label(Context& ctx, const std::string& text) {
  const GalleyPtr laid = rtl::label_galley(ctx, text);
  const Vec2 size = laid && !laid->rows.empty() ? laid->size() : Vec2{};
  const ui::detail::SensedItem item =
      ui::detail::allocate_text(size, ui::detail::window_id(text), ui::detail::Sense::Click);
  if (ctx.widget_recording()) {
    ctx.record_widget({Id{item.id}, WidgetRole::Label, text, item.rect,
                       WidgetState{true, item.hovered, false, false, false}});
  }
  if (item.visible && laid) {
    ui::detail::WidgetPainter painter(ctx);
    ui::detail::paint_galley(*painter, laid, item.rect.min, Align2::left_top(), ctx.style().visuals.text_color());
  }
  return item.response();
}

inline void end() {
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

// The next cell holding the translated label.
inline void cell_label(std::string_view language, Context& ctx, std::string_view text) {
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  label(ctx, std::string(i18n::tr(language, text)));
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
  label(ctx, std::string(i18n::tr(language, text)));
  ImGui::SameLine();
}

// A toolkit label "label##id" in display order, as the toolkit draws it itself.
inline std::string caption(Context&, std::string_view label, std::string_view id) {
  return rtl::display_order(std::string(label) + "##" + std::string(id));
}

// A label in one colour at the interface's 12 points.
inline void tinted_label(Context& ctx, std::string_view text, Color32 colour) {
  label(ctx, rtl::plain(ctx, text, FontId{12.0f, FontFamily::proportional()}, colour));
}

// A child window of the toolkit `size` big at the layout cursor (a width of 0 fills the line), open
// for the life of the scope; under mirrored rows it stands at the mirror image of its place, what it
// holds is mirrored within it and its scrollbar is at its left. Lists side by side thus trade sides.
class Child {
 public:
  Child(const char* id, ImVec2 size, bool border = false, ImGuiWindowFlags flags = 0)
      : mirrored_(size.x > 0 ? size.x : ImGui::GetContentRegionAvail().x),
        open_(ui::detail::begin_scrolling_child(id, size, border, flags)) {}
  // The child ends before the mirrored item puts the layout of the window around it back.
  ~Child() { ImGui::EndChild(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Whether anything in it is in view.
  explicit operator bool() const { return open_; }

 private:
  ui::detail::MirroredItem mirrored_;
  bool open_;
};

// A vertical line between items of one row, at the mirror image of its place under mirrored rows.
inline void vertical_separator() {
  const ui::detail::MirroredItem mirrored(1.0f);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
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

// A selectable entry showing `label` in display order under the toolkit id `id` (the label's own
// when empty), `size` big: a width of 0 is its text's, a negative one the rest of the line, a height
// of 0 the line's. Recorded in `role` under `recorded` (the label when empty); true when clicked.
// Under mirrored rows it stands at the mirror image of its place, a text narrower than a given width at
// its right end.
inline bool selectable(Context& ctx, const std::string& label, bool selected, ImVec2 size = {},
                       std::string_view id = {}, std::string_view recorded = {},
                       WidgetRole role = WidgetRole::Button, ImGuiSelectableFlags flags = 0) {
  // Drawn by the toolkit, so handed over in display order (a right-to-left label joined and read
  // from the right), its id kept by the "##" it carries.
  std::string shown = rtl::display_order(label);
  if (!id.empty()) {
    shown += "##" + std::string(id);
  } else if (shown != label) {
    shown += "##" + label;
  }
  // A text of its own width keeps its place in the box; in a wider one it goes to the right end, the
  // mirror image of the left end (a centred text stays centred).
  const bool aligned_right = rtl::rows_mirrored() && size.x != 0 && ImGui::GetStyle().SelectableTextAlign.x == 0.0f;
  float width = size.x;
  if (width == 0) width = ImGui::CalcTextSize(shown.c_str(), nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
  // The rest of the line is the toolkit's own width unmirrored; mirrored, the item moves first, so
  // it is measured here.
  float toolkit_width = width;
  if (width < 0) {
    width = ImGui::GetContentRegionAvail().x;
    toolkit_width = rtl::rows_mirrored() ? width : 0;
  }
  if (aligned_right) ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(1.0f, ImGui::GetStyle().SelectableTextAlign.y));
  bool clicked = false;
  {
    const ui::detail::MirroredItem mirrored(width);
    clicked = ImGui::Selectable(shown.c_str(), selected, flags, ImVec2(toolkit_width, size.y));
  }
  if (aligned_right) ImGui::PopStyleVar();
  record_item(ctx, role, recorded.empty() ? label : std::string(recorded), selected);
  return clicked;
}

// A tab of a row of modes: its label in the middle with a button's padding on either side, and its
// highlight no wider than the tab, so that the tabs of a row, set the item spacing apart, stand
// apart. A selectable's highlight reaches half the spacing past its text on either side, up to the
// next tab's label, and a label as long as the Japanese "テキスト" ran into it.
inline bool tab_button(Context& ctx, const std::string& label, bool current) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float text = ImGui::CalcTextSize(rtl::display_order(label).c_str(), nullptr, true).x;
  ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, style.SelectableTextAlign.y));
  const bool clicked = selectable(ctx, label, current, ImVec2(std::ceil(text + 2.0f * style.FramePadding.x), 0.0f),
                                  {}, {}, WidgetRole::Button,
                                  static_cast<ImGuiSelectableFlags>(ImGuiSelectableFlags_NoPadWithHalfSpacing));
  ImGui::PopStyleVar();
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
  take_first_focus();
  return f.show_or_clear(ctx);
}

// A section heading: semibold at 12 points.
inline void heading(Context& ctx, std::string_view text) {
  label(ctx, rtl::plain(ctx, text, theme::semibold(12), plain_text(ctx)));
}

}  // namespace qv::ui::dialogs::grid
