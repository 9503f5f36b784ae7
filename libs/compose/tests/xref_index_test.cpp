// Cross-references: the index of the pages anchors fall on, the text of each reference, the texts
// composition shows for a story's markers, the cache's sharing of the index, and random documents
// asked from two threads.
#include "compose/xref_index.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/running_index.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"

namespace qv::compose {
namespace {

using test::add_story;
using test::frame_item;
using test::frame_on;
using test::spread_of;
using test::story_of;

// Anchors: "intro" (story 1, page index 2), "late" (story 3, overset), "parent" (story 4, on a parent
// spread), "self" (story 5, page 1, which refers to it itself). Story 2 on page 0 holds the references.
struct XrefDoc {
  Document doc;
  std::uint64_t intro = 0, late = 0, parent = 0, self = 0;

  XrefDoc() {
    doc.spreads.push_back(share(spread_of(3, {frame_on(10, 1, 2), frame_on(20, 2, 0), frame_on(30, 3, 1, 50, 50, 300, 20),
                                              frame_on(50, 5, 1)})));
    Spread p = spread_of(1, {frame_on(40, 4, 0)}, 9);
    p.parent = ParentInfo{"A", "A-Parent", std::nullopt};
    doc.parents.push_back(share(std::move(p)));
    doc.xref_formats = qv::xref::default_formats();
    Story one = story_of(1, "Intro: the start\nbody", {10});
    intro = one.insert_anchor(0, "intro");
    add_story(doc, std::move(one));
    Story three = story_of(3, "first\nsecond\nthird\nhidden", {30});
    late = three.insert_anchor(three.text.size() - 6, "late", intro);
    add_story(doc, std::move(three));
    Story four = story_of(4, "On the parent", {40});
    parent = four.insert_anchor(0, "parent", late);
    add_story(doc, std::move(four));
    Story five = story_of(5, "Self here; see ", {50});
    self = five.insert_anchor(0, "self", parent);
    five.insert_xref(five.text.size(), CrossRef{self, "Page Number"});
    add_story(doc, std::move(five));
    add_story(doc, story_of(2, "refs", {20}));
  }
  // Story 2 with references (target, format) appended.
  void refer(const std::vector<CrossRef>& refs) {
    Story two = *doc.story(StoryId{2});
    for (const CrossRef& r : refs) {
      two.insert(two.text.size(), " ");
      two.insert_xref(two.text.size(), r);
    }
    add_story(doc, std::move(two));
  }
};

TEST(XrefIndex, PagesOfAnchors) {
  XrefDoc x;
  int calls = 0;
  const xref::XrefIndex index = xref::XrefIndex::build(x.doc, [&](StoryId id) {
    ++calls;
    return std::make_shared<const ComposedStory>(compose_story(x.doc, id));
  });
  // Stories 1, 3 and 4 through the compose function; story 5, which refers to its own anchor, directly.
  EXPECT_EQ(calls, 3);
  ASSERT_TRUE(index.pages.contains(x.intro));
  EXPECT_EQ(index.pages.at(x.intro).page, 2u);
  EXPECT_EQ(index.pages.at(x.intro).name, "3");
  EXPECT_FALSE(index.pages.contains(x.late));    // overset
  EXPECT_FALSE(index.pages.contains(x.parent));  // on a parent page
  ASSERT_TRUE(index.pages.contains(x.self));
  EXPECT_EQ(index.pages.at(x.self).name, "2");
}

// The page the index takes for a byte is that of the byte's caret, for every byte of stories set on
// a page, threaded over two pages, on a parent spread and left overset.
TEST(XrefIndex, PageOfAByteIsThatOfItsCaret) {
  XrefDoc x;
  Spread more = spread_of(3, {frame_on(60, 6, 0, 50, 50, 60, 20), frame_on(61, 6, 2, 50, 50, 60, 20)}, 4);
  x.doc.spreads.push_back(share(std::move(more)));
  add_story(x.doc, story_of(6, "words over two small frames\nand more than they hold", {60, 61}));
  for (std::uint64_t id = 1; id <= 6; ++id) {
    const ComposedStory c = compose_story(x.doc, StoryId{id});
    const vars::Placer placer(x.doc, c);
    std::size_t placed = 0;
    for (std::uint64_t byte = 0; byte <= x.doc.story(StoryId{id})->text.size() + 1; ++byte) {
      const std::optional<vars::Place> at = placer.at(byte);
      EXPECT_EQ(placer.page_at(byte), at ? std::optional<std::uint64_t>(at->page) : std::nullopt)
          << "story " << id << ", byte " << byte;
      placed += at ? 1 : 0;
    }
    EXPECT_EQ(placed > 0, id != 4) << "story " << id;  // the parent spread's story is on no page
  }
}

TEST(XrefIndex, Texts) {
  XrefDoc x;
  x.doc.xref_formats.push_back({"Partial with", "<partialPara delim=\":\" includeDelim=\"true\" />"});
  x.doc.xref_formats.push_back({"Partial without", "<partialPara delim=\":\" />"});
  x.doc.xref_formats.push_back({"Page Number", "shadowed <pageNum />"});  // the first by the name wins
  const xref::XrefIndex index = xref::XrefIndex::build(x.doc, [&](StoryId id) {
    return std::make_shared<const ComposedStory>(compose_story(x.doc, id));
  });
  struct Case {
    const char* name;
    CrossRef ref;
    bool with_index;
    const char* want;
  };
  const Case cases[] = {
      {"full paragraph and page", {x.intro, "Full Paragraph & Page Number"}, true, "\"Intro: the start\" on page 3"},
      {"no index", {x.intro, "Page Number"}, false, "page ?"},
      {"overset target", {x.late, "Page Number"}, true, "page ?"},
      {"parent-page target", {x.parent, "Paragraph Text & Page Number"}, true, "\"On the parent\" on page ?"},
      {"deleted anchor", {987654, "Page Number"}, true, "??"},
      {"unknown format", {x.intro, "Nope"}, true, "Intro: the start"},
      {"partialPara with the delimiter", {x.intro, "Partial with"}, true, "Intro:"},
      {"partialPara without", {x.intro, "Partial without"}, true, "Intro"},
      {"anchor name", {x.self, "Text Anchor Name & Page Number"}, true, "\"self\" on page 2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(xref::xref_text(x.doc, c.ref, c.with_index ? &index : nullptr), c.want) << c.name;
  // Asked for at once, a story's references show what each shows alone, with the index and without,
  // alone (formats showing the paragraph or not) and all together, a missing record showing nothing.
  for (const bool with_index : {false, true}) {
    const xref::XrefIndex* given = with_index ? &index : nullptr;
    Story all = story_of(9, "a", {});
    std::vector<std::string> each;
    for (const Case& c : cases) {
      Story one = story_of(9, "a", {});
      one.xrefs.edit().push_back(share(c.ref));
      all.xrefs.edit().push_back(share(c.ref));
      each.push_back(xref::xref_text(x.doc, c.ref, given));
      EXPECT_EQ(xref::xref_texts(x.doc, one, given), std::vector<std::string>{each.back()}) << c.name;
    }
    all.xrefs.edit().push_back(nullptr);
    each.emplace_back();
    EXPECT_EQ(xref::xref_texts(x.doc, all, given), each);
  }
}

// The visible glyphs of each line of a composition's first frame: plain fonts set one per character.
std::vector<std::size_t> shown_per_line(const ComposedStory& c) {
  std::vector<std::size_t> out;
  for (const Line& line : c.frames.at(0).lines) {
    std::size_t n = 0;
    for (const PlacedGlyph& g : line.glyphs) n += g.visible && g.advance > 0 ? 1 : 0;
    out.push_back(n);
  }
  return out;
}

// A story's k-th marker shows its k-th reference, whichever paragraph it stands in; a marker beyond
// the records shows nothing.
TEST(XrefIndex, MarkersShowTheirOwnReferences) {
  XrefDoc x;
  Story two = story_of(2, "a", {20});
  two.insert_xref(two.text.size(), {x.intro, "Page Number"});  // "page 3"
  two.insert(two.text.size(), "\nb");
  two.insert_xref(two.text.size(), {x.intro, "Full Paragraph & Page Number"});  // "\"Intro: the start\" on page 3"
  two.insert(two.text.size(), "\nc");
  two.insert_xref(two.text.size(), {x.late, "Page Number"});  // "page ?"
  add_story(x.doc, two);
  cache::Cache cache(test::plain_fonts(), cache::document_indexes());
  EXPECT_EQ(shown_per_line(*cache.get(x.doc, StoryId{2})), (std::vector<std::size_t>{1 + 6, 1 + 28, 1 + 6}));
  two.xrefs.edit().pop_back();
  add_story(x.doc, std::move(two));
  EXPECT_EQ(shown_per_line(*cache.get(x.doc, StoryId{2})), (std::vector<std::size_t>{1 + 6, 1 + 28, 1}));
}

TEST(XrefIndex, CacheSharesTheIndexUntilAnEdit) {
  XrefDoc x;
  x.refer({{x.intro, "Page Number"}});
  cache::Cache cache(test::plain_fonts(), cache::document_indexes());
  const auto first = cache.xref_index(x.doc);
  ASSERT_TRUE(first);
  EXPECT_EQ(cache.xref_index(x.doc), first);
  // The reference shows "page 3": six glyphs of the plain fonts, after "refs ".
  const ComposedRef two = cache.get(x.doc, StoryId{2});
  std::size_t shown = 0;
  for (const Line& line : two->frames.at(0).lines)
    for (const PlacedGlyph& g : line.glyphs) shown += g.visible && g.advance > 0 ? 1 : 0;
  EXPECT_EQ(shown, std::string("refs ").size() + std::string("page 3").size());
  // Any story's edit rebuilds it; the page a target moved to shows.
  Story one = *x.doc.story(StoryId{1});
  one.insert(one.text.size(), " more");
  add_story(x.doc, std::move(one));
  const auto second = cache.xref_index(x.doc);
  EXPECT_NE(second, first);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(cache.xref_index(x.doc), second);
}

// Random documents with variables, anchors and references (deleted targets, stories referring to
// each other in a ring), asked for by two threads at once: every index builds, every reference and
// variable is given a text, and nothing waits on itself.
Document random_doc(std::mt19937_64& rng) {
  Document doc;
  const std::size_t stories = 2 + rng() % 6;
  std::vector<Item> frames;
  for (std::size_t s = 0; s < stories; ++s)
    if (rng() % 5 != 0) frames.push_back(frame_on(100 + s, s + 1, rng() % 4, 50, 50, 300, 50 + double(rng() % 600)));
  doc.spreads.push_back(share(spread_of(4, std::move(frames))));
  doc.xref_formats = qv::xref::default_formats();
  doc.text_variables = qv::vars::defaults();
  TextVariable last;
  last.kind = VarKind::RunningHeader{"Head", Use::lastOnPage, false};
  doc.text_variables.push_back(last);
  std::vector<std::uint64_t> anchors;
  std::uint64_t largest = 0;
  for (std::size_t s = 0; s < stories; ++s) {
    Story story = story_of(s + 1, "Heading\nSome words of text\nMore text here", {});
    if (rng() % 5 != 0) story.frames.edit().push_back(ItemId{100 + s});
    story.paras[0].style = "Head";
    const std::uint64_t a = story.insert_anchor(rng() % 2 == 0 ? 0 : 8, "a", largest);
    largest = std::max(largest, a);
    anchors.push_back(a);
    if (rng() % 3 == 0) {
      const std::string var = "\xEE\x84" + std::string(1, static_cast<char>(0x80 + rng() % 9));
      story.insert(story.text.size(), var);
    }
    add_story(doc, std::move(story));
  }
  for (std::size_t s = 0; s < stories; ++s) {
    Story story = *doc.story(StoryId{s + 1});
    const std::size_t refs = rng() % 4;
    for (std::size_t r = 0; r < refs; ++r) {
      // The next story's anchor (a ring), any anchor, or one that is gone.
      const std::uint64_t target = r == 0 ? anchors[(s + 1) % stories] : rng() % 4 == 0 ? 424242 : anchors[rng() % stories];
      story.insert_xref(story.text.size(), CrossRef{target, rng() % 3 == 0 ? "Nope" : "Full Paragraph & Page Number"});
    }
    add_story(doc, std::move(story));
  }
  return doc;
}

TEST(XrefIndex, RandomDocumentsFromTwoThreads) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    std::mt19937_64 rng(seed);
    const Document doc = random_doc(rng);
    cache::Cache cache(test::plain_fonts(), cache::document_indexes());
    std::vector<ComposedRef> got[2];
    std::shared_ptr<const xref::XrefIndex> xrefs[2];
    std::shared_ptr<const vars::RunningIndex> running[2];
    const auto ask = [&](int t) {
      for (const auto& [id, story] : doc.stories) got[t].push_back(cache.get(doc, id));
      xrefs[t] = cache.xref_index(doc);
      running[t] = cache.running_index(doc);
    };
    std::thread a(ask, 0), b(ask, 1);
    a.join();
    b.join();
    for (int t = 0; t < 2; ++t) {
      ASSERT_TRUE(xrefs[t] && running[t]) << "seed " << seed;
      ASSERT_EQ(got[t].size(), doc.stories.size()) << "seed " << seed;
    }
    EXPECT_EQ(*xrefs[0], *xrefs[1]) << "seed " << seed;
    EXPECT_EQ(*running[0], *running[1]) << "seed " << seed;
    for (const auto& [id, story] : doc.stories)
      for (const Shared<CrossRef>& ref : story->xrefs)
        EXPECT_FALSE(xref::xref_text(doc, *ref, xrefs[0].get()).empty()) << "seed " << seed << ", story " << id.value;
    const std::vector<std::string> values = vars::values(doc, 0, running[0].get());
    EXPECT_EQ(values.size(), doc.text_variables.size()) << "seed " << seed;
  }
}

}  // namespace
}  // namespace qv::compose
