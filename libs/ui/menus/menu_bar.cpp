// The menu bar and its menus, drawn with the toolkit's popups: drop-down and submenu buttons of our
// own (the toolkit's BeginMenu neither limits a menu's height to the screen nor knows when a submenu's
// row has scrolled away), the entries as selectable rows with laid-out text, and the rules for check
// marks and enabled states that the native bar shares.
#include "ui/menus/menu_bar.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "base/ascii.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/command.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/menus/effects.hpp"
#include "ui/menus/entry_checks.hpp"
#include "ui/menus/palette.hpp"
#include "ui/menus/routing.hpp"
#include "ui/menus/shortcuts.hpp"
#include "ui/menus/ui_commands.hpp"
#include "ui/state.hpp"

namespace qv::menus {

namespace {

using ui::DesignApp;

CheckState mark(bool on) { return on ? CheckState::checked : CheckState::unchecked; }

// The switches a check mark shows as they are.
struct Switch {
  std::string_view id;
  ui::StateFlag member;
};
constexpr Switch kSwitches[] = {
    {"view.rulers", &ui::UiState::rulers},
    {"view.guides", &tools::ViewOptions::show_guides},
    {"view.baselineGrid", &ui::UiState::baseline_grid},
    {"view.frameEdges", &ui::UiState::frame_edges},
    {"view.textThreads", &ui::UiState::text_threads},
    {"view.hiddenCharacters", &ui::UiState::hidden_characters},
    {"view.taggedFrames", &ui::UiState::tagged_frames},
    {"view.tagMarkers", &ui::UiState::tag_markers},
    {"view.proofColors", &ui::UiState::proof_colors},
    {"view.overprintPreview", &ui::UiState::overprint_preview},
    {"view.smartGuides", &tools::ViewOptions::smart_guides},
    {"view.snapToGuides", &tools::ViewOptions::snap_to_guides},
    {"view.snapToDocumentGrid", &tools::ViewOptions::snap_to_document_grid},
    {"edit.dynamicSpelling", &ui::UiState::dynamic_spelling},
    {"window.controlBar", &ui::UiState::control_bar},
    {"window.taskBar", &ui::UiState::task_bar},
    {"window.toolsDoubleColumn", &ui::UiState::tools_double_column},
};

// The story of the selection: the text selection's, else the first selected item's that has one.
const Story* selection_story(const DocState& doc) {
  const Document& d = *doc.document;
  if (doc.selection.text) return d.story(doc.selection.text->story);
  for (ItemId id : doc.selection.items) {
    const qv::Item* item = d.item(id);
    const TextFrame* frame = item ? item->content.text() : nullptr;
    if (frame != nullptr) return d.story(frame->story);
  }
  return nullptr;
}

bool no_spread_turned(const Document& d) {
  return std::ranges::none_of(d.spreads, [](const auto& spread) {
    return spread && !spread->pages.empty() && spread->pages.front().view_rotation != 0;
  });
}

std::optional<std::string> refusal(const CommandSpec& spec, const Session& session) {
  if (spec.enabled == nullptr) return std::nullopt;
  CheckResult check = spec.enabled(session);
  if (check) return std::nullopt;
  return std::move(check.error());
}

// The six entries that act on a focused text field from the native bar.
bool text_editing(std::string_view id) {
  return id == "edit.cut" || id == "edit.copy" || id == "edit.paste" || id == "edit.undo" || id == "edit.redo" ||
         id == "edit.selectAll";
}

ui::Modifiers command_modifier(bool shift) {
  ui::Modifiers m;
  m.command = true;
#if defined(__APPLE__)
  m.mac_cmd = true;
#else
  m.ctrl = true;
#endif
  m.shift = shift;
  return m;
}

}  // namespace

// ---- Check marks, enabled states, native clicks ----

CheckState checked(const DesignApp& app, std::string_view id, const json::Value& params) {
  const ui::UiState& s = app.ui_state;
  for (const Switch& sw : kSwitches) {
    if (sw.id == id) return mark(sw.member.of(s));
  }
  const Session& session = app.session();
  const DocState* doc = session.active_doc();
  if (id == "view.flattenerPreview") return mark(s.flattener_preview);
  if (id == "window.taskBarPin") return mark(s.task_bar_pin.has_value());
  if (id == "window.split") return mark(app.panes.split_view);
  if (id == "window.newWindow") return mark(app.panes.second_window);
  if (id == "view.fastDisplay") return mark(s.display_quality == DisplayQuality::Fast);
  if (id == "view.typicalDisplay") return mark(s.display_quality == DisplayQuality::Typical);
  if (id == "view.highQualityDisplay") return mark(s.display_quality == DisplayQuality::High);
  if (id == "view.togglePreview") return mark(s.screen_mode == ui::ScreenMode::preview);
  if (id == "view.screenMode") {
    const std::optional<std::string_view> mode = text_param(params, "mode");
    if (!mode || std::ranges::find(ui::kScreenModeNames, *mode) == std::end(ui::kScreenModeNames)) {
      return CheckState::not_check_item;
    }
    return mark(ui::kScreenModeNames[static_cast<std::size_t>(s.screen_mode)] == *mode);
  }
  if (id == "view.proofSetup") {
    if (const std::optional<std::string_view> wanted = text_param(params, "target")) {
      return mark(s.proof_setup.target.id() == *wanted);
    }
    if (params.find("simulatePaper") != nullptr) return mark(s.proof_setup.simulate_paper);
    return CheckState::not_check_item;
  }
  if (id == "view.rotateSpread") {
    const json::Value* angle = params.find("angle");
    if (angle == nullptr || !angle->is_number() || angle->as_f64() != 0.0) return CheckState::not_check_item;
    return mark(doc != nullptr && no_spread_turned(*doc->document));
  }
  if (id == "window.brightness") {
    const std::optional<std::string_view> name = text_param(params, "brightness");
    // The menu names the themes in lower camel case, ui.json in upper: either names the theme.
    const std::string_view current = ui::kBrightnessNames[static_cast<std::size_t>(s.brightness)];
    return mark(name && ascii::equals_ignore_case(*name, current));
  }
  if (id == "app.language") return mark(text_param(params, "lang").value_or("") == s.language);
  if (id == "app.flattener") return mark(text_param(params, "preset").value_or("") == s.flattener);
  if (id == "changes.track") return mark(doc != nullptr && doc->document->settings.track_changes);
  if (id == "type.storyDirection") {
    const json::Value* vertical = params.find("vertical");
    const std::optional<bool> wanted = vertical ? vertical->as_bool() : std::nullopt;
    const Story* story = doc != nullptr ? selection_story(*doc) : nullptr;
    if (!wanted || story == nullptr) return CheckState::not_check_item;
    return mark(story->vertical == *wanted);
  }
  return CheckState::not_check_item;
}

std::optional<std::string> disabled_reason(const DesignApp& app, std::string_view id) {
  const Session& session = app.session();
  if (id.starts_with("fit.")) {
    const CommandSpec* fit = find_command(session.registry(), "object.fit");
    return fit != nullptr ? refusal(*fit, session) : std::nullopt;
  }
  if (find_ui_command(id) != nullptr) {
    if (session.active_doc() == nullptr && !id.starts_with("app.") && !id.starts_with("window.")) {
      return std::string("no document open");
    }
    return ui_unavailable(app, id);
  }
  const CommandSpec* spec = find_command(session.registry(), id);
  if (spec == nullptr) return std::nullopt;
  if (std::optional<std::string> refused = refusal(*spec, session)) return refused;
  return entry_refusal(app, id);
}

bool menu_enabled(const DesignApp& app, std::string_view id) { return !disabled_reason(app, id).has_value(); }

bool native_menu_enabled(const DesignApp& app, const ui::Context& ctx, std::string_view id) {
  if (ctx.text_field_focused() && text_editing(id)) return true;
  return menu_enabled(app, id);
}

void activate_native(DesignApp& app, ui::Context& ctx, std::string_view id, const json::Value& params) {
  // Only a field can take them: an item that merely holds the keyboard (the Search box, a focused icon)
  // would throw the keys away, and an entry the person chose would silently do nothing.
  if (!(ctx.text_field_focused() && params.is_null() && text_editing(id))) {
    activate(app, id, params);
    return;
  }
  std::vector<ui::Event>& queue = app.frame_state.menu_input;
  const auto stroke = [&](ui::Key key, bool shift) {
    const ui::Modifiers m = command_modifier(shift);
    queue.push_back(ui::event::Key{key, true, false, m});
    queue.push_back(ui::event::Key{key, false, false, m});
  };
  if (id == "edit.cut") {
    queue.push_back(ui::event::Cut{});
  } else if (id == "edit.copy") {
    queue.push_back(ui::event::Copy{});
  } else if (id == "edit.paste") {
    queue.push_back(ui::event::Paste{ctx.clipboard_text().value_or(std::string())});
  } else if (id == "edit.undo") {
    stroke(ui::Key::Z, false);
  } else if (id == "edit.redo") {
    stroke(ui::Key::Z, true);
  } else {
    stroke(ui::Key::A, false);
  }
  ctx.request_repaint();
}

// ---- Drawing ----

namespace {

std::string_view plain_of(const ui::rtl::WidgetText& text) {
  if (const auto* s = std::get_if<std::string>(&text)) return *s;
  if (const auto* j = std::get_if<ui::LayoutJob>(&text)) return j->text;
  const ui::GalleyPtr& g = std::get<ui::GalleyPtr>(text);
  return g ? std::string_view(g->job.text) : std::string_view();
}

// The text on one row at the body size, in display order (a galley given is taken as laid out).
ui::GalleyPtr row_text(ui::Context& ctx, const ui::rtl::WidgetText& text, ui::Color32 color,
                       std::optional<ui::FontId> font = std::nullopt) {
  if (const auto* g = std::get_if<ui::GalleyPtr>(&text); g && *g) return *g;
  if (const auto* j = std::get_if<ui::LayoutJob>(&text)) return ui::rtl::layout(ctx, *j);
  return ui::rtl::plain(ctx, std::get<std::string>(text), font ? *font : ctx.style().text_style(ui::TextStyle::Body), color);
}

// How far a menu row's text stands in from the row's rectangle: the row reaches into the menu's
// padding by half the item spacing, and a popup opened from a window without padding of its own
// (a panel's) has none, so the text keeps at least the theme's window margin from the menu's border.
float text_inset(ui::Context& ctx, const ui::Rect& row) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float margin = ctx.style().spacing.window_margin.x;
  const float half = IM_FLOOR(ImGui::GetStyle().ItemSpacing.x * 0.5f);
  const float from_left = row.min.x - window->Pos.x;
  const float from_right = window->Pos.x + window->Size.x - row.max.x;
  return std::max(half, margin - std::min(from_left, from_right));
}

ui::Rect rect_of(const ImRect& r) { return {ui::detail::from_im(r.Min), ui::detail::from_im(r.Max)}; }
ui::Rect last_item() { return {ui::detail::from_im(ImGui::GetItemRectMin()), ui::detail::from_im(ImGui::GetItemRectMax())}; }

// The height of a panel menu's row and, while it lives, the spacing under it. The entries are drawn in
// their own font, larger than a panel's, and are opened from rows that set no spacing between items:
// sized by the toolkit's line there, their texts overlapped. Each row is as tall as its text and
// keeps the theme's spacing under it, as the menu bar's menus do.
struct PanelMenuRow {
  float height = 0.0f;
  PanelMenuRow(ui::Context& ctx, const ui::Galley* text, const ui::Galley* mark = nullptr) {
    height = std::max({text != nullptr ? text->size().y : 0.0f, mark != nullptr ? mark->size().y : 0.0f, ImGui::GetTextLineHeight()});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                        ImVec2(ImGui::GetStyle().ItemSpacing.x, ctx.style().spacing.item_spacing.y));
  }
  ~PanelMenuRow() { ImGui::PopStyleVar(); }
  PanelMenuRow(const PanelMenuRow&) = delete;
  PanelMenuRow& operator=(const PanelMenuRow&) = delete;
};

