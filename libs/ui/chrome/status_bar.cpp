// The status bar on the toolkit: a child window of the root window across the bottom (the toolkit has
// no bottom panels), its items placed one after another along a row centred on the bar. The zoom menu
// is the shared menu button, which opens upward here (there is no room below the bar); the page list
// is a popup of its own above the page field that labels and lays out only the rows in view (the
// widest label, which gives its width, is measured once per version of the document).
#include "ui/chrome/messages.hpp"
#include "ui/chrome/status_bar.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/canvas/view.hpp"
#include "ui/control/handle.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/panels/panels.hpp"
#include "ui/state.hpp"

namespace qv::ui::chrome {

namespace {

using detail::Sense;

constexpr float kMargin = 8.0f, kGap = 4.0f, kIcon = 14.0f;
constexpr float kFieldWidth = 80.0f, kFieldHeight = 14.0f, kFieldInset = 5.0f;
constexpr float kDot = 9.0f, kDotRadius = 4.0f;
constexpr float kListHeight = 300.0f;
constexpr Color32 kDotErrors = Color32::from_rgb(235, 50, 50), kDotClear = Color32::from_rgb(60, 200, 90);

FontId bar_font() { return FontId{10.5f, FontFamily::proportional()}; }

Vec2 bar_text_size(const GalleyPtr& g) { return g->rows.empty() ? Vec2{} : g->size(); }

// A label of the bar at `x`, centred on the row (at the mirror image of that place in a right-to-left
// language); the x after it.
float label(Context& ctx, std::string_view name, std::string_view text, float x, float mid, Color32 colour) {
  const GalleyPtr g = rtl::plain(ctx, text, bar_font(), colour);
  const Vec2 size = bar_text_size(g);
  const Rect box = detail::window_flip().rect(Align2::left_center().anchor_size({x, mid}, size));
  if (!text.empty() && !g->rows.empty()) {
    detail::WidgetPainter p(ctx);
    detail::paint_galley(*p, g, {box.min.x, mid}, Align2::left_center(), colour);
  }
  if (ctx.widget_recording()) ctx.record_widget({Id::from_name(name), WidgetRole::Label, std::string(text), box, {}});
  return x + size.x;
}

void zoom_menu(DesignApp& app, Context& ctx) {
  std::optional<double> chosen;
  for (const ZoomPreset& preset : kZoomPresets) {
    if (menus::menu_entry(ctx, preset.label, preset.label)) chosen = preset.factor;
  }
  if (!chosen) return;
  menus::close_menus();
  json::Object args;
  args.insert_or_assign("zoom", json::Value(*chosen));
  (void)app.run("view.zoom", json::Value(std::move(args)));
}

// The widest page label and what it was measured for: the document's version, the numbering and the
// font size.
struct WidestLabel {
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  std::size_t count = 0;
  bool absolute = false;
  float font_size = 0.0f;
  float width = 0.0f;
};

// The list is as wide as its widest label. Measuring every page's label is work that grows with the
// document, so it is done once per version of the document, not in each frame the list is open.
float widest_label(DesignApp& app, Context& ctx, std::size_t count) {
  const Session& session = app.session();
  const DocState* d = session.active_doc();
  const Id id = Id::from_name("status_bar_page_list_widest");
  const bool absolute = session.prefs.absolute_page_numbers;
  const float font_size = ImGui::GetFontSize();
  const std::uint64_t uid = d != nullptr ? d->uid : 0, revision = d != nullptr ? d->revision : 0;
  if (const WidestLabel* w = ctx.memory().get_temp_mut<WidestLabel>(id);
      w != nullptr && w->uid == uid && w->revision == revision && w->count == count && w->absolute == absolute &&
      w->font_size == font_size) {
    return w->width;
  }
  float widest = 0.0f;
  for (std::size_t i = 0; i < count; ++i) widest = std::max(widest, ImGui::CalcTextSize(page_label(session, i).c_str()).x);
  ctx.memory().insert_temp(id, WidestLabel{uid, revision, count, absolute, font_size, widest});
  return widest;
}

// The page list above the field: one button per page, scrolling past 300 points. Only the rows in
// view are labelled and laid out.
void page_list(DesignApp& app, Context& ctx, ImGuiID popup, Rect field, std::size_t count) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Above the field from its left edge, or from its right edge in a right-to-left language.
  const bool mirrored = rtl::rows_mirrored();
  ImGui::SetNextWindowPos(ImVec2(mirrored ? field.max.x : field.min.x, field.min.y), ImGuiCond_Always,
                          ImVec2(mirrored ? 1.0f : 0.0f, 1.0f));
  if (!ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
    return;
  }
  const float widest = widest_label(app, ctx, count);
  const float button_w = std::max(kFieldWidth, widest + 2.0f * style.FramePadding.x);
  const float row = ImGui::GetFrameHeight() + style.ItemSpacing.y;
  const float whole = row * static_cast<float>(count) - style.ItemSpacing.y;
  const float height = std::min(kListHeight, whole);
  const float width = button_w + (whole > kListHeight ? style.ScrollbarSize : 0.0f);
  std::optional<std::size_t> go;
  detail::begin_scrolling_child("page_list", ImVec2(width, std::max(height, 1.0f)), false, 0);
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(std::min<std::size_t>(count, INT32_MAX)), row);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const std::string text = page_label(app.session(), static_cast<std::size_t>(i));
      ImGui::PushID(i);
      if (ImGui::Button(rtl::display_order(text).c_str(), ImVec2(button_w, 0.0f))) go = static_cast<std::size_t>(i);
      if (ctx.widget_recording()) {
        ctx.record_widget({Id{ImGui::GetItemID()}, WidgetRole::MenuItem, text,
                           {detail::from_im(ImGui::GetItemRectMin()), detail::from_im(ImGui::GetItemRectMax())},
                           WidgetState{true, ImGui::IsItemHovered(), false, false, false}});
      }
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  if (go) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  if (go) canvas::go_to_page(app, *go);
}

