/*
 * Checks how the frames a story is threaded through turn into layout specs: the text area, the
 * rectangles text must avoid, the baseline grid and the page, given in the frame's own
 * coordinates. The FrameSpecs tests build a small Document by hand, call frame_specs for one of
 * its stories and compare the rectangles with figures worked out by hand. The column test fills a
 * FrameSpec directly and needs no document. The last test builds random documents and requires the
 * lookup through ItemPlaces to agree with the plain walk, and the places to stop holding once a
 * spread is edited.
 */
#include "compose/frame_spec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <numbers>
#include <string>
#include <vector>

#include "compose/item_places.hpp"
#include "compose/tests/doc_fixtures.hpp"

namespace qv::compose {
namespace {

using test::add_story;
using test::frame_item;
using test::group_of;
using test::shape_item;
using test::spread_of;
using test::story_of;
using test::wrap_item;

// Compares side by side with a small tolerance, because rectangles that went through a rotation or
// a division carry rounding error. The checks are EXPECT, so one failure still reports the other
// sides, and `what` tells which case failed.
void expect_rect(const Rect& got, const Rect& want, const std::string& what) {
  EXPECT_NEAR(got.x0, want.x0, 1e-9) << what;
  EXPECT_NEAR(got.y0, want.y0, 1e-9) << what;
  EXPECT_NEAR(got.x1, want.x1, 1e-9) << what;
  EXPECT_NEAR(got.y1, want.y1, 1e-9) << what;
}

// Story 1 is threaded through frame 10 alone, so a test using this must give the frame it examines
// the id 10, at the top level or inside a group.
Document one_spread(std::vector<Item> items, std::size_t pages = 1) {
  Document doc;
  doc.spreads.push_back(share(spread_of(pages, std::move(items))));
  add_story(doc, story_of(1, "text", {10}));
  return doc;
}

TEST(FrameSpecs, GraphicFramesAndUnknownFramesAreLeftOut) {
  Document doc;
  Item graphic = shape_item(11, {0, 0, 50, 50});
  graphic.content = Graphic{};
  doc.spreads.push_back(share(spread_of(1, {frame_item(10, 1, {0, 0, 100, 100}), std::move(graphic),
                                            frame_item(12, 1, {0, 200, 100, 300})})));
  // Of the four ids in the thread, 11 is a graphic frame and 99 belongs to no item. Both drop out
  // without leaving a gap, and 10 and 12 keep their thread order.
  add_story(doc, story_of(1, "text", {10, 11, 99, 12}));
  const std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
  // ASSERT rather than EXPECT: it leaves the test at once, so the indexing below cannot run past
  // the end of a shorter vector.
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0].frame, ItemId{10});
  EXPECT_EQ(specs[1].frame, ItemId{12});
  // A story id the document does not have gives an empty result, not an error.
  EXPECT_TRUE(frame_specs(doc, StoryId{7}).empty());
}

// A frame nested in two groups: its wraps come out in its own coordinates, through both group
// transforms and its own.
TEST(FrameSpecs, GroupedAndRotatedFrames) {
  Item frame = frame_item(10, 1, {0, 0, 100, 100});
  Item inner = group_of(20, {std::move(frame)}, Affine::translate(0, 50));
  Item outer = group_of(21, {std::move(inner)}, Affine::translate(100, 0));
  Document doc = one_spread({std::move(outer), wrap_item(30, {300, 300, 400, 400})});
  std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
  ASSERT_EQ(specs.size(), 1u);
  ASSERT_EQ(specs[0].wraps.size(), 1u);
  // The two groups move the frame by (100, 0) and (0, 50), so the shape's corner at (300, 300) on
  // the spread is (200, 250) as seen from the frame.
  expect_rect(specs[0].wraps[0].rect, {200, 250, 300, 350}, "grouped");
  // The baseline grid (document default: start 36, step 12) counts from the frame's own top.
  ASSERT_TRUE(specs[0].baseline_grid);
  // The frame's top lies at 50 on the spread, below the grid's start at 36, so the origin is
  // negative: -14 in frame coordinates.
  EXPECT_DOUBLE_EQ(specs[0].baseline_grid->origin, 36 - 50);

  // A frame turned a quarter about the origin: spread (x, y) is frame (y, −x).
  Document turned =
      one_spread({frame_item(10, 1, {0, -100, 100, 0}, {}, Affine::rotate(std::numbers::pi / 2)),
                  wrap_item(30, {-50, 10, -20, 40})});
  specs = frame_specs(turned, StoryId{1});
  ASSERT_EQ(specs.size(), 1u);
  ASSERT_EQ(specs[0].wraps.size(), 1u);
  // With that mapping the shape's y range 10 to 40 becomes the frame's x range, and its x range
  // -50 to -20, negated, becomes y 20 to 50.
  expect_rect(specs[0].wraps[0].rect, {10, 20, 40, 50}, "rotated");
  ASSERT_TRUE(specs[0].page_rects);
  // The 600 by 800 page turns the same way: its height runs along x and its width along negative
  // y.
  expect_rect(specs[0].page_rects->page, {0, -600, 800, 0}, "rotated page");
}

