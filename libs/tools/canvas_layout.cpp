/*
 * Stacks the spreads of one list down a shared canvas and answers which spread, slot or page lies
 * where. make turns each spread by its view rotation, puts its spine at x = 0 and records one slot
 * per spread in list order, so a slot's index is also its spread's index. If the slots are finite
 * and do not overlap, the stacked flag lets rows and nearest_centre use binary search; otherwise
 * they fall back to the whole list. CanvasLayoutMemo reuses the last layout until the snapshot or
 * the chosen list changes.
 */
#include "tools/canvas_layout.hpp"

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"

namespace qv::tools {
namespace {

constexpr double kSpreadGap = 72;
constexpr double kEmptyHalfWidth = 500;
// A point this far above or below a spread (half the gap) still counts as on it.
constexpr double kSlotReach = kSpreadGap / 2;

// A turn by q clockwise quarter turns about `center`, with exact matrix entries.
Affine quarter_turn(std::uint8_t q, Point center) {
  // Tables instead of cos and sin, whose rounding would leave tiny residues off the axes. They are
  // indexed by q, which must be 0 to 3.
  static constexpr double kCos[] = {1, 0, -1, 0};
  static constexpr double kSin[] = {0, 1, 0, -1};
  const Affine turn{kCos[q], kSin[q], -kSin[q], kCos[q], 0, 0};
  return Affine::translate(center.x, center.y) * turn * Affine::translate(-center.x, -center.y);
}

// Where the spine lies: the first right page's left edge; the middle when some page is single; the
// right edge when all pages are left pages.
double spine_x(const Spread& spread, const Rect& b) {
  for (const Page& p : spread.pages) {
    if (p.side == PageSide::right) return p.x;
  }
  const bool all_left =
      std::all_of(spread.pages.begin(), spread.pages.end(), [](const Page& p) { return p.side == PageSide::left; });
  return all_left ? b.x1 : b.center().x;
}

}  // namespace

// A turn changes which corner is the upper left, so all four are mapped and the box is drawn
// around them.
Rect mapped_box(const Affine& xf, const Rect& r) {
  const Point corners[] = {xf.apply({r.x0, r.y0}), xf.apply({r.x1, r.y0}), xf.apply({r.x0, r.y1}),
                           xf.apply({r.x1, r.y1})};
  Rect out = Rect::from_point(corners[0]);
  for (const Point& p : corners) out = out.united(p);
  return out;
}

// If the transform has no inverse, the point comes back unchanged.
Point SpreadSlot::to_spread(Point canvas) const { return xf.inverse().value_or(Affine::identity()).apply(canvas); }

CanvasLayout CanvasLayout::make(const Document& doc, bool parents) {
  const auto& spreads = parents ? doc.parents : doc.spreads;
  const double h = doc.settings.pasteboard.first;
  const double v = doc.settings.pasteboard.second;
  CanvasLayout out;
  out.slots.reserve(spreads.size());
  double top = 0;
  std::optional<Rect> area;
  for (std::size_t i = 0; i < spreads.size(); ++i) {
    const Spread& spread = *spreads[i];
    const bool has_pages = !spread.pages.empty();
    // A spread without pages still gets a slot, with an empty box and no turn, so that slot and
    // list indices stay equal.
    const Rect b = has_pages ? spread.bounds() : Rect{};
    // The first page's rotation turns the whole spread; the remainder keeps it within the tables,
    // so 5 acts as 1.
    const auto q = static_cast<std::uint8_t>(has_pages ? spread.pages.front().view_rotation % 4 : 0);
    const Affine turn = quarter_turn(q, b.center());
    const double spine = has_pages ? turn.apply({spine_x(spread, b), b.center().y}).x : 0;
    const Rect turned = mapped_box(turn, b);
    // The turn is applied first, then the shift that brings the turned spine to x = 0 and the
    // turned upper edge to top.
    const Affine xf = Affine::translate(-spine, top - turned.y0) * turn;
    const Rect bounds = mapped_box(xf, b);
    out.slots.push_back({parents ? SpreadRef::parent(i) : SpreadRef::doc(i), xf, bounds, q});
    // With spreads 792 high, the first slot covers 0 to 792 and the next starts at 792 + 72 = 864.
    top += bounds.height() + kSpreadGap;

    const double margin = std::max(h, bounds.width());
    // Each board takes half of the vertical pasteboard; the outer edges get the other half when
    // the total bounds are set at the end.
    const Rect board{bounds.x0 - margin, bounds.y0 - v / 2, bounds.x1 + margin, bounds.y1 + v / 2};
    area = area ? area->united(board) : board;
  }
  out.pages_before.reserve(doc.spreads.size() + 1);
  for (const Shared<Spread>& spread : doc.spreads)
    out.pages_before.push_back(out.pages_before.back() + (spread ? spread->pages.size() : 0));
  // The flag promises that tops and bottoms both rise with the index, which the binary searches
  // need. A single box that is not finite or is upside down clears it, and so does an overlap
  // found in the loop below.
  out.stacked = std::all_of(out.slots.begin(), out.slots.end(), [](const SpreadSlot& s) {
    const Rect& b = s.bounds;
    return std::isfinite(b.x0) && std::isfinite(b.x1) && std::isfinite(b.y0) && std::isfinite(b.y1) && b.y0 <= b.y1;
  });
  for (std::size_t i = 1; out.stacked && i < out.slots.size(); ++i) {
    out.stacked = out.slots[i - 1].bounds.y1 <= out.slots[i].bounds.y0;
  }
  if (area) {
    out.bounds = {area->x0, area->y0 - v / 2, area->x1, area->y1 + v / 2};
  } else {
    out.bounds = {-kEmptyHalfWidth, -kEmptyHalfWidth - v / 2, kEmptyHalfWidth, kEmptyHalfWidth + v / 2};
  }
  return out;
}

std::shared_ptr<const CanvasLayout> CanvasLayoutMemo::of(const std::shared_ptr<const Document>& snapshot,
                                                         bool list_parents) {
  // The memo watches the document through a pointer that must be locked, so it does not keep an
  // old snapshot alive. Identity is compared, not content: a new snapshot rebuilds the layout even
  // if it is equal.
  if (!layout || parents != list_parents || doc.lock() != snapshot) {
    layout = std::make_shared<const CanvasLayout>(CanvasLayout::make(*snapshot, list_parents));
    doc = snapshot;
    parents = list_parents;
  }
  return layout;
}

// The stored reference is compared as well as the index, because a parent spread and a document
// spread can share an index.
const SpreadSlot* CanvasLayout::slot(SpreadRef spread) const {
  // Slots stand in list order, one per spread of the list shown.
  if (spread.index >= slots.size() || slots[spread.index].spread != spread) return nullptr;
  return &slots[spread.index];
}

std::optional<std::size_t> CanvasLayout::nearest_slot(double y) const {
  std::optional<std::size_t> best;
  double best_distance = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Rect& b = slots[i].bounds;
    // Inside the reach the distance is 0. With slots at 0 to 792 and 864 to 1656, y = 828 lies
    // within 36 of both; the strict comparison below then keeps the earlier one.
    double d = 0;
    if (y < b.y0 - kSlotReach) {
      d = b.y0 - y;
    } else if (y > b.y1 + kSlotReach) {
      d = y - b.y1;
    }
    // The total order of doubles: a distance that is not a number loses to every number.
    if (!best || std::strong_order(d, best_distance) < 0) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// Returns a half-open index range of the slots touching y0 to y1, edges included. With slots at 0
// to 792 and 864 to 1656, the band 800 to 900 gives {1, 2}. Without the stacked order, or with an
// unusable band, it names every slot.
std::pair<std::size_t, std::size_t> CanvasLayout::rows(double y0, double y1) const {
  if (!stacked || !(y0 <= y1)) return {0, slots.size()};
  // Stacked, both the tops and the bottoms rise with the index.
  const auto first = std::partition_point(slots.begin(), slots.end(),
                                          [&](const SpreadSlot& s) { return s.bounds.y1 < y0; });
  const auto last = std::partition_point(first, slots.end(), [&](const SpreadSlot& s) { return s.bounds.y0 <= y1; });
  return {static_cast<std::size_t>(first - slots.begin()), static_cast<std::size_t>(last - slots.begin())};
}

std::optional<std::size_t> CanvasLayout::nearest_centre(Point p) const {
  if (slots.empty()) return std::nullopt;
  std::size_t best = 0;
  double best_d = 0;
  bool found = false;
  const auto consider = [&](std::size_t i) {
    const Point c = slots[i].bounds.center();
    const double d = std::hypot(c.x - p.x, c.y - p.y);
    // Equal distances go to the lower index, so the outward search gives the same answer as the
    // plain scan, whatever order it visits slots in.
    if (!found || d < best_d || (d == best_d && i < best)) {
      best = i;
      best_d = d;
    }
    found = true;
  };
  if (!stacked || !std::isfinite(p.x) || !std::isfinite(p.y)) {
    for (std::size_t i = 0; i < slots.size(); ++i) consider(i);
    return best;
  }
  // Stacked, the centres' heights rise with the index, and a centre is never nearer than its height
  // is: outward from `p`'s height, the first slot whose height alone is farther than the nearest
  // found ends each direction.
  const auto split = std::partition_point(slots.begin(), slots.end(),
                                          [&](const SpreadSlot& s) { return s.bounds.center().y < p.y; });
  const auto k = static_cast<std::size_t>(split - slots.begin());
  for (std::size_t i = k; i < slots.size(); ++i) {
    // Stops only when strictly farther, so a slot at an equal distance is still considered for the
    // tie.
    if (found && slots[i].bounds.center().y - p.y > best_d) break;
    consider(i);
  }
  // Visits k - 1 down to 0 without letting the unsigned index wrap.
  for (std::size_t i = k; i-- > 0;) {
    if (found && p.y - slots[i].bounds.center().y > best_d) break;
    consider(i);
  }
  return best;
}

// A point far from every spread still gets the nearest one by height; the result is empty only
// when there are no slots.
std::optional<std::pair<SpreadRef, Point>> CanvasLayout::spread_at(Point canvas) const {
  const std::optional<std::size_t> i = nearest_slot(canvas.y);
  if (!i) return std::nullopt;
  return std::pair{slots[*i].spread, slots[*i].to_spread(canvas)};
}

Point CanvasLayout::to_spread(SpreadRef spread, Point canvas) const {
  const SpreadSlot* s = slot(spread);
  return s ? s->to_spread(canvas) : canvas;
}

Vec2 CanvasLayout::delta_to_spread(SpreadRef spread, Vec2 delta) const {
  const SpreadSlot* s = slot(spread);
  if (!s) return delta;
  // A delta has no position, so only the turn is undone and the shift is left out: on a spread
  // turned a quarter clockwise, 10 to the right on the canvas is 10 up in the spread.
  return s->xf.inverse().value_or(Affine::identity()).apply_vector(delta);
}

std::optional<Rect> CanvasLayout::page_rect(const Document& doc, std::size_t page) const {
  std::size_t first = 0;
  for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
    if (!doc.spreads[i]) continue;
    const std::vector<Page>& pages = doc.spreads[i]->pages;
    // first never passes page while the loop runs, so the subtraction cannot wrap. With spreads of
    // 1 and 2 pages, page 2 leaves first at 1 and picks the second page of the second spread.
    if (page - first < pages.size()) {
      const Page& p = pages[page - first];
      const SpreadSlot* s = slot(SpreadRef::doc(i));
      // When the layout shows parents, no document slot matches and the rectangle stays in spread
      // coordinates.
      return mapped_box(s ? s->xf : Affine::identity(), {p.x, 0, p.x + p.width, p.height});
    }
    first += pages.size();
  }
  return std::nullopt;
}

}  // namespace qv::tools