// The page field: the current page's label in a box, the list toggled by a click. `field` is where it
// stands in the bar's mirrored order: the label keeps to its reading side and "▾" to the other.
void page_field(DesignApp& app, Context& ctx, const Tokens& t, Rect field, std::size_t current, std::size_t count) {
  const detail::Flip inside = detail::flip(field);
  const ImGuiID id = detail::window_id("##page_field");
  const detail::SensedItem item = detail::sense_rect(field, id, Sense::Click);
  const std::string text = count == 0 ? std::string() : page_label(app.session(), std::min(current, count - 1));
  {
    detail::WidgetPainter p(ctx);
    p->rect(field, {}, t.field, {1.0f, t.control_border}, StrokeKind::Inside);
    const float mid = field.center().y;
    // A label longer than the field runs past it: a page name is never cut.
    if (!text.empty()) {
      detail::paint_galley(*p, rtl::plain(ctx, text, bar_font(), t.text), inside.pos({field.min.x + kFieldInset, mid}),
                           inside.align(Align2::left_center()), t.text);
    }
    detail::paint_galley(*p, rtl::plain(ctx, "\u25be", bar_font(), t.text), inside.pos({field.max.x - kFieldInset, mid}),
                         inside.align(Align2::right_center()), t.text);
  }
  const ImGuiID popup = detail::child_id(id, "page_list");
  if (ctx.widget_recording()) {
    ctx.record_widget({Id{id}, WidgetRole::Button, text, field,
                       WidgetState{true, item.hovered, item.held, ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None), false}});
  }
  detail::toggle_popup(item, popup);
  if (ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None)) page_list(app, ctx, popup, field, count);
}

// The row is laid out from the left as the bar reads in English; in a right-to-left language every
// item stands at the mirror image of its place (detail::window_flip), so the zoom menu is at the right
// end and the message at the left, while each text keeps its own order (the numbers left to right).
// `pages` is the canvas layout of the document shown, which has its page count added up.
void document_row(DesignApp& app, Context& ctx, const Tokens& t, const tools::CanvasLayout& pages, float& x,
                  float mid) {
  const std::string_view lang = app.ui_state.language;
  const View* view = app.view();
  const double zoom = view != nullptr ? view->zoom : 1.0;
  const detail::Flip bar = detail::window_flip();

  // 1: the zoom menu, a drop-down of the row (mirrored by the drop-down itself).
  {
    ImGui::SetCursorScreenPos(ImVec2(x, mid - ImGui::GetFontSize() * 0.5f));
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImGuiLayoutType layout = w->DC.LayoutType;
    w->DC.LayoutType = ImGuiLayoutType_Horizontal;
    const GalleyPtr text = rtl::plain(ctx, zoom_label(zoom), bar_font(), t.text);
    menus::menu_button(ctx, text, [&] { zoom_menu(app, ctx); });
    w->DC.LayoutType = layout;
    const Rect drawn{detail::from_im(ImGui::GetItemRectMin()), detail::from_im(ImGui::GetItemRectMax())};
    x = bar.rect(drawn).max.x + kGap + 8.0f;
  }

  // 3-7: the navigation.
  const std::size_t count = pages.page_count();
  const std::size_t current = canvas::current_page(app).value_or(0);
  std::optional<std::size_t> go;
  const auto nav = [&](std::string_view icon, std::string_view tip, PageStep step) {
    ImGui::SetCursorScreenPos(ImVec2(x, mid - kIcon * 0.5f));
    if (icons::button(ctx, icon, false, i18n::tr(lang, tip), kIcon).clicked) go = step_target(step, current, count);
    x += kIcon + kGap;
  };
  nav("first", "First Spread", PageStep::First);
  nav("prev", "Previous Spread", PageStep::Previous);
  page_field(app, ctx, t, bar.rect(Rect{{x, mid - kFieldHeight * 0.5f}, {x + kFieldWidth, mid + kFieldHeight * 0.5f}}),
             current, count);
  x += kFieldWidth + kGap;
  nav("next", "Next Spread", PageStep::Next);
  nav("last", "Last Spread", PageStep::Last);
  x += 12.0f;

  // 9-12: the preflight state; nothing opens from it.
  x = label(ctx, "status_bar_profile", i18n::tr(lang, "[Basic] (working) \u25be"), x, mid, t.text) + kGap + 8.0f;
  const std::size_t errors = panels::preflight_errors(app.session(), ctx.repaint_handle());
  {
    detail::WidgetPainter p(ctx);
    p->circle_filled(bar.pos({x + kDot * 0.5f, mid}), kDotRadius, errors > 0 ? kDotErrors : kDotClear);
  }
  x += kDot + kGap;
  x = label(ctx, "status_bar_preflight", preflight_label(lang, errors), x, mid, t.text) + kGap + 12.0f;

  if (go) canvas::go_to_page(app, *go);
}

}  // namespace

