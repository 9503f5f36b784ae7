/*
 * Checks how corner settings reshape the anchors of a path, from deciding whether a setting is
 * active to the exact elements put out. The helpers build options for one entry or for all of
 * them, corners::apply turns a shape into a path, and the result is compared with elements worked
 * out by hand. Later tests cover the limits on size, the anchors that must stay untouched, the
 * angle that counts as a corner, and cuts measured along a curve.
 */
#include "geom/corners.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geom/shapes.hpp"

namespace qv {
namespace {

// Handle length of the corner arcs as a fraction of their radius: a radius of 10 gives handles of
// about 5.523.
constexpr double kK = 0.5522847498307936;

CornerOptions only(std::size_t entry, CornerShape shape, double size) {
  CornerOptions o;
  // The other entries keep their defaults, which the first test shows to be inactive.
  o.corners[entry] = {shape, size};
  return o;
}

CornerOptions all(CornerShape shape, double size) {
  CornerOptions o;
  for (Corner& c : o.corners) c = {shape, size};
  return o;
}

void expect_elements(const BezPath& got, const std::vector<PathEl>& want, const std::string& what) {
  // Guards the indexing below. A failed ASSERT leaves just this helper, so the calling test
  // carries on, for instance with its next case.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got.elements[i].kind, want[i].kind) << what << " element " << i;
    // All three points are compared even for kinds that use fewer, so unused points must match
    // those the PathEl factories leave behind.
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(got.elements[i].p[k].x, want[i].p[k].x, 1e-9) << what << " element " << i << " point " << k;
      EXPECT_NEAR(got.elements[i].p[k].y, want[i].p[k].y, 1e-9) << what << " element " << i << " point " << k;
    }
  }
}

TEST(CornerOptions, ActiveOnlyWithShapeAndPositiveSize) {
  EXPECT_TRUE(CornerOptions{}.is_none());
  EXPECT_TRUE(only(2, CornerShape::none, 10).is_none());
  EXPECT_TRUE(only(2, CornerShape::rounded, 0).is_none());
  EXPECT_TRUE(only(2, CornerShape::rounded, -3).is_none());
  // NaN must count as inactive, like zero and negative sizes; otherwise it would spread into the
  // cut points.
  EXPECT_TRUE(only(2, CornerShape::rounded, double(NAN)).is_none());
  EXPECT_FALSE(only(2, CornerShape::bevel, 0.1).is_none());
}

TEST(Corners, InactiveOptionsGiveThePlainOutline) {
  const PathData rect = shapes::rectangle({0, 0, 100, 50});
  // Compared exactly: inactive options must give the plain outline itself, not a rebuilt one that
  // is merely close.
  for (const CornerOptions& o : {CornerOptions{}, all(CornerShape::rounded, 0), all(CornerShape::none, 10)})
    EXPECT_EQ(corners::apply(rect, o), rect.to_bezpath());
}

TEST(Corners, RoundedFirstCornerOfARectangle) {
  // Cutting anchor 0 moves the start of the outline to (10, 0), where the first side now begins.
  // The corner piece therefore comes last, from (0, 10) back to that start, just before the
  // close-path.
  const BezPath out = corners::apply(shapes::rectangle({0, 0, 100, 50}), only(0, CornerShape::rounded, 10));
  expect_elements(out,
                  {PathEl::move_to({10, 0}), PathEl::line_to({100, 0}), PathEl::line_to({100, 50}),
                   PathEl::line_to({0, 50}), PathEl::line_to({0, 10}),
                   PathEl::cubic_to({0, 10 - 5.522847498307936}, {10 - 5.522847498307936, 0}, {10, 0}),
                   PathEl::close_path()},
                  "rounded");
}

// Every shape at the top-right corner C = (100, 0) of a 100 square, size 30: the side arrives along
// +x and leaves along +y, so E = (70, 0) and S = (100, 30).
TEST(Corners, EveryShapeAtOneCorner) {
  const PathData sq = shapes::rectangle({0, 0, 100, 100});
  // The fancy shape works in thirds of the size, so o = 30 / 3. As b is o - a, its handles can be
  // written from either side: 20 - b and o + a are both about 15.523.
  const double s = 30, ks = kK * s, o = 10, a = kK * o, b = 0.44771525016920644 * o;
  struct Case {
    const char* name;
    CornerShape shape;
    std::vector<PathEl> piece;
  };
  // Each piece starts at E, where the side before it stopped, and must end at S. Rounded leaves E
  // along the side, with its handle at about (86.57, 0); inverse rounded leaves at right angles to
  // it, with its handle at about (70, 16.57), and so curves around C.
  const Case cases[] = {
      {"rounded", CornerShape::rounded, {PathEl::cubic_to({70 + ks, 0}, {100, 30 - ks}, {100, 30})}},
      {"inverse rounded", CornerShape::inverseRounded, {PathEl::cubic_to({70, ks}, {100 - ks, 30}, {100, 30})}},
      {"inset", CornerShape::inset, {PathEl::line_to({70, 30}), PathEl::line_to({100, 30})}},
      {"bevel", CornerShape::bevel, {PathEl::line_to({100, 30})}},
      {"fancy",
       CornerShape::fancy,
       {PathEl::line_to({80, 10}), PathEl::cubic_to({80, o + a}, {80 + b, 20}, {80, 20}),
        PathEl::cubic_to({80, 20 - b}, {100 - (o + a), 20}, {90, 20}), PathEl::line_to({100, 30})}},
  };
  for (const Case& c : cases) {
    // Anchor 0 is not cut, so the outline still starts at (0, 0) and the first side is merely
    // shortened to E.
    std::vector<PathEl> want{PathEl::move_to({0, 0}), PathEl::line_to({70, 0})};
    want.insert(want.end(), c.piece.begin(), c.piece.end());
    for (const PathEl& el : {PathEl::line_to({100, 100}), PathEl::line_to({0, 100}), PathEl::line_to({0, 0}),
                             PathEl::close_path()})
      want.push_back(el);
    expect_elements(corners::apply(sq, only(1, c.shape, s)), want, c.name);
  }
}

