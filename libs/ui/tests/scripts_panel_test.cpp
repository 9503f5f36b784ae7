// The Scripts panel in the headless harness over a "script.run" that records its calls: the empty
// state, the rows and their selection, New, Load… (real files, the unreadable kinds among them),
// Delete, the editors changing the stored scripts, and what a run sends and leaves in the status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panels/scripts.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace scripts_panel_test {

namespace ia = panels::interactive;
namespace fs = std::filesystem;

using Scripts = std::vector<SavedScript>;

// Each body differs, so the text a run sends tells which script was picked. Tests also compare the
// whole list with this one to show that nothing changed.
const Scripts kThree{{"One", "a {}"}, {"Two", "b {}"}, {"Three", "c {}"}};

// A folder of its own for each test, removed after it.
struct Folder {
  fs::path path;
  // Anything left under this name by a run that died is removed first; a leftover pipe would make
  // mkfifo fail. Two folders of the same name alive at once would delete each other's files, so
  // the names must differ between tests.
  explicit Folder(std::string_view name) : path(fs::temp_directory_path() / ("qv_scripts_" + std::string(name))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  // The stream is a temporary, closed at the end of its statement, so the bytes are written out
  // before the path is returned. Binary mode and the view's own length keep newlines and NUL bytes
  // as given.
  fs::path write(std::string_view name, std::string_view bytes) const {
    const fs::path p = path / std::string(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

// A rig whose frame body draws the scripts panel, with the file dialog replaced by an answer the
// test sets. The callbacks hold `this`, so a Panel has to stay where it was built.
struct Panel : testing::PanelRig {
  std::vector<std::string> asked;  // the kinds the open dialog was asked with
  std::optional<fs::path> chosen;  // what it answers

  // With `chosen` left empty the dialog answers as a cancelled one does. The default reply to a
  // run reports 3 steps, which is where "3 step(s) done" in the tests comes from.
  explicit Panel(Scripts scripts = kThree) : PanelRig({"script.run"}) {
    app.ui_state.scripts = std::move(scripts);
    body = [this](Context& c) { ia::scripts(app, c); };
    app.services.pick_file = [this](std::string_view kind, std::string_view) {
      asked.emplace_back(kind);
      return chosen;
    };
    rec.answer("script.run", json::parse(R"({"results": [], "steps": 3})").value());
  }
  // The captions of the script rows, top to bottom, and which one is drawn selected.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      // Rows are found by exclusion: a button that is not one of the four commands counts as a
      // script. A new command button must be added here, and a script called "New" would be
      // missed.
      if (w.role == WidgetRole::Button && w.label != "Run" && w.label != "New" && w.label != "Load\u2026" &&
          w.label != "Delete") {
        // Brackets mark the selected row, so one comparison checks names, order and selection
        // together.
        out.push_back(w.state.selected ? "[" + w.label + "]" : w.label);
      }
    }
    return out;
  }
  // The name field stands for the editors because it is shown even when the script is too large
  // for the text field.
  bool editors_shown() const { return h.find(WidgetRole::TextField, "script_name").has_value(); }
  // False for a disabled button and for one that is not drawn at all, so a false result alone does
  // not prove the button is there.
  bool enabled(std::string_view button) const {
    const auto b = h.find(WidgetRole::Button, button);
    return b && b->state.enabled;
  }
  void click_row(std::string_view name) { click(WidgetRole::Button, name); }
};

TEST(ScriptsPanel, AnEmptyListShowsItsLineAndTheButtonsWithoutEditors) {
  Panel p(Scripts{});
  p.frame();
  EXPECT_TRUE(p.has_label("No scripts. Add one below."));
  EXPECT_FALSE(p.enabled("Run"));
  EXPECT_FALSE(p.enabled("Delete"));
  EXPECT_TRUE(p.enabled("New"));
  EXPECT_TRUE(p.enabled("Load\u2026"));
  EXPECT_FALSE(p.editors_shown());
  // Run is disabled here; the click must send nothing even though no script is selected.
  p.click(WidgetRole::Button, "Run");
  EXPECT_TRUE(p.sent().empty());
}

TEST(ScriptsPanel, TheRowsShowTheNamesAndAClickSelectsWithoutRunning) {
  // Some toolkits treat "##" in a label as the start of a hidden id; this row has to show the name
  // whole.
  Panel p(Scripts{{"a ## b", "x {}"}, {"Two", "y {}"}});
  p.frame();
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"[a ## b]", "Two"})) << "names shown as they stand; the first selected";
  EXPECT_TRUE(p.editors_shown());
  p.click_row("Two");
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"a ## b", "[Two]"}));
  EXPECT_TRUE(p.sent().empty()) << "a single click only selects";

  p.click(WidgetRole::Button, "Run");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(script.run {"text":"y {}"})"});
  EXPECT_EQ(p.app.ui_state.status, "Two: 3 step(s) done");
}

