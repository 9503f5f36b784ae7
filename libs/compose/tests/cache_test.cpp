// The composition cache: hits while a story's inputs are unchanged, misses for each changed input,
// pruning, the replaced compositions, the frames an edit changed, and memory over a long edit session.
#include "compose/cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/release.hpp"
#include "base/tests/heap_bytes.hpp"
#include "compose/caret.hpp"
#include "compose/compose.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "compose/xref_index.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose {
namespace {

using cache::Cache;
using cache::Through;
using test::add_story;
using test::frame_item;
using test::spread_of;
using test::story_of;
using test::wrap_item;

// Story 1 in frames 10 (spread 1, beside wrap object 30) and 11 (spread 2, beside wrap object 40);
// story 2 in frame 20 on spread 1.
Document two_spreads() {
  Document doc;
  doc.spreads.push_back(share(spread_of(
      1, {frame_item(10, 1, {0, 0, 200, 30}), frame_item(20, 2, {0, 300, 200, 400}), wrap_item(30, {400, 0, 450, 50})},
      1)));
  doc.spreads.push_back(share(spread_of(1, {frame_item(11, 1, {0, 0, 200, 300}), wrap_item(40, {400, 0, 450, 50})}, 2)));
  add_story(doc, story_of(1, "The first story runs on through two frames of two spreads, and on.\nSecond.", {10, 11}));
  add_story(doc, story_of(2, "Another story.", {20}));
  return doc;
}

void move_item(Document& doc, std::uint64_t id, double dx) { doc.item_mut(ItemId{id})->xf.e += dx; }

TEST(Cache, HitsAndMissesByInput) {
  struct Case {
    const char* name;
    std::function<void(Document&)> edit;
    bool hit;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](Document&) {}, true},
      {"a copy of the document", [](Document& d) { d = Document(d); }, true},
      {"text", [](Document& d) { d.story_mut(StoryId{1})->insert(0, "x"); }, false},
      {"another story's text", [](Document& d) { d.story_mut(StoryId{2})->insert(0, "x"); }, true},
      {"styles", [](Document& d) { d.styles_mut().default_paragraph = "[Basic Paragraph]"; }, false},
      {"the frame moved", [](Document& d) { move_item(d, 10, 5); }, false},
      {"the second frame moved", [](Document& d) { move_item(d, 11, 5); }, false},
      {"text wrap on the frame's spread", [](Document& d) { move_item(d, 30, 5); }, false},
      {"text wrap on the second frame's spread", [](Document& d) { move_item(d, 40, 5); }, false},
      {"another story's frame", [](Document& d) { move_item(d, 20, 5); }, true},
      {"page size", [](Document& d) { d.spread_mut({SpreadRef::Kind::doc, 1})->pages[0].height = 700; }, false},
      {"page margins", [](Document& d) { d.spread_mut({SpreadRef::Kind::doc, 0})->pages[0].margins.top = 9; }, false},
      {"a page inserted before", [](Document& d) { d.spreads.insert(d.spreads.begin(), share(spread_of(1, {}, 9))); },
       false},
      {"a page added after", [](Document& d) { d.spreads.push_back(share(spread_of(1, {}, 9))); }, true},
      {"section numbering", [](Document& d) { Section s;
         s.start_number = 7;
         d.sections.push_back(s); }, false},
      {"baseline grid", [](Document& d) { d.settings.baseline_grid.increment = 13; }, false},
      {"a hidden layer", [](Document& d) { Layer l;
         l.id = LayerId{1};
         l.visible = false;
         d.layers.push_back(l); }, false},
      {"a hidden condition", [](Document& d) { d.conditions.emplace_back().visible = false; },
       false},
      {"a shown condition", [](Document& d) { d.conditions.emplace_back().name = "c"; }, true},
      {"glyph fallback", [](Document& d) { d.settings.glyph_fallback = !d.settings.glyph_fallback; }, false},
      {"superscript size", [](Document& d) { d.settings.advanced_type.superscript_size = 60; }, false},
      {"hyphenation exceptions", [](Document& d) { d.hyphenation_exceptions.push_back("sto~ry"); }, false},
      {"the font scope", [](Document& d) { d.font_scope = 77; }, false},
      {"swatches", [](Document& d) { d.swatches.emplace_back(); }, true},
  };
  for (const Case& c : cases) {
    Cache cache;
    const Document before = two_spreads();
    const ComposedRef first = cache.get(before, StoryId{1});
    ASSERT_TRUE(first);
    ASSERT_EQ(cache.get(before, StoryId{1}), first) << c.name;  // asked again: the very same record
    Document after = before;
    c.edit(after);
    const ComposedRef again = cache.get(after, StoryId{1});
    EXPECT_EQ(again == first, c.hit) << c.name;
    EXPECT_EQ(cache.size(), 1u) << c.name;
    EXPECT_EQ(cache.compositions(), c.hit ? 1u : 2u) << c.name;  // a hit composes nothing
  }
}

