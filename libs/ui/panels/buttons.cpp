// The Buttons and Forms panel's two sections, on the toolkit's item calls (imgui_internal.h).
#include "ui/panels/buttons.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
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
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::interactive {

// Its own namespace: the panels of this namespace are compiled together.
namespace buttons_panel {
namespace {

// Shown untranslated, as the status line's other prefixed texts of the panels are.
constexpr std::string_view kPrefix = "Buttons: ";
constexpr float kLabelColumn = 92.0f;  // where a row's field starts
constexpr float kPagePointsPerStep = 4.0f;

// The actions in the order the drop-down offers them: what "button.set" is sent as "action", and the
// label.
struct ActionChoice {
  std::string_view id;
  std::string_view label;
};
constexpr std::array<ActionChoice, 7> kActions{{{"none", "Not a button"},
                                                {"nextPage", "Go To Next Page"},
                                                {"previousPage", "Go To Previous Page"},
                                                {"firstPage", "Go To First Page"},
                                                {"lastPage", "Go To Last Page"},
                                                {"page", "Go To Page"},
                                                {"url", "Go To URL"}}};

// The kinds in the order of the drop-down after "Not a form field", with their JSON names.
struct KindChoice {
  FieldKind kind;
  std::string_view json;
  std::string_view label;
};
constexpr std::array<KindChoice, 5> kKinds{{{FieldKind::textField, "textField", "Text Field"},
                                            {FieldKind::checkBox, "checkBox", "Check Box"},
                                            {FieldKind::comboBox, "comboBox", "Combo Box"},
                                            {FieldKind::listBox, "listBox", "List Box"},
                                            {FieldKind::signature, "signature", "Signature Field"}}};

const KindChoice& kind_choice(FieldKind kind) {
  for (const KindChoice& k : kKinds) {
    if (k.kind == kind) return k;
  }
  return kKinds.front();
}

// The position in kActions of the action an item has (0 for none).
std::size_t action_index(const std::optional<ButtonAction>& action) {
  if (!action) return 0;
  switch (action->kind()) {
    case ButtonAction::Kind::goToNextPage:
      return 1;
    case ButtonAction::Kind::goToPreviousPage:
      return 2;
    case ButtonAction::Kind::goToFirstPage:
      return 3;
    case ButtonAction::Kind::goToLastPage:
      return 4;
    case ButtonAction::Kind::goToPage:
      return 5;
    case ButtonAction::Kind::goToUrl:
      return 6;
  }
  return 0;
}

// A version of the document and its selection: the uid is never given out twice, the revisions rise
// with every change of the document and of the selection.
struct Version {
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  std::uint64_t selection_revision = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

// What the panel shows of the first selected object, the document's page count and the version they
// were read from.
struct View {
  Version version;
  std::uint64_t item = 0;
  std::optional<ButtonAction> action;
  std::optional<FormField> field;
  std::size_t pages = 0;
};

// The view of the last version read: the lookup walks the document, so it runs once per change
// rather than once per frame.
struct ViewMemo {
  bool valid = false;
  View view;
};

const View& first_selected(Context& ui, const DocState& d) {
  ViewMemo& memo = ui.memory().get_temp_mut_or_default<ViewMemo>(Id::from_name("buttons_panel"));
  const Version now{d.uid, d.revision, d.selection_revision};
  if (!memo.valid || memo.view.version != now) {
    memo = ViewMemo{true, {}};
    memo.view.version = now;
    memo.view.item = d.selection.items.front().value;
    // Document::item looks on the document and the parent spreads and into groups; an id it does not
    // find shows as an object that is neither button nor field.
    if (const Item* item = d.document->item(d.selection.items.front())) {
      memo.view.action = item->button;
      memo.view.field = item->form_field;
    }
    for (const Shared<Spread>& s : d.document->spreads) memo.view.pages += s ? s->pages.size() : 0;
  }
  return memo.view;
}

// The texts of a form field being edited, and the version they were seeded from.
struct FormEdit {
  std::string name;
  std::string value;
  std::string choices;
  Version seeded;
};

// The address of a go-to-URL button being edited, and the version it was seeded from.
struct UrlEdit {
  std::string url;
  Version seeded;
};

// Whether one of the panel's text fields named `names` has the keyboard: its buffer then holds what
// the person is typing, which seeding it again would throw away. (The fields take their toolkit ids
// from "##" and the name, at the level the sections draw them.)
bool typing_in(std::initializer_list<std::string_view> names) {
  const ImGuiID active = ImGui::GetActiveID();
  if (active == 0) return false;
  return std::ranges::any_of(names, [&](std::string_view n) { return ImGui::GetID(("##" + std::string(n)).c_str()) == active; });
}

// A buffer from the toolkit's temporary memory while it was seeded from the version shown or is being
// typed in; none otherwise, so that the caller seeds it from the document again: after an undo, a
// redo or a command from elsewhere the fields show the object as it now is, and a later edit does not
// send the old texts back.
template <class Buffer>
std::optional<Buffer> kept_buffer(Context& ui, Id id, const Version& shown, std::initializer_list<std::string_view> fields) {
  std::optional<Buffer> kept = ui.memory().get_temp<Buffer>(id);
  if (kept && kept->seeded != shown && !typing_in(fields)) kept.reset();
  return kept;
}

FontId caption_font() {
  return FontId{11.0f, FontFamily::proportional()};
}

// A row's label, centred on the 21-point fields beside it, and the cursor moved to the row's field.
void row_label(Context& ui, std::string_view text) {
  const float top = ImGui::GetCursorPosY();
  const GalleyPtr g = rtl::plain(ui, text, caption_font(), Tokens::get_or_dark(ui).text);
  if (const float dy = (21.0f - g->size().y) * 0.5f; dy > 0.0f) ImGui::SetCursorPosY(top + dy);
  ui::detail::drop_text_offset();
  (void)rtl::label(ui, g);
  ImGui::SameLine(kLabelColumn);
  ImGui::SetCursorPosY(top);
}

float rest_of_row() {
  return std::max(ImGui::GetContentRegionAvail().x, 1.0f);
}

// A single-line text field over `text`, filling the rest of the row, recorded under `name`: whether
// it lost the keyboard focus in this frame.
bool text_field(Context& ui, std::string_view name, std::string& text) {
  const float width = rest_of_row();
  ImGui::SetNextItemWidth(width);
  const std::string label = "##" + std::string(name);
  {
    const ui::detail::MirroredItem mirrored(width);  // left of its label in a mirrored row
    ImGui::InputText(label.c_str(), text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                     ui::detail::grow_string, &text);
  }
  dialogs::record_item(ui, WidgetRole::TextField, std::string(name));
  return ImGui::IsItemDeactivated();
}

// The page field of a go-to-page button: n + 1 within 1 … pages, typed or dragged; the new value.
std::optional<int> page_field(Context& ui, int shown, int pages) {
  const float width = rest_of_row();
  ImGui::SetNextItemWidth(width);
  int value = shown;
  bool changed = false;
  {
    const ui::detail::MirroredItem mirrored(width);  // left of its label in a mirrored row
    changed = ImGui::DragInt("##button_page", &value, 1.0f / kPagePointsPerStep, 1, pages, "%d",
                             ImGuiSliderFlags_AlwaysClamp);
  }
  if (ui.widget_recording()) {
    WidgetRecord w{
        Id{GImGui->LastItemData.ID}, WidgetRole::TextField, "button_page",
        Rect{ui::detail::from_im(GImGui->LastItemData.Rect.Min),
             ui::detail::from_im(GImGui->LastItemData.Rect.Max)},
        WidgetState{true, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, ImGui::IsItemActive()}};
    w.value = static_cast<double>(shown);
    w.range = std::pair<double, double>{1.0, static_cast<double>(pages)};
    ui.record_widget(std::move(w));
  }
  if (!changed || value == shown) return std::nullopt;
  return value;
}

// A drop-down under the toolkit identifier `id`: the index picked in this frame.
std::optional<std::size_t> dropdown(Context& ui, std::string_view id, std::string_view shown,
                                    const std::vector<std::string>& items, std::size_t current) {
  ImGui::PushID(id.data(), id.data() + id.size());
  const std::optional<std::size_t> picked = widgets::dropdown_list(ui, shown, items, current, rest_of_row());
  ImGui::PopID();
  return picked;
}

void button_section(CommandContext app, Context& ui, const View& v) {
  const std::string_view lang = app.ui_state.language;
  const std::size_t current = action_index(v.action);
  const std::uint64_t page =
      current == 5 ? std::get<ButtonAction::GoToPage>(v.action->value).page : std::uint64_t{0};
  const std::string url = current == 6 ? std::get<ButtonAction::GoToUrl>(v.action->value).url : std::string();
  std::optional<json::Value> pending;

  row_label(ui, i18n::tr(lang, "On Release"));
  std::vector<std::string> labels;
  for (const ActionChoice& a : kActions) labels.emplace_back(i18n::tr(lang, a.label));
  if (const auto picked = dropdown(ui, "button_action", labels[current], labels, current)) {
    pending = object_of({{"action", json::Value(kActions[*picked].id)},
                         {"page", json::Value(page)},
                         {"url", json::Value(url.empty() ? std::string("https://") : url)}});
  }

  if (current == 6) {
    // The address being typed for this object; once written it is what the field shows.
    const Id buffer_id = Id::from_name("button_url").with(v.item);
    UrlEdit edit = kept_buffer<UrlEdit>(ui, buffer_id, v.version, {"button_url"}).value_or(UrlEdit{url, v.version});
    if (text_field(ui, "button_url", edit.url) && edit.url != url) {
      pending = object_of({{"action", json::Value("url")}, {"url", json::Value(edit.url)}});
    }
    ui.memory().insert_temp(buffer_id, std::move(edit));
  } else if (current == 5) {
    row_label(ui, i18n::tr(lang, "Page"));
    const int pages = static_cast<int>(std::clamp<std::size_t>(v.pages, 1, INT32_MAX));
    const int shown = static_cast<int>(std::min<std::uint64_t>(page, INT32_MAX - 1) + 1);
    if (const std::optional<int> n = page_field(ui, shown, pages)) {
      pending = object_of(
          {{"action", json::Value("page")}, {"page", json::Value(static_cast<std::uint64_t>(*n - 1))}});
    }
  }

  // At most one "button.set" a frame: a later control of the frame replaces an earlier one's.
  if (pending) {
    if (auto done = app.run("button.set", std::move(*pending)); !done) {
      app.ui_state.status = std::string(kPrefix) + done.error();
    }
  }
  (void)rtl::label(ui, rtl::plain(ui, i18n::tr(lang, "Buttons act in interactive PDF export."),
                                  FontId{10.5f, FontFamily::proportional()}, dialogs::grid::muted(ui)));
  ImGui::Separator();
}

json::Value flag_args(std::string_view kind, std::string_view key, bool on) {
  return object_of({{"kind", json::Value(kind)}, {key, json::Value(on)}});
}

void form_section(CommandContext app, Context& ui, const View& v) {
  const std::string_view lang = app.ui_state.language;
  row_label(ui, i18n::tr(lang, "Form Field"));
  std::vector<std::string> labels{std::string(i18n::tr(lang, "Not a form field"))};
  for (const KindChoice& k : kKinds) labels.emplace_back(i18n::tr(lang, k.label));
  const std::size_t current =
      v.field ? static_cast<std::size_t>(&kind_choice(v.field->kind) - kKinds.data()) + 1 : 0;
  if (const auto picked = dropdown(ui, "form_kind", labels[current], labels, current)) {
    if (*picked == 0) {
      (void)app.run("form.clear", json::Value(json::Object{}));
    } else {
      (void)app.run("form.set", object_of({{"kind", json::Value(kKinds[*picked - 1].json)}}));
    }
  }
  if (!v.field) return;

  // The field as read at the start of the section: what the controls below change shows next frame.
  const FormField& f = *v.field;
  const std::string_view kind = kind_choice(f.kind).json;
  const Id edit_id = Id::from_name("form_edit").with(v.item);
  std::optional<FormEdit> kept =
      kept_buffer<FormEdit>(ui, edit_id, v.version, {"form_name", "form_default", "form_choices"});
  if (!kept) {
    kept = FormEdit{f.name, f.value, {}, v.version};
    for (const std::string& o : f.options) kept->choices += (kept->choices.empty() ? "" : ", ") + o;
  }
  FormEdit edit = std::move(*kept);
  bool committed = false;

  row_label(ui, i18n::tr(lang, "Name"));
  committed |= text_field(ui, "form_name", edit.name);
  if (f.kind == FieldKind::checkBox) {
    bool on = !f.value.empty() && f.value != "Off";
    if (widgets::checkbox(ui, on, i18n::tr(lang, "Checked by default")).changed) {
      (void)app.run("form.set", object_of({{"kind", json::Value("checkBox")},
                                           {"value", json::Value(on ? std::string("On") : std::string())}}));
    }
  } else if (f.kind != FieldKind::signature) {
    row_label(ui, i18n::tr(lang, "Default"));
    committed |= text_field(ui, "form_default", edit.value);
  }
  if (f.kind == FieldKind::comboBox || f.kind == FieldKind::listBox) {
    row_label(ui, i18n::tr(lang, "Choices"));
    committed |= text_field(ui, "form_choices", edit.choices);
    if (ImGui::IsItemHovered()) ui::detail::one_row_tooltip(ui, i18n::tr(lang, "Separated by commas"));
  }
  bool required = f.required;
  if (widgets::checkbox(ui, required, i18n::tr(lang, "Required")).changed) {
    (void)app.run("form.set", flag_args(kind, "required", required));
  }
  if (f.kind == FieldKind::textField) {
    bool multiline = f.multiline;
    if (widgets::checkbox(ui, multiline, i18n::tr(lang, "Multiline")).changed) {
      (void)app.run("form.set", flag_args(kind, "multiline", multiline));
    }
  }

  if (committed) {
    // Only the texts that were changed: the command sets what it is given on every selected field,
    // and the other fields keep their own names, defaults and choices.
    json::Object args;
    args.insert_or_assign("kind", json::Value(kind));
    if (edit.name != f.name) args.insert_or_assign("name", json::Value(edit.name));
    if (edit.value != f.value) args.insert_or_assign("value", json::Value(edit.value));
    std::vector<std::string> choices = split_choices(edit.choices);
    if (choices != f.options) {
      json::Array options;
      for (std::string& o : choices) options.emplace_back(std::move(o));
      args.insert_or_assign("options", json::Value(std::move(options)));
    }
    if (args.size() > 1) (void)app.run("form.set", json::Value(std::move(args)));
    // The next frame seeds the texts from the document again.
    ui.memory().remove_temp<FormEdit>(edit_id);
  } else {
    ui.memory().insert_temp(edit_id, std::move(edit));
  }
}

}  // namespace
}  // namespace buttons_panel

std::vector<std::string> split_choices(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = utf8::trim_white_space(text.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

void buttons(CommandContext app, Context& ui) {
  using namespace buttons_panel;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  const DocState* d = app.session().active_doc();
  if (d == nullptr || d->selection.items.empty()) {
    (void)rtl::label(ui, rtl::plain(ui, i18n::tr(lang, "Select an object to make it a button."),
                                    caption_font(), dialogs::grid::muted(ui)));
    return;
  }
  // A copy: the commands the button section runs change the memo the reference would point into.
  const View v = first_selected(ui, *d);
  button_section(app, ui, v);
  form_section(app, ui, v);
}

}  // namespace qv::ui::panels::interactive
