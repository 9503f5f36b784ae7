// The Notes panel, on the toolkit's item calls for the text field, the buttons and the frames.
#include "ui/panels/notes/notes.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "kit/rtl.hpp"
#include "kit/style.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::notes {

namespace {

constexpr float kFrameMargin = 6.0f;

// The new note's field: two lines high, as wide as the panel, the hint shown while it is empty (the
// toolkit draws it itself, so it gets the hint in visual order).
void note_field(Context& ui, std::string& text, std::string_view hint_text) {
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float height = ImGui::GetTextLineHeight() * 2 + ImGui::GetStyle().FramePadding.y * 2;
  const std::string hint = rtl::display_order(hint_text);
  ImGui::InputTextEx("##new_note_text", hint.c_str(), text.data(), static_cast<int>(text.capacity() + 1),
                     ImVec2(width, height),
                     static_cast<ImGuiInputTextFlags>(ImGuiInputTextFlags_Multiline) | ImGuiInputTextFlags_CallbackResize,
                     ui::detail::grow_string, &text);
  dialogs::record_item(ui, WidgetRole::TextField, "new_note_text");
}

// The last height each note's frame was drawn at, by the note's place in the list. A frame out of view
// takes that much room without being laid out, so a frame of the panel costs the notes in view, not
// every note of the document. A height goes stale when the list or the panel's width changes and is
// put right when its frame next comes into view.
struct FrameHeights {
  std::vector<float> heights;  // 0: never drawn
};

// One note in a frame of the toolkit's group look: its author, its text and its three buttons. Returns
// the frame's height.
float note_frame(CommandContext app, Context& ui, std::size_t index, const json::Value& note) {
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  const json::Value story = member(note, "story");
  const json::Value id = member(note, "id");
  const json::Value* at_value = note.if_object() ? note.find("at") : nullptr;
  const std::uint64_t at = at_value ? at_value->as_u64().value_or(0) : 0;
  ImGui::PushID(static_cast<int>(std::min<std::size_t>(index, INT32_MAX)));
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::SetCursorScreenPos(ImVec2(top.x + kFrameMargin, top.y + kFrameMargin));
  ui::detail::drop_text_offset();
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(top.x - ImGui::GetWindowPos().x + width - kFrameMargin);
  const std::string_view author = text_of(note, "author");
  if (!author.empty()) {
    LayoutJob job = LayoutJob::simple_singleline(std::string(author), FontId{10.5f, FontFamily::proportional()}, t.text_muted);
    job.paragraph_direction = ParagraphDirection::first_strong;  // the author's own name
    (void)rtl::label(ui, job);
  }
  (void)rtl::label(ui, text_of(note, "text"), ParagraphDirection::first_strong);
  ImGui::PopTextWrapPos();
  const auto send = [&](std::string_view command, std::initializer_list<std::pair<std::string_view, json::Value>> more) {
    json::Object args;
    args.insert_or_assign("story", story);
    for (const auto& [key, value] : more) args.insert_or_assign(key, value);
    (void)app.run(command, json::Value(std::move(args)));
  };
  if (small_button(ui, i18n::tr(lang, "Go To"), "goto")) {
    send("text.select", {{"anchor", json::Value(at)}, {"focus", json::Value(at + story::MARK_LENGTH)}});
  }
  ImGui::SameLine();
  if (small_button(ui, i18n::tr(lang, "Convert to Text"), "convert")) send("note.convertToText", {{"id", id}});
  ImGui::SameLine();
  if (small_button(ui, i18n::tr(lang, "Delete"), "delete")) send("note.delete", {{"id", id}});
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + kFrameMargin;
  const WidgetVisuals& look = ui.style().visuals.widgets.noninteractive;
  {
    ui::detail::WidgetPainter p(ui);
    p->rect_stroke(Rect{{top.x, top.y}, {top.x + width, bottom}}, look.rounding, look.bg_stroke);
  }
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(width, bottom - top.y));
  ImGui::PopID();
  return bottom - top.y;
}

// The frames of the notes, those out of view as room of their last height (the frames run together
// into one stretch of room between two in view).
void note_frames(CommandContext app, Context& ui, const json::Array& notes) {
  // Taken out while the frames are drawn, which may store things of their own in the memory.
  const Id memo_id = Id::from_name("notes_panel_heights");
  FrameHeights memo = ui.memory().take_temp<FrameHeights>(memo_id).value_or(FrameHeights{});
  memo.heights.resize(notes.size(), 0.0f);
  // A frame never drawn: an author, a line of text and the buttons.
  const float guess = ImGui::GetTextLineHeightWithSpacing() * 2 + ImGui::GetFrameHeight() + kFrameMargin * 2;
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  float room = 0.0f;  // not yet taken: the frames out of view since the last one drawn, with their spacing
  const auto take_room = [&] {
    if (room > 0.0f) ImGui::Dummy(ImVec2(width, room - spacing));
    room = 0.0f;
  };
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const float height = memo.heights[i] > 0.0f ? memo.heights[i] : guess;
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const ImVec2 top(cursor.x, cursor.y + room);
    if (!ImGui::IsRectVisible(top, ImVec2(top.x + width, top.y + height))) {
      room += height + spacing;
      continue;
    }
    take_room();
    memo.heights[i] = note_frame(app, ui, i, notes[i]);
  }
  take_room();
  ui.memory().insert_temp(memo_id, std::move(memo));
}

}  // namespace

void show(CommandContext app, Context& ui) {
  const std::shared_ptr<const json::Value> listed = listing(app.session(), ui, "note.list");
  if (!listed) return;
  const DocState* d = app.session().active_doc();
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  const json::Array& notes = array_of(listed);

  const Id text_id = Id::from_name("new_note_text");
  std::string text = ui.memory().get_temp<std::string>(text_id).value_or(std::string());
  note_field(ui, text, i18n::tr(lang, "Note text"));
  const std::string_view wanted = utf8::trim_white_space(text);
  const bool can_add = d != nullptr && d->selection.text.has_value() && !wanted.empty();
  if (button(ui, i18n::tr(lang, "New Note at Cursor"), "new_note", can_add)) {
    json::Object args;
    args.insert_or_assign("text", json::Value(wanted));
    auto made = app.run("note.new", json::Value(std::move(args)));
    if (made) {
      text.clear();
    } else {
      app.ui_state.status = "Notes: " + made.error();
    }
  }
  ui.memory().insert_temp(text_id, text);
  ImGui::Separator();

  if (notes.empty()) {
    (void)rtl::label(ui, LayoutJob::simple_singleline(std::string(i18n::tr(lang, "No notes in this document.")),
                                                      FontId{11.0f, FontFamily::proportional()}, t.text_muted));
    return;
  }
  note_frames(app, ui, notes);
}

}  // namespace qv::ui::panels::notes