// A write in place of a kept story's text (begin_text_write) holds lookups on other threads off until
// it is noted or given up, passes those of its own thread, is refused while another is begun, and is
// told what the cache keeps of the story.
TEST(Cache, AWriteInPlaceHoldsOtherThreadsLookupsOffUntilItEnds) {
  Cache cache;
  const Document doc = two_spreads();
  const Story& story = *doc.story(StoryId{1});
  ASSERT_TRUE(cache.get(doc, StoryId{1}));
  EXPECT_EQ(cache.story_holds(story), 1);
  const std::optional<Cache::TextWrite> write = cache.begin_text_write(story);
  ASSERT_TRUE(write);
  EXPECT_EQ(write->story, 1);
  EXPECT_EQ(write->sharing, 0);
  EXPECT_FALSE(cache.begin_text_write(story)) << "a second write while one is begun";
  EXPECT_TRUE(cache.get(doc, StoryId{1})) << "the writer's own lookup";
  std::atomic<bool> looked_up{false};
  std::thread other([&] {
    cache.get(doc, StoryId{2});
    looked_up = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(looked_up.load()) << "a lookup on another thread went on during the write";
  cache.end_text_write();
  other.join();
  EXPECT_TRUE(looked_up.load());
  EXPECT_TRUE(cache.begin_text_write(story)) << "refused after the write ended";
  cache.end_text_write();
}

// A lookup composing on another thread holds off only the writes of texts it reads: its document's
// stories' and the story of the entry it sets the story again from. The render worker setting a long
// story whole as it was a few keys back had every key meanwhile copy the story, each finding the
// cache's gate held for the tens of milliseconds the composition took on a busy core.
TEST(Cache, ACompositionUnderWayHoldsOffOnlyTheWritesOfTheTextsItReads) {
  Cache cache;
  const Document before = two_spreads();
  ASSERT_TRUE(cache.get(before, StoryId{1}));  // the entry, keeping before's story 1
  Document edited = before;
  edited.story_mut(StoryId{1})->insert(0, "Now\n");
  ASSERT_FALSE(edited.story(StoryId{1})->text.shares_with(before.story(StoryId{1})->text));
  // Another state whose story 1 has a text of its own, and a record sharing before's story 1's text.
  Document apart = two_spreads();
  const Story shares_before = *before.story(StoryId{1});
  ASSERT_TRUE(shares_before.text.shares_with(before.story(StoryId{1})->text));

  std::mutex mutex;
  std::condition_variable changed;
  bool inserting = false, go_on = false;
  std::thread::id composer;
  cache.before_inserting = [&] {
    if (std::this_thread::get_id() != composer) return;
    std::unique_lock lock(mutex);
    inserting = true;
    changed.notify_all();
    changed.wait(lock, [&] { return go_on; });
  };
  ComposedRef got;
  std::thread composing([&] {
    {
      const std::lock_guard lock(mutex);
      composer = std::this_thread::get_id();
    }
    got = cache.get(edited, StoryId{1});
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return inserting; });
  }
  const struct {
    const char* name;
    const Story* written;
    bool granted;
  } cases[] = {
      {"a story of another state, with a text of its own", apart.story(StoryId{1}), true},
      {"the story composed", edited.story(StoryId{1}), false},
      {"another story of the document composed", edited.story(StoryId{2}), false},
      {"a story sharing the text of the one set again from", &shares_before, false},
  };
  std::vector<std::pair<const char*, bool>> granted;
  for (const auto& c : cases) {
    const bool began = cache.begin_text_write(*c.written).has_value();
    if (began) cache.end_text_write();
    granted.emplace_back(c.name, began);
  }
  {
    const std::lock_guard lock(mutex);
    go_on = true;
    changed.notify_all();
  }
  composing.join();
  cache.before_inserting = nullptr;
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(granted[i].second, cases[i].granted) << granted[i].first;
  // Set again from the entry, as it would have been with every write held off.
  ASSERT_TRUE(got);
  EXPECT_TRUE(composition_work(*got).resumed_at);
  EXPECT_TRUE(same_composition(got, std::make_shared<const ComposedStory>(compose_story(edited, StoryId{1}))));
  EXPECT_TRUE(cache.begin_text_write(*edited.story(StoryId{1}))) << "refused once the composition was in";
  cache.end_text_write();
}

// Which text is hidden follows the hidden conditions' names: a story carrying B, composed while A was
// hidden, is composed again once A is gone and B hidden in its place.
TEST(Cache, HiddenConditionsByName) {
  Document before = two_spreads();
  before.story_mut(StoryId{1})->format_chars(0, 9, [](CharFormat& f) { f.over.edit().conditions = std::vector<std::string>{"B"}; });
  before.conditions = {Condition{"A", {}, false}, Condition{"B", {}, true}};
  Document after = before;
  after.conditions = {Condition{"B", {}, false}};
  Cache cache;
  const ComposedRef shown = cache.get(before, StoryId{1});
  const ComposedRef hidden = cache.get(after, StoryId{1});
  ASSERT_TRUE(shown && hidden);
  EXPECT_NE(shown, hidden);
  // The first glyph set: the story's first byte while B shows, the first byte after B's text once hidden.
  const auto first_byte = [](const ComposedRef& c) {
    const Line& line = c->frames.front().lines.front();
    return line.start + line.glyphs.front().offset;
  };
  EXPECT_EQ(first_byte(shown), 0u);
  EXPECT_EQ(first_byte(hidden), 9u);
}

// A lookup spares itself the walk over the thread and the frame specs while they still hold, and
// whatever an edit changes, the composition it gives is the story composed afresh: the frame specs
// are made again when the thread changed (even where the signature's words stay the same) or when
// they read the story's text.
TEST(Cache, ThreadWordsAndFrameSpecsHeldOnlyWhileTheyHold) {
  const auto grouped = [] {
    Document doc = two_spreads();
    // Frames 12 and 13 in one group on a third spread, threaded after 10 and 11.
    doc.spreads.push_back(share(spread_of(
        1, {test::group_of(50, {frame_item(12, 1, {0, 0, 200, 30}), frame_item(13, 1, {0, 100, 300, 130})})}, 3)));
    Story& s = *doc.story_mut(StoryId{1});
    s.frames = {ItemId{10}, ItemId{11}, ItemId{12}, ItemId{13}};
    s.insert(s.text.size(), "\nA third paragraph that runs on and on into the frames of the group, and on.");
    return doc;
  };
  const auto on_path = [] {
    Document doc = two_spreads();
    TextFrameOptions options;
    options.path = PathType{0, std::nullopt, false, PathAlign::baseline};
    doc.spreads.push_back(share(spread_of(1, {frame_item(60, 3, {0, 0, 300, 0}, options)}, 3)));
    add_story(doc, story_of(3, "On a path", {60}));
    return doc;
  };
  const struct Case {
    const char* name;
    std::function<Document()> document;
    StoryId story;
    std::function<void(Document&)> edit;
    bool hit;
  } cases[] = {
      {"another story's frame moved on the story's spread: the thread's words made again, and the same",
       two_spreads, StoryId{1}, [](Document& d) { move_item(d, 20, 5); }, true},
      {"a wrap object moved on the story's spread", two_spreads, StoryId{1}, [](Document& d) { move_item(d, 30, 5); },
       false},
      {"the spread lists made again of the same records: looked at one by one, and the same", two_spreads, StoryId{1},
       [](Document& d) {
         d.spreads = std::vector<Shared<Spread>>(d.spreads.get());
         d.parents = std::vector<Shared<Spread>>(d.parents.get());
       },
       true},
      {"the text of the other story edited", two_spreads, StoryId{1},
       [](Document& d) { d.story_mut(StoryId{2})->insert(0, "x"); }, true},
      {"typed into the story", two_spreads, StoryId{1}, [](Document& d) { d.story_mut(StoryId{1})->insert(3, "x"); },
       false},
      {"the superscript size changed, the thread as it was", two_spreads, StoryId{1},
       [](Document& d) { d.settings.advanced_type.superscript_size += 1; }, false},
      {"two frames of one group swapped in the thread", grouped, StoryId{1},
       [](Document& d) {
         std::vector<ItemId>& frames = d.story_mut(StoryId{1})->frames.edit();
         std::swap(frames[2], frames[3]);
       },
       false},
      {"the story made vertical", two_spreads, StoryId{1}, [](Document& d) { d.story_mut(StoryId{1})->vertical = true; },
       false},
      {"text on a path set larger", on_path, StoryId{3},
       [](Document& d) {
         Story& s = *d.story_mut(StoryId{3});
         s.format_chars(0, s.text.size(), [](CharFormat& f) { f.over.edit().size = 30; });
       },
       false},
  };
  for (const Case& c : cases) {
    Document doc = c.document();
    Cache cache;
    const ComposedRef before = cache.get(doc, c.story);
    EXPECT_EQ(cache.get(doc, c.story), before) << c.name;
    c.edit(doc);
    const ComposedRef after = cache.get(doc, c.story);
    EXPECT_EQ(after == before, c.hit) << c.name;
    EXPECT_TRUE(same_composition(after, std::make_shared<const ComposedStory>(compose_story(doc, c.story)))) << c.name;
    EXPECT_EQ(cache.get(doc, c.story), after) << c.name;
  }
}

TEST(Cache, TextVariablesFootnotesAndEndnotes) {
  struct Case {
    const char* name;
    std::function<void(Document&)> setup;
    std::function<void(Document&)> edit;
    bool hit;
    StoryId asked{1};
  };
  const auto with_variable = [](Document& d) {
    d.text_variables = qv::vars::defaults();
    d.story_mut(StoryId{1})->insert(0, "\xEE\x84\x80");  // text variable 0
  };
  const std::vector<Case> cases = {
      {"no variable: the variable list", [](Document&) {},
       [](Document& d) { d.text_variables.emplace_back().name = "x"; }, true},
      {"a variable: the variable list", with_variable,
       [](Document& d) { d.text_variables.emplace_back().name = "x"; }, false},
      {"a variable: the page count", with_variable, [](Document& d) { d.spreads.push_back(share(spread_of(1, {}, 9))); },
       false},
      {"a variable: the title", with_variable, [](Document& d) { d.title = "New"; }, false},
      {"a variable: another story's text", with_variable, [](Document& d) { d.story_mut(StoryId{2})->insert(0, "x"); },
       true},
      {"footnotes: the options", [](Document& d) { d.story_mut(StoryId{1})->insert_note(3, "note", ParaFormat{}); },
       [](Document& d) { d.footnote_options.prefix = "("; }, false},
      {"no footnotes: the options", [](Document&) {}, [](Document& d) { d.footnote_options.prefix = "("; }, true},
      {"endnotes: the options", [](Document& d) { d.story_mut(StoryId{1})->insert_endnote(3, "note", ParaFormat{}); },
       [](Document& d) { d.endnote_options.suffix = ")"; }, false},
      // Story 1 comes first in reading order: its endnotes number on into story 2's.
      {"endnotes: more endnotes before",
       [](Document& d) {
         d.story_mut(StoryId{1})->insert_endnote(3, "m", ParaFormat{});
         d.story_mut(StoryId{2})->insert_endnote(0, "n", ParaFormat{});
       },
       [](Document& d) { d.story_mut(StoryId{1})->insert_endnote(3, "o", ParaFormat{}); }, false, StoryId{2}},
      {"endnotes: more endnotes after",
       [](Document& d) {
         d.story_mut(StoryId{1})->insert_endnote(3, "m", ParaFormat{});
         d.story_mut(StoryId{2})->insert_endnote(0, "n", ParaFormat{});
       },
       [](Document& d) { d.story_mut(StoryId{2})->insert_endnote(0, "o", ParaFormat{}); }, true},
  };
  for (const Case& c : cases) {
    Cache cache;
    Document before = two_spreads();
    c.setup(before);
    const ComposedRef first = cache.get(before, c.asked);
    Document after = before;
    c.edit(after);
    EXPECT_EQ(cache.get(after, c.asked) == first, c.hit) << c.name;
  }
}

// Faces the background scan adds change the catalogue's generation, and stories set before show
// them on their next use without an edit.
TEST(Cache, NewFacesRecompose) {
  fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  Cache cache(db);
  const Document doc = two_spreads();
  const ComposedRef before = cache.get(doc, StoryId{1});
  EXPECT_EQ(cache.get(doc, StoryId{1}), before);
  const std::vector<std::string> folders{"/usr/share/fonts/truetype/dejavu"};
  const fonts::ScanReport report = db.scan_folders(folders);
  ASSERT_GT(db.generation(), 0u);
  const ComposedRef after = cache.get(doc, StoryId{1});
  EXPECT_NE(after, before);
  EXPECT_EQ(cache.get(doc, StoryId{1}), after);
}

TEST(Cache, UnknownStoryIsEmptyAndNotStored) {
  Cache cache;
  const Document doc = two_spreads();
  const ComposedRef c = cache.get(doc, StoryId{99});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->story, StoryId{99});
  EXPECT_TRUE(c->frames.empty());
  EXPECT_FALSE(c->overset);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.composed_for(doc, StoryId{99}), nullptr);
}

