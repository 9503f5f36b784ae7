// The task bar's frame on the toolkit (imgui_internal.h for its windows, ids and the active item): a
// window of its own per pane, placed each frame, holding the grip, the middle and the "more" button.
#include "ui/taskbar/taskbar.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/chrome/control_kit.hpp"
#include "ui/panels/panels.hpp"
#include "ui/taskbar/bar_kit.hpp"

namespace qv::ui::taskbar {

namespace {

using detail::Sense;
using detail::SensedItem;

constexpr float kLeftMargin = 4.0f;
constexpr float kRightMargin = 8.0f;
constexpr float kRadius = 6.0f;
constexpr Vec2 kGrip{12.0f, 20.0f};
constexpr Vec2 kMore{22.0f, 21.0f};
constexpr Shadow kShadow{{0.0f, 2.0f}, 8.0f, 0.0f, Color32::from_rgba_premultiplied(0, 0, 0, 80)};

// The toolkit's ids of one pane's bar: its area and its grip, made from a name, the window the pane
// is drawn in (the main window or the second one) and the pane's number.
ImGuiID pane_id(std::string_view name, ImGuiID host, int pane) {
  return detail::child_id(detail::child_id(ImHashStr(name.data(), name.size()), static_cast<int>(host)), pane);
}

// Each coordinate limited from above to the canvas's far edge less the bar and the margin, then from
// below to its near edge and the margin: the near edge wins when the canvas is too small for both.
Pos2 inside(Pos2 p, Rect canvas, float width) {
  p.x = std::max(std::min(p.x, canvas.max.x - width - kMargin), canvas.min.x + kMargin);
  p.y = std::max(std::min(p.y, canvas.max.y - kHeight - kMargin), canvas.min.y + kMargin);
  return p;
}

std::array<float, 2> offset_of(Pos2 p, Rect canvas) { return {p.x - canvas.min.x, p.y - canvas.min.y}; }

json::Value at_json(std::array<float, 2> at) {
  return json::Value(json::Array{chrome::kit::number(at[0]), chrome::kit::number(at[1])});
}

// The grip at the layout cursor: its response, and the pin it asks for while it is dragged.
void grip(CommandContext app, Context& ui, ImGuiID id, Pos2 at, Rect canvas, float width, const Tokens& t) {
  kit::next(kGrip.y, kLeftMargin);
  const SensedItem item = detail::allocate(kGrip, id, Sense::Click);
  const PointerState& pointer = ui.input().pointer();
  const bool dragged = item.held && pointer.moved_too_much_for_click;
  if (ui.widget_recording()) {
    ui.record_widget({Id{item.id}, WidgetRole::Other, "Task Bar grip", item.rect,
                      WidgetState{true, item.hovered, item.held, false, false}});
  }
  if (item.visible) {
    detail::WidgetPainter p(ui);
    icons::paint(*p, item.rect, "grip", item.hovered || item.held ? t.text_strong : t.icon);
  }
  if (item.held) {
    ui.set_cursor_icon(CursorIcon::Grabbing);
  } else if (item.hovered) {
    ui.set_cursor_icon(CursorIcon::Grab);
  }
  if (!dragged) return;
  const Pos2 moved = inside(at + detail::from_im(ImGui::GetIO().MouseDelta), canvas, width);
  json::Object args;
  args.insert_or_assign("at", at_json(offset_of(moved, canvas)));
  (void)app.run("window.taskBarPin", json::Value(std::move(args)));
}

// A selection with a text part is being edited as text.
bool editing_text(const DocState& doc) { return doc.selection.text.has_value(); }

}  // namespace

Pos2 place(Rect s, Rect c, float w, const std::optional<std::array<float, 2>>& pin) {
  if (pin) return inside({c.min.x + (*pin)[0], c.min.y + (*pin)[1]}, c, w);
  Pos2 p;
  const float lo = c.min.x + kMargin, hi = c.max.x - w - kMargin;
  p.x = hi < lo ? lo : std::clamp((s.min.x + s.max.x) / 2.0f - w / 2.0f, lo, hi);
  p.y = s.max.y + kGap;
  if (p.y + kHeight > c.max.y - kMargin) p.y = std::max(s.min.y - kGap - kHeight, c.min.y + kMargin);
  // The last resort, for a canvas too low for the bar anywhere: its bottom edge 8 points above the
  // canvas's, whatever that does to its top.
  if (p.y + kHeight > c.max.y - 4.0f) p.y = c.max.y - kHeight - kMargin;
  return p;
}

void more(DesignApp& app, Context& ui, Vec2 offset) {
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  kit::next(kMore.y);
  const std::string tip(i18n::tr(lang, "More Options"));
  const SensedItem item = detail::allocate(kMore, detail::window_id("task_bar_more"), Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{item.id}, WidgetRole::Button, tip, item.rect, WidgetState{true, item.hovered, item.held, false, false}});
  }
  if (item.visible) {
    detail::WidgetPainter p(ui);
    const Rect r = item.rect;
    if (item.hovered) p->rect_filled(r, Rounding::same(2.0f), t.hover);
    for (const float dx : {4.0f, 11.0f, 18.0f}) p->circle_filled({r.min.x + dx, r.center().y}, 1.8f, t.icon);
  }
  if (item.hovered) detail::one_row_tooltip(ui, tip);
  const std::optional<ImGuiID> popup = detail::button_popup(item.response(), "task_bar_more_menu");
  if (!popup) return;
  ImGui::SetNextWindowPos(detail::im(Pos2{item.rect.min.x, item.rect.max.y}));
  if (!ImGui::BeginPopupEx(*popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
    return;
  }
  UiState& s = app.ui_state;
  const bool pinned = s.task_bar_pin.has_value();
  const std::string pin_label = (pinned ? std::string("\u2713 ") : std::string("   ")) + std::string(i18n::tr(lang, "Pin Bar Position"));
  struct Entry {
    std::string label;
    bool enabled;
  };
  const Entry entries[] = {{std::string(i18n::tr(lang, "Hide Bar")), true},
                           {pin_label, true},
                           {std::string(i18n::tr(lang, "Reset Bar Position")), pinned}};
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    const Entry& e = entries[i];
    const std::string id = e.label + "##task_bar_more_" + std::to_string(i);
    ImGui::BeginDisabled(!e.enabled);
    const bool clicked = ImGui::Button(rtl::display_order(id).c_str());
    ImGui::EndDisabled();
    if (ui.widget_recording()) {
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      ui.record_widget({Id{ImGui::GetItemID()}, WidgetRole::MenuItem, e.label, {{a.x, a.y}, {b.x, b.y}},
                        WidgetState{e.enabled, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, false}});
    }
    if (clicked && e.enabled) chosen = i;
  }
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  if (!chosen) return;
  if (*chosen == 0) {
    s.task_bar = false;
  } else if (*chosen == 1) {
    json::Object args;
    args.insert_or_assign("on", json::Value(!pinned));
    if (!pinned) args.insert_or_assign("at", at_json({offset.x, offset.y}));
    (void)app.run("window.taskBarPin", json::Value(std::move(args)));
  } else {
    (void)app.run("window.taskBarReset", json::Value(json::Object()));
  }
}

