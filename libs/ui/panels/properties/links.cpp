// The Links panel's linked stories, grid and buttons, on the toolkit's table, selectables, buttons and
// list clipper.
#include "ui/panels/properties/links.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/choose.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/detail.hpp"

namespace qv::ui::properties {

namespace {

constexpr Color32 kWarning = Color32::from_rgb(232, 179, 44);
constexpr Color32 kError = Color32::from_rgb(229, 75, 75);
constexpr Color32 kOutOfDate = Color32::from_rgb(230, 160, 40);
constexpr double kLowPpi = 150.0;
// How long a link list stands while the document is unchanged: files change on disk without the
// document knowing.
constexpr double kListFor = 0.5;

FontId small_font() { return FontId{11.0f, FontFamily::proportional()}; }

void small_label(Context& ui, std::string_view text, Color32 colour) {
  (void)rtl::label(ui, LayoutJob::simple_singleline(std::string(text), small_font(), colour));
}

// The answer of the links query, asked anew: an empty list when it fails or answers anything but an
// array.
std::shared_ptr<const json::Value> ask(CommandContext app, std::string_view query) {
  EngineResult<json::Value> r = app.session().execute(query, json::Value(json::Object{}));
  return std::make_shared<const json::Value>(r && r->if_array() ? std::move(*r) : json::Value(json::Array{}));
}

// The link list and what it was asked for.
struct LinksCache {
  double fetched = 0.0;
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  std::shared_ptr<const json::Value> list;
};

std::shared_ptr<const json::Value> link_list(CommandContext app, Context& ui, const DocState& d) {
  const double now = ui.input().time();
  const Id id = Id::from_name("links_panel");
  if (const LinksCache* c = ui.memory().get_temp_mut<LinksCache>(id);
      c != nullptr && c->list && c->uid == d.uid && c->revision == d.revision && now - c->fetched < kListFor) {
    // A frame when the list runs out, so that a file changed on disk shows while the window is idle.
    ui.request_repaint_after(std::max(kListFor - (now - c->fetched), 0.0));
    return c->list;
  }
  std::shared_ptr<const json::Value> list = ask(app, "links.list");
  ui.memory().insert_temp(id, LinksCache{now, d.uid, d.revision, list});
  ui.request_repaint_after(kListFor);
  return list;
}

// A value as JSON text ("null" for none).
std::string json_text(const json::Value& v) { return json::to_compact(v).value_or("null"); }

// The placeholder NAME of a translated form replaced by VALUE (left as it is where the translation lacks it).
void fill(std::string& form, std::string_view name, const std::string& value) {
  if (const std::size_t at = form.find(name); at != std::string::npos) form.replace(at, name.size(), value);
}

std::uint64_t asset_of(const json::Value& entry) {
  const json::Value* v = entry.if_object() ? entry.find("asset") : nullptr;
  return v ? v->as_u64().value_or(0) : 0;
}

// The linked stories, each "Story {id} ← story {parent}" and, while out of date, a mark and Update.
void linked_story_rows(CommandContext app, Context& ui) {
  const std::shared_ptr<const json::Value> listed = panels::listing(app.session(), ui, "story.links");
  const json::Array& stories = panels::array_of(listed);
  if (stories.empty()) return;
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  (void)rtl::label(ui, LayoutJob::simple_singleline(std::string(i18n::tr(lang, "Linked Stories")),
                                                    ui.style().text_style(TextStyle::Body), t.text_strong));
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(std::min<std::size_t>(stories.size(), INT_MAX)), ImGui::GetFrameHeightWithSpacing());
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const json::Value& entry = stories[static_cast<std::size_t>(i)];
      ImGui::PushID(i);
      const json::Value story = panels::member(entry, "story");
      std::string row(i18n::tr(lang, "Story {story} \u2190 story {parent}"));
      fill(row, "{story}", json_text(story));
      fill(row, "{parent}", json_text(panels::member(entry, "parent")));
      (void)rtl::label(ui, row);
      const json::Value* out_of_date = entry.if_object() ? entry.find("outOfDate") : nullptr;
      if (out_of_date != nullptr && out_of_date->as_bool() == true) {
        ImGui::SameLine();
        (void)rtl::label(ui, LayoutJob::simple_singleline(std::string(i18n::tr(lang, "\u26a0 out of date")),
                                                          ui.style().text_style(TextStyle::Body), kOutOfDate));
        ImGui::SameLine();
        if (panels::small_button(ui, i18n::tr(lang, "Update"), "update_story")) {
          (void)app.run("story.updateLink", panels::object_of({{"story", story}}));
        }
      }
      ImGui::PopID();
    }
  }
  ImGui::Separator();
}

