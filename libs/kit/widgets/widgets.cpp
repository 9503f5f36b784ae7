// The themed widgets on the toolkit's item calls (imgui_internal.h), painted with the interface's own
// painter in the theme's colours.
#include "kit/widgets/widgets.hpp"

#include <algorithm>
#include <cmath>

#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"

namespace qv::ui::widgets {

namespace {

using detail::Sense;
using detail::SensedItem;

// Drop-down lists, links, checkboxes and captions share this height, so they line up when placed
// on one row; buttons and segmented strips use the 20 below.
constexpr float kFieldHeight = 21.0f;
constexpr float kButtonHeight = 20.0f;
constexpr Color32 kNoneFill = Color32::white();
constexpr Color32 kNoneDiagonal = Color32::from_rgb(0xe6, 0x1e, 0x1e);
constexpr Color32 kEmptyStrokeInner = Color32::from_rgb(0x28, 0x28, 0x28);

FontId body() { return FontId{11.0f, FontFamily::proportional()}; }
FontId caption_font() { return FontId{11.5f, FontFamily::proportional()}; }

// The current window, made current; null when it draws nothing this frame.
ImGuiWindow* begin(Context& ui) {
  // Must come before any ImGui call: GetCurrentWindow reads the library's global context, which
  // may still be that of another Context.
  ui.impl().make_current();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // A window that skips its items (collapsed or fully clipped, for instance) gives null, and the
  // widgets then return a default response or nothing without allocating.
  return window->SkipItems ? nullptr : window;
}

// Clamped at zero because the cursor can stand past the right edge of the content region, which
// makes the remaining width negative.
float available_width() { return std::max(ImGui::GetContentRegionAvail().x, 0.0f); }

void record(Context& ui, const SensedItem& item, WidgetRole role, std::string_view label, bool selected = false) {
  // Tested before the label is copied into a string, so a frame that is not being recorded does
  // not pay for it.
  if (!ui.widget_recording()) return;
  ui.record_widget({Id{item.id}, role, std::string(label), item.rect,
                    WidgetState{item.enabled, item.hovered, item.held, selected, false}});
}

// A text through the right-to-left layer on one row.
GalleyPtr row_text(Context& ui, std::string_view text, const FontId& font, Color32 color) {
  return rtl::plain(ui, text, font, color);
}

// The stroke lies inside the rectangle, so a border never spills over a neighbouring widget.
void frame(Painter& p, Rect r, float radius, Color32 color) {
  p.rect_stroke(r, Rounding::same(radius), {1.0f, color}, StrokeKind::Inside);
}

std::uint8_t channel(float v) {
  // The test is written as a negation because every comparison with NaN is false; NaN thus ends
  // here instead of reaching lround. Between the two limits the value is rounded to nearest: 0.5
  // gives 127.5, which becomes 128.
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

}  // namespace

// ---- Drop-downs ----

Response dropdown_h(Context& ui, std::string_view text, float width, float height) {
  ImGuiWindow* window = begin(ui);
  if (window == nullptr) return {};
  const Tokens t = Tokens::get_or_dark(ui);
  // The shown text is part of the id, so a drop-down whose text changes gets another id, and two
  // with the same text under one parent id are not told apart.
  const SensedItem item = detail::allocate({width, height}, detail::child_id(detail::window_id("##dropdown"), text), Sense::Click);
  record(ui, item, WidgetRole::Button, text);
  // The item is recorded before this test, so one that is out of sight still appears in the
  // record; only the painting is skipped. The other widgets follow the same order.
  if (!item.visible) return item.response();
  const Rect r = item.rect;
  // Positions below are written for a left-to-right row and passed through the flip, which mirrors
  // them inside the rectangle when rows run right to left. Alignments have to go through it too,
  // or the text would grow away from its anchor in the wrong direction.
  const detail::Flip f = detail::flip(r);
  detail::WidgetPainter p(ui);
  p->rect_filled(r, {}, item.hovered ? t.hover : t.field);
  frame(*p, r, 0.0f, t.control_border);
  p->line_segment(f.pos({r.max.x - 18.5f, r.min.y}), f.pos({r.max.x - 18.5f, r.max.y}), {1.0f, t.control_border});
  // Only the centre of the chevron is flipped: its shape is symmetric, so the three points around
  // it need no mirroring.
  const Pos2 b = f.pos({r.max.x - 9.0f, r.center().y});
  const Pos2 chevron[] = {{b.x - 4.0f, b.y - 2.0f}, {b.x, b.y + 2.0f}, {b.x + 4.0f, b.y - 2.0f}};
  p->polyline(chevron, false, {1.0f, t.icon});
  {
    // The clip stops 20 points from the end, just short of the separator at 18.5, so a long text
    // is cut there and does not run under the chevron.
    ClipScope clip(*p, f.rect(Rect{r.min, {r.max.x - 20.0f, r.max.y}}));
    detail::paint_galley(*p, row_text(ui, text, body(), t.text), f.pos({r.min.x + 7.0f, r.center().y}),
                         f.align(Align2::left_center()), t.text);
  }
  return item.response();
}

// Draws the button each frame and, while its popup is open, the list below it. The result holds an
// index only in the frame an item is picked, also when that item is already the current one; the
// caller stores the choice and passes the new text and index next time.
std::optional<std::size_t> dropdown_list(Context& ui, std::string_view shown, std::span<const std::string> items,
                                         std::optional<std::size_t> current, float width) {
  const Response button = dropdown_h(ui, shown, width, kFieldHeight);
  // A default id means the button was not laid out because the window skips its items, so there is
  // nothing to hang a popup on.
  if (button.id == Id{}) return std::nullopt;
  const std::optional<ImGuiID> popup = detail::button_popup(button, "popup");
  if (!popup) return std::nullopt;
  const Tokens t = Tokens::get_or_dark(ui);
  const ImGuiStyle& style = ImGui::GetStyle();
  constexpr float kRow = 20.0f;
  // The position and the size limits apply to the next window that begins, so both must be set
  // before the popup is opened.
  detail::next_popup_below(button.rect);
  // The list is at least as wide as the button and grows with its longest item. Its content is at
  // most 320 points high, with the window's padding added at top and bottom; longer lists scroll.
  ImGui::SetNextWindowSizeConstraints(ImVec2(width > 0.0f ? width : 0.0f, 0.0f),
                                      ImVec2(FLT_MAX, 320.0f + 2.0f * style.WindowPadding.y));
  std::optional<std::size_t> chosen;
  if (detail::begin_scrolling_popup(*popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                ImGuiWindowFlags_NoSavedSettings)) {
    // The text of an item is drawn, not given to the toolkit as a label: a name may hold "##".
    float widest = 0.0f;
    // All items are measured, not only the visible ones: the clipper below submits just the rows
    // in view, and a width taken from those would change while scrolling.
    for (const std::string& text : items) widest = std::max(widest, row_text(ui, text, body(), t.text)->size().x);
    ImGuiListClipper clipper;
    // The clipper counts in int, hence the cap. The height given must equal what one row moves the
    // cursor, the row plus the item spacing, or the wrong rows would be chosen for a scroll
    // position.
    clipper.Begin(static_cast<int>(std::min<std::size_t>(items.size(), INT32_MAX)), kRow + style.ItemSpacing.y);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // Every row uses the same "##item" label, so the index on the id stack is what keeps their
        // ids apart, even for items with equal texts.
        ImGui::PushID(i);
        // With no current index this comparison is false for every row, so none is highlighted.
        const bool selected = current == index;
        {
          const detail::MirroredItem mirrored(widest + 8.0f);
          // The 8 extra points leave 4 on each side of the widest text, which is painted 4 points
          // in. A click on a Selectable also closes the popup it is in, by the library's default.
          if (ImGui::Selectable("##item", selected, 0, ImVec2(widest + 8.0f, kRow))) chosen = index;
        }
        // The last item's data has to be read before another item is submitted, since each one
        // overwrites it.
        const ImRect bb = GImGui->LastItemData.Rect;
        const Rect row{detail::from_im(bb.Min), detail::from_im(bb.Max)};
        if (ui.widget_recording()) {
          ui.record_widget({Id{GImGui->LastItemData.ID}, WidgetRole::MenuItem, items[index], row,
                            WidgetState{true, ImGui::IsItemHovered(), false, selected, false}});
        }
        detail::WidgetPainter p(ui);
        const detail::Flip f = detail::flip(row);
        detail::paint_galley(*p, row_text(ui, items[index], body(), t.text), f.pos({row.min.x + 4.0f, row.center().y}),
                             f.align(Align2::left_center()), t.text);
        ImGui::PopID();
      }
    }
    // EndPopup may be called only when the popup did begin, so it stays inside the branch.
    ImGui::EndPopup();
  }
  return chosen;
}

