// Column and frame flow: where paragraphs start, keep options, spanning paragraphs and split regions,
// as the places (frame, column, baseline) their lines take, composed with the plain font database
// (every glyph 6 pt wide at 12 pt, 9.6 pt above and 2.4 pt below the baseline, 14.4 pt leading).
//
// The columns are 120 pt wide (four four-letter words a line) and 141.6 pt high: ten lines, the
// baselines at 9.6 + 14.4 k.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "compose/compose.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/prepare.hpp"
#include "compose/detail/run.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "compose/tests/flow_fixtures.hpp"

namespace qv::compose::flow_test {
namespace {

using test::add_story;
using test::frame_item;
using test::spread_of;
using test::story_of;

using test::baseline_at;
using test::compose_run;
using test::Flowed;
using test::lines_of;
using test::Para;
using test::plain;
using test::with;

constexpr double kHeight = 141.6;

enum class Thread { two_frames, three_columns };

// Two one-column frames on two pages, or one frame of three columns 12 pt apart.
Document document(Thread layout, const std::vector<Para>& paras) {
  if (layout == Thread::two_frames) return test::flow_document({{0, 0, 120, kHeight}, {600, 0, 720, kHeight}}, {}, paras);
  TextFrameOptions three;
  three.columns = 3;
  three.gutter = 12;
  return test::flow_document({{0, 0, 384, kHeight}}, three, paras);
}

// Where a line went.
struct At {
  std::uint64_t frame = 0;
  std::uint64_t column = 0;
  double baseline = 0;
  // Baselines summed line by line come out a few ulps from 9.6 + 14.4 k.
  friend bool operator==(const At& a, const At& b) {
    return a.frame == b.frame && a.column == b.column && std::abs(a.baseline - b.baseline) < 1e-9;
  }
};
std::string text_of(const std::optional<At>& at) {
  if (!at) return "nowhere";
  char buf[96];
  std::snprintf(buf, sizeof buf, "(frame %llu, column %llu, baseline %.2f)", static_cast<unsigned long long>(at->frame),
                static_cast<unsigned long long>(at->column), at->baseline);
  return buf;
}

// Line `line` of paragraph `p`.
std::optional<At> where(const ComposedStory& c, std::uint64_t p, std::size_t line) {
  std::size_t seen = 0;
  for (std::size_t f = 0; f < c.frames.size(); ++f)
    for (const Line& l : c.frames[f].lines)
      if (l.paragraph == p && seen++ == line) return At{f, l.column, l.baseline};
  return std::nullopt;
}

// The next place after the first column's: the second frame, or the second column.
At next_top(Thread layout, int slot = 0) {
  return layout == Thread::two_frames ? At{1, 0, baseline_at(slot)} : At{0, 1, baseline_at(slot)};
}

const auto keep_together = [](attrs::ParaAttrFields& a) { a.keep_lines_together = true; };
const auto keep_with_next = [](attrs::ParaAttrFields& a) { a.keep_with_next = 1; };

TEST(Flow, KeepOptions) {
  struct Expect {
    std::uint64_t paragraph;
    std::size_t line;
    std::function<At(Thread)> at;
  };
  const auto first = [](int slot) { return [slot](Thread) { return At{0, 0, baseline_at(slot)}; }; };
  const auto next = [](int slot) { return [slot](Thread l) { return next_top(l, slot); }; };
  const struct Case {
    const char* name;
    std::vector<Para> paras;
    std::vector<Expect> expect;
    std::uint64_t rewinds;
  } cases[] = {
      {"without keeps the second line of a two-line paragraph goes on alone",
       {plain(9), plain(2)}, {{1, 0, first(9)}, {1, 1, next(0)}}, 0},
      {"a two-line paragraph kept together whose second line does not fit moves whole",
       {plain(9), with(2, keep_together)}, {{1, 0, next(0)}, {1, 1, next(1)}}, 1},
      {"a ten-line paragraph keeping two first and two last lines whose tenth does not fit breaks after its eighth",
       {plain(1), with(10, keep_together)}, {{1, 7, first(8)}, {1, 8, next(0)}, {1, 9, next(1)}}, 1},
      {"its ninth line not fitting changes nothing",
       {plain(2), with(10, keep_together)}, {{1, 7, first(9)}, {1, 8, next(0)}}, 0},
      {"keep last 3 takes a third line along", {plain(1), with(10, [](attrs::ParaAttrFields& a) {
                                                 a.keep_lines_together = true;
                                                 a.keep_last = 3;
                                               })},
       {{1, 6, first(7)}, {1, 7, next(0)}}, 1},
      {"fewer than keep first lines at the column's foot: the paragraph moves whole",
       {plain(9), with(5, keep_together)}, {{1, 0, next(0)}}, 1},
      {"keep all lines moves a paragraph that would break",
       {plain(4), with(7, [](attrs::ParaAttrFields& a) {
          a.keep_lines_together = true;
          a.keep_all_lines = true;
        })},
       {{1, 0, next(0)}, {1, 6, next(6)}}, 1},
      {"a keep-with-next heading moves with its next paragraph",
       {plain(9), with(1, keep_with_next), plain(3)}, {{1, 0, next(0)}, {2, 0, next(1)}}, 1},
      {"a chain of two headings moves whole",
       {plain(8), with(1, keep_with_next), with(1, keep_with_next), plain(3)},
       {{1, 0, next(0)}, {2, 0, next(1)}, {3, 0, next(2)}}, 1},
      {"a keep-with-next paragraph of several lines breaks earlier: its last line goes along",
       {plain(5), with(5, keep_with_next), plain(3)}, {{1, 3, first(8)}, {1, 4, next(0)}, {2, 0, next(1)}}, 1},
      {"kept together, it leaves its two last lines to go along",
       {plain(3), with(7, [](attrs::ParaAttrFields& a) {
          a.keep_with_next = 1;
          a.keep_lines_together = true;
        }),
        plain(3)},
       {{1, 4, first(7)}, {1, 5, next(0)}, {2, 0, next(2)}}, 1},
      {"so does one that began the column",
       {with(10, keep_with_next), plain(3)}, {{0, 8, first(8)}, {0, 9, next(0)}, {1, 0, next(1)}}, 1},
      {"a heading already at a column's top is not pushed again",
       {with(1, keep_with_next), with(1, [](attrs::ParaAttrFields& a) { a.space_before = 200; })},
       {{0, 0, first(0)}, {1, 0, next(0)}}, 0},
      {"a paragraph at a column's top that does not fit stays there",
       {with(12, [](attrs::ParaAttrFields& a) {
          a.keep_lines_together = true;
          a.keep_all_lines = true;
        })},
       {{0, 0, first(0)}, {0, 10, next(0)}}, 0},
  };
  for (const Thread layout : {Thread::two_frames, Thread::three_columns}) {
    for (const Case& c : cases) {
      const Flowed run = compose_run(document(layout, c.paras));
      const std::string name = std::string(layout == Thread::two_frames ? "two frames: " : "three columns: ") + c.name;
      for (const Expect& e : c.expect) {
        const std::optional<At> got = where(run.story, e.paragraph, e.line);
        EXPECT_EQ(got, std::optional<At>(e.at(layout)))
            << name << ": paragraph " << e.paragraph << " line " << e.line << " at " << text_of(got) << ", not "
            << text_of(e.at(layout));
      }
      EXPECT_EQ(run.keep_rewinds, c.rewinds) << name;
      EXPECT_FALSE(run.story.overset) << name;
    }
  }
}

TEST(Flow, ParagraphStarts) {
  const Document three = document(Thread::three_columns, {with(1, [](attrs::ParaAttrFields& a) {
                                                           a.start_paragraph = attrs::StartParagraph::nextColumn;
                                                         }),
                                                         plain(1)});
  // nextColumn at the top of an empty column does nothing.
  EXPECT_EQ(where(compose_run(three).story, 0, 0), std::optional<At>(At{0, 0, baseline_at(0)}));
  // After a column break the next paragraph starts a column; its own nextColumn does nothing there.
  Document broken = three;
  {
    Story story = *broken.story(StoryId{1});
    story.insert(story.para_ranges()[0].end, "\xEE\x80\x82");
    story.paras[1].para.edit().start_paragraph = attrs::StartParagraph::nextColumn;
    add_story(broken, std::move(story));
  }
  EXPECT_EQ(where(compose_run(broken).story, 1, 0), std::optional<At>(At{0, 1, baseline_at(0)}));

  // Three frames on pages numbered 1, 2 and 3.
  Document pages;
  pages.spreads.push_back(share(spread_of(3, {frame_item(10, 1, {0, 0, 120, kHeight}),
                                              frame_item(11, 1, {600, 0, 720, kHeight}),
                                              frame_item(12, 1, {1200, 0, 1320, kHeight})})));
  const struct {
    const char* name;
    const char* text;
    std::uint64_t frame;
  } breaks[] = {
      {"after a page break the next page, with room left", "one\xEE\x80\x84\ntwo", 1},
      {"after an odd-page break the next odd page, the even page's frame skipped", "one\xEE\x80\x91\ntwo", 2},
      {"after an even-page break the next even page", "one\xEE\x80\x92\ntwo", 1},
      {"a page break in the middle of a paragraph", "one\xEE\x80\x84two", 1},
  };
  for (const auto& b : breaks) {
    Document d = pages;
    add_story(d, story_of(1, b.text, {10, 11, 12}));
    const ComposedStory c = compose_run(d).story;
    const std::optional<At> at = where(c, std::string_view(b.text).find('\n') == std::string_view::npos ? 0 : 1,
                                       std::string_view(b.text).find('\n') == std::string_view::npos ? 1 : 0);
    ASSERT_TRUE(at) << b.name;
    EXPECT_EQ(at->frame, b.frame) << b.name;
    EXPECT_NEAR(at->baseline, baseline_at(0), 1e-9) << b.name;
  }
}

// The lines of the region above a span or of a split region, by column.
struct Columns {
  std::vector<int> lines;
  double deepest = 0;
};
Columns columns_of(const ComposedStory& c, std::uint64_t from, std::uint64_t to) {
  Columns out;
  out.lines.assign(3, 0);
  for (const Line& l : c.frames[0].lines)
    if (l.paragraph >= from && l.paragraph < to) {
      ++out.lines[l.column];
      out.deepest = std::max(out.deepest, l.baseline + l.descent);
    }
  return out;
}

TEST(Flow, SpanningHeadingBalancesTheColumnsAboveIt) {
  const auto span = [](attrs::ParaAttrFields& a) { a.span_columns = attrs::SpanColumns::span(0); };
  const Flowed run = compose_run(document(Thread::three_columns, {plain(7), plain(3), with(1, span), plain(4)}));
  ASSERT_FALSE(run.story.overset);
  // Ten lines over three columns: none can end higher than four lines down (three a column hold
  // nine), and every column holds some.
  const Columns above = columns_of(run.story, 0, 2);
  EXPECT_EQ(above.lines, (std::vector<int>{4, 4, 2}));
  const double least = baseline_at(3) + 2.4;
  EXPECT_LE(above.deepest, least + 0.5);
  EXPECT_GE(run.span_attempts, 1u);
  EXPECT_LE(run.span_attempts, 16u);
  // The heading spans the frame below the deepest line; the text after it starts below it in each
  // column it reaches.
  const Line* heading = nullptr;
  for (const Line& l : run.story.frames[0].lines)
    if (l.paragraph == 2) heading = &l;
  ASSERT_NE(heading, nullptr);
  EXPECT_NEAR(heading->baseline, baseline_at(4), 1e-9);
  EXPECT_EQ(heading->column, 0u);
  EXPECT_DOUBLE_EQ(heading->left, 0);
  EXPECT_DOUBLE_EQ(heading->right, 384);
  EXPECT_EQ(where(run.story, 3, 0), std::optional<At>(At{0, 0, baseline_at(5)}));
  EXPECT_EQ(where(run.story, 3, 4), std::nullopt);
  // Four lines after the heading in a column that holds five below it: all in the first column.
  EXPECT_EQ(where(run.story, 3, 3), std::optional<At>(At{0, 0, baseline_at(8)}));

  // In the second of two frames of two columns, the region above a span begins with a paragraph
  // that began in the first frame: its columns are balanced all the same (set again from the first
  // frame, the try has not left the span's frame before reaching it).
  {
    TextFrameOptions two;
    two.columns = 2;
    two.gutter = 12;
    Document doc;
    doc.spreads.push_back(share(spread_of(2, {frame_item(10, 1, {0, 0, 252, kHeight}, two),
                                              frame_item(11, 1, {600, 0, 852, kHeight}, two)})));
    Story story = story_of(1, lines_of(23) + "\n" + lines_of(5) + "\n" + lines_of(1), {10, 11});
    for (ParaFormat& f : story.paras) f.para.edit().hyphenate = false;
    span(story.paras[2].para.edit());
    add_story(doc, std::move(story));
    const Flowed crossing = compose_run(doc);
    ASSERT_FALSE(crossing.story.overset);
    ASSERT_EQ(crossing.story.frames.size(), 2u);
    // Three lines of the first paragraph and five of the second: four in each column.
    std::vector<int> per_column(2, 0);
    for (const Line& l : crossing.story.frames[1].lines)
      if (l.paragraph < 2) ++per_column[l.column];
    EXPECT_EQ(per_column, (std::vector<int>{4, 4}));
    EXPECT_EQ(where(crossing.story, 2, 0), std::optional<At>(At{1, 0, baseline_at(4)}));
  }

  // A frame of one column accepts the span at once.
  const Flowed one = compose_run(document(Thread::two_frames, {plain(3), with(1, span), plain(2)}));
  EXPECT_EQ(one.span_attempts, 0u);
  EXPECT_EQ(where(one.story, 1, 0), std::optional<At>(At{0, 0, baseline_at(3)}));
  EXPECT_EQ(where(one.story, 2, 0), std::optional<At>(At{0, 0, baseline_at(4)}));
}

// `n` lines of two two-letter words, in a sub-column 36 pt wide.
std::string sub_lines_of(int n) {
  std::string out;
  for (int i = 0; i < 2 * n; ++i) out += i ? " ab" : "ab";
  return out;
}

// A search's later tries take the breaks and laid-out lines of its region's paragraphs from the
// earlier tries: the composition must come out as when every try set them afresh, whose digest this is.
TEST(Flow, BalancedStoryComposesAsWhenEveryTrySetItsLinesAfresh) {
  const auto span = [](attrs::ParaAttrFields& a) { a.span_columns = attrs::SpanColumns::span(0); };
  const Flowed run = compose_run(document(Thread::three_columns, {plain(5), plain(3), with(2, span), plain(6),
                                                                   plain(2), with(1, span), plain(3)}));
  EXPECT_GE(run.span_attempts, 4u);
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
  for (const FrameText& f : run.story.frames)
    for (const Line& l : f.lines) {
      for (const std::uint64_t v : {l.paragraph, l.start, l.end, std::uint64_t{l.column}, bits(l.baseline),
                                    bits(l.left), bits(l.right), bits(l.end_x), bits(l.word_space)})
        mix(v);
      for (const PlacedGlyph& g : l.glyphs) {
        mix(g.offset);
        mix(bits(g.x));
        mix(bits(g.y));
      }
    }
  EXPECT_EQ(h, 0xd3177ddc2f40b1daull);
}

TEST(Flow, SplitRegionsBalanceTheirSubColumns) {
  const auto split = [](attrs::ParaAttrFields& a) {
    a.span_columns = attrs::SpanColumns::split(3);
    a.split_inside_gutter = 6;
  };
  // Two lines of text, a region of nine lines in two paragraphs, and text after it.
  const Document doc = document(Thread::three_columns, {plain(2), {sub_lines_of(5), split}, {sub_lines_of(4), split},
                                                        plain(1)});
  const Flowed run = compose_run(doc);
  ASSERT_FALSE(run.story.overset);
  EXPECT_GE(run.split_attempts, 1u);
  EXPECT_LE(run.split_attempts, 16u);
  // Three lines in each of the three sub-columns (36 pt wide, 6 pt apart), from the third line down.
  int lines = 0;
  for (const Line& l : run.story.frames[0].lines) {
    if (l.paragraph != 1 && l.paragraph != 2) continue;
    const int sub = static_cast<int>(std::lround(l.left / 42));
    EXPECT_DOUBLE_EQ(l.left, 42.0 * sub) << "line " << lines;
    EXPECT_DOUBLE_EQ(l.right, 42.0 * sub + 36) << "line " << lines;
    EXPECT_NEAR(l.baseline, baseline_at(2 + lines % 3), 1e-9) << "line " << lines;
    EXPECT_EQ(sub, lines / 3) << "line " << lines;
    EXPECT_EQ(l.column, 0u);
    ++lines;
  }
  EXPECT_EQ(lines, 9);
  // The text after it goes on at full width below the region's deepest line.
  const std::optional<At> after = where(run.story, 3, 0);
  EXPECT_EQ(after, std::optional<At>(At{0, 0, baseline_at(5)}));

  // A region longer than its column crosses into the next one, where what is left of it is
  // balanced: thirty lines fill the first column's sub-columns, the other six go two a sub-column.
  const Flowed crossing = compose_run(document(Thread::three_columns, {{sub_lines_of(36), split}, plain(1)}));
  ASSERT_FALSE(crossing.story.overset);
  std::vector<int> per_sub(6, 0);
  for (const Line& l : crossing.story.frames[0].lines)
    if (l.paragraph == 0) ++per_sub[3 * l.column + static_cast<std::size_t>(std::lround((l.left - 132.0 * l.column) / 42))];
  EXPECT_EQ(per_sub, (std::vector<int>{10, 10, 10, 2, 2, 2}));
  EXPECT_EQ(where(crossing.story, 1, 0), std::optional<At>(At{0, 1, baseline_at(2)}));
}

// Seeded random stories in random threads: keep options, spans and splits, start settings and break
// characters, very tall paragraphs kept whole. Whatever the run corrects, it ends within its budgets,
// no line leaves its column (or the frame, for a spanning one) and the lines plus the overset show
// the whole story in order.
TEST(Flow, RandomStoriesStayInsideTheirColumnsAndBudgets) {
  const char* const breaks[] = {"\xEE\x80\x82", "\xEE\x80\x83", "\xEE\x80\x84", "\xEE\x80\x91", "\xEE\x80\x92"};
  const attrs::StartParagraph starts[] = {attrs::StartParagraph::nextColumn, attrs::StartParagraph::nextFrame,
                                          attrs::StartParagraph::nextPage, attrs::StartParagraph::nextOddPage,
                                          attrs::StartParagraph::nextEvenPage};
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto chance = [&](int percent) { return pick(1, 100) <= percent; };

    // One to four frames of one to three columns on a spread of pages, some sharing a page.
    const int frame_count = pick(1, 4);
    std::vector<Item> items;
    std::vector<std::uint64_t> thread;
    int page = 0;
    for (int f = 0; f < frame_count; ++f) {
      if (f > 0 && chance(70)) ++page;
      TextFrameOptions options;
      options.columns = static_cast<std::uint32_t>(pick(1, 3));
      options.gutter = 12;
      const double width = options.columns * 120.0 + (options.columns - 1) * 12.0;
      const double top = f % 2 ? 400 : 0;
      items.push_back(frame_item(10 + f, 1, {600.0 * page, top, 600.0 * page + width, top + 14.4 * pick(3, 12)},
                                 options));
      thread.push_back(10 + f);
    }
    Document doc;
    doc.spreads.push_back(share(spread_of(static_cast<std::size_t>(page + 1), std::move(items))));

    const int para_count = pick(1, 24);
    std::vector<bool> spanning(static_cast<std::size_t>(para_count), false);
    std::vector<std::uint32_t> split_into(static_cast<std::size_t>(para_count), 0);
    std::string text;
    for (int p = 0; p < para_count; ++p) {
      if (p) text += "\n";
      text += chance(10) ? lines_of(pick(20, 40)) : lines_of(pick(0, 8));
      if (chance(8)) text += breaks[pick(0, 4)];
    }
    Story story = story_of(1, text, thread);
    const bool splits_alike = chance(50);
    for (int p = 0; p < para_count; ++p) {
      attrs::ParaAttrFields& a = story.paras[static_cast<std::size_t>(p)].para.edit();
      a.hyphenate = false;
      if (chance(20)) a.keep_with_next = static_cast<std::uint32_t>(pick(1, 3));
      if (chance(30)) {
        a.keep_lines_together = true;
        a.keep_all_lines = chance(40);
        a.keep_first = static_cast<std::uint32_t>(pick(0, 4));
        a.keep_last = static_cast<std::uint32_t>(pick(0, 4));
      }
      if (chance(10)) {
        a.span_columns = attrs::SpanColumns::span(static_cast<std::uint32_t>(pick(0, 3)));
        spanning[static_cast<std::size_t>(p)] = a.span_columns->columns != 1;
      } else if (chance(12)) {
        a.span_columns = attrs::SpanColumns::split(splits_alike ? 2 : static_cast<std::uint32_t>(pick(2, 4)));
        split_into[static_cast<std::size_t>(p)] = a.span_columns->columns;
      }
      if (chance(5)) a.start_paragraph = starts[pick(0, 4)];
      if (chance(10)) a.space_before = pick(0, 30);
    }
    add_story(doc, std::move(story));

    const Flowed run = compose_run(doc);
    const ComposedStory& c = run.story;
    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_LE(run.keep_rewinds, run.keep_budget);
    std::uint64_t shown = 0;  // how far the lines have shown the story
    const auto separators_only = [&](std::uint64_t from, std::uint64_t to) {
      for (std::uint64_t i = from; i < to; ++i)
        if (text[i] != '\n') return false;
      return true;
    };
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      const FrameText& frame = c.frames[f];
      for (const Line& l : frame.lines) {
        ASSERT_LT(l.column, frame.columns.size()) << "frame " << f;
        const Rect& col = frame.columns[l.column];
        const double right = spanning[l.paragraph] ? frame.columns.back().x1 : col.x1;
        EXPECT_GE(l.left, col.x0 - 1e-6) << "frame " << f << " paragraph " << l.paragraph;
        EXPECT_LE(l.right, right + 1e-6) << "frame " << f << " paragraph " << l.paragraph;
        if (const std::uint32_t n = split_into[l.paragraph]) {
          bool inside = false;
          for (std::uint32_t i = 0; i < n; ++i) {
            const Rect sub = detail::split_measure(col, n, 6, 0, i);
            inside = inside || (l.left >= sub.x0 - 1e-6 && l.right <= sub.x1 + 1e-6);
          }
          EXPECT_TRUE(inside) << "frame " << f << " paragraph " << l.paragraph << ": [" << l.left << ", " << l.right
                              << "] in no sub-column";
        }
        EXPECT_GE(l.baseline - l.ascent, col.y0 - 1e-6) << "frame " << f << " paragraph " << l.paragraph;
        EXPECT_LE(l.baseline + l.descent, col.y1 + 0.01) << "frame " << f << " paragraph " << l.paragraph;
        EXPECT_TRUE(l.start >= shown && separators_only(shown, l.start))
            << "frame " << f << " paragraph " << l.paragraph << ": a line at " << l.start << " after " << shown;
        shown = std::max(shown, l.end);
      }
    }
    const std::uint64_t rest = c.overset.value_or(text.size());
    EXPECT_TRUE(rest >= shown && separators_only(shown, rest)) << "the lines end at " << shown << ", the rest at " << rest;
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace qv::compose::flow_test
