// The window chrome in the harness over a real session: the application bar (title, Home, Share,
// Support, the workspace menu), the start screen (alignment, hover, the preset cards and their
// captions and previews), the community card, and the document tabs (texts, widths, closing and
// activating), with the sanitizers' edge cases (many tabs, huge and invalid titles).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "engine/help/links.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/theme.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/app.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/chrome/chrome.hpp"
#include "ui/menus.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/panel_docking/commands.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/session_window.hpp"

namespace qv::ui {
namespace chrome_test {

json::Value params(std::string_view text) { return *json::parse(text); }

struct Window : testing::SessionWindow {
  using SessionWindow::SessionWindow;
  void new_doc(std::string_view args = "{}") { ASSERT_TRUE(session.execute("file.new", params(args))); }
  void edit() { ASSERT_TRUE(session.execute("frame.create", params(R"({"rect": [0, 0, 50, 50]})"))); }
  std::optional<WidgetRecord> find(WidgetRole role, std::string_view label) const { return h.find(role, label); }
  bool click(WidgetRole role, std::string_view label) {
    const bool ok = h.click(host, role, label);
    frames(2);
    return ok;
  }
};

// ---- The application bar ----

TEST(AppBar, TitleHomeShareAndSupport) {
  Window w;
  auto home = w.find(WidgetRole::Button, "Home");
  ASSERT_TRUE(home);
  EXPECT_TRUE(home->state.selected);  // no document
  EXPECT_TRUE(w.find(WidgetRole::Label, "Vantrel Design"));
  EXPECT_EQ(chrome::window_title(w.app.session()), "Vantrel Design");

  w.app.ui_state.status = "before";
  ASSERT_TRUE(w.click(WidgetRole::Button, "Home"));
  EXPECT_EQ(w.app.ui_state.status, "Home");
  ASSERT_TRUE(w.click(WidgetRole::Button, "Share"));
  EXPECT_EQ(w.app.ui_state.status, "Export a PDF, IDML or package to share \u2014 no cloud account needed.");
  ASSERT_TRUE(w.click(WidgetRole::Button, "Support"));
  EXPECT_EQ(w.h.opened_urls, std::vector<std::string>{std::string(*links::get("discord"))});

  // A document with an Arabic title: the title isolated, so the prefix keeps its place.
  w.new_doc();
  w.session.docs.back().path = "/tmp/\u0645\u062c\u0644\u0629.quorvel";
  w.frames(2);
  EXPECT_EQ(chrome::window_title(w.app.session()), "Vantrel Design \u2014 \u2068\u0645\u062c\u0644\u0629.quorvel\u2069");
  EXPECT_TRUE(w.find(WidgetRole::Label, chrome::window_title(w.app.session())));
  EXPECT_FALSE(w.find(WidgetRole::Button, "Home")->state.selected);
  w.session.docs.back().path = "/tmp/plain.quorvel";
  EXPECT_EQ(chrome::window_title(w.app.session()), "Vantrel Design \u2014 plain.quorvel");
}

// The search placeholder is a field to assistive technology and takes the keyboard focus, by a click
// or by Tab, though nothing is attached to it; another click moves the focus on.
TEST(AppBar, TheSearchPlaceholderTakesFocus) {
  Window w;
  w.frames(2);
  auto search = w.find(WidgetRole::TextField, "Search");
  ASSERT_TRUE(search);
  EXPECT_FALSE(search->state.focused);
  ASSERT_TRUE(w.click(WidgetRole::TextField, "Search"));
  EXPECT_TRUE(w.find(WidgetRole::TextField, "Search")->state.focused);
  EXPECT_EQ(w.app.ui_state.status, "");  // nothing behind it
  ASSERT_TRUE(w.click(WidgetRole::Button, "Home"));
  EXPECT_FALSE(w.find(WidgetRole::TextField, "Search")->state.focused);
  // Tab from the bar's buttons reaches it.
  bool reached = false;
  for (int i = 0; i < 8 && !reached; ++i) {
    w.h.key(Key::Tab);
    w.frames(2);
    reached = w.find(WidgetRole::TextField, "Search")->state.focused;
  }
  EXPECT_TRUE(reached);
}

// A document with a text frame of "ab" and the caret clicked into it with the type tool, as a person
// does: the canvas has the keyboard.
struct TypingWindow : Window {
  TypingWindow() {
    new_doc();
    session.set_tool("type");
    EXPECT_TRUE(session.execute("frame.create",
                                params(R"({"rect": [36, 36, 400, 300], "content": "text", "text": "ab"})")));
    frames(3);
    click_text();
  }
  const TextSel& caret() const { return *session.active_doc()->selection.text; }
  std::string text() const {
    const TextSel& at = caret();
    return std::string(session.active_doc()->document->text_story(at.story, at.cell)->text);
  }
  // At the end of the text; `x` other than the last click's, so that two clicks make no double click.
  void click_text(double x = 60) {
    const canvas::Xf xf = canvas::Xf::of(*app.view(), *app.panes.canvas_rect);
    const Pos2 in_text = xf.to_screen(
        tools::CanvasLayout::make(*session.active_doc()->document, false).slots[0].xf.apply({x, 40}));
    h.press(in_text).release(in_text);
    frames(3);
    ASSERT_TRUE(session.active_doc()->selection.text);
  }
  void click_at(Pos2 at) {
    h.press(at).release(at);
    frames(3);
  }
  bool search_focused() const { return find(WidgetRole::TextField, "Search")->state.focused; }
};

// While the search placeholder, a panel icon of the rail or a floating panel window's tab has the
// keyboard focus, what is typed goes nowhere: not into the story under the caret, which the person is
// not looking at (typed there, "balance" ended up in the text). Escape, or a click on the text, gives
// the keys back to the story, the caret where it was. Enter and Space on an icon or a tab are its
// click, so they are typed at the box only.
TEST(AppBar, KeysTypedWhileAnItemHasTheFocusDoNotReachTheStory) {
  struct Holder {
    const char* what;
    WidgetRole role;
    const char* label;
    bool by_tab;  // reached by Tab from the Search box rather than clicked
    bool docked;  // the panels in a dock arrangement, whose rail icons leave the rail when opened
    const char* floats = nullptr;  // a panel floated beforehand, whose window's tab is the holder
  };
  const Holder holders[] = {
      {"the Search box", WidgetRole::TextField, "Search", false, false},
      {"a rail icon reached by Tab", WidgetRole::Button, "Stroke", true, true},
      {"a floating window's tab, clicked", WidgetRole::Tab, "Swatches", false, true, "swatches"},
  };
  struct Case {
    const char* what;
    std::function<void(testing::Harness&)> type;
    bool clicks_a_button;
  };
  const Case cases[] = {
      {"letters", [](testing::Harness& h) { h.type("balance"); }, false},
      {"Enter", [](testing::Harness& h) { h.key(Key::Enter); }, true},
      {"Backspace", [](testing::Harness& h) { h.key(Key::Backspace); }, false},
      {"an arrow", [](testing::Harness& h) { h.key(Key::ArrowLeft); }, false},
      {"a paste", [](testing::Harness& h) { h.event(event::Paste{"pasted"}); }, false},
      {"the undo key", [](testing::Harness& h) { h.key(Key::Z, Modifiers{.ctrl = true, .command = true}); }, false},
  };
  for (const Holder& at : holders) {
    for (const Case& c : cases) {
      if (c.clicks_a_button && at.role != WidgetRole::TextField) continue;
      for (const bool by_escape : {true, false}) {
        SCOPED_TRACE(std::string(at.what) + ", " + c.what +
                     (by_escape ? ", given back by Escape" : ", given back by a click"));
        TypingWindow w;
        if (at.docked) {
          w.app.ui_state.docking = panel_docking::legacy(w.app.ui_state);
          w.frames(2);
        }
        if (at.floats != nullptr) {
          ASSERT_TRUE(w.app.run("window.panel.float",
                                params(std::string(R"({"x": 700, "y": 400, "panel": ")") + at.floats + "\"}")));
          w.frames(3);
          w.click_text(90);  // opened, the window's tab took the focus
        }
        w.h.type("c");  // typed, so that there is a keystroke to undo
        w.frames(3);
        ASSERT_EQ(w.text(), "abc");
        const TextSel before = w.caret();
        const auto focused = [&] {
          const std::optional<WidgetRecord> r = w.find(at.role, at.label);
          return r && r->state.focused;
        };
        if (at.by_tab) {
          ASSERT_TRUE(w.click(WidgetRole::TextField, "Search"));
          w.h.key(Key::Tab);
          w.frames(2);
        } else {
          ASSERT_TRUE(w.click(at.role, at.label));
        }
        ASSERT_TRUE(focused());
        c.type(w.h);
        w.frames(3);
        EXPECT_EQ(w.text(), "abc");
        EXPECT_EQ(w.caret(), before);
        EXPECT_TRUE(focused());
        if (by_escape) {
          w.h.key(Key::Escape);
          w.frames(3);
          // The Escape only gave the focus up: the caret stays in the text, where it was.
          ASSERT_TRUE(w.session.active_doc()->selection.text);
          EXPECT_EQ(w.caret(), before);
        } else {
          w.click_text(120);
        }
        EXPECT_FALSE(focused());
        w.h.type("x");
        w.frames(3);
        EXPECT_EQ(w.text(), "abcx");
      }
    }
  }
}

// While a menu of the bar or a drop-down's list is open, what is typed does not reach the story under
// the caret, behind it: the canvas took letters, Backspace and arrows typed at an open Edit menu or
// workspace list into the text the person was not looking at. Closed by a click on the text, the
// keys go to the story again.
TEST(AppBar, KeysTypedWhileAMenuOrAListIsOpenDoNotReachTheStory) {
  struct Case {
    const char* what;
    const char* opener;  // the menu item clicked
    const char* entry;   // an entry of what it opens
  };
  const Case cases[] = {
      {"the Edit menu", "Edit", "Select All"},
      {"the workspace list", "Essentials \u25be", "Advanced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TypingWindow w;
    w.h.type("c");
    w.frames(3);
    ASSERT_EQ(w.text(), "abc");
    const TextSel before = w.caret();
    ASSERT_TRUE(w.click(WidgetRole::MenuItem, c.opener));
    ASSERT_TRUE(w.find(WidgetRole::MenuItem, c.entry));
    EXPECT_TRUE(w.h.ctx().popup_open());
    w.h.type("balance");
    w.h.key(Key::Backspace);
    w.h.key(Key::ArrowLeft);
    w.frames(3);
    EXPECT_EQ(w.text(), "abc");
    EXPECT_EQ(w.caret(), before);
    EXPECT_TRUE(w.h.ctx().popup_open()) << "still open (an arrow may move to the next menu)";
    w.click_text(120);
    EXPECT_FALSE(w.h.ctx().popup_open());
    w.h.type("x");
    w.frames(3);
    EXPECT_EQ(w.text(), "abcx");
  }
}

// The native menu bar's editing entries, chosen while the Search box or a rail icon holds the
// keyboard, act on the document as they do with nothing focused: neither item can take them, and the
// entries, shown enabled, were turned into keys that the item threw away.
TEST(AppBar, NativeEditEntriesActOnTheDocumentWhileAnItemHoldsTheKeyboard) {
  struct Case {
    std::vector<const char*> chosen;
    const char* text;  // the story after them
  };
  const Case cases[] = {
      {{"edit.undo"}, "ab"},
      {{"edit.undo", "edit.redo"}, "abc"},
      {{"edit.selectAll", "edit.cut"}, ""},
      {{"edit.selectAll", "edit.copy", "edit.paste", "edit.paste"}, "abcabc"},
  };
  for (const bool icon : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(icon ? "a rail icon" : "the Search box") + ", then " + c.chosen.back());
      TypingWindow w;
      if (icon) {
        w.app.ui_state.docking = panel_docking::legacy(w.app.ui_state);
        w.frames(2);
      }
      w.h.type("c");  // typed, so that there is a keystroke to undo
      w.frames(3);
      ASSERT_EQ(w.text(), "abc");
      ASSERT_TRUE(w.click(WidgetRole::TextField, "Search"));
      if (icon) {
        w.h.key(Key::Tab);
        w.frames(2);
      }
      const std::optional<WidgetRecord> holder =
          icon ? w.find(WidgetRole::Button, "Stroke") : w.find(WidgetRole::TextField, "Search");
      ASSERT_TRUE(holder && holder->state.focused);
      ASSERT_TRUE(w.h.ctx().text_input_focused());
      for (const char* id : c.chosen) {
        SCOPED_TRACE(id);
        EXPECT_EQ(menus::native_menu_enabled(w.app, w.h.ctx(), id), menus::menu_enabled(w.app, id));
        menus::activate_native(w.app, w.h.ctx(), id, json::Value());
        w.frames(3);
      }
      EXPECT_EQ(w.text(), c.text);
      EXPECT_TRUE(w.app.frame_state.menu_input.empty()) << "no keys for the item to throw away";
    }
  }
}

// A click on an empty part of the application bar leaves Tab with the text: the toolkit's own Tab
// would have focused the bar's Search box, the first field of the window the click focused, while
// the caret stayed in the text, and every later Tab walked the interface instead.
TEST(AppBar, AClickOnAnEmptyPartOfTheBarLeavesTabWithTheText) {
  struct Case {
    const char* what;
    bool table;
    bool search_before;  // the Search box had the focus before the text was clicked
    bool menu_open;      // the click closes the Type menu, opened from the bar
  };
  const Case cases[] = {
      {"in a frame", false, false, false},
      {"in a table", true, false, false},
      {"after the Search box had the focus", false, true, false},
      {"closing an open menu", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TypingWindow w;
    if (c.search_before) {
      ASSERT_TRUE(w.click(WidgetRole::TextField, "Search"));
      w.click_text(120);
    }
    if (c.table) {
      ASSERT_TRUE(w.session.execute("table.insert", params(R"({"rows": 2, "cols": 4})")));
      w.frames(3);
    }
    const TextSel before = w.caret();
    const auto title = w.find(WidgetRole::Label, chrome::window_title(w.app.session()));
    ASSERT_TRUE(title);
    if (c.menu_open) {
      ASSERT_TRUE(w.click(WidgetRole::MenuItem, "Type"));
      ASSERT_TRUE(w.find(WidgetRole::MenuItem, "Align Center"));
    }
    w.click_at(title->rect.center());
    EXPECT_FALSE(w.find(WidgetRole::MenuItem, "Align Center"));
    EXPECT_EQ(w.caret(), before);
    for (int i = 1; i <= 3; ++i) {
      w.h.key(Key::Tab);
      w.frames(3);
      if (c.table) {
        ASSERT_TRUE(w.caret().cell);
        EXPECT_EQ(w.caret().cell->col, static_cast<std::uint64_t>(i)) << "Tab " << i;
      } else {
        EXPECT_EQ(w.caret().focus, before.focus + static_cast<std::size_t>(i)) << "Tab " << i;
      }
      EXPECT_FALSE(w.search_focused()) << "Tab " << i;
    }
  }
}

TEST(AppBar, TitleOnlyWhereItClearsBothGroups) {
  // Wide: the title shows; narrow: it would come within 12 points of a group and is left out.
  Window wide({1440.0f, 600.0f});
  EXPECT_TRUE(wide.find(WidgetRole::Label, "Vantrel Design"));
  Window narrow({900.0f, 600.0f});
  EXPECT_FALSE(narrow.find(WidgetRole::Label, "Vantrel Design"));
  // Narrower than both groups: the row runs past the window and the right-hand group keeps its place
  // after the menus.
  Window tiny({500.0f, 600.0f});
  const auto support = tiny.find(WidgetRole::Button, "Support");
  const auto help = tiny.find(WidgetRole::MenuItem, "Help");
  ASSERT_TRUE(support && help);
  EXPECT_GE(support->rect.min.x, help->rect.max.x);
}

TEST(AppBar, WorkspaceMenu) {
  struct Case {
    const char* name;
    std::string current;
    std::vector<std::string> saved;
    int marked;  // entries marked
    bool delete_entry;
  };
  const Case cases[] = {
      {"no saved workspaces", "Essentials", {}, 1, false},
      {"a saved Essentials", "Essentials", {"Essentials"}, 2, true},
      {"an unknown current name", "Mine", {"My Layout"}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.app.ui_state.workspace = c.current;
    for (const std::string& name : c.saved) w.app.ui_state.custom_workspaces.push_back(SavedWorkspace{.name = name});
    w.frames(2);
    ASSERT_TRUE(w.click(WidgetRole::MenuItem, c.current + " \u25be"));
    int marked = 0;
    std::size_t entries = 0;
    for (const WidgetRecord& r : w.h.widgets()) {
      if (r.role != WidgetRole::MenuItem) continue;
      const bool builtin = std::ranges::find(chrome::kWorkspaces, r.label) != std::end(chrome::kWorkspaces);
      const bool saved = std::ranges::find(c.saved, r.label) != c.saved.end();
      if (builtin || saved) {
        ++entries;
        marked += r.state.selected;
      }
    }
    EXPECT_EQ(entries, 7 + c.saved.size());
    EXPECT_EQ(marked, c.marked);
    EXPECT_TRUE(w.find(WidgetRole::MenuItem, "Reset " + c.current));
    EXPECT_EQ(w.find(WidgetRole::MenuItem, "Delete Workspace").has_value(), c.delete_entry);
    // A built-in entry runs "window.workspace", which is not part of the program yet: its error is the
    // command's, and the menu closes.
    ASSERT_TRUE(w.click(WidgetRole::MenuItem, "Book"));
    EXPECT_FALSE(w.find(WidgetRole::MenuItem, "Book"));
  }
}

// In English the bar holds Home at the left end with the menus after it, the title centred, and the
// search field, the workspace switcher, Share and Support from the right edge leftwards. In Arabic it
// is the mirror image: Home at the right end with File next to it and the other menus leftwards, the
// search field at the left end (the bar stood in its English order there while the rest of the window
// was mirrored). The boxes compared are those that take the clicks, so a click lands where each part
// is drawn.
TEST(AppBar, LaidOutInTheEnglishOrderOrMirroredInArabic) {
  constexpr float kWidth = 1440.0f;
  struct Bar {
    Rect home, search, workspace, share, support, title;
    std::vector<Rect> menus;  // in table order
  };
  const auto bar = [&](std::string_view lang) {
    Window w({kWidth, 900.0f});
    w.new_doc();
    (void)w.app.run("app.language", params("{\"lang\": \"" + std::string(lang) + "\"}"));
    w.frames(3);
    const auto rect = [&](WidgetRole role, std::string_view label) {
      const std::optional<WidgetRecord> r = w.find(role, label);
      EXPECT_TRUE(r) << label;
      return r ? r->rect : Rect{};
    };
    Bar b;
    b.home = rect(WidgetRole::Button, i18n::tr(lang, "Home"));
    b.search = rect(WidgetRole::TextField, i18n::tr(lang, "Search"));
    b.workspace = rect(WidgetRole::MenuItem, std::string(i18n::workspace_name(lang, "Essentials")) + " \u25be");
    b.share = rect(WidgetRole::Button, i18n::tr(lang, "Share"));
    b.support = rect(WidgetRole::Button, i18n::tr(lang, "Support"));
    b.title = rect(WidgetRole::Label, chrome::window_title(w.app.session()));
    for (const menus::Menu& m : menus::menu_tree()) b.menus.push_back(rect(WidgetRole::MenuItem, i18n::tr(lang, m.title)));
    return b;
  };
  for (const std::string_view lang : {"", "ar"}) {
    SCOPED_TRACE(lang);
    Bar b = bar(lang);
    ASSERT_EQ(b.menus.size(), 9u);
    // Arabic boxes reflected about the bar's row (from 8 to the width less 10), so that both languages
    // meet the same checks.
    if (lang == "ar") {
      const auto flip = [&](Rect& r) { r = Rect{{8.0f + kWidth - 10.0f - r.max.x, r.min.y}, {8.0f + kWidth - 10.0f - r.min.x, r.max.y}}; };
      for (Rect* r : {&b.home, &b.search, &b.workspace, &b.share, &b.support, &b.title}) flip(*r);
      for (Rect& r : b.menus) flip(r);
    }
    // The menus in the order they stand from Home: the table's.
    const std::vector<Rect>& standing = b.menus;
    EXPECT_FLOAT_EQ(b.home.min.x, 8.0f);
    EXPECT_GT(standing.front().min.x, b.home.max.x);
    EXPECT_LT(standing.front().min.x, b.home.max.x + 6.0f + 1.0f) << "the first title right after Home";
    for (std::size_t i = 1; i < 9; ++i) {
      EXPECT_LE(standing[i - 1].max.x, standing[i].min.x + 0.01f) << i;
      EXPECT_GT(standing[i - 1].max.x + 1.0f, standing[i].min.x) << i << ": no gap between titles";
    }
    EXPECT_LT(standing.back().max.x + 12.0f, b.title.min.x);
    EXPECT_NEAR(b.title.center().x, 8.0f + (kWidth - 18.0f) * 0.5f, 1.0f);
    // The right-hand group from the right edge: search, switcher, Share, Support.
    EXPECT_FLOAT_EQ(b.search.max.x, kWidth - 10.0f - 4.0f);
    EXPECT_LT(b.workspace.max.x, b.search.min.x);
    EXPECT_LT(b.share.max.x, b.workspace.min.x);
    EXPECT_LT(b.support.max.x, b.share.min.x);
    EXPECT_LT(b.title.max.x + 12.0f, b.support.min.x);
  }
}

// ---- The start screen and the community card ----

TEST(StartScreen, PresetCardsCaptionsAndPreviews) {
  struct Case {
    const char* name;
    float w, h;
    const char* caption;
  };
  const Case cases[] = {{"Letter", 61.82f, 80.0f, "51p0 \u00d7 66p0"},
                        {"A4", 56.57f, 80.0f, "210 mm \u00d7 297 mm"},
                        {"Business Card", 80.0f, 45.71f, "21p0 \u00d7 12p0"},
                        {"Postcard", 80.0f, 53.33f, "36p0 \u00d7 24p0"},
                        {"Tabloid", 51.76f, 80.0f, "66p0 \u00d7 102p0"}};
  for (const Case& c : cases) {
    const auto p = NewDocument::from_preset(c.name);
    ASSERT_TRUE(p) << c.name;
    const Vec2 size = chrome::preview_size(p->width, p->height);
    EXPECT_NEAR(size.x, c.w, 0.01) << c.name;
    EXPECT_NEAR(size.y, c.h, 0.01) << c.name;
    EXPECT_EQ(chrome::size_caption(p->width, p->height, p->units), c.caption) << c.name;
  }
  // The screen shows the eleven print presets in order, with their captions.
  Window w;
  std::vector<std::string> cards;
  for (const Preset& p : presets()) {
    if (p.intent != Intent::print) continue;
    const auto card = w.find(WidgetRole::Button, p.name);
    ASSERT_TRUE(card) << p.name;
    EXPECT_EQ(card->rect.width(), 120.0f);
    EXPECT_EQ(card->rect.height(), 150.0f);
    EXPECT_TRUE(w.find(WidgetRole::Label, chrome::size_caption(p.width, p.height, p.units))) << p.name;
  }
  EXPECT_FALSE(w.find(WidgetRole::Button, "Web 1920 \u00d7 1080"));
}

// The cards show the sizes' names in the interface language; a click makes the document of the size
// named in English.
TEST(StartScreen, CardsNamedInTheInterfaceLanguage) {
  Window w;
  w.app.ui_state.language = "de";
  w.frames(2);
  EXPECT_FALSE(w.find(WidgetRole::Button, "Business Card"));
  EXPECT_TRUE(w.find(WidgetRole::Link, "Seite von Vantrel Design"));
  ASSERT_TRUE(w.click(WidgetRole::Button, "Visitenkarte"));
  ASSERT_EQ(w.session.docs.size(), 1u);
  EXPECT_EQ(w.session.active_doc()->document->spreads[0]->pages[0].width, 252.0);
}

// What a program prints for a fixed command line; empty when it cannot run.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::pclose(p);
  }
  return out;
}

TEST(StartScreen, CardsAgreeWithPaperconfAndUnits) {
  // The cards' sizes as libpaper's paperconf knows the papers, and their millimetre captions converted
  // back to points by GNU units (both installed by scripts/setup).
  struct Case {
    const char* preset;
    const char* paper;
  };
  const Case cases[] = {{"Letter", "letter"}, {"Legal", "legal"}, {"Tabloid", "tabloid"}, {"A3", "a3"},
                        {"A4", "a4"},         {"A5", "a5"},       {"A6", "a6"},           {"B5", "b5"}};
  for (const Case& c : cases) {
    const auto p = NewDocument::from_preset(c.preset);
    ASSERT_TRUE(p) << c.preset;
    double w = 0, h = 0;
    ASSERT_EQ(std::sscanf(output_of(std::string("paperconf -p ") + c.paper + " -s").c_str(), "%lf %lf", &w, &h), 2)
        << c.paper;
    EXPECT_NEAR(p->width, w, 0.5) << c.preset;
    EXPECT_NEAR(p->height, h, 0.5) << c.preset;
    const std::string caption = chrome::size_caption(p->width, p->height, p->units);
    if (p->units != Unit::millimeters) continue;
    // "210 mm × 297 mm": each side back to points.
    const std::size_t times = caption.find(" \u00d7 ");
    ASSERT_NE(times, std::string::npos) << caption;
    const std::string sides[2] = {caption.substr(0, times), caption.substr(times + 4)};
    const double points[2] = {p->width, p->height};
    for (int i = 0; i < 2; ++i) {
      const std::string answer = output_of("units -t '" + sides[i] + "' point");
      ASSERT_FALSE(answer.empty()) << sides[i];
      EXPECT_NEAR(std::stod(answer), points[i], 1e-4) << sides[i];
    }
  }
}

TEST(StartScreen, AlignmentHoverAndTheLetterCard) {
  Window en;
  const auto heading = en.find(WidgetRole::Label, "Welcome to Vantrel Design");
  const auto letter = en.find(WidgetRole::Button, "Letter");
  ASSERT_TRUE(heading && letter);
  EXPECT_EQ(heading->rect.min.x, letter->rect.min.x);  // both at the column's left edge

  Window ar;
  ASSERT_TRUE(ar.app.run("app.language", params(R"({"lang": "ar"})")));
  ar.frames(3);
  const auto ar_heading = ar.find(WidgetRole::Label, i18n::tr("ar", "Welcome to Vantrel Design"));
  const auto ar_letter = ar.find(WidgetRole::Button, i18n::tr("ar", "Letter"));
  ASSERT_TRUE(ar_heading && ar_letter);
  EXPECT_NEAR(ar_heading->rect.max.x, ar_letter->rect.max.x, 0.01);  // both at the right edge
  // Hebrew keeps the left edge.
  Window he;
  he.app.ui_state.language = "he";
  he.frames(3);
  EXPECT_EQ(he.find(WidgetRole::Label, "Welcome to Vantrel Design")->rect.min.x,
            he.find(WidgetRole::Button, "Letter")->rect.min.x);

  // The card under the pointer is filled with the hover colour, the others with the surface.
  RecordingPainter rec;
  en.h.ctx().impl().widget_recorder = &rec;
  en.h.move_to(letter->rect.center());
  en.frames(2);
  en.h.ctx().impl().widget_recorder = nullptr;
  const Tokens t = Tokens::get_or_dark(en.h.ctx());
  int hover = 0, surface = 0;
  for (const auto& op : rec.ops()) {
    const auto* r = std::get_if<RecordingPainter::RectOp>(&op);
    if (r == nullptr || r->rect.width() != 120.0f || r->rect.height() != 150.0f) continue;
    hover += r->fill == t.hover;
    surface += r->fill == t.panel;
  }
  EXPECT_EQ(hover, 2);  // one per frame
  EXPECT_EQ(surface, 2 * 10);
  EXPECT_TRUE(en.find(WidgetRole::Button, "Letter")->state.hovered);

  // The Letter card opens a document; the start screen gives way to the tab strip.
  ASSERT_TRUE(en.click(WidgetRole::Button, "Letter"));
  ASSERT_EQ(en.session.docs.size(), 1u);
  EXPECT_EQ(en.session.docs[0].document->settings.page_width, 612.0);
  // No card is left (the Properties panel's page size drop-down names the new page "Letter").
  for (const WidgetRecord& w : en.h.widgets()) {
    EXPECT_FALSE(w.role == WidgetRole::Button && w.label == "Letter" && w.rect.size() == letter->rect.size());
  }
  EXPECT_TRUE(en.find(WidgetRole::Button, "Letter").has_value());
  EXPECT_TRUE(en.find(WidgetRole::Tab, "Untitled-1"));
}

TEST(StartScreen, ButtonsAndCommunityCard) {
  Window w({900.0f, 700.0f});
  // "New file" opens the New Document dialog; the sample magazine opens a document.
  ASSERT_TRUE(w.click(WidgetRole::Button, "  New file  "));
  EXPECT_TRUE(w.session.docs.empty());
  ASSERT_TRUE(w.app.ui_state.dialog.has_value());
  EXPECT_EQ(w.app.ui_state.dialog->id, "newDocument");
  w.app.ui_state.dialog.reset();
  // The card keeps its 640-point minimum in a narrow column, and its links run their help commands.
  const auto title = w.find(WidgetRole::Label, "Join the Vantrel community");
  const auto support = w.find(WidgetRole::Button, "Get support");
  ASSERT_TRUE(title && support);
  EXPECT_GE(support->rect.max.x - (title->rect.min.x - 52.0f), 640.0f);
  EXPECT_LT(title->rect.min.x, support->rect.min.x);
  // In a window wide enough for the whole card, its links and button run their help commands.
  Window wide;
  ASSERT_TRUE(wide.click(WidgetRole::Link, "GitHub"));
  EXPECT_EQ(wide.h.opened_urls.back(), *links::get("github"));
  ASSERT_TRUE(wide.click(WidgetRole::Link, std::string(*links::get("website"))));
  EXPECT_EQ(wide.h.opened_urls.back(), *links::get("website"));
  ASSERT_TRUE(wide.click(WidgetRole::Button, "Get support"));
  EXPECT_EQ(wide.h.opened_urls.size(), 3u);
  EXPECT_EQ(wide.h.opened_urls.back(), *links::get("discord"));
  // Under Arabic the row runs right to left: the button at the left, the text column right of it; the
  // links keep their left-to-right order.
  ASSERT_TRUE(w.app.run("app.language", params(R"({"lang": "ar"})")));
  w.frames(3);
  const auto ar_title = w.find(WidgetRole::Label, i18n::tr("ar", "Join the Vantrel community"));
  const auto ar_support = w.find(WidgetRole::Button, i18n::tr("ar", "Get support"));
  const auto page = w.find(WidgetRole::Link, i18n::tr("ar", "Vantrel Design page"));
  const auto github = w.find(WidgetRole::Link, "GitHub");
  ASSERT_TRUE(ar_title && ar_support && page && github);
  EXPECT_LT(ar_support->rect.max.x, ar_title->rect.min.x);
  EXPECT_LT(page->rect.max.x, github->rect.min.x);
  // The sample magazine.
  ASSERT_TRUE(w.click(WidgetRole::Button, i18n::tr("ar", "  Open sample magazine  ")));
  EXPECT_EQ(w.session.docs.size(), 1u);
}

// ---- The document tabs ----

TEST(DocTabs, TextsAndWidths) {
  Window w;
  w.new_doc();
  w.edit();
  w.frames(2);
  w.app.view_mut()->zoom = 1.0;
  std::vector<chrome::DocTab> tabs = chrome::doc_tab_layout(w.app, w.h.ctx(), 1200.0f);
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].title_text->job.text, "*Untitled-1");
  EXPECT_EQ(tabs[0].zoom_text->job.text, " @ 100%");
  EXPECT_EQ(tabs[0].width, 210.0f);  // short and active
  // Saved, the "*" goes.
  w.session.docs[0].saved = w.session.docs[0].document;
  EXPECT_EQ(chrome::doc_tab_layout(w.app, w.h.ctx(), 1200.0f)[0].title_text->job.text, "Untitled-1");

  // Two documents, the active one at 50 %: both tabs carry 50; preview marks only the active one.
  w.new_doc();
  w.frames(2);
  w.app.view_mut()->zoom = 0.5;
  w.app.ui_state.screen_mode = ScreenMode::preview;
  tabs = chrome::doc_tab_layout(w.app, w.h.ctx(), 1200.0f);
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].zoom_text->job.text, " @ 50%");
  EXPECT_EQ(tabs[1].zoom_text->job.text, " @ 50% [Preview]");
  EXPECT_EQ(tabs[0].width, 150.0f);
  EXPECT_FALSE(tabs[0].active);
  w.app.ui_state.screen_mode = ScreenMode::normal;
  w.app.view_mut()->zoom = 0.753;
  EXPECT_EQ(chrome::doc_tab_layout(w.app, w.h.ctx(), 1200.0f)[0].zoom_text->job.text, " @ 75%");

  // A long title: exactly W wide, cut with "…", whole in the tooltip; a strip under 260 caps every
  // tab by its width.
  w.session.docs[0].path = "/tmp/" + std::string(300, 'x') + ".quorvel";
  tabs = chrome::doc_tab_layout(w.app, w.h.ctx(), 1200.0f);
  EXPECT_EQ(tabs[0].width, 260.0f);
  EXPECT_TRUE(tabs[0].cut);
  EXPECT_TRUE(tabs[0].title_text->job.text.ends_with("\u2026") || tabs[0].title_text->elided);
  tabs = chrome::doc_tab_layout(w.app, w.h.ctx(), 200.0f);
  EXPECT_EQ(tabs[0].width, 200.0f);
  EXPECT_EQ(tabs.size(), 1u);  // the second would lie past the strip
  // An Arabic title is isolated after the "*"; a Latin one gets no marks.
  w.session.docs[0].path = "/tmp/\u05e1\u05e4\u05e8.quorvel";
  w.session.docs[0].saved = nullptr;
  EXPECT_EQ(chrome::doc_tab_layout(w.app, w.h.ctx(), 1200.0f)[0].title, "\u05e1\u05e4\u05e8.quorvel");
  w.frames(2);
  EXPECT_TRUE(w.find(WidgetRole::Tab, "\u05e1\u05e4\u05e8.quorvel"));
}

