#include <gtest/gtest.h>

#include <string>
#include <thread>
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

ParaFormat para_style(std::string style) {
  ParaFormat p;
  p.style = std::move(style);
  return p;
}

TEST(StoryObjects, NotesAndEndnotes) {
  Story s{StoryId{3}};
  s.chars[0] = CharRun(styled("Only"), 0);
  EXPECT_EQ(s.insert_note(0, "first\nsecond", para_style("Note")), 1u);
  EXPECT_EQ(s.text, kNote);
  EXPECT_EQ(s.chars, (std::vector<CharRun>{CharRun(styled("Only"), 3)}));
  const Footnote& n = *s.notes[0];
  EXPECT_EQ(n.text.text, "first\nsecond");
  EXPECT_EQ(n.text.id, StoryId{0});
  EXPECT_EQ(n.text.paras, (std::vector<ParaFormat>{para_style("Note"), para_style("Note")}));

  // Before the first: id 2, index 0. Positions inside a character snap back.
  EXPECT_EQ(s.insert_note(1, "x", ParaFormat{}), 2u);
  EXPECT_EQ(s.notes[0]->id, 2u);
  EXPECT_EQ(s.notes[1]->id, 1u);
  EXPECT_EQ(s.note_anchor(2), 0u);
  EXPECT_EQ(s.note_anchor(1), 3u);
  EXPECT_EQ(s.note_anchor(9), std::nullopt);

  EXPECT_EQ(s.insert_endnote(99, "end", ParaFormat{}), 1u);
  EXPECT_EQ(s.text, kNote + kNote + kEndnote);
  EXPECT_EQ(s.endnotes[0]->text.text, "end");
  EXPECT_EQ(check_message(s), "ok");
  EXPECT_EQ(s.rev, 3u);

  // The format at a run boundary is the run that ends there.
  Story two = make_story("abcd", {2, 2});
  two.insert_note(2, "n", ParaFormat{});
  EXPECT_EQ(two.chars, (std::vector<CharRun>{CharRun(styled("A"), 5), CharRun(styled("B"), 2)}));
}

// A copy of a story shares its note lists: an edit of the text leaves them shared, and an edit of a
// note, a note put in or one taken out gives the edited story lists of its own while the copy keeps
// the notes it had. A copy destroyed while it shares them leaves the other its notes.
TEST(StoryObjects, ACopyKeepsItsNotesWhateverTheOtherEdits) {
  Story s = make_story("abcdefgh", {8});
  s.insert_note(2, "one", ParaFormat{});
  s.insert_note(6, "two", ParaFormat{});
  s.insert_endnote(4, "end", ParaFormat{});
  const Story copy = s;
  EXPECT_TRUE(copy.notes.shares(s.notes));
  EXPECT_TRUE(copy.endnotes.shares(s.endnotes));

  s.insert(0, "x");
  s.delete_(1, 2);
  EXPECT_TRUE(copy.notes.shares(s.notes)) << "an edit of the text alone copied the notes";
  EXPECT_TRUE(copy.endnotes.shares(s.endnotes));
  { const Story gone = s; }
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_TRUE(s.notes.shares(copy.notes));

  s.note_mut(s.notes[1]->id)->text = Story::with_text(StoryId{}, "changed", ParaFormat{});
  EXPECT_FALSE(s.notes.shares(copy.notes));
  EXPECT_EQ(s.notes[1]->text.text, "changed");
  s.insert_note(0, "three", ParaFormat{});
  const std::size_t endnote = story::find_char(s.text, story::ENDNOTE_MARK);
  s.delete_(endnote, endnote + story::MARK_LENGTH);
  EXPECT_EQ(s.notes.size(), 3u);
  EXPECT_TRUE(s.endnotes.empty());
  EXPECT_EQ(check_message(s), "ok");

  ASSERT_EQ(copy.notes.size(), 2u);
  EXPECT_EQ(copy.notes[0]->text.text, "one");
  EXPECT_EQ(copy.notes[1]->text.text, "two");
  ASSERT_EQ(copy.endnotes.size(), 1u);
  EXPECT_EQ(copy.endnotes[0]->text.text, "end");
  EXPECT_EQ(check_message(copy), "ok");
}

// One kind of object in the text, for the sharing test below: its list, its marker, how a new one is
// put in at a position and how the first one is changed as the commands change it.
template <class T>
struct MarkedKind {
  const char* name;
  SharedList<Shared<T>> Story::*list;
  char32_t marker;
  void (*insert)(Story&, std::size_t);
  void (*change)(Story&);
};

// The values of a list, for comparing it after the edits with what it held before them.
template <class T>
std::vector<T> values_of(const SharedList<Shared<T>>& list) {
  std::vector<T> out;
  for (const Shared<T>& e : list) out.push_back(e ? *e : T{});
  return out;
}

