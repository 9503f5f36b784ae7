#include "compose/compose.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/parallel.hpp"
#include "compose/caret.hpp"
#include "compose/detail/run.hpp"
#include "compose/tests/doc_fixtures.hpp"

namespace qv::compose {
namespace {

using test::add_story;
using test::frame_item;
using test::spread_of;
using test::story_of;
using test::wrap_item;

ComposedStory compose(const Document& doc, std::uint64_t story) {
  const Story* s = doc.story(StoryId{story});
  if (!s) return compose_story(doc, StoryId{story});
  return compose_with_db(doc, *s, frame_specs(doc, StoryId{story}), {}, test::plain_fonts());
}

// Every byte of the text that is not a paragraph's line feed lies in exactly one line, or at or after
// the overset offset (and then in none); lines never overlap.
::testing::AssertionResult covers_without_loss(const ComposedStory& c, const std::string& text) {
  std::vector<int> hits(text.size(), 0);
  for (const FrameText& f : c.frames)
    for (const Line& l : f.lines) {
      if (l.start > l.end || l.end > text.size())
        return ::testing::AssertionFailure() << "line [" << l.start << ", " << l.end << ") out of the text";
      for (std::uint64_t b = l.start; b < l.end; ++b) ++hits[b];
    }
  const std::uint64_t overset = c.overset.value_or(text.size());
  for (std::size_t b = 0; b < text.size(); ++b) {
    if (hits[b] > 1) return ::testing::AssertionFailure() << "byte " << b << " is in " << hits[b] << " lines";
    if (b >= overset && hits[b] != 0) return ::testing::AssertionFailure() << "overset byte " << b << " was set";
    if (b < overset && hits[b] == 0 && text[b] != '\n')
      return ::testing::AssertionFailure() << "byte " << b << " was lost (overset " << overset << ")";
  }
  return ::testing::AssertionSuccess();
}

Document doc_with(std::vector<Item> frames, std::string_view text, std::vector<std::uint64_t> thread,
                  std::size_t pages = 1) {
  Document doc;
  doc.spreads.push_back(share(spread_of(pages, std::move(frames))));
  add_story(doc, story_of(1, text, std::move(thread)));
  return doc;
}

TEST(ComposeStory, UnknownStoryGivesTheEmptyResult) {
  const Document doc;
  const ComposedStory c = compose_story(doc, StoryId{42});
  EXPECT_EQ(c.story, StoryId{42});
  EXPECT_FALSE(c.overset);
  EXPECT_TRUE(c.frames.empty());
  EXPECT_TRUE(c.run_styles.empty());
  EXPECT_EQ(c.rev, 0u);
  EXPECT_EQ(c.text_len, 0u);
}

// With the plain font every character is 6 pt wide at 12 pt, ascent 9.6, descent 2.4, leading 14.4.
TEST(ComposeStory, OneFrame) {
  const Document doc = doc_with({frame_item(10, 1, {0, 0, 300, 200})}, "Hello world", {10});
  const ComposedStory c = compose(doc, 1);
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_FALSE(c.overset);
  EXPECT_EQ(c.text_len, 11u);
  const FrameText& f = c.frames[0];
  EXPECT_EQ(f.frame, ItemId{10});
  ASSERT_EQ(f.lines.size(), 1u);
  const Line& l = f.lines[0];
  EXPECT_DOUBLE_EQ(l.baseline, 9.6);
  EXPECT_DOUBLE_EQ(l.end_x, 66);
  EXPECT_EQ(l.start, 0u);
  EXPECT_EQ(l.end, 11u);
  EXPECT_TRUE(l.first_in_para && l.last_in_para);
  ASSERT_EQ(l.glyphs.size(), 11u);
  EXPECT_DOUBLE_EQ(l.glyphs[6].x, 36);
  ASSERT_EQ(c.run_styles.size(), 1u);
  for (const PlacedGlyph& g : l.glyphs) EXPECT_LT(g.style, c.run_styles.size());
  EXPECT_EQ(f.start, 0u);
  EXPECT_EQ(f.end, 11u);
  EXPECT_DOUBLE_EQ(f.depth, 12);
}

// Neighbouring paragraphs of one style, some with overrides of their own: each is set with its own
// attributes, whatever the paragraph before it had.
TEST(ComposeStory, NeighboursOfOneStyleKeepTheirOwnOverrides) {
  Document doc = doc_with({frame_item(10, 1, {0, 0, 300, 400})}, "a\nb\nc\nd\ne\nf\ng", {10});
  Story story = *doc.story(StoryId{1});
  story.paras[1].chars.edit().size = 24.0;
  story.paras[2].chars.edit().size = 24.0;
  story.paras[4].para.edit().left_indent = 30.0;
  story.paras[5].chars.edit().size = 24.0;
  story.paras[5].para.edit().left_indent = 30.0;
  add_story(doc, std::move(story));
  const struct {
    double ascent;
    double left_glyph;
  } want[] = {{9.6, 0}, {19.2, 0}, {19.2, 0}, {9.6, 0}, {9.6, 30}, {19.2, 30}, {9.6, 0}};
  const ComposedStory c = compose(doc, 1);
  ASSERT_EQ(c.frames.size(), 1u);
  const FrameText& f = c.frames[0];
  ASSERT_EQ(f.lines.size(), std::size(want));
  for (std::size_t p = 0; p < std::size(want); ++p) {
    const Line& l = f.lines[p];
    EXPECT_EQ(l.paragraph, p);
    EXPECT_DOUBLE_EQ(l.ascent, want[p].ascent) << "paragraph " << p;
    ASSERT_FALSE(l.glyphs.empty()) << "paragraph " << p;
    EXPECT_DOUBLE_EQ(l.glyphs[0].x, want[p].left_glyph) << "paragraph " << p;
  }
}

TEST(ComposeStory, ThreadedChainAndEmptyFrames) {
  // 60 pt wide: ten characters a line; 30 pt high: two lines a frame.
  const std::string text = "aaaa bbbb cccc dddd eeee ffff";
  const Document doc = doc_with({frame_item(10, 1, {0, 0, 60, 30}), frame_item(11, 1, {0, 100, 60, 130}),
                                 frame_item(12, 1, {0, 200, 60, 230})},
                                text, {10, 11, 12});
  const ComposedStory c = compose(doc, 1);
  ASSERT_EQ(c.frames.size(), 3u);
  EXPECT_FALSE(c.overset);
  EXPECT_EQ(c.frames[0].lines.size(), 2u);
  EXPECT_EQ(c.frames[1].lines.size(), 1u);
  EXPECT_EQ(c.frames[1].lines[0].start, 20u);
  // The second frame's first line starts at its own top.
  EXPECT_DOUBLE_EQ(c.frames[1].lines[0].baseline, 109.6);
  EXPECT_TRUE(c.frames[2].lines.empty());
  EXPECT_EQ(c.frames[2].start, text.size());
  EXPECT_EQ(c.frames[2].end, text.size());
  EXPECT_TRUE(covers_without_loss(c, text));
}

TEST(ComposeStory, EmptyStoryAndOverset) {
  const Document empty = doc_with({frame_item(10, 1, {0, 0, 60, 30})}, "", {10});
  ComposedStory c = compose(empty, 1);
  EXPECT_FALSE(c.overset);
  ASSERT_EQ(c.frames[0].lines.size(), 1u);  // the empty paragraph's line
  EXPECT_TRUE(c.frames[0].lines[0].glyphs.empty());

  const std::string text = "aaaa bbbb cccc dddd eeee\nffff";
  const Document longer = doc_with({frame_item(10, 1, {0, 0, 60, 30})}, text, {10});
  c = compose(longer, 1);
  ASSERT_TRUE(c.overset);
  EXPECT_EQ(*c.overset, 20u);
  EXPECT_TRUE(covers_without_loss(c, text));

  // A story in no frame is overset from its start, unless it is empty.
  const Document frameless = doc_with({}, "text", {});
  c = compose(frameless, 1);
  EXPECT_EQ(c.overset, 0u);
  EXPECT_TRUE(c.frames.empty());
  EXPECT_FALSE(compose(doc_with({}, "", {}), 1).overset);
}

TEST(ComposeStory, FramesWithoutRoomGiveOverset) {
  struct Case {
    std::string name;
    Rect rect;
    TextFrameOptions options;
  };
  std::vector<Case> cases;
  TextFrameOptions insets;
  insets.inset = Sides{500, 500, 500, 500};
  cases.push_back({"insets larger than the frame", {0, 0, 100, 100}, insets});
  cases.push_back({"a frame of no height", {0, 0, 100, 0}, {}});
  TextFrameOptions nan_gutter;
  nan_gutter.columns = 3;
  nan_gutter.gutter = std::numeric_limits<double>::quiet_NaN();
  cases.push_back({"a NaN frame", {0, std::nan(""), 100, 100}, nan_gutter});
  TextFrameOptions first_min;
  first_min.first_baseline_min = 1e308;
  cases.push_back({"a first baseline below everything", {0, 0, 100, 100}, first_min});
  for (const Case& k : cases) {
    const Document doc = doc_with({frame_item(10, 1, k.rect, k.options)}, "some words\nmore", {10});
    const ComposedStory c = compose(doc, 1);
    EXPECT_EQ(c.overset, 0u) << k.name;
    EXPECT_TRUE(c.frames[0].lines.empty()) << k.name;
  }
  // 300 columns are 216 narrow ones, narrower than a letter: each takes two lines of one letter, the
  // words cut into their letters.
  TextFrameOptions many;
  many.columns = 300;
  many.gutter = 0;
  const Document doc = doc_with({frame_item(10, 1, {0, 0, 216, 30}, many)}, "a bb ccc dddd", {10});
  const ComposedStory c = compose(doc, 1);
  EXPECT_FALSE(c.overset);
  EXPECT_EQ(c.frames[0].columns.size(), 216u);
  EXPECT_EQ(c.frames[0].lines.size(), 10u);
  EXPECT_EQ(c.frames[0].lines.back().column, 4u);
}

TEST(ComposeStory, BreakCharactersMoveTheNextParagraph) {
  // Three frames: two on page 0 (number 1), one on page 1 (number 2), one on page 2 (number 3).
  Document doc;
  doc.spreads.push_back(share(spread_of(3, {frame_item(10, 1, {0, 0, 300, 300}), frame_item(11, 1, {0, 400, 300, 700}),
                                            frame_item(12, 1, {600, 0, 900, 300}),
                                            frame_item(13, 1, {1200, 0, 1500, 300})})));
  struct Case {
    std::string name;
    std::string text;
    std::uint64_t frame_of_second;
  };
  const std::vector<Case> cases = {
      {"no break", "one\ntwo", 0},
      {"frame break", "one\xEE\x80\x83\ntwo", 1},
      {"page break", "one\xEE\x80\x84\ntwo", 2},
      {"odd page break skips the even page", "one\xEE\x80\x91\ntwo", 3},
      {"even page break", "one\xEE\x80\x92\ntwo", 2},
      {"column break in a one-column frame", "one\xEE\x80\x82\ntwo", 1},
  };
  for (const Case& k : cases) {
    Document d = doc;
    add_story(d, story_of(1, k.text, {10, 11, 12, 13}));
    const ComposedStory c = compose(d, 1);
    EXPECT_FALSE(c.overset) << k.name;
    std::uint64_t found = 99;
    for (std::size_t f = 0; f < c.frames.size(); ++f)
      for (const Line& l : c.frames[f].lines)
        if (l.paragraph == 1) found = f;
    EXPECT_EQ(found, k.frame_of_second) << k.name;
    EXPECT_TRUE(covers_without_loss(c, k.text)) << k.name;
  }
}

// A right-to-left story fills the columns of a horizontal frame from the right; a vertical frame keeps
// its columns in order.
TEST(ComposeStory, RightToLeftColumns) {
  TextFrameOptions two;
  two.columns = 2;
  two.gutter = 0;
  for (const bool vertical : {false, true}) {
    Document doc = doc_with({frame_item(10, 1, {0, 0, 200, 100}, two)}, "text", {10});
    Story story = *doc.story(StoryId{1});
    story.direction = attrs::TextDirection::rightToLeft;
    story.vertical = vertical;
    add_story(doc, story);
    const ComposedStory c = compose(doc, 1);
    ASSERT_EQ(c.frames[0].columns.size(), 2u);
    EXPECT_EQ(c.frames[0].columns[0].x0 > c.frames[0].columns[1].x0, !vertical) << vertical;
    EXPECT_EQ(c.frames[0].vertical, vertical);
    EXPECT_DOUBLE_EQ(c.frames[0].lines[0].left, c.frames[0].columns[0].x0) << vertical;
  }
}

TEST(ComposeStory, TextWrapNarrowsLines) {
  // A box over the left half of the first two lines: those lines start at its right edge.
  const Document doc = doc_with({frame_item(10, 1, {0, 0, 120, 300}), wrap_item(20, {0, 0, 60, 20})},
                                "aaaa bbbb cccc dddd eeee ffff gggg", {10});
  const ComposedStory c = compose(doc, 1);
  ASSERT_GE(c.frames[0].lines.size(), 3u);
  EXPECT_DOUBLE_EQ(c.frames[0].lines[0].left, 60);
  EXPECT_DOUBLE_EQ(c.frames[0].lines[0].glyphs[0].x, 60);
  EXPECT_DOUBLE_EQ(c.frames[0].lines.back().left, 0);
  EXPECT_TRUE(covers_without_loss(c, "aaaa bbbb cccc dddd eeee ffff gggg"));
}

std::string gpl_text() {
  std::ifstream in("/usr/share/common-licenses/GPL-3", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ComposeStory, GplFlowsWithoutLoss) {
  const std::string text = gpl_text();
  ASSERT_GT(text.size(), 30000u) << "Debian's GPL-3 text is missing";
  TextFrameOptions three;
  three.columns = 3;
  three.gutter = 12;
  struct Case {
    std::string name;
    std::vector<Item> frames;
    std::vector<std::uint64_t> thread;
    bool overset;
  };
  std::vector<Case> cases;
  cases.push_back({"two-frame thread, too short", {frame_item(10, 1, {0, 0, 500, 700}), frame_item(11, 1, {0, 0, 500, 700})}, {10, 11}, true});
  cases.push_back({"three-column frame, too short", {frame_item(10, 1, {0, 0, 500, 700}, three)}, {10}, true});
  cases.push_back({"two-frame thread, tall enough", {frame_item(10, 1, {0, 0, 500, 20000}), frame_item(11, 1, {0, 0, 500, 20000})}, {10, 11}, false});
  cases.push_back({"three-column frame, tall enough", {frame_item(10, 1, {0, 0, 500, 20000}, three)}, {10}, false});
  for (Case& k : cases) {
    const Document doc = doc_with(std::move(k.frames), text, k.thread);
    const ComposedStory c = compose(doc, 1);
    EXPECT_EQ(c.overset.has_value(), k.overset) << k.name;
    EXPECT_TRUE(covers_without_loss(c, text)) << k.name;
    std::size_t lines = 0;
    for (const FrameText& f : c.frames) lines += f.lines.size();
    EXPECT_GT(lines, 90u) << k.name;
  }
}

// ---- The run's own machinery ----

// Paragraphs anyone can paste, 100,000 of their units each, in the compiled-in fonts (whose shaping
// is where some of them once took time in the square of their length): each composes, and its first
// line answers a caret and a hit. bench/compose_hostile times them up to a million.
TEST(ComposeStory, HostileParagraphsCompose) {
  const auto repeat = [](std::string_view unit, std::size_t n) {
    std::string s;
    s.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  constexpr std::size_t n = 100000;
  // n letters of a fixed pseudo-random sequence: one word the hyphenation patterns find points in.
  std::string varied(n, 'a');
  std::uint32_t x = 12345;
  for (char& ch : varied) {
    x = x * 1103515245u + 12345u;
    ch = static_cast<char>('a' + (x >> 16) % 26);
  }
  struct Case {
    const char* name;
    std::string text;
    bool rtl;
  };
  const Case cases[] = {
      {"soft hyphens", repeat("\u00AD", n), false},
      {"a with acute", repeat("a\u0301", n), false},
      {"one base under marks", "a" + repeat("\u0301", n), false},
      {"one long word", repeat("a", n), false},
      {"one long word of varied letters", varied, false},
      {"syllables with soft hyphens", repeat("ta\u00AD", n), false},
      {"Arabic without spaces", repeat("\u0628", n), true},
      {"tabs", repeat("\t", n), false},
  };
  for (const Case& c : cases) {
    Document doc;
    doc.settings.glyph_fallback = true;
    doc.spreads.push_back(share(spread_of(1, {frame_item(10, 1, {36, 36, 436, 2036})})));
    ParaFormat format;
    format.para.edit().align = attrs::Align::leftJustified;
    format.para.edit().hyphenate = true;
    if (c.rtl) {
      format.para.edit().direction = attrs::TextDirection::rightToLeft;
      format.chars.edit().font_family = std::string("Noto Sans Arabic");
    }
    Story story = Story::with_text(StoryId{1}, c.text, format);
    story.frames = {ItemId{10}};
    add_story(doc, std::move(story));
    const ComposedStory composed = compose_story(doc, StoryId{1});
    ASSERT_EQ(composed.frames.size(), 1u) << c.name;
    ASSERT_FALSE(composed.frames[0].lines.empty()) << c.name;
    const Line& first = composed.frames[0].lines.front();
    EXPECT_FALSE(first.glyphs.empty()) << c.name;
    const std::uint64_t middle = first.start + (first.end - first.start) / 2;
    for (const std::uint64_t offset : {first.start, middle}) {
      const std::optional<CaretPos> at = caret(composed, offset, c.text);
      ASSERT_TRUE(at.has_value()) << c.name << " at " << offset;
      EXPECT_EQ(at->frame, 0u) << c.name;
      EXPECT_EQ(at->y, first.baseline) << c.name;
      const std::optional<std::uint64_t> back = hit(composed, 0, {at->x, at->y - 1});
      ASSERT_TRUE(back.has_value()) << c.name << " at " << offset;
      EXPECT_GE(*back, first.start) << c.name;
      EXPECT_LE(*back, first.end) << c.name;
    }
  }
}

TEST(ComposeRun, RewindDropsLaterWorkAndKeepsFrames) {
  Document doc = doc_with({frame_item(10, 1, {0, 0, 100, 100}), frame_item(11, 1, {0, 0, 100, 100})}, "a\nb\nc", {10, 11});
  const std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
  const ComposeOptions options;
  detail::Run run(doc, *doc.story(StoryId{1}), specs, options, test::plain_fonts());
  run.frames[0].lines.resize(2);
  run.frames[0].decos.resize(1);
  run.list_counter = 3;
  run.cursor.paragraph = 1;
  run.cursor.band_top = 40;
  run.take_snapshot(0);
  run.take_snapshot(1);
  run.frames[0].lines.resize(5);
  run.frames[0].decos.resize(3);
  run.frames[0].tables.resize(1);
  run.frames[0].objects.push_back(PlacedObject{.line = 1});
  run.frames[0].objects.push_back(PlacedObject{.line = 4});
  run.frames[1].lines.resize(4);
  run.frames[1].objects.push_back(PlacedObject{.line = 0});
  run.mark_pushed(1);
  run.mark_pushed(2);
  run.mark_forced_break(2, 3);
  run.cursor.frame = 1;
  run.list_counter = 7;
  run.stopped = true;
  run.rewind(1);
  EXPECT_EQ(run.frames.size(), 2u);
  EXPECT_EQ(run.frames[0].lines.size(), 2u);
  EXPECT_EQ(run.frames[0].decos.size(), 1u);
  EXPECT_TRUE(run.frames[0].tables.empty());
  ASSERT_EQ(run.frames[0].objects.size(), 1u);
  EXPECT_EQ(run.frames[0].objects[0].line, 1u);
  EXPECT_TRUE(run.frames[1].lines.empty());
  EXPECT_TRUE(run.frames[1].objects.empty());
  EXPECT_TRUE(run.is_pushed(1));  // the paragraph returned to keeps its move
  EXPECT_FALSE(run.is_pushed(2));
  EXPECT_FALSE(run.forced_break(2));
  EXPECT_EQ(run.cursor.frame, 0u);
  EXPECT_EQ(run.cursor.band_top, 40);
  EXPECT_EQ(run.list_counter, 3u);
  EXPECT_FALSE(run.stopped);
}

TEST(ComposeRun, BisectionSettlesWithinItsBounds) {
  // A region fits down to 212.3: every try at or above it succeeds with that bottom.
  const double fits_at = 212.3;
  detail::Bisection b{.lower = 100, .upper = 400, .tried = 0};
  bool failed = false;
  double measured = 400;
  int steps = 0;
  for (;;) {
    const detail::Bisection::Step s = b.step(failed, measured, false);
    ++steps;
    if (!s.go_on) {
      EXPECT_LE(s.limit - fits_at, 0.5 + 1e-9);
      EXPECT_GE(s.limit, fits_at);
      break;
    }
    ASSERT_LE(steps, 16);
    failed = s.limit < fits_at;
    measured = failed ? 0 : fits_at;
  }
  EXPECT_LE(steps, 16);
  // A spent budget and a failure after settling give up with an infinite limit.
  detail::Bisection spent{.lower = 0, .upper = 100};
  EXPECT_TRUE(std::isinf(spent.step(true, 0, true).limit));
  detail::Bisection settled{.lower = 0, .upper = 0.25};
  EXPECT_FALSE(settled.step(false, 0.25, false).go_on);
  EXPECT_TRUE(std::isinf(settled.step(true, 0, false).limit));
  detail::Bisection broken{.lower = 0, .upper = std::nan("")};
  EXPECT_FALSE(broken.step(false, std::nan(""), false).go_on);
}

TEST(ComposeRun, BudgetsAndNamedLists) {
  Document doc = doc_with({frame_item(10, 1, {0, 0, 100, 100})}, "a\nb\nc\nd\ne\n", {10});
  Story story = *doc.story(StoryId{1});
  for (std::size_t p : {0u, 2u, 3u}) story.paras[p].para.edit().span_columns = attrs::SpanColumns::span(2);
  story.paras[1].para.edit().span_columns = attrs::SpanColumns::split(2);
  for (std::size_t p : {1u, 2u, 4u}) {
    story.paras[p].para.edit().list_type = attrs::ListType::numbers;
    story.paras[p].para.edit().list_name = "steps";
  }
  story.paras[4].para.edit().start_at = std::uint32_t{0};
  // The last paragraph is empty: it gets no number.
  story.paras[5].para.edit().list_type = attrs::ListType::numbers;
  story.paras[5].para.edit().list_name = "steps";
  const std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
  const ComposeOptions options;
  detail::Run run(doc, story, specs, options, test::plain_fonts());
  EXPECT_EQ(run.span_budget, 60u);
  EXPECT_EQ(run.split_budget, 20u);
  EXPECT_EQ(run.keep_budget(), (4 * 6 + 64) * 1u);
  const std::vector<std::optional<std::uint32_t>> want = {std::nullopt, 1, 2, std::nullopt, 1, std::nullopt};
  EXPECT_EQ(run.list_numbers, want);
}

// ---- Random layouts end, bounded by a watchdog ----

Document random_document(std::mt19937_64& rng) {
  auto pick = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
  const double odd[] = {0, -50, 1e300, -1e300, std::nan(""), std::numeric_limits<double>::infinity(), 1e-9};
  auto value = [&](double lo, double hi) { return chance(0.1) ? odd[rng() % std::size(odd)] : pick(lo, hi); };
  std::vector<Item> items;
  std::vector<std::uint64_t> thread;
  const int frames = 1 + static_cast<int>(rng() % 5);
  for (int i = 0; i < frames; ++i) {
    TextFrameOptions o;
    o.columns = chance(0.1) ? static_cast<std::uint32_t>(rng()) : static_cast<std::uint32_t>(rng() % 4);
    o.columns_kind = static_cast<ColumnsKind>(rng() % 3);
    o.gutter = value(0, 30);
    o.column_width = value(0, 200);
    o.inset = Sides{value(0, 20), value(0, 20), value(0, 20), value(0, 20)};
    o.first_baseline = static_cast<FirstBaseline>(rng() % 6);
    o.first_baseline_min = value(0, 30);
    const double x = pick(0, 1200), y = pick(0, 700);
    Item f = frame_item(100 + i, 1, {x, y, x + value(0, 400), y + value(0, 500)}, o);
    if (chance(0.2)) f.xf = Affine::rotate(pick(-3, 3));
    items.push_back(std::move(f));
    thread.push_back(100 + i);
  }
  const int wraps = static_cast<int>(rng() % 6);
  for (int i = 0; i < wraps; ++i) {
    const double x = pick(0, 1200), y = pick(0, 700);
    items.push_back(wrap_item(200 + i, {x, y, x + value(0, 300), y + value(0, 300)},
                              static_cast<WrapMode>(1 + rng() % 4),
                              Sides{value(0, 10), value(0, 10), value(0, 10), value(0, 10)}));
  }
  static const char* const pieces[] = {"word ", "longerword", " ", "\n", "\xEE\x80\x82", "\xEE\x80\x83",
                                       "\xEE\x80\x84", "\xEE\x80\x91", "\xEE\x80\x92", "\t", "\xC2\xAD",
                                       "\xE2\x80\xA8", "supercalifragilisticexpialidocious", "\xF0\x9F\x98\x80"};
  std::string text;
  const int count = static_cast<int>(rng() % 400);
  for (int i = 0; i < count; ++i) text += pieces[rng() % std::size(pieces)];
  Document doc;
  doc.spreads.push_back(share(spread_of(3, std::move(items))));
  Story story = story_of(1, text, thread);
  for (ParaFormat& p : story.paras) {
    if (chance(0.2)) p.para.edit().start_paragraph = static_cast<attrs::StartParagraph>(rng() % 6);
    if (chance(0.2)) p.para.edit().space_before = value(0, 20);
    if (chance(0.2)) p.para.edit().left_indent = value(-20, 50);
    if (chance(0.1)) p.para.edit().grid_align = attrs::GridAlign::allLines;
    if (chance(0.1)) p.chars.edit().size = value(1, 100);
  }
  add_story(doc, std::move(story));
  return doc;
}

TEST(ComposeStory, RandomLayoutsEnd) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  int failures = 0;
  std::thread worker([&] {
    std::mt19937_64 rng(20261217);
    int bad = 0;
    for (int i = 0; i < 150; ++i) {
      const Document doc = random_document(rng);
      const ComposedStory c = compose(doc, 1);
      const std::string& text = doc.story(StoryId{1})->text;
      if (!covers_without_loss(c, text)) ++bad;
      for (const FrameText& f : c.frames)
        for (const Line& l : f.lines)
          for (const PlacedGlyph& g : l.glyphs)
            if (g.style >= c.run_styles.size()) ++bad;
    }
    std::lock_guard lock(m);
    failures = bad;
    done = true;
    cv.notify_one();
  });
  {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(120), [&] { return done; })) {
      std::fprintf(stderr, "composition of a random layout did not end\n");
      std::abort();
    }
  }
  worker.join();
  EXPECT_EQ(failures, 0);
}

// The story composed on a thread of its own, whose shaping memo starts empty, so that all its new
// text goes to the helper threads when shaping ahead is on. With `two_cores` the thread runs on two
// cores at most, where one helper shapes beside it and the two share the shaping, each waiting for
// or taking paragraphs from the other. With `awaited` the turn awaits the helpers
// (ComposeOptions::await_helpers), so that what they make ahead is ready at its turn.
ComposedStory compose_on_fresh_thread(const Document& doc, bool ahead, bool two_cores = false, bool awaited = false) {
  ComposedStory out;
  std::thread t([&] {
    if (two_cores) {
      cpu_set_t set;
      CPU_ZERO(&set);
      if (sched_getaffinity(0, sizeof set, &set) == 0) {
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int c = 0, kept = 0; c < CPU_SETSIZE && kept < 2; ++c)
          if (CPU_ISSET(c, &set)) {
            CPU_SET(c, &two);
            ++kept;
          }
        sched_setaffinity(0, sizeof two, &two);
      }
    }
    ComposeOptions options;
    options.shape_ahead = ahead;
    options.await_helpers = awaited;
    out = compose_story(doc, StoryId{1}, options);
  });
  t.join();
  return out;
}