TEST(DocTabs, ClickingActivatesAndTheMarkCloses) {
  Window w;
  w.new_doc();
  w.new_doc();
  w.edit();  // the second is modified
  w.frames(2);
  ASSERT_EQ(w.session.active, 1u);
  // The canvas lies under the strip.
  ASSERT_TRUE(w.app.panes.canvas_rect);
  const auto first = w.find(WidgetRole::Tab, "Untitled-1");
  ASSERT_TRUE(first);
  EXPECT_GE(w.app.panes.canvas_rect->min.y, first->rect.max.y);
  ASSERT_TRUE(w.click(WidgetRole::Tab, "Untitled-1"));
  EXPECT_EQ(w.session.active, 0u);
  ASSERT_TRUE(w.click(WidgetRole::Tab, "Untitled-1"));  // again: nothing changes
  EXPECT_EQ(w.session.active, 0u);
  // "×" of the modified document asks first and does not activate it.
  ASSERT_TRUE(w.click(WidgetRole::Button, "Close Untitled-2"));
  ASSERT_TRUE(w.app.ui_state.dialog);
  EXPECT_EQ(w.app.ui_state.dialog->id, "closeDocument");
  EXPECT_EQ(w.session.active, 0u);
  EXPECT_EQ(w.session.docs.size(), 2u);
  w.app.ui_state.dialog.reset();
  // "×" of an unchanged document closes it at once.
  ASSERT_TRUE(w.click(WidgetRole::Button, "Close Untitled-1"));
  EXPECT_EQ(w.session.docs.size(), 1u);
  EXPECT_EQ(w.session.docs[0].title(), "Untitled-2");
  // The mark is named as the language words it: the title before the verb in Japanese.
  w.app.ui_state.language = "ja";
  w.frames(1);
  EXPECT_TRUE(w.find(WidgetRole::Button, "Untitled-2 \u3092\u9589\u3058\u308b"));  // "Untitled-2 を閉じる"
}

