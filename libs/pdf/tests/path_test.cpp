// Path building: the element rules the exporter relies on, and refusal of what cannot be drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "pdf/path.hpp"

namespace qv::pdf {
namespace {

// A short text of a path's verbs and points ("M0,0 L1,0 Z").
std::string path_test_text(const std::optional<Path>& p) {
  if (!p) return "none";
  std::string s;
  // Indexes the points apart from the verbs, as a verb may take one point, three, or none for a
  // close.
  std::size_t i = 0;
  auto pt = [&](char tag) {
    s += tag;
    // The cast drops fractions, so the cases keep to whole coordinates.
    s += std::to_string(int(p->points()[i].x)) + "," + std::to_string(int(p->points()[i].y)) + " ";
    ++i;
  };
  for (Verb v : p->verbs()) {
    switch (v) {
      case Verb::Move: pt('M'); break;
      case Verb::Line: pt('L'); break;
      case Verb::Cubic: pt('C'); pt('c'); pt('c'); break;
      case Verb::Close: s += "Z "; break;
    }
  }
  if (!s.empty()) s.pop_back();
  return s;
}

TEST(PdfPath, BuilderRules) {
  struct Case {
    const char* name;
    void (*build)(PathBuilder&);
    const char* expected;
  };
  // A close returns to the start of its subpath, so a line after it opens a new subpath there with
  // its own move. A quadratic's controls lie two thirds of the way from each end to its control
  // point: from 0,0 and 6,0 towards 3,3 that is 2,2 and 4,2. One point that is not finite spoils
  // the whole path, including the good segments before it.
  const Case cases[] = {
      {"empty", [](PathBuilder&) {}, "none"},
      {"moves only", [](PathBuilder& b) { b.move_to({1, 1}); b.move_to({2, 2}); }, "none"},
      {"move then close", [](PathBuilder& b) { b.move_to({1, 1}); b.close(); }, "none"},
      {"move after move", [](PathBuilder& b) { b.move_to({1, 1}); b.move_to({5, 5}); b.line_to({9, 5}); },
       "M5,5 L9,5"},
      {"close after close", [](PathBuilder& b) { b.move_to({0, 0}); b.line_to({4, 0}); b.close(); b.close(); },
       "M0,0 L4,0 Z"},
      {"line without move", [](PathBuilder& b) { b.line_to({3, 4}); }, "M0,0 L3,4"},
      {"line after close starts at the subpath",
       [](PathBuilder& b) { b.move_to({2, 2}); b.line_to({4, 2}); b.close(); b.line_to({4, 8}); },
       "M2,2 L4,2 Z M2,2 L4,8"},
      {"trailing move dropped", [](PathBuilder& b) { b.move_to({0, 0}); b.line_to({1, 0}); b.move_to({7, 7}); },
       "M0,0 L1,0"},
      {"quad as cubic", [](PathBuilder& b) { b.move_to({0, 0}); b.quad_to({3, 3}, {6, 0}); }, "M0,0 C2,2 c4,2 c6,0"},
      {"NaN", [](PathBuilder& b) { b.move_to({0, 0}); b.line_to({std::numeric_limits<float>::quiet_NaN(), 1}); },
       "none"},
      {"infinity", [](PathBuilder& b) { b.move_to({std::numeric_limits<float>::infinity(), 0}); b.line_to({1, 1}); },
       "none"},
  };
  for (const Case& c : cases) {
    PathBuilder b;
    c.build(b);
    EXPECT_EQ(path_test_text(b.finish()), c.expected) << c.name;
  }
}

TEST(PdfPath, BoundsAndRectangles) {
  PathBuilder b;
  b.move_to({10, 20});
  b.cubic_to({0, 40}, {30, -5}, {15, 25});
  const std::optional<Path> p = b.finish();
  ASSERT_TRUE(p);
  // The bounds take in the control points, not just the curve: -5, 30 and 40 come from the two
  // controls, which the curve itself does not reach.
  EXPECT_EQ(p->bounds(), (Rect{0, -5, 30, 40}));
  // A Rect holds two corners, not a corner and a size, so 3,4 is the far corner here.
  EXPECT_EQ(path_test_text(Path::from_rect({1, 2, 3, 4})), "M1,2 L3,2 L3,4 L1,4 Z");
  EXPECT_FALSE(Path::from_rect({0, 0, std::numeric_limits<float>::infinity(), 1}));
  // The builder starts afresh after finishing.
  EXPECT_EQ(path_test_text(b.finish()), "none");
}

TEST(PdfPath, Transforms) {
  // The argument of concat is applied first: 1,1 scales to 2,3 and then moves to 12,3. The other
  // order would give 22,3.
  const Transform t = Transform::translate(10, 0).concat(Transform::scale(2, 3));
  EXPECT_EQ(t.apply({1, 1}), (Point{12, 3}));
  EXPECT_EQ(t.map_rect({0, 0, 1, 1}), (Rect{10, 0, 12, 3}));
  EXPECT_TRUE(Transform{}.identity());
  EXPECT_FALSE((Transform{1, 0, 0, 1, std::numeric_limits<float>::quiet_NaN(), 0}).finite());
  // A rectangle of no size is valid, while one whose left edge lies past its right edge is not.
  EXPECT_TRUE((Rect{1, 1, 1, 1}).valid());
  EXPECT_FALSE((Rect{2, 1, 1, 1}).valid());
}

}  // namespace
}  // namespace qv::pdf
