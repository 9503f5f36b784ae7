// The Scripts panel's rows, buttons and editors, on the toolkit's item calls and the list clipper the
// link panels share; the scripts themselves are the interface state's list, edited in place.
#include "ui/panels/scripts.hpp"

#include <algorithm>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/file_read.hpp"
#include "base/json_write.hpp"
#include "base/utf8.hpp"
#include "kit/context.hpp"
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
#include "ui/panels/book.hpp"
#include "ui/panels/links/rows.hpp"
#include "ui/panels/panels.hpp"
#include "ui/state.hpp"
#include "ui/story_editor.hpp"

namespace qv::ui::panels::interactive {

namespace {
// Named apart from the other panels' helpers, which a unity build puts beside these.
namespace scripts_panel {

// Shown untranslated, as the status line's other prefixed texts of the panels are.
constexpr std::string_view kPrefix = "Scripts: ";
constexpr std::string_view kNewText = "# command.id {json} per line\n";
constexpr int kEditorRows = 8;
constexpr float kNameInset = 4.0f;

const Id kSelection = Id::from_name("scripts_sel");

struct RowAction {
  bool select = false;
  bool run = false;
};

// One script's row, as wide as the panel: highlighted when selected, framed while hovered. The name is
// painted over a button without text of its own, so a "##" in it is shown rather than read as an id.
RowAction script_row(Context& ui, std::size_t index, const std::string& name, bool selected) {
  const Tokens t = Tokens::get_or_dark(ui);
  ImGui::PushID(static_cast<int>(std::min<std::size_t>(index, INT32_MAX)));
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float height = ImGui::GetFrameHeight();
  RowAction out;
  out.select = ImGui::Selectable("##script", selected, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(width, height));
  out.run = out.select && ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  if (ui.widget_recording()) dialogs::record_item(ui, WidgetRole::Button, name, selected);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const GalleyPtr text = rtl::truncated(ui, name, FontId{12.0f, FontFamily::proportional()}, t.text,
                                        std::max(width - 2.0f * kNameInset, 1.0f), ParagraphDirection::first_strong);
  {
    ui::detail::WidgetPainter p(ui);
    ui::detail::paint_galley(*p, text, {a.x + kNameInset, (a.y + b.y) / 2.0f}, Align2::left_center(), t.text);
  }
  ImGui::PopID();
  return out;
}

// The text of a script file: a regular file (a pipe or a device would hold the frame, or never end)
// of at most kMaxScriptBytes that is well-formed UTF-8 without a NUL, which the editor would stop at
// while a run still sent what follows it.
std::expected<std::string, std::string> read_script(const std::filesystem::path& path) {
  auto bytes = file::read_regular(path, kMaxScriptBytes);
  if (!bytes) {
    if (bytes.error() == "file too large") {
      return std::unexpected("the file is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB");
    }
    return std::unexpected(utf8::lossy(bytes.error()));
  }
  std::string text(bytes->begin(), bytes->end());
  if (!utf8::valid(text)) return std::unexpected(std::string("the file is not UTF-8 text"));
  if (text.find('\0') != std::string::npos) return std::unexpected(std::string("the file holds a NUL byte"));
  return text;
}

// Load…: the chosen file appended as a script and selected; a failed reading leaves "Scripts: " and
// its text as the status message and the list as it was. A cancelled or missing dialog does nothing.
void load(CommandContext app, std::size_t& selected) {
  if (!app.services.pick_file) return;
  const std::optional<std::filesystem::path> path = app.services.pick_file("script", app.ui_state.language);
  if (!path) return;
  std::expected<std::string, std::string> text = read_script(*path);
  if (!text) {
    app.ui_state.status = std::string(kPrefix) + text.error();
    return;
  }
  app.ui_state.scripts.emplace_back(script_name(*path), std::move(*text));
  selected = app.ui_state.scripts.size() - 1;
}

// Runs a script with the text left by this frame's editing; the status message is the outcome.
void run(CommandContext app, const SavedScript& script) {
  const std::string name = script.first;
  auto done = app.run("script.run", object_of({{"text", json::Value(script.second)}}));
  if (!done) {
    app.ui_state.status = name + ": " + done.error();
    return;
  }
  const json::Value* steps = done->find("steps");
  std::string count = "null";
  if (steps) {
    if (auto written = json::to_compact(*steps)) count = std::move(*written);
  }
  app.ui_state.status = name + ": " + count + " step(s) done";
}

// Makes the next activation of a field start afresh. The toolkit keeps one field's state, undo steps
// included, under its id; the editors keep their ids whichever script they show, so without this an
// undo in one script would replay another's edits against text they were never made in.
void forget_field(const char* label) {
  const ImGuiID id = ImGui::GetID(label);
  if (ImGui::GetActiveID() == id) ImGui::ClearActiveID();
  if (ImGuiInputTextState* state = ImGui::GetInputTextState(id)) state->ID = 0;
}

// The selected script's name on one line and its text in an eight-row monospace editor that keeps
// Tab, both as wide as the panel and both changing the stored script as the user types. A text the
// field would change by its editing (a character past U+FFFF, a NUL) is shown read-only, and one over
// kMaxScriptBytes, which the field would copy and lay out whole every frame, is not shown at all;
// both say why in a muted line. `fresh` when the editors show another script than in the last frame.
void editors(CommandContext app, Context& ui, SavedScript& script, bool fresh) {
  const std::string_view lang = app.ui_state.language;
  if (fresh) {
    forget_field("##script_name");
    forget_field("##script_text");
  }
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::SetNextItemWidth(width);
  std::string& name = script.first;
  const bool name_editable = story_editor::editable(name);
  ImGuiInputTextFlags name_flags = ImGuiInputTextFlags_CallbackResize;
  if (!name_editable) name_flags |= ImGuiInputTextFlags_ReadOnly;
  ImGui::InputText("##script_name", name.data(), name.capacity() + 1, name_flags, ui::detail::grow_string, &name);
  dialogs::record_item(ui, WidgetRole::TextField, "script_name");
  std::string& text = script.second;
  if (text.size() > kMaxScriptBytes) {
    rows::empty_list(ui, i18n::tr(lang, "This script is too large to edit here; it can still be run."));
    return;
  }
  const bool text_editable = story_editor::editable(text);
  {
    const ui::detail::ToolkitFont mono(ui, ui.style().text_style(TextStyle::Monospace));
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = ImGui::GetTextLineHeight() * kEditorRows + style.FramePadding.y * 2.0f;
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_AllowTabInput;
    if (!text_editable) flags |= ImGuiInputTextFlags_ReadOnly;
    ImGui::InputTextMultiline("##script_text", text.data(), text.capacity() + 1, ImVec2(width, height), flags,
                              ui::detail::grow_string, &text);
    dialogs::record_item(ui, WidgetRole::TextField, "script_text");
  }
  if (!name_editable || !text_editable) {
    rows::empty_list(ui, i18n::tr(lang, "This script holds characters the editor cannot edit without losing "
                                        "them; it is shown read-only."));
  }
}

}  // namespace scripts_panel
}  // namespace

std::string script_name(const std::filesystem::path& path) {
  const std::string name = utf8::lossy(chapter_name(path.string()));
  return name.empty() ? std::string("Script") : name;
}

void scripts(CommandContext app, Context& ui) {
  using namespace scripts_panel;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  std::vector<SavedScript>& list = app.ui_state.scripts;
  const std::size_t shown = ui.memory().get_temp<std::size_t>(kSelection).value_or(0);
  std::size_t selected = shown;
  bool replaced = false;  // New, Load… or Delete may show another script at the same position
  std::optional<std::size_t> run_request;

  if (list.empty()) {
    rows::empty_list(ui, i18n::tr(lang, "No scripts. Add one below."));
  } else {
    rows::in_view(list.size(), [&](std::size_t i) {
      const RowAction row = script_row(ui, i, list[i].first, i == selected);
      if (row.select) selected = i;
      if (row.run) run_request = i;
    });
  }
  ImGui::Separator();

  const bool any = !list.empty();
  if (panels::button(ui, i18n::tr(lang, "Run"), "run_script", any)) run_request = selected;
  ImGui::SameLine();
  if (panels::button(ui, i18n::tr(lang, "New"), "new_script")) {
    list.emplace_back("Script " + std::to_string(list.size() + 1), std::string(kNewText));
    selected = list.size() - 1;
    replaced = true;
  }
  ImGui::SameLine();
  if (panels::button(ui, i18n::tr(lang, "Load\xE2\x80\xA6"), "load_script")) {
    load(app, selected);
    replaced = true;
  }
  ImGui::SameLine();
  if (panels::button(ui, i18n::tr(lang, "Delete"), "delete_script", any) && selected < list.size()) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(selected));
    replaced = true;
    selected = selected == 0 ? 0 : selected - 1;
  }

  if (selected < list.size()) editors(app, ui, list[selected], replaced || selected != shown);
  if (run_request && *run_request < list.size()) run(app, list[*run_request]);
  ui.memory().insert_temp(kSelection, selected);
}

}  // namespace qv::ui::panels::interactive
