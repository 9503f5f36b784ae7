// The older panel arrangement: the dock and icon columns, the fly-out and the floating panel windows.
// Sees the toolkit directly (ImGui 1.86 has no side panels: the columns are toolkit windows placed by
// hand, as the docking surface's strips are).
#include "ui/panel_docking/dock.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <span>

#include "dock/tabs.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "ui/panel_docking/host.hpp"
#include "ui/panel_docking/registry.hpp"
#include "ui/panel_docking/surface.hpp"
#include "ui/panels/glyphs/glyphs.hpp"
#include "ui/panels/articles.hpp"
#include "ui/panels/book.hpp"
#include "ui/panels/buttons.hpp"
#include "ui/panels/conditions.hpp"
#include "ui/panels/datamerge.hpp"
#include "ui/panels/library.hpp"
#include "ui/panels/liquid.hpp"
#include "ui/panels/media.hpp"
#include "ui/panels/states.hpp"
#include "ui/panels/tags.hpp"
#include "ui/panels/transitions.hpp"
#include "ui/panels/layers.hpp"
#include "ui/panels/links/links.hpp"
#include "ui/panels/notes/notes.hpp"
#include "ui/panels/pages/pages.hpp"
#include "ui/panels/preflight.hpp"
#include "ui/panels/properties/attributes.hpp"
#include "ui/panels/properties/effects.hpp"
#include "ui/panels/properties/info.hpp"
#include "ui/panels/properties/links.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/text_panels.hpp"
#include "ui/panels/scripts.hpp"
#include "ui/panels/styles.hpp"
#include "ui/panels/swatches/color_panel.hpp"
#include "ui/panels/swatches/gradient_panel.hpp"
#include "ui/panels/swatches/swatches.hpp"
#include "ui/panels/table.hpp"
#include "ui/panels/track_changes.hpp"
#include "kit/rtl.hpp"