// New text of more than a few kilobytes is shaped ahead of its turn on helper threads. Composed on a
// fresh thread (an empty shaping memo) with that on and off, the story must come out the same, glyph
// for glyph and line for line: Latin with ligatures and kerning, right-to-left text with fallback
// faces, combining marks, soft hyphens and current-page markers, whose page differs from frame to
// frame, so that some paragraphs land where the context they were shaped ahead in does not hold.
// Also on two cores, where the one helper shapes the paragraphs a little past the turn (too short to
// be broken ahead there) and the turn shapes the nearer ones itself.
TEST(ComposeStory, ShapingAheadSetsWhatShapingInTurnSets) {
  const char* kinds[] = {
      "Office affluence: AVATAR To Wave, fjord flow 1234 fine ffi ligatures and kerning",
      "\xD8\xB3\xD9\x85\xD9\x83 \xD9\x83\xD8\xAA\xD8\xA8 " "mixed with Latin words \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
      "Page \xEE\x80\x80 of the story, e\xCC\x81te\xCC\x81 cafe\xCC\x81 hy\xC2\xAD" "phen\xC2\xAD" "ation",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0 and more words to fill",
  };
  std::string text;
  for (int p = 0; p < 160; ++p) {
    if (p) text += '\n';
    text += kinds[p % 4];
    text += " paragraph " + std::to_string(p) + " with some words that differ " + std::to_string(p * 7919);
  }
  std::vector<Item> frames;
  std::vector<std::uint64_t> thread;
  for (std::uint64_t f = 0; f < 8; ++f) {
    frames.push_back(frame_item(10 + f, 1, {600.0 * f + 40, 40, 600.0 * f + 360, 760}));
    thread.push_back(10 + f);
  }
  Document doc = doc_with(std::move(frames), text, thread, 8);
  doc.settings.glyph_fallback = true;
  ASSERT_GT(text.size(), std::size_t{8192});

  const ComposedStory in_turn = compose_on_fresh_thread(doc, false);
  std::size_t lines = 0;
  for (const FrameText& f : in_turn.frames) lines += f.lines.size();
  EXPECT_GT(lines, 160u);

  for (const bool two_cores : {false, true}) {
    SCOPED_TRACE(two_cores ? "on two cores" : "on every core");
    const ComposedStory ahead = compose_on_fresh_thread(doc, true, two_cores);
    ASSERT_EQ(ahead.frames.size(), in_turn.frames.size());
    for (std::size_t f = 0; f < in_turn.frames.size(); ++f) {
      const LineList& a = ahead.frames[f].lines;
      const LineList& b = in_turn.frames[f].lines;
      ASSERT_EQ(a.size(), b.size()) << "frame " << f;
      for (std::size_t l = 0; l < a.size(); ++l) {
        EXPECT_EQ(a[l].start, b[l].start) << "frame " << f << " line " << l;
        EXPECT_EQ(a[l].glyphs, b[l].glyphs) << "frame " << f << " line " << l;
      }
      EXPECT_EQ(ahead.frames[f].digest.value, in_turn.frames[f].digest.value) << "frame " << f;
    }
    EXPECT_EQ(ahead.run_styles, in_turn.run_styles);
    EXPECT_TRUE(ahead == in_turn);
  }
}

