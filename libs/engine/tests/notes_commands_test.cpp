// The footnote and endnote commands run through Session::execute over the program's registry: where
// references go and where the caret goes after them, the endnote frame made on a new last page, the
// exact refusals (each leaving document, selection and history as they were), undo giving the
// document back, and seeded random runs with the text commands.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/notes/commands.hpp"
#include "story_command_fixture.hpp"
#include "engine_fixture.hpp"
#include "text_document.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using test::js;

// In UTF-8 this mark takes three bytes, and every offset in these tests counts bytes: a reference
// put in at 6 occupies 6 to 9, so text that stood at 6 moves to 9.
const std::string kFoot = test::u8(U"\uE00A");
// The endnote's mark is likewise three bytes long, so one endnote before a caret moves the caret's
// offset by 3.
const std::string kEnd = test::u8(U"\uE00F");

// The tests share the base fixture's story 1, "Hello world" in frame 10, and story 2, "Nested
// text". The offsets written below depend on those two texts.
class NoteCommands : public test::StoryCommandTest {};

// ---- Footnotes ----

TEST_F(NoteCommands, FootnoteInsertReplacesTheRangeAndPutsTheCaretInTheNote) {
  // The offsets can be followed by hand. Anchor 11 and focus 6 select "world" backwards, which
  // leaves "Hello " and the mark. 40 and 90 lie beyond the 11 bytes of the story and come down to
  // its end. In the last row U+E009 is dropped and U+E002 gains a paragraph end after it, so the
  // note is 1 + 1 + 3 + 1 + 1 = 7 bytes long and the caret stands at 7.
  const struct {
    const char* name;
    std::uint64_t anchor, focus;
    const char* params;
    std::string text;  // the story's text after
    // Both "\r\n" and a lone "\r" are expected as a single "\n", so each adds one byte and one
    // paragraph.
    const char* note;  // the footnote's text
    std::size_t paragraphs;
    // The offset counts in the footnote's text, not the story's, and equals the length of the
    // note, since the caret goes to the end of what was inserted.
    std::uint64_t caret;
  } cases[] = {
      {"caret", 5, 5, "{}", "Hello" + kFoot + " world", "", 1, 0},
      {"range, backwards", 11, 6, R"({"text": "a\r\nb"})", "Hello " + kFoot, "a\nb", 2, 3},
      {"lone CR", 0, 0, R"({"text": "x\ry"})", kFoot + "Hello world", "x\ny", 2, 3},
      {"past the end", 40, 90, R"({"text": "n"})", "Hello world" + kFoot, "n", 1, 1},
      // Tables come only from the table commands; a break ends its paragraph, as typed.
      {"table mark and break", 0, 0, R"({"text": "a\ue009b\ue002c"})", kFoot + "Hello world", "ab\ue002\nc", 2, 7},
  };
  // Each case relies on the undo that closes the one before it: the text must be "Hello world"
  // again with no footnote left, or the id would not be 1 and the expected texts would not match.
  for (const auto& c : cases) {
    caret(c.anchor, c.focus);
    const DocPtr before = state().document;
    EXPECT_EQ(run("footnote.insert", c.params), R"({"id":1,"story":1})") << c.name;
    EXPECT_EQ(std::string(story().text), c.text) << c.name;
    // ASSERT rather than EXPECT, since notes[0] is read next and an empty list would make that
    // read invalid.
    ASSERT_EQ(story().notes.size(), 1u) << c.name;
    const Story& note = story().notes[0]->text;
    EXPECT_EQ(std::string(note.text), c.note) << c.name;
    EXPECT_EQ(note.paras.size(), c.paragraphs) << c.name;
    // The selection still names story 1 and frame 10; the cell address is what places the offsets
    // in footnote 1 instead of the story's own text.
    EXPECT_EQ(sel(), (TextSel{StoryId{1}, c.caret, c.caret, ItemId{10}, CellAddr::footnote(1)})) << c.name;
    EXPECT_EQ(state().history.undo.back().label, "Insert Footnote");
    undo_gives(before);
  }
}

