#include "dock/menu.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "dock/detail/imgui_bridge.hpp"

namespace qv::docking::menu {

namespace {

void menu_button_node(Ui& ui, WidgetId id, std::string_view label, const Rect& rect) {
  access_widget(ui, id, AccessRole::Button, label, rect, ui.enabled());
}

constexpr ImGuiWindowFlags kMenuFlags =
    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;

}  // namespace

void open(Ui& ui, WidgetId popup) {
  ui.make_current();
  ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
}

bool begin(Ui& ui, WidgetId popup) {
  ui.make_current();
  return ui.host().begin_scrolling_popup(popup, kMenuFlags);
}

void end(Ui& ui) {
  ui.make_current();
  ImGui::EndPopup();
}

void close(Ui& ui) {
  ui.make_current();
  ImGui::CloseCurrentPopup();
}

float row_height(const FontHandle& font) {
  return std::max(text_size(font, "Ag").y, ImGui::GetTextLineHeight());
}

Response button(Ui& ui, WidgetId id, const RichText& text, const FontHandle& font, std::string_view access_label,
                float* natural_width) {
  ui.make_current();
  const Vec2 size = text_size(font, text.text);
  const float height = row_height(font);
  if (natural_width != nullptr) *natural_width = size.x;
  ImGui::PushOverrideID(id);
  const bool clicked = ImGui::Selectable("##dock-menu-button", false,
                                         int(ImGuiSelectableFlags_DontClosePopups) | int(ImGuiSelectableFlags_SpanAvailWidth),
                                         ImVec2(size.x, height));
  ImGui::PopID();
  Response r;
  r.id = ImGui::GetItemID();
  r.rect = {detail::from_im(ImGui::GetItemRectMin()), detail::from_im(ImGui::GetItemRectMax())};
  r.enabled = ui.enabled();
  r.hovered = ImGui::IsItemHovered();
  r.clicked = clicked;
  // The text starts where the row's content does, as the toolkit's own rows and the host's submenu
  // row set theirs: under rows that read from the right it ends at the content's right edge. The
  // button reaches half the item spacing past the content at both ends, and past the window's clip in
  // a list without padding (whose rows' first letter was cut there): the text keeps to the clip.
  const Rect clip = ui.clip_rect();
  const float before = std::floor(ImGui::GetStyle().ItemSpacing.x * 0.5f);
  const float after = ImGui::GetStyle().ItemSpacing.x - before;
  const float x = ui.host().rows_from_right() ? std::min(r.rect.max.x - after, clip.max.x) - size.x
                                              : std::max(r.rect.min.x + before, clip.min.x);
  ui.painter().text({x, r.rect.min.y + (height - size.y) * 0.5f}, font, text.text, text.color);
  menu_button_node(ui, r.id, access_label, r.rect);
  return r;
}

bool submenu(Ui& ui, WidgetId id, const RichText& text, const FontHandle& font, std::string_view access_label,
             const std::function<void()>& content) {
  ui.make_current();
  const bool open = ui.host().submenu(id, text, font, content);
  // The row is the last item, the submenu's window ended.
  const Rect rect{detail::from_im(ImGui::GetItemRectMin()), detail::from_im(ImGui::GetItemRectMax())};
  menu_button_node(ui, ImGui::GetItemID(), access_label, rect);
  return open;
}

void list(Ui& ui, WidgetId id, std::size_t rows, float row_height, float max_height,
          const std::function<float(std::size_t row)>& row) {
  ui.make_current();
  if (rows == 0 || !(row_height > 0.0f) || !std::isfinite(row_height)) return;
  const int count = static_cast<int>(std::min<std::size_t>(rows, INT_MAX));
  const ImGuiStyle& style = ImGui::GetStyle();
  const float item = row_height + style.ItemSpacing.y;
  const float whole = item * static_cast<float>(count);
  const float height = std::isfinite(max_height) && max_height > 0.0f ? std::min(whole, max_height) : whole;
  // The list is as wide as the widest row it has shown so far, kept in the menu's storage: its rows
  // are only measured as they come into view.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const float known = storage->GetFloat(id, 0.0f);
  const float scrollbar = whole > height ? style.ScrollbarSize : 0.0f;
  float widest = known;
  if (ui.host().begin_scrolling_child(id, {std::max(known, 120.0f) + scrollbar, height})) {
    ImGuiListClipper clipper;
    clipper.Begin(count, item);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const float w = row(static_cast<std::size_t>(i));
        if (std::isfinite(w)) widest = std::max(widest, w);
      }
    }
    clipper.End();
  }
  ImGui::EndChild();
  storage->SetFloat(id, std::min(widest, kMaxExtent));
}

}  // namespace qv::docking::menu
