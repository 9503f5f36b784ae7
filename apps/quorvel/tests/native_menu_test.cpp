/*
 * Checks how the menu bar is built from the interface's menu tree, how its clicks become commands
 * and how its item states follow the interface. RecordingBackend stands for the platform's bar: it
 * writes each call as a line of text and hands out clicks from a queue. FakeHost stands for the
 * interface, answering from maps that a test may change between polls. Installing walks the host's
 * tree into the backend, and polling then drains the queue and refreshes the states at intervals.
 * The last test replaces the fake host with the real shell and interface but keeps the recording
 * backend.
 */
#include "quorvel/native_menu.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/session.hpp"
#include "quorvel/start.hpp"
#include "ui/testing/harness.hpp"

namespace qv::native_menu {
namespace native_menu_test {

using menus::Item;

// A menu bar that writes down what it is asked to do.
class RecordingBackend final : public MenuBackend {
 public:
  // Both containers belong to the test. The bar takes ownership of the backend, so the test reads
  // calls and queues clicks through these, and they must outlive the bar.
  std::vector<std::string>* calls;
  std::deque<std::string>* events;
  // Numbering starts at 1 because 0 is the parent given for top-level menus.
  std::size_t next_menu = 1;

  RecordingBackend(std::vector<std::string>* c, std::deque<std::string>* e) : calls(c), events(e) {}

  // The number returned here comes back as the parent of whatever goes inside, so the recorded
  // lines show the nesting.
  MenuRef add_submenu(MenuRef parent, std::string_view title, bool enabled) override {
    calls->push_back("submenu " + std::to_string(parent) + " \"" + std::string(title) + "\"" +
                     (enabled ? "" : " disabled") + " -> " + std::to_string(next_menu));
    return next_menu++;
  }
  void add_item(MenuRef parent, std::string_view id, std::string_view title, Handle handle, bool enabled,
                const std::optional<Accelerator>& accelerator) override {
    // Optional parts are added only where they apply, which makes their absence visible too: a
    // check item with a key reads: item 4 qv5 "Hilfslinien" check key 1+; where 1 is the Cmd
    // modifier.
    std::string line =
        "item " + std::to_string(parent) + " " + std::string(id) + " \"" + std::string(title) + "\"";
    if (handle == Handle::Check) line += " check";
    if (!enabled) line += " disabled";
    if (accelerator) line += " key " + std::to_string(accelerator->modifiers) + "+" + accelerator->key;
    calls->push_back(line);
  }
  void add_separator(MenuRef parent) override { calls->push_back("separator " + std::to_string(parent)); }
  void add_standard(MenuRef parent, Standard item) override {
    calls->push_back("standard " + std::to_string(parent) + " " + std::to_string(static_cast<int>(item)));
  }
  void install() override { calls->push_back("install"); }
  // Hands out clicks oldest first; an empty queue gives nullopt, which tells the poll there are no
  // more.
  std::optional<std::string> next_event() override {
    if (events->empty()) return std::nullopt;
    std::string id = events->front();
    events->pop_front();
    return id;
  }
  void set_enabled(std::string_view id, bool enabled) override {
    calls->push_back("enabled " + std::string(id) + " " + (enabled ? "1" : "0"));
  }
  void set_checked(std::string_view id, bool checked) override {
    calls->push_back("checked " + std::string(id) + " " + (checked ? "1" : "0"));
  }
};

// The interface's side, faked: a small menu tree and answers kept in maps.
class FakeHost final : public MenuHost {
 public:
  std::string lang;
  std::vector<std::string> activations;
  std::map<std::string, bool> enabled;
  std::map<std::string, bool> check_marks;  // commands whose items show a check mark
  // Stays without a value until the bar reports in, so "not told" differs from "told of no
  // shortcuts".
  std::optional<std::set<std::string>> installed;
  int enabled_queries = 0;

