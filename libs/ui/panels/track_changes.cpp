// The Track Changes panel's switch, rows and buttons, on the toolkit's item calls (imgui_internal.h)
// and the list clipper.
#include "ui/panels/track_changes.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/detail/context_impl.hpp"
#include "ui/detail/widget_kit.hpp"
#include "ui/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace qv::ui::panels::track_changes {

namespace {

constexpr float kRowHeight = 22.0f;
constexpr float kListHeight = 260.0f;
constexpr float kButtonWidth = 52.0f;
constexpr std::size_t kExcerpt = 40;

// The listing of one document version: a document is never changed in place, so while the active
// document is the same object its changes are the same.
struct Listing {
  std::weak_ptr<const Document> document;
  std::shared_ptr<const std::vector<json::Value>> entries;
};

std::shared_ptr<const std::vector<json::Value>> entries_of(DesignApp& app, Context& ui) {
  const std::shared_ptr<const Document> doc = app.session().active_doc()->document;
  Listing& memo = ui.memory().get_temp_mut_or_default<Listing>(Id::from_name("track-changes-listing"));
  if (memo.entries && memo.document.lock() == doc) return memo.entries;
  auto entries = std::make_shared<std::vector<json::Value>>();
  const EngineResult<json::Value> listed = app.session().execute("changes.list", json::Value(json::Object{}));
  if (listed && listed->if_array()) {
    for (const json::Value& v : *listed->if_array()) entries->push_back(v);
  }
  memo.document = doc;
  memo.entries = entries;
  return entries;
}

std::string_view text_of(const json::Value& entry, std::string_view key) {
  const json::Value* v = entry.if_object() ? entry.find(key) : nullptr;
  return v && v->as_string() ? *v->as_string() : std::string_view{};
}

// The entry's value under `key` as it came, JSON null when missing.
json::Value value_of(const json::Value& entry, std::string_view key) {
  const json::Value* v = entry.if_object() ? entry.find(key) : nullptr;
  return v ? *v : json::Value();
}

json::Value args(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Object o;
  for (const auto& [key, value] : members) o.insert_or_assign(key, value);
  return json::Value(std::move(o));
}

// A small framed button over `rect`: whether it was clicked.
bool small_button(Context& ui, Rect rect, ImGuiID id, std::string_view label) {
  const Tokens t = Tokens::get_or_dark(ui);
  const ui::detail::SensedItem b = ui::detail::sense_rect(rect, id, ui::detail::Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{b.id}, WidgetRole::Button, std::string(label), b.rect,
                      WidgetState{b.enabled, b.hovered, b.held, false, false}});
  }
  if (b.visible) {
    ui::detail::WidgetPainter p(ui);
    if (b.hovered) p->rect_filled(rect, Rounding::same(3.0f), t.hover);
    p->rect_stroke(rect, Rounding::same(3.0f), {1.0f, t.text_muted});
    const GalleyPtr g = rtl::plain(ui, label, FontId{11.0f, FontFamily::proportional()}, t.text);
    ui::detail::paint_galley(*p, g, rect.center(), Align2::center_center(), t.text);
  }
  return b.clicked;
}