// ---- Links and buttons ----

Response link_label(Context& ui, std::string_view text, float width) {
  ImGuiWindow* window = begin(ui);
  if (window == nullptr) return {};
  const Tokens t = Tokens::get_or_dark(ui);
  const SensedItem item = detail::allocate({width, kFieldHeight}, detail::child_id(detail::window_id("##link"), text), Sense::Click);
  record(ui, item, WidgetRole::Link, text);
  if (!item.visible) return item.response();
  const Rect r = item.rect;
  detail::WidgetPainter p(ui);
  const GalleyPtr g = row_text(ui, text, body(), t.text);
  const detail::Flip f = detail::flip(r);
  // The painted box is kept because the underline follows the text itself, while the clickable
  // area is the full width asked for.
  const Rect box = detail::paint_galley(*p, g, f.pos({r.min.x, r.center().y}), f.align(Align2::left_center()), t.text);
  const float y = r.center().y + 6.5f;
  p->line_segment({box.min.x, y}, {box.max.x, y}, {1.0f, item.hovered ? t.text_strong : t.text_muted});
  if (item.hovered) ui.set_cursor_icon(CursorIcon::PointingHand);
  return item.response();
}

Response outline_button(Context& ui, std::string_view label, float width) {
  ImGuiWindow* window = begin(ui);
  if (window == nullptr) return {};
  const Tokens t = Tokens::get_or_dark(ui);
  const SensedItem item = detail::allocate({width, kButtonHeight}, detail::child_id(detail::window_id("##button"), label), Sense::Click);
  record(ui, item, WidgetRole::Button, label);
  if (!item.visible) return item.response();
  const Rect r = item.rect;
  detail::WidgetPainter p(ui);
  // Held is tested first: a pressed button is normally hovered as well, and the pressed fill must
  // win.
  if (item.held) {
    p->rect_filled(r, Rounding::same(2.0f), t.selected_bg);
  } else if (item.hovered) {
    p->rect_filled(r, Rounding::same(2.0f), t.hover);
  }
  // Painted after the fill, which would otherwise cover the border.
  frame(*p, r, 2.0f, t.control_border);
  // A label longer than the button (a long translation) is cut with an ellipsis, never painted over
  // its neighbours.
  detail::paint_galley(*p, rtl::truncated(ui, label, body(), t.text, r.width() - 8.0f), r.center(), Align2::center_center(),
                       t.text);
  return item.response();
}

