// Linked stories and alternate layouts through the session over the program's registry: placing a
// linked copy, listing, updating and unlinking it, the copy of a story's tables and anchored objects
// under fresh keys and ids, a whole document copied at another page size with its text linked,
// refusals that change nothing, one undo step per command and what the saved file keeps.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "creation_fixture.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "format/container.hpp"

namespace qv {
namespace linked_test {

using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;
using test::creation::sound_and_undoes;

std::string text_of(const Session& s, std::uint64_t story) {
  const Story* found = doc_of(s).story(StoryId{story});
  return found ? std::string(found->text) : "<no story>";
}

// Types `text` at the start of `story`: "typed", or what went wrong.
std::string type_into(Session& s, std::uint64_t story, std::string_view text) {
  s.active_doc()->selection = {};
  s.active_doc()->selection.text = TextSel{StoryId{story}, 0, 0, std::nullopt, std::nullopt};
  const std::string got = run(s, "text.insert", R"({"text": ")" + std::string(text) + R"("})");
  return got.starts_with(R"({"pos")") ? "typed" : got;
}

// A refusal with exactly this message leaves the document object and the history as they were.
::testing::AssertionResult refused(Session& s, std::string_view name, std::string_view params, std::string_view want) {
  const DocPtr before = s.active_doc()->document;
  const std::size_t steps = s.active_doc()->history.undo.size();
  const std::string got = run(s, name, params);
  if (got != want) return ::testing::AssertionFailure() << name << " " << params << " gave " << got;
  if (s.active_doc()->document != before || s.active_doc()->history.undo.size() != steps) {
    return ::testing::AssertionFailure() << name << " " << params << " changed the document";
  }
  return ::testing::AssertionSuccess();
}

// Frame 1001 with story 1002: a linked copy of story 1 ("Hello world", in frame 10).
TEST(LinkedStories, PlaceListUpdateAndUnlink) {
  const auto s = session_on();
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(run(*s, "story.placeAndLink", R"({"story": 1, "rect": [0, 0, 100, 50]})"), R"({"id":1001,"story":1002})");
  EXPECT_EQ(text_of(*s, 1002), "Hello world");
  EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{ItemId{1001}});
  EXPECT_EQ(doc_of(*s).item(ItemId{1001})->content.text()->story, StoryId{1002});
  sound_and_undoes(*s, before, "place and link");
  ASSERT_EQ(run(*s, "edit.redo"), R"({"redone":"Place and Link"})");

  // Listing reads only: no history step.
  const std::size_t steps = s->active_doc()->history.undo.size();
  EXPECT_EQ(run(*s, "story.links"), R"([{"outOfDate":false,"parent":1,"story":1002}])");
  EXPECT_EQ(s->active_doc()->history.undo.size(), steps);

  ASSERT_EQ(type_into(*s, 1, "Oh "), "typed");
  EXPECT_EQ(run(*s, "story.links"), R"([{"outOfDate":true,"parent":1,"story":1002}])");
  EXPECT_EQ(text_of(*s, 1002), "Hello world");
  const DocPtr stale = s->active_doc()->document;
  EXPECT_EQ(run(*s, "story.updateLink"), R"({"updated":1})");
  EXPECT_EQ(text_of(*s, 1002), "Oh Hello world");
  EXPECT_EQ(run(*s, "story.links"), R"([{"outOfDate":false,"parent":1,"story":1002}])");
  sound_and_undoes(*s, stale, "update every link");
  ASSERT_EQ(run(*s, "edit.redo"), R"({"redone":"Update Link"})");

  // Up to date, nothing to update; named, it is copied again and the child's own edit goes.
  EXPECT_EQ(run(*s, "story.updateLink"), R"({"updated":0})");
  ASSERT_EQ(type_into(*s, 1002, "Mine "), "typed");
  EXPECT_EQ(run(*s, "story.links"), R"([{"outOfDate":false,"parent":1,"story":1002}])");
  EXPECT_EQ(run(*s, "story.updateLink", R"({"story": 1002})"), R"({"updated":1})");
  EXPECT_EQ(text_of(*s, 1002), "Oh Hello world");
  EXPECT_EQ(run(*s, "story.updateLink", R"({"story": 2})"), R"({"updated":0})") << "an ordinary story";

