// The panel docking surface: the dock strip, the icon rail, the panel menu and drags begun on rail
// icons. Sees the toolkit directly (ImGui 1.86 has no side panels: the strips are toolkit windows
// placed by hand).
#include "ui/panel_docking/surface.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "dock/json.hpp"
#include "dock/surface.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/panel_docking/commands.hpp"
#include "ui/panel_docking/dock.hpp"
#include "ui/panel_docking/host.hpp"
#include "ui/panel_docking/registry.hpp"
#include "ui/panels/pages/pages.hpp"

namespace qv::ui::panel_docking {

namespace {

namespace m = docking::model;

constexpr std::string_view kDockName = "quorvel-panel-docking";
constexpr std::string_view kInvalidLayout = i18n::mark("Invalid panel layout; restored the default dock");
constexpr float kIconSize = 28.0f;
constexpr float kSplitterWidth = 4.0f;

// The state of a frame before a drag from a rail icon began, put back when it ends without a drop.
struct LegacyDrag {
  std::vector<std::pair<std::string, std::array<float, 2>>> floating;
  std::optional<Layout> docking;
  std::optional<std::string> open_panel;
  std::uint64_t generation = 0;
};

// The width the user gave the dock.
struct DockWidth {
  float value = kDockWidth;
};

// The last workspace generation a frame saw.
struct Generation {
  std::uint64_t value = 0;
};

docking::WidgetId dock_id() { return docking::child_id(0, kDockName); }
Id memory_key(std::string_view what) { return Id::from_name(kDockName).with(what); }

json::Value object_with(std::string_view key, json::Value value) {
  json::Object o;
  o.insert_or_assign(key, std::move(value));
  return json::Value(std::move(o));
}

// Text in display order for the surface to paint as it stands, marked as reading from the right when
// its paragraph does: a tab too narrow for it then keeps its start, at the right, and cuts its end.
docking::RichText display_text(std::string_view text, docking::Color color) {
  if (!rtl::may_have_rtl(text)) return {std::string(text), color};
  rtl::DisplayLine line = rtl::display_line(text);
  return {std::move(line.text), color, line.from_right};
}

// What the docking library asks of the program for its panels.
class PanelContent final : public docking::DockContent<std::string> {
 public:
  PanelContent(DesignApp& app, Context& ctx) : app_(app), ctx_(ctx) {}

  // A frame with a margin of 8 points holding the panel's scroll area. The bodies come with their
  // panels; until then the area is empty.
  void body(docking::Ui&, const std::string& panel) override {
    constexpr float kMargin = 8.0f;
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + kMargin, ImGui::GetCursorPosY() + kMargin));
    const ImVec2 room = ImGui::GetContentRegionAvail();
    const ImVec2 size(std::max(room.x - kMargin, 1.0f), std::max(room.y - kMargin, 1.0f));
    const ImGuiID id = ImHashStr(panel.data(), panel.size(), ImHashStr("shared-panel-body"));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // A panel mirrored in a right-to-left language scrolls with its scrollbar at the left.
    const bool mirrored = i18n::right_to_left(app_.ui_state.language);
    ui::detail::begin_scrolling_child(id, size, false, ImGuiWindowFlags_NoNav, mirrored);
    dock::panel_body(app_, ctx_, panel);
    ImGui::EndChild();
    ImGui::PopStyleColor();
  }
  docking::RichText label(docking::Ui&, const std::string&, std::string_view title, const docking::FontHandle&,
                          docking::Color color) override {
    return display_text(title, color);
  }
  docking::RichText action_label(docking::Ui&, std::string_view text, const docking::FontHandle&,
                                 docking::Color color) override {
    return display_text(text, color);
  }

 private:
  DesignApp& app_;
  Context& ctx_;
};

// A panel dragged out of its place floats at its own size: that of the area it came from (its group,
// the older dock column or the rail) within these limits, never as tall as the window, at most as tall
// as the older arrangement's floating windows, so that it opens where it is dropped.
constexpr docking::SizeLimits kFloatLimits{240.0f, 200.0f, 600.0f, 420.0f};

