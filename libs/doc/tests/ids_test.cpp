/*
 * Checks how ids are printed, compared, hashed and handed out, and how document errors word their
 * messages. The printed forms matter twice, since the error messages embed them.
 */
#include "doc/ids.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>
#include <vector>

#include "doc/error.hpp"

namespace qv {
namespace {

constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

TEST(Ids, TextForms) {
  EXPECT_EQ(to_string(ItemId{12}), "i12");
  EXPECT_EQ(to_string(StoryId{3}), "s3");
  EXPECT_EQ(to_string(SpreadId{7}), "sp7");
  EXPECT_EQ(to_string(LayerId{1}), "l1");
  // The largest 64-bit value must print in full, without a sign or loss of digits.
  EXPECT_EQ(to_string(ItemId{kTop}), "i18446744073709551615");
  std::string sink = "at ";
  // append_to adds to the text already in the string instead of replacing it.
  append_to(sink, ItemId{0});
  EXPECT_EQ(sink, "at i0");
}

TEST(Ids, StoryDebugForms) {
  EXPECT_EQ(debug_string(StoryId{7}), "StoryId(7)");
  EXPECT_EQ(debug_string(std::optional<StoryId>{}), "None");
  EXPECT_EQ(debug_string(std::optional<StoryId>{StoryId{7}}), "Some(StoryId(7))");
}

TEST(Ids, OrderAndHashFollowTheNumber) {
  EXPECT_LT(ItemId{2}, ItemId{10});
  EXPECT_EQ(AssetId{5}, AssetId{5});
  const std::unordered_set<PageId> pages{PageId{1}, PageId{2}, PageId{1}};
  EXPECT_EQ(pages.size(), 2u);
}

TEST(Ids, NextLocalId) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> ids;
    std::uint64_t want;
  };
  // Normally the answer is the largest id plus one, so {3, 1} gives 4. When the largest is already
  // kTop, adding one would overflow, so the lowest unused number from 1 up is taken: {1, 2, 5,
  // kTop} gives 3. Zero is never handed out, and repeats change nothing.
  const Case cases[] = {
      {"empty", {}, 1},
      {"unordered", {3, 1}, 4},
      {"only zero", {0}, 1},
      {"largest at top takes the first gap", {1, 2, 5, kTop}, 3},
      {"only the top", {kTop}, 1},
      {"repeats and zero at top", {kTop, 0, 1, 1, 2, kTop}, 3},
      {"one below the top", {kTop - 1}, kTop},
  };
  for (const Case& c : cases) EXPECT_EQ(ids::next_local_id(c.ids), c.want) << c.name;
}

TEST(Ids, CounterHoldsTheLastIdGiven) {
  std::uint64_t next_id = 1;
  // The counter is raised first and then returned: starting at 1, the first id given is 2.
  EXPECT_EQ(ids::take(next_id), 2u);
  EXPECT_EQ(ids::take(next_id), 3u);
  EXPECT_EQ(next_id, 3u);
}

TEST(DocError, Messages) {
  struct Case {
    DocError error;
    const char* want;
  };
  // Pages are named by a bare number, whereas the item, story and layer errors use the prefixed id
  // form.
  const Case cases[] = {
      {DocError::NoSuchItem{ItemId{12}}, "no such item i12"},
      {DocError::NoSuchStory{StoryId{3}}, "no such story s3"},
      {DocError::NoSuchPage{4}, "no such page 4"},
      {DocError::NoSuchLayer{LayerId{1}}, "no such layer l1"},
      {DocError::other("duplicate item id i5"), "duplicate item id i5"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.want);
  EXPECT_EQ(DocError(DocError::NoSuchPage{4}).kind(), DocError::Kind::NoSuchPage);
}

}  // namespace
}  // namespace qv
