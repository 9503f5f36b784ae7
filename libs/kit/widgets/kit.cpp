// The items, tooltips, popups and fonts the interface's own widgets share (detail/widget_kit.hpp),
// on the toolkit's item calls (imgui_internal.h).
#include <algorithm>
#include <cmath>
#include <vector>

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
      ImGuiWindow* window = g.CurrentWindow;
      if (tabbed || s.pressed) ImGui::SetFocusID(id, window);
      s.focused = hold_keyboard(id, g.NavId == id);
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

namespace {

// `size` at the layout cursor, `lowered` below it; the line is sized as the toolkit sizes it for an
// item whose text's top is `baseline` below the item's (none: not text).
SensedItem allocate_at(Vec2 size, ImGuiID id, Sense how, float lowered, float baseline) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + lowered);
  const ImVec2 sz(std::isfinite(size.x) && size.x > 0.0f ? size.x : 0.0f,
                  std::isfinite(size.y) && size.y > 0.0f ? size.y : 0.0f);
  ImRect bb(pos, ImVec2(pos.x + sz.x, pos.y + sz.y));
  ImGui::ItemSize(sz, baseline);
  if (rtl::rows_mirrored()) {
    const Rect placed = window_flip().rect(Rect{from_im(bb.Min), from_im(bb.Max)});
    bb = ImRect(im(placed.min), im(placed.max));
  }
  const bool added = ImGui::ItemAdd(bb, id);
  return sense(bb, id, how, added);
}

}  // namespace

SensedItem allocate(Vec2 size, ImGuiID id, Sense how) { return allocate_at(size, id, how, 0.0f, -1.0f); }

SensedItem allocate_text(Vec2 size, ImGuiID id, Sense how) {
  return allocate_at(size, id, how, ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset, 0.0f);
}

void keep_what_lies_below(Context& ctx) {
  if (ImDrawCallback marker = ctx.impl().kept_below) ImGui::GetWindowDrawList()->AddCallback(marker, nullptr);
}

void fill_plain(Context& ctx, ImVec2 min, ImVec2 max, ImU32 colour) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImDrawCallback plain = ctx.impl().plain_fill;
  if (plain != nullptr) list->AddCallback(plain, nullptr);
  list->AddRectFilled(min, max, colour);
  if (plain != nullptr) list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void begin_backdrop(Context& ctx, const char* id) {
  const Rect screen = ctx.screen_rect();
  ImGui::SetNextWindowPos(ImVec2(screen.min.x, screen.min.y));
  ImGui::SetNextWindowSize(ImVec2(screen.width(), screen.height()));
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoFocusOnAppearing);
  fill_plain(ctx, ImVec2(screen.min.x, screen.min.y), ImVec2(screen.max.x, screen.max.y), IM_COL32(0, 0, 0, 100));
}

void drop_text_offset() { ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = 0.0f; }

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

namespace {

// The box of the scrollbar a window has at its left edge.
ImRect left_bar_rect(const ImGuiWindow& w) {
  const ImRect outer = w.Rect();
  return ImRect(outer.Min.x, w.InnerRect.Min.y,
                std::min(outer.Max.x, outer.Min.x + w.WindowBorderSize + GImGui->Style.ScrollbarSize), w.InnerRect.Max.y);
}

// Draws the scrollbar of the current window at its left edge, when the window is in view and what it
// held in the frame before was taller than it. The window was begun with the toolkit's own bar off.
void scrollbar_at_left() {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* w = g.CurrentWindow;
  if (w == nullptr || w->SkipItems) return;
  // What the frame before held, as the toolkit decides on its own scrollbar.
  const float avail = w->InnerRect.GetHeight();
  const float contents = w->ContentSize.y + w->WindowPadding.y * 2.0f;
  if (!(avail > 0.0f) || !(contents > avail)) return;
  const float bar = g.Style.ScrollbarSize;
  const ImRect bb = left_bar_rect(*w);
  // The content starts right of the bar. Its start stays where it was, so the width it measures (what
  // sizes a window that fits its content) holds the bar too.
  w->DC.Indent.x += bar;
  w->DC.CursorPos.x += bar;
  w->DC.CursorPosPrevLine.x += bar;
  w->WorkRect.Min.x += bar;
  w->ContentRegionRect.Min.x += bar;
  // The bar is drawn and sensed outside the content's clip, which then keeps off it.
  ImGui::PopClipRect();
  ImDrawFlags corners = ImDrawFlags_RoundCornersNone;
  if ((w->Flags & ImGuiWindowFlags_NoTitleBar) && !(w->Flags & ImGuiWindowFlags_MenuBar)) corners |= ImDrawFlags_RoundCornersTopLeft;
  if (!w->ScrollbarX) corners |= ImDrawFlags_RoundCornersBottomLeft;
  const ImGuiID id = ImGui::GetWindowScrollbarID(w, ImGuiAxis_Y);
  ImGui::KeepAliveID(id);
  ImS64 scroll = static_cast<ImS64>(w->Scroll.y);
  ImGui::ScrollbarEx(bb, id, ImGuiAxis_Y, &scroll, static_cast<ImS64>(avail), static_cast<ImS64>(contents), corners);
  // The toolkit scrolls before the layout starts; a drag on this bar moves this frame's layout too.
  const float moved = static_cast<float>(scroll) - w->Scroll.y;
  if (moved != 0.0f) {
    w->Scroll.y += moved;
    w->DC.CursorPos.y -= moved;
    w->DC.CursorPosPrevLine.y -= moved;
    w->DC.CursorStartPos.y -= moved;
    w->DC.CursorMaxPos.y -= moved;
  }
  w->InnerClipRect.Min.x = std::max(w->InnerClipRect.Min.x, bb.Max.x);
  ImGui::PushClipRect(w->InnerClipRect.Min, w->InnerClipRect.Max, false);
}

}  // namespace

