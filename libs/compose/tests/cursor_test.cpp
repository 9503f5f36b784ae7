#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/frame_spec.hpp"
#include "compose/tests/doc_fixtures.hpp"

namespace qv::compose {
namespace {

using attrs::StartParagraph;

// Frames on pages by index (none: a frame on a parent spread), each with `cols` columns.
struct Thread {
  std::vector<FrameSpec> specs;
  std::vector<std::vector<Rect>> columns;
};

Thread thread_on(const std::vector<std::optional<std::uint64_t>>& pages, std::size_t cols = 2) {
  Thread t;
  for (const auto& page : pages) {
    FrameSpec s;
    s.page_index = page;
    t.specs.push_back(s);
    t.columns.emplace_back(cols, Rect{0, 0, 100, 100});
  }
  return t;
}

struct Where {
  std::uint64_t frame;
  std::uint64_t column;
};

TEST(Cursor, MovesByKind) {
  // Pages 0 0 1 2 3: page numbers are index + 1, so pages 0 and 2 are odd.
  const Thread t = thread_on({0, 0, 1, 2, 3});
  const Document doc;
  struct Case {
    std::string name;
    Where from;
    StartParagraph kind;
    Where want;
  };
  const std::vector<Case> cases = {
      {"anywhere stays", {0, 0}, StartParagraph::anywhere, {0, 0}},
      {"next column", {0, 0}, StartParagraph::nextColumn, {0, 1}},
      {"next column after the last is the next frame", {0, 1}, StartParagraph::nextColumn, {1, 0}},
      {"next frame", {0, 0}, StartParagraph::nextFrame, {1, 0}},
      {"next page skips frames of the same page", {0, 1}, StartParagraph::nextPage, {2, 0}},
      {"next even page (page number 2)", {0, 0}, StartParagraph::nextEvenPage, {2, 0}},
      {"next odd page skips page 2", {0, 0}, StartParagraph::nextOddPage, {3, 0}},
      {"no odd page after page 3: past the last frame", {3, 0}, StartParagraph::nextOddPage, {5, 0}},
      {"past the last frame stays past", {5, 0}, StartParagraph::nextFrame, {5, 0}},
  };
  for (const Case& c : cases) {
    Cursor cur;
    cur.frame = c.from.frame;
    cur.column = c.from.column;
    cur.band_top = 50;
    cur.start(c.kind, t.columns, t.specs, doc);
    EXPECT_EQ(cur.frame, c.want.frame) << c.name;
    EXPECT_EQ(cur.column, c.want.column) << c.name;
    if (c.kind != StartParagraph::anywhere && c.from.frame < t.specs.size()) {
      EXPECT_FALSE(cur.band_top) << c.name;
    }
  }
}

TEST(Cursor, FramesWithoutPagesStopThePageSearch) {
  const Thread t = thread_on({0, std::nullopt, 1});
  const Document doc;
  Cursor cur;
  cur.start(StartParagraph::nextPage, t.columns, t.specs, doc);
  EXPECT_EQ(cur.frame, 1u);
  cur.frame = 0;
  cur.start(StartParagraph::nextEvenPage, t.columns, t.specs, doc);
  EXPECT_EQ(cur.frame, 1u);
  // From a frame without a page, next page is simply the next frame.
  cur.start(StartParagraph::nextPage, t.columns, t.specs, doc);
  EXPECT_EQ(cur.frame, 2u);
}

// A span carried in a frame sets every further column of that frame below it; entering a new frame
// drops it. An open split region is re-armed in each new column.
TEST(Cursor, SpanCarryAndSplitRearm) {
  const Thread t = thread_on({0, 1}, 3);
  const Document doc;
  Cursor cur;
  cur.paragraph = 4;
  cur.span_carry = SpanCarry{.bottom = 40, .top = 10, .baseline = 37, .descent = 3, .aux = 0.5, .aux2 = 6};
  cur.split = SplitRegion{};
  cur.split->index = 1;
  cur.split->has_text = true;
  cur.split->lines = 5;
  cur.band_top = 90;
  cur.next_column(t.columns);
  EXPECT_EQ(cur.column, 1u);
  EXPECT_EQ(cur.band_top, 37);
  EXPECT_EQ(cur.band_height, 3);
  EXPECT_EQ(cur.band_aux2, 6);
  ASSERT_TRUE(cur.split);
  EXPECT_EQ(cur.split->band_top, 37);
  EXPECT_EQ(cur.split->bottom, 40);
  EXPECT_EQ(cur.split->index, 0u);
  EXPECT_FALSE(cur.split->has_text);
  EXPECT_EQ(cur.split->lines, 0u);
  EXPECT_EQ(cur.split->paragraph, 4u);

  cur.next_column(t.columns);
  cur.next_column(t.columns);
  EXPECT_EQ(cur.frame, 1u);
  EXPECT_EQ(cur.column, 0u);
  EXPECT_FALSE(cur.span_carry);
  EXPECT_FALSE(cur.band_top);
  EXPECT_EQ(cur.band_aux2, 0);
  EXPECT_EQ(cur.frame_start_paragraph, 4u);
  ASSERT_TRUE(cur.split);
  EXPECT_FALSE(cur.split->band_top);
  EXPECT_FALSE(cur.split->bottom);
}

// Limit tables are shared with snapshots and copied on change, so a snapshot keeps its limits.
TEST(Cursor, LimitTablesAreCopiedOnWrite) {
  Cursor cur;
  set_limit(cur.span_limits, SpanKey{0, 3}, 120.0);
  const Cursor snapshot = cur;
  set_limit(cur.span_limits, SpanKey{0, 3}, 90.0);
  set_limit(cur.span_limits, SpanKey{1, 3}, 10.0);
  EXPECT_EQ(limit_of(snapshot.span_limits, SpanKey{0, 3}), 120.0);
  EXPECT_EQ(limit_of(cur.span_limits, SpanKey{0, 3}), 90.0);
  EXPECT_EQ(cur.span_limits->size(), 2u);
  set_limit(cur.span_limits, SpanKey{0, 3}, std::nullopt);
  EXPECT_FALSE(limit_of(cur.span_limits, SpanKey{0, 3}));
  EXPECT_EQ(limit_of(snapshot.span_limits, SpanKey{0, 3}), 120.0);
}

}  // namespace
}  // namespace qv::compose