// Where the button is drawn: the first enclosing container that is a menu bar or a menu decides.
bool in_menu_bar() {
  for (ImGuiWindow* w = ImGui::GetCurrentWindow(); w != nullptr; w = w->ParentWindow) {
    if (w->DC.MenuBarAppending) return true;
    if ((w->Flags & (ImGuiWindowFlags_ChildMenu | ImGuiWindowFlags_Popup)) != 0) return false;
  }
  return true;
}

// The rectangle a button drew in the frame before, by its id.
struct LastRect {
  ui::Rect rect;
};

// A button that opens a menu: chosen on the press, its popup left open.
constexpr ImGuiSelectableFlags kOpener = static_cast<int>(ImGuiSelectableFlags_NoHoldingActiveID) |
                                         static_cast<int>(ImGuiSelectableFlags_SelectOnClick) |
                                         static_cast<int>(ImGuiSelectableFlags_DontClosePopups);

constexpr ImGuiWindowFlags kMenuFlags = ImGuiWindowFlags_ChildMenu | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoTitleBar |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavFocus;

// The popup's height limit, then the popup with `content` inside; whether it is open. The popup has
// the theme's window margin whatever the window it opens from uses (the application bar's has none).
// A mirrored menu that scrolls has its scrollbar at the left.
bool menu_popup(ui::Context& ctx, ImGuiID id, ImGuiWindowFlags flags, float max_height, MenuWidth width,
                bool mirrored, const std::function<void()>& content) {
  const ImVec2 margin = ui::detail::im(ctx.style().spacing.window_margin);
  const float frame = 2.0f * margin.y;
  const float min_w = std::isfinite(width.min) ? std::max(width.min, 0.0f) : 0.0f;
  const float max_w = std::max(min_w, std::isnan(width.max) ? FLT_MAX : std::min(width.max, FLT_MAX));
  ImGui::SetNextWindowSizeConstraints(ImVec2(min_w, 0.0f), ImVec2(max_w, max_height + frame));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
  const bool open = ui::detail::begin_scrolling_popup(id, flags, mirrored);
  ImGui::PopStyleVar();
  if (!open) return false;
  content();
  // A row chosen in this frame closed the popup (with those it opened from): it is left out of the
  // frame's picture too, where the toolkit drew it once more, so that the window under the dialog a
  // row opens is the window without the menu from the dialog's first frame on (the frame after drew
  // the window under the dialog again from the menu's corner to the dialog's).
  if (!ImGui::IsPopupOpen(id, ImGuiPopupFlags_AnyPopupLevel)) {
    ImGui::GetCurrentWindow()->Hidden = true;
  }
  ImGui::EndPopup();
  return true;
}

