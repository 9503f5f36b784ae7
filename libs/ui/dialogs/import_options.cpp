// Import Options ("importOptions"): how the styles of a placed text file meet the document's; OK
// places the file with them.
#include "ui/dialogs/import_options.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct ImportOptionsFields {
  static constexpr Text path{"path"};
  static constexpr Flag remove_styles{"removeStyles"};
  static constexpr Text style_conflicts{"styleConflicts"};
  static constexpr Json map{"map"};  // the style map as given, an empty object when missing
  static constexpr Json styles{"styles"};        // the file's paragraph style names
  static constexpr Json conflicts{"conflicts"};  // those of them the document also has
};

// The texts of a JSON list, in order; anything else in it is left out.
std::vector<std::string> import_texts_of(const json::Value* list) {
  std::vector<std::string> out;
  const json::Array* a = list ? list->if_array() : nullptr;
  if (a == nullptr) return out;
  for (const json::Value& v : *a) {
    if (const auto t = v.as_string()) out.emplace_back(*t);
  }
  return out;
}

// How a clash of style names is settled; the labels are shown in the interface language.
struct StyleConflictChoice {
  std::string_view label, value;
};
constexpr StyleConflictChoice kStyleConflictChoices[] = {{"Use Document Style Definition", "useExisting"},
                                       {"Redefine Document Style", "redefine"},
                                       {"Auto Rename", "autoRename"}};

// The drop-down that maps one of the file's styles onto one of the document's: "(import)" brings the
// file's own style in.
void style_mapping_combo(CommandContext app, Context& ctx, Dialog& d, const std::string& name,
                   const std::vector<std::string>& document_styles) {
  using F = ImportOptionsFields;
  const json::Value* map_value = F::map(d);
  const json::Object* map = map_value ? map_value->if_object() : nullptr;
  const json::Value* mapped = map ? map->find(name) : nullptr;
  const std::string current = mapped && mapped->as_string() ? std::string(*mapped->as_string()) : std::string();
  const std::string id = "##imp_map" + name;
  // Style names come from the file and the document, Arabic ones too: the toolkit is handed them in
  // display order.
  // The face says "(import)" in the interface language, as the list's own row does.
  const std::string bring_in(i18n::tr(app.ui_state.language, "(import)"));
  if (!begin_combo(ctx, id, current.empty() ? bring_in : current, 170, "map:" + name)) return;
  // The map is changed in place, and only when it is an object: a client's dialog without one keeps
  // every row at "(import)".
  json::Value* writable = d.fields.find("map");
  json::Object* target = writable ? writable->if_object() : nullptr;
  if (ImGui::Selectable(grid::caption(ctx, bring_in, "import").c_str(), current.empty()) && target) target->erase(name);
  record_item(ctx, WidgetRole::MenuItem, bring_in, current.empty());
  for (std::size_t i = 0; i < document_styles.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const std::string& style = document_styles[i];
    if (ImGui::Selectable(rtl::display_order(style, ParagraphDirection::first_strong).c_str(), style == current) && target) {
      target->insert_or_assign(name, json::Value(style));
    }
    record_item(ctx, WidgetRole::MenuItem, style, style == current);
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

}  // namespace

void import_options(CommandContext app, Context& ctx, Dialog& d) {
  using F = ImportOptionsFields;
  const std::string& lang = app.ui_state.language;
  if (const std::string path = F::path(d); !path.empty()) {
    grid::label(ctx, rtl::plain(ctx, path, FontId{10.5f, FontFamily::proportional()}, grid::plain_text(ctx), ParagraphDirection::first_strong));
  }
  check(ctx, d, F::remove_styles, i18n::tr(lang, "Remove Styles and Formatting from Text and Tables"));
  if (F::remove_styles(d)) return;

  grid::heading(ctx, i18n::tr(lang, "Style Name Conflicts"));
  const std::vector<std::string> conflicts = import_texts_of(F::conflicts(d));
  if (conflicts.empty()) {
    grid::label(ctx, std::string(i18n::tr(lang, "No conflicts")));
  } else {
    // The count and its word as the language puts them, then the file's own style names (never
    // translated) after a dash: Ukrainian puts the word first with a colon ("Конфлікти: 2"), where a
    // second colon would follow.
    std::string line = i18n::count_label(lang, "conflict", "conflicts", conflicts.size()) + " \u2014 ";
    for (std::size_t i = 0; i < conflicts.size(); ++i) line += (i == 0 ? "" : ", ") + conflicts[i];
    grid::label(ctx, line);
  }
  const std::string chosen = F::style_conflicts(d);
  bool first = true;
  for (const StyleConflictChoice& r : kStyleConflictChoices) {
    const std::string label(i18n::tr(lang, r.label));
    // The choices share a line while they fit the body's width (in English they do); a longer
    // translation starts a line of its own rather than running past the dialog's edge.
    if (!first) {
      ImGui::SameLine();
      const ImGuiStyle& style = ImGui::GetStyle();
      const float needed = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(label.c_str()).x;
      if (ImGui::GetContentRegionAvail().x < needed) ImGui::NewLine();
    }
    first = false;
    if (radio(ctx, label, r.value, chosen == r.value)) d.set(F::style_conflicts, json::Value(r.value));
  }

  grid::heading(ctx, i18n::tr(lang, "Style Mapping"));
  std::vector<std::string> document_styles;
  if (const DocState* doc = app.session().active_doc()) {
    for (const auto& s : doc->document->styles->paragraph) document_styles.push_back(s.name);
  }
  const std::vector<std::string> styles = import_texts_of(F::styles(d));
  // As high as its rows, up to 180 points; past that it scrolls.
  const float rows_height = static_cast<float>(styles.size()) * (ImGui::GetFrameHeight() + 4.0f) + 4.0f;
  ui::detail::begin_scrolling_child("imp_map_area", ImVec2(0, std::min(180.0f, rows_height)), false, 0);
  if (grid::begin("imp_map", 2, 8, 4)) {
    for (const std::string& name : styles) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      grid::label(ctx, name);
      ImGui::TableNextColumn();
      style_mapping_combo(app, ctx, d, name, document_styles);
    }
    grid::end();
  }
  ImGui::EndChild();
}

Result confirm_import_options(DesignApp& app, Dialog& d) {
  using F = ImportOptionsFields;
  json::Object args;
  args.insert_or_assign("path", F::path(d));
  args.insert_or_assign("removeStyles", F::remove_styles(d));
  args.insert_or_assign("styleConflicts", F::style_conflicts(d));
  const json::Value* map = F::map(d);
  args.insert_or_assign("styleMap", map ? *map : json::Value(json::Object()));
  return app.open_file("file.place", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs
