// The Notes panel in the headless harness over commands that record their calls: what it draws of
// the list "note.list" gives (nothing when that fails), the commands its buttons send, and the new
// note's text sent without the white space around it, kept when "note.new" fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "ui/app.hpp"
#include "ui/panels/notes/notes.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace notes_panel_test {

// Draws the Notes panel frame by frame in a rig where each test sets the answer to "note.list",
// then reads back widgets, labels, sent commands and the status line. Each Panel owns its
// recording session with one empty document, so a test prepares the answers, the caret and the new
// note's text first, draws a frame, and only then looks or clicks. The new note's text is shared
// with the panel through the context's temporary memory, which the helpers write and read
// directly.
const std::vector<std::string> kCommands{"note.list", "note.new", "note.convertToText", "note.delete", "text.select"};

json::Value parse(std::string_view text) { return json::parse(text).value(); }

struct Panel : testing::PanelRig {
  explicit Panel(std::string_view notes = "[]") : PanelRig(kCommands) {
    // The lambda holds `this`, so a Panel must stay where it was made: a copy's body would still
    // draw the first one's app.
    body = [this](Context& c) { panels::notes::show(app, c); };
    queries = {"note.list"};
    rec.answer("note.list", parse(notes));
    rec.session().add_document(DocState(Document{}, std::nullopt));
  }
  // Puts an empty range (anchor and focus both 0) straight into the document's state, so no
  // "text.select" is sent. It needs an active document.
  void caret() { rec.session().active_doc()->selection.text = TextSel{StoryId{1}, 0, 0, std::nullopt, std::nullopt}; }
  void note_text(std::string text) { h.ctx().memory().insert_temp(Id::from_name("new_note_text"), std::move(text)); }
  // Gives "?" when no text is stored, so that a field emptied to "" can be told from one never
  // written.
  std::string shown_text() {
    return h.ctx().memory().get_temp<std::string>(Id::from_name("new_note_text")).value_or("?");
  }
  // Draws a frame first, so the caret and text just set count. A button that is not drawn gives
  // false, as a disabled one does.
  bool new_note_enabled() {
    frame();
    const auto w = h.find(WidgetRole::Button, "New Note at Cursor");
    return w && w->state.enabled;
  }
};

TEST(NotesPanel, ListsTheNotesAndTheirButtonsSendTheirCommands) {
  Panel p(R"([{"story": 4, "id": 2, "at": 7, "author": "Ann", "text": "Check the date"},
              {"story": 4, "id": 3, "at": -1, "author": 5, "text": "No author"}, 12])");
  p.frame();
  p.frame();
  const std::vector<std::string> labels = p.labels();
  for (const char* shown : {"Ann", "Check the date", "No author"}) {
    EXPECT_NE(std::find(labels.begin(), labels.end(), shown), labels.end()) << shown;
  }
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "Ann"), 1) << "an author only where it is a text";
  // All the rows have the same button labels; the ids expected below are those of the first row.
  EXPECT_TRUE(p.click(WidgetRole::Button, "Go To"));
  EXPECT_TRUE(p.click(WidgetRole::Button, "Convert to Text"));
  EXPECT_TRUE(p.click(WidgetRole::Button, "Delete"));
  // The focus is the anchor plus 3: "at" 7 gives 7 to 10, and the -1 further down gives 0 to 3.
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(text.select {"anchor":7,"focus":10,"story":4})",
                                                R"(note.convertToText {"id":2,"story":4})",
                                                R"(note.delete {"id":2,"story":4})"}));
  // The entry that is no object sends nulls; one whose "at" is no whole number goes to 0.
  const auto rows = [&] {
    std::vector<WidgetRecord> go;
    for (const WidgetRecord& w : p.h.widgets()) {
      if (w.role == WidgetRole::Button && w.label == "Go To") go.push_back(w);
    }
    return go;
  }();
  // An ASSERT, since the clicks below index rows 1 and 2.
  ASSERT_EQ(rows.size(), 3u);
  p.click_at(rows[1].rect.center());
  p.click_at(rows[2].rect.center());
  // Only the last two clicks are expected: the check relies on sent() leaving out what it gave
  // before.
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(text.select {"anchor":0,"focus":3,"story":4})",
                                                R"(text.select {"anchor":0,"focus":3,"story":null})"}));
}

// A long list lays out only the notes in view, and scrolled to its end shows the last of them.
TEST(NotesPanel, OnlyTheNotesInViewAreLaidOut) {
  constexpr int kNotes = 400;
  std::string list = "[";
  for (int i = 0; i < kNotes; ++i) {
    list += (i ? "," : "") + std::string(R"({"story": 4, "id": )") + std::to_string(i) + R"(, "at": 0, "text": "note )" +
            std::to_string(i) + "\"}";
  }
  Panel p(list + "]");
  bool to_the_end = false;
  p.body = [&](Context& c) {
    // ImGui applies a scroll set here when the window next begins, and its maximum comes from
    // content already laid out, hence the several frames drawn after the flag is set.
    if (to_the_end) ImGui::SetScrollY(ImGui::GetScrollMaxY());
    panels::notes::show(p.app, c);
  };
  const auto go_to_buttons = [&] {
    return std::count_if(p.h.widgets().begin(), p.h.widgets().end(),
                         [](const WidgetRecord& w) { return w.role == WidgetRole::Button && w.label == "Go To"; });
  };
  const auto shown = [&](const char* text) {
    const std::vector<std::string> labels = p.labels();
    // Whole labels are compared, so "note 10" does not pass for "note 0".
    return std::find(labels.begin(), labels.end(), text) != labels.end();
  };
  p.frame();
  p.frame();
  EXPECT_TRUE(shown("note 0"));
  EXPECT_FALSE(shown("note 399"));
  // Without this lower bound, a panel that drew no notes would pass the upper one.
  EXPECT_GT(go_to_buttons(), 0);
  EXPECT_LT(go_to_buttons(), 40) << "a column of 860 points holds a few dozen notes at most";
  to_the_end = true;
  for (int i = 0; i < 4; ++i) p.frame();
  EXPECT_TRUE(shown("note 399")) << "the notes out of view keep their room";
  EXPECT_FALSE(shown("note 0"));
  EXPECT_LT(go_to_buttons(), 40);
}

TEST(NotesPanel, NewNoteSendsTheTrimmedTextAtACaret) {
  Panel p;
  p.frame();
  const std::vector<std::string> labels = p.labels();
  // An empty list is still an answer and draws this line; a failed one draws no widget at all.
  EXPECT_NE(std::find(labels.begin(), labels.end(), "No notes in this document."), labels.end());
  const struct {
    const char* text;
    bool caret;
    bool enabled;
  } cases[] = {{"", true, false}, {" \n\t ", true, false}, {"note", false, false}, {" note ", true, true}};
  for (const auto& c : cases) {
    // A fresh panel for each case, so no caret or text carries over from the one before.
    Panel q;
    if (c.caret) q.caret();
    q.note_text(c.text);
    EXPECT_EQ(q.new_note_enabled(), c.enabled) << "\"" << c.text << "\" caret " << c.caret;
  }
  p.caret();
  p.note_text("\n  Check the date.\n ");
  p.frame();
  EXPECT_TRUE(p.click(WidgetRole::Button, "New Note at Cursor"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(note.new {"text":"Check the date."})"});
  // Emptied, not removed: a missing entry would read "?".
  EXPECT_EQ(p.shown_text(), "");
  // A refusal shows in the status line and the text stays.
  p.rec.answer("note.new", std::unexpected(EngineError::bad_params("note.new", "notes go in story text")));
  p.note_text("In a cell");
  p.frame();
  // The click succeeds although the command is refused; the refusal shows only in the status and
  // the kept text.
  EXPECT_TRUE(p.click(WidgetRole::Button, "New Note at Cursor"));
  EXPECT_EQ(p.app.ui_state.status, "Notes: invalid parameters for `note.new`: notes go in story text");
  EXPECT_EQ(p.shown_text(), "In a cell");
}

TEST(NotesPanel, NothingWhenTheListFails) {
  Panel p;
  // Replaces the "[]" the constructor set, before any frame has asked for the list.
  p.rec.answer("note.list", std::unexpected(EngineError::no_document()));
  p.frame();
  EXPECT_TRUE(p.h.widgets().empty());
  Panel none;
  // Index 0 is the document the constructor added. The list would still answer "[]" here, so what
  // is tested is the missing document.
  none.rec.session().close_document(0);
  none.frame();
  EXPECT_TRUE(none.h.widgets().empty());
}

}  // namespace notes_panel_test
}  // namespace qv::ui
