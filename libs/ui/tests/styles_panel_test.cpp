// The Paragraph and Character Styles panels in the headless harness over commands that record their
// calls: the rows and folders they list, the header and its override mark, what clicks, Alt-clicks,
// double clicks, the row menus, the group chooser and the plus button send, and long lists.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "base/utf8.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/painter.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/panels/styles.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace styles_panel_test {

namespace st = panels::styles;

// Malformed JSON in a fixture fails the test but doesn't abort it: the caller gets a default Value
// instead of a dereferenced empty optional.
json::Value js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

// Builds the smallest document the panel needs: one layer, one spread with one 612 by 792 page,
// and the given style names. A slash in a name is kept as is; splitting "X/a" into folder and leaf
// is left to the panel under test.
Document doc_with(std::vector<std::string> paragraph, std::vector<std::string> character = {}) {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  Spread s;
  Page p;
  p.width = 612;
  p.height = 792;
  s.pages = {p};
  // Positions the pages while the spread is still a plain local; the next line moves it into
  // shared storage.
  layout_pages(s.pages);
  doc.spreads.push_back(share(std::move(s)));
  // Appends instead of assigning, so the default styles a new Document starts with stay in front
  // and the given order becomes the document order that the row tests check.
  for (auto& n : paragraph) doc.styles_mut().paragraph.push_back(styles::ParagraphStyle{.name = std::move(n)});
  for (auto& n : character) doc.styles_mut().character.push_back(styles::CharacterStyle{.name = std::move(n)});
  return doc;
}

const std::vector<std::string> kCommands{"type.selectionAttrs",    "style.paragraph.apply", "style.character.apply",
                                         "style.paragraph.create", "style.character.create", "style.breakLink",
                                         "style.group"};

// Draws one styles panel per frame. The body lambda holds `this` and reads `paragraph` anew each
// time, so a test can flip the field and call frame() to switch kinds, and the object must stay
// where it was constructed.
struct Panel : testing::PanelRig {
  bool paragraph = true;

  // Passing nullopt leaves the session without a document, while the default argument gives one
  // with no added styles. The selection answer is set to null before the first frame(), so the
  // panel starts with no text selected.
  explicit Panel(std::optional<Document> doc = doc_with({}), bool para = true) : PanelRig(kCommands), paragraph(para) {
    queries = {"type.selectionAttrs"};
    body = [this](Context& c) { st::list(app, c, paragraph); };
    rec.answer("type.selectionAttrs", json::Value());
    if (doc) rec.session().add_document(DocState(std::move(*doc), std::nullopt));
    frame();
  }
  // Changes only the answer to the next query; the panel shows it after another frame().
  void attrs(std::string_view json) { rec.answer("type.selectionAttrs", js(json)); }
  // Style rows (22 high) as their labels, and folders as "folder X", top to bottom.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      // Style rows are recognised by their exact height, folders by their label prefix. The labels
      // are leaf names, so "X/b" is listed as "b", and a style with an empty name gives an empty
      // string instead of being skipped.
      if (w.role == WidgetRole::Button && (w.rect.height() == 22.0f || w.label.starts_with("folder "))) {
        out.push_back(w.label);
      }
    }
    return out;
  }
  std::vector<std::string> menu_items() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::MenuItem) out.push_back(w.label);
    }
    return out;
  }
  // Finds a style row by its leaf name and returns the first match, so tests that use it need leaf
  // names that are unique in the panel. The record is a copy and keeps the state of the frame it
  // was taken from.
  std::optional<WidgetRecord> row(std::string_view label) const {
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Button && w.label == label && w.rect.height() == 22.0f) return w;
    }
    return std::nullopt;
  }
};

TEST(StylesPanel, NoDocumentDrawsNothing) {
  Panel p(std::nullopt);
  EXPECT_TRUE(p.rows().empty());
  // Even the "No text selected" header is missing when no document is open.
  EXPECT_TRUE(p.labels().empty());
}

