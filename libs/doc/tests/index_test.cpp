/*
 * Checks the helper steps behind an index: choosing which topic levels count, pairing them with a
 * level number, and turning page spans into text. The callbacks passed in do the formatting, so
 * the tests can see exactly what each helper hands over.
 */
#include "doc/story/index.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::index {
namespace {

TEST(IndexSteps, KeptTopicsAndTheirPairs) {
  // Blank entries are dropped, and after four kept topics the rest is cut off, so "Extra" is lost.
  // Kept topics are not trimmed: "Cats" still has its tab.
  const std::vector<std::string> topics = {"  ", "Animals", "", "Cats\t", "\xE3\x80\x80", "Tabby", "Kittens", "Extra"};
  EXPECT_EQ(kept_topics(topics), (std::vector<std::string_view>{"Animals", "Cats\t", "Tabby", "Kittens"}));
  EXPECT_TRUE(kept_topics({}).empty());

  // Levels count kept topics only: "Cats" sits at position 3 of the input but gets level 1.
  const auto pairs = topic_pairs(topics, [](std::size_t level, std::string_view topic) {
    return std::pair(std::to_string(level), std::string(topic));
  });
  const std::vector<std::pair<std::string, std::string>> want = {
      {"0", "Animals"}, {"1", "Cats\t"}, {"2", "Tabby"}, {"3", "Kittens"}};
  EXPECT_EQ(pairs, want);
}

TEST(IndexSteps, MultiPageRangesAndRangeTexts) {
  // Spans are zero-based and include both ends, so {1, 4} prints as "2-5"; {0, 0} is a single page
  // and is left out of the multi-page ranges.
  const std::vector<PageSpan> spans = {{0, 0}, {1, 4}, {6, 6}, {8, 9}};
  EXPECT_EQ(multi_page_ranges(spans), (std::vector<PageSpan>{{1, 4}, {8, 9}}));
  EXPECT_TRUE(multi_page_ranges({}).empty());
  const auto texts = range_texts(spans, [](const PageSpan& s) {
    return s.first == s.second ? std::to_string(s.first + 1) : std::to_string(s.first + 1) + "-" + std::to_string(s.second + 1);
  });
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "2-5", "7", "9-10"}));
}

}  // namespace
}  // namespace qv::index
