// The Keyboard Shortcuts dialog ("keyboardShortcuts"): every command that can carry a shortcut, with a
// search, a recorder for a new key chord, a way back to one command's default and to every default.
// Each change runs "window.setShortcut" or "window.resetShortcuts" at once, which keep the user's
// overrides in the interface state; the dialog holds only the search text, the command being recorded
// and the last message, so its OK and Cancel only close it.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "engine/command.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/keyboard_shortcuts.hpp"
#include "ui/menus/shortcuts.hpp"
#include "ui/menus/ui_commands.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The Keyboard Shortcuts dialog's fields; the shortcuts themselves are the interface state's.
struct KeyboardShortcutsFields {
  static constexpr Text query{"query"};  // the search
  static constexpr Text recording{"recording"};  // the command whose next key press is recorded; empty: none
  static constexpr Text message{"message"};  // the outcome of the last change
};

// Named inside the unnamed namespace: the unity build puts this file beside the other bodies.
namespace shortcuts_body {

constexpr float kShortcutListHeight = 360;
constexpr float kShortcutButtonWidth = 110;
constexpr std::string_view kEllipsis = "\u2026";

// The chord the frame's first key press makes, or none; Escape gives the empty optional too, and
// `escape` tells it apart. The presses stay in the frame's input.
std::optional<std::string> recorded_chord(Context& ctx, bool& escape) {
  escape = false;
  for (const Event& e : ctx.input().events()) {
    const auto* k = std::get_if<event::Key>(&e);
    if (k == nullptr || !k->pressed) continue;
    if (k->key == Key::Escape) {
      escape = true;
      return std::nullopt;
    }
    // Backspace alone clears the shortcut.
    if (k->key == Key::Backspace && !k->modifiers.any()) return std::string();
    return menus::shortcut_string(k->modifiers, k->key);
  }
  return std::nullopt;
}

// What "window.setShortcut" answered, as the line under the list says it in `lang`.
std::string outcome_message(std::string_view lang, const std::expected<json::Value, std::string>& r) {
  if (!r) return r.error();
  const json::Value* conflicts = r->find("conflicts");
  const json::Array* ids = conflicts ? conflicts->if_array() : nullptr;
  if (ids == nullptr || ids->empty()) return {};
  std::string names;
  for (const json::Value& id : *ids) {
    const auto text = id.as_string();
    if (!text) continue;
    if (!names.empty()) names += ", ";
    names += *text;
  }
  std::string out(i18n::tr(lang, "Also used by: {commands}"));
  constexpr std::string_view kCommands = "{commands}";
  if (const std::size_t at = out.find(kCommands); at != std::string::npos) out.replace(at, kCommands.size(), names);
  return out;
}

// A command's label as the list shows it: in `lang`, without the ellipsis its menu entry ends in
// (translated whole first: a translation is keyed by the label as the menu writes it).
std::string listed_label(std::string_view lang, std::string_view label) {
  std::string_view shown = i18n::tr(lang, label);
  while (shown.ends_with(kEllipsis)) shown.remove_suffix(kEllipsis.size());
  return std::string(shown);
}

// The list as the dialog shows it, each row with its label and its shortcut as its button shows them.
// Made again only when the language, the search, the commands or the user's shortcuts change: building
// it copies, translates and sorts the rows of every command and looks each shortcut up, too much for
// every frame. Kept in the context's memory, so one list serves the one dialog open at a time.
struct ShownShortcuts {
  struct Row {
    ShortcutRow row;
    std::string label;  // as listed_label gives it
    std::string face;   // the shortcut as shortcut_text writes it, or a dash for none
  };
  bool built = false;
  std::string language, query;
  const CommandSpec* commands = nullptr;  // the registry the rows were taken from, and its length
  std::size_t command_count = 0;
  std::map<std::string, std::string, std::less<>> overrides;
  std::vector<Row> rows;
};

const std::vector<ShownShortcuts::Row>& shown_shortcuts(CommandContext app, Context& ctx, const std::string& query) {
  ShownShortcuts& s = ctx.memory().get_temp_mut_or_default<ShownShortcuts>(Id::from_name("keyboard shortcuts list"));
  const std::span<const CommandSpec> registry = app.session().registry();
  const UiState& state = app.ui_state;
  if (s.built && s.language == state.language && s.query == query && s.commands == registry.data() &&
      s.command_count == registry.size() && s.overrides == state.shortcuts) {
    return s.rows;
  }
  s.built = true;
  s.language = state.language;
  s.query = query;
  s.commands = registry.data();
  s.command_count = registry.size();
  s.overrides = state.shortcuts;
  s.rows.clear();
  for (ShortcutRow& row : shortcut_rows(app, query)) {
    const std::optional<std::string> shortcut = menus::shortcut_of(app.session(), state, row.id);
    std::string label = listed_label(state.language, row.label);
    s.rows.push_back({std::move(row), std::move(label), shortcut ? menus::shortcut_text(*shortcut) : std::string("\u2014")});
  }
  return s.rows;
}

}  // namespace shortcuts_body
}  // namespace