TEST(Corners, SizeIsLimitedToHalfTheSides) {
  // Two cuts share a side of 20, so 50 is reduced to 10 and they meet in the middle. The sides
  // shrink to nothing, but their line-tos stay in the output, as in the line-to (10, 0) right
  // after the move-to (10, 0).
  const BezPath out = corners::apply(shapes::rectangle({0, 0, 20, 20}), all(CornerShape::rounded, 50));
  const double k = kK * 10;
  expect_elements(out,
                  {PathEl::move_to({10, 0}), PathEl::line_to({10, 0}), PathEl::cubic_to({10 + k, 0}, {20, 10 - k}, {20, 10}),
                   PathEl::line_to({20, 10}), PathEl::cubic_to({20, 10 + k}, {10 + k, 20}, {10, 20}),
                   PathEl::line_to({10, 20}), PathEl::cubic_to({10 - k, 20}, {0, 10 + k}, {0, 10}),
                   PathEl::line_to({0, 10}), PathEl::cubic_to({0, 10 - k}, {10 - k, 0}, {10, 0}), PathEl::close_path()},
                  "20 square, size 50");
}

TEST(Corners, SmoothAnchorsOpenAndTinySubpathsStayAsTheyAre) {
  const PathData ellipse = shapes::ellipse({0, 0, 80, 40});
  // The ellipse's anchors are smooth, so even active settings on all entries leave it exactly as
  // it was.
  EXPECT_EQ(corners::apply(ellipse, all(CornerShape::fancy, 10)), ellipse.to_bezpath());

  PathData mixed = shapes::line(0, 0, 50, 50);                        // open
  mixed.subpaths.push_back({{Anchor::corner({7, 7})}, true});          // closed, one anchor
  mixed.subpaths.push_back(shapes::rectangle({0, 0, 100, 50}).subpaths[0]);
  // Numbering starts anew in each subpath: entry 0 cuts the rectangle's first anchor although two
  // subpaths come before it. It applies to their first anchors too, which must nevertheless stay.
  const BezPath out = corners::apply(mixed, only(0, CornerShape::bevel, 10));
  BezPath want;
  mixed.subpaths[0].to_bezpath_into(want);
  mixed.subpaths[1].to_bezpath_into(want);
  for (const PathEl& el : {PathEl::move_to({10, 0}), PathEl::line_to({100, 0}), PathEl::line_to({100, 50}),
                           PathEl::line_to({0, 50}), PathEl::line_to({0, 10}), PathEl::line_to({10, 0}),
                           PathEl::close_path()})
    want.elements.push_back(el);
  EXPECT_EQ(out, want);
}

TEST(Corners, SettingsRepeatEveryFourAnchors) {
  const PathData octagon = shapes::polygon(8, 0, 0, 100, 0);
  const auto& anchors = octagon.subpaths[0].anchors;
  // The entry is the anchor index modulo 4, so entry 1 governs anchors 1 and 5 of the eight.
  const BezPath out = corners::apply(octagon, only(1, CornerShape::bevel, 5));
  // Plain: move-to, eight line-tos, close-path; each of the anchors 1 and 5 adds its bevel line.
  ASSERT_EQ(out.size(), 12u);
  // The point at distance d from one anchor towards another. The two must differ, since their
  // distance is the divisor.
  auto toward = [](Point from, Point to, double d) { return from + (to - from) * (d / distance(from, to)); };
  for (std::size_t j : {1u, 5u}) {
    bool found = false;
    // Stops one short of the end because the element after e is read as well. That also keeps the
    // final close-path, which has no point of its own, out of the first comparison.
    for (std::size_t e = 0; e + 1 < out.size(); ++e) {
      const Point in_cut = toward(anchors[j].p, anchors[j - 1].p, 5);
      if (distance(out.elements[e].end(), in_cut) < 1e-9) {
        EXPECT_LT(distance(out.elements[e + 1].end(), toward(anchors[j].p, anchors[j + 1].p, 5)), 1e-9) << j;
        found = true;
      }
    }
    EXPECT_TRUE(found) << "anchor " << j;
  }
  // No other anchor is cut: their points still end line-tos.
  for (std::size_t j : {0u, 2u, 3u, 4u, 6u, 7u}) {
    bool found = false;
    // The kind is tested before end() is called, so a close-path is skipped. Uncut anchors must
    // appear with exactly their own coordinates.
    for (const PathEl& el : out.elements) found = found || (el.kind != PathElKind::ClosePath && el.end() == anchors[j].p);
    EXPECT_TRUE(found) << "anchor " << j;
  }
}