TEST_F(NoteCommands, FootnoteTextTakesTheFootnoteParagraphStyleAndIdsFollowTheLargest) {
  // The note made here takes id 1 and puts its mark at the start of the text. Offset 9 is then 3
  // for the mark and 6 for "Hello ", so the new reference comes later in the text and its note is
  // notes[1] with id 2.
  test::change_document(session_, [](Document& d) {
    d.footnote_options.para_style = "Footnote Text";
    d.story_mut(StoryId{1})->insert_note(0, "first", ParaFormat{});
  });
  caret(9, 9);
  EXPECT_EQ(run("footnote.insert", R"({"text": "one\ntwo"})"), R"({"id":2,"story":1})");
  const Story& note = story().notes[1]->text;
  ASSERT_EQ(note.paras.size(), 2u);
  EXPECT_EQ(note.paras[0].style, "Footnote Text");
  EXPECT_EQ(note.paras[1].style, "Footnote Text");
  // Typed text goes into the footnote at the caret.
  run("text.insert", R"({"text": "!"})");
  // The "!" lands after "two" because the insert left the caret at the end of the new note. The
  // story is asked for its note again here, after the second command has edited the document.
  EXPECT_EQ(std::string(story().notes[1]->text.text), "one\ntwo!");
}

// Where a reference cannot go: a table cell, footnote text, no caret, a story that is not there, the
// endnote story (written anew from the endnotes after every edit).
TEST_F(NoteCommands, InsertRefusals) {
  // The table goes in first, while 11 is still the end of "Hello world"; the note's mark at 0
  // would move that end to 14. Story 3 becomes the endnote story so that the rows with a caret in
  // it meet that refusal.
  test::change_document(session_, [](Document& d) {
    Story& s = *d.story_mut(StoryId{1});
    s.insert_table(11, Table::new_(7, 2, 2, 0, 0, 100));
    s.insert_note(0, "note", ParaFormat{});
    d.endnote_story = StoryId{3};
  });
  // The same two places are refused differently by the two commands: the footnote command reports
  // itself not available, the endnote command reports invalid parameters. Hence two texts.
  constexpr const char* kFootInCells = "command `footnote.insert` is not available right now: footnotes can't be "
                                       "inserted in table cells or other footnotes";
  constexpr const char* kEndInCells =
      "invalid parameters for `endnote.insert`: endnotes go in story text, not tables or footnotes";
  const struct {
    const char* command;
    const char* name;
    std::optional<CellAddr> cell;
    std::uint64_t story;
    // False stands for no text selection at all, which a caret at offset 0 cannot express.
    bool text;
    const char* error;
  } cases[] = {
      {"footnote.insert", "table cell", CellAddr{7, 0, 1}, 1, true, kFootInCells},
      {"footnote.insert", "footnote text", CellAddr::footnote(1), 1, true, kFootInCells},
      {"footnote.insert", "no caret", std::nullopt, 1, false,
       "command `footnote.insert` is not available right now: no text insertion point"},
      {"footnote.insert", "missing story", std::nullopt, 99, true, "no such story s99"},
      {"footnote.insert", "endnote story", std::nullopt, 3, true,
       "invalid parameters for `footnote.insert`: the endnote frame lists the endnotes"},
      {"endnote.insert", "table cell", CellAddr{7, 0, 1}, 1, true, kEndInCells},
      {"endnote.insert", "footnote text", CellAddr::footnote(1), 1, true, kEndInCells},
      {"endnote.insert", "no caret", std::nullopt, 1, false,
       "command `endnote.insert` is not available right now: no text insertion point"},
      {"endnote.insert", "endnote story", std::nullopt, 3, true,
       "invalid parameters for `endnote.insert`: the endnote frame lists the endnotes"},
      {"endnote.insert", "missing story", std::nullopt, 99, true, "invalid parameters for `endnote.insert`: no such story"},
  };
  for (const auto& c : cases) {
    caret(0, 0, c.cell, c.story);
    // The caret set just above is thrown away for these rows, so their story and cell play no part
    // in the outcome.
    if (!c.text) state().selection = Selection{};
    EXPECT_EQ(refused(c.command, R"({"text": "x"})"), c.error) << c.command << ", " << c.name;
  }
  // Called directly, past the availability check.
  state().selection = Selection{};
  // This wording differs from the "no text insertion point" that execute gives for the same empty
  // selection, which shows that the function makes a check of its own.
  EXPECT_EQ(cmd::endnotes::insert(session_, js("{}")).error().message(),
            "invalid parameters for `endnote.insert`: place the insertion point in text");
  // A story missing when the endnote frame would be made keeps no page or frame either.
  test::change_document(session_, [](Document& d) { d.endnote_story.reset(); });
  // With the endnote story reset, an insert would have to make the page and frame first. Story 99
  // does not exist, so the refusal has to come without any of that remaining in the document.
  caret(0, 0, std::nullopt, 99);
  EXPECT_EQ(refused("endnote.insert"), "invalid parameters for `endnote.insert`: no such story");
  Session bare;
  // Through execute the message names the command, while the direct calls below give the shorter
  // "no active document".
  for (const char* name : {"footnote.insert", "endnote.insert"}) {
    EXPECT_EQ(bare.execute(name, js("{}")).error().message(),
              std::string("command `") + name + "` is not available right now: no document open");
  }
  EXPECT_EQ(cmd::notes::insert(bare, js("{}")).error().message(), "no active document");
  EXPECT_EQ(cmd::endnotes::insert(bare, js("{}")).error().message(), "no active document");
}

