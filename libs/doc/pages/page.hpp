#pragma once
// Pages, spreads and page-numbering sections.
//
// Every spread has its own coordinates in points, x to the right and y down, with the top edge of
// every page at y = 0: a page occupies (x, 0, x + width, height). The pages of the document spreads,
// spread by spread and left to right in list order, are numbered from 0 (the document page index);
// parent-spread pages are not counted.
//
// Invariants the page operations keep and everything else relies on:
// - every document spread holds at least one page;
// - a spread's pages lie where layout_pages puts them;
// - a top-level item belongs to the page under the horizontal centre of its bounds (Spread::page_of).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/enums.hpp"
#include "doc/ids.hpp"
#include "doc/shared.hpp"
#include "geom/rect.hpp"

namespace qv {

struct Item;

// Page margins in points. `inside` is at the binding edge: the right-hand margin of a left page, the
// left-hand margin of every other page.
struct Margins {
  double top = 0;
  double bottom = 0;
  double inside = 0;
  double outside = 0;

  friend constexpr bool operator==(const Margins&, const Margins&) = default;
};

// A page's column grid. `positions` (explicit column edges) is kept for the layout commands; the
// column rectangles below do not read it.
struct Columns {
  std::uint32_t count = 1;
  double gutter = 0;  // points between two columns
  std::optional<std::vector<double>> positions;

  friend bool operator==(const Columns&, const Columns&) = default;
};

enum class PageSide : std::uint8_t { single, left, right };

enum class Orientation : std::uint8_t { horizontal, vertical };
// "Horizontal" or "Vertical".
std::string_view debug_string(Orientation o);

// A ruler guide.
struct Guide {
  Orientation orientation = Orientation::horizontal;
  double position = 0;  // spread coordinates: the y of a horizontal guide, the x of a vertical one
  bool spread = false;  // drawn across the whole spread, not one page
  bool locked = false;
  std::optional<LayerId> layer;
  bool liquid = false;  // a liquid-layout guide

  friend bool operator==(const Guide&, const Guide&) = default;
};

enum class TransitionKind : std::uint8_t {
  blinds, box, comb, cover, dissolve, fade, push, split, uncover, wipe, zoomIn, zoomOut
};

// Page transition of interactive export.
struct PageTransition {
  TransitionKind kind = TransitionKind::blinds;
  double duration = 0;
  bool horizontal = false;

  friend bool operator==(const PageTransition&, const PageTransition&) = default;
};

// How a page's objects follow a change of page size.
enum class LiquidRule : std::uint8_t { off, scale, reCenter, guideBased, objectBased, controlledByParent };

struct Page {
  PageId id;
  double width = 0;
  double height = 0;
  double x = 0;  // left edge in spread coordinates, set by layout_pages
  Margins margins;
  Columns columns;
  std::optional<SpreadId> parent;  // the parent spread applied to the page
  PageSide side = PageSide::single;
  // Parent-spread items overridden on this page; their overriding copies are ordinary items of the
  // page's spread.
  std::vector<ItemId> overridden;
  std::vector<Guide> guides;
  bool show_parent_items = true;
  LiquidRule liquid = LiquidRule::off;
  bool show_parent_overlay = false;
  std::optional<PageTransition> transition;
  std::uint8_t view_rotation = 0;  // on-screen only; 0 = not rotated

  // The area inside the margins, in spread coordinates. Margins wider or taller than the page
  // collapse it onto its left or top edge (a margin that is not a number is ignored there).
  Rect margin_rect() const;
  // The page's columns inside the margins, left to right, whatever the page's side.
  std::vector<Rect> column_rects() const;

  Page();
  // Made, copied, moved, destroyed and compared in the module, once, rather than in every file that
  // copies a spread.
  Page(const Page&);
  Page(Page&&) noexcept;
  Page& operator=(const Page&);
  Page& operator=(Page&&) noexcept;
  ~Page();

  friend bool operator==(const Page&, const Page&);
};

namespace page {

// The most columns a rectangle is split into; a count of 0 gives one.
inline constexpr std::uint32_t kMaxColumns = 216;

// `r` split into `count` columns (clamped to 1..kMaxColumns) with `gutter` between them, left to
// right. A gutter too wide for the rectangle gives columns of width 0, still spaced by the gutter.
std::vector<Rect> column_rects(const Rect& r, std::uint32_t count, double gutter);

}  // namespace page

// Places the pages of one spread side by side from x = 0 in list order, except for a facing pair
// bound right to left ([right page, left page]), whose first page lies on the right.
void layout_pages(std::vector<Page>& pages);

// A page-numbering section: from the page at `start` on, pages are numbered from `start_number` (or
// on from the page before) and written in `style`.
struct Section {
  std::size_t start = 0;  // document page index of the first page
  std::optional<std::uint32_t> start_number;
  attrs::NumberStyle style = attrs::NumberStyle::arabic;
  std::string prefix;  // put before the number in page names when `include_prefix` is set
  std::string marker;
  bool include_prefix = false;

  friend bool operator==(const Section&, const Section&) = default;
};

// The header of a parent spread.
struct ParentInfo {
  std::string prefix;  // the short label ("A") pages and commands name the parent by
  std::string name;
  std::optional<SpreadId> based_on;

  friend bool operator==(const ParentInfo&, const ParentInfo&) = default;
};

// Pages side by side and the items lying on them. Copying a spread shares its items.
struct Spread {
  SpreadId id;
  std::vector<Page> pages;
  std::vector<Shared<Item>> items;  // top level, back to front, in spread coordinates
  std::optional<ParentInfo> parent;  // set on parent spreads only
  bool allow_shuffle = true;         // repagination may regroup the pages

  // The box around the pages (0, 0, 0, 0 without pages); values that are not numbers are ignored
  // where others exist.
  Rect bounds() const;
  // The page under the horizontal position `x`: the first page with x ≤ `x` < x + width; failing
  // that, the leftmost page when `x` lies left of every page, else the page whose left edge lies
  // furthest right (a gap between pages, a position past the last, or a value that is not a number).
  // None only without pages.
  std::optional<std::size_t> page_at_x(double x) const;
  // The page an item of this spread belongs to: page_at_x of the horizontal centre of its bounds
  // (in the coordinates of the list holding it).
  std::optional<std::size_t> page_of(const Item& item) const;

  Spread();
  // Made, copied, moved, and destroyed in the module, once, rather than in every file that
  // copies a document's spreads.
  Spread(const Spread&);
  Spread(Spread&&) noexcept;
  Spread& operator=(const Spread&);
  Spread& operator=(Spread&&) noexcept;
  ~Spread();
};

// One spread of a document: entry `index` of its document spreads or of its parent spreads.
struct SpreadRef {
  enum class Kind : std::uint8_t { doc, parent };

  Kind kind = Kind::doc;
  std::size_t index = 0;

  static constexpr SpreadRef doc(std::size_t i) { return {Kind::doc, i}; }
  static constexpr SpreadRef parent(std::size_t i) { return {Kind::parent, i}; }

  friend constexpr bool operator==(const SpreadRef&, const SpreadRef&) = default;
};
// "Doc(3)" or "Parent(0)".
std::string debug_string(const SpreadRef& r);

// Copied on write everywhere: instantiated once, in doc/shared.cpp (see doc/shared.hpp).
QV_SHARED_EXTERN(Spread);
QV_SHARED_EXTERN(std::vector<Shared<Spread>>);

}  // namespace qv