TEST(Cache, PagesAreEntriesOfTheirOwn) {
  Cache cache;
  const Document doc = two_spreads();
  const ComposedRef none = cache.get(doc, StoryId{1});
  const ComposedRef p3 = cache.get(doc, StoryId{1}, 3);
  const ComposedRef p4 = cache.get(doc, StoryId{1}, 4);
  EXPECT_NE(p3, none);
  EXPECT_NE(p3, p4);
  EXPECT_EQ(cache.get(doc, StoryId{1}, 3), p3);
  EXPECT_EQ(cache.size(), 3u);
  // A page composition never becomes the story's replaced one.
  EXPECT_EQ(cache.composed_for(doc, StoryId{1}), none);
}

// Story 1 through frame 10 on the first page of a two-page spread and frame 11 on a second spread,
// with nothing wrapping them; the text runs on into frame 11.
Document moving_frames() {
  Document doc;
  doc.spreads.push_back(share(spread_of(2, {frame_item(10, 1, {50, 50, 350, 250})}, 1)));
  doc.spreads.push_back(share(spread_of(1, {frame_item(11, 1, {50, 50, 350, 750})}, 2)));
  std::string text;
  for (int p = 0; p < 12; ++p) text += (p ? "\n" : "") + std::string("A paragraph of the story that runs on over lines and frames, and on.");
  add_story(doc, story_of(1, text, {10, 11}));
  return doc;
}

void move_by(Document& doc, std::uint64_t id, double dx, double dy) {
  Item& item = *doc.item_mut(ItemId{id});
  item.xf.e += dx;
  item.xf.f += dy;
}

// A frame that only moved keeps its lines, which are in its own coordinates: the composition is
// kept (nothing is composed), unless the move changes something composition reads of the frame.
TEST(Cache, AFrameThatOnlyMovedKeepsTheComposition) {
  const auto grid_aligned = [](Document& d) {
    d.story_mut(StoryId{1})->paras[3].para.edit().grid_align = attrs::GridAlign::allLines;
  };
  const auto placed_against_page = [](Document& d) {
    AnchorPosition::Custom at;
    at.x_relative = AnchorRelative::pageEdge;
    at.y_relative = AnchorRelative::pageEdge;
    d.story_mut(StoryId{1})->insert_object(5, AnchoredObject(test::shape_item(80, {0, 0, 20, 20}), AnchorPosition(at)));
  };
  const struct Case {
    const char* name;
    std::function<void(Document&)> setup;  // before the first composition
    std::function<void(Document&)> edit;
    bool kept;
  } cases[] = {
      {"moved on its page", {}, [](Document& d) { move_by(d, 10, 7, 5); }, true},
      {"the second frame moved", {}, [](Document& d) { move_by(d, 11, -20, 30); }, true},
      {"both frames moved", {}, [](Document& d) { move_by(d, 10, 1, 1); move_by(d, 11, 2, 2); }, true},
      {"its fill changed", {}, [](Document& d) { d.item_mut(ItemId{10})->fill.swatch = "Black"; }, true},
      {"moved onto the spread's other page", {}, [](Document& d) { move_by(d, 10, 500, 0); }, false},
      {"made taller", {}, [](Document& d) {
         Item& it = *d.item_mut(ItemId{10});
         it.path = shapes::rectangle({50, 50, 350, 400});
       }, false},
      {"given two columns", {}, [](Document& d) {
         d.item_mut(ItemId{10})->content.text()->options.columns = 2;
       }, false},
      {"moved beside a wrap object", [](Document& d) {
         d.spread_mut({SpreadRef::Kind::doc, 0})->items.push_back(share(wrap_item(30, {300, 100, 400, 200})));
       }, [](Document& d) { move_by(d, 10, 20, 0); }, false},
      {"a grid-aligned paragraph, moved across", grid_aligned, [](Document& d) { move_by(d, 10, 20, 0); }, true},
      {"a grid-aligned paragraph, moved down", grid_aligned, [](Document& d) { move_by(d, 10, 0, 5); }, false},
      {"an object placed against the page", placed_against_page, [](Document& d) { move_by(d, 10, 3, 0); }, false},
  };
  for (const Case& c : cases) {
    Document doc = moving_frames();
    if (c.setup) c.setup(doc);
    Cache cache;
    const Document before = doc;
    const ComposedRef first = cache.get(before, StoryId{1});
    c.edit(doc);
    const ComposedRef after = cache.get(doc, StoryId{1});
    EXPECT_EQ(after == first, c.kept) << c.name;
    EXPECT_EQ(cache.compositions(), c.kept ? 1u : 2u) << c.name;
    EXPECT_TRUE(same_composition(after, std::make_shared<const ComposedStory>(compose_story(doc, StoryId{1})))) << c.name;
    // Back where it was (an undo): the composition from before, still without composing.
    EXPECT_TRUE(same_composition(cache.get(before, StoryId{1}), first)) << c.name;
    if (c.kept) {
      EXPECT_EQ(cache.compositions(), 1u) << c.name;
    }
    // The composition before the move is still the one the earlier document had.
    EXPECT_TRUE(same_composition(cache.composed_for(before, StoryId{1}), first)) << c.name;
  }
}

// Seeded random moves, resizes, text edits and grid settings on a story through four frames beside
// a wrap object: after every step the cache gives what composing the story afresh gives, and moves
// that change nothing composition reads are served without composing.
TEST(Cache, RandomMovesGiveTheWholeComposition) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    Document doc;
    doc.spreads.push_back(share(spread_of(2, {frame_item(10, 1, {50, 50, 350, 300}), frame_item(12, 1, {650, 50, 950, 300})}, 1)));
    doc.spreads.push_back(share(spread_of(2, {frame_item(11, 1, {50, 50, 350, 300}), wrap_item(30, {200, 400, 300, 500})}, 2)));
    std::string text;
    for (int p = 0; p < 16; ++p) text += (p ? "\n" : "") + std::string("Words of a paragraph that runs over lines of the frames, on and on.");
    add_story(doc, story_of(1, text, {10, 12, 11}));
    Cache cache;
    std::uint64_t kept = 0;
    for (int step = 0; step < 120; ++step) {
      const std::string what = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
      const std::uint64_t id = 10 + below(3);
      const std::uint64_t composed_before = cache.compositions();
      bool moved = false;
      switch (below(8)) {
        case 0: move_by(doc, id, 0, static_cast<double>(below(300))); moved = true; break;  // may reach the wrap
        case 1: move_by(doc, id, static_cast<double>(below(700)) - 350, 0); moved = true; break;  // may change page
        case 2: {
          Item& it = *doc.item_mut(ItemId{id});
          it.path = shapes::rectangle({50, 50, 350, 150 + static_cast<double>(below(300))});
          break;
        }
        case 3: doc.story_mut(StoryId{1})->insert(below(40), "more "); break;
        case 4: {
          Story& s = *doc.story_mut(StoryId{1});
          s.paras[below(static_cast<std::uint32_t>(s.paras.size()))].para.edit().grid_align =
              below(2) ? attrs::GridAlign::allLines : attrs::GridAlign::none;
          break;
        }
        default: move_by(doc, id, static_cast<double>(below(21)) - 10, static_cast<double>(below(21)) - 10); moved = true; break;
      }
      const ComposedRef got = cache.get(doc, StoryId{1});
      if (moved && cache.compositions() == composed_before) ++kept;
      ASSERT_TRUE(same_composition(got, std::make_shared<const ComposedStory>(compose_story(doc, StoryId{1})))) << what;
    }
    EXPECT_GT(kept, 5u) << "seed " << seed;
  }
}

