// The rule that picks the items export draws as images.
#include <algorithm>
#include <string>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/export/commands.hpp"

namespace qv::cmd::exports {

bool has_soft_effects(const Item& item) {
  const Effects& e = item.effects;
  return item.knockout || e.drop_shadow.on || e.inner_shadow.on || e.outer_glow.on || e.inner_glow.on ||
         e.bevel.on || e.satin.on || e.directional_feather.on || e.feather > 0;
}

std::vector<std::pair<std::size_t, ItemId>> rasterize_where(const Document& doc,
                                                            const std::function<bool(const Item&)>& pick) {
  std::vector<std::pair<std::size_t, ItemId>> out;
  for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
    for (const auto& shared : doc.spreads[s]->items) {
      const Item& item = *shared;
      if (item.hidden) continue;
      // A frame of a longer thread stays live text: its story goes on in the other frames.
      if (const TextFrame* text = item.content.text()) {
        const Story* story = doc.story(text->story);
        if (story && story->frames.size() > 1) continue;
      }
      if (pick(item)) out.emplace_back(s, item.id);
    }
  }
  return out;
}

}  // namespace qv::cmd::exports