// Splits the remaining width in two, less 8 points at the end and a gap of 10: with 228 available
// each button gets (220 - 10) / 2 = 105. The floor of 60 keeps each at 25 or more in a very narrow
// panel.
std::pair<bool, bool> button_pair(Context& ui, std::string_view first, std::string_view second) {
  if (begin(ui) == nullptr) return {false, false};
  const float each = (std::max(available_width() - 8.0f, 60.0f) - 10.0f) / 2.0f;
  const bool a = outline_button(ui, first, each).clicked;
  ImGui::SameLine(0.0f, 10.0f);
  // Both buttons are submitted before returning, so a click on the first does not make the second
  // vanish for a frame.
  const bool b = outline_button(ui, second, each).clicked;
  return {a, b};
}

Response icon_toggle_sized(Context& ui, std::string_view icon, bool selected, std::string_view tooltip, float width,
                           float height) {
  ImGuiWindow* window = begin(ui);
  if (window == nullptr) return {};
  const Tokens t = Tokens::get_or_dark(ui);
  // The tooltip is part of the id, so one icon can serve several buttons of a window as long as
  // their tooltips differ.
  const SensedItem item = detail::allocate({width, height}, detail::child_id(detail::window_id(icon), tooltip), Sense::Click);
  record(ui, item, WidgetRole::Button, tooltip, selected);
  if (!item.visible) return item.response();
  const Rect r = item.rect;
  detail::WidgetPainter p(ui);
  Color32 color = t.icon;
  // The selected look takes precedence over hover. The state belongs to the caller: a click is
  // only reported, and nothing here toggles it.
  if (selected) {
    p->rect(r, Rounding::same(2.0f), t.selected_bg, {1.0f, t.selected_outline}, StrokeKind::Inside);
    color = t.text_strong;
  } else if (item.hovered) {
    p->rect_filled(r, Rounding::same(2.0f), t.hover);
  }
  // The icon leaves 2 points above and below and never exceeds 17: a height of 21 gives 17, a
  // height of 14 gives 10, and below 4 the side stays at zero instead of turning negative.
  const float side = std::max(std::min(r.height() - 4.0f, 17.0f), 0.0f);
  icons::paint(*p, Rect::from_center_size(r.center(), {side, side}), icon, color);
  if (item.hovered && !tooltip.empty()) detail::one_row_tooltip(ui, tooltip);
  return item.response();
}