// A story through twenty frames, one a spread, each a few lines tall.
Document long_thread() {
  Document doc;
  std::vector<std::uint64_t> frames;
  for (std::uint64_t i = 0; i < 20; ++i) {
    doc.spreads.push_back(share(spread_of(1, {frame_item(100 + i, 1, {50, 50, 350, 110})}, 1 + i)));
    frames.push_back(100 + i);
  }
  std::string text;
  for (int p = 0; p < 30; ++p) text += (p ? "\n" : "") + std::string("Words of a paragraph that runs over lines, on.");
  add_story(doc, story_of(1, text, frames));
  return doc;
}

// Checks what get_through gave through frame 3 against the whole composition: at least four exact
// frames, none past those it holds, each the whole one's, and the whole one's run styles.
void expect_exact_frames_whole(const Through& got, const ComposedStory& whole, const std::string& what) {
  ASSERT_TRUE(got.composed) << what;
  ASSERT_GE(got.exact, 4u) << what;
  ASSERT_LE(got.exact, got.composed->frames.size()) << what;
  for (std::size_t f = 0; f < got.exact; ++f) ASSERT_EQ(got.composed->frames[f], whole.frames[f]) << what << ", frame " << f;
  ASSERT_EQ(got.composed->run_styles, whole.run_styles) << what;
}

// A seeded place to edit in `in` of `s`'s text: `at` and `cut` (a character or up to twelve more after
// it) at character starts, and whether the characters between hold a marker.
struct EditPlace {
  std::size_t at = 0, cut = 0;
  bool holds_marker = false;
};

EditPlace place_in(const Story& s, TextRange in, const std::function<std::size_t(std::size_t)>& below) {
  std::size_t at = in.start + below(in.end - in.start + 1);
  while (at > 0 && qv::story::is_continuation(s.text[at])) --at;
  std::size_t cut = std::min(s.text.size(), at + 1 + below(12));
  while (cut < s.text.size() && qv::story::is_continuation(s.text[cut])) ++cut;
  return {at, cut, s.text.find('\xEE', at) < cut};
}

// What get_through gives equals the whole composition in its exact frames, whether it is the whole
// one, one set again from the held composition in part, or (nothing in part held) the whole one; the
// edits of a row of seeded steps before the place asked for, and those at it, cost a composition in
// part each once one is held, and never the whole story.
TEST(Cache, ThroughAPlaceEqualsTheWholeComposition) {
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    std::mt19937 rng(seed);
    const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    auto doc = std::make_shared<Document>(long_thread());
    Cache cache;
    const StoryId id{1};
    // Nothing held: the whole composition.
    Through first = cache.get_through(*doc, id, 3);
    ASSERT_TRUE(first.whole());
    EXPECT_EQ(first.composed, cache.get(*doc, id));
    // Held whole: that one again; none for a state the cache holds nothing of.
    EXPECT_EQ(cache.get_through(*doc, id, 3).composed, first.composed);
    EXPECT_FALSE(cache.held_through(long_thread(), id, 3));
    cache.prepare_through(doc, id, 3);
    cache.wait_prepared();
    std::size_t in_part = 0;
    for (int step = 0; step < 40; ++step) {
      const std::string what = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
      auto next = std::make_shared<Document>(*doc);
      Story& s = *next->story_mut(id);
      const std::size_t at = below(static_cast<std::uint32_t>(std::min<std::size_t>(s.text.size(), 400)));
      switch (below(4)) {
        case 0: s.insert(at, "\n"); break;
        case 1: s.insert(at, "more words "); break;
        case 2: s.delete_(at, std::min(s.text.size(), at + 1 + below(30))); break;
        default: s.insert(at, "\n\n\n"); break;
      }
      doc = next;
      const std::uint64_t before = cache.compositions();
      const Through got = cache.get_through(*doc, id, 3);
      const ComposedStory whole = compose_story(*doc, id);
      ASSERT_NO_FATAL_FAILURE(expect_exact_frames_whole(got, whole, what));
      if (!got.whole()) {
        ++in_part;
        EXPECT_EQ(cache.compositions(), before + 1) << what;
        EXPECT_LT(got.composed->frames.size(), whole.frames.size()) << what;
      }
      // Held for this state: held_through gives it again, composing nothing.
      const std::uint64_t made = cache.compositions();
      const std::optional<Through> held = cache.held_through(*doc, id, 3);
      ASSERT_TRUE(held) << what;
      EXPECT_EQ(held->composed, got.composed) << what;
      EXPECT_EQ(held->exact, got.exact) << what;
      EXPECT_EQ(cache.compositions(), made) << what;
      // Every few steps a reader of the whole story asks too: it gets the whole, and the next reader
      // of the place takes it while it holds.
      if (step % 5 == 4) {
        const ComposedRef all = cache.get(*doc, id);
        ASSERT_TRUE(same_composition(all, std::make_shared<const ComposedStory>(whole))) << what;
        EXPECT_EQ(cache.get_through(*doc, id, 3).composed, all) << what;
      }
    }
    EXPECT_GT(in_part, 20u) << "seed " << seed;
  }
}

// The long thread with anchors at the starts of paragraphs 2, 5 and 25 (the last far past the frames a
// composition through frame 3 goes through) and references showing their texts only: in paragraph 2
// to its own anchor (every edit of it changes the reference too, on the same lines), in paragraph 3
// to paragraph 25, in paragraph 20 to paragraph 5. The places of paragraph 2's and 25's texts in it.
struct SelfReferring {
  Document doc = long_thread();
  std::vector<TextRange> shown;

  SelfReferring() {
    doc.xref_formats = qv::xref::default_formats();
    Story& s = *doc.story_mut(StoryId{1});
    std::vector<std::uint64_t> anchor(30, 0);
    std::uint64_t largest = 0;
    for (const std::size_t p : {25, 5, 2})
      anchor[p] = largest = s.insert_anchor(s.para_ranges()[p].start, "a" + std::to_string(p), largest);
    const auto refer = [&](std::size_t p, std::size_t to, const char* format) {
      const TextRange r = s.para_ranges()[p];
      s.insert_xref(r.start + (r.end - r.start) / 2, CrossRef{anchor[to], format});
    };
    refer(20, 5, "Full Paragraph");
    refer(3, 25, "Paragraph Text");
    refer(2, 2, "Paragraph Text");
    for (const std::size_t p : {2, 25}) shown.push_back(s.para_ranges()[p]);
  }
};

// Gives out one block again once it is given back, as a heap gives out freed memory: a document made
// after another is freed takes the freed one's address.
struct ReusedBlock {
  void* block = nullptr;
  std::size_t size = 0;
  bool in_use = false;
  ReusedBlock() = default;
  ReusedBlock(const ReusedBlock&) = delete;
  ReusedBlock& operator=(const ReusedBlock&) = delete;
  ~ReusedBlock() { ::operator delete(block); }
};
template <class T>
struct ReusingAllocator {
  using value_type = T;
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  ReusedBlock* slot;
  explicit ReusingAllocator(ReusedBlock* s) : slot(s) {}
  template <class U>
  ReusingAllocator(const ReusingAllocator<U>& other) : slot(other.slot) {}
  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (slot->in_use || (slot->block != nullptr && slot->size < bytes)) return static_cast<T*>(::operator new(bytes));
    if (slot->block == nullptr) slot->block = ::operator new(slot->size = bytes);
    slot->in_use = true;
    return static_cast<T*>(slot->block);
  }
  void deallocate(T* p, std::size_t) {
    if (p == slot->block) slot->in_use = false;
    else ::operator delete(p);
  }
  template <class U>
  bool operator==(const ReusingAllocator<U>& other) const { return slot == other.slot; }
};

