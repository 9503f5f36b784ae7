#pragma once
// Finding styles by name and walking their basedOn chains, for every kind of style the style set
// holds (paragraph, character, cell and table styles): one walk, so every kind cuts its chains alike.
#include <span>
#include <string_view>

#include "doc/attrs/styles.hpp"

namespace qv::styles::detail {

// The first style of the list with that name (byte for byte); null when there is none.
template <typename Style>
const Style* first_named(std::span<const Style> list, std::string_view name) {
  for (const Style& s : list) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// The style `name` and its basedOn ancestors, root first. The walk ends at an unset basedOn, a name no
// style has, a style already in the chain, or after StyleChain::max_size styles.
// `find` gives the first style of the list with a name, as first_named does.
template <typename Style, typename Find>
StyleChain<Style> chain_of(std::string_view name, const Find& find) {
  StyleChain<Style> chain;
  const Style* current = find(name);
  while (current) {
    // Every style in the chain is the first of the list with its name, so a name comes again exactly
    // when the same style does: comparing addresses is comparing names.
    for (const Style* s : chain) {
      if (s == current) {
        chain.reverse();
        return chain;
      }
    }
    chain.push_back(current);
    if (!current->based_on) break;
    const Style* parent = find(*current->based_on);
    if (!parent || chain.size() == StyleChain<Style>::max_size) break;
    current = parent;
  }
  chain.reverse();
  return chain;
}

template <typename Style>
StyleChain<Style> chain_of(std::span<const Style> list, std::string_view name) {
  return chain_of<Style>(name, [list](std::string_view n) { return first_named(list, n); });
}

}  // namespace qv::styles::detail
