// The editorial note commands run through Session::execute over the program's registry: where a new
// note's mark goes and the caret after it, the mark's format, editing, deleting and converting by
// (story, id), the list in story and text order, the exact refusals (each leaving document, selection
// and history as they were) and undo giving the document back.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doc/document.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/ednotes/commands.hpp"
#include "story_command_fixture.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using test::js;

// One code point that takes three bytes in UTF-8. Positions in these tests count bytes, so a mark
// moves everything behind it by 3.
const std::string kMark = test::u8(U"\uE010");

class EditorialNotes : public test::StoryCommandTest {
 protected:
  // Two notes in story 1 ("Hel" mark "lo world" mark) and one in story 2, made by the command.
  void three_notes() {
    // The first mark goes in at 3 and fills bytes 3 to 6, which moves the end of "Hello world"
    // from 11 to 14. That is why the second caret is at 14, and the second mark then fills 14 to
    // 17.
    caret(3, 3);
    // A failed ASSERT here returns from this helper only, so the calling test still runs on with
    // fewer notes.
    ASSERT_EQ(run("note.new", R"({"text": "first", "author": "Ann"})"), R"({"id":1,"story":1})");
    caret(14, 14);
    ASSERT_EQ(run("note.new", R"({"text": "second"})"), R"({"id":2,"story":1})");
    caret(0, 0, std::nullopt, 2);
    // Ids count up within one story, so the first note of story 2 is 1 again. A note is therefore
    // found by story and id together.
    ASSERT_EQ(run("note.new", R"({"text": "other", "author": "Bo"})"), R"({"id":1,"story":2})");
  }
};

TEST_F(EditorialNotes, NewPutsTheMarkAfterTheRangeAndTheCaretAfterTheMark) {
  // The range from 11 back to 6 keeps its text and gets the mark at its higher end, so the caret
  // lands on 11 + 3 = 14. Positions 40 and 90 are cut back to the text's end at 11 and give the
  // same caret. Both "\r\n" and a lone "\r" in the note become "\n".
  const struct {
    const char* name;
    std::uint64_t anchor, focus;
    const char* params;
    std::string text;
    const char* note_text;
    const char* author;
    std::uint64_t caret;
  } cases[] = {
      {"caret", 5, 5, R"({"text": "check", "author": "Ann"})", "Hello" + kMark + " world", "check", "Ann", 8},
      {"range, backwards", 11, 6, R"({"text": "a\r\nb\rc"})", "Hello world" + kMark, "a\nb\nc", "", 14},
      {"no text, author not a string", 0, 0, R"({"author": 7})", kMark + "Hello world", "", "", 3},
      {"past the end", 40, 90, "{}", "Hello world" + kMark, "", "", 14},
  };
  for (const auto& c : cases) {
    caret(c.anchor, c.focus);
    const DocPtr before = state().document;
    // The id is 1 in every row because the row before was undone, which leaves the story without
    // notes again.
    EXPECT_EQ(run("note.new", c.params), R"({"id":1,"story":1})") << c.name;
    EXPECT_EQ(text(), c.text) << c.name;
    ASSERT_EQ(story().editorial.size(), 1u) << c.name;
    EXPECT_EQ(*story().editorial[0], (EditorialNote{1, c.author, c.note_text})) << c.name;
    // Anchor and focus are equal: a range that was selected before the command ends up as a plain
    // caret.
    EXPECT_EQ(sel(), (TextSel{StoryId{1}, c.caret, c.caret, ItemId{10}, std::nullopt})) << c.name;
    EXPECT_EQ(state().history.undo.back().label, "New Note");
    undo_gives(before);
  }
}

