#pragma once
// Layout validation for any key type. Layouts come from files and command arguments, so this is the
// gate every other operation stands behind: one pass, iterative, with a tree's depth and node count
// checked before a node's content is looked at, so an oversized tree is refused without deep
// recursion and with work bounded by the limits rather than by the input.
//
// The order of the checks is part of the result (the first problem met is the one reported):
//   1. more than kMaxFloating windows: TooLarge;
//   2. the tree in pre-order, each node: depth, then count (TooLarge); a split's size
//      (InvalidNumber); a tab group's length (TooLarge), its active index (ActiveOutOfRange; an empty
//      group with active 0 passes), its keys; a stack's length (TooLarge), then per entry its height
//      (InvalidNumber) and its key;
//   3. each window: its rectangle and emptiness (InvalidNumber), its length (TooLarge), its active
//      index (ActiveOutOfRange), its keys.
// A key is refused with TooLarge when kMaxPanels keys were already seen, else with DuplicatePanel
// when it was seen before.
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dock/model.hpp"

namespace qv::docking::model {

namespace detail {

// A set of the keys a walk has seen, holding pointers into the layout rather than copies.
template <typename P>
struct KeyRef {
  const P* key;
  bool operator==(const KeyRef& o) const { return *key == *o.key; }
};
template <typename P>
struct KeyRefHash {
  std::size_t operator()(const KeyRef<P>& k) const { return std::hash<P>{}(*k.key); }
};
template <typename P>
using KeySet = std::unordered_set<KeyRef<P>, KeyRefHash<P>>;

template <typename P>
Result<> add_key(KeySet<P>& seen, const P& key) {
  if (seen.size() >= kMaxPanels) return std::unexpected(DockError::TooLarge);
  if (!seen.insert(KeyRef<P>{&key}).second) return std::unexpected(DockError::DuplicatePanel);
  return {};
}

}  // namespace detail

template <typename P>
Result<> Layout<P>::validate() const {
  if (floating.size() > kMaxFloating) return std::unexpected(DockError::TooLarge);
  detail::KeySet<P> seen;
  if (root) {
    std::vector<std::pair<const Node<P>*, std::size_t>> stack{{&*root, 1}};
    std::size_t nodes = 0;
    while (!stack.empty()) {
      const auto [node, depth] = stack.back();
      stack.pop_back();
      if (depth > kMaxDepth) return std::unexpected(DockError::TooLarge);
      if (++nodes > kMaxNodes) return std::unexpected(DockError::TooLarge);
      if (const auto* split = node->if_split()) {
        if (!size_ok(split->size)) return std::unexpected(DockError::InvalidNumber);
        stack.emplace_back(&*split->second, depth + 1);
        stack.emplace_back(&*split->first, depth + 1);
      } else if (const auto* tabs = node->if_tabs()) {
        if (tabs->panels.size() > kMaxGroupPanels) return std::unexpected(DockError::TooLarge);
        if (tabs->active >= tabs->panels.size() && !(tabs->panels.empty() && tabs->active == 0)) {
          return std::unexpected(DockError::ActiveOutOfRange);
        }
        for (const P& key : tabs->panels)
          if (auto r = detail::add_key(seen, key); !r) return r;
      } else {
        const auto& entries = node->if_stack()->entries;
        if (entries.size() > kMaxGroupPanels) return std::unexpected(DockError::TooLarge);
        for (const auto& entry : entries) {
          if (entry.height && !height_ok(*entry.height)) return std::unexpected(DockError::InvalidNumber);
          if (auto r = detail::add_key(seen, entry.panel); !r) return r;
        }
      }
    }
  }
  for (const Floating<P>& window : floating) {
    if (!rect_ok(window.rect) || window.panels.empty()) return std::unexpected(DockError::InvalidNumber);
    if (window.panels.size() > kMaxGroupPanels) return std::unexpected(DockError::TooLarge);
    if (window.active >= window.panels.size()) return std::unexpected(DockError::ActiveOutOfRange);
    for (const P& key : window.panels)
      if (auto r = detail::add_key(seen, key); !r) return r;
  }
  return {};
}

}  // namespace qv::docking::model