docking::DockStyle dock_style(const docking::Ui& ui, const Tokens& t, std::string_view language) {
  docking::DockStyle s = docking::DockStyle::from_ui(ui);
  s.float_limits = kFloatLimits;
  s.header_height = 27.0f;
  s.border = docking::Stroke{1.0f, to_dock(t.divider)};
  s.body_fill = to_dock(t.panel);
  s.header_fill = to_dock(t.tab_strip);
  s.highlight_fill = to_dock(t.panel);
  s.text_color = to_dock(t.text_strong);
  s.weak_text_color = to_dock(t.text_muted);
  s.accent = to_dock(t.link);
  s.float_label = i18n::tr(language, "Float Panel");
  s.close_label = i18n::tr(language, "Close Panel");
  s.group_label = i18n::tr(language, "Group with");
  s.panels_label = i18n::tr(language, "Panels");
  s.resize_label = i18n::tr(language, "Resize panels");
  s.window_resize_label = i18n::tr(language, "Resize panel window");
  return s;
}

bool any_popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

// Where the surface starts no drag and takes no drop: the whole window under a dialog, the About box,
// the palette, the in-app path picker or any open menu; else the story editor's window.
std::vector<docking::Rect> blocked_rects(const DesignApp& app, Context& ctx) {
  const UiState& s = app.ui_state;
  const docking::Rect whole = to_dock(ctx.screen_rect());
  if (s.dialog || s.about || s.palette || app.file_picking.path_picker || any_popup_open()) return {whole};
  if (app.panes.story_editor) return {whole};
  return {};
}

bool in_floating(const Layout& layout, const std::string& id) {
  return std::ranges::any_of(layout.floating,
                             [&](const auto& w) { return std::ranges::find(w.panels, id) != w.panels.end(); });
}

// The splitter on the dock's left edge: dragging it gives the dock a width within its limits.
void dock_splitter(Context& ctx, const Rect& dock, float& width, const Tokens& t, bool rtl) {
  const ImGuiID id = ImHashStr("shared-panel-dock-splitter");
  // On the edge towards the canvas: the dock's left, or its right when the dock is at the left.
  const float edge = rtl ? dock.max.x - kSplitterWidth : dock.min.x;
  const Rect strip{{edge, dock.min.y}, {edge + kSplitterWidth, dock.max.y}};
  const detail::SensedItem item = detail::sense_rect(strip, id, detail::Sense::Click);
  if (item.hovered || item.held) ctx.set_cursor_icon(CursorIcon::ResizeHorizontal);
  if (item.held) {
    const float dx = ctx.input().pointer().delta.x;
    if (std::isfinite(dx)) width = std::clamp(rtl ? width + dx : width - dx, kDockMinWidth, kDockMaxWidth);
  }
  detail::WidgetPainter p(ctx);
  const float line = rtl ? dock.max.x - 1.0f : dock.min.x;
  p->rect_filled({{line, dock.min.y}, {line + 1.0f, dock.max.y}}, {}, item.held ? t.link : t.divider);
  if (ctx.widget_recording()) {
    WidgetRecord r{Id{id}, WidgetRole::Splitter, "Resize dock", strip, WidgetState{true, item.hovered, item.held}};
    r.value = width;
    r.range = {kDockMinWidth, kDockMaxWidth};
    r.orientation = WidgetRecord::Orientation::Horizontal;
    ctx.record_widget(std::move(r));
  }
}

bool is_drop(const Action& a) {
  return std::holds_alternative<Action::Move>(a.value) || std::holds_alternative<Action::Float>(a.value);
}

void show_status(DesignApp& app, const CommandResult& r) {
  if (!r) app.ui_state.status = r.error();
}