TEST_F(EditorialNotes, TheMarkTakesTheFormatOfTheRunAtThePosition) {
  test::change_document(session_, [](Document& d) {
    Story& s = *d.story_mut(StoryId{1});
    // Bytes 0 to 5 become "Strong" and the rest stays "[None]", so position 5 is the border
    // between two runs.
    s.format_chars(0, 5, [](CharFormat& f) { f.style = "Strong"; });
    // An empty run in front: position 0 takes the run that holds it.
    s.chars.insert(s.chars.begin(), CharRun(CharFormat{"Empty", {}}, 0));
  });
  const struct {
    std::uint64_t at;
    const char* style;
  } cases[] = {{0, "Strong"}, {5, "Strong"}, {6, "[None]"}, {11, "[None]"}};
  // At the border, 5, the mark takes the run that ends there and not the one that starts there.
  // Position 0 has no character before it and takes the first run with text, passing over the
  // empty one.
  for (const auto& c : cases) {
    caret(c.at, c.at);
    const DocPtr before = state().document;
    ASSERT_EQ(run("note.new", R"({"text": "x"})"), R"({"id":1,"story":1})") << c.at;
    // The new mark starts at the position it was inserted at, so the format read there is the
    // mark's own.
    EXPECT_EQ(story().format_at(c.at).style, c.style) << c.at;
    undo_gives(before);
  }
}

TEST_F(EditorialNotes, NewRefusals) {
  test::change_document(session_, [](Document& d) {
    Story& s = *d.story_mut(StoryId{1});
    // Each refusal needs something to point at: table 7 gives the cell address, the footnote gives
    // footnote 1, and story 3 is named as the endnote story.
    s.insert_table(11, Table::new_(7, 2, 2, 0, 0, 100));
    s.insert_note(0, "note", ParaFormat{});
    d.endnote_story = StoryId{3};
  });
  const struct {
    const char* name;
    std::optional<CellAddr> cell;
    std::uint64_t story;
    bool text;
    const char* error;
  } cases[] = {
      {"table cell", CellAddr{7, 0, 1}, 1, true, "invalid parameters for `note.new`: notes go in story text"},
      {"footnote text", CellAddr::footnote(1), 1, true, "invalid parameters for `note.new`: notes go in story text"},
      {"no caret", std::nullopt, 1, false, "command `note.new` is not available right now: no text insertion point"},
      {"missing story", std::nullopt, 99, true, "invalid parameters for `note.new`: no such story"},
      {"endnote story", std::nullopt, 3, true, "invalid parameters for `note.new`: the endnote frame lists the endnotes"},
  };
  for (const auto& c : cases) {
    caret(0, 0, c.cell, c.story);
    // The caret is set first and then dropped, so this row differs from the others only in having
    // no selection.
    if (!c.text) state().selection = Selection{};
    EXPECT_EQ(refused("note.new", R"({"text": "x"})"), c.error) << c.name;
  }
  state().selection = Selection{};
  // Calling the handler directly skips the registry's availability check, so the handler's own
  // guard answers, with a different message from the "no caret" row.
  EXPECT_EQ(cmd::editorial::new_(session_, js("{}")).error().message(),
            "invalid parameters for `note.new`: place the insertion point in text");
  Session bare;
  // Without a document the wording also depends on the path: "no active document" from the
  // handler, "no document open" from the check made by execute.
  EXPECT_EQ(cmd::editorial::new_(bare, js("{}")).error().message(), "no active document");
  for (const char* name : {"note.new", "note.edit", "note.delete", "note.convertToText", "note.list"}) {
    // The empty parameters would be refused by edit, delete and convert too, so the message shows
    // that availability is checked before parameters.
    EXPECT_EQ(bare.execute(name, js("{}")).error().message(),
              std::string("command `") + name + "` is not available right now: no document open");
  }
}

