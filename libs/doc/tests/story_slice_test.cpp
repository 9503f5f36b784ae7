#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "doc/items/item.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "story_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

std::vector<std::string> slice_para_styles(const Story& s) {
  std::vector<std::string> out;
  for (const ParaFormat& p : s.paras) out.push_back(p.style);
  return out;
}

std::vector<std::uint64_t> slice_note_ids(const std::vector<Shared<Footnote>>& notes) {
  std::vector<std::uint64_t> out;
  for (const auto& n : notes) out.push_back(n->id);
  return out;
}

std::vector<std::uint64_t> slice_keys(const Story& s) {
  std::vector<std::uint64_t> out;
  for (const auto& [k, t] : s.tables) {
    EXPECT_EQ(t->id, k);
    out.push_back(k);
  }
  return out;
}

// "a", a footnote (id 3), a text anchor, a cross-reference, then a table paragraph (key 2), then
// "z" with an endnote, an editorial note and an anchored object; runs "A" and "B".
Story rich_source() {
  Story s = story_of("a", 9);
  s.insert_note(1, "note three", ParaFormat{});
  make_mut(s.notes.edit()[0]).id = 3;
  s.insert_anchor(s.text.size(), "Mark");
  CrossRef x;
  x.format = "Full";
  s.insert_xref(s.text.size(), x);
  Table t = table_of(2, "T2");
  s.insert_table(s.text.size(), t);
  s.insert_with_raw(s.text.size(), "z" + kEndnote + kEditorial + kObject, styled("B"));
  make_mut(s.editorial.edit()[0]).author = "Ed";
  make_mut(s.editorial.edit()[0]).text = "check";
  make_mut(s.endnotes.edit()[0]).text = Story::with_text(StoryId{}, "end", ParaFormat{});
  EXPECT_EQ(check_message(s), "ok");
  return s;
}

TEST(StorySlice, ExtractRanges) {
  const Story s = make_story("abc\ndef\nghi", {5, 6});
  struct Case {
    const char* name;
    std::size_t start, end;
    std::string text;
    std::vector<std::string> paras;
    std::vector<CharRun> runs;
  };
  const Case cases[] = {
      {"inside one paragraph", 1, 3, "bc", {"P0"}, {CharRun(styled("A"), 2)}},
      {"across runs", 2, 7, "c\ndef", {"P0", "P1"}, {CharRun(styled("A"), 3), CharRun(styled("B"), 2)}},
      {"ending after a line feed", 4, 8, "def\n", {"P1", "P2"}, {CharRun(styled("A"), 1), CharRun(styled("B"), 3)}},
      {"end before start", 6, 2, "", {"P1"}, {CharRun(styled("B"), 0)}},
      {"empty at a run boundary", 5, 5, "", {"P1"}, {CharRun(styled("A"), 0)}},
      {"clamped", 9, 99, "hi", {"P2"}, {CharRun(styled("B"), 2)}},
  };
  for (const Case& c : cases) {
    const Story out = s.extract(c.start, c.end);
    EXPECT_EQ(out.text, c.text) << c.name;
    EXPECT_EQ(slice_para_styles(out), c.paras) << c.name;
    EXPECT_EQ(out.chars, c.runs) << c.name;
    EXPECT_EQ(out.id, StoryId{0}) << c.name;
    EXPECT_EQ(check_message(out), "ok") << c.name;
  }
}