Response checkbox(Context& ui, bool& checked, std::string_view label) {
  ImGuiWindow* window = begin(ui);
  if (window == nullptr) return {};
  const Tokens t = Tokens::get_or_dark(ui);
  // Read from the toolkit's own item flags, so an enclosing DisabledScope greys the box without
  // the caller passing anything.
  const bool enabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  const GalleyPtr g = row_text(ui, label, body(), enabled ? t.text : t.text_faint);
  // A label without rows counts as zero wide, leaving just the 18 points that hold the box and its
  // gap.
  const float label_width = g->rows.empty() ? 0.0f : g->size().x;
  const SensedItem item =
      detail::allocate({label_width + 18.0f, kFieldHeight}, detail::child_id(detail::window_id("##checkbox"), label), Sense::Click);
  Response response = item.response();
  // The value is flipped before the recording and painting below, so both already show the new
  // state in the frame of the click.
  if (item.clicked) {
    checked = !checked;
    response.changed = true;
  }
  if (ui.widget_recording()) {
    ui.record_widget({response.id, WidgetRole::Checkbox, std::string(label), item.rect,
                      WidgetState{item.enabled, item.hovered, item.held, checked, false}});
  }
  if (!item.visible) return response;
  const Rect r = item.rect;
  const detail::Flip f = detail::flip(r);
  detail::WidgetPainter p(ui);
  const float cy = r.center().y;
  const Rect box = f.rect(Rect{{r.min.x + 0.5f, cy - 6.0f}, {r.min.x + 12.5f, cy + 6.0f}});
  // Greyed where the area around it is disabled: it takes no clicks there.
  const Color32 mark_fill = enabled ? t.icon : t.text_faint;
  if (checked) {
    p->rect_filled(box, Rounding::same(2.0f), mark_fill);
    const Pos2 o = box.min;
    // The offsets are taken from the left edge of the box after it was flipped, so the tick moves
    // with the box but keeps its shape in mirrored rows.
    const Pos2 tick[] = {{o.x + 2.5f, o.y + 6.0f}, {o.x + 5.0f, o.y + 8.5f}, {o.x + 9.5f, o.y + 3.5f}};
    p->polyline(tick, false, {1.5f, t.panel});
  } else {
    frame(*p, box, 2.0f, enabled ? t.control_border : t.text_faint);
  }
  detail::paint_galley(*p, g, f.pos({r.min.x + 18.0f, cy}), f.align(Align2::left_center()),
                       enabled ? t.text : t.text_faint);
  return response;
}

