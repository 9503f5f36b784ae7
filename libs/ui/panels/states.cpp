// The Object States panel, on the toolkit's item calls.
#include "ui/panels/states.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::interactive {

// Its own namespace: the panels of this namespace are compiled together.
namespace states_panel {
namespace {

// Shown untranslated, as the status line's other prefixed texts of the panels are.
constexpr std::string_view kPrefix = "Object States: ";

struct Listed {
  std::vector<std::string> names;
  std::uint64_t active = 0;
};

// The answer of "states.list" as the panel reads it: a failure, or "states" that is no list, is an
// empty list; a name that is no text an empty label; "active" that is no index 0.
Listed listed(CommandContext app, Context& ui) {
  Listed out;
  const std::shared_ptr<const json::Value> got = selection_query(app.session(), ui, "states.list");
  if (!got || !got->if_object()) return out;
  if (const json::Value* names = got->find("states"); names && names->if_array()) {
    for (const json::Value& n : *names->if_array()) out.names.emplace_back(n.as_string().value_or(std::string_view{}));
  }
  if (const json::Value* active = got->find("active")) out.active = active->as_u64().value_or(0);
  return out;
}

// One state's entry, highlighted when shown; whether it was clicked. Recorded as a button under the
// state's name, selected when highlighted.
bool state_entry(Context& ui, const std::string& name, std::size_t position, bool shown) {
  ImGui::PushID(static_cast<int>(position));
  const std::string caption = dialogs::grid::caption(ui, name, "state");
  const bool clicked = ImGui::Selectable(caption.c_str(), shown);
  if (ui.widget_recording()) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ui.record_widget({Id{ImGui::GetItemID()}, WidgetRole::Button, name, {{a.x, a.y}, {b.x, b.y}},
                      {true, ImGui::IsItemHovered(), ImGui::IsItemActive(), shown, ImGui::IsItemFocused()}});
  }
  ImGui::PopID();
  return clicked;
}

}  // namespace
}  // namespace states_panel

void states(CommandContext app, Context& ui) {
  using namespace states_panel;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  const DocState* d = app.session().active_doc();
  const bool selected = d != nullptr && !d->selection.items.empty();
  const Listed list = listed(app, ui);
  if (list.names.empty()) {
    (void)rtl::label(ui, rtl::plain(ui, i18n::tr(lang, "Select two or more objects (or a group) to make a multi-state object."),
                                    FontId{11.0f, FontFamily::proportional()}, dialogs::grid::muted(ui)));
    if (button(ui, i18n::tr(lang, "Convert Selection to Multi-State Object"), "states_create", selected)) {
      if (auto done = app.run("states.create", json::Value(json::Object{})); !done) {
        app.ui_state.status = std::string(states_panel::kPrefix) + done.error();
      }
    }
    return;
  }
  for (std::size_t i = 0; i < list.names.size(); ++i) {
    if (state_entry(ui, list.names[i], i, i == list.active)) {
      (void)app.run("states.show", object_of({{"index", json::Value(static_cast<std::uint64_t>(i))}}));
    }
  }
  ImGui::Separator();
  if (small_button(ui, i18n::tr(lang, "Release to Objects"), "states_release")) {
    (void)app.run("states.release", json::Value(json::Object{}));
  }
}

}  // namespace qv::ui::panels::interactive