TEST_F(EditorialNotes, ListGivesStoryOrderThenTextOrder) {
  EXPECT_EQ(run("note.list"), "[]");
  three_notes();
  EXPECT_EQ(text(), "Hel" + kMark + "lo world" + kMark);
  const std::size_t steps = state().history.undo.size();
  EXPECT_EQ(run("note.list"), R"([{"at":3,"author":"Ann","id":1,"story":1,"text":"first"},)"
                              R"({"at":14,"author":"","id":2,"story":1,"text":"second"},)"
                              R"({"at":0,"author":"Bo","id":1,"story":2,"text":"other"}])");
  // Listing only reads, so it must not add an undo step.
  EXPECT_EQ(state().history.undo.size(), steps);
  // A note typed in front gets a new id and takes its place in text order.
  caret(0, 0);
  // Ids 1 and 2 are taken, so the new note is 3 although it comes first in the text. Its mark
  // moves the other two from 3 to 6 and from 14 to 17, while their ids stay as they were.
  ASSERT_EQ(run("note.new", R"({"text": "zero"})"), R"({"id":3,"story":1})");
  EXPECT_EQ(run("note.list"), R"([{"at":0,"author":"","id":3,"story":1,"text":"zero"},)"
                              R"({"at":6,"author":"Ann","id":1,"story":1,"text":"first"},)"
                              R"({"at":17,"author":"","id":2,"story":1,"text":"second"},)"
                              R"({"at":0,"author":"Bo","id":1,"story":2,"text":"other"}])");
}

// A key that is left out keeps its old value, and a null text keeps "second". Line ends are
// normalized as they are for a new note.
TEST_F(EditorialNotes, EditChangesWhatIsGiven) {
  three_notes();
  const struct {
    const char* params;
    EditorialNote note;
  } cases[] = {
      {R"({"story": 1, "id": 2, "author": "Cy"})", {2, "Cy", "second"}},
      {R"({"story": 1, "id": 2, "text": null, "author": 4})", {2, "", "second"}},
      {R"({"story": 1, "id": 2, "text": "new\r\nline"})", {2, "", "new\nline"}},
      {R"({"story": 1, "id": 2})", {2, "", "second"}},
  };
  for (const auto& c : cases) {
    const DocPtr before = state().document;
    const std::uint64_t rev = story().rev;
    EXPECT_EQ(run("note.edit", c.params), "null") << c.params;
    // The notes are stored here in the order they were made, so index 1 is note 2 and index 0 is
    // the note that must stay untouched.
    EXPECT_EQ(*story().editorial[1], c.note) << c.params;
    EXPECT_EQ(*story().editorial[0], (EditorialNote{1, "Ann", "first"})) << c.params;
    EXPECT_EQ(text(), "Hel" + kMark + "lo world" + kMark) << c.params;
    // The revision goes up by exactly one per edit, even in the last row, which gives neither text
    // nor author and still makes an undo step.
    EXPECT_EQ(story().rev, rev + 1) << c.params;
    EXPECT_EQ(state().history.undo.back().label, "Edit Note");
    undo_gives(before);
  }
}

TEST_F(EditorialNotes, DeleteAndConvertRemoveTheMark) {
  three_notes();
  test::change_document(session_, [](Document& d) {
    // Bytes 3 to 6 are exactly the first mark, so any "Strong" found after a conversion can only
    // have come from it.
    d.story_mut(StoryId{1})->format_chars(3, 6, [](CharFormat& f) { f.style = "Strong"; });
  });
  // The caret at 12 follows the text around it. Deleting note 1 takes out 3 bytes before it, 12 -
  // 3 = 9; converting it also puts in the 5 bytes of "first", 9 + 5 = 14. Note 2 has its mark at
  // 14, behind the caret, so 12 stays.
  const struct {
    const char* command;
    const char* params;
    std::string text;
    std::uint64_t caret;  // where the caret from 12 (before the second "l") goes
    const char* label;
  } cases[] = {
      {"note.delete", R"({"story": 1, "id": 1})", "Hello world" + kMark, 9, "Delete Note"},
      {"note.convertToText", R"({"story": 1, "id": 1})", "Helfirstlo world" + kMark, 14, "Convert Note to Text"},
      {"note.convertToText", R"({"story": 1, "id": 2})", "Hel" + kMark + "lo worldsecond", 12, "Convert Note to Text"},
  };
  for (const auto& c : cases) {
    caret(12, 12);
    const DocPtr before = state().document;
    EXPECT_EQ(run(c.command, c.params), "null") << c.command << " " << c.params;
    EXPECT_EQ(text(), c.text) << c.command << " " << c.params;
    EXPECT_EQ(story().editorial.size(), 1u) << c.command << " " << c.params;
    EXPECT_EQ(sel().anchor, c.caret) << c.command << " " << c.params;
    EXPECT_EQ(state().history.undo.back().label, c.label);
    undo_gives(before);
  }
  // The text takes the format of the mark.
  ASSERT_EQ(run("note.convertToText", R"({"story": 1, "id": 1})"), "null");
  // The converted word fills bytes 3 to 8, so 3 and 7 are its first and last letters.
  EXPECT_EQ(story().format_at(3).style, "Strong");
  EXPECT_EQ(story().format_at(7).style, "Strong");
  // An empty note removes its mark and inserts nothing; a table mark in it does not make a table.
  ASSERT_EQ(run("note.edit", R"({"story": 1, "id": 2, "text": "\ue009"})"), "null");
  ASSERT_EQ(run("note.convertToText", R"({"story": 1, "id": 2})"), "null");
  EXPECT_EQ(text(), "Helfirstlo world");
  // Both notes of story 1 are gone, and the note in story 2 with the same id 1 is untouched.
  EXPECT_EQ(run("note.list"), R"([{"at":0,"author":"Bo","id":1,"story":2,"text":"other"}])");
}

