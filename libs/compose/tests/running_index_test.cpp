// Running headers and text-variable values: where a watched style occurs (vars::place), the index of
// first and last texts per page, the values of every variable for a page, and the text a variable
// marker shows in a composed frame.
#include "compose/running_index.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "compose/compose.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"

namespace qv::compose {
namespace {

using test::add_story;
using test::frame_item;
using test::frame_on;
using test::spread_of;
using test::story_of;

const std::string kVar0 = "\xEE\x84\x80";  // U+E100: text variable 0
const std::string kVar1 = "\xEE\x84\x81";
const std::string kAnchorMark = "\xEE\x80\x8B";

// A story of paragraphs, those listed in `heads` in paragraph style "Head".
Story styled(std::uint64_t id, std::string_view text, std::vector<std::uint64_t> frames, std::vector<std::size_t> heads) {
  Story s = story_of(id, text, std::move(frames));
  for (std::size_t p : heads) s.paras[p].style = "Head";
  return s;
}

TextVariable header(Use use, std::string style = "Head", bool character = false) {
  TextVariable v;
  v.name = "Header";
  v.kind = VarKind::RunningHeader{std::move(style), use, character};
  v.before = "[";
  v.after = "]";
  return v;
}

struct Counting {
  const Document& doc;
  int calls = 0;
  std::function<ComposedRef(StoryId)> fn() {
    return [this](StoryId id) {
      ++calls;
      return std::make_shared<const ComposedStory>(compose_story(doc, id));
    };
  }
};

// Pages 0 to 7 on one spread. Story 1 on page 5: heading A above heading B. Story 2 on page 3 beside
// story 4 (the same height, story 4 to the left): headings "Right" and "Left". Story 3 on page 1 holds
// a heading made of a marker and spaces only, and a heading "Late" pushed into overset text.
Document headers_doc() {
  Document doc;
  std::vector<Item> items = {frame_on(10, 1, 5), frame_on(20, 2, 3, 320, 50, 250), frame_on(40, 4, 3, 20, 50, 250),
                             frame_on(30, 3, 1, 50, 50, 300, 30)};
  doc.spreads.push_back(share(spread_of(8, std::move(items))));
  add_story(doc, styled(1, "Intro\nA\nbody\nbody\nB\nbody", {10}, {1, 4}));
  add_story(doc, styled(2, "Right\nbody", {20}, {0}));
  add_story(doc, styled(3, kAnchorMark + "  \nbody\nbody\nbody\nLate", {30}, {0, 4}));
  add_story(doc, styled(4, "Left\nbody", {40}, {0}));
  doc.text_variables = {header(Use::firstOnPage), header(Use::lastOnPage)};
  return doc;
}

TEST(RunningIndex, FirstAndLastPerPageCarriedOver) {
  const Document doc = headers_doc();
  Counting compose{doc};
  const vars::RunningIndex index = vars::RunningIndex::build(doc, compose.fn());
  EXPECT_EQ(compose.calls, 4);
  struct Case {
    std::uint64_t page;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {0, "", ""},  // before the first heading
      {1, "", ""},  // a marker-only heading and an overset one are no occurrences
      {3, "Left", "Right"},  // equal heights read left to right
      {4, "Right", "Right"},
      {5, "A", "B"},
      {6, "B", "B"},
      {700, "B", "B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index.value("Head", false, Use::firstOnPage, c.page), c.first) << "page " << c.page;
    EXPECT_EQ(index.value("Head", false, Use::lastOnPage, c.page), c.last) << "page " << c.page;
  }
  EXPECT_EQ(index.value("Head", true, Use::firstOnPage, 5), "");
  EXPECT_EQ(index.value("Other", false, Use::firstOnPage, 5), "");
  const std::vector<std::string> on_five = vars::values(doc, 5, &index);
  EXPECT_EQ(on_five, (std::vector<std::string>{"[A]", "[B]"}));
  // Without a page or without an index: the empty value between before and after.
  EXPECT_EQ(vars::values(doc, std::nullopt, &index), (std::vector<std::string>{"[]", "[]"}));
  EXPECT_EQ(vars::values(doc, 5, nullptr), (std::vector<std::string>{"[]", "[]"}));
}

TEST(RunningIndex, WhatIsNoSource) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
    const char* want = "";
  };
  const Case cases[] = {
      {"the heading as it stands", [](Document&) {}, "Heading"},
      {"no running-header variable", [](Document& d) { d.text_variables.clear(); }},
      {"a style based on the watched one",
       [](Document& d) {
         styles::Styles set;
         styles::ParagraphStyle head, sub;
         head.name = "Head";
         sub.name = "Sub";
         sub.based_on = "Head";
         set.paragraph.push_back(head);
         set.paragraph.push_back(sub);
         d.styles = share(std::move(set));
         Story s = styled(1, "Sub heading", {10}, {});
         s.paras[0].style = "Sub";
         add_story(d, std::move(s));
       }},
      {"on a parent page",
       [](Document& d) {
         d.spreads.clear();
         d.spreads.push_back(share(spread_of(2, {})));
         Spread parent = spread_of(1, {frame_on(10, 1, 0)}, 9);
         parent.parent = ParentInfo{"A", "A-Parent", std::nullopt};
         d.parents.push_back(share(std::move(parent)));
       }},
      {"the story holding the variable",
       [](Document& d) { add_story(d, styled(1, "Heading " + kVar0, {10}, {0})); }},
      {"a frame on no spread", [](Document& d) { d.spreads.clear(); }},
  };
  for (const Case& c : cases) {
    Document doc;
    doc.spreads.push_back(share(spread_of(2, {frame_on(10, 1, 1)})));
    add_story(doc, styled(1, "Heading", {10}, {0}));
    doc.text_variables = {header(Use::firstOnPage)};
    c.change(doc);
    Counting compose{doc};
    const vars::RunningIndex index = vars::RunningIndex::build(doc, compose.fn());
    EXPECT_EQ(index.value("Head", false, Use::firstOnPage, 1), c.want) << c.name;
    if (doc.text_variables.empty()) {
      EXPECT_TRUE(index.heads.empty()) << c.name;
      EXPECT_EQ(compose.calls, 0) << c.name;
    }
  }
}

TEST(RunningIndex, CharacterStyleRuns) {
  Document doc;
  doc.spreads.push_back(share(spread_of(1, {frame_on(10, 1, 0)})));
  Story s = story_of(1, "plain Key\tword plain", {10});
  s.chars.clear();
  s.chars.emplace_back(CharFormat{}, 6);
  CharFormat key;
  key.style = "Term";
  s.chars.emplace_back(key, 9);
  s.chars.emplace_back(CharFormat{}, 6);
  add_story(doc, std::move(s));
  doc.text_variables = {header(Use::firstOnPage, "Term", true)};
  Counting compose{doc};
  const vars::RunningIndex index = vars::RunningIndex::build(doc, compose.fn());
  EXPECT_EQ(index.value("Term", true, Use::firstOnPage, 0), "Key word");
  EXPECT_EQ(index.value("Term", false, Use::firstOnPage, 0), "");
}

TEST(VarsPlace, PageAndReadingOrder) {
  Document doc;
  doc.spreads.push_back(share(spread_of(2, {frame_on(10, 1, 0), frame_on(11, 1, 1, 50, 100, 300, 30)})));
  doc.spreads.push_back(share(spread_of(1, {}, 2)));
  add_story(doc, story_of(1, "one\ntwo\nthree\nfour", {10, 11}));
  const ComposedStory c = compose_story(doc, StoryId{1});
  ASSERT_EQ(c.frames.size(), 2u);
  const auto first = vars::place(doc, c, 0);
  const auto second = vars::place(doc, c, 4);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->page, 0u);
  EXPECT_LT(*first, *second);
  // Past the text, and in a frame that is on no spread.
  EXPECT_FALSE(vars::place(doc, c, 1000));
  Document moved = doc;
  moved.spreads.clear();
  EXPECT_FALSE(vars::place(moved, c, 0));
}

