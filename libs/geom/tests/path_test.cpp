/*
 * Exercises the editable path model, in which subpaths hold anchors with in and out handles,
 * against the flat element list it converts to and from. The conversion tables fix the exact
 * elements and anchors, and the round trips then rely on both directions agreeing. Later tests
 * cover bounds, nearest-point search, anchor insertion and transforms, mostly on rectangles and
 * ellipses from the shapes helpers. Comparisons are exact where a result is copied or chosen, and
 * use a small tolerance where it is computed along a curve.
 */
#include "geom/path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geom/shapes.hpp"

namespace qv {
namespace {

constexpr auto C = AnchorKind::Corner;
constexpr auto S = AnchorKind::Smooth;

BezPath list(std::initializer_list<PathEl> els) { return BezPath{std::vector<PathEl>(els)}; }
PathData one(std::vector<Anchor> anchors, bool closed) { return PathData{{SubPath{std::move(anchors), closed}}}; }
// Stores the kind as given, without applying the smoothness rule, so an expected value can state a
// kind that its handles alone would not produce.
Anchor anchor(Point p, Point in, Point out, AnchorKind k) { return {p, in, out, k}; }

TEST(Anchor, SmoothnessRule) {
  struct Case {
    const char* name;
    Point in, out;
    AnchorKind expected;
  };
  const Point p{0, 0};  // at the origin, so that distances of 1e-9 come out exact
  // With handles of length 10 the cross product is 5e-6 in the accepted row and 1.1e-4 in the
  // refused one. The short pair has a cross product of 4.5e-7 and a length product of only 0.25,
  // and is still smooth. A handle counts only when it is more than 1e-9 from the anchor.
  const Case cases[] = {
      {"opposite collinear handles", {-10, 0}, {10, 0}, S},
      {"unequal lengths still smooth", {-1, 0}, {40, 0}, S},
      {"same side", {-10, 0}, {-5, 0}, C},
      {"at an angle", {-10, 0}, {10, 1}, C},
      {"within the collinearity tolerance", {-10, 0}, {10, 0.0000005}, S},
      {"just beyond the collinearity tolerance", {-10, 0}, {10, 0.000011}, C},
      {"short handles: tolerance not scaled below 1", {-0.5, 0}, {0.5, 0.0000009}, S},
      {"in handle missing", p, {10, 0}, C},
      {"out handle missing", {-10, 0}, p, C},
      {"handle exactly 1e-9 away is no handle", {-1e-9, 0}, {10, 0}, C},
      {"handles 2e-9 away are handles", {-2e-9, 0}, {2e-9, 0}, S},
  };
  // with_handles has to reach the same kind as the bare rule, so each row is put through both.
  for (const Case& k : cases) {
    EXPECT_EQ(smoothness_kind(p, k.in, k.out), k.expected) << k.name;
    EXPECT_EQ(Anchor::with_handles(p, k.in, k.out).kind, k.expected) << k.name;
  }
  EXPECT_EQ(Anchor::corner({1, 2}), anchor({1, 2}, {1, 2}, {1, 2}, C));
}

TEST(PathData, ToBezpath) {
  struct Case {
    const char* name;
    PathData path;
    BezPath expected;
  };
  // A closed subpath with several anchors draws its last segment explicitly before the close-path,
  // so a square yields four line-tos. A lone closed anchor has no segment and yields only the
  // move-to and the close-path. A segment becomes a cubic as soon as one of its two handles is
  // present; the missing one is written as the anchor's own point.
  const Case cases[] = {
      {"no subpaths", {}, {}},
      {"subpath without anchors", one({}, true), {}},
      {"open single anchor", one({Anchor::corner({1, 2})}, false), list({PathEl::move_to({1, 2})})},
      {"closed single anchor", one({Anchor::corner({1, 2})}, true),
       list({PathEl::move_to({1, 2}), PathEl::close_path()})},
      {"closed square: explicit closing line", shapes::rectangle({0, 0, 10, 10}),
       list({PathEl::move_to({0, 0}), PathEl::line_to({10, 0}), PathEl::line_to({10, 10}), PathEl::line_to({0, 10}),
             PathEl::line_to({0, 0}), PathEl::close_path()})},
      {"one handle makes a cubic",
       one({anchor({0, 0}, {0, 0}, {5, 5}, C), Anchor::corner({10, 0}), Anchor::corner({20, 0})}, false),
       list({PathEl::move_to({0, 0}), PathEl::cubic_to({5, 5}, {10, 0}, {10, 0}), PathEl::line_to({20, 0})})},
      {"closing segment curved by anchor 0's in handle",
       one({anchor({0, 0}, {-5, 5}, {0, 0}, C), Anchor::corner({10, 0})}, true),
       list({PathEl::move_to({0, 0}), PathEl::line_to({10, 0}), PathEl::cubic_to({10, 0}, {-5, 5}, {0, 0}),
             PathEl::close_path()})},
      {"two subpaths in order",
       PathData{{SubPath{{Anchor::corner({0, 0}), Anchor::corner({1, 0})}, false},
                 SubPath{{Anchor::corner({5, 5})}, false}}},
       list({PathEl::move_to({0, 0}), PathEl::line_to({1, 0}), PathEl::move_to({5, 5})})},
  };
  for (const Case& k : cases) EXPECT_EQ(k.path.to_bezpath(), k.expected) << k.name;
}

TEST(PathData, FromBezpath) {
  // Naming the third point C would hide the Corner constant that the rows below use.
  const Point A{0, 0}, B{10, 0}, Cp{10, 10};
  struct Case {
    const char* name;
    BezPath input;
    PathData expected;
  };
  // Closing lists normally end by returning to the start, which would leave a duplicate anchor.
  // The merge limit lies between 0.9e-7 and 1.1e-7. When the end merges, the first anchor keeps
  // its position and takes over the in handle, here (5,5); losing that handle would flatten a
  // curved closing segment. The quadratic's controls lie two thirds of the way to (3,9): from
  // (0,0) that is (2,6), and from (6,0) it is (4,6).
  const Case cases[] = {
      {"empty list", {}, {}},
      {"close without anything is ignored", list({PathEl::close_path()}), {}},
      {"square back from its elements",
       list({PathEl::move_to(A), PathEl::line_to(B), PathEl::line_to(Cp), PathEl::line_to({0, 10}), PathEl::line_to(A),
             PathEl::close_path()}),
       shapes::rectangle({0, 0, 10, 10})},
      {"duplicate end point merged into the first anchor",
       list({PathEl::move_to(A), PathEl::line_to(B), PathEl::line_to(Cp), PathEl::line_to(A), PathEl::close_path()}),
       one({Anchor::corner(A), Anchor::corner(B), Anchor::corner(Cp)}, true)},
      {"end point 0.9e-7 from the start merges, taking its in handle",
       list({PathEl::move_to(A), PathEl::line_to(B), PathEl::cubic_to({10, 5}, {5, 5}, {0.9e-7, 0}),
             PathEl::close_path()}),
       one({anchor(A, {5, 5}, A, C), anchor(B, B, {10, 5}, C)}, true)},
      {"end point 1.1e-7 from the start stays",
       list({PathEl::move_to(A), PathEl::line_to(B), PathEl::line_to({1.1e-7, 0}), PathEl::close_path()}),
       one({Anchor::corner(A), Anchor::corner(B), Anchor::corner({1.1e-7, 0})}, true)},
      {"two-anchor figure: nothing to merge into",
       list({PathEl::move_to(A), PathEl::line_to(A), PathEl::close_path()}), one({Anchor::corner(A)}, true)},
      {"starts with a line-to: corner at the origin", list({PathEl::line_to(B)}),
       one({Anchor::corner({0, 0}), Anchor::corner(B)}, false)},
      {"starts with a cubic-to: the first anchor's out is the first control",
       list({PathEl::cubic_to({0, 5}, {10, 5}, B)}), one({anchor(A, A, {0, 5}, C), anchor(B, {10, 5}, B, C)}, false)},
      {"quadratic becomes a cubic with handles at two thirds", list({PathEl::move_to(A), PathEl::quad_to({3, 9}, {6, 0})}),
       one({anchor(A, A, {2, 6}, C), anchor({6, 0}, {4, 6}, {6, 0}, C)}, false)},
      {"lone move-to", list({PathEl::move_to(B)}), one({Anchor::corner(B)}, false)},
  };
  for (const Case& k : cases) EXPECT_EQ(PathData::from_bezpath(k.input), k.expected) << k.name;
}

// A subpath ended by a move-to is taken as drawn: its anchors stay Corner even with collinear
// opposite handles, while the last subpath gets its kinds by the rule.
TEST(PathData, FromBezpathKindsOnlyOnFinishedSubpaths) {
  const BezPath in = list({PathEl::move_to({0, 0}), PathEl::cubic_to({0, -5}, {5, -10}, {10, -10}),
                           PathEl::cubic_to({15, -10}, {20, -5}, {20, 0}), PathEl::move_to({0, 50}),
                           PathEl::cubic_to({0, 45}, {5, 40}, {10, 40}), PathEl::cubic_to({15, 40}, {20, 45}, {20, 50})});
  const PathData p = PathData::from_bezpath(in);
  ASSERT_EQ(p.subpaths.size(), 2u);
  EXPECT_EQ(p.subpaths[0].anchors[1].kind, C);
  EXPECT_EQ(p.subpaths[1].anchors[1].kind, S);
  // The first anchor of this open subpath has an out handle but no in handle, so the rule makes it
  // a corner.
  EXPECT_EQ(p.subpaths[1].anchors[0].kind, C);

  // After a close-path, drawing without a move-to starts a new subpath at the first anchor's point.
  const PathData q = PathData::from_bezpath(list({PathEl::move_to({1, 1}), PathEl::line_to({5, 1}), PathEl::line_to({5, 5}),
                                                  PathEl::close_path(), PathEl::line_to({9, 9})}));
  // The close-path leaves the pen at (1,1), so the later line-to creates a second, open subpath
  // whose first anchor repeats that point.
  ASSERT_EQ(q.subpaths.size(), 2u);
  EXPECT_EQ(q.subpaths[1], (SubPath{{Anchor::corner({1, 1}), Anchor::corner({9, 9})}, false}));
}

TEST(PathData, RoundTrips) {
  // Kinds are not stored in the element list and are derived again on the way back, so they must
  // already obey the rule for the trip to succeed. Anchor 0 has opposite handles and is Smooth;
  // the second has only an in handle and is Corner. Anchor 0's in handle also makes the closing
  // segment a cubic, which tests that the merge hands it back.
  const PathData curvy = one({anchor({0, 0}, {-10, 10}, {10, -10}, S), anchor({50, 0}, {40, -20}, {50, 0}, C),
                              anchor({50, 50}, {50, 50}, {50, 50}, C)},
                             true);
  // In the last row the first subpath is ended by a move-to and so gets no derived kinds; it holds
  // corners only, which come back unchanged.
  const PathData cases[] = {
      shapes::rectangle({0, 0, 100, 50}),
      shapes::ellipse({0, 0, 100, 50}),
      shapes::star(5, 50, 50, 40, 20, 0),
      curvy,
      PathData{{SubPath{{Anchor::corner({0, 0}), Anchor::corner({5, 0})}, false},
                SubPath{{Anchor::corner({0, 9})}, true}}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(PathData::from_bezpath(cases[i].to_bezpath()), cases[i]) << "case " << i;
  }
}

TEST(PathData, Bounds) {
  // No anchors means no box at all, even if a subpath exists, so callers must test the result
  // before dereferencing it.
  EXPECT_FALSE(PathData{}.bounds());
  EXPECT_FALSE(one({}, false).bounds());
  // A single anchor in the whole path gives a box of zero size at that point, unlike the two lone
  // anchors below.
  EXPECT_EQ(one({Anchor::corner({3, 4})}, false).bounds(), (Rect{3, 4, 3, 4}));
  // Anchors but no segment anywhere: the element list has no segment, so the zero rectangle.
  const PathData lonely{{SubPath{{Anchor::corner({3, 4})}, false}, SubPath{{Anchor::corner({7, 8})}, true}}};
  EXPECT_EQ(lonely.bounds(), (Rect{0, 0, 0, 0}));
  // Handles reach beyond the ellipse, the box does not.
  const Rect e = *shapes::ellipse({10, 20, 110, 70}).bounds();
  EXPECT_NEAR(e.x0, 10, 1e-9);
  EXPECT_NEAR(e.y0, 20, 1e-9);
  EXPECT_NEAR(e.x1, 110, 1e-9);
  EXPECT_NEAR(e.y1, 70, 1e-9);
  // Same answer as the element list's box, subpath gaps not included.
  const PathData two{{shapes::rectangle({0, 0, 10, 10}).subpaths[0], shapes::ellipse({50, 50, 60, 80}).subpaths[0]}};
  EXPECT_EQ(two.bounds(), two.to_bezpath().bounding_box());
}

// Transforming the finished box instead would fail here: the corners of a rotated box reach beyond
// the rotated ellipse, giving a larger result. EXPECT_EQ adds no rounding allowance, so both
// routes must arrive at the same numbers.
TEST(PathData, BoundsUnderATransformEqualTheTransformedPaths) {
  // A handle just past the threshold that a scale of 0.1 brings below it.
  const PathData tiny_handle = one({Anchor{{0, 0}, {0, 0}, {2e-9, 0}}, Anchor::corner({10, 0})}, false);
  const PathData cases[] = {PathData{}, one({Anchor::corner({3, 4})}, false), shapes::ellipse({10, 20, 110, 70}),
                            shapes::star(5, 50, 50, 40, 20, 0), tiny_handle};
  // The third matrix takes the tiny handle from 2e-9 to 2e-10 and squeezes heights almost flat, 50
  // becoming 5e-9. The last one mixes the axes, so a box edge can come from a different part of
  // the curve than before.
  const Affine transforms[] = {Affine::identity(), Affine::rotate(0.3), Affine{0.1, 0, 0, 1e-10, 5, 7},
                               Affine{2, 1, -1, 3, -4, 8}};
  for (std::size_t i = 0; i < std::size(cases); ++i)
    for (const Affine& m : transforms) EXPECT_EQ(cases[i].bounds(m), cases[i].transformed(m).bounds()) << "case " << i;
}

TEST(PathData, Nearest) {
  EXPECT_FALSE(PathData{}.nearest({0, 0}));
  // Closing a lone anchor creates no segment, so there is nothing to be near and no result.
  EXPECT_FALSE(one({Anchor::corner({1, 1})}, true).nearest({0, 0}));

  struct Case {
    const char* name;
    PathData path;
    Point q;
    std::size_t subpath, segment;
    double t, distance;
  };
  const PathData square = shapes::rectangle({0, 0, 10, 10});
  // Segment 3 of the square is the closing one, from (0,10) to (0,0). Skipped subpaths still count
  // in the index, hence subpath 1 in the single-anchor row. In the interior tie the curves reach y
  // = 3 and y = 17 at their middles, both 7 from y = 10, while the second control box starts at y
  // = 16, only 6 away. Pruning by box therefore cannot discard the second curve.
  const Case cases[] = {
      {"centre is equally far from all sides: the first wins", square, {5, 5}, 0, 0, 0.5, 5},
      {"outside a corner: segment 0's start beats the closing segment's end", square, {-1, -1}, 0, 0, 0, std::sqrt(2.0)},
      {"strictly nearer later segment wins", square, {10.5, 5}, 0, 1, 0.5, 0.5},
      {"the closing segment is searched", square, {-2, 5}, 0, 3, 0.5, 2},
      {"single-anchor subpaths are skipped",
       PathData{{SubPath{{Anchor::corner({0, 0})}, false}, square.subpaths[0]}}, {0, 0}, 1, 0, 0, 0},
      // Every anchor of a circle is equally near its centre (the curves between bulge out a little):
      // anchor 0, reached first as the start of segment 0, wins over its twin at the end of segment 3.
      {"circle centre", shapes::ellipse({0, 0, 100, 100}), {50, 50}, 0, 0, 0, 50},
      // Two curves bulging towards q, each 7 from it at its middle: the later one's control box is
      // nearer than 7, so only the comparison of the distances settles the tie.
      {"interior tie of two curves: the first wins",
       PathData{{SubPath{{Anchor{{0, 0}, {0, 0}, {3, 4}, AnchorKind::Corner},
                          Anchor{{10, 0}, {7, 4}, {10, 0}, AnchorKind::Corner}},
                         false},
                 SubPath{{Anchor{{0, 20}, {0, 20}, {3, 16}, AnchorKind::Corner},
                          Anchor{{10, 20}, {7, 16}, {10, 20}, AnchorKind::Corner}},
                         false}}},
       {5, 10}, 0, 0, 0.5, 7},
      {"equal distance in two subpaths: the first subpath wins",
       PathData{{SubPath{{Anchor::corner({0, 0}), Anchor::corner({10, 0})}, false},
                 SubPath{{Anchor::corner({0, 10}), Anchor::corner({10, 10})}, false}}},
       {5, 5}, 0, 0, 0.5, 5},
  };
  for (const Case& k : cases) {
    const auto n = k.path.nearest(k.q);
    ASSERT_TRUE(n) << k.name;
    EXPECT_EQ(n->subpath, k.subpath) << k.name;
    EXPECT_EQ(n->segment, k.segment) << k.name;
    EXPECT_NEAR(n->t, k.t, 1e-9) << k.name;
    EXPECT_NEAR(n->distance, k.distance, 1e-9) << k.name;
    // The reported subpath, segment and t must be enough to recompute the point exactly, so a
    // caller can go on to edit the curve at that place.
    const CubicBez seg = k.path.subpaths[n->subpath].segment(n->segment);
    EXPECT_EQ(n->point, seg.eval(n->t)) << k.name;
  }

  // On an ellipse the nearest point of the right side to (200, 25) is its rightmost anchor.
  const auto e = shapes::ellipse({0, 0, 100, 50}).nearest({200, 25});
  // The parameter is not checked here, because an anchor is both the end of one segment and the
  // start of the next.
  ASSERT_TRUE(e);
  EXPECT_NEAR(e->point.x, 100, 1e-9);
  EXPECT_NEAR(e->distance, 100, 1e-9);
}

TEST(SubPath, InsertAnchorOnStraightSegment) {
  SubPath sp = shapes::rectangle({0, 0, 10, 10}).subpaths[0];
  const SubPath before = sp;
  ASSERT_EQ(sp.insert_anchor(0, 0.5), 1u);
  ASSERT_EQ(sp.anchors.size(), 5u);
  // The new anchor must have no handles. Splitting the line as the cubic (0,0), (0,0), (10,0),
  // (10,0) would give it handles at (2.5,0) and (7.5,0), and the edge would no longer be stored as
  // a plain line.
  EXPECT_EQ(sp.anchors[1], Anchor::corner({5, 0}));
  EXPECT_EQ(sp.anchors[0], before.anchors[0]);
  EXPECT_EQ(sp.anchors[2], before.anchors[1]);
}

// The two halves of a split curve draw the old curve; the neighbours' handles shrink to match.
TEST(SubPath, InsertAnchorOnCurveKeepsTheShape) {
  const SubPath original = shapes::ellipse({0, 0, 100, 50}).subpaths[0];
  for (std::size_t i : {0u, 3u}) {  // 3 is the closing segment: the new anchor goes last
    SubPath sp = original;
    const auto at = sp.insert_anchor(i, 0.3);
    ASSERT_EQ(at, i + 1);
    const Anchor& added = sp.anchors[i + 1];
    // Both new handles lie along the curve's tangent at the split, on opposite sides, so the rule
    // yields Smooth.
    EXPECT_EQ(added.kind, S);
    const CubicBez old = original.segment(i);
    EXPECT_NEAR(distance(added.p, old.eval(0.3)), 0, 1e-12);
    // Each half runs over its own 0 to 1, so u is mapped back to the old curve: u = 0.5 is t =
    // 0.15 in the first half and t = 0.65 in the second.
    for (double u : {0.25, 0.5, 0.75}) {
      EXPECT_NEAR(distance(sp.segment(i).eval(u), old.eval(0.3 * u)), 0, 1e-9);
      EXPECT_NEAR(distance(sp.segment(i + 1).eval(u), old.eval(0.3 + 0.7 * u)), 0, 1e-9);
    }
    // Splitting at 0.3 leaves the earlier neighbour's out handle at 30% of its length; left at
    // full length, it would bend the first half away from the old curve.
    EXPECT_LT(distance(sp.anchors[i].out, sp.anchors[i].p), distance(original.anchors[i].out, original.anchors[i].p));
  }
}

TEST(SubPath, InsertAnchorAtEndsAndOutOfRange) {
  SubPath sp = shapes::rectangle({0, 0, 10, 10}).subpaths[0];
  // Inserting at t = 0 of segment 1 still places the new anchor after anchor 1, at index 2, so the
  // returned index is the segment's plus one even at the ends.
  ASSERT_EQ(sp.insert_anchor(1, 0.0), 2u);
  EXPECT_EQ(sp.anchors[2].p, sp.anchors[1].p);  // on top of the existing anchor, nothing merged
  ASSERT_EQ(sp.insert_anchor(0, 1.0), 1u);
  EXPECT_EQ(sp.anchors[1].p, sp.anchors[2].p);
  EXPECT_EQ(sp.anchors.size(), 6u);

  // Indices past the end and empty subpaths leave the subpath as it was.
  const SubPath before = sp;
  // The closed subpath now has six anchors and segments 0 to 5, making 6 the first index refused.
  // The wrapped −1 is the largest size_t, where a bounds check written as index + 1 would overflow
  // to 0 and let it through.
  EXPECT_FALSE(sp.insert_anchor(6, 0.5));
  EXPECT_FALSE(sp.insert_anchor(std::size_t(-1), 0.5));
  EXPECT_EQ(sp, before);
  SubPath empty;
  EXPECT_FALSE(empty.insert_anchor(0, 0.5));
  EXPECT_TRUE(empty.anchors.empty());
}

TEST(PathData, TransformsKeepKindsAndFlags) {
  const PathData e = shapes::ellipse({0, 0, 100, 50});
  // Corner on purpose although its handles are collinear: a transform must not re-derive kinds.
  PathData mixed = one({anchor({0, 0}, {-5, 0}, {5, 0}, C), Anchor::corner({10, 10})}, false);
  // Each of these has determinant −1 and so reverses the direction of turning; the third swaps x
  // and y and then shifts by (3,4).
  const Affine mirrors[] = {Affine::scale(-1, 1), Affine::scale(1, -1), Affine{0, 1, 1, 0, 3, 4}};
  for (const Affine& m : mirrors) {
    ASSERT_LT(m.determinant(), 0);
    const PathData te = e.transformed(m);
    for (const Anchor& a : te.subpaths[0].anchors) EXPECT_EQ(a.kind, S);
    EXPECT_TRUE(te.subpaths[0].closed);
    const PathData tm = mixed.transformed(m);
    EXPECT_EQ(tm.subpaths[0].anchors[0].kind, C);
    EXPECT_FALSE(tm.subpaths[0].closed);
    // Handles are absolute points and take the translation as well: under the third matrix (-5,0)
    // becomes (3,-1).
    EXPECT_EQ(tm.subpaths[0].anchors[0].in, m.apply({-5, 0}));
  }
  PathData moved = e;
  // transform() changes the path in place, so it runs on a copy and e stays available for
  // comparison.
  moved.transform(Affine::translate(10, 20));
  EXPECT_EQ(moved.subpaths[0].anchors[1].out, (e.subpaths[0].anchors[1].out + Point{10, 20}));
  EXPECT_EQ(e, shapes::ellipse({0, 0, 100, 50}));  // transformed() left the original alone
}

}  // namespace
}  // namespace qv
