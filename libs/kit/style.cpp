// The visual presets, and the mapping of the interface's style onto Dear ImGui's ImGuiStyle.
#include "kit/style.hpp"

#include <algorithm>

#include "kit/detail/context_impl.hpp"

namespace qv::ui {

Visuals Visuals::dark() {
  Visuals v;
  v.dark_mode = true;
  const Rounding r = Rounding::same(2.0f);
  v.widgets.noninteractive = {Color32::from_gray(27), Color32::from_gray(27), {1.0f, Color32::from_gray(60)}, r,
                              {1.0f, Color32::from_gray(140)}, 0.0f};
  v.widgets.inactive = {Color32::from_gray(60), Color32::from_gray(60), {}, r, {1.0f, Color32::from_gray(180)}, 0.0f};
  v.widgets.hovered = {Color32::from_gray(70), Color32::from_gray(70), {1.0f, Color32::from_gray(150)}, Rounding::same(3.0f),
                       {1.5f, Color32::from_gray(240)}, 1.0f};
  v.widgets.active = {Color32::from_gray(55), Color32::from_gray(55), {1.0f, Color32::white()}, r,
                      {2.0f, Color32::white()}, 1.0f};
  v.widgets.open = {Color32::from_gray(27), Color32::from_gray(45), {1.0f, Color32::from_gray(60)}, r,
                    {1.0f, Color32::from_gray(210)}, 0.0f};
  v.selection = {Color32::from_rgb(0, 92, 128), {1.0f, Color32::from_rgb(192, 222, 255)}};
  v.hyperlink_color = Color32::from_rgb(90, 170, 255);
  v.faint_bg_color = Color32::from_rgba_premultiplied(5, 5, 5, 0);
  v.extreme_bg_color = Color32::from_gray(10);
  v.code_bg_color = Color32::from_gray(64);
  v.warn_fg_color = Color32::from_rgb(255, 143, 0);
  v.error_fg_color = Color32::from_rgb(255, 0, 0);
  v.window_rounding = Rounding::same(6.0f);
  v.window_shadow = {{10.0f, 20.0f}, 15.0f, 0.0f, Color32::black_alpha(96)};
  v.window_fill = Color32::from_gray(27);
  v.window_stroke = {1.0f, Color32::from_gray(60)};
  v.menu_rounding = Rounding::same(6.0f);
  v.panel_fill = Color32::from_gray(27);
  v.popup_shadow = {{6.0f, 10.0f}, 8.0f, 0.0f, Color32::black_alpha(96)};
  return v;
}

Visuals Visuals::light() {
  Visuals v = dark();
  v.dark_mode = false;
  const Rounding r = Rounding::same(2.0f);
  v.widgets.noninteractive = {Color32::from_gray(248), Color32::from_gray(248), {1.0f, Color32::from_gray(190)}, r,
                              {1.0f, Color32::from_gray(80)}, 0.0f};
  v.widgets.inactive = {Color32::from_gray(230), Color32::from_gray(230), {}, r, {1.0f, Color32::from_gray(60)}, 0.0f};
  v.widgets.hovered = {Color32::from_gray(220), Color32::from_gray(220), {1.0f, Color32::from_gray(105)},
                       Rounding::same(3.0f), {1.5f, Color32::black()}, 1.0f};
  v.widgets.active = {Color32::from_gray(165), Color32::from_gray(165), {1.0f, Color32::black()}, r,
                      {2.0f, Color32::black()}, 1.0f};
  v.widgets.open = {Color32::from_gray(220), Color32::from_gray(220), {1.0f, Color32::from_gray(160)}, r,
                    {1.0f, Color32::black()}, 0.0f};
  v.selection = {Color32::from_rgb(144, 209, 255), {1.0f, Color32::from_rgb(0, 83, 125)}};
  v.hyperlink_color = Color32::from_rgb(0, 155, 255);
  v.faint_bg_color = Color32::from_rgba_premultiplied(0, 0, 0, 5);
  v.extreme_bg_color = Color32::white();
  v.code_bg_color = Color32::from_gray(230);
  v.warn_fg_color = Color32::from_rgb(255, 100, 0);
  v.error_fg_color = Color32::from_rgb(255, 0, 0);
  v.window_shadow = {{10.0f, 20.0f}, 15.0f, 0.0f, Color32::black_alpha(25)};
  v.window_fill = Color32::from_gray(248);
  v.window_stroke = {1.0f, Color32::from_gray(190)};
  v.panel_fill = Color32::from_gray(248);
  v.popup_shadow = {{6.0f, 10.0f}, 8.0f, 0.0f, Color32::black_alpha(25)};
  return v;
}

namespace detail {

// What the toolkit's own widgets can show of the style. Its style has one colour per role, not per
// widget state and role together, so:
// - fields and check boxes (its "frames") take the widget states' strong fills, buttons and menu
//   entries their weak fills, selected entries the selection fill;
// - outlines: the toolkit has one border colour, shared by windows and frames, and one frame border
//   for every state; it takes the inactive widgets' outline (fields must stay visible where their fill
//   equals the panel's, as in the high-contrast theme), so the toolkit's windows are outlined in it too;
// - shadows: the toolkit draws none; the interface's own pop-ups draw the visuals' shadow;
// - the least widget height: the toolkit sizes frames from their padding, so the vertical padding
//   grows until a frame of body text is as tall as the interaction size.
void ContextImpl::apply_style_to_toolkit() {
  make_current();
  ImGuiStyle s;
  const Visuals& v = style.visuals;
  if (v.dark_mode) {
    ImGui::StyleColorsDark(&s);
  } else {
    ImGui::StyleColorsLight(&s);
  }
  const WidgetStates& w = v.widgets;
  ImVec4* c = s.Colors;
  const auto set = [&](ImGuiCol_ col, Color32 color) { c[col] = toolkit_color4(color); };
  set(ImGuiCol_Text, v.text_color());
  set(ImGuiCol_WindowBg, v.window_fill);
  set(ImGuiCol_ChildBg, Color32::transparent());
  set(ImGuiCol_PopupBg, v.window_fill);
  set(ImGuiCol_Border, w.inactive.bg_stroke.is_empty() ? v.window_stroke.color : w.inactive.bg_stroke.color);
  set(ImGuiCol_BorderShadow, Color32::transparent());
  set(ImGuiCol_FrameBg, w.inactive.bg_fill);
  set(ImGuiCol_FrameBgHovered, w.hovered.bg_fill);
  set(ImGuiCol_FrameBgActive, w.active.bg_fill);
  set(ImGuiCol_TitleBg, v.panel_fill);
  set(ImGuiCol_TitleBgActive, v.panel_fill);
  set(ImGuiCol_TitleBgCollapsed, v.panel_fill);
  set(ImGuiCol_MenuBarBg, v.panel_fill);
  set(ImGuiCol_ScrollbarBg, v.faint_bg_color);
  set(ImGuiCol_ScrollbarGrab, w.noninteractive.bg_stroke.color);
  set(ImGuiCol_ScrollbarGrabHovered, w.hovered.bg_fill);
  set(ImGuiCol_ScrollbarGrabActive, w.active.bg_fill);
  set(ImGuiCol_CheckMark, w.inactive.fg_stroke.color);
  set(ImGuiCol_SliderGrab, w.inactive.fg_stroke.color);
  set(ImGuiCol_SliderGrabActive, w.active.fg_stroke.color);
  set(ImGuiCol_Button, w.inactive.weak_bg_fill);
  set(ImGuiCol_ButtonHovered, w.hovered.weak_bg_fill);
  set(ImGuiCol_ButtonActive, w.active.weak_bg_fill);
  set(ImGuiCol_Header, v.selection.bg_fill);
  set(ImGuiCol_HeaderHovered, w.hovered.weak_bg_fill);
  set(ImGuiCol_HeaderActive, w.active.weak_bg_fill);
  set(ImGuiCol_Separator, w.noninteractive.bg_stroke.color);
  set(ImGuiCol_SeparatorHovered, w.hovered.bg_stroke.color);
  set(ImGuiCol_SeparatorActive, w.active.bg_stroke.color);
  set(ImGuiCol_ResizeGrip, Color32::transparent());
  set(ImGuiCol_ResizeGripHovered, w.hovered.bg_fill);
  set(ImGuiCol_ResizeGripActive, w.active.bg_fill);
  set(ImGuiCol_Tab, w.inactive.weak_bg_fill);
  set(ImGuiCol_TabHovered, w.hovered.weak_bg_fill);
  set(ImGuiCol_TabActive, w.open.weak_bg_fill);
  set(ImGuiCol_TabUnfocused, w.inactive.weak_bg_fill);
  set(ImGuiCol_TabUnfocusedActive, w.open.weak_bg_fill);
  set(ImGuiCol_TableHeaderBg, v.panel_fill);
  set(ImGuiCol_TableBorderStrong, w.noninteractive.bg_stroke.color);
  set(ImGuiCol_TableBorderLight, w.noninteractive.bg_stroke.color);
  set(ImGuiCol_TableRowBg, Color32::transparent());
  set(ImGuiCol_TableRowBgAlt, v.faint_bg_color);
  set(ImGuiCol_TextSelectedBg, v.selection.bg_fill);
  set(ImGuiCol_DragDropTarget, v.selection.stroke.color);
  set(ImGuiCol_NavHighlight, v.selection.stroke.color);

  s.WindowRounding = v.window_rounding.nw;
  s.ChildRounding = v.window_rounding.nw;
  s.PopupRounding = v.menu_rounding.nw;
  s.FrameRounding = w.inactive.rounding.nw;
  s.GrabRounding = w.inactive.rounding.nw;
  s.TabRounding = w.inactive.rounding.nw;
  s.ScrollbarRounding = w.inactive.rounding.nw;
  s.WindowBorderSize = v.window_stroke.width;
  s.PopupBorderSize = v.window_stroke.width;
  s.ChildBorderSize = v.window_stroke.width;
  s.FrameBorderSize = w.inactive.bg_stroke.is_empty() ? 0.0f : w.inactive.bg_stroke.width;
  const Spacing& sp = style.spacing;
  s.ItemSpacing = im(sp.item_spacing);
  s.WindowPadding = im(sp.window_margin);
  const float body = style.text_style(TextStyle::Body).size;
  s.FramePadding = ImVec2(sp.button_padding.x, std::max(sp.button_padding.y, (sp.interact_size.y - body) * 0.5f));
  s.WindowMinSize = ImVec2(32.0f, 32.0f);
  ImGui::GetStyle() = s;
}

}  // namespace detail
}  // namespace qv::ui
