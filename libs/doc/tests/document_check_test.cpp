/*
 * Damages a small sound document in one way after another and compares what the document check
 * reports with the exact text expected. The helpers at the top build that document and put items
 * into its spreads, stories, footnotes and table cells; a table of cases then applies one change
 * per row to a fresh copy. Rows expecting "ok" mark what is still allowed, and rows with two
 * faults fix which is reported first. The later tests cover renewing table keys, so that a
 * document the check would refuse passes again, and the error values behind the text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "item_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

// A sound document: text frame i1 of story s10 and group i2 holding i3 on a document spread, i4 on a
// parent spread, the counter at 20.
Document sound() {
  // The parts have to agree with one another: i1 points at s10 and the thread of s10 lists i1. The
  // largest id is 4 and the counter is 20, so the cases can use ids 5 to 20 without also tripping
  // the counter check.
  Document d;
  d.spreads.push_back(share(spread_with(1, {text_frame(1, 10), group_item(2, {share(rect_item(3, {0, 0, 10, 10}))})})));
  Spread parent = spread_with(1, {rect_item(4, {0, 0, 10, 10})});
  parent.parent = ParentInfo{"A", "Parent", std::nullopt};
  d.parents.push_back(share(std::move(parent)));
  d.stories.insert_or_assign(StoryId{10}, story_through(10, {1}));
  d.next_id = 20;
  return d;
}

// Appends to the first document spread and touches nothing else. A case adding a text frame must
// extend the story's thread itself, and one using ids above 20 must raise next_id, or the check
// meets a second fault.
void add(Document& d, Item item) { make_mut(d.spreads[0]).items.push_back(share(std::move(item))); }

// The font gets a default entry first and the given metrics second, so the check has to look past
// the first entry to find the bad one.
void composite(Document& d, double relative, double horizontal, double vertical, double shift) {
  attrs::CompositeFontEntry e;
  e.relative_size = relative;
  e.horizontal_scale = horizontal;
  e.vertical_scale = vertical;
  e.baseline_shift = shift;
  d.styles_mut().composite_fonts.push_back({"Mincho Mix", {attrs::CompositeFontEntry{}, e}});
}

// Story s10 with `item` anchored at its end.
void anchor_in_story(Document& d, Item item) {
  // The pointer is used unchecked, so s10 must still be in the document when this is called.
  Story& s = *d.story_mut(StoryId{10});
  s.insert_object(s.text.size(), AnchoredObject(std::move(item), AnchorPosition{}));
}

// Story s10 with a footnote holding `item` anchored in it; gives the note's id.
std::uint64_t anchor_in_note(Document& d, Item item) {
  Story& s = *d.story_mut(StoryId{10});
  const std::uint64_t note = s.insert_note(s.text.size(), "n", ParaFormat{});
  // A note's text is a Story of its own, so objects and tables go into it by the same calls as
  // into s10.
  Story& text = s.note_mut(note)->text;
  text.insert_object(0, AnchoredObject(std::move(item), AnchorPosition{}));
  return note;
}

// Story s10 with a 1 × 2 table under `key` whose second cell holds `item` anchored in it.
void anchor_in_cell(Document& d, std::uint64_t key, Item item) {
  Story& s = *d.story_mut(StoryId{10});
  s.insert_table(s.text.size(), Table::new_(key, 1, 2, 0, 0, 72));
  // The second cell is used so that a walk stopping at the first would miss the item. The cell's
  // text is also a Story, reached for writing through mut().
  Story& cell = s.table_mut(key)->cells[1].text.mut();
  cell.insert_object(0, AnchoredObject(std::move(item), AnchorPosition{}));
}

// A group i1000 whose innermost member lies `depth` levels below it.
Item nested(int depth) {
  // Built from the inside out, without recursion. With depth 2 the rectangle is i1002, wrapped
  // first in group i1001 and then in i1000; the ids run from 1000 to 1000 + depth, so the caller
  // must set next_id at least that high. Depth 0 gives a bare rectangle i1000.
  Item inner = rect_item(1000 + static_cast<std::uint64_t>(depth), {0, 0, 1, 1});
  for (int k = depth - 1; k >= 0; --k) inner = group_item(1000 + static_cast<std::uint64_t>(k), {share(std::move(inner))});
  return inner;
}

TEST(DocumentCheck, EachProblemWithItsText) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // A NaN compares false with every number, so a test such as size <= 0 alone would let it
  // through.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    // Gets the document by reference and may replace it whole, as the cases on new and empty
    // documents do.
    std::function<void(Document&)> change;
    // Either "ok" or the full text of the one problem reported, even where the change makes
    // several.
    std::string want;
  };
  const Case cases[] = {
      {"sound", [](Document&) {}, "ok"},
      {"a sound new document", [](Document& d) {
         NewDocument settings;
         settings.pages = 3;
         settings.primary_text_frame = true;
         d = Document::new_(settings);
       }, "ok"},
      {"composite relative size 0", [](Document& d) { composite(d, 0, 1, 1, 0); }, "invalid composite font metrics: Mincho Mix"},
      {"composite horizontal scale negative", [](Document& d) { composite(d, 1, -1, 1, 0); }, "invalid composite font metrics: Mincho Mix"},
      {"composite vertical scale infinite", [](Document& d) { composite(d, 1, 1, inf, 0); }, "invalid composite font metrics: Mincho Mix"},
      {"composite relative size NaN", [](Document& d) { composite(d, nan, 1, 1, 0); }, "invalid composite font metrics: Mincho Mix"},
      {"composite baseline shift infinite", [](Document& d) { composite(d, 1, 1, 1, -inf); }, "invalid composite font metrics: Mincho Mix"},
      {"composite baseline shift -5, a subnormal size", [](Document& d) { composite(d, 4.9e-324, 1, 1, -5); }, "ok"},
      {"mojikumi desired NaN",
       [](Document& d) {
         attrs::MojikumiAki aki;
         aki.desired = nan;
         // The faulty spacing is again the second entry, behind a sound default one.
         d.styles_mut().mojikumi_tables.push_back({"Tight", "", {attrs::MojikumiAki{}, aki}});
       },
       "non-finite mojikumi spacing: Tight"},
      {"mojikumi maximum infinite",
       [](Document& d) {
         attrs::MojikumiAki aki;
         aki.maximum = inf;
         d.styles_mut().mojikumi_tables.push_back({"Loose", "", {aki}});
       },
       "non-finite mojikumi spacing: Loose"},
      {"composite fonts before mojikumi tables",
       [](Document& d) {
         // The bad mojikumi table goes in before the bad composite font, yet the font is reported:
         // the order comes from the check, not from the order of the changes.
         attrs::MojikumiAki aki;
         aki.minimum = nan;
         d.styles_mut().mojikumi_tables.push_back({"Tight", "", {aki}});
         composite(d, 1, 1, 0, 0);
       },
       "invalid composite font metrics: Mincho Mix"},
      {"the styles before the items",
       [](Document& d) {
         // Two faults at once: a relative size of 0, and a second i1 on the spread. The style
         // problem wins.
         composite(d, 0, 1, 1, 0);
         add(d, rect_item(1, {0, 0, 1, 1}));
       },
       "invalid composite font metrics: Mincho Mix"},
      {"one id in a document and a parent spread",
       [](Document& d) { make_mut(d.parents[0]).items.push_back(share(rect_item(3, {0, 0, 1, 1}))); },
       "duplicate item id i3"},
      {"a member repeating its group's id",
       [](Document& d) { add(d, group_item(5, {share(rect_item(6, {0, 0, 1, 1})), share(rect_item(5, {0, 0, 1, 1}))})); },
       "duplicate item id i5"},
      {"groups 64 deep", [](Document& d) {
         // The innermost rectangle is i1064, 64 levels below i1000, which is just allowed. The
         // counter must pass 1064, or the case would fail on next_id instead.
         add(d, nested(limits::MAX_NESTING));
         d.next_id = 5000;
       }, "ok"},
      {"groups 65 deep",
       [](Document& d) {
         // One level more is refused, and the message names the outermost group, not the member
         // that lies too deep.
         add(d, nested(limits::MAX_NESTING + 1));
         d.next_id = 5000;
       },
       "groups nested more than 64 levels deep in i1000"},
      {"groups 100,000 deep",
       [](Document& d) {
         // Ids run up to i101000, hence the higher counter. The text is the same as for 65 levels,
         // and the document is destroyed at the end of the loop pass, so releasing so long a chain
         // must work too.
         add(d, nested(100000));
         d.next_id = 200000;
       },
       "groups nested more than 64 levels deep in i1000"},
      {"an anchored item repeating a spread item's id",
       [](Document& d) { anchor_in_story(d, rect_item(3, {0, 0, 1, 1})); },
       "duplicate item id i3"},
      {"an anchored item repeating a parent spread item's id",
       [](Document& d) { anchor_in_story(d, rect_item(4, {0, 0, 1, 1})); },
       "duplicate item id i4"},
      {"two anchored items under one id",
       [](Document& d) {
         anchor_in_story(d, rect_item(5, {0, 0, 1, 1}));
         anchor_in_story(d, rect_item(5, {0, 0, 1, 1}));
       },
       "duplicate item id i5"},
      {"an anchored group's member repeating its id",
       [](Document& d) { anchor_in_story(d, group_item(5, {share(rect_item(5, {0, 0, 1, 1}))})); },
       "duplicate item id i5"},
      {"one id in a table cell and the story",
       [](Document& d) {
         anchor_in_story(d, rect_item(5, {0, 0, 1, 1}));
         anchor_in_cell(d, 11, rect_item(5, {0, 0, 1, 1}));
       },
       "duplicate item id i5"},
      {"one id in a footnote and a group on the spread",
       [](Document& d) { anchor_in_note(d, group_item(6, {share(rect_item(2, {0, 0, 1, 1}))})); },
       "duplicate item id i2"},
      {"one id in a table cell inside a footnote and in another story",
       [](Document& d) {
         // The two holders of i7 are a cell two levels down in s10, inside the footnote, and the
         // plain text of s12. Item ids are thus compared across stories and through nested text.
         const std::uint64_t note = anchor_in_note(d, rect_item(5, {0, 0, 1, 1}));
         Story& text = d.story_mut(StoryId{10})->note_mut(note)->text;
         text.insert_table(text.text.size(), Table::new_(1, 1, 1, 0, 0, 72));
         text.table_mut(1)->cells[0].text.mut().insert_object(0, AnchoredObject(rect_item(7, {0, 0, 1, 1}), AnchorPosition{}));
         d.stories.insert_or_assign(StoryId{12}, share(Story{StoryId{12}}));
         Story& other = *d.story_mut(StoryId{12});
         other.insert_object(0, AnchoredObject(rect_item(7, {0, 0, 1, 1}), AnchorPosition{}));
       },
       "duplicate item id i7"},
      {"anchored items with ids of their own in the story, a cell and a note",
       [](Document& d) {
         anchor_in_story(d, group_item(5, {share(rect_item(6, {0, 0, 1, 1}))}));
         anchor_in_cell(d, 11, rect_item(7, {0, 0, 1, 1}));
         anchor_in_note(d, rect_item(8, {0, 0, 1, 1}));
       },
       "ok"},
      {"two placeholder objects of unknown markers, both item 0",
       [](Document& d) {
         // Both items carry id 0, and this is no duplicate: placeholders are exempt from the rule
         // that ids differ.
         anchor_in_story(d, AnchoredObject{}.item);
         anchor_in_cell(d, 11, AnchoredObject{}.item);
       },
       "ok"},
      {"the counter behind an anchored id",
       [](Document& d) { anchor_in_cell(d, 11, rect_item(21, {0, 0, 1, 1})); },
       "next_id behind existing ids"},
      {"an anchored group 65 deep",
       [](Document& d) {
         anchor_in_story(d, nested(limits::MAX_NESTING + 1));
         d.next_id = 5000;
       },
       "groups nested more than 64 levels deep in i1000"},
      {"one table key in two stories",
       [](Document& d) {
         // The helper makes table 11 in s10; i5 is just its content. The message names s12, where
         // the key turns up again.
         anchor_in_cell(d, 11, rect_item(5, {0, 0, 1, 1}));
         d.stories.insert_or_assign(StoryId{12}, share(Story{StoryId{12}}));
         d.story_mut(StoryId{12})->insert_table(0, Table::new_(11, 1, 1, 0, 0, 72));
       },
       "table key 11 repeated in s12"},
      {"one key in a story and in a cell of another story's table",
       [](Document& d) {
         // Here key 11 stands directly in s10 but inside a cell in s12, and that is not counted as
         // a repeat. Key 12 may also equal the story's own id.
         anchor_in_cell(d, 11, rect_item(5, {0, 0, 1, 1}));
         d.stories.insert_or_assign(StoryId{12}, share(Story{StoryId{12}}));
         Story& other = *d.story_mut(StoryId{12});
         other.insert_table(0, Table::new_(12, 1, 1, 0, 0, 72));
         other.table_mut(12)->cells[0].text.mut().insert_table(0, Table::new_(11, 1, 1, 0, 0, 72));
       },
       "ok"},
      {"the counter behind a table key",
       [](Document& d) { anchor_in_cell(d, 21, rect_item(5, {0, 0, 1, 1})); },
       "next_id behind table key 21"},
      {"a story failing its own check",
       [](Document& d) { d.story_mut(StoryId{10})->text = "a\nb"; },
       "story 10: 1 paragraph formats for 2 paragraphs"},
      {"a story filed under another key",
       [](Document& d) { d.stories.insert_or_assign(StoryId{4}, share(Story{StoryId{5}})); },
       "story key 4 != id 5"},
      {"a thread naming a missing item",
       [](Document& d) { d.story_mut(StoryId{10})->frames.edit().push_back(ItemId{99}); },
       "no such item i99"},
      {"a thread naming a graphic frame",
       [](Document& d) {
         // The item exists, so the fault is not a missing item but a frame that holds no story.
         add(d, graphic_frame(6, 1));
         d.story_mut(StoryId{10})->frames.edit().push_back(ItemId{6});
       },
       "frame i6 in story s10 points at None"},
      {"a thread naming a frame of another story",
       [](Document& d) {
         add(d, text_frame(7, 9));
         // Story s9 gets a thread listing i7, so the frame is in order on its own side and the
         // extra entry in s10 is the sole fault.
         d.stories.insert_or_assign(StoryId{9}, story_through(9, {7}));
         d.story_mut(StoryId{10})->frames.edit().push_back(ItemId{7});
       },
       "frame i7 in story s10 points at Some(StoryId(9))"},
      {"a thread naming a frame in a group on a parent spread",
       [](Document& d) {
         // The frame sits in a group on a parent spread, so looking up a thread's frames has to
         // reach both.
         make_mut(d.parents[0]).items.push_back(share(group_item(8, {share(text_frame(7, 10))})));
         d.story_mut(StoryId{10})->frames.edit().push_back(ItemId{7});
       },
       "ok"},
      {"a text frame its story's thread leaves out",
       [](Document& d) { add(d, group_item(8, {share(text_frame(7, 10))})); },
       "text frame i7 not in its story's thread"},
      {"a text frame of a missing story", [](Document& d) { add(d, text_frame(7, 11)); }, "text frame i7 not in its story's thread"},
      {"the counter at the largest id", [](Document& d) { d.next_id = 4; }, "ok"},
      {"the counter behind", [](Document& d) { d.next_id = 3; }, "next_id behind existing ids"},
      {"the counter at 2^53", [](Document& d) { d.next_id = std::uint64_t{1} << 53; }, "ok"},
      {"the counter past 2^53",
       [](Document& d) { d.next_id = (std::uint64_t{1} << 53) + 1; },
       "next_id 9007199254740993 out of range"},
      {"no items, the counter at 0",
       [](Document& d) {
         d = Document{};
         // Set after the reset, which would otherwise overwrite it. With no ids in use, a counter
         // of 0 is not behind.
         d.next_id = 0;
       },
       "ok"},
      {"no items, the counter past 2^53",
       [](Document& d) {
         d = Document{};
         // The upper bound holds even when no item exists to compare the counter with.
         d.next_id = (std::uint64_t{1} << 53) + 1;
       },
       "next_id 9007199254740993 out of range"},
  };
  for (const Case& c : cases) {
    // A fresh document per row keeps one change from leaking into the next.
    Document d = sound();
    c.change(d);
    EXPECT_EQ(check_outcome(d), c.want) << c.name;
  }
}

// Table 11 in s10 stays the same throughout while the key of the table in s12 varies; the renewal
// runs before the check.
TEST(DocumentCheck, TableKeysRenewedWhereTheCheckRefusesThem) {
  // Files written while copied stories kept their tables' keys repeat a key across stories; opening
  // renews such keys (and keys past the counter's range) so that the check passes and no table is lost.
  struct Case {
    const char* name;
    std::uint64_t second_key;  // story s12's table
    // The count renew_table_keys() returns: tables given a new key, not counters raised.
    std::size_t renewed;
    std::uint64_t second_key_after, next_id_after;
  };
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  // With 11 in both stories, the counter goes from 20 to 21 and the table in s12 takes 21. Key 40
  // is kept and the counter raised to 40, which suffices since it may equal the largest key. The
  // huge key cannot be met that way, as the counter may not pass 2^53, so that table is given 21
  // as well.
  const Case cases[] = {
      {"keys apart", 12, 0, 12, 20},
      {"one key in two stories", 11, 1, 21, 21},
      {"a key past the counter", 40, 0, 40, 40},
      {"a key past the counter's range", huge, 1, 21, 21},
  };
  for (const Case& c : cases) {
    Document d = sound();
    anchor_in_cell(d, 11, rect_item(5, {0, 0, 1, 1}));
    d.stories.insert_or_assign(StoryId{12}, share(Story{StoryId{12}}));
    d.story_mut(StoryId{12})->insert_table(0, Table::new_(c.second_key, 1, 1, 0, 0, 72));
    // Marks the cell before the renewal, to show afterwards that the table was moved to its new
    // key with its content and not replaced by an empty one.
    d.story_mut(StoryId{12})->table_mut(c.second_key)->cells[0].text.mut().insert(0, "kept");
    EXPECT_EQ(d.renew_table_keys(), c.renewed) << c.name;
    EXPECT_EQ(check_outcome(d), "ok") << c.name;
    EXPECT_EQ(d.next_id, c.next_id_after) << c.name;
    // Of two tables sharing a key, the one in s10 keeps it.
    EXPECT_TRUE(d.story(StoryId{10})->tables.contains(11)) << c.name;
    const Story& second = *d.story(StoryId{12});
    // These two stop the test on failure, because the lookup below relies on the key being there.
    ASSERT_EQ(second.tables.size(), 1u) << c.name;
    ASSERT_TRUE(second.tables.contains(c.second_key_after)) << c.name;
    const Table& table = *second.tables.at(c.second_key_after);
    // A table's key is held in three places: the story's table map, the table's own id and the
    // paragraph that stands for the table. A renewal must change them together, or the paragraph
    // would point at a table that is gone.
    EXPECT_EQ(table.id, c.second_key_after) << c.name;
    EXPECT_EQ(table.cells[0].text->text, "kept") << c.name;
    EXPECT_EQ(second.paras[second.para_at(0)].table, c.second_key_after) << c.name;
  }
}

TEST(DocumentCheck, KindsOfError) {
  // A thread naming no item reports the missing item itself; everything else is a sentence.
  Document d = sound();
  d.story_mut(StoryId{10})->frames.edit().push_back(ItemId{99});
  // Compares the error value itself, not its text, so a caller can read the missing id from it.
  EXPECT_EQ(d.check(), std::unexpected(DocError(DocError::NoSuchItem{ItemId{99}})));
  // Starts again from a sound document, since the bad thread entry would still be there.
  d = sound();
  d.next_id = 3;
  EXPECT_EQ(d.check(), std::unexpected(DocError::other("next_id behind existing ids")));
}

}  // namespace
}  // namespace qv
