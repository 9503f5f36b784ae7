// The later snapping stages: equal spacing against its pairwise rule, equal dimensions with their
// dimension lines, rotation onto other items' angles, and inputs far outside the ordinary.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>

#include "doc/selection.hpp"
#include "tools/snap.hpp"
#include "tools_fixture.hpp"

namespace qv::tools::snap_guide_tests {
namespace {

using snap::Interval;
using snap::StoredGap;
using test::group;
using test::page;
using test::rect;
using test::spread;

// One 600 × 800 page with `items`; snapping by smart guides only, at zoom 1 with a zone of 4.
struct Case {
  test::Scene scene;
  // Fields set here stay set for later runs of the same case, so a test that checks two settings
  // in a row changes just the field in question.
  snap::SnapRequest request;

  explicit Case(std::vector<Item> items = {}) {
    scene.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
    scene.doc.spreads = {spread({page(600, 800)}, std::move(items))};
    scene.ctx.view.snap_to_guides = false;
    request.spread = SpreadRef::doc(0);
  }
  // Overlays come back in canvas coordinates while the boxes of a case are in spread coordinates,
  // so expected points go through ctx.layout->slots[0].xf, which the tests read after a run.
  snap::Snap run() { return snap::snap(scene.context(), request); }
};

// Picks the overlays of one kind and keeps their order. The pointers lead into `guides`, so the
// vector must outlive them and must not grow or be assigned anew while they are in use.
template <typename T>
std::vector<const T*> only(const std::vector<Overlay>& guides) {
  std::vector<const T*> out;
  for (const Overlay& o : guides) {
    if (const T* t = std::get_if<T>(&o)) out.push_back(t);
  }
  return out;
}

// The sign is turned because the angles under test count the other way from Affine::rotate: an
// item built with 30 here is expected to read back as 30 from reference_rotation.
Item rotated(std::uint64_t id, double degrees) {
  Item it = rect(id, {0, 0, 10, 10});
  it.xf = Affine::rotate(-degrees * std::numbers::pi / 180);
  return it;
}

// The weight counts only with a real swatch: "[None]" leaves the item's lengths as if it had no
// stroke, whatever weight and alignment say.
Item stroked(Item it, double weight, StrokeAlign align, std::string swatch = "[Black]") {
  it.stroke.swatch = std::move(swatch);
  it.stroke.weight = weight;
  it.stroke.align = align;
  return it;
}

// The stored gaps as the rule states them: every pair compared.
std::vector<StoredGap> pairwise_gaps(const std::vector<Interval>& v) {
  std::vector<StoredGap> out;
  // Each box in turn is the lower side of a gap and looks for the nearest box beyond its upper
  // end, so a box yields at most one gap and the gaps come out in input order. With a at 0..20 and
  // others at 30..40 and 50..60, a's gap is 10, from 20 to 30.
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Interval& a = v[i];
    std::optional<std::size_t> best;
    // One box touching or crossing a's upper end cancels a's gap altogether, even when a clear box
    // lies farther on. It therefore can't end the search early as a "nearest" and is remembered
    // apart from `best`.
    bool blocked = false;
    for (std::size_t j = 0; j < v.size(); ++j) {
      const Interval& b = v[j];
      // The comparisons are closed, so two boxes whose cross spans share just an edge, such as
      // 0..5 and 5..9, still face each other.
      if (j == i || !(a.across_lo <= b.across_hi && b.across_lo <= a.across_hi)) continue;
      // A box starting before a's end either reaches past it, which blocks, or ends at or before
      // it and has no say: it lies inside a or on a's other side.
      if (b.lo < a.hi) {
        if (b.hi > a.hi) blocked = true;
        continue;
      }
      const double gap = b.lo - a.hi;
      // b.lo is at least a.hi by now, so this is the touching case, with a gap of exactly 0.
      if (gap <= 0) {
        blocked = true;
      } else if (!best || gap < v[*best].lo - a.hi) {
        // The strict comparison keeps the earlier box when two gaps are equal as doubles. That
        // happens for different positions too: from a.hi = 1, boxes at 1e16 and 1e16 + 2 both give
        // a gap of 1e16. The sweep has to settle such ties the same way.
        best = j;
      }
    }
    if (!best || blocked) continue;
    const Interval& b = v[*best];
    // The stretch both boxes share across the axis: cross spans 0..10 and 4..15 give 4..10.
    const double c0 = std::fmax(a.across_lo, b.across_lo), c1 = std::fmin(a.across_hi, b.across_hi);
    if (c0 <= c1) out.push_back({b.lo - a.hi, a.hi, b.lo, c0, c1});
  }
  return out;
}

// Exact on purpose, with no tolerance: both sides must arrive at the same doubles. As the operator
// is declared in this namespace and not in StoredGap's, argument lookup from inside gtest would
// not find it, hence EXPECT_TRUE(a == b) in the test and not EXPECT_EQ.
bool operator==(const StoredGap& a, const StoredGap& b) {
  return a.gap == b.gap && a.from == b.from && a.to == b.to && a.across_lo == b.across_lo && a.across_hi == b.across_hi;
}

TEST(EqualSpacing, SweepGivesThePairwiseGapsOnRandomLayouts) {
  for (std::uint32_t seed = 1; seed <= 600; ++seed) {
    // The seed is the whole state of a layout, so the number in a failure message is enough to
    // build it again with the same standard library.
    std::mt19937 rng(seed);
    // Small whole coordinates, so that touching, equal and zero-length boxes are common.
    std::uniform_int_distribution<int> n_of(0, 40), pos(0, 60), len(0, 12);
    // The count may be 0, which covers the empty input.
    std::vector<Interval> v(static_cast<std::size_t>(n_of(rng)));
    // Every third layout from numbers far apart in size, whose gaps round onto one another.
    static constexpr double kFar[] = {-1e17, -3, 0, 0.5, 1, 1e16, 1e16 + 2, 9007199254740992.0, 9007199254740994.0,
                                      1e17, 1e17 + 16};
    std::uniform_int_distribution<std::size_t> far(0, std::size(kFar) - 1);
    for (Interval& i : v) {
      if (seed % 3 == 0) {
        const double a = kFar[far(rng)], b = kFar[far(rng)];
        i.lo = std::fmin(a, b);
        i.hi = std::fmax(a, b);
      } else {
        i.lo = pos(rng);
        i.hi = i.lo + len(rng);
      }
      // Quarters and halves are exact in binary, so spans that meet at an edge do so exactly and
      // the closed comparisons are put to the test.
      i.across_lo = pos(rng) / 4.0;
      i.across_hi = i.across_lo + len(rng) / 2.0;
    }
    const std::vector<StoredGap> want = pairwise_gaps(v), got = snap::stored_gaps(v);
    // Stops here on a difference, since the loop below indexes both vectors by the size of one.
    // Comparing by position also holds the sweep to input order.
    ASSERT_EQ(got.size(), want.size()) << "seed " << seed;
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(got[k] == want[k]) << "seed " << seed << " gap " << k;
  }
}

TEST(EqualSpacing, AFourthBoxTakesTheTwentyPointGap) {
  Case c({rect(1, {0, 300, 50, 350}), rect(2, {70, 300, 120, 350}), rect(3, {140, 300, 190, 350})});
  c.request.rect = {209, 300, 259, 350};  // 19 points right of the third box
  // The flags stand for the minimum edge, the centre and the maximum edge. With all three off, y
  // can't add a hit or overlays of its own.
  c.request.edges_y = {false, false, false};
  const snap::Snap s = c.run();
  EXPECT_DOUBLE_EQ(s.dx, 1);
  const auto marks = only<overlay::Dimension>(s.guides);
  // One mark for the new gap and one for each stored gap of the same 20: 50..70 and 120..140.
  ASSERT_EQ(marks.size(), 3u);
  const Affine slot = c.scene.ctx.layout->slots[0].xf;
  EXPECT_EQ(marks[0]->from, slot.apply({190, 325}));  // the moved box's own gap first
  EXPECT_EQ(marks[0]->to, slot.apply({210, 325}));
  for (const auto* m : marks) EXPECT_EQ(m->text, "20 pt");

  // The left match wins a tie with the right one: left gap 21 against 20, right gap 31 against 30.
  Case tie({rect(1, {0, 300, 50, 350}), rect(2, {70, 300, 120, 350}), rect(3, {150, 300, 200, 350}),
            rect(4, {302, 300, 352, 350})});
  // The stored gaps are 20 (50..70), 30 (120..150) and 102 (200..302). Moving by -1 makes the left
  // gap 220 - 200 = 20, moving by 1 would make the right gap 302 - 272 = 30. Both are 1 away, so
  // only the order of preference decides.
  tie.request.rect = {221, 300, 271, 350};
  tie.request.edges_y = {false, false, false};
  const snap::Snap t = tie.run();
  EXPECT_DOUBLE_EQ(t.dx, -1);
  // The moved box's own gap of 20 and the one stored gap equal to it.
  EXPECT_EQ(only<overlay::Dimension>(t.guides).size(), 2u);

  // Spacing is for moves only, and off with its switch.
  Case off({rect(1, {0, 300, 50, 350}), rect(2, {70, 300, 120, 350}), rect(3, {140, 300, 190, 350})});
  off.request.rect = {209, 300, 259, 350};
  off.request.edges_y = {false, false, false};
  off.scene.ctx.view.smart_spacing = false;
  EXPECT_EQ(off.run().dx, 0);
  // Back on, so that the Resize kind alone accounts for the next 0.
  off.scene.ctx.view.smart_spacing = true;
  off.request.kind = snap::SnapKind::Resize;
  EXPECT_EQ(off.run().dx, 0);
}

TEST(EqualSpacing, SideGapsAndMarks) {
  const struct {
    const char* name;
    std::vector<Interval> intervals;
    bool left;
    std::optional<double> gap;
  } rows[] = {
      {"nearest on the left", {{0, 20, 0, 1}, {30, 40, 0, 1}}, true, 10},
      {"touching on the left", {{0, 50, 0, 1}}, true, std::nullopt},
      {"overlapping on the left", {{0, 60, 0, 1}}, true, std::nullopt},
      {"straddling the left edge blocks a farther one", {{0, 20, 0, 1}, {40, 70, 0, 1}}, true, std::nullopt},
      {"nothing on the left", {{120, 130, 0, 1}}, true, std::nullopt},
      {"nearest on the right", {{130, 140, 0, 1}, {110, 120, 0, 1}}, false, 10},
      {"touching on the right", {{100, 140, 0, 1}}, false, std::nullopt},
      {"straddling the right edge", {{90, 120, 0, 1}, {130, 140, 0, 1}}, false, std::nullopt},
      {"inside the box is ignored on the right", {{60, 80, 0, 1}, {130, 140, 0, 1}}, false, 30},
  };
  // The box under test spans 50..100. side_gap is given no cross span for it, so the 0..1 in the
  // rows plays no part in the expected gaps.
  for (const auto& r : rows) EXPECT_EQ(snap::side_gap(50, 100, r.intervals, r.left), r.gap) << r.name;

  std::vector<snap::GapMark> marks;
  snap::push_gap_mark(marks, 0, "20 pt", 10, 30, 0, 4);
  snap::push_gap_mark(marks, 0, "20 pt", 10 + 1e-7, 30, 0, 4);  // the same ends: drawn once
  snap::push_gap_mark(marks, 0, "20 pt", 30, 10, 0, 4);         // reversed: not a mark at all
  snap::push_gap_mark(marks, 1, "20 pt", 10, 30, 0, 4);         // on y, transposed
  snap::push_gap_mark(marks, 1, "x", 30, 10 + 20, 0, NAN);      // not finite
  // Of five pushes two remain. The across value of a mark is the middle of its shared span, (0 +
  // 4) / 2 = 2, and on y the coordinates swap places.
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].from, (Point{10, 2}));
  EXPECT_EQ(marks[1].from, (Point{2, 10}));
}