// The wish to prepare a place is made once for each document, told from the last one by identity, not
// by address: a document made where the last wish's document was, freed since, has its own made.
TEST(Cache, AWishForADocumentAtAFreedOnesAddressIsMade) {
  ReusedBlock slot;
  const ReusingAllocator<Document> reusing(&slot);
  const StoryId id{1};
  const auto edited = [&] {
    Document doc = long_thread();
    doc.story_mut(id)->insert(0, "An opening of its own. ");
    return doc;
  };
  {
    const Document* was = std::allocate_shared<Document>(reusing, long_thread()).get();
    EXPECT_EQ(std::allocate_shared<Document>(reusing, edited()).get(), was) << "the fixture gives no address again";
  }
  Cache cache;
  auto first = std::allocate_shared<Document>(reusing, long_thread());
  cache.prepare_through(first, id, 3);
  cache.wait_prepared();
  EXPECT_TRUE(cache.held_through(*first, id, 3));
  first.reset();
  const auto second = std::allocate_shared<Document>(reusing, edited());
  ASSERT_FALSE(cache.held_through(*second, id, 3));
  cache.prepare_through(second, id, 3);
  cache.wait_prepared();
  EXPECT_TRUE(cache.held_through(*second, id, 3)) << "the wish was taken for the freed document's";
}

// A story first asked for through a place, nothing of it held, is set from its start only through the
// frames get_through would set in part, in one composition, its exact frames the whole one's; asked
// again, the same record; once the whole is held, the whole. A story that cannot be set in part (a
// note), or whose frames end before the place, is set whole as get_through sets it.
TEST(Cache, ThroughAPlaceFromTheStartSetsOnlyTheFramesUpToIt) {
  struct Case {
    const char* what;
    std::function<Document()> make;
    std::size_t frame;
    bool in_part;
  };
  const Case cases[] = {
      {"a long thread", long_thread, 3, true},
      {"references to its own paragraphs", [] { return SelfReferring().doc; }, 3, true},
      {"a place near the thread's end", long_thread, 17, false},
      {"a footnote", [] {
         Document doc = long_thread();
         (void)doc.story_mut(StoryId{1})->insert_note(10, "A note.", ParaFormat{});
         return doc;
       }, 3, false},
  };
  for (const Case& c : cases) {
    const Document doc = c.make();
    const StoryId id{1};
    Cache cache;
    const Through got = cache.get_through_from_start(doc, id, c.frame);
    const ComposedStory whole = compose_story(doc, id);
    EXPECT_EQ(cache.compositions(), 1u) << c.what;
    EXPECT_EQ(!got.whole(), c.in_part) << c.what;
    EXPECT_EQ(static_cast<bool>(cache.composed_for(doc, id)), !c.in_part) << c.what;
    if (!c.in_part) continue;
    EXPECT_LT(got.composed->frames.size(), whole.frames.size()) << c.what;
    ASSERT_NO_FATAL_FAILURE(expect_exact_frames_whole(got, whole, c.what));
    EXPECT_EQ(cache.get_through_from_start(doc, id, c.frame).composed, got.composed) << c.what;
    EXPECT_EQ(cache.get_through(doc, id, c.frame).composed, got.composed) << c.what;
    const ComposedRef all = cache.get(doc, id);
    EXPECT_EQ(cache.get_through_from_start(doc, id, c.frame).composed, all) << c.what;
  }
}

// A story whose references show the texts of its own paragraphs (one the paragraph it stands in) is
// set in part as a plain one is: at each of a row of seeded edits, in the paragraphs shown and
// elsewhere, what get_through gives equals a fresh whole composition in its exact frames (most of
// them set again from a composition in part), and what get gives (set again from the whole one)
// equals it whole; the references show the texts as edited.
TEST(Cache, ThroughAPlaceInAStoryReferringToItselfEqualsTheWholeComposition) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    SelfReferring fixture;
    auto doc = std::make_shared<Document>(fixture.doc);
    Cache cache(fonts::FontDb::global(), cache::document_indexes());
    const StoryId id{1};
    cache.get(*doc, id);
    cache.prepare_through(doc, id, 3);
    cache.wait_prepared();
    std::size_t in_part = 0;
    for (int step = 0; step < 40; ++step) {
      const std::string what = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
      auto next = std::make_shared<Document>(*doc);
      Story& s = *next->story_mut(id);
      // In a paragraph a reference shows (one shown on the first frames, one far past them), or
      // anywhere in the first frames' text; no marker is deleted.
      const std::vector<TextRange> ranges = s.para_ranges();
      const std::size_t kind = below(3);
      const TextRange in = kind < 2 ? ranges[std::min<std::size_t>(kind == 0 ? 2 : 25, ranges.size() - 1)]
                                    : TextRange{0, std::min<std::size_t>(s.text.size(), 500)};
      const auto [at, cut, holds_marker] = place_in(s, in, below);
      switch (below(4)) {
        case 0: s.insert(at, "\n"); break;
        case 1: s.insert(at, "more words "); break;
        case 2:
          if (!holds_marker) {
            s.delete_(at, cut);
            break;
          }
          [[fallthrough]];
        default: s.insert(at, "x"); break;
      }
      doc = next;
      const std::uint64_t before = cache.compositions();
      const Through got = cache.get_through(*doc, id, 3);
      Cache fresh(fonts::FontDb::global(), cache::document_indexes());
      const ComposedRef whole = fresh.get(*doc, id);
      ASSERT_NO_FATAL_FAILURE(expect_exact_frames_whole(got, *whole, what));
      if (!got.whole()) {
        ++in_part;
        EXPECT_EQ(cache.compositions(), before + 1) << what;
      }
      if (step % 3 == 2) {
        ASSERT_TRUE(same_composition(cache.get(*doc, id), whole)) << what;
      }
    }
    EXPECT_GT(in_part, 20u) << "seed " << seed;
  }
}

// Which anchors of its own the long thread's references show the pages of, beside those of story 2.
enum class OwnPages { none, late, near, beyond };

// The long thread with references showing their targets' texts and pages, in paragraphs 1, 3 and 20,
// to anchors in paragraphs 1, 6 and 11 of story 2, a story of its own through eight frames on the
// pages after the thread's; with `late`, paragraph 2 also shows the page of an anchor of its own story,
// in paragraph 25, in the last frames a composition through frame 3 goes through; with `near`,
// paragraphs 4 and 8 show those of anchors of its own in paragraphs 6 and 5, in the first frames; with
// `beyond`, paragraph 2 shows that of an anchor in the last of 30 paragraphs more, past those frames.
Document referring_to_pages(OwnPages own) {
  Document doc = long_thread();
  doc.xref_formats = qv::xref::default_formats();
  std::string text;
  for (int p = 0; p < 14; ++p) text += (p ? "\n" : "") + std::string("Words of a paragraph elsewhere that runs over lines, on.");
  std::vector<std::uint64_t> frames;
  for (std::uint64_t i = 0; i < 8; ++i) {
    doc.spreads.push_back(share(spread_of(1, {frame_item(200 + i, 2, {50, 50, 350, 170})}, 21 + i)));
    frames.push_back(200 + i);
  }
  add_story(doc, story_of(2, text, frames));
  Story& other = *doc.story_mut(StoryId{2});
  std::vector<std::uint64_t> anchor;
  std::uint64_t largest = 0;
  for (const std::size_t p : {11, 6, 1}) anchor.push_back(largest = other.insert_anchor(other.para_ranges()[p].start, "b", largest));
  Story& s = *doc.story_mut(StoryId{1});
  const auto refer = [&](std::size_t p, std::uint64_t to, const char* format) {
    const TextRange r = s.para_ranges()[p];
    s.insert_xref(r.start + (r.end - r.start) / 2, CrossRef{to, format});
  };
  const auto own_anchor = [&](std::size_t p) { return s.insert_anchor(s.para_ranges()[p].start, "own", largest); };
  if (own == OwnPages::beyond) {
    for (int p = 0; p < 30; ++p) s.insert(s.text.size(), "\nMore words of a paragraph running over lines.");
    refer(2, own_anchor(s.para_ranges().size() - 1), "Page Number");
  }
  if (own == OwnPages::near) {
    refer(8, own_anchor(5), "Paragraph Text & Page Number");
    refer(4, own_anchor(6), "Page Number");
  }
  refer(20, anchor[1], "Page Number");
  refer(3, anchor[0], "Paragraph Text & Page Number");
  if (own == OwnPages::late) refer(2, s.insert_anchor(s.para_ranges()[25].start, "late", largest), "Page Number");
  refer(1, anchor[2], "Paragraph Text & Page Number");
  return doc;
}