  std::string language() const override { return lang; }
  // Each entry covers one case: an ordinary shortcut, none in the tree, parameters together with a
  // shortcut, a plain key, and a key name that does not parse. Adding or moving items shifts the
  // ids qv1 to qv6 that the tests expect.
  std::vector<menus::Menu> menu_tree() const override {
    return {
        {"File",
         {Item::command_item("New…", "file.new", {}, "Cmd+N"),
          Item::command_item("Print…", "file.print"),  // its shortcut is the engine's: Cmd+P
          Item::separator_item(),
          Item::submenu("Layout", {Item::command_item("Export PDF", "file.export",
                                                      json::Value(json::Object()), "Cmd+E")}),
          Item::command_item("Tool V", "tool.select", {}, "V")}},
        {"Group",
         {Item::command_item("Guides", "view.guides", {}, "Cmd+;"),
          Item::command_item("Broken", "view.broken", {}, "Cmd+Nope")}},
    };
  }
  void activate_native(std::string_view command, const json::Value& params) override {
    // Any value but null is noted, so even the empty object of "Export PDF" must survive the trip
    // through the bar.
    activations.push_back(std::string(command) + (params.is_null() ? "" : " with params"));
  }
  bool native_menu_enabled(std::string_view command) override {
    ++enabled_queries;
    const auto it = enabled.find(std::string(command));
    // A command missing from the map counts as enabled, so tests list just the ones they turn off.
    return it == enabled.end() || it->second;
  }
  // Three answers: nullopt for an item without a check mark, false for one that is unticked, true
  // for a ticked one.
  std::optional<bool> checked(std::string_view command, const json::Value&) override {
    const auto it = check_marks.find(std::string(command));
    if (it == check_marks.end()) return std::nullopt;
    return it->second;
  }
  // Has no entry for file.print, so a shortcut reported for that command must have come from
  // elsewhere.
  std::optional<std::string> ui_shortcut(std::string_view command) const override {
    if (command == "app.quit") return std::string("Cmd+Q");
    if (command == "view.guides") return std::string("Cmd+;");
    if (command == "file.new") return std::string("Cmd+N");
    if (command == "tool.select") return std::string("V");
    return std::nullopt;
  }
  void native_menu_installed(std::set<std::string> shortcuts) override { installed = std::move(shortcuts); }
};

TEST(NativeMenu, KeyEquivalentsOfShortcutTexts) {
  struct Case {
    const char* shortcut;
    std::optional<Accelerator> expected;
  };
  using A = Accelerator;
  // A text passes when distinct modifiers, with at least one of Cmd, Ctrl and Alt, are followed by
  // exactly one known key. The plus sign is separator and key at once: "Cmd++" means the key "+",
  // while "Cmd+" has no key and fails. Letters come out in upper case, so "Ctrl+a" gives "A". F6
  // passes, but F0 and F25 lie outside the function keys.
  const Case cases[] = {
      {"Cmd+Shift+Z", A{A::Cmd | A::Shift, "Z"}},
      {"Cmd+P", A{A::Cmd, "P"}},
      {"V", std::nullopt},
      {"Shift+Tab", std::nullopt},  // no Cmd, Ctrl or Alt: a plain-key shortcut
      {"Alt+Backspace", A{A::Alt, "Backspace"}},
      {"Cmd+Alt+Shift+]", A{A::Cmd | A::Alt | A::Shift, "]"}},
      {"Cmd+Return", A{A::Cmd, "Return"}},
      {"Cmd+Shift+F6", A{A::Cmd | A::Shift, "F6"}},
      {"Cmd+=", A{A::Cmd, "="}},
      {"Cmd+-", A{A::Cmd, "-"}},
      {"Cmd++", A{A::Cmd, "+"}},
      {"Cmd+Alt+'", A{A::Cmd | A::Alt, "'"}},
      {"Ctrl+a", A{A::Ctrl, "A"}},
      {"Cmd+", std::nullopt},
      {"Cmd+Shift", std::nullopt},
      {"Cmd+Cmd+S", std::nullopt},
      {"Cmd+S+T", std::nullopt},
      {"Cmd+F25", std::nullopt},
      {"Cmd+F0", std::nullopt},
      {"Cmd+Nope", std::nullopt},
      {"Cmd+é", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(accel(c.shortcut), c.expected) << c.shortcut;
}

TEST(NativeMenu, BuildsTheBarWithIdsTitlesAndKeyEquivalents) {
  std::vector<std::string> calls;
  std::deque<std::string> events;
  FakeHost host;
  host.lang = "de";
  // Set before installing, because an item becomes a check item when the bar is built.
  host.check_marks["view.guides"] = true;
  NativeMenu bar =
      NativeMenu::install(host, std::make_unique<RecordingBackend>(&calls, &events), [] { return 1000.0; });

  // Menus are numbered as they are added, so Layout is 3 with parent 2 and the next top-level menu
  // is 4. Item ids count through the whole tree; separators and submenus use none up, which is why
  // the item inside Layout is qv3 and the one after it qv4. Titles without a German text appear as
  // the tree gives them. The install call must come last, once the bar is complete.
  const std::vector<std::string> expected = {
      "submenu 0 \"Vantrel Design\" -> 1",
      "item 1 qv-about \"Über Vantrel Design\"",
      "item 1 qv-discord \"Hilfe zu Vantrel erhalten…\"",
      "separator 1",
      "standard 1 0",
      "separator 1",
      "standard 1 1",
      "standard 1 2",
      "standard 1 3",
      "separator 1",
      "item 1 qv-quit \"Vantrel Design beenden\" key 1+Q",
      "submenu 0 \"Datei\" -> 2",
      "item 2 qv1 \"New…\" key 1+N",
      "item 2 qv2 \"Drucken…\"",  // the tree's item carries no shortcut text
      "separator 2",
      "submenu 2 \"Layout\" -> 3",
      "item 3 qv3 \"PDF exportieren\"",  // params: no key equivalent even with Cmd
      "item 2 qv4 \"Tool V\"",
      "submenu 0 \"Gruppieren\" -> 4",
      "item 4 qv5 \"Hilfslinien\" check key 1+;",
      "item 4 qv6 \"Broken\"",
      "install",
  };
  EXPECT_EQ(calls, expected);
  // Three fixed items, qv-about, qv-discord and qv-quit, plus qv1 to qv6 from the tree.
  ASSERT_EQ(bar.items().size(), 9u);
  EXPECT_EQ(bar.items().at("qv3").command, "file.export");
  EXPECT_TRUE(bar.items().at("qv3").params.if_object() != nullptr);
  EXPECT_EQ(bar.items().at("qv5").handle, Handle::Check);
  EXPECT_TRUE(bar.items().at("qv-quit").params.is_null());
  // Shortcuts from the interface's table, else the engine's; never for items with params or plain keys.
  ASSERT_TRUE(host.installed);
  // Left out are file.export, which has parameters, tool.select, whose V is a plain key, and
  // view.broken, whose key is unknown.
  EXPECT_EQ(*host.installed, (std::set<std::string>{"app.quit", "file.new", "file.print", "view.guides"}));
}

TEST(NativeMenu, EventsRunInOrderAndStatesRefreshFourTimesASecond) {
  std::vector<std::string> calls;
  std::deque<std::string> events;
  FakeHost host;
  // False rather than missing: the item gets a check mark that starts unticked.
  host.check_marks["view.guides"] = false;
  // In milliseconds, and read by the bar through the reference captured below, so the test moves
  // time by hand.
  double now = 10'000;
  NativeMenu bar =
      NativeMenu::install(host, std::make_unique<RecordingBackend>(&calls, &events), [&] { return now; });
  // Drops the calls of the build, leaving those of polling to be compared.
  calls.clear();

  // Four clicks but three activations: the unknown id is passed over without holding up the two
  // behind it.
  events = {"qv-about", "qv-unknown", "qv3", "qv2"};
  bar.poll(host);
  EXPECT_EQ(host.activations,
            (std::vector<std::string>{"help.about", "file.export with params", "file.print"}));
  EXPECT_EQ(host.enabled_queries, 9) << "the first poll refreshes every item";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "checked qv5 0"), 1);

  host.enabled["file.print"] = false;
  host.check_marks["view.guides"] = true;
  calls.clear();
  // 249 ms after the refresh is still too early; one more millisecond reaches the 250 at which the
  // states are asked for again.
  now += 249;
  bar.poll(host);
  EXPECT_TRUE(calls.empty()) << "less than 250 ms later nothing is asked";
  EXPECT_EQ(host.enabled_queries, 9);
  now += 1;
  bar.poll(host);
  // Two refreshes of nine items each. The poll in between asked for none.
  EXPECT_EQ(host.enabled_queries, 18);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "enabled qv2 0"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "checked qv5 1"), calls.end());
  // The two state changes made above arrive together in this one refresh, and qv5 is the sole item
  // with a mark.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.starts_with("checked"); }),
            1)
      << "plain items have no check mark to set";
}