TEST(ScriptsPanel, ADoubleClickSelectsAndRunsInTheSameFrame) {
  Panel p;
  p.frame();
  const auto row = p.h.find(WidgetRole::Button, "Three");
  ASSERT_TRUE(row);
  p.h.move_to(row->rect.center());
  p.frame(1.0);
  p.press_release(row->rect.center());
  // The second press is not released before the checks: the run is expected on the press itself,
  // in the frame that also moves the selection from "One" to "Three".
  p.h.press(row->rect.center(), PointerButton::Primary, p.h.held);
  p.frame();
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(script.run {"text":"c {}"})"});
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"One", "Two", "[Three]"}));
  EXPECT_EQ(p.app.ui_state.status, "Three: 3 step(s) done");
}

TEST(ScriptsPanel, TheStatusSaysHowARunWent) {
  // A reply without "steps" is reported as null instead of failing, and an error's message takes
  // the place of the step count. In all three cases the script's name comes first.
  const struct {
    EngineResult<json::Value> answer;
    const char* status;
  } cases[] = {
      {json::parse(R"({"results": [1, 2], "steps": 2})").value(), "One: 2 step(s) done"},
      {json::parse(R"({"results": []})").value(), "One: null step(s) done"},
      {std::unexpected(EngineError::doc("step 1 (frame.create): no document")), "One: step 1 (frame.create): no document"},
  };
  for (const auto& c : cases) {
    Panel p;
    // Replaces the reply set by the constructor, so it has to come before the click.
    p.rec.answer("script.run", c.answer);
    p.frame();
    p.click(WidgetRole::Button, "Run");
    EXPECT_EQ(p.app.ui_state.status, c.status);
    EXPECT_EQ(p.app.ui_state.scripts, kThree) << "a run changes no script";
  }
}

TEST(ScriptsPanel, NewAppendsTheNextScriptAndShowsItsEditorsInTheSameFrame) {
  Panel p(Scripts{{"One", "a"}, {"Two", "b"}});
  p.frame();
  // The click is spelled out press by press, so that the frame handling the release can be checked
  // with no further frame drawn after it.
  const auto button = p.h.find(WidgetRole::Button, "New");
  ASSERT_TRUE(button);
  p.h.move_to(button->rect.center());
  p.frame(1.0);
  p.h.press(button->rect.center(), PointerButton::Primary, p.h.held);
  p.frame();
  p.h.release(button->rect.center(), PointerButton::Primary, p.h.held);
  p.frame();  // the frame of the click
  ASSERT_EQ(p.app.ui_state.scripts.size(), 3u);
  // The number is the new length of the list: two scripts give "Script 3", and the empty list
  // below gives "Script 1". The starter text is a comment line.
  EXPECT_EQ(p.app.ui_state.scripts[2], (SavedScript{"Script 3", "# command.id {json} per line\n"}));
  EXPECT_TRUE(p.editors_shown());
  // The editors had to be there in the click's own frame; the row captions are read one frame
  // later.
  p.frame();
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"One", "Two", "[Script 3]"}));

  Panel empty(Scripts{});
  empty.frame();
  empty.click(WidgetRole::Button, "New");
  ASSERT_EQ(empty.app.ui_state.scripts.size(), 1u);
  EXPECT_EQ(empty.app.ui_state.scripts[0].first, "Script 1");
}

