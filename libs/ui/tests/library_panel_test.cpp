// The Library panel in the headless harness over commands that record their calls: the conveyor's
// heading, names and hint, the library's empty states, item rows and their buttons, what each
// control sends (the dialogs included, cancelled and missing) and which failures are prefixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "doc/story/tracked.hpp"
#include "engine/library/commands.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panels/library.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace library_panel_test {

// PanelRig is given these names as the commands to record. `library.list` is among them, yet
// `sent()` leaves it out because the fixture names it in `queries`, so tests that compare `sent()`
// see only what a click caused.
const std::vector<std::string> kCommands{"library.list", "library.new",   "library.open",  "library.add",
                                         "library.place", "library.remove", "conveyor.clear"};

// Takes literals written in this file, so the result is unwrapped without a check; not for text
// that may fail to parse.
json::Value parse(std::string_view text) { return json::parse(text).value(); }

// Two items, and an element without a name or index.
const char* const kItems = R"([{"index": 0, "name": "Logo", "description": "x"},
    {"index": 1, "name": "2 objects", "description": ""}, {"description": "lost"}])";

// Draws the panel over a prepared answer to `library.list`. Session state, selection, language and
// `chosen` are set on the fixture before `frame()`, since a frame draws from what is there at that
// moment.
struct Panel : testing::PanelRig {

  // `std::nullopt` makes the listing fail, as with no library open. That differs from the text
  // "null", which is a successful answer holding a JSON null and stands for an open library with
  // nothing in it.
  explicit Panel(std::optional<std::string_view> listed = kItems) : PanelRig(kCommands) {
    body = [this](Context& c) { panels::library::show(app, c); };
    queries = {"library.list"};
    if (listed) {
      rec.answer("library.list", parse(*listed));
    } else {
      rec.answer("library.list", std::unexpected(EngineError::unavailable("library.list", "no library open")));
    }
    stand_in_dialogs();
  }
  // A document whose selection holds `selected`.
  void document(std::vector<ItemId> selected) {
    // The document is empty, so the selected ids name no item in it. That is enough here, as the
    // panel looks at whether the selection is empty and not at the items.
    rec.session().add_document(DocState(Document{}, std::nullopt));
    rec.session().active_doc()->selection.items = std::move(selected);
  }
  // Finds a button among those drawn by the last frame, so call `frame()` first; the result is
  // empty when no button has that label.
  std::optional<WidgetRecord> button(std::string_view label) const { return h.find(WidgetRole::Button, label); }
};

