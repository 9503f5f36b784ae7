// The Properties panel's shared pieces: its choice menus, button areas and memory flags.

#include <algorithm>
#include <cmath>

#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/detail.hpp"
#include "ui/panels/properties/properties.hpp"

namespace qv::ui::properties {

namespace detail {

namespace {
const FontId kMenuFont{12.0f, FontFamily::proportional()};
}  // namespace

json::Value number(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

const json::Value* member(const json::Value* obj, std::string_view key) {
  return obj != nullptr && obj->if_object() != nullptr ? obj->find(key) : nullptr;
}
std::optional<double> num(const json::Value* obj, std::string_view key) {
  const json::Value* v = member(obj, key);
  return v != nullptr ? v->as_f64() : std::nullopt;
}
std::optional<std::string_view> str(const json::Value* obj, std::string_view key) {
  const json::Value* v = member(obj, key);
  return v != nullptr ? v->as_string() : std::nullopt;
}

ShownLeading shown_leading(const json::Value* chars, const json::Value* para) {
  const json::Value* leading = member(chars, "leading");
  ShownLeading out;
  out.fixed = str(leading, "kind") == std::optional<std::string_view>("points");
  if (out.fixed) {
    out.value = num(leading, "value");
  } else if (const std::optional<double> size = num(chars, "size")) {
    out.value = *size * num(para, "autoLeading").value_or(1.2);
  }
  return out;
}

std::string_view alignment_or_left(std::optional<std::string_view> name) {
  for (const AlignmentName& a : kAlignmentNames) {
    if (a.value == name) return a.value;
  }
  return "left";
}

namespace {
void send_attrs(CommandContext app, std::string_view command, std::string_view key, json::Value value) {
  json::Object attrs;
  attrs.insert_or_assign(key, std::move(value));
  json::Object params;
  params.insert_or_assign("attrs", json::Value(std::move(attrs)));
  (void)app.run(command, json::Value(std::move(params)));
}
}  // namespace

void send_char(CommandContext app, std::string_view key, json::Value value) { send_attrs(app, "type.char", key, std::move(value)); }
void send_para(CommandContext app, std::string_view key, json::Value value) { send_attrs(app, "type.para", key, std::move(value)); }

void wrap_before(float width, bool first) {
  if (first) return;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Where the last item ended as laid out: under mirrored rows the item itself stands elsewhere.
  const float right = ImGui::GetCurrentWindow()->DC.CursorPosPrevLine.x + spacing + width;
  const float limit = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (right <= limit) ImGui::SameLine();
}

void advance(float by) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float bottom = w->DC.CursorPosPrevLine.y + w->DC.PrevLineSize.y;
  ImGui::SetCursorScreenPos(ImVec2(w->DC.CursorStartPos.x, bottom + by));
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
  // The dummy's own spacing is taken back: the next item starts `by` below the line.
  w->DC.CursorPos.y = bottom + by;
}

void place(Pos2 at) { ImGui::SetCursorScreenPos(ui::detail::im(at)); }

void end_block(Pos2 o, float height) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->DC.CursorPosPrevLine = ui::detail::im(o);
  w->DC.PrevLineSize = ImVec2(0.0f, height);
  w->DC.CursorPos = ImVec2(w->DC.CursorStartPos.x, o.y + height + ImGui::GetStyle().ItemSpacing.y);
}

void section(Context& ui, std::string_view language, std::string_view title) {
  widgets::section(ui, i18n::tr(language, title));
}

void gap(Context& ui) {
  advance(8.0f);
  widgets::rule(ui);
}

bool text_toggle(Context& ui, std::string_view face, bool selected, std::string_view tooltip, const FontId& font,
                 std::optional<Color32> colour) {
  const Tokens t = Tokens::get_or_dark(ui);
  const GalleyPtr g = rtl::plain(ui, face, font, colour.value_or(t.text));
  const ImGuiID id = ui::detail::child_id(ui::detail::window_id("##toggle"), face);
  const ui::detail::SensedItem it =
      ui::detail::allocate({std::max(g->size().x + 12.0f, 24.0f), 21.0f}, id, ui::detail::Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{id}, WidgetRole::Button, std::string(face), it.rect, WidgetState{true, it.hovered, false, selected, false}});
  }
  if (it.visible) {
    ui::detail::WidgetPainter p(ui);
    if (selected) {
      p->rect_filled(it.rect, Rounding::same(3.0f), t.selected_bg);
      p->rect_stroke(it.rect, Rounding::same(3.0f), Stroke{1.0f, t.control_border});
    } else if (it.hovered) {
      p->rect_filled(it.rect, Rounding::same(3.0f), t.hover);
    }
    ui::detail::paint_galley(*p, g, it.rect.center(), Align2::center_center(), colour.value_or(t.text));
  }
  if (it.hovered && !tooltip.empty()) ui::detail::one_row_tooltip(ui, tooltip);
  return it.clicked;
}

