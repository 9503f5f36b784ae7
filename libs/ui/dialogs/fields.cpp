// The field widgets of the dialog bodies, the field list of a dialog whose body is still to come, and
// the change test of a seeded dialog.
#include "ui/dialogs/fields.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json_write.hpp"
#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/dialogs/command_form.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/form_arguments.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/line_wrap.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::dialogs {

namespace {

// The closed face of the drop-down bound to `key`; true while its list is open (EndCombo follows).
bool begin_field_combo(Context& ctx, std::string_view key, const std::string& face, float width) {
  return begin_combo(ctx, "##combo_" + std::string(key), face, width);
}

// A check box or radio button; see check_box.
enum class Toggle { check, radio };
bool toggle(Context& ctx, Toggle kind, std::string_view label, std::string_view id, bool on,
            std::string_view recorded = {}) {
  const std::string name(recorded.empty() ? label : recorded);
  const auto draw = [&](const char* text) {
    if (kind == Toggle::radio) return ImGui::RadioButton(text, on);
    bool value = on;
    return ImGui::Checkbox(text, &value);
  };
  if (!rtl::rows_mirrored()) {
    const bool clicked = draw(grid::caption(ctx, label, id).c_str());
    record_item(ctx, WidgetRole::Checkbox, name, kind == Toggle::check ? on != clicked : on);
    return clicked;
  }
  // The box at the right and its label to its left: the toolkit's own box puts its label after it,
  // so the two are drawn apart.
  const std::string box = "##" + std::string(id);
  ImGui::AlignTextToFramePadding();
  bool clicked = false;
  {
    const ui::detail::MirroredItem mirrored(ImGui::GetFrameHeight());
    clicked = draw(box.c_str());
  }
  record_item(ctx, WidgetRole::Checkbox, name, kind == Toggle::check ? on != clicked : on);
  // The label is lowered onto the box's line as the box's own label is.
  ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
  const bool label_clicked = grid::clickable_label(ctx, std::string(label)).clicked;
  return label_clicked || clicked;
}

// The open list's rows; a click stores the row's value.
void field_combo_rows(Context& ctx, Dialog& d, std::string_view key, std::span<const Choice> choices) {
  const std::string current = d.s(key);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const bool selected = choices[i].value == current;
    if (ImGui::Selectable(rtl::display_order(choices[i].label).c_str(), selected)) d.set(key, choices[i].value);
    record_item(ctx, WidgetRole::MenuItem, choices[i].label, selected);
    ImGui::PopID();
  }
}

// The snapshot's text of a key, as the change test compares it; none when the snapshot lacks it.
std::optional<std::string> shown_text(const Dialog& d, std::string_view key) {
  const json::Value* shown = d.field(kShown);
  const json::Object* o = shown ? shown->if_object() : nullptr;
  if (o == nullptr || o->empty()) return std::nullopt;
  const json::Value* v = o->find(key);
  if (v == nullptr) return std::nullopt;
  if (const auto t = v->as_string()) return std::string(*t);
  return json::to_compact(*v).value_or(std::string());
}

ImGuiID seen_key(std::string_view id) { return ImGui::GetID((std::string(id) + "#seen").c_str()); }
int seen_mark(std::string_view shown) { return static_cast<int>(std::hash<std::string_view>{}(shown)); }

}  // namespace

void fill_defaults(Dialog& dialog, std::initializer_list<Default> defaults) {
  for (const Default& d : defaults) {
    if (dialog.field(d.key) == nullptr) dialog.set(d.key, d.value);
  }
}

bool edited(const Dialog& dialog, std::string_view key) {
  const json::Value* now = dialog.field(key);
  const std::optional<std::string> was = shown_text(dialog, key);
  // Keys the snapshot does not hold ("inset") count as changed whenever they are there.
  if (!was) return now != nullptr;
  if (now == nullptr) return false;
  return utf8::trim_white_space(dialog.s(key)) != utf8::trim_white_space(*was);
}

