#pragma once
// The docking actions for any key type. `apply_with_permissions` validates, asks the permission
// callback, runs the unchecked step on a copy, validates the copy and only then swaps it in, so a
// stored layout is never left half-changed or invalid. The unchecked steps below recurse into the
// tree; they run only on validated layouts, whose depth is at most kMaxDepth.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "dock/detail/node_impl.hpp"
#include "dock/detail/validate_impl.hpp"
#include "dock/model.hpp"

namespace qv::docking::model {

namespace detail {

template <typename P>
StackEntry<P> tab_entry(const P& panel) {
  return StackEntry<P>{panel, true, std::nullopt};
}

// Removes the first `key` from a tab list, keeping the active tab where it stays; when the active
// tab itself goes (or the index was out of range) the tab at the same place, or the new last one,
// becomes active. Gives whether the key was there.
template <typename P>
bool remove_tab(std::vector<P>& panels, std::size_t& active, const P& key) {
  const auto it = std::find(panels.begin(), panels.end(), key);
  if (it == panels.end()) return false;
  const auto i = static_cast<std::size_t>(it - panels.begin());
  std::optional<P> kept;
  if (active < panels.size()) kept = panels[active];
  panels.erase(it);
  const auto still = kept ? std::find(panels.begin(), panels.end(), *kept) : panels.end();
  if (still != panels.end()) {
    active = static_cast<std::size_t>(still - panels.begin());
  } else {
    active = panels.empty() ? 0 : std::min(i, panels.size() - 1);
  }
  return true;
}

// Takes `key` out of the subtree, in place (once `taken` is set, nothing more is removed), and drops
// every group left without panels; splits with one child left are replaced by it, all the way up.
// Gives whether anything of the node remains.
template <typename P>
bool remove_node(Node<P>& node, const P& key, std::optional<StackEntry<P>>& taken) {
  if (auto* tabs = node.if_tabs()) {
    if (!taken && remove_tab(tabs->panels, tabs->active, key)) taken = tab_entry(key);
    return !tabs->panels.empty();
  }
  if (auto* stack = node.if_stack()) {
    auto& entries = stack->entries;
    if (!taken) {
      const auto it = std::find_if(entries.begin(), entries.end(), [&](const StackEntry<P>& e) { return e.panel == key; });
      if (it != entries.end()) {
        taken = std::move(*it);
        entries.erase(it);
      }
    }
    return !entries.empty();
  }
  auto& split = *node.if_split();
  const bool first = remove_node(*split.first, key, taken);
  const bool second = remove_node(*split.second, key, taken);
  if (first && second) return true;
  if (first || second) {
    Node<P> kept = std::move(first ? *split.first : *split.second);
    node = std::move(kept);
    return true;
  }
  return false;
}

template <typename P>
Node<P> side_split(Zone zone, Node<P> group, const P& panel, SplitSize size) {
  const SplitAxis axis = zone == Zone::Left || zone == Zone::Right ? SplitAxis::Horizontal : SplitAxis::Vertical;
  Node<P> fresh = Node<P>::tabs({panel}, 0);
  if (zone == Zone::Left || zone == Zone::Top) return Node<P>::split(axis, size, std::move(fresh), std::move(group));
  return Node<P>::split(axis, size, std::move(group), std::move(fresh));
}

// Where a joining panel goes in a list that holds the anchor.
template <typename P, typename List, typename KeyOf>
std::size_t join_index(const List& list, KeyOf key_of, const P& anchor, const Placement<P>& placement) {
  auto index_of = [&](const P& key) {
    std::size_t i = 0;
    while (i < list.size() && !(key_of(list[i]) == key)) ++i;
    return i;
  };
  if (placement.kind == Placement<P>::Kind::Split) return std::min(index_of(anchor) + 1, list.size());
  if (placement.before) return index_of(*placement.before);  // the end when it is not there
  return list.size();
}

// Changes the first leaf that holds the anchor (depth first, first child before second). Gives
// whether it found one.
template <typename P>
bool insert_node(Node<P>& node, StackEntry<P>& entry, const P& anchor, const Placement<P>& placement) {
  if (auto* split = node.if_split()) {
    return insert_node(*split->first, entry, anchor, placement) ||
           insert_node(*split->second, entry, anchor, placement);
  }
  if (!leaf_holds(node, anchor)) return false;
  if (placement.is_side_split()) {
    // Only the anchor's own group is wrapped, never a larger subtree; an entry's state is dropped.
    Node<P> group = std::move(node);
    node = side_split(placement.zone, std::move(group), entry.panel, SplitSize::ratio(0.5f));
    return true;
  }
  if (auto* tabs = node.if_tabs()) {
    const std::size_t at = join_index(tabs->panels, [](const P& k) -> const P& { return k; }, anchor, placement);
    tabs->panels.insert(tabs->panels.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry.panel));
    tabs->active = at;
  } else {
    auto& entries = node.if_stack()->entries;
    const std::size_t at = join_index(entries, [](const StackEntry<P>& e) -> const P& { return e.panel; }, anchor, placement);
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  }
  return true;
}

// Makes the key the visible tab of its group, or opens its stack entry (the others keep their state).
template <typename P>
bool activate(Node<P>& node, const P& key) {
  if (auto* split = node.if_split()) return activate(*split->first, key) || activate(*split->second, key);
  if (auto* tabs = node.if_tabs()) {
    const auto it = std::find(tabs->panels.begin(), tabs->panels.end(), key);
    if (it == tabs->panels.end()) return false;
    tabs->active = static_cast<std::size_t>(it - tabs->panels.begin());
    return true;
  }
  for (auto& entry : node.if_stack()->entries) {
    if (entry.panel == key) {
      entry.open = true;
      return true;
    }
  }
  return false;
}

template <typename P>
Floating<P>* window_holding(std::vector<Floating<P>>& windows, const P& key) {
  for (auto& w : windows)
    if (holds(w.panels, key)) return &w;
  return nullptr;
}

template <typename P>
bool permitted(const Action<P>& action, const typename Layout<P>::PermissionFn& ask) {
  using A = Action<P>;
  auto placed = [&](const P& panel, const P& anchor, const Placement<P>& placement) {
    if (!ask(panel).movable) return false;
    return placement.is_side_split() || ask(anchor).tab_target;
  };
  return std::visit(
      [&](const auto& a) -> bool {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, typename A::Move> || std::is_same_v<T, typename A::OpenAt>) {
          return placed(a.panel, a.anchor, a.placement);
        } else if constexpr (std::is_same_v<T, typename A::Float>) {
          const Permissions p = ask(a.panel);
          return p.floatable && p.movable;
        } else if constexpr (std::is_same_v<T, typename A::Close>) {
          return ask(a.panel).closable;
        } else if constexpr (std::is_same_v<T, typename A::Open>) {
          return !a.anchor || ask(*a.anchor).tab_target;
        } else if constexpr (std::is_same_v<T, typename A::MoveFloating>) {
          return ask(a.panel).movable;
        } else {
          return true;  // Activate, ResizeSplit, SetStackOpen, ResizeStack ask nothing
        }
      },
      action.value);
}

}  // namespace detail