TEST(ScriptsPanel, LoadAppendsAReadableFileAndRefusesWhatIsNotAScript) {
  Folder folder("load");
  const fs::path grid = folder.write("grid.setup.qvscript", "frame.grid {\"cols\": 2}\n");
  // One byte over the limit and plain ASCII, so size is the one reason to refuse it.
  const fs::path big = folder.write("big.txt", std::string(ia::kMaxScriptBytes + 1, '#'));
  // In UTF-8 the byte E9 opens a three-byte sequence, which the newline after it cannot continue.
  const fs::path latin1 = folder.write("latin1.txt", "# caf\xE9\n");
  // The editor would show the first line only, while a run would send the steps after the NUL.
  const fs::path nul = folder.write("nul.qvscript", std::string_view("# Tidy the page\0\nframe.delete {}\n", 33));
  const fs::path fifo = folder.path / "pipe.qvscript";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  {
    Panel p;
    p.chosen = grid;
    p.frame();
    p.click(WidgetRole::Button, "Load\u2026");
    EXPECT_EQ(p.asked, std::vector<std::string>{"script"});
    ASSERT_EQ(p.app.ui_state.scripts.size(), 4u);
    // Just the last extension is dropped: "grid.setup.qvscript" becomes "grid.setup". The script
    // goes to the end of the list and becomes the selected one.
    EXPECT_EQ(p.app.ui_state.scripts[3], (SavedScript{"grid.setup", "frame.grid {\"cols\": 2}\n"}));
    EXPECT_EQ(p.rows().back(), "[grid.setup]");
    EXPECT_TRUE(p.sent().empty()) << "loading never runs the script";
  }
  // Each refusal must give its reason in the status and leave the list as it was. The text for the
  // missing file is the system's own wording for that error.
  const struct {
    fs::path path;
    const char* status;
  } refused[] = {
      {big, "Scripts: the file is larger than 1 MiB"},
      {latin1, "Scripts: the file is not UTF-8 text"},
      {nul, "Scripts: the file holds a NUL byte"},
      {fifo, "Scripts: not a regular file"},  // reading it would wait for a writer forever
      {folder.path, "Scripts: not a regular file"},
      {folder.path / "missing.qvscript", "Scripts: No such file or directory"},
  };
  for (const auto& c : refused) {
    Panel p;
    p.chosen = c.path;
    p.frame();
    p.click(WidgetRole::Button, "Load\u2026");
    EXPECT_EQ(p.app.ui_state.status, c.status) << c.path;
    EXPECT_EQ(p.app.ui_state.scripts, kThree) << c.path;
  }
  // A cancelled dialog, or none on the platform, does nothing.
  Panel p;
  // A marker: any write to the status, even of an empty text, would replace it.
  p.app.ui_state.status = "before";
  p.frame();
  p.click(WidgetRole::Button, "Load\u2026");
  // From here there is no function to call, so the panel must test pick_file before using it.
  p.app.services.pick_file = nullptr;
  p.click(WidgetRole::Button, "Load\u2026");
  EXPECT_EQ(p.app.ui_state.status, "before");
  EXPECT_EQ(p.app.ui_state.scripts, kThree);
}

