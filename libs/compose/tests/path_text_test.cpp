#include "compose/path_text.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "compose/tests/doc_fixtures.hpp"
#include "geom/shapes.hpp"

namespace qv::compose {
namespace {

// A frame whose text runs along a straight path from (100, 200) to (400, 200), the text starting 20
// points in, composed as one line of baseline 12, ascent 9 and descent 3.
struct PathTextFixture {
  Item item;
  FrameText frame;

  explicit PathTextFixture(PathAlign align = PathAlign::baseline, bool flip = false) {
    item = Item(ItemId{5}, LayerId{1}, Shape::graphicLine, shapes::line(100, 200, 400, 200));
    TextFrameOptions options;
    options.path = PathType{20, std::nullopt, flip, align};
    item.content = TextFrame{StoryId{1}, options};
    Line line;
    line.baseline = 12;
    line.ascent = 9;
    line.descent = 3;
    frame.lines.push_back(line);
  }
};

TEST(PathTextMap, OnlyForTextOnAPath) {
  PathTextFixture fixture;
  EXPECT_TRUE(PathTextMap::new_(fixture.item, fixture.frame));
  Item plain = test::frame_item(6, 1, {0, 0, 100, 100});
  EXPECT_FALSE(PathTextMap::new_(plain, fixture.frame));
  Item graphic = test::shape_item(7, {0, 0, 100, 100});
  EXPECT_FALSE(PathTextMap::new_(graphic, fixture.frame));
  // Without lines the baseline and reference are 0.
  const auto empty = PathTextMap::new_(fixture.item, FrameText{});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->baseline, 0);
  EXPECT_EQ(empty->ref_y, 0);
}

// Points beside the same spot of the path, at any distance on either side, map to one text point on
// the first line's baseline.
TEST(PathTextMap, PointsBesideThePathHitOneSpot) {
  PathTextFixture fixture;
  const auto map = PathTextMap::new_(fixture.item, fixture.frame);
  ASSERT_TRUE(map);
  for (const double off : {0.0, 3.0, -40.0, 250.0, -1e6}) {
    const Point t = map->to_text({250, 200 + off});
    EXPECT_NEAR(t.x, 130, 1e-6) << off;  // 150 along the path, less the start of 20
    EXPECT_EQ(t.y, 12) << off;
  }
  // Flipped, distances run from the path's end.
  PathTextFixture flipped(PathAlign::baseline, true);
  const auto back = PathTextMap::new_(flipped.item, flipped.frame);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->to_text({300, 150}).x, 80, 1e-6);
}

// The line's reference for the alignment lies on the path; text space maps back onto the path along
// its normal.
TEST(PathTextMap, AlignmentReferences) {
  struct Case {
    PathAlign align;
    double ref_y;
  };
  const Case cases[] = {{PathAlign::baseline, 12}, {PathAlign::ascender, 3}, {PathAlign::descender, 15},
                        {PathAlign::center, 9}};
  for (const Case& c : cases) {
    PathTextFixture fixture(c.align);
    const auto map = PathTextMap::new_(fixture.item, fixture.frame);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->ref_y, c.ref_y) << static_cast<int>(c.align);
    const Point on = map->to_path({30, c.ref_y});
    EXPECT_NEAR(on.x, 150, 1e-6);
    EXPECT_NEAR(on.y, 200, 1e-9);
    EXPECT_NEAR(map->to_path({30, c.ref_y + 5}).y, 205, 1e-9);  // below the path, as y grows down
  }
}

}  // namespace
}  // namespace qv::compose
