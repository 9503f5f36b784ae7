// The Keyboard Shortcuts dialog as a person uses it: the search over labels and ids, a chord recorded
// from the next key press (conflicts named, Backspace clearing, Escape only ending the recording and
// Enter recorded rather than closing the dialog), "Default" and "Reset All to Defaults", all applied
// at once, and an OK that only closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/keyboard_shortcuts.hpp"
#include "ui/menus/shortcuts.hpp"
#include "ui/menus/ui_commands.hpp"
#include "ui/state.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace keyboard_shortcuts_dialog_test {

TEST(KeyboardShortcutsRows, SearchedAndSortedByLabel) {
  Session session;
  DesignApp app{session, {}};
  const std::vector<dialogs::ShortcutRow> all = dialogs::shortcut_rows(app, "");
  std::size_t engine = 0;
  for (const CommandSpec& s : session.registry()) engine += !s.menu.empty() || s.shortcut.has_value();
  EXPECT_EQ(all.size(), engine + menus::UI_COMMANDS.size());
  EXPECT_TRUE(std::ranges::is_sorted(all, {}, &dialogs::ShortcutRow::label));
  const auto file_save_as = std::ranges::find(all, std::string("file.saveAs"), &dialogs::ShortcutRow::id);
  ASSERT_NE(file_save_as, all.end());
  EXPECT_EQ(file_save_as->menu, "File");
  // Equal labels keep the engine's command ahead of the interface's.
  const auto save_dialog = std::ranges::find(all, std::string("app.saveDialog"), &dialogs::ShortcutRow::id);
  ASSERT_NE(save_dialog, all.end());
  EXPECT_LT(file_save_as, save_dialog);
  EXPECT_EQ(save_dialog->menu, "");

  // "SaVe" keeps exactly the rows whose label or id holds "save" in any letter case, in the same order.
  const auto saving = [](const dialogs::ShortcutRow& r) {
    std::string text = r.label + "\n" + r.id;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.contains("save");
  };
  std::vector<dialogs::ShortcutRow> expected;
  std::ranges::copy_if(all, std::back_inserter(expected), saving);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(dialogs::shortcut_rows(app, "SaVe"), expected);
}

struct Drawn {
  Session session;
  DesignApp app{session, {}};
  testing::Harness h;
  testing::DesignHost host{app};
  Drawn() {
    EXPECT_TRUE(app.run("app.keyboardShortcuts", json::Value(json::Object())));
    h.settle(host);
  }
  Dialog& dialog() { return *app.ui_state.dialog; }
  void search(const char* text) {
    dialog().set("query", json::Value(text));
    // The list's new length resizes the dialog, which centres itself anew over some frames.
    for (int i = 0; i < 3; ++i) h.settle(host);
  }
  // A click on the command's shortcut button, showing `face`.
  void record(const std::string& id, const std::string& face) {
    ASSERT_TRUE(h.click(host, WidgetRole::Button, id + " " + face)) << id << " " << face;
    h.frame(host);
    EXPECT_EQ(dialog().s("recording"), id);
    EXPECT_TRUE(h.find(WidgetRole::Button, id + " press keys\u2026"));
  }
  void press(Key k, Modifiers m = {}) {
    h.key(k, m);
    h.frame(host);
    h.settle(host);
  }
};

TEST(KeyboardShortcutsDialog, RecordingAChord) {
  Drawn f;
  f.search("zoom in");
  f.record("view.zoomIn", menus::shortcut_text("Cmd+="));
  // Clicking another button moves the recording there and clears the message.
  f.dialog().set("message", json::Value("old"));
  f.search("view.zoom");
  f.record("view.zoomOut", menus::shortcut_text(*menus::shortcut_of(f.app.session(), f.app.ui_state, "view.zoomOut")));
  EXPECT_EQ(f.dialog().s("message"), "");
  f.press(Key::S, Modifiers{.shift = true, .command = true});
  EXPECT_EQ(f.dialog().s("recording"), "");
  EXPECT_EQ(f.app.ui_state.shortcuts.at("view.zoomOut"), "Cmd+Shift+S");
  EXPECT_EQ(f.dialog().s("message"), "Also used by: app.saveDialog, file.saveAs");
  EXPECT_TRUE(f.h.find(WidgetRole::Button, "view.zoomOut " + menus::shortcut_text("Cmd+Shift+S")));
  EXPECT_TRUE(f.h.find(WidgetRole::Button, "view.zoomOut Default"));
  EXPECT_FALSE(f.h.find(WidgetRole::Button, "view.zoomIn Default"));

  // Escape only ends a recording: the shortcut, the message and the dialog stay.
  f.record("view.zoomOut", menus::shortcut_text("Cmd+Shift+S"));
  f.dialog().set("message", json::Value("kept"));
  f.press(Key::Escape);
  ASSERT_TRUE(f.app.ui_state.dialog);
  EXPECT_EQ(f.dialog().s("recording"), "");
  EXPECT_EQ(f.dialog().s("message"), "kept");
  EXPECT_EQ(f.app.ui_state.shortcuts.at("view.zoomOut"), "Cmd+Shift+S");

  // Backspace alone clears it; Enter is recorded, not taken as OK.
  f.record("view.zoomOut", menus::shortcut_text("Cmd+Shift+S"));
  f.press(Key::Backspace);
  EXPECT_EQ(f.app.ui_state.shortcuts.at("view.zoomOut"), "");
  EXPECT_TRUE(f.h.find(WidgetRole::Button, "view.zoomOut \u2014"));
  f.record("view.zoomIn", menus::shortcut_text("Cmd+="));
  f.press(Key::Enter);
  ASSERT_TRUE(f.app.ui_state.dialog);
  EXPECT_EQ(f.app.ui_state.shortcuts.at("view.zoomIn"), "Enter");

  // Default gives one command its own back; Reset All the rest.
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Button, "view.zoomIn Default"));
  f.h.settle(f.host);
  EXPECT_FALSE(f.app.ui_state.shortcuts.contains("view.zoomIn"));
  EXPECT_TRUE(f.h.find(WidgetRole::Button, "view.zoomIn " + menus::shortcut_text("Cmd+=")));
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Button, "Reset All to Defaults"));
  f.h.settle(f.host);
  EXPECT_TRUE(f.app.ui_state.shortcuts.empty());
  for (const WidgetRecord& w : f.h.widgets()) EXPECT_FALSE(w.label.ends_with(" Default")) << w.label;

  // OK closes and leaves what was set; nothing in the status bar.
  f.record("view.zoomIn", menus::shortcut_text("Cmd+="));
  f.press(Key::F7, Modifiers{.alt = true});
  f.app.ui_state.status.clear();
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Button, "  OK  "));
  f.h.frame(f.host);
  EXPECT_FALSE(f.app.ui_state.dialog);
  EXPECT_EQ(f.app.ui_state.status, "");
  EXPECT_EQ(f.app.ui_state.shortcuts.at("view.zoomIn"), "Alt+F7");
}