void status_line(std::string_view language, Context& ctx, const Dialog& d) {
  const json::Value* status = d.field(kStatus);
  if (status == nullptr || !status->as_string() || status->as_string()->empty()) return;
  ImGui::PushStyleColor(ImGuiCol_Text, grid::to_imgui(grid::muted(ctx)));
  grid::label(ctx, chrome::shown_message(language, *status->as_string()));
  ImGui::PopStyleColor();
}

void record_item(Context& ctx, WidgetRole role, const std::string& label, bool selected) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ctx.record_widget({Id::from_name(label), role, label, {{a.x, a.y}, {b.x, b.y}},
                     {true, ImGui::IsItemHovered(), ImGui::IsItemActive(), selected, ImGui::IsItemFocused()}});
}

bool button(Context& ctx, const std::string& label, float width, std::string_view recorded) {
  const std::string shown = rtl::display_order(label);
  const float w = width > 0 ? width : ImGui::CalcTextSize(shown.c_str(), nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
  bool clicked = false;
  {
    const ui::detail::MirroredItem mirrored(w);
    clicked = ImGui::Button(shown.c_str(), ImVec2(width > 0 ? width : 0, 0));
  }
  record_item(ctx, WidgetRole::Button, recorded.empty() ? label : std::string(recorded));
  return clicked;
}

bool check_box(Context& ctx, std::string_view label, std::string_view id, bool on, std::string_view recorded) {
  return toggle(ctx, Toggle::check, label, id, on, recorded);
}

bool radio(Context& ctx, std::string_view label, std::string_view id, bool chosen) {
  return toggle(ctx, Toggle::radio, label, id, chosen);
}

bool begin_combo(Context& ctx, std::string_view id, const std::string& face, float width, std::string_view recorded) {
  const std::string toolkit_id(id);
  if (width > 0) ImGui::SetNextItemWidth(width);
  const bool open = ui::detail::begin_combo(toolkit_id.c_str(), face);
  // The closed face, with the text it shows.
  record_item(ctx, WidgetRole::Other, recorded.empty() ? face : std::string(recorded));
  return open;
}

// One text item holding the whole text would give all of its glyphs to the draw list, lines out of
// view too (the toolkit clips wrapped text only at line feeds), and past some 16,000 glyphs that
// overflows the draw list's 16-bit indices and stops the program: a long file name, error or list of
// import warnings must not. Line by line, the lines out of view are skipped, and the lines stand
// exactly where the wrapped item would have put them.
void heading(Context& ctx, std::string_view text, float width, bool right_aligned) {
  const Color32 colour = Tokens::get(ctx) ? Tokens::get(ctx)->text_strong : Color32::white();
  const GalleyPtr laid = rtl::plain(ctx, text.empty() ? std::string_view(" ") : text, theme::semibold(16.0f), colour);
  if (right_aligned) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, width - laid->size().x));
  const ui::detail::SensedItem item = ui::detail::allocate(laid->size(), 0, ui::detail::Sense::Hover);
  if (!text.empty()) {
    if (ctx.widget_recording()) {
      const std::string label(text);
      ctx.record_widget({Id::from_name(label), WidgetRole::Label, label, item.rect, WidgetState{true, false, false, false, false}});
    }
    ui::detail::WidgetPainter painter(ctx);
    ui::detail::paint_galley(*painter, laid, item.rect.min, Align2::left_top(), colour);
  }
  ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));
}

float heading_width(Context& ctx, std::string_view text) {
  const Color32 colour = Tokens::get(ctx) ? Tokens::get(ctx)->text_strong : Color32::white();
  return rtl::plain(ctx, text.empty() ? std::string_view(" ") : text, theme::semibold(16.0f), colour)->size().x;
}