// One strip cut into equal parts; returns the index clicked this frame, also when it is the
// selected one. A selected index past the end highlights no part.
std::optional<std::size_t> segmented(Context& ui, std::span<const std::string_view> labels, std::size_t selected,
                                     float width) {
  ImGuiWindow* window = begin(ui);
  if (window == nullptr) return std::nullopt;
  const Tokens t = Tokens::get_or_dark(ui);
  // The strip takes its place in the layout as one item without an id; the parts are then sensed
  // inside its rectangle and do not move the cursor themselves.
  const SensedItem whole = detail::allocate({width, kButtonHeight}, 0, Sense::Hover);
  if (!whole.visible) return std::nullopt;
  const Rect r = whole.rect;
  detail::WidgetPainter p(ui);
  std::optional<std::size_t> clicked;
  const ImGuiID seg = detail::window_id("seg");
  // Guards the division when there are no labels; the loop then does nothing and only the frame is
  // painted.
  const float w = labels.empty() ? 0.0f : r.width() / static_cast<float>(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // With three labels in a width of 120 the parts start at 0, 40 and 80; the flip puts the first
    // one at the right in mirrored rows.
    const Rect part = detail::flip(r).rect(
        Rect{{r.min.x + static_cast<float>(i) * w, r.min.y}, {r.min.x + static_cast<float>(i + 1) * w, r.max.y}});
    // The label is what tells the parts apart, so the labels of one strip must differ.
    const SensedItem s = detail::sense_rect(part, detail::child_id(seg, labels[i]), Sense::Click);
    record(ui, s, WidgetRole::Button, labels[i], i == selected);
    if (s.clicked) clicked = i;
    Color32 text = t.text;
    if (i == selected) {
      p->rect_filled(part, {}, t.selected_bg);
      text = t.link;
    } else if (s.hovered) {
      p->rect_filled(part, {}, t.hover);
    }
    detail::paint_galley(*p, rtl::truncated(ui, labels[i], body(), text, part.width() - 6.0f), part.center(),
                         Align2::center_center(), text);
    if (i > 0) {
      // The divider belongs on the side facing the previous part: left normally, right when
      // mirrored. The part is already flipped, so its edge is picked directly and must not be
      // flipped again.
      const float edge = rtl::rows_mirrored() ? part.max.x - 0.5f : part.min.x + 0.5f;
      p->line_segment({edge, r.min.y}, {edge, r.max.y}, {1.0f, t.control_border});
    }
  }
  // Drawn last so that the fills of the parts do not cover it.
  frame(*p, r, 0.0f, t.control_border);
  return clicked;
}

// ---- Headers, rows, rules, captions ----

void section(Context& ui, std::string_view title) {
  if (begin(ui) == nullptr) return;
  const Tokens t = Tokens::get_or_dark(ui);
  ImGui::Dummy(ImVec2(0.0f, 7.0f));
  const SensedItem row = detail::allocate({available_width(), 16.0f}, detail::child_id(detail::window_id("##section"), title), Sense::Hover);
  record(ui, row, WidgetRole::Label, title);
  // No early return here: the gap below must be added even when the title is out of sight, or the
  // height of the panel would change as it scrolls.
  if (row.visible) {
    detail::WidgetPainter p(ui);
    const detail::Flip f = detail::flip(row.rect);
    detail::paint_galley(*p, row_text(ui, title, caption_font(), t.text_strong),
                         f.pos({row.rect.min.x, row.rect.center().y}), f.align(Align2::left_center()), t.text_strong);
  }
  ImGui::Dummy(ImVec2(0.0f, 3.0f));
}