// Closes the popups opened from the current level on (this menu and its submenus), when any still are:
// a click may already have closed them within the frame.
void close_from_here() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.OpenPopupStack.Size > g.BeginPopupStack.Size) ImGui::ClosePopupToLevel(g.BeginPopupStack.Size, true);
}

// The open submenu's window, when this window opened it.
ImGuiWindow* child_menu_of(ImGuiWindow* window) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.BeginPopupStack.Size < g.OpenPopupStack.Size && g.OpenPopupStack[g.BeginPopupStack.Size].SourceWindow == window)
    return g.OpenPopupStack[g.BeginPopupStack.Size].Window;
  return nullptr;
}

// Whether the pointer moves from a row toward the submenu open beside it: the row under it on the way
// does not close the submenu then.
bool moving_toward(ImGuiWindow* window, ImGuiWindow* child) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (child == nullptr || g.HoveredWindow != window) return false;
  const ImRect next = child->Rect();
  ImVec2 ta = ImVec2(g.IO.MousePos.x - g.IO.MouseDelta.x, g.IO.MousePos.y - g.IO.MouseDelta.y);
  const bool right = window->Pos.x < child->Pos.x;
  ImVec2 tb = right ? next.GetTL() : next.GetTR();
  ImVec2 tc = right ? next.GetBL() : next.GetBR();
  const float extra = ImClamp(ImFabs(ta.x - tb.x) * 0.30f, 5.0f, 30.0f);
  ta.x += right ? -0.5f : 0.5f;
  tb.y = ta.y + ImMax((tb.y - extra) - ta.y, -100.0f);
  tc.y = ta.y + ImMin((tc.y + extra) - ta.y, +100.0f);
  return ImTriangleContainsPoint(ta, tb, tc, g.IO.MousePos);
}

// What a draw list was given since this was made, when that is vertices and indices added to its
// last command only (a rectangle, say): `take_back` leaves the list as it was before them. Anything
// else (a new command, a list cleared meanwhile) is left as it is.
class DrawnSince {
 public:
  explicit DrawnSince(ImDrawList& list)
      : list_(list), commands_(list.CmdBuffer.Size), vertices_(list.VtxBuffer.Size), indices_(list.IdxBuffer.Size),
        elements_(list.CmdBuffer.Size > 0 ? list.CmdBuffer.back().ElemCount : 0), current_(list._VtxCurrentIdx) {}
  void take_back() const {
    if (list_.CmdBuffer.Size != commands_ || commands_ == 0 || list_.VtxBuffer.Size < vertices_ ||
        list_.IdxBuffer.Size < indices_) {
      return;
    }
    ImDrawCmd& last = list_.CmdBuffer.back();
    const auto added = static_cast<unsigned>(list_.IdxBuffer.Size - indices_);
    if (last.ElemCount != elements_ + added || list_._VtxCurrentIdx != current_ + static_cast<unsigned>(list_.VtxBuffer.Size - vertices_)) {
      return;
    }
    last.ElemCount = elements_;
    list_.VtxBuffer.shrink(vertices_);
    list_.IdxBuffer.shrink(indices_);
    list_._VtxCurrentIdx = current_;
    list_._VtxWritePtr = list_.VtxBuffer.Data + vertices_;
    list_._IdxWritePtr = list_.IdxBuffer.Data + indices_;
  }

 private:
  ImDrawList& list_;
  int commands_, vertices_, indices_;
  unsigned elements_, current_;
};

