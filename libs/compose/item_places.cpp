/*
 * Indexes a document's items once, at construction, so that later lookups need no walk. One pass
 * over the spreads and then the parents fills a map from id to location, and a second lists the
 * top-level items that wrap text. The lookups only read these tables, which describe a document
 * for as long as `holds` returns true for it.
 */
#include "compose/item_places.hpp"

#include <algorithm>

namespace qv::compose {

namespace {

// Depth first, each item before its group's members, as Document::find searches: the first place
// of an id is the one kept.
void walk(const std::vector<Shared<Item>>& items, SpreadRef spread, std::unordered_map<ItemId, ItemLocation>& at) {
  // The two stacks grow and shrink together: `path` has one index per open list, so {2, 0} is the
  // first member of the group at position 2.
  std::vector<const std::vector<Shared<Item>>*> lists{&items};
  std::vector<std::size_t> path{0};
  while (!lists.empty()) {
    const std::vector<Shared<Item>>& list = *lists.back();
    std::size_t& i = path.back();
    if (i == list.size()) {
      lists.pop_back();
      path.pop_back();
      // The group's own index stayed put while its members were visited, as their paths include
      // it; only now is it stepped past.
      if (!path.empty()) ++path.back();
      continue;
    }
    if (const Item* it = list[i].get()) {
      at.try_emplace(it->id, ItemLocation{spread, path});
      if (const Content::Group* g = it->content.group(); g && !g->items.empty()) {
        lists.push_back(&g->items);
        // This may move the storage `i` refers to, so the loop restarts without touching `i`
        // again.
        path.push_back(0);
        continue;
      }
    }
    ++i;
  }
}

std::vector<std::vector<std::uint32_t>> wrapping_of(const std::vector<Shared<Spread>>& spreads) {
  std::vector<std::vector<std::uint32_t>> out(spreads.size());
  for (std::size_t s = 0; s < spreads.size(); ++s) {
    // A null spread keeps its empty list, so that positions here match spread indices.
    if (!spreads[s]) continue;
    const std::vector<Shared<Item>>& items = spreads[s]->items;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i] && items[i]->wrap.mode != WrapMode::none) out[s].push_back(static_cast<std::uint32_t>(i));
    }
  }
  return out;
}

}  // namespace

bool same_spread_records(const SharedVector<Shared<Spread>>& a, const SharedVector<Shared<Spread>>& b) {
  if (a.shares(b)) return true;
  // Lists of different lengths compare unequal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Shared<Spread>& x, const Shared<Spread>& y) { return x.get() == y.get(); });
}

ItemPlaces::ItemPlaces(const Document& document)
    : spreads_(document.spreads),
      parents_(document.parents),
      wrapping_spreads_(wrapping_of(document.spreads)),
      wrapping_parents_(wrapping_of(document.parents)) {
  const std::vector<Shared<Spread>>& spreads = spreads_;
  const std::vector<Shared<Spread>>& parents = parents_;
  // Spreads go before parents: an id found in both keeps its spread location.
  for (std::size_t s = 0; s < spreads.size(); ++s) {
    if (spreads[s]) walk(spreads[s]->items, SpreadRef::doc(s), at_);
  }
  for (std::size_t s = 0; s < parents.size(); ++s) {
    if (parents[s]) walk(parents[s]->items, SpreadRef::parent(s), at_);
  }
}

bool ItemPlaces::holds(const Document& document) const {
  return same_spread_records(spreads_, document.spreads) && same_spread_records(parents_, document.parents);
}

std::vector<std::optional<ItemLocation>> ItemPlaces::find_each(std::span<const ItemId> ids) const {
  // Results line up with `ids`; an unknown id leaves its entry empty.
  std::vector<std::optional<ItemLocation>> out(ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    if (const auto it = at_.find(ids[k]); it != at_.end()) out[k] = it->second;
  }
  return out;
}

const std::vector<std::uint32_t>& ItemPlaces::wrapping(SpreadRef spread) const {
  // Static because a reference to it is returned.
  static const std::vector<std::uint32_t> kNone;
  const auto& list = spread.kind == SpreadRef::Kind::parent ? wrapping_parents_ : wrapping_spreads_;
  return spread.index < list.size() ? list[spread.index] : kNone;
}

}  // namespace qv::compose