namespace {

// A dialog draws its texts every frame, and finding the break opportunities asks ICU: each text's
// lines are found once for its width and font and kept, under the text followed by the width, the
// size, the font and the bake it belongs to. The font's address alone would not do: the fonts are
// baked again (with more glyphs when the language changes, and by every new context), and a font of
// another bake can stand where a freed one stood, with other widths. Interface thread only; past
// kKeptWraps texts, or kKeptWrapBytes of them, all kept ones go and the count starts again.
const std::vector<LineSpan>& kept_wrap(std::string_view text, float width, ImFont* font, float size) {
  constexpr std::size_t kKeptWraps = 256;
  constexpr std::size_t kKeptWrapBytes = std::size_t{4} << 20;
  thread_local std::unordered_map<std::string, std::vector<LineSpan>> kept;
  thread_local std::vector<LineSpan> unkept;
  thread_local std::size_t kept_bytes = 0;
  const auto width_of = [font, size](std::string_view range) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, range.data(), range.data() + range.size()).x;
  };
  // The context keeps itself in its toolkit context's user data (ContextImpl::set_up_toolkit); a
  // font of no context's bake is wrapped afresh each time.
  auto* c = static_cast<ui::detail::ContextImpl*>(ImGui::GetIO().UserData);
  if (c == nullptr) {
    unkept = wrap_lines(text, std::max(1.0f, width), width_of);
    return unkept;
  }
  const std::uint64_t bake = c->fonts.impl().bake;
  std::string key(text);
  key.append(reinterpret_cast<const char*>(&width), sizeof width);
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  key.append(reinterpret_cast<const char*>(&font), sizeof font);
  key.append(reinterpret_cast<const char*>(&bake), sizeof bake);
  if (auto found = kept.find(key); found != kept.end()) return found->second;
  if (kept.size() >= kKeptWraps || kept_bytes + key.size() > kKeptWrapBytes) {
    kept.clear();
    kept_bytes = 0;
  }
  kept_bytes += key.size();
  std::vector<LineSpan> lines = wrap_lines(text, std::max(1.0f, width), width_of);
  return kept.insert_or_assign(std::move(key), std::move(lines)).first->second;
}

}  // namespace

void wrapped_text(std::string_view text, float width) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // A copy: the kept lines may go as the next text is wrapped.
  const std::vector<LineSpan> lines = kept_wrap(text, width, ImGui::GetFont(), ImGui::GetFontSize());
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 == lines.size()) ImGui::PopStyleVar();  // the last line keeps the spacing below the text
    const std::string_view line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
    const std::string shown = rtl::may_have_rtl(line) ? rtl::display_order(line) : std::string(line);
    const ui::detail::MirroredItem mirrored(ImGui::CalcTextSize(shown.c_str()).x);
    ImGui::TextUnformatted(shown.c_str());
  }
}

void focus_next_afresh() {
  // The toolkit keeps one text state, that of the last box edited, and a box that takes the keyboard
  // by a keyboard move carries over its caret when the state is still its own. Let go while no box
  // edits with it, the state is made afresh and the text selected.
  ImGuiContext& g = *GImGui;
  if (g.InputTextState.ID != 0 && g.InputTextState.ID != g.ActiveId) g.InputTextState.ID = 0;
  ImGui::SetKeyboardFocusHere();
}

// While a box has the keyboard the toolkit edits a text of its own and writes it over the value
// whenever the two differ, so a value put in the field meanwhile (a control client's, the body's own
// after a button) would be lost. What the box showed in the last frame is kept in the toolkit's memory
// (a hash, under the box's id); a value that differs from it in the next frame was written from
// outside, and the box lets go of its own text (the caller then asks for the keyboard again, just
// before the box, to take it over the new value). Typing changes both at once.
bool let_go_if_written(std::string_view id, std::string_view shown) {
  const ImGuiID box = ImGui::GetID(id.data(), id.data() + id.size());
  if (ImGui::GetActiveID() == 0 || ImGui::GetActiveID() != box) return false;
  const int now = seen_mark(shown);
  if (ImGui::GetStateStorage()->GetInt(seen_key(id), now) == now) return false;
  ImGui::ClearActiveID();
  return true;
}