// A missing name, a name that is not a string and an entry that is not an object all yield an
// empty string rather than an error.
TEST(LibraryPanel, ItemNames) {
  const struct {
    const char* entry;
    const char* name;
  } cases[] = {
      {R"({"index": 0, "name": "Logo"})", "Logo"}, {R"({"name": ""})", ""}, {R"({"name": 7})", ""},
      {R"({"index": 1})", ""},                     {R"("Logo")", ""},       {"null", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(panels::library::item_name(parse(c.entry)), c.name) << c.entry;
}

TEST(LibraryPanel, TheConveyorShowsItsNamesOrTheHint) {
  {
    Panel p;
    p.frame();
    EXPECT_TRUE(p.has_label("Conveyor (0)"));
    EXPECT_TRUE(p.has_label("Collect objects with the Content Collector (B); place them with the Content Placer."));
    EXPECT_FALSE(p.button("Clear"));
  }
  Panel p;
  // The single byte stands for an entry's content, which plays no part in the heading or the list
  // of names. The conveyor belongs to the session, so no document is needed.
  for (const char* name : {"a", "b", "c"}) p.rec.session().conveyor.emplace_back(name, std::vector<std::uint8_t>{1});
  p.frame();
  EXPECT_TRUE(p.has_label("Conveyor (3)"));
  EXPECT_TRUE(p.has_label("a, b, c"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Clear"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{"conveyor.clear {}"});
}

// The engine's kind words name the conveyor's entries in English; the panel shows them in the
// interface's language, a line object as a line rather than a line of text, and any other name as it
// is.
TEST(LibraryPanel, TheConveyorShowsItsKindsInTheInterfaceLanguage) {
  // The empty language gives the English words. In the French case "ellipse" is spelt the same in
  // both languages, so "tracé" is what shows the translation, and "Logo" shows that other names
  // pass through.
  const struct {
    const char* language;
    std::vector<std::string> names;
    const char* shown;
  } cases[] = {
      {"", {"rectangle", "text frame", "line"}, "rectangle, text frame, line"},
      {"de", {"rectangle", "text frame", "line", "group"}, "Rechteck, Textrahmen, Linie, Gruppe"},
      {"fr", {"ellipse", "path", "Logo"}, "ellipse, tracé, Logo"},
      {"zh", {"image", "polygon"}, "图像, 多边形"},
      {"ja", {"group", "path", "line"}, "グループ, パス, 線"},
      {"uk", {"line", "text frame"}, "лінія, текстовий фрейм"},
      {"pt-br", {"path", "image"}, "demarcador, imagem"},
      {"it", {"rectangle", "ellipse"}, "rettangolo, ellisse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    Panel p;
    p.app.ui_state.language = c.language;
    for (const std::string& name : c.names) p.rec.session().conveyor.emplace_back(name, std::vector<std::uint8_t>{1});
    p.frame();
    // The whole joined label is compared, so the order of the entries and the comma between them
    // are checked along with the words.
    EXPECT_TRUE(p.has_label(c.shown));
  }
}

TEST(LibraryPanel, EmptyStates) {
  {
    Panel p(std::nullopt);
    // With an object selected, the missing Add Selection button can only be due to there being no
    // library.
    p.document({ItemId{1}});
    p.frame();
    EXPECT_TRUE(p.has_label("No library open."));
    EXPECT_EQ(p.buttons(), (std::vector<std::string>{"New Library\u2026", "Open\u2026"}));
    EXPECT_TRUE(p.app.ui_state.status.empty()) << "a failed listing reaches no status message";
  }
  // An empty array, an object and a null all count as an open library without items.
  for (const char* listed : {"[]", "{}", "null"}) {
    Panel p(listed);
    p.frame();
    EXPECT_FALSE(p.has_label("No library open.")) << listed;
    EXPECT_TRUE(p.has_label("The library is empty. Select objects and Add Selection.")) << listed;
    EXPECT_EQ(p.buttons(), (std::vector<std::string>{"New Library\u2026", "Open\u2026", "Add Selection"})) << listed;
  }
}

TEST(LibraryPanel, AddSelectionNeedsASelectedObject) {
  const struct {
    bool document;
    std::vector<ItemId> selected;
    bool enabled;
  } cases[] = {{false, {}, false}, {true, {}, false}, {true, {ItemId{4}}, true}};
  for (const auto& c : cases) {
    Panel p;
    if (c.document) p.document(c.selected);
    p.frame();
    const auto add = p.button("Add Selection");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->state.enabled, c.enabled) << c.selected.size();
    // Clicks by position, so the disabled button gets the pointer too and must send nothing.
    p.click_at(add->rect.center());
    EXPECT_EQ(p.sent(), c.enabled ? std::vector<std::string>{"library.add {}"} : std::vector<std::string>{});
  }
}

TEST(LibraryPanel, RowsShowNamesWithPlaceThenDeleteAtTheRightEnd) {
  Panel p;
  p.frame();
  EXPECT_TRUE(p.has_label("Logo"));
  EXPECT_TRUE(p.has_label("2 objects"));
  EXPECT_FALSE(p.has_label("x")) << "descriptions are not shown";
  const std::vector<WidgetRecord> place = p.widgets_of(WidgetRole::Button, "Place");
  const std::vector<WidgetRecord> remove = p.widgets_of(WidgetRole::Button, "Delete");
  // Three rows, not two: the element without a name or index keeps its row and both its buttons.
  ASSERT_EQ(place.size(), 3u);
  ASSERT_EQ(remove.size(), 3u);
  const auto name = p.h.find(WidgetRole::Label, "Logo");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_LT(place[i].rect.max.x, remove[i].rect.min.x);
    EXPECT_GT(remove[i].rect.max.x, 290.0f) << "Delete ends the row at the panel's right edge";
    EXPECT_NEAR(place[i].rect.center().y, remove[i].rect.center().y, 0.5f);
  }
  EXPECT_LT(name->rect.max.x, place[0].rect.min.x);
  EXPECT_NEAR(name->rect.center().y, place[0].rect.center().y, 1.5f);
  EXPECT_LT(place[0].rect.max.y, place[1].rect.min.y + 0.5f);
}

// The index comes from the entry and not from the row's position: the third row, whose entry has
// none, sends null rather than 2.
TEST(LibraryPanel, RowButtonsSendTheIndexAsListed) {
  const struct {
    const char* label;
    std::size_t row;
    const char* sent;
  } cases[] = {
      {"Place", 0, R"(library.place {"index":0})"},
      {"Delete", 1, R"(library.remove {"index":1})"},
      {"Place", 2, R"(library.place {"index":null})"},
      {"Delete", 2, R"(library.remove {"index":null})"},
  };
  for (const auto& c : cases) {
    Panel p;
    p.frame();
    const std::vector<WidgetRecord> found = p.widgets_of(WidgetRole::Button, c.label);
    ASSERT_GT(found.size(), c.row) << c.label;
    p.click_at(found[c.row].rect.center());
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.sent}) << c.label << " " << c.row;
  }
}

// Cancelling differs between the two: New Library still sends its command with a null path, while
// Open sends nothing.
TEST(LibraryPanel, DialogButtons) {
  const struct {
    const char* label;
    bool cancelled;
    const char* asked;
    std::vector<std::string> sent;
  } cases[] = {
      {"New Library\u2026", false, "save Library.qvlib", {R"(library.new {"path":"/tmp/picked"})"}},
      {"New Library\u2026", true, "save Library.qvlib", {R"(library.new {"path":null})"}},
      {"Open\u2026", false, "open library", {R"(library.open {"path":"/tmp/picked"})"}},
      {"Open\u2026", true, "open library", {}},
  };
  for (const auto& c : cases) {
    Panel p;
    if (!c.cancelled) p.chosen = std::filesystem::path("/tmp/picked");
    p.frame();
    ASSERT_TRUE(p.click(WidgetRole::Button, c.label));
    EXPECT_EQ(p.asked, std::vector<std::string>{c.asked}) << c.label;
    EXPECT_EQ(p.sent(), c.sent) << c.label << (c.cancelled ? " cancelled" : "");
  }
  // Without dialogs on the platform New Library… and Open… ask in the window's path field, which makes
  // or opens the library with the path it is given.
  Panel p;
  p.app.services.save_file = nullptr;
  p.app.services.pick_file = nullptr;
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "New Library\u2026"));
  ASSERT_TRUE(p.app.file_picking.path_picker_action);
  EXPECT_EQ(p.app.file_picking.path_picker_action->command, "library.new");
  // Only the ending is compared, as the folder before it is not fixed by the test.
  EXPECT_TRUE(p.app.file_picking.path_picker_text.ends_with("/Library.qvlib")) << p.app.file_picking.path_picker_text;
  // Closes the path field before the next button is clicked. The action then has to change from
  // `library.new` to `library.open`, which shows that the second click set it.
  p.app.file_picking.path_picker.reset();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Open\u2026"));
  ASSERT_TRUE(p.app.file_picking.path_picker_action);
  EXPECT_EQ(p.app.file_picking.path_picker_action->command, "library.open");
  // Choosing a path is still pending, so neither click has run a command.
  EXPECT_EQ(p.sent(), std::vector<std::string>{});
}