// In Arabic the strip is mirrored, as the window is: the first tab at the strip's right end, the next
// to its left, each tab's close mark at its right end; the zoom's space parts it from the title at its
// left. A click still finds the mark.
TEST(DocTabs, MirroredInArabic) {
  Window w;
  w.new_doc();
  w.new_doc();
  w.app.ui_state.language = "ar";
  w.frames(2);
  const auto first = w.find(WidgetRole::Tab, "Untitled-1");
  const auto second = w.find(WidgetRole::Tab, "Untitled-2");
  const std::string close(i18n::tr("ar", "Close"));
  const auto mark = w.find(WidgetRole::Button, close + " Untitled-2");
  ASSERT_TRUE(first && second && mark);
  ASSERT_TRUE(w.app.panes.canvas_rect);
  EXPECT_FLOAT_EQ(first->rect.max.x, w.app.panes.canvas_rect->max.x);
  EXPECT_FLOAT_EQ(second->rect.max.x, first->rect.min.x);
  EXPECT_FLOAT_EQ(mark->rect.center().x, second->rect.max.x - 18.0f);
  EXPECT_EQ(chrome::doc_tab_layout(w.app, w.h.ctx(), 1200.0f)[0].zoom_text->job.text.ends_with("% "), true);
  ASSERT_TRUE(w.click(WidgetRole::Button, close + " Untitled-2"));
  EXPECT_EQ(w.session.docs.size(), 1u);
}