TEST(ScriptsPanel, ALoadedScriptIsNamedAfterItsFile) {
  // The names follow the rules of a path's stem: a leading dot starts no extension, so ".hidden"
  // stays whole, and the dot in the folder "s.d" does not count. With no file name left the result
  // is "Script", and a byte that is not UTF-8 becomes U+FFFD.
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/scripts/grid.setup.qvscript", "grid.setup"},
      {"/scripts/.hidden", ".hidden"},
      {"/scripts/plain", "plain"},
      {"/s.d/x.", "x"},
      {"/scripts/", "Script"},
      {"", "Script"},
      {"/s/bad\xFF.txt", "bad\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(ia::script_name(c.path), c.name) << c.path;
}

TEST(ScriptsPanel, DeleteRemovesTheSelectedScriptAndSelectsTheOneAbove) {
  // Deleting position 1 or 2 selects the one before it, 0 or 1. Position 0 has none above, so the
  // selection stays at 0, where "Two" has moved up.
  const struct {
    const char* select;
    std::vector<std::string> after;
  } cases[] = {
      {"One", {"[Two]", "Three"}},
      {"Two", {"[One]", "Three"}},
      {"Three", {"One", "[Two]"}},
  };
  for (const auto& c : cases) {
    Panel p;
    p.frame();
    p.click_row(c.select);
    p.click(WidgetRole::Button, "Delete");
    EXPECT_EQ(p.rows(), c.after) << c.select;
    EXPECT_EQ(p.app.ui_state.scripts.size(), 2u) << c.select;
  }
}

TEST(ScriptsPanel, ASelectionPastTheEndHidesTheEditorsAndStaysUntilAScriptIsPicked) {
  Panel p;
  p.frame();
  p.click_row("Three");
  // The selection still points at position 2 while the list now ends at 1.
  p.app.ui_state.scripts.pop_back();  // changed from elsewhere
  p.frame();
  EXPECT_FALSE(p.editors_shown());
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"One", "Two"}));
  p.click(WidgetRole::Button, "Run");
  p.click(WidgetRole::Button, "Delete");
  EXPECT_TRUE(p.sent().empty());
  EXPECT_EQ(p.app.ui_state.scripts.size(), 2u);
  // The new script lands on position 2 and is selected at once, because the selection is kept as a
  // position and not as a name.
  p.app.ui_state.scripts.push_back({"Back", "d {}"});
  p.frame();
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"One", "Two", "[Back]"})) << "the position stayed where it was";
}

TEST(ScriptsPanel, TheEditorsChangeTheStoredScriptAsTheUserTypes) {
  Panel p;
  p.frame();
  p.click_row("Two");
  p.type_into("script_name", " more");
  EXPECT_EQ(p.app.ui_state.scripts[1].first, "Two more");
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"One", "[Two more]", "Three"}));

  const auto text = p.h.find(WidgetRole::TextField, "script_text");
  ASSERT_TRUE(text);
  p.click_at(text->rect.center());
  // Tab gets a frame of its own before the "z": had it moved the focus, the letter would go to
  // another widget and the stored text would show it.
  p.h.key(Key::Tab);
  p.frame();
  p.h.type("z");
  p.frame();
  EXPECT_EQ(p.app.ui_state.scripts[1].second, "b {}\tz") << "Tab stays in the editor";
  EXPECT_TRUE(p.h.find(WidgetRole::TextField, "script_text")->state.focused);

  p.click(WidgetRole::Button, "Run");
  // In this raw string \t is two characters, the escaped form a tab takes in JSON.
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(script.run {"text":"b {}\tz"})"});
  EXPECT_EQ(p.app.ui_state.status, "Two more: 3 step(s) done");
}

// Clicks into the script editor, leaves time for the toolkit to take hold of it, and presses Ctrl+Z.
void undo_in_editor(Panel& p) {
  const auto text = p.h.find(WidgetRole::TextField, "script_text");
  // A failed ASSERT leaves just this helper; the calling test carries on.
  ASSERT_TRUE(text);
  p.click_at(text->rect.center());
  p.h.key(Key::Z, Modifiers{.ctrl = true, .command = true});
  p.frame();
  p.frame();
  p.frame();
}

