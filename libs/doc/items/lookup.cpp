// Finding items by id, writable access along their paths, the transforms that place them, the page
// they belong to, and their insertion into and removal from spreads and groups.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <utility>

#include "doc/document.hpp"
#include "doc/items/item_walk.hpp"
#include "doc/story/story.hpp"

namespace qv {

namespace edit {

bool find_in(const std::vector<Shared<Item>>& items, ItemId id, std::vector<std::size_t>& path) {
  return walk_paths(items, path, [id](const Item& it) { return it.id == id; });
}

}  // namespace edit

namespace {

const std::vector<Shared<Item>>* members_of(const Item* it) {
  const Content::Group* g = it ? it->content.group() : nullptr;
  return g ? &g->items : nullptr;
}

// The item a path leads to from a spread's items; null when an entry is out of range or steps into
// an item that is not a group.
const Item* follow(const std::vector<Shared<Item>>& items, const std::vector<std::size_t>& path) {
  const std::vector<Shared<Item>>* list = &items;
  const Item* it = nullptr;
  for (const std::size_t i : path) {
    if (!list || i >= list->size()) return nullptr;
    it = (*list)[i].get();
    list = members_of(it);
  }
  return it;
}

}  // namespace

std::optional<ItemLocation> Document::find(ItemId id) const {
  std::vector<std::size_t> path;
  for (std::size_t s = 0; s < spreads.size(); ++s) {
    if (spreads[s] && edit::find_in(spreads[s]->items, id, path)) return ItemLocation{SpreadRef::doc(s), std::move(path)};
  }
  for (std::size_t s = 0; s < parents.size(); ++s) {
    if (parents[s] && edit::find_in(parents[s]->items, id, path)) {
      return ItemLocation{SpreadRef::parent(s), std::move(path)};
    }
  }
  return std::nullopt;
}

namespace {

// The one walk behind find_each and items_each: hit(place, spread, path, item) once for each place of
// `ids` whose item is found, at the id's first occurrence in the order find searches. The wanted ids
// are sorted with their places in `ids`, so that an item is looked up by a binary search and no id
// costs an allocation of its own (the canvas and the panels ask this for the whole selection every
// frame); the walk ends once every id is found.
template <class Hit>
void visit_each(const Document& doc, std::span<const ItemId> ids, Hit&& hit) {
  std::vector<std::pair<ItemId, std::size_t>> wanted(ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) wanted[k] = {ids[k], k};
  std::sort(wanted.begin(), wanted.end());
  std::vector<bool> settled(ids.size(), false);
  std::size_t left = 0;
  for (std::size_t k = 0; k < wanted.size(); ++k) left += k == 0 || wanted[k].first != wanted[k - 1].first;
  std::vector<std::size_t> path;
  const auto search = [&](const std::vector<Shared<Spread>>& list, auto ref) {
    for (std::size_t s = 0; s < list.size() && left > 0; ++s) {
      if (!list[s]) continue;
      edit::walk_paths(list[s]->items, path, [&](const Item& it) {
        auto w = std::lower_bound(wanted.begin(), wanted.end(), it.id,
                                  [](const std::pair<ItemId, std::size_t>& e, ItemId id) { return e.first < id; });
        if (w == wanted.end() || w->first != it.id || settled[w->second]) return false;
        for (; w != wanted.end() && w->first == it.id; ++w) {
          settled[w->second] = true;
          hit(w->second, ref(s), path, it);
        }
        return --left == 0;
      });
      path.clear();
    }
  };
  search(doc.spreads, SpreadRef::doc);
  search(doc.parents, SpreadRef::parent);
}

}  // namespace

std::vector<std::optional<ItemLocation>> Document::find_each(std::span<const ItemId> ids) const {
  std::vector<std::optional<ItemLocation>> out(ids.size());
  visit_each(*this, ids, [&](std::size_t k, SpreadRef spread, const std::vector<std::size_t>& path, const Item&) {
    out[k] = ItemLocation{spread, path};
  });
  return out;
}

std::vector<std::optional<std::pair<const Item*, SpreadRef>>> Document::items_each(std::span<const ItemId> ids) const {
  std::vector<std::optional<std::pair<const Item*, SpreadRef>>> out(ids.size());
  visit_each(*this, ids, [&](std::size_t k, SpreadRef spread, const std::vector<std::size_t>&, const Item& it) {
    out[k] = std::pair<const Item*, SpreadRef>{&it, spread};
  });
  return out;
}

const Item* Document::item_at(const ItemLocation& at) const {
  const Spread* s = spread(at.spread);
  return s && !at.path.empty() ? follow(s->items, at.path) : nullptr;
}

const Item* Document::item(ItemId id) const {
  const auto at = find(id);
  return at ? item_at(*at) : nullptr;
}

Item* Document::item_mut(ItemId id) {
  const auto at = find(id);
  return at ? item_mut_at(*at) : nullptr;
}

Item* Document::item_mut_at(const ItemLocation& at) {
  if (at.path.empty()) return nullptr;
  Spread* s = spread_mut(at.spread);
  if (!s) return nullptr;
  // Each step makes the pointer in its list private before stepping into the item it holds, so the
  // lists written to all belong to this document.
  std::vector<Shared<Item>>* list = &s->items;
  Item* it = nullptr;
  for (const std::size_t i : at.path) {
    if (!list || i >= list->size() || !(*list)[i]) return nullptr;
    it = &make_mut((*list)[i]);
    Content::Group* g = it->content.group();
    list = g ? &g->items : nullptr;
  }
  return it;
}

Affine Document::parent_xf(const ItemLocation& at) const {
  const Spread* s = spread(at.spread);
  if (!s || at.path.size() < 2) return Affine::identity();
  Affine xf = Affine::identity();
  const std::vector<Shared<Item>>* list = &s->items;
  for (std::size_t k = 0; k + 1 < at.path.size(); ++k) {
    const std::size_t i = at.path[k];
    if (!list || i >= list->size() || !(*list)[i]) return Affine::identity();
    const Item& group = *(*list)[i];
    xf = xf * group.xf;
    list = members_of(&group);
  }
  return xf;
}

Affine Document::text_local(const Item& item) const {
  const TextFrame* frame = item.content.text();
  if (!frame || frame->options.path) return Affine::identity();
  const Story* s = story(frame->story);
  if (!s || !s->vertical) return Affine::identity();
  // The text area's right edge collapses onto its left when inverted (text_area keeps x1 >= x0).
  const Rect area = item.text_area();
  return Affine{0, 1, -1, 0, area.x1, area.y0};
}

Affine Document::text_xf(const Item& item) const {
  const Affine local = text_local(item);
  // A horizontal frame's own transform exactly, not multiplied by the identity (which would turn an
  // infinite entry into NaN).
  return local == Affine::identity() ? item.xf : item.xf * local;
}

std::optional<std::size_t> Document::page_of_item(ItemId id) const {
  const auto at = find(id);
  if (!at || at->spread.kind != SpreadRef::Kind::doc) return std::nullopt;
  const Item* it = item_at(*at);
  if (!it) return std::nullopt;
  std::size_t before = 0;
  for (std::size_t k = 0; k < at->spread.index; ++k) {
    if (spreads[k]) before += spreads[k]->pages.size();
  }
  return before + spreads[at->spread.index]->page_of(*it).value_or(0);
}

std::vector<ItemId> Document::all_items() const {
  std::vector<ItemId> out;
  for (const Shared<Spread>& s : spreads) {
    if (!s) continue;
    for (const Shared<Item>& top : s->items) {
      if (top) top->walk([&](const Item& it) { out.push_back(it.id); });
    }
  }
  return out;
}

std::optional<ItemId> Document::top_level_of(ItemId id) const {
  const auto at = find(id);
  if (!at) return std::nullopt;
  const Spread* s = spread(at->spread);
  return s->items[at->path.front()]->id;
}

std::expected<ItemId, DocError> Document::insert_item(SpreadRef which, Item item, std::optional<std::size_t> position) {
  Spread* s = spread_mut(which);
  if (!s) return std::unexpected(DocError::other("no spread " + debug_string(which)));
  const std::size_t at = std::min(position.value_or(s->items.size()), s->items.size());
  const ItemId id = item.id;
  s->items.insert(s->items.begin() + static_cast<std::ptrdiff_t>(at), share(std::move(item)));
  return id;
}

std::expected<Shared<Item>, DocError> Document::remove_item(ItemId id) {
  const auto at = find(id);
  if (!at) return std::unexpected(DocError(DocError::NoSuchItem{id}));
  Spread* s = spread_mut(at->spread);
  // Make the groups on the way private, then take the pointer out of the innermost list.
  std::vector<Shared<Item>>* list = &s->items;
  for (std::size_t k = 0; k + 1 < at->path.size(); ++k) {
    list = &make_mut((*list)[at->path[k]]).content.group()->items;
  }
  const auto pos = list->begin() + static_cast<std::ptrdiff_t>(at->path.back());
  Shared<Item> removed = std::move(*pos);
  list->erase(pos);

  std::vector<std::pair<ItemId, StoryId>> frames;
  removed->walk([&](const Item& it) {
    if (const TextFrame* f = it.content.text()) frames.emplace_back(it.id, f->story);
  });
  for (const auto& [frame, story_id] : frames) {
    Story* st = story_mut(story_id);
    if (!st) return std::unexpected(DocError(DocError::NoSuchStory{story_id}));
    std::erase(st->frames.edit(), frame);
    if (st->frames.empty()) stories.erase(story_id);
  }
  return removed;
}

void Document::remove_items(std::span<const ItemId> ids) {
  if (ids.empty()) return;
  const std::unordered_set<ItemId> wanted(ids.begin(), ids.end());

  // The groups holding a wanted item at some depth, found on the tree as it is, before any group
  // is made private (a private copy stands at another address). Every item is visited once: each
  // node is listed after its group, so a backward pass hands the mark up the chain.
  struct Node {
    const Item* item;
    std::size_t group;  // index of the enclosing group's node, or npos at the top
  };
  constexpr std::size_t top = static_cast<std::size_t>(-1);
  std::vector<Node> nodes;
  const auto list_tree = [&](const std::vector<Shared<Spread>>& list) {
    for (const Shared<Spread>& s : list) {
      if (!s) continue;
      for (const Shared<Item>& it : s->items) {
        if (it) nodes.push_back({it.get(), top});
      }
    }
  };
  list_tree(spreads);
  list_tree(parents);
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    if (wanted.contains(nodes[k].item->id)) continue;  // it goes whole
    if (const Content::Group* g = nodes[k].item->content.group()) {
      for (const Shared<Item>& m : g->items) {
        if (m) nodes.push_back({m.get(), k});
      }
    }
  }
  std::vector<bool> leads(nodes.size(), false);
  std::unordered_set<const Item*> on_the_way;
  for (std::size_t k = nodes.size(); k-- > 0;) {
    if (!wanted.contains(nodes[k].item->id) && !leads[k]) continue;
    if (leads[k]) on_the_way.insert(nodes[k].item);
    if (nodes[k].group != top) leads[nodes[k].group] = true;
  }

