#pragma once
// What a tool sees during one call: a snapshot of the active document and its selection, the canvas
// layout, the view's zoom and the interface's snapping and unit settings, with the lookups every tool
// shares (where an item lies on the canvas, the selection's boxes, what lies under a point). Built
// anew by the session for every call; tools only read it.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "doc/ids.hpp"
#include "doc/selection.hpp"
#include "geom/affine.hpp"
#include "geom/units.hpp"
#include "tools/canvas_layout.hpp"
#include "tools/view_options.hpp"

namespace qv {
struct Document;
struct ItemLocation;
class HitIndex;
}  // namespace qv

namespace qv::compose::cache {
class Cache;
}

namespace qv::tools {

// Hits are looked for this many screen pixels around the pointer.
inline constexpr double kHitPixels = 4;

// From the space an item's own transform maps into (its spread for a top-level item, its group for a
// member) to canvas space: the enclosing groups' transforms, then the slot of the first spread
// holding the item (document spreads before parent spreads; the identity when `slots` has none for
// it). None when no spread holds the item.
std::optional<Affine> item_canvas_xf(const Document& doc, std::span<const SpreadSlot> slots, ItemId id);
// The same for an item already found.
Affine item_canvas_xf(const Document& doc, std::span<const SpreadSlot> slots, const ItemLocation& at);

// The canvas layout a context shows, shared with whoever keeps it (the session keeps one for each
// document snapshot), so that a context made for every call, several times a frame, copies no list
// of slots. It reads as the layout: `->` for its members, and it binds to `const CanvasLayout&`.
class SharedLayout {
 public:
  SharedLayout();                                           // an empty layout
  SharedLayout(CanvasLayout layout);                        // NOLINT(google-explicit-constructor)
  SharedLayout(std::shared_ptr<const CanvasLayout> layout);  // NOLINT(google-explicit-constructor); none: empty

  const CanvasLayout& operator*() const { return *layout_; }
  const CanvasLayout* operator->() const { return layout_.get(); }
  operator const CanvasLayout&() const { return *layout_; }  // NOLINT(google-explicit-constructor)
  // The layout held, never none.
  const std::shared_ptr<const CanvasLayout>& shared() const { return layout_; }

 private:
  std::shared_ptr<const CanvasLayout> layout_;
};

struct ToolContext {
  double zoom = 1.0;  // never below 1e-6
  std::optional<LayerId> layer;
  std::shared_ptr<const Document> doc;
  Selection selection;
  SharedLayout layout;
  ViewOptions view;
  std::shared_ptr<compose::cache::Cache> cache;  // the session's composition cache
  std::shared_ptr<HitIndex> hits;                // the session's picking index, when it has one

  // ---- Lookups, in canvas coordinates; none when nothing is found (or there is no document) ----

  std::optional<Affine> item_canvas_xf(ItemId id) const;
  // The canvas box of the selected items' geometric bounds; items the document lacks add nothing.
  std::optional<Rect> selection_bounds() const;
  // The same from the selection's locations already found (Document::find_each of its items), for a
  // caller that needs them for more than the box.
  std::optional<Rect> selection_bounds(std::span<const std::optional<ItemLocation>> found) const;
  // The same with the boxes snapping moves them by (snap::moving_bounds); a mapped box that is not
  // finite adds nothing.
  std::optional<Rect> selection_visible_bounds() const;
  // The topmost item under the point within kHitPixels, on the spread nearest to it: on a document
  // spread as Document::hit_item finds it; on a parent spread its top-level items from the front,
  // passing over locked and hidden items and those on hidden or locked layers.
  std::optional<std::pair<SpreadRef, ItemId>> hit(Point at) const;
  // The parent-spread item showing through on the document page under the point (its document-wide
  // index): the page's parent page (a left page over a parent of two or more pages its first page,
  // any other its last), its top-level items from the front, passing over locked and hidden items,
  // those on hidden or locked layers and those the page overrides. None on a page that hides its
  // parent's items.
  std::optional<std::pair<std::size_t, ItemId>> hit_parent_on_page(Point at) const;
};

}  // namespace qv::tools