std::vector<ShortcutRow> shortcut_rows(CommandContext app, std::string_view query) {
  using namespace shortcuts_body;
  std::vector<ShortcutRow> rows;
  for (const CommandSpec& spec : app.session().registry()) {
    if (spec.menu.empty() && !spec.shortcut) continue;
    std::string path;
    for (const std::string_view part : spec.menu) {
      if (!path.empty()) path += " \u203a ";
      path += part;
    }
    rows.push_back({std::string(spec.name), std::string(spec.label), std::move(path)});
  }
  for (const menus::UiCommand& c : menus::UI_COMMANDS) rows.push_back({std::string(c.id), std::string(c.label), {}});
  // Each row with its label in the interface language, looked up once.
  const std::string_view lang = app.ui_state.language;
  std::vector<std::pair<std::string, ShortcutRow>> listed;
  listed.reserve(rows.size());
  for (ShortcutRow& r : rows) {
    std::string shown(i18n::tr(lang, r.label));
    listed.emplace_back(std::move(shown), std::move(r));
  }
  const std::string wanted = ascii::to_lower(query);
  if (!wanted.empty()) {
    std::erase_if(listed, [&](const auto& entry) {
      const auto& [shown, r] = entry;
      return ascii::to_lower(r.label).find(wanted) == std::string::npos && ascii::to_lower(r.id).find(wanted) == std::string::npos &&
             ascii::to_lower(shown).find(wanted) == std::string::npos;
    });
  }
  std::ranges::stable_sort(listed, {}, [](const auto& entry) -> const std::string& { return entry.first; });
  rows.clear();
  for (auto& entry : listed) rows.push_back(std::move(entry.second));
  return rows;
}

void keyboard_shortcuts(CommandContext app, Context& ctx, Dialog& d) {
  using F = KeyboardShortcutsFields;
  using namespace shortcuts_body;
  const std::string& lang = app.ui_state.language;
  const auto tr = [&](std::string_view t) { return std::string(i18n::tr(lang, t)); };

  // Filling the width; a field of another type is shown and kept as its text.
  text_field(ctx, d, F::query, -1, tr("Search commands"));
  // A press meant for a text field is never a chord: taking the search ends a recording, and none
  // is made while any field takes typing.
  const bool typing = ImGui::IsItemActivated() || ImGui::IsItemActive() || ImGui::GetIO().WantTextInput;
  if (typing) d.set(F::recording, json::Value(""));
  const std::string query = F::query(d);
  d.set(F::query, json::Value(query));

  const std::string recording = F::recording(d);
  if (!recording.empty()) {
    // Enter and Escape are the recorder's while it listens: neither closes the dialog.
    claim_keys();
    bool escape = false;
    if (std::optional<std::string> chord = recorded_chord(ctx, escape)) {
      json::Object args;
      args.insert_or_assign("id", json::Value(recording));
      args.insert_or_assign("shortcut", json::Value(*chord));
      d.set(F::message, json::Value(outcome_message(lang, app.run("window.setShortcut", json::Value(std::move(args))))));
      d.set(F::recording, json::Value(""));
    } else if (escape) {
      d.set(F::recording, json::Value(""));
    }
  }

  const std::vector<ShownShortcuts::Row>& rows = shown_shortcuts(app, ctx, query);
  const std::string now_recording = F::recording(d);
  const float row_height = ImGui::GetFrameHeight() + 4;
  const float height = std::min(kShortcutListHeight, row_height * static_cast<float>(rows.size()) + 4);
  if (ui::detail::begin_scrolling_child("shortcut_list", ImVec2(0, std::max(height, row_height)), false, 0)) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 2));
    const ImGuiTableFlags flags = ui::detail::mirrorable_table(ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit);
    if (ImGui::BeginTable("shortcuts", 3, flags)) {
      ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthStretch);
      // Only the rows in view are drawn: the list holds every command, a long one each frame.
      ImGuiListClipper clipper;
      clipper.Begin(static_cast<int>(rows.size()));
      while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
          const ShownShortcuts::Row& shown = rows[static_cast<std::size_t>(i)];
          const ShortcutRow& row = shown.row;
          ImGui::PushID(row.id.c_str());
          ImGui::TableNextRow();
          ImGui::TableNextColumn();
          ImGui::AlignTextToFramePadding();
          if (grid::label(ctx, shown.label).hovered) {
            const std::string hint = row.menu.empty() ? row.id : row.id + "  (" + row.menu + ")";
            ImGui::SetTooltip("%s", hint.c_str());
          }
          ImGui::TableNextColumn();
          const std::string face = row.id == now_recording ? tr("press keys\u2026") : shown.face;
          const float w = std::max(kShortcutButtonWidth, ImGui::CalcTextSize(face.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
          if (button(ctx, face, w, row.id + " " + face)) {
            d.set(F::recording, json::Value(row.id));
            d.set(F::message, json::Value(""));
          }
          ImGui::TableNextColumn();
          if (app.ui_state.shortcuts.contains(row.id)) {
            const std::string back = tr("Default");
            if (button(ctx, back, 0, row.id + " " + back)) {
              json::Object args;
              args.insert_or_assign("id", json::Value(row.id));
              args.insert_or_assign("shortcut", json::Value());
              (void)app.run("window.setShortcut", json::Value(std::move(args)));
            }
          }
          ImGui::PopID();
        }
      }
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();

  if (const std::string message = F::message(d); !message.empty()) {
    grid::tinted_label(ctx, message, Color32::from_rgb(240, 180, 60));
  }
  const std::string reset = tr("Reset All to Defaults");
  if (button(ctx, reset)) (void)app.run("window.resetShortcuts", json::Value(json::Object()));
}

}  // namespace qv::ui::dialogs