// The rail: an icon for each panel not in view, in registry order.
void rail(DesignApp& app, Context& ctx, const Rect& rect, const std::optional<Layout>& stored, const Layout& shown,
          const Tokens& t) {
  UiState& s = app.ui_state;
  begin_strip("##shared-panel-icons", rect, t.panel);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 2.0f));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  ImGui::BeginChild("shared-panel-icons-scroll", ImVec2(0.0f, 0.0f), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoNav);
  ImGui::Dummy(ImVec2(0.0f, 3.0f));
  const float inset = std::floor((kRailWidth - kIconSize) * 0.5f);
  std::optional<std::string> clicked;
  for (const PanelRow& row : panels()) {
    const std::string id(row.id);
    const bool present = stored ? stored->contains(id) : shown.contains(id);
    if (present && (s.dock_expanded || in_floating(stored ? *stored : shown, id))) continue;
    ImGui::Dummy(ImVec2(inset, kIconSize));
    ImGui::SameLine(0.0f, 0.0f);
    // Each icon takes the keyboard focus and a place in the Tab order across windows, so the rail
    // is reached and worked from the keyboard (Enter or Space opens the panel).
    Response r = icons::button(ctx, row.icon, false, i18n::tr(s.language, row.label), kIconSize, true);
    widen_to_drags(r);
    if (r.clicked) clicked = id;
    legacy_tab(app, ctx, row.id, r, rect);
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  ImGui::End();
  if (clicked) (void)app.run("window.panel.activate", object_with("panel", json::Value(*clicked)));
}

}  // namespace

