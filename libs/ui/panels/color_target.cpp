#include "ui/panels/color_target.hpp"

#include <algorithm>

#include "doc/document.hpp"
#include "engine/session.hpp"

namespace qv::ui::panels {

bool colors_affect_text(const DesignApp& app) {
  const DocState* d = app.session().active_doc();
  if (d == nullptr) return false;
  if (d->selection.text) return true;
  if (!app.ui_state.formatting_affects_text) return false;
  const Document& doc = *d->document;
  return std::ranges::any_of(d->selection.items, [&](ItemId id) {
    const Item* item = doc.item(id);
    return item != nullptr && item->content.text() != nullptr;
  });
}

}  // namespace qv::ui::panels
