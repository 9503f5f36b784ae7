#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "doc/items/item.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "story_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

constexpr std::uint64_t B = std::uint64_t{1} << 24;

std::string runs_of(const Story& s) {
  std::string out;
  for (const CharRun& r : s.chars) out += r.style + ":" + std::to_string(r.len) + " ";
  return out;
}

std::string paras_of(const Story& s) {
  std::string out;
  for (const ParaFormat& p : s.paras) {
    out += p.style;
    if (p.table) out += "#" + std::to_string(*p.table);
    out += " ";
  }
  return out;
}

const std::string TABLE = u8(U"\uE009");

TEST(StoryEdit, EmptyInsertionsAndEmptyRangesChangeNothing) {
  Story s = make_story("abcdef", {3, 3});
  s.rev = 4;
  s.insert(2, "");
  s.insert_with_raw(2, "", styled("Z"));
  s.delete_(3, 3);
  s.delete_(5, 2);
  s.delete_(99, 120);
  EXPECT_EQ(s.text, "abcdef");
  EXPECT_EQ(runs_of(s), "A:3 B:3 ");
  EXPECT_EQ(s.rev, 4u);
}

TEST(StoryEdit, InsertionTakesItsRunFormat) {
  {
    Story s(StoryId{1});
    s.insert(0, "x");
    EXPECT_EQ(s.text, "x");
    EXPECT_EQ(runs_of(s), "[None]:1 ");
    EXPECT_EQ(s.paras.size(), 1u);
    EXPECT_EQ(s.rev, 1u);
  }
  struct Case {
    const char* name;
    std::size_t pos;
    std::optional<std::string> raw;  // insert_with_raw in this style, else insert
    const char* text;
    const char* want_runs;
  };
  const Case cases[] = {
      {"boundary takes the run ending there", 3, {}, "xy", "A:5 B:3 "},
      {"raw in the next run's format grows it", 3, "B", "xy", "A:3 B:5 "},
      {"raw in a third format goes between", 3, "C", "xy", "A:3 C:2 B:3 "},
      {"inside a run splits it", 1, "C", "x", "A:1 C:1 A:2 B:3 "},
      {"at 0", 0, {}, "x", "A:4 B:3 "},
      {"at 0 in another format", 0, "C", "x", "C:1 A:3 B:3 "},
      {"at the end", 6, {}, "x", "A:3 B:4 "},
      {"past the end", 60, "A", "x", "A:3 B:3 A:1 "},
  };
  for (const Case& c : cases) {
    Story s = make_story("abcdef", {3, 3});
    if (c.raw) {
      s.insert_with_raw(c.pos, c.text, styled(*c.raw));
    } else {
      s.insert(c.pos, c.text);
    }
    EXPECT_EQ(runs_of(s), c.want_runs) << c.name;
    EXPECT_EQ(s.rev, 1u) << c.name;
    EXPECT_EQ(check_message(s), "ok") << c.name;
  }
}

TEST(StoryEdit, PositionsInsideCharactersSnapBack) {
  // a | é (2) | 上 (3) | 😊 (4): every inner byte of a character inserts before it.
  const std::string text = u8(U"a\u00E9\u4E0A\U0001F60A");
  struct Case {
    std::size_t pos, at;
  };
  const Case cases[] = {{2, 1}, {4, 3}, {5, 3}, {7, 6}, {8, 6}, {9, 6}, {10, 10}, {11, 10}};
  for (const Case& c : cases) {
    Story s = story_of(text);
    s.insert(c.pos, "|");
    EXPECT_EQ(s.text.find('|'), c.at) << c.pos;
    EXPECT_EQ(check_message(s), "ok") << c.pos;

    Story d = story_of(text);
    d.delete_(c.pos, c.pos + 1);  // a range inside one character snaps to nothing or to whole characters
    EXPECT_TRUE(utf8::valid(d.text)) << c.pos;
    EXPECT_EQ(check_message(d), "ok") << c.pos;
  }
  Story s = make_story(text, {1, 2, 7});
  s.split_at(8);  // inside 😊: splits before it
  EXPECT_EQ(runs_of(s), "A:1 B:2 C:3 C:4 ");
  EXPECT_EQ(check_message(s), "ok");
}

