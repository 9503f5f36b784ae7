#include "tools/context.hpp"

#include <gtest/gtest.h>

#include "doc/document.hpp"
#include "tools/snap.hpp"
#include "tools_fixture.hpp"

namespace qv::tools {
namespace {

using test::expect_rect;
using test::group;
using test::page;
using test::rect;
using test::spread;

ToolContext context_of(Document doc, bool parents = false) {
  ToolContext ctx;
  ctx.layout = CanvasLayout::make(doc, parents);
  ctx.doc = std::make_shared<const Document>(std::move(doc));
  return ctx;
}

// Two spreads of one 100 × 100 page: a rectangle 1 on the first; on the second a group 2 moved by
// (10, 0) holding rectangle 3, with a stroke of 2 points.
Document two_spreads() {
  Document doc;
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  Item stroked = rect(3, {0, 0, 20, 20});
  stroked.stroke = Stroke{};
  stroked.stroke.weight = 2;
  doc.spreads = {spread({page(100, 100)}, [] {
                   std::vector<Item> v;
                   v.push_back(rect(1, {10, 10, 30, 30}));
                   return v;
                 }()),
                 spread({page(100, 100)}, [&] {
                   std::vector<Item> v;
                   v.push_back(group(2, {stroked}, Affine::translate(10, 0)));
                   return v;
                 }())};
  return doc;
}

TEST(ToolContext, CanvasTransformsAndSelectionBoxes) {
  ToolContext ctx = context_of(two_spreads());
  // The second spread's slot: shifted left by half its width (its page is centred on x = 0) and down
  // by 172.
  const Affine second = ctx.layout->slots[1].xf;
  const std::optional<Affine> member = ctx.item_canvas_xf(ItemId{3});
  ASSERT_TRUE(member);
  EXPECT_EQ(member->apply({0, 0}), second.apply({10, 0}));  // the group's shift, then the slot
  EXPECT_EQ(*ctx.item_canvas_xf(ItemId{2}), second);
  EXPECT_FALSE(ctx.item_canvas_xf(ItemId{99}));

  ctx.selection.items = {ItemId{1}, ItemId{3}, ItemId{99}};
  expect_rect(*ctx.selection_bounds(), {-40, 10, -20, 172 + 20}, "geometric");
  // Snapping's boxes take the stroke: half of 2 points on every side.
  ctx.selection.items = {ItemId{2}};
  expect_rect(*ctx.selection_visible_bounds(), {-40 - 1, 172 - 1, -20 + 1, 172 + 21}, "visible");

  // A selection whose items are all gone, and no document at all.
  ctx.selection.items = {ItemId{98}, ItemId{99}};
  EXPECT_FALSE(ctx.selection_bounds());
  EXPECT_FALSE(ctx.selection_visible_bounds());
  EXPECT_FALSE(ToolContext{}.selection_bounds());
  EXPECT_FALSE(ToolContext{}.hit({0, 0}));
}

TEST(ToolContext, HitsWithinFourPixels) {
  ToolContext ctx = context_of(two_spreads());
  const Point corner = ctx.layout->slots[0].xf.apply({30, 30});
  ctx.zoom = 1;
  EXPECT_EQ(ctx.hit(corner + Vec2{3.9, 0}), (std::pair{SpreadRef::doc(0), ItemId{1}}));
  EXPECT_FALSE(ctx.hit(corner + Vec2{4.6, 0}));
  ctx.zoom = 4;  // a pixel is a quarter point
  EXPECT_FALSE(ctx.hit(corner + Vec2{1.6, 0}));
  // Zoom 0 counts as 1e-9: the tolerance is huge but finite.
  ctx.zoom = 0;
  EXPECT_EQ(ctx.hit(corner + Vec2{1e6, 0}), (std::pair{SpreadRef::doc(0), ItemId{1}}));
  ctx.zoom = 1;
  // A group is hit through its member, by the group's id.
  const Point member = ctx.layout->slots[1].xf.apply({15, 5});
  EXPECT_EQ(ctx.hit(member), (std::pair{SpreadRef::doc(1), ItemId{2}}));
}

TEST(ToolContext, HitsOnParentSpreads) {
  Document doc;
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}, Layer{.id = LayerId{2}, .name = "hidden", .visible = false}};
  std::vector<Item> items;
  items.push_back(rect(1, {0, 0, 50, 50}));
  items.push_back(rect(2, {0, 0, 50, 50}));
  items.back().hidden = true;
  items.push_back(rect(3, {0, 0, 50, 50}, LayerId{2}));
  items.push_back(rect(4, {0, 0, 50, 50}));
  items.back().locked = true;
  doc.parents = {spread({page(100, 100)}, std::move(items), SpreadId{7})};
  doc.spreads = {spread({page(100, 100)})};
  // Parent editing: the front items are locked, hidden or on a hidden layer, so item 1 is hit.
  ToolContext ctx = context_of(doc, true);
  EXPECT_EQ(ctx.hit(ctx.layout->slots[0].xf.apply({25, 25})), (std::pair{SpreadRef::parent(0), ItemId{1}}));
  // No parent item shows through a parent spread.
  EXPECT_FALSE(ctx.hit_parent_on_page(ctx.layout->slots[0].xf.apply({25, 25})));
}

