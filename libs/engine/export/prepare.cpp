// What the PDF export prepares before the writer runs, and the rule that picks the items drawn as
// images. The renderer cannot draw soft effects, knockout or a flattened page yet, so the program's
// preparation lists what it would turn into images and changes nothing.
#include <algorithm>
#include <string>

#include "doc/document.hpp"
#include "doc/item.hpp"
#include "doc/story.hpp"
#include "engine/export/commands.hpp"

namespace qv::cmd::exports {
namespace {

// Whether some shown item of the document spreads involves transparency: a top-level item that is
// not hidden, or one of a parent spread whose items a page shows.
bool needs_flattening(const Document& doc) {
  const auto transparent = [](const Spread& spread) {
    return std::any_of(spread.items.begin(), spread.items.end(),
                       [](const auto& item) { return !item->hidden && item->involves_transparency(); });
  };
  for (const auto& spread : doc.spreads) {
    if (transparent(*spread)) return true;
    for (const Page& page : spread->pages) {
      if (!page.show_parent_items || !page.parent) continue;
      const auto parent = std::find_if(doc.parents.begin(), doc.parents.end(),
                                       [&](const auto& p) { return p->id == *page.parent; });
      if (parent != doc.parents.end() && transparent(**parent)) return true;
    }
  }
  return false;
}

class StandIn final : public Preparation {
 public:
  Prepared flatten(const Document& doc, double) override {
    Prepared out;
    if (needs_flattening(doc)) out.note = "transparency was not flattened (flattening is not available yet)";
    return out;
  }
  Prepared rasterize_layered(const Document&) override { return {}; }
  Prepared rasterize_effects(const Document& doc) override {
    Prepared out;
    const std::size_t n = rasterize_where(doc, has_soft_effects).size();
    if (n > 0) out.note = std::to_string(n) + " object(s) with soft effects exported without them";
    return out;
  }
};

}  // namespace

Preparation& standard_preparation() {
  // Stateless: one instance serves every session.
  static StandIn preparation;
  return preparation;
}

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
