// Split geometry, tab fitting and the drop geometry: the tables of their edge cases, then every input
// swept through not-a-number, infinities and 1e38, which must give none or values inside the input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dock/geometry.hpp"
#include "dock/tabs.hpp"
#include "dock/targets.hpp"

namespace qv::docking {
namespace {

using model::SplitAxis;
using model::SplitSize;
using model::Zone;

// Infinity appears below both as a corner and as a drag distance. A finiteness check on the input
// has to catch it before any subtraction, since infinity minus infinity is NaN.
constexpr float kGeoInf = std::numeric_limits<float>::infinity();
// NaN compares unequal to itself, so an expected value could not hold one and still match. The
// tables feed it in and expect none or ordinary numbers back.
const float kGeoNaN = std::nanf("");

// Takes the corners as given, without sorting or checking them, so a case can build an inverted
// rectangle such as (10, 0)-(0, 10) on purpose.
Rect geo_rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

// Text for failure messages and traces. The comparisons use Rect's own equality, so rounding in
// these digits cannot change a result.
std::string geo_text(const Rect& r) {
  return "(" + std::to_string(r.min.x) + ", " + std::to_string(r.min.y) + ")-(" + std::to_string(r.max.x) + ", " +
         std::to_string(r.max.y) + ")";
}

// The splitter's thickness comes off the length first and the sides share the rest: 100 wide with
// 4 thick leaves 96, and a ratio of 0.5 gives 48, so the splitter runs from 48 to 52 and the
// second side from 52 to 100.
TEST(SplitGeometry, Table) {
  struct Case {
    const char* name;
    Rect rect;
    SplitAxis axis;
    SplitSize size;
    float thickness, min_side;
    // No value means the input must be refused as a whole, not repaired.
    std::optional<SplitLayout> want;
  };
  const Rect r = geo_rect(0, 0, 100, 50);
  // Expected layout for a horizontal split of the 100 by 50 rectangle: `e` is both the first
  // side's extent and the splitter's start, `s1` is the splitter's end, and `avail` is the length
  // without the splitter.
  const auto h = [](float e, float s1, float avail) {
    return SplitLayout{geo_rect(0, 0, e, 50), geo_rect(e, 0, s1, 50), geo_rect(s1, 0, 100, 50), e, avail};
  };
  // Sizes bend where bad numbers are refused. Fixed second 30 gives the first side 96 - 30 = 66. A
  // smallest side of 70 cannot hold for both sides of 96, so they get 48 each. A splitter of 150
  // takes all 100 and leaves nothing to share. With a smallest side of 30, a fixed second of 20 is
  // raised to 30, so the first ends at 70.
  const Case cases[] = {
      {"ratio 0.5, thickness 4", r, SplitAxis::Horizontal, SplitSize::ratio(0.5f), 4, 0, h(48, 52, 96)},
      {"fixed second 30", r, SplitAxis::Horizontal, SplitSize::fixed_second(30), 4, 0, h(66, 70, 96)},
      {"fixed first 200 is clamped", r, SplitAxis::Horizontal, SplitSize::fixed_first(200), 4, 0, h(96, 100, 96)},
      {"smallest side 20 raises fixed first 5", r, SplitAxis::Horizontal, SplitSize::fixed_first(5), 4, 20,
       h(20, 24, 96)},
      {"smallest side past half the length", r, SplitAxis::Horizontal, SplitSize::fixed_first(5), 4, 70,
       h(48, 52, 96)},
      {"thickness over the length", r, SplitAxis::Horizontal, SplitSize::ratio(0.3f), 150, 0, h(0, 100, 0)},
      {"vertical", r, SplitAxis::Vertical, SplitSize::ratio(0.5f), 4, 0,
       SplitLayout{geo_rect(0, 0, 100, 23), geo_rect(0, 23, 100, 27), geo_rect(0, 27, 100, 50), 23, 46}},
      // What the program's split view asked of the geometry it had before.
      {"split view: 102 wide at a half, 2 thick", geo_rect(0, 0, 102, 50), SplitAxis::Horizontal,
       SplitSize::ratio(0.5f), 2, 0,
       SplitLayout{geo_rect(0, 0, 50, 50), geo_rect(50, 0, 52, 50), geo_rect(52, 0, 102, 50), 50, 100}},
      {"vertical fixed second 20, smallest 30", geo_rect(0, 0, 10, 100), SplitAxis::Vertical,
       SplitSize::fixed_second(20), 0, 30,
       SplitLayout{geo_rect(0, 0, 10, 70), geo_rect(0, 70, 10, 70), geo_rect(0, 70, 10, 100), 70, 100}},
      {"fixed first 5 held at the smallest 30", geo_rect(0, 0, 100, 10), SplitAxis::Horizontal,
       SplitSize::fixed_first(5), 0, 30,
       SplitLayout{geo_rect(0, 0, 30, 10), geo_rect(30, 0, 30, 10), geo_rect(30, 0, 100, 10), 30, 100}},
      {"negative zero thickness and side pass", r, SplitAxis::Horizontal, SplitSize::ratio(0.5f), -0.0f, -0.0f,
       h(50, 50, 100)},
      {"max x below min x", geo_rect(10, 0, 0, 10), SplitAxis::Horizontal, SplitSize::ratio(0.5f), 2, 0, std::nullopt},
      {"NaN ratio", r, SplitAxis::Horizontal, SplitSize::ratio(kGeoNaN), 2, 0, std::nullopt},
      {"infinite corner", geo_rect(0, 0, kGeoInf, 10), SplitAxis::Horizontal, SplitSize::ratio(0.5f), 2, 0, std::nullopt},
      {"width past the float range", geo_rect(-3e38f, 0, 3e38f, 10), SplitAxis::Vertical, SplitSize::ratio(0.5f), 2, 0,
       std::nullopt},
      {"negative thickness", r, SplitAxis::Horizontal, SplitSize::ratio(0.5f), -1, 0, std::nullopt},
      {"NaN smallest side", r, SplitAxis::Horizontal, SplitSize::ratio(0.5f), 2, kGeoNaN, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SplitLayout> got = split_rect(c.rect, c.axis, c.size, c.thickness, c.min_side);
    // Asserted, not expected: the lines below dereference both optionals, so a mismatch here must
    // end the test. Once the two agree, checking `got` alone is enough to skip a refused case.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->first, c.want->first) << geo_text(got->first);
    EXPECT_EQ(got->splitter, c.want->splitter) << geo_text(got->splitter);
    EXPECT_EQ(got->second, c.want->second) << geo_text(got->second);
    // Exact equality on floats works because the expected sizes in the table are whole numbers
    // that a float holds exactly.
    EXPECT_EQ(got->first_extent, c.want->first_extent);
    EXPECT_EQ(got->available, c.want->available);
  }
}

// A drag moves the splitter by `delta` and the new size comes back in the kind that was asked for,
// so a ratio stays a ratio and a fixed side stays fixed.
TEST(SplitGeometry, ResizedKeepsTheKind) {
  // Both sides start at 48 of an available 96, which the rows below build on. The dereference
  // relies on this input being accepted, as the first row of the table above checks.
  const SplitLayout l = *split_rect(geo_rect(0, 0, 100, 50), SplitAxis::Horizontal, SplitSize::ratio(0.5f), 4, 0);
  struct Case {
    SplitSize::Kind kind;
    float current, delta, min_side;
    std::optional<SplitSize> want;
  };
  // A positive delta grows the first side: 48 + 24 = 72, and 72 / 96 is the ratio 0.75. For a
  // fixed second side the sign turns round, so -48 makes 48 into 96. Going past the end stops at
  // the limit: 1000 gives the ratio 1, and 48 - 100 is raised to the smallest side of 20.
  const Case cases[] = {
      {SplitSize::Kind::Ratio, 0.5f, 24, 0, SplitSize::ratio(0.75f)},
      {SplitSize::Kind::Ratio, 0.5f, 1000, 0, SplitSize::ratio(1)},
      {SplitSize::Kind::FixedSecond, 48, -48, 0, SplitSize::fixed_second(96)},
      {SplitSize::Kind::FixedFirst, 48, 10, 0, SplitSize::fixed_first(58)},
      {SplitSize::Kind::FixedFirst, 48, -100, 20, SplitSize::fixed_first(20)},
      {SplitSize::Kind::Ratio, kGeoNaN, 1, 0, std::nullopt},
      {SplitSize::Kind::Ratio, 0.5f, kGeoInf, 0, std::nullopt},
      {SplitSize::Kind::Ratio, 0.5f, 1, -1, std::nullopt},
      {SplitSize::Kind::Ratio, 0.5f, 1, kGeoNaN, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.kind) << " by " << c.delta);
    EXPECT_EQ(l.resized(c.kind, c.current, c.delta, c.min_side), c.want);
  }
  // With nothing available there is no length to take a ratio of, so the answer must be none and
  // not a division by zero.
  SplitLayout none = l;
  none.available = 0;
  EXPECT_FALSE(none.resized(SplitSize::Kind::Ratio, 0.5f, 1, 0));
}

// Tabs keep their full widths while they fit, then shrink to a common width, and go to the
// overflow list once even their least widths are too much. The active tab stays visible
// throughout.
TEST(TabFitting, Table) {
  using Visible = std::vector<std::pair<std::size_t, float>>;
  struct Case {
    const char* name;
    std::vector<float> widths;
    std::size_t active;
    float available, min_width, button;
    // In order: the visible tabs as pairs of index and width, the indices that overflow, and the
    // width of the overflow button, 0 when nothing overflows.
    tabs::TabFit want;
  };
  // For widths 100, 80, 30 in 100, the least widths 40 + 40 + 30 = 110 are too much, so the button
  // takes 22 and leaves 78. The active tab needs 40, the second tab would make that 80 and is
  // passed over, and the third makes it 70 and fits. It keeps its 30, and the active tab grows to
  // 78 - 30 = 48.
  const Case cases[] = {
      {"all fit at full width", {50, 60, 70}, 0, 200, 40, 22, {Visible{{0, 50}, {1, 60}, {2, 70}}, {}, 0}},
      {"squeezed to a common width", {50, 60, 70}, 0, 150, 40, 22, {Visible{{0, 50}, {1, 50}, {2, 50}}, {}, 0}},
      {"the narrow tab keeps its width", {100, 30, 80}, 0, 150, 40, 22, {Visible{{0, 60}, {1, 30}, {2, 60}}, {}, 0}},
      {"only the active tab fits beside the button", {50, 60, 70}, 2, 100, 40, 22, {Visible{{2, 70}}, {0, 1}, 22}},
      {"a later, smaller tab still fits", {100, 80, 30}, 0, 100, 40, 22, {Visible{{0, 48}, {2, 30}}, {1}, 22}},
      {"a single tab gets the available width", {300}, 0, 120, 40, 22, {Visible{{0, 120}}, {}, 0}},
      {"NaN and -5 count as 0", {kGeoNaN, -5, 50}, 0, 60, 40, 22, {Visible{{0, 0}, {1, 0}, {2, 50}}, {}, 0}},
      {"2e6 counts as 1e6", {2e6f}, 0, 2e6f, 40, 22, {Visible{{0, 1e6f}}, {}, 0}},
      {"an active index past the end is the last tab", {50, 60, 70}, 9, 100, 40, 22, {Visible{{2, 70}}, {0, 1}, 22}},
      {"no tabs", {}, 0, 100, 40, 22, {}},
      {"an overflow button wider than the room", {50, 60}, 0, 10, 40, 22, {Visible{{0, 0}}, {1}, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tabs::TabFit got = tabs::fit(c.widths, c.active, c.available, c.min_width, c.button);
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(got.visible.size(), c.want.visible.size());
    for (std::size_t i = 0; i < got.visible.size(); ++i) {
      EXPECT_EQ(got.visible[i].first, c.want.visible[i].first);
      // Widths get a tolerance since a shared width comes from a division; the indices beside them
      // must match exactly.
      EXPECT_NEAR(got.visible[i].second, c.want.visible[i].second, 1e-4f) << "tab " << got.visible[i].first;
    }
    EXPECT_EQ(got.overflow, c.want.overflow);
    EXPECT_EQ(got.overflow_width, c.want.overflow_width);
  }
}

// The result has one entry per requested index, in the order requested and not in tab order, so
// the order decides who goes short.
TEST(TabFitting, SqueezeHandsOutTheRemainderInOrder) {
  const std::vector<float> widths{80, 80};
  // Even min_width does not fit: the first gets its least width, the second what is left.
  const std::vector<std::size_t> both{1, 0, 5};
  // Room 50 and least width 40: tab 1 comes first and takes 40, tab 0 gets the remaining 10, and
  // index 5 still has an entry, with width 0.
  const auto got = tabs::squeeze(widths, both, 50, 40);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (std::pair<std::size_t, float>{1, 40}));
  EXPECT_EQ(got[1], (std::pair<std::size_t, float>{0, 10}));
  EXPECT_EQ(got[2], (std::pair<std::size_t, float>{5, 0}));  // outside the widths
}

// The header strip counts as the center; below it the nearest edge decides, unless all are far
// enough away. A pointer outside the rectangle or an unusable header height gives none.
TEST(DropGeometry, DropZones) {
  const Rect r = geo_rect(0, 0, 100, 100);
  struct Case {
    Pos2 p;
    float header;
    std::optional<Zone> want;
  };
  // Distances run to the edges of the whole rectangle, not of the part below the header: at (25,
  // 25) left and top are both 25 away, although the header ends at 20. Left and right win such
  // ties. A header of -0 passes, as it is not below zero.
  const Case cases[] = {
      {{50, 10}, 20, Zone::Center},   // in the header strip
      {{10, 50}, 20, Zone::Left},
      {{50, 50}, 20, Zone::Center},   // every edge half the side away
      {{25, 25}, 20, Zone::Left},     // top ties with left and must be strictly nearer
      {{75, 25}, 20, Zone::Right},    // right and top tie
      {{50, 90}, 20, Zone::Bottom},
      {{50, 22}, 20, Zone::Top},
      {{100, 50}, 20, Zone::Right},   // on the right edge
      {{50, 50}, -1, std::nullopt},
      {{50, 50}, -0.0f, Zone::Center},
      {{50, 50}, kGeoNaN, std::nullopt},
      {{101, 50}, 0, std::nullopt},
      {{kGeoNaN, 50}, 0, std::nullopt},
      {{50, 5}, 1e38f, Zone::Center},  // a header taller than the rectangle covers it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << ", " << c.p.y << " header " << c.header);
    EXPECT_EQ(drop_zone(r, c.header, c.p), c.want);
  }
  // A rectangle without width gives none even for a point on its edge, and so does a finite one
  // that is too large, here 2e6 wide.
  EXPECT_FALSE(drop_zone(geo_rect(0, 0, 0, 100), 0, {0, 50}));
  EXPECT_FALSE(drop_zone(geo_rect(0, 0, 2e6f, 100), 0, {10, 50}));
}

// An edge zone previews the half of the rectangle on that side, the header included, and the
// center previews all of it.
TEST(DropGeometry, ZoneRects) {
  const Rect r = geo_rect(0, 0, 100, 60);
  EXPECT_EQ(zone_rect(r, Zone::Bottom), geo_rect(0, 30, 100, 60));
  EXPECT_EQ(zone_rect(r, Zone::Top), geo_rect(0, 0, 100, 30));
  EXPECT_EQ(zone_rect(r, Zone::Left), geo_rect(0, 0, 50, 60));
  EXPECT_EQ(zone_rect(r, Zone::Right), geo_rect(50, 0, 100, 60));
  EXPECT_EQ(zone_rect(r, Zone::Center), r);
  // The center needs no arithmetic and could hand the rectangle straight back, so this pins that
  // the check for finite corners covers it too.
  EXPECT_FALSE(zone_rect(geo_rect(0, 0, kGeoNaN, 60), Zone::Center));
}

// Size is settled before position, because how far the window may move depends on its size: 100
// wide on a screen of 1000 can start at 900 at the latest.
TEST(DropGeometry, ClampFloat) {
  const Rect screen = geo_rect(0, 0, 1000, 800);
  struct Case {
    Rect rect, viewport, want;
  };
  // A window hanging over the left edge is moved and not cut: -50 to 150 becomes 0 to 200. An
  // empty one grows to 1 by 1, NaN corners end up as 1 by 1 at the origin, and sizes past the
  // screen, infinite ones included, become the screen's.
  const Case cases[] = {
      {geo_rect(-50, 10, 150, 110), screen, geo_rect(0, 10, 200, 110)},
      {geo_rect(0, 0, 1500, 900), screen, geo_rect(0, 0, 1000, 800)},
      {geo_rect(980, 790, 1080, 890), screen, geo_rect(900, 700, 1000, 800)},
      {geo_rect(10, 10, 10, 10), screen, geo_rect(10, 10, 11, 11)},
      {geo_rect(kGeoNaN, kGeoNaN, kGeoNaN, kGeoNaN), screen, geo_rect(0, 0, 1, 1)},
      {geo_rect(-kGeoInf, -kGeoInf, kGeoInf, kGeoInf), screen, geo_rect(0, 0, 1000, 800)},
      {geo_rect(1e38f, 1e38f, 2e38f, 2e38f), screen, geo_rect(0, 0, 1000, 800)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(geo_text(c.rect));
    EXPECT_EQ(clamp_float(c.rect, c.viewport), c.want) << geo_text(clamp_float(c.rect, c.viewport));
  }
  // With a viewport that is not finite there is nothing to clamp to, so the rectangle comes back
  // unchanged.
  const Rect odd = geo_rect(5, 6, 7, 8);
  EXPECT_EQ(clamp_float(odd, geo_rect(0, 0, kGeoNaN, 800)), odd);
}

// Both limits are inclusive, and going over either refuses the whole drop instead of ignoring the
// surplus.
TEST(DropGeometry, ResolveDropLimits) {
  // The pointer (50, 60) used throughout lies in this group's body, below the strip that ends at
  // 20, so a missing result can come only from the limits.
  DropTarget<std::string> t{"b", {{"b", geo_rect(0, 0, 50, 20)}}, geo_rect(0, 0, 100, 100), geo_rect(0, 0, 100, 20)};
  std::vector<DropTarget<std::string>> targets(kMaxTargets, t);
  EXPECT_TRUE(resolve_drop<std::string>(targets, "a", {50, 60}));
  targets.push_back(t);  // 4097
  EXPECT_FALSE(resolve_drop<std::string>(targets, "a", {50, 60}));
  DropTarget<std::string> crowded = t;
  crowded.tabs.assign(kMaxTargetTabs + 1, {"c", geo_rect(0, 0, 1, 1)});
  // A single target keeps well under the limit on targets, which leaves the number of tabs as the
  // one reason to refuse.
  const std::vector<DropTarget<std::string>> one{crowded};
  EXPECT_FALSE(resolve_drop<std::string>(one, "a", {50, 60}));
}

TEST(DropGeometry, ResolveDropPlaces) {
  using Placement = model::Placement<std::string>;
  // A docked group [b c] (tabs 0-50 and 50-100 in a strip 20 high), and a floating window [d] above it.
  const DropTarget<std::string> docked{"b",
                                       {{"b", geo_rect(0, 0, 50, 20)}, {"c", geo_rect(50, 0, 100, 20)}},
                                       geo_rect(0, 0, 200, 200),
                                       geo_rect(0, 0, 200, 20)};
  DropTarget<std::string> window{"d", {{"d", geo_rect(150, 150, 190, 170)}}, geo_rect(150, 150, 250, 250),
                                 geo_rect(150, 150, 250, 170)};
  // Without splitting, a drop near an edge joins the group: (245, 200) is 5 from this window's
  // right edge, yet the placement is the center and the preview is the whole window.
  window.allow_split = false;
  const std::vector<DropTarget<std::string>> targets{docked, window};
  struct Case {
    const char* name;
    std::string dragged;
    Pos2 p;
    std::optional<Placement> want;
    std::optional<Rect> preview, marker;
  };
  // The marker is 2 wide and centered on the boundary where the tab would go: before c at x = 50
  // that is 49 to 51, after the last tab at 100 it is 99 to 101. A tab placement without a name
  // means the end of the strip. Drops on the body or an edge have no marker.
  const Case cases[] = {
      {"strip before the tab right of the pointer", "a", {60, 10}, Placement::tab("c"), geo_rect(0, 0, 200, 200),
       geo_rect(49, 0, 51, 20)},
      {"strip past the last tab", "a", {120, 10}, Placement::tab(), geo_rect(0, 0, 200, 200), geo_rect(99, 0, 101, 20)},
      {"left edge", "a", {10, 100}, Placement::split(Zone::Left), geo_rect(0, 0, 100, 200), std::nullopt},
      {"body", "a", {100, 100}, Placement::split(Zone::Center), geo_rect(0, 0, 200, 200), std::nullopt},
      {"own group's body", "b", {100, 100}, std::nullopt, std::nullopt, std::nullopt},
      {"own group's strip", "b", {60, 10}, Placement::tab("c"), geo_rect(0, 0, 200, 200), geo_rect(49, 0, 51, 20)},
      {"floating group's edge joins it", "a", {245, 200}, Placement::split(Zone::Center), geo_rect(150, 150, 250, 250),
       std::nullopt},
      {"the only tab over its own window", "d", {200, 200}, std::nullopt, std::nullopt, std::nullopt},
      {"over nothing", "a", {500, 500}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = resolve_drop<std::string>(targets, c.dragged, c.p);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_TRUE(got->placement == *c.want);
    // A row that expects a placement must also give a preview, since it is dereferenced here
    // unchecked. The marker is compared as an optional, so an absent one has to be absent in both.
    EXPECT_EQ(got->preview, *c.preview) << geo_text(got->preview);
    EXPECT_EQ(got->marker, c.marker);
  }
  // The group's visible panel dragged to its own group's edge or strip: anchored at another panel of
  // the group, since nothing moves next to itself.
  for (const Pos2 p : {Pos2{10, 100}, Pos2{60, 10}}) {
    const auto own = resolve_drop<std::string>(targets, "b", p);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->anchor, "c");
  }
  // For a panel from elsewhere the target's own anchor b stands, at the same point where dragging
  // b itself had to switch to c.
  EXPECT_EQ(resolve_drop<std::string>(targets, "a", {10, 100})->anchor, "b");
}

// Every geometry function through values that are not numbers, infinite or near the float limit:
// none, or values inside what it was given; never a crash or a sanitizer report.
TEST(DockGeometrySweep, HostileNumbers) {
  // 3.4e38 sits just under the largest float, so doubling it or subtracting its negative overflows
  // to infinity. The ordinary 0, 1 and 100 are there so that some combinations are valid and reach
  // the checks on results.
  const float values[] = {kGeoNaN, kGeoInf, -kGeoInf, 1e38f, -1e38f, 3.4e38f, 0.0f, -0.0f, 1.0f, -1.0f, 100.0f};
  const SplitSize::Kind kinds[] = {SplitSize::Kind::Ratio, SplitSize::Kind::FixedFirst, SplitSize::Kind::FixedSecond};
  const Rect screen = geo_rect(0, 0, 1000, 800);
  // Counts accepted splits. The checks run only on accepted input, so without this count a
  // function that refused everything would pass.
  int splits = 0;
  for (float a : values) {
    for (float b : values) {
      const Rect r = geo_rect(0, 0, a, b);
      // The swept values serve as the far corner in `r` and as the near corner here. A negative
      // pair makes `r` inverted but this one valid, so both signs get through to the arithmetic.
      const Rect r2 = geo_rect(a, b, 100, 100);
      for (float n : values) {
        for (SplitSize::Kind k : kinds) {
          for (SplitAxis axis : {SplitAxis::Horizontal, SplitAxis::Vertical}) {
            for (const Rect& rect : {r, r2}) {
              // `a` and `b` double as thickness and smallest side, which also pairs bad values of
              // those with bad corners. With both 0, `r` is empty and `r2` is a plain 100 by 100
              // split without thickness.
              if (auto l = split_rect(rect, axis, SplitSize{k, n}, a, b)) {
                ++splits;
                for (const Rect& part : {l->first, l->splitter, l->second}) {
                  EXPECT_TRUE(part.is_finite());
                  EXPECT_GE(part.min.x, rect.min.x);
                  EXPECT_LE(part.max.x, rect.max.x);
                  EXPECT_LE(part.min.x, part.max.x);
                  EXPECT_LE(part.min.y, part.max.y);
                }
                // Resizing a layout that was accepted may still be refused for its own arguments,
                // but any size it does return must be finite.
                if (auto s = l->resized(k, n, b, a)) {
                  EXPECT_TRUE(std::isfinite(s->value));
                }
              }
            }
          }
        }
      }
      // The constant 50 keeps one ordinary tab in the list, and `a` appears twice so that equal
      // widths are covered too.
      const std::vector<float> widths{a, b, 50, a};
      for (float avail : values) {
        // Index 7 is past the four tabs, so the fallback to the last tab runs together with the
        // bad widths, room, least width and button.
        const tabs::TabFit f = tabs::fit(widths, 7, avail, b, a);
        // No tab may be lost or listed twice over: visible and overflowing tabs must add up to
        // four, whatever the widths were.
        EXPECT_EQ(f.visible.size() + f.overflow.size(), widths.size());
        for (const auto& [i, w] : f.visible) {
          EXPECT_TRUE(std::isfinite(w) && w >= 0 && w <= kMaxExtent) << w;
        }
        EXPECT_TRUE(std::isfinite(f.overflow_width));
      }
      for (const Rect& rect : {r, r2}) {
        const Rect c = clamp_float(rect, screen);
        EXPECT_TRUE(c.is_finite());
        // Containment has to include the far edges, as a window clamped to the full screen has its
        // corner exactly at (1000, 800).
        EXPECT_TRUE(screen.contains(c.min) && screen.contains(c.max)) << geo_text(c);
        (void)zone_rect(rect, Zone::Left);
        (void)drop_zone(geo_rect(0, 0, 100, 100), a, {b, a});
        (void)drop_zone(rect, 0, {50, 50});
      }
    }
  }
  EXPECT_GT(splits, 0);
}

}  // namespace
}  // namespace qv::docking
