#pragma once
// Where each spread of a document lies on the canvas: spreads stacked top to bottom in document
// order, 72 points apart, each turned by its view rotation, facing spreads meeting at their spine on
// x = 0; and the canvas area the view may show, pasteboard included. Derived from the document alone,
// and made once per document snapshot (CanvasLayoutMemo).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "doc/pages/page.hpp"
#include "geom/affine.hpp"
#include "geom/rect.hpp"

namespace qv {
struct Document;
}

namespace qv::tools {

struct SpreadSlot {
  SpreadRef spread;
  Affine xf;                        // spread coordinates to canvas coordinates
  Rect bounds;                      // the spread's box on the canvas
  std::uint8_t quarter_turns = 0;  // clockwise, 0 to 3

  // A canvas point in the spread's coordinates (the inverse of `xf`, which a quarter turn and a
  // shift always have).
  Point to_spread(Point canvas) const;
};

// The box of a rectangle's four corners mapped through `xf`.
Rect mapped_box(const Affine& xf, const Rect& r);

struct CanvasLayout {
  std::vector<SpreadSlot> slots;  // in document order
  Rect bounds;                    // what the view may show, pasteboard included
  // Whether the slots' boxes are finite and stand one below another in list order, each ending no
  // lower than the next begins (set by make, which stacks them so unless a size is not finite): only
  // then can a height range be found among them by halving.
  bool stacked = false;
  // The document-wide index of each document spread's first page, then the document's page count
  // (whichever list the layout shows): what the status bar and the page in view read every frame,
  // added up once for the snapshot.
  std::vector<std::size_t> pages_before{0};

  // The document's page count, as page_count gives it.
  std::size_t page_count() const { return pages_before.back(); }
  // The index of document spread `spread`'s first page (the page count past the last spread).
  std::size_t first_page(std::size_t spread) const {
    return pages_before[std::min(spread, pages_before.size() - 1)];
  }

  // The document spreads, or the parent spreads when `parents` is set.
  static CanvasLayout make(const Document& doc, bool parents);

  // The slot showing a spread; none when the layout shows the other list or the index is past it.
  const SpreadSlot* slot(SpreadRef spread) const;
  // The index of the slot nearest to canvas height `y`: its distance is 0 from 36 points (half the
  // gap) above a slot's box to 36 points below it, else the distance to that band's edge; the
  // strictly nearest wins, the earlier on a tie. None without slots; x plays no part.
  std::optional<std::size_t> nearest_slot(double y) const;
  // The indices [first, last) of the slots whose boxes reach into canvas heights `y0` to `y1`, ends
  // included: found by halving when the slots are stacked, else every slot (as for a bound that is
  // not a number). A slot outside it lies wholly above `y0` or below `y1`.
  std::pair<std::size_t, std::size_t> rows(double y0, double y1) const;
  // The index of the slot whose box's centre is nearest to `p` (the earlier on a tie, the first when
  // a distance is not a number); none without slots. Stacked slots are searched outward from `p`'s
  // height and the search stops where the height alone is farther than the nearest found.
  std::optional<std::size_t> nearest_centre(Point p) const;
  // The spread of the nearest slot and the point in its coordinates; none without slots.
  std::optional<std::pair<SpreadRef, Point>> spread_at(Point canvas) const;
  // A canvas point, or a displacement (only the turn applies), in a spread's coordinates; unchanged
  // when the layout has no slot for the spread.
  Point to_spread(SpreadRef spread, Point canvas) const;
  Vec2 delta_to_spread(SpreadRef spread, Vec2 delta) const;
  // The canvas box of a document-wide page index, placed by its document spread's slot (unmoved when
  // the layout shows the parent spreads); none past the last page.
  std::optional<Rect> page_rect(const Document& doc, std::size_t page) const;
};

// The layout last made for one document snapshot, for whoever asks for it many times a frame (the
// tool context of every pointer event, the canvas, the overlays): snapshots never change, so while
// the snapshot lives its layout stays what it was. The snapshot is held weakly, so that another
// document made at a freed one's address is never taken for it.
struct CanvasLayoutMemo {
  std::weak_ptr<const Document> doc;
  bool parents = false;
  std::shared_ptr<const CanvasLayout> layout;

  // CanvasLayout::make(*doc, parents), made again only for another snapshot or list.
  std::shared_ptr<const CanvasLayout> of(const std::shared_ptr<const Document>& snapshot, bool parents);
};

}  // namespace qv::tools