TEST(EqualDimensions, LengthsLabelsAndLines) {
  Case c({rect(1, {300, 100, 400, 150})});
  c.request.kind = snap::SnapKind::Resize;
  c.request.rect = {100, 300, 199.8, 350};
  c.request.edges_x = {false, false, true};
  c.request.edges_y = {false, false, false};
  // The length to match is passed beside the box. Here 99.8 is compared with the item's 100, and
  // with only the maximum edge free the whole 0.2 goes to that edge.
  c.request.length_x = 99.8;
  c.request.label_at = {205, 340};
  snap::Snap s = c.run();
  EXPECT_NEAR(s.dx, 0.2, 1e-9);
  ASSERT_TRUE(s.resize_x);
  EXPECT_NEAR(*s.resize_x, 0.2, 1e-9);
  const Affine slot = c.scene.ctx.layout->slots[0].xf;
  auto lines = only<overlay::Guide>(s.guides);
  auto labels = only<overlay::Label>(s.guides);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0]->text, "100 pt");
  EXPECT_EQ(labels[0]->at, slot.apply({205, 340}));
  // The dimension line runs along the box's bottom, y 350, and already shows the snapped width,
  // 100 to 200, not the 199.8 asked for.
  EXPECT_NEAR(lines[0]->from.x, slot.apply({100, 350}).x, 1e-9);
  EXPECT_NEAR(lines[0]->to.x, slot.apply({200, 350}).x, 1e-9);
  EXPECT_EQ(lines[0]->from.y, slot.apply({100, 350}).y);

  // Both edges, the centre not snapping: each edge half the change; the line centred on the box.
  c.request.edges_x = {true, false, true};
  s = c.run();
  // The box 100..199.8 has its centre at 149.9. Keeping that and making the length 100 gives
  // 99.9..199.9, so dx is 0.1 while the length still changes by 0.2.
  EXPECT_NEAR(s.dx, 0.1, 1e-9);
  // Gathered again because assigning `s` left the earlier pointers without their overlays.
  lines = only<overlay::Guide>(s.guides);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0]->from.x, slot.apply({99.9, 0}).x, 1e-9);
  EXPECT_NEAR(lines[0]->to.x, slot.apply({199.9, 0}).x, 1e-9);
  // The minimum edge alone moves the other way.
  c.request.edges_x = {true, false, false};
  EXPECT_NEAR(c.run().dx, -0.2, 1e-9);

  // After the caller resized the box, the line follows it.
  std::vector<Overlay> guides = c.run().guides;
  snap::lay_dimension_guides(guides, slot, c.request.rect, {99.8, 300, 199.8, 360}, c.request.edges_x, {}, 0.2,
                             std::nullopt);
  lines = only<overlay::Guide>(guides);
  // Still one line: the existing one was moved to the new bottom edge, y 360, and no second one
  // was added.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->from, slot.apply({99.8, 360}));
  EXPECT_EQ(lines[0]->to, slot.apply({199.8, 360}));
  snap::lay_line_dimension(guides, slot, {0, 0}, {5, 5}, {3, 4}, 7);  // no such line: one added
  EXPECT_EQ(only<overlay::Guide>(guides).size(), 2u);
}

