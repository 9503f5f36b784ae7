// Finishing the frames: vertical justification, anchored-object places, frames without text, keep
// violations, and the decorations a run leaves after going back (shading kept apart until the end),
// composed with the plain font database (every glyph 6 pt wide at 12 pt, 9.6 pt above and 2.4 pt
// below the baseline, 14.4 pt leading: first baselines at 9.6 + 14.4 k).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "compose/caret.hpp"
#include "compose/compose.hpp"
#include "compose/detail/boxes.hpp"
#include "compose/detail/finish.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/run.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "compose/tests/flow_fixtures.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/markers.hpp"

namespace qv::compose::finish_test {
namespace {

using test::add_story;
using test::frame_item;
using test::spread_of;
using test::story_of;

using test::baseline_at;
using test::lines_of;
using test::Para;
using test::SetPara;
using Composed = test::Flowed;
using test::compose_run;

Document document(const std::vector<Rect>& rects, const TextFrameOptions& options, const std::vector<Para>& paras) {
  return test::flow_document(rects, options, paras);
}

// A two-column frame 252 wide leaves (252 - 12) / 2 = 120 per column, the width of the
// single-column frames, so the same text breaks into the same lines in both. With one column the
// gutter has nothing to separate.
TextFrameOptions justified(VerticalJustification vj, std::uint32_t columns = 1) {
  TextFrameOptions o;
  o.vertical_justification = vj;
  o.columns = columns;
  o.gutter = 12;
  return o;
}

// The baselines come out in the order the frame stores its lines. With two columns the second
// column's lines follow the first's, so a fall in the values marks the column change.
std::vector<double> baselines(const FrameText& f) {
  std::vector<double> out;
  for (const Line& l : f.lines) out.push_back(l.baseline);
  return out;
}

// ---- Vertical justification ----

TEST(Finish, VerticalJustificationMovesTheLines) {
  const std::string column_break = "\xEE\x80\x82";  // U+E002
  // Three lines end at 40.8: a frame 140.8 high leaves 100 pt below them.
  const struct Case {
    const char* name;
    TextFrameOptions options;
    Rect frame;
    std::vector<Para> paras;
    // One baseline per line, in frame order. Line k ends at 9.6 + 14.4 k + 2.4, so three lines end
    // at 40.8 and two at 26.4. For justify, 100 pt over the two gaps gives 50 each, so the lines
    // move by 0, 50 and 100. In two columns the slacks are 140.8 - 40.8 = 100 and 140.8 - 12 =
    // 128.8.
    std::vector<double> expect;
  } cases[] = {
      {"top moves nothing", justified(VerticalJustification::top), {0, 0, 120, 140.8}, {{lines_of(3)}},
       {baseline_at(0), baseline_at(1), baseline_at(2)}},
      {"center with 100 pt of slack moves every line 50 pt", justified(VerticalJustification::center),
       {0, 0, 120, 140.8}, {{lines_of(3)}}, {baseline_at(0) + 50, baseline_at(1) + 50, baseline_at(2) + 50}},
      {"bottom moves them all the slack", justified(VerticalJustification::bottom), {0, 0, 120, 140.8},
       {{lines_of(3)}}, {baseline_at(0) + 100, baseline_at(1) + 100, baseline_at(2) + 100}},
      {"justify spreads the slack between the lines", justified(VerticalJustification::justify),
       {0, 0, 120, 140.8}, {{lines_of(3)}}, {baseline_at(0), baseline_at(1) + 50, baseline_at(2) + 100}},
      {"justify with a single line leaves it", justified(VerticalJustification::justify), {0, 0, 120, 140.8},
       {{lines_of(1)}}, {baseline_at(0)}},
      // Column 0: three lines ending at 40.8; column 1: one line ending at 12.
      {"bottom in two columns moves each by its own slack", justified(VerticalJustification::bottom, 2),
       {0, 0, 252, 140.8}, {{lines_of(3) + column_break}, {lines_of(1)}},
       {baseline_at(0) + 100, baseline_at(1) + 100, baseline_at(2) + 100, baseline_at(0) + 128.8}},
      {"a frame its lines fill moves nothing", justified(VerticalJustification::center), {0, 0, 120, 26.4},
       {{lines_of(2)}}, {baseline_at(0), baseline_at(1)}},
  };
  for (const Case& c : cases) {
    const Document doc = document({c.frame}, c.options, c.paras);
    const Composed composed = compose_run(doc);
    const std::vector<double> got = baselines(composed.story.frames[0]);
    // The sizes must agree before the loop, which indexes both vectors by the same i.
    ASSERT_EQ(got.size(), c.expect.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expect[i], 1e-9) << c.name << ", line " << i;
  }
}

TEST(Finish, SpanningParagraphMakesTheFrameOneGroup) {
  // A heading spanning two columns, then two lines in each column: one group, moved together by
  // center; left as it is by justify.
  const SetPara span = [](attrs::ParaAttrFields& a) { a.span_columns = attrs::SpanColumns{attrs::SpanColumns::Kind::span, 0}; };
  // The expected places come from composing the same paragraphs with top justification, so the
  // test needs no fixed baselines for the balanced columns under the heading. Both documents must
  // differ in nothing but the justification.
  for (const VerticalJustification vj : {VerticalJustification::center, VerticalJustification::justify}) {
    const Document plain = document({{0, 0, 252, 300}}, justified(VerticalJustification::top, 2),
                                    {{"head", span}, {lines_of(4)}});
    const Document doc = document({{0, 0, 252, 300}}, justified(vj, 2), {{"head", span}, {lines_of(4)}});
    const Composed plain_run = compose_run(plain), justified_run = compose_run(doc);
    const FrameText& before = plain_run.story.frames[0];
    const FrameText& after = justified_run.story.frames[0];
    ASSERT_EQ(before.lines.size(), after.lines.size());
    // The deepest line over both columns sets the slack, not each column's own last line. Taking
    // it per column would move the columns by different amounts and pull them away from the
    // heading. The frame starts at y 0, so 300 is both its height and its bottom.
    double bottom = 0;
    for (const Line& l : before.lines) bottom = std::max(bottom, l.baseline + l.descent);
    // Center halves the slack of the whole group; justify expects a shift of 0, although the frame
    // has room below the lines.
    const double shift = vj == VerticalJustification::center ? (300 - bottom) / 2 : 0;
    for (std::size_t i = 0; i < after.lines.size(); ++i)
      EXPECT_NEAR(after.lines[i].baseline, before.lines[i].baseline + shift, 1e-9) << static_cast<int>(vj) << " line " << i;
  }
}

// A frame of `n` lines at the plain baselines with a table fragment anchored to line `anchor`.
FrameText frame_with_fragment(std::size_t n, std::uint64_t anchor) {
  // The frame is built by hand, without composing, so the tests can pass it straight to
  // vertical_justify and pick an anchor that composition would not give.
  FrameText f;
  f.columns = {{0, 0, 120, 140.8}};
  std::vector<Line> lines;
  for (std::size_t i = 0; i < n; ++i) {
    Line l;
    l.baseline = baseline_at(static_cast<int>(i));
    l.ascent = 9.6;
    l.descent = 2.4;
    lines.push_back(l);
  }
  f.lines = std::move(lines);
  table::TableFrag frag;
  // The anchor is an index into f.lines and is not checked here: a value of n or more makes a
  // fragment whose line does not exist.
  frag.line = anchor;
  frag.bounds = {0, 10, 120, 30};
  table::PlacedCell cell;
  cell.rect = {0, 10, 60, 30};
  cell.inner = {2, 12, 58, 28};
  cell.origin = {2, 12};
  frag.cells.push_back(cell);
  // One horizontal and one vertical stroke: the first shows that both ends move alike when y0
  // equals y1, the second that a stroke keeps its length of 20.
  table::StrokeSeg across, down;
  across.x1 = 120;
  across.y0 = across.y1 = 10;
  down.x0 = down.x1 = 60;
  down.y0 = 10;
  down.y1 = 30;
  frag.strokes = {across, down};
  f.tables.push_back(frag);
  return f;
}

TEST(Finish, TableFragmentsMoveWithTheirLine) {
  FrameSpec spec;
  spec.area = {0, 0, 120, 140.8};
  spec.options.vertical_justification = VerticalJustification::center;
  FrameText f = frame_with_fragment(3, 1);
  ASSERT_TRUE(detail::vertical_justify(f, spec, false, false));
  const table::TableFrag& t = f.tables[0];
  EXPECT_DOUBLE_EQ(t.bounds.y0, 60);
  EXPECT_DOUBLE_EQ(t.bounds.y1, 80);
  EXPECT_DOUBLE_EQ(t.cells[0].rect.y0, 60);
  EXPECT_DOUBLE_EQ(t.cells[0].rect.y1, 80);
  EXPECT_DOUBLE_EQ(t.cells[0].inner.y0, 62);
  EXPECT_DOUBLE_EQ(t.cells[0].inner.y1, 78);
  EXPECT_DOUBLE_EQ(t.cells[0].origin.y, 62);
  // The move is vertical: x keeps the value the fixture gave it.
  EXPECT_DOUBLE_EQ(t.cells[0].origin.x, 2);
  EXPECT_DOUBLE_EQ(t.strokes[0].y0, 60);
  EXPECT_DOUBLE_EQ(t.strokes[0].y1, 60);
  EXPECT_DOUBLE_EQ(t.strokes[1].y0, 60);
  EXPECT_DOUBLE_EQ(t.strokes[1].y1, 80);

  // A fragment naming a line the frame does not have stays; so does every fragment when the area's
  // bottom is not a number.
  FrameText lost = frame_with_fragment(3, 7);
  // Anchor 7 is past the three lines. The call still returns true, so the result does not tell
  // whether a given fragment was moved.
  EXPECT_TRUE(detail::vertical_justify(lost, spec, false, false));
  EXPECT_DOUBLE_EQ(lost.tables[0].bounds.y0, 10);
  // This changes the spec that the earlier calls used, so the NaN case has to come last. The call
  // then returns false and leaves both the lines and the fragment where they were.
  spec.area.y1 = std::nan("");
  FrameText nan = frame_with_fragment(3, 1);
  EXPECT_FALSE(detail::vertical_justify(nan, spec, false, false));
  EXPECT_DOUBLE_EQ(nan.lines[0].baseline, baseline_at(0));
  EXPECT_DOUBLE_EQ(nan.tables[0].bounds.y0, 10);
}

// A line moved by vertical justification keeps what was recorded of its glyphs as it was set: its
// digest, its extent and, on a line long enough to have one recorded, its caret form. The wide frame's
// second line is that long; the narrow frame's lines are not, and have none.
TEST(Finish, MovedLinesKeepTheirGlyphRecords) {
  // The first round adds 4 characters and each later one 5, so n rounds give 5 n - 1. The loop
  // ends once 5 n reaches kRecordedFormGlyphs + 500, which leaves the paragraph at least 499
  // characters over that constant. The length follows the constant if it changes.
  std::string long_para;
  for (std::size_t i = 0; 5 * i < kRecordedFormGlyphs + 500; ++i) long_para += i ? " abcd" : "abcd";
  struct Setup {
    Rect rect;
    std::vector<Para> paras;
    // Whether at least one line of the frame is expected to have a recorded caret form.
    bool recorded;
  };
  // A width of 1e6 has room for about 166,666 glyphs of 6 pt, so the long paragraph can stay on
  // one line; in a 120 pt column it would break after 20 glyphs or fewer.
  for (const Setup& s : {Setup{{0, 0, 120, 140.8}, {{lines_of(3)}}, false},
                         Setup{{0, 0, 1e6, 140.8}, {{lines_of(1)}, {long_para}}, true}}) {
    const Document doc = document({s.rect}, justified(VerticalJustification::center), s.paras);
    const Document top = document({s.rect}, justified(VerticalJustification::top), s.paras);
    // The two runs differ in justification alone, so the lines of the top run stand for the lines
    // as they were set.
    const Composed moved_run = compose_run(doc), still_run = compose_run(top);
    const FrameText& moved = moved_run.story.frames[0];
    const FrameText& still = still_run.story.frames[0];
    ASSERT_EQ(moved.lines.size(), still.lines.size());
    bool recorded = false;
    for (std::size_t i = 0; i < moved.lines.size(); ++i) {
      EXPECT_EQ(moved.lines[i].glyph_digest.value, still.lines[i].glyph_digest.value);
      // Whether a form must be there is asked of records_caret_form for the line's glyph count, so
      // the check covers short lines, which must have none, as well as long ones.
      EXPECT_EQ(moved.lines[i].caret_form.value.has_value(), records_caret_form(moved.lines[i].glyphs.size())) << i;
      // Two empty values also compare equal here. The flag gathered below makes sure that the wide
      // setup compares a real form at least once.
      EXPECT_EQ(moved.lines[i].caret_form.value, still.lines[i].caret_form.value);
      EXPECT_TRUE(moved.lines[i].glyph_extent.value.has_value());
      recorded = recorded || moved.lines[i].caret_form.value.has_value();
    }
    EXPECT_EQ(recorded, s.recorded) << "a line of the wide frame is long enough to have its form recorded";
    // Without this check the comparisons above would also pass if justification had done nothing.
    ASSERT_NE(moved.lines[0].baseline, still.lines[0].baseline) << "the lines moved";
    // The frame digest is taken after the move: the moved frame does not pass for the other.
    ASSERT_TRUE(moved.digest.value && still.digest.value);
    EXPECT_NE(*moved.digest.value, *still.digest.value);
  }
}

// ---- Frames without text ----

TEST(Finish, EmptyFrameBetweenTwoTakesThePreviousEnd) {
  // The middle frame is too low for a line: the text passes it by.
  const Document doc = document({{0, 0, 120, 30}, {200, 0, 320, 5}, {600, 0, 720, 141.6}},
                                justified(VerticalJustification::top), {{lines_of(4)}});
  // The frame 30 high takes two lines, which end at 26.4; a third would end at 40.8. The middle
  // frame, 5 high, cannot take the 12 pt of a single line, so the other two lines go to the third
  // frame.
  const ComposedStory c = compose_run(doc).story;
  ASSERT_EQ(c.frames.size(), 3u);
  ASSERT_FALSE(c.frames[0].lines.empty());
  ASSERT_TRUE(c.frames[1].lines.empty());
  ASSERT_FALSE(c.frames[2].lines.empty());
  // An empty frame has an empty range: start and end are both the previous frame's end, so the
  // frame claims no text and the ranges stay in order along the thread.
  EXPECT_EQ(c.frames[1].start, c.frames[0].end);
  EXPECT_EQ(c.frames[1].end, c.frames[0].end);
}

// ---- Anchored objects ----

TEST(Finish, AnchoredObjectsTakeTheirPositions) {
  using P = AnchorPosition;
  // A 20 × 20 object after "ab" in a frame from (50, 40) to (250, 340) on the first page (600 × 800,
  // no margins): frame coordinates are the spread's here. Expected places from the line's baseline b,
  // line ascent a and the anchor's x (62).
  struct Line3 {
    // The baseline and line ascent of the composed line. They are read from the result because the
    // object itself may affect the line it stands in.
    double b, a;
  };
  const struct Case {
    const char* name;
    AnchorPosition position;
    // Expected left and top edge of the object. The points count 0 to 8 by rows over a box: 0 is
    // the top left, 4 the centre, 8 the bottom right. For the 20 × 20 object, point 4 takes 10 off
    // both coordinates and point 8 takes 20. The centre of the page is (300, 400), so offsets 5
    // and -7 give 295 and 383. The last row aims at the page's bottom, 800, and is held at 340 -
    // 20 = 320 by the column. The anchor's x is 50 plus two glyphs of 6 pt.
    std::function<double(Line3)> x, y;
  } cases[] = {
      {"inline sits with its bottom on the baseline less its y offset", P::Inline{.y_offset = 4},
       [](Line3) { return 62.0; }, [](Line3 l) { return l.b - 4 - 20; }},
      {"above the line, centred, above by its space after", P::AboveLine{.align = AnchorAlign::center, .space_after = 3},
       [](Line3) { return (50.0 + 250.0 - 20.0) / 2; }, [](Line3 l) { return l.b - l.a - 3 - 20; }},
      {"above the line, right", P::AboveLine{.align = AnchorAlign::right}, [](Line3) { return 230.0; },
       [](Line3 l) { return l.b - l.a - 20; }},
      {"custom: refPoint 4 of the page edge, object point 4, offsets",
       P::Custom{.x_relative = AnchorRelative::pageEdge, .y_relative = AnchorRelative::pageEdge, .x_offset = 5,
                 .y_offset = -7, .object_point = 4, .ref_point = 4},
       [](Line3) { return 300.0 + 5 - 10; }, [](Line3) { return 400.0 - 7 - 10; }},
      {"custom: object point 8 at the text frame's top left",
       P::Custom{.x_relative = AnchorRelative::textFrame, .y_relative = AnchorRelative::textFrame, .object_point = 8,
                 .ref_point = 0},
       [](Line3) { return 30.0; }, [](Line3) { return 20.0; }},
      {"custom: the anchor's x and baseline", P::Custom{.x_offset = 1, .y_offset = 2}, [](Line3) { return 63.0; },
       [](Line3 l) { return l.b + 2; }},
      {"custom: kept within the column",
       P::Custom{.y_relative = AnchorRelative::pageEdge, .ref_point = 8, .keep_within_column = true},
       [](Line3) { return 62.0; }, [](Line3) { return 340.0 - 20; }},
  };
  for (const Case& c : cases) {
    Document doc;
    doc.spreads.push_back(share(spread_of(2, {frame_item(10, 1, {50, 40, 250, 340})})));
    // The literal is split in two because a hex escape takes as many hex digits as follow it:
    // without the break, the c and d would be read as part of the escape.
    Story story = story_of(1, "ab\xEE\x80\x8E" "cd", {10});
    // The marker in the text gives the story one object slot, which the next line fills. Without
    // this check, a marker that was not recognised would lead to a write past the end of the list.
    ASSERT_EQ(story.objects.size(), 1u);
    story.objects.edit()[0] = share(AnchoredObject(test::shape_item(50, {0, 0, 20, 20}), c.position));
    add_story(doc, std::move(story));
    const ComposedStory composed = compose_run(doc).story;
    ASSERT_EQ(composed.frames[0].objects.size(), 1u) << c.name;
    const PlacedObject& o = composed.frames[0].objects[0];
    const Line& line = composed.frames[0].lines[o.line];
    // The ascent comes from the placed object's own record, while the baseline comes from the line
    // it points to.
    const Line3 l{line.baseline, o.line_ascent};
    EXPECT_NEAR(o.x, c.x(l), 1e-9) << c.name;
    EXPECT_NEAR(o.y, c.y(l), 1e-9) << c.name;
  }
}

TEST(Finish, ObjectsThatCannotBePlacedStay) {
  Story story = story_of(1, "x", {});
  story.objects.edit().push_back(share(AnchoredObject(test::shape_item(50, {0, 0, 20, 20}), AnchorPosition::Inline{.y_offset = 5})));
  FrameText f;
  Line l;
  l.baseline = 50;
  f.lines.push_back(l);
  f.objects.push_back(PlacedObject{.x = 1, .y = 2, .width = 20, .height = 20, .index = 3, .line = 0});
  f.objects.push_back(PlacedObject{.x = 3, .y = 4, .width = 20, .height = 20, .index = 0, .line = 9});
  f.objects.push_back(PlacedObject{.x = 5, .y = 6, .width = 20, .height = 20, .index = 0, .line = 0, .anchor_x = 7});
  detail::place_objects(f, FrameSpec{}, story);
  EXPECT_DOUBLE_EQ(f.objects[0].x, 1);
  EXPECT_DOUBLE_EQ(f.objects[0].y, 2);
  EXPECT_DOUBLE_EQ(f.objects[1].x, 3);
  EXPECT_DOUBLE_EQ(f.objects[1].y, 4);
  EXPECT_DOUBLE_EQ(f.objects[2].x, 7);
  // The inline rule from the baseline: 50, less the y offset 5, less the height 20, gives a top
  // edge at 25.
  EXPECT_DOUBLE_EQ(f.objects[2].y, 50 - 5 - 20);
}

// ---- Keep violations ----

std::vector<bool> flags(const ComposedStory& c, std::uint64_t p) {
  // The flags of paragraph p across the frames in thread order, one per composed line. Lines that
  // found no frame do not appear, so the result also shows how many lines were placed.
  std::vector<bool> out;
  for (const FrameText& f : c.frames)
    for (const Line& l : f.lines)
      if (l.paragraph == p) out.push_back(l.keep_violation);
  return out;
}

TEST(Finish, KeepViolationsAreFlagged) {
  // Only the switch is set here, so the numbers of first and last lines to keep stay at their
  // defaults; the next setter lowers the first to 1, which a 1 + 5 split satisfies.
  const SetPara together = [](attrs::ParaAttrFields& a) { a.keep_lines_together = true; };
  const SetPara first_one = [](attrs::ParaAttrFields& a) {
    a.keep_lines_together = true;
    a.keep_first = 1;
  };
  const SetPara with_next = [](attrs::ParaAttrFields& a) { a.keep_with_next = 1; };
  // A space of 200 is more than the 141.6 height of a tall frame, so the paragraph cannot follow
  // the heading in the same column.
  const SetPara far_down = [](attrs::ParaAttrFields& a) { a.space_before = 200; };
  // The first frame holds one line: a paragraph starting there cannot be moved on whole.
  const std::vector<Rect> short_first = {{0, 0, 120, 14.4}, {600, 0, 720, 141.6}};
  // Ten lines end at 9.6 + 9 × 14.4 + 2.4 = 141.6 and fill a tall frame exactly. In the last case
  // nine lines and the heading fill it, so the paragraph after the heading has to start in the
  // next frame and the heading goes with it.
  const std::vector<Rect> tall = {{0, 0, 120, 141.6}, {600, 0, 720, 141.6}};
  const struct Case {
    const char* name;
    std::vector<Rect> frames;
    std::vector<Para> paras;
    // One entry per placed line. In the case with frames 14.4 and 28.8 high, one and two lines
    // fit, so the paragraph of six has three flags.
    std::vector<std::vector<bool>> expect;  // per paragraph
  } cases[] = {
      {"kept together, split 1 + 5 with keep first 2: all six lines", short_first, {{lines_of(6), together}},
       {std::vector<bool>(6, true)}},
      {"split 1 + 5 with keep first 1 meets the keep", short_first, {{lines_of(6), first_one}},
       {std::vector<bool>(6, false)}},
      {"the lines of a paragraph the frames could not hold are checked too",
       {{0, 0, 120, 14.4}, {600, 0, 720, 28.8}}, {{lines_of(6), together}}, {std::vector<bool>(3, true)}},
      {"a heading at a column's top whose next paragraph went on", tall,
       {{lines_of(1), with_next}, {lines_of(1), far_down}}, {{true}, {false}}},
      {"a heading moved along with its next paragraph is not flagged", tall,
       {{lines_of(9)}, {lines_of(1), with_next}, {lines_of(3)}}, {std::vector<bool>(9, false), {false}, {false, false, false}}},
  };
  for (const Case& c : cases) {
    const Document doc = document(c.frames, {}, c.paras);
    const ComposedStory composed = compose_run(doc).story;
    for (std::size_t p = 0; p < c.expect.size(); ++p) EXPECT_EQ(flags(composed, p), c.expect[p]) << c.name << ", paragraph " << p;
  }
}

TEST(Finish, KeepViolatedByTheSegments) {
  // Builds the summary that keep_violated judges, so the rule can be tested without composing. A
  // segment is a run of the paragraph's lines between breaks; first and last are the line counts
  // of the outer two.
  const auto info = [](std::uint64_t segments, std::uint64_t first, std::uint64_t last) {
    detail::ParaInfo i;
    i.segments = segments;
    i.first_segment = first;
    i.last_segment = last;
    i.lines = first + last;
    return i;
  };
  detail::ParaInfo kept = info(2, 2, 1);
  kept.keep_together = true;
  EXPECT_TRUE(detail::keep_violated(kept, std::nullopt));  // last segment below keep last 2
  // The split is now 2 + 1 against limits of 2 and 1, so both ends meet them.
  kept.keep_last = 1;
  EXPECT_FALSE(detail::keep_violated(kept, std::nullopt));
  // Keeping all lines ignores the two limits: the same 2 + 1 split that just passed is now a
  // violation.
  kept.keep_all = true;
  EXPECT_TRUE(detail::keep_violated(kept, std::nullopt));
  EXPECT_FALSE(detail::keep_violated(info(1, 3, 3), std::nullopt));

  detail::ParaInfo head = info(1, 1, 1);
  head.keep_with_next = 2;
  // The next paragraph breaks after one line, but the heading asks for two lines with it.
  detail::ParaInfo next = info(2, 1, 4);
  EXPECT_TRUE(detail::keep_violated(head, next));  // one line before the next one breaks
  next.first_segment = 2;
  EXPECT_FALSE(detail::keep_violated(head, next));
  // The line count still meets the request; the differing column alone makes this a violation.
  next.start_column = 1;
  EXPECT_TRUE(detail::keep_violated(head, next));  // starts in another column
  EXPECT_FALSE(detail::keep_violated(head, info(0, 0, 0)));  // a next paragraph without lines
}

// ---- Decorations after going back ----

// What the frames' decorations must be for the final layout: every paragraph's shading (in front, in
// paragraph order) and borders as para_box_decos makes them from the final lines, nothing else.
std::vector<std::vector<Deco>> expected_decos(const Document& doc, const ComposedStory& c) {
  // The frames are copied because para_box_decos writes borders into them, and the composed story
  // has to stay as it was for the comparison.
  std::vector<FrameText> frames(c.frames.begin(), c.frames.end());
  // The decorations from the run are dropped first; left in place, they would be counted again,
  // and a stale one would end up in the expectation and go unnoticed.
  for (FrameText& f : frames) f.decos.clear();
  // Shading collects in a list per frame, apart from the borders, so that it can go in front of
  // the borders of earlier paragraphs too.
  std::vector<std::vector<Deco>> shades(frames.size());
  const Story& story = *doc.story(StoryId{1});
  const styles::Styles& styles = doc.styles_or_default();
  // Paragraphs are taken in ascending order because the lists are compared element by element, and
  // that order sets the order of the decorations.
  for (std::size_t p = 0; p < story.paras.size(); ++p) {
    const ParaFormat& format = story.para_format(p);
    detail::para_box_decos(frames, shades, p, styles.resolve_para(format.style, format.para, format.chars).para);
  }
  std::vector<std::vector<Deco>> out;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    out.push_back(shades[f]);
    out.back().insert(out.back().end(), frames[f].decos.begin(), frames[f].decos.end());
  }
  return out;
}

SetPara shaded(std::string color, SetPara more = [](attrs::ParaAttrFields&) {}) {
  // Both values are captured by copy: the returned setter is run after this call has ended, when
  // references to its parameters would no longer be valid.
  return [color, more](attrs::ParaAttrFields& a) {
    a.shading_on = true;
    a.shading_color = color;
    a.border_on = true;
    a.border_color = color;
    a.border_weights = {0.5, 0, 0.5, 0};
    // The extra setter runs last, so it can add to the shading and border attributes or override
    // them.
    more(a);
  };
}

TEST(Finish, RewindsLeaveTheDecorationsOfTheFinalLayout) {
  const SetPara span = [](attrs::ParaAttrFields& a) { a.span_columns = attrs::SpanColumns{attrs::SpanColumns::Kind::span, 0}; };
  const SetPara next = [](attrs::ParaAttrFields& a) { a.keep_with_next = 1; };
  TextFrameOptions three;
  three.columns = 3;
  three.gutter = 12;
  const struct Case {
    const char* name;
    std::vector<Rect> frames;
    TextFrameOptions options;
    std::vector<Para> paras;
    // These two flags make the test check that going back really took place; otherwise a layout
    // that came out right at the first try would pass without exercising it.
    bool balanced;  // a span search went back
    // In the keep case 8 + 1 + 1 lines fill the first frame's ten, so D would start in the second
    // frame. C is tied to D and B to C, so both leave a frame in which they had already been set,
    // and their shading must leave it too.
    bool kept;      // a keep rule went back
  } cases[] = {
      {"shaded paragraphs above a spanning heading, balanced", {{0, 0, 384, 400}}, three,
       {{lines_of(5), shaded("A")}, {lines_of(3), shaded("B")}, {lines_of(4), shaded("C")}, {"head", shaded("D", span)},
        {lines_of(2), shaded("E")}},
       true, false},
      {"a shaded keep-with-next chain pushed to the next column", {{0, 0, 120, 141.6}, {600, 0, 720, 141.6}}, {},
       {{lines_of(8), shaded("A")}, {lines_of(1), shaded("B", next)}, {lines_of(1), shaded("C", next)},
        {lines_of(3), shaded("D")}},
       false, true},
  };
  for (const Case& c : cases) {
    const Document doc = document(c.frames, c.options, c.paras);
    const Composed composed = compose_run(doc);
    if (c.balanced) {
      EXPECT_GT(composed.span_attempts, 0u) << c.name;
    }
    if (c.kept) {
      EXPECT_GT(composed.keep_rewinds, 0u) << c.name;
    }
    // In the balanced case the 5 + 3 + 4 = 12 lines above the heading divide into 4 per column, so
    // paragraph B is cut between two columns and its boxes have to follow the final cut.
    const std::vector<std::vector<Deco>> expect = expected_decos(doc, composed.story);
    for (std::size_t f = 0; f < composed.story.frames.size(); ++f)
      EXPECT_EQ(composed.story.frames[f].decos, expect[f]) << c.name << ", frame " << f;
  }
}

TEST(Finish, RandomStoriesWithKeepsLeaveTheDecorationsOfTheFinalLayout) {
  const char* colours[] = {"A", "B", "C", "D", "E", "F"};
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    // The remainder of the raw generator output is used because the standard fixes the sequence of
    // mt19937 but not that of its distributions, so a seed gives the same story on every platform.
    // The order of the draws matters: a new draw in between changes what follows it for that seed.
    const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    std::vector<Para> paras;
    const std::uint32_t count = 3 + below(8);
    for (std::uint32_t p = 0; p < count; ++p) {
      // Kinds 0 and 5 have no keep rule or span, so about a third of the paragraphs are plain; 1
      // is keep with next, 2 and 3 keep lines together, 3 also keeps all lines, and 4 spans the
      // columns.
      const std::uint32_t kind = below(6);
      const std::uint32_t keep_next = kind == 1 ? 1 + below(2) : 0;
      const bool together = kind == 2 || kind == 3;
      const bool all = kind == 3;
      const bool span = kind == 4;
      const bool shade = below(3) != 0;
      // Spanning paragraphs get one or two lines and others one to seven. The setter copies the
      // drawn values, since it runs when the document is built, after this round's locals are
      // gone.
      paras.push_back({lines_of(1 + static_cast<int>(below(span ? 2 : 7))), [=](attrs::ParaAttrFields& a) {
                         a.keep_with_next = keep_next;
                         a.keep_lines_together = together;
                         a.keep_all_lines = all;
                         if (span) a.span_columns = attrs::SpanColumns{attrs::SpanColumns::Kind::span, 0};
                         if (shade) shaded(colours[p % 6])(a);
                       }});
    }
    TextFrameOptions options;
    options.columns = 1 + below(3);
    options.gutter = 12;
    options.vertical_justification = static_cast<VerticalJustification>(below(4));
    // One, two or three columns give widths of 120, 252 or 384, so a column is 120 wide in each
    // case. The widest still ends before 600, where the second frame starts.
    const double width = 120.0 * options.columns + 12.0 * (options.columns - 1);
    const Document doc = document({{0, 0, width, 141.6}, {600, 0, 600 + width, 141.6}}, options, paras);
    const Composed composed = compose_run(doc);
    // The decorations follow the lines, which vertical justification moves afterwards: compare
    // against the frames composed without it.
    TextFrameOptions top = options;
    top.vertical_justification = VerticalJustification::top;
    const Document at_top = document({{0, 0, width, 141.6}, {600, 0, 600 + width, 141.6}}, top, paras);
    const ComposedStory unmoved = compose_run(at_top).story;
    const std::vector<std::vector<Deco>> expect = expected_decos(at_top, unmoved);
    // An assertion rather than an expectation, so the first seed that fails stops the test and is
    // named in the message.
    for (std::size_t f = 0; f < unmoved.frames.size(); ++f)
      ASSERT_EQ(unmoved.frames[f].decos, expect[f]) << "seed " << seed << ", frame " << f;
    // Justification runs after the lines are set, so it must not change how many a frame holds.
    // The frame counts are compared first because the loop indexes both stories.
    ASSERT_EQ(composed.story.frames.size(), unmoved.frames.size()) << "seed " << seed;
    for (std::size_t f = 0; f < unmoved.frames.size(); ++f)
      ASSERT_EQ(composed.story.frames[f].lines.size(), unmoved.frames[f].lines.size()) << "seed " << seed;
  }
}

}  // namespace
}  // namespace qv::compose::finish_test
