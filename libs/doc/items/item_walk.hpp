#pragma once
// The one walk over a list of items and every member of their groups, by index path, without
// recursion: Document::find, find_each and the canvas's search for the frames a pane shows all go by
// it, so that they agree on which place of an item is its first.
#include <cstddef>
#include <vector>

#include "doc/items/item.hpp"

namespace qv::edit {

// Depth first, each item before its members, calling visit(item) with the item's index path
// appended to `path`; stops as soon as visit gives true (the path then leads to that item) and
// otherwise gives false with `path` as it was. The end of the path itself is the position stack:
// its k-th entry from where it stood on entry indexes lists[k].
template <class Visit>
bool walk_paths(const std::vector<Shared<Item>>& items, std::vector<std::size_t>& path, Visit&& visit) {
  std::vector<const std::vector<Shared<Item>>*> lists{&items};
  path.push_back(0);
  for (;;) {
    const auto& list = *lists.back();
    std::size_t& i = path.back();
    if (i == list.size()) {
      lists.pop_back();
      path.pop_back();
      if (lists.empty()) return false;
      ++path.back();
      continue;
    }
    if (const Item* it = list[i].get()) {
      if (visit(*it)) return true;
      if (const Content::Group* g = it->content.group(); g && !g->items.empty()) {
        lists.push_back(&g->items);
        path.push_back(0);
        continue;
      }
    }
    ++i;
  }
}

}  // namespace qv::edit