void hold_scrollbar_still(ContextImpl& c) {
  ImGuiContext& g = *GImGui;
  ContextImpl::HeldScrollbar& held = c.held_scrollbar;
  // The toolkit's own offset comes back unless a press since has set one of its own.
  if (held.aimed && g.ScrollbarClickDeltaToGrabCenter == held.aimed_offset) g.ScrollbarClickDeltaToGrabCenter = held.offset;
  held.aimed = false;
  ImGuiWindow* w = g.ActiveIdWindow;
  if (w == nullptr || g.ActiveId == 0 || g.ActiveIdIsJustActivated || g.ActiveIdSource != ImGuiInputSource_Mouse) return;
  if (g.ActiveIdMouseButton < 0 || g.ActiveIdMouseButton >= ImGuiMouseButton_COUNT || !g.IO.MouseDown[g.ActiveIdMouseButton]) {
    return;
  }
  for (const ImGuiAxis axis : {ImGuiAxis_X, ImGuiAxis_Y}) {
    if (g.ActiveId != ImGui::GetWindowScrollbarID(w, axis)) continue;
    if (g.IO.MouseDelta[axis] != 0.0f) return;
    // The bar as the toolkit measures it: its own at the right or the bottom, else the one at the left.
    const bool own = axis == ImGuiAxis_X ? w->ScrollbarX : w->ScrollbarY;
    if (!own && axis == ImGuiAxis_X) return;
    const ImRect frame = own ? ImGui::GetWindowScrollbarRect(w, axis) : left_bar_rect(*w);
    const auto avail = static_cast<ImS64>(w->InnerRect.Max[axis] - w->InnerRect.Min[axis]);
    const auto contents = static_cast<ImS64>(w->ContentSize[axis] + w->WindowPadding[axis] * 2.0f);
    const float frame_w = frame.GetWidth(), frame_h = frame.GetHeight();
    if (!(frame_w > 0.0f) || !(frame_h > 0.0f)) return;
    ImRect bb = frame;
    bb.Expand(ImVec2(-ImClamp(IM_FLOOR((frame_w - 2.0f) * 0.5f), 0.0f, 3.0f), -ImClamp(IM_FLOOR((frame_h - 2.0f) * 0.5f), 0.0f, 3.0f)));
    const float length = bb.GetSize()[axis];
    if (!(length > 0.0f)) return;
    const ImS64 whole = std::max<ImS64>(std::max(contents, avail), 1);
    const float grab = ImClamp(length * (static_cast<float>(avail) / static_cast<float>(whole)), g.Style.GrabMinSize, length) / length;
    if (!(grab < 1.0f)) return;
    const ImS64 scroll_max = std::max<ImS64>(1, contents - avail);
    // The toolkit takes the scroll as the whole pixels of
    //   saturate((clicked - offset - grab / 2) / (1 - grab)) * scroll_max,
    // so an offset that gives the middle of the pixel shown gives that pixel.
    const float clicked = ImSaturate((g.IO.MousePos[axis] - bb.Min[axis]) / length);
    const float kept = (std::floor(w->Scroll[axis]) + 0.5f) / static_cast<float>(scroll_max);
    held.offset = g.ScrollbarClickDeltaToGrabCenter;
    held.aimed_offset = clicked - grab * 0.5f - kept * (1.0f - grab);
    held.aimed = true;
    g.ScrollbarClickDeltaToGrabCenter = held.aimed_offset;
    return;
  }
}