// The placer finds each byte's line from the first frame whose lines reach it: what the caret found
// over the whole story gives, for every byte of a story over frames of a few lines each (line ends,
// paragraph ends, an empty paragraph, a frame too small for any line, the overset text past them).
TEST(VarsPlace, EveryByteIsPlacedAsTheCaretOverTheWholeStoryPlacesIt) {
  Document doc;
  doc.spreads.push_back(share(spread_of(3, {frame_on(10, 1, 0, 50, 50, 120, 60), frame_on(11, 1, 1, 50, 50, 120, 4),
                                            frame_on(12, 1, 1, 50, 100, 120, 60), frame_on(13, 1, 2, 50, 50, 120, 60)})));
  const std::string text =
      "A first paragraph of words that wraps over lines\n\nthen one more, long enough to run on into the "
      "next frames and past the last of them, its lines set until the frames are full, and then on and "
      "on with more words than the frames can hold, so that the text after the last line is overset and "
      "has no caret at all, however many bytes of it there are left over at the story's end";
  add_story(doc, story_of(1, text, {10, 11, 12, 13}));
  const ComposedStory c = compose_story(doc, StoryId{1});
  ASSERT_EQ(c.frames.size(), 4u);
  ASSERT_TRUE(c.frames[1].lines.empty());
  ASSERT_FALSE(c.frames[3].lines.empty());
  const vars::Placer placer(doc, c);
  std::size_t placed = 0;
  for (std::uint64_t b = 0; b <= text.size() + 1; ++b) {
    SCOPED_TRACE(b);
    const std::optional<CaretPos> whole = caret(c, b);
    const std::optional<vars::Place> want = whole ? placer.at(*whole) : std::nullopt;
    EXPECT_EQ(placer.at(b), want);
    placed += want ? 1 : 0;
  }
  EXPECT_GT(placed, 60u);
  EXPECT_LT(placed, text.size());
}

