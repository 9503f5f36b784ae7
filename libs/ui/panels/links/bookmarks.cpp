// The Bookmarks panel: New Bookmark for This Page, and the rows of the document's top-level
// bookmarks.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/session.hpp"
#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/panels/links/links.hpp"
#include "ui/panels/links/rows.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::interactive {

void bookmarks(DesignApp& app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  if (button(ui, i18n::tr(lang, "New Bookmark for This Page"), "new_bookmark")) {
    const std::optional<std::size_t> page = canvas::current_page(app);
    const std::uint64_t number = page ? static_cast<std::uint64_t>(*page) + 1 : 1;
    (void)app.run("bookmark.add", object_of({{"page", json::Value(number)}}));
  }
  ImGui::Separator();
  // After the button, so that a bookmark added in this frame is in this frame's list.
  const std::shared_ptr<const json::Value> listed = listing(app.session(), ui, "bookmark.list");
  const json::Array& entries = array_of(listed);
  if (entries.empty()) {
    rows::empty_list(ui, i18n::tr(lang, "No bookmarks. They become the PDF outline."));
    return;
  }
  const std::string_view remove = i18n::tr(lang, "Delete");
  rows::in_view(entries.size(), [&](std::size_t i) {
    const json::Value& entry = entries[i];
    const json::Value* stored = entry.if_object() ? entry.find("page") : nullptr;
    const std::uint64_t page = stored ? stored->as_u64().value_or(0) : 0;
    const rows::RowAction row = rows::name_row(ui, i, text_of(entry, "name"), remove);
    if (row.hovered) {
      std::string tip(i18n::tr(lang, "Page {page}"));
      if (const std::size_t at = tip.find("{page}"); at != std::string::npos) {
        tip.replace(at, 6, chrome::page_label(app.session(), static_cast<std::size_t>(page)));
      }
      ui::detail::one_row_tooltip(ui, tip);
    }
    // Only the view moves: no command, and the document and selection stay.
    if (row.name) canvas::go_to_page(app, static_cast<std::size_t>(page));
    if (row.remove)
      (void)app.run("bookmark.delete", object_of({{"index", json::Value(static_cast<std::uint64_t>(i))}}));
  });
}

}  // namespace qv::ui::panels::interactive