  // The saved file keeps the link and the parent's rev it records.
  const auto opened = format::load(test::creation::saved(doc_of(*s)));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->story(StoryId{1002})->link, doc_of(*s).story(StoryId{1002})->link);
  EXPECT_EQ(opened->story(StoryId{1002})->link->second, opened->story(StoryId{1})->rev);

  const DocPtr linked = s->active_doc()->document;
  EXPECT_EQ(run(*s, "story.unlink", R"({"story": 1002})"), "null");
  EXPECT_EQ(run(*s, "story.links"), "[]");
  EXPECT_EQ(text_of(*s, 1002), "Oh Hello world");
  const std::vector<std::uint8_t> unlinked = test::creation::saved(doc_of(*s));
  EXPECT_EQ(run(*s, "story.unlink", R"({"story": 2})"), "null");
  EXPECT_EQ(test::creation::saved(doc_of(*s)), unlinked) << "not linked: nothing else changes";
  // and, changing nothing, makes no undo step: the next undo takes back the first unlink.
  sound_and_undoes(*s, linked, "unlink");
}

// A child whose parent is gone stays listed out of date; updating all passes over it, naming it
// fails naming the parent.
TEST(LinkedStories, ParentDeleted) {
  const auto s = session_on();
  ASSERT_EQ(run(*s, "story.placeAndLink", R"({"story": 1, "rect": [0, 0, 100, 50]})"), R"({"id":1001,"story":1002})");
  ASSERT_EQ(run(*s, "edit.clear", R"({"ids": [10]})"), R"({"deleted":1})");
  ASSERT_EQ(doc_of(*s).story(StoryId{1}), nullptr);
  EXPECT_EQ(run(*s, "story.links"), R"([{"outOfDate":true,"parent":1,"story":1002}])");
  EXPECT_EQ(run(*s, "story.updateLink"), R"({"updated":0})");
  EXPECT_TRUE(refused(*s, "story.updateLink", R"({"story": 1002})", "invalid parameters for `story.link`: no story 1"));
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
}

TEST(LinkedStories, Refusals) {
  const auto s = session_on();
  const struct {
    const char* command;
    const char* params;
    const char* want;
  } cases[] = {
      {"story.placeAndLink", R"({"story": "1", "rect": [0, 0, 10, 10]})",
       "invalid parameters for `story.placeAndLink`: missing story"},
      {"story.placeAndLink", R"({"story": -1, "rect": [0, 0, 10, 10]})",
       "invalid parameters for `story.placeAndLink`: missing story"},
      {"story.placeAndLink", R"({"story": 1, "rect": [0, 0, 10]})",
       "invalid parameters for `story.placeAndLink`: missing rect"},
      {"story.placeAndLink", R"({"story": 99, "rect": [0, 0, 10, 10]})",
       "invalid parameters for `story.placeAndLink`: no story 99"},
      {"story.placeAndLink", R"({"story": 1, "rect": [0, 0, 10, 10], "spread": 7})", "no spread Doc(7)"},
      {"story.unlink", "{}", "invalid parameters for `story.unlink`: missing story"},
      {"story.unlink", R"({"story": 99})", "invalid parameters for `story.unlink`: no such story"},
  };
  for (const auto& c : cases) EXPECT_TRUE(refused(*s, c.command, c.params, c.want));

  Session empty;
  for (const char* command : {"story.placeAndLink", "story.links", "story.updateLink", "story.unlink"}) {
    EXPECT_EQ(run(empty, command, R"({"story": 1})"),
              "command `" + std::string(command) + "` is not available right now: no document open");
  }
}