TEST(StylesPanel, ListsRowsAndFolders) {
  struct Case {
    bool paragraph;
    std::vector<std::string> names;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases{
      // The default sets: "[No Paragraph Style]" has no row; "[None]" has one.
      {true, {}, {"[Basic Paragraph]"}},
      {false, {}, {"[None]"}},
      // X/a, X/b and a: the row a, then one folder X with a and b in document order.
      {true, {"X/b", "a", "X/a"}, {"[Basic Paragraph]", "a", "folder X", "b", "a"}},
      // A/B/C lies in the folder A/B; no folder A.
      {true, {"A/B/C"}, {"[Basic Paragraph]", "folder A/B", "C"}},
      // Folders in byte order ("Z" before "a"); an empty name is an ungrouped row.
      {false, {"a/x", "Z/y", ""}, {"[None]", "", "folder Z", "y", "folder a", "x"}},
      // A grouped built-in name is a leaf like any other.
      {true, {"G/[None]"}, {"[Basic Paragraph]", "folder G", "[None]"}},
  };
  for (const Case& c : cases) {
    // The names go into the set of the kind being shown; the other set keeps its defaults.
    Panel p(c.paragraph ? doc_with(c.names) : doc_with({}, c.names), c.paragraph);
    EXPECT_EQ(p.rows(), c.rows) << ::testing::PrintToString(c.names);
  }
}

TEST(StylesPanel, FoldersCloseAndKeepTheirState) {
  Panel p(doc_with({"X/a", "Y/b"}));
  ASSERT_TRUE(p.click(WidgetRole::Button, "folder X"));
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"[Basic Paragraph]", "folder X", "folder Y", "b"}));
  // get_temp yields an optional, and an empty one doesn't equal false, so this also proves that
  // the closed state was stored.
  EXPECT_EQ(p.h.ctx().memory().get_temp<bool>(st::folder_key(true, "X")), false);
  EXPECT_FALSE(p.h.ctx().memory().get_temp<bool>(st::folder_key(false, "X")).has_value()) << "kinds apart";
  // Folding is interface state only and must not reach the document through a command.
  EXPECT_TRUE(p.sent().empty());
}

TEST(StylesPanel, HeaderAndCurrentRow) {
  struct Case {
    std::string attrs;
    std::string header;
    std::optional<std::string> filled;
  };
  const std::vector<Case> cases{
      {R"({"paragraphStyle": "Body", "paraOverrides": 2})", "Body+", "Body"},
      {R"({"paragraphStyle": "Body", "paraOverrides": 0})", "Body", "Body"},
      {R"({"paragraphStyle": "Body", "paraOverrides": 2.5})", "Body", "Body"},
      {R"({"paragraphStyle": "Body", "paraOverrides": "2"})", "Body", "Body"},
      // After Break Link: the none-style, which has no row here.
      {R"({"paragraphStyle": "[No Paragraph Style]", "paraOverrides": 3})", "[No Paragraph Style]+", std::nullopt},
      {R"({"paragraphStyle": 7})", "No text selected", std::nullopt},
      {"null", "No text selected", std::nullopt},
  };
  // The plus sign needs a whole number above zero: 2 and 3 add it, while 0, 2.5 and the string "2"
  // don't. A style name that isn't a string counts as no selection at all.
  for (const Case& c : cases) {
    Panel p(doc_with({"Body"}));
    p.attrs(c.attrs);
    p.frame();
    const std::vector<std::string> labels = p.labels();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), c.header) << c.attrs;
    for (const std::string_view name : {"[Basic Paragraph]", "Body"}) {
      // An empty `filled` equals no name, so those cases require both rows to be unselected.
      EXPECT_EQ(p.row(name)->state.selected, c.filled == name) << c.attrs << " " << name;
    }
  }
}