TEST_F(EditorialNotes, RefusalsNameTheirNote) {
  three_notes();
  // Parameters are read before the note is looked up. A missing or unusable story or id (a string,
  // a fraction, a negative number) is reported under `note`, with the story first; only a failed
  // lookup names the command. In story 2, id 2 is refused although story 1 has a note 2.
  const struct {
    const char* command;
    const char* params;
    const char* error;
  } cases[] = {
      {"note.edit", R"({"id": 1})", "invalid parameters for `note`: `story` required"},
      {"note.edit", R"({"story": "1", "id": 1})", "invalid parameters for `note`: `story` required"},
      {"note.edit", R"({"story": 1, "id": 1.5})", "invalid parameters for `note`: `id` required"},
      {"note.edit", R"({"story": 1, "id": 9})", "invalid parameters for `note.edit`: no note 9"},
      {"note.edit", R"({"story": 99, "id": 1})", "invalid parameters for `note.edit`: no such story"},
      {"note.delete", R"({"story": 1})", "invalid parameters for `note`: `id` required"},
      {"note.delete", R"({"story": -1, "id": 1})", "invalid parameters for `note`: `story` required"},
      {"note.delete", R"({"story": 2, "id": 2})", "invalid parameters for `note.delete`: no note 2"},
      {"note.delete", R"({"story": 99, "id": 1})", "invalid parameters for `note.delete`: no such story"},
      {"note.convertToText", "[1, 1]", "invalid parameters for `note`: `story` required"},
      {"note.convertToText", R"({"story": 1, "id": 3})", "invalid parameters for `note.convertToText`: no note 3"},
      {"note.convertToText", R"({"story": 98, "id": 1})",
       "invalid parameters for `note.convertToText`: no such story"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.command, c.params), c.error) << c.command << " " << c.params;
  // A note whose mark is missing from the text (a damaged story) is not there to change.
  test::change_document(session_, [](Document& d) {
    Story& s = *d.story_mut(StoryId{2});
    // Adds the note's record without touching the text, so the story holds a note 5 that no mark
    // stands for.
    s.editorial.edit().push_back(share(EditorialNote{5, "", "lost"}));
  });
  EXPECT_EQ(refused("note.delete", R"({"story": 2, "id": 5})"), "invalid parameters for `note.delete`: no note 5");
  // The list shows only the notes that have a mark.
  const auto listed = session_.execute("note.list", js("{}"));
  ASSERT_TRUE(listed);
  // Note 5 is left out, and the list still succeeds with the three notes that have marks.
  EXPECT_EQ(json::to_compact(*listed).value(), R"([{"at":3,"author":"Ann","id":1,"story":1,"text":"first"},)"
                                               R"({"at":14,"author":"","id":2,"story":1,"text":"second"},)"
                                               R"({"at":0,"author":"Bo","id":1,"story":2,"text":"other"}])");
}

}  // namespace
}  // namespace qv