// The parent's anchored object and table come along under a fresh id and key, so the document stays
// sound beside the parent; an update renews them again.
TEST(LinkedStories, AnchoredObjectsAndTablesAreCopiedUnderFreshIds) {
  const auto s = session_on();
  ASSERT_EQ(run(*s, "anchored.insert", R"({"ids": [41], "story": 1, "pos": 5})").substr(0, 1), "{");
  s->active_doc()->selection = {};
  s->active_doc()->selection.text = TextSel{StoryId{1}, 0, 0, ItemId{10}, std::nullopt};
  ASSERT_EQ(run(*s, "table.insert", R"({"rows": 1, "cols": 1})").substr(0, 1), "{");
  const Story& parent = *doc_of(*s).story(StoryId{1});
  ASSERT_EQ(parent.objects.size(), 1u);
  ASSERT_EQ(parent.tables.size(), 1u);
  const std::string placed = run(*s, "story.placeAndLink", R"({"story": 1, "rect": [0, 0, 100, 50]})");
  const auto reply = json::parse(placed);
  ASSERT_TRUE(reply && reply->find("story")) << placed;
  const std::uint64_t child = reply->find("story")->as_u64().value();
  const auto check_copy = [&](const char* what) {
    const Story& p = *doc_of(*s).story(StoryId{1});
    const Story& c = *doc_of(*s).story(StoryId{child});
    EXPECT_EQ(std::string(c.text), std::string(p.text)) << what;
    ASSERT_EQ(c.objects.size(), 1u) << what;
    EXPECT_NE(c.objects[0]->item.id, p.objects[0]->item.id) << what;
    ASSERT_EQ(c.tables.size(), 1u) << what;
    EXPECT_NE(c.tables.begin()->first, p.tables.begin()->first) << what;
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << what;
  };
  check_copy("placed");
  ASSERT_EQ(type_into(*s, 1, "x"), "typed");
  ASSERT_EQ(run(*s, "story.updateLink"), R"({"updated":1})");
  check_copy("updated");
}

NewDocument pages_of(std::size_t count) {
  NewDocument settings;
  settings.pages = count;
  settings.facing_pages = false;
  settings.width = 600;
  settings.height = 800;
  return settings;
}

// Three pages, a text frame (story linked later) on the first, a box and a vertical guide on the
// second, and a box on the pasteboard right of the third.
Document three_pages() {
  Document doc = Document::new_(pages_of(3));
  const LayerId layer = doc.layers.front().id;
  EXPECT_TRUE(doc.add_text_frame(SpreadRef::doc(0), {100, 100, 500, 300}, layer, "Hello", ParaFormat{}));
  for (const auto& [spread, box] : {std::pair<std::size_t, Rect>{1, {100, 100, 200, 200}}, {2, {700, 100, 800, 200}}}) {
    doc.spread_mut(SpreadRef::doc(spread))
        ->items.push_back(share(compose::test::shape_item(ids::take(doc.next_id), box, {}, layer.value)));
  }
  Guide g;
  g.orientation = Orientation::vertical;
  g.position = 250;
  doc.spread_mut(SpreadRef::doc(1))->pages[0].guides.push_back(g);
  doc.spread_mut(SpreadRef::doc(1))->pages[0].liquid = LiquidRule::scale;
  return doc;
}

// The document pages in order.
std::vector<const Page*> pages(const Document& doc) {
  std::vector<const Page*> out;
  for (const Shared<Spread>& sp : doc.spreads) {
    for (const Page& p : sp->pages) out.push_back(&p);
  }
  return out;
}

