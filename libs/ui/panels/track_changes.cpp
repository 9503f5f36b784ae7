// The Track Changes panel's switch, rows and buttons, on the toolkit's item calls (imgui_internal.h)
// and its list clipper.
#include "ui/panels/track_changes.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::interactive {

namespace {

// The height each row reserves. The step from one row to the next also includes the style's item
// spacing, which track_changes adds when it works out the pitch.
constexpr float kRowHeight = 22.0f;
constexpr float kListHeight = 260.0f;
constexpr float kButtonMinWidth = 44.0f;
// Counted in UTF-8 characters, not bytes, so an excerpt can be longer than 40 bytes.
constexpr std::size_t kExcerpt = 40;

FontId row_font() {
  return FontId{11.0f, FontFamily::proportional()};
}

// One change: its caption (selecting the text when clicked), then Accept and Reject at the right.
void change_row(CommandContext app, Context& ui, int index, const json::Value& entry) {
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  const std::string_view kind = text_of(entry, "kind");
  const std::string caption = std::string(i18n::tr(lang, kind == "inserted" ? "Added" : "Deleted")) +
                              " \u201c" + change_excerpt(text_of(entry, "text")) + "\u201d";
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The index goes into the row's id, so the "reject", "accept" and "caption" ids made from it
  // differ between rows although their names repeat.
  const ImGuiID row_id = ui::detail::child_id(ui::detail::window_id("##change"), index);
  // The row only takes its place in the layout: an id of its own would be the hovered item and keep
  // the caption and the buttons over it from the pointer.
  const Rect r = ui::detail::allocate({width, kRowHeight}, 0, ui::detail::Sense::Hover).rect;
  const float mid = r.center().y;
  // The row is filled from its right edge inwards, so Reject must be placed first: Accept's edge
  // is taken from Reject's, and the caption gets what is left. In a row from 0 to 300 with both
  // buttons at their minimum width of 44, Reject spans 254 to 298, Accept 206 to 250, and the
  // caption ends at 202.
  const RowButton reject = row_end_button(ui, r.max.x - 2.0f, mid, ui::detail::child_id(row_id, "reject"),
                                          i18n::tr(lang, "Reject"), kButtonMinWidth);
  const RowButton accept = row_end_button(ui, reject.rect.min.x - 4.0f, mid, ui::detail::child_id(row_id, "accept"),
                                          i18n::tr(lang, "Accept"), kButtonMinWidth);
  // At least one unit wide, so a panel narrower than its buttons does not give the caption an
  // inverted rectangle.
  const Rect text_rect{r.min, {std::max(accept.rect.min.x - 4.0f, r.min.x + 1.0f), r.max.y}};
  const ui::detail::SensedItem label =
      ui::detail::sense_rect(text_rect, ui::detail::child_id(row_id, "caption"), ui::detail::Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{label.id}, WidgetRole::Button, caption, label.rect,
                      WidgetState{label.enabled, label.hovered, label.held, false, false}});
  }
  if (label.visible) {
    ui::detail::WidgetPainter p(ui);
    if (label.hovered) p->rect_filled(text_rect, Rounding::same(3.0f), t.hover);
    // The caption is laid out whole and not shortened, so without the clip a long one would run
    // under Accept.
    ClipScope clip(*p, text_rect);
    const GalleyPtr g = rtl::plain(ui, caption, row_font(), t.text);
    const Rect box =
        ui::detail::paint_galley(*p, g, {text_rect.min.x + 4.0f, mid}, Align2::left_center(), t.text);
    // Drawn across the box of the painted text, so the strike ends with the words and not with the
    // row.
    if (kind == "deleted") p->line_segment({box.min.x, mid}, {box.max.x, mid}, {1.0f, t.text});
  }
  if (label.hovered) ui::detail::one_row_tooltip(ui, i18n::tr(lang, "Show in the text"));
  const json::Value story = member(entry, "story");
  const json::Value start = member(entry, "start");
  if (label.clicked) {
    (void)app.run("text.select",
                  object_of({{"story", story}, {"anchor", start}, {"focus", member(entry, "end")}}));
  }
  // The story and the start are enough to name the change here; only the selection above needs its
  // end as well.
  if (accept.clicked) (void)app.run("changes.accept", object_of({{"story", story}, {"start", start}}));
  if (reject.clicked) (void)app.run("changes.reject", object_of({{"story", story}, {"start", start}}));
}

}  // namespace

// Walks the text one UTF-8 character at a time and stops after kExcerpt of them, so the cut never
// splits a character. For "a", a line feed and "é" (four bytes) the loop runs three times and
// gives "a¶é". Empty text gives an empty excerpt. A combining accent counts as a character of its
// own.
std::string change_excerpt(std::string_view text) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size() && chars < kExcerpt; ++chars) {
    // Starting one past i moves the loop on by at least a byte, even on malformed text; stray
    // continuation bytes are taken along with the character before them.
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

void track_changes(CommandContext app, Context& ui) {
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  // A copy for the checkbox to flip. The document changes only through the command, and the next
  // frame reads the setting from it again.
  bool on = state->document->settings.track_changes;
  if (widgets::checkbox(ui, on, i18n::tr(lang, "Track Changes in All Stories")).changed) {
    (void)app.run("changes.track", object_of({{"on", json::Value(on)}}));
  }
  // Looked up again because the command above may have run; state is not used past this point.
  if (app.session().active_doc() == nullptr) return;
  // This pointer holds the listing until the function ends, so after a click on Accept or Reject
  // the remaining rows are still drawn from the list the frame began with.
  const std::shared_ptr<const json::Value> listed = listing(app.session(), ui, "changes.list");
  const json::Array& entries = array_of(listed);
  ImGui::Separator();
  if (entries.empty()) {
    (void)rtl::label(ui, rtl::plain(ui, i18n::tr(lang, "No changes."), row_font(), t.text_muted));
    // Without changes the list is left out, and Accept All and Reject All with it.
    return;
  }
  // Has to equal what change_row takes up in the layout, since the clipper turns the scroll
  // position into row numbers with it.
  const float pitch = kRowHeight + ImGui::GetStyle().ItemSpacing.y;
  // A short list takes only the height it needs. With an item spacing of 4 the pitch is 26, so
  // three changes take 78 and from ten on the list stays at 260 and scrolls.
  const float list_height = std::min(kListHeight, static_cast<float>(entries.size()) * pitch);
  ui::detail::begin_scrolling_child("##changes", ImVec2(0.0f, list_height), false, 0);
  // Only the rows in view are laid out and drawn: thousands of changes cost a screenful.
  ImGuiListClipper clipper;
  // The clipper counts in int, so the size is capped before the cast.
  clipper.Begin(static_cast<int>(std::min<std::size_t>(entries.size(), INT32_MAX)), pitch);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      change_row(app, ui, i, entries[static_cast<std::size_t>(i)]);
    }
  }
  // Closed before the buttons are drawn, so they stay under the list and do not scroll with it.
  ImGui::EndChild();
  ImGui::Separator();
  const auto [accept_all, reject_all] =
      widgets::button_pair(ui, i18n::tr(lang, "Accept All"), i18n::tr(lang, "Reject All"));
  if (accept_all) (void)app.run("changes.acceptAll", json::Value(json::Object{}));
  if (reject_all) (void)app.run("changes.rejectAll", json::Value(json::Object{}));
}

}  // namespace qv::ui::panels::interactive
