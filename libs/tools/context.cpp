/*
 * Answers the questions tools ask about the canvas: where an item lies, what box the selection
 * fills and what is under a point. Boxes go outward, from an item's enclosing groups to its spread
 * and through the spread's slot to the canvas. Hits go the other way: the layout turns the canvas
 * point into a spread and a point in its coordinates, and the items are tested there. The lookups
 * read the context's document snapshot and layout, which must show the same document for slots and
 * spreads to agree, and they give none without a document.
 */
#include "tools/context.hpp"

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "doc/items/hit_index.hpp"
#include "tools/snap.hpp"

namespace qv::tools {
namespace {

// The filter of selection_visible_bounds: a box with an infinite or NaN edge is dropped before it
// can enter the union.
bool finite_rect(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// The slot transform of a spread among `slots` (in list order, one per spread of the list shown).
Affine slot_xf(std::span<const SpreadSlot> slots, SpreadRef spread) {
  // The index alone is not enough: with document spreads on show, parent spread 0 would otherwise
  // take the slot of document spread 0.
  if (spread.index < slots.size() && slots[spread.index].spread == spread) return slots[spread.index].xf;
  return Affine::identity();
}

// The right-hand transform applies first: out of the enclosing groups into the spread, then onto
// the canvas. The item's own transform is not included, so what is mapped must already have it
// applied.
Affine canvas_xf_at(const Document& doc, std::span<const SpreadSlot> slots, const ItemLocation& at) {
  return slot_xf(slots, at.spread) * doc.parent_xf(at);
}

// Whether an item can be picked on screen: shown, and on a layer that is shown and unlocked (an item
// on a layer the document lacks counts as on its last one, as Document::hit_item takes it).
bool pickable(const Document& doc, const Item& item) {
  if (item.hidden || item.locked) return false;
  const auto layer = std::find_if(doc.layers.begin(), doc.layers.end(), [&](const Layer& l) { return l.id == item.layer; });
  if (layer != doc.layers.end()) return layer->visible && !layer->locked;
  return true;
}

// The topmost top-level item of `items` hit at `p` (the items' own space) within `tolerance`.
std::optional<ItemId> hit_front_to_back(const Document& doc, const std::vector<Shared<Item>>& items, Point p,
                                        double tolerance, std::span<const ItemId> passed_over = {}) {
  // Later items lie in front, so the walk runs backwards and the first hit is the topmost.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const Item* item = it->get();
    if (!item || !pickable(doc, *item)) continue;
    // Passing over an item does not end the search; one behind it can still be hit.
    if (std::find(passed_over.begin(), passed_over.end(), item->id) != passed_over.end()) continue;
    if (edit::item_hit(*item, p.x, p.y, tolerance)) return item->id;
  }
  return std::nullopt;
}

// The selected items' boxes, each from `box` (in the space its transform maps into) mapped to the
// canvas and kept only when `keep` says so, united.
template <typename Box, typename Keep>
std::optional<Rect> selection_box(const ToolContext& ctx, std::span<const std::optional<ItemLocation>> found, Box&& box,
                                  Keep&& keep) {
  // The public selection_bounds overload that takes locations relies on this check, having none of
  // its own.
  if (!ctx.doc) return std::nullopt;
  const Document& doc = *ctx.doc;
  std::optional<Rect> out;
  for (const std::optional<ItemLocation>& at : found) {
    if (!at) continue;
    const Item* item = doc.item_at(*at);
    if (!item) continue;
    const std::optional<Rect> b = box(*item);
    if (!b) continue;
    const Rect mapped = mapped_box(canvas_xf_at(doc, ctx.layout->slots, *at), *b);
    if (!keep(mapped)) continue;
    // The first box is taken as it is, so no made-up starting rectangle widens the union.
    out = out ? out->united(mapped) : mapped;
  }
  return out;
}

}  // namespace

Affine item_canvas_xf(const Document& doc, std::span<const SpreadSlot> slots, const ItemLocation& at) {
  return canvas_xf_at(doc, slots, at);
}

namespace {

// One empty layout, made on first use and shared by every holder that has no other, so a default
// context allocates no layout of its own.
const std::shared_ptr<const CanvasLayout>& empty_layout() {
  static const std::shared_ptr<const CanvasLayout> empty = std::make_shared<const CanvasLayout>();
  return empty;
}

}  // namespace

SharedLayout::SharedLayout() : layout_(empty_layout()) {}

SharedLayout::SharedLayout(CanvasLayout layout) : layout_(std::make_shared<const CanvasLayout>(std::move(layout))) {}

// A null pointer is replaced by the empty layout because the accessors dereference layout_ without
// a check.
SharedLayout::SharedLayout(std::shared_ptr<const CanvasLayout> layout)
    : layout_(layout ? std::move(layout) : empty_layout()) {}

std::optional<Affine> item_canvas_xf(const Document& doc, std::span<const SpreadSlot> slots, ItemId id) {
  const std::optional<ItemLocation> at = doc.find(id);
  if (!at) return std::nullopt;
  return canvas_xf_at(doc, slots, *at);
}

std::optional<Affine> ToolContext::item_canvas_xf(ItemId id) const {
  if (!doc) return std::nullopt;
  // Qualified because the member of the same name hides the namespace's functions here.
  return tools::item_canvas_xf(*doc, layout->slots, id);
}

std::optional<Rect> ToolContext::selection_bounds() const {
  if (!doc) return std::nullopt;
  // The result of find_each lives until this whole expression ends, so the span made from it stays
  // valid during the call.
  return selection_bounds(doc->find_each(selection.items));
}

std::optional<Rect> ToolContext::selection_bounds(std::span<const std::optional<ItemLocation>> found) const {
  return selection_box(*this, found, [](const Item& item) { return std::optional<Rect>(item.bounds()); },
                       [](const Rect&) { return true; });
}

std::optional<Rect> ToolContext::selection_visible_bounds() const {
  if (!doc) return std::nullopt;
  return selection_box(*this, doc->find_each(selection.items), [](const Item& item) { return snap::moving_bounds(item); },
                       finite_rect);
}

std::optional<std::pair<SpreadRef, ItemId>> ToolContext::hit(Point at) const {
  if (!doc) return std::nullopt;
  const auto on = layout->spread_at(at);
  if (!on) return std::nullopt;
  const auto& [spread, p] = *on;
  // A fixed distance on screen shrinks on the canvas as the zoom grows: 4 pixels are 2 units at
  // zoom 2 and 8 at zoom 0.5. A slot only turns and shifts, so the length holds in spread
  // coordinates too.
  const double tolerance = kHitPixels / std::max(zoom, 1e-9);
  std::optional<ItemId> id;
  if (spread.kind == SpreadRef::Kind::doc) {
    if (hits) {
      // The index outlives a single context, so it is given this snapshot before it is asked about
      // it.
      hits->use(doc);
      id = hits->hit_item(*doc, spread.index, p.x, p.y, tolerance);
    } else {
      id = doc->hit_item(spread.index, p.x, p.y, tolerance);
    }
  } else if (const Spread* s = doc->spread(spread)) {
    id = hit_front_to_back(*doc, s->items, p, tolerance);
  }
  if (!id) return std::nullopt;
  return std::pair{spread, *id};
}

std::optional<std::pair<std::size_t, ItemId>> ToolContext::hit_parent_on_page(Point at) const {
  if (!doc) return std::nullopt;
  const auto on = layout->spread_at(at);
  if (!on || on->first.kind != SpreadRef::Kind::doc) return std::nullopt;
  const Spread* spread = doc->spread(on->first);
  if (!spread) return std::nullopt;
  const Point p = on->second;
  // Only x chooses the page; a point above or below it still counts as on it.
  const std::optional<std::size_t> in_spread = spread->page_at_x(p.x);
  if (!in_spread) return std::nullopt;
  const Page& page = spread->pages[*in_spread];
  if (!page.parent || !page.show_parent_items) return std::nullopt;
  const auto parent = std::find_if(doc->parents.begin(), doc->parents.end(),
                                   [&](const Shared<Spread>& s) { return s && s->id == *page.parent; });
  // A parent without pages ends the search here, since front and back below need at least one.
  if (parent == doc->parents.end() || (*parent)->pages.empty()) return std::nullopt;
  const std::vector<Page>& parent_pages = (*parent)->pages;
  const Page& parent_page = parent_pages.size() == 1 || page.side != PageSide::left ? parent_pages.back()
                                                                                    : parent_pages.front();
  // Moves the point from the document page's place in its spread to the parent page's: with the
  // pages at x 600 and 0, a point at 650 is tested at 50. Heights are taken over unchanged.
  const Point shifted{p.x - (page.x - parent_page.x), p.y};
  const std::optional<ItemId> id =
      hit_front_to_back(*doc, (*parent)->items, shifted, kHitPixels / std::max(zoom, 1e-9), page.overridden);
  if (!id) return std::nullopt;
  std::size_t index = *in_spread;
  // Adds the pages of the spreads before this one: after spreads of 1 and 2 pages, the second page
  // of the third spread has index 1 + 1 + 2 = 4. A null spread counts no pages.
  for (std::size_t i = 0; i < on->first.index; ++i) index += doc->spreads[i] ? doc->spreads[i]->pages.size() : 0;
  return std::pair{index, *id};
}

}  // namespace qv::tools