void section_row(Context& ui, std::string_view title, const std::function<void()>& content) {
  if (begin(ui) == nullptr) return;
  const Tokens t = Tokens::get_or_dark(ui);
  ImGui::Dummy(ImVec2(0.0f, 8.0f));
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Taken after the gap above, as both the left edge and the top of the row are needed again once
  // the content has moved the cursor.
  const Pos2 top = detail::from_im(window->DC.CursorPos);
  constexpr float kRow = 23.0f;
  const SensedItem label = detail::allocate({100.0f, kRow}, detail::child_id(detail::window_id("##row"), title), Sense::Hover);
  record(ui, label, WidgetRole::Label, title);
  if (label.visible) {
    detail::WidgetPainter p(ui);
    const detail::Flip f = detail::flip(label.rect);
    // The title has its 100 points: a longer one is cut with an ellipsis before the row's content.
    detail::paint_galley(*p, rtl::truncated(ui, title, caption_font(), t.text, label.rect.width() - 4.0f),
                         f.pos({label.rect.min.x, label.rect.center().y}), f.align(Align2::left_center()), t.text);
  }
  // The content on the same row, each widget centred on the row's height as the layout aligns it.
  ImGui::SameLine(0.0f, 0.0f);
  // The group makes the content one item, so what follows starts below all of it, even if it spans
  // several lines.
  ImGui::BeginGroup();
  if (content) content();
  ImGui::EndGroup();
  // The row is at least 23 high whatever the content took.
  const float bottom = std::max(window->DC.CursorPos.y, top.y + kRow + GImGui->Style.ItemSpacing.y);
  ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
  // Besides adding the gap, an item after the cursor was set by hand makes the window count the
  // new position in its content size.
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

void selection_band(Context& ui, std::string_view caption) {
  if (begin(ui) == nullptr) return;
  const Tokens t = Tokens::get_or_dark(ui);
  const SensedItem band = detail::allocate({available_width(), 33.0f}, detail::child_id(detail::window_id("##band"), caption), Sense::Hover);
  record(ui, band, WidgetRole::Label, caption);
  if (band.visible) {
    detail::WidgetPainter p(ui);
    const detail::Flip f = detail::flip(band.rect);
    detail::paint_galley(*p, row_text(ui, caption, theme::semibold(11.5f), t.text_strong),
                         f.pos({band.rect.min.x, band.rect.center().y + 1.0f}), f.align(Align2::left_center()),
                         t.text_strong);
  }
  // Called whether or not the band is visible, since the rule takes its own space in the layout.
  rule(ui);
}

void rule(Context& ui) {
  if (begin(ui) == nullptr) return;
  const Tokens t = Tokens::get_or_dark(ui);
  const SensedItem row = detail::allocate({available_width(), 1.5f}, 0, Sense::Hover);
  if (!row.visible) return;
  detail::WidgetPainter p(ui);
  // The rule reaches 12 points past the content on both sides, into the window's padding, and is
  // then cut to the clip rectangle so it does not leave the window.
  const Rect band{{row.rect.min.x - 12.0f, row.rect.min.y}, {row.rect.max.x + 12.0f, row.rect.max.y}};
  p->rect_filled(band.intersect(p->clip_rect()), {}, t.rule);
}

void caption_w(Context& ui, std::string_view text, float width) {
  if (begin(ui) == nullptr) return;
  const Tokens t = Tokens::get_or_dark(ui);
  const SensedItem item = detail::allocate({width, kFieldHeight}, detail::child_id(detail::window_id("##caption"), text), Sense::Hover);
  record(ui, item, WidgetRole::Label, text);
  if (!item.visible) return;
  detail::WidgetPainter p(ui);
  const detail::Flip f = detail::flip(item.rect);
  // Anchored at the end of the item, 2 points in, so captions of different lengths finish next to
  // the field that follows them.
  detail::paint_galley(*p, row_text(ui, text, caption_font(), t.text), f.pos({item.rect.max.x - 2.0f, item.rect.center().y}),
                       f.align(Align2::right_center()), t.text);
}

Response more_options(Context& ui, std::string_view language) {
  ImGuiWindow* window = begin(ui);
  if (window == nullptr) return {};
  const Tokens t = Tokens::get_or_dark(ui);
  const SensedItem row = detail::allocate({available_width(), 14.0f}, 0, Sense::Hover);
  const Rect r = row.rect;
  // The row's top edge, truncated, tells rows of one panel apart.
  const float top = std::isfinite(r.min.y) ? std::clamp(r.min.y, -2.0e9f, 2.0e9f) : 0.0f;
  const ImGuiID id = detail::child_id(detail::window_id("more"), static_cast<int>(top));
  const detail::Flip f = detail::flip(r);
  // The button covers 22 points near the end of the row, from 26 to 4 before the edge; the rest of
  // the row takes no clicks.
  const SensedItem button =
      detail::sense_rect(f.rect(Rect{{r.max.x - 26.0f, r.min.y}, {r.max.x - 4.0f, r.max.y}}), id, Sense::Click);
  const std::string tip(i18n::tr(language, "More Options"));
  record(ui, button, WidgetRole::Button, tip);
  if (!row.visible) return button.response();
  detail::WidgetPainter p(ui);
  const Color32 dots = button.hovered ? t.text_strong : t.icon;
  // The middle dot, 15 points from the edge, is the centre of the clickable area, with the others
  // 7 points to either side.
  for (const float dx : {22.0f, 15.0f, 8.0f}) p->circle_filled(f.pos({r.max.x - dx, r.center().y}), 1.9f, dots);
  if (button.hovered) detail::one_row_tooltip(ui, tip);
  return button.response();
}

// ---- Chips ----

Response swatch_chip(Context& ui, const ChipColors& colors, float side) {
  ImGuiWindow* window = begin(ui);
  if (window == nullptr) return {};
  const Tokens t = Tokens::get_or_dark(ui);
  const SensedItem item = detail::allocate({side, side}, detail::window_id("##chip"), Sense::Click);
  if (!item.visible) return item.response();
  detail::WidgetPainter p(ui);
  paint_chip(*p, item.rect, colors);
  // The outline comes after the colours so that it stays visible over them.
  frame(*p, item.rect, 0.0f, t.swatch_outline);
  return item.response();
}

void paint_chip(Painter& painter, Rect r, const ChipColors& colors) {
  // A gradient wins over a solid colour; with neither, the chip is white with a red diagonal.
  if (colors.gradient) {
    const auto [a, b] = *colors.gradient;
    const float w = r.width();
    // The fraction is dropped, not rounded: between 0 and 255 the sixth band has t = 5/11, and
    // 115.9 becomes 115.
    const auto mix = [](std::uint8_t x, std::uint8_t y, float t) {
      const float v = static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t;
      return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    };
    for (int i = 0; i < 12; ++i) {
      // Divided by 11, not 12, so the first and last of the twelve bands have exactly the two end
      // colours.
      const float t = static_cast<float>(i) / 11.0f;
      const Color32 c = Color32::from_rgb(mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t));
      const float x = r.min.x + w * static_cast<float>(i) / 12.0f;
      // Each band is half a point wider than its share and the next one paints over the excess, so
      // no seam shows between them at fractional positions.
      painter.rect_filled(Rect{{x, r.min.y}, {x + w / 12.0f + 0.5f, r.max.y}}, {}, c);
    }
    return;
  }
  if (colors.solid) {
    painter.rect_filled(r, {}, *colors.solid);
    return;
  }
  painter.rect_filled(r, {}, kNoneFill);
  painter.line_segment({r.min.x, r.max.y}, {r.max.x, r.min.y}, {1.5f, kNoneDiagonal});
}

