#pragma once
// The tree's special members, the read-only queries and the node helpers, for any key type. Nothing
// here recurses: these run on layouts that have not been validated yet (validation itself, drawing
// code asking what a layout holds), so every walk keeps its own stack and its own bounds.
#include <algorithm>
#include <utility>
#include <vector>

#include "dock/model.hpp"

namespace qv::docking::model {

namespace detail {

// Frees a subtree without recursion and without allocating: a split whose first child is a split is
// rotated (that child's second subtree becomes the split's first, the split that child's second),
// until the first child is a leaf, which goes; then the walk goes on with the second child. Every
// step frees a node or shortens the leftmost path, so it ends.
template <typename P>
void dismantle(std::unique_ptr<Node<P>> current) {
  using Split = typename Node<P>::Split;
  while (current) {
    Split* split = current->if_split();
    if (!split) return;  // a leaf: freed here, it has no children
    std::unique_ptr<Node<P>> first = split->first.release();
    if (first && first->if_split()) {
      Split& inner = *first->if_split();
      split->first.reset(inner.second.release());
      inner.second.reset(std::move(current));
      current = std::move(first);
    } else {
      first.reset();
      std::unique_ptr<Node<P>> next = split->second.release();
      current.reset();  // a split without children
      current = std::move(next);
    }
  }
}

// Visits the leaves (tab groups and stacks) of a subtree in pre-order, a split's first child before
// its second, until `visit` answers false or `max_nodes` nodes were visited. `N` is a Node or a const
// Node. Gives false when `visit` stopped the walk.
template <typename N, typename F>
bool for_each_leaf(N& root, F&& visit, std::size_t max_nodes = static_cast<std::size_t>(-1)) {
  std::vector<N*> stack{&root};
  std::size_t nodes = 0;
  while (!stack.empty() && nodes < max_nodes) {
    N* node = stack.back();
    stack.pop_back();
    ++nodes;
    if (auto* split = node->if_split()) {
      stack.push_back(&*split->second);
      stack.push_back(&*split->first);
    } else if (!visit(*node)) {
      return false;
    }
  }
  return true;
}

// The walk of `Layout::panels` and `Layout::contains`: calls `visit(key)` for each key in order until
// it answers false, within the key and node bounds.
template <typename P, typename F>
void for_each_panel(const Layout<P>& layout, F&& visit) {
  std::size_t keys = 0;
  auto each = [&](const P& key) {
    if (keys >= kMaxPanels) return false;
    ++keys;
    return visit(key);
  };
  if (layout.root) {
    const bool walked = for_each_leaf(
        *layout.root,
        [&](const Node<P>& leaf) {
          if (const auto* tabs = leaf.if_tabs()) {
            for (const P& key : tabs->panels)
              if (!each(key)) return false;
          } else {
            for (const auto& entry : leaf.if_stack()->entries)
              if (!each(entry.panel)) return false;
          }
          return true;
        },
        kMaxNodes);
    if (!walked) return;
  }
  for (const Floating<P>& window : layout.floating)
    for (const P& key : window.panels)
      if (!each(key)) return;
}

template <typename P>
bool holds(const std::vector<P>& panels, const P& key) {
  return std::find(panels.begin(), panels.end(), key) != panels.end();
}

template <typename P>
bool holds(const std::vector<StackEntry<P>>& entries, const P& key) {
  return std::any_of(entries.begin(), entries.end(), [&](const StackEntry<P>& e) { return e.panel == key; });
}

// Whether a leaf (tab group or stack) holds the key.
template <typename P>
bool leaf_holds(const Node<P>& leaf, const P& key) {
  if (const auto* tabs = leaf.if_tabs()) return holds(tabs->panels, key);
  if (const auto* stack = leaf.if_stack()) return holds(stack->entries, key);
  return false;
}

}  // namespace detail

// ---- Node ---------------------------------------------------------------------------------------------

template <typename P>
Node<P>::Node(const Node& other) : value(Tabs{}) {
  std::vector<std::pair<const Node*, Node*>> work{{&other, this}};
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    if (const Split* split = from->if_split()) {
      Split& made = to->value.template emplace<Split>(Split{split->axis, split->size, {}, {}});
      work.emplace_back(&*split->second, &*made.second);
      work.emplace_back(&*split->first, &*made.first);
    } else if (const Tabs* tabs = from->if_tabs()) {
      to->value = *tabs;
    } else {
      to->value = *from->if_stack();
    }
  }
}