TEST(FrameSpecs, WrapRectangles) {
  Item hidden = wrap_item(31, {0, 0, 10, 10});
  hidden.hidden = true;
  Item on_hidden_layer = wrap_item(32, {0, 0, 10, 10});
  on_hidden_layer.layer = LayerId{2};
  // The frame holding the text has a wrap mode of its own, yet must not push its own text away: no
  // wrap for it is expected below.
  Item self_wrap = frame_item(10, 1, {0, 0, 300, 300});
  self_wrap.wrap.mode = WrapMode::boundingBox;
  // This shape would wrap text if it stood alone. Inside a group whose mode is none it adds no
  // rectangle, so the outer group's setting decides for its members.
  Item pictured = wrap_item(40, {500, 500, 520, 520});
  Item grouped = group_of(41, {std::move(pictured)});  // the group itself casts nothing: mode none
  Item casting_group = group_of(42, {wrap_item(43, {0, 400, 10, 410}), wrap_item(44, {20, 450, 30, 460})});
  casting_group.wrap.mode = WrapMode::jumpObject;
  Document doc = one_spread({std::move(self_wrap), wrap_item(30, {100, 100, 200, 200}, WrapMode::contour, {5, 10, 5, 10}),
                             std::move(hidden), std::move(on_hidden_layer), std::move(grouped), std::move(casting_group)});
  // Item 32 sits on layer 2, which is switched off here. It must be skipped although the item
  // itself is not marked hidden.
  doc.layers = {Layer{}, Layer{}};
  doc.layers[0].id = LayerId{1};
  doc.layers[1].id = LayerId{2};
  doc.layers[1].visible = false;
  // A parent spread's items never wrap the text of a document spread.
  doc.parents.push_back(share(spread_of(1, {wrap_item(50, {0, 0, 600, 800})}, 9)));

  std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
  ASSERT_EQ(specs.size(), 1u);
  ASSERT_EQ(specs[0].wraps.size(), 2u);
  // The offsets grow the box by 5 at top and bottom and by 10 at left and right: 100 - 10 = 90 and
  // 100 - 5 = 95.
  expect_rect(specs[0].wraps[0].rect, {90, 95, 210, 205}, "offsets");
  EXPECT_EQ(specs[0].wraps[0].mode, WrapMode::contour);
  // A casting group gives one rectangle around its members, including the empty space between
  // them, and not one for each member.
  expect_rect(specs[0].wraps[1].rect, {0, 400, 30, 460}, "group union");
  EXPECT_EQ(specs[0].wraps[1].mode, WrapMode::jumpObject);

  Item ignoring = frame_item(10, 1, {0, 0, 300, 300});
  TextFrameOptions opts;
  opts.ignore_wrap = true;
  // The shape lies well inside the frame, so the empty list comes from ignore_wrap and not from
  // the two being apart.
  Document ignore = one_spread({frame_item(10, 1, {0, 0, 300, 300}, opts), wrap_item(30, {100, 100, 200, 200})});
  EXPECT_TRUE(frame_specs(ignore, StoryId{1})[0].wraps.empty());
}