// Paragraphs shaped ahead are broken ahead too, for the measure they are expected in; a paragraph
// takes those breaks only where breaking it in turn would give the same. Composed on a fresh thread
// with helpers and without, each story must come out the same: the GPL's paragraphs justified (total
// fit) and ragged with balanced lines, in one measure through the thread, in a measure that changes
// from frame to frame, in two columns beside text wrap, and in two columns under spanning headings,
// whose balancing sets paragraphs again, some before their breaks are ready and some after. The
// glyphs a helper made for a paragraph it broke are taken by its turn only where they are the ones it
// would shape: with page numbers in the text, whose page differs from the frame the helper expected,
// and runs in other sizes, whose styles the turn interns as its shaping would. The helper lays the
// lines out too, for the first columns of the measure's width it finds from the cursor on; a line is
// taken as laid out there only where it lands in the same room. So the frames stand each in a place
// of its own (most paragraphs land where the helper did not lay them out), or in one or two places
// in turn (most land where it did). On two cores, where the one helper breaks the paragraphs that lie
// a little past the turn and leaves the nearer ones to it, the same stories come out the same.
TEST(ComposeStory, BreakingAheadSetsWhatBreakingInTurnSets) {
  const std::string gpl = test::gpl_paragraphs();
  ASSERT_GT(gpl.size(), 30000u) << "Debian's GPL-3 text is missing";
  // The GPL's paragraphs with a page number in place of every 40th space.
  std::string numbered;
  std::size_t spaces = 0;
  for (const char ch : gpl)
    if (ch == ' ' && ++spaces % 40 == 0)
      numbered += "\xEE\x80\x80";  // the current page's number
    else
      numbered += ch;
  struct Case {
    const char* name;
    std::vector<double> widths;  // of the frames, in thread order
    std::uint32_t columns = 1;
    bool wrap = false;
    std::size_t span_every = 0;  // every n-th paragraph spans the columns
    bool marked = false;         // page numbers in the text, runs of some 300 bytes in 10 and 12 pt in turn
    bool faces = false;          // runs of some 300 bytes in the regular, italic and bold faces in turn
    std::size_t places = 0;      // the frames stand in this many places in turn; 0: each in its own
    bool twice = false;          // the text twice over: its second copy's paragraphs come from the cache
    bool directions = false;     // runs of some 300 bytes right to left, left to right and as the paragraph in turn
  };
  const Case cases[] = {
      {"one measure", std::vector<double>(16, 300)},
      {"measure changing mid-thread", {300, 300, 240, 300, 360, 240, 240, 300, 300, 360, 300, 240, 300, 300, 300, 300}},
      {"two columns beside text wrap", std::vector<double>(10, 520), 2, true},
      {"two columns under spanning headings", std::vector<double>(10, 520), 2, false, 9},
      {"page numbers and runs in other sizes", std::vector<double>(16, 300), 1, false, 0, true},
      // A helper shapes each paragraph over the glyphs of the one it broke before, which are in
      // other faces here.
      {"runs in other faces", std::vector<double>(16, 300), 1, false, 0, false, true},
      {"one measure in one place", std::vector<double>(16, 300), 1, false, 0, false, false, 1},
      {"one measure in two places", std::vector<double>(16, 300), 1, false, 0, false, false, 2},
      {"measure changing mid-thread in one place",
       {300, 300, 240, 300, 360, 240, 240, 300, 300, 360, 300, 240, 300, 300, 300, 300}, 1, false, 0, false, false, 1},
      {"page numbers and runs in other sizes in one place", std::vector<double>(16, 300), 1, false, 0, true, false, 1},
      {"runs in other faces in one place", std::vector<double>(16, 300), 1, false, 0, false, true, 1},
      // The cache keeps a paragraph broken ahead as the helper packed its glyphs, and sets each copy
      // from what it kept.
      {"the text twice in one place", std::vector<double>(24, 300), 1, false, 0, false, false, 1, true},
      // The turn resolves the levels of a paragraph a helper broke from the glyphs it packed, whose
      // runs' directions are embeddings.
      {"runs in either direction", std::vector<double>(16, 300), 1, false, 0, false, false, 0, false, true},
  };
  for (const Case& c : cases) {
    const std::string twice = gpl + "\n" + gpl;
    const std::string& text = c.marked ? numbered : c.twice ? twice : gpl;
    std::vector<Item> items;
    std::vector<std::uint64_t> thread;
    for (std::size_t f = 0; f < c.widths.size(); ++f) {
      TextFrameOptions options;
      options.columns = c.columns;
      options.gutter = 12;
      options.ignore_wrap = c.wrap && f % 2 == 0;  // wraps on the spread act in every other frame
      const double left = 600.0 * static_cast<double>(c.places ? f % c.places : f) + 40;
      items.push_back(frame_item(10 + f, 1, {left, 40, left + c.widths[f], 760}, options));
      thread.push_back(10 + f);
      if (c.wrap && f % 2 == 1) items.push_back(wrap_item(100 + f, {left + 60, 200, left + 300, 320}));
    }
    Document doc = doc_with(std::move(items), text, thread, c.widths.size());
    Story& story = *doc.story_mut(StoryId{1});
    for (std::size_t p = 0; p < story.paras.size(); ++p) {
      auto& a = story.paras[p].para.edit();
      a.hyphenate = true;
      if (p % 5 == 3) {
        a.balance_ragged = true;
      } else {
        a.align = attrs::Align::leftJustified;
      }
      if (c.span_every && p % c.span_every == 0) a.span_columns = attrs::SpanColumns::span(0);
    }
    if (c.marked || c.faces || c.directions) {
      story.chars.clear();
      for (std::size_t at = 0, n = 0; at < text.size(); ++n) {
        std::size_t end = std::min(at + 300, text.size());
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        CharFormat format;
        if (c.faces)
          format.over.edit().font_style = std::string(n % 3 == 0 ? "Regular" : n % 3 == 1 ? "Italic" : "Bold");
        else if (c.directions && n % 3 == 0)
          format.over.edit().character_direction = attrs::CharacterDirection::rightToLeft;
        else if (c.directions && n % 3 == 1)
          format.over.edit().character_direction = attrs::CharacterDirection::leftToRight;
        else if (!c.directions)
          format.over.edit().size = n % 2 == 0 ? 10 : 12;
        story.chars.emplace_back(std::move(format), end - at);
        at = end;
      }
    }
    const ComposedStory in_turn = compose_on_fresh_thread(doc, false);
    std::size_t lines = 0;
    for (const FrameText& f : in_turn.frames) lines += f.lines.size();
    EXPECT_GT(lines, 300u) << c.name;
    EXPECT_EQ(composition_work(in_turn).broken_ahead, 0u) << c.name;
    // Whether a helper is done before a paragraph's turn depends on the machine's load: the story is
    // composed as it is in use, and with the turn awaiting the helpers, where what they make is ready
    // at its turn however the threads are scheduled (with page numbers in the text only one paragraph
    // the helper breaks lands on the page it expected, and on two cores beside other work it is seldom
    // ready in use). It must come out the same each time.
    std::size_t taken = 0, laid = 0;
    for (const bool awaited : {false, true}) {
      SCOPED_TRACE(awaited ? "awaiting the helpers" : "as in use");
      const ComposedStory ahead = compose_on_fresh_thread(doc, true, false, awaited);
      if (awaited) {
        taken = composition_work(ahead).broken_ahead;
        laid = composition_work(ahead).laid_ahead;
      }
      ASSERT_EQ(ahead.frames.size(), in_turn.frames.size()) << c.name;
      for (std::size_t f = 0; f < in_turn.frames.size(); ++f) {
        const LineList& a = ahead.frames[f].lines;
        const LineList& b = in_turn.frames[f].lines;
        ASSERT_EQ(a.size(), b.size()) << c.name << ", frame " << f;
        for (std::size_t l = 0; l < a.size(); ++l) {
          ASSERT_EQ(a[l].start, b[l].start) << c.name << ", frame " << f << " line " << l;
          ASSERT_TRUE(a[l].glyphs == b[l].glyphs) << c.name << ", frame " << f << " line " << l;
        }
      }
      EXPECT_TRUE(ahead == in_turn) << c.name;
    }
    std::size_t taken_on_two = 0, laid_on_two = 0;
    for (const bool awaited : {false, true}) {
      SCOPED_TRACE(awaited ? "awaiting the helpers" : "as in use");
      const ComposedStory two_cores = compose_on_fresh_thread(doc, true, true, awaited);
      if (awaited) {
        taken_on_two = composition_work(two_cores).broken_ahead;
        laid_on_two = composition_work(two_cores).laid_ahead;
      }
      EXPECT_TRUE(two_cores == in_turn) << c.name << ", on two cores";
    }
    // Helpers break ahead only where they have a core of their own (two or more in all).
    if (parallel::usable_cores() >= 2) {
      EXPECT_GT(taken, 0u) << c.name;
      EXPECT_GT(taken_on_two, 0u) << c.name << ", on two cores";
      if (c.places) {
        EXPECT_GT(laid, 0u) << c.name;
        EXPECT_GT(laid_on_two, 0u) << c.name << ", on two cores";
      }
    }
  }
}