// A story whose references show the pages of another story's anchors is set in part as a plain one
// is, the pages they show being the same for every frame of it; one that also shows the pages of
// anchors of its own set in the frames it is set through is set in part too, from the index its plain
// composition through those frames gives, while one showing the page of an anchor of its own set
// past them is set whole: at each of a row of seeded edits, in its first frames' text and in the
// other story (moving the anchors to other pages), what get_through gives equals a fresh whole
// composition in its exact frames, and the references show pages as they move.
TEST(Cache, ThroughAPlaceInAStoryShowingPagesOfAnotherEqualsTheWholeComposition) {
  const char* const kinds[] = {"", "late, ", "near, ", "beyond, "};
  for (const OwnPages own : {OwnPages::none, OwnPages::late, OwnPages::near, OwnPages::beyond}) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      std::mt19937 rng(seed);
      const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
      auto doc = std::make_shared<Document>(referring_to_pages(own));
      Cache cache(fonts::FontDb::global(), cache::document_indexes());
      const StoryId id{1};
      cache.get(*doc, id);
      cache.prepare_through(doc, id, 3);
      cache.wait_prepared();
      std::size_t in_part = 0;
      std::vector<std::string> shown;  // the texts the first reference showed
      for (int step = 0; step < 40; ++step) {
        const std::string what = kinds[static_cast<int>(own)] + std::string("seed ") + std::to_string(seed) + ", step " +
                                 std::to_string(step);
        auto next = std::make_shared<Document>(*doc);
        const bool elsewhere = below(3) == 0;
        if (elsewhere) {
          // Lines before the other story's anchors, or fewer of them: they move to other pages.
          Story& other = *next->story_mut(StoryId{2});
          if (other.text.starts_with("\n\n\n") && below(3) == 0)
            other.delete_(0, 3);
          else
            other.insert(0, "\n\n\n");
        } else {
          Story& s = *next->story_mut(id);
          const auto [at, cut, holds_marker] = place_in(s, TextRange{0, std::min<std::size_t>(s.text.size(), 500)}, below);
          switch (below(4)) {
            case 0: s.insert(at, "more words "); break;
            case 1:
              if (!holds_marker) {
                s.delete_(at, cut);
                break;
              }
              [[fallthrough]];
            case 2: s.insert(at, "x"); break;
            default: s.insert(at, "\n"); break;
          }
        }
        doc = next;
        const std::uint64_t before = cache.compositions();
        const Through got = cache.get_through(*doc, id, 3);
        Cache fresh(fonts::FontDb::global(), cache::document_indexes());
        const ComposedRef whole = fresh.get(*doc, id);
        ASSERT_TRUE(got.composed) << what;
        ASSERT_GE(got.exact, 4u) << what;
        ASSERT_LE(got.exact, got.composed->frames.size()) << what;
        for (std::size_t f = 0; f < got.exact; ++f)
          ASSERT_EQ(got.composed->frames[f], whole->frames[f]) << what << ", frame " << f;
        ASSERT_EQ(got.composed->run_styles, whole->run_styles) << what;
        if (!got.whole()) {
          ++in_part;
          // The index composes the other story again when it was edited; a story showing pages of
          // its own is composed twice, plain and for the screen, and never whole.
          EXPECT_EQ(cache.compositions(), before + (elsewhere ? 2 : 1) + (own != OwnPages::none ? 1 : 0)) << what;
        }
        const std::string text = xref::xref_text(*doc, *doc->story(id)->xrefs[0], fresh.xref_index(*doc).get());
        if (std::ranges::find(shown, text) == shown.end()) shown.push_back(text);
      }
      const std::string what = kinds[static_cast<int>(own)] + std::string("seed ") + std::to_string(seed);
      // The late anchor is set in the frames at first, and past them once the edits have added lines.
      if (own == OwnPages::beyond) {
        EXPECT_EQ(in_part, 0u) << what;
      } else {
        EXPECT_GT(in_part, own == OwnPages::late ? 0u : 20u) << what;
      }
      // The first reference showed a page each time, and more than one as the edits moved its target.
      EXPECT_GT(shown.size(), 1u) << what;
      EXPECT_TRUE(std::ranges::none_of(shown, [](const std::string& t) { return t.ends_with('?'); })) << what;
    }
  }
}

// A place at the thread's end, and stories whose layout reads past a frame (text variables,
// footnotes, a reference showing the page of an anchor of its own set past the frames), are set whole.
TEST(Cache, ThroughAPlaceSetsWholeWhatReadsPastIt) {
  struct Case {
    const char* name;
    std::function<void(Document&)> setup;
    std::size_t frame;
  };
  const std::vector<Case> cases = {
      {"the last frames", [](Document&) {}, 15},
      {"a text variable", [](Document& d) { d.story_mut(StoryId{1})->insert(5, "\uE100"); }, 3},
      {"a footnote", [](Document& d) { d.story_mut(StoryId{1})->insert(5, "\uE00A"); }, 3},
      {"a cross-reference showing the page of an anchor of its own past the frames",
       [](Document& d) {
         d.xref_formats = qv::xref::default_formats();
         Story& s = *d.story_mut(StoryId{1});
         for (int p = 0; p < 35; ++p) s.insert(s.text.size(), "\nMore words of a paragraph running over lines.");
         s.insert_xref(5, CrossRef{s.insert_anchor(s.text.size() - 10, "late"), "Paragraph Text & Page Number"});
       },
       3},
  };
  for (const Case& c : cases) {
    auto doc = std::make_shared<Document>(long_thread());
    c.setup(*doc);
    Cache cache(fonts::FontDb::global(), cache::document_indexes());
    cache.get(*doc, StoryId{1});
    cache.prepare_through(doc, StoryId{1}, c.frame);
    cache.wait_prepared();
    auto next = std::make_shared<Document>(*doc);
    next->story_mut(StoryId{1})->insert(0, "\n");
    const Through got = cache.get_through(*next, StoryId{1}, c.frame);
    EXPECT_TRUE(got.whole()) << c.name;
    Cache fresh(fonts::FontDb::global(), cache::document_indexes());
    EXPECT_TRUE(same_composition(got.composed, fresh.get(*next, StoryId{1}))) << c.name;
  }
}

