/*
 * Works out where pages, margins and columns lie in a spread, and which page a position or an item
 * falls on. layout_pages sets each page's x from the list order and the sides; margin rectangles,
 * spread bounds and page lookups all read that x, so it must run again after the page list changes
 * before they are asked. Columns are cut from the margin rectangle, and an item is looked up by
 * its centre.
 */
#include "doc/pages/page.hpp"

#include <algorithm>
#include <cmath>

#include "doc/items/item.hpp"

namespace qv {

std::string_view debug_string(Orientation o) { return o == Orientation::vertical ? "Vertical" : "Horizontal"; }

Rect Page::margin_rect() const {
  // The binding edge is on the right of a left page only.
  const bool left_page = side == PageSide::left;
  const double x0 = x + (left_page ? margins.outside : margins.inside);
  const double x1 = x + width - (left_page ? margins.inside : margins.outside);
  const double y0 = margins.top;
  const double y1 = height - margins.bottom;
  // fmax returns its other operand when one is NaN, so an unusable right or bottom edge falls back
  // to x0 or y0.
  return {x0, y0, std::fmax(x1, x0), std::fmax(y1, y0)};
}

std::vector<Rect> Page::column_rects() const { return page::column_rects(margin_rect(), columns.count, columns.gutter); }

std::vector<Rect> page::column_rects(const Rect& r, std::uint32_t count, double gutter) {
  const std::uint32_t n = std::clamp<std::uint32_t>(count, 1, kMaxColumns);
  // For a width of 540, three columns and a gutter of 12, cw is (540 - 24) / 3 = 172, and the
  // columns start 0, 184 and 368 from the left.
  double cw = ((r.x1 - r.x0) - double(n - 1) * gutter) / double(n);
  if (!(cw >= 0)) cw = 0;  // negative or not a number
  std::vector<Rect> out;
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const double left = r.x0 + double(i) * (cw + gutter);
    out.push_back({left, r.y0, left + cw, r.y1});
  }
  return out;
}

void layout_pages(std::vector<Page>& pages) {
  if (pages.size() == 2 && pages[0].side == PageSide::right && pages[1].side == PageSide::left) {
    pages[1].x = 0;
    // The second page's width places the first: two pages 612 wide end up at x = 612 and x = 0.
    pages[0].x = pages[1].width;
    return;
  }
  double x = 0;
  for (Page& p : pages) {
    p.x = x;
    x += p.width;
  }
}

Rect Spread::bounds() const {
  if (pages.empty()) return {};
  // The top stays 0 because every page's top edge lies there.
  Rect r{pages[0].x, 0, pages[0].x + pages[0].width, pages[0].height};
  for (std::size_t i = 1; i < pages.size(); ++i) {
    const Page& p = pages[i];
    r.x0 = std::fmin(r.x0, p.x);
    r.x1 = std::fmax(r.x1, p.x + p.width);
    r.y1 = std::fmax(r.y1, p.height);
  }
  return r;
}

std::optional<std::size_t> Spread::page_at_x(double at) const {
  if (pages.empty()) return std::nullopt;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // The right edge is excluded, so with two pages 612 wide a position of exactly 612 belongs to
    // the second.
    if (pages[i].x <= at && at < pages[i].x + pages[i].width) return i;
  }
  // Leftmost and rightmost by left edge, the earlier page on a tie; a page whose x is not a number
  // gives way to any page that has one.
  std::size_t leftmost = 0, rightmost = 0;
  for (std::size_t i = 1; i < pages.size(); ++i) {
    const double px = pages[i].x;
    if (std::isnan(px)) continue;
    if (px < pages[leftmost].x || std::isnan(pages[leftmost].x)) leftmost = i;
    if (px > pages[rightmost].x || std::isnan(pages[rightmost].x)) rightmost = i;
  }
  // A NaN position compares false and so gives the rightmost page.
  return at < pages[leftmost].x ? leftmost : rightmost;
}

std::optional<std::size_t> Spread::page_of(const Item& item) const {
  const Rect b = item.bounds();
  return page_at_x((b.x0 + b.x1) / 2);
}

std::string debug_string(const SpreadRef& r) {
  return (r.kind == SpreadRef::Kind::parent ? "Parent(" : "Doc(") + std::to_string(r.index) + ")";
}

Page::Page() = default;
Page::Page(const Page&) = default;
Page::Page(Page&&) noexcept = default;
Page& Page::operator=(const Page&) = default;
Page& Page::operator=(Page&&) noexcept = default;
Page::~Page() = default;
bool operator==(const Page&, const Page&) = default;

Spread::Spread() = default;
Spread::Spread(const Spread&) = default;
Spread::Spread(Spread&&) noexcept = default;
Spread& Spread::operator=(const Spread&) = default;
Spread& Spread::operator=(Spread&&) noexcept = default;
Spread::~Spread() = default;

}  // namespace qv