void paint_stroke_chip(Painter& painter, Rect r, std::optional<Color32> color, Color32 hole) {
  // The inset is 30% of the width on each side: a chip 20 wide has a hole 8 wide.
  const Rect inner = r.shrink(0.3f * r.width());
  if (color) {
    painter.rect_filled(r, {}, *color);
    // The ring is made by painting over the middle, so the hole must be given the colour that lies
    // behind the chip.
    painter.rect_filled(inner, {}, hole);
    return;
  }
  paint_chip(painter, r, ChipColors{});
  painter.rect_stroke(inner, {}, {1.0f, kEmptyStrokeInner}, StrokeKind::Inside);
}

Color32 display_color(const Color& color) {
  const Rgb3 rgb = color.to_rgb();
  // Components outside 0 to 1 are clamped by channel, so a colour beyond the display's range still
  // gives valid bytes.
  return Color32::from_rgb(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

ChipColors swatch_colors(std::span<const Swatch> swatches, std::string_view name, float tint) {
  ChipColors out;
  const auto it = std::ranges::find(swatches, name, &Swatch::name);
  if (it != swatches.end()) {
    // A gradient without stops has no end colours to show and falls through to the plain lookup
    // below.
    if (const auto* g = it->value.get_if<SwatchValue::Gradient>(); g != nullptr && !g->gradient.stops.empty()) {
      // Only the first and last stops are used, in list order; stops between them do not show in
      // the chip, and the tint is not applied.
      out.gradient = std::pair{display_color(g->gradient.stops.front().color), display_color(g->gradient.stops.back().color)};
      return out;
    }
  }
  // A name that does not resolve leaves the result empty, which paint_chip shows as no colour.
  if (const std::optional<Color> c = swatch::resolve(swatches, name, tint)) out.solid = display_color(*c);
  return out;
}

// ---- Disabled areas ----

DisabledScope::DisabledScope(Context& ui, bool disabled) : ui_(ui) {
  ui_.impl().make_current();
  // Called even when disabled is false, because the destructor ends the scope unconditionally and
  // the library requires the calls to be paired.
  ImGui::BeginDisabled(disabled);
}

DisabledScope::~DisabledScope() {
  // Made current again because another context may have been activated during the scope, and
  // EndDisabled must act on the one where BeginDisabled ran.
  ui_.impl().make_current();
  ImGui::EndDisabled();
}

}  // namespace qv::ui::widgets