// Rows scrolled out of a menu's view are not recorded: only what the user can see and click is.
void record(ui::Context& ctx, ImGuiID id, std::string_view label, ui::Rect rect, bool enabled, bool hovered,
            bool selected) {
  if (!ctx.widget_recording() || !ImGui::IsItemVisible()) return;
  ctx.record_widget(
      {ui::Id{id}, ui::WidgetRole::MenuItem, std::string(label), rect, {enabled, hovered, false, selected, false}});
}

bool dropdown(ui::Context& ctx, ImGuiID id, const ui::rtl::WidgetText& text, float max_height, bool upward,
              MenuWidth width, bool align_right, const std::function<void()>& content) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = g.CurrentWindow;
  const ImGuiStyle& style = g.Style;
  const ui::Tokens tokens = ui::Tokens::get_or_dark(ctx);
  const ui::GalleyPtr label = row_text(ctx, text, tokens.text);
  bool open = ImGui::IsPopupOpen(id, ImGuiPopupFlags_None);
  // Once one menu of the bar is open, the pointer moving over another title opens that one; the
  // pointer resting on a title leaves a menu the arrows opened beside it alone.
  const bool pointer_moved = g.IO.MouseDelta.x != 0.0f || g.IO.MouseDelta.y != 0.0f;
  const bool menuset_open = g.OpenPopupStack.Size > g.BeginPopupStack.Size &&
                            g.OpenPopupStack[g.BeginPopupStack.Size].OpenParentId == window->IDStack.back();
  ImGuiWindow* nav = g.NavWindow;
  if (menuset_open) g.NavWindow = window;
  const ImVec2 pos = window->DC.CursorPos;
  // Under the bar; a drop-down in a row of an ordinary window (the application bar's) opens under its
  // line as it would under a bar of the line's height.
  const float bar_height = window->DC.MenuBarAppending ? window->MenuBarHeight() : ImGui::GetFrameHeight();
  const ImVec2 popup_pos(pos.x - 1.0f - IM_FLOOR(style.ItemSpacing.x * 0.5f), pos.y - style.FramePadding.y + bar_height);
  window->DC.CursorPos.x += IM_FLOOR(style.ItemSpacing.x * 0.5f);
  // Under mirrored rows the title stands where its place reflects to, and its popup hangs from the
  // reflected edge.
  const ui::detail::Flip row = ui::detail::window_flip();
  const ImVec2 text_pos(row.x(window->DC.CursorPos.x + (row.on ? label->size().x : 0.0f)),
                        window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x * 2.0f, style.ItemSpacing.y));
  ImGui::PushOverrideID(id);
  bool pressed = false;
  // The title's highlight in a command of its own (the text after it in the next): a frame that
  // lights or unlights it changes only the title's box, where one command for the whole bar's row
  // changed all of it (with the menu closing, one box from the bar's left to its right end and down
  // to the menu's foot, 46/100 of the window, drawn again under a dialog's first frame).
  window->DrawList->AddDrawCmd();
  const DrawnSince highlight(*window->DrawList);
  {
    const ui::detail::MirroredItem mirrored(label->size().x);
    pressed = ImGui::Selectable("##title", open, kOpener, ImVec2(label->size().x, 0.0f));
  }
  ImGui::PopID();
  ImGui::PopStyleVar();
  const bool hovered = ImGui::IsItemHovered();
  const ui::Rect rect = last_item();
  window->DC.CursorPos.x += IM_FLOOR(style.ItemSpacing.x * -0.5f);
  if (menuset_open) g.NavWindow = nav;
  // The title's text goes over its highlight when the call ends, once the menu has run: a row
  // chosen in this frame closes the menu, and the highlight the title drew as the open menu's is then
  // taken back (the title draws none in the next frame, not hovered), so that the window under the
  // dialog the row opens is final from the dialog's first frame (the next frame drew the whole bar's
  // row again for it).
  struct Title {
    ui::Context& ctx;
    ImDrawList& bar;
    const DrawnSince& highlight;
    ImGuiID id;
    bool was_open, hovered;
    ImVec2 at;
    const ui::GalleyPtr& label;
    ui::Color32 color{};
    ~Title() {
      if (was_open && !hovered && !ImGui::IsPopupOpen(id, ImGuiPopupFlags_None)) highlight.take_back();
      bar.AddDrawCmd();
      ctx.painter().galley({at.x, at.y}, label, color);
    }
  } const title{ctx, *window->DrawList, highlight, id, open, hovered, ImVec2(text_pos.x, rect.center().y - label->size().y * 0.5f), label, tokens.text};
  ctx.memory().insert_temp(ui::Id{id}, LastRect{rect});
  record(ctx, id, plain_of(text), rect, true, hovered, open);

  // Escape closes the open menu with its submenus (the toolkit's own closing needs keyboard
  // navigation, which the menus keep off).
  if (open && ctx.input().key_pressed(ui::Key::Escape)) {
    close_from_here();
    take_escape(ctx);
    return false;
  }
  // The press may have closed the menu already (a click outside its popup); a press on the title of
  // the open menu closes it either way.
  const bool was_open = open;
  open = ImGui::IsPopupOpen(id, ImGuiPopupFlags_None);
  bool want_open = false;
  if (was_open && pressed) {
    if (open) close_from_here();
    open = false;
  } else if (pressed || (hovered && menuset_open && !open && pointer_moved)) {
    want_open = true;
  }
  if (!open && want_open && g.OpenPopupStack.Size > g.BeginPopupStack.Size) {
    // Another menu of this bar is open: it closes in this frame, this one shows from the next.
    ImGui::OpenPopupEx(id, ImGuiPopupFlags_None);
    ctx.request_repaint();
    return false;
  }
  if (want_open) {
    ImGui::OpenPopupEx(id, ImGuiPopupFlags_None);
    ctx.request_repaint();  // a popup that sizes itself shows from its second frame
    open = true;
  }
  if (!open) return false;
  // A right-to-left menu hangs from its title's right edge: reflected with the row, or, in a row that
  // is not mirrored (a bar laid out from the right by hand, the application bar's own row), as far right of
  // the title as the left edge lies left of it. Every button's menu in a right-to-left interface does,
  // whatever row its button stands in.
  const bool from_right = row.on || align_right || ui::rtl::interface_from_right(ctx);
  float x = row.on ? row.x(popup_pos.x) : from_right ? rect.max.x + (rect.min.x - popup_pos.x) : popup_pos.x;
  // The menu is placed here, under (or over) its button: the toolkit would place it as a child menu,
  // beside the window that opened it, which put the menu of a button in a panel beside the panel, over
  // the dock's icon column. A menu that would run past the screen's left or right edge moves back
  // until it fits, and one that would run past its bottom moves up. Its size is the one it took in
  // the frame before (a menu that sizes itself is drawn hidden in its first frame).
  ImGuiWindow* popup = nullptr;
  if (g.BeginPopupStack.Size < g.OpenPopupStack.Size && g.OpenPopupStack[g.BeginPopupStack.Size].PopupId == id) {
    popup = g.OpenPopupStack[g.BeginPopupStack.Size].Window;
  }
  const ImVec2 size = popup != nullptr ? popup->Size : ImVec2(0.0f, 0.0f);
  if (from_right) x -= size.x;
  float y = popup_pos.y;
  if (popup != nullptr) {
    const ImRect room = ImGui::GetPopupAllowedExtentRect(popup);
    x = std::max(std::min(x, room.Max.x - size.x), room.Min.x);
    y = std::max(std::min(y, room.Max.y - size.y), room.Min.y);
  }
  if (upward) {
    ImGui::SetNextWindowPos(ImVec2(x, pos.y - style.FramePadding.y), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  } else {
    ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always);
  }
  return menu_popup(ctx, id, kMenuFlags & ~ImGuiWindowFlags_ChildMenu, max_height, width, from_right, content);
}

}  // namespace