std::string zoom_label(double zoom) {
  if (!std::isfinite(zoom)) zoom = 1.0;
  char number[64];
  std::snprintf(number, sizeof number, "%.2f", 100.0 * zoom);
  return std::string(number) + "% \u25be";
}

std::string page_label(const Session& session, std::size_t index) {
  if (session.prefs.absolute_page_numbers) return std::to_string(index + 1);
  const DocState* d = session.active_doc();
  return d != nullptr ? d->document->page_name(index) : std::to_string(index + 1);
}

std::string preflight_label(std::string_view language, std::size_t errors) {
  if (errors == 0) return std::string(i18n::tr(language, "No errors")) + " \u25be";
  return i18n::count_label(language, "error", "errors", errors) + " \u25be";
}

std::optional<std::size_t> step_target(PageStep step, std::size_t current, std::size_t count) {
  if (count == 0) return std::nullopt;
  current = std::min(current, count - 1);
  switch (step) {
    case PageStep::First: return 0;
    case PageStep::Previous: return current == 0 ? 0 : current - 1;
    case PageStep::Next: return std::min(current + 1, count - 1);
    case PageStep::Last: return count - 1;
  }
  return std::nullopt;
}

void status_bar(DesignApp& app, Context& ctx, Rect& free) {
  ctx.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ctx);
  const Rect bar{{free.min.x, std::max(free.min.y, free.max.y - kStatusBarHeight)}, free.max};
  free.max.y = bar.min.y;
  if (bar.height() <= 0.0f || bar.width() <= 0.0f) return;
  const float mid = bar.center().y;

  // The items are placed one by one (the margins and gaps are the bar's own), so the style is left
  // as it is: the menus opened from the bar keep the toolkit's popup padding. The enclosing window's
  // layout cursor is put back afterwards: what is drawn after the bar (the tool bar, the dock and its
  // floating windows) lays out from where it was, not from below the window's bottom edge.
  ImGuiWindow* outer = ImGui::GetCurrentWindow();
  const ImVec2 cursor = outer->DC.CursorPos, cursor_max = outer->DC.CursorMaxPos;
  const ImVec2 line = outer->DC.CursorPosPrevLine;
  ImGui::SetCursorScreenPos(detail::im(bar.min));
  ImGui::BeginChild("status_bar", detail::im(bar.size()), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  // In Arabic the bar reads from the right; its menus and list open mirrored too.
  const rtl::MirroredRows mirrored(i18n::right_to_left(app.ui_state.language));
  // The fill and the rule are the bar's own paint (not the child window's background), so that the
  // widget recorder sees them with the rest.
  detail::WidgetPainter(ctx)->rect_filled(bar, {}, t.panel);
  // A message too long for the bar ends at its far margin.
  const Rect clip = detail::window_flip().rect(Rect{bar.min, {bar.max.x - kMargin, bar.max.y}});
  ImGui::PushClipRect(detail::im(clip.min), detail::im(clip.max), true);
  float x = bar.min.x + kMargin;
  if (const DocState* d = app.session().active_doc()) {
    // Held for the frame whatever a command below installs.
    const std::shared_ptr<const tools::CanvasLayout> layout = d->canvas_layout();
    document_row(app, ctx, t, *layout, x, mid);
  }
  // The message in the interface language, as it is shown: the state keeps what was said.
  label(ctx, "status_bar_message", shown_message(app.ui_state.language, app.ui_state.status), x, mid, t.text_muted);
  ImGui::PopClipRect();
  detail::WidgetPainter(ctx)->line_segment({bar.min.x, bar.min.y + 0.5f}, {bar.max.x, bar.min.y + 0.5f},
                                           {1.0f, t.divider});
  ImGui::EndChild();
  outer->DC.CursorPos = cursor;
  outer->DC.CursorMaxPos = cursor_max;
  outer->DC.CursorPosPrevLine = line;
}

}  // namespace qv::ui::chrome
