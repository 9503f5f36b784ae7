#pragma once
// Panel locations for any key type: where a panel is, recorded before it is closed, and putting it
// back there. A location names the first key of the other side of the split the panel formed on its
// own, and that whole side as siblings; reopening finds that side again as one subtree (even after
// the split above it collapsed and its keys moved up a level) and rebuilds the split around it, so a
// close followed by a restore gives the same groups, order, sizes and stack states.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "dock/detail/actions_impl.hpp"
#include "dock/detail/node_impl.hpp"
#include "dock/detail/validate_impl.hpp"
#include "dock/model.hpp"

namespace qv::docking::model {

namespace detail {

template <typename P, typename List, typename KeyOf>
std::optional<Location<P>> location_in_list(const List& list, KeyOf key_of, const P& key) {
  std::size_t i = 0;
  while (i < list.size() && !(key_of(list[i]) == key)) ++i;
  if (i == list.size()) return std::nullopt;
  Location<P> loc;
  for (const auto& item : list) {
    if (!(key_of(item) == key)) {
      loc.anchor = key_of(item);
      break;
    }
  }
  loc.placement = i + 1 < list.size() ? Placement<P>::tab(key_of(list[i + 1])) : Placement<P>::tab();
  return loc;
}

template <typename P>
Zone side_zone(SplitAxis axis, bool second) {
  if (axis == SplitAxis::Horizontal) return second ? Zone::Right : Zone::Left;
  return second ? Zone::Bottom : Zone::Top;
}

// Replaces the topmost node whose keys are exactly `siblings` by a split holding the panel's new
// group on the zone's side. The keys of a valid layout are unique, so all nodes holding exactly that
// set lie on one path, and the topmost is the first in pre-order. One pass counts, for every node,
// its keys and how many of them are siblings; the last match it meets is the topmost.
struct SiblingCount {
  std::size_t keys = 0;
  std::size_t siblings = 0;
};

template <typename P>
SiblingCount count_siblings(Node<P>& node, const KeySet<P>& siblings, Node<P>*& match) {
  SiblingCount c;
  auto one = [&](const P& key) {
    ++c.keys;
    if (siblings.contains(KeyRef<P>{&key})) ++c.siblings;
  };
  if (auto* split = node.if_split()) {
    const auto a = count_siblings(*split->first, siblings, match);
    const auto b = count_siblings(*split->second, siblings, match);
    c = {a.keys + b.keys, a.siblings + b.siblings};
  } else if (auto* tabs = node.if_tabs()) {
    for (const P& key : tabs->panels) one(key);
  } else {
    for (const auto& entry : node.if_stack()->entries) one(entry.panel);
  }
  if (c.keys == siblings.size() && c.siblings == siblings.size()) match = &node;
  return c;
}

template <typename P>
bool restore_around_subtree(Node<P>& root, const P& panel, const KeySet<P>& siblings, Zone zone, SplitSize size) {
  Node<P>* match = nullptr;
  count_siblings(root, siblings, match);
  if (!match) return false;
  Node<P> other = std::move(*match);
  *match = side_split(zone, std::move(other), panel, size);
  return true;
}

template <typename P>
bool is_lone_tab(const Node<P>& node, const P& panel) {
  const auto* tabs = node.if_tabs();
  return tabs && tabs->panels.size() == 1 && tabs->panels.front() == panel;
}

// The first split in pre-order with a child that is the panel's lone tab group takes the size.
template <typename P>
bool restore_parent_size(Node<P>& node, const P& panel, SplitSize size) {
  auto* split = node.if_split();
  if (!split) return false;
  if (is_lone_tab(*split->first, panel) || is_lone_tab(*split->second, panel)) {
    split->size = size;
    return true;
  }
  return restore_parent_size(*split->first, panel, size) || restore_parent_size(*split->second, panel, size);
}

// Every tab group holding only the panel becomes a stack of that one entry.
template <typename P>
void restore_stack_kind(Node<P>& node, const P& panel) {
  if (auto* split = node.if_split()) {
    restore_stack_kind(*split->first, panel);
    restore_stack_kind(*split->second, panel);
  } else if (is_lone_tab(node, panel)) {
    node = Node<P>::stack({tab_entry(panel)});
  }
}

}  // namespace detail

template <typename P>
std::optional<Location<P>> group_location(const std::vector<P>& panels, const P& key) {
  return detail::location_in_list(panels, [](const P& k) -> const P& { return k; }, key);
}

template <typename P>
std::optional<Location<P>> node_location(const Node<P>& node, const P& key) {
  if (const auto* tabs = node.if_tabs()) return group_location(tabs->panels, key);
  if (const auto* stack = node.if_stack()) {
    const auto& entries = stack->entries;
    auto loc = detail::location_in_list(entries, [](const StackEntry<P>& e) -> const P& { return e.panel; }, key);
    if (loc) {
      const auto& entry = *std::find_if(entries.begin(), entries.end(), [&](const StackEntry<P>& e) { return e.panel == key; });
      loc->stack = typename Location<P>::StackState(entry.open, entry.height);
    }
    return loc;
  }
  const auto& split = *node.if_split();
  bool second = false;
  auto loc = node_location(*split.first, key);
  if (!loc) {
    loc = node_location(*split.second, key);
    second = true;
  }
  if (!loc) return std::nullopt;
  // Alone in its group, or alone below this split: the nearest split with keys on its other side
  // is the one recorded.
  const Node<P>& other = second ? *split.first : *split.second;
  if (!loc->anchor) {
    if (const P* anchor = first_panel(other)) {
      loc->anchor = *anchor;
      loc->placement = Placement<P>::split(detail::side_zone<P>(split.axis, second));
      loc->size = split.size;
      node_members(other, loc->sibling);
    }
  }
  return loc;
}

template <typename P>
Result<Location<P>> Layout<P>::location(const P& panel) const {
  if (auto r = validate(); !r) return std::unexpected(r.error());
  for (const Floating<P>& window : floating) {
    if (auto loc = group_location(window.panels, panel)) {
      loc->floating = window.rect;
      return *loc;
    }
  }
  if (root) {
    if (auto loc = node_location(*root, panel)) return *loc;
  }
  return std::unexpected(DockError::PanelNotFound);
}

template <typename P>
Result<> Layout<P>::restore(const P& panel, const Location<P>& loc) {
  if (auto r = validate(); !r) return r;
  if (contains(panel)) return std::unexpected(DockError::DuplicatePanel);
  if (loc.size && !size_ok(*loc.size)) return std::unexpected(DockError::InvalidNumber);
  if (loc.stack && loc.stack->second && !height_ok(*loc.stack->second)) return std::unexpected(DockError::InvalidNumber);
  using A = Action<P>;
  Layout copy = *this;
  if (loc.floating) {
    if (!rect_ok(*loc.floating)) return std::unexpected(DockError::InvalidNumber);
    if (!loc.anchor) {
      copy.floating.push_back(Floating<P>{{panel}, 0, *loc.floating});
    } else if (detail::window_holding(copy.floating, *loc.anchor)) {
      if (auto r = copy.apply_inner(typename A::OpenAt{panel, *loc.anchor, loc.placement}); !r) return r;
    } else {
      return std::unexpected(DockError::AnchorNotFound);
    }
  } else if (!loc.anchor) {
    if (copy.root) return std::unexpected(DockError::AnchorNotFound);
    copy.root = Node<P>::tabs({panel}, 0);
  } else {
    const P& anchor = *loc.anchor;
    if (!copy.contains(anchor)) return std::unexpected(DockError::AnchorNotFound);
    if (loc.placement.is_side_split() && !loc.sibling.empty()) {
      if (loc.sibling.size() > kMaxPanels) return std::unexpected(DockError::TooLarge);
      detail::KeySet<P> siblings;
      for (const P& key : loc.sibling)
        if (!siblings.insert(detail::KeyRef<P>{&key}).second) return std::unexpected(DockError::InvalidPlacement);
      if (!siblings.contains(detail::KeyRef<P>{&anchor})) return std::unexpected(DockError::InvalidPlacement);
      const SplitSize size = loc.size.value_or(SplitSize::ratio(0.5f));
      if (!copy.root || !detail::restore_around_subtree(*copy.root, panel, siblings, loc.placement.zone, size)) {
        return std::unexpected(DockError::AnchorNotFound);
      }
    } else {
      if (auto r = copy.apply_inner(typename A::OpenAt{panel, anchor, loc.placement}); !r) return r;
      if (loc.size && copy.root) detail::restore_parent_size(*copy.root, panel, *loc.size);
    }
  }
  if (loc.stack && copy.root) {
    detail::restore_stack_kind(*copy.root, panel);
    if (StackEntry<P>* entry = stack_entry_mut(*copy.root, panel)) {
      entry->open = loc.stack->first;
      entry->height = loc.stack->second;
    }
  }
  if (auto r = copy.validate(); !r) return r;
  *this = std::move(copy);
  return {};
}

}  // namespace qv::docking::model