// A paragraph with the text and format of one before it is taken from the cache of prepared
// paragraphs; set again in the same room, it takes the lines laid out for the copy before it (their
// glyphs shared), and in another room it is laid out for that room. Either way its lines are those
// of the paragraph composed on its own in that frame.
TEST(ComposeStory, RepeatedParagraphsTakeTheLinesLaidOutInTheSameRoom) {
  const std::string para =
      "Repeated text is set once: these words come back four times, justified across the frame, "
      "and each copy must be the paragraph as it is set alone, line for line and glyph for glyph.";
  const std::string text = para + "\nA different paragraph between them.\n" + para + "\n" + para + "\n" + para;
  const Rect wide{0, 0, 300, 600}, narrow{400, 0, 560, 600};
  const auto lines_of = [](const ComposedStory& composed, std::size_t p) {
    std::vector<const Line*> out;
    for (const FrameText& f : composed.frames)
      for (const Line& l : f.lines)
        if (l.paragraph == p) out.push_back(&l);
    return out;
  };
  const auto doc_of = [&](Rect first) {
    Document d = doc_with({frame_item(10, 1, first), frame_item(11, 1, narrow)}, text, {10, 11});
    for (ParaFormat& f : d.story_mut(StoryId{1})->paras) f.para.edit().align = attrs::Align::leftJustified;
    return d;
  };
  // The wide frame cut below the fourth paragraph, so that the last copy goes on in the narrow one.
  const ComposedStory tall = compose(doc_of(wide), 1);
  ASSERT_FALSE(lines_of(tall, 3).empty());
  const Line& last_wide = *lines_of(tall, 3).back();
  const Document doc = doc_of({wide.x0, wide.y0, wide.x1, last_wide.baseline + last_wide.descent + 1});
  const Story& story = *doc.story(StoryId{1});
  const ComposedStory c = compose(doc, 1);
  ASSERT_FALSE(c.overset);
  ASSERT_EQ(c.frames.size(), 2u);
  ASSERT_FALSE(c.frames[1].lines.empty());
  ASSERT_EQ(c.frames[1].lines[0].paragraph, 4u);
  // The paragraph alone in a frame of the same room.
  const auto alone = [&](Rect room) {
    Document single = doc_with({frame_item(10, 1, room)}, para, {10});
    single.story_mut(StoryId{1})->paras[0].para.edit().align = attrs::Align::leftJustified;
    return compose(single, 1);
  };
  const ComposedStory alone_wide = alone(wide), alone_narrow = alone(narrow);
  const std::vector<const Line*> wide_lines = lines_of(alone_wide, 0), narrow_lines = lines_of(alone_narrow, 0);
  ASSERT_GT(wide_lines.size(), 1u);
  ASSERT_GT(narrow_lines.size(), wide_lines.size());

  const std::vector<std::uint64_t> starts = {0, 0, story.para_ranges()[2].start, story.para_ranges()[3].start,
                                             story.para_ranges()[4].start};
  for (const std::size_t p : {0u, 2u, 3u, 4u}) {
    const std::vector<const Line*> got = lines_of(c, p);
    const std::vector<const Line*>& want = p == 4 ? narrow_lines : wide_lines;
    ASSERT_EQ(got.size(), want.size()) << "paragraph " << p;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const Line& a = *got[i];
      const Line& b = *want[i];
      const std::string at = "paragraph " + std::to_string(p) + " line " + std::to_string(i);
      EXPECT_EQ(a.glyphs, b.glyphs) << at;
      EXPECT_EQ(a.start - starts[p], b.start) << at;
      EXPECT_EQ(a.end - starts[p], b.end) << at;
      EXPECT_EQ(a.end_x, b.end_x) << at;
      EXPECT_EQ(a.word_space, b.word_space) << at;
      EXPECT_EQ(a.hyphenated, b.hyphenated) << at;
      EXPECT_EQ(a.glyph_digest.value, b.glyph_digest.value) << at;
      const auto& ea = a.glyph_extent.value;
      const auto& eb = b.glyph_extent.value;
      EXPECT_TRUE(ea && eb && ea->x0 == eb->x0 && ea->x1 == eb->x1 && ea->lift == eb->lift) << at;
      EXPECT_EQ(a.caret_form.value, b.caret_form.value) << at;
    }
  }
  // The third copy took the second's lines (the first copy, prepared afresh, kept none), its glyphs
  // never unpacked; the copy in the narrow frame shares none of them.
  const CompositionWork work = composition_work(c);
  EXPECT_EQ(work.prepared_taken, 3u);
  EXPECT_EQ(work.left_packed, 1u);
  const std::vector<const Line*> second = lines_of(c, 2), third = lines_of(c, 3), fourth = lines_of(c, 4);
  for (std::size_t i = 0; i < third.size(); ++i) EXPECT_TRUE(third[i]->glyphs.shares(second[i]->glyphs)) << i;
  for (const Line* l : fourth)
    for (const Line* s : second) EXPECT_FALSE(l->glyphs.shares(s->glyphs));
}

}  // namespace
}  // namespace qv::compose