bool clipped_submenu(ui::Context& ctx, const ui::rtl::WidgetText& text, float max_height,
                     const std::function<void()>& content, bool align_right) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = g.CurrentWindow;
  if (window->SkipItems) return false;
  const ImGuiStyle& style = g.Style;
  const std::string_view plain = plain_of(text);
  const ImGuiID id = window->GetID(plain.data(), plain.data() + plain.size());
  const ImGuiID popup = ImHashStr("submenu", 0, id);
  const ui::Tokens tokens = ui::Tokens::get_or_dark(ctx);
  // A row handed plain text is a panel menu's: it matches the menu's plain entries.
  const ui::GalleyPtr label = row_text(ctx, text, tokens.text, entry_font());
  // A right-to-left menu reads from the right: the text at the right end, the arrow at the left
  // pointing left, and the submenu opening to the left.
  const bool mirrored = align_right || ui::rtl::rows_mirrored();
  const ui::FontId arrow_font = std::holds_alternative<std::string>(text) ? entry_font() : ctx.style().text_style(ui::TextStyle::Body);
  const ui::GalleyPtr arrow = ui::rtl::plain(ctx, mirrored ? "\u23f4" : "\u23f5", arrow_font, tokens.text_muted);
  bool open = ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None);
  const float gap = style.ItemSpacing.x * 2.0f;
  const float right = ImGui::GetContentRegionMaxAbs().x;
  ImGui::PushOverrideID(id);
  bool pressed = false;
  if (std::holds_alternative<std::string>(text)) {
    const PanelMenuRow row(ctx, label.get());
    pressed = ImGui::Selectable("##row", open, kOpener | ImGuiSelectableFlags_SpanAvailWidth,
                                ImVec2(label->size().x + gap + arrow->size().x, row.height));
  } else {
    pressed = ImGui::Selectable("##row", open, kOpener | ImGuiSelectableFlags_SpanAvailWidth,
                                ImVec2(label->size().x + gap + arrow->size().x, 0.0f));
  }
  const ImGuiID row_id = g.LastItemData.ID;
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  const ui::Rect rect = last_item();
  ctx.memory().insert_temp(ui::Id{id}, LastRect{rect});
  record(ctx, id, plain, rect, true, hovered, open);
  const ui::Rect clip = rect_of(window->ClipRect);
  const bool visible = rect.min.x < clip.max.x && clip.min.x < rect.max.x && rect.min.y < clip.max.y &&
                       clip.min.y < rect.max.y;
  if (!visible) {
    if (open) close_from_here();
    return false;
  }
  {
    ui::detail::WidgetPainter painter(ctx);  // seen by a recording painter too
    const float pad = text_inset(ctx, rect);
    const float left = rect.min.x + pad, end = std::min(right, rect.max.x - pad);
    float x = label->reordered ? end - arrow->size().x - gap - label->size().x : left;
    float arrow_x = end - arrow->size().x;
    if (mirrored) {
      x = end - label->size().x;
      arrow_x = left;
    }
    painter->galley({x, rect.center().y - label->size().y * 0.5f}, label, tokens.text);
    painter->galley({arrow_x, rect.center().y - arrow->size().y * 0.5f}, arrow, tokens.text_muted);
  }
  ImGuiWindow* child = child_menu_of(window);
  const bool toward = moving_toward(window, child);
  bool want_open = false;
  bool want_close = false;
  if (open && !hovered && g.HoveredWindow == window && g.HoveredIdPreviousFrame != 0 &&
      g.HoveredIdPreviousFrame != row_id && !toward) {
    want_close = true;
  }
  if (!open && (pressed || (hovered && !toward))) want_open = true;
  if (want_close && open) {
    close_from_here();
    open = false;
  }
  if (!open && want_open && g.OpenPopupStack.Size > g.BeginPopupStack.Size) {
    // A sibling's submenu is open: it closes in this frame, this one shows from the next.
    ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
    ctx.request_repaint();
    return false;
  }
  if (want_open) {
    ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
    ctx.request_repaint();
    open = true;
  }
  if (!open) return false;
  // Beside the row's visible part: a row half scrolled away anchors the submenu to what shows of it.
  const float sx = IM_FLOOR(style.ItemSpacing.x * 0.5f), sy = IM_FLOOR(style.ItemSpacing.y * 0.5f);
  const float top = std::max(rect.min.y - sy, clip.min.y) + sy;
  const float left = std::max(rect.min.x - sx, clip.min.x) + sx;
  ImGui::SetNextWindowPos(ImVec2(left, top - ctx.style().spacing.window_margin.y), ImGuiCond_Always);
  // The toolkit places a submenu beside its menu, trying the side it took last first: the left one
  // for a mirrored menu (from the submenu's second frame, its first being drawn hidden to size it).
  if (mirrored && g.BeginPopupStack.Size < g.OpenPopupStack.Size) {
    const ImGuiPopupData& next = g.OpenPopupStack[g.BeginPopupStack.Size];
    if (next.PopupId == popup && next.Window != nullptr) next.Window->AutoPosLastDirection = ImGuiDir_Left;
  }
  return menu_popup(ctx, popup, kMenuFlags | ImGuiWindowFlags_ChildWindow, max_height, {}, mirrored, content);
}