TEST(EqualDimensions, OwnLengthsOfStrokesGroupsAndHiddenMembers) {
  const struct {
    const char* name;
    Item item;
    // Width before height for each item, members in their order in the group.
    std::vector<double> lengths;
  } rows[] = {
      {"stroked outside at weight 4", stroked(rect(1, {0, 0, 100, 50}), 4, StrokeAlign::outside), {108, 58}},
      {"centred", stroked(rect(1, {0, 0, 100, 50}), 4, StrokeAlign::center), {104, 54}},
      {"inside", stroked(rect(1, {0, 0, 100, 50}), 4, StrokeAlign::inside), {100, 50}},
      {"no stroke swatch", stroked(rect(1, {0, 0, 100, 50}), 4, StrokeAlign::outside, "[None]"), {100, 50}},
      {"a group: its members, scaled, never its own",
       group(9, {rect(2, {0, 0, 30, 10}), rect(3, {50, 0, 90, 20})}, Affine::scale(2, 3)),
       {60, 30, 80, 60}},
      {"a hidden member adds nothing", [] {
         Item hidden = rect(3, {0, 0, 77, 77});
         hidden.hidden = true;
         return group(9, {rect(2, {0, 0, 30, 10}), std::move(hidden)});
       }(),
       {30, 10}},
  };
  for (const auto& r : rows) {
    // Fresh for each row, because the rows reuse ids and the vector is compared as a whole.
    std::vector<double> lengths;
    std::unordered_set<ItemId> visited;
    snap::push_own_lengths(lengths, Selection{}, snap::SnapRequest{}, r.item, Affine::identity(), false, 0, visited);
    EXPECT_EQ(lengths, r.lengths) << r.name;
  }
  // A moving member is left out.
  snap::SnapRequest req;
  // The check below refers to the group as rows[4], so a row put in above it shifts that index.
  // Without member 2's 60 and 30, member 3's 40 × 20 scaled by 2 and 3 remains.
  req.moving = {ItemId{2}};
  std::vector<double> lengths;
  std::unordered_set<ItemId> visited;
  snap::push_own_lengths(lengths, Selection{}, req, rows[4].item, Affine::identity(), false, 0, visited);
  EXPECT_EQ(lengths, (std::vector<double>{80, 60}));
}