namespace qv::compose {
namespace {

// A paragraph whose first line does not fit its frame and moves on shows the page number of the page
// it lands on: the same glyphs as the number written out there.
TEST(ComposeStory, PageNumbersFollowTheLineToItsPage) {
  const struct Case {
    const char* name;
    std::size_t second_page;  // the page of the frame the paragraph moves to
    const char* shown;        // the page number it shows there
  } cases[] = {
      {"moves to the next page", 1, "2"},
      {"moves two pages on", 2, "3"},
      {"moves to a frame on the same page", 0, "1"},
  };
  for (const Case& c : cases) {
    const auto composed = [&](const std::string& second) {
      Document doc;
      doc.spreads.push_back(share(spread_of(3, {test::frame_on(10, 1, 0, 50, 50, 300, 100),
                                                test::frame_on(11, 1, c.second_page, 50, 300, 300, 400)})));
      Story story = story_of(1, "first\n" + second, {10, 11});
      story.paras[1].para.edit().space_before = 200;  // more than the first frame has left
      add_story(doc, std::move(story));
      return compose_story(doc, StoryId{1});
    };
    const auto gids = [](const ComposedStory& s) {
      std::vector<std::uint32_t> out;
      if (s.frames.size() == 2 && !s.frames[1].lines.empty())
        for (const PlacedGlyph& g : s.frames[1].lines[0].glyphs) out.push_back(g.gid);
      return out;
    };
    const std::vector<std::uint32_t> marked = gids(composed("page \xEE\x80\x80 here"));
    ASSERT_FALSE(marked.empty()) << c.name;
    EXPECT_EQ(marked, gids(composed(std::string("page ") + c.shown + " here"))) << c.name;
  }
}

}  // namespace
}  // namespace qv::compose