TEST_F(NoteCommands, FootnoteSetTextDeleteAndListNameTheirNote) {
  // Ids are given per story in order of insertion, while the notes are kept in the order of their
  // marks. "first" gets id 1 at 5 and "second" id 2 at 0, which moves the mark of "first" to 3 + 5
  // = 8. Story 2 starts again at id 1, so an id names a footnote only together with its story.
  test::change_document(session_, [](Document& d) {
    Story& s = *d.story_mut(StoryId{1});
    s.insert_note(5, "first", ParaFormat{});
    s.insert_note(0, "second", ParaFormat{});  // id 2, first in the text
    d.story_mut(StoryId{2})->insert_note(6, "other", ParaFormat{});
  });
  // A string, a fraction or a negative number counts as if the parameter were absent, hence
  // "missing id" for "1" and 2.5. A whole number that matches no footnote gets the "no footnote"
  // message instead.
  const struct {
    const char* command;
    const char* params;
    const char* error;
  } cases[] = {
      {"footnote.setText", R"({"id": 1, "text": "x"})", "invalid parameters for `footnote.setText`: missing story"},
      {"footnote.setText", R"({"story": 1, "id": "1"})", "invalid parameters for `footnote.setText`: missing id"},
      {"footnote.setText", R"({"story": 1, "id": 2.5})", "invalid parameters for `footnote.setText`: missing id"},
      {"footnote.setText", R"({"story": -1, "id": 1})", "invalid parameters for `footnote.setText`: missing story"},
      {"footnote.setText", R"({"story": 1, "id": 9})", "invalid parameters for `footnote.setText`: no footnote 9"},
      {"footnote.setText", R"({"story": 99, "id": 1})", "no such story s99"},
      {"footnote.delete", R"({"story": "1", "id": 1})", "invalid parameters for `footnote.delete`: missing story"},
      {"footnote.delete", R"({"story": 1, "id": 2.5})", "invalid parameters for `footnote.delete`: missing id"},
      {"footnote.delete", R"({"story": 1})", "invalid parameters for `footnote.delete`: missing id"},
      {"footnote.delete", R"({"story": 2, "id": 2})", "invalid parameters for `footnote.delete`: no footnote 2"},
      {"footnote.delete", R"({"story": 99, "id": 1})", "no such story s99"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.command, c.params), c.error) << c.command << " " << c.params;

  // The order is by story and then by place in the text, not by id: in story 1 the note with id 2
  // comes first because its mark is at 0. The anchor is the byte offset of the mark itself.
  const std::string all = R"([{"anchor":0,"id":2,"index":0,"story":1,"text":"second"},)"
                          R"({"anchor":8,"id":1,"index":1,"story":1,"text":"first"},)"
                          R"({"anchor":6,"id":1,"index":0,"story":2,"text":"other"}])";
  // The list is more lenient than the editing commands: a story parameter that is not a whole
  // number of zero or more, or parameters that are not an object, mean the footnotes of all
  // stories.
  for (const char* params : {"{}", R"({"story": "2"})", R"({"story": -2})", "[2]"}) {
    EXPECT_EQ(run("footnote.list", params), all) << params;
  }
  EXPECT_EQ(run("footnote.list", R"({"story": 2})"), R"([{"anchor":6,"id":1,"index":0,"story":2,"text":"other"}])");
  // A story that does not exist gives an empty list, where setText and delete refuse with "no such
  // story".
  EXPECT_EQ(run("footnote.list", R"({"story": 7})"), "[]");
  // The setup through change_document leaves no undo step, and neither do the refusals and
  // listings above. The label checks that follow count on this.
  EXPECT_EQ(state().history.undo.size(), 0u);

  // A new text in the format its old text began with, the caret in it kept within it.
  test::change_document(session_, [](Document& d) {
    Story& note = d.story_mut(StoryId{1})->note_mut(1)->text;
    // All five bytes of "first" get the style, so the replacement must pick it up from the start
    // of the old text; chars[0] is checked for it below.
    note.format_chars(0, 5, [](CharFormat& f) { f.style = "Emphasis"; });
  });
  // Offset 5 is the end of "first". The new text "a\nb" has 3 bytes, so the caret has to come back
  // to 3 or it would point past the end.
  caret(5, 5, CellAddr::footnote(1));
  DocPtr before = state().document;
  EXPECT_EQ(run("footnote.setText", R"({"story": 1, "id": 1, "text": "a\r\nb"})"), "null");
  const Footnote& note = *story().notes[1];
  EXPECT_EQ(std::string(note.text.text), "a\nb");
  EXPECT_EQ(note.text.paras.size(), 2u);
  EXPECT_EQ(note.text.chars[0].style, "Emphasis");
  EXPECT_EQ(sel().focus, 3u);
  EXPECT_EQ(sel().cell, CellAddr::footnote(1));
  EXPECT_EQ(state().history.undo.back().label, "Set Footnote Text");
  undo_gives(before);

  // Deleting a footnote: the caret in it goes to where its reference stood, one in the story's text
  // keeps to its characters, one in another footnote stays.
  const struct {
    const char* name;
    std::optional<CellAddr> cell;
    std::uint64_t anchor, focus;
    TextSel after;
  } deletions[] = {
      {"in the note", CellAddr::footnote(1), 2, 2, TextSel{StoryId{1}, 8, 8, std::nullopt, std::nullopt}},
      {"after the reference", std::nullopt, 14, 9, TextSel{StoryId{1}, 11, 8, ItemId{10}, std::nullopt}},
      {"before it", std::nullopt, 3, 3, TextSel{StoryId{1}, 3, 3, ItemId{10}, std::nullopt}},
      {"in the other note", CellAddr::footnote(2), 4, 4, TextSel{StoryId{1}, 4, 4, ItemId{10}, CellAddr::footnote(2)}},
  };
  for (const auto& c : deletions) {
    caret(c.anchor, c.focus, c.cell);
    before = state().document;
    EXPECT_EQ(run("footnote.delete", R"({"story": 1, "id": 1})"), "null") << c.name;
    EXPECT_EQ(std::string(story().text), kFoot + "Hello world") << c.name;
    ASSERT_EQ(story().notes.size(), 1u);
    // The remaining footnote keeps id 2 though it is now the sole one: deleting does not renumber
    // ids, so addresses such as CellAddr::footnote(2) stay good.
    EXPECT_EQ(story().notes[0]->id, 2u);
    EXPECT_EQ(sel(), c.after) << c.name;
    EXPECT_EQ(state().history.undo.back().label, "Delete Footnote");
    undo_gives(before);
  }
}