// A frame's variable markers show the values for its own page; a number past the document's
// variables shows nothing.
TEST(RunningIndex, MarkersShowTheirPagesValues) {
  Document doc = headers_doc();
  Spread spread = *doc.spreads[0];
  // A header story in a frame at the foot of pages 3, 5 and 6 each.
  for (std::size_t page : {3u, 5u, 6u}) spread.items.push_back(share(frame_on(70 + page, 70 + page, page, 50, 760, 500, 20)));
  doc.spreads[0] = share(std::move(spread));
  const std::string vars_line = kVar0 + "|" + kVar1 + "|\xEE\x84\x89";
  for (std::uint64_t page : {3u, 5u, 6u}) add_story(doc, story_of(70 + page, vars_line, {70 + page}));
  cache::Cache cache(test::plain_fonts(), cache::document_indexes());
  // Plain fonts set one glyph per character; the marker of variable 9 shows nothing.
  const std::pair<std::uint64_t, std::string> want[] = {{73, "[Left]|[Right]|"}, {75, "[A]|[B]|"}, {76, "[B]|[B]|"}};
  for (const auto& [story, text] : want) {
    const ComposedRef c = cache.get(doc, StoryId{story});
    ASSERT_EQ(c->frames.size(), 1u);
    std::size_t visible = 0;
    for (const Line& line : c->frames[0].lines)
      for (const PlacedGlyph& g : line.glyphs) visible += g.visible && g.advance > 0 ? 1 : 0;
    EXPECT_EQ(visible, text.size()) << text;
  }
  // The index is shared until the document changes.
  EXPECT_EQ(cache.running_index(doc), cache.running_index(doc));
  // Composed without indexes (as the index builders compose such a story), the header shows its empty
  // values, and an edit elsewhere leaves that composition as it was, while the header's own changes.
  const ComposedRef plain = cache.get_plain(doc, StoryId{75});
  std::size_t plain_visible = 0;
  for (const Line& line : plain->frames.at(0).lines)
    for (const PlacedGlyph& g : line.glyphs) plain_visible += g.visible && g.advance > 0 ? 1 : 0;
  EXPECT_EQ(plain_visible, std::string("[]|[]|").size());
  const ComposedRef shown = cache.get(doc, StoryId{75});
  Story one = *doc.story(StoryId{1});
  one.insert(2, "x");
  add_story(doc, std::move(one));
  EXPECT_EQ(cache.get_plain(doc, StoryId{75}), plain);
  EXPECT_NE(cache.get(doc, StoryId{75}), shown);
}

