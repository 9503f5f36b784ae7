#pragma once
// What closing a panel and restoring it at its location may change, evened out, for the tests and the
// fuzz target that compare a layout before and after: the restored tab becomes its group's active
// one, and a panel that was alone in a floating window comes back in a window at the end of the list.
#include <algorithm>

#include "dock/detail/node_impl.hpp"
#include "dock/model.hpp"

namespace qv::docking::test {

template <typename P>
model::Layout<P> evened(model::Layout<P> l) {
  if (l.root) {
    model::detail::for_each_leaf(*l.root, [](model::Node<P>& leaf) {
      if (auto* tabs = leaf.if_tabs()) tabs->active = 0;
      return true;
    });
  }
  for (auto& w : l.floating) w.active = 0;
  std::sort(l.floating.begin(), l.floating.end(), [](const auto& a, const auto& b) { return a.panels < b.panels; });
  return l;
}

// Removing a panel also drops every empty group, so a layout holding one does not come back exactly.
template <typename P>
bool has_empty_group(const model::Layout<P>& l) {
  return l.root && !model::detail::for_each_leaf(*l.root, [](const model::Node<P>& leaf) {
    const auto* tabs = leaf.if_tabs();
    return tabs ? !tabs->panels.empty() : !leaf.if_stack()->entries.empty();
  });
}

}  // namespace qv::docking::test