template <class T>
void copy_keeps_its_list(const MarkedKind<T>& kind) {
  SCOPED_TRACE(kind.name);
  Story s = make_story("abcdefgh", {8});
  kind.insert(s, 2);
  kind.insert(s, 6);
  const Story copy = s;
  const std::vector<Shared<T>> held = (copy.*kind.list).get();
  const std::vector<T> values = values_of(copy.*kind.list);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_TRUE((copy.*kind.list).shares(s.*kind.list));

  s.insert(0, "x");
  s.delete_(1, 2);
  s.insert(4, "a\nb");
  EXPECT_TRUE((copy.*kind.list).shares(s.*kind.list)) << "an edit of the text alone copied the list";
  { const Story gone = s; }
  ASSERT_EQ((s.*kind.list).size(), 2u);
  EXPECT_TRUE((s.*kind.list).shares(copy.*kind.list));

  // Appended to another story, a source sharing its list with a copy leaves the copy its list.
  Story joined = story_of("head");
  {
    const Story source = s;
    std::uint64_t next_id = 1000;
    joined.append_story(source, next_id);
  }
  EXPECT_EQ((joined.*kind.list).size(), 2u);
  EXPECT_EQ(check_message(joined), "ok");
  ASSERT_EQ((s.*kind.list).size(), 2u);
  EXPECT_TRUE((s.*kind.list).shares(copy.*kind.list));

  kind.change(s);
  EXPECT_FALSE((s.*kind.list).shares(copy.*kind.list));
  EXPECT_NE(values_of(s.*kind.list), values) << "the change left the edited story as it was";
  kind.insert(s, 0);
  std::string mark;
  utf8::append(mark, kind.marker);
  const std::size_t last = s.text.get().rfind(mark);
  ASSERT_NE(last, std::string::npos);
  s.delete_(last, last + story::MARK_LENGTH);
  EXPECT_EQ((s.*kind.list).size(), 2u);
  EXPECT_EQ(check_message(s), "ok");

  EXPECT_EQ((copy.*kind.list).get(), held);
  EXPECT_EQ(values_of(copy.*kind.list), values);
  EXPECT_EQ(check_message(copy), "ok");
}

// Each list of objects in the text (anchors, cross-references, index entries, anchored objects,
// editorial notes) is shared between copies of a story as the notes are: an edit of the text leaves
// it shared; an object changed, put in or taken out gives the edited story a list of its own while the
// copy keeps the objects it had; a copy destroyed while it shares the list, or appended to another
// story, leaves the others their list.
// A keystroke in a cell copies its table while the history keeps the earlier record, and the records
// let go (on another thread, as the composition releasing them does) make room for the next copies:
// every copy kept holds its own cells, none written over by a later one.
TEST(StoryObjects, TableCopiesForEditsKeepTheirOwnCells) {
  Story s = make_story("ab", {2});
  s.insert_table(1, Table::new_(7, 2, 2, 0, 0, 100));
  std::vector<Story> kept;
  for (std::size_t step = 1; step <= 60; ++step) {
    if (step % 5 == 0) {
      std::vector<Story> going, staying;
      for (std::size_t k = 0; k < kept.size(); ++k) (k % 2 == 0 ? going : staying).push_back(std::move(kept[k]));
      kept = std::move(staying);
      std::thread([gone = std::move(going)]() mutable { gone.clear(); }).join();
    }
    kept.push_back(s);
    Table* t = s.table_mut(7);
    ASSERT_NE(t, nullptr);
    t->cells[step % 4].text.mut().insert(0, "x");
    t->style = std::to_string(step);
  }
  for (const Story& copy : kept) {
    const Table& t = *copy.tables.at(7);
    const std::size_t step = std::stoul(t.style.empty() ? "0" : t.style);
    std::size_t typed = 0;
    for (std::size_t c = 0; c < 4; ++c) typed += t.cells[c].text->text.size();
    EXPECT_EQ(typed, step) << "the copy kept after step " << step;
  }
}