TEST_F(NoteCommands, GoToReferenceLeavesTheFootnoteForItsReference) {
  caret(6, 6);
  run("footnote.insert", R"({"text": "the note"})");
  // Taken after the insert, so that the checks below measure the jump alone. It moves the
  // selection and is not an edit: the document and the undo steps stay as they are, and
  // selection_revision must grow.
  const std::size_t steps = state().history.undo.size();
  const DocPtr before = state().document;
  const std::uint64_t selections = state().selection_revision;
  // The mark went in at 6 and is three bytes long, so 9 is the position just after it, not before
  // it.
  EXPECT_EQ(run("footnote.goToReference"), R"({"pos":9,"story":1})");
  EXPECT_EQ(sel(), (TextSel{StoryId{1}, 9, 9, ItemId{10}, std::nullopt}));
  EXPECT_EQ(state().document, before);
  EXPECT_EQ(state().history.undo.size(), steps);
  EXPECT_GT(state().selection_revision, selections);

  EXPECT_EQ(refused("footnote.goToReference"),
            "command `footnote.goToReference` is not available right now: the insertion point is not in footnote text");
  caret(0, 0, CellAddr{7, 0, 0});
  EXPECT_EQ(refused("footnote.goToReference"),
            "command `footnote.goToReference` is not available right now: the insertion point is not in footnote text");
  state().selection = Selection{};
  EXPECT_EQ(refused("footnote.goToReference"),
            "command `footnote.goToReference` is not available right now: no text insertion point");
  // The reference deleted by another command.
  caret(6, 9);
  run("text.delete", "{}");
  caret(0, 0, CellAddr::footnote(1));
  EXPECT_EQ(refused("footnote.goToReference"), "invalid parameters for `footnote.goToReference`: footnote not found");
  // A story that does not exist gives the same message as a footnote that does not exist.
  caret(0, 0, CellAddr::footnote(1), 99);
  EXPECT_EQ(refused("footnote.goToReference"), "invalid parameters for `footnote.goToReference`: footnote not found");
  // Called directly, past the availability check.
  state().selection = Selection{};
  // The two direct calls reach the function's own tests for an empty selection and for a caret
  // outside footnotes, whose messages differ from those of execute.
  EXPECT_EQ(cmd::notes::go_to_reference(session_, js("{}")).error().message(),
            "invalid parameters for `footnote.goToReference`: no caret");
  caret(0, 0);
  EXPECT_EQ(cmd::notes::go_to_reference(session_, js("{}")).error().message(),
            "invalid parameters for `footnote.goToReference`: not in footnote text");
}