bool menu_button(ui::Context& ctx, const ui::rtl::WidgetText& text, const std::function<void()>& content,
                 MenuWidth width, bool align_right) {
  ctx.impl().make_current();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const bool bar = in_menu_bar();
  const std::string_view plain = plain_of(text);
  const ImGuiID id = window->GetID(plain.data(), plain.data() + plain.size());
  // The room on screen, from where the button was in the frame before (all of it before that).
  const ui::Rect screen = ctx.screen_rect();
  float room = screen.height();
  // A drop-down opens on the side with more room: above a button near the screen's bottom (the status
  // bar's), where a popup below would fall off the screen.
  bool upward = false;
  if (const std::optional<LastRect> last = ctx.memory().get_temp<LastRect>(ui::Id{id})) {
    const ui::Rect& b = last->rect;
    room = bar ? std::max(screen.max.y - b.max.y, b.min.y - screen.min.y)
               : std::max(screen.max.y - b.min.y, b.max.y - screen.min.y);
    upward = bar && b.min.y - screen.min.y > screen.max.y - b.max.y;
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  const float margins = 2.0f * ctx.style().spacing.window_margin.y + 2.0f * style.PopupBorderSize + 8.0f;
  const float max_height = std::max(std::min(room, screen.height()) - margins, 1.0f);
  if (bar) return dropdown(ctx, id, text, max_height, upward, width, align_right, content);
  return clipped_submenu(ctx, text, max_height, content, align_right);
}

namespace {

// A row of an open menu with the entry's text, and with a check mark at its far end when `check` is
// given and true; whether it was chosen in this frame. The row reads from the right under mirrored
// rows and wherever the interface reads from the right (a menu opened outside a mirrored scope): it
// then spans the menu, its text at the right end and the check mark at the left.
bool entry_row(ui::Context& ctx, std::string_view text, std::string_view key, std::optional<bool> check) {
  ctx.impl().make_current();
  const ui::Tokens t = ui::Tokens::get_or_dark(ctx);
  const std::string id = "##" + std::string(key);
  const ui::GalleyPtr galley = ui::rtl::plain(ctx, text, entry_font(), t.text);
  const ui::GalleyPtr mark = check ? ui::rtl::plain(ctx, "\u2713", entry_font(), t.text) : nullptr;
  const float gap = ImGui::GetStyle().ItemSpacing.x * 2.0f;
  const float natural = (galley ? galley->size().x : 0.0f) + (mark ? gap + mark->size().x : 0.0f);
  const bool from_right = ui::rtl::rows_mirrored() || ui::rtl::interface_from_right(ctx);
  // A check mark stands at the menu's far end, as in the menus of the menu bar; a row that reads from
  // the right ends at the menu's right edge.
  const float width = std::max({natural, 120.0f, check || from_right ? ImGui::GetContentRegionAvail().x : 0.0f});
  bool chosen = false;
  {
    const PanelMenuRow row(ctx, galley.get(), mark.get());
    const ui::detail::MirroredItem mirrored(width);
    chosen = ImGui::Selectable(id.c_str(), false, 0, ImVec2(width, row.height));
  }
  const ui::Rect rect = last_item();
  const float pad = text_inset(ctx, rect);
  const ui::detail::Flip f{rect, from_right};
  ui::detail::WidgetPainter p(ctx);
  ui::detail::paint_galley(*p, galley, f.pos({rect.min.x + pad, rect.center().y}), f.align(ui::Align2::left_center()), t.text);
  if (mark && *check) {
    ui::detail::paint_galley(*p, mark, f.pos({rect.max.x - pad, rect.center().y}), f.align(ui::Align2::right_center()), t.text);
  }
  if (ctx.widget_recording()) {
    ctx.record_widget({ui::Id{ImGui::GetItemID()}, check ? ui::WidgetRole::Checkbox : ui::WidgetRole::MenuItem,
                       std::string(text), rect,
                       ui::WidgetState{true, ImGui::IsItemHovered(), false, check.value_or(false), false}});
  }
  return chosen;
}

}  // namespace

ui::FontId entry_font() { return ui::FontId{13.0f, ui::FontFamily::proportional()}; }

bool menu_entry(ui::Context& ctx, std::string_view text, std::string_view key) {
  return entry_row(ctx, text, key, std::nullopt);
}

bool menu_check(ui::Context& ctx, std::string_view text, std::string_view key, bool checked) {
  return entry_row(ctx, text, key, checked);
}

void close_menus() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, true);
}