TEST(AlternateLayouts, CopiesEveryPageAtTheNewSize) {
  const auto s = session_on(three_pages());
  const DocPtr before = s->active_doc()->document;
  const std::size_t items_before = doc_of(*s).spreads[2]->items.size();
  EXPECT_EQ(run(*s, "layout.createAlternate", R"({"name": "Tablet", "width": 768, "height": 1024})"),
            R"({"firstPage":4,"pages":3})");
  const Document& doc = doc_of(*s);
  const std::vector<const Page*> all = pages(doc);
  ASSERT_EQ(all.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const double w = i < 3 ? 600 : 768, h = i < 3 ? 800 : 1024;
    EXPECT_EQ(all[i]->width, w) << i;
    EXPECT_EQ(all[i]->height, h) << i;
  }
  // Page rules come from the source pages; the vertical guide keeps its distance from the left edge.
  EXPECT_EQ(all[4]->liquid, LiquidRule::scale);
  EXPECT_EQ(all[3]->liquid, LiquidRule::off);
  ASSERT_EQ(all[4]->guides.size(), 1u);
  EXPECT_EQ(all[4]->guides[0].position - all[4]->x, 250 - all[1]->x);
  ASSERT_EQ(doc.sections.size(), 2u);
  EXPECT_EQ(doc.sections[1].start, 3u);
  EXPECT_EQ(doc.sections[1].start_number, 1u);
  EXPECT_EQ(doc.sections[1].marker, "Tablet");
  EXPECT_FALSE(doc.sections[1].include_prefix);
  // Each copied page has its items: the pasteboard box went with the third page; under "off" the
  // boxes keep their size and place from the top-left corner.
  ASSERT_EQ(doc.spreads.size(), 6u);
  EXPECT_EQ(doc.spreads[2]->items.size(), items_before);
  ASSERT_EQ(doc.spreads[5]->items.size(), 1u);
  EXPECT_TRUE(test::creation::box_is(doc.spreads[5]->items[0]->bounds(), {700, 100, 800, 200}));
  // "scale" on the second page: 600 x 800 to 768 x 1024 scales by 1.28 about the centre, the box's
  // centre (150, 150) going from (-150, -250) off the old centre to (-192, -320) off the new one.
  ASSERT_EQ(doc.spreads[4]->items.size(), 1u);
  EXPECT_TRUE(test::creation::box_is(doc.spreads[4]->items[0]->bounds(),
                                     {128, 128, 256, 256}, 1e-9));

  // The copied text frame's story is a linked copy, up to date until its parent changes.
  ASSERT_EQ(doc.spreads[3]->items.size(), 1u);
  const TextFrame* copy = doc.spreads[3]->items[0]->content.text();
  ASSERT_NE(copy, nullptr);
  const StoryId parent = doc.spreads[0]->items[0]->content.text()->story;
  const std::string child = std::to_string(copy->story.value);
  const std::string listed = R"([{"outOfDate":false,"parent":)" + std::to_string(parent.value) + R"(,"story":)" + child + "}]";
  EXPECT_EQ(run(*s, "story.links"), listed);
  EXPECT_EQ(text_of(*s, copy->story.value), "Hello");

  // The file keeps pages, sections and the link; one undo gives back the three pages.
  const auto opened = format::load(test::creation::saved(doc_of(*s)));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->sections, doc_of(*s).sections);
  EXPECT_EQ(opened->story(copy->story)->link, doc_of(*s).story(copy->story)->link);
  sound_and_undoes(*s, before, "create alternate");
  ASSERT_EQ(run(*s, "edit.redo"), R"({"redone":"Create Alternate Layout…"})");
  ASSERT_EQ(type_into(*s, parent.value, "Oh "), "typed");
  EXPECT_EQ(run(*s, "story.links"), R"([{"outOfDate":true,"parent":)" + std::to_string(parent.value) + R"(,"story":)" + child + "}]");
}

TEST(AlternateLayouts, Arguments) {
  const struct {
    const char* params;
    const char* want;  // the result or the error text
    double width;      // of the copies, when made
    const char* marker;
    std::optional<LiquidRule> rule;  // of every copy, when given
  } cases[] = {
      {R"({"width": 0.5, "height": 100})", R"({"firstPage":4,"pages":3})", 1, "Alternate", std::nullopt},
      {R"({"name": "", "width": 300, "height": 100, "rule": "scale"})", R"({"firstPage":4,"pages":3})", 300, "",
       LiquidRule::scale},
      {R"({"width": "768", "height": 100})", "invalid parameters for `layout.createAlternate`: `width` required", 0, "",
       std::nullopt},
      {R"({"width": 768})", "invalid parameters for `layout.createAlternate`: `height` required", 0, "", std::nullopt},
      {R"({"width": 768, "height": 100, "rule": "Scale"})",
       "invalid parameters for `layout.createAlternate`: `rule`: off|scale|reCenter|guideBased|objectBased|controlledByParent",
       0, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto s = session_on(three_pages());
    if (c.width == 0) {
      EXPECT_TRUE(refused(*s, "layout.createAlternate", c.params, c.want));
      continue;
    }
    EXPECT_EQ(run(*s, "layout.createAlternate", c.params), c.want) << c.params;
    const std::vector<const Page*> all = pages(doc_of(*s));
    ASSERT_EQ(all.size(), 6u) << c.params;
    for (std::size_t i = 3; i < 6; ++i) {
      EXPECT_EQ(all[i]->width, c.width) << c.params;
      if (c.rule) {
        EXPECT_EQ(all[i]->liquid, *c.rule) << c.params;
      }
    }
    EXPECT_EQ(doc_of(*s).sections.back().marker, c.marker) << c.params;
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.params;
  }
}

}  // namespace linked_test
}  // namespace qv