// A table cell's own footnote is a text location of its own: typing, a Tab and Go to Footnote
// Reference act in it, and never in the story's footnote of the same key.
TEST_F(NoteCommands, ACellsFootnoteTakesTypingAndLeadsBackToItsReference) {
  test::change_document(session_, [](Document& d) {
    Story& s = *d.story_mut(StoryId{1});
    Table t = Table::new_(7, 2, 2, 0, 0, 100);
    // Entry 1 of the two-by-two table is the cell in row 0, column 1, the one addressed below as
    // {7, 0, 1}. Its text is a story of its own with its own footnote ids.
    t.cells[1].text = Story::with_text(StoryId{}, "ab", ParaFormat{});
    t.cells[1].text.mut().insert_note(1, "cell", ParaFormat{});  // "a" U+E00A "b"
    s.insert_table(11, std::move(t));
    s.insert_note(0, "story", ParaFormat{});  // the same key, 1, among the story's notes
  });
  const std::uint64_t key = story().tables.at(7)->cells[1].text->notes.at(0)->id;
  // The test depends on the two ids being equal. If they differed, a command that looked in the
  // story's notes by mistake would find nothing there, and the mix-up could go unnoticed.
  ASSERT_EQ(key, story().notes.at(0)->id);
  const CellAddr in_note{7, 0, 1, key};
  const DocPtr before = state().document;
  // Offset 4 is the end of "cell". The two inserts add one byte each, so the caret ends at 6.
  caret(4, 4, in_note);
  run("text.insert", R"({"text": "!"})");
  run("text.insert", R"({"text": "\t"})");
  const Table& table = *story().tables.at(7);
  EXPECT_EQ(std::string(table.cells[1].text->notes.at(0)->text.text), "cell!\t");
  EXPECT_EQ(std::string(table.cells[1].text->text), "a" + kFoot + "b");
  EXPECT_EQ(std::string(story().notes.at(0)->text.text), "story");
  EXPECT_EQ(sel(), (TextSel{StoryId{1}, 6, 6, ItemId{10}, in_note}));

  // The position counts in the cell's text: 1 byte for "a" and 3 for the mark give 4. The caret
  // keeps the cell's address and loses just the footnote key.
  EXPECT_EQ(run("footnote.goToReference"), R"({"pos":4,"story":1})");
  EXPECT_EQ(sel(), (TextSel{StoryId{1}, 4, 4, ItemId{10}, CellAddr{7, 0, 1}}));
  while (state().document != before && !state().history.undo.empty()) run("edit.undo");
  // The loop above does not assume how many undo steps the two inserts made. It also stops when
  // the history is empty, so a document that does not come back fails here instead of looping
  // forever.
  EXPECT_EQ(state().document, before);
}