namespace qv::ui::dock {

namespace {

namespace pd = panel_docking;
using pd::PanelRow;

constexpr float kIconSize = 28.0f;
constexpr float kResizeEdge = 4.0f;
// Divides the registry by position alone: the first three rows are the dock column's tabs and the
// rest the icon column's buttons, so reordering the registry moves panels between the columns.
constexpr std::size_t kDockTabs = 3;

// The dock column's three tabs and the icon column's 34 panels, in registry order.
std::span<const PanelRow> dock_tabs() { return pd::panels().first(kDockTabs); }
std::span<const PanelRow> icon_panels() { return pd::panels().subspan(kDockTabs); }

// The dock column's width: the one the user gave it, and the one it was last drawn with.
struct ColumnWidth {
  // Kept apart from drawn because a narrow window can squeeze the column below the chosen width:
  // value survives that and returns when there is room, while drawn tells the fly-out where the
  // column really ends.
  float value = kColumnWidth;
  float drawn = kColumnWidth;
};
// columns writes the width under this key and flyout reads it, so both must use the same key with
// the same type.
Id column_key() { return Id::from_name("dock"); }

json::Value object_with(std::string_view key, json::Value value) {
  json::Object o;
  o.insert_or_assign(key, std::move(value));
  return json::Value(std::move(o));
}

// The position is the square's top left corner, not its centre.
Rect square(Pos2 at, float side) { return {at, {at.x + side, at.y + side}}; }

// Copies the docking library's answer into the kit's own type, so that legacy_tab takes dock tabs
// and icon buttons alike.
Response response_of(const docking::Response& r) {
  Response out;
  out.id = Id{r.id};
  out.rect = pd::from_dock(r.rect);
  out.hovered = r.hovered;
  out.clicked = r.clicked;
  out.secondary_clicked = r.secondary_clicked;
  out.drag_started = r.drag_started;
  out.dragged = r.dragged;
  out.drag_stopped = r.drag_stopped;
  out.has_focus = r.has_focus;
  return out;
}

// The "×" of a close button, centred in its square.
void close_glyph(Painter& p, const Rect& r, const Tokens& t) {
  p.text(r.center(), Align2::center_center(), "\u00d7", FontId{15.0f, FontFamily::proportional()}, t.text_muted);
}

// A header title: semibold, left edge 10 points in, centred `middle` points below the strip's top.
void header_title(Context& ctx, Painter& p, const Rect& strip, std::string_view title, float size, float middle,
                  const Tokens& t) {
  if (title.empty()) return;
  const GalleyPtr g = rtl::plain(ctx, title, theme::semibold(size), t.text_strong);
  detail::paint_galley(p, g, {strip.min.x + 10.0f, strip.min.y + middle}, Align2::left_center(), t.text_strong);
}

// The dock column's edge towards the canvas (its right edge when the window is mirrored): dragging it
// gives the column a width within its limits.
void resize_edge(Context& ctx, const Rect& column, float& width, bool mirrored) {
  const Rect edge = mirrored ? Rect{{column.max.x - kResizeEdge, column.min.y}, column.max}
                             : Rect{column.min, {column.min.x + kResizeEdge, column.max.y}};
  const detail::SensedItem item = detail::sense_rect(edge, detail::window_id("dock-resize"), detail::Sense::Click);
  // The cursor also stays while the edge is held, as the pointer can leave the 4-point strip in
  // the middle of a drag.
  if (item.hovered || item.held) ctx.set_cursor_icon(CursorIcon::ResizeHorizontal);
  if (!item.held) return;
  const float dx = ctx.input().pointer().delta.x;
  // The edge is the column's left one unless mirrored, so moving left widens it: from 300, a step
  // of -10 gives 310, or 290 when mirrored, before the limits apply. A delta that is not finite
  // leaves the width alone.
  if (std::isfinite(dx)) width = std::clamp(mirrored ? width + dx : width - dx, kColumnMinWidth, kColumnMaxWidth);
}

bool mirrored(const UiState& s) { return i18n::right_to_left(s.language); }

void dock_column(DesignApp& app, Context& ctx, const Rect& rect, float& width, const Tokens& t) {
  UiState& s = app.ui_state;
  pd::begin_strip("##dock", rect, t.panel);
  // Lets the header and the tab strip meet without a gap. It stays pushed through the whole column
  // and is popped just before End, since ImGui's style stack must be balanced within the window.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  dock_header(ctx, t, mirrored(s) ? "\u00ab" : "\u00bb", mirrored(s));

  // The tab strip.
  const float room = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // (A plain layout item: the tabs over it take the pointer.)
  const ImVec2 corner = ImGui::GetCursorScreenPos();
  const Rect strip{{corner.x, corner.y}, {corner.x + room, corner.y + kTabStripHeight}};
  ImGui::Dummy(ImVec2(room, kTabStripHeight));
  detail::WidgetPainter p(ctx);
  p->rect_filled(strip, {}, t.tab_strip);
  pd::ContextHost host(ctx);
  docking::Ui dui = host.ui();
  const docking::WidgetId column_id = docking::child_id(0, "dock");
  // Mirrored, the tabs run from the strip's right end leftwards and the menu button is at its left.
  const bool from_right = mirrored(s);
  float x = from_right ? strip.max.x : strip.min.x;
  // A click is only noted inside the loop, so the three tabs of this frame are drawn with one and
  // the same active tab. It is applied before the menu and the body, which therefore show the new
  // tab at once.
  std::optional<std::string> chosen;
  for (const PanelRow& tab : dock_tabs()) {
    const bool active = s.dock_tab == tab.id;
    const std::string label(i18n::tr(s.language, tab.label));
    const Color32 color = active ? t.text_strong : t.text_muted;
    const GalleyPtr g = rtl::plain(ctx, label, theme::semibold(11.5f), color);
    // 13 points on either side of the label, matching the offset at which the text is painted
    // below.
    const float w = g->size().x + 26.0f;
    // x is the edge where the next tab begins. With a label 50 wide the tab takes 76: in a strip
    // from 0 to 260 the first covers 0 to 76, or 184 to 260 when mirrored.
    const Rect r = from_right ? Rect{{x - w, strip.min.y}, {x, strip.max.y}} : Rect{{x, strip.min.y}, {x + w, strip.max.y}};
    x = from_right ? r.min.x : r.max.x;
    if (active) p->rect_filled(r, {}, t.panel);
    if (!label.empty()) detail::paint_galley(*p, g, {r.min.x + 13.0f, strip.center().y}, Align2::left_center(), color);
    // The divider on the tab's far side from the strip's start.
    const float edge = from_right ? r.min.x + 0.5f : r.max.x - 0.5f;
    // Half a point inside the tab, so the 1-point line stays within it.
    p->line_segment({edge, strip.min.y}, {edge, strip.max.y}, Stroke{1.0f, t.divider});
    docking::tabs::Tab widget;
    // Built from fixed names and the registry id, not from the label, so a tab is still the same
    // widget in the next frame, even if the language changes, and a press can grow into a drag.
    widget.id = docking::child_id(docking::child_id(column_id, "docktab"), tab.id);
    widget.title = label;
    widget.selected = active;
    widget.interactions = docking::Sense::Click | docking::Sense::Drag | docking::Sense::Focus;
    docking::Rect at = pd::to_dock(r);
    // The painting callback is empty because the tab is already painted above; the widget only
    // senses the pointer and the focus.
    const docking::Response answer = widget.show_at(dui, at, [](const docking::Painter&, const docking::Response&) {});
    // The docking library has just run, so this context is made current again before further ImGui
    // calls.
    ctx.impl().make_current();
    if (answer.clicked) chosen = std::string(tab.id);
    pd::legacy_tab(app, ctx, tab.id, response_of(answer), rect);
  }
  if (chosen) s.dock_tab = *chosen;

  // The column's menu: the panel menu of the selected tab.
  const Rect menu = square({from_right ? strip.min.x + 6.0f : strip.max.x - 24.0f, strip.min.y + 4.0f}, 18.0f);
  const ImGuiID menu_id = detail::window_id("dock-menu");
  const detail::SensedItem button = detail::sense_rect(menu, menu_id, detail::Sense::Click);
  if (button.hovered) p->rect_filled(menu, Rounding::same(3.0f), t.hover);
  icons::paint(*p, menu, "menu", t.icon);
  // ImGui derives a popup's id from its name and the current id stack, so OpenPopup and BeginPopup
  // must use the same name in the same window. EndPopup belongs only to a BeginPopup that returned
  // true.
  if (button.clicked) ImGui::OpenPopup("dock-menu-popup");
  if (ImGui::BeginPopup("dock-menu-popup")) {
    pd::panel_menu(app, ctx, s.dock_tab);
    ImGui::EndPopup();
  }

  // The body of the selected tab.
  ImGui::SetCursorPos(ImVec2(10.0f, ImGui::GetCursorPosY() + 4.0f));
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImGui::GetStyle().ItemSpacing);
  // A transparent child background lets the strip's own panel colour show through.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  // Mirrored, the body scrolls with its scrollbar at the left.
  detail::begin_scrolling_child("dock-body", ImVec2(std::max(avail.x - 10.0f, 1.0f), std::max(avail.y - 6.0f, 1.0f)),
                                false, ImGuiWindowFlags_NoNav, mirrored(s));
  // A stored tab other than these shows the properties body, although no tab in the strip is then
  // drawn as active.
  const std::string_view body =
      s.dock_tab == "pages" || s.dock_tab == "layers" ? std::string_view(s.dock_tab) : std::string_view("properties");
  panel_body(app, ctx, body);
  // ImGui needs EndChild for each BeginChild, whatever the begin call returned, so it stands
  // outside any condition.
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  // Changes only the caller's number. This frame's rectangle is already fixed, so the column takes
  // its new width in the next one.
  resize_edge(ctx, rect, width, mirrored(s));
  ImGui::PopStyleVar();
  ImGui::End();
}

void icon_column(DesignApp& app, Context& ctx, const Rect& rect, const Tokens& t) {
  UiState& s = app.ui_state;
  pd::begin_strip("##icon_column", rect, t.panel);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  dock_header(ctx, t, mirrored(s) ? "\u00bb" : "\u00ab", mirrored(s));
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  ImGui::BeginChild("icon_column_buttons", ImVec2(0.0f, 0.0f), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav);
  // Centres the button and rounds down to a whole point, which keeps the icon off half points: a
  // column 41 wide would give 6, not 6.5.
  const float inset = std::floor((kIconColumnWidth - kIconSize) * 0.5f);
  std::optional<std::string> toggled;
  std::optional<std::string> raised;
  for (const PanelRow& row : icon_panels()) {
    const bool open = s.open_panel == row.id;
    // A floating panel's button is drawn as pressed as well, and the click below treats it
    // differently.
    const bool floating = std::ranges::any_of(s.floating, [&](const auto& e) { return e.first == row.id; });
    ImGui::Dummy(ImVec2(inset, kIconSize));
    ImGui::SameLine(0.0f, 0.0f);
    Response r = icons::button(ctx, row.icon, open || floating, i18n::tr(s.language, row.label), kIconSize, true);
    // Done before legacy_tab takes the response, so that it sees the widened one.
    pd::widen_to_drags(r);
    // A click on a floating panel's icon raises its window, and on any other icon it switches the
    // fly-out. Both are carried out after End, so the buttons of this frame are drawn from one
    // state and the other window is focused outside this one.
    if (r.clicked) (floating ? raised : toggled) = std::string(row.id);
    pd::legacy_tab(app, ctx, row.id, r, rect);
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  ImGui::End();
  if (toggled) {
    // There is one fly-out at most: a second click on the same icon closes it, and a click on
    // another icon replaces the panel.
    if (s.open_panel == *toggled) {
      s.open_panel.reset();
    } else {
      s.open_panel = *toggled;
    }
  }
  if (raised) {
    // ImGui hashes a window name only from "###" on, so an empty title finds the window whatever
    // language its title is in. A window that has not been drawn yet is not found, and nothing
    // happens.
    if (ImGuiWindow* w = ImGui::FindWindowByName(floating_window_name("", *raised).c_str())) ImGui::FocusWindow(w);
  }
}

// Where a drag of the fly-out's header asks the panel to float: the pointer's latest position less
// (20, 10), when the pointer went more than 24 points from its press.
std::optional<Pos2> released_drag(Pos2 fallback) {
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 press = io.MouseClickedPos[0];
  const ImVec2 latest = io.MousePos;
  // Without a valid press there is no distance to measure, so the gesture counts as no drag.
  if (!ImGui::IsMousePosValid(&press)) return std::nullopt;
  const bool known = ImGui::IsMousePosValid(&latest);
  // When the pointer's position is not known, the fallback stands in for it; flyout passes its own
  // corner.
  const Pos2 at = known ? Pos2{latest.x, latest.y} : fallback;
  // A distance of exactly 24 is still no drag. A press at (500, 100) released at (530, 140) went
  // 50 points and gives (510, 130).
  if (std::hypot(at.x - press.x, at.y - press.y) <= 24.0f) return std::nullopt;
  return Pos2{at.x - 20.0f, at.y - 10.0f};
}

}  // namespace

std::string window_title(std::string_view language, std::string_view id) {
  // The dock column's own three tabs are not searched, so their ids get the general word "Panel",
  // just as unknown ones do.
  for (const PanelRow& row : icon_panels()) {
    if (row.id == id) return std::string(i18n::tr(language, row.label));
  }
  return std::string(i18n::tr(language, "Panel"));
}

std::string floating_window_name(std::string_view title, std::string_view id) {
  // The part from "###" on is all that ImGui takes for the window's identity, so a title in
  // another language keeps the same window with its place and size.
  return std::string(title) + "###floating_panel/" + std::string(id);
}

void show(DesignApp& app, Context& ctx, Rect& free) {
  // The docking surface has the first turn; the older columns are drawn only when it returns
  // false.
  if (pd::show(app, ctx, free)) return;
  columns(app, ctx, free);
}

void columns(DesignApp& app, Context& ctx, Rect& free) {
  ctx.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ctx);
  // A mirrored window has the columns at its left edge, the dock column outermost.
  const bool rtl = mirrored(app.ui_state);
  if (app.ui_state.dock_expanded) {
    ColumnWidth& width = ctx.memory().get_temp_mut_or_default<ColumnWidth>(column_key());
    // The icon column's share is set aside first. In a window narrower than that, room is 0 and
    // not negative.
    const float room = std::max(free.width() - kIconColumnWidth, 0.0f);
    // The room left is applied last and so wins even over kColumnMinWidth.
    width.drawn = std::min(std::clamp(width.value, kColumnMinWidth, kColumnMaxWidth), room);
    const Rect rect = rtl ? Rect{free.min, {free.min.x + width.drawn, free.max.y}}
                          : Rect{{free.max.x - width.drawn, free.min.y}, free.max};
    // Starts from value and not from drawn, so a squeezed window does not overwrite the user's
    // choice. It is a local copy, and the entry is looked up again afterwards, so no reference
    // into the memory is held while panel code runs and may add entries of its own.
    float wanted = width.value;
    dock_column(app, ctx, rect, wanted, t);
    ctx.memory().get_temp_mut_or_default<ColumnWidth>(column_key()).value = wanted;
    (rtl ? free.min.x : free.max.x) = rtl ? rect.max.x : rect.min.x;
  }
  // The dock column has already been taken off free, so the icons land beside it, or at the
  // window's edge while the dock is collapsed. Unmirrored, with free from 0 to 1200 and a dock 300
  // wide, the icons end at 900. What free holds on return is left to the canvas.
  const Rect icons = rtl ? Rect{free.min, {free.min.x + kIconColumnWidth, free.max.y}}
                         : Rect{{free.max.x - kIconColumnWidth, free.min.y}, free.max};
  icon_column(app, ctx, icons, t);
  (rtl ? free.min.x : free.max.x) = rtl ? icons.max.x : icons.min.x;
}

