// The application bar on the toolkit: a child window of the root window across the top (the toolkit
// has no top panels), holding a horizontally scrolling child with the row. The right-hand group is
// measured before it is drawn (every part of it has a known width), so the row is laid out once per
// frame and the two groups never overlap; a window narrower than both makes the row scroll sideways.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/about/about.hpp"
#include "ui/chrome/chrome.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/state.hpp"

namespace qv::ui::chrome {

namespace {

using detail::Sense;

constexpr float kBarLeft = 8.0f, kBarRight = 10.0f, kBarBottom = 7.0f;
constexpr float kSearchWidth = 125.0f, kSearchHeight = 18.0f;
constexpr float kSupportWidth = 78.0f, kSupportHeight = 22.0f;
constexpr float kShare = 22.0f, kHome = 24.0f;

// A selectable row of a menu showing laid-out text; whether it was clicked (the menu then closes).
// The row spans the menu; in a right-to-left interface its text keeps to the right edge, as the menu
// bar's rows do.
bool menu_entry(Context& ctx, const std::string& plain, bool selected, Color32 color) {
  const GalleyPtr label = rtl::plain(ctx, plain, ctx.style().text_style(TextStyle::Body), color);
  const float left = ImGui::GetCursorScreenPos().x;
  const float right = ImGui::GetContentRegionMaxAbs().x;
  ImGui::PushID(plain.c_str());
  const bool clicked =
      ImGui::Selectable("##entry", selected, ImGuiSelectableFlags_SpanAvailWidth, ImVec2(label->size().x, 0.0f));
  ImGui::PopID();
  const Rect r{detail::from_im(ImGui::GetItemRectMin()), detail::from_im(ImGui::GetItemRectMax())};
  const float x = rtl::interface_from_right(ctx) ? right - label->size().x : left;
  detail::WidgetPainter(ctx)->galley({x, r.center().y - label->size().y * 0.5f}, label, color);
  if (ctx.widget_recording()) {
    ctx.record_widget({Id{ImGui::GetItemID()}, WidgetRole::MenuItem, plain, r,
                       WidgetState{true, ImGui::IsItemHovered(), false, selected, false}});
  }
  return clicked;
}

// The workspace menu's contents.
void workspace_menu(DesignApp& app, Context& ctx, const Tokens& t) {
  const std::string_view lang = app.ui_state.language;
  const std::string current = app.ui_state.workspace;
  std::vector<std::string> saved;
  for (const SavedWorkspace& w : app.ui_state.custom_workspaces) saved.push_back(w.name);
  std::vector<std::string_view> names(std::begin(kWorkspaces), std::end(kWorkspaces));
  for (const std::string& s : saved) names.push_back(s);
  std::optional<std::pair<std::string_view, json::Value>> run;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (menu_entry(ctx, std::string(i18n::workspace_name(lang, names[i])), names[i] == current, t.text)) {
      json::Object args;
      args.insert_or_assign("name", json::Value(std::string(names[i])));
      run.emplace("window.workspace", json::Value(std::move(args)));
    }
    ImGui::PopID();
  }
  ImGui::Separator();
  const std::string reset = std::string(i18n::tr(lang, "Reset")) + " " + std::string(i18n::workspace_name(lang, current));
  if (menu_entry(ctx, reset, false, t.text)) run.emplace("window.resetWorkspace", json::Value(json::Object()));
  if (menu_entry(ctx, std::string(i18n::tr(lang, "New Workspace\u2026")), false, t.text)) {
    run.emplace("window.newWorkspace", json::Value(json::Object()));
  }
  if (!saved.empty()) {
    const GalleyPtr title = rtl::plain(ctx, i18n::tr(lang, "Delete Workspace"), ctx.style().text_style(TextStyle::Body), t.text);
    menus::menu_button(ctx, title, [&] {
      for (std::size_t i = 0; i < saved.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (menu_entry(ctx, saved[i], false, t.text)) {
          json::Object args;
          args.insert_or_assign("name", json::Value(saved[i]));
          run.emplace("window.deleteWorkspace", json::Value(std::move(args)));
        }
        ImGui::PopID();
      }
    }, {}, rtl::interface_from_right(ctx));
  }
  if (run) {
    ImGui::CloseCurrentPopup();
    (void)app.run(run->first, std::move(run->second));
  }
}

// The search placeholder: a box that takes clicks and focus with nothing behind it. While it has the
// focus it holds the keyboard (Sense::Focus), so what is typed then goes nowhere rather than into the
// story under the caret, which the person is not looking at; Escape or a click on the canvas gives the
// keys back to the text.
void search_box(Context& ctx, Rect box, const Tokens& t, std::string_view lang) {
  const detail::SensedItem sensed = detail::sense_rect(box, detail::window_id("##app_bar_search"), Sense::Focus);
  const std::string_view label = i18n::tr(lang, "Search");
  if (ctx.widget_recording()) {
    ctx.record_widget({Id{sensed.id}, WidgetRole::TextField, std::string(label), box,
                       WidgetState{sensed.enabled, sensed.hovered, sensed.held, false, sensed.focused}});
  }
  detail::WidgetPainter p(ctx);
  // Focused, the border takes the accent colour, as a field's does.
  p->rect(box, Rounding::same(1.0f), t.field, {1.0f, sensed.focused ? t.accent : t.control_border}, StrokeKind::Inside);
  // In a right-to-left interface the glass and the word start from the box's right end.
  const detail::Flip f{box, rtl::interface_from_right(ctx)};
  icons::paint(*p, f.rect(Rect{{box.min.x + 3.0f, box.min.y + 2.0f}, {box.min.x + 17.0f, box.min.y + 16.0f}}), "search", t.icon);
  const GalleyPtr word = rtl::plain(ctx, label, FontId{11.0f, FontFamily::proportional()}, t.text_muted);
  if (!word->rows.empty()) {
    detail::paint_galley(*p, word, f.pos({box.min.x + 20.0f, box.min.y + 9.0f}), f.align(Align2::left_center()), t.text_muted);
  }
}

}  // namespace