TEST(FrameSpecs, TextAreaInsideStrokeAndInsets) {
  struct Case {
    std::string name;
    StrokeAlign align;
    double weight;
    Rect want;
  };
  // The inset of 6 is measured from the inner edge of the stroke. Half of a centred 2 pt stroke
  // lies inside the frame, giving 6 + 1 = 7; an inside stroke takes its whole weight, giving 8; an
  // outside one takes nothing.
  const std::vector<Case> cases = {
      {"centred 2 pt stroke", StrokeAlign::center, 2, {7, 7, 93, 93}},
      {"inside 2 pt stroke", StrokeAlign::inside, 2, {8, 8, 92, 92}},
      {"outside stroke", StrokeAlign::outside, 2, {6, 6, 94, 94}},
      {"NaN weight counts as none", StrokeAlign::center, std::nan(""), {6, 6, 94, 94}},
  };
  for (const Case& c : cases) {
    TextFrameOptions opts;
    opts.inset = Sides{6, 6, 6, 6};
    Item frame = frame_item(10, 1, {0, 0, 100, 100}, opts);
    frame.stroke.swatch = "[Black]";
    frame.stroke.weight = c.weight;
    frame.stroke.align = c.align;
    const std::vector<FrameSpec> specs = frame_specs(one_spread({std::move(frame)}), StoryId{1});
    ASSERT_EQ(specs.size(), 1u) << c.name;
    expect_rect(specs[0].area, c.want, c.name);
  }
  // Insets larger than the frame collapse the area onto its top-left edge.
  TextFrameOptions huge;
  huge.inset = Sides{500, 500, 500, 500};
  const std::vector<FrameSpec> specs = frame_specs(one_spread({frame_item(10, 1, {0, 0, 100, 100}, huge)}), StoryId{1});
  // Exact zero matters: 100 less twice 500 would be negative, and the area must stop at empty
  // rather than turn inside out.
  EXPECT_EQ(specs[0].area.width(), 0);
  EXPECT_EQ(specs[0].area.height(), 0);
}

TEST(FrameSpecs, PagesAndMargins) {
  Document doc;
  Spread first = spread_of(1, {});
  // Frame 10 starts at x 700, past the first page's width of 600, so it belongs to the second page
  // of this spread.
  Spread second = spread_of(2, {frame_item(10, 1, {700, 100, 800, 200})}, 2);
  second.pages[0].side = PageSide::left;
  second.pages[1].side = PageSide::right;
  second.pages[1].margins = Margins{10, 20, 30, 40};
  doc.spreads.push_back(share(std::move(first)));
  doc.spreads.push_back(share(std::move(second)));
  Spread parent = spread_of(1, {frame_item(11, 1, {0, 0, 100, 100})}, 9);
  parent.parent = ParentInfo{"B", "B-Parent", std::nullopt};
  doc.parents.push_back(share(std::move(parent)));
  // The thread runs from a document spread into a parent spread, so both kinds of page are read in
  // one call.
  add_story(doc, story_of(1, "text", {10, 11}));
  const std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
  ASSERT_EQ(specs.size(), 2u);
  // Pages count through the whole document from 0: one on the first spread, then the left page,
  // then this one. The name is the number counted from 1.
  EXPECT_EQ(specs[0].page_index, 2u);
  EXPECT_EQ(specs[0].page_name, "3");
  EXPECT_FALSE(specs[0].left_page);
  ASSERT_TRUE(specs[0].page_rects);
  // The right page: inside margin 30 on its left, outside 40 on its right.
  expect_rect(specs[0].page_rects->page, {600, 0, 1200, 800}, "page");
  // Margins are given as top, bottom, inside, outside: 600 + 30 = 630, 1200 - 40 = 1160 and 800 -
  // 20 = 780.
  expect_rect(specs[0].page_rects->margin, {630, 10, 1160, 780}, "margin");
  // A parent page has no place in the document's page count, so its index stays unset and the
  // parent's prefix serves as the name.
  EXPECT_FALSE(specs[1].page_index);
  EXPECT_EQ(specs[1].page_name, "B");
}