void show(DesignApp& app, Context& ui, Rect selection_rect, Rect canvas_rect) {
  ui.impl().make_current();
  ImGuiContext& g = *GImGui;
  ImGuiWindow* host = ImGui::GetCurrentWindow();
  if (host == nullptr) return;
  const int pane = app.panes.current_pane;
  const ImGuiID grip_id = pane_id("task_bar_grip", host->ID, pane);
  if (!app.ui_state.task_bar) return;
  // A press or drag on the canvas (moving objects, drawing) hides the bar until the button comes up: a
  // button held with the pointer over the canvas area of the window the pane is drawn in, or held
  // since a press there on an item of that window (a drag that left the canvas stays the canvas's).
  // A press elsewhere (the bars, the panels, this bar's own grip) keeps it.
  const ImGuiIO& io = ImGui::GetIO();
  bool held = false, began_on_canvas = false;
  for (int b = 0; b < 3; ++b) {
    if (!io.MouseDown[b]) continue;
    held = true;
    if (canvas_rect.contains(detail::from_im(io.MouseClickedPos[b]))) began_on_canvas = true;
  }
  if (held && g.ActiveId != grip_id) {
    const ImGuiWindow* hovered = g.HoveredWindow;
    const bool over_canvas = hovered != nullptr && hovered->RootWindow == host->RootWindow &&
                             canvas_rect.contains(detail::from_im(io.MousePos));
    const bool canvas_press = began_on_canvas && g.ActiveIdWindow != nullptr && g.ActiveIdWindow->RootWindow == host->RootWindow;
    if (over_canvas || canvas_press) return;
  }
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return;
  const bool text = editing_text(*doc);
  if (!text && doc->selection.items.empty()) return;
  const Tokens t = Tokens::get_or_dark(ui);

  const ImGuiID area_id = pane_id("task_bar", host->ID, pane);
  const Id width_key{area_id};
  const float width = ui.memory().get_temp<float>(width_key).value_or(kDefaultWidth);
  // On whole points, where the toolkit puts its windows: the offset remembered is the one drawn.
  const Pos2 placed = place(selection_rect, canvas_rect, width, app.ui_state.task_bar_pin);
  const Pos2 at{std::floor(placed.x), std::floor(placed.y)};
  if (pane == app.panes.active_pane) app.ui_state.task_bar_shown_at = offset_of(at, canvas_rect);

  char name[48];
  std::snprintf(name, sizeof name, "##task_bar_%08x_%d", static_cast<unsigned>(host->ID), pane);
  ImGui::SetNextWindowPos(detail::im(at));
  // As wide as its content, and exactly the bar's height: the toolkit's layout adds its item spacing
  // under a row, which is no part of the bar.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, kHeight), ImVec2(FLT_MAX, kHeight));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, kRadius);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  const bool open = ImGui::Begin(name, nullptr, flags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
  if (open) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Over the window its pane is drawn in: the second window comes to the front when it is clicked,
    // and would hide its bar behind it.
    if (ImGui::FindWindowDisplayIndex(host->RootWindow) > ImGui::FindWindowDisplayIndex(window)) {
      ImGui::BringWindowToDisplayFront(window);
    }
    // The frame is painted first, under the controls: the shadow reaches past the area, which clips
    // its own drawing to itself.
    {
      const Rect frame{detail::from_im(window->Pos), detail::from_im(window->Pos) + detail::from_im(window->Size)};
      const Rect shadow_reach = frame.expand(kShadow.blur + 4.0f).translate(kShadow.offset);
      ImGui::PushClipRect(detail::im(shadow_reach.min), detail::im(shadow_reach.max), false);
      detail::WidgetPainter p(ui);
      p->shadow(frame, Rounding::same(kRadius), kShadow);
      p->rect(frame, Rounding::same(kRadius), t.panel, {1.0f, t.divider}, StrokeKind::Inside);
      ImGui::PopClipRect();
    }
    const float start = window->DC.CursorPos.x;
    // An empty item the row's whole height, so that the area is exactly the bar's height; the grip
    // follows it after the left margin.
    ImGui::Dummy(ImVec2(0.0f, kHeight));
    grip(app, ui, grip_id, at, canvas_rect, width, t);
    // The middle: text controls while text is edited or when the one item selected is a text frame.
    const std::optional<panels::SelInfo> info = kit::summary(app, ui);
    if (text || (info && info->count == 1 && info->is_text_frame)) {
      text_controls(app, ui, text);
    } else {
      object_controls(app, ui);
    }
    more(app, ui, at - canvas_rect.min);
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::Dummy(ImVec2(kRightMargin, 1.0f));
    ui.memory().insert_temp(width_key, window->DC.CursorMaxPos.x - start);
  }
  ImGui::End();
}