TEST(StorySlice, ExtractTakesTheObjectsInItsRange) {
  Story s = rich_source();
  s.direction = attrs::TextDirection::rightToLeft;
  s.frames = {ItemId{4}};
  const std::size_t table_mark = *s.table_anchor(2);

  const Story all = s.extract(0, s.text.size());
  EXPECT_EQ(all.text, s.text);
  EXPECT_EQ(all.notes, s.notes);  // shared, same ids
  EXPECT_EQ(all.anchors, s.anchors);
  EXPECT_EQ(all.xrefs, s.xrefs);
  EXPECT_EQ(all.endnotes, s.endnotes);
  EXPECT_EQ(all.editorial, s.editorial);
  EXPECT_EQ(all.objects, s.objects);
  EXPECT_EQ(all.tables, s.tables);
  EXPECT_EQ(all.direction, attrs::TextDirection::rightToLeft);
  EXPECT_TRUE(all.frames.empty());
  EXPECT_EQ(all.rev, 0u);
  EXPECT_EQ(check_message(all), "ok");

  // From the anchor up to the table paragraph's marker: no note, no table.
  const Story mid = s.extract(*s.anchor_pos(s.anchors[0]->id), table_mark);
  EXPECT_TRUE(mid.notes.empty());
  EXPECT_EQ(mid.anchors, s.anchors);
  EXPECT_EQ(mid.xrefs, s.xrefs);
  EXPECT_TRUE(mid.tables.empty());
  EXPECT_EQ(check_message(mid), "ok");
  // The table's paragraph in part, its marker outside: no table and no reference.
  const Story tail = s.extract(table_mark + 3, s.text.size());
  EXPECT_TRUE(tail.tables.empty());
  EXPECT_FALSE(tail.paras[0].table);
  EXPECT_EQ(tail.endnotes, s.endnotes);
  EXPECT_EQ(check_message(tail), "ok");
  // The marker alone brings its table.
  const Story table = s.extract(table_mark, table_mark + 3);
  EXPECT_EQ(slice_keys(table), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(table.tables.at(2), s.tables.at(2));
}

TEST(StorySlice, InsertStoryFormats) {
  // A one-paragraph source in the middle of a paragraph: the paragraph keeps its format, the runs
  // keep theirs.
  std::uint64_t next_id = 0;
  Story target = make_story("xy", {2});
  Story one = make_story("pq", {1, 1});
  one.paras[0].style = "Source";
  EXPECT_EQ(target.insert_story(1, one, next_id), 3u);
  EXPECT_EQ(target.text, "xpqy");
  EXPECT_EQ(slice_para_styles(target), (std::vector<std::string>{"P0"}));
  EXPECT_EQ(target.chars, (std::vector<CharRun>{CharRun(styled("A"), 2), CharRun(styled("B"), 1),
                                                CharRun(styled("A"), 1)}));
  EXPECT_EQ(check_message(target), "ok");

  // Two paragraphs at position 1 of a two-letter paragraph.
  Story t2 = make_story("ab", {2});
  t2.paras[0].style = "Target";
  Story two = make_story("c\nd", {3});
  two.paras[0].style = "S0";
  two.paras[1].style = "S1";
  const std::uint64_t rev = t2.rev;
  EXPECT_EQ(t2.insert_story(1, two, next_id), 4u);
  EXPECT_EQ(t2.text, "ac\ndb");
  EXPECT_EQ(slice_para_styles(t2), (std::vector<std::string>{"Target", "S1"}));
  EXPECT_EQ(t2.rev, rev + 2);  // the text, then once more
  EXPECT_EQ(check_message(t2), "ok");

  // An empty source changes nothing; the position comes back snapped.
  Story t3 = story_of(kNote);
  t3.notes.edit().push_back(share(Footnote{1, Story{}}));
  EXPECT_EQ(t3.insert_story(2, Story{}, next_id), 0u);
  EXPECT_EQ(t3.rev, 0u);
  EXPECT_EQ(next_id, 0u) << "no table, no key taken";
}

// A slice of many runs goes in as one edit: one journal entry and one logged replacement, however
// many runs it holds, with the runs of the target and the slice merged where they meet.
TEST(StorySlice, InsertStoryIsOneEditWhateverItsRuns) {
  struct Case {
    const char* name;
    std::size_t at;
    std::vector<CharRun> want;
  };
  // Target "xxyy" in runs A, B; source "abcd" in runs B, A, B, A.
  const std::vector<Case> cases = {
      {"at the start: its last run meets the target's first", 0,
       {CharRun(styled("B"), 1), CharRun(styled("A"), 1), CharRun(styled("B"), 1), CharRun(styled("A"), 3),
        CharRun(styled("B"), 2)}},
      {"inside a run: it is split around the slice", 1,
       {CharRun(styled("A"), 1), CharRun(styled("B"), 1), CharRun(styled("A"), 1), CharRun(styled("B"), 1),
        CharRun(styled("A"), 2), CharRun(styled("B"), 2)}},
      {"at a boundary between runs", 2,
       {CharRun(styled("A"), 2), CharRun(styled("B"), 1), CharRun(styled("A"), 1), CharRun(styled("B"), 1),
        CharRun(styled("A"), 1), CharRun(styled("B"), 2)}},
      {"at the end", 4,
       {CharRun(styled("A"), 2), CharRun(styled("B"), 3), CharRun(styled("A"), 1), CharRun(styled("B"), 1),
        CharRun(styled("A"), 1)}},
  };
  Story source = make_story("abcd", {1, 1, 1, 1});
  source.chars = std::vector<CharRun>{CharRun(styled("B"), 1), CharRun(styled("A"), 1), CharRun(styled("B"), 1),
                                      CharRun(styled("A"), 1)};
  for (const Case& c : cases) {
    Story target = make_story("xxyy", {2, 2});
    target.insert(0, "w");  // an edit the journal holds, so the story's journal and text log exist
    target.delete_(0, 1);
    const std::size_t journal = target.journal->size();
    const std::size_t log = target.text_log->size();
    const StoryState before = target.state();
    std::uint64_t next_id = 0;
    EXPECT_EQ(target.insert_story(c.at, source, next_id), c.at + 4) << c.name;
    EXPECT_EQ(target.chars.get(), c.want) << c.name;
    EXPECT_EQ(check_message(target), "ok") << c.name;
    EXPECT_EQ(target.journal->size(), journal + 1) << c.name;
    ASSERT_EQ(target.text_log->size(), log + 1) << c.name;
    EXPECT_EQ(target.text_log->back().one, (TextReplaced{c.at, 0, 4})) << c.name;
    const std::optional<StoryChange> change = target.changes_since(before);
    ASSERT_TRUE(change.has_value()) << c.name;
    EXPECT_LE(change->prefix, c.at) << c.name;
    EXPECT_LE(change->suffix, 4 - c.at) << c.name;
  }
}

// Appending trusts what the story learnt of its runs only in the state it learnt it in: runs
// written since (here an empty run and a neighbour of the same format) are merged as any edit merges
// them.
TEST(StorySlice, AppendingTrustsSoundRunsOnlyWhileTheyStay) {
  Story s = story_of("ab");
  s.insert_with_raw(2, "cd", styled("B"));
  s.insert_with_raw(4, "ef", styled("C"));
  EXPECT_EQ(s.runs_sound_at, s.state());
  s.chars.emplace_back(styled("C"), 0);
  s.chars.emplace_back(styled("D"), 0);
  s.insert_with_raw(6, "gh", styled("D"));
  EXPECT_EQ(s.chars.get(), (std::vector<CharRun>{CharRun(styled("A"), 2), CharRun(styled("B"), 2),
                                                 CharRun(styled("C"), 2), CharRun(styled("D"), 2)}));
  EXPECT_EQ(check_message(s), "ok");
  EXPECT_EQ(s.runs_sound_at, s.state());
}

TEST(StorySlice, InsertStoryObjects) {
  const Story source = rich_source();
  Story target = story_of("start" + kNote + kNote + "end", 4);
  target.notes = {share(Footnote{1, Story{}}), share(Footnote{2, Story{}})};
  target.tables.edit().emplace(10, table_with_id(10));
  target.insert_table(0, table_of(10, "own"));

  const std::size_t at = target.text.size() - 3;
  std::uint64_t next_id = 40;
  const std::size_t end = target.insert_story(at, source, next_id);
  EXPECT_EQ(end, at + source.text.size());
  EXPECT_EQ(target.text.substr(at, source.text.size()), source.text);
  EXPECT_EQ(check_message(target), "ok");

  // The pasted footnote gets the marker's id, 3, and a copy of the source's text; the source keeps its own.
  EXPECT_EQ(slice_note_ids(target.notes), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(target.notes[2]->text.text, "note three");
  EXPECT_NE(target.notes[2], source.notes[0]);
  EXPECT_EQ(source.notes[0]->id, 3u);
  // Anchors: a new id of this story, the source's name.
  ASSERT_EQ(target.anchors.size(), 1u);
  EXPECT_EQ(target.anchors[0]->id, (std::uint64_t{4} << 24) + 1);
  EXPECT_EQ(target.anchors[0]->name, "Mark");
  // Shared: cross-references and anchored objects.
  EXPECT_EQ(target.xrefs[0], source.xrefs[0]);
  EXPECT_EQ(target.objects[0], source.objects[0]);
  // Copied with new ids: endnotes and editorial notes.
  EXPECT_EQ(target.endnotes[0]->text.text, "end");
  EXPECT_EQ(target.editorial[0]->author, "Ed");
  EXPECT_EQ(target.editorial[0]->text, "check");
  EXPECT_NE(target.editorial[0], source.editorial[0]);
  // The table: a full copy under the counter's next id, whatever its key was.
  EXPECT_EQ(slice_keys(target), (std::vector<std::uint64_t>{10, 41}));
  EXPECT_EQ(next_id, 41u);
  EXPECT_EQ(target.tables.at(41)->style, "T2");
  EXPECT_EQ(target.tables.at(41)->id, 41u);
  EXPECT_EQ(target.tables.at(10)->style, "own");
  EXPECT_EQ(target.table_anchor(41), at + *source.table_anchor(2));
  EXPECT_EQ(source.tables.at(2)->id, 2u) << "the source keeps its key";
}

// A counter behind the story's own keys (a damaged document) never replaces one of its tables: the
// keys the story holds are passed over.
TEST(StorySlice, InsertStoryTableKeysPassOverTheStorysOwn) {
  Story target = story_of("x");
  target.insert_table(1, table_of(3, "three"));
  target.insert_table(0, table_of(1, "one"));
  Story source = story_of("s");
  source.insert_table(0, table_of(5, "a"));
  source.insert_table(source.text.size(), table_of(6, "b"));
  std::uint64_t next_id = 0;
  target.insert_story(target.text.size(), source, next_id);
  EXPECT_EQ(slice_keys(target), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(next_id, 4u);
  EXPECT_EQ(target.tables.at(1)->style, "one");
  EXPECT_EQ(target.tables.at(3)->style, "three");
  EXPECT_EQ(target.tables.at(2)->style, "a");
  EXPECT_EQ(target.tables.at(4)->style, "b");
  EXPECT_EQ(check_message(target), "ok");
}

TEST(StorySlice, InsertStoryBeforeATableMarkerKeepsTheTable) {
  // The caret before a table's marker: the pasted paragraphs come first and the marker, with its
  // table, ends in the last of them.
  Story target = story_of("ab");
  target.insert_table(0, table_of(7, "kept"));
  ASSERT_EQ(target.text, kTable + "\nab");
  std::uint64_t next_id = 7;
  target.insert_story(0, make_story("x\ny", {3}), next_id);
  EXPECT_EQ(target.text, "x\ny" + kTable + "\nab");
  EXPECT_EQ(slice_keys(target), (std::vector<std::uint64_t>{7}));
  EXPECT_EQ(target.table_at(3), 7u);
  EXPECT_EQ(check_message(target), "ok");
}

TEST(StorySlice, PastingATableBesideAnotherKeepsBoth) {
  // A pasted table marker never joins a paragraph that already anchors a table: a line feed goes
  // between them, so each table keeps a paragraph of its own.
  struct Case {
    const char* name;
    std::size_t at;       // where in the target (table 1 in "x", a table paragraph, "y") to paste
    std::string source;   // the source's text; its paragraphs holding a marker anchor tables 5, 6
    std::string want_text;
    std::vector<std::uint64_t> want_anchors;  // the table of each paragraph holding a marker, in order
  };
  const std::string T = kTable;
  const Case cases[] = {
      {"a lone table after the marker", 5, T, "x\n" + T + "\n" + T + "\ny", {1, 2}},
      {"a lone table before the marker", 2, T, "x\n" + T + "\n" + T + "\ny", {2, 1}},
      {"a table then text, after the marker", 5, T + "\nab", "x\n" + T + "\n" + T + "\nab\ny", {1, 2}},
      {"text then a table, before the marker", 2, "ab\n" + T, "x\nab\n" + T + "\n" + T + "\ny", {2, 1}},
      {"two tables around the marker's paragraph", 5, T + "\n" + T, "x\n" + T + "\n" + T + "\n" + T + "\ny",
       {1, 2, 3}},
  };
  for (const Case& c : cases) {
    Story target = story_of("x\ny", 4);
    target.insert_table(2, table_of(1, "own"));
    ASSERT_EQ(target.text, "x\n" + T + "\ny");
    Story source = story_of(c.source);
    std::uint64_t key = 5;
    const std::vector<TextRange> ranges = source.para_ranges();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (source.text.substr(ranges[i].start, ranges[i].end - ranges[i].start).find(T) == std::string::npos) continue;
      source.paras[i].table = key;
      source.tables.edit()[key] = share(table_of(key, "pasted"));
      ++key;
    }
    ASSERT_EQ(check_message(source), "ok") << c.name;
    std::uint64_t next_id = 1;
    target.insert_story(c.at, source, next_id);
    EXPECT_EQ(target.text, c.want_text) << c.name;
    EXPECT_EQ(check_message(target), "ok") << c.name;
    std::vector<std::uint64_t> anchored;
    for (const ParaFormat& p : target.paras) {
      if (p.table) anchored.push_back(*p.table);
    }
    EXPECT_EQ(anchored, c.want_anchors) << c.name;
    EXPECT_EQ(target.tables.size(), c.want_anchors.size()) << c.name;
    EXPECT_TRUE(target.tables.contains(1) && target.tables.at(1)->style == "own") << c.name;
  }
}

TEST(StorySlice, AppendStory) {
  // Onto an empty story: its content taken over, id, frames and link kept.
  Story empty{StoryId{4}};
  empty.frames = {ItemId{1}};
  empty.link = std::pair{StoryId{2}, std::uint64_t{5}};
  Story src = rich_source();
  src.direction = attrs::TextDirection::rightToLeft;
  src.vertical = true;
  src.frames = {ItemId{8}};
  const Story copy = src;
  std::uint64_t next_id = 30;
  empty.append_story(src, next_id);
  EXPECT_EQ(empty.id, StoryId{4});
  EXPECT_EQ(empty.frames, std::vector<ItemId>{ItemId{1}});
  EXPECT_TRUE(empty.link);
  EXPECT_EQ(empty.text, copy.text);
  EXPECT_EQ(empty.direction, attrs::TextDirection::rightToLeft);
  EXPECT_TRUE(empty.vertical);
  EXPECT_EQ(empty.rev, 1u);
  EXPECT_EQ(empty.anchors, copy.anchors);

  // An empty source changes nothing, rev included.
  Story t = story_of("ab");
  t.append_story(Story{}, next_id);
  EXPECT_EQ(t.text, "ab");
  EXPECT_EQ(t.rev, 0u);
  EXPECT_EQ(next_id, 30u);
}

// Moved tables keep their keys, but for one the target holds already, which takes the counter's next.
TEST(StorySlice, AppendStoryKeepsKeysAndRenumbers) {
  Story target = make_story("one", {3}, 4);
  target.insert_table(0, table_of(1, "t1"));
  target.insert_table(target.text.size(), table_of(5, "t5"));
  target.insert_note(0, "mine", ParaFormat{});
  const std::size_t old_len = target.text.size();
  const std::uint64_t rev = target.rev;

  Story source = rich_source();  // footnote 3, table 2
  source.insert_table(0, table_of(1, "s1"));
  const Story copy = source;
  std::uint64_t next_id = 20;
  target.append_story(source, next_id);

  EXPECT_EQ(target.text, target.text.substr(0, old_len) + "\n" + copy.text);
  EXPECT_EQ(slice_keys(target), (std::vector<std::uint64_t>{1, 2, 5, 21}));
  EXPECT_EQ(next_id, 21u);
  EXPECT_EQ(target.tables.at(21)->style, "s1");
  EXPECT_EQ(target.tables.at(21)->id, 21u);
  EXPECT_EQ(target.tables.at(2)->style, "T2");
  EXPECT_EQ(target.tables.at(1)->style, "t1");
  // The source's own notes: new ids after the target's, copies of their texts.
  EXPECT_EQ(slice_note_ids(target.notes), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(target.notes[1]->text.text, "note three");
  EXPECT_EQ(target.editorial[0]->id, 1u);
  EXPECT_EQ(target.editorial[0]->author, "Ed");
  // Anchors keep their ids, which still carry the source story's id.
  EXPECT_EQ(target.anchors, copy.anchors);
  EXPECT_EQ(target.anchors[0]->id >> 24, 9u);
  EXPECT_EQ(target.xrefs, copy.xrefs);
  EXPECT_EQ(target.objects, copy.objects);
  EXPECT_EQ(target.rev, rev + 1);
  EXPECT_EQ(slice_para_styles(target).size(), target.paras.size());
  EXPECT_EQ(check_message(target), "ok");
}

// A counter behind the keys (a damaged document) never gives a moved table a key the target holds,
// one it held before or one an earlier moved table took.
TEST(StorySlice, AppendStoryNeverReplacesATable) {
  Story target = story_of("x");
  target.insert_table(0, table_of(1, "a"));
  target.insert_table(target.text.size(), table_of(2, "b"));
  Story source = story_of("y");
  for (std::uint64_t k : {2, 3, 4}) source.insert_table(source.text.size(), table_of(k, std::to_string(k)));
  std::uint64_t next_id = 2;
  target.append_story(source, next_id);
  EXPECT_EQ(slice_keys(target), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(target.tables.at(1)->style, "a");
  EXPECT_EQ(target.tables.at(2)->style, "b");
  EXPECT_EQ(target.tables.at(3)->style, "2");
  EXPECT_EQ(target.tables.at(4)->style, "3");
  EXPECT_EQ(target.tables.at(5)->style, "4");
  EXPECT_EQ(check_message(target), "ok");
}

// Every table of the story takes a new key from the counter in key order and its paragraph follows;
// the tables nested in cells keep theirs.
TEST(StorySlice, RekeyTables) {
  Story s = story_of("x", 3);
  s.insert_table(0, table_of(9, "nine"));
  s.insert_table(s.text.size(), table_of(4, "four"));
  Story& cell = s.table_mut(4)->cells[0].text.mut();
  cell.insert_table(0, table_of(4, "inner"));
  const Story before = s;
  std::uint64_t next_id = 100;
  s.rekey_tables(next_id);
  EXPECT_EQ(next_id, 102u);
  EXPECT_EQ(slice_keys(s), (std::vector<std::uint64_t>{101, 102}));
  EXPECT_EQ(s.tables.at(101)->style, "four");
  EXPECT_EQ(s.tables.at(101)->id, 101u);
  EXPECT_EQ(s.tables.at(102)->style, "nine");
  EXPECT_EQ(s.table_anchor(102), before.table_anchor(9));
  EXPECT_EQ(s.table_anchor(101), before.table_anchor(4));
  EXPECT_EQ(slice_keys(s.tables.at(101)->cells[0].text), (std::vector<std::uint64_t>{4}));
  EXPECT_EQ(before.tables.at(4)->id, 4u) << "a copy sharing the tables keeps its keys";
  EXPECT_GT(s.rev, before.rev);
  EXPECT_EQ(check_message(s), "ok");
}

// Moves in sequence keep every story consistent, and the records travel as the kinds say.
TEST(StorySlice, ScenarioKeepsStoriesConsistent) {
  Story a = rich_source();
  Story b = story_of("target text", 6);
  const auto step = [&](const char* name) {
    EXPECT_EQ(check_message(a), "ok") << name;
    EXPECT_EQ(check_message(b), "ok") << name;
  };
  std::uint64_t next_id = 50;
  const Story piece = a.extract(1, a.text.size() - 3);
  b.insert_story(6, piece, next_id);
  step("paste a piece");
  a.delete_(1, a.text.size() - 3);
  step("cut it from the source");
  b.insert_story(0, b.extract(0, b.text.size()), next_id);
  step("paste a story into itself");
  b.append_story(a, next_id);
  step("append the rest");
  Story c{StoryId{7}};
  c.append_story(b.extract(3, b.text.size() - 2), next_id);
  step("append onto an empty story");
  EXPECT_EQ(check_message(c), "ok");
}

}  // namespace
}  // namespace qv