void dock_header(Context& ctx, const Tokens& t, std::string_view glyph, bool mirrored) {
  const float room = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 corner = ImGui::GetCursorScreenPos();
  const Rect r{{corner.x, corner.y}, {corner.x + room, corner.y + kHeaderHeight}};
  // Reserves the strip's space in the layout, so that what the caller adds next starts below it;
  // the painting itself moves nothing.
  ImGui::Dummy(ImVec2(room, kHeaderHeight));
  detail::WidgetPainter p(ctx);
  p->rect_filled(r, {}, t.tab_strip);
  // Mirrored, the glyph stands at the strip's left end, as the tabs below read from the right.
  const Pos2 at = mirrored ? Pos2{r.min.x + 8.0f, r.center().y} : Pos2{r.max.x - 8.0f, r.center().y};
  // The glyph is only painted: nothing here senses a click on it.
  p->text(at, mirrored ? Align2::left_center() : Align2::right_center(), glyph, FontId{9.0f, FontFamily::proportional()},
          t.text_muted);
  p->line_segment({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, Stroke{1.0f, t.divider});
}

void flyout(DesignApp& app, Context& ctx) {
  UiState& s = app.ui_state;
  // The fly-out belongs to the older arrangement, so a stored docking layout switches it off even
  // if open_panel is still set.
  if (s.docking || !s.open_panel) return;
  ctx.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ctx);
  // A copy, because panel code or float_panel can clear open_panel while this frame still needs
  // the id.
  const std::string id = *s.open_panel;
  const std::string title = window_title(s.language, id);
  const Rect content = ctx.screen_rect();
  float dock_width = 0.0f;
  if (s.dock_expanded) {
    // Uses the width on screen, not the chosen one, or the fly-out would stand away from a
    // squeezed column. columns must therefore run earlier in the frame for this to be current;
    // before its first run the assumed width serves.
    const std::optional<ColumnWidth> remembered = ctx.memory().get_temp<ColumnWidth>(column_key());
    dock_width = remembered ? remembered->drawn : kAssumedDockWidth;
  }
  // 6 points from the icon column, on the canvas's side of it.
  const Pos2 at{mirrored(s) ? content.min.x + kIconColumnWidth + dock_width + 6.0f
                            : content.max.x - kIconColumnWidth - dock_width - 262.0f,
                kFlyoutTop};
  // Leaves 12 points free below. In a low window the fly-out keeps 80 points and may reach past
  // the bottom edge.
  const float height = std::max(content.max.y - kFlyoutTop - 12.0f, 80.0f);

  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::SetNextWindowPos(detail::im(at));
  ImGui::SetNextWindowSize(ImVec2(kFlyoutWidth, height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, style.PopupBorderSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, style.PopupRounding);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, detail::toolkit_color(t.panel));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;
  ImGui::Begin("##panel_flyout", nullptr, flags);
  // ImGui takes the window's colour, padding, border and rounding in Begin, so they are popped at
  // once and do not reach the tooltips and child windows made inside. As style is a reference,
  // style.ItemSpacing reads as the ordinary spacing again from here on.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
  // The fly-out lies in front of the canvas and the columns, behind menus and dialogs.
  if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
    // Repeated in every frame, since a click on a column can bring that one forward. It changes
    // the display order without taking the focus.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  }

  detail::WidgetPainter p(ctx);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const Rect header{{origin.x, origin.y}, {origin.x + kFlyoutWidth, origin.y + 26.0f}};
  p->rect_filled(header, {}, t.faint);
  header_title(ctx, *p, header, title, 12.0f, 13.0f, t);

  // The close button only clears this flag; the panel is dropped after End, so the frame is
  // finished with the state it began with.
  bool open = true;
  const Rect close = square({header.max.x - 22.0f, header.min.y + 4.0f}, 18.0f);
  if (detail::sense_rect(close, detail::window_id("flyclose"), detail::Sense::Click).clicked) open = false;
  close_glyph(*p, close, t);

  const Pos2 f0{header.max.x - 44.0f, header.min.y + 4.0f};
  const detail::SensedItem float_button =
      detail::sense_rect(square(f0, 18.0f), detail::window_id("flyfloat"), detail::Sense::Click);
  if (float_button.hovered) detail::one_row_tooltip(ctx, i18n::tr(s.language, "Float panel"));
  const Stroke line{1.0f, t.text_muted};
  p->rect_stroke({{f0.x + 3.5f, f0.y + 6.5f}, {f0.x + 12.5f, f0.y + 14.5f}}, {}, line);
  p->rect_stroke({{f0.x + 6.5f, f0.y + 3.5f}, {f0.x + 15.5f, f0.y + 11.5f}}, {}, line);

  // Ends 46 points before the header's right end. The two buttons start 44 and 22 points before
  // it, so a press on them never begins a header drag.
  const Rect handle{header.min, {header.max.x - 46.0f, header.max.y}};
  (void)detail::sense_rect(handle, detail::window_id("flyhead"), detail::Sense::Click);
  std::optional<Pos2> float_at;
  // Asks about the item submitted last, which is the handle, so no other item may come between. It
  // is true in the frame in which the press on the handle ends.
  if (ImGui::IsItemDeactivated()) float_at = released_drag(at);
  // A drag wins over the button. The button floats the panel a little to the left of and below the
  // fly-out: from (900, 80) it goes to (870, 110).
  if (!float_at && float_button.clicked) float_at = Pos2{at.x - 30.0f, at.y + 30.0f};

  // In the frame in which the panel leaves, its body is not drawn here any more.
  if (!float_at) {
    ImGui::SetCursorScreenPos(ImVec2(header.min.x + 10.0f, header.max.y + 10.0f));
    const float room = ImGui::GetContentRegionAvail().y - 10.0f;
    // Kept at 1 or more because std::clamp needs its lower limit not to exceed its upper one, and
    // because ImGui takes a child size of zero or less as relative to the space left. A screen 800
    // high allows a body of 580.
    const float tallest = std::max(content.height() - 220.0f, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, style.ItemSpacing);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    detail::begin_scrolling_child("flybody", ImVec2(kFlyoutWidth - 20.0f, std::clamp(room, 1.0f, tallest)), false,
                                  ImGuiWindowFlags_NoNav, mirrored(app.ui_state));
    panel_body(app, ctx, id);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
  }
  ImGui::End();
  // Runs after End because the command changes the very state this window was drawn from.
  if (float_at) float_panel(app, id, float_at->x, float_at->y);
  if (!open) s.open_panel.reset();
}