// ---- Endnotes ----

TEST_F(NoteCommands, FirstEndnoteMakesItsFrameOnANewLastPage) {
  // The margins are top 20, bottom 30, inside 40 and outside 10 on a page of 612 by 792. On a
  // right page of a facing spread the inside edge is the left one, so the frame starts at 612 + 40
  // and ends at 2 * 612 - 10; a left page has the two swapped. Single pages are laid out like
  // right pages, without the shift by 612.
  const struct {
    const char* name;
    std::size_t pages;
    bool facing;
    Rect frame;  // in the new page's spread
  } cases[] = {
      // The fourth page is the left page of the third spread, its outside margin on the left.
      {"after a right page", 3, true, Rect{10, 20, 612 - 40, 792 - 30}},
      // The third page is the right page of the second spread.
      {"after a left page", 2, true, Rect{612 + 40, 20, 2 * 612 - 10, 792 - 30}},
      {"single pages", 3, false, Rect{40, 20, 612 - 10, 792 - 30}},
  };
  for (const auto& c : cases) {
    NewDocument settings;
    settings.pages = c.pages;
    settings.facing_pages = c.facing;
    settings.margins = Margins{20, 30, 40, 10};
    Document d = Document::new_(settings);
    // Read before the document is moved into the session below. The added page is expected to have
    // the same parent as the page that was last until then.
    const std::optional<SpreadId> parent = d.spreads.back()->pages.back().parent;
    ASSERT_TRUE(parent) << c.name;
    auto frame = d.add_text_frame(SpreadRef::doc(0), Rect{50, 50, 300, 300}, d.layers.front().id, "Body text", ParaFormat{});
    ASSERT_TRUE(frame);
    Session s;
    s.add_document(DocState(std::move(d), std::nullopt));
    DocState& st = *s.active_doc();
    // Anchor 2 and focus 4 select "dy" in "Body text". An endnote does not replace the selection
    // as a footnote does: the mark goes in at 4, after "dy".
    st.selection.text = TextSel{frame->second, 2, 4, frame->first, std::nullopt};
    auto r = s.execute("endnote.insert", js(R"({"text": "A note"})"));
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    const Document& after = *st.document;
    ASSERT_TRUE(after.check()) << c.name;
    ASSERT_TRUE(after.endnote_story) << c.name;
    const Story& notes = *after.story(*after.endnote_story);
    ASSERT_EQ(notes.frames.size(), 1u);
    // The result names the frame only for the insert that makes it; the second insert further down
    // returns null there.
    EXPECT_EQ(json::to_compact(*r).value(), R"({"frame":)" + std::to_string(notes.frames[0].value) + R"(,"id":1,"story":)" +
                                                std::to_string(frame->second.value) + "}")
        << c.name;
    EXPECT_EQ(qv::page_count(after), c.pages + 1) << c.name;
    const Page& last = after.spreads.back()->pages.back();
    EXPECT_EQ(last.parent, parent) << c.name;
    const Item* made = after.item(notes.frames[0]);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->bounds(), c.frame) << c.name;
    // Page indexes start at 0, so the added page has the index that equals the old page count.
    EXPECT_EQ(after.page_of_item(notes.frames[0]), c.pages) << c.name;
    EXPECT_EQ(made->layer, after.layers.front().id) << c.name;
    // The endnote story lists the note; the reference went after the range, the range kept.
    EXPECT_NE(std::string(notes.text).find("A note"), std::string::npos) << c.name;
    EXPECT_EQ(std::string(after.story(frame->second)->text), "Body" + kEnd + " text") << c.name;
    // The caret stays in the body text, at 4 + 3 = 7 just after the mark, where a footnote insert
    // would have moved it into the note.
    EXPECT_EQ(st.selection.text, (TextSel{frame->second, 7, 7, frame->first, std::nullopt})) << c.name;
    EXPECT_EQ(st.history.undo.back().label, "Insert Endnote");

    // The second one makes no page.
    auto second = s.execute("endnote.insert", js("{}"));
    ASSERT_TRUE(second);
    EXPECT_EQ(json::to_compact(*second).value(), R"({"frame":null,"id":2,"story":)" + std::to_string(frame->second.value) + "}");
    EXPECT_EQ(qv::page_count(*st.document), c.pages + 1);
    // Undo takes both back, the page and frame with the first.
    ASSERT_TRUE(s.execute("edit.undo", js("{}")));
    ASSERT_TRUE(s.execute("edit.undo", js("{}")));
    EXPECT_EQ(qv::page_count(*st.document), c.pages);
    EXPECT_FALSE(st.document->endnote_story);
  }
}