namespace qv::compose {
namespace {

// A paragraph that runs on from a frame on the first page into a frame further on shows, on its lines
// there, that frame's page number and text variables: the same glyphs as the values written out.
TEST(ComposeStory, PageValuesFollowEachLineToItsPage) {
  const std::string kPage = "\xEE\x80\x80";      // the current page number
  const std::string kLastPage = "\xEE\x84\x80";  // variable 0: the last page of the section
  const struct Case {
    const char* name;
    std::size_t second_page;  // the page of the frame the paragraph runs on to
    std::string marker;
    const char* shown;  // what the marker shows there
  } cases[] = {
      {"page number two pages on", 2, kPage, "3"},
      {"page number on the next page", 1, kPage, "2"},
      {"last page of the section two pages on", 2, kLastPage, "3"},
      {"last page of the section on the next page", 1, kLastPage, "2"},
  };
  const std::string words = "the quick brown fox jumps over a lazy dog while seven wizards quietly hex my box ";
  for (const Case& c : cases) {
    const auto composed = [&](const std::string& shown) {
      Document doc;
      doc.spreads.push_back(share(spread_of(3, {test::frame_on(10, 1, 0, 50, 50, 300, 40),
                                                test::frame_on(11, 1, c.second_page, 50, 300, 300, 400)})));
      doc.sections.resize(3);  // a page each
      doc.sections[1].start = 1;
      doc.sections[2].start = 2;
      TextVariable last;
      last.name = "Last Page";
      last.kind = VarKind::LastPageNumber{true};
      doc.text_variables = {last};
      // Two or three lines in the first frame, the marker on the fifth.
      add_story(doc, story_of(1, words + words + words + "page " + shown + " " + words + words, {10, 11}));
      return compose_story(doc, StoryId{1});
    };
    const auto gids = [](const ComposedStory& s) {
      std::vector<std::uint32_t> out;
      if (s.frames.size() == 2)
        for (const Line& line : s.frames[1].lines)
          for (const PlacedGlyph& g : line.glyphs) out.push_back(g.gid);
      return out;
    };
    const ComposedStory marked = composed(c.marker);
    ASSERT_FALSE(marked.frames.empty()) << c.name;
    ASSERT_FALSE(marked.frames[0].lines.empty()) << c.name;
    ASSERT_LT(marked.frames[0].lines.size(), 4u) << c.name;
    ASSERT_FALSE(gids(marked).empty()) << c.name;
    EXPECT_EQ(gids(marked), gids(composed(c.shown))) << c.name;
  }
}

}  // namespace
}  // namespace qv::compose

