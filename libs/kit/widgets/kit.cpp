// The items, tooltips, popups and fonts the interface's own widgets share (detail/widget_kit.hpp),
// on the toolkit's item calls (imgui_internal.h).
#include <algorithm>
#include <cmath>

#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"

namespace qv::ui::detail {

Response SensedItem::response() const {
  Response r;
  r.id = Id{id};
  r.rect = rect;
  r.hovered = hovered;
  r.clicked = clicked;
  r.has_focus = held;
  return r;
}

namespace {

// A press counts as a click when it comes up over the item without having moved too far.
SensedItem sense(ImRect bb, ImGuiID id, Sense how, bool added) {
  ImGuiContext& g = *GImGui;
  SensedItem s;
  s.id = id;
  s.rect = {from_im(bb.Min), from_im(bb.Max)};
  s.visible = added;
  s.enabled = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  if (!added) return s;
  // The toolkit drops an active item that no frame reports alive; its own widgets keep theirs alive
  // in calls these items do not make.
  if (g.ActiveId == id) ImGui::KeepAliveID(id);
  if (how == Sense::Click || how == Sense::Focus) {
    const bool tabbed = (g.LastItemData.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing) != 0;
    bool hovered = false, held = false;
    s.clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    s.hovered = hovered;
    s.held = held;
    s.pressed = held && g.ActiveIdIsJustActivated && g.IO.MouseClicked[0];
    if (how == Sense::Focus) {
      // The toolkit's focus is its navigation id: a press or a Tab onto the item sets it.
      if (tabbed || s.pressed) ImGui::SetFocusID(id, g.CurrentWindow);
      s.focused = g.NavId == id;
      join_tab_order(id);
    }
  } else {
    s.hovered = ImGui::ItemHoverable(bb, id);
  }
  return s;
}

}  // namespace

Flip flip(Rect within) { return Flip{within, rtl::rows_mirrored()}; }

Flip window_flip() {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImRect& content = window->ContentRegionRect;
  return flip(Rect{{content.Min.x, content.Min.y}, {content.Max.x, content.Max.y}});
}

void next_popup_below(Rect opener) {
  const bool mirrored = rtl::rows_mirrored();
  ImGui::SetNextWindowPos(im(Pos2{mirrored ? opener.max.x : opener.min.x, opener.max.y}), ImGuiCond_Always,
                          ImVec2(mirrored ? 1.0f : 0.0f, 0.0f));
}

SensedItem allocate(Vec2 size, ImGuiID id, Sense how) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos = window->DC.CursorPos;
  const ImVec2 sz(std::isfinite(size.x) && size.x > 0.0f ? size.x : 0.0f,
                  std::isfinite(size.y) && size.y > 0.0f ? size.y : 0.0f);
  ImRect bb(pos, ImVec2(pos.x + sz.x, pos.y + sz.y));
  ImGui::ItemSize(sz);
  if (rtl::rows_mirrored()) {
    const Rect placed = window_flip().rect(Rect{from_im(bb.Min), from_im(bb.Max)});
    bb = ImRect(im(placed.min), im(placed.max));
  }
  const bool added = ImGui::ItemAdd(bb, id);
  return sense(bb, id, how, added);
}

MirroredItem::MirroredItem(float width) {
  if (!rtl::rows_mirrored()) return;
  window_ = ImGui::GetCurrentWindow();
  logical_ = window_->DC.CursorPos;
  width_ = std::isfinite(width) && width > 0.0f ? width : 0.0f;
  max_x_ = window_->DC.CursorMaxPos.x;
  laid_out_ = rtl::mirrored_extent() == rtl::MirroredExtent::laid_out;
  window_->DC.CursorPos.x = window_flip().x(logical_.x + width_);
}

MirroredItem::~MirroredItem() {
  if (window_ == nullptr) return;
  // What the item's own ItemSize left is right but for where the line's last item ended, and for the
  // extent, which it took from the mirrored place.
  window_->DC.CursorPosPrevLine.x = logical_.x + width_;
  if (laid_out_) window_->DC.CursorMaxPos.x = std::max(max_x_, logical_.x + width_);
}

