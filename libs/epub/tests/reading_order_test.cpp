#include "epub/reading_order.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "doc/limits.hpp"
#include "epub/tests/epub_test_util.hpp"

namespace qv::epub {
namespace {

using namespace qv::epub::test;

Block story_block(std::uint64_t id) { return {Block::Story{StoryId{id}}}; }
Block image_block(std::uint64_t id) { return {Block::Image{ItemId{id}}}; }

TEST(LanguageTag, TagsAndWhatIsNotOne) {
  const struct {
    std::string text;
    std::string_view want;
  } cases[] = {
      {"en", "en"},
      {"en-US", "en-US"},
      {"zh-Hant-TW", "zh-Hant-TW"},
      {"de-CH-1996", "de-CH-1996"},
      {"abcdefgh", "abcdefgh"},     // eight letters first
      {"EN-us", "EN-us"},           // case untouched
      {"x", "und"},                 // one letter first
      {"abcdefghi", "und"},         // nine letters first
      {"1a", "und"},                // a digit in the first subtag
      {"en_US", "und"},
      {"en--US", "und"},
      {"en-", "und"},
      {"-en", "und"},
      {"en-abcdefghi", "und"},      // a subtag of nine
      {"en-a", "en-a"},             // one character after the first
      {"", "und"},
      {"en-\xC3\xA9", "und"},
  };
  for (const auto& c : cases) EXPECT_EQ(language_tag(c.text), c.want) << c.text;
  // 63 bytes pass, 64 do not, however well formed.
  std::string tag = "en";
  for (int i = 0; i < 6; ++i) tag += "-abcdefgh";
  tag += "-abcdef";
  ASSERT_EQ(tag.size(), 63u);
  EXPECT_EQ(language_tag(tag), tag);
  EXPECT_EQ(language_tag(tag + "g"), "und");
}

TEST(ReadingOrder, PageModeSortsByPageThenTopThenLeft) {
  Document doc = doc_with({1, 2});
  // Spread 0 (page 0): a lower frame first in the list, then an upper one.
  add_story(doc, make_story(10, "lower"), {10, 200, 100, 250}, 0);
  add_story(doc, make_story(20, "upper"), {10, 20, 100, 50}, 0);
  // Same top to a tenth: further left first; equal keys keep list order.
  add_story(doc, make_story(30, "right"), {100.04, 20.04, 150, 50}, 0);
  add_story(doc, make_story(40, "left"), {50, 20.01, 90, 50}, 0);
  // Spread 1 (pages 1 and 2): a pasteboard frame right of the spread sorts with page 2, one left of
  // it with page 1.
  add_story(doc, make_story(50, "right of spread"), {450, 10, 500, 40}, 1);
  add_story(doc, make_story(60, "left of spread"), {-100, 100, -20, 140}, 1);
  add_story(doc, make_story(70, "page 2 top"), {210, 0, 300, 20}, 1);
  add_items(doc, {graphic_item(80, {0, 0, 50, 50}, 1)}, 1);
  const std::vector<Block> want = {story_block(20), story_block(40), story_block(30), story_block(10),
                                   image_block(80), story_block(60), story_block(70), story_block(50)};
  EXPECT_EQ(reading_order(doc), want);
}

TEST(ReadingOrder, EqualKeysKeepListOrderAndTenthsCompareLevel) {
  Document doc = doc_with({1});
  add_story(doc, make_story(10, "a"), {10.01, 10.01, 50, 50});
  add_story(doc, make_story(20, "b"), {10.09, 10.05, 50, 50});  // same tenths
  add_story(doc, make_story(30, "c"), {10, 10, 50, 50});        // same tenths as well
  EXPECT_EQ(reading_order(doc), (std::vector<Block>{story_block(10), story_block(20), story_block(30)}));
}

TEST(ReadingOrder, PageModeSkipsHiddenFramesBlankStoriesAndLaterFrames) {
  Document doc = doc_with({3});
  // A story threaded over three pages comes once, at its first frame.
  Story threaded = make_story(10, "threaded");
  threaded.frames = {ItemId{11}, ItemId{12}, ItemId{13}};
  doc.stories.insert_or_assign(threaded.id, share(threaded));
  add_items(doc, {text_item(13, {410, 0, 500, 50}, 10), text_item(12, {210, 0, 300, 50}, 10),
                  text_item(11, {10, 100, 100, 150}, 10)});
  // A story whose first frame is hidden is not exported at all, though a later frame is shown.
  Story hidden = make_story(20, "hidden first");
  hidden.frames = {ItemId{21}, ItemId{22}};
  doc.stories.insert_or_assign(hidden.id, share(hidden));
  Item first = text_item(21, {10, 0, 100, 50}, 20);
  first.hidden = true;
  add_items(doc, {std::move(first), text_item(22, {10, 200, 100, 250}, 20)});
  // Only spaces and line breaks.
  add_story(doc, make_story(30, "  \n \t\n\xE2\x80\xA8 "), {10, 60, 100, 90});
  // A frame naming a story the document lacks.
  add_items(doc, {text_item(40, {10, 10, 20, 20}, 999)});
  // A hidden group hides its members, as print does.
  add_story(doc, make_story(50, "in a hidden group"), {10, 300, 100, 350});
  Item group = group_of(60, {*doc.spreads[0]->items.back(), graphic_item(61, {10, 360, 100, 400}, 1)});
  group.hidden = true;
  make_mut(doc.spreads[0]).items.back() = share(std::move(group));
  EXPECT_EQ(reading_order(doc), (std::vector<Block>{story_block(10)}));
}

TEST(ReadingOrder, GroupMembersInSpreadCoordinatesGroupBeforeMembers) {
  Document doc = doc_with({2});
  doc.stories.insert_or_assign(StoryId{10}, share(make_story(10, "in group")));
  Story s = make_story(10, "in group");
  s.frames = {ItemId{11}};
  doc.stories.insert_or_assign(s.id, share(s));
  // The group moves its member onto page 1, where it sorts after a frame on page 0.
  Item group = group_of(50, {text_item(11, {0, 0, 50, 50}, 10), graphic_item(12, {0, 60, 50, 100}, 1)});
  group.xf = Affine::translate(250, 0);
  add_items(doc, {std::move(group)});
  add_story(doc, make_story(20, "page 0"), {10, 200, 100, 250});
  EXPECT_EQ(reading_order(doc), (std::vector<Block>{story_block(20), story_block(10), image_block(12)}));
}

TEST(ReadingOrder, ArticleModeTakesExportingArticlesAsTheyCome) {
  Document doc = doc_with({2});
  Story threaded = make_story(10, "threaded");
  threaded.frames = {ItemId{11}, ItemId{12}};
  doc.stories.insert_or_assign(threaded.id, share(threaded));
  Item hidden = text_item(12, {210, 0, 300, 50}, 10);
  hidden.hidden = true;
  add_items(doc, {text_item(11, {10, 0, 100, 50}, 10), std::move(hidden)});
  add_story(doc, make_story(20, "other"), {10, 100, 100, 150});
  add_story(doc, make_story(30, "   "), {10, 200, 100, 250});
  add_items(doc, {group_of(40, {graphic_item(41, {0, 280, 10, 290}, 1), text_item(42, {0, 280, 10, 290}, 20)})});
  // None marked: page order.
  doc.articles = {Article{.name = "A", .items = {ItemId{31}}, .export_ = false}};
  EXPECT_EQ(reading_order(doc).front(), story_block(10));
  // Marked: the members in the article's order, the other articles ignored; a story threaded through
  // two members comes once; a blank story and a hidden member are still taken; a missing id skipped.
  doc.articles = {Article{.name = "Skipped", .items = {ItemId{21}}, .export_ = false},
                  Article{.name = "Main", .items = {ItemId{31}, ItemId{12}, ItemId{777}, ItemId{40}, ItemId{11}},
                          .export_ = true}};
  EXPECT_EQ(reading_order(doc),
            (std::vector<Block>{story_block(30), story_block(10), image_block(41), story_block(20)}));
}

TEST(ReadingOrder, ManyArticlesOfMissingIdsAndGroupsAtTheNestingLimit) {
  Document doc = doc_with({1});
  for (int i = 0; i < 10000; ++i)
    doc.articles.push_back(Article{.name = "a", .items = {ItemId{900000u + i}}, .export_ = true});
  EXPECT_TRUE(reading_order(doc).empty());
  // Groups nested past the limit: the walk stops there instead of going on.
  Item inner = graphic_item(1, {0, 0, 10, 10}, 1);
  for (int depth = 0; depth < limits::MAX_NESTING + 10; ++depth) inner = group_of(1000 + depth, {std::move(inner)});
  add_items(doc, {std::move(inner)});
  doc.articles.clear();
  EXPECT_TRUE(reading_order(doc).empty());
  doc.articles = {Article{.name = "deep", .items = {ItemId{1000 + limits::MAX_NESTING + 9}}, .export_ = true}};
  EXPECT_TRUE(reading_order(doc).empty());
}

TEST(ReadingOrder, PositionsBeyondTheRangeSaturate) {
  Document doc = doc_with({1});
  add_story(doc, make_story(10, "huge"), {10, 1e300, 20, 1e301});
  add_story(doc, make_story(20, "nan"), {10, std::numeric_limits<double>::quiet_NaN(), 20, 30});
  add_story(doc, make_story(30, "negative"), {10, -1e300, 20, 30});
  EXPECT_EQ(reading_order(doc), (std::vector<Block>{story_block(30), story_block(20), story_block(10)}));
}

}  // namespace
}  // namespace qv::epub