template <typename P>
Result<> Layout<P>::apply_with_permissions(const Action<P>& action, const PermissionFn& permissions) {
  if (auto r = validate(); !r) return r;
  if (!detail::permitted(action, permissions)) return std::unexpected(DockError::NotPermitted);
  Layout copy = *this;
  if (auto r = copy.apply_inner(action); !r) return r;
  if (auto r = copy.validate(); !r) return r;
  *this = std::move(copy);
  return {};
}

template <typename P>
Result<> Layout<P>::apply(const Action<P>& action) {
  static const PermissionFn everything = [](const P&) { return Permissions{}; };
  return apply_with_permissions(action, everything);
}

template <typename P>
std::optional<StackEntry<P>> Layout<P>::take(const P& panel) {
  std::optional<StackEntry<P>> taken;
  if (root && !detail::remove_node(*root, panel, taken)) root.reset();
  if (taken) return taken;
  for (auto& window : floating) {
    if (detail::remove_tab(window.panels, window.active, panel)) {
      taken = detail::tab_entry(panel);
      break;
    }
  }
  std::erase_if(floating, [](const Floating<P>& w) { return w.panels.empty(); });
  return taken;
}

template <typename P>
Result<> Layout<P>::insert(StackEntry<P> entry, const P& anchor, const Placement<P>& placement) {
  if (Floating<P>* window = detail::window_holding(floating, anchor)) {
    // A window is one tab group: it can be joined but not split, and it keeps only the key.
    if (placement.is_side_split()) return std::unexpected(DockError::InvalidPlacement);
    const std::size_t at = detail::join_index(window->panels, [](const P& k) -> const P& { return k; }, anchor, placement);
    window->panels.insert(window->panels.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry.panel));
    window->active = at;
    return {};
  }
  if (root && detail::insert_node(*root, entry, anchor, placement)) return {};
  return std::unexpected(DockError::AnchorNotFound);
}