void floating(DesignApp& app, Context& ctx) {
  UiState& s = app.ui_state;
  if (s.docking) return;
  ctx.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ctx);
  // A copy, because panel bodies and dock_panel can change s.floating during the loop, which would
  // leave iterators into the live list invalid.
  const auto entries = s.floating;
  for (const auto& [id, corner] : entries) {
    const std::string title = window_title(s.language, id);
    // Each time it appears, where it was put (dropped there, or moved there while shown): the toolkit
    // keeps a window's place from its first showing, so a panel floated again would come back there.
    ImGui::SetNextWindowPos(ImVec2(corner[0], corner[1]), ImGuiCond_Appearing);
    // The size is set only the first time, so one the user gives the window lasts while the
    // program runs, even if the panel is docked and floated again.
    ImGui::SetNextWindowSize(ImVec2(256.0f, 420.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(96.0f, 32.0f), ImVec2(FLT_MAX, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, detail::toolkit_color(t.panel));
    // False when ImGui has nothing of the window to show. The contents are then skipped and the
    // stored corner stays, but End must be called all the same.
    const bool shown = ImGui::Begin(floating_window_name(title, id).c_str(), nullptr,
                                    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    // Both flags are acted on after End, so the entry is not removed while its window is still
    // being built.
    bool open = true;
    bool dock = false;
    if (shown) {
      detail::WidgetPainter p(ctx);
      const ImVec2 origin = ImGui::GetCursorScreenPos();
      const float width = std::max(ImGui::GetContentRegionAvail().x, 200.0f);
      const Rect header{{origin.x, origin.y}, {origin.x + width, origin.y + 24.0f}};
      p->rect_filled(header, {}, t.faint);
      header_title(ctx, *p, header, title, 12.0f, 12.0f, t);

      const Rect close = square({header.max.x - 22.0f, header.min.y + 3.0f}, 18.0f);
      const detail::SensedItem close_button = detail::sense_rect(close, detail::window_id("fclose"), detail::Sense::Click);
      if (close_button.hovered) detail::one_row_tooltip(ctx, i18n::tr(s.language, "Close"));
      if (close_button.clicked) open = false;
      close_glyph(*p, close, t);

      const Pos2 d0{header.max.x - 44.0f, header.min.y + 3.0f};
      const detail::SensedItem dock_button =
          detail::sense_rect(square(d0, 18.0f), detail::window_id("fdock"), detail::Sense::Click);
      if (dock_button.hovered) detail::one_row_tooltip(ctx, i18n::tr(s.language, "Dock panel"));
      if (dock_button.clicked) dock = true;
      p->rect_stroke({{d0.x + 3.5f, d0.y + 4.5f}, {d0.x + 14.5f, d0.y + 13.5f}}, {}, Stroke{1.0f, t.text_muted});
      p->rect_filled({{d0.x + 11.0f, d0.y + 4.5f}, {d0.x + 14.5f, d0.y + 13.5f}}, {}, t.text_muted);

      // Moves below the 24-point header and 10 points in from its left edge, since the header's
      // items were placed by position and not by the layout.
      ImGui::SetCursorScreenPos(ImVec2(header.min.x + 10.0f, header.max.y + 10.0f));
      const float room = ImGui::GetContentRegionAvail().y - 10.0f;
      // Limits the body by the window's own height: 420 gives 260. The floor of 1 keeps the clamp
      // below valid in a very low window.
      const float tallest = std::max(ImGui::GetWindowHeight() - 160.0f, 1.0f);
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImGui::GetStyle().ItemSpacing);
      ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
      detail::begin_scrolling_child("fbody", ImVec2(std::max(ImGui::GetContentRegionAvail().x - 10.0f, 1.0f),
                                                     std::clamp(room, 1.0f, tallest)),
                                    false, ImGuiWindowFlags_NoNav, mirrored(s));
      panel_body(app, ctx, id);
      ImGui::EndChild();
      ImGui::PopStyleColor();
      ImGui::PopStyleVar();

      const ImVec2 pos = ImGui::GetWindowPos();
      // Looked up again by id because the body just drawn may have changed the list; if the entry
      // is gone, nothing is written. Storing the corner in each frame lets panel_docking::legacy
      // start its windows where the user last left these.
      const auto live = std::ranges::find_if(s.floating, [&](const auto& e) { return e.first == id; });
      if (live != s.floating.end()) live->second = {pos.x, pos.y};
    }
    ImGui::End();
    // Both buttons end the same way: without a stored layout dock_panel only removes the floating
    // entry, and the panel can be opened again from its icon.
    if (!open || dock) dock_panel(app, id);
  }
}

// The id must not view a string inside s.floating, because erase_if moves those strings while its
// test still reads the id. floating passes one from its own copy of the list.
void dock_panel(DesignApp& app, std::string_view id) {
  UiState& s = app.ui_state;
  if (s.docking) {
    const auto r = app.run("window.panel.dock", object_with("panel", json::Value(std::string(id))));
    // There is no caller to report to, so a refusal is shown as the status text.
    if (!r) s.status = r.error();
    return;
  }
  // The older arrangement has no docked place to return the panel to, so ending its window is all
  // there is to do. Duplicate entries for the same id go with it.
  std::erase_if(s.floating, [&](const auto& e) { return e.first == id; });
}

void float_panel(DesignApp& app, std::string_view id, float x, float y) {
  json::Object params;
  params.insert_or_assign("panel", json::Value(std::string(id)));
  // A coordinate that is not finite is left out: the command takes its default place for it.
  if (std::isfinite(x)) params.insert_or_assign("x", json::Value(double(x)));
  if (std::isfinite(y)) params.insert_or_assign("y", json::Value(double(y)));
  // No size is sent, so the command's own applies: (510, 130) becomes {510, 130, 300, 400}. On
  // success a docking layout is stored, after which flyout and floating return at once and the
  // docking surface takes over.
  const auto r = app.run("window.panel.float", json::Value(std::move(params)));
  if (!r) app.ui_state.status = r.error();
}

void panel_body(DesignApp& app, Context& ctx, std::string_view panel) {
  // Wherever the body is drawn (the docking surface, the columns, the fly-out, a floating window).
  // The extent is where items were laid out: the grids whose columns fit their contents measure
  // them there, so a mirrored row keeps its columns' widths.
  const rtl::MirroredRows rows(mirrored(app.ui_state), rtl::MirroredExtent::laid_out);
  // An id the registry does not know shows the info panel instead of an empty area. Because this
  // test comes first, the branches below see registered ids only. There is no final else, so a new
  // registry row draws nothing until it has a branch here.
  if (pd::find(panel) == nullptr || panel == "info") {
    properties::info_panel(app, ctx);
  } else if (panel == "properties") {
    properties::show(app, ctx);
  } else if (panel == "swatches") {
    panels::swatches::show(app, ctx);
  } else if (panel == "character") {
    properties::character_panel(app, ctx);
  } else if (panel == "paragraph") {
    properties::paragraph_panel(app, ctx);
  } else if (panel == "paragraphStyles") {
    // Both kinds of style share one list function: true asks for paragraph styles, false for
    // character styles.
    panels::styles::list(app, ctx, true);
  } else if (panel == "characterStyles") {
    panels::styles::list(app, ctx, false);
  } else if (panel == "align") {
    properties::align_panel(app, ctx);
  } else if (panel == "pages") {
    panels::pages::show(app, ctx, panel);
  } else if (panel == "pathfinder") {
    properties::pathfinder_panel(app, ctx);
  } else if (panel == "preflight") {
    panels::preflight::show(app, ctx);
  } else if (panel == "notes") {
    panels::notes::show(app, ctx);
  } else if (panel == "trackChanges") {
    panels::interactive::track_changes(app, ctx);
  } else if (panel == "conditions") {
    panels::conditions::show(app, ctx);
  } else if (panel == "layers") {
    panels::layers::show(app, ctx);
  } else if (panel == "stroke") {
    properties::stroke_panel(app, ctx);
  } else if (panel == "textWrap") {
    properties::wrap_panel(app, ctx);
  } else if (panel == "hyperlinks") {
    panels::interactive::hyperlinks(app, ctx);
  } else if (panel == "bookmarks") {
    panels::interactive::bookmarks(app, ctx);
  } else if (panel == "color") {
    panels::swatches::color_panel(app, ctx);
  } else if (panel == "gradient") {
    panels::swatches::gradient_panel(app, ctx);
  } else if (panel == "attributes") {
    properties::attributes_panel(app, ctx);
  } else if (panel == "effects") {
    properties::effects_panel(app, ctx);
  } else if (panel == "links") {
    // A different panel from "hyperlinks" above, which is drawn by panels::interactive.
    properties::links_panel(app, ctx);
  } else if (panel == "table") {
    panels::table::show(app, ctx);
  } else if (panel == "tags") {
    panels::interactive::tags(app, ctx);
  } else if (panel == "articles") {
    panels::interactive::articles(app, ctx);
  } else if (panel == "book") {
    panels::interactive::book(app, ctx);
  } else if (panel == "library") {
    panels::library::show(app, ctx);
  } else if (panel == "buttons") {
    panels::interactive::buttons(app, ctx);
  } else if (panel == "states") {
    panels::interactive::states(app, ctx);
  } else if (panel == "liquid") {
    panels::interactive::liquid(app, ctx);
  } else if (panel == "media") {
    panels::interactive::media(app, ctx);
  } else if (panel == "transitions") {
    panels::interactive::transitions(app, ctx);
  } else if (panel == "glyphs") {
    panels::glyphs::show(app, ctx);
  } else if (panel == "scripts") {
    panels::interactive::scripts(app, ctx);
  } else if (panel == "dataMerge") {
    panels::datamerge::show(app, ctx);
  }
}

}  // namespace qv::ui::dock