void remember_shown(std::string_view id, std::string_view shown) {
  ImGui::GetStateStorage()->SetInt(seen_key(id), seen_mark(shown));
}

void text_field(Context& ctx, Dialog& d, std::string_view key, float width, std::string_view hint) {
  text_field_showing(ctx, d, key, width, d.s(key), hint);
}

void text_field_showing(Context& ctx, Dialog& d, std::string_view key, float width, const std::string& shown,
                        std::string_view hint) {
  std::string text = shown;
  const std::string id = "##" + std::string(key);
  const bool reload = let_go_if_written(id, d.s(key));
  // A width of 0 or less is the toolkit's (up to the right edge for -1): taken here, at the cursor,
  // since the mirrored item moves the cursor before the toolkit measures.
  ImGui::SetNextItemWidth(width);
  const float w = width > 0 ? width : ImGui::CalcItemWidth();
  ImGui::SetNextItemWidth(w);
  const ui::detail::MirroredItem mirrored(w);
  if (reload) focus_next_afresh();
  take_first_focus();
  const bool changed =
      hint.empty()
          ? ImGui::InputText(id.c_str(), text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                             ui::detail::grow_string, &text)
          : ImGui::InputTextWithHint(id.c_str(), rtl::display_order(hint).c_str(), text.data(), text.capacity() + 1,
                                     ImGuiInputTextFlags_CallbackResize, ui::detail::grow_string, &text);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  WidgetRecord record{Id::from_name(key), WidgetRole::TextField, std::string(key), {{a.x, a.y}, {b.x, b.y}},
                      {true, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, ImGui::IsItemFocused()}};
  record.text = text;
  ctx.record_widget(std::move(record));
  if (changed) d.set(key, json::Value(text));
  remember_shown(id, d.s(key));
}

void text_area(Context& ctx, Dialog& d, std::string_view key, float width, float height) {
  std::string text = d.s(key);
  const std::string id = "##" + std::string(key);
  // Escape ends the editing inside the box, so the box was active before it drew but is not after:
  // that key is the box's too.
  const bool was_active = ImGui::GetActiveID() != 0 && ImGui::GetActiveID() == ImGui::GetID(id.c_str());
  const bool reload = let_go_if_written(id, d.s(key));
  const ui::detail::MirroredItem mirrored(width);
  if (reload) focus_next_afresh();
  take_first_focus();
  if (ImGui::InputTextMultiline(id.c_str(), text.data(), text.capacity() + 1, ImVec2(width, height),
                                ImGuiInputTextFlags_CallbackResize, ui::detail::grow_string, &text)) {
    d.set(key, json::Value(text));
  }
  remember_shown(id, d.s(key));
  record_item(ctx, WidgetRole::TextField, std::string(key));
  if (was_active || ImGui::IsItemActive()) claim_keys();
}

void check(Context& ctx, Dialog& d, std::string_view key, std::string_view label) {
  const bool on = d.b(key);
  if (check_box(ctx, label, key, on)) d.set(key, !on);
}

void combo(Context& ctx, Dialog& d, std::string_view key, std::span<const Choice> choices) {
  const std::string current = d.s(key);
  std::string face = current;
  for (const Choice& c : choices) {
    if (c.value == current) {
      face = c.label;
      break;
    }
  }
  combo_showing(ctx, d, key, choices, face, 170);
}

void combo_showing(Context& ctx, Dialog& d, std::string_view key, std::span<const Choice> choices,
                   const std::string& face, float width) {
  if (!begin_field_combo(ctx, key, face, width)) return;
  field_combo_rows(ctx, d, key, choices);
  ImGui::EndCombo();
}

