#include "doc/pages/page.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "doc/items/item.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

constexpr double kPageNaN = std::numeric_limits<double>::quiet_NaN();

Page page(double width, double height, double x = 0, PageSide side = PageSide::single) {
  Page p;
  p.width = width;
  p.height = height;
  p.x = x;
  p.side = side;
  return p;
}

Spread spread_of(std::vector<Page> pages) {
  Spread s;
  s.pages = std::move(pages);
  return s;
}

TEST(Page, NewPageValues) {
  const Page p;
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.side, PageSide::single);
  EXPECT_TRUE(p.overridden.empty() && p.guides.empty());
  EXPECT_TRUE(p.show_parent_items);
  EXPECT_FALSE(p.show_parent_overlay);
  EXPECT_EQ(p.liquid, LiquidRule::off);
  EXPECT_FALSE(p.transition);
  EXPECT_EQ(p.view_rotation, 0);
  EXPECT_EQ(p.columns.count, 1u);
  EXPECT_FALSE(p.columns.positions);
}

TEST(Page, MarginRectTakesInsideAtTheBindingEdge) {
  Page right = page(612, 792, 612, PageSide::right);
  right.margins = {36, 36, 54, 36};
  EXPECT_EQ(right.margin_rect(), (Rect{666, 36, 1188, 756}));
  Page left = right;
  left.x = 0;
  left.side = PageSide::left;
  EXPECT_EQ(left.margin_rect(), (Rect{36, 36, 558, 756}));
  Page single = right;
  single.side = PageSide::single;
  EXPECT_EQ(single.margin_rect(), right.margin_rect());
}

TEST(Page, MarginsLargerThanThePageCollapseTheRect) {
  struct Case {
    const char* name;
    Margins m;
    Rect want;
  };
  const Case cases[] = {
      {"too wide", {10, 10, 400, 400}, {400, 10, 400, 90}},
      {"too tall", {80, 80, 10, 10}, {10, 80, 190, 80}},
  };
  for (const Case& c : cases) {
    Page p = page(200, 100);
    p.margins = c.m;
    EXPECT_EQ(p.margin_rect(), c.want) << c.name;
  }
  // A margin that is not a number leaves the other edge standing.
  Page p = page(200, 100);
  p.margins = {10, 10, kPageNaN, 10};
  const Rect r = p.margin_rect();
  EXPECT_TRUE(std::isnan(r.x0));
  EXPECT_EQ(r.x1, 190);
}

TEST(Page, ColumnRects) {
  const Rect r{18, 36, 558, 756};  // 540 wide
  const auto three = page::column_rects(r, 3, 12);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0], (Rect{18, 36, 190, 756}));
  EXPECT_EQ(three[1], (Rect{202, 36, 374, 756}));
  EXPECT_EQ(three[2], (Rect{386, 36, 558, 756}));

  EXPECT_EQ(page::column_rects(r, 0, 12), std::vector<Rect>{r});
  EXPECT_EQ(page::column_rects(r, 300, 0).size(), 216u);

  // Too wide a gutter: columns of width 0, still spaced by the gutter.
  const auto narrow = page::column_rects({0, 0, 100, 10}, 3, 80);
  ASSERT_EQ(narrow.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(narrow[i], (Rect{80.0 * i, 0, 80.0 * i, 10})) << i;

}

TEST(Page, ColumnRectsOfAPageUseItsMargins) {
  Page p = page(612, 792, 0, PageSide::left);
  p.margins = {36, 36, 54, 18};
  p.columns.count = 3;
  p.columns.gutter = 12;
  p.columns.positions = std::vector<double>{0, 1000};  // not read here
  EXPECT_EQ(p.column_rects(), page::column_rects(p.margin_rect(), 3, 12));
  EXPECT_EQ(p.column_rects().front().x0, 18);
}

TEST(Spread, Bounds) {
  EXPECT_EQ(Spread{}.bounds(), (Rect{0, 0, 0, 0}));
  EXPECT_EQ(spread_of({page(612, 792, 0), page(500, 900, 612)}).bounds(), (Rect{0, 0, 1112, 900}));
  // A page whose x is not a number does not poison the box.
  EXPECT_EQ(spread_of({page(612, 792, 0), page(500, 900, kPageNaN)}).bounds(), (Rect{0, 0, 612, 900}));
}

