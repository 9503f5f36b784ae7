#pragma once
// Which items of a parent spread a document page draws, and where: drawing and the damage read them
// here alike, so that the areas damaged for a parent page's frames are those drawing fills.
#include <algorithm>
#include <cstddef>
#include <optional>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/pages/page.hpp"

namespace qv::detail {

// The parent spread a document page shows the items of, with the parent page applied to it (with
// two or more parent pages the first for a left page and the last otherwise) and how far the page
// stands to its right. None when the page shows no parent items, names no parent spread the document
// holds, or names one without pages.
struct ShownParent {
  std::size_t index = 0;  // in doc.parents
  const Spread* spread = nullptr;
  std::size_t applied = 0;
  double dx = 0;
};

inline std::optional<ShownParent> shown_parent(const Document& doc, const Page& page) {
  if (!page.show_parent_items || !page.parent) return std::nullopt;
  const auto it = std::find_if(doc.parents.begin(), doc.parents.end(),
                               [&](const Shared<Spread>& p) { return p && p->id == *page.parent; });
  if (it == doc.parents.end() || (*it)->pages.empty()) return std::nullopt;
  const Spread& parent = **it;
  const std::size_t applied = parent.pages.size() == 1 || page.side == PageSide::left ? 0 : parent.pages.size() - 1;
  return ShownParent{static_cast<std::size_t>(it - doc.parents.begin()), &parent, applied,
                     page.x - parent.pages[applied].x};
}

// Whether the page draws top-level item `item` of the parent spread it shows: not overridden on the
// page, and standing on the parent page applied to it.
inline bool draws_parent_item(const ShownParent& shown, const Page& page, const Item& item) {
  if (std::find(page.overridden.begin(), page.overridden.end(), item.id) != page.overridden.end()) return false;
  return shown.spread->pages.size() == 1 || shown.spread->page_of(item) == shown.applied;
}

}  // namespace qv::detail