TEST(Corners, CornerTestIsAnAngleThreshold) {
  const CubicBez a = Line{{-1, 0}, {0, 0}}.to_cubic();
  auto leaving = [](double cosine) {
    // Taking the sine from the cosine gives a direction of unit length, so the argument is the
    // cosine of the turn from the +x direction of the arriving side.
    const Point end{cosine, std::sqrt(1 - cosine * cosine)};
    return Line{{0, 0}, end}.to_cubic();
  };
  EXPECT_FALSE(corners::is_corner(a, leaving(1.0)));
  // The two values on either side of the threshold correspond to turns of about 1.12 and 1.17
  // degrees: the first still counts as smooth, the second as a corner.
  EXPECT_FALSE(corners::is_corner(a, leaving(0.99981)));
  EXPECT_TRUE(corners::is_corner(a, leaving(0.99979)));
  EXPECT_TRUE(corners::is_corner(a, leaving(0.0)));
  // Handles on their anchors: the directions come from the next control point out.
  EXPECT_TRUE(corners::is_corner({{-1, 0}, {-1, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, 1}, {0, 1}}));
  // With all its points equal a segment has no direction, so no angle can be formed and neither
  // order of arguments counts as a corner.
  const CubicBez point{{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  EXPECT_FALSE(corners::is_corner(point, leaving(0.0)));
  EXPECT_FALSE(corners::is_corner(a, point));
}

// A half disc: a curved side from (0, 0) round to (0, 100) and the straight side back. Both anchors are
// corners of 90 degrees; the cuts on the curve are measured along it.
TEST(Corners, CurvedSidesAreCutByArcLength) {
  const double h = 100 * kK;
  SubPath d;
  d.closed = true;
  // The curve takes the outgoing handle of the first anchor and the incoming handle of the second.
  // The remaining handles sit on their anchors, which makes the closing side straight.
  d.anchors = {Anchor{{0, 0}, {0, 0}, {h, 0}, AnchorKind::Corner}, Anchor{{0, 100}, {h, 100}, {0, 100}, AnchorKind::Corner}};
  const PathData path{{d}};
  const CubicBez curve = d.segment(0);
  const double len = curve.arclen(1e-9);

  // The first size fits as it is; the second is far too large and is cut down to half of the
  // shorter side, 50.
  for (double size : {10.0, 500.0}) {
    const BezPath out = corners::apply(path, all(CornerShape::bevel, size));
    // move-to, the trimmed curve, bevel, the trimmed straight side, bevel, close-path.
    ASSERT_EQ(out.size(), 6u) << size;
    ASSERT_EQ(out.elements[1].kind, PathElKind::CubicTo);
    const Point start = out.elements[0].p[0];
    // A cubic element stores no start point, so it is taken from the move-to in order to measure
    // the trimmed curve.
    const CubicBez trimmed{start, out.elements[1].p[0], out.elements[1].p[1], out.elements[1].p[2]};
    const double cut = std::min(size, 50.0);  // the straight side is 100 long
    // The trimmed curve starts `cut` along the curve and ends `cut` before its end.
    const double t0 = curve.nearest(start, 1e-9).t;
    // Finds the parameter of the cut by a nearest-point search and measures the arc up to it,
    // which tests the distance along the curve and not the straight distance.
    EXPECT_NEAR(curve.subsegment(0, t0).arclen(1e-9), cut, 0.001) << size;
    const double t1 = curve.nearest(trimmed.p3, 1e-9).t;
    EXPECT_NEAR(curve.subsegment(t1, 1).arclen(1e-9), cut, 0.001) << size;
    // Twice the tolerance of a single cut, as the errors at both ends can add up.
    EXPECT_NEAR(trimmed.arclen(1e-9), len - 2 * cut, 0.002) << size;
    // The straight side keeps its middle, from 100 − cut down to cut.
    EXPECT_NEAR(out.elements[3].p[0].y, cut, 1e-9);
    // The last bevel must arrive where the outline began, so the close-path has no gap to bridge.
    EXPECT_NEAR(out.elements[4].p[0].x, start.x, 1e-12);
  }
}

}  // namespace
}  // namespace qv
