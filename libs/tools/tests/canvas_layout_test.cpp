#include "tools/canvas_layout.hpp"

#include <gtest/gtest.h>

#include "doc/document.hpp"

namespace qv::tools {
namespace {

Page page(double width, double height, PageSide side = PageSide::single) {
  Page p;
  p.width = width;
  p.height = height;
  p.side = side;
  return p;
}

Shared<Spread> spread(std::vector<Page> pages) {
  Spread s;
  s.pages = std::move(pages);
  layout_pages(s.pages);
  return share(std::move(s));
}

void expect_rect(const Rect& got, const Rect& want, const char* what) {
  EXPECT_NEAR(got.x0, want.x0, 1e-9) << what;
  EXPECT_NEAR(got.y0, want.y0, 1e-9) << what;
  EXPECT_NEAR(got.x1, want.x1, 1e-9) << what;
  EXPECT_NEAR(got.y1, want.y1, 1e-9) << what;
}

TEST(CanvasLayout, NoSpreads) {
  Document doc;
  doc.settings.pasteboard = {72, 100};
  const CanvasLayout layout = CanvasLayout::make(doc, false);
  EXPECT_TRUE(layout.slots.empty());
  expect_rect(layout.bounds, {-500, -550, 500, 550}, "bounds");
}

TEST(CanvasLayout, SpreadsStackWithTheirSpinesOnZero) {
  Document doc;
  doc.settings.pasteboard = {72, 72};
  doc.spreads = {spread({page(612, 792)}), spread({page(612, 792, PageSide::left), page(612, 792, PageSide::right)}),
                 spread({page(612, 792, PageSide::right)}), spread({page(612, 792, PageSide::left)})};
  const CanvasLayout layout = CanvasLayout::make(doc, false);
  ASSERT_EQ(layout.slots.size(), 4u);
  expect_rect(layout.slots[0].bounds, {-306, 0, 306, 792}, "single page centred");
  expect_rect(layout.slots[1].bounds, {-612, 864, 612, 1656}, "facing pages meet at the spine");
  expect_rect(layout.slots[2].bounds, {0, 1728, 612, 2520}, "a lone right page starts at 0");
  expect_rect(layout.slots[3].bounds, {-612, 2592, 0, 3384}, "a lone left page ends at 0");
  EXPECT_EQ(layout.slots[1].spread, SpreadRef::doc(1));
  // The pasteboard: the widest spread's width on each side, half the vertical extent twice over.
  expect_rect(layout.bounds, {-1836, -72, 1836, 3456}, "bounds");
}

TEST(CanvasLayout, QuarterTurn) {
  Document doc;
  Page p = page(600, 800);
  p.view_rotation = 1;
  doc.spreads = {spread({p})};
  const CanvasLayout layout = CanvasLayout::make(doc, false);
  ASSERT_EQ(layout.slots.size(), 1u);
  const SpreadSlot& slot = layout.slots[0];
  EXPECT_EQ(slot.quarter_turns, 1);
  expect_rect(slot.bounds, {-400, 0, 400, 600}, "turned box");
  // The page's top-left corner goes to the top-right corner of the turned box.
  const Point corner = slot.xf.apply({0, 0});
  EXPECT_NEAR(corner.x, slot.bounds.x1, 1e-9);
  EXPECT_NEAR(corner.y, slot.bounds.y0, 1e-9);
}

TEST(CanvasLayout, ParentSpreads) {
  Document doc;
  doc.spreads = {spread({page(100, 100)})};
  doc.parents = {spread({page(200, 300)}), spread({page(200, 300)})};
  const CanvasLayout layout = CanvasLayout::make(doc, true);
  ASSERT_EQ(layout.slots.size(), 2u);
  EXPECT_EQ(layout.slots[1].spread, SpreadRef::parent(1));
  EXPECT_NEAR(layout.slots[1].bounds.y0, 372, 1e-9);
}

}  // namespace
}  // namespace qv::tools