namespace {

// The hidden entries of the menus drawn in this frame, looked up by key (the list may be long).
struct HiddenKeys {
  std::uint64_t frame = 0;
  std::size_t count = 0;
  std::unordered_set<std::string> keys;
};

const HiddenKeys& hidden_keys(DesignApp& app, ui::Context& ctx) {
  HiddenKeys& h = ctx.memory().get_temp_mut_or_default<HiddenKeys>(ui::Id::from_name("quorvel hidden menu items"));
  const auto& list = app.ui_state.hidden_menu_items;
  if (h.frame != ctx.frame_nr() || h.count != list.size()) {
    h.frame = ctx.frame_nr();
    h.count = list.size();
    h.keys.clear();
    h.keys.insert(list.begin(), list.end());
  }
  return h;
}

bool right_to_left(const DesignApp& app) { return i18n::right_to_left(app.ui_state.language); }

constexpr std::string_view kCheckMark = "\u2713";

// A menu's check mark column, laid out once per menu: its width (0 in a menu without check items)
// and the mark in the colours of an enabled and a disabled entry, so that rows reuse them.
struct MarkColumn {
  float width = 0.0f;
  ui::GalleyPtr enabled;
  ui::GalleyPtr disabled;
};

// One entry of a menu: its label at the reading side, its shortcut at the other, and its check mark,
// when it is a check item that is on, in the column past the shortcut that `marks` keeps at the far
// end of every row of the menu. The labels of a menu all start at one edge, check items or not.
void command_row(DesignApp& app, ui::Context& ctx, const Item& item, CheckState state, const MarkColumn& marks,
                 const ui::Tokens& tokens) {
  const float mark_column = marks.width;
  const std::string_view lang = app.ui_state.language;
  const std::string text(i18n::tr(lang, item.label));
  const std::optional<std::string> reason = disabled_reason(app, item.command);
  const bool enabled = !reason;
  const ui::Color32 color = enabled ? tokens.text : tokens.text_faint;
  const ui::FontId& font = ctx.style().text_style(ui::TextStyle::Body);
  const ui::GalleyPtr label = ui::rtl::plain(ctx, text, font, color);
  const std::optional<std::string> shortcut = shortcut_of(app.session(), app.ui_state, item.command);
  ui::GalleyPtr keys;
  if (shortcut) keys = ui::rtl::plain(ctx, shortcut_text(*shortcut), font, tokens.text_muted);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float gap = style.ItemSpacing.x * 3.0f;
  const float natural = label->size().x + (keys ? gap + keys->size().x : 0.0f) + mark_column;
  // The row's text keeps to the content region: the selectable's own rectangle reaches into the
  // menu's padding, where text would be clipped.
  const float left = ImGui::GetCursorScreenPos().x;
  const float right = ImGui::GetContentRegionMaxAbs().x;
  ImGui::PushID(item.label.data(), item.label.data() + item.label.size());
  ImGui::PushID(static_cast<int>(std::hash<std::string>{}(item.command)));
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::Selectable("##entry", false, ImGuiSelectableFlags_SpanAvailWidth, ImVec2(natural, 0.0f));
  if (!enabled) ImGui::EndDisabled();
  const ImGuiID id = ImGui::GetItemID();
  ImGui::PopID();
  ImGui::PopID();
  const ui::Rect rect = last_item();
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  // A disabled entry says why it cannot act, in the words the status bar would use.
  if (reason && hovered) ui::detail::one_row_tooltip(ctx, ui::chrome::shown_message(lang, *reason));
  {
    ui::detail::WidgetPainter widget_painter(ctx);
    ui::Painter& painter = *widget_painter;
    // Right to left, the label keeps to the right edge and the keys go to the left.
    const bool rtl = right_to_left(app);
    const float x = rtl ? right - label->size().x : left;
    painter.galley({x, rect.center().y - label->size().y * 0.5f}, label, color);
    if (keys) {
      const float kx = rtl ? left + mark_column : right - mark_column - keys->size().x;
      painter.galley({kx, rect.center().y - keys->size().y * 0.5f}, keys, tokens.text_muted);
    }
    if (state == CheckState::checked && marks.enabled) {
      const ui::GalleyPtr& mark = enabled ? marks.enabled : marks.disabled;
      const float mx = rtl ? left : right - mark->size().x;
      painter.galley({mx, rect.center().y - mark->size().y * 0.5f}, mark, color);
    }
  }
  record(ctx, id, text, rect, enabled, hovered, state == CheckState::checked);
  if (clicked) activate(app, item.command, item.params);
}

}  // namespace

std::size_t menu_items(DesignApp& app, ui::Context& ctx, std::span<const Item> items, std::string_view path) {
  ctx.impl().make_current();
  const ui::Tokens tokens = ui::Tokens::get_or_dark(ctx);
  const std::string_view lang = app.ui_state.language;
  // The check states, once each: whether any entry is a check item decides the mark column of all.
  std::vector<CheckState> states(items.size(), CheckState::not_check_item);
  bool marks = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != Item::Kind::command) continue;
    states[i] = checked(app, items[i].command, items[i].params);
    marks = marks || states[i] != CheckState::not_check_item;
  }
  const ui::FontId& font = ctx.style().text_style(ui::TextStyle::Body);
  MarkColumn mark_column;
  if (marks) {
    mark_column.enabled = ui::rtl::plain(ctx, kCheckMark, font, tokens.text);
    mark_column.disabled = ui::rtl::plain(ctx, kCheckMark, font, tokens.text_faint);
    mark_column.width = ImGui::GetStyle().ItemSpacing.x * 2.0f + mark_column.enabled->size().x;
  }
  std::size_t hidden = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    switch (item.kind) {
      case Item::Kind::separator:
        ImGui::Separator();
        break;
      case Item::Kind::submenu: {
        const std::string sub = std::string(path) + "/" + item.label;
        const ui::GalleyPtr title =
            ui::rtl::plain(ctx, shown_label(lang, item), ctx.style().text_style(ui::TextStyle::Body), tokens.text);
        menu_button(
            ctx, title, [&] { hidden += menu_items(app, ctx, item.items, sub); }, {}, right_to_left(app));
        break;
      }
      case Item::Kind::command: {
        if (!app.ui_state.show_full_menus && !app.ui_state.hidden_menu_items.empty()) {
          std::string key = std::string(path) + "/" + item.label;
          if (hidden_keys(app, ctx).keys.contains(key)) {
            ++hidden;
            break;
          }
        }
        command_row(app, ctx, item, states[i], mark_column, tokens);
        break;
      }
    }
  }
  return hidden;
}

namespace {

// A title of the bar as it shows: the translated title at the body size.
ui::GalleyPtr bar_title(const DesignApp& app, ui::Context& ctx, const Menu& menu, const ui::Tokens& tokens) {
  return ui::rtl::plain(ctx, i18n::tr(app.ui_state.language, menu.title), ctx.style().text_style(ui::TextStyle::Body),
                        tokens.text);
}

}  // namespace