TEST(DocTabs, ManyTabsHugeAndInvalidTitles) {
  Window w;
  for (int i = 0; i < 1000; ++i) w.session.docs.emplace_back(Document::new_(NewDocument{}), std::nullopt);
  w.session.active = 999;
  w.frames(2);
  const std::vector<chrome::DocTab> tabs = chrome::doc_tab_layout(w.app, w.h.ctx(), 1200.0f);
  EXPECT_LT(tabs.size(), 10u);  // only those up to the strip's end are laid out
  w.session.docs[0].path = "/tmp/" + std::string(1 << 20, 'm');
  w.session.docs[1].path = std::string("/tmp/\xff\xfe\xc3(bad\xe2\x82.quorvel");
  w.frames(2);
  const std::vector<chrome::DocTab> again = chrome::doc_tab_layout(w.app, w.h.ctx(), 1200.0f);
  EXPECT_EQ(again[0].width, 150.0f + 110.0f);
  EXPECT_TRUE(again[0].cut);
  EXPECT_LE(again[1].width, 260.0f);
}

// ---- The interface language ----

// A language chosen while the window runs shows in the very next frame: every text the window then
// draws (the bars, the tool bar, the dock's tabs, the Properties panel of the sample magazine, the
// status line) is the text a window that started in that language draws, none left from the
// language before.
TEST(InterfaceLanguage, ASwitchRedrawsEveryTextInTheNextFrame) {
  const auto texts = [](const Window& w) {
    std::vector<std::string> out;
    for (const WidgetRecord& r : w.h.widgets()) {
      if (!r.label.empty()) out.push_back(std::to_string(static_cast<int>(r.role)) + " " + r.label);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // The texts drawn in English before the switch that are still drawn after it, where the language
  // has a word of its own for them.
  const auto left_over = [](const std::vector<std::string>& before, const Window& w, std::string_view lang) {
    std::vector<std::string> out;
    for (const WidgetRecord& r : w.h.widgets()) {
      const std::string text = std::to_string(static_cast<int>(r.role)) + " " + r.label;
      if (i18n::tr(lang, r.label) != r.label && std::binary_search(before.begin(), before.end(), text)) {
        out.push_back(r.label);
      }
    }
    return out;
  };
  for (const std::string lang : {"de", "ja", "ar", "uk"}) {
    SCOPED_TRACE(lang);
    Window switched;
    ASSERT_TRUE(switched.app.run("file.newSample", params("{}")));
    switched.frames(5);
    const std::vector<std::string> english = texts(switched);
    ASSERT_TRUE(switched.app.run("app.language", params(R"({"lang": ")" + lang + R"("})")));
    switched.frames(1);
    const std::vector<std::string> shown = texts(switched);
    EXPECT_EQ(left_over(english, switched, lang), std::vector<std::string>{});

    Window started;
    started.app.ui_state.language = lang;
    ASSERT_TRUE(started.app.run("file.newSample", params("{}")));
    started.frames(6);
    EXPECT_EQ(shown, texts(started));
    EXPECT_NE(shown, english);
    EXPECT_TRUE(switched.find(WidgetRole::MenuItem, i18n::tr(lang, "File")));  // the bar's first title
  }
}

}  // namespace chrome_test
}  // namespace qv::ui
