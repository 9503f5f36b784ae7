// Lists continued across stories: the count each story starts from, by the rule (walking the earlier
// stories) and from the one-pass table the cache keeps, and the numbers a story's paragraphs get.
#include "compose/list_starts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/detail/paragraphs.hpp"
#include "compose/detail/resume.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"

namespace qv::compose {
namespace {

using test::add_story;
using test::frame_item;
using test::frame_on;
using test::spread_of;
using test::story_of;

// One paragraph of a story: its list name ("" for none), its startAt, and whether it has text.
struct Para {
  std::string list = "steps";
  std::optional<std::uint32_t> start_at;
  bool text = true;
};

// A story with its first frame on a page (none: an empty thread).
struct StorySpec {
  std::uint64_t id;
  std::optional<std::size_t> page;
  std::vector<Para> paras;
};

// One spread of four pages, 600 points wide side by side; each placed story gets a frame on its page.
Document lists_doc(const std::vector<StorySpec>& stories, bool continued = true) {
  std::vector<Item> frames;
  for (const StorySpec& s : stories)
    if (s.page) {
      const double x = 600.0 * static_cast<double>(*s.page) + 50;
      frames.push_back(frame_item(100 + s.id, s.id, {x, 50, x + 300, 700}));
    }
  Document doc;
  doc.spreads.push_back(share(spread_of(4, std::move(frames))));
  doc.settings.lists.push_back(NumberedList{"steps", continued});
  doc.settings.lists.push_back(NumberedList{"other", false});
  for (const StorySpec& s : stories) {
    std::string text;
    for (std::size_t i = 0; i < s.paras.size(); ++i) text += (i ? "\n" : "") + std::string(s.paras[i].text ? "item" : "");
    Story story = story_of(s.id, text, {});
    if (s.page) story.frames.edit().push_back(ItemId{100 + s.id});
    for (std::size_t i = 0; i < s.paras.size(); ++i) {
      if (s.paras[i].list.empty()) continue;
      story.paras[i].para.edit().list_type = attrs::ListType::numbers;
      story.paras[i].para.edit().list_name = s.paras[i].list;
      if (s.paras[i].start_at) story.paras[i].para.edit().start_at = *s.paras[i].start_at;
    }
    add_story(doc, std::move(story));
  }
  return doc;
}

std::vector<Para> numbered(std::size_t n) { return std::vector<Para>(n); }

TEST(ListStart, CarriesCountsAcrossStoriesInPageOrder) {
  struct Case {
    const char* name;
    std::vector<StorySpec> stories;
    bool continued;
    std::vector<std::uint32_t> want;  // per story of `stories`, for "steps"
  };
  const Case cases[] = {
      {"not continued", {{1, 0, numbered(4)}, {2, 1, numbered(2)}}, false, {0, 0}},
      {"pages 1, 2, 3", {{1, 0, numbered(4)}, {2, 1, numbered(2)}, {3, 2, numbered(5)}}, true, {0, 4, 6}},
      {"page order, not id order", {{1, 2, numbered(4)}, {2, 1, numbered(2)}, {3, 0, numbered(5)}}, true, {7, 5, 0}},
      {"same page by smaller id", {{5, 0, numbered(3)}, {3, 0, numbered(2)}}, true, {2, 0}},
      {"unplaced after all placed, by id",
       {{2, std::nullopt, numbered(3)}, {1, 1, numbered(4)}, {3, 0, numbered(1)}, {4, std::nullopt, numbered(2)}},
       true,
       {5, 1, 0, 8}},
      {"startAt 10", {{1, 0, {Para{}, Para{"steps", 10}}}, {2, 1, numbered(1)}}, true, {0, 10}},
      {"startAt 0 counts as 1", {{1, 0, {Para{}, Para{}, Para{"steps", 0}}}, {2, 1, numbered(1)}}, true, {0, 1}},
      {"startAt then more", {{1, 0, {Para{"steps", 10}, Para{}, Para{}}}, {2, 1, numbered(1)}}, true, {0, 12}},
      {"empty paragraphs uncounted", {{1, 0, {Para{}, Para{"steps", {}, false}, Para{}}}, {2, 1, {}}}, true, {0, 2}},
      {"names differing in case are two lists", {{1, 0, {Para{"Steps", {}}, Para{"STEPS", {}}}}, {2, 1, {}}}, true, {0, 0}},
      {"other lists and plain paragraphs", {{1, 0, {Para{"other", {}}, Para{"", {}}, Para{}}}, {2, 1, {}}}, true, {0, 1}},
  };
  for (const Case& c : cases) {
    const Document doc = lists_doc(c.stories, c.continued);
    const ListStarts table = ListStarts::build(doc);
    for (std::size_t i = 0; i < c.stories.size(); ++i) {
      const StoryId id{c.stories[i].id};
      EXPECT_EQ(detail::list_start(doc, id, "steps"), c.want[i]) << c.name << ", story " << id.value;
      EXPECT_EQ(table.at(id, "steps"), c.want[i]) << c.name << ", table, story " << id.value;
      EXPECT_EQ(detail::list_start(doc, id, "other"), 0u) << c.name;
      EXPECT_EQ(table.at(id, "other"), 0u) << c.name;
    }
    EXPECT_EQ(detail::list_start(doc, StoryId{99}, "steps"), 0u) << c.name;
    EXPECT_EQ(table.at(StoryId{99}, "steps"), 0u) << c.name;
  }
}

// The numbers the later story's paragraphs get, composed directly and through the cache (which takes
// the carried counts from its table), and a renumbering in an earlier story reaching a later one.
TEST(ListStart, LaterStoriesNumberOn) {
  Document doc = lists_doc({{1, 0, numbered(4)}, {2, 1, numbered(2)}, {3, 2, numbered(5)}});
  const auto numbers_of = [](const ComposedStory& c) {
    std::vector<std::uint32_t> out;
    if (const detail::Resume* r = c.resume.held.get())
      for (const auto& n : r->list_numbers)
        if (n) out.push_back(*n);
    return out;
  };
  cache::Cache cache(test::plain_fonts());
  const ComposedRef direct = std::make_shared<const ComposedStory>(compose_story(doc, StoryId{3}));
  EXPECT_EQ(numbers_of(*direct), (std::vector<std::uint32_t>{7, 8, 9, 10, 11}));
  const ComposedRef cached = cache.get(doc, StoryId{3});
  EXPECT_EQ(numbers_of(*cached), numbers_of(*direct));
  EXPECT_EQ(cache.get(doc, StoryId{3}), cached);
  // One more numbered paragraph in story 1 moves story 3 on by one.
  Story first = *doc.story(StoryId{1});
  first.insert(0, "new\n");
  first.paras[0] = first.paras[1];
  add_story(doc, std::move(first));
  const ComposedRef after = cache.get(doc, StoryId{3});
  EXPECT_NE(after, cached);
  EXPECT_EQ(numbers_of(*after), (std::vector<std::uint32_t>{8, 9, 10, 11, 12}));
}

// The table gives what the rule gives, for random documents.
TEST(ListStart, TableAgreesWithTheRule) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    std::mt19937_64 rng(seed);
    std::vector<StorySpec> stories;
    const std::size_t n = 1 + rng() % 8;
    for (std::size_t i = 0; i < n; ++i) {
      StorySpec s{i + 1, rng() % 5 == 0 ? std::nullopt : std::optional<std::size_t>(rng() % 4), {}};
      const std::size_t paras = rng() % 6;
      for (std::size_t p = 0; p < paras; ++p) {
        Para para;
        para.list = rng() % 4 == 0 ? "other" : "steps";
        if (rng() % 5 == 0) para.start_at = static_cast<std::uint32_t>(rng() % 3 == 0 ? 0 : rng() % 20);
        para.text = rng() % 6 != 0;
        s.paras.push_back(para);
      }
      stories.push_back(s);
    }
    const Document doc = lists_doc(stories);
    const ListStarts table = ListStarts::build(doc);
    for (const StorySpec& s : stories) {
      EXPECT_EQ(table.at(StoryId{s.id}, "steps"), detail::list_start(doc, StoryId{s.id}, "steps"))
          << "seed " << seed << ", story " << s.id;
      // What a cross-reference quotes is the number composition gives the label.
      const ComposedStory composed = compose_story(doc, StoryId{s.id});
      const detail::Resume* held = composed.resume.held.get();
      for (std::size_t p = 0; p < s.paras.size(); ++p) {
        const std::optional<std::uint32_t> label =
            held && p < held->list_numbers.size() ? held->list_numbers[p] : std::nullopt;
        EXPECT_EQ(doc.list_number(StoryId{s.id}, p), label) << "seed " << seed << ", story " << s.id << ", para " << p;
      }
    }
  }
}

}  // namespace
}  // namespace qv::compose