void install(Widgets& widgets) {
  widgets.task_bar = [](DesignApp& app, Context& ui, Rect selection, Rect canvas) { show(app, ui, selection, canvas); };
}

namespace kit {

namespace {
// The last summary made, with what it was made from.
struct SummaryMemo {
  // Held weakly: the memo names the state it summed up and keeps none alive (a kept one would make
  // the next keystroke copy its story).
  std::weak_ptr<const Document> document;
  std::vector<ItemId> items;
  bool with_stroke = false;
  std::optional<panels::SelInfo> info;
};
}  // namespace

const std::optional<panels::SelInfo>& summary(CommandContext app, Context& ui) {
  SummaryMemo& memo = ui.memory().get_temp_mut_or_default<SummaryMemo>(Id::from_name("task_bar_summary"));
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) {
    memo = {};
    return memo.info;
  }
  const bool with_stroke = app.session().prefs.dimensions_include_stroke;
  if (memo.document.lock() != doc->document || memo.items != doc->selection.items || memo.with_stroke != with_stroke) {
    memo.document = doc->document;
    memo.items = doc->selection.items;
    memo.with_stroke = with_stroke;
    memo.info = panels::sel_info(*doc, app.session().prefs);
  }
  return memo.info;
}

void next(float height, float spacing) {
  ImGui::SameLine(0.0f, spacing);
  ImGui::SetCursorPosY(std::max((kHeight - height) * 0.5f, 0.0f));
}

void separator(Context& ui) {
  next(24.0f);
  const SensedItem item = detail::allocate({1.0f, 24.0f}, 0, Sense::Hover);
  if (!item.visible) return;
  const Tokens t = Tokens::get_or_dark(ui);
  detail::WidgetPainter p(ui);
  const float x = item.rect.center().x;
  p->line_segment({x, item.rect.min.y}, {x, item.rect.max.y}, {1.0f, t.divider});
}

std::optional<std::string> swatch_menu(CommandContext app, Context& ui, const Response& chip, std::string_view current) {
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return std::nullopt;
  return panels::swatch_list_popup(ui, app.ui_state.language, chip, *doc->document, current, {180.0f, 280.0f, 300.0f});
}

void send_attr(CommandContext app, std::string_view command, std::string_view key, json::Value value) {
  json::Object attrs;
  attrs.insert_or_assign(key, std::move(value));
  json::Object args;
  args.insert_or_assign("attrs", json::Value(std::move(attrs)));
  (void)app.run(command, json::Value(std::move(args)));
}

}  // namespace kit

}  // namespace qv::ui::taskbar
