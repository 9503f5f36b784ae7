/*
 * Checks how a Document makes text frames, replaces a story's whole text, summarises a story and
 * finds the text of a cell or footnote inside one. Adding a frame makes an item and a story
 * together, both numbered from the document's next_id. The table-driven tests copy a snapshot
 * document for each case; copies share their stories until one is written, so an edit must change
 * the copy and leave the snapshot as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "item_fixtures.hpp"
#include "story_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

// next_id holds the last id given out, not the next free one: with 40 here, the first new id is
// 41.
Document with_spread() {
  Document d;
  d.layers = layers(1);
  d.spreads.push_back(share(spread_with(1, {rect_item(1, {0, 0, 5, 5})})));
  d.next_id = 40;
  return d;
}

ParaFormat frame_para_style(std::string s) {
  ParaFormat p;
  p.style = std::move(s);
  return p;
}

TEST(TextFrames, AddTextFrame) {
  Document d = with_spread();
  const auto made = d.add_text_frame(SpreadRef::doc(0), {10, 20, 110, 70}, LayerId{1}, "a\nb", frame_para_style("Body"));
  ASSERT_TRUE(made);
  // The frame takes its id before the story does, and both ids come back as a pair.
  EXPECT_EQ(*made, (std::pair{ItemId{41}, StoryId{42}}));
  const Story& s = *d.story(StoryId{42});
  EXPECT_EQ(s.text, "a\nb");
  EXPECT_EQ(s.paras, (std::vector<ParaFormat>{frame_para_style("Body"), frame_para_style("Body")}));
  EXPECT_EQ(s.frames, std::vector<ItemId>{ItemId{41}});
  EXPECT_EQ(s.direction, attrs::TextDirection::leftToRight);
  const Item& it = *d.item(ItemId{41});
  EXPECT_EQ(d.spreads[0]->items.back()->id, ItemId{41});  // in front
  EXPECT_EQ(it.path, shapes::rectangle({10, 20, 110, 70}));
  EXPECT_EQ(it.shape, Shape::rectangle);
  EXPECT_EQ(it.layer, LayerId{1});
  EXPECT_EQ(it.content.text()->options, TextFrameOptions{});
  EXPECT_EQ(it.object_style, d.styles->default_text_frame);
  // The default text frame style of a new style set sets no fill or stroke: the item's own stay.
  const Item plain(ItemId{41}, LayerId{1}, Shape::rectangle, PathData{});
  EXPECT_EQ(it.fill, plain.fill);
  EXPECT_EQ(it.stroke, plain.stroke);

  // Empty text still makes a story of its own, and the numbering goes on from 42.
  const auto second = d.add_text_frame(SpreadRef::doc(0), {0, 0, 1, 1}, LayerId{1}, "", ParaFormat{});
  EXPECT_EQ(*second, (std::pair{ItemId{43}, StoryId{44}}));
}

TEST(TextFrames, AddTextFrameStylesAndBinding) {
  Document d = with_spread();
  // The new story's direction comes from the document's binding, not from its text: "x" alone
  // would not make it right to left.
  d.settings.right_to_left_binding = true;
  styles::ObjectStyle framed;
  framed.name = "Framed";
  framed.fill = Fill::with_swatch("[Black]");
  framed.stroke = Stroke{};
  d.styles_mut().object.push_back(framed);
  d.styles_mut().default_text_frame = "Framed";
  const auto made = d.add_text_frame(SpreadRef::doc(0), {0, 0, 10, 10}, LayerId{1}, "x", ParaFormat{});
  const Item& it = *d.item(made->first);
  EXPECT_EQ(it.object_style, "Framed");
  EXPECT_EQ(it.fill, *framed.fill);
  EXPECT_EQ(it.stroke, *framed.stroke);
  EXPECT_EQ(d.story(made->second)->direction, attrs::TextDirection::rightToLeft);
  EXPECT_EQ(d.story_summary(made->second)->find("direction")->as_string(), "rightToLeft");

  // A default naming no existing style is still written on the item, but there is nothing to take
  // a fill from, so the item keeps its own.
  d.styles_mut().default_text_frame = "Nowhere";
  const auto other = d.add_text_frame(SpreadRef::doc(0), {0, 0, 10, 10}, LayerId{1}, "x", ParaFormat{});
  EXPECT_EQ(d.item(other->first)->object_style, "Nowhere");
  EXPECT_EQ(d.item(other->first)->fill, Item().fill);

  // A bad spread: the ids are spent and the story stays (the transaction drops the copy).
  const auto bad = d.add_text_frame(SpreadRef::parent(0), {0, 0, 1, 1}, LayerId{1}, "x", ParaFormat{});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "no spread Parent(0)");
  // The three calls spent ids 41 to 46, so next_id is 46, the story made before the spread turned
  // out to be missing.
  EXPECT_TRUE(d.story(StoryId{d.next_id}));
}

TEST(TextFrames, SetStoryText) {
  // Each of these characters marks a place in the text that has a record in the story's matching
  // list, so the number of markers and the number of records must agree.
  const std::string note = u8(U"\uE00A"), object = u8(U"\uE00E"), endnote = u8(U"\uE00F"),
                    editorial = u8(U"\uE010"), anchor = u8(U"\uE00B");
  Document d = with_spread();
  Story s = Story::with_text(StoryId{5}, "first\nsecond", frame_para_style("Head"));
  s.chars[0].style = "Strong";
  s.insert_table(0, table_of(1));
  s.insert_note(1, "n", ParaFormat{});
  s.insert_endnote(1, "e1", ParaFormat{});
  s.insert_endnote(1, "e2", ParaFormat{});
  s.insert(1, editorial + anchor);
  s.frames = {ItemId{9}};
  s.link = std::pair{StoryId{2}, std::uint64_t{1}};
  ASSERT_EQ(check_message(s), "ok");
  // Both endnotes went in at byte 1, so e2 stands before e1 in the text. The id of the first
  // record is what a new text with an endnote marker must keep.
  const std::uint64_t first_endnote = s.endnotes[0]->id;
  d.stories.emplace(StoryId{5}, share(s));
  const Document snapshot = d;

  struct Case {
    const char* name;
    std::string text;
    // Expected counts follow from the text alone: one paragraph more than there are newlines, and
    // one record per marker. Three endnote markers against the two old endnotes need a third
    // record made. In the last row the return, U+2028 and U+E002 do not split a paragraph, and
    // only the final newline does, giving 2.
    std::size_t paras, notes, objects, endnotes, editorial, anchors;
  };
  const Case cases[] = {
      {"empty", "", 1, 0, 0, 0, 0, 0},
      {"a footnote and an anchored object", "x" + note + "\ny" + object, 2, 1, 1, 0, 0, 0},
      {"one endnote kept", "a" + endnote + editorial, 1, 0, 0, 1, 1, 0},
      {"more endnotes than before", endnote + endnote + endnote + anchor, 1, 0, 0, 3, 0, 1},
      {"breaks stay in paragraphs", "a\r" + u8(U"\u2028\uE002") + "b\n", 2, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Document x = snapshot;
    ASSERT_TRUE(x.set_story_text(StoryId{5}, c.text)) << c.name;
    const Story& t = *x.story(StoryId{5});
    EXPECT_EQ(t.text, c.text) << c.name;
    // The old text's formatting is reduced to one paragraph format, repeated for each new
    // paragraph. Comparing whole formats also catches a table reference left behind after the
    // tables are gone.
    EXPECT_EQ(t.paras, std::vector<ParaFormat>(c.paras, frame_para_style("Head"))) << c.name;  // no table reference
    // One run covers the whole text, counted in bytes; for the empty text it is still there, with
    // length 0.
    ASSERT_EQ(t.chars.size(), 1u) << c.name;
    EXPECT_EQ(t.chars[0].style, "Strong") << c.name;
    EXPECT_EQ(t.chars[0].len, c.text.size()) << c.name;
    EXPECT_TRUE(t.tables.empty()) << c.name;
    EXPECT_EQ(t.notes.size(), c.notes) << c.name;
    EXPECT_EQ(t.objects.size(), c.objects) << c.name;
    EXPECT_EQ(t.endnotes.size(), c.endnotes) << c.name;
    EXPECT_EQ(t.editorial.size(), c.editorial) << c.name;
    EXPECT_EQ(t.anchors.size(), c.anchors) << c.name;
    // Frames and link belong to the story rather than to its text, so they outlast the
    // replacement.
    EXPECT_EQ(t.frames, std::vector<ItemId>{ItemId{9}}) << c.name;
    EXPECT_TRUE(t.link) << c.name;
    // The call counts as one change, however many lists it rebuilds.
    EXPECT_EQ(t.rev, s.rev + 1) << c.name;
    EXPECT_EQ(check_message(t), "ok") << c.name;
    if (c.endnotes > 0) {
      EXPECT_EQ(t.endnotes[0]->id, first_endnote) << c.name;  // kept in order
    }
  }
  EXPECT_EQ(snapshot.story(StoryId{5})->text, s.text);
  Document x = snapshot;
  EXPECT_EQ(x.set_story_text(StoryId{6}, "x").error().message(), "no such story s6");
}

TEST(TextFrames, StorySummary) {
  Document d;
  d.stories.emplace(StoryId{3}, share(Story{StoryId{3}}));
  const auto v = d.story_summary(StoryId{3});
  ASSERT_TRUE(v);
  // An empty story still has one paragraph, and its empty frame list is written as an empty array
  // rather than left out.
  const json::Value want = json::Object::from_members({{"id", 3}, {"length", 0}, {"direction", "leftToRight"},
                                                       {"paragraphs", 1}, {"frames", json::Array{}},
                                                       {"vertical", false}, {"text", ""}});
  EXPECT_EQ(*v, want);
  EXPECT_FALSE(d.story_summary(StoryId{4}));

  Story s = Story::with_text(StoryId{8}, "ab\nc", ParaFormat{});
  s.frames = {ItemId{1}, ItemId{2}};
  s.vertical = true;
  d.stories.emplace(StoryId{8}, share(s));
  const auto w = d.story_summary(StoryId{8});
  // The newline counts towards the length: "ab\nc" is 4 long and makes 2 paragraphs.
  EXPECT_EQ(w->find("length")->as_u64(), 4u);
  EXPECT_EQ(w->find("paragraphs")->as_u64(), 2u);
  EXPECT_EQ(*w->find("frames"), json::Value(json::Array{1, 2}));
  EXPECT_EQ(w->find("vertical")->as_bool(), true);
  EXPECT_EQ(w->find("text")->as_string(), "ab\nc");
}

TEST(TextFrames, TextLocations) {
  Document d;
  Story s = Story::with_text(StoryId{5}, "body", ParaFormat{});
  s.insert_note(0, "note seven", ParaFormat{});
  make_mut(s.notes.edit()[0]).id = 7;
  Table t;
  t.id = 3;
  t.rows.resize(2);
  t.columns.resize(2);
  t.cells.resize(4);
  // Cells are stored row by row, at row times columns plus column: in this 2 by 2 table cells[3]
  // is row 1, column 1 and cells[2] is row 1, column 0.
  t.cells[3].text = Story::with_text(StoryId{}, "cell", ParaFormat{});
  t.cells[2].text = Story::with_text(StoryId{}, "noted", ParaFormat{});
  t.cells[2].text.mut().insert_note(5, "cell note", ParaFormat{});
  make_mut(t.cells[2].text.mut().notes.edit()[0]).id = 7;  // the same key as the story's own note
  s.insert_table(s.text.size(), t);
  d.stories.emplace(StoryId{5}, share(s));
  const Document snapshot = d;

  struct Case {
    const char* name;
    // No cell means the story itself; no text means the address must give a null pointer.
    std::optional<CellAddr> cell;
    std::optional<std::string> text;
  };
  // An address is table id, row, column and, optionally, a footnote id looked up within that cell.
  // Column 2 needs its own bounds check: row 0, column 2 works out as index 0 * 2 + 2 = 2, which
  // is the real cell at row 1, column 0, so checking the index alone would return the wrong text.
  const Case cases[] = {
      {"the story", std::nullopt, s.text},
      {"footnote 7", CellAddr::footnote(7), "note seven"},
      {"no footnote 8", CellAddr::footnote(8), std::nullopt},
      {"a cell", CellAddr{3, 1, 1}, "cell"},
      {"row past the rows", CellAddr{3, 2, 0}, std::nullopt},
      {"column past the columns", CellAddr{3, 0, 2}, std::nullopt},
      {"no such table", CellAddr{4, 0, 0}, std::nullopt},
      {"a cell's footnote 7", CellAddr{3, 1, 0, 7}, "cell note"},
      {"no footnote 8 in the cell", CellAddr{3, 1, 0, 8}, std::nullopt},
      {"no footnote in an empty cell", CellAddr{3, 1, 1, 7}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Story* r = d.text_story(StoryId{5}, c.cell);
    EXPECT_EQ(r ? std::optional<std::string>(r->text) : std::nullopt, c.text) << c.name;
    Document m = snapshot;
    // The writable lookup must find and refuse the same addresses as the read-only one.
    Story* w = m.text_story_mut(StoryId{5}, c.cell);
    EXPECT_EQ(w ? std::optional<std::string>(w->text) : std::nullopt, c.text) << c.name;
  }
  EXPECT_EQ(d.text_story(StoryId{6}), nullptr);

  // A table with fewer cells than its grid: none, never past the cells.
  Document short_cells = snapshot;
  // The rows and columns still say 2 by 2, but only 2 cells remain, so row 1, column 1 passes the
  // grid check while its index 3 is past the end.
  make_mut(short_cells.story_mut(StoryId{5})->tables.edit().at(3)).cells.resize(2);
  EXPECT_EQ(short_cells.text_story(StoryId{5}, CellAddr{3, 1, 1}), nullptr);

  // Writing a cell copies the story and the table, raising the story's rev; the story itself alone does not.
  Document m = snapshot;
  m.text_story_mut(StoryId{5}, CellAddr{3, 1, 1})->text = "changed";
  EXPECT_EQ(snapshot.text_story(StoryId{5}, CellAddr{3, 1, 1})->text, "cell");
  EXPECT_EQ(m.story(StoryId{5})->rev, s.rev + 1);
  Document n = snapshot;
  ASSERT_TRUE(n.text_story_mut(StoryId{5}));
  EXPECT_EQ(n.story(StoryId{5})->rev, s.rev);
}

}  // namespace
}  // namespace qv