bool show(DesignApp& app, Context& ctx, Rect& free) {
  ctx.impl().make_current();
  UiState& s = app.ui_state;
  ContextHost host(ctx, i18n::right_to_left(s.language));
  docking::Ui dui = host.ui();
  Memory& memory = ctx.memory();

  // 1. A workspace switch replaced the arrangement: a drag of the old one is outdated.
  const std::optional<Generation> seen = memory.get_temp<Generation>(memory_key("generation"));
  if (seen && seen->value != s.docking_generation) {
    (void)docking::cancel_drag(dui, dock_id());
    memory.remove_temp<LegacyDrag>(memory_key("legacy-origin"));
  }
  memory.insert_temp(memory_key("generation"), Generation{s.docking_generation});

  // 2. A drag begun on an icon whose button state was lost ends with the state put back.
  const PointerState& pointer = ctx.input().pointer();
  const bool escape = host.key_pressed(docking::Key::Escape, {});
  const bool any_released = std::ranges::any_of(pointer.released, [](bool b) { return b; });
  if (!ctx.input().focused() || escape || (!pointer.primary_down() && !any_released)) {
    // An Escape that ended the drag is taken, as the surface takes one that ends its own.
    if (cancel_legacy_drag(app, ctx) && escape) (void)host.consume_key(docking::Key::Escape, {});
  }

  // 3, 4. No usable stored layout: the older dock column draws instead.
  if (!s.docking) return false;
  if (!valid(*s.docking)) {
    s.docking.reset();
    s.status = std::string(kInvalidLayout);
    return false;
  }
  Layout shown = *s.docking;
  // 5. A collapsed dock shows only the floating windows.
  if (!s.dock_expanded) shown.root.reset();
  // 6.
  std::optional<std::string> reveal = std::move(s.reveal_panel);
  s.reveal_panel.reset();

  const Tokens t = Tokens::get_or_dark(ctx);
  docking::DockArea<std::string> area;
  area.id = dock_id();
  area.blocked = blocked_rects(app, ctx);
  area.focus = std::move(reveal);
  const docking::DockStyle style = dock_style(dui, t, s.language);
  PanelContent content(app, ctx);
  const std::string language = s.language;
  const auto title = [&language](const std::string& id) { return panel_docking::title(language, id); };
  const auto perms = [](const std::string& id) { return permissions(id); };
  const auto size_limits = [](const std::string& id) { return limits(id); };

  // 8. The dock at the end edge (the right, or the left under a right-to-left language), then the
  // rail on its canvas side.
  const bool rtl = i18n::right_to_left(language);
  Rect dock_rect = rtl ? Rect{free.min, {free.min.x, free.max.y}} : Rect{{free.max.x, free.min.y}, free.max};
  docking::DockOutput<std::string> out;
  if (shown.root) {
    DockWidth& width = memory.get_temp_mut_or_default<DockWidth>(memory_key("dock-width"));
    const float room = std::max(free.width() - kRailWidth, 0.0f);
    // The column is as wide as the widest of the smallest widths of the panels docked in it. The
    // layout lists the tree's panels before the floating windows' (all of them: a layout the dock
    // accepts holds no more keys than the listing takes), so the docked ones are a prefix and no floating
    // window is searched for each of them.
    float least = kDockMinWidth;
    const std::vector<const std::string*> listed = shown.panels();
    std::size_t floating = 0;
    for (const docking::model::Floating<std::string>& f : shown.floating) floating += f.panels.size();
    const std::size_t docked = listed.size() - std::min(floating, listed.size());
    for (std::size_t i = 0; i < docked; ++i) least = std::max(least, limits(*listed[i]).min_width);
    const float w = std::min(std::clamp(width.value, least, std::max(least, kDockMaxWidth)), room);
    if (rtl) {
      dock_rect.max.x = free.min.x + w;
    } else {
      dock_rect.min.x = free.max.x - w;
    }
    begin_strip("##shared-panel-dock", dock_rect, t.panel);
    // The docked tree starts clear of the splitter, so no panel's region lies over it.
    ImGui::SetCursorScreenPos(ImVec2(dock_rect.min.x + (rtl ? 0.0f : kSplitterWidth), dock_rect.min.y));
    // The tree takes the width the window gives it up to its right edge: with the splitter there,
    // that edge moves in by the splitter's width.
    if (rtl) ImGui::GetCurrentWindow()->ContentRegionRect.Max.x -= kSplitterWidth;
    out = area.show_customized(dui, shown, style, title, perms, size_limits, content);
    ctx.impl().make_current();
    dock_splitter(ctx, dock_rect, width.value, t, rtl);
    ImGui::End();
  } else {
    out = area.show_customized(dui, shown, style, title, perms, size_limits, content);
    ctx.impl().make_current();
  }

  // 9.
  if (out.focused) s.focused_panel = out.focused;
  if (out.error) s.status = std::string(error_text(*out.error));

  // 10. A drag from an icon that ended without a drop is undone.
  if (any_released) {
    if (std::ranges::any_of(out.actions, is_drop)) {
      memory.remove_temp<LegacyDrag>(memory_key("legacy-origin"));
    } else if (cancel_legacy_drag(app, ctx)) {
      if (rtl) {
        free.min.x = dock_rect.max.x;
      } else {
        free.max.x = dock_rect.min.x;
      }
      return s.docking.has_value();
    }
  }

  // 11. Every edit as a command.
  for (const Action& action : out.actions) {
    show_status(app, app.run("window.panel.layout", object_with("action", docking::to_value(action))));
  }

  // 12.
  const Rect rail_rect = rtl ? Rect{{dock_rect.max.x, free.min.y}, {dock_rect.max.x + kRailWidth, free.max.y}}
                            : Rect{{dock_rect.min.x - kRailWidth, free.min.y}, {dock_rect.min.x, free.max.y}};
  rail(app, ctx, rail_rect, s.docking, shown, t);
  if (rtl) {
    free.min.x = rail_rect.max.x;
  } else {
    free.max.x = rail_rect.min.x;
  }
  return true;
}