TEST(Spread, PageAtX) {
  const Spread two = spread_of({page(612, 792, 0), page(612, 792, 612)});
  struct Case {
    double x;
    std::size_t want;
  };
  const Case cases[] = {
      {0, 0}, {611.9, 0}, {612, 1}, {1223, 1},  // on a page: the left edge belongs to it
      {-5, 0},                                  // left of every page: the leftmost
      {2000, 1},                                // right of every page: the one furthest right
      {kPageNaN, 1},                                // not a number: the one furthest right
  };
  for (const Case& c : cases) EXPECT_EQ(two.page_at_x(c.x), c.want) << c.x;
  EXPECT_EQ(Spread{}.page_at_x(0), std::nullopt);

  // A gap between pages belongs to the page with the larger x, whatever the list order; left of all
  // pages to the leftmost even when it comes later in the list.
  const Spread gap = spread_of({page(100, 100, 300), page(100, 100, 0)});
  EXPECT_EQ(gap.page_at_x(200), 0u);
  EXPECT_EQ(gap.page_at_x(-1), 1u);
  EXPECT_EQ(gap.page_at_x(50), 1u);
  // Equal left edges: the earlier page.
  const Spread same = spread_of({page(0, 100, 50), page(0, 100, 50)});
  EXPECT_EQ(same.page_at_x(0), 0u);
  EXPECT_EQ(same.page_at_x(60), 0u);
}

TEST(Spread, ItemsBelongToThePageUnderTheirCentre) {
  const Spread s = spread_of({page(612, 792, 0), page(612, 792, 612)});
  struct Case {
    Rect box;
    std::size_t want;
  };
  const Case cases[] = {
      {{500, 0, 700, 10}, 0},       // centre 600
      {{520, 5000, 720, 6000}, 1},  // centre 620; the vertical position plays no part
      {{-300, 0, -100, 10}, 0},     // on the pasteboard left of the spread
      {{1300, 0, 1400, 10}, 1},     // right of the spread
  };
  for (const Case& c : cases) {
    const Item it(ItemId{1}, LayerId{1}, Shape::rectangle, shapes::rectangle(c.box));
    EXPECT_EQ(s.page_of(it), c.want) << c.box.x0;
  }
}

TEST(Spread, LayoutPages) {
  std::vector<Page> rl = {page(612, 792, 0, PageSide::right), page(600, 792, 0, PageSide::left)};
  layout_pages(rl);
  EXPECT_EQ(rl[0].x, 600);
  EXPECT_EQ(rl[1].x, 0);

  std::vector<Page> lr = {page(612, 792, 99, PageSide::left), page(600, 792, 99, PageSide::right)};
  layout_pages(lr);
  EXPECT_EQ(lr[0].x, 0);
  EXPECT_EQ(lr[1].x, 612);

  std::vector<Page> rr = {page(612, 792, 5, PageSide::right), page(600, 792, 5, PageSide::right),
                          page(300, 792, 5, PageSide::left)};
  layout_pages(rr);
  EXPECT_EQ(rr[0].x, 0);
  EXPECT_EQ(rr[1].x, 612);
  EXPECT_EQ(rr[2].x, 1212);

  std::vector<Page> none;
  layout_pages(none);
  EXPECT_TRUE(none.empty());
}

TEST(Spread, CopySharesItems) {
  Spread s = spread_of({page(10, 10)});
  s.items.push_back(share(Item(ItemId{4}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 1, 1}))));
  const Spread copy = s;
  EXPECT_EQ(copy.items[0].get(), s.items[0].get());
}

TEST(SpreadRef, DiagnosticText) {
  EXPECT_EQ(debug_string(SpreadRef::doc(3)), "Doc(3)");
  EXPECT_EQ(debug_string(SpreadRef::parent(0)), "Parent(0)");
  EXPECT_EQ(debug_string(Orientation::horizontal), "Horizontal");
  EXPECT_EQ(debug_string(Orientation::vertical), "Vertical");
}

}  // namespace
}  // namespace qv