TEST(FrameSpecs, VerticalAndPathFrames) {
  Document doc = one_spread({frame_item(10, 1, {100, 50, 300, 450}), wrap_item(30, {120, 60, 140, 100})});
  Story vertical = story_of(1, "text", {10});
  vertical.vertical = true;
  // Adds story 1 again, now vertical, over the one from one_spread; the checks below expect this
  // version to be read.
  add_story(doc, vertical);
  std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_TRUE(specs[0].vertical);
  // Vertical text is laid out as if horizontal in a turned area: the 400 pt height becomes the
  // line length and the 200 pt width the depth.
  expect_rect(specs[0].area, {0, 0, 400, 200}, "turned area");
  // Turned x counts down from the frame's top, 60 - 50 = 10. Turned y counts leftwards from its
  // right edge, 300 - 140 = 160, so the first line lies at the right.
  expect_rect(specs[0].wraps[0].rect, {10, 160, 50, 180}, "turned wrap");
  EXPECT_FALSE(specs[0].baseline_grid);

  // Text on a 300 pt path from 20 to 250: 230 long, 1.6 × 12 high; never vertical.
  TextFrameOptions on_path;
  on_path.columns = 3;
  on_path.inset = Sides{5, 5, 5, 5};
  on_path.path = PathType{20, 250, false, PathAlign::baseline};
  Item path_frame = frame_item(10, 1, {0, 0, 300, 0}, on_path);
  // The outline is replaced by an open line of two corner points, so the length is exactly 300 and
  // the stretch from 20 to 250 fits on it.
  path_frame.path = PathData{};
  path_frame.path.subpaths.push_back(SubPath{});
  path_frame.path.subpaths[0].anchors.push_back(Anchor::corner({0, 0}));
  path_frame.path.subpaths[0].anchors.push_back(Anchor::corner({300, 0}));
  Document path_doc = one_spread({std::move(path_frame)});
  add_story(path_doc, vertical);
  specs = frame_specs(path_doc, StoryId{1});
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_FALSE(specs[0].vertical);
  expect_rect(specs[0].area, {0, 0, 230, 1.6 * 12}, "path area");
  // Columns and insets mean nothing along a path, so the spec carries defaults in place of the 3
  // columns and 5 pt insets set above. Later layout can then treat the strip as a plain area.
  EXPECT_EQ(specs[0].options.columns, 1u);
  EXPECT_EQ(specs[0].options.inset, Sides{});
  EXPECT_FALSE(specs[0].options.path);
}

TEST(FrameSpecColumns, CountsWidthsAndHostileValues) {
  struct Case {
    std::string name;
    std::uint32_t columns;
    ColumnsKind kind;
    double gutter;
    double width;
    std::size_t count;
    Rect first;
    Rect last;
  };
  const double nan = std::nan("");
  // Fixed-number columns share what the gutters leave: (300 - 2 × 12) / 3 = 92, and the last
  // starts at 2 × (92 + 12) = 208. When the gutters take more than the area, the width stops at 0
  // but the gutter still separates the columns, hence x 1000.
  const std::vector<Case> cases = {
      {"0 columns is one", 0, ColumnsKind::fixedNumber, 12, 0, 1, {0, 0, 300, 100}, {0, 0, 300, 100}},
      {"three columns", 3, ColumnsKind::fixedNumber, 12, 0, 3, {0, 0, 92, 100}, {208, 0, 300, 100}},
      {"300 columns are 216", 300, ColumnsKind::fixedNumber, 0, 0, 216, {0, 0, 300.0 / 216, 100}, {300 - 300.0 / 216, 0, 300, 100}},
      {"fixed width runs past the frame", 2, ColumnsKind::fixedWidth, 10, 200, 2, {0, 0, 200, 100}, {210, 0, 410, 100}},
      {"gutter wider than the frame", 2, ColumnsKind::fixedNumber, 1000, 0, 2, {0, 0, 0, 100}, {1000, 0, 1000, 100}},
      {"NaN gutter counts as none", 2, ColumnsKind::fixedNumber, nan, 0, 2, {0, 0, 150, 100}, {150, 0, 300, 100}},
      {"negative gutter counts as none", 2, ColumnsKind::fixedNumber, -50, 0, 2, {0, 0, 150, 100}, {150, 0, 300, 100}},
      {"flexible width shares the area", 2, ColumnsKind::flexibleWidth, 0, 40, 2, {0, 0, 150, 100}, {150, 0, 300, 100}},
  };
  for (const Case& c : cases) {
    FrameSpec spec;
    spec.area = {0, 0, 300, 100};
    spec.options.columns = c.columns;
    spec.options.columns_kind = c.kind;
    spec.options.gutter = c.gutter;
    spec.options.column_width = c.width;
    const std::vector<Rect> cols = spec.columns();
    ASSERT_EQ(cols.size(), c.count) << c.name;
    // First and last are enough to pin the row: a wrong width or gutter adds up and shows in the
    // last column.
    expect_rect(cols.front(), c.first, c.name);
    expect_rect(cols.back(), c.last, c.name);
  }
}