void panel_menu(DesignApp& app, Context& ctx, std::string_view name) {
  const std::optional<std::string_view> found = normalize(name);
  if (!found) return;
  ctx.impl().make_current();
  const std::string id(*found);
  const std::string_view language = app.ui_state.language;
  const rtl::MirroredRows mirrored(i18n::right_to_left(language));
  // The Pages panel's menu opens with the menu of the page in view.
  if (id == "pages") {
    panels::pages::panel_menu(app, ctx);
    ImGui::Separator();
  }
  if (menus::menu_entry(ctx, i18n::tr(language, "Float Panel"), "float-" + id)) {
    show_status(app, app.run("window.panel.float", object_with("panel", json::Value(id))));
    menus::close_menus();
  }
  const std::string group_with(i18n::tr(language, "Group with"));
  (void)menus::menu_button(ctx, group_with, [&] {
    const float row = ImGui::GetFrameHeightWithSpacing();
    const float height = std::min(360.0f, row * static_cast<float>(kPanelCount - 1));
    ui::detail::begin_scrolling_child("group-with-list", ImVec2(200.0f, height), false, ImGuiWindowFlags_NoNav);
    for (const PanelRow& other : panels()) {
      if (other.id == id) continue;
      if (!menus::menu_entry(ctx, i18n::tr(language, other.label), "group-" + std::string(other.id))) continue;
      const std::string destination(other.id);
      CommandResult r = app.run("window.panel.activate", object_with("panel", json::Value(destination)));
      if (r) {
        json::Object move;
        move.insert_or_assign("panel", json::Value(id));
        move.insert_or_assign("anchor", json::Value(destination));
        r = app.run("window.panel.move", json::Value(std::move(move)));
      }
      show_status(app, r);
      menus::close_menus();
    }
    ImGui::EndChild();
  }, {}, i18n::right_to_left(language));
}

void legacy_tab(DesignApp& app, Context& ctx, std::string_view name, const Response& response, const Rect& source) {
  const std::optional<std::string_view> found = normalize(name);
  if (!found) return;
  ctx.impl().make_current();
  const std::string id(*found);
  UiState& s = app.ui_state;

  // The panel menu as the context menu.
  const ImGuiID popup = ImHashStr(id.data(), id.size(), ImHashStr("panel-menu"));
  if (response.secondary_clicked) ImGui::OpenPopupEx(popup);
  if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings)) {
    panel_menu(app, ctx, id);
    ImGui::EndPopup();
  }

  if (!response.drag_started) return;
  Layout working = s.docking ? *s.docking : legacy(s);
  const float top = response.rect.min.y;
  const float w = std::clamp(source.width(), 240.0f, 600.0f);
  const float h = std::clamp(source.height(), 200.0f, 600.0f);
  const docking::Rect rect = docking::Rect::from_min_size({source.min.x, top}, {w, h});
  if (!ensure(working, id)) return;
  ContextHost host(ctx);
  docking::Ui dui = host.ui();
  if (!docking::begin_drag(dui, dock_id(), id, rect)) return;
  ctx.impl().make_current();
  // The icon lets go: the surface follows the pointer from here on.
  ImGui::ClearActiveID();
  ctx.memory().insert_temp(memory_key("legacy-origin"), LegacyDrag{s.floating, s.docking, s.open_panel, s.docking_generation});
  s.docking = std::move(working);
  s.open_panel.reset();
}

bool cancel_legacy_drag(DesignApp& app, Context& ctx) {
  std::optional<LegacyDrag> snapshot = ctx.memory().take_temp<LegacyDrag>(memory_key("legacy-origin"));
  if (!snapshot) return false;
  ctx.impl().make_current();
  ContextHost host(ctx);
  docking::Ui dui = host.ui();
  (void)docking::cancel_drag(dui, dock_id());
  UiState& s = app.ui_state;
  if (snapshot->generation != s.docking_generation) return false;
  s.open_panel = std::move(snapshot->open_panel);
  s.floating = std::move(snapshot->floating);
  s.docking = std::move(snapshot->docking);
  return true;
}

void install(DesignApp& app) {
  app.widgets.dock = [](DesignApp& a, Rect& free) {
    if (a.frame_state.ctx != nullptr) dock::show(a, *a.frame_state.ctx, free);
  };
  app.widgets.dock_flyout = [](DesignApp& a, Context& ctx) { dock::flyout(a, ctx); };
  app.widgets.floating_panels = [](DesignApp& a, Context& ctx) { dock::floating(a, ctx); };
  app.widgets.cancel_panel_drags = [](DesignApp& a, Context& ctx) { (void)cancel_legacy_drag(a, ctx); };
  app.hooks.panel_docking = [](DesignApp& a, std::string_view name, const json::Value& params) {
    return command(a, name, params);
  };
}

}  // namespace qv::ui::panel_docking