TEST(Cache, PruningKeepsRecentlyUsedEntries) {
  Cache cache(test::plain_fonts());
  Document doc;
  doc.spreads.push_back(share(spread_of(1, {frame_item(10, 1, {0, 0, 100, 100})})));
  add_story(doc, story_of(1, "a", {10}));
  for (std::uint64_t p = 0; p < cache::kPruneAbove; ++p) cache.get(doc, StoryId{1}, p);
  ASSERT_EQ(cache.size(), cache::kPruneAbove);
  const ComposedRef page0 = cache.get(doc, StoryId{1}, 0);  // a hit
  cache.get(doc, StoryId{1}, cache::kPruneAbove);  // the 4097th entry: no pruning yet
  EXPECT_EQ(cache.size(), cache::kPruneAbove + 1);
  cache.get(doc, StoryId{1}, cache::kPruneAbove + 1);  // prunes: every entry is recent
  EXPECT_EQ(cache.size(), cache::kPruneAbove + 2);
  EXPECT_EQ(cache.get(doc, StoryId{1}, 0), page0);

  // A stream of entries never asked again: the old ones go, and the cache holds at most about twice
  // the entries of the lookups an entry survives.
  for (std::uint64_t p = 10'000; p < 22'000; ++p) {
    cache.get(doc, StoryId{1}, p);
    ASSERT_LE(cache.size(), 2 * cache::kStaleTicks + 2) << p;
  }
  std::uint64_t composed = cache.compositions();
  cache.get(doc, StoryId{1}, 1);  // pruned: composed again
  EXPECT_EQ(cache.compositions(), composed + 1);
  composed = cache.compositions();
  cache.get(doc, StoryId{1}, 21'000);  // recent: kept
  EXPECT_EQ(cache.compositions(), composed);
}

// A pass asking for more entries than kPruneAbove (a page of thousands of table cells, each a story
// of its own) finds them all again in the next pass: nothing is composed twice.
TEST(Cache, PassesOverMoreEntriesThanThePruningMarkComposeOnce) {
  Cache cache(test::plain_fonts());
  Document doc;
  doc.spreads.push_back(share(spread_of(1, {frame_item(10, 1, {0, 0, 100, 100})})));
  add_story(doc, story_of(1, "a", {10}));
  const std::uint64_t kPass = cache::kPruneAbove + 1000;
  for (std::uint64_t p = 0; p < kPass; ++p) cache.get(doc, StoryId{1}, p);
  const std::uint64_t composed = cache.compositions();
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint64_t p = 0; p < kPass; ++p) cache.get(doc, StoryId{1}, p);
  }
  EXPECT_EQ(cache.compositions(), composed);
  EXPECT_EQ(cache.size(), kPass);
}

TEST(Cache, PreviousAndChangedFramesAfterAnEdit) {
  Cache cache;
  const Document before = two_spreads();
  const ComposedRef old = cache.get(before, StoryId{1});
  ASSERT_EQ(old->frames.size(), 2u);
  ASSERT_FALSE(old->frames[1].lines.empty());  // the text reaches the second frame
  EXPECT_EQ(cache.composed_for(before, StoryId{1}), old);

  // An edit at the end changes only the frame that shows the end.
  Document after = before;
  Story& s = *after.story_mut(StoryId{1});
  s.insert(s.text.size(), " More");
  EXPECT_EQ(cache.composed_for(after, StoryId{1}), nullptr);  // not composed yet
  const ComposedRef now = cache.get(after, StoryId{1});
  ASSERT_NE(now, old);
  EXPECT_EQ(cache.composed_for(after, StoryId{1}), now);
  EXPECT_EQ(cache.composed_for(before, StoryId{1}), old);  // the replaced one
  EXPECT_EQ(cache.previous_size(), 1u);
  EXPECT_EQ(Cache::changed_frames(*old, *now), std::vector<ItemId>{ItemId{11}});
  EXPECT_TRUE(Cache::changed_frames(*old, *old).empty());

  // An edit at the start reflows both frames.
  Document start = after;
  start.story_mut(StoryId{1})->insert(0, "Now ");
  EXPECT_EQ(Cache::changed_frames(*now, *cache.get(start, StoryId{1})), (std::vector<ItemId>{ItemId{10}, ItemId{11}}));

  // Frames only `before` has come last; frames holding objects always count.
  ComposedStory shorter = *now;
  shorter.frames.erase(shorter.frames.begin());
  EXPECT_EQ(Cache::changed_frames(*now, shorter), std::vector<ItemId>{ItemId{10}});
  ComposedStory with_object = *now;
  with_object.frames[0].objects.emplace_back();
  EXPECT_EQ(Cache::changed_frames(with_object, with_object), std::vector<ItemId>{ItemId{10}});
}

// Undo and redo of an edit bring back document states whose compositions the cache has just held: each
// is taken back as it was, composing nothing, and it is the story as composing it afresh sets it. A
// state the cache replaced longer ago, or the same text in a new story record, is composed.
TEST(Cache, UndoAndRedoTakeTheReplacedCompositionBack) {
  Cache cache;
  const Document before = two_spreads();
  const ComposedRef old = cache.get(before, StoryId{1});
  Document after = before;
  after.story_mut(StoryId{1})->insert(0, "Now\n");
  const ComposedRef now = cache.get(after, StoryId{1});
  ASSERT_NE(now, old);
  ASSERT_EQ(cache.compositions(), 2u);

  EXPECT_EQ(cache.get(before, StoryId{1}), old);  // undo
  EXPECT_EQ(cache.get(after, StoryId{1}), now);   // redo
  EXPECT_EQ(cache.get(before, StoryId{1}), old);  // undo again
  EXPECT_EQ(cache.compositions(), 2u);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.previous_size(), 1u);
  EXPECT_EQ(cache.composed_for(after, StoryId{1}), now);
  const ComposedStory fresh = compose_story(before, StoryId{1});
  EXPECT_EQ(Cache::changed_frames(*old, fresh), std::vector<ItemId>{});

  // Two edits on, the first state is no longer held: composed again (from the entry's composition).
  Document later = after;
  later.story_mut(StoryId{1})->insert(0, "And ");
  cache.get(after, StoryId{1});
  cache.get(later, StoryId{1});
  const std::uint64_t composed = cache.compositions();
  EXPECT_NE(cache.get(before, StoryId{1}), old);
  EXPECT_EQ(cache.compositions(), composed + 1);

  // The same text in a story record of its own is another state.
  Document copy = before;
  copy.story_mut(StoryId{1})->insert(0, "");
  const ComposedRef recomposed = cache.get(copy, StoryId{1});
  EXPECT_EQ(cache.compositions(), composed + 2);
  EXPECT_TRUE(Cache::changed_frames(*recomposed, fresh).empty());

  // A page's composition of the story keeps no replaced one: asked again after an edit and back, it is
  // composed each time.
  Cache paged;
  paged.get(before, StoryId{1}, 0);
  paged.get(after, StoryId{1}, 0);
  paged.get(before, StoryId{1}, 0);
  EXPECT_EQ(paged.compositions(), 3u);
}

// From the moment an insertion's entry replaces another, a lookup of the state replaced finds its
// composition: the page image's damage reads the document it shows through it on the interface
// thread while a worker sets the story's next state, and a lookup that found neither left the old
// text's overhang out of the damage. Each insertion is looked at where another thread could first
// look, after an edit, an undo, a redo and an edit on.
TEST(Cache, TheCompositionReplacedIsFoundFromTheMomentItsEntryIsReplaced) {
  Cache cache;
  const Document before = two_spreads();
  Document after = before;
  after.story_mut(StoryId{1})->insert(0, "Now\n");
  Document later = after;
  later.story_mut(StoryId{1})->insert(0, "And ");
  cache.get(before, StoryId{1});
  const Document* was = nullptr;
  std::vector<ComposedRef> found;
  cache.after_replacing = [&] { found.push_back(cache.composed_for(*was, StoryId{1})); };
  const struct {
    const char* name;
    const Document* from;
    const Document* to;
  } steps[] = {{"edit", &before, &after}, {"undo", &after, &before}, {"redo", &before, &after}, {"edit on", &after, &later}};
  for (const auto& step : steps) {
    const ComposedRef replaced = cache.composed_for(*step.from, StoryId{1});
    ASSERT_TRUE(replaced) << step.name;
    was = step.from;
    found.clear();
    const ComposedRef now = cache.get(*step.to, StoryId{1});
    ASSERT_EQ(found.size(), 1u) << step.name;
    EXPECT_EQ(found[0].get(), replaced.get()) << step.name;
    EXPECT_NE(now, replaced) << step.name;
  }
}

// Two threads setting one state at once (a key's frame and the render worker) share the composition
// inserted first, and the state before stays held as the one replaced: the later insertion put the
// first one's composition of the same state in its place, and a lookup of the state before (the
// document a page shows, an undo) found nothing. The second setting is made on the way to the first
// one's insertion, where another thread's could end.
TEST(Cache, OneStateSetTwiceAtOnceKeepsTheStateBefore) {
  Cache cache;
  const Document before = two_spreads();
  Document after = before;
  after.story_mut(StoryId{1})->insert(0, "Now\n");
  const ComposedRef first = cache.get(before, StoryId{1});
  ComposedRef meanwhile;
  bool set = false;
  cache.before_inserting = [&] {
    if (std::exchange(set, true)) return;
    meanwhile = cache.get(after, StoryId{1});
  };
  const ComposedRef now = cache.get(after, StoryId{1});
  cache.before_inserting = nullptr;
  ASSERT_TRUE(meanwhile);
  EXPECT_EQ(cache.compositions(), 3u);
  EXPECT_EQ(now.get(), meanwhile.get());
  EXPECT_EQ(cache.get(after, StoryId{1}).get(), meanwhile.get());
  EXPECT_EQ(cache.composed_for(before, StoryId{1}).get(), first.get());
  // Taken back as it is, not composed again.
  EXPECT_EQ(cache.get(before, StoryId{1}).get(), first.get());
  EXPECT_EQ(cache.compositions(), 3u);
}

