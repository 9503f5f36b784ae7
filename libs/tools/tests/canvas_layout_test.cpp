#include "tools/canvas_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "doc/document.hpp"
#include "tools_fixture.hpp"

namespace qv::tools {
namespace {

using test::expect_rect;
using test::page;
using test::spread;

TEST(CanvasLayout, NoSpreads) {
  Document doc;
  doc.settings.pasteboard = {72, 100};
  const CanvasLayout layout = CanvasLayout::make(doc, false);
  EXPECT_TRUE(layout.slots.empty());
  expect_rect(layout.bounds, {-500, -550, 500, 550}, "bounds");
  EXPECT_FALSE(layout.spread_at({0, 0}));
  EXPECT_FALSE(layout.nearest_slot(0));
  EXPECT_EQ(layout.to_spread(SpreadRef::doc(0), {3, 4}), (Point{3, 4}));
  EXPECT_FALSE(layout.page_rect(doc, 0));
}

TEST(CanvasLayout, SpreadsStackWithTheirSpinesOnZero) {
  Document doc;
  doc.settings.pasteboard = {72, 72};
  doc.spreads = {spread({page(612, 792)}), spread({page(612, 792, PageSide::left), page(612, 792, PageSide::right)}),
                 spread({page(612, 792, PageSide::right)}), spread({page(612, 792, PageSide::left)})};
  const CanvasLayout layout = CanvasLayout::make(doc, false);
  ASSERT_EQ(layout.slots.size(), 4u);
  expect_rect(layout.slots[0].bounds, {-306, 0, 306, 792}, "single page centred");
  expect_rect(layout.slots[1].bounds, {-612, 864, 612, 1656}, "facing pages meet at the spine; the second top at 864");
  expect_rect(layout.slots[2].bounds, {0, 1728, 612, 2520}, "a lone right page starts at 0");
  expect_rect(layout.slots[3].bounds, {-612, 2592, 0, 3384}, "a lone left page ends at 0");
  EXPECT_EQ(layout.slots[1].spread, SpreadRef::doc(1));
  // The pasteboard: the widest spread's width on each side, half the vertical extent twice over.
  expect_rect(layout.bounds, {-1836, -72, 1836, 3456}, "bounds");

  // Within 36 points (half the gap) below a spread a point is on it; beyond, on the next one.
  const struct {
    double y;
    std::size_t slot;
  } heights[] = {{-1e9, 0}, {-36, 0}, {792 + 36, 0}, {792 + 36.5, 1}, {864 + 100, 1}, {1e9, 3}, {NAN, 0}};
  for (const auto& h : heights) {
    const auto at = layout.spread_at({1e6, h.y});
    ASSERT_TRUE(at) << h.y;
    EXPECT_EQ(at->first, SpreadRef::doc(h.slot)) << h.y;
  }
  const auto on_second = layout.spread_at({-612, 864});
  EXPECT_EQ(on_second->second, (Point{0, 0}));  // the left page's corner

  // Pages by document-wide index; the index equal to the page count has none.
  expect_rect(*layout.page_rect(doc, 2), {0, 864, 612, 1656}, "the right page of the second spread");
  expect_rect(*layout.page_rect(doc, 4), {-612, 2592, 0, 3384}, "the last page");
  EXPECT_FALSE(layout.page_rect(doc, 5));
  EXPECT_FALSE(layout.page_rect(doc, SIZE_MAX));
}

// The slots reaching into a height range, found by halving, are those a walk of every slot finds;
// a layout whose boxes are not stacked (a size that is not finite) gives every slot.
TEST(CanvasLayout, RowsAreTheSlotsReachingAHeightRange) {
  Document doc;
  doc.spreads = {spread({page(612, 792)}), spread({page(612, 792, PageSide::left), page(612, 792, PageSide::right)}),
                 spread({}), spread({page(612, 400, PageSide::right)}), spread({page(612, 792)})};
  const CanvasLayout layout = CanvasLayout::make(doc, false);
  ASSERT_TRUE(layout.stacked);
  const auto walked = [&](double y0, double y1) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < layout.slots.size(); ++i) {
      if (layout.slots[i].bounds.y1 >= y0 && layout.slots[i].bounds.y0 <= y1) out.push_back(i);
    }
    return out;
  };
  std::vector<double> ys{-1e9, -1, 0, 1, 400, 791.5, 792, 800, 864, 1656, 1700, 1728, 1800, 2200, 3000, 1e9};
  for (const tools::SpreadSlot& s : layout.slots) ys.insert(ys.end(), {s.bounds.y0, s.bounds.y1});
  for (const double y0 : ys) {
    for (const double y1 : ys) {
      if (y0 > y1) continue;
      const auto [first, last] = layout.rows(y0, y1);
      std::vector<std::size_t> found;
      for (std::size_t i = first; i < last; ++i) found.push_back(i);
      EXPECT_EQ(found, walked(y0, y1)) << y0 << " to " << y1;
    }
  }
  const std::pair<std::size_t, std::size_t> all{0, layout.slots.size()};
  EXPECT_EQ(layout.rows(NAN, 10), all);
  EXPECT_EQ(layout.rows(10, 0), all);
  EXPECT_EQ(layout.rows(-INFINITY, INFINITY), all);