std::string window_title(const Session& session) {
  const DocState* d = session.active_doc();
  if (d == nullptr) return "Vantrel Design";
  return "Vantrel Design \u2014 " + rtl::isolate(d->title());
}

void app_bar(DesignApp& app, Context& ctx, Rect& free) {
  ctx.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ctx);
  const std::string_view lang = app.ui_state.language;
  const Rect bar{free.min, {free.max.x, free.min.y + kAppBarHeight}};
  free.min.y = bar.max.y;
  const Rect inner{{bar.min.x + kBarLeft, bar.min.y}, {bar.max.x - kBarRight, bar.max.y - kBarBottom}};
  const float mid_y = bar.min.y + kAppBarRows * 0.5f;

  ImGui::SetCursorScreenPos(detail::im(bar.min));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, detail::toolkit_color4(t.chrome));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 6.0f);
  ImGui::BeginChild("app_bar", detail::im(bar.size()), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::SetCursorScreenPos(detail::im(inner.min));
  ImGui::BeginChild("app_bar_scroll", ImVec2(inner.width(), kAppBarRows), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
  const float scroll = ImGui::GetScrollX();
  const float origin = inner.min.x - scroll;
  const auto place = [&](float x, float height) { ImGui::SetCursorScreenPos(ImVec2(x, mid_y - height * 0.5f)); };
  // In a right-to-left interface the row is the mirror image of the English one: Home and the menus
  // from the right edge, the right-hand group from the left. The menus' own order is already reversed
  // by the menu bar, so the File menu stands next to Home. The menus are laid out by the toolkit from
  // their left end, so their width is the one they took in the frame before (a change asks for
  // another frame); every other part has a known width. A row wider than the window is shown from
  // its reading end: scrolled to its right end once it reads from the right.
  const bool from_right = rtl::interface_from_right(ctx);
  struct MenusWidth {
    float width = 0.0f;
    bool shown_from_right = false;
  };
  MenusWidth& menus_width = ctx.memory().get_temp_mut_or_default<MenusWidth>(Id::from_name("app_bar menus width"));
  if (!from_right) {
    menus_width.shown_from_right = false;
  } else if (!menus_width.shown_from_right && ImGui::GetScrollMaxX() > 0.0f) {
    ImGui::SetScrollX(ImGui::GetScrollMaxX());
    menus_width.shown_from_right = true;
    ctx.request_repaint();
  }
  const bool menus_shown = !app.startup.native_menu_installed;
  float left_edge = origin + kHome + 6.0f + (menus_shown ? menus_width.width : 0.0f);  // L, as laid out

  // The right-hand group, measured first.
  const std::string workspace_label = std::string(i18n::workspace_name(lang, app.ui_state.workspace)) + " \u25be";
  const GalleyPtr workspace = rtl::plain(ctx, workspace_label, theme::semibold(11.5f), t.text);
  const float workspace_width = workspace->size().x + ImGui::GetStyle().ItemSpacing.x;
  const float group = 4.0f + kSearchWidth + 8.0f + workspace_width + 6.0f + kShare + 8.0f + kSupportWidth;
  float row_end = std::max(origin + inner.width(), left_edge + group);
  // Where a part laid out at [x, x + width) stands: there, or at its mirror image in the row. The row
  // end moves below only when the row is laid out left to right, which mirrors nothing.
  const detail::Flip row{Rect{{origin, bar.min.y}, {row_end, bar.max.y}}, from_right};

  // The left group.
  float x = origin;
  place(row.start(x, kHome), kHome);
  const bool no_document = app.session().active_doc() == nullptr;
  if (icons::button(ctx, "home", no_document, i18n::tr(lang, "Home"), kHome).clicked) {
    app.ui_state.status = std::string(kHomeStatus);
  }
  x += kHome + 6.0f;
  int styles = 0, colours = 0;
  if (menus_shown) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(7.0f, 3.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    styles = 2;
    colours = 1;
    const float start = row.start(x, menus_width.width);
    ImGui::SetCursorScreenPos(ImVec2(start, mid_y - ImGui::GetFontSize() * 0.5f));
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImGuiLayoutType layout = w->DC.LayoutType;
    w->DC.LayoutType = ImGuiLayoutType_Horizontal;
    menus::menu_bar(app, ctx);
    w->DC.LayoutType = layout;
    const float width = std::max(0.0f, ImGui::GetItemRectMax().x - start);
    if (width != menus_width.width) {
      menus_width.width = width;
      if (from_right) ctx.request_repaint();
    }
    // Left to right, the row goes on from where the menus ended in this frame.
    if (!from_right) {
      left_edge = std::max(start, ImGui::GetItemRectMax().x);
      row_end = std::max(origin + inner.width(), left_edge + group);
    }
  }

  float r = row_end - 4.0f;
  r -= kSearchWidth;
  {
    const float sx = row.start(r, kSearchWidth);
    search_box(ctx, Rect{{sx, mid_y - kSearchHeight * 0.5f}, {sx + kSearchWidth, mid_y + kSearchHeight * 0.5f}}, t, lang);
  }
  r -= 8.0f + workspace_width;
  ImGui::SetCursorScreenPos(ImVec2(row.start(r, workspace_width), mid_y - ImGui::GetFontSize() * 0.5f));
  {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImGuiLayoutType layout = w->DC.LayoutType;
    w->DC.LayoutType = ImGuiLayoutType_Horizontal;
    menus::menu_button(ctx, workspace, [&] { workspace_menu(app, ctx, t); });
    w->DC.LayoutType = layout;
  }
  r -= 6.0f + kShare;
  place(row.start(r, kShare), kShare);
  if (icons::button(ctx, "share", false, i18n::tr(lang, "Share"), kShare).clicked) {
    app.ui_state.status = std::string(kShareStatus);
  }
  r -= 8.0f + kSupportWidth;
  place(row.start(r, kSupportWidth), kSupportHeight);
  const bool support = about::discord_button(ctx, i18n::tr(lang, "Support"), kSupportWidth, kSupportHeight);
  const float right_edge = r;  // R, as laid out
  // The row's extent, so that the area scrolls when it is wider than the window.
  ImGui::SetCursorScreenPos(ImVec2(origin, inner.min.y));
  ImGui::Dummy(ImVec2(row_end - origin, 1.0f));
  ImGui::PopStyleColor(colours);
  ImGui::PopStyleVar(styles);
  ImGui::EndChild();

  // The room the two groups leave between them, on the screen.
  const float clear_from = from_right ? row.x(right_edge) : left_edge;
  const float clear_to = from_right ? row.x(left_edge) : right_edge;
  // The title, centred on the bar, only where it clears both groups by more than 12 points.
  const GalleyPtr title = rtl::plain(ctx, window_title(app.session()), FontId{11.5f, FontFamily::proportional()}, t.text);
  if (!title->rows.empty()) {
    const float cx = inner.center().x;
    const float w = title->size().x;
    if (cx - w * 0.5f > clear_from + 12.0f && cx + w * 0.5f < clear_to - 12.0f) {
      detail::WidgetPainter p(ctx);
      detail::paint_galley(*p, title, {cx, mid_y}, Align2::center_center(), t.text);
      if (ctx.widget_recording()) {
        ctx.record_widget({Id::from_name("app_bar_title"), WidgetRole::Label, window_title(app.session()),
                           Align2::center_center().anchor_size({cx, mid_y}, title->size()), {}});
      }
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  DrawListPainter p = ctx.painter();
  p.rect_filled(Rect{{bar.min.x, bar.max.y - kBarBottom}, bar.max}, {}, t.canvas);
  p.line_segment({bar.min.x, bar.max.y - 0.5f}, {bar.max.x, bar.max.y - 0.5f}, {1.0f, t.divider});
  if (support) (void)app.run("help.discord", json::Value(json::Object()));
}

}  // namespace qv::ui::chrome