namespace qv::compose {
namespace {

// A long paragraph that runs on through frames on pages of their own, with page numbers and a text
// variable in its text, is prepared again on each page only from the line it goes on with and only
// as far as that page's lines take it, and comes out as when all the rest of it is prepared again on
// every page: in ragged and justified lines, under the single-line composer, with the narrower frame
// and the two frames on one page among them, with its overset tail. A shorter one broken total fit
// or in balanced lines is prepared again from the line on to its end; a list item keeps its label,
// and a drop cap stays as it was made where the paragraph began, its lines running on beside it into
// the next frame when it is deeper than the first; a paragraph spanning the columns is cut alike.
// Where it holds what parts cannot be made for (a tab, right-to-left words, a page number as its drop
// cap), it is prepared whole as before. The words bring what
// reaches across them (kerning against spaces, ligatures, combining marks, soft hyphens, brackets and
// quotes apart from their words, double and no-break spaces) to the margins of every part.
TEST(ComposeStory, LongParagraphsArePreparedAgainInPartsOnEachPage) {
  const std::string kPage = "\xEE\x80\x80";      // the current page number
  const std::string kLastPage = "\xEE\x84\x80";  // variable 0: the last page of the section
  const char* words[] = {"AVATAR", "To", "Wave,", "fjord", "affluence", "ffi", "1234", "(", "spaced", ")",
                         "\xE2\x80\x9Cquoted\xE2\x80\x9D", "hy\xC2\xADphen\xC2\xAD" "ation", "e\xCC\x81te\xCC\x81",
                         "well-known", "dash\xE2\x80\x94" "dash", "two ", "no\xC2\xA0" "break", "typography",
                         "compositor", "Yoyo."};
  const auto paragraph = [&](std::size_t bytes, const std::string& extra) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
      if (i) text += ' ';
      text += words[(i * 7) % std::size(words)];
      if (i % 37 == 5) text += " " + kPage;
      if (i % 53 == 11) text += " (" + kPage + ")";
      if (i % 61 == 17) text += " " + kLastPage;
      if (i % 97 == 50) text += extra;
    }
    return text;
  };
  const std::string rtl = " \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  const struct Case {
    const char* name;
    std::string text;  // of 16 KB (every frame set, an overset tail) or of 3.5 KB (three frames)
    attrs::Align align;
    attrs::Composer composer;
    bool balanced;  // ragged lines balanced
    bool in_parts;  // whether it can be prepared in parts
    attrs::ListType list = attrs::ListType::none;
    std::uint32_t drop_cap_lines = 0;  // a drop cap of one letter so many lines deep
    bool span = false;                 // spanning the columns
  } cases[] = {
      {"ragged", paragraph(16000, ""), attrs::Align::left, attrs::Composer::paragraph, false, true},
      {"justified", paragraph(16000, ""), attrs::Align::leftJustified, attrs::Composer::paragraph, false, true},
      {"single-line composer", paragraph(16000, ""), attrs::Align::left, attrs::Composer::singleLine, false, true},
      {"short, single-line composer", paragraph(3500, ""), attrs::Align::leftJustified, attrs::Composer::singleLine,
       false, true},
      {"short, total fit", paragraph(3500, ""), attrs::Align::leftJustified, attrs::Composer::paragraph, false, true},
      {"short, balanced", paragraph(3500, ""), attrs::Align::left, attrs::Composer::paragraph, true, true},
      {"numbered", paragraph(16000, ""), attrs::Align::left, attrs::Composer::paragraph, false, true,
       attrs::ListType::numbers},
      {"short, bulleted", paragraph(3500, ""), attrs::Align::leftJustified, attrs::Composer::paragraph, false, true,
       attrs::ListType::bullets},
      {"with a drop cap", paragraph(16000, ""), attrs::Align::left, attrs::Composer::paragraph, false, true,
       attrs::ListType::none, 3},
      // Deeper than the first frame's lines: the lines beside it run on to the second frame.
      {"short, with a drop cap deeper than the first frame", paragraph(3500, ""), attrs::Align::leftJustified,
       attrs::Composer::paragraph, false, true, attrs::ListType::none, 8},
      {"short, single-line composer, with a drop cap deeper than the first frame", paragraph(3500, ""),
       attrs::Align::left, attrs::Composer::singleLine, false, true, attrs::ListType::none, 8},
      {"with a page number as its drop cap", kPage + " " + paragraph(16000, ""), attrs::Align::left,
       attrs::Composer::paragraph, false, false, attrs::ListType::none, 2},
      {"spanning the columns", paragraph(16000, ""), attrs::Align::leftJustified, attrs::Composer::paragraph, false,
       true, attrs::ListType::none, 0, true},
      {"with a tab", paragraph(16000, "\t"), attrs::Align::left, attrs::Composer::paragraph, false, false},
      {"with right-to-left words", paragraph(16000, rtl), attrs::Align::left, attrs::Composer::paragraph, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    std::vector<Item> frames;
    std::vector<std::uint64_t> thread;
    // Frames on pages 0 to 9: the first short and the second tall (it takes more than a part
    // prepared from what the first took), the sixth narrower and the seventh on its page too.
    for (std::size_t f = 0; f < 11; ++f) {
      const std::size_t page = f <= 6 ? (f == 6 ? 5 : f) : f - 1;
      const double height = f == 0 ? 60 : f == 1 ? 700 : f == 5 ? 360 : 330;
      frames.push_back(test::frame_on(10 + f, 1, page, 40, f == 6 ? 420 : 40, f == 5 ? 220 : 300, height));
      thread.push_back(10 + f);
    }
    doc.spreads.push_back(share(spread_of(10, std::move(frames))));
    doc.sections.resize(2);
    doc.sections[1].start = 6;
    TextVariable last;
    last.name = "Last Page";
    last.kind = VarKind::LastPageNumber{true};
    doc.text_variables = {last};
    Story story = story_of(1, c.text, thread);
    story.paras[0].para.edit().align = c.align;
    story.paras[0].para.edit().composer = c.composer;
    story.paras[0].para.edit().balance_ragged = c.balanced;
    story.paras[0].para.edit().list_type = c.list;
    if (c.drop_cap_lines) {
      story.paras[0].para.edit().drop_cap_lines = c.drop_cap_lines;
      story.paras[0].para.edit().drop_cap_chars = 1;
    }
    if (c.span) story.paras[0].para.edit().span_columns = attrs::SpanColumns::span(2);
    add_story(doc, std::move(story));
    ComposeOptions whole;
    whole.prepare_in_parts = false;
    const ComposedStory expected = compose_story(doc, StoryId{1}, whole);
    const ComposedStory parts = compose_story(doc, StoryId{1});
    const bool is_long = c.text.size() > 10000;
    if (c.drop_cap_lines) {
      ASSERT_FALSE(expected.frames[0].lines.empty());
      ASSERT_TRUE(expected.frames[0].lines[0].drop_cap.has_value());
      // The drop cap deeper than the first frame's lines has lines beside it in the second frame.
      if (!is_long) {
        ASSERT_LT(expected.frames[0].lines.size(), c.drop_cap_lines);
      }
    }
    ASSERT_EQ(parts.frames.size(), expected.frames.size());
    std::size_t set = 0;  // frames with lines
    for (std::size_t f = 0; f < parts.frames.size(); ++f) {
      set += expected.frames[f].lines.empty() ? 0 : 1;
      EXPECT_TRUE(parts.frames[f] == expected.frames[f]) << "frame " << f;
    }
    ASSERT_EQ(set, is_long ? parts.frames.size() : 3) << "frames set";
    ASSERT_EQ(expected.overset.has_value(), is_long);
    EXPECT_EQ(parts.overset, expected.overset);
    // The whole rest prepared again on every page but the first comes to many times the paragraph;
    // in parts, to about what the pages show.
    const std::size_t again = composition_work(parts).prepared_again_bytes;
    const std::size_t again_whole = composition_work(expected).prepared_again_bytes;
    if (!c.in_parts) {
      EXPECT_EQ(again, again_whole);
    } else if (is_long) {
      EXPECT_GT(again_whole, 4 * c.text.size());
      EXPECT_LT(again, 2 * c.text.size());
    } else {
      EXPECT_LT(again, again_whole);
    }
  }
}