TEST(StylesPanel, ClicksApply) {
  Panel p(doc_with({"Body"}, {"Em"}));
  // With nothing selected a click still applies.
  ASSERT_TRUE(p.click(WidgetRole::Button, "Body"));
  // The modifier stays held across frames until it is reset, so it covers the whole click that
  // follows.
  p.h.held.alt = true;
  ASSERT_TRUE(p.click(WidgetRole::Button, "Body"));
  p.h.held.alt = false;
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(style.paragraph.apply {"clearOverrides":false,"name":"Body"})",
                                                R"(style.paragraph.apply {"clearOverrides":true,"name":"Body"})"}));
  // Switches the same panel to character styles. The sent() call above has already taken the two
  // paragraph commands, so the next one reports only the click on "Em".
  p.paragraph = false;
  p.frame();
  p.h.held.alt = true;
  ASSERT_TRUE(p.click(WidgetRole::Button, "Em"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(style.character.apply {"clearOverrides":true,"name":"Em"})"});
}

TEST(StylesPanel, DoubleClicks) {
  {
    Panel p(doc_with({"Body"}));
    const Pos2 at = p.row("Body")->rect.center();
    // The pointer rests on the row for one frame before the first press, and both presses use the
    // same point so that they count as a double click.
    p.h.move_to(at);
    p.frame();
    p.press_release(at);
    p.press_release(at);
    p.frame();
    EXPECT_EQ(p.sent(), std::vector<std::string>{R"(style.paragraph.apply {"clearOverrides":false,"name":"Body"})"})
        << "the second click applies nothing";
    ASSERT_TRUE(p.app.ui_state.dialog.has_value());
    // The first click has already applied the style; the second opens its options, with the
    // style's name passed as a dialog argument.
    EXPECT_EQ(p.app.ui_state.dialog->id, "paragraphStyleOptions");
    EXPECT_EQ(p.app.ui_state.dialog->s("name"), "Body");
  }
  {
    // "[None]" applies twice and opens nothing.
    Panel p(doc_with({}), false);
    // This row has no options to open, so each press is handled as an ordinary click.
    const Pos2 at = p.row("[None]")->rect.center();
    p.h.move_to(at);
    p.frame();
    p.press_release(at);
    p.press_release(at);
    p.frame();
    EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(style.character.apply {"clearOverrides":false,"name":"[None]"})",
                                                  R"(style.character.apply {"clearOverrides":false,"name":"[None]"})"}));
    EXPECT_FALSE(p.app.ui_state.dialog.has_value());
  }
}

TEST(StylesPanel, RowMenus) {
  struct Case {
    bool paragraph;
    std::string row;
    std::string current;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases{
      {true, "[Basic Paragraph]", "", {"Edit \"[Basic Paragraph]\"\u2026", "Apply \"[Basic Paragraph]\""}},
      {true, "Body", "Body", {"Edit \"Body\"\u2026", "Apply \"Body\"", "Break Link to Style", "Move to Group"}},
      {true, "Body", "Other", {"Edit \"Body\"\u2026", "Apply \"Body\"", "Move to Group"}},
      {false, "[None]", "[None]", {"Apply \"[None]\"", "Break Link to Style"}},
      {false, "[None]", "", {"Apply \"[None]\""}},
  };
  // "Break Link to Style" appears only when the clicked row is the selection's current style. The
  // built-in rows never offer "Move to Group", and "[None]" has no Edit entry either.
  for (const Case& c : cases) {
    Panel p(c.paragraph ? doc_with({"Body"}) : doc_with({}), c.paragraph);
    // An empty `current` keeps the null answer from the constructor, meaning nothing is selected.
    if (!c.current.empty()) {
      p.attrs(std::string(R"({")") + (c.paragraph ? "paragraphStyle" : "characterStyle") + R"(": ")" + c.current + "\"}");
    }
    p.frame();
    ASSERT_TRUE(p.click(WidgetRole::Button, c.row, PointerButton::Secondary));
    EXPECT_EQ(p.menu_items(), c.items) << c.row;
  }
  // What the entries send; each closes the menu.
  Panel p(doc_with({"Body"}));
  p.attrs(R"({"paragraphStyle": "Body"})");
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Body", PointerButton::Secondary));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Apply \"Body\""));
  EXPECT_TRUE(p.menu_items().empty());
  ASSERT_TRUE(p.click(WidgetRole::Button, "Body", PointerButton::Secondary));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Break Link to Style"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Body", PointerButton::Secondary));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Edit \"Body\"\u2026"));
  // Apply from the menu sends no clearOverrides, unlike a click on the row. Break Link names only
  // the kind, and Edit sends nothing because it opens a dialog.
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(style.paragraph.apply {"name":"Body"})",
                                                R"(style.breakLink {"kind":"paragraph"})"}));
  ASSERT_TRUE(p.app.ui_state.dialog.has_value());
  EXPECT_EQ(p.app.ui_state.dialog->id, "paragraphStyleOptions");
  EXPECT_TRUE(p.menu_items().empty());
}

