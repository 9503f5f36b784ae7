// Spreads, pages and margins from IDML Spread and MasterSpread elements, the lookups over the spreads
// imported so far, and the text threads built from the frames' links once every spread is in.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "idml/detail/read.hpp"
#include "idml/importer.hpp"

namespace qv::idml {

std::vector<double> import::numbers_in(std::string_view text) {
  std::vector<double> out;
  detail::for_each_word(text, [&](std::string_view w) {
    if (const auto n = xml::read_number(w)) out.push_back(*n);
  });
  return out;
}

MarginPrefs import::margins_of(const xml::El& el) {
  MarginPrefs m;
  m.margins.top = el.num("Top").value_or(36);
  m.margins.bottom = el.num("Bottom").value_or(36);
  m.margins.inside = el.num("Left").value_or(36);
  m.margins.outside = el.num("Right").value_or(36);
  m.columns.count = static_cast<std::uint32_t>(std::clamp(el.num("ColumnCount").value_or(1), 1.0, 216.0));
  m.columns.gutter = el.num("ColumnGutter").value_or(12);
  return m;
}

namespace {

using detail::not_false;

const MarginPrefs kDefaultMargins{{36, 36, 36, 36}, {1, 12, std::nullopt}};

struct PageBox {
  double x0, y0, x1, y1;
};

bool finite_box(const PageBox& b) {
  return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

// The box of a page's mapped diagonal, in the spread's IDML coordinates. A box that overflows to
// infinity is read as the document page at the spread's origin.
PageBox page_box(const xml::El& page, const DocSettings& settings) {
  double top = 0, left = 0, bottom = settings.page_height, right = settings.page_width;
  if (const auto v = page.get("GeometricBounds")) {
    if (const auto n = import::numbers_in(*v); n.size() == 4) {
      top = n[0], left = n[1], bottom = n[2], right = n[3];
    }
  }
  Affine m;
  if (const auto v = page.get("ItemTransform")) {
    if (const auto n = import::numbers_in(*v); n.size() == 6) m = {n[0], n[1], n[2], n[3], n[4], n[5]};
  }
  const double ax = m.a * left + m.c * top + m.e, ay = m.b * left + m.d * top + m.f;
  const double bx = m.a * right + m.c * bottom + m.e, by = m.b * right + m.d * bottom + m.f;
  const PageBox box{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  if (!finite_box(box)) return {0, 0, settings.page_width, settings.page_height};
  return box;
}

// A page size only counts when it is finite and above 0; otherwise the document's stands.
double size_or(double v, double fallback) { return std::isfinite(v) && v > 0 ? v : fallback; }


// Calls f(item, story) for every text frame of the spreads, then of the parent spreads: top-level
// items in order, group members depth first.
template <class F>
void each_text_frame(const std::vector<Spread>& spreads, const std::vector<Spread>& masters, F&& f) {
  for (const auto* list : {&spreads, &masters}) {
    for (const Spread& s : *list) {
      for (const Shared<Item>& top : s.items) {
        if (!top) continue;
        top->walk([&](const Item& it) {
          if (const TextFrame* t = it.content.text()) f(it.id, t->story);
        });
      }
    }
  }
}

}  // namespace

Spread Importer::spread(const xml::El& el, SpreadId id, bool is_parent) {
  struct PageEl {
    PageBox box;
    const xml::El* el;
  };
  std::vector<PageEl> pages;
  for (const xml::Node& n : el.children) {
    const xml::El* c = n.el();
    if (c && c->local() == "Page") pages.push_back({page_box(*c, settings), c});
  }
  double ox = 0, oy = 0;
  if (!pages.empty()) {
    ox = pages.front().box.x0, oy = pages.front().box.y0;
    for (const PageEl& p : pages) ox = std::min(ox, p.box.x0), oy = std::min(oy, p.box.y0);
  }
  const bool show_parent_items = not_false(el, "ShowMasterItems");

  // Pages of the ordinary spreads before this one, counted once per spread however many follow.
  for (; counted_spreads_ < spreads.size(); ++counted_spreads_) counted_pages_ += spreads[counted_spreads_].pages.size();
  const std::size_t base = counted_pages_;

  Spread out;
  out.id = id;
  out.pages.reserve(pages.size());
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const auto& [box, pel] = pages[k];
    Page page;
    page.id = new_id_of<PageId>();
    if (!is_parent) {
      if (const auto self = pel->get("Self")) page_index.insert_or_assign(std::string(*self), base + k);
    }
    const xml::El* own = nullptr;
    for (const xml::El* c : pel->elements()) {
      if (c->local() == "MarginPreference") {
        own = c;
        break;
      }
    }
    const MarginPrefs m = own ? import::margins_of(*own) : margin_prefs.value_or(kDefaultMargins);
    page.margins = m.margins;
    page.columns = m.columns;
    page.side = !settings.facing_pages ? PageSide::single : box.x1 <= 0.000001 ? PageSide::left : PageSide::right;
    if (!is_parent && !master_ids.empty()) {
      if (const auto applied = pel->get("AppliedMaster")) {
        if (const auto it = master_ids.find(std::string(*applied)); it != master_ids.end()) page.parent = it->second;
      }
    }
    page.width = size_or(box.x1 - box.x0, settings.page_width);
    page.height = size_or(box.y1 - box.y0, settings.page_height);
    page.x = box.x0 - ox;
    if (!std::isfinite(page.x)) page.x = 0;
    page.show_parent_items = show_parent_items;
    out.pages.push_back(std::move(page));
  }

  const Affine shift = Affine::translate(-ox, -oy);
  for (const xml::Node& n : el.children) {
    if (const xml::El* c = n.el()) {
      if (auto made = item(*c, shift)) out.items.push_back(std::move(*made));
    }
  }

  for (std::size_t k = 0; k < pages.size(); ++k) {
    const auto list = pages[k].el->get("OverrideList");
    if (!list) continue;
    detail::for_each_word(*list, [&](std::string_view w) {
      const auto it = item_ids.find(std::string(w));
      if (it != item_ids.end() && is_parent_item(it->second)) out.pages[k].overridden.push_back(it->second);
    });
  }

  if (is_parent) {
    ParentInfo info;
    const auto name = el.get("Name");
    const auto dash = name ? name->find('-') : std::string_view::npos;
    if (const auto p = el.get("NamePrefix")) info.prefix = *p;
    else if (name) info.prefix = name->substr(0, dash);
    else info.prefix = "A";
    if (const auto b = el.get("BaseName")) info.name = *b;
    else if (name) info.name = dash == std::string_view::npos ? *name : name->substr(dash + 1);
    else info.name = "Parent";
    if (!pages.empty()) {
      if (const auto applied = pages.front().el->get("AppliedMaster")) {
        const auto it = master_ids.find(std::string(*applied));
        if (it != master_ids.end() && it->second != id) info.based_on = it->second;
      }
    }
    out.parent = std::move(info);
  }
  out.allow_shuffle = not_false(el, "AllowPageShuffle");
  return out;
}

bool Importer::is_parent_item(ItemId id) const {
  // The parent spreads' item ids, indexed once per parent spread added, so that a page's override
  // list costs one lookup per entry however many items the parents hold.
  for (; indexed_masters_ < masters.size(); ++indexed_masters_) {
    for (const Shared<Item>& top : masters[indexed_masters_].items) {
      if (top) top->walk([&](const Item& it) { parent_items_.insert(it.id.value); });
    }
  }
  return parent_items_.contains(id.value);
}

std::optional<StoryId> Importer::frame_story(ItemId id) const {
  std::optional<StoryId> found;
  each_text_frame(spreads, masters, [&](ItemId frame, StoryId story) {
    if (!found && frame == id) found = story;
  });
  return found;
}

void Importer::link_threads() {
  std::vector<TextFrameLink> frames = std::move(text_frames);
  text_frames.clear();
  // One walk over every spread gives each frame its story, the first one found winning as
  // frame_story would, instead of one walk per frame.
  std::unordered_map<std::uint64_t, StoryId> story_of;
  each_text_frame(spreads, masters, [&](ItemId frame, StoryId story) { story_of.try_emplace(frame.value, story); });

  std::map<StoryId, std::vector<const TextFrameLink*>> by_story;
  for (const TextFrameLink& f : frames) {
    if (const auto it = story_of.find(f.id.value); it != story_of.end()) by_story[it->second].push_back(&f);
  }
  for (const auto& [story_id, entries] : by_story) {
    const auto story = stories.find(story_id);
    if (story == stories.end()) continue;
    std::unordered_set<std::uint64_t> members;
    for (const TextFrameLink* f : entries) members.insert(f->id.value);
    std::unordered_map<std::uint64_t, ItemId> next;
    std::unordered_set<std::uint64_t> is_next;
    for (const TextFrameLink* f : entries) {
      const auto it = item_ids.find(f->next);
      if (it == item_ids.end() || !members.contains(it->second.value)) continue;
      if (next.try_emplace(f->id.value, it->second).second) is_next.insert(it->second.value);
    }
    std::vector<ItemId> chain;
    std::unordered_set<std::uint64_t> in_chain;
    for (const TextFrameLink* f : entries) {
      if (is_next.contains(f->id.value) || in_chain.contains(f->id.value)) continue;
      for (ItemId at = f->id; in_chain.insert(at.value).second;) {
        chain.push_back(at);
        const auto n = next.find(at.value);
        if (n == next.end()) break;
        at = n->second;
      }
    }
    for (const TextFrameLink* f : entries) {
      if (in_chain.insert(f->id.value).second) chain.push_back(f->id);
    }
    story->second.frames = std::move(chain);
  }
}

}  // namespace qv::idml