struct StatusCell {
  std::string_view text;
  Color32 colour{};
};

// Translated here, where the literals stand, so that the table check finds every one of them.
StatusCell status_cell(std::string_view status, std::string_view lang, const Tokens& t) {
  if (status == "modified") return {i18n::tr(lang, "\u25b2 Modified"), kWarning};
  if (status == "embedded") return {i18n::tr(lang, "Embedded"), t.text_muted};
  if (status == "missing") return {i18n::tr(lang, "\u26a0 Missing"), kError};
  return {i18n::tr(lang, "OK"), t.text_muted};
}

// The first placement's page (or "PB") and rounded resolution, with the count of the others.
std::pair<std::string, Color32> page_cell(const json::Value& entry, std::string_view lang, const Tokens& t) {
  const json::Value* uses = entry.if_object() ? entry.find("uses") : nullptr;
  const json::Array* list = uses ? uses->if_array() : nullptr;
  if (list == nullptr || list->empty()) return {std::string(i18n::tr(lang, "unused")), t.text_muted};
  const json::Value& first = list->front();
  // No page: the placement lies on the pasteboard.
  const json::Value* page = first.if_object() ? first.find("page") : nullptr;
  std::string text = page && page->as_string() ? std::string(*page->as_string()) : std::string("PB");
  Color32 colour = t.text_muted;
  const json::Value* ppi = first.if_object() ? first.find("ppi") : nullptr;
  if (const std::optional<double> v = ppi ? ppi->as_f64() : std::nullopt; v && std::isfinite(*v)) {
    text += " \u00b7 " + std::to_string(static_cast<long long>(std::llround(std::clamp(*v, -1e15, 1e15)))) + " ppi";
    // The unrounded value: 149.6 ppi shows as 150 but is below the mark.
    if (*v < kLowPpi) colour = kWarning;
  }
  if (list->size() > 1) text += " (+" + std::to_string(list->size() - 1) + ")";
  return {std::move(text), colour};
}

// The grid: a header and one row per link, only those in view laid out.
void link_grid(Context& ui, const json::Array& links, std::optional<std::uint64_t>& chosen, std::string_view lang,
               const Tokens& t) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5.0f, 2.0f));
  if (ImGui::BeginTable("links_grid", 3, ui::detail::mirrorable_table(ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp))) {
    ImGui::TableNextRow();
    for (const std::string_view header : {"Name", "Status", "Page \u00b7 PPI"}) {
      ImGui::TableNextColumn();
      small_label(ui, i18n::tr(lang, header), t.text_muted);
    }
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(links.size(), INT_MAX)));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const json::Value& entry = links[static_cast<std::size_t>(i)];
        const std::uint64_t asset = asset_of(entry);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::PushID(i);
        const std::string_view name = panels::text_of(entry, "name");
        const bool selected = chosen && *chosen == asset;
        const std::string caption = rtl::display_order(name, ParagraphDirection::first_strong) + "##link";
        if (!rtl::rows_mirrored()) {
          if (ImGui::Selectable(caption.c_str(), selected)) chosen = asset;
        } else {
          // The name stands in its column's mirrored place, at its right end.
          const float cell = ImGui::GetContentRegionAvail().x;
          const ui::detail::MirroredItem mirrored(cell);
          if (ImGui::Selectable(caption.c_str(), selected, 0, ImVec2(cell, 0.0f))) chosen = asset;
        }
        if (ui.widget_recording()) {
          const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
          ui.record_widget({Id{ImGui::GetItemID()}, WidgetRole::Button, std::string(name), {{a.x, a.y}, {b.x, b.y}},
                            {true, ImGui::IsItemHovered(), ImGui::IsItemActive(), selected, false}});
        }
        ImGui::PopID();
        ImGui::TableNextColumn();
        const StatusCell status = status_cell(panels::text_of(entry, "status"), lang, t);
        small_label(ui, status.text, status.colour);
        ImGui::TableNextColumn();
        const auto [page, colour] = page_cell(entry, lang, t);
        small_label(ui, page, colour);
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