void combo_listing(Context& ctx, Dialog& d, std::string_view key, const std::function<std::vector<Choice>()>& choices,
                   const std::string& face, float width) {
  if (!begin_field_combo(ctx, key, face, width)) return;
  field_combo_rows(ctx, d, key, choices());
  ImGui::EndCombo();
}

void translated_combo(std::string_view language, Context& ctx, Dialog& d, std::string_view key,
                      std::span<const Choice> choices) {
  std::vector<Choice> shown(choices.begin(), choices.end());
  for (Choice& c : shown) c.label = std::string(i18n::tr(language, c.label));
  combo(ctx, d, key, shown);
}

void translated_combo_showing(std::string_view language, Context& ctx, Dialog& d, std::string_view key,
                              std::span<const Choice> choices, const std::string& face, float width) {
  std::vector<Choice> shown;
  shown.reserve(choices.size());
  for (const Choice& c : choices) shown.push_back({c.value, std::string(i18n::tr(language, c.label))});
  combo_showing(ctx, d, key, shown, face, width);
}

std::vector<Choice> style_choices(const Session& session, std::string_view language, bool character) {
  std::vector<Choice> out;
  const DocState* doc = session.active_doc();
  if (doc == nullptr) return out;
  const auto label = [&](const std::string& name) {
    if (name == "[None]" || name == "[Basic Paragraph]" || name == "[No Paragraph Style]") {
      return std::string(i18n::tr(language, name));
    }
    return name;
  };
  const auto& styles = *doc->document->styles;
  if (character) {
    for (const auto& s : styles.character) out.push_back({s.name, label(s.name)});
    if (std::ranges::none_of(out, [](const Choice& c) { return c.value == "[None]"; })) {
      out.insert(out.begin(), Choice{"[None]", std::string(i18n::tr(language, "[None]"))});
    }
  } else {
    for (const auto& s : styles.paragraph) out.push_back({s.name, label(s.name)});
  }
  return out;
}

std::vector<Choice> swatch_choices(const Session& session, std::string_view language, bool gradients) {
  std::vector<Choice> out;
  const DocState* doc = session.active_doc();
  if (doc == nullptr) return out;
  for (const Swatch& s : doc->document->swatches) {
    if (!gradients && s.value.kind() == SwatchValue::Kind::Gradient) continue;
    out.push_back({s.name, std::string(panels::swatch_label(language, s.name))});
  }
  return out;
}

void style_combo(const Session& session, std::string_view language, Context& ctx, Dialog& d, std::string_view key,
                 bool character) {
  const std::vector<Choice> choices = style_choices(session, language, character);
  combo(ctx, d, key, choices);
}

void field_list(CommandContext app, Context& ctx, Dialog& d) {
  if (!ImGui::BeginTable("dialog_fields", 2, grid::kFitFlags)) return;
  std::vector<std::string> keys;
  for (const json::Member& m : d.fields.members()) {
    const std::string_view key = m.key;
    if (key.starts_with("_") || key == "status") continue;
    const json::Kind k = m.value.kind();
    if (k == json::Kind::array || k == json::Kind::object) continue;
    keys.emplace_back(key);
  }
  for (const std::string& key : keys) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    const std::string caption(form_caption_label(app.ui_state.language, {}, key));
    if (!caption.empty()) rtl::label(ctx, caption);
    ImGui::TableNextColumn();
    if (d.field(key)->kind() == json::Kind::boolean) {
      check(ctx, d, key, "");
    } else if (d.s(key).find('\n') != std::string::npos) {
      // A text of several lines keeps its line breaks in a box of several lines.
      text_area(ctx, d, key, 240, 4 * ImGui::GetTextLineHeightWithSpacing());
    } else {
      text_field(ctx, d, key, 240);
    }
  }
  ImGui::EndTable();
}

std::string case_folded(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.foldCase();
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace qv::ui::dialogs