TEST(StylesPanel, MoveToGroup) {
  // Heads/Title: "[No Group]" and the other groups, not its own.
  Panel p(doc_with({"Heads/Title", "Body", "Misc/x", "Zed/y"}));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Title", PointerButton::Secondary));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Move to Group"));
  std::vector<std::string> items = p.menu_items();
  // Skips the row menu's own Edit, Apply and Move to Group entries; what follows belongs to the
  // chooser. Break Link is absent because nothing is selected, and any entry added to the row menu
  // shifts this offset.
  EXPECT_EQ(std::vector<std::string>(items.begin() + 3, items.end()),
            (std::vector<std::string>{"[No Group]", "Misc", "Zed"}));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "[No Group]"));
  // The command carries the full name "Heads/Title", though the row shows only "Title". An empty
  // group takes the style out of its folder.
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(style.group {"group":"","kind":"paragraph","names":["Heads/Title"]})"});
  EXPECT_TRUE(p.menu_items().empty()) << "the menus closed";

  // An ungrouped style lists every group and no "[No Group]".
  ASSERT_TRUE(p.click(WidgetRole::Button, "Body", PointerButton::Secondary));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Move to Group"));
  items = p.menu_items();
  EXPECT_EQ(std::vector<std::string>(items.begin() + 3, items.end()),
            (std::vector<std::string>{"Heads", "Misc", "Zed"}));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Zed"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(style.group {"group":"Zed","kind":"paragraph","names":["Body"]})"});
}

TEST(StylesPanel, NewGroupField) {
  Panel p(doc_with({"Body"}, {"Em"}));
  // The ASSERT macros return from the lambda only, so a failure here is recorded but the test body
  // carries on.
  const auto open_chooser = [&] {
    ASSERT_TRUE(p.click(WidgetRole::Button, "Body", PointerButton::Secondary));
    ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Move to Group"));
    ASSERT_TRUE(p.click(WidgetRole::TextField, "new_style_group"));
  };
  // Only spaces: nothing runs and the text stays.
  open_chooser();
  p.h.type("   ");
  p.frame();
  p.h.key(Key::Enter);
  p.frame();
  p.frame();
  EXPECT_TRUE(p.sent().empty());
  EXPECT_EQ(p.h.ctx().memory().get_temp<std::string>(st::new_group_key(true)), "   ");
  EXPECT_FALSE(p.h.ctx().memory().get_temp<std::string>(st::new_group_key(false)).has_value()) << "kinds apart";
  // Spaces around a name are trimmed; the field empties.
  p.h.ctx().memory().insert_temp(st::new_group_key(true), std::string());
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::TextField, "new_style_group"));
  p.h.type("  Heads  ");
  p.frame();
  p.h.key(Key::Enter);
  p.frame();
  p.frame();
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(style.group {"group":"Heads","kind":"paragraph","names":["Body"]})"});
  // The stored text is an empty string, not a missing entry, which would compare unequal.
  EXPECT_EQ(p.h.ctx().memory().get_temp<std::string>(st::new_group_key(true)), "");
}

TEST(StylesPanel, PlusButtonProposesOneName) {
  for (const bool paragraph : {true, false}) {
    Panel p(doc_with({}), paragraph);
    ASSERT_TRUE(p.click(WidgetRole::Button, "Create New Style from Selection"));
    // The commands are only recorded, so the first click adds no style to the document. Number 1
    // is therefore still free, and the second click proposes it again.
    ASSERT_TRUE(p.click(WidgetRole::Button, "Create New Style from Selection"));
    const std::string expected = paragraph ? R"(style.paragraph.create {"fromSelection":true,"name":"Paragraph Style 1"})"
                                           : R"(style.character.create {"fromSelection":true,"name":"Character Style 1"})";
    EXPECT_EQ(p.sent(), (std::vector<std::string>{expected, expected}));
  }
}

