// Menu Customization ("menus"): the items of the menu tree, each shown or hidden at once. The list
// is not kept in the dialog: it is the menu tree itself, and what is hidden is the interface state's
// list, so the dialog holds only the search text.
#include "ui/dialogs/menu_customization.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/menus.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct MenuCustomizationFields {
  static constexpr Text query{"query"};  // the search text as typed
};

}  // namespace

void menu_customization(CommandContext app, Context& ctx, Dialog& d) {
  using F = MenuCustomizationFields;
  const std::string& lang = app.ui_state.language;
  text_field(ctx, d, F::query, 260);
  const std::string wanted = case_folded(F::query(d));
  ImGui::BeginChild("menu_items", ImVec2(0, 320));
  const std::vector<std::pair<std::string, std::string>> items = menus::all_menu_items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& [path, label] = items[i];
    if (!wanted.empty() && case_folded(path).find(wanted) == std::string::npos &&
        case_folded(label).find(wanted) == std::string::npos) {
      continue;
    }
    const std::string key = path + "/" + label;
    const std::vector<std::string>& hidden = app.ui_state.hidden_menu_items;
    bool shown = std::ranges::find(hidden, key) == hidden.end();
    const std::string caption = menus::shown_path(lang, path) + " \u203a " + std::string(i18n::tr(lang, label));
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Checkbox(grid::caption(ctx, caption, "item").c_str(), &shown)) {
      json::Object args;
      args.insert_or_assign("item", json::Value(key));
      args.insert_or_assign("hidden", json::Value(!shown));
      app.run("window.hideMenuItem", json::Value(std::move(args)));
    }
    record_item(ctx, WidgetRole::Checkbox, caption, shown);
    ImGui::PopID();
  }
  ImGui::EndChild();
}

}  // namespace qv::ui::dialogs