// Through a temporary, so that a node can be given one of its own descendants.
template <typename P>
Node<P>& Node<P>::operator=(const Node& other) {
  if (this != &other) {
    Node copy(other);
    value.swap(copy.value);
  }
  return *this;
}

template <typename P>
Node<P>& Node<P>::operator=(Node&& other) noexcept {
  if (this != &other) {
    Node moved(std::move(other));
    value.swap(moved.value);
  }
  return *this;
}

template <typename P>
Node<P>::~Node() {
  if (Split* split = if_split()) {
    detail::dismantle(split->first.release());
    detail::dismantle(split->second.release());
  }
}

template <typename P>
bool Node<P>::operator==(const Node& other) const {
  std::vector<std::pair<const Node*, const Node*>> work{{this, &other}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    if (a->value.index() != b->value.index()) return false;
    if (const Split* sa = a->if_split()) {
      const Split* sb = b->if_split();
      if (sa->axis != sb->axis || !(sa->size == sb->size)) return false;
      work.emplace_back(&*sa->second, &*sb->second);
      work.emplace_back(&*sa->first, &*sb->first);
    } else if (const Tabs* ta = a->if_tabs()) {
      if (!(*ta == *b->if_tabs())) return false;
    } else if (!(*a->if_stack() == *b->if_stack())) {
      return false;
    }
  }
  return true;
}

// ---- Queries ------------------------------------------------------------------------------------------

template <typename P>
std::vector<const P*> Layout<P>::panels() const {
  std::vector<const P*> out;
  detail::for_each_panel(*this, [&](const P& key) {
    out.push_back(&key);
    return true;
  });
  return out;
}

template <typename P>
bool Layout<P>::contains(const P& key) const {
  bool found = false;
  detail::for_each_panel(*this, [&](const P& k) {
    found = k == key;
    return !found;
  });
  return found;
}

template <typename P>
bool Layout<P>::same_group(const P& a, const P& b) const {
  if (root && !detail::for_each_leaf(
                  *root, [&](const Node<P>& leaf) { return !(detail::leaf_holds(leaf, a) && detail::leaf_holds(leaf, b)); },
                  kMaxNodes)) {
    return true;
  }
  return std::any_of(floating.begin(), floating.end(), [&](const Floating<P>& w) {
    return detail::holds(w.panels, a) && detail::holds(w.panels, b);
  });
}

// ---- Node helpers ------------------------------------------------------------------------------------

template <typename P>
const P* first_panel(const Node<P>& node) {
  const P* first = nullptr;
  detail::for_each_leaf(node, [&](const Node<P>& leaf) {
    if (const auto* tabs = leaf.if_tabs(); tabs && !tabs->panels.empty()) first = &tabs->panels.front();
    if (const auto* st = leaf.if_stack(); st && !st->entries.empty()) first = &st->entries.front().panel;
    return first == nullptr;
  });
  return first;
}

template <typename P>
void node_members(const Node<P>& node, std::vector<P>& out) {
  detail::for_each_leaf(node, [&](const Node<P>& leaf) {
    if (const auto* tabs = leaf.if_tabs()) {
      out.insert(out.end(), tabs->panels.begin(), tabs->panels.end());
    } else {
      for (const auto& entry : leaf.if_stack()->entries) out.push_back(entry.panel);
    }
    return true;
  });
}

template <typename P>
StackEntry<P>* stack_entry_mut(Node<P>& node, const P& key) {
  StackEntry<P>* found = nullptr;
  detail::for_each_leaf(node, [&](Node<P>& leaf) {
    if (auto* st = leaf.if_stack()) {
      for (auto& entry : st->entries) {
        if (entry.panel == key) {
          found = &entry;
          return false;
        }
      }
    }
    return true;
  });
  return found;
}

}  // namespace qv::docking::model
