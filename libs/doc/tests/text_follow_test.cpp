#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "doc/story/story.hpp"
#include "doc/story/text_follow.hpp"

namespace qv {
namespace {

// Whether the logged stretches turn `before` into `after`: every byte outside them is the same
// byte, shifted by what the stretches before it grew or shrank.
::testing::AssertionResult explains(std::string_view before, std::string_view after,
                                    std::span<const TextReplaced> replaced) {
  std::size_t from = 0;  // in before
  std::size_t to = 0;    // in after
  for (const TextReplaced& r : replaced) {
    if (r.at < from || r.at + r.removed > before.size()) return ::testing::AssertionFailure() << "stretch out of order";
    const std::size_t same = r.at - from;
    if (before.substr(from, same) != after.substr(to, same)) return ::testing::AssertionFailure() << "bytes before " << r.at;
    from = r.at + r.removed;
    to += same + r.inserted;
  }
  if (before.substr(from) != after.substr(std::min(to, after.size())) || before.size() - from != after.size() - to)
    return ::testing::AssertionFailure() << "the rest";
  return ::testing::AssertionSuccess();
}

// Random typing, deleting, replacing and formatting: each step's log entry says truly how the text
// changed, and the chain leads from any earlier text to the current one.
TEST(TextLog, EveryEditIsLoggedAsItChangedTheText) {
  std::mt19937 rng(7);
  Story story(StoryId{1});
  std::vector<std::pair<std::uint64_t, std::string>> seen{{story.text.stamp(), std::string(story.text)}};
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
  for (int step = 0; step < 300; ++step) {
    const std::string before = story.text;
    const std::uint64_t stamp = story.text.stamp();
    const std::size_t a = pick(before.size()), b = pick(before.size());
    const std::size_t lo = std::min(a, b), hi = std::max(a, b);
    switch (pick(3)) {
      case 0: story.insert(lo, pick(1) ? "ab" : "x\ny"); break;
      case 1: story.delete_(lo, hi); break;
      case 2: story.replace(lo, hi, pick(1) ? "" : "QRS"); break;
      default: story.format_chars(lo, hi, [](CharFormat& f) { f.over.edit().tracking = 10; }); break;
    }
    const std::optional<std::vector<TextEdit>> log = story.text_edits_since(stamp);
    ASSERT_TRUE(log) << step;
    if (story.text.stamp() == stamp) continue;
    ASSERT_EQ(log->size(), 1u) << step;
    EXPECT_TRUE(explains(before, std::string_view(story.text), log->front().replaced())) << step;
    seen.emplace_back(story.text.stamp(), std::string(story.text));
  }
  // From a text some edits back, the edits one after another lead to the current text.
  const auto& [stamp, old] = seen[seen.size() - 20];
  const std::optional<std::vector<TextEdit>> chain = story.text_edits_since(stamp);
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->size(), 19u);
  // No copy shared the log, so it reaches back to the first edit; a copy edited keeps the last ones.
  EXPECT_TRUE(story.text_edits_since(seen.front().first));
  Story copy = story;
  copy.insert(0, "z");
  EXPECT_FALSE(copy.text_edits_since(seen.front().first));
  EXPECT_TRUE(copy.text_edits_since(stamp));
}

// A copy edited many times over, as a command edits its own copy of a story, keeps every edit from
// the text it was copied from, so a range follows them exactly; each later copy starts from a short
// log, so one edit per copy (typing, a command per key) never copies more than the last few.
TEST(TextLog, ACopyKeepsAllItsEditsAndStartsShort) {
  const Story before = Story::with_text(StoryId{1}, "Hello world", ParaFormat{});
  Story after = before;
  for (int k = 0; k < 3 * static_cast<int>(Story::kJournalLength); ++k) {
    if (k % 2) {
      after.insert(0, "x");
    } else {
      after.insert(after.text.size(), "y");
    }
    if (k % 3 == 0) after.replace(0, 1, "ab");
  }
  const TextChanges changes = text_changes(before, after);
  EXPECT_TRUE(changes.exact);
  const std::optional<std::pair<std::uint64_t, std::uint64_t>> range = follow_range(6, 11, changes);
  ASSERT_TRUE(range);
  EXPECT_EQ(std::string_view(after.text).substr(range->first, range->second - range->first), "world");

  Story typed = after;
  for (int k = 0; k < 100; ++k) {
    Story next = typed;
    next.insert(next.text.size(), "t");
    typed = std::move(next);
    ASSERT_LE(typed.text_log->size(), Story::kJournalLength) << k;
  }
  EXPECT_GT(after.text_log->size(), Story::kJournalLength);
  EXPECT_FALSE(typed.text_edits_since(before.text.stamp()));
}

// Pasting a story inserts it run by run: a paste of more runs than the log's length, just before a
// range, leaves the range on its own text and not over what was pasted.
TEST(TextLog, APasteOfManyRunsIsFollowedExactly) {
  Story source(StoryId{2});
  for (int k = 0; k < 40; ++k) source.insert(source.text.size(), "wo");
  for (std::size_t k = 0; k < 40; ++k) {
    source.format_chars(2 * k, 2 * k + 1, [](CharFormat& f) { f.over.edit().tracking = 10; });
  }
  ASSERT_GT(source.chars.size(), 2 * Story::kJournalLength);
  const Story before = Story::with_text(StoryId{1}, "Hello world", ParaFormat{});
  Story after = before;
  std::uint64_t next_id = 100;
  after.insert_story(6, source, next_id);
  const TextChanges changes = text_changes(before, after);
  EXPECT_TRUE(changes.exact);
  const std::optional<std::pair<std::uint64_t, std::uint64_t>> range = follow_range(6, 11, changes);
  ASSERT_TRUE(range);
  EXPECT_EQ(*range, (std::pair<std::uint64_t, std::uint64_t>{86, 91}));
}

TEST(TextLog, AReplacementIsOneStretch) {
  Story story = Story::with_text(StoryId{1}, "Hello world", ParaFormat{});
  const std::uint64_t stamp = story.text.stamp();
  story.replace(6, 11, "planet");
  const std::optional<std::vector<TextEdit>> log = story.text_edits_since(stamp);
  ASSERT_TRUE(log);
  ASSERT_EQ(log->size(), 1u);
  EXPECT_EQ(log->front().replaced().front(), (TextReplaced{6, 5, 6}));
}

// Changes the log cannot give are estimated from the texts' shared start and end: a range inside
// the changed stretch keeps its place within the new stretch and goes only when nothing replaced
// its deleted text.
TEST(TextLog, EstimatedChangesKeepRangesInsideTheStretch) {
  struct Case {
    const char* before;
    const char* after;
    std::uint64_t start, end;
    const char* want;
  };
  const Case cases[] = {
      {"aaXbbYcc", "aaXXbbYYcc", 4, 5, "[4,7)"},  // between two changes: an estimate, kept
      {"Hello world", "Oh, Hello world", 6, 11, "[10,15)"},
      {"Hello world", "Hello", 6, 11, "gone"},
      {"Hello world", "Hello there", 6, 11, "[6,11)"},
      {"Hello world", "Hello w", 6, 11, "[6,7)"},
  };
  for (const Case& c : cases) {
    const Story a = Story::with_text(StoryId{1}, c.before, ParaFormat{});
    const Story b = Story::with_text(StoryId{1}, c.after, ParaFormat{});
    const TextChanges changes = text_changes(a, b);
    EXPECT_FALSE(changes.exact);
    const auto range = follow_range(c.start, c.end, changes);
    const std::string got = range ? "[" + std::to_string(range->first) + "," + std::to_string(range->second) + ")" : "gone";
    EXPECT_EQ(got, c.want) << c.before << " -> " << c.after;
  }
}

}  // namespace
}  // namespace qv