TEST(StoryEdit, LineFeedsCopyTheSplitParagraph) {
  Story s = story_of("p0\np1\np2\np3");
  s.insert(7, "a\nb");  // inside paragraph 2
  EXPECT_EQ(s.text, "p0\np1\npa\nb2\np3");
  EXPECT_EQ(paras_of(s), "P0 P1 P2 P2 P3 ");
  EXPECT_EQ(check_message(s), "ok");

  // A paragraph anchoring a table: both halves first carry the key, then only the marker's half.
  Story t = story_of("ab" + TABLE + "cd", 2);
  t.paras[0].table = 7;
  t.tables.edit()[7] = table_with_id(7);
  t.insert_with_raw(1, "\n", styled("A"));
  EXPECT_EQ(paras_of(t), "P0#7 P0#7 ");
  t.fix_tables();
  EXPECT_EQ(paras_of(t), "P0 P0#7 ");
  EXPECT_EQ(check_message(t), "ok");
  t.insert(t.text.size() - 1, "\n");  // after the marker: the first half keeps it
  EXPECT_EQ(paras_of(t), "P0 P0#7 P0 ");
  EXPECT_EQ(check_message(t), "ok");
}

TEST(StoryEdit, LiveMarkersMakeObjectsInPlace) {
  // Story 7 has two anchors of its own and one carried over from story 9.
  Story s = story_of(u8(U"x\uE00By\uE00Bz\uE00B"), 7);
  s.anchors = {share(TextAnchor{7 * B + 1, "one"}), share(TextAnchor{7 * B + 3, "three"}),
               share(TextAnchor{9 * B + 8, "nine"})};
  s.insert(4, u8(U"\uE00B-\uE00B"));  // after the first anchor marker
  ASSERT_EQ(s.anchors.size(), 5u);
  EXPECT_EQ(s.anchors[0]->name, "one");
  EXPECT_EQ(s.anchors[1]->id, 7 * B + 4);
  EXPECT_EQ(s.anchors[1]->name, "Anchor 4");
  EXPECT_EQ(s.anchors[2]->id, 7 * B + 5);
  EXPECT_EQ(s.anchors[2]->name, "Anchor 5");
  EXPECT_EQ(s.anchors[3]->name, "three");
  EXPECT_EQ(s.anchors[4]->name, "nine");
  EXPECT_EQ(check_message(s), "ok");

  // Endnotes with ids 2 and 5: the new one gets 6, after the endnotes whose markers come first.
  Story e = story_of(u8(U"\uE00Fa\uE00F"));
  e.endnotes = {share(Footnote{2, Story{}}), share(Footnote{5, Story{}})};
  e.insert(4, u8(U"\uE00F"));
  ASSERT_EQ(e.endnotes.size(), 3u);
  EXPECT_EQ(e.endnotes[0]->id, 2u);
  EXPECT_EQ(e.endnotes[1]->id, 6u);
  EXPECT_EQ(e.endnotes[2]->id, 5u);
  // Two in one edit take the next ids in the order of their markers; so do editorial notes.
  e.insert(0, u8(U"\uE00F\uE010\uE00F\uE010"));
  ASSERT_EQ(e.endnotes.size(), 5u);
  EXPECT_EQ(e.endnotes[0]->id, 7u);
  EXPECT_EQ(e.endnotes[1]->id, 8u);
  ASSERT_EQ(e.editorial.size(), 2u);
  EXPECT_EQ(e.editorial[0]->id, 1u);
  EXPECT_EQ(e.editorial[1]->id, 2u);
  EXPECT_EQ(check_message(e), "ok");

  // Every kind at once, into a story holding one of each.
  Story all = story_of(u8(U"[\uE00A\uE00F\uE00B\uE00C\uE00D\uE00E\uE010]"), 3);
  all.notes = {share(Footnote{1, Story{}})};
  all.endnotes = {share(Footnote{1, Story{}})};
  all.anchors = {share(TextAnchor{3 * B + 1, "old"})};
  all.xrefs = {share(CrossRef{42, "old"})};
  all.index_refs = {share(IndexRef{{"old"}, {}, {}})};
  all.objects = {share(AnchoredObject{})};
  all.editorial = {share(EditorialNote{9, "old", "old"})};
  all.insert(1, u8(U"\uE010\uE00E\uE00D\uE00C\uE00B\uE00F\uE00A"));  // before the old markers
  EXPECT_EQ(check_message(all), "ok");
  EXPECT_EQ(all.notes[0]->id, 2u);
  EXPECT_EQ(all.notes[1]->id, 1u);
  EXPECT_EQ(all.endnotes[0]->id, 2u);
  EXPECT_EQ(all.anchors[0]->id, 3 * B + 2);
  EXPECT_EQ(all.anchors[1]->name, "old");
  EXPECT_EQ(*all.xrefs[0], CrossRef{});
  EXPECT_EQ(all.xrefs[1]->format, "old");
  EXPECT_EQ(*all.index_refs[0], IndexRef{});
  EXPECT_EQ(all.index_refs[0]->range.kind(), IndexRange::Kind::currentPage);
  EXPECT_EQ(all.index_refs[1]->topics, std::vector<std::string>{"old"});
  EXPECT_EQ(*all.editorial[0], (EditorialNote{10, "", ""}));
  EXPECT_EQ(all.editorial[1]->author, "old");
  EXPECT_EQ(all.objects.size(), 2u);
  EXPECT_EQ(*all.objects[0], AnchoredObject{});
  // The new footnote's text is an empty story of its own.
  EXPECT_EQ(all.notes[0]->text.id.value, 0u);
  EXPECT_EQ(check_message(all.notes[0]->text), "ok");
}

