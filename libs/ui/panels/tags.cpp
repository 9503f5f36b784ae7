// The Tags panel's rows, on the toolkit's item calls (imgui_internal.h) and the list clipper the link
// panels share.
#include "ui/panels/tags.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/context.hpp"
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
#include "ui/chrome/messages.hpp"
#include "ui/panels/links/rows.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::interactive {

namespace {
// Named apart from the other panels' helpers, which a unity build puts beside these.
namespace tags_panel {

constexpr float kRowHeight = 22.0f;
constexpr float kElementHeight = 20.0f;
constexpr float kSwatch = 12.0f;
constexpr float kNameLeft = 18.0f;
constexpr float kNameField = 140.0f;
constexpr std::size_t kShownCharacters = 40;
// Shown untranslated, as the status line's other prefixed texts of the panels are.
constexpr std::string_view kTagsPrefix = "Tags: ";
constexpr std::string_view kDtdPrefix = "Load DTD: ";
constexpr std::string_view kImportPrefix = "Import XML: ";

using Problems = std::vector<std::string>;

Id problems_id() {
  return Id::from_name("dtd_problems");
}

FontId caption_font() {
  return FontId{11.0f, FontFamily::proportional()};
}

const json::Array& array_member(const json::Value* answer, std::string_view key) {
  static const json::Array kNone;
  const json::Value* v = answer != nullptr && answer->if_object() ? answer->find(key) : nullptr;
  const json::Array* a = v != nullptr ? v->if_array() : nullptr;
  return a != nullptr ? *a : kNone;
}

// What the selection gives the tag buttons: selected items, and a text range (an anchor apart from its
// focus), which wins when both are there.
struct Targets {
  bool items = false;
  bool text = false;
  bool any() const { return items || text; }
};

Targets targets_of(const DocState& d) {
  return {!d.selection.items.empty(), d.selection.text && d.selection.text->anchor != d.selection.text->focus};
}

void tag_selection(CommandContext app, const Targets& on, json::Value tag) {
  (void)app.run(on.text ? "xml.tagText" : "xml.tag", object_of({{"tag", std::move(tag)}}));
}

void record(Context& ui, const ui::detail::SensedItem& item, WidgetRole role, std::string label) {
  if (!ui.widget_recording()) return;
  ui.record_widget({Id{item.id}, role, std::move(label), item.rect,
                    WidgetState{item.enabled, item.hovered, item.held, false, false}});
}

// One tag: its swatch, its name (a flat button that tags the selection) and Delete at the right end.
void tag_row(CommandContext app, Context& ui, std::size_t index, const json::Value& tag, const Targets& on) {
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  const std::string name(text_of(tag, "name"));
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImGuiID row_id =
      ui::detail::child_id(ui::detail::window_id("##tag"), static_cast<int>(std::min<std::size_t>(index, INT32_MAX)));
  const ui::detail::SensedItem row = ui::detail::allocate({width, kRowHeight}, 0, ui::detail::Sense::Hover);
  const Rect r = row.rect;
  const float mid = r.center().y;

  const RowButton remove = row_end_button(ui, r.max.x - 2.0f, mid, ui::detail::child_id(row_id, "delete"),
                                          i18n::tr(lang, "Delete"), 40.0f);
  const Rect name_rect{{r.min.x + kNameLeft, r.min.y + 1.0f}, {std::max(remove.rect.min.x - 6.0f, r.min.x + kNameLeft + 1.0f), r.max.y - 1.0f}};
  if (!on.any()) ImGui::BeginDisabled();
  const ui::detail::SensedItem button =
      ui::detail::sense_rect(name_rect, ui::detail::child_id(row_id, "name"), ui::detail::Sense::Click);
  if (!on.any()) ImGui::EndDisabled();
  record(ui, button, WidgetRole::Button, name);
  const bool live = button.enabled && on.any();

  if (row.visible) {
    ui::detail::WidgetPainter p(ui);
    const Rect swatch{{r.min.x + 2.0f, mid - kSwatch / 2.0f}, {r.min.x + 2.0f + kSwatch, mid + kSwatch / 2.0f}};
    if (const json::Value* c = tag.if_object() ? tag.find("color") : nullptr) {
      if (const std::optional<Color32> colour = tag_color(*c)) p->rect_filled(swatch, Rounding::same(2.0f), *colour);
    }
    const Color32 ink = live ? t.text : t.text_faint;
    const GalleyPtr g = rtl::truncated(ui, name, FontId{12.0f, FontFamily::proportional()}, ink, name_rect.width(),
                                       ParagraphDirection::first_strong);
    ui::detail::paint_galley(*p, g, {name_rect.min.x, mid}, Align2::left_center(), ink);
  }
  if (live && button.hovered) ui::detail::one_row_tooltip(ui, i18n::tr(lang, "Tag the selection"));
  if (live && button.clicked) tag_selection(app, on, json::Value(name));
  if (remove.clicked) (void)app.run("xml.deleteTag", object_of({{"name", json::Value(name)}}));
}

// One element of the structure: a flat button, framed while the pointer is on it, that selects it.
void element_row(DesignApp& app, Context& ui, std::size_t index, const json::Value& element) {
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string caption = element_caption(text_of(element, "tag"), text_of(element, "text"));
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImGuiID id = ui::detail::child_id(ui::detail::window_id("##element"),
                                          static_cast<int>(std::min<std::size_t>(index, INT32_MAX)));
  const ui::detail::SensedItem b = ui::detail::allocate({width, kElementHeight}, id, ui::detail::Sense::Click);
  record(ui, b, WidgetRole::Button, caption);
  if (b.visible) {
    ui::detail::WidgetPainter p(ui);
    if (b.hovered || b.held) p->rect_filled(b.rect, Rounding::same(3.0f), t.hover);
    const GalleyPtr g = rtl::truncated(ui, caption, caption_font(), t.text, b.rect.width() - 4.0f);
    ui::detail::paint_galley(*p, g, {b.rect.min.x + 2.0f, b.rect.center().y}, Align2::left_center(), t.text);
  }
  if (b.clicked) {
    json::Array ids;
    ids.push_back(member(element, "id"));
    (void)app.run("selection.set", object_of({{"ids", json::Value(std::move(ids))}}));
  }
}

// The problems of an "xml.validate" answer, one "path: message" each.
Problems problems_of(const json::Value& answer) {
  Problems out;
  for (const json::Value& p : array_member(&answer, "problems")) {
    out.push_back(std::string(text_of(p, "path")) + ": " + std::string(text_of(p, "message")));
  }
  return out;
}

// Without a chooser the window's path field asks and runs `command` with the path (choose.hpp).
std::optional<std::filesystem::path> pick(DesignApp& app, std::string_view kind, std::string_view title,
                                          std::string_view command) {
  return choose_open(app, kind, PathAction{std::string(title), std::string(command)});
}

// Load DTD…, Validate and Delete DTD, then the last validation's problems, read where they are kept
// (a long list is not copied each frame).
void dtd_section(DesignApp& app, Context& ui, bool dtd) {
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  if (button(ui, i18n::tr(lang, "Load DTD\u2026"), "load_dtd")) {
    if (const std::optional<std::filesystem::path> path = pick(app, "dtd", "Load DTD\u2026", "xml.loadDtd")) {
      if (auto loaded = app.run("xml.loadDtd", object_of({{"path", json::Value(path->string())}}))) {
        ui.memory().remove_temp<Problems>(problems_id());
      } else {
        app.ui_state.status = std::string(kDtdPrefix) + loaded.error();
      }
    }
  }
  ImGui::SameLine();
  if (button(ui, i18n::tr(lang, "Validate"), "validate", dtd)) {
    // A query: a failure leaves the last result as it was, without a message.
    if (EngineResult<json::Value> checked = app.session().execute("xml.validate", json::Value(json::Object{}))) {
      ui.memory().insert_temp(problems_id(), problems_of(*checked));
    }
  }
  if (dtd) {
    ImGui::SameLine();
    if (small_button(ui, i18n::tr(lang, "Delete DTD"), "delete_dtd")) {
      (void)app.run("xml.deleteDtd", json::Value(json::Object{}));
      ui.memory().remove_temp<Problems>(problems_id());
    }
  }
  const Problems* problems = ui.memory().get_temp_mut<Problems>(problems_id());
  if (problems == nullptr) return;
  if (problems->empty()) {
    (void)rtl::label(ui, rtl::plain(ui, i18n::tr(lang, "The structure is valid."), caption_font(), t.text_muted));
    return;
  }
  rows::in_view(problems->size(), [&](std::size_t i) {
    // Kept as the engine wrote them and shown in the language of the frame, the element's path as written.
    (void)rtl::label(ui, rtl::plain(ui, "\u26A0 " + chrome::shown_message(lang, (*problems)[i]), caption_font(), t.text));
  });
}

void file_row(DesignApp& app, Context& ui) {
  const std::string_view lang = app.ui_state.language;
  if (button(ui, i18n::tr(lang, "Export XML\u2026"), "export_xml")) {
    (void)app.run("app.exportXml", json::Value(json::Object{}));
  }
  ImGui::SameLine();
  if (button(ui, i18n::tr(lang, "Import XML\u2026"), "import_xml")) {
    if (const std::optional<std::filesystem::path> path = pick(app, "xml", "Import XML\u2026", "file.importXml")) {
      if (auto placed = app.run("file.importXml", object_of({{"path", json::Value(path->string())}})); !placed) {
        app.ui_state.status = std::string(kImportPrefix) + placed.error();
      }
    }
  }
}

}  // namespace tags_panel
}  // namespace