// Seeded edits of a story threaded through 40 small frames, one a page, with headings among its
// paragraphs (texts typed and taken out, paragraph breaks and joins, paragraphs made headings and
// body again), each new state set only through frame 6 of the thread from the composition in part
// the cache made for the state before (as the canvas sets what it shows): the index made from it
// gives, for every page under its `below`, the texts of the index built from nothing with whole
// compositions, for both uses; `below` lies past the exact frames' pages. Fails when a heading past
// the exact text counts, when one of it is missed, or when `below` is too far on.
TEST(RunningIndex, AnIndexMadeInPartReadsAsTheWholeOneUnderItsBelow) {
  constexpr std::size_t kPages = 40, kShown = 6;
  Document doc;
  std::vector<Item> frames;
  std::vector<std::uint64_t> thread;
  for (std::size_t p = 0; p < kPages; ++p) {
    frames.push_back(frame_on(100 + p, 1, p, 50, 50, 200, 75));
    thread.push_back(100 + p);
  }
  doc.spreads.push_back(share(spread_of(kPages, std::move(frames))));
  std::mt19937 random(181);
  const char* words[] = {"set", "words", "on", "lines", "that", "wrap", "again", "heading"};
  std::string text;
  for (int p = 0; p < 70; ++p) {
    if (p) text += '\n';
    for (std::uint32_t w = 0, n = 2 + random() % 9; w < n; ++w) text += std::string(w ? " " : "") + words[random() % 8];
  }
  std::vector<std::size_t> heads;
  for (std::size_t p = 0; p < 70; p += 4 + random() % 5) heads.push_back(p);
  add_story(doc, styled(1, text, thread, heads));
  doc.text_variables = {header(Use::firstOnPage), header(Use::lastOnPage)};

  cache::Cache cache(test::plain_fonts(), cache::document_indexes());
  auto before = std::make_shared<const Document>(doc);
  (void)cache.get(*before, StoryId{1});
  std::size_t in_part = 0, pages_compared = 0;
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE(step);
    cache.prepare_through(before, StoryId{1}, kShown);
    cache.wait_prepared();
    auto after = std::make_shared<Document>(*before);
    Story& story = *after->story_mut(StoryId{1});
    const std::size_t size = story.text.size();
    const std::size_t at = random() % (size + 1);
    switch (random() % 6) {
      case 0: story.insert(at, "more words "); break;
      case 1: story.insert(at, "\n"); break;
      case 2: story.delete_(at, std::min(size, at + 1 + random() % 30)); break;
      case 3: {
        const std::size_t lf = std::string_view(story.text).find('\n', at);
        if (lf != std::string::npos) story.delete_(lf, lf + 1);
        break;
      }
      default: {
        const std::size_t p = random() % story.paras.size();
        story.paras[p].style = story.paras[p].style == "Head" ? "" : "Head";
        break;
      }
    }
    ++story.rev;
    const cache::Through shown = cache.get_through(*after, StoryId{1}, kShown);
    const cache::Cache::RunningInPart made = cache.running_index_in_part(*after, [&](StoryId id) {
      if (id == StoryId{1}) return shown;
      const ComposedRef c = cache.get(*after, id);
      return cache::Through{c, c->frames.size()};
    });
    ASSERT_TRUE(made.index);
    // From nothing: a cache of its own, with the same fonts.
    cache::Cache fresh(test::plain_fonts());
    const vars::RunningIndex whole = vars::RunningIndex::build(*after, [&](StoryId id) { return fresh.get(*after, id); });
    const std::uint64_t below = made.below.value_or(kPages);
    if (made.below) {
      ++in_part;
      EXPECT_FALSE(shown.whole());
      // The exact frames' pages are all under it (one frame a page).
      EXPECT_GE(*made.below, shown.exact);
    } else {
      EXPECT_EQ(*made.index, whole);
    }
    for (std::uint64_t page = 0; page < below; ++page)
      for (const Use use : {Use::firstOnPage, Use::lastOnPage}) {
        EXPECT_EQ(made.index->value("Head", false, use, page), whole.value("Head", false, use, page)) << page;
        ++pages_compared;
      }
    // The cache composes for those pages from it, and its `below` page from the whole index.
    if (made.below) {
      EXPECT_EQ(cache.running_for_page(*after, *made.below - 1), made.index);
      EXPECT_EQ(*cache.running_for_page(*after, *made.below), whole);
    }
    before = std::move(after);
  }
  EXPECT_GT(in_part, 30u);
  EXPECT_GT(pages_compared, 600u);
}

}  // namespace
}  // namespace qv::compose