// A press meant for the search is never a chord: taking the field ends a recording, and a recording
// made while the field takes typing records nothing.
TEST(KeyboardShortcutsDialog, TypingInTheSearchNeverRecords) {
  Drawn f;
  f.search("zoom in");
  f.record("view.zoomIn", menus::shortcut_text("Cmd+="));
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::TextField, "query"));
  f.h.frame(f.host);
  EXPECT_EQ(f.dialog().s("recording"), "");
  const auto type = [&](Key k, const char* text) {
    f.h.key(k).type(text);
    f.h.frame(f.host);
    f.h.settle(f.host);
  };
  type(Key::S, "s");
  EXPECT_FALSE(f.app.ui_state.shortcuts.contains("view.zoomIn"));
  EXPECT_EQ(f.dialog().s("query"), "zoom ins");

  f.dialog().set("recording", json::Value("view.zoomIn"));
  type(Key::X, "x");
  EXPECT_TRUE(f.app.ui_state.shortcuts.empty());
  EXPECT_EQ(f.dialog().s("recording"), "");
  EXPECT_EQ(f.dialog().s("query"), "zoom insx");
}

TEST(KeyboardShortcutsDialog, LabelsAndTheirHints) {
  Drawn f;
  f.search("preferences");
  // The label without its ellipsis; the search field shows what was searched.
  EXPECT_TRUE(f.h.find(WidgetRole::Label, "Preferences"));
  EXPECT_FALSE(f.h.find(WidgetRole::Label, "Preferences\u2026"));
  EXPECT_TRUE(f.h.find(WidgetRole::Button, "app.preferences " + menus::shortcut_text("Cmd+K")));
  // A search that finds nothing leaves an empty list.
  f.search("no command is called this");
  for (const WidgetRecord& w : f.h.widgets()) EXPECT_FALSE(w.label.starts_with("app.")) << w.label;
}

// In another language each label is translated as the menu writes it, ellipsis and all, and shown
// without the ellipsis (Anchored Object Options, whose row has one, stood in English); the list is
// sorted and searched by what it shows, and the recording button asks for the keys in that language.
TEST(KeyboardShortcutsDialog, LabelsInTheInterfaceLanguage) {
  Drawn f;
  f.app.ui_state.language = "de";
  const std::vector<dialogs::ShortcutRow> all = dialogs::shortcut_rows(f.app, "");
  EXPECT_TRUE(std::ranges::is_sorted(all, {}, [](const dialogs::ShortcutRow& r) { return i18n::tr("de", r.label); }));
  f.search("verankertes");
  EXPECT_TRUE(f.h.find(WidgetRole::Label, "Optionen f\u00fcr verankertes Objekt"));
  EXPECT_FALSE(f.h.find(WidgetRole::Label, "Anchored Object Options"));
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Button, "anchored.options \u2014"));
  f.h.frame(f.host);
  EXPECT_TRUE(f.h.find(WidgetRole::Button, "anchored.options Tasten dr\u00fccken\u2026"));
  f.press(Key::Escape);
  EXPECT_EQ(f.dialog().s("recording"), "");
}

// The list is made once for what it shows, not in every frame, and made again in the next frame when
// that changes from outside the dialog: a shortcut set by a command, the interface language.
TEST(KeyboardShortcutsDialog, TheListFollowsChangesMadeElsewhere) {
  Drawn f;
  f.search("zoom in");
  EXPECT_TRUE(f.h.find(WidgetRole::Button, "view.zoomIn " + menus::shortcut_text("Cmd+=")));
  ASSERT_TRUE(f.app.run("window.setShortcut", *json::parse(R"({"id": "view.zoomIn", "shortcut": "Alt+F9"})")));
  f.h.frame(f.host);
  EXPECT_TRUE(f.h.find(WidgetRole::Button, "view.zoomIn " + menus::shortcut_text("Alt+F9")));
  f.app.ui_state.language = "de";
  f.h.frame(f.host);
  EXPECT_TRUE(f.h.find(WidgetRole::Label, std::string(i18n::tr("de", "Zoom In"))));
}

}  // namespace keyboard_shortcuts_dialog_test
}  // namespace qv::ui
