// The Swatches panel's list, folders, footer and panel menu, on the toolkit's item calls
// (imgui_internal.h) for the folder rows, the popups and the list clipper.

#include <string>
#include <unordered_map>
#include <unordered_set>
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
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/panels/detail/swatch_row.hpp"
#include "ui/panels/swatches/swatches.hpp"

namespace qv::ui::panels::swatches {

namespace {

// One line of the list: a swatch row (at an indent) or a group's folder row.
struct Line {
  const Swatch* swatch = nullptr;  // null: the folder row of `group`
  std::size_t group = 0;
  float indent = 0.0f;
};

// The lines of the list in order: the swatches in no group and not hidden, then each group's folder
// row followed, while it is open, by the first swatch of each member name (hidden ones included,
// missing names skipped). The grouped names and the first swatch of each name are hashed once per
// frame, so a list of n swatches in groups of m names costs n + m lookups, not n × m.
std::vector<Line> lines_of(const Document& doc, Context& ui) {
  std::unordered_set<std::string_view> grouped;
  for (const ColorGroup& g : doc.color_groups) grouped.insert(g.swatches.begin(), g.swatches.end());
  std::vector<Line> lines;
  lines.reserve(doc.swatches.size() + doc.color_groups.size());
  for (const Swatch& s : doc.swatches) {
    if (!s.hidden && !grouped.contains(s.name)) lines.push_back({&s});
  }
  if (doc.color_groups.empty()) return lines;
  std::unordered_map<std::string_view, const Swatch*> first;
  first.reserve(grouped.size());
  for (const Swatch& s : doc.swatches) {
    if (grouped.contains(s.name)) first.try_emplace(s.name, &s);
  }
  for (std::size_t gi = 0; gi < doc.color_groups.size(); ++gi) {
    const ColorGroup& g = doc.color_groups[gi];
    lines.push_back({nullptr, gi});
    if (!ui.memory().get_temp<bool>(group_open_key(g.name)).value_or(true)) continue;
    for (const std::string& member : g.swatches) {
      if (const auto it = first.find(member); it != first.end()) lines.push_back({it->second, gi, 16.0f});
    }
  }
  return lines;
}

// A folder row; the open state flips on a click (taking effect in this frame: the caller's lines
// were made before, so the change shows from the next). A secondary click opens its menu.
void folder_row(CommandContext app, Context& ui, const ColorGroup& group) {
  const Tokens t = Tokens::get_or_dark(ui);
  const Id key = group_open_key(group.name);
  const bool open = ui.memory().get_temp<bool>(key).value_or(true);
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ui::detail::SensedItem row = ui::detail::allocate(
      {width, detail::kSwatchRowHeight}, ui::detail::child_id(ui::detail::window_id("##folder"), group.name),
      ui::detail::Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{row.id}, WidgetRole::Button, group.name, row.rect,
                      WidgetState{row.enabled, row.hovered, row.held, open, false}});
  }
  if (row.visible) {
    ui::detail::WidgetPainter p(ui);
    const Pos2 o = row.rect.min;
    const ui::detail::Flip f = ui::detail::flip(row.rect);
    if (row.hovered) p->rect_filled(row.rect, {}, t.hover);
    // Closed, the chevron points into the row (to the left under mirrored rows, as icons::paint
    // draws it there).
    icons::paint(*p, f.rect(Rect{{o.x + 2.0f, o.y + 3.0f}, {o.x + 18.0f, o.y + 19.0f}}),
                 open ? "chevron-down" : "chevron-right", t.text_muted);
    p->rect_stroke(f.rect(Rect{{o.x + 20.0f, o.y + 5.0f}, {o.x + 36.0f, o.y + 17.0f}}), Rounding::same(2.0f),
                   Stroke{1.2f, t.text_muted});
    p->line_segment(f.pos({o.x + 21.0f, o.y + 8.0f}), f.pos({o.x + 35.0f, o.y + 8.0f}), Stroke{1.0f, t.text_muted});
    ClipScope clip(*p, row.rect);
    const GalleyPtr name =
        ui.layout_no_wrap(std::string(detail::shown_name(group.name)), FontId{12.5f, FontFamily::proportional()}, t.text);
    ui::detail::paint_galley(*p, name, f.pos({o.x + 42.0f, o.y + 11.0f}), f.align(Align2::left_center()), t.text);
  }
  if (row.clicked) ui.memory().insert_temp(key, !open);
  const ImGuiID menu = ui::detail::child_id(row.id, "menu");
  if (row.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopupEx(menu, ImGuiPopupFlags_None);
  if (ImGui::BeginPopupEx(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                    ImGuiWindowFlags_NoSavedSettings)) {
    if (menus::menu_entry(ui, i18n::tr(app.ui_state.language, "Ungroup Color Group"), "ungroup")) {
      json::Object args;
      args.insert_or_assign("name", json::Value(group.name));
      (void)app.run("swatch.ungroupColorGroup", json::Value(std::move(args)));
      menus::close_menus();
    }
    ImGui::EndPopup();
  }
}

// The picked swatch's name while Delete Swatch may act on it: picked in this document, and the
// document's first swatch of that name is there and not locked.
std::optional<std::string> deletable_pick(Context& ui, const DocState& d) {
  const std::optional<Picked> picked = ui.memory().get_temp<Picked>(picked_key());
  if (!picked || picked->doc_uid != d.uid) return std::nullopt;
  for (const Swatch& s : d.document->swatches) {
    if (s.name == picked->name) return s.locked ? std::nullopt : std::optional(s.name);
  }
  return std::nullopt;
}

void footer(CommandContext app, Context& ui) {
  // Looked up again: a row's command may have opened or closed documents.
  const DocState* d = app.session().active_doc();
  if (d == nullptr) return;
  const std::string_view lang = app.ui_state.language;
  const std::optional<std::string> pick = deletable_pick(ui, *d);
  bool remove = false;
  {
    const widgets::DisabledScope disabled(ui, !pick);
    remove = icons::button(ui, "trash", false, i18n::tr(lang, "Delete Swatch"), 20.0f).clicked && pick;
  }
  if (remove) {
    json::Object args;
    args.insert_or_assign("name", json::Value(*pick));
    if (app.run("swatch.delete", json::Value(std::move(args)))) ui.memory().remove_temp<Picked>(picked_key());
  }
  ImGui::SameLine();
  if (icons::button(ui, "plus", false, i18n::tr(lang, "New Swatch"), 20.0f).clicked) {
    // The engine names it after its colour, "C=0 M=50 Y=100 K=0", made unique.
    json::Object cmyk;
    cmyk.insert_or_assign("c", json::Value(0));
    cmyk.insert_or_assign("m", json::Value(50));
    cmyk.insert_or_assign("y", json::Value(100));
    cmyk.insert_or_assign("k", json::Value(0));
    json::Object args;
    args.insert_or_assign("color", json::Value(std::move(cmyk)));
    (void)app.run("swatch.create", json::Value(std::move(args)));
  }
  ImGui::SameLine();
  if (folder_button(ui, i18n::tr(lang, "New Color Group")).clicked) {
    (void)app.run("swatch.newColorGroup", json::Value(json::Object()));
  }
  ImGui::SameLine();
  (void)menus::menu_button(ui, std::string("\u2630"), [&] { panel_menu(app, ui); });
}

void ink_manager(CommandContext app, Context& ui) {
  const std::string_view lang = app.ui_state.language;
  auto answer = app.session().execute("ink.list", json::Value(json::Object()));
  if (!answer) return;
  const json::Value* all = answer->find("allToProcess");
  bool all_to_process = all != nullptr && all->as_bool().value_or(false);
  if (widgets::checkbox(ui, all_to_process, i18n::tr(lang, "All Spots to Process")).clicked) {
    json::Object args;
    args.insert_or_assign("allToProcess", json::Value(all_to_process));
    (void)app.run("ink.options", json::Value(std::move(args)));
    menus::close_menus();
    return;
  }
  ImGui::Separator();
  const json::Value* inks = answer->find("inks");
  const json::Array* list = inks != nullptr ? inks->if_array() : nullptr;
  if (list == nullptr || list->empty()) {
    (void)rtl::label(ui, i18n::tr(lang, "No spot inks"));
    return;
  }
  const widgets::DisabledScope disabled(ui, all_to_process);
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json::Value& ink = (*list)[i];
    const json::Value* n = ink.if_object() ? ink.find("name") : nullptr;
    const json::Value* p = ink.if_object() ? ink.find("process") : nullptr;
    const std::string name(n != nullptr ? n->as_string().value_or("") : "");
    bool process = p != nullptr && p->as_bool().value_or(false);
    ImGui::PushID(static_cast<int>(i));
    // The ink's name is user data; the label is not translated.
    const bool changed = widgets::checkbox(ui, process, name + " \u2192 process").clicked;
    ImGui::PopID();
    if (changed) {
      json::Object args;
      args.insert_or_assign("ink", json::Value(name));
      args.insert_or_assign("toProcess", json::Value(process));
      (void)app.run("ink.options", json::Value(std::move(args)));
      menus::close_menus();
      return;
    }
  }
}

}  // namespace