namespace {

// Where the keyboard was before a menu of the bar opened. A press on a title focuses the bar's window
// (the toolkit focuses the window clicked), and the menu closing leaves the keyboard there, so Tab
// went to the bar's first focusable item (its Search box) and then round the interface's tab order,
// away from the text the caret stood in. Kept by window id: the toolkit never frees its windows
// while it runs, but a window may stop being drawn.
struct BarFocus {
  ImGuiID before = 0;  // 0: no window had the keyboard
  bool open = false;   // a menu of the bar was open when the bar was last drawn
};

ui::Id bar_focus_id() { return ui::Id::from_name("quorvel menu bar focus"); }

bool menu_of_bar_open(const std::vector<ImGuiID>& ids) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.OpenPopupStack.Size > 0 && std::ranges::find(ids, g.OpenPopupStack[0].PopupId) != ids.end();
}

// A menu closed by choosing an entry (while the bar was drawn) or by Escape gives the keyboard back
// to the window that had it, when the bar's window still holds it. A click elsewhere that closed the
// menu keeps the focus it gave, the bar's own items (its Search box) included.
void give_focus_back(ui::Context& ctx, BarFocus& focus, bool open_at_start, bool open_now, ImGuiWindow* bar) {
  const bool closed_here = open_at_start && !open_now;
  const bool escaped = focus.open && !open_at_start && ctx.input().key_pressed(ui::Key::Escape);
  focus.open = open_now;
  if (!closed_here && !escaped) return;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.NavWindow != nullptr && g.NavWindow->RootWindow != bar->RootWindow) return;
  ImGuiWindow* before = focus.before != 0 ? ImGui::FindWindowByID(focus.before) : nullptr;
  if (before != nullptr && !before->WasActive) before = nullptr;
  ImGui::FocusWindow(before);
}

}  // namespace

void menu_bar(DesignApp& app, ui::Context& ctx) {
  ctx.impl().make_current();
  const std::vector<Menu>& tree = menu_tree();
  const bool rtl = right_to_left(app);
  const std::string_view lang = app.ui_state.language;
  const ui::Tokens tokens = ui::Tokens::get_or_dark(ctx);
  const std::size_t n = tree.size();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The titles' popup ids in the order they stand, and the one open now.
  std::vector<ImGuiID> ids(n, 0);
  std::vector<ui::GalleyPtr> titles(n);
  std::optional<std::size_t> open;
  for (std::size_t k = 0; k < n; ++k) {
    titles[k] = bar_title(app, ctx, tree[rtl ? n - 1 - k : k], tokens);
    ids[k] = window->GetID(titles[k]->job.text.data(), titles[k]->job.text.data() + titles[k]->job.text.size());
  }
  const bool open_at_start = menu_of_bar_open(ids);
  if (!open_at_start) {
    // Read before a press on a title this frame focuses the bar (the toolkit does so as the frame ends).
    const ImGuiWindow* nav = ImGui::GetCurrentContext()->NavWindow;
    ctx.memory().get_temp_mut_or_default<BarFocus>(bar_focus_id()).before = nav != nullptr ? nav->ID : 0;
  }
  for (std::size_t k = 0; k < n; ++k) {
    const Menu& menu = tree[rtl ? n - 1 - k : k];
    const ui::GalleyPtr& title = titles[k];
    const MenuWidth width{240.0f, rtl ? 320.0f : std::numeric_limits<float>::infinity()};
    const bool shown = menu_button(
        ctx, title,
        [&] {
          const std::size_t hidden = menu_items(app, ctx, menu.items, menu.title);
          if (hidden > 0 && !app.ui_state.show_full_menus) {
            ImGui::Separator();
            const std::string show(i18n::tr(lang, "Show All Menu Items"));
            const ui::GalleyPtr label =
                ui::rtl::plain(ctx, show, ctx.style().text_style(ui::TextStyle::Body), tokens.text);
            constexpr ImGuiSelectableFlags kStays =
                static_cast<int>(ImGuiSelectableFlags_SpanAvailWidth) | static_cast<int>(ImGuiSelectableFlags_DontClosePopups);
            const float left = ImGui::GetCursorScreenPos().x;
            const float right = ImGui::GetContentRegionMaxAbs().x;
            const bool clicked = ImGui::Selectable("##show-all", false, kStays, ImVec2(label->size().x, 0.0f));
            const ui::Rect rect = last_item();
            const float x = rtl ? right - label->size().x : left;
            ctx.painter().galley({x, rect.center().y - label->size().y * 0.5f}, label, tokens.text);
            record(ctx, ImGui::GetItemID(), show, rect, true, ImGui::IsItemHovered(), false);
            if (clicked) app.ui_state.show_full_menus = true;
          }
        },
        width, rtl);
    if (shown) open = k;
  }
  {
    BarFocus& focus = ctx.memory().get_temp_mut_or_default<BarFocus>(bar_focus_id());
    give_focus_back(ctx, focus, open_at_start, menu_of_bar_open(ids), window);
  }
  // With a menu open, the Left and Right arrows open the menu beside it as the titles stand (Left the
  // next one in reading order where the menus are reversed), the last and the first wrapping round to each other.
  // The Up and Down arrows are the open menu's too, though its rows do not follow them: they would
  // otherwise nudge the selection behind it.
  if (!open) return;
  take_key(ctx, ui::Key::ArrowUp);
  take_key(ctx, ui::Key::ArrowDown);
  const ui::InputState& in = ctx.input();
  const bool left = in.key_pressed(ui::Key::ArrowLeft), right = in.key_pressed(ui::Key::ArrowRight);
  if (left == right || in.modifiers().alt || in.modifiers().command) return;
  const std::size_t next = (*open + (right ? 1 : n - 1)) % n;
  ImGui::OpenPopupEx(ids[next], ImGuiPopupFlags_None);  // in place of the open one, its submenus closing
  ctx.request_repaint();
  take_key(ctx, right ? ui::Key::ArrowRight : ui::Key::ArrowLeft);
}

void install(ui::Widgets& widgets) {
  widgets.palette = [](DesignApp& app, ui::Context& ctx) { palette(app, ctx); };
}

}  // namespace qv::menus