  doc.spreads = {spread({page(612, 792)}), spread({page(612, NAN)}), spread({page(612, 792)})};
  const CanvasLayout unstacked = CanvasLayout::make(doc, false);
  EXPECT_FALSE(unstacked.stacked);
  EXPECT_EQ(unstacked.rows(0, 10), (std::pair<std::size_t, std::size_t>{0, 3}));
  doc.spreads = {spread({page(612, 792)}), spread({page(INFINITY, 792)})};
  EXPECT_FALSE(CanvasLayout::make(doc, false).stacked);
  EXPECT_FALSE(CanvasLayout{}.stacked);
}

// The slot with the nearest centre, found by searching outward from the point's height, is the one
// a walk of every slot finds, the earlier on a tie, over spreads of several widths and heights.
TEST(CanvasLayout, NearestCentreIsTheWalksNearest) {
  Document doc;
  doc.spreads = {spread({page(612, 792)}), spread({page(2000, 100, PageSide::right)}), spread({}),
                 spread({page(612, 792, PageSide::left), page(612, 792, PageSide::right)}), spread({page(100, 3000)}),
                 spread({page(612, 792, PageSide::left)})};
  const CanvasLayout layout = CanvasLayout::make(doc, false);
  ASSERT_TRUE(layout.stacked);
  const auto walked = [&](Point p) {
    std::size_t best = 0;
    double best_d = 0;
    for (std::size_t i = 0; i < layout.slots.size(); ++i) {
      const Point c = layout.slots[i].bounds.center();
      const double d = std::hypot(c.x - p.x, c.y - p.y);
      if (i == 0 || d < best_d) {
        best = i;
        best_d = d;
      }
    }
    return best;
  };
  std::vector<double> xs{-1e7, -3000, -612, -306, 0, 306, 1000, 2500, 1e7};
  std::vector<double> ys{-1e7, -500, 0, 396, 900, 1e7};
  for (const tools::SpreadSlot& s : layout.slots) {
    xs.insert(xs.end(), {s.bounds.x0, s.bounds.center().x, s.bounds.x1});
    ys.insert(ys.end(), {s.bounds.y0, s.bounds.center().y, s.bounds.y1, s.bounds.y1 + 36});
  }
  for (std::size_t i = 0; i + 1 < layout.slots.size(); ++i) {
    ys.push_back((layout.slots[i].bounds.center().y + layout.slots[i + 1].bounds.center().y) / 2);  // a tie
  }
  for (const double x : xs) {
    for (const double y : ys) EXPECT_EQ(layout.nearest_centre({x, y}), walked({x, y})) << x << ", " << y;
  }
  EXPECT_EQ(layout.nearest_centre({NAN, 0}), 0u);
  EXPECT_EQ(layout.nearest_centre({0, INFINITY}), walked({0, INFINITY}));
  EXPECT_FALSE(CanvasLayout{}.nearest_centre({0, 0}));
}

// The memo gives one snapshot's layout as long as that snapshot lives and is asked for, and makes
// it again for another snapshot, for the other list, or for a snapshot made where a dropped one was.
TEST(CanvasLayout, MemoFollowsTheSnapshot) {
  Document base;
  base.spreads = {spread({page(612, 792)}), spread({page(500, 700)})};
  auto first = std::make_shared<const Document>(base);
  CanvasLayoutMemo memo;
  const std::shared_ptr<const CanvasLayout> a = memo.of(first, false);
  EXPECT_EQ(memo.of(first, false), a);
  expect_rect(a->bounds, CanvasLayout::make(*first, false).bounds, "the layout made");
  EXPECT_NE(memo.of(first, true), a);  // the parent spreads
  Document taller = base;
  taller.spreads[0] = spread({page(612, 900)});
  auto second = std::make_shared<const Document>(taller);
  const std::shared_ptr<const CanvasLayout> b = memo.of(second, false);
  expect_rect(b->slots[1].bounds, CanvasLayout::make(taller, false).slots[1].bounds, "another snapshot's layout");
  // A snapshot dropped and another made: never the dropped one's layout, wherever the new one lies.
  second.reset();
  auto third = std::make_shared<const Document>(base);
  expect_rect(memo.of(third, false)->slots[1].bounds, CanvasLayout::make(base, false).slots[1].bounds, "made again");
}