// Relink to Folder…: a file picked in the folder holding the moved graphics names the folder.
void relink_folder(CommandContext app) {
  if (!app.services.pick_file) return;
  const std::optional<std::filesystem::path> picked = app.services.pick_file("relink", app.ui_state.language);
  if (!picked || !picked->has_parent_path() || picked->parent_path() == *picked) return;
  const std::string dir = utf8::lossy(picked->parent_path().native());
  auto done = app.run("links.relinkFolder", panels::object_of({{"dir", json::Value(dir)}}));
  if (!done) return;
  const json::Value* relinked = done->if_object() ? done->find("relinked") : nullptr;
  app.ui_state.status = "Relinked " + (relinked ? json_text(*relinked) : std::string("null"));
}

}  // namespace

void links_panel(DesignApp& app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  linked_story_rows(app, ui);
  const DocState* d = app.session().active_doc();
  if (d == nullptr) return;
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  // Held for the frame: a command run below may replace the cache.
  const std::shared_ptr<const json::Value> listed = link_list(app, ui, *d);
  const json::Array& links = panels::array_of(listed);
  if (links.empty()) {
    small_label(ui, i18n::tr(lang, "No placed graphics."), t.text_muted);
    return;
  }
  // Kept per document: asset ids are a document's own, and another document's asset of the same
  // number is another file.
  const Id chosen_id = Id::from_name("links_panel_sel").with(d->uid);
  std::optional<std::uint64_t> chosen = ui.memory().get_temp<std::uint64_t>(chosen_id);
  link_grid(ui, links, chosen, lang, t);
  if (chosen) ui.memory().insert_temp(chosen_id, *chosen);
  detail::advance(6.0f);

  if (!chosen) {
    small_label(ui, i18n::tr(lang, "Choose a link."), t.text_muted);
  } else {
    const json::Value asset(*chosen);
    if (panels::small_button(ui, i18n::tr(lang, "Relink\u2026"), "relink")) {
      json::Value then = panels::object_of({{"asset", asset}});
      if (const std::optional<std::filesystem::path> path =
              choose_open(app, "relink", PathAction{"Relink\u2026", "links.relink", std::move(then)})) {
        // A file name need not be UTF-8, and the argument is JSON text.
        const std::string file = utf8::lossy(path->native());
        (void)app.run("links.relink", panels::object_of({{"asset", asset}, {"path", json::Value(file)}}));
      }
    }
    for (const auto& [label, command] : {std::pair{"Go To", "links.goTo"}, std::pair{"Update", "links.update"},
                                         std::pair{"Embed", "links.embed"}}) {
      ImGui::SameLine();
      if (panels::small_button(ui, i18n::tr(lang, label), command)) {
        (void)app.run(command, panels::object_of({{"asset", asset}}));
      }
    }
  }
  if (panels::small_button(ui, i18n::tr(lang, "Relink to Folder\u2026"), "relink_folder")) {
    relink_folder(app);
  }
  if (ImGui::IsItemHovered()) {
    ui::detail::one_row_tooltip(ui, i18n::tr(lang, "Pick a file in the folder holding the moved graphics"));
  }
}

}  // namespace qv::ui::properties