TEST(RotationSnap, AnglesTolerancesAndLabels) {
  const struct {
    const char* name;
    // The zone is a distance at the end of the arm, so the angle it allows is about zone / arm in
    // radians. An arm of 57.3 makes 1 point about 1 degree; an arm of 20 with a zone of 4 reaches
    // about 11 degrees.
    double item_angle, current, arm, zone;
    std::optional<double> angle;
    const char* label;
  } rows[] = {
      {"359.5 against 0.2 the short way", 0.2, 359.5, 57.3, 4, 0.2, "0.2"},
      {"arm under 1 point", 0.2, 0.5, 0.9, 4, std::nullopt, nullptr},
      {"arm 57.3 and a 1 point limit: within a degree", 10.99, 10, 57.3, 1, 10.99, "11.0"},
      {"arm 57.3 and a 1 point limit: past a degree", 11.01, 10, 57.3, 1, std::nullopt, nullptr},
      {"a whole angle", 45, 44, 20, 4, 45, "45"},
      {"one decimal", 12.34, 12, 20, 4, 12.34, "12.3"},
  };
  for (const auto& r : rows) {
    Case c({rotated(1, r.item_angle)});
    c.request.kind = snap::SnapKind::Rotate;
    c.request.rect = {0, 0, 1, 1};
    c.request.angle = r.current;
    c.request.arm = r.arm;
    c.scene.ctx.view.snap_zone = r.zone;
    const snap::Snap s = c.run();
    // An assertion, because the optional is dereferenced further on; rows without an angle leave
    // before their null label is compared.
    ASSERT_EQ(s.angle.has_value(), r.angle.has_value()) << r.name;
    if (!r.angle) {
      EXPECT_TRUE(s.guides.empty()) << r.name;
      continue;
    }
    EXPECT_NEAR(*s.angle, *r.angle, 1e-9) << r.name;
    const auto labels = only<overlay::Label>(s.guides);
    ASSERT_EQ(labels.size(), 1u) << r.name;
    EXPECT_EQ(labels[0]->text, r.label) << r.name;
    EXPECT_EQ(s.dx, 0) << r.name;
  }
  // An angle within rounding of a whole number drops its decimal, whereas 10.99 above keeps one
  // and reads "11.0".
  EXPECT_EQ(snap::angle_text(45.0000001), "45");
  EXPECT_EQ(snap::angle_text(12.34), "12.3");

  // A group offers its own angle and its members'; a hidden member none.
  Item hidden = rotated(3, 30);
  hidden.hidden = true;
  Case g({group(9, {rotated(2, 20), std::move(hidden)}, Affine::rotate(-5 * std::numbers::pi / 180))});
  g.request.kind = snap::SnapKind::Rotate;
  // The group is turned by 5, so its members stand at 25 and, hidden, 35. From 24 the nearest is
  // 25; from 34 the hidden 35 would be 1 away but isn't offered, and 25 is 9 away, beyond the
  // reach of about 4; from 6 the group's own 5 is taken.
  g.request.angle = 24;
  g.request.arm = 57.3;
  ASSERT_TRUE(g.run().angle);
  EXPECT_NEAR(*g.run().angle, 25, 1e-9);
  g.request.angle = 34;
  EXPECT_FALSE(g.run().angle);
  g.request.angle = 6;
  EXPECT_NEAR(*g.run().angle, 5, 1e-9);

  const struct {
    double in;
    std::optional<double> out;
  } folds[] = {{-180, 180}, {540, 180}, {270, -90}, {90, 90}, {NAN, std::nullopt}, {INFINITY, std::nullopt}};
  // Folding lands in the range above -180 up to and including 180, so both -180 and 540 become
  // 180.
  for (const auto& f : folds) EXPECT_EQ(snap::folded_rotation(f.in), f.out) << f.in;
  // The turn from 10 to 20 is 10 plus whole turns, and the last argument picks how many: near 365
  // that is 370, near 0 it is 10.
  EXPECT_EQ(snap::rotation_command_delta(10, 20, 365), 370);
  EXPECT_EQ(snap::rotation_command_delta(10, 20, 0), 10);
  EXPECT_FALSE(snap::rotation_command_delta(NAN, 20, 0));

  test::Scene s;
  s.doc.spreads = {spread({page(600, 800)}, {rotated(1, 30)})};
  s.ctx.selection.items = {ItemId{1}};
  EXPECT_NEAR(*snap::reference_rotation(s.context()), 30, 1e-9);
  s.ctx.selection.items = {ItemId{7}};
  EXPECT_FALSE(snap::reference_rotation(s.context()));
}