TEST(NativeMenu, LinuxHasNoGlobalMenuBar) {
  EXPECT_FALSE(available());
  EXPECT_EQ(platform_backend(), nullptr);
}

// The shell's bar over the real interface: built on the first frame, its clicks run before the
// interface's frame logic, in the order they came.
TEST(NativeMenu, TheShellsBarOverTheInterface) {
  std::vector<std::string> calls;
  std::deque<std::string> events;
  const auto make = [&] { return std::make_unique<RecordingBackend>(&calls, &events); };
  {
    // QUORVEL_NO_NATIVE_MENU keeps the in-window bar.
    app::QuorvelApp shell(std::make_unique<ui::DesignApp>(std::make_unique<Session>(), Services{}), std::nullopt,
                          [](const char* name) -> const char* {
                            return std::string_view(name) == "QUORVEL_NO_NATIVE_MENU" ? "" : nullptr;
                          });
    // Must come before the first frame, since that is when the shell builds its bar.
    shell.set_menu_backend(make);
    ui::testing::Harness h;
    h.settle(shell);
    EXPECT_FALSE(shell.native_menu().has_value());
    EXPECT_FALSE(shell.app().startup.native_menu_installed);
    EXPECT_TRUE(h.find(ui::WidgetRole::MenuItem, "File"));
    EXPECT_TRUE(calls.empty());
  }
  app::QuorvelApp shell(std::make_unique<ui::DesignApp>(std::make_unique<Session>(), Services{}), std::nullopt,
                        [](const char*) -> const char* { return nullptr; });
  shell.set_menu_backend(make);
  ui::DesignApp& app = shell.app();
  ui::testing::Harness h;
  h.settle(shell);
  // The items are read through this optional further down, so the test cannot go on without it.
  ASSERT_TRUE(shell.native_menu().has_value());
  EXPECT_TRUE(app.startup.native_menu_installed);
  EXPECT_FALSE(h.find(ui::WidgetRole::MenuItem, "File")) << "no in-window bar under a native one";
  const auto has = [&](std::string_view id) {
    return std::ranges::find(app.startup.native_shortcuts, id) != app.startup.native_shortcuts.end();
  };
  // Shortcuts that the native bar handles are listed by command. The plain key of tool.select is
  // not among them, in line with the key equivalents tested above.
  EXPECT_TRUE(has("app.save"));
  EXPECT_TRUE(has("edit.undo"));
  EXPECT_FALSE(has("tool.select"));
  // No document at the build: the story direction entries are plain items for the whole run.
  const auto& items = shell.native_menu()->items();
  // Ids follow from an item's place in the tree, so they are looked up by command instead of being
  // written here.
  std::string undo_id, redo_id, direction_id;
  for (const auto& [id, entry] : items) {
    if (entry.command == "type.storyDirection") {
      EXPECT_EQ(entry.handle, Handle::Plain) << id;
      direction_id = id;
    }
    // The null check picks the plain Undo and Redo entries, should the same command also appear
    // with parameters.
    if (entry.command == "edit.undo" && entry.params.is_null()) undo_id = id;
    if (entry.command == "edit.redo" && entry.params.is_null()) redo_id = id;
  }
  ASSERT_FALSE(direction_id.empty());
  ASSERT_FALSE(undo_id.empty());
  ASSERT_FALSE(redo_id.empty());
  EXPECT_NE(std::ranges::find(calls, "enabled " + undo_id + " 0"), calls.end()) << "no document";

  // Two clicks queued in one frame run in order in that frame: undo, then redo.
  Session& session = app.session();
  ASSERT_TRUE(session.execute("file.new", json::Object()).has_value());
  json::Object rect;
  rect.insert_or_assign("rect", json::Array{0.0, 0.0, 10.0, 10.0});
  // Gives the history exactly one step to undo and redo.
  ASSERT_TRUE(session.execute("frame.create", std::move(rect)).has_value());
  events = {undo_id, redo_id};
  h.frame(shell);
  // Order shows in the result: redo first would find nothing to do, and the undo after it would
  // leave 0 undo steps, 1 redo step and no frame. Undo then redo gives 1, 0 and one frame.
  EXPECT_EQ(session.active_doc()->history.undo.size(), 1u);
  EXPECT_EQ(session.active_doc()->history.redo.size(), 0u);
  EXPECT_EQ(session.active_doc()->document->spreads[0]->items.size(), 1u);

  // With a text field focused, Undo goes to the field as the command key and Z, not to the document.
  app.ui_state.palette = "";
  // Focus may take more than one frame to settle; the assertion below makes sure the field has it
  // before Undo is clicked.
  for (int i = 0; i < 3; ++i) h.frame(shell);
  ASSERT_TRUE(h.ctx().text_input_focused());
  // Emptied so that what is found below comes from this one click.
  app.frame_state.menu_input.clear();
  events = {undo_id};
  h.frame(shell);
  // Still 1, so the frame was not undone this time.
  EXPECT_EQ(session.active_doc()->history.undo.size(), 1u);
  // The first of the two events must be a press of Z with the command key and without Shift.
  ASSERT_EQ(app.frame_state.menu_input.size(), 2u);
  const auto* press = std::get_if<ui::event::Key>(&app.frame_state.menu_input[0]);
  ASSERT_NE(press, nullptr);
  EXPECT_EQ(press->key, ui::Key::Z);
  EXPECT_TRUE(press->pressed);
  EXPECT_TRUE(press->modifiers.command);
  EXPECT_FALSE(press->modifiers.shift);
}

}  // namespace native_menu_test
}  // namespace qv::native_menu