// The row menu's Edit and Apply entries quote the style's name alike, with the language's own marks:
// Apply put English quotes round the name beside Edit's guillemets.
TEST(StylesPanel, RowMenuQuotesTheNameAsTheLanguageDoes) {
  struct Case {
    const char* lang;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"", {"Edit \"Body\"\u2026", "Apply \"Body\""}},
      {"fr", {"Modifier \u00ab Body \u00bb\u2026", "Appliquer \u00ab Body \u00bb"}},
      {"de", {"\u201eBody\u201c bearbeiten\u2026", "\u201eBody\u201c anwenden"}},
      {"ja", {"\u300cBody\u300d\u3092\u7de8\u96c6\u2026", "\u300cBody\u300d\u3092\u9069\u7528"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    Panel p(doc_with({"Body"}));
    p.app.ui_state.language = c.lang;
    p.frame();
    ASSERT_TRUE(p.click(WidgetRole::Button, "Body", PointerButton::Secondary));
    std::vector<std::string> items = p.menu_items();
    // Checked before the resize, which would otherwise pad a short list with empty strings. The
    // resize drops "Move to Group", leaving the two entries that quote the name.
    ASSERT_GE(items.size(), 2u);
    items.resize(2);
    EXPECT_EQ(items, c.items);
  }
}

TEST(StylesPanel, TranslatedBuiltInNames) {
  Panel p(doc_with({}), false);
  p.app.ui_state.language = "ar";
  p.attrs(R"({"characterStyle": "[None]"})");
  p.frame();
  EXPECT_EQ(p.rows().size(), 1u);
}

// In a right-to-left interface (rows mirrored) a style's row reads from the right: its name ends 8
// points inside the row's right edge, as it starts 8 inside its left edge otherwise. A name the user
// gave keeps the direction of its first strong character there: "PDF אב" still reads from the left.
TEST(StylesPanel, MirroredRowsReadFromTheRight) {
  const std::string user = "PDF \u05d0\u05d1";
  for (const bool mirrored : {false, true}) {
    Panel p(doc_with({"Body", user}));
    // Replaces the rig's body to set the direction around the list. The MirroredRows guard is a
    // named local so that it lasts until st::list returns.
    p.body = [&](Context& c) {
      rtl::set_interface_from_right(c, mirrored);
      const rtl::MirroredRows rows(mirrored);
      st::list(p.app, c, true);
    };
    // Lets the new body run once before recording, so the recorder sees a frame that already has
    // the new direction.
    p.frame();
    RecordingPainter rec(&p.h.ctx().fonts());
    p.h.ctx().impl().widget_recorder = &rec;
    p.frame();
    // The recorder is a local declared after the panel and is destroyed first, so the context must
    // not keep pointing at it.
    p.h.ctx().impl().widget_recorder = nullptr;
    for (const std::string& name : {std::string("Body"), user}) {
      const std::optional<WidgetRecord> row = p.row(name);
      ASSERT_TRUE(row) << name << " mirrored " << mirrored;
      const RecordingPainter::Text* text = nullptr;
      for (const auto& op : rec.ops()) {
        if (const auto* x = std::get_if<RecordingPainter::Text>(&op); x && x->galley && x->galley->text() == name) text = x;
      }
      ASSERT_NE(text, nullptr) << name << " mirrored " << mirrored;
      const Rect r = row->rect;
      if (mirrored) {
        // The text's right end is its left position plus its width. With a row ending at 200 and a
        // name 30 wide, the text starts at 162 and ends at 192, which is 8 inside.
        EXPECT_NEAR(text->pos.x + text->galley->size().x, r.max.x - 8.0f, 1.0f) << name;
      } else {
        EXPECT_NEAR(text->pos.x, r.min.x + 8.0f, 1.0f) << name;
      }
      // Collects the glyphs in the order they are laid out, left to right. The two Hebrew letters
      // come out swapped against the stored name, while "PDF" stays first in both directions.
      std::string shown;
      for (const Row& line : text->galley->rows) {
        for (const Glyph& g : line.glyphs) utf8::append(shown, g.chr);
      }
      EXPECT_EQ(shown, name == user ? "PDF \u05d1\u05d0" : name) << "mirrored " << mirrored;
    }
  }
}

TEST(StylesPanel, LongLists) {
  // 10,000 styles in 1,000 groups, and a name of 100 KB.
  std::vector<std::string> names;
  // Style i goes to group i % 1000, so G5 holds s5, s1005, s2005 and so on, ten styles in each
  // group. The leaf number is i itself, which keeps every "s" name unique.
  for (int i = 0; i < 10000; ++i) names.push_back("G" + std::to_string(i % 1000) + "/s" + std::to_string(i));
  names.push_back(std::string(100000, 'n'));
  names.push_back(std::string(50000, 'g') + "/" + std::string(50000, 'l'));
  Panel p(doc_with(names));
  p.attrs(R"({"paragraphStyle": "G5/s5", "paraOverrides": 1})");
  p.frame();
  std::size_t folders = 0;
  for (const WidgetRecord& w : p.h.widgets()) folders += w.label.starts_with("folder ") ? 1 : 0;
  // The 1,000 numbered groups plus the one with the 50,000-character name; the 100,000-character
  // name has no slash and adds no folder.
  EXPECT_EQ(folders, 1001u);
  EXPECT_TRUE(p.row("s5")->state.selected);
  // The group list is sorted and free of duplicates: "b" occurs twice but is listed once after
  // "a", and the ungrouped "c" adds nothing.
  EXPECT_EQ(st::group_list(std::vector<std::string_view>{"b/x", "a/y", "b/z", "c"}),
            (std::vector<std::string_view>{"a", "b"}));
}

}  // namespace styles_panel_test
}  // namespace qv::ui
