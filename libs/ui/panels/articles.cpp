// The Articles panel's button and rows, on the toolkit's item calls (imgui_internal.h) and the list
// clipper the link panels share.
#include "ui/panels/articles.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/session.hpp"
#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/links/rows.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::interactive {

namespace {
// Named apart from the other panels' helpers, which a unity build puts beside these.
namespace article_panel {

constexpr float kRowHeight = 22.0f;
constexpr float kBox = 12.0f;
constexpr float kNameLeft = 20.0f;
constexpr float kGap = 6.0f;
constexpr float kButtonMinWidth = 40.0f;

void record(Context& ui, const ui::detail::SensedItem& item, WidgetRole role, std::string label, bool selected) {
  if (!ui.widget_recording()) return;
  ui.record_widget({Id{item.id}, role, std::move(label), item.rect,
                    WidgetState{item.enabled, item.hovered, item.held, selected, false}});
}

// One article: the export box, the name and the count, then Add and Delete at the right end. The
// commands go by the row's name, as the list was read at the start of the frame.
void article_line(CommandContext app, Context& ui, std::size_t index, const ArticleRow& a, bool has_items) {
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImGuiID row_id =
      ui::detail::child_id(ui::detail::window_id("##article"), static_cast<int>(std::min<std::size_t>(index, INT32_MAX)));
  // The row only takes its place in the layout: an id of its own would be the hovered item and keep
  // the box and the buttons over it from the pointer.
  const ui::detail::SensedItem row = ui::detail::allocate({width, kRowHeight}, 0, ui::detail::Sense::Hover);
  const Rect r = row.rect;
  const float mid = r.center().y;

  const Rect box{{r.min.x + 2.0f, mid - kBox / 2.0f}, {r.min.x + 2.0f + kBox, mid + kBox / 2.0f}};
  const ui::detail::SensedItem check =
      ui::detail::sense_rect(box.expand(2.0f), ui::detail::child_id(row_id, "export"), ui::detail::Sense::Click);
  record(ui, check, WidgetRole::Checkbox, "export " + a.name, a.exported);

  const RowButton remove = row_end_button(ui, r.max.x - 2.0f, mid, ui::detail::child_id(row_id, "delete"),
                                          i18n::tr(lang, "Delete"), kButtonMinWidth);
  const RowButton add = row_end_button(ui, remove.rect.min.x - 4.0f, mid, ui::detail::child_id(row_id, "add"),
                                       i18n::tr(lang, "Add"), kButtonMinWidth, has_items);

  // The name cut with an ellipsis where the count would meet it; the count right after the name.
  const std::string count = i18n::count_label(lang, "objects", a.items);
  const GalleyPtr count_text = rtl::plain(ui, count, FontId{10.5f, FontFamily::proportional()}, t.text_muted);
  const float count_width = count_text->rows.empty() ? 0.0f : count_text->size().x;
  const float name_left = r.min.x + kNameLeft;
  const float room = std::max(add.rect.min.x - kGap - name_left - count_width - kGap, 1.0f);
  const GalleyPtr name_text =
      rtl::truncated(ui, a.name, FontId{12.0f, FontFamily::proportional()}, t.text_strong, room, ParagraphDirection::first_strong);
  const float name_width = name_text->rows.empty() ? 0.0f : name_text->size().x;
  const Rect name_rect{{name_left, r.min.y}, {name_left + name_width, r.max.y}};
  const Rect count_rect{{name_rect.max.x + kGap, r.min.y}, {name_rect.max.x + kGap + count_width, r.max.y}};
  if (ui.widget_recording()) {
    ui.record_widget({Id{ui::detail::child_id(row_id, "name")}, WidgetRole::Label, a.name, name_rect, WidgetState{}});
    ui.record_widget({Id{ui::detail::child_id(row_id, "count")}, WidgetRole::Label, count, count_rect, WidgetState{}});
  }
  if (row.visible) {
    ui::detail::WidgetPainter p(ui);
    if (a.exported) {
      p->rect_filled(box, Rounding::same(2.0f), t.icon);
      const Pos2 o = box.min;
      const Pos2 tick[] = {{o.x + 2.5f, o.y + 6.0f}, {o.x + 5.0f, o.y + 8.5f}, {o.x + 9.5f, o.y + 3.5f}};
      p->polyline(tick, false, {1.5f, t.panel});
    } else {
      p->rect_stroke(box, Rounding::same(2.0f), {1.0f, t.control_border}, StrokeKind::Inside);
    }
    ui::detail::paint_galley(*p, name_text, {name_rect.min.x, mid}, Align2::left_center(), t.text_strong);
    ui::detail::paint_galley(*p, count_text, {count_rect.min.x, mid}, Align2::left_center(), t.text_muted);
  }

  if (check.hovered) ui::detail::one_row_tooltip(ui, i18n::tr(lang, "Include when exporting"));
  if (add.hovered) ui::detail::one_row_tooltip(ui, i18n::tr(lang, "Add the selection"));
  const json::Value name(a.name);
  if (check.clicked) (void)app.run("article.options", object_of({{"name", name}, {"export", json::Value(!a.exported)}}));
  if (add.clicked) (void)app.run("article.add", object_of({{"name", name}}));
  if (remove.clicked) (void)app.run("article.delete", object_of({{"name", name}}));
}

}  // namespace article_panel
}  // namespace

ArticleRow article_row(const json::Value& entry) {
  ArticleRow out;
  const json::Object* o = entry.if_object();
  if (o == nullptr) return out;
  if (const json::Value* v = entry.find("name"); v && v->if_string()) out.name = v->if_string()->str();
  if (const json::Value* v = entry.find("export"); v && v->as_bool()) out.exported = *v->as_bool();
  if (const json::Value* v = entry.find("items"); v && v->if_array()) out.items = v->if_array()->size();
  return out;
}

void articles(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  const DocState* state = app.session().active_doc();
  // Selected items only: a text selection gives the article nothing to hold.
  const bool has_items = state != nullptr && !state->selection.items.empty();
  if (panels::button(ui, i18n::tr(lang, "New Article from Selection"), "new_article", has_items)) {
    (void)app.run("article.new", json::Value(json::Object{}));
  }
  ImGui::Separator();
  // After the button, so that an article made in this frame is in this frame's list.
  const std::shared_ptr<const json::Value> listed = panels::listing(app.session(), ui, "article.list");
  const json::Array& entries = panels::array_of(listed);
  if (entries.empty()) {
    rows::empty_list(ui, i18n::tr(lang, "No articles: exports follow page order."));
    return;
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
  rows::in_view(entries.size(), [&](std::size_t i) {
    article_panel::article_line(app, ui, i, article_row(entries[i]), has_items);
  });
  ImGui::PopStyleVar();
}

}  // namespace qv::ui::panels::interactive