TEST(ScriptsPanel, AnUndoInTheEditorNeverReplaysAnotherScriptsEdits) {
  // The first script is much longer than the others, so an edit of it replayed into the next one
  // would land past that one's end.
  const std::string longer = "# " + std::string(250, 'x') + "\n";
  // `shown` is the position selected after the switch: "Two" is at 1, New appends to three scripts
  // at 3, and Delete takes away position 0 so that "Two" moves into it.
  const struct {
    const char* how;
    std::function<void(Panel&)> show_another;
    std::size_t shown;  // the script then in the editors
  } cases[] = {
      {"a row clicked", [](Panel& p) { p.click_row("Two"); }, 1},
      {"New", [](Panel& p) { p.click(WidgetRole::Button, "New"); }, 3},
      {"Delete", [](Panel& p) { p.click(WidgetRole::Button, "Delete"); }, 0},
  };
  for (const auto& c : cases) {
    Panel p(Scripts{{"One", longer}, {"Two", "b {}"}, {"Three", "c {}"}});
    p.frame();
    const auto text = p.h.find(WidgetRole::TextField, "script_text");
    ASSERT_TRUE(text) << c.how;
    p.click_at(text->rect.center());
    p.h.type("xyz");
    p.frame();
    p.frame();
    // Without this the test could pass for nothing: if no typing was stored, there would be no
    // edit to replay.
    ASSERT_NE(p.app.ui_state.scripts[0].second, longer) << c.how << ": the typing reached the first script";
    const Scripts before_switch = p.app.ui_state.scripts;
    c.show_another(p);
    ASSERT_LT(c.shown, p.app.ui_state.scripts.size()) << c.how;
    // Taken after the switch and before the undo, so any difference found later comes from the
    // undo.
    const SavedScript shown = p.app.ui_state.scripts[c.shown];
    undo_in_editor(p);
    EXPECT_EQ(p.app.ui_state.scripts[c.shown], shown) << c.how << ": the undo of another script's typing";
    // At 0 the first script is the deleted one, and there is nothing left to compare. Otherwise
    // its typing must survive an undo made in another script.
    if (c.shown != 0) {
      EXPECT_EQ(p.app.ui_state.scripts[0], before_switch[0]) << c.how;
    }
  }
}

TEST(ScriptsPanel, AScriptTheEditorWouldAlterIsShownReadOnly) {
  // The strings with a NUL are given their lengths, 12 and 24, because building from the literal
  // alone would stop at the NUL.
  const struct {
    const char* why;
    SavedScript script;
  } cases[] = {
      {"past U+FFFF", {"Smile \U0001F642", "text.insert {\"text\": \"\U0001F642\"}\n"}},
      {"a NUL, as ui.json may hold", {std::string("Tidy\0 hidden", 12), std::string("# Tidy\0\nframe.delete {}\n", 24)}},
  };
  for (const auto& c : cases) {
    Panel p(Scripts{c.script});
    p.frame();
    EXPECT_TRUE(p.has_label("This script holds characters the editor cannot edit without losing them; it is shown "
                            "read-only."))
        << c.why;
    // Both fields are tried, and the text with a deletion as well as typing, since either kind of
    // edit could write back an altered copy.
    p.type_into("script_name", "abc");
    const auto text = p.h.find(WidgetRole::TextField, "script_text");
    ASSERT_TRUE(text) << c.why;
    p.click_at(text->rect.center());
    p.h.type("abc");
    p.frame();
    p.h.key(Key::Backspace);
    p.frame();
    p.frame();
    EXPECT_EQ(p.app.ui_state.scripts, Scripts{c.script}) << c.why << ": never rewritten";
    p.click(WidgetRole::Button, "Run");
    EXPECT_EQ(p.runs_of("script.run"), 1u) << c.why << ": it still runs";
  }
  // The counterpart: an ordinary script must not bring up the notice, or the check above would
  // hold for any script.
  Panel plain;
  plain.frame();
  EXPECT_FALSE(plain.has_label("This script holds characters the editor cannot edit without losing them; it is shown "
                               "read-only."));
}

TEST(ScriptsPanel, AScriptTooLargeToEditIsNotHandedToTheEditor) {
  // Typed, pasted or kept in ui.json: only Load… caps what a script holds.
  Panel p(Scripts{{"Huge", std::string(ia::kMaxScriptBytes + 1, '#')}});
  p.frame();
  EXPECT_TRUE(p.has_label("This script is too large to edit here; it can still be run."));
  // The text field alone is left out; the name field stays, and Run still works on the stored
  // script.
  EXPECT_FALSE(p.h.find(WidgetRole::TextField, "script_text"));
  EXPECT_TRUE(p.editors_shown()) << "the name can still be changed";
  p.click(WidgetRole::Button, "Run");
  EXPECT_EQ(p.runs_of("script.run"), 1u);
}

}  // namespace scripts_panel_test
}  // namespace qv::ui