TEST(SnapStress, ManyBoxesHugeNumbersAndDeepGroups) {
  // 10,000 boxes in a row, 10 apart; a moving box 9 points after the last.
  std::vector<Item> row;
  for (std::uint64_t i = 0; i < 10000; ++i) row.push_back(rect(i + 1, {i * 30.0, 300, i * 30.0 + 20, 320}));
  Case many(std::move(row));
  // The last box ends at 9999 * 30 + 20 = 299990 and the moving one starts at 299999, so 1 more
  // point makes the gap 10.
  many.request.rect = {10000 * 30.0 - 1, 300, 10000 * 30.0 + 19, 320};
  many.request.edges_y = {false, false, false};
  const snap::Snap m = many.run();
  EXPECT_DOUBLE_EQ(m.dx, 1);
  // 9999 gaps between the boxes and the moving box's own: the number of marks isn't capped.
  EXPECT_EQ(only<overlay::Dimension>(m.guides).size(), 10000u);

  // Boxes at 1e300 and NaN: nothing that is not finite comes out.
  Case huge({rect(1, {1e300, 0, 1.5e300, 1}), rect(2, {NAN, 0, 5, 5}), rect(3, {-1e300, 300, 1e300, 320})});
  for (const snap::SnapKind kind : {snap::SnapKind::Move, snap::SnapKind::Resize, snap::SnapKind::Draw}) {
    huge.request.kind = kind;
    huge.request.rect = {100, 300, 120, 320};
    huge.request.length_x = 20;
    huge.request.length_y = 1e300;
    const snap::Snap s = huge.run();
    EXPECT_TRUE(std::isfinite(s.dx) && std::isfinite(s.dy));
  }
  huge.request.rect = {1e300, 0, NAN, 1};
  EXPECT_TRUE(huge.run().guides.empty());

  // A 64-deep group: boxes, lengths and angles stop at the depth limit.
  Item deep = rect(1000, {0, 0, 10, 10});
  // Each pass wraps the item so far in one more group, which leaves the plain box innermost.
  for (std::uint64_t d = 0; d < 64; ++d) deep = group(2000 + d, {std::move(deep)});
  Case g({std::move(deep)});
  g.request.kind = snap::SnapKind::Resize;
  g.request.rect = {100, 100, 109, 109};
  // The innermost box is 10 wide, only 1 from this length, so a search that went all the way down
  // would match it.
  g.request.length_x = 9;
  EXPECT_FALSE(g.run().resize_x);
  g.request.kind = snap::SnapKind::Rotate;
  g.request.angle = 1;
  g.request.arm = 10;
  // The fallback of 99 makes a missing angle fail the comparison instead of dereferencing an empty
  // optional.
  EXPECT_NEAR(g.run().angle.value_or(99), 0, 1e-9);  // the outer groups' own angles
}

}  // namespace
}  // namespace qv::tools::snap_guide_tests
