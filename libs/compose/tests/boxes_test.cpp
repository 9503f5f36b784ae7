// Paragraph shading, paragraph borders and column rules on hand-made lines, and composed through a
// story with hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <random>
#include <vector>

#include "compose/compose.hpp"
#include "compose/detail/boxes.hpp"
#include "compose/tests/doc_fixtures.hpp"

namespace qv::compose::boxes_test {
namespace {

using detail::column_rule_rects;
using detail::para_box_decos;

// A line of paragraph `p` in column `column`, from x0 to x1, on `baseline`, 8 above and 2 below.
Line line_of(std::uint64_t p, std::uint32_t column, double x0, double x1, double baseline) {
  // With these fixed extents a baseline of 170 gives a box from y 162 to 172. The expected
  // rectangles below are worked out from such boxes, so changing the ascent or descent moves
  // nearly all of them.
  Line l;
  l.paragraph = p;
  l.column = column;
  l.left = x0;
  l.right = x1;
  l.baseline = baseline;
  l.ascent = 8;
  l.descent = 2;
  return l;
}

// Two columns [0, 100] and [110, 210]: paragraph 0 has two lines at the foot of the first and two at
// the head of the second.
std::vector<FrameText> two_columns() {
  FrameText f;
  f.columns = {{0, 0, 100, 200}, {110, 0, 210, 200}};
  // Paragraph 0 therefore covers y 162 to 192 in the first column and 2 to 32 in the second, one
  // piece in each.
  f.lines = std::vector<Line>{line_of(0, 0, 0, 100, 170), line_of(0, 0, 0, 100, 190), line_of(0, 1, 110, 210, 10),
                              line_of(0, 1, 110, 210, 30)};
  // A decoration that is there before the call. It shows whether para_box_decos keeps what a frame
  // already holds, and it puts the paragraph's own bars at index 1 and up.
  f.decos.push_back(Deco{"Rule", {0, 0, 1, 1}, 1});
  return {f};
}

attrs::ParaProps shading() {
  attrs::ParaProps p;
  p.shading_on = true;
  p.shading_color = "S";
  p.shading_tint = 0.5f;
  // Sides run top, left, bottom, right. Four different values make a swapped side show up in the
  // expected rectangles.
  p.shading_offsets = {1, 2, 3, 4};
  return p;
}
// Border offsets stay at their defaults, so the expected bars touch the text box itself and grow
// outwards from it by their weight.
attrs::ParaProps border(attrs::Sides weights) {
  attrs::ParaProps p;
  p.border_on = true;
  p.border_color = "B";
  p.border_weights = weights;
  return p;
}

TEST(Boxes, ShadingOverTwoColumnsGivesTwoRectangles) {
  std::vector<FrameText> frames = two_columns();
  // One list per frame, under the same index as in frames. The shading goes here, while border
  // bars go straight into the frame's decos.
  std::vector<std::vector<Deco>> shades(1);
  para_box_decos(frames, shades, 0, shading());
  // Stops the test here if the count is wrong, because the next lines index both elements.
  ASSERT_EQ(shades[0].size(), 2u);
  // The box 0, 162, 100, 192 grows by the offsets: left 0 - 2 = -2, top 162 - 1 = 161, right 100 +
  // 4 = 104, bottom 192 + 3 = 195.
  EXPECT_EQ(shades[0][0], (Deco{"S", {-2, 161, 104, 195}, 0.5f}));
  EXPECT_EQ(shades[0][1], (Deco{"S", {108, 1, 214, 35}, 0.5f}));
  // Shading never lands among the other decorations while the paragraph is set.
  EXPECT_EQ(frames[0].decos.size(), 1u);
  // Other paragraphs' lines are not its.
  std::vector<std::vector<Deco>> none(1);
  para_box_decos(frames, none, 1, shading());
  EXPECT_TRUE(none[0].empty());
}

// Top and bottom bars run over the full outer width, corners included, while side bars cover only
// the height of the lines. With weights 1, 2, 3, 4 the top bar spans x from 0 - 2 to 100 + 4, and
// the left bar starts at 162, where the top bar ends. Overlapping corners would be painted twice.
TEST(Boxes, BorderBars) {
  const struct Case {
    const char* name;
    attrs::Sides weights;
    std::vector<Rect> expect;
  } cases[] = {
      {"top bar on the first piece only, bottom bar on the last only, side bars on both",
       {1, 2, 3, 4},
       {{-2, 161, 104, 162}, {-2, 162, 0, 192}, {100, 162, 104, 192},
        {108, 32, 214, 35}, {108, 2, 110, 32}, {210, 2, 214, 32}}},
      {"weights [0, 1, 0, 1] give side bars only", {0, 1, 0, 1},
       {{-1, 162, 0, 192}, {100, 162, 101, 192}, {109, 2, 110, 32}, {210, 2, 211, 32}}},
      {"negative and NaN weights count as 0", {-5, std::nan(""), std::numeric_limits<double>::infinity(), 1},
       {{100, 162, 101, 192}, {210, 2, 211, 32}}},
  };
  for (const Case& c : cases) {
    std::vector<FrameText> frames = two_columns();
    std::vector<std::vector<Deco>> shades(1);
    para_box_decos(frames, shades, 0, border(c.weights));
    std::vector<Rect> got;
    // Starts at 1 to pass over the decoration two_columns put there.
    for (std::size_t i = 1; i < frames[0].decos.size(); ++i) {
      got.push_back(frames[0].decos[i].rect);
      EXPECT_EQ(frames[0].decos[i].color, "B") << c.name;
    }
    // The vectors are compared element by element, so the order of the bars counts too: within a
    // piece the top or bottom bar comes before the left and the right one.
    EXPECT_EQ(got, c.expect) << c.name;
    EXPECT_TRUE(shades[0].empty()) << c.name;
  }
}

TEST(Boxes, PiecesRunDownOneColumnOfAFrame) {
  // The paragraph's lines in two frames: one piece in each, top bar in the first, bottom bar in the
  // last; a line higher up in the same column starts a new piece.
  std::vector<FrameText> frames(2);
  // The second baseline, 150, lies above the first, 170, so the column does not run on downwards
  // and the paragraph has three pieces in all.
  frames[0].lines = std::vector<Line>{line_of(0, 0, 0, 100, 170), line_of(0, 0, 0, 100, 150)};
  frames[1].lines = std::vector<Line>{line_of(0, 0, 0, 100, 10)};
  std::vector<std::vector<Deco>> shades(2);
  para_box_decos(frames, shades, 0, shading());
  EXPECT_EQ(shades[0].size(), 2u);
  EXPECT_EQ(shades[1].size(), 1u);
  para_box_decos(frames, shades, 0, border({1, 0, 1, 0}));
  // Only one bar here although the frame holds two pieces: the piece at 150 is neither the first
  // nor the last, and the side weights are 0. The bar sits on the first piece, whose top is 170 -
  // 8 = 162.
  ASSERT_EQ(frames[0].decos.size(), 1u);
  EXPECT_EQ(frames[0].decos[0].rect, (Rect{0, 161, 100, 162}));
  ASSERT_EQ(frames[1].decos.size(), 1u);
  EXPECT_EQ(frames[1].decos[0].rect, (Rect{0, 12, 100, 13}));
}

TEST(Boxes, HostileValuesGiveNoNaN) {
  attrs::ParaProps p = shading();
  p.border_on = true;
  p.shading_offsets = {std::nan(""), -std::numeric_limits<double>::infinity(), 1e300, -1e300};
  p.border_offsets = {1e300, std::nan(""), -1e300, 2};
  p.border_weights = {1e300, -1, std::nan(""), 1};
  p.shading_tint = std::numeric_limits<float>::quiet_NaN();
  p.border_tint = 7;
  std::vector<FrameText> frames = two_columns();
  std::vector<std::vector<Deco>> shades(1);
  para_box_decos(frames, shades, 0, p);
  // Without this check an empty list would let the loops below pass without testing anything.
  ASSERT_FALSE(shades[0].empty());
  // A tint that is NaN is drawn at full strength, not at 0.
  for (const Deco& d : shades[0]) EXPECT_EQ(d.tint, 1.0f);
  for (const auto& list : {shades[0], frames[0].decos})
    for (const Deco& d : list) {
      EXPECT_TRUE(std::isfinite(d.rect.x0) && std::isfinite(d.rect.y0) && std::isfinite(d.rect.x1) &&
                  std::isfinite(d.rect.y1));
      EXPECT_GE(d.tint, 0.0f);
      EXPECT_LE(d.tint, 1.0f);
    }
  EXPECT_EQ(detail::drawn_tint(-3), 0.0f);
  EXPECT_EQ(detail::drawn_tint(std::numeric_limits<float>::infinity()), 1.0f);
}

TextFrameOptions rule(double weight) {
  TextFrameOptions o;
  o.column_rule = true;
  o.column_rule_weight = weight;
  return o;
}

TEST(ColumnRules, Rectangles) {
  // The gutter runs from 100 to 110, so its middle is 105 and a rule of weight 2 covers 104 to
  // 106.
  const std::vector<Rect> two = {{0, 0, 100, 200}, {110, 0, 210, 200}};
  const LineList none;
  // A heading spanning both columns from 92 to 102 (its line crosses the gutter's middle, 105).
  const LineList heading = std::vector<Line>{line_of(0, 0, 0, 100, 40), line_of(1, 0, 0, 210, 100),
                                             line_of(1, 0, 0, 210, 120), line_of(2, 0, 0, 100, 150)};
  TextFrameOptions inset = rule(2);
  // The offset moves the rule to the right: 105 + 3 = 108, hence 107 to 109. The insets shorten it
  // to 10 at the top and 200 - 20 = 180 at the bottom.
  inset.column_rule_offset = 3;
  inset.column_rule_top_inset = 10;
  inset.column_rule_bottom_inset = 20;
  TextFrameOptions nan_insets = rule(2);
  nan_insets.column_rule_offset = std::nan("");
  nan_insets.column_rule_top_inset = std::numeric_limits<double>::infinity();
  const struct Case {
    const char* name;
    std::vector<Rect> columns;
    // Points at the locals none and heading, which must outlive the table.
    const LineList* lines;
    TextFrameOptions options;
    std::vector<Rect> expect;
  } cases[] = {
      {"one rule down the gutter's middle", two, &none, rule(2), {{104, 0, 106, 200}}},
      {"a rule weight of 0 gives none", two, &none, rule(0), {}},
      {"a NaN weight gives none", two, &none, rule(std::nan("")), {}},
      {"a single column gives none", {{0, 0, 100, 200}}, &none, rule(2), {}},
      {"a weight of 5000 is drawn 1000 wide", two, &none, rule(5000), {{-395, 0, 605, 200}}},
      {"offset and insets", two, &none, inset, {{107, 10, 109, 180}}},
      {"offsets and insets that are not finite count as 0", two, &none, nan_insets, {{104, 0, 106, 200}}},
      {"a spanning heading splits the rule", two, &heading, rule(2), {{104, 0, 106, 92}, {104, 122, 106, 200}}},
      {"columns are taken left to right, those not finite dropped",
       {{110, 0, 210, 200}, {0, 0, std::nan(""), 200}, {0, 0, 100, 200}}, &none, rule(2), {{104, 0, 106, 200}}},
      {"three columns, two gutters", {{0, 0, 100, 200}, {110, 0, 210, 200}, {220, 0, 320, 150}}, &none, rule(2),
       {{104, 0, 106, 200}, {214, 0, 216, 150}}},
  };
  // In the case with three columns the second rule ends at 150, the foot of the shorter neighbour,
  // not at 200.
  for (const Case& c : cases) EXPECT_EQ(column_rule_rects(c.columns, *c.lines, c.options), c.expect) << c.name;
}

// Composed: a shaded, bordered paragraph over two columns with column rules and a spanning heading.
TEST(ColumnRules, ComposedWithTheirColourAndShadingInFront) {
  // The frame is 252 wide, so a gutter of 12 leaves two columns of 120 each.
  TextFrameOptions o = rule(1);
  o.columns = 2;
  o.gutter = 12;
  o.column_rule_color = "R";
  o.column_rule_tint = 3;
  Document doc;
  doc.spreads.push_back(share(test::spread_of(1, {test::frame_item(10, 1, {0, 0, 252, 100}, o)})));
  std::string body;
  for (int i = 0; i < 40; ++i) body += (i ? " " : "") + std::string("abcd");
  Story story = test::story_of(1, "Heading\n" + body, {10});
  story.paras[0].para.edit().span_columns = attrs::SpanColumns{attrs::SpanColumns::Kind::span, 0};
  // A reference into story, so every setting has to be made before the story is moved into the
  // document below.
  attrs::ParaAttrFields& p = story.paras[1].para.edit();
  p.shading_on = true;
  p.shading_color = "S";
  p.border_on = true;
  p.border_color = "B";
  test::add_story(doc, std::move(story));
  const ComposedStory c = compose_story(doc, StoryId{1});
  const std::vector<Deco>& decos = c.frames[0].decos;
  ASSERT_GE(decos.size(), 3u);
  std::size_t shades = 0, bars = 0, rules = 0;
  for (std::size_t i = 0; i < decos.size(); ++i) {
    if (decos[i].color == "S") {
      // The index equals the number of shadings seen so far only while nothing else has come
      // before them.
      EXPECT_EQ(i, shades) << "shading comes first";
      ++shades;
    } else if (decos[i].color == "B") {
      EXPECT_EQ(rules, 0u) << "rules come last";
      ++bars;
    } else {
      EXPECT_EQ(decos[i].color, "R");
      // The tint of 3 set above is drawn as 1.
      EXPECT_EQ(decos[i].tint, 1.0f);
      ++rules;
    }
  }
  EXPECT_EQ(shades, 2u);      // the body in both columns
  EXPECT_EQ(bars, 6u);        // top, bottom and four side bars
  EXPECT_EQ(rules, 1u);       // below the heading
  EXPECT_EQ(decos.back().color, "R");
  // The rule has to start lower than the heading's baseline, since the heading crosses the gutter.
  EXPECT_GT(decos.back().rect.y0, c.frames[0].lines[0].baseline);
}

// Random frame options and paragraph boxes, hostile numbers among them (NaN, ±1e300, negative
// weights), composed: every decoration and every placed line stays finite, tints within [0, 1].
TEST(Boxes, RandomHostileOptionsComposeFinite) {
  // A fixed seed gives the same sequence of options on each run, so the round number in a failure
  // message is enough to find the case again.
  std::mt19937 rng(5);
  // Ordinary values such as 2.5 and 30 are mixed in so that some rounds have usable weights and
  // offsets, and not only ones that count as 0.
  const double hostile[] = {std::nan(""), 1e300, -1e300, -4, 0, 2.5, 30, std::numeric_limits<double>::infinity()};
  const auto pick = [&] { return hostile[rng() % std::size(hostile)]; };
  for (int round = 0; round < 60; ++round) {
    TextFrameOptions o;
    o.columns = 1 + rng() % 3;
    o.gutter = 12;
    o.column_rule = true;
    o.column_rule_weight = pick();
    o.column_rule_offset = pick();
    o.column_rule_top_inset = pick();
    o.column_rule_bottom_inset = pick();
    o.column_rule_tint = static_cast<float>(pick());
    o.vertical_justification = static_cast<VerticalJustification>(rng() % 4);
    Document doc;
    doc.spreads.push_back(share(test::spread_of(1, {test::frame_item(10, 1, {0, 0, 400, 300}, o)})));
    std::string text;
    for (int p = 0; p < 6; ++p) {
      if (p) text += '\n';
      // The word count n is drawn once, in the loop's initialiser. Drawn in the condition, it
      // would change at each step.
      for (int w = 0, n = 1 + static_cast<int>(rng() % 30); w < n; ++w) text += (w ? " " : "") + std::string("word");
    }
    Story story = test::story_of(1, text, {10});
    for (ParaFormat& f : story.paras) {
      attrs::ParaAttrFields& a = f.para.edit();
      a.shading_on = rng() % 2;
      a.border_on = rng() % 2;
      a.shading_offsets = {pick(), pick(), pick(), pick()};
      a.border_offsets = {pick(), pick(), pick(), pick()};
      a.border_weights = {pick(), pick(), pick(), pick()};
      a.shading_tint = static_cast<float>(pick());
      a.border_tint = static_cast<float>(pick());
      // About one paragraph in five spans columns, which brings split column rules into the mix.
      if (rng() % 5 == 0) a.span_columns = attrs::SpanColumns::span(0);
    }
    test::add_story(doc, std::move(story));
    const ComposedStory c = compose_with_db(doc, *doc.story(StoryId{1}), frame_specs(doc, StoryId{1}), {}, test::plain_fonts());
    for (const FrameText& f : c.frames) {
      for (const Deco& d : f.decos) {
        ASSERT_TRUE(std::isfinite(d.rect.x0) && std::isfinite(d.rect.y0) && std::isfinite(d.rect.x1) &&
                    std::isfinite(d.rect.y1))
            << "round " << round;
        ASSERT_TRUE(d.tint >= 0 && d.tint <= 1) << "round " << round;
      }
      // Lines are checked as well as decorations, because a hostile value that reached the layout
      // would show in the baselines.
      for (const Line& l : f.lines) ASSERT_TRUE(std::isfinite(l.baseline)) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace qv::compose::boxes_test