SensedItem sense_rect(Rect rect, ImGuiID id, Sense how) {
  const ImRect bb(im(rect.min), im(rect.max));
  const bool added = ImGui::ItemAdd(bb, id, nullptr, how == Sense::Focus ? ImGuiItemFlags_Inputable : ImGuiItemFlags_None);
  return sense(bb, id, how, added);
}

Rect paint_galley(Painter& painter, const GalleyPtr& galley, Pos2 at, Align2 anchor, Color32 fallback) {
  if (!galley) return Rect::from_min_size(at, {});
  const Vec2 size = galley->rows.empty() ? Vec2{} : galley->size();
  const Rect box = anchor.anchor_size(at, size);
  const Vec2 offset = galley->rows.empty() ? Vec2{} : galley->rect.min;
  painter.galley(box.min - offset, galley, fallback);
  return box;
}

void one_row_tooltip(Context& ctx, std::string_view text) {
  ImGui::BeginTooltip();
  ContextImpl& impl = ctx.impl();
  const std::optional<TextWrapMode> mode = impl.style.wrap_mode;
  impl.style.wrap_mode = TextWrapMode::Extend;
  rtl::label(ctx, text);
  impl.style.wrap_mode = mode;
  ImGui::EndTooltip();
}

void toggle_popup(const SensedItem& button, ImGuiID popup) {
  // While the popup is open the press on its button goes to nothing (the toolkit's popup keeps the
  // pointer from the windows below it) and closes it; so a click only ever finds it closed.
  if (button.clicked && !ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None)) ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
}

std::optional<ImGuiID> button_popup(const Response& button, std::string_view name) {
  SensedItem as_item;
  as_item.id = static_cast<ImGuiID>(button.id.value);
  as_item.clicked = button.clicked;
  const ImGuiID popup = child_id(as_item.id, name);
  toggle_popup(as_item, popup);
  if (!ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None)) return std::nullopt;
  return popup;
}

WidgetPainter::WidgetPainter(Context& ctx) : recorder_(ctx.impl().widget_recorder) {
  if (recorder_ == nullptr) list_.emplace(ctx.impl(), ImGui::GetWindowDrawList());
}

ToolkitFont::ToolkitFont(Context& ctx, const FontId& font) {
  FontsImpl::Resolved r = ctx.impl().fonts.impl().resolve(font);
  if (r.font == nullptr || !(r.font->FontSize > 0.0f)) return;
  // The toolkit sizes the current font as its pixel size times its scale times the global scale (one
  // over the pixels per point): a scale for the moment of the push gives exactly the size asked for.
  const float global = ImGui::GetIO().FontGlobalScale;
  const float saved = r.font->Scale;
  r.font->Scale = global > 0.0f ? r.size / (r.font->FontSize * global) : saved;
  ImGui::PushFont(r.font);
  r.font->Scale = saved;
  pushed_ = true;
}

ToolkitFont::~ToolkitFont() {
  if (pushed_) ImGui::PopFont();
}

}  // namespace qv::ui::detail

namespace qv::ui::rtl {

namespace {
// How many MirroredRows scopes are on: the interface's layout state of the moment, read by every
// widget's allocation; interface thread only, so it needs no lock.
int g_mirrored_rows = 0;
MirroredExtent g_mirrored_extent = MirroredExtent::drawn;  // of the innermost scope that is on
}  // namespace

MirroredRows::MirroredRows(bool on, MirroredExtent extent) : on_(on), outer_(g_mirrored_extent) {
  if (!on_) return;
  ++g_mirrored_rows;
  g_mirrored_extent = extent;
}
MirroredRows::~MirroredRows() {
  if (!on_) return;
  --g_mirrored_rows;
  g_mirrored_extent = outer_;
}
bool rows_mirrored() { return g_mirrored_rows > 0; }
MirroredExtent mirrored_extent() { return g_mirrored_extent; }

}  // namespace qv::ui::rtl