template <typename P>
Result<> Layout<P>::apply_inner(const Action<P>& action) {
  using A = Action<P>;
  return std::visit(
      [&](const auto& a) -> Result<> {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, typename A::Move>) {
          if (a.panel == a.anchor) return std::unexpected(DockError::InvalidPlacement);
          if (!contains(a.anchor)) return std::unexpected(DockError::AnchorNotFound);
          if (a.placement.kind == Placement<P>::Kind::Tab && a.placement.before) {
            const P& before = *a.placement.before;
            if (before == a.panel) {
              // Before itself: nothing to do within its own group, nowhere to go in another.
              if (same_group(a.panel, a.anchor)) return {};
              return std::unexpected(DockError::InvalidPlacement);
            }
            if (!same_group(before, a.anchor)) return std::unexpected(DockError::AnchorNotFound);
          }
          auto entry = take(a.panel);
          if (!entry) return std::unexpected(DockError::PanelNotFound);
          return insert(std::move(*entry), a.anchor, a.placement);
        } else if constexpr (std::is_same_v<T, typename A::Float>) {
          if (!rect_ok(a.rect)) return std::unexpected(DockError::InvalidNumber);
          if (!take(a.panel)) return std::unexpected(DockError::PanelNotFound);
          floating.push_back(Floating<P>{{a.panel}, 0, a.rect});
          return {};
        } else if constexpr (std::is_same_v<T, typename A::Close>) {
          if (!take(a.panel)) return std::unexpected(DockError::PanelNotFound);
          return {};
        } else if constexpr (std::is_same_v<T, typename A::Activate>) {
          if (root && detail::activate(*root, a.panel)) return {};
          for (auto& window : floating) {
            const auto it = std::find(window.panels.begin(), window.panels.end(), a.panel);
            if (it != window.panels.end()) {
              window.active = static_cast<std::size_t>(it - window.panels.begin());
              return {};
            }
          }
          return std::unexpected(DockError::PanelNotFound);
        } else if constexpr (std::is_same_v<T, typename A::Open>) {
          if (contains(a.panel)) return apply_inner(typename A::Activate{a.panel});
          if (!a.anchor) {
            if (root) return std::unexpected(DockError::AnchorNotFound);
            root = Node<P>::tabs({a.panel}, 0);
            return {};
          }
          return insert(detail::tab_entry(a.panel), *a.anchor, Placement<P>::tab());
        } else if constexpr (std::is_same_v<T, typename A::OpenAt>) {
          if (contains(a.panel)) return apply_inner(typename A::Move{a.panel, a.anchor, a.placement});
          if (a.placement.kind == Placement<P>::Kind::Tab && a.placement.before &&
              !same_group(*a.placement.before, a.anchor)) {
            return std::unexpected(DockError::AnchorNotFound);
          }
          return insert(detail::tab_entry(a.panel), a.anchor, a.placement);
        } else if constexpr (std::is_same_v<T, typename A::MoveFloating>) {
          if (!rect_ok(a.rect)) return std::unexpected(DockError::InvalidNumber);
          Floating<P>* window = detail::window_holding(floating, a.panel);
          if (!window) return std::unexpected(DockError::PanelNotFound);
          window->rect = a.rect;
          return {};
        } else if constexpr (std::is_same_v<T, typename A::ResizeSplit>) {
          if (a.path.size() >= kMaxPath) return std::unexpected(DockError::TooLarge);
          if (!size_ok(a.size)) return std::unexpected(DockError::InvalidNumber);
          if (!root) return std::unexpected(DockError::AnchorNotFound);
          Node<P>* node = &*root;
          for (const bool second : a.path) {
            auto* split = node->if_split();
            if (!split) return std::unexpected(DockError::AnchorNotFound);
            node = second ? &*split->second : &*split->first;
          }
          auto* split = node->if_split();
          if (!split) return std::unexpected(DockError::AnchorNotFound);
          split->size = a.size;
          return {};
        } else if constexpr (std::is_same_v<T, typename A::SetStackOpen>) {
          StackEntry<P>* entry = root ? stack_entry_mut(*root, a.panel) : nullptr;
          if (!entry) return std::unexpected(DockError::PanelNotFound);
          entry->open = a.open;
          return {};
        } else {
          static_assert(std::is_same_v<T, typename A::ResizeStack>);
          if (a.height && !height_ok(*a.height)) return std::unexpected(DockError::InvalidNumber);
          StackEntry<P>* entry = root ? stack_entry_mut(*root, a.panel) : nullptr;
          if (!entry) return std::unexpected(DockError::PanelNotFound);
          entry->height = a.height;
          return {};
        }
      },
      action.value);
}

}  // namespace qv::docking::model