TEST(StoryObjects, ACopyKeepsItsObjectsOfEachKindWhateverTheOtherEdits) {
  copy_keeps_its_list(MarkedKind<TextAnchor>{
      "anchors", &Story::anchors, story::ANCHOR_MARK,
      [](Story& s, std::size_t pos) { s.insert_anchor(pos, "Anchor at " + std::to_string(pos)); },
      [](Story& s) { make_mut(s.anchors.edit()[0]).name = "renamed"; }});
  copy_keeps_its_list(MarkedKind<CrossRef>{
      "cross-references", &Story::xrefs, story::XREF_MARK,
      [](Story& s, std::size_t pos) { s.insert_xref(pos, CrossRef{.target = pos + 1, .format = "Page Number"}); },
      [](Story& s) { make_mut(s.xrefs.edit()[0]).format = "Full Paragraph"; }});
  copy_keeps_its_list(MarkedKind<IndexRef>{
      "index entries", &Story::index_refs, story::INDEX_MARK,
      [](Story& s, std::size_t pos) {
        IndexRef ref;
        ref.topics = {"topic " + std::to_string(pos)};
        s.insert_index_ref(pos, std::move(ref));
      },
      [](Story& s) { make_mut(s.index_refs.edit()[0]).topics = {"another"}; }});
  copy_keeps_its_list(MarkedKind<AnchoredObject>{
      "anchored objects", &Story::objects, story::OBJECT_MARK,
      [](Story& s, std::size_t pos) {
        AnchoredObject o;
        o.item.id = ItemId{100 + pos};
        s.insert_object(pos, std::move(o));
      },
      [](Story& s) { make_mut(s.objects.edit()[0]).item.id = ItemId{99}; }});
  copy_keeps_its_list(MarkedKind<EditorialNote>{
      "editorial notes", &Story::editorial, story::EDITORIAL_MARK,
      [](Story& s, std::size_t pos) { s.insert_editorial(pos, "check " + std::to_string(pos), "Ann"); },
      [](Story& s) { make_mut(s.editorial.edit()[0]).text = "checked"; }});
}

TEST(StoryObjects, NoteLookupStaysInBoundsWhenMarkersAreMissing) {
  Story s = story_of("ab");
  s.notes.edit().push_back(share(Footnote{7, Story{}}));  // a note without a marker
  EXPECT_EQ(s.note_anchor(7), std::nullopt);
  // A story with more markers than notes: the note the edit makes is still the one filled.
  Story short_of_notes = story_of(kNote + kNote);
  EXPECT_EQ(short_of_notes.insert_note(6, "late", ParaFormat{}), 1u);
  ASSERT_EQ(short_of_notes.notes.size(), 1u);
  EXPECT_EQ(short_of_notes.notes[0]->text.text, "late");
}

TEST(StoryObjects, AnchorsAndMarks) {
  Story s = story_of("abc", 5);
  const std::uint64_t first = (std::uint64_t{5} << 24) + 1;
  EXPECT_EQ(s.insert_anchor(1, "Here"), first);
  EXPECT_EQ(s.anchors[0]->name, "Here");
  EXPECT_EQ(s.anchor_pos(first), 1u);
  EXPECT_EQ(s.anchor_pos(first + 1), std::nullopt);

  // Anchors from story 9 do not raise this story's next id.
  Story mixed = story_of(kAnchor, 5);
  mixed.anchors.edit().push_back(share(TextAnchor{(std::uint64_t{9} << 24) + 40, "Moved"}));
  EXPECT_EQ(mixed.insert_anchor(3, "New"), first);

  CrossRef x;
  x.target = first;
  x.format = "Page Number";
  s.insert_xref(0, x);
  IndexRef ir;
  ir.topics = {"Topic"};
  ir.range = IndexRange::See{"Other"};
  s.insert_index_ref(s.text.size(), ir);
  Item it(ItemId{12}, LayerId{1}, Shape::rectangle, PathData{});
  s.insert_object(4, AnchoredObject(it, AnchorPosition::Inline{3}));
  EXPECT_EQ(s.text, kXref + "a" + kObject + kAnchor + "bc" + kIndex);
  EXPECT_EQ(*s.xrefs[0], x);
  EXPECT_EQ(*s.index_refs[0], ir);
  EXPECT_EQ(s.objects[0]->item.id, ItemId{12});
  EXPECT_EQ(s.objects[0]->position, AnchorPosition(AnchorPosition::Inline{3}));
  EXPECT_EQ(s.anchor_pos(first), 7u);
  EXPECT_EQ(check_message(s), "ok");
}

