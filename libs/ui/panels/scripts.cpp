// The Scripts panel's rows, buttons and editors, on the toolkit's item calls and the list clipper the
// link panels share; the scripts themselves are the interface state's list, edited in place.
#include "ui/panels/scripts.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/json_write.hpp"
#include "base/utf8.hpp"
#include "ui/app.hpp"
#include "ui/context.hpp"
#include "ui/detail/context_impl.hpp"
#include "ui/detail/widget_kit.hpp"
#include "ui/dialogs.hpp"
#include "ui/i18n.hpp"
#include "ui/memory.hpp"
#include "ui/panels/book.hpp"
#include "ui/panels/links/rows.hpp"
#include "ui/panels/panels.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/style.hpp"
#include "ui/theme.hpp"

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
                                        std::max(width - 2.0f * kNameInset, 1.0f));
  {
    ui::detail::WidgetPainter p(ui);
    ui::detail::paint_galley(*p, text, {a.x + kNameInset, (a.y + b.y) / 2.0f}, Align2::left_center(), t.text);
  }
  ImGui::PopID();
  return out;
}

// The text of a script file: a regular file (a pipe or a device would hold the frame, or never end)
// of at most kMaxScriptBytes, read through the platform's reader, that is well-formed UTF-8.
std::expected<std::string, std::string> read_script(const DesignApp& app, const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) return std::unexpected(utf8::lossy(error.message()));
  if (!std::filesystem::is_regular_file(status)) return std::unexpected(std::string("not a regular file"));
  const std::string too_large = "the file is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
  if (const std::uintmax_t size = std::filesystem::file_size(path, error); !error && size > kMaxScriptBytes) {
    return std::unexpected(too_large);
  }
  auto bytes = app.services.read(path);
  if (!bytes) return std::unexpected(utf8::lossy(bytes.error()));
  if (bytes->size() > kMaxScriptBytes) return std::unexpected(too_large);  // it grew meanwhile
  std::string text(bytes->begin(), bytes->end());
  if (!utf8::valid(text)) return std::unexpected(std::string("the file is not UTF-8 text"));
  return text;
}

// Load…: the chosen file appended as a script and selected; a failed reading leaves "Scripts: " and
// its text as the status message and the list as it was. A cancelled or missing dialog does nothing.
void load(DesignApp& app, std::size_t& selected) {
  if (!app.services.pick_file || !app.services.read) return;
  const std::optional<std::filesystem::path> path = app.services.pick_file("script");
  if (!path) return;
  std::expected<std::string, std::string> text = read_script(app, *path);
  if (!text) {
    app.ui_state.status = std::string(kPrefix) + text.error();
    return;
  }
  app.ui_state.scripts.emplace_back(script_name(*path), std::move(*text));
  selected = app.ui_state.scripts.size() - 1;
}

// Runs a script with the text left by this frame's editing; the status message is the outcome.
void run(DesignApp& app, const SavedScript& script) {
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

// The selected script's name on one line and its text in an eight-row monospace editor that keeps
// Tab, both as wide as the panel and both changing the stored script as the user types.
void editors(Context& ui, SavedScript& script) {
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::SetNextItemWidth(width);
  std::string& name = script.first;
  ImGui::InputText("##script_name", name.data(), name.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                   ui::detail::grow_string, &name);
  dialogs::record_item(ui, WidgetRole::TextField, "script_name");
  const ui::detail::ToolkitFont mono(ui, ui.style().text_style(TextStyle::Monospace));
  const ImGuiStyle& style = ImGui::GetStyle();
  const float height = ImGui::GetTextLineHeight() * kEditorRows + style.FramePadding.y * 2.0f;
  std::string& text = script.second;
  ImGui::InputTextMultiline("##script_text", text.data(), text.capacity() + 1, ImVec2(width, height),
                            ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_AllowTabInput,
                            ui::detail::grow_string, &text);
  dialogs::record_item(ui, WidgetRole::TextField, "script_text");
}

}  // namespace scripts_panel
}  // namespace

std::string script_name(const std::filesystem::path& path) {
  const std::string name = utf8::lossy(chapter_name(path.string()));
  return name.empty() ? std::string("Script") : name;
}

void scripts(DesignApp& app, Context& ui) {
  using namespace scripts_panel;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  std::vector<SavedScript>& list = app.ui_state.scripts;
  std::size_t selected = ui.memory().get_temp<std::size_t>(kSelection).value_or(0);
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
  }
  ImGui::SameLine();
  if (panels::button(ui, i18n::tr(lang, "Load\xE2\x80\xA6"), "load_script")) load(app, selected);
  ImGui::SameLine();
  if (panels::button(ui, i18n::tr(lang, "Delete"), "delete_script", any) && selected < list.size()) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(selected));
    selected = selected == 0 ? 0 : selected - 1;
  }

  if (selected < list.size()) editors(ui, list[selected]);
  if (run_request && *run_request < list.size()) run(app, list[*run_request]);
  ui.memory().insert_temp(kSelection, selected);
}

}  // namespace qv::ui::panels::interactive