Id picked_key() { return Id::from_name("swatches_picked"); }
Id group_open_key(std::string_view group) { return Id::from_name("color_group_open").with(group); }

void panel_menu(CommandContext app, Context& ui) {
  const std::string_view lang = app.ui_state.language;
  (void)menus::menu_button(ui, std::string(i18n::tr(lang, "Ink Manager")), [&] { ink_manager(app, ui); });
  const auto entry = [&](std::string_view label, std::string_view key, std::string_view command) {
    if (!menus::menu_entry(ui, i18n::tr(lang, label), key)) return;
    (void)app.run(command, json::Value(json::Object()));
    menus::close_menus();
  };
  entry("New Color Group", "new-group", "swatch.newColorGroup");
  entry("Load Swatches\u2026", "load", "app.loadSwatches");
  entry("Save Swatches for Exchange\u2026", "save", "app.saveSwatches");
}

void show(CommandContext app, Context& ui) {
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  // The snapshot stays alive for the frame whatever the commands below install.
  const DocPtr doc = state->document;
  const std::optional<ColorTarget> target = color_target(app);
  const bool to_text = colors_affect_text(app.session(), app.ui_state);
  const bool stroke_front = app.ui_state.stroke_front;
  std::optional<std::string_view> active;
  if (target) active = stroke_front ? target->stroke : target->fill;

  ImGui::Dummy(ImVec2(0.0f, 3.0f));
  header(app, ui,
         HeaderInput{*doc, target ? std::string_view(target->fill) : std::string_view("[None]"),
                     target ? std::string_view(target->stroke) : std::string_view("[Black]"),
                     to_text || app.ui_state.formatting_affects_text, stroke_front, target});

  const std::vector<Line> lines = lines_of(*doc, ui);
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
  // Rows are all one height: only those in view are drawn, whatever the number of swatches.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(std::min<std::size_t>(lines.size(), INT32_MAX)), detail::kSwatchRowHeight);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const Line& line = lines[static_cast<std::size_t>(i)];
      ImGui::PushID(i);
      if (line.swatch != nullptr) {
        swatch_row(app, ui, *doc, *line.swatch, active, line.indent);
      } else {
        folder_row(app, ui, doc->color_groups[line.group]);
      }
      ImGui::PopID();
    }
  }
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  footer(app, ui);
}

}  // namespace qv::ui::panels::swatches