// Many markers in one insertion: their objects go in as a block where their markers stand, also in
// a damaged story whose list is shorter than its markers (the block then follows the list's end, as
// each new entry would, clamped to the list, one at a time).
TEST(StoryEdit, ManyMarkersInOneInsertion) {
  const std::string note = u8(U'\uE00A');
  Story s = story_of("a" + note + "b" + note + "c" + note);
  s.notes = {share(Footnote{5, Story{}})};  // two entries short
  s.insert(s.text.size(), note + note);
  ASSERT_EQ(s.notes.size(), 3u);
  EXPECT_EQ(s.notes[0]->id, 5u);
  EXPECT_EQ(s.notes[1]->id, 6u);
  EXPECT_EQ(s.notes[2]->id, 7u);

  // Ten thousand objects before one anchored earlier: it stays last, the new ones in their order.
  Story big = story_of("x");
  big.insert_object(1, AnchoredObject(Item(ItemId{9}, LayerId{1}, Shape::rectangle, PathData{}), AnchorPosition{}));
  std::string marks;
  for (int k = 0; k < 10'000; ++k) marks += u8(story::OBJECT_MARK);
  big.insert(1, marks);
  ASSERT_EQ(big.objects.size(), 10'001u);
  EXPECT_EQ(big.objects.back()->item.id, ItemId{9});
  EXPECT_EQ(*big.objects.front(), AnchoredObject{});
  EXPECT_NE(big.objects[0], big.objects[1]) << "each marker its own object";
  EXPECT_EQ(check_message(big), "ok");
}

TEST(StoryEdit, DeleteDropsTheObjectsOfItsMarkers) {
  Story s = story_of(u8(U"a\uE00Ab\uE00Ac\uE00Ad"));
  s.notes = {share(Footnote{3, Story{}}), share(Footnote{1, Story{}}), share(Footnote{2, Story{}})};
  s.delete_(4, 8);  // b and the second marker
  EXPECT_EQ(s.text, u8(U"a\uE00Ac\uE00Ad"));
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_EQ(s.notes[0]->id, 3u);
  EXPECT_EQ(s.notes[1]->id, 2u);
  EXPECT_EQ(s.rev, 1u);
  EXPECT_EQ(check_message(s), "ok");

  Story j = story_of("p0\np1\np2\np3");
  j.delete_(1, 7);  // two line feeds: paragraphs 0 to 2 join in paragraph 0's format
  EXPECT_EQ(j.text, "p2\np3");
  EXPECT_EQ(paras_of(j), "P0 P3 ");
}

TEST(StoryEdit, DeletingEverythingKeepsTheFirstFormats) {
  Story s = make_story(TABLE + u8(U"\nx\uE00By\uE00C"), {0, 3, 9}, 4);
  s.paras[0].table = 1;
  s.tables.edit()[1] = table_with_id(1);
  s.anchors = {share(TextAnchor{4 * B + 1, "a"})};
  s.xrefs = {share(CrossRef{})};
  s.delete_(0, s.text.size());
  EXPECT_EQ(s.text, "");
  EXPECT_EQ(runs_of(s), "B:0 ");
  EXPECT_EQ(paras_of(s), "P0 ");
  EXPECT_TRUE(s.tables.empty() && s.anchors.empty() && s.xrefs.empty());
  EXPECT_EQ(check_message(s), "ok");
  s.insert(0, "z");  // typing into the emptied story keeps the format it had
  EXPECT_EQ(runs_of(s), "B:1 ");
}

TEST(StoryEdit, JoinsAcrossATableParagraph) {
  // Paragraph 1 anchors table 5 with its marker after the deleted range; paragraph 0 anchors none.
  {
    Story s = story_of("abc\nde" + TABLE + "f", 1);
    s.paras[1].table = 5;
    s.tables.edit()[5] = table_with_id(5);
    s.delete_(1, 5);  // "bc\nd"
    EXPECT_EQ(s.text, "ae" + TABLE + "f");
    EXPECT_EQ(paras_of(s), "P0#5 ");
    EXPECT_EQ(check_message(s), "ok");
  }
  // The marker is deleted with the range: the reference and the table go.
  {
    Story s = story_of("abc\nd" + TABLE + "f", 1);
    s.paras[1].table = 5;
    s.tables.edit()[5] = table_with_id(5);
    s.delete_(1, 8);
    EXPECT_EQ(s.text, "af");
    EXPECT_EQ(paras_of(s), "P0 ");
    EXPECT_TRUE(s.tables.empty());
    EXPECT_EQ(check_message(s), "ok");
  }
  // Paragraph 0 anchors the table before the range: it keeps it.
  {
    Story s = story_of(TABLE + "x\nyz", 1);
    s.paras[0].table = 5;
    s.tables.edit()[5] = table_with_id(5);
    s.delete_(4, 6);
    EXPECT_EQ(s.text, TABLE + "xz");
    EXPECT_EQ(paras_of(s), "P0#5 ");
    EXPECT_EQ(check_message(s), "ok");
  }
  // Paragraph 0's marker goes with the range, paragraph 2 keeps its own: the joined paragraph anchors
  // paragraph 2's table.
  {
    Story s = story_of("a" + TABLE + "b\nc\nd" + TABLE + "e", 1);
    s.paras[0].table = 5;
    s.paras[2].table = 6;
    s.tables.edit()[5] = table_with_id(5);
    s.tables.edit()[6] = table_with_id(6);
    s.delete_(1, 9);  // the first marker to "d"
    EXPECT_EQ(s.text, "a" + TABLE + "e");
    EXPECT_EQ(paras_of(s), "P0#6 ");
    EXPECT_EQ(s.tables.size(), 1u);
    EXPECT_TRUE(s.tables.contains(6));
    EXPECT_EQ(check_message(s), "ok");
  }
  // Deleting only the marker of a table paragraph drops the table.
  {
    Story s = story_of("a\n" + TABLE + "\nb", 1);
    s.paras[1].table = 5;
    s.tables.edit()[5] = table_with_id(5);
    s.delete_(2, 5);
    EXPECT_EQ(paras_of(s), "P0 P1 P2 ");
    EXPECT_TRUE(s.tables.empty());
    EXPECT_EQ(check_message(s), "ok");
  }
}

TEST(StoryEdit, JoiningTwoTableParagraphsKeepsBothTables) {
  // A join never puts two table markers in one paragraph: the range's last line feed stays, the
  // paragraphs before it join into the first and the last keeps its own format and table.
  struct Case {
    const char* name;
    std::string text;
    std::size_t para_a, para_b;  // the paragraphs anchoring tables 5 and 6
    std::size_t start, end;
    std::string want_text;
    const char* want_paras;
  };
  const Case cases[] = {
      {"the line feed between them (delete at the end of the first)", TABLE + "\n" + TABLE, 0, 1, 3, 4,
       TABLE + "\n" + TABLE, "P0#5 P1#6 "},
      {"from inside the first to inside the second", TABLE + "x\ny" + TABLE, 0, 1, 3, 6, TABLE + "\n" + TABLE,
       "P0#5 P1#6 "},
      {"over a paragraph between them", TABLE + "a\nb\nc" + TABLE, 0, 2, 3, 8, TABLE + "\n" + TABLE,
       "P0#5 P2#6 "},
      {"tables later in their paragraphs", "a" + TABLE + "b\nc" + TABLE + "d", 0, 1, 4, 7,
       "a" + TABLE + "\n" + TABLE + "d", "P0#5 P1#6 "},
      {"with text before and after", "p\n" + TABLE + "\n" + TABLE + "\nq", 1, 2, 5, 6,
       "p\n" + TABLE + "\n" + TABLE + "\nq", "P0 P1#5 P2#6 P3 "},
  };
  for (const Case& c : cases) {
    Story s = story_of(c.text, 1);
    s.paras[c.para_a].table = 5;
    s.paras[c.para_b].table = 6;
    s.tables.edit()[5] = table_with_id(5);
    s.tables.edit()[6] = table_with_id(6);
    ASSERT_EQ(check_message(s), "ok") << c.name;
    s.delete_(c.start, c.end);
    EXPECT_EQ(s.text, c.want_text) << c.name;
    EXPECT_EQ(paras_of(s), c.want_paras) << c.name;
    EXPECT_EQ(s.tables.size(), 2u) << c.name;
    EXPECT_EQ(s.rev, 1u) << c.name;
    EXPECT_EQ(check_message(s), "ok") << c.name;
  }
  // A stray marker (no table) before the range and a table after it: the table stays, alone.
  Story s = story_of(TABLE + "\n" + TABLE, 1);
  s.paras[1].table = 6;
  s.tables.edit()[6] = table_with_id(6);
  s.delete_(3, 4);
  EXPECT_EQ(paras_of(s), "P0 P1#6 ");
  EXPECT_EQ(check_message(s), "ok");
}

TEST(StoryEdit, ReplaceTakesTheFormatAtTheStart) {
  {
    Story s = make_story("abcdef", {3, 3});
    s.replace(4, 5, "XY");  // starts inside run B
    EXPECT_EQ(s.text, "abcdXYf");
    EXPECT_EQ(runs_of(s), "A:3 B:4 ");
    EXPECT_EQ(s.rev, 2u);
  }
  {
    Story s = make_story("abcdef", {3, 3});
    s.replace(3, 5, "XY");  // starts where run B starts: B's format, not A's
    EXPECT_EQ(s.text, "abcXYf");
    EXPECT_EQ(runs_of(s), "A:3 B:3 ");
  }
  {
    Story s = make_story("abcdef", {3, 3});
    s.replace(3, 3, "XY");  // empty range: an insertion in the insertion format
    EXPECT_EQ(runs_of(s), "A:5 B:3 ");
    EXPECT_EQ(s.rev, 1u);
  }
  {
    // Over markers: the old objects go, the new markers get new ones.
    Story s = story_of(u8(U"a\uE00Bb\uE00Ac"), 2);
    s.anchors = {share(TextAnchor{2 * B + 1, "old"})};
    s.notes = {share(Footnote{1, Story{}})};
    s.replace(1, 8, u8(U"\uE00A\uE00C"));
    EXPECT_EQ(s.text, u8(U"a\uE00A\uE00Cc"));
    EXPECT_TRUE(s.anchors.empty());
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_EQ(s.notes[0]->id, 1u);  // the old footnote is gone, so 1 is free again
    EXPECT_EQ(s.xrefs.size(), 1u);
    EXPECT_EQ(check_message(s), "ok");
  }
}

TEST(StoryEdit, SplitsOnlyInsideRuns) {
  for (std::size_t pos : {0, 3, 6, 9}) {
    Story s = make_story("abcdef", {3, 3});
    s.split_at(pos);
    EXPECT_EQ(runs_of(s), "A:3 B:3 ") << pos;
  }
  Story s = make_story("abcdef", {3, 3});
  s.split_at(4);
  EXPECT_EQ(runs_of(s), "A:3 B:1 B:2 ");
  EXPECT_EQ(s.rev, 0u);
}

TEST(StoryEdit, BreaksEndTheirParagraphs) {
  const std::string page = u8(U"\uE004");
  {
    Story s = story_of("a" + page + "b");
    s.end_paragraphs_at_breaks();
    EXPECT_EQ(s.text, "a" + page + "\nb");
    EXPECT_EQ(paras_of(s), "P0 P0 ");
    EXPECT_EQ(s.rev, 1u);
  }
  {
    Story s = story_of("a" + page);
    s.end_paragraphs_at_breaks();
    EXPECT_EQ(s.text, "a" + page + "\n");
  }
  {
    Story s = story_of("a" + page + "\nb");
    s.end_paragraphs_at_breaks();
    EXPECT_EQ(s.text, "a" + page + "\nb");
    EXPECT_EQ(s.rev, 0u);
  }
  {
    // Every break kind, several at once; each added line feed is one edit.
    Story s = make_story(u8(U"\uE002a\uE003\uE011b\uE012\uE004"), {3, 1, 6, 1, 6});
    s.end_paragraphs_at_breaks();
    EXPECT_EQ(s.text, u8(U"\uE002\na\uE003\n\uE011\nb\uE012\n\uE004\n"));
    EXPECT_EQ(s.rev, 5u);
    EXPECT_EQ(s.paras.size(), 6u);
    EXPECT_EQ(runs_of(s), "A:4 B:1 C:8 D:1 E:8 ");  // each line feed in its break's run
    EXPECT_EQ(check_message(s), "ok");
  }
  const std::string frame = u8(U"\uE003");
  struct Case {
    std::string text;
    std::optional<char32_t> following;
    std::string want;
  };
  const Case cases[] = {
      {"a" + frame, U'\n', "a" + frame},
      {"a" + frame, U'x', "a" + frame + "\n"},
      {"a" + frame, std::nullopt, "a" + frame + "\n"},
      {frame + "b", std::nullopt, frame + "\nb"},
      {frame + "\nb", std::nullopt, frame + "\nb"},
      {u8(U"\uE005x"), std::nullopt, u8(U"\uE005x")},  // not a break
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(story::end_paragraphs_at_breaks(c.text, c.following), c.want) << c.text;
}

TEST(StoryEdit, TableMarksAreStrippedFromOutsideText) {
  EXPECT_EQ(story::strip_table_marks(u8(U"a\uE009b\uE009\uE009c\uE00A")), u8(U"abc\uE00A"));
  EXPECT_EQ(story::strip_table_marks("plain"), "plain");
  EXPECT_EQ(story::strip_table_marks(TABLE), "");
}

TEST(StoryEdit, WithText) {
  ParaFormat body;
  body.style = "Body";
  const Story s = Story::with_text(StoryId{4}, u8(U"a\nb\uE00A"), body);
  EXPECT_EQ(s.id.value, 4u);
  EXPECT_EQ(paras_of(s), "Body Body ");
  EXPECT_EQ(runs_of(s), "[None]:6 ");
  EXPECT_EQ(s.notes.size(), 1u);
  EXPECT_EQ(s.rev, 1u);
  EXPECT_EQ(check_message(s), "ok");
  EXPECT_EQ(Story::with_text(StoryId{4}, "", body).rev, 0u);
}

// The entries of each kind's vector, as pointers, so that moves and losses show.
struct Snapshot {
  std::vector<const void*> kinds[7];
};

Snapshot snapshot(const Story& s) {
  Snapshot out;
  auto take = [](auto& v, std::vector<const void*>& into) {
    for (const auto& e : v) into.push_back(e.get());
  };
  take(s.notes, out.kinds[0]);
  take(s.endnotes, out.kinds[1]);
  take(s.anchors, out.kinds[2]);
  take(s.xrefs, out.kinds[3]);
  take(s.index_refs, out.kinds[4]);
  take(s.objects, out.kinds[5]);
  take(s.editorial, out.kinds[6]);
  return out;
}

constexpr char32_t kKindMarks[7] = {U'\uE00A', U'\uE00F', U'\uE00B', U'\uE00C', U'\uE00D', U'\uE00E', U'\uE010'};

// What each vector must become when [s, e) of the old text is replaced by `inserted` (s, e already
// snapped): the entries before s, new ones for the inserted markers, the entries after e.
void expect_pairing(const Story& before, const Snapshot& old, const Story& after, std::size_t s, std::size_t e,
                    std::string_view inserted, const std::string& step) {
  const Snapshot now = snapshot(after);
  for (int k = 0; k < 7; ++k) {
    const std::size_t b = before.marks_before(kKindMarks[k], s);
    const std::size_t gone = story::count_char(std::string_view(before.text).substr(s, e - s), kKindMarks[k]);
    const std::size_t added = story::count_char(inserted, kKindMarks[k]);
    const auto& o = old.kinds[k];
    const auto& n = now.kinds[k];
    ASSERT_EQ(n.size(), o.size() - gone + added) << step << " kind " << k;
    for (std::size_t i = 0; i < b; ++i) ASSERT_EQ(n[i], o[i]) << step << " kind " << k << " entry " << i;
    for (std::size_t i = 0; i < added; ++i) {
      ASSERT_EQ(std::find(o.begin(), o.end(), n[b + i]), o.end()) << step << " kind " << k << " new entry " << i;
    }
    for (std::size_t i = b + gone; i < o.size(); ++i) {
      ASSERT_EQ(n[i - gone + added], o[i]) << step << " kind " << k << " entry " << i;
    }
  }
}

TEST(StoryEdit, EditSequencesKeepTheStoryConsistent) {
  // Snippets mixing one- to four-byte characters, line feeds, breaks, the line separator and every
  // marker whose object an insertion makes (table markers come only from the table operations).
  const std::string snippets[] = {
      "a",
      "\n",
      u8(U"\u00E9t\u00E9"),
      u8(U"\u4E0A\u4E0B\n\u3001"),
      u8(U"\U0001F60A\U0002000B"),
      u8(U"\uE00A"),
      u8(U"x\uE00F\n\uE00By"),
      u8(U"\uE00C\uE00D\uE00E\uE010"),
      u8(U"\uE004z"),
      u8(U"\u2028\uE00A\uE00A"),
      u8(U"\uE100\uE002"),
  };
  enum Op { Insert, InsertRaw, Delete, Replace, Split, Breaks };
  struct Step {
    Op op;
    std::size_t a;  // position: taken modulo text length + 3, so some fall inside characters or past the end
    std::size_t b;  // length of the range from a, for deletions and replacements
    int snippet;
  };
  // A fixed table of steps first, then a long generated run.
  std::vector<Step> steps = {
      {Insert, 0, 0, 5},  {Insert, 1, 0, 6},   {Insert, 2, 0, 3},   {Delete, 1, 3, 0},   {Replace, 2, 7, 7},
      {Insert, 5, 0, 1},  {Split, 4, 0, 0},    {Delete, 0, 99, 0},  {Insert, 0, 0, 8},   {Breaks, 0, 0, 0},
      {Insert, 3, 0, 4},  {InsertRaw, 2, 0, 9}, {Replace, 1, 0, 10}, {Delete, 3, 2, 0},  {Breaks, 0, 0, 0},
  };
  std::mt19937 rng(20);
  for (int i = 0; i < 600; ++i) {
    // Insertions twice as often as the other edits, so the text grows; short ranges.
    const Op op = static_cast<Op>(std::max(0, static_cast<int>(rng() % 8) - 2));
    steps.push_back({op, rng(), rng() % 12, static_cast<int>(rng() % std::size(snippets))});
  }

  // The story starts with a table in a paragraph of its own, as the table operations make it.
  Story s = make_story(u8(U"ab\u00E9\n") + TABLE + "\n" + u8(U"c\U0001F60Ad"), {1, 4, 4, 6}, 3);
  s.paras[1].table = 8;
  s.tables.edit()[8] = table_with_id(8);
  ASSERT_EQ(check_message(s), "ok");

  std::uint64_t next_key = 9;
  for (std::size_t n = 0; n < steps.size(); ++n) {
    if (s.tables.empty()) {
      // A new table at the end, in a paragraph of its own, as the table operations add one.
      s.insert(s.text.size(), "\n" + TABLE + "\n");
      s.paras[s.paras.size() - 2].table = next_key;
      s.tables.edit()[next_key] = table_with_id(next_key);
      ++next_key;
      ASSERT_EQ(check_message(s), "ok") << "table added before step " << n;
    }
    const Step& st = steps[n];
    const std::size_t a = st.a % (s.text.size() + 3);
    const std::size_t b = a + st.b;
    const std::string& snippet = snippets[st.snippet];
    const std::string name = "step " + std::to_string(n) + " op " + std::to_string(st.op) + " at " +
                             std::to_string(a) + "," + std::to_string(b) + " snippet " + std::to_string(st.snippet);
    const Story before = s;
    const Snapshot old = snapshot(s);
    const std::size_t sa = story::snap(s.text, a);
    const std::size_t sb = story::snap(s.text, b);
    switch (st.op) {
      case Insert:
        s.insert(a, snippet);
        expect_pairing(before, old, s, sa, sa, snippet, name);
        break;
      case InsertRaw:
        s.insert_with_raw(a, snippet, styled("R"));
        s.fix_tables();
        expect_pairing(before, old, s, sa, sa, snippet, name);
        break;
      case Delete:
        s.delete_(a, b);
        expect_pairing(before, old, s, sa, std::max(sa, sb), "", name);
        break;
      case Replace:
        s.replace(std::min(a, b), std::max(a, b), snippet);
        expect_pairing(before, old, s, std::min(sa, sb), std::max(sa, sb), snippet, name);
        break;
      case Split:
        s.split_at(a);
        break;
      case Breaks:
        s.end_paragraphs_at_breaks();
        break;
    }
    ASSERT_EQ(check_message(s), "ok") << name;
    ASSERT_TRUE(utf8::valid(s.text)) << name;
    ASSERT_GE(s.rev, before.rev) << name;
  }
}

// Formatting a range splits the runs at its ends (moved back to character starts), changes only the
// runs wholly inside and merges what became equal.
TEST(StoryEdit, FormatCharsChangesTheRunsInside) {
  const auto restyle = [](std::string to) { return [to](CharFormat& f) { f.style = to; }; };
  struct Case {
    const char* what;
    std::size_t start;
    std::size_t end;
    const char* style;
    const char* runs;
    bool changed;
  };
  // "aé" + "bcd" + "ef": runs A (3 bytes), B (3), C (2).
  const Case cases[] = {
      {"inside one run", 4, 5, "Z", "A:3 B:1 Z:1 B:1 C:2 ", true},
      {"across a boundary", 1, 5, "Z", "A:1 Z:4 B:1 C:2 ", true},
      {"a start inside é moves to its first byte", 2, 4, "Z", "A:1 Z:3 B:2 C:2 ", true},
      {"whole runs merge with an equal neighbour", 3, 8, "A", "A:8 ", true},
      {"past the end is clamped", 6, 99, "Z", "A:3 B:3 Z:2 ", true},
      {"an empty range", 4, 4, "Z", "A:3 B:3 C:2 ", false},
      {"a reversed range", 5, 2, "Z", "A:3 B:3 C:2 ", false},
  };
  for (const Case& c : cases) {
    Story s = make_story("a" + u8(U'\u00e9') + "bcdef", {3, 3, 2});
    s.rev = 7;
    s.format_chars(c.start, c.end, restyle(c.style));
    EXPECT_EQ(runs_of(s), c.runs) << c.what;
    EXPECT_EQ(s.rev, c.changed ? 8u : 7u) << c.what;
    EXPECT_TRUE(s.check()) << c.what;
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

using namespace qv::testing;

// delete_marks leaves what deleting each marker in turn, from the last, leaves: on random stories of
// text, paragraph breaks, styled runs, tables and every kind of marker, for every set of kinds, the
// text, runs, paragraphs, tables, object lists and revision agree.
TEST(StoryEdit, DeleteMarksAsOneByOne) {
  const std::vector<char32_t> kinds = {story::TABLE_MARK,  story::FOOTNOTE_MARK, story::ENDNOTE_MARK,
                                       story::ANCHOR_MARK, story::XREF_MARK,     story::INDEX_MARK,
                                       story::OBJECT_MARK, story::EDITORIAL_MARK};
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    Story s = story_of("");
    std::uint64_t key = 1;
    for (int step = 0; step < 40; ++step) {
      const std::size_t pos = s.text.empty() ? 0 : rng() % (s.text.size() + 1);
      switch (rng() % 6) {
        case 0: s.insert(pos, "ab"); break;
        case 1: s.insert(pos, "\n"); break;
        case 2: s.insert_table(pos, table_of(key++)); break;
        case 3: s.insert(pos, u8(kinds[1 + rng() % (kinds.size() - 1)])); break;
        case 4: s.insert(pos, u8(kinds[1 + rng() % (kinds.size() - 1)]) + "c" + u8(kinds[1 + rng() % (kinds.size() - 1)])); break;
        default: {
          const std::size_t a = s.text.empty() ? 0 : rng() % (s.text.size() + 1);
          const std::size_t b = s.text.empty() ? 0 : rng() % (s.text.size() + 1);
          const std::string style(1, char('A' + rng() % 3));
          s.format_chars(std::min(a, b), std::max(a, b), [&](CharFormat& f) { f.style = style; });
        }
      }
    }
    if (seed % 7 == 0) s.notes.edit().pop_back();  // a damaged story: a list shorter than its markers
    for (std::uint32_t subset = 0; subset < 16; ++subset) {
      std::vector<char32_t> marks;
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        if ((subset * 37 + seed) >> k & 1) marks.push_back(kinds[k]);
      }
      Story one_by_one = s;
      std::vector<std::size_t> at;
      for (const char32_t m : marks) {
        for (std::size_t p = story::find_char(s.text, m); p != std::string::npos; p = story::find_char(s.text, m, p + 3)) {
          at.push_back(p);
        }
      }
      std::sort(at.begin(), at.end());
      for (auto it = at.rbegin(); it != at.rend(); ++it) one_by_one.delete_(*it, *it + 3);
      Story at_once = s;
      at_once.delete_marks(marks);
      const std::string where = "seed " + std::to_string(seed) + " subset " + std::to_string(subset);
      ASSERT_EQ(at_once.text, one_by_one.text) << where;
      EXPECT_EQ(runs_of(at_once), runs_of(one_by_one)) << where;
      EXPECT_EQ(at_once.chars, one_by_one.chars) << where;
      EXPECT_EQ(paras_of(at_once), paras_of(one_by_one)) << where;
      EXPECT_EQ(at_once.paras, one_by_one.paras) << where;
      EXPECT_EQ(at_once.tables, one_by_one.tables) << where;
      EXPECT_EQ(at_once.notes, one_by_one.notes) << where;
      EXPECT_EQ(at_once.endnotes, one_by_one.endnotes) << where;
      EXPECT_EQ(at_once.anchors, one_by_one.anchors) << where;
      EXPECT_EQ(at_once.xrefs, one_by_one.xrefs) << where;
      EXPECT_EQ(at_once.index_refs, one_by_one.index_refs) << where;
      EXPECT_EQ(at_once.objects, one_by_one.objects) << where;
      EXPECT_EQ(at_once.editorial, one_by_one.editorial) << where;
      EXPECT_EQ(at_once.rev, one_by_one.rev) << where;
      if (seed % 7 != 0) {
        EXPECT_EQ(check_message(at_once), "ok") << where;
      }
    }
  }
  // A text of markers only keeps one empty run, in the format of the first run.
  Story only = make_story(kNote + kNote + kXref, {3, 6});
  only.fix_notes();
  only.fix_marks();
  const char32_t all[] = {story::FOOTNOTE_MARK, story::XREF_MARK};
  only.delete_marks(all);
  EXPECT_EQ(only.text, "");
  EXPECT_EQ(runs_of(only), "A:0 ");
  EXPECT_TRUE(only.notes.empty());
}

}  // namespace
}  // namespace qv