// The places found in one walk give what a walk per lookup gives, and so do the frame specs made
// through them: random spreads and parents of frames, wrapping shapes (some hidden) and groups nested
// up to three deep, ids sometimes given twice, threads naming frames that are anywhere or nowhere.
TEST(ItemPlaces, FindAndSpecsAsTheWalkPerLookupGives) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    // Seeded by the loop number, so a failure's seed is enough to repeat that round with the same
    // build.
    std::mt19937 rng(seed);
    const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    const std::uint64_t kIds = 40;
    std::uint64_t next_id = 1;
    // One time in eight the id is drawn at random; otherwise a counter runs round 1 to 40. Both
    // can repeat an id, so lookups must also agree on which of the duplicates wins.
    const auto new_id = [&] { return below(8) == 0 ? 1 + below(kIds) : next_id++ % kIds + 1; };
    std::function<Item(int)> item = [&](int depth) -> Item {
      const double x = below(500), y = below(700);
      const Rect r{x, y, x + 20 + below(200), y + 20 + below(200)};
      // The group case can only be drawn below depth 3, which ends the recursion.
      switch (depth < 3 ? below(4) : below(3)) {
        case 0: return frame_item(new_id(), 1 + below(3), r);
        case 1: {
          Item w = wrap_item(new_id(), r);
          w.hidden = below(4) == 0;
          return w;
        }
        case 2: return shape_item(new_id(), r);
        default: {
          std::vector<Item> members;
          for (std::uint32_t k = below(4); k > 0; --k) members.push_back(item(depth + 1));
          return group_of(new_id(), std::move(members), Affine::translate(below(30), below(30)));
        }
      }
    };
    const auto spread = [&](std::uint64_t id) {
      std::vector<Item> items;
      for (std::uint32_t k = below(8); k > 0; --k) items.push_back(item(0));
      return spread_of(1 + below(2), std::move(items), id);
    };
    Document doc;
    for (std::uint64_t s = 0; s < 3; ++s) doc.spreads.push_back(share(spread(s + 1)));
    doc.parents.push_back(share(spread(9)));
    for (std::uint64_t story = 1; story <= 3; ++story) {
      std::vector<std::uint64_t> thread;
      // Threads draw from 1 to 45 while items use 1 to 40, so the top five ids name nothing.
      for (std::uint32_t k = below(6); k > 0; --k) thread.push_back(1 + below(kIds + 5));
      add_story(doc, story_of(story, "text", thread));
    }
    // Built once the document is complete, since the places answer only for the spreads and
    // parents they were made from.
    const ItemPlaces places(doc);
    ASSERT_TRUE(places.holds(doc));
    std::vector<ItemId> all;
    // Covers 0 and the ids past 40 as well, so misses are compared along with hits.
    for (std::uint64_t id = 0; id <= kIds + 5; ++id) all.push_back(ItemId{id});
    EXPECT_EQ(places.find_each(all), doc.find_each(all)) << "seed " << seed;
    for (std::uint64_t story = 1; story <= 3; ++story) {
      bool read_alone = false, read_through = false;
      const std::vector<FrameSpec> alone = frame_specs(doc, StoryId{story}, &read_alone);
      // The plain walk is the reference. The value reported through the third argument must match
      // too, not just the specs.
      EXPECT_EQ(frame_specs(doc, StoryId{story}, &read_through, &places), alone) << "seed " << seed;
      EXPECT_EQ(read_through, read_alone);
    }
    // A spread edited (make_mut copies a record another owner holds): the places no longer hold.
    Document edited = doc;
    // The copied document shares its spread records with `doc`, so make_mut gives `edited` a new
    // record and leaves the original alone. The spread may have been empty already, so the answer
    // cannot rest on comparing contents.
    make_mut(edited.spreads[below(3)]).items.clear();
    EXPECT_FALSE(places.holds(edited));
    EXPECT_TRUE(places.holds(doc));
  }
}

}  // namespace
}  // namespace qv::compose