std::optional<Color32> tag_color(const json::Value& color) {
  const json::Array* a = color.if_array();
  if (a == nullptr || a->size() != 3) return std::nullopt;
  std::uint8_t bytes[3]{};
  for (std::size_t i = 0; i < 3; ++i) {
    bytes[i] = static_cast<std::uint8_t>((*a)[i].as_u64().value_or(0) & 0xFFu);
  }
  return Color32::from_rgb(bytes[0], bytes[1], bytes[2]);
}

std::string element_caption(std::string_view tag, std::string_view text) {
  std::size_t end = 0;
  for (std::size_t n = 0; n < tags_panel::kShownCharacters && end < text.size(); ++n) {
    (void)utf8::next_code_point(text, end);
  }
  std::string out = "  <";
  out.append(tag);
  out += "> ";
  out.append(text.substr(0, end));
  return out;
}

void tags(DesignApp& app, Context& ui) {
  using namespace tags_panel;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  // Held for the frame: the commands below put another answer in the memo's place.
  const std::shared_ptr<const json::Value> listed = document_answer(app.session(), ui, "xml.tags");
  const DocState* state = app.session().active_doc();
  if (listed == nullptr || state == nullptr) return;
  const Targets on = targets_of(*state);
  const json::Value* dtd_flag = listed->if_object() ? listed->find("dtd") : nullptr;
  const bool dtd = dtd_flag != nullptr && dtd_flag->as_bool().value_or(false);

  new_name_row(app, ui, "new_tag_name", i18n::tr(lang, "New tag"), kNameField, "xml.newTag", kTagsPrefix);
  const json::Array& list = array_member(listed.get(), "tags");
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
  rows::in_view(list.size(), [&](std::size_t i) { tag_row(app, ui, i, list[i], on); });
  ImGui::PopStyleVar();
  if (on.any() && small_button(ui, i18n::tr(lang, "Untag Selection"), "untag")) tag_selection(app, on, json::Value());
  // The box shows the stored switch, which only the command changes.
  bool markers = app.ui_state.tag_markers;
  if (widgets::checkbox(ui, markers, i18n::tr(lang, "Show Tag Markers")).changed) {
    (void)app.run("view.tagMarkers", object_of({{"on", json::Value(markers)}}));
  }

  ImGui::Separator();
  (void)rtl::label(ui, rtl::plain(ui, i18n::tr(lang, "Structure"), theme::semibold(12.0f), t.text_strong));
  // After the tag rows, so that an element tagged in this frame is in this frame's structure.
  const std::shared_ptr<const json::Value> structure = document_answer(app.session(), ui, "xml.structure");
  const json::Value* root = structure != nullptr && structure->if_object() ? structure->find("root") : nullptr;
  const std::string_view root_name = root != nullptr ? root->as_string().value_or("Root") : "Root";
  (void)rtl::label(ui, rtl::plain(ui, root_name, caption_font(), t.text_muted));
  const json::Array& elements = array_member(structure.get(), "elements");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
  rows::in_view(elements.size(), [&](std::size_t i) { element_row(app, ui, i, elements[i]); });
  ImGui::PopStyleVar();

  dtd_section(app, ui, dtd);
  ImGui::Separator();
  file_row(app, ui);
}

}  // namespace qv::ui::panels::interactive