// A two-page parent spread (left page item 1 at x 10, right page item 2 at x 110) applied to a
// document spread of a left and a right page and a spread of one single page.
Document facing_parent() {
  Document doc;
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  std::vector<Item> parent_items;
  parent_items.push_back(rect(1, {10, 10, 40, 40}));
  parent_items.push_back(rect(2, {110, 10, 140, 40}));
  doc.parents = {spread({page(100, 100, PageSide::left), page(100, 100, PageSide::right)}, std::move(parent_items),
                        SpreadId{7})};
  std::vector<Page> pages{page(100, 100, PageSide::left), page(100, 100, PageSide::right)};
  for (Page& p : pages) p.parent = SpreadId{7};
  Page single = page(100, 100);
  single.parent = SpreadId{7};
  doc.spreads = {spread({page(100, 100)}), spread(pages), spread({single})};
  return doc;
}

TEST(ToolContext, ParentItemsShowingThroughPages) {
  const Document doc = facing_parent();
  ToolContext ctx = context_of(doc);
  const Affine facing = ctx.layout->slots[1].xf;
  const Affine lone = ctx.layout->slots[2].xf;
  const struct {
    const char* what;
    Point at;
    std::optional<std::pair<std::size_t, ItemId>> hit;
  } cases[] = {
      {"left page over the parent's first page", facing.apply({20, 20}), std::pair{std::size_t{1}, ItemId{1}}},
      {"right page over its last page", facing.apply({120, 20}), std::pair{std::size_t{2}, ItemId{2}}},
      {"a single page over the last page", lone.apply({120 - 100, 20}), std::pair{std::size_t{3}, ItemId{2}}},
      {"nothing there", facing.apply({70, 70}), std::nullopt},
      {"a page without a parent", ctx.layout->slots[0].xf.apply({20, 20}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ctx.hit_parent_on_page(c.at), c.hit) << c.what;

  // An overridden item is never hit through its page; nor is any on a page hiding its parent's items.
  Document overridden = doc;
  overridden.spreads[1] = [&] {
    Spread s = *doc.spreads[1];
    s.pages[0].overridden = {ItemId{1}};
    s.pages[1].show_parent_items = false;
    return share(std::move(s));
  }();
  ctx = context_of(overridden);
  EXPECT_FALSE(ctx.hit_parent_on_page(facing.apply({20, 20})));
  EXPECT_FALSE(ctx.hit_parent_on_page(facing.apply({120, 20})));
}

TEST(Snap, GroupBoxesStopAtTheirDepthAndOnRepeats) {
  // Groups nested 40 deep around one rectangle: the box comes from the innermost 32 levels only,
  // so the outer ones give none, and nothing recurses past the limit.
  Item inner = rect(1, {0, 0, 10, 10});
  for (std::uint64_t level = 0; level < 40; ++level) {
    std::vector<Item> members;
    members.push_back(std::move(inner));
    inner = group(100 + level, std::move(members), Affine::translate(1, 0));
  }
  EXPECT_FALSE(snap::moving_bounds(inner));
  const Item* g = &inner;
  for (int i = 0; i < 9; ++i) g = g->content.group()->items.front().get();
  const std::optional<Rect> box = snap::moving_bounds(*g);  // 31 groups deep around the rectangle
  ASSERT_TRUE(box);
  expect_rect(*box, {31, 0, 41, 10}, "31 shifts");

  // A group met again (the same id) adds nothing; hidden members add nothing.
  Item hidden = rect(5, {0, 0, 1, 1});
  hidden.hidden = true;
  std::vector<Item> members;
  members.push_back(hidden);
  members.push_back(rect(6, {5, 5, 6, 6}));
  expect_rect(*snap::moving_bounds(group(7, members)), {5, 5, 6, 6}, "shown member only");
  std::unordered_set<ItemId> visited{ItemId{7}};
  EXPECT_FALSE(snap::group_box(group(7, members), visited, 0));

  // Exclusion: moving items are no targets; with moving_are_targets, selected items that do not move.
  Selection selection;
  selection.items = {ItemId{6}};
  snap::SnapRequest request;
  request.moving = {ItemId{6}};
  std::unordered_set<ItemId> fresh;
  EXPECT_FALSE(snap::group_box(group(7, members), fresh, 0, &selection, &request));
  request.moving_are_targets = true;
  fresh.clear();
  EXPECT_TRUE(snap::group_box(group(7, members), fresh, 0, &selection, &request));
  request.moving.clear();
  fresh.clear();
  EXPECT_FALSE(snap::group_box(group(7, members), fresh, 0, &selection, &request));
}

}  // namespace
}  // namespace qv::tools