TEST(StoryObjects, InsertTable) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t pos;
    std::string want_text;
    std::size_t want_mark;
  };
  const Case cases[] = {
      {"inside a paragraph", "abcd", 2, "ab\n" + kTable + "\ncd", 3},
      {"at the start of a paragraph", "ab\ncd", 3, "ab\n" + kTable + "\ncd", 3},
      {"before a line feed", "ab\ncd", 2, "ab\n" + kTable + "\ncd", 3},
      {"at the end", "ab", 2, "ab\n" + kTable + "\n", 3},
      {"at the end after an empty paragraph", "ab\n", 3, "ab\n" + kTable + "\n", 3},
      {"into an empty story", "", 0, kTable + "\n", 0},
  };
  for (const Case& c : cases) {
    Story s = story_of(c.text);
    const std::uint64_t rev = s.rev;
    EXPECT_EQ(s.insert_table(c.pos, table_of(8)), c.want_mark) << c.name;
    EXPECT_EQ(s.text, c.want_text) << c.name;
    EXPECT_EQ(s.table_at(c.want_mark), 8u) << c.name;
    EXPECT_EQ(s.table_anchor(8), c.want_mark) << c.name;
    EXPECT_EQ(s.rev, rev + 2) << c.name;  // the edit, then once more
    EXPECT_EQ(check_message(s), "ok") << c.name;
  }

  Story s = story_of("abcd");
  s.insert_table(2, table_of(8, "first"));
  EXPECT_EQ(s.table_at(0), std::nullopt);
  EXPECT_EQ(s.table_at(99), std::nullopt);
  // A second table under the same key replaces the first; its old paragraph lets go.
  s.insert_table(0, table_of(8, "second"));
  EXPECT_EQ(s.tables.size(), 1u);
  EXPECT_EQ(s.tables.at(8)->style, "second");
  EXPECT_EQ(s.table_anchor(8), 0u);
  EXPECT_EQ(check_message(s), "ok");
  // A key no paragraph names has no anchor, even when stored.
  s.tables.edit().emplace(9, table_with_id(9));
  EXPECT_EQ(s.table_anchor(9), std::nullopt);
}

TEST(StoryObjects, MutableAccessRaisesRevAndCopiesShared) {
  Story s = story_of("ab");
  s.insert_note(1, "note", ParaFormat{});
  s.insert_endnote(2, "end", ParaFormat{});
  s.insert_table(0, table_of(4));
  const Story snapshot = s;
  const std::uint64_t rev = s.rev;

  EXPECT_EQ(s.note_mut(9), nullptr);
  EXPECT_EQ(s.endnote_mut(9), nullptr);
  EXPECT_EQ(s.table_mut(9), nullptr);
  EXPECT_EQ(s.rev, rev);

  Footnote* n = s.note_mut(1);
  ASSERT_TRUE(n);
  n->text.text = "changed";
  EXPECT_EQ(snapshot.notes[0]->text.text, "note");
  EXPECT_NE(s.notes[0], snapshot.notes[0]);
  EXPECT_EQ(s.rev, rev + 1);
  ASSERT_TRUE(s.endnote_mut(1));  // raises even when nothing changes
  EXPECT_EQ(s.rev, rev + 2);
  Table* t = s.table_mut(4);
  ASSERT_TRUE(t);
  t->style = "mine";
  EXPECT_EQ(snapshot.tables.at(4)->style, "");
  EXPECT_EQ(s.rev, rev + 3);
  // Unshared now: a second access changes in place.
  EXPECT_EQ(s.note_mut(1), n);
}

TEST(StoryObjects, FixNotesAndMarks) {
  Story three = story_of(kNote + kNote + kNote);
  three.notes.edit().push_back(share(Footnote{4, Story{}}));
  three.fix_notes();
  ASSERT_EQ(three.notes.size(), 3u);
  EXPECT_EQ(three.notes[1]->id, 5u);
  EXPECT_EQ(three.notes[2]->id, 6u);

  Story one = story_of(kNote + kEndnote);
  for (std::uint64_t id : {1, 2, 3}) one.notes.edit().push_back(share(Footnote{id, Story{}}));
  one.fix_notes();
  ASSERT_EQ(one.notes.size(), 1u);
  EXPECT_EQ(one.notes[0]->id, 1u);
  EXPECT_TRUE(one.endnotes.empty());  // endnotes are left alone

  Story s = story_of(kEditorial + kAnchor + kEditorial + kXref + kIndex + kObject, 5);
  s.xrefs = {share(CrossRef{}), share(CrossRef{}), share(CrossRef{})};
  s.fix_marks();
  ASSERT_EQ(s.editorial.size(), 2u);
  EXPECT_EQ(s.editorial[0]->id, 1u);
  EXPECT_EQ(s.editorial[1]->id, 2u);
  ASSERT_EQ(s.anchors.size(), 1u);
  EXPECT_EQ(s.anchors[0]->id, (std::uint64_t{5} << 24) + 1);
  EXPECT_EQ(s.anchors[0]->name, "Anchor 1");
  EXPECT_EQ(s.xrefs.size(), 1u);
  EXPECT_EQ(s.index_refs.size(), 1u);
  EXPECT_EQ(s.index_refs[0]->range.kind(), IndexRange::Kind::currentPage);
  EXPECT_EQ(s.objects.size(), 1u);
  EXPECT_EQ(check_message(s), "ok");

  // An editorial note at the largest id: the next is the smallest free one, not a wrapped repeat.
  Story top = story_of(kEditorial + kEditorial);
  top.editorial.edit().push_back(share(EditorialNote{~std::uint64_t{0}, "a", "b"}));
  top.fix_marks();
  ASSERT_EQ(top.editorial.size(), 2u);
  EXPECT_EQ(top.editorial[1]->id, 1u);
}

}  // namespace
}  // namespace qv