// A drop cap deeper than its frame's lines, on the grid, whose lines run on into a frame on another
// page with a grid of another step: the lines beside it there are indented by the drop cap drawn in
// the first frame, sized to the grid where the paragraph began, as the lines beside it in the first
// frame are. So when the paragraph is prepared again on the second page for its page number, in
// parts (which the drop cap no longer refuses) as whole, ragged or justified, and when nothing there
// is prepared again.
TEST(ComposeStory, LinesBesideADropCapRunningOnToAnotherGridStandBesideTheDropCapDrawn) {
  // A page number, or digits in its place, every 13 words.
  const auto text = [](const std::string& number) {
    std::string out = "Drop";
    for (std::size_t i = 0; out.size() < 1200; ++i) out += i % 13 == 6 ? " " + number : " composition";
    return out;
  };
  const struct Case {
    const char* name;
    bool page_number;  // its text shows the page number, so it is prepared again on the second page
    attrs::Align align;
  } cases[] = {
      {"page number, ragged", true, attrs::Align::left},
      {"page number, justified", true, attrs::Align::leftJustified},
      {"no page number, ragged", false, attrs::Align::left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    doc.settings.baseline_grid.start = 0;
    doc.settings.baseline_grid.increment = 30;
    TextFrameOptions finer;
    finer.baseline_grid = FrameBaselineGrid{0, 12};
    doc.spreads.push_back(share(spread_of(2, {test::frame_on(10, 1, 0, 40, 40, 500, 75),
                                              frame_item(11, 1, {640, 40, 1140, 440}, finer)})));
    Story story = story_of(1, text(c.page_number ? "\xEE\x80\x80" : "12"), {10, 11});
    auto& para = story.paras[0].para.edit();
    para.align = c.align;
    para.grid_align = attrs::GridAlign::allLines;
    para.drop_cap_lines = 5;
    para.drop_cap_chars = 1;
    add_story(doc, std::move(story));
    ComposeOptions whole;
    whole.prepare_in_parts = false;
    const ComposedStory composed = compose_story(doc, StoryId{1});
    const ComposedStory expected = compose_story(doc, StoryId{1}, whole);
    ASSERT_EQ(composed.frames.size(), 2u);
    ASSERT_EQ(expected.frames.size(), 2u);
    for (std::size_t f = 0; f < 2; ++f) EXPECT_TRUE(composed.frames[f] == expected.frames[f]) << "frame " << f;
    if (c.page_number) {
      EXPECT_LT(composition_work(composed).prepared_again_bytes, composition_work(expected).prepared_again_bytes);
    }
    const LineList& first = composed.frames[0].lines;
    const LineList& next = composed.frames[1].lines;
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(first[0].drop_cap.has_value());
    const Rect drawn = first[0].drop_cap->rect;
    const std::size_t beside_next = 5 - std::min<std::size_t>(first.size(), 5);
    ASSERT_GE(beside_next, 1u) << "lines beside the drop cap in the second frame";
    ASSERT_GE(next.size(), beside_next + 1);
    const auto indent = [](const Line& l) { return l.glyphs.begin()->x - l.left; };
    for (std::size_t i = 1; i < first.size(); ++i) EXPECT_NEAR(indent(first[i]), drawn.x1 - drawn.x0, 1e-9) << i;
    for (std::size_t i = 0; i < beside_next; ++i)
      EXPECT_NEAR(indent(next[i]), drawn.x1 - drawn.x0, 1e-9) << "line " << i << " of the second frame";
    EXPECT_NEAR(indent(next[beside_next]), 0, 1e-9) << "the first line below the drop cap";
  }
}

// Story 1 of the document composed with the breaks kept while balancing and with every try breaking
// afresh, after checking that the two give the same one frame.
std::pair<ComposedStory, ComposedStory> kept_and_afresh(const Document& doc) {
  ComposeOptions afresh;
  afresh.keep_total_fit = false;
  std::pair<ComposedStory, ComposedStory> out{compose_story(doc, StoryId{1}), compose_story(doc, StoryId{1}, afresh)};
  const auto& [kept, expected] = out;
  EXPECT_EQ(kept.frames.size(), 1u);
  if (kept.frames.size() == 1 && expected.frames.size() == 1) EXPECT_TRUE(kept.frames[0] == expected.frames[0]);
  else ADD_FAILURE() << "frames kept " << kept.frames.size() << ", afresh " << expected.frames.size();
  EXPECT_EQ(kept.overset, expected.overset);
  return out;
}

// Justified paragraphs beside text wrap in three columns balanced above a heading that spans them,
// one beside a drop cap: the search tries the columns' depths again and again and breaks the same
// rests beside the same wrap each time; taking the breaks kept from the earlier tries, the story
// comes out as when every try breaks them afresh.
TEST(ComposeStory, BalancingTakesTheBreaksOfTheSameRestKeptFromItsEarlierTries) {
  const char* words[] = {"balance", "the", "columns", "above", "a", "heading", "typography", "of", "wrap"};
  const auto text = [&](std::size_t bytes, std::size_t seed) {
    std::string out;
    for (std::size_t i = 0; out.size() < bytes; ++i) out += (i ? " " : "") + std::string(words[(i * 5 + seed) % 9]);
    return out;
  };
  for (const bool drop_cap : {false, true}) {
    SCOPED_TRACE(drop_cap ? "beside a drop cap" : "no drop cap");
    TextFrameOptions three;
    three.columns = 3;
    three.gutter = 12;
    Document doc;
    doc.spreads.push_back(share(spread_of(1, {frame_item(10, 1, {40, 40, 560, 600}, three),
                                              wrap_item(20, {230, 90, 330, 170})})));
    std::string story_text;
    for (std::size_t p = 0; p < 6; ++p) story_text += text(180 + 70 * p, p) + "\n";
    story_text += "Heading\n" + text(400, 7);
    Story story = story_of(1, story_text, {10});
    for (ParaFormat& f : story.paras) f.para.edit().align = attrs::Align::leftJustified;
    story.paras[6].para.edit().span_columns = attrs::SpanColumns::span(0);
    if (drop_cap) {
      story.paras[2].para.edit().drop_cap_lines = 3;
      story.paras[2].para.edit().drop_cap_chars = 1;
    }
    add_story(doc, std::move(story));
    const auto [kept, expected] = kept_and_afresh(doc);
    EXPECT_GT(composition_work(kept).balancing_tries, 2u);
    EXPECT_GT(composition_work(kept).total_fits_kept, 0u);
    EXPECT_EQ(composition_work(expected).total_fits_kept, 0u);
  }
}

// Many short justified paragraphs beside text wrap, balanced above a heading that spans the columns:
// each try breaks more rests than a handful, and again in the same order. The breaks the first try
// kept are taken on the tries after it, not pushed out before they are asked for again, and the story
// comes out as when every try breaks them afresh.
TEST(ComposeStory, BalancingKeepsTheBreaksOfAllTheRestsOfATry) {
  const char* words[] = {"balance", "the", "columns", "above", "a", "heading", "typography", "of", "wrap"};
  std::string story_text;
  for (std::size_t p = 0; p < 30; ++p) {
    std::string para;
    for (std::size_t i = 0; para.size() < 50 + 7 * (p % 5); ++i)
      para += (i ? " " : "") + std::string(words[(i * 5 + p) % 9]);
    story_text += para + "\n";
  }
  story_text += "Heading\nafter the heading";
  TextFrameOptions three;
  three.columns = 3;
  three.gutter = 12;
  Document doc;
  doc.spreads.push_back(
      share(spread_of(1, {frame_item(10, 1, {40, 40, 560, 700}, three), wrap_item(20, {40, 40, 50, 700}),
                          wrap_item(21, {217, 40, 227, 700}), wrap_item(22, {394, 40, 404, 700})})));
  Story story = story_of(1, story_text, {10});
  for (ParaFormat& f : story.paras) f.para.edit().align = attrs::Align::leftJustified;
  story.paras[30].para.edit().span_columns = attrs::SpanColumns::span(0);
  add_story(doc, std::move(story));
  const auto [kept, expected] = kept_and_afresh(doc);
  // Each try breaks the rest of every one of the 30 paragraphs beside the wrap; most of those of the
  // tries after the first are the same as before.
  const CompositionWork work = composition_work(kept);
  ASSERT_GT(work.balancing_tries, 2u);
  EXPECT_GE(work.total_fits_kept, (work.balancing_tries - 1) * 30 / 2);
  EXPECT_EQ(composition_work(expected).total_fits_kept, 0u);
}

// A paragraph of about 4,000 glyphs, where the breaker goes from total fit to first fit, with page
// numbers that take a digit more on the page it runs on to and one fewer on the pages after (9, 10,
// then 1 and 2 of a new section): its glyphs come to either side of the bound there, or to it, and it
// is prepared again in parts or whole as its glyphs allow. Either way it comes out as when all the
// rest of it is prepared again whole on every page. Some of the lengths are prepared in parts.
TEST(ComposeStory, ParagraphsNearTheFirstFitBoundAreTheSameInParts) {
  const std::string kPage = "\xEE\x80\x80";
  const char* words[] = {"the", "quick", "brown", "dog", "jumps", "over", "a", "lazy", "wizard", "hex", "box"};
  // Plain words, a page number every 40 of them, to some `bytes` bytes.
  const auto paragraph = [&](std::size_t bytes) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
      if (i) text += ' ';
      text += i % 40 == 39 ? kPage : words[(i * 7) % std::size(words)];
    }
    return text;
  };
  std::size_t in_parts = 0;
  for (std::size_t bytes = 3900; bytes <= 4100; bytes += 9) {
    for (const attrs::Align align : {attrs::Align::leftJustified, attrs::Align::left}) {
      SCOPED_TRACE(std::to_string(bytes) + (align == attrs::Align::left ? " bytes, ragged" : " bytes, justified"));
      Document doc;
      std::vector<Item> frames;
      std::vector<std::uint64_t> thread;
      for (std::size_t f = 0; f < 4; ++f) {
        frames.push_back(test::frame_on(10 + f, 1, 8 + f, 40, 40, 300, f == 0 ? 200 : 420));
        thread.push_back(10 + f);
      }
      doc.spreads.push_back(share(spread_of(12, std::move(frames))));
      doc.sections.resize(2);
      doc.sections[1].start = 10;
      doc.sections[1].start_number = 1;
      Story story = story_of(1, paragraph(bytes), thread);
      story.paras[0].para.edit().align = align;
      add_story(doc, std::move(story));
      ComposeOptions whole;
      whole.prepare_in_parts = false;
      const ComposedStory expected = compose_story(doc, StoryId{1}, whole);
      const ComposedStory parts = compose_story(doc, StoryId{1});
      ASSERT_EQ(parts.frames.size(), expected.frames.size());
      ASSERT_FALSE(expected.frames[1].lines.empty());
      for (std::size_t f = 0; f < parts.frames.size(); ++f) EXPECT_TRUE(parts.frames[f] == expected.frames[f]) << "frame " << f;
      EXPECT_EQ(parts.overset, expected.overset);
      in_parts += composition_work(parts).prepared_again_bytes < composition_work(expected).prepared_again_bytes;
    }
  }
  EXPECT_GT(in_parts, 0u);
}

}  // namespace
}  // namespace qv::compose