// One change: its caption (selecting the text when clicked), then Accept and Reject at the right.
void change_row(DesignApp& app, Context& ui, std::size_t index, const json::Value& entry) {
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  const std::string_view kind = text_of(entry, "kind");
  const bool deleted = kind == "deleted";
  const std::string caption = std::string(i18n::tr(lang, kind == "inserted" ? "Added" : "Deleted")) + " \u201c" +
                              excerpt(text_of(entry, "text")) + "\u201d";
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImGuiID row_id = ui::detail::child_id(ui::detail::window_id("##change"), static_cast<int>(index));
  const ui::detail::SensedItem row = ui::detail::allocate({width, kRowHeight}, row_id, ui::detail::Sense::Hover);
  const Rect r = row.rect;
  const float mid = r.min.y + kRowHeight / 2.0f;
  const Rect reject{{r.max.x - kButtonWidth, mid - 9.0f}, {r.max.x - 2.0f, mid + 9.0f}};
  const Rect accept{{reject.min.x - kButtonWidth - 2.0f, mid - 9.0f}, {reject.min.x - 4.0f, mid + 9.0f}};
  const Rect text_rect{r.min, {std::max(accept.min.x - 4.0f, r.min.x + 1.0f), r.max.y}};
  const ui::detail::SensedItem label =
      ui::detail::sense_rect(text_rect, ui::detail::child_id(row_id, "caption"), ui::detail::Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{label.id}, WidgetRole::Button, caption, label.rect,
                      WidgetState{label.enabled, label.hovered, label.held, false, false}});
  }
  if (label.visible) {
    ui::detail::WidgetPainter p(ui);
    if (label.hovered) p->rect_filled(text_rect, Rounding::same(3.0f), t.hover);
    ClipScope clip(*p, text_rect);
    const GalleyPtr g = rtl::plain(ui, caption, FontId{11.0f, FontFamily::proportional()}, t.text);
    const Rect box = ui::detail::paint_galley(*p, g, {text_rect.min.x + 4.0f, mid}, Align2::left_center(), t.text);
    if (deleted) p->line_segment({{box.min.x, mid}, {box.max.x, mid}}, {1.0f, t.text});
  }
  if (label.hovered) ui::detail::one_row_tooltip(ui, i18n::tr(lang, "Show in the text"));
  const json::Value story = value_of(entry, "story");
  const json::Value start = value_of(entry, "start");
  if (label.clicked) {
    (void)app.run("text.select", args({{"story", story}, {"anchor", start}, {"focus", value_of(entry, "end")}}));
  }
  if (small_button(ui, accept, ui::detail::child_id(row_id, "accept"), i18n::tr(lang, "Accept"))) {
    (void)app.run("changes.accept", args({{"story", story}, {"start", start}}));
  }
  if (small_button(ui, reject, ui::detail::child_id(row_id, "reject"), i18n::tr(lang, "Reject"))) {
    (void)app.run("changes.reject", args({{"story", story}, {"start", start}}));
  }
}

}  // namespace

std::string excerpt(std::string_view text) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size() && chars < kExcerpt; ++chars) {
    std::size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    if (text[i] == '\n') {
      out += "\u00b6";
    } else {
      out.append(text.substr(i, next - i));
    }
    i = next;
  }
  return out;
}

void show(DesignApp& app, Context& ui) {
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  bool on = state->document->settings.track_changes;
  if (widgets::checkbox(ui, on, i18n::tr(lang, "Track Changes in All Stories")).changed) (void)app.run("changes.track", args({{"on", json::Value(on)}}));
  if (app.session().active_doc() == nullptr) return;
  const std::shared_ptr<const std::vector<json::Value>> shared = entries_of(app, ui);
  const std::vector<json::Value>& entries = *shared;
  ImGui::Separator();
  if (entries.empty()) {
    const GalleyPtr g = rtl::plain(ui, i18n::tr(lang, "No changes."), FontId{11.0f, FontFamily::proportional()}, t.text_muted);
    (void)rtl::label(ui, g);
    return;
  }
  const float list_height = std::min(kListHeight, static_cast<float>(entries.size()) * (kRowHeight + ImGui::GetStyle().ItemSpacing.y));
  ImGui::BeginChild("##changes", ImVec2(0.0f, list_height), false);
  // Only the rows in view are laid out: a document of thousands of changes costs a screenful.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(entries.size()), kRowHeight + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      change_row(app, ui, static_cast<std::size_t>(i), entries[static_cast<std::size_t>(i)]);
    }
  }
  ImGui::EndChild();
  ImGui::Separator();
  const auto [accept_all, reject_all] = widgets::button_pair(ui, i18n::tr(lang, "Accept All"), i18n::tr(lang, "Reject All"));
  if (accept_all) (void)app.run("changes.acceptAll", json::Value(json::Object{}));
  if (reject_all) (void)app.run("changes.rejectAll", json::Value(json::Object{}));
}

}  // namespace qv::ui::panels::track_changes
