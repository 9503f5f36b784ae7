// The Conditional Text panel's rows, context menu, field and buttons, on the toolkit's item calls
// (imgui_internal.h) and its list clipper.
#include "ui/panels/conditions.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::conditions {

namespace {

constexpr float kRowHeight = 22.0f;
constexpr float kFieldWidth = 150.0f;
// Shown untranslated, as the status line's other prefixed texts of the panels are.
constexpr std::string_view kPrefix = "Conditional Text: ";
constexpr std::string_view kSelectText = "Select text to apply a condition";

// The names of the conditions on the selected text, in the order they were applied: the string
// entries of the selection attributes' character "conditions" (the engine's answer names the
// character attributes "char").
std::vector<std::string> applied_names(CommandContext app) {
  std::vector<std::string> out;
  const std::optional<json::Value> attrs = text_attrs(app.session());
  const json::Value* chars = attrs ? char_attrs(*attrs) : nullptr;
  const json::Value* names = chars && chars->if_object() ? chars->find("conditions") : nullptr;
  if (names == nullptr || names->if_array() == nullptr) return out;
  for (const json::Value& v : *names->if_array()) {
    if (const std::optional<std::string_view> s = v.as_string()) out.emplace_back(*s);
  }
  return out;
}

// What one row needs besides its condition.
struct RowContext {
  CommandContext app;
  Context& ui;
  const Tokens& colours;
  ImGuiID panel_id;
  bool has_text;
  const std::vector<std::string>& applied;
};

// The row's context menu while it is open: Delete Condition.
void row_menu(const RowContext& rc, const Condition& c, ImGuiID menu) {
  if (!ImGui::BeginPopupEx(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings)) {
    return;
  }
  if (menus::menu_entry(rc.ui, i18n::tr(rc.app.ui_state.language, "Delete Condition"), "delete")) {
    (void)rc.app.run("condition.delete", object_of({{"name", json::Value(c.name)}}));
    menus::close_menus();
  }
  ImGui::EndPopup();
}

// One condition: the eye, the applied box, the name and the colour swatch, 22 high.
void condition_row(const RowContext& rc, const Condition& c) {
  Context& ui = rc.ui;
  const Tokens& t = rc.colours;
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The row only takes its place in the layout and senses the pointer: an id of its own would be the
  // hovered item and keep the eye and the name under it from the pointer.
  const ui::detail::SensedItem row = ui::detail::allocate({width, kRowHeight}, 0, ui::detail::Sense::Hover);
  const Rect r = row.rect;
  const Rect eye{{r.min.x + 2.0f, r.min.y + 3.0f}, {r.min.x + 18.0f, r.min.y + 19.0f}};
  const Rect box{{r.min.x + 24.0f, r.min.y + 5.0f}, {r.min.x + 36.0f, r.min.y + 17.0f}};
  const Rect name_area{{r.min.x + 42.0f, r.min.y}, {std::max(r.max.x - 24.0f, r.min.x + 43.0f), r.max.y}};
  const Rect swatch{{r.max.x - 20.0f, r.min.y + 5.0f}, {r.max.x - 6.0f, r.min.y + 17.0f}};
  const bool applied = std::find(rc.applied.begin(), rc.applied.end(), c.name) != rc.applied.end();

  const ui::detail::SensedItem eye_item =
      ui::detail::sense_rect(eye, ui::detail::child_id(ui::detail::child_id(rc.panel_id, "cond_eye"), c.name),
                             ui::detail::Sense::Click);
  const ui::detail::SensedItem name_item = ui::detail::sense_rect(
      name_area, ui::detail::child_id(ui::detail::child_id(rc.panel_id, "cond_name"), c.name),
      ui::detail::Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{eye_item.id}, WidgetRole::Button, "eye " + c.name, eye_item.rect,
                      WidgetState{eye_item.enabled, eye_item.hovered, eye_item.held, c.visible, false}});
    ui.record_widget({Id{name_item.id}, WidgetRole::Button, c.name, name_item.rect,
                      WidgetState{name_item.enabled, name_item.hovered, name_item.held, applied, false}});
  }
  if (row.visible) {
    ui::detail::WidgetPainter p(ui);
    if (c.visible) icons::paint(*p, eye, "eye", t.text_muted);
    p->rect_stroke(box, Rounding::same(2.0f), {1.0f, t.text_muted}, StrokeKind::Inside);
    if (applied) {
      const Pos2 o = r.min;
      p->line_segment({o.x + 26.0f, o.y + 11.0f}, {o.x + 30.0f, o.y + 14.0f}, {1.5f, t.text_strong});
      p->line_segment({o.x + 30.0f, o.y + 14.0f}, {o.x + 34.0f, o.y + 8.0f}, {1.5f, t.text_strong});
    }
    if (name_item.hovered) p->rect_filled(name_area, {}, t.hover);
    {
      ClipScope clip(*p, name_area);
      const GalleyPtr g = rtl::plain(ui, c.name, FontId{12.5f, FontFamily::proportional()}, t.text, ParagraphDirection::first_strong);
      ui::detail::paint_galley(*p, g, {r.min.x + 46.0f, r.center().y}, Align2::left_center(), t.text);
    }
    p->rect_filled(swatch, Rounding::same(2.0f), Color32::from_rgb(c.color[0], c.color[1], c.color[2]));
  }

  if (eye_item.hovered) {
    ui::detail::one_row_tooltip(ui,
                                i18n::tr(rc.app.ui_state.language, "Show / hide text with this condition"));
  }
  if (eye_item.clicked) {
    (void)rc.app.run("condition.options",
                     object_of({{"name", json::Value(c.name)}, {"visible", json::Value(!c.visible)}}));
  }
  if (name_item.clicked) {
    if (!rc.has_text) {
      rc.app.ui_state.status = std::string(kSelectText);
    } else if (auto done = rc.app.run("condition.apply", object_of({{"name", json::Value(c.name)},
                                                                    {"on", json::Value(!applied)}}));
               !done) {
      rc.app.ui_state.status = std::string(kPrefix) + done.error();
    }
  }
  const ImGuiID menu = ui::detail::child_id(name_item.id, "menu");
  if (name_item.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
    ImGui::OpenPopupEx(menu, ImGuiPopupFlags_None);
  row_menu(rc, c, menu);
}

}  // namespace