TEST_F(NoteCommands, EndnoteEditDeleteAndListInNumberingOrder) {
  // Story 1's frame is on page 2, story 2's on page 1, so story 2's endnotes come first.
  test::change_document(session_, [](Document& d) {
    // The new spread starts as a copy of the first, so it and its page need ids of their own. Item
    // 10, the frame of story 1, is then kept on the copy alone and the other items on the first
    // spread alone; otherwise the same item ids would occur twice.
    d.spreads.push_back(d.spreads[0]);
    Spread& second = *d.spread_mut(SpreadRef::doc(1));
    second.id = SpreadId{900};
    second.pages[0].id = PageId{901};
    std::erase_if(second.items, [](const Shared<Item>& i) { return i->id != ItemId{10}; });
    std::erase_if(d.spread_mut(SpreadRef::doc(0))->items, [](const Shared<Item>& i) { return i->id == ItemId{10}; });
    d.endnote_options.start_at = 5;
    Story& two = *d.story_mut(StoryId{2});
    // The first mark moves "Nested text" on by 3, so offset 9 is 3 + 6, just after "Nested".
    two.insert_endnote(0, "b", ParaFormat{});
    two.insert_endnote(9, "c", ParaFormat{});
    d.story_mut(StoryId{1})->insert_endnote(5, "a", ParaFormat{});
  });
  ASSERT_TRUE(doc().check());
  // Numbering starts at 5 and runs on from one story to the next by the position of their frames:
  // story 2 gets 5 and 6, story 1 gets 7. The ids still count within each story.
  EXPECT_EQ(run("endnote.list"), R"([{"id":1,"number":5,"story":2,"text":"b"},)"
                                 R"({"id":2,"number":6,"story":2,"text":"c"},)"
                                 R"({"id":1,"number":7,"story":1,"text":"a"}])");

  // A missing or unfit parameter is reported under the shared name `endnote`, while an unknown
  // story or endnote is reported under the full command name.
  const struct {
    const char* command;
    const char* params;
    const char* error;
  } cases[] = {
      {"endnote.edit", R"({"id": 1})", "invalid parameters for `endnote`: `story` required"},
      {"endnote.edit", R"({"story": 1, "id": -1})", "invalid parameters for `endnote`: `id` required"},
      {"endnote.edit", R"({"story": 99, "id": 1})", "invalid parameters for `endnote.edit`: no such story"},
      {"endnote.edit", R"({"story": 1, "id": 2})", "invalid parameters for `endnote.edit`: no endnote 2"},
      {"endnote.delete", R"({"story": 1.5, "id": 1})", "invalid parameters for `endnote`: `story` required"},
      {"endnote.delete", R"({"story": 1})", "invalid parameters for `endnote`: `id` required"},
      {"endnote.delete", R"({"story": 99, "id": 1})", "invalid parameters for `endnote.delete`: no such story"},
      {"endnote.delete", R"({"story": 2, "id": 3})", "invalid parameters for `endnote.delete`: no endnote 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.command, c.params), c.error) << c.command << " " << c.params;

  test::change_document(session_, [](Document& d) { d.endnote_options.para_style = "Endnote Text"; });
  DocPtr before = state().document;
  EXPECT_EQ(run("endnote.edit", R"({"story": 2, "id": 2, "text": "x\r\ny"})"), "null");
  const Story& c = story(2).endnotes[1]->text;
  EXPECT_EQ(std::string(c.text), "x\ny");
  ASSERT_EQ(c.paras.size(), 2u);
  EXPECT_EQ(c.paras[1].style, "Endnote Text");
  EXPECT_EQ(state().history.undo.back().label, "Edit Endnote");
  undo_gives(before);
  // Without a text parameter the edit empties the note and is no refusal. This edit is not undone,
  // so the later steps work with an empty second endnote.
  EXPECT_EQ(run("endnote.edit", R"({"story": 2, "id": 2})"), "null");
  EXPECT_EQ(std::string(story(2).endnotes[1]->text.text), "");

  // Deleting the second endnote of story 2 ("Nested text" with marks at 0 and 9): a caret after it
  // keeps to its characters.
  caret(13, 12, std::nullopt, 2);
  before = state().document;
  EXPECT_EQ(run("endnote.delete", R"({"story": 2, "id": 2})"), "null");
  EXPECT_EQ(std::string(story(2).text), kEnd + "Nested text");
  EXPECT_EQ(sel().anchor, 10u);
  EXPECT_EQ(sel().focus, 9u);
  // Numbers are worked out anew from what remains: the endnote of story 1 moves from 7 to 6 while
  // its id stays 1.
  EXPECT_EQ(run("endnote.list"), R"([{"id":1,"number":5,"story":2,"text":"b"},{"id":1,"number":6,"story":1,"text":"a"}])");
  EXPECT_EQ(state().history.undo.back().label, "Delete Endnote");
  undo_gives(before);

  // An endnote whose reference is gone from the text (a damaged file).
  test::change_document(session_, [](Document& d) {
    Story& one = *d.story_mut(StoryId{1});
    // Pushing the note straight into the list, instead of calling insert_endnote, leaves it
    // without a mark in the text. Delete has to refuse it because there is no reference to remove.
    one.endnotes.edit().push_back(share(Footnote{7, Story()}));
  });
  EXPECT_EQ(refused("endnote.delete", R"({"story": 1, "id": 7})"),
            "invalid parameters for `endnote.delete`: endnote 7 has no reference in the text");
}

// ---- Random runs ----

// Seeded runs of the note commands among the text commands over a story with a table and a
// footnote, with undo and redo: the document check passes, a refusal changes nothing, an undo step
// holds the document from before, and undoing everything gives the start back.
TEST(NoteCommandsRandom, WithTextCommandsUndoAndRedo) {
  // The ids are fixed at 1 and 2 although footnotes and endnotes come and go during a run, so the
  // same entry may succeed at one step and be refused at another.
  const std::vector<std::pair<const char*, const char*>> commands = {
      {"footnote.insert", R"({"text": "n\nm"})"},
      {"footnote.insert", "{}"},
      {"footnote.setText", R"({"story": 1, "id": 1, "text": "set"})"},
      {"footnote.setText", R"({"story": 1, "id": 2, "text": ""})"},
      {"footnote.delete", R"({"story": 1, "id": 1})"},
      {"footnote.delete", R"({"story": 1, "id": 2})"},
      {"footnote.goToReference", "{}"},
      {"footnote.list", "{}"},
      {"endnote.insert", R"({"text": "e"})"},
      {"endnote.edit", R"({"story": 1, "id": 1, "text": "edited"})"},
      {"endnote.delete", R"({"story": 1, "id": 1})"},
      {"endnote.list", "{}"},
      {"text.insert", R"({"text": "ab\ncd"})"},
      {"text.delete", "{}"},
  };
  // Each seed gets a fresh session and document, so a failing run can be repeated from its seed
  // without the runs before it.
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    Session s;
    s.add_document(DocState(test::text_document(), std::nullopt));
    std::uint64_t note = 0;
    test::change_document(s, [&](Document& doc) {
      // An ASSERT inside this lambda leaves only the lambda, not the test, so the run below would
      // still begin after a failed setup.
      ASSERT_TRUE(doc.set_story_text(StoryId{1}, "Hello world\nsecond line"));
      Story& story = *doc.story_mut(StoryId{1});
      story.insert_table(6, Table::new_(7, 2, 2, 0, 0, 100));
      doc.text_story_mut(StoryId{1}, CellAddr{7, 1, 0})->insert(0, "cell text");
      // The id returned here is kept because random_text_commands takes it as an argument. The
      // note goes in at 3, inside "Hello", ahead of the table that was put in at 6.
      note = doc.story_mut(StoryId{1})->insert_note(3, "the note", ParaFormat{});
      ASSERT_TRUE(doc.check());
    });
    test::random_text_commands(s, note, commands, seed, 80);
  }
}

}  // namespace
}  // namespace qv
