/*
 * Checks wrap_slot, which finds the baseline and horizontal stretch where a line of text fits in a
 * column beside the objects it wraps around. A table of small layouts gives the expected slot, or
 * none, for each wrap mode and edge case. Two further tests cover snapping to the grid after a
 * jump and input with extreme or NaN coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "compose/frame_spec.hpp"

namespace qv::compose {
namespace {

WrapRect box(double x0, double y0, double x1, double y1, WrapMode mode = WrapMode::boundingBox) {
  return {{x0, y0, x1, y1}, mode};
}

// The table fills these fields by position, so a new or reordered field shifts the values in its
// rows. An empty want means that no line fits.
struct SlotCase {
  std::string name;
  std::vector<WrapRect> wraps;
  double y;
  double jump_clearance = 0;
  double grid_step = 0;
  std::optional<Slot> want;
};

// A 200 × 400 column at the origin; lines take 10 above and 4 below their baseline; em 10, so a stretch
// must be at least 15 wide.
TEST(WrapSlot, Cases) {
  const Rect column{0, 0, 200, 400};
  // At y 20 a line covers 10 to 24, so a wrap starting at 30 misses it. With a wrap up to x 186
  // only 14 is left, under the 15 needed, so the baseline drops to the wrap's bottom plus the
  // ascent, 100 + 10 = 110. A jump object gives its bottom plus the clearance, 60 + 8 = 68.
  const std::vector<SlotCase> cases = {
      {"no wraps: the whole column", {}, 20, 0, 0, Slot{20, 0, 200}},
      {"a wrap below the line does not touch it", {box(0, 30, 100, 60)}, 20, 0, 0, Slot{20, 0, 200}},
      {"a wrap on the left leaves its right", {box(0, 10, 100, 60)}, 20, 0, 0, Slot{20, 100, 200}},
      {"a wrap off centre: the wider side wins", {box(90, 10, 130, 60)}, 20, 0, 0, Slot{20, 0, 90}},
      {"equal sides: the last wins", {box(90, 10, 110, 60)}, 20, 0, 0, Slot{20, 110, 200}},
      {"two wraps leave the middle", {box(0, 0, 50, 100), box(150, 0, 200, 100)}, 20, 0, 0, Slot{20, 50, 150}},
      {"a stretch of 1.4 em is too narrow: below the object",
       {box(0, 0, 186, 100)}, 20, 0, 0, Slot{110, 0, 200}},
      {"contour acts as its bounding box", {box(0, 10, 100, 60, WrapMode::contour)}, 20, 0, 0,
       Slot{20, 100, 200}},
      {"a jump object moves the line below it by the clearance",
       {box(0, 10, 50, 60, WrapMode::jumpObject)}, 20, 8, 0, Slot{68, 0, 200}},
      {"a jump object clear of the column is ignored",
       {box(300, 10, 350, 60, WrapMode::jumpObject)}, 20, 8, 0, Slot{20, 0, 200}},
      {"after a jump the line snaps to the grid from the first y",
       {box(0, 10, 50, 60, WrapMode::jumpObject)}, 20, 8, 12, Slot{68 + 0, 0, 200}},
      {"a jump to next column blocks every line below its top",
       {box(50, 100, 80, 120, WrapMode::jumpToNextColumn)}, 150, 0, 0, std::nullopt},
      {"lines above a jump to next column are laid out",
       {box(50, 100, 80, 120, WrapMode::jumpToNextColumn)}, 50, 0, 0, Slot{50, 0, 200}},
      {"the column's end: no slot", {box(0, 0, 200, 398)}, 20, 0, 0, std::nullopt},
      {"a NaN y: no slot", {}, std::numeric_limits<double>::quiet_NaN(), 0, 0, std::nullopt},
  };
  for (const SlotCase& c : cases) {
    const std::optional<Slot> got = wrap_slot(c.wraps, column, c.y, 10, 4, c.jump_clearance, c.grid_step, 10);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.name;
    // A mismatch is already reported above; the guard keeps an empty optional from being
    // dereferenced.
    if (got && c.want) {
      EXPECT_NEAR(got->y, c.want->y, 1e-9) << c.name;
      EXPECT_DOUBLE_EQ(got->x0, c.want->x0) << c.name;
      EXPECT_DOUBLE_EQ(got->x1, c.want->x1) << c.name;
    }
  }
}

// The grid snap after a jump counts from the first y given: 20 + ceil((68 − 20) / 12) × 12 = 68, and
// with a clearance of 9, 69 moves on to 80.
TEST(WrapSlot, GridAfterJump) {
  // In the table 68 already lies on the grid, so snapping changes nothing there; here the result
  // differs from the unsnapped 69.
  const std::vector<WrapRect> wraps{box(0, 10, 50, 60, WrapMode::jumpObject)};
  const std::optional<Slot> s = wrap_slot(wraps, Rect{0, 0, 200, 400}, 20, 10, 4, 9, 12, 10);
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(s->y, 80);
}

// Many overlapping wraps with huge and broken numbers still end (the loop is bounded) and never
// produce a stretch outside the column.
TEST(WrapSlot, HostileWrapsEnd) {
  std::vector<WrapRect> wraps;
  for (int i = 0; i < 200; ++i) {
    // Full-width strips thinner than the gaps between them.
    wraps.push_back(box(-1e300, i * 1e-12, 1e300, i * 1e-12 + 1e-13));
    wraps.push_back(box(std::numeric_limits<double>::quiet_NaN(), 0, 5, 1e308, WrapMode::jumpObject));
  }
  // Either outcome passes, with or without a slot; a search that never ended would hang here.
  const std::optional<Slot> s = wrap_slot(wraps, Rect{0, 0, 200, 1e300}, 0, 1e-14, 1e-14, 0, 0, 10);
  if (s) {
    EXPECT_GE(s->x0, 0);
    EXPECT_LE(s->x1, 200);
  }
}

}  // namespace
}  // namespace qv::compose