void show(CommandContext app, Context& ui) {
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  // Held for the frame: the commands the rows run put another document in the session's place.
  const DocPtr doc = state->document;
  const bool has_text = state->selection.text.has_value();
  const std::vector<Condition>& list = doc->conditions;
  // Asked of the engine only while text is selected and there are conditions to show as applied.
  const std::vector<std::string> applied =
      has_text && !list.empty() ? applied_names(app) : std::vector<std::string>{};

  if (list.empty()) {
    const LayoutJob job = LayoutJob::simple(
        std::string(i18n::tr(lang, "No conditions. Create one, then select text and click it to apply.")),
        FontId{11.0f, FontFamily::proportional()}, t.text_muted,
        std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    (void)rtl::label(ui, job);
  } else {
    const RowContext rc{app, ui, t, ui::detail::window_id("conditions"), has_text, applied};
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
    // Only the rows in view are laid out and drawn, however many conditions a document holds.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(list.size(), INT32_MAX)), kRowHeight);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
        condition_row(rc, list[static_cast<std::size_t>(i)]);
    }
    ImGui::PopStyleVar();
  }
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  panels::new_name_row(app, ui, "new_condition_name", i18n::tr(lang, "New condition name"), kFieldWidth,
                       "condition.new", kPrefix);
  if (has_text && !applied.empty()) {
    const std::string_view caption = i18n::tr(lang, "Remove Conditions from Selection");
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    if (widgets::outline_button(ui, caption, width).clicked) {
      (void)app.run("condition.apply", object_of({{"name", json::Value()}, {"only", json::Value(true)}}));
    }
  }
}

}  // namespace qv::ui::panels::conditions