TEST(CanvasLayout, QuarterTurn) {
  Document doc;
  Page p = page(600, 800);
  p.view_rotation = 5;  // modulo 4
  doc.spreads = {spread({p})};
  const CanvasLayout layout = CanvasLayout::make(doc, false);
  ASSERT_EQ(layout.slots.size(), 1u);
  const SpreadSlot& slot = layout.slots[0];
  EXPECT_EQ(slot.quarter_turns, 1);
  expect_rect(slot.bounds, {-400, 0, 400, 600}, "turned box");
  // The page's top-left corner goes to the top-right corner of the turned box, and back.
  const Point corner = slot.xf.apply({0, 0});
  EXPECT_NEAR(corner.x, slot.bounds.x1, 1e-9);
  EXPECT_NEAR(corner.y, slot.bounds.y0, 1e-9);
  const Point back = slot.to_spread(corner);
  EXPECT_NEAR(back.x, 0, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);
  // A displacement turns without the shift: right on the canvas is up the page.
  const Vec2 d = layout.delta_to_spread(SpreadRef::doc(0), {10, 0});
  EXPECT_NEAR(d.x, 0, 1e-12);
  EXPECT_NEAR(d.y, -10, 1e-12);
  expect_rect(*layout.page_rect(doc, 0), {-400, 0, 400, 600}, "the turned page");
}

TEST(CanvasLayout, ParentSpreadsShown) {
  Document doc;
  doc.spreads = {spread({page(100, 100)})};
  doc.parents = {spread({page(200, 300)}), spread({page(200, 300)})};
  const CanvasLayout layout = CanvasLayout::make(doc, true);
  ASSERT_EQ(layout.slots.size(), 2u);
  EXPECT_EQ(layout.slots[1].spread, SpreadRef::parent(1));
  EXPECT_NEAR(layout.slots[1].bounds.y0, 372, 1e-9);
  // The document spread has no slot: its points and displacements stay as they are, and its page's
  // rectangle is not moved.
  EXPECT_EQ(layout.slot(SpreadRef::doc(0)), nullptr);
  EXPECT_EQ(layout.slot(SpreadRef::parent(2)), nullptr);
  EXPECT_EQ(layout.to_spread(SpreadRef::doc(0), {5, 6}), (Point{5, 6}));
  EXPECT_EQ(layout.delta_to_spread(SpreadRef::doc(0), {5, 6}), (Vec2{5, 6}));
  expect_rect(*layout.page_rect(doc, 0), {0, 0, 100, 100}, "unplaced page");
  const Point p = layout.to_spread(SpreadRef::parent(1), {0, 372});
  EXPECT_NEAR(p.x, 100, 1e-9);
  EXPECT_NEAR(p.y, 0, 1e-9);
}

// The pages added up once for the layout are those a walk of the document's spreads counts, whichever
// list the layout shows: a spread without pages counts none, an index past the last gives the count.
TEST(CanvasLayout, ThePagesBeforeEachSpreadAreTheWalksCount) {
  Document doc;
  doc.spreads = {spread({page(100, 100)}), spread({}),
                 spread({page(100, 100, PageSide::left), page(100, 100, PageSide::right)}),
                 spread({page(100, 100)}), spread({page(100, 100), page(100, 100), page(100, 100)})};
  doc.parents = {spread({page(200, 300)})};
  for (const bool parents : {false, true}) {
    const CanvasLayout layout = CanvasLayout::make(doc, parents);
    EXPECT_EQ(layout.page_count(), page_count(doc)) << parents;
    std::size_t before = 0;
    for (std::size_t i = 0; i <= doc.spreads.size() + 2; ++i) {
      EXPECT_EQ(layout.first_page(i), before) << parents << " spread " << i;
      if (i < doc.spreads.size()) before += doc.spreads[i]->pages.size();
    }
  }
  EXPECT_EQ(CanvasLayout::make(Document(), false).page_count(), 0u);
  EXPECT_EQ(CanvasLayout::make(Document(), false).first_page(3), 0u);
}

}  // namespace
}  // namespace qv::tools
