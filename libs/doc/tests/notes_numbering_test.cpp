/*
 * Checks how a document numbers its footnotes and endnotes across stories. Small documents are
 * built from stories tied to frames on three pages; a story's place in reading order then decides
 * which numbers its notes get. The endnote tests look at the text gathered from all stories and at
 * the sync that stores it in the endnote story, while the footnote tests look at the first number
 * of each story and at the label format. Notes are made by inserting marker characters, so a
 * note's text can be set only after its marker is in the story.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "item_fixtures.hpp"
#include "story_fixtures.hpp"

namespace qv {
namespace {

using testing::kEndnote;
using testing::kNote;
using testing::u8;


// A story flowing through `frame` (0: none) whose text is "x" followed by one endnote marker per
// entry of `notes`, each endnote holding that text.
Shared<Story> story_with_endnotes(std::uint64_t id, std::uint64_t frame, const std::vector<std::string>& notes) {
  // Inserting the text creates one endnote entry per marker, which is why the second loop can
  // index s.endnotes. Filling the entries before the insert would index an empty list.
  Story s{StoryId{id}};
  if (frame != 0) s.frames.edit().push_back(ItemId{frame});
  std::string text = "x";
  for (std::size_t i = 0; i < notes.size(); ++i) text += kEndnote;
  s.insert(0, text);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    make_mut(s.endnotes.edit()[i]).text = Story::with_text(StoryId{}, notes[i], ParaFormat{});
  }
  return share(std::move(s));
}

// Three one-page spreads; frame 100 + p sits on page p.
Document three_page_doc() {
  // Pages count from 0 here, so frame 102 is on the third page.
  Document d;
  for (std::uint64_t p = 0; p < 3; ++p) {
    d.spreads.push_back(share(testing::spread_with(1, {testing::text_frame(100 + p, 0)}, p + 1)));
  }
  return d;
}

// Comparing the whole list of styles checks the number and order of the paragraphs as well as
// their styles.
std::vector<std::string> numbered_para_styles(const Story& s) {
  std::vector<std::string> out;
  for (const ParaFormat& p : s.paras) out.push_back(p.style);
  return out;
}

// Stories 7 and 9 share frame 100, so the lower id goes first; story 1 follows on the third page
// although its id is lowest. Story 2 has no frame and comes last, and story 4 is left out because
// it has no endnotes.
TEST(Endnotes, OrderFollowsPagesThenIds) {
  Document d = three_page_doc();
  d.stories.insert_or_assign(StoryId{1}, story_with_endnotes(1, 102, {"on page 3"}));
  d.stories.insert_or_assign(StoryId{2}, story_with_endnotes(2, 0, {"no frame"}));
  d.stories.insert_or_assign(StoryId{7}, story_with_endnotes(7, 100, {"page 1, id 7"}));
  d.stories.insert_or_assign(StoryId{9}, story_with_endnotes(9, 100, {"page 1, id 9"}));
  d.stories.insert_or_assign(StoryId{4}, story_with_endnotes(4, 101, {}));  // no endnotes
  std::vector<std::uint64_t> ids;
  for (const Story* s : d.endnote_order()) ids.push_back(s->id.value);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{7, 9, 1, 2}));

  // An empty heading adds no paragraph, so the text starts straight with the first label and has
  // four paragraphs for four notes.
  d.endnote_options.heading = "";
  const Story s = d.endnote_text(StoryId{50});
  EXPECT_EQ(s.id, StoryId{50});
  EXPECT_EQ(s.text, "1\tpage 1, id 7\n2\tpage 1, id 9\n3\ton page 3\n4\tno frame");
  EXPECT_EQ(numbered_para_styles(s), (std::vector<std::string>(4, "[Basic Paragraph]")));
  EXPECT_TRUE(s.frames.empty());
  EXPECT_EQ(s.check(), (std::expected<void, std::string>{}));
}

// The heading is a paragraph of its own in heading_style, and the notes after it use para_style.
// Numbering runs on across stories: the first story takes 1 and 2, so the second begins at 3.
TEST(Endnotes, HeadingLabelsAndNoteText) {
  Document d = three_page_doc();
  // Two stories holding two and three endnotes: numbered 1 to 5 in reading order.
  d.stories.insert_or_assign(StoryId{1}, story_with_endnotes(1, 100, {"a", "b"}));
  d.stories.insert_or_assign(StoryId{2}, story_with_endnotes(2, 101, {"c", "d", "e"}));
  d.endnote_options.heading_style = "Heading";
  d.endnote_options.para_style = "Note";
  const Story s = d.endnote_text(StoryId{3});
  EXPECT_EQ(s.text, "Endnotes\n1\ta\n2\tb\n3\tc\n4\td\n5\te");
  EXPECT_EQ(numbered_para_styles(s), (std::vector<std::string>{"Heading", "Note", "Note", "Note", "Note", "Note"}));

  // Without endnotes the story holds the heading paragraphs alone.
  Document empty = three_page_doc();
  // A line break in the heading splits it into two paragraphs, and both get the heading style.
  empty.endnote_options.heading = "End\nnotes";
  empty.endnote_options.heading_style = "Heading";
  const Story h = empty.endnote_text(StoryId{3});
  EXPECT_EQ(h.text, "End\nnotes");
  EXPECT_EQ(numbered_para_styles(h), (std::vector<std::string>{"Heading", "Heading"}));
  empty.endnote_options.heading = "";
  EXPECT_EQ(empty.endnote_text(StoryId{3}).text, "");

  // Start, style and affixes of the labels.
  d.endnote_options.heading = "";
  // A label is prefix, number and suffix, followed by the separator. Starting at 5 in lower roman,
  // the five notes run from v to ix, and the first line becomes "[v]. a".
  d.endnote_options.start_at = 5;
  d.endnote_options.style = attrs::NumberStyle::lowerRoman;
  d.endnote_options.prefix = "[";
  d.endnote_options.suffix = "]";
  d.endnote_options.separator = ". ";
  const Story r = d.endnote_text(StoryId{3});
  EXPECT_EQ(r.text, "[v]. a\n[vi]. b\n[vii]. c\n[viii]. d\n[ix]. e");
  EXPECT_EQ(numbered_para_styles(r), (std::vector<std::string>(5, "Note")));
}

TEST(Endnotes, NoteParagraphsJoinAndKeepTheirRuns) {
  Document d = three_page_doc();
  Story holder = *story_with_endnotes(1, 100, {"x"});
  // The runs must cover the 7 bytes of the note: Bold takes "one", the break and "t", and Italic
  // takes "wo". The break turns into one space, so the run lengths still fit after the paragraphs
  // are joined.
  Story note = Story::with_text(StoryId{}, "one\ntwo", ParaFormat{});
  note.chars = {CharRun(testing::styled("Bold"), 5), CharRun(testing::styled("Italic"), 2)};
  make_mut(holder.endnotes.edit()[0]).text = note;
  d.stories.insert_or_assign(StoryId{1}, share(std::move(holder)));
  d.endnote_options.heading = "";
  const Story s = d.endnote_text(StoryId{3});
  EXPECT_EQ(s.text, "1\tone two");
  ASSERT_EQ(s.paras.size(), 1u);
  // The label "1" and its tab form a run of 2 in the [None] style before the note's own runs,
  // giving 2 + 5 + 2 = 9 bytes for "1", tab, "one two".
  ASSERT_EQ(s.chars.size(), 3u);
  EXPECT_EQ(s.chars[0].len, 2u);
  EXPECT_EQ(s.chars[0].style, "[None]");
  EXPECT_EQ(s.chars[1].len, 5u);
  EXPECT_EQ(s.chars[1].style, "Bold");
  EXPECT_EQ(s.chars[2].len, 2u);
  EXPECT_EQ(s.chars[2].style, "Italic");
  EXPECT_EQ(s.check(), (std::expected<void, std::string>{}));
}

TEST(Endnotes, MarkersInNoteTextStayLiveAsAnEditWouldMakeThem) {
  Document d = three_page_doc();
  Story holder = *story_with_endnotes(1, 100, {"x"});
  make_mut(holder.endnotes.edit()[0]).text = Story::with_text(StoryId{}, "see" + u8(U"\uE00B") + kNote, ParaFormat{});
  d.stories.insert_or_assign(StoryId{1}, share(std::move(holder)));
  // The gathered story must own an anchor and a note for the two markers it takes over from the
  // note text; check() then confirms that the story is consistent.
  const Story s = d.endnote_text(StoryId{3});
  EXPECT_EQ(s.anchors.size(), 1u);
  EXPECT_EQ(s.notes.size(), 1u);
  EXPECT_EQ(s.check(), (std::expected<void, std::string>{}));
}

TEST(Endnotes, SyncStoresOnlyAChange) {
  Document d = three_page_doc();
  d.stories.insert_or_assign(StoryId{1}, story_with_endnotes(1, 100, {"a"}));
  Story target{StoryId{5}};
  // The frame, the id and a rev other than zero are set up front to show that a sync replaces the
  // text but keeps the frame and id, and counts on from the old rev.
  target.frames = {ItemId{102}};
  target.rev = 7;
  d.stories.insert_or_assign(StoryId{5}, share(std::move(target)));
  d.endnote_story = StoryId{5};

  d.sync_endnote_story();
  // This holds a share of the stored part, so the pointer comparison below can tell an untouched
  // part from a newly stored one.
  const Shared<Story> first = *d.stories.get(StoryId{5});
  EXPECT_EQ(first->text, "Endnotes\n1\ta");
  EXPECT_EQ(first->rev, 8u);
  EXPECT_EQ(first->frames, (std::vector<ItemId>{ItemId{102}}));
  EXPECT_EQ(first->id, StoryId{5});

  // Nothing changed: the same part, the same rev.
  d.sync_endnote_story();
  EXPECT_EQ(d.stories.get(StoryId{5})->get(), first.get());
  EXPECT_EQ(first->rev, 8u);

  // An edit inside the endnote story does not last.
  make_mut(*d.stories.get(StoryId{5})).insert(0, "typed ");
  d.sync_endnote_story();
  EXPECT_EQ((*d.stories.get(StoryId{5}))->text, "Endnotes\n1\ta");
  // The insert takes the rev from 8 to 9, and the sync that puts the gathered text back takes it
  // to 10.
  EXPECT_EQ((*d.stories.get(StoryId{5}))->rev, 10u);

  // A note whose runs change while its text does not is stored again.
  make_mut(make_mut(*d.stories.get(StoryId{1})).endnotes.edit()[0]).text.chars[0].style = "Bold";
  // The text is the same as before, so a sync that compared text alone would miss this change. The
  // note's run is the last one, after the label's run, hence chars.back() below.
  d.sync_endnote_story();
  const Story& restyled = **d.stories.get(StoryId{5});
  EXPECT_EQ(restyled.text, "Endnotes\n1\ta");
  EXPECT_EQ(restyled.rev, 11u);
  EXPECT_EQ(restyled.chars.back().style, "Bold");

  // A dangling id is cleared and no story made.
  d.endnote_story = StoryId{77};
  d.sync_endnote_story();
  EXPECT_FALSE(d.endnote_story);
  EXPECT_FALSE(d.stories.contains(StoryId{77}));

  // Without an endnote story nothing happens.
  const std::size_t before = d.stories.size();
  d.sync_endnote_story();
  EXPECT_EQ(d.stories.size(), before);
}

// The ids run against the page order, so a start counted by id would give other numbers. With
// start_at 10, A has 2 notes and B starts at 12; B has 3 and C, without a frame, starts at 15. An
// unknown story gets start_at itself.
TEST(Footnotes, StartsFollowReadingOrder) {
  Document d = three_page_doc();
  const auto with_notes = [](std::uint64_t id, std::uint64_t frame, std::size_t n) {
    Story s{StoryId{id}};
    if (frame != 0) s.frames.edit().push_back(ItemId{frame});
    std::string text = "x";
    for (std::size_t i = 0; i < n; ++i) text += kNote;
    s.insert(0, text);
    return share(std::move(s));
  };
  d.stories.insert_or_assign(StoryId{3}, with_notes(3, 100, 2));  // A: page 1
  d.stories.insert_or_assign(StoryId{2}, with_notes(2, 101, 3));  // B: page 2
  d.stories.insert_or_assign(StoryId{1}, with_notes(1, 0, 4));    // C: no frame
  d.footnote_options.start_at = 10;
  EXPECT_EQ(d.footnote_start(StoryId{3}), 10u);
  EXPECT_EQ(d.footnote_start(StoryId{2}), 12u);
  EXPECT_EQ(d.footnote_start(StoryId{1}), 15u);
  EXPECT_EQ(d.footnote_start(StoryId{99}), 10u);
  // The pairs come sorted by story id, although the numbers follow reading order.
  EXPECT_EQ(d.footnote_starts(), (std::vector<std::pair<StoryId, std::uint32_t>>{
                                     {StoryId{1}, 15}, {StoryId{2}, 12}, {StoryId{3}, 10}}));

  // The result is in reading order and leaves out the story asked about, so the first story gets
  // an empty list.
  std::vector<std::uint64_t> before;
  const Story& c = **d.stories.get(StoryId{1});
  for (const Story* s : d.stories_before(StoryId{1}, d.reading_key(c))) before.push_back(s->id.value);
  EXPECT_EQ(before, (std::vector<std::uint64_t>{3, 2}));
  EXPECT_TRUE(d.stories_before(StoryId{3}, d.reading_key(**d.stories.get(StoryId{3}))).empty());

  // A's table cells number their footnotes among A's: two more before B and C.
  {
    Table t = Table::new_(40, 1, 2, 0, 0, 100);
    t.cells[1].text.mut().insert(0, "y" + kNote + kNote);
    ASSERT_EQ(t.cells[1].text->notes.size(), 2u);
    make_mut(*d.stories.get(StoryId{3})).insert_table(0, std::move(t));
  }
  // A's own start stays at 10, but it now counts 2 + 2 = 4 notes, which moves B to 14 and C to 17.
  EXPECT_EQ(d.footnote_start(StoryId{3}), 10u);
  EXPECT_EQ(d.footnote_start(StoryId{2}), 14u);
  EXPECT_EQ(d.footnote_start(StoryId{1}), 17u);
  EXPECT_EQ(d.footnote_starts(), (std::vector<std::pair<StoryId, std::uint32_t>>{
                                     {StoryId{1}, 17}, {StoryId{2}, 14}, {StoryId{3}, 10}}));

  // When numbering restarts by page, spread or section, notes in earlier stories no longer count,
  // and every story starts at start_at.
  for (NoteRestart r : {NoteRestart::page, NoteRestart::spread, NoteRestart::section}) {
    d.footnote_options.restart = r;
    for (std::uint64_t id : {1, 2, 3}) EXPECT_EQ(d.footnote_start(StoryId{id}), 10u);
    for (const auto& [id, start] : d.footnote_starts()) EXPECT_EQ(start, 10u);
  }
}

// affix_in chooses where the prefix and suffix appear: at the reference in the text (for_text
// false), at the note itself (for_text true), at both or at neither. The number 4 is "iv" in every
// case, with or without brackets.
TEST(Footnotes, Labels) {
  struct Case {
    AffixIn affix;
    bool for_text;
    const char* want;
  };
  const Case cases[] = {
      {AffixIn::none, false, "iv"},     {AffixIn::none, true, "iv"},      {AffixIn::reference, false, "(iv)"},
      {AffixIn::reference, true, "iv"}, {AffixIn::text, false, "iv"},     {AffixIn::text, true, "(iv)"},
      {AffixIn::both, false, "(iv)"},   {AffixIn::both, true, "(iv)"},
  };
  FootnoteOptions o;
  o.style = attrs::NumberStyle::lowerRoman;
  o.prefix = "(";
  o.suffix = ")";
  for (const Case& c : cases) {
    o.affix_in = c.affix;
    EXPECT_EQ(o.label(4, c.for_text), c.want) << debug_name(c.affix) << " " << c.for_text;
  }
  EXPECT_EQ(debug_name(NoteRestart::section), "Section");
}

}  // namespace
}  // namespace qv