namespace {

// Whether the window gets its bar at the left: mirrored, and not one the caller begins without a bar.
bool bar_at_left(ImGuiWindowFlags flags, bool mirrored) { return mirrored && (flags & ImGuiWindowFlags_NoScrollbar) == 0; }

ImGuiWindowFlags without_own_bar(ImGuiWindowFlags flags, bool left) {
  return flags | (left ? ImGuiWindowFlags_NoScrollbar : 0);
}

}  // namespace

bool begin_scrolling_child(const char* id, ImVec2 size, bool border, ImGuiWindowFlags flags, bool mirrored) {
  const bool left = bar_at_left(flags, mirrored);
  const bool open = ImGui::BeginChild(id, size, border, without_own_bar(flags, left));
  if (left) scrollbar_at_left();
  return open;
}

bool begin_scrolling_child(ImGuiID id, ImVec2 size, bool border, ImGuiWindowFlags flags, bool mirrored) {
  const bool left = bar_at_left(flags, mirrored);
  const bool open = ImGui::BeginChild(id, size, border, without_own_bar(flags, left));
  if (left) scrollbar_at_left();
  return open;
}

bool begin_scrolling_popup(ImGuiID id, ImGuiWindowFlags flags, bool mirrored) {
  const bool left = bar_at_left(flags, mirrored);
  const bool open = ImGui::BeginPopupEx(id, without_own_bar(flags, left));
  if (open && left) scrollbar_at_left();
  return open;
}

bool begin_scrolling_window(const char* name, bool* p_open, ImGuiWindowFlags flags, bool mirrored) {
  const bool left = bar_at_left(flags, mirrored);
  const bool open = ImGui::Begin(name, p_open, without_own_bar(flags, left));
  if (open && left) scrollbar_at_left();
  return open;
}

namespace {

// The list of a mirrored drop-down: the toolkit's combo popup (its name, size and placement), hung
// from the face's right edge, its scrollbar at the left (its rows' text is at the right, as under
// every mirrored scope).
bool mirrored_combo_list(ImGuiID popup, const ImRect& face, ImGuiComboFlags flags) {
  ImGuiContext& g = *GImGui;
  if (!ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None)) {
    g.NextWindowData.ClearFlags();
    return false;
  }
  const float w = face.GetWidth();
  if (g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasSizeConstraint) {
    g.NextWindowData.SizeConstraintRect.Min.x = std::max(g.NextWindowData.SizeConstraintRect.Min.x, w);
  } else {
    int items = 8;
    if (flags & ImGuiComboFlags_HeightSmall) items = 4;
    if (flags & ImGuiComboFlags_HeightLarge) items = 20;
    if (flags & ImGuiComboFlags_HeightLargest) items = -1;
    const float height = items <= 0 ? FLT_MAX
                                    : (g.FontSize + g.Style.ItemSpacing.y) * static_cast<float>(items) -
                                          g.Style.ItemSpacing.y + g.Style.WindowPadding.y * 2.0f;
    ImGui::SetNextWindowSizeConstraints(ImVec2(w, 0.0f), ImVec2(FLT_MAX, height));
  }
  char name[16];
  ImFormatString(name, IM_ARRAYSIZE(name), "##Combo_%02d", g.BeginPopupStack.Size);
  if (ImGuiWindow* list = ImGui::FindWindowByName(name); list != nullptr && list->WasActive) {
    // Below the face toward the left (right edges level), else where the toolkit finds room.
    const ImVec2 size = ImGui::CalcWindowNextAutoFitSize(list);
    list->AutoPosLastDirection = ImGuiDir_Left;
    const ImRect room = ImGui::GetPopupAllowedExtentRect(list);
    ImGui::SetNextWindowPos(ImGui::FindBestWindowPosForPopupEx(face.GetBL(), size, &list->AutoPosLastDirection, room,
                                                               face, ImGuiPopupPositionPolicy_ComboBox));
  }
  constexpr ImGuiWindowFlags kList = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_Popup |
                                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(g.Style.FramePadding.x, g.Style.WindowPadding.y));
  const bool open = begin_scrolling_window(name, nullptr, kList, true);
  ImGui::PopStyleVar();
  if (!open) {
    ImGui::EndPopup();
    return false;
  }
  return true;
}

}  // namespace

