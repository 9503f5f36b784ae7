#pragma once
// What the snapping stages share: box arithmetic along an axis, and the walk over the parent-page
// items that show on a document spread's pages.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "doc/document.hpp"
#include "geom/rect.hpp"
#include "tools/canvas_layout.hpp"

namespace qv::tools::snap::detail {

inline bool finite_rect(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

inline bool finite_xf(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.e) &&
         std::isfinite(m.f);
}

inline bool has_members(const Item& item) {
  const Content::Group* g = item.content.group();
  return item.shape == Shape::group && g && !g->items.empty();
}

// The box's minimum and maximum on an axis (x = 0, y = 1).
inline double lo(const Rect& r, int axis) { return axis == 0 ? r.x0 : r.y0; }
inline double hi(const Rect& r, int axis) { return axis == 0 ? r.x1 : r.y1; }

// Whether [a0, a1] and [b0, b1] share a point.
inline bool overlap(double a0, double a1, double b0, double b1) { return a0 <= b1 && b0 <= a1; }

// The parent page applied to a document page: with two or more parent pages the first for a left
// page, otherwise the last.
inline const Page* applied_page(const Spread& parent, const Page& page) {
  if (parent.pages.empty()) return nullptr;
  if (page.side == PageSide::left && parent.pages.size() > 1) return &parent.pages.front();
  return &parent.pages.back();
}

inline const Spread* parent_by_id(const Document& doc, SpreadId id) {
  for (const Shared<Spread>& p : doc.parents) {
    if (p && p->id == id) return p.get();
  }
  return nullptr;
}

// Whether parent-page items take part: only on a document spread, and only while the layout shows
// no parent spread (parent editing shows them as spreads of their own).
inline bool parent_items_shown(const CanvasLayout& layout, SpreadRef spread) {
  if (spread.kind != SpreadRef::Kind::doc) return false;
  return std::none_of(layout.slots.begin(), layout.slots.end(),
                      [](const SpreadSlot& s) { return s.spread.kind == SpreadRef::Kind::parent; });
}

// Calls visit(item, dx) for each parent-page item showing on the spread's pages, dx being how far
// it shows shifted: per page that shows its parent's items, the parent's items that fall on the
// applied parent page and that the page does not override, then the same up the basedOn chain (a
// repeated parent ends it).
template <typename Visit>
void for_each_parent_item(const Document& doc, const Spread& spread, Visit&& visit) {
  for (const Page& page : spread.pages) {
    if (!page.show_parent_items || !page.parent) continue;
    std::unordered_set<SpreadId> visited;
    for (const Spread* parent = parent_by_id(doc, *page.parent); parent && visited.insert(parent->id).second;
         parent = parent->parent && parent->parent->based_on ? parent_by_id(doc, *parent->parent->based_on) : nullptr) {
      const Page* applied = applied_page(*parent, page);
      if (!applied) continue;
      const double dx = page.x - applied->x;
      const auto applied_index = static_cast<std::size_t>(applied - parent->pages.data());
      for (const Shared<Item>& item : parent->items) {
        if (!item) continue;
        if (std::find(page.overridden.begin(), page.overridden.end(), item->id) != page.overridden.end()) continue;
        if (parent->pages.size() > 1 && parent->page_at_x(item->bounds().center().x) != applied_index) continue;
        visit(*item, dx);
      }
    }
  }
}

}  // namespace qv::tools::snap::detail