  std::vector<Shared<Item>> removed;
  // Read through the const list: only a spread that loses items makes the list this document's own.
  const auto prune = [&](SharedVector<Shared<Spread>>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Shared<Spread>& read = std::as_const(list)[i];
      if (!read) continue;
      const bool touched = std::any_of(read->items.begin(), read->items.end(), [&](const Shared<Item>& it) {
        return it && (wanted.contains(it->id) || on_the_way.contains(it.get()));
      });
      if (!touched) continue;
      std::vector<std::vector<Shared<Item>>*> lists{&make_mut(list[i]).items};
      while (!lists.empty()) {
        std::vector<Shared<Item>>& items = *lists.back();
        lists.pop_back();
        std::erase_if(items, [&](Shared<Item>& it) {
          if (!it || !wanted.contains(it->id)) return false;
          removed.push_back(std::move(it));
          return true;
        });
        for (Shared<Item>& it : items) {
          if (it && on_the_way.contains(it.get())) lists.push_back(&make_mut(it).content.group()->items);
        }
      }
    }
  };
  prune(spreads);
  prune(parents);

  // The removed frames leave their threads, each story's list filtered once.
  std::unordered_map<StoryId, std::unordered_set<ItemId>> frames;
  for (const Shared<Item>& gone : removed) {
    gone->walk([&](const Item& it) {
      if (const TextFrame* f = it.content.text()) frames[f->story].insert(it.id);
    });
  }
  for (const auto& [story_id, ids_gone] : frames) {
    Story* st = story_mut(story_id);
    if (!st) continue;
    std::erase_if(st->frames.edit(), [&](ItemId f) { return ids_gone.contains(f); });
    if (st->frames.empty()) stories.erase(story_id);
  }
}

}  // namespace qv