TEST(LibraryPanel, FailuresOfOpenAddAndPlaceArePrefixed) {
  const struct {
    const char* label;
    const char* command;
    bool prefixed;
  } cases[] = {
      {"Open\u2026", "library.open", true},     {"Add Selection", "library.add", true},
      {"Place", "library.place", true},         {"New Library\u2026", "library.new", false},
      {"Delete", "library.remove", false},
  };
  for (const auto& c : cases) {
    Panel p;
    // Add Selection is enabled only with a selection, and Open sends its command only when a path
    // is chosen; without these two lines those cases would never reach the failing answer.
    p.document({ItemId{1}});
    p.chosen = std::filesystem::path("/tmp/picked");
    p.rec.answer(c.command, std::unexpected(EngineError::bad_params(c.command, "no item 3")));
    p.frame();
    ASSERT_TRUE(p.click(WidgetRole::Button, c.label));
    // For Open the status reads "Library: invalid parameters for `library.open`: no item 3"; for
    // Delete the same form of message stands without the prefix.
    const std::string error = "invalid parameters for `" + std::string(c.command) + "`: no item 3";
    EXPECT_EQ(p.app.ui_state.status, (c.prefixed ? "Library: " : "") + error) << c.label;
  }
}

TEST(LibraryPanel, AsksForTheListOnlyWhenTheLibraryChanges) {
  Panel p;
  // Counts in the full record of calls, since `sent()` omits the listing.
  const auto lists = [&] {
    return std::ranges::count_if(p.rec.calls(), [](const auto& call) { return call.name == "library.list"; });
  };
  p.frame();
  p.frame();
  EXPECT_EQ(lists(), 1);
  p.rec.answer("library.list", parse(R"([{"index": 0, "name": "Moved"}])"));
  // The new answer alone would not be fetched; the panel asks again because the revision differs
  // from the one it last listed at.
  p.rec.session().library_revision = qv::detail::next_stamp();
  p.frame();
  EXPECT_EQ(lists(), 2);
  EXPECT_TRUE(p.has_label("Moved"));
  EXPECT_FALSE(p.has_label("Logo"));
}

}  // namespace library_panel_test
}  // namespace qv::ui