Response button_area(Context& ui, std::string_view name, std::string_view label, float width, float height) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return {};
  const ui::detail::SensedItem item = ui::detail::allocate({width, height}, ui::detail::window_id(name), ui::detail::Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{item.id}, WidgetRole::Button, std::string(label), item.rect,
                      WidgetState{item.enabled, item.hovered, item.held, false, false}});
  }
  return item.response();
}

bool begin_menu(Context& ui, const Response& opener, float min_width) {
  ui.impl().make_current();
  if (opener.id == Id{}) return false;
  const std::optional<ImGuiID> popup = ui::detail::button_popup(opener, "menu");
  if (!popup) return false;
  const ImGuiStyle& style = ImGui::GetStyle();
  ui::detail::next_popup_below(opener.rect);
  ImGui::SetNextWindowSizeConstraints(ImVec2(min_width + 2.0f * style.WindowPadding.x, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
  return ImGui::BeginPopupEx(*popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                         ImGuiWindowFlags_NoSavedSettings);
}

float menu_label_width(Context& ui, std::string_view label) {
  return rtl::plain(ui, label, kMenuFont, Tokens::get_or_dark(ui).text)->size().x + 8.0f;
}

bool menu_row(Context& ui, std::string_view label, bool selected, float width) {
  const Tokens t = Tokens::get_or_dark(ui);
  // The label is painted, not handed to the toolkit: translations and names may hold "##".
  const bool clicked = ImGui::Selectable("##choice", selected, 0, ImVec2(width, 20.0f));
  const ImRect bb = GImGui->LastItemData.Rect;
  const Rect row{ui::detail::from_im(bb.Min), ui::detail::from_im(bb.Max)};
  if (ui.widget_recording()) {
    ui.record_widget({Id{GImGui->LastItemData.ID}, WidgetRole::MenuItem, std::string(label), row,
                      WidgetState{true, ImGui::IsItemHovered(), false, selected, false}});
  }
  ui::detail::WidgetPainter p(ui);
  const ui::detail::Flip f = ui::detail::flip(row);
  ui::detail::paint_galley(*p, rtl::plain(ui, label, kMenuFont, t.text), f.pos({row.min.x + 4.0f, row.center().y}),
                           f.align(Align2::left_center()), t.text);
  return clicked;
}

std::optional<std::size_t> choice_menu(Context& ui, const Response& opener, std::span<const std::string_view> labels,
                                       std::optional<std::size_t> selected, float min_width) {
  if (!begin_menu(ui, opener, min_width)) return std::nullopt;
  std::optional<std::size_t> chosen;
  float widest = min_width;
  for (const std::string_view label : labels) widest = std::max(widest, menu_label_width(ui, label));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (menu_row(ui, labels[i], selected == i, widest)) chosen = i;
    ImGui::PopID();
  }
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return chosen;
}

}  // namespace detail

std::optional<bool> temp_bool(Context& ui, std::string_view key) { return ui.memory().get_temp<bool>(Id::from_name(key)); }

void set_temp_bool(Context& ui, std::string_view key, bool value) { ui.memory().insert_temp(Id::from_name(key), value); }

std::uint8_t ref_point(std::uint8_t stored) { return std::min<std::uint8_t>(stored, 8); }

}  // namespace qv::ui::properties
