#pragma once
// What the command targets check of every page item a command leaves behind.
#include <cstddef>

#include "doc/document.hpp"
#include "engine/object/creation.hpp"

namespace qv::fuzz {

// Calls `fn` with every item of the document's spreads and parent spreads, each group before its
// members.
template <class Fn>
void for_each_item(const Document& doc, Fn&& fn) {
  for (const auto* list : {&doc.spreads, &doc.parents}) {
    for (const Shared<Spread>& s : *list) {
      for (const Shared<Item>& top : s->items) top->walk(fn);
    }
  }
}

// The number of items for_each_item visits.
inline std::size_t item_count(const Document& doc) {
  std::size_t n = 0;
  for_each_item(doc, [&](const Item&) { ++n; });
  return n;
}

// Whether every item's transform and path hold only finite numbers.
inline bool all_items_finite(const Document& doc) {
  bool ok = true;
  for_each_item(doc, [&](const Item& it) { ok = ok && cmd::object::all_finite(it.xf) && cmd::object::all_finite(it.path); });
  return ok;
}

}  // namespace qv::fuzz