// Unchanged frames are told apart by the digests composition takes; the answer is the one the
// glyph-by-glyph comparison gives, tolerance and all, for every edit and for frames whose numbers no
// digest can stand for.
TEST(Cache, ChangedFramesByDigestAgreeWithTheValueComparison) {
  const auto without_digests = [](const ComposedStory& c) {
    ComposedStory out = c;
    for (FrameText& f : out.frames) {
      f.digest.value.reset();
      for (Line& l : f.lines.edit()) l.glyph_digest.value.reset();
    }
    return out;
  };
  const struct {
    const char* name;
    std::function<void(Story&)> edit;
  } edits[] = {
      {"nothing", [](Story&) {}},
      {"typed at the end", [](Story& s) { s.insert(s.text.size(), " More"); }},
      {"typed at the start", [](Story& s) { s.insert(0, "Now "); }},
      {"typed in the last paragraph", [](Story& s) { s.insert(s.text.size() - 3, "x"); }},
      {"a paragraph split", [](Story& s) { s.insert(10, "\n"); }},
      {"text deleted", [](Story& s) { s.delete_(0, 20); }},
  };
  Cache cache;
  const Document before = two_spreads();
  const ComposedRef old = cache.get(before, StoryId{1});
  for (const FrameText& f : old->frames) {
    EXPECT_TRUE(f.digest.value) << "composition takes every frame's digest";
    for (const Line& l : f.lines) {
      ASSERT_TRUE(l.glyph_digest.value);
      EXPECT_EQ(*l.glyph_digest.value, glyph_digest(l.glyphs)) << "the digest taken as the line was set still holds";
      ASSERT_TRUE(l.glyph_extent.value);
      const GlyphExtent::Value e = glyph_extent(l.glyphs);
      EXPECT_TRUE(l.glyph_extent.value->x0 == e.x0 && l.glyph_extent.value->x1 == e.x1 &&
                  l.glyph_extent.value->lift == e.lift)
          << "so does the extent taken with it";
      EXPECT_EQ(l.caret_form.value, records_caret_form(l.glyphs.size()) ? caret_form(l) : std::nullopt)
          << "and the caret's form, on a long line only";
    }
    EXPECT_EQ(*f.digest.value, frame_digest(f)) << "and so does the frame's";
  }
  for (const auto& e : edits) {
    Document after = before;
    e.edit(*after.story_mut(StoryId{1}));
    const ComposedRef now = cache.get(after, StoryId{1});
    EXPECT_EQ(Cache::changed_frames(*old, *now), Cache::changed_frames(without_digests(*old), without_digests(*now)))
        << e.name;
  }
  EXPECT_TRUE(Cache::changed_frames(*old, *old).empty());

  // Frames changed by hand after composition, their digests taken again: a nudge within the
  // tolerance or a zero's sign changes the digest but not the answer; a NaN or an infinity leaves
  // the frame without a digest, and it counts as changed even against itself.
  ASSERT_FALSE(old->frames[0].lines.empty());
  ASSERT_FALSE(old->frames[0].lines[0].glyphs.empty());
  const struct {
    const char* name;
    std::function<void(FrameText&)> change;
    bool digest;
    bool changed;  // against the frame as composed
  } changes[] = {
      {"a glyph nudged by 1e-12", [](FrameText& f) { f.lines.edit()[0].glyphs.edit()[0].x += 1e-12; }, true, false},
      {"a glyph moved by 1e-6", [](FrameText& f) { f.lines.edit()[0].glyphs.edit()[0].x += 1e-6; }, true, true},
      {"a glyph offset's zero of the other sign",
       [](FrameText& f) { f.lines.edit()[0].glyphs.edit()[0].y = std::signbit(f.lines[0].glyphs[0].y) ? 0.0 : -0.0; }, true, false},
      {"another glyph id", [](FrameText& f) { f.lines.edit()[0].glyphs.edit()[0].gid += 1; }, true, true},
      {"a NaN glyph offset", [](FrameText& f) { f.lines.edit()[0].glyphs.edit()[0].y = std::nan(""); }, false, true},
      {"an infinite line end", [](FrameText& f) { f.lines.edit()[0].end_x = HUGE_VAL; }, false, true},
      {"a decoration with a NaN tint", [](FrameText& f) { f.decos.push_back(Deco{"Black", {0, 0, 1, 1}, std::nanf("")}); }, false, true},
      {"an infinite decoration", [](FrameText& f) { f.decos.push_back(Deco{"Black", {0, 0, HUGE_VAL, 1}, 1}); }, true, true},
      // The mark is drawn: a frame whose keeps broke or mended is drawn again.
      {"a line marked as breaking its keeps", [](FrameText& f) { f.lines.edit()[0].keep_violation = true; }, true, true},
  };
  ASSERT_EQ(old->frames[0].lines[0].glyphs[0].y, 0.0);
  for (const auto& c : changes) {
    ComposedStory changed = *old;
    c.change(changed.frames[0]);
    changed.frames[0].lines.edit()[0].glyph_digest.value = glyph_digest(changed.frames[0].lines[0].glyphs);
    changed.frames[0].digest.value = frame_digest(changed.frames[0]);
    ASSERT_EQ(changed.frames[0].digest.value.has_value(), c.digest) << c.name;
    if (c.digest) {
      EXPECT_NE(*changed.frames[0].digest.value, *old->frames[0].digest.value) << c.name;
    }
    EXPECT_EQ(Cache::changed_frames(*old, changed), c.changed ? std::vector<ItemId>{ItemId{10}} : std::vector<ItemId>{})
        << c.name;
    EXPECT_EQ(Cache::changed_frames(changed, changed), c.digest ? std::vector<ItemId>{} : std::vector<ItemId>{ItemId{10}})
        << c.name;
  }
}

TEST(Cache, ConcurrentReadersShareOneComposition) {
  Cache cache;
  const Document doc = two_spreads();
  std::vector<ComposedRef> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) seen[t] = cache.get(doc, StoryId{1 + (i + t) % 2});
    });
  for (std::thread& t : threads) t.join();
  const ComposedRef last = cache.get(doc, StoryId{2});
  for (const ComposedRef& c : seen) EXPECT_TRUE(same_composition(c, last) || c->story == StoryId{1});
  EXPECT_EQ(cache.size(), 2u);
}

// A long editing session of one story: each edit recomposes it, and the cache keeps one entry and
// one replaced composition, releasing every older story record. The story shows in no frame, so that
// ten thousand compositions stay quick under the sanitizers: what is measured is what the cache
// holds on to.
TEST(Cache, MemoryStaysFlatOverManySmallEdits) {
  Cache cache(test::plain_fonts());
  Document doc;
  add_story(doc, story_of(1, "", {}));
  const auto edit = [&](int i) {
    Story& s = *doc.story_mut(StoryId{1});
    if (i % 2 == 0)
      s.insert(0, "x");
    else
      s.delete_(0, 1);
    return cache.get(doc, StoryId{1});
  };
  ComposedRef last;
  // Replaced compositions are freed on the releaser thread: each measure waits for what was handed
  // to it, as a loaded machine may leave it behind.
  for (int i = 0; i < 1000; ++i) last = edit(i);
  base::release_pending();
  const std::size_t warm = qv::test::allocated_bytes();
  for (int i = 1000; i < 10000; ++i) last = edit(i);
  base::release_pending();
  const std::size_t after = qv::test::allocated_bytes();
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.previous_size(), 1u);
  // A margin for allocator noise; a leak of one story record or composition per edit would be
  // hundreds of kilobytes.
  EXPECT_LT(after, warm + 64 * 1024) << "grew by " << (after - warm) << " bytes";
}

}  // namespace
}  // namespace qv::compose