bool begin_combo(const char* id, std::string_view face, ImGuiComboFlags flags) {
  if (!rtl::rows_mirrored()) return ImGui::BeginCombo(id, rtl::display_order(face).c_str(), flags);
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  const ImGuiNextWindowDataFlags list_flags = g.NextWindowData.Flags;
  g.NextWindowData.ClearFlags();  // as Begin: what was set for the next window is the list's
  if (window->SkipItems) return false;
  const ImGuiStyle& style = g.Style;
  const ImGuiID item = window->GetID(id);
  const float arrow = ImGui::GetFrameHeight();
  const float width = ImGui::CalcItemWidth();
  ImRect bb;
  {
    const MirroredItem mirrored(width);
    const ImVec2 at = window->DC.CursorPos;
    bb = ImRect(at, ImVec2(at.x + width, at.y + g.FontSize + style.FramePadding.y * 2.0f));
    ImGui::ItemSize(bb, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, item, &bb)) return false;
  }
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(bb, item, &hovered, &held);
  const ImGuiID popup = ImHashStr("##ComboPopup", 0, item);
  bool open = ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None);
  if ((pressed || g.NavActivateId == item) && !open) {
    ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
    open = true;
  }
  // The toolkit's face, mirrored: the arrow's box at the left, the field to its right.
  ImDrawList* list = window->DrawList;
  const float field_x = std::min(bb.Max.x, bb.Min.x + arrow);
  ImGui::RenderNavHighlight(bb, item);
  list->AddRectFilled(ImVec2(field_x, bb.Min.y), bb.Max, ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg),
                      style.FrameRounding, ImDrawFlags_RoundCornersRight);
  list->AddRectFilled(bb.Min, ImVec2(field_x, bb.Max.y),
                      ImGui::GetColorU32(open || hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button), style.FrameRounding,
                      width <= arrow ? ImDrawFlags_RoundCornersAll : ImDrawFlags_RoundCornersLeft);
  if (bb.Min.x + arrow - style.FramePadding.x <= bb.Max.x) {
    ImGui::RenderArrow(list, ImVec2(bb.Min.x + style.FramePadding.y, bb.Min.y + style.FramePadding.y),
                       ImGui::GetColorU32(ImGuiCol_Text), ImGuiDir_Down, 1.0f);
  }
  ImGui::RenderFrameBorder(bb.Min, bb.Max, style.FrameRounding);
  const rtl::DisplayLine shown = rtl::display_line(face);
  const char* begin = shown.text.c_str();
  const char* end = ImGui::FindRenderedTextEnd(begin, begin + shown.text.size());
  const ImVec2 size = ImGui::CalcTextSize(begin, end, false);
  const float left = field_x + style.FramePadding.x, right = bb.Max.x - style.FramePadding.x;
  // Right-aligned; too wide, the text keeps its start: the right end of a right-to-left one.
  const float x = size.x <= right - left || shown.from_right ? right - size.x : left;
  const ImVec4 clip(left, bb.Min.y, right, bb.Max.y);
  list->AddText(g.Font, g.FontSize, ImVec2(x, bb.Min.y + style.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text), begin,
                end, 0.0f, &clip);
  if (!open) return false;
  g.NextWindowData.Flags = list_flags;
  return mirrored_combo_list(popup, bb, flags);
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

// The toolkit's selectables (list rows, menu entries, combo rows) put their text at the right under
// mirrored rows: its style holds the alignment, set while the outermost scope that is on lives.
float g_selectable_align = 0.0f;  // the style's before that scope

MirroredRows::MirroredRows(bool on, MirroredExtent extent) : on_(on), outer_(g_mirrored_extent) {
  if (!on_) return;
  if (g_mirrored_rows++ == 0 && GImGui != nullptr) {
    g_selectable_align = GImGui->Style.SelectableTextAlign.x;
    GImGui->Style.SelectableTextAlign.x = 1.0f;
  }
  g_mirrored_extent = extent;
}
MirroredRows::~MirroredRows() {
  if (!on_) return;
  if (--g_mirrored_rows == 0 && GImGui != nullptr) GImGui->Style.SelectableTextAlign.x = g_selectable_align;
  g_mirrored_extent = outer_;
}
bool rows_mirrored() { return g_mirrored_rows > 0; }
MirroredExtent mirrored_extent() { return g_mirrored_extent; }

}  // namespace qv::ui::rtl
