// The interface command table, routing and activation, the menu tree, shortcut notation and the
// per-frame shortcut dispatch, on a real session (and the headless harness for the frames).
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <random>
#include <set>
#include <tuple>

#include "base/json_write.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "tools/tool.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/command_form.hpp"
#include "ui/menus.hpp"
#include "ui/menus/effects.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/menus/routing.hpp"
#include "ui/menus/shortcuts.hpp"
#include "ui/menus/ui_commands.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui {
namespace menus_test {

namespace fs = std::filesystem;
using menus::Item;

json::Value js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}
std::string compact(const json::Value& v) {
  return *json::to_compact(v);
}

std::string dialog_of(const DesignApp& app) {
  return app.ui_state.dialog ? app.ui_state.dialog->id : "";
}

// A real session with one document and the interface over it.
struct Desk {
  Session session;
  DesignApp app{session, Services{}};

  void run(std::string_view name, std::string_view params = "{}") {
    auto r = session.execute(name, js(params));
    ASSERT_TRUE(r.has_value()) << name << ": " << r.error().message();
  }
  void new_document() { run("file.new"); }
  void edit() { run("frame.create", R"({"rect": [0, 0, 50, 50]})"); }
  // A text frame with the caret in its story.
  void caret() {
    auto made = session.execute("frame.create",
                                js(R"({"rect": [36, 36, 300, 200], "content": "text", "text": "ab"})"));
    ASSERT_TRUE(made.has_value());
    run("text.placeCaret", R"({"frame": )" + compact(*made->find("id")) + R"(, "point": [37, 37]})");
  }
};

// A tool that says what it is, whether it is busy and whether it takes typed text.
class FakeTool final : public tools::Tool {
 public:
  FakeTool(std::string id, bool busy, bool text) : id_(std::move(id)), busy_(busy), text_(text) {}
  std::string_view id() const override { return id_; }
  std::vector<tools::Action> pointer(const tools::ToolContext&, const tools::PointerEvent&) override {
    return {};
  }
  std::vector<tools::Action> key(const tools::ToolContext&, tools::ToolKey, tools::Mods) override {
    return {};
  }
  std::vector<tools::Overlay> overlays(const tools::ToolContext&) override { return {}; }
  tools::Cursor cursor(const tools::ToolContext&, Point, tools::Mods) override {
    return tools::Cursor::Arrow;
  }
  bool busy() const override { return busy_; }
  bool wants_text(const tools::ToolContext&) override { return text_; }

 private:
  std::string id_;
  bool busy_, text_;
};

// ---- The table ----

TEST(UiCommands, TheTableAndItsAreas) {
  std::set<std::string_view> ids;
  for (const menus::UiCommand& row : menus::UI_COMMANDS) {
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    const bool area = row.id.starts_with("app.") || row.id.starts_with("view.") ||
                      row.id.starts_with("window.") || row.id.starts_with("help.") ||
                      row.id.starts_with("color.") || row.id.starts_with("fit.") ||
                      row.id == "edit.dynamicSpelling";
    EXPECT_TRUE(area) << row.id;
    EXPECT_TRUE(row.params.starts_with("{")) << row.id;
    EXPECT_EQ(find_command(row.id), nullptr) << row.id << " is also an engine command";
    EXPECT_EQ(menus::find_ui_command(row.id), &row);
    if (row.shortcut) {
      EXPECT_TRUE(menus::parse_shortcut(*row.shortcut).has_value()) << row.id;
    }
  }
  EXPECT_EQ(ids.size(), 127u);
  EXPECT_EQ(menus::UI_COMMANDS.front().id, "app.newDocumentDialog");
  EXPECT_EQ(
      menus::UI_COMMANDS[36].params,
      "{id, shortcut: \"Cmd+Alt+J\" | \"\" (none) | null (default)} \u2192 {shortcut, conflicts: [ids]}");
  EXPECT_EQ(menus::UI_COMMANDS.back().id, "window.brightness");
  EXPECT_EQ(menus::find_ui_command("App.save"), nullptr);
  EXPECT_EQ(menus::ui_label("view.zoomOut")->shortcut, "Cmd+-");
  EXPECT_FALSE(menus::ui_label("file.save").has_value());
}

// ---- The menu tree ----

std::vector<Item> parse(std::initializer_list<std::string_view> entries) {
  const std::vector<std::string_view> list(entries);
  return menus::parse_entries(list);
}

TEST(MenuTree, EntryCountsPanelsThemesAndTheFlatList) {
  const std::size_t counts[] = {32, 56, 23, 124, 117, 33, 70, 44, 10};
  const std::string_view titles[] = {"File",  "Edit", "Layout", "Type", "Object",
                                     "Table", "View", "Window", "Help"};
  std::size_t commands = 0;
  for (std::size_t i = 0; i < menus::MENUS.size(); ++i) {
    EXPECT_EQ(menus::MENUS[i].title, titles[i]);
    EXPECT_EQ(menus::MENUS[i].entries.size(), counts[i]) << titles[i];
    for (std::string_view e : menus::MENUS[i].entries)
      commands += e != "-" && e != "<" && !e.starts_with('>');
  }
  const std::vector<menus::Menu>& tree = menus::menu_tree();
  EXPECT_EQ(tree, menus::parse_menu_tree());
  ASSERT_EQ(tree.size(), 9u);
  const menus::Menu& window = tree[7];
  const auto submenu = [](const menus::Menu& m, std::string_view title) -> const Item* {
    for (const Item& i : m.items) {
      if (i.kind == Item::Kind::submenu && i.label == title) return &i;
    }
    return nullptr;
  };
  const Item* panels = submenu(window, "Panels");
  ASSERT_NE(panels, nullptr);
  ASSERT_EQ(panels->items.size(), 37u);
  EXPECT_EQ(panels->items[0],
            Item::command_item("Properties", "window.panel", js(R"({"panel": "properties"})")));
  EXPECT_EQ(panels->items[36].label, "Data Merge");
  const Item* themes = submenu(window, "Interface Color Theme");
  ASSERT_NE(themes, nullptr);
  ASSERT_EQ(themes->items.size(), 5u);
  EXPECT_EQ(themes->items[1],
            Item::command_item("Medium Dark", "window.brightness", js(R"({"brightness": "mediumDark"})")));

  // Each generated submenu stands for one entry string; separators give no pair.
  const auto items = menus::all_menu_items();
  EXPECT_EQ(items.size(), commands - 2 + 37 + 5);
  const auto has = [&](std::string_view path, std::string_view label) {
    return std::ranges::find(items, std::pair<std::string, std::string>(path, label)) != items.end();
  };
  EXPECT_TRUE(has("Edit/Interface Language", "English"));
  EXPECT_TRUE(has("Window/Panels", "Properties"));
  EXPECT_TRUE(has("Type/Insert Special Character/Symbols", "Bullet Character"));
  EXPECT_TRUE(has("Type", "Glyphs"));  // a window.panel entry with a label is one command
  EXPECT_TRUE(has("File", "Print\u2026"));
  // The commands whose own menu is Object > Interactive.
  EXPECT_TRUE(has("Object/Interactive", "Convert to Button"));
  EXPECT_TRUE(has("Object/Interactive", "Convert to Object"));
  EXPECT_TRUE(has("Object/Interactive", "Convert to Form Field"));
  EXPECT_EQ(items.front(), (std::pair<std::string, std::string>("File", "New Document\u2026")));
  // The special characters' params are JSON with the character itself.
  const Item& tab = submenu(tree[3], "Insert Special Character")->items[4].items[0];
  EXPECT_EQ(tab, Item::command_item("Tab", "text.insert", js(R"({"text": "\t", "raw": true})")));
}

TEST(MenuTree, ParsingCases) {
  const Item close = menus::cmd_item("file.close", json::Value());
  EXPECT_EQ(close.label, "Close");
  EXPECT_EQ(close.shortcut, "Cmd+W");
  const Item add = Item::command_item("Add", "object.pathfinder", js(R"({"op": "add"})"),
                                      menus::cmd_item("object.pathfinder", {}).shortcut);
  const Item pathfinder = menus::cmd_item("object.pathfinder", json::Value());
  struct Case {
    const char* name;
    std::vector<std::string_view> entries;
    std::vector<Item> want;
  };
  const Case cases[] = {
      {"the kind decides nothing",
       {"cmd:file.close", "file.close", "ui:file.close", "x:file.close"},
       {close, close, close, close}},
      {"a label without params is ignored",
       {"ui:app.graphicCell|Convert Cell to Graphic Cell\u2026"},
       {Item::command_item("Convert Cell to Graphic Cell\u2026", "app.graphicCell")}},
      {"a label with params", {R"(cmd:object.pathfinder|Add|{"op": "add"})"}, {add}},
      {"params that do not parse", {"cmd:object.pathfinder|Add|{"}, {pathfinder}},
      {"anything after the JSON", {R"(cmd:object.pathfinder|Add|{"op": "add"} x)"}, {pathfinder}},
      {"white space around the JSON", {"cmd:object.pathfinder|Add| {\"op\": \"add\"}\n"}, {add}},
      {"a params text with bars", {R"(cmd:a|L|"x|y")"}, {Item::command_item("L", "a", js(R"("x|y")"))}},
      {"an unknown id", {"cmd:no.such"}, {Item::command_item("no.such", "no.such")}},
      {"no colon", {"app.save"}, {menus::cmd_item("app.save", {})}},
      {"a lone >", {">", "-"}, {Item::submenu("", {Item::separator_item()})}},
      {"nesting",
       {">A", ">B", "-", "<", "-", "<", "-"},
       {Item::submenu("A", {Item::submenu("B", {Item::separator_item()}), Item::separator_item()}),
        Item::separator_item()}},
      {"no closing <",
       {"-", ">A", "-", ">B", "-"},
       {Item::separator_item(),
        Item::submenu("A", {Item::separator_item(), Item::submenu("B", {Item::separator_item()})})}},
      {"a stray <", {"<", "-"}, {Item::command_item("<", "<"), Item::separator_item()}},
      {"an empty entry", {">A", "", "<"}, {Item::submenu("A", {Item::command_item("", "")})}},
      {"a panel entry with a label",
       {R"(ui:window.panel|Glyphs|{"panel": "glyphs"})"},
       {Item::command_item("Glyphs", "window.panel", js(R"({"panel": "glyphs"})"))}},
      {"a bar in a submenu title", {">A|b", "<"}, {Item::submenu("A|b", {})}},
  };
  for (const Case& c : cases) EXPECT_EQ(menus::parse_entries(c.entries), c.want) << c.name;
  EXPECT_EQ(parse({"ui:window.panel"})[0].items.size(), 37u);
  EXPECT_EQ(parse({"ui:window.brightness"})[0].label, "Interface Color Theme");
  // The interface table's row wins over the engine's registry; each gives its default shortcut.
  EXPECT_EQ(menus::cmd_item("app.save", {}).shortcut, "Cmd+S");
  EXPECT_EQ(menus::cmd_item("transform.again", {}).shortcut, "Cmd+Alt+3");
}

// Window > Arrange arranges windows, Object > Arrange changes the stacking order: one English title
// with two senses. Each place that shows a title reads it in its submenu's context, and the paths
// that hidden entries are stored under stay the English ones.
TEST(MenuTree, ATitleWithTwoSensesIsShownInItsContext) {
  const std::vector<menus::Menu>& tree = menus::menu_tree();
  const auto submenu = [&](std::size_t menu, std::string_view title) -> const Item* {
    for (const Item& i : tree[menu].items) {
      if (i.kind == Item::Kind::submenu && i.label == title) return &i;
    }
    return nullptr;
  };
  const Item* window = submenu(7, "Arrange");
  const Item* object = submenu(4, "Arrange");
  ASSERT_NE(window, nullptr);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(window->context, "window");
  EXPECT_EQ(object->context, "");
  struct Case {
    const char* language;
    const char* window;
    const char* object;
  };
  const Case cases[] = {
      {"", "Arrange", "Arrange"},
      {"ja", "\u30a2\u30ec\u30f3\u30b8", "\u91cd\u306d\u9806"},  // アレンジ, 重ね順
      {"fr", "R\u00e9organiser", "Disposition"},
      {"it", "Disponi", "Disponi"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menus::shown_label(c.language, *window), c.window) << c.language;
    EXPECT_EQ(menus::shown_label(c.language, *object), c.object) << c.language;
  }
  const auto items = menus::all_menu_items();
  EXPECT_NE(std::ranges::find(items, std::pair<std::string, std::string>("Window/Arrange", "Split Window")),
            items.end());
  EXPECT_EQ(menus::shown_path("ja", "Window/Arrange"),
            std::string(i18n::tr("ja", "Window")) + "/\u30a2\u30ec\u30f3\u30b8");
  EXPECT_EQ(menus::shown_path("ja", "Object/Arrange"),
            std::string(i18n::tr("ja", "Object")) + "/\u91cd\u306d\u9806");
  EXPECT_EQ(menus::shown_path("de", "File/Export"), "Datei/Exportieren");
  // Parts that name no submenu are translated as they stand.
  EXPECT_EQ(menus::shown_path("ja", "Nothing/Arrange"), "Nothing/\u91cd\u306d\u9806");
  EXPECT_EQ(menus::shown_path("ja", ""), "");
}

// ---- Shortcut notation ----

TEST(Shortcuts, ParsingWritingAndShowing) {
  using menus::ShortcutKey;
  struct Parse {
    std::string_view text;
    std::optional<menus::Shortcut> want;
  };
  const auto sc = [](ShortcutKey k, bool cmd = false, bool alt = false, bool shift = false,
                     bool ctrl = false) {
    return std::optional<menus::Shortcut>(menus::Shortcut{cmd, alt, shift, ctrl, k});
  };
  const Parse parses[] = {
      {"Cmd+Return", sc(ShortcutKey::Enter, true)},
      {"Cmd+Enter", sc(ShortcutKey::Enter, true)},
      {"Cmd+-", sc(ShortcutKey::Minus, true)},
      {"-", sc(ShortcutKey::Minus)},
      {"Cmd++", std::nullopt},
      {"Cmd+Q+X", sc(ShortcutKey::X, true)},
      {"Cmd+Foo", std::nullopt},
      {"Cmd+X+Foo", std::nullopt},
      {"Ctrl+Shift+Tab", sc(ShortcutKey::Tab, false, false, true, true)},
      {"Cmd+Alt+Shift+P", sc(ShortcutKey::P, true, true, true)},
      {"Shift+Cmd+X", sc(ShortcutKey::X, true, false, true)},
      {"Cmd+Alt+'", sc(ShortcutKey::Quote, true, true)},
      {"\\", sc(ShortcutKey::Backslash)},
      {"Delete", sc(ShortcutKey::Delete)},
      {"++Cmd++0++", sc(ShortcutKey::Num0, true)},
      {"F35", sc(ShortcutKey::F35)},
      {"Plus", sc(ShortcutKey::Plus)},
      {"x", std::nullopt},
      {"", std::nullopt},
      {"Cmd", std::nullopt},
  };
  for (const Parse& p : parses) EXPECT_EQ(menus::parse_shortcut(p.text), p.want) << p.text;

  const std::pair<std::string_view, std::string_view> shown[] = {
      {"Cmd++", "Ctrl++"},
      {"Cmd+N", "Ctrl+N"},
      {"Cmd+Shift+S", "Shift+Ctrl+S"},
      {"Shift+Cmd+X", "Shift+Ctrl+X"},
      {"Cmd+Alt+6", "Ctrl+Alt+6"},
      {"Alt+Ctrl+Delete", "Ctrl+Alt+Delete"},
      {"Cmd+Ctrl+K", "Ctrl+K"},
      {"Cmd+Alt+Shift+P", "Shift+Ctrl+Alt+P"},
      {"Shift+F9", "Shift+F9"},
      {"Cmd+Return", "Ctrl+Return"},
      {"Tab", "Tab"},
      {"+", "+"},
      {"++", "+"},
      {"", ""},
  };
  for (const auto& [text, want] : shown) EXPECT_EQ(menus::shortcut_text(text), want) << text;

  Modifiers all;
  all.command = all.alt = all.shift = all.ctrl = true;
  EXPECT_EQ(menus::shortcut_string(all, Key::P), "Cmd+Alt+Shift+P");
  EXPECT_EQ(menus::shortcut_string(Modifiers{}, Key::Minus), "Minus");
  EXPECT_EQ(menus::shortcut_string(Modifiers{}, Key::ArrowLeft), "Left");
  // Every key the window delivers writes a text that reads back as the same key.
  for (std::size_t k = 0; k < kKeyCount; ++k) {
    const std::string text = menus::shortcut_string(all, static_cast<Key>(k));
    const auto back = menus::parse_shortcut(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(back->key, menus::shortcut_key(static_cast<Key>(k))) << text;
    EXPECT_FALSE(back->ctrl) << text;
  }
  EXPECT_EQ(menus::key_name(menus::ShortcutKey::IntlBackslash), "IntlBackslash");
  EXPECT_EQ(static_cast<int>(menus::ShortcutKey::Count), 117);
  EXPECT_EQ(menus::key_text(menus::ShortcutKey::Equals), "=");
  EXPECT_EQ(menus::key_text(menus::ShortcutKey::Backtick), "Backtick");
}

TEST(Shortcuts, EffectiveShortcutsAndOverrides) {
  Desk d;
  DesignApp& app = d.app;
  EXPECT_EQ(menus::shortcut_of(app.session(), app.ui_state, "app.save"), "Cmd+S");
  EXPECT_EQ(menus::shortcut_of(app.session(), app.ui_state, "file.save"), "Cmd+S");
  EXPECT_EQ(menus::shortcut_of(app.session(), app.ui_state, "app.loadSwatches"), std::nullopt);
  EXPECT_EQ(menus::shortcut_of(app.session(), app.ui_state, "no.such"), std::nullopt);
  app.ui_state.shortcuts = {{"view.zoomIn", ""}, {"app.loadSwatches", "Cmd+Alt+J"}, {"file.save", "F2"}};
  EXPECT_EQ(menus::shortcut_of(app.session(), app.ui_state, "view.zoomIn"), std::nullopt);
  EXPECT_EQ(menus::shortcut_of(app.session(), app.ui_state, "app.loadSwatches"), "Cmd+Alt+J");
  const auto list = menus::effective_shortcuts(app.session(), app.ui_state);
  const auto at = [&](std::string_view id) {
    return std::ranges::find_if(list, [&](const auto& e) { return e.first == id; });
  };
  EXPECT_EQ(at("view.zoomIn"), list.end());
  EXPECT_EQ(at("app.loadSwatches")->second, "Cmd+Alt+J");
  EXPECT_EQ(at("file.save")->second, "F2");
  // The interface table first, in its order, then the registry in its order.
  EXPECT_EQ(list.front().first, "app.newDocumentDialog");
  EXPECT_LT(at("window.controlBar"), at("edit.undo"));
  EXPECT_LT(at("transform.again"), at("object.showAll"));
  std::size_t ui_rows = 0;
  for (const auto& [id, text] : list) {
    EXPECT_EQ(menus::shortcut_of(app.session(), app.ui_state, id), text) << id;
    ui_rows += menus::find_ui_command(id) != nullptr;
  }
  std::size_t with_default = 0;
  for (const menus::UiCommand& row : menus::UI_COMMANDS) with_default += row.shortcut.has_value();
  EXPECT_EQ(ui_rows, with_default);  // one removed, one added
}

// The effective list and the press → command answer, as first written (every name looked up in the
// overrides, every entry parsed), against the merged walk and the key filter, over random overrides on
// the program's registry and on one of a test's own (reordered, a duplicate name, a name of the table).
TEST(Shortcuts, SameAnswersAsThePlainLookupOverRandomOverrides) {
  using List = std::vector<std::pair<std::string_view, std::string_view>>;
  const auto plain_list = [](const DesignApp& app) {
    const auto& overrides = app.ui_state.shortcuts;
    const auto registry = app.session().registry();
    const auto effective = [&](std::string_view id, std::optional<std::string_view> fallback) {
      if (const auto it = overrides.find(id); it != overrides.end()) {
        return it->second.empty() ? std::nullopt : std::optional<std::string_view>(it->second);
      }
      return fallback;
    };
    List out;
    for (const menus::UiCommand& row : menus::UI_COMMANDS) {
      const CommandSpec* spec = find_command(registry, row.id);
      const auto fallback = spec != nullptr && spec->shortcut ? spec->shortcut : row.shortcut;
      if (auto text = effective(row.id, fallback)) out.emplace_back(row.id, *text);
    }
    for (const CommandSpec& spec : registry) {
      auto fallback = spec.shortcut;
      if (const menus::UiCommand* row = menus::find_ui_command(spec.name); !fallback && row)
        fallback = row->shortcut;
      if (auto text = effective(spec.name, fallback)) out.emplace_back(spec.name, *text);
    }
    return out;
  };
  const auto plain_command = [](const List& list, menus::ShortcutKey key, const Modifiers& m,
                                bool text_mode) -> std::optional<std::string> {
    for (const auto& [id, text] : list) {
      const auto s = menus::parse_shortcut(text);
      if (!s || s->key != key || s->command != m.command || s->shift != m.shift || s->alt != m.alt) continue;
      if (text_mode && !s->command && !s->alt) continue;
      if (id == "edit.clear" || (text_mode && (id == "edit.cut" || id == "edit.copy" || id == "edit.paste" ||
                                               id == "edit.pasteInPlace")))
        continue;
      return std::string(id);
    }
    return std::nullopt;
  };

  std::vector<CommandSpec> own(command_specs().begin(), command_specs().end());
  std::ranges::reverse(own);
  own.push_back(own[3]);  // a name twice
  own.push_back(own[5]);
  own.back().name = "view.zoomIn";  // a name of the table, with the engine's default
  own.back().shortcut = "Cmd+9";
  const std::vector<std::string_view> pieces = {"Cmd", "Alt", "Shift",  "Ctrl",  "",       "-",
                                                "=",   "\\",  "Return", "Enter", "S",      "A",
                                                "F1",  "F19", "Minus",  "Foo",   "Delete", "Left"};
  for (const bool own_registry : {false, true}) {
    for (const unsigned seed : {1u, 2u}) {
      // Renamed in place: the same registry at the same address, its names in another order.
      if (own_registry && seed == 2) std::swap(own[0].name, own[own.size() / 2].name);
      auto session = own_registry ? std::make_unique<Session>(std::span<const CommandSpec>(own))
                                  : std::make_unique<Session>();
      DesignApp app(*session, Services{});
      std::mt19937 rng(seed);
      const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
      std::vector<std::string_view> ids;
      for (const menus::UiCommand& row : menus::UI_COMMANDS) ids.push_back(row.id);
      for (const CommandSpec& spec : session->registry()) ids.push_back(spec.name);
      ids.insert(ids.end(), {"no.such", "", "zzz.last"});
      const List defaults = plain_list(app);
      for (int n = 0; n < 150; ++n) {
        std::string text;  // one in four: none
        if (const std::size_t kind = pick(4); kind == 1) {
          text = defaults[pick(defaults.size())].second;  // another command's key
        } else if (kind > 1) {
          for (std::size_t k = 1 + pick(4); k > 0; --k) text += std::string(pieces[pick(pieces.size())]) + "+";
          text += pieces[pick(pieces.size())];
        }
        app.ui_state.shortcuts[std::string(ids[pick(ids.size())])] = text;
      }
      const List list = menus::effective_shortcuts(app.session(), app.ui_state);
      ASSERT_EQ(list, plain_list(app)) << seed << " " << own_registry;
      for (std::size_t k = 0; k < static_cast<std::size_t>(menus::ShortcutKey::Count); ++k) {
        for (int bits = 0; bits < 8; ++bits) {
          Modifiers m;
          m.command = bits & 1;
          m.alt = bits & 2;
          m.shift = bits & 4;
          const auto key = static_cast<menus::ShortcutKey>(k);
          for (const bool text_mode : {false, true}) {
            ASSERT_EQ(menus::shortcut_command(app, key, m, text_mode), plain_command(list, key, m, text_mode))
                << menus::key_name(key) << " " << bits << " " << text_mode << " seed " << seed;
          }
        }
      }
    }
  }
}

// ---- Routing and activation ----

TEST(Routing, InterfaceNamesAndWhatGoesToTheEngine) {
  Desk d;
  DesignApp& app = d.app;
  std::vector<std::string> offered;
  struct Case {
    const char* name;
    bool ui;
    const char* answer;  // the result, or the error text
  };
  const Case cases[] = {
      {"view.zoomIn", true, "null"},
      {"app.newDocumentDialog", true, "null"},
      {"app.preferences", true, "null"},
      {"help.discord", true, "{\"url\":\"https://github.com/vantrel/vantrel-design/issues\"}"},
      {"help.about", true, "true"},
      {"window.split", true, "true"},
      {"window.panel.close", true, "panel must name a registered panel"},
      {"App.Save", false, "unknown command `App.Save`"},
      {"VIEW.ZOOMIN", false, "unknown command `VIEW.ZOOMIN`"},
      {"help.", false, "unknown command `help.`"},
      {"help.nothing", false, "unknown command `help.nothing`"},
      {"help", false, "unknown command `help`"},
  };
  for (const Case& c : cases) {
    app.ui_state.status.clear();
    if (!c.ui) {
      EXPECT_FALSE(menus::run_ui(app, c.name, json::Object()).has_value()) << c.name;
    }
    const auto ran = app.run(c.name, json::Object());
    EXPECT_EQ(ran ? compact(*ran) : ran.error(), c.answer) << c.name;
    // An interface command's error is its caller's to show; an engine error is the status message.
    EXPECT_EQ(app.ui_state.status, c.ui ? "" : c.answer) << c.name;
  }

  // The panel docking answers its own commands first, table rows or not.
  app.hooks.panel_docking = [&](DesignApp&, std::string_view id,
                                const json::Value&) -> std::optional<menus::UiResult> {
    offered.emplace_back(id);
    if (!id.starts_with("window.panel.")) return std::nullopt;
    return menus::UiResult(json::Value("docked"));
  };
  EXPECT_EQ(compact(*app.run("window.panel.move", json::Object())), "\"docked\"");
  EXPECT_EQ(compact(*app.run("window.panel.close", json::Object())), "\"docked\"");
  EXPECT_EQ(app.run("window.split", json::Object()).value(), json::Value(false));
  EXPECT_FALSE(app.run("file.nope", json::Object()).has_value());
  EXPECT_EQ(offered, (std::vector<std::string>{"window.panel.move", "window.panel.close", "window.split",
                                               "file.nope"}));
}

TEST(Routing, SharedEffectsAndLenientParameters) {
  Desk d;
  DesignApp& app = d.app;
  bool flag = false;
  EXPECT_TRUE(menus::toggle(flag, js("{}")));
  EXPECT_FALSE(menus::toggle(flag, js("{}")));
  EXPECT_FALSE(menus::toggle(flag, js(R"({"on": false})")));
  EXPECT_TRUE(menus::toggle(flag, js(R"({"on": "yes"})")));  // of the wrong type: absent
  EXPECT_FALSE(menus::toggle(flag, js("null")));
  EXPECT_EQ(menus::number_param(js(R"({"a": 3})"), "a"), 3.0);
  EXPECT_EQ(menus::number_param(js(R"({"a": -3})"), "a"), -3.0);
  EXPECT_EQ(menus::number_param(js(R"({"a": 2.5})"), "a"), 2.5);
  EXPECT_EQ(menus::number_param(js(R"({"a": "2"})"), "a"), std::nullopt);
  EXPECT_EQ(menus::text_param(js(R"([1])"), "a"), std::nullopt);

  app.switch_pane(1);
  app.switch_pane(0);
  menus::refresh_canvas(app.panes);
  EXPECT_TRUE(app.panes.canvas.stale);
  EXPECT_TRUE(app.panes.spare_canvas->first.stale);
  menus::open_web_page(app.ui_state, "https://a.example/");
  EXPECT_EQ(app.ui_state.pending_urls, std::vector<std::string>{"https://a.example/"});
  EXPECT_EQ(menus::open_dialog(app, "closeDocument").value(), json::Value());
  EXPECT_EQ(compact(json::Value(app.ui_state.dialog->fields)), R"({})");
}

TEST(Activation, DialogsFormsAndRunningAtOnce) {
  Desk d;
  DesignApp& app = d.app;
  d.new_document();
  const fs::path dir = fs::temp_directory_path() / ("qv_menus_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* id;
    const char* params;  // null: the entry gives none
    const char* dialog;
  };
  const Case cases[] = {
      {"layout.pages.insert", nullptr, "cmd:layout.pages.insert"},  // "Insert Pages…", all optional
      {"file.activate", nullptr, "cmd:file.activate"},              // a required argument
      {"file.print", nullptr, "print"},
      {"layout.documentSetup", nullptr, "documentSetup"},
      {"toc.generate", nullptr, "cmd:toc.generate"},
      {"object.textFrameOptions", nullptr, "textFrameOptions"},
      {"style.paragraph.create", nullptr, "paragraphStyleOptions"},
      {"style.character.create", nullptr, "characterStyleOptions"},
      {"style.paragraph.edit", nullptr, "cmd:style.paragraph.edit"},  // no caret: the form
      {"app.newDocumentDialog", nullptr, "newDocument"},              // a row: runs, and opens its dialog
      {"edit.selectAll", nullptr, ""},                                // no arguments: runs
      {"file.activate", R"({"index": 0})", ""},                       // given arguments: runs
  };
  for (const Case& c : cases) {
    app.ui_state.dialog.reset();
    app.ui_state.status.clear();
    menus::activate(app, c.id, c.params ? js(c.params) : json::Value());
    EXPECT_EQ(dialog_of(app), c.dialog) << c.id;
    EXPECT_EQ(app.ui_state.status, "") << c.id;
    // The generated forms open empty; the Table of Contents dialog is seeded from the document.
    if (app.ui_state.dialog && std::string_view(c.dialog).starts_with("cmd:") && std::string_view(c.id) != "toc.generate") {
      EXPECT_TRUE(app.ui_state.dialog->fields.empty()) << c.id;
    }
  }
  EXPECT_EQ(compact(json::Value(app.ui_state.dialog ? app.ui_state.dialog->fields : json::Object())), "{}");

  // An id neither the table nor the registry has runs, and the engine's answer is the status.
  menus::activate(app, "nope.nothing", json::Value());
  EXPECT_EQ(app.ui_state.status, "unknown command `nope.nothing`");

  // "file.save" (label "Save", only optional arguments) runs at once with {}.
  d.run("file.saveAs", R"({"path": ")" + (dir / "a.quorvel").string() + R"("})");
  d.edit();
  ASSERT_TRUE(d.session.docs[0].dirty());
  menus::activate(app, "file.save", json::Value());
  EXPECT_FALSE(d.session.docs[0].dirty());
  EXPECT_EQ(dialog_of(app), "");

  // With the caret in a paragraph, its style's options.
  d.caret();
  menus::activate(app, "style.paragraph.edit", json::Value());
  ASSERT_EQ(dialog_of(app), "paragraphStyleOptions");
  const json::Value* name = app.ui_state.dialog->field("name");
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->as_string().has_value());
  fs::remove_all(dir);
}

TEST(Activation, ClosingWithAndWithoutChanges) {
  Desk d;
  DesignApp& app = d.app;
  d.new_document();
  d.new_document();
  d.edit();  // the second, active one
  const std::uint64_t second = d.session.docs[1].uid;
  menus::activate(app, "file.close", json::Value());
  ASSERT_EQ(dialog_of(app), "closeDocument");
  EXPECT_EQ(compact(json::Value(app.ui_state.dialog->fields)), R"({"discard":false,"title":")" +
                                                                   d.session.docs[1].title() + R"(","uid":)" +
                                                                   std::to_string(second) + "}");
  EXPECT_EQ(d.session.docs.size(), 2u);

  // With arguments it runs at once: the control channel's {"index": 1} closes the changed one.
  app.ui_state.dialog.reset();
  menus::activate(app, "file.close", js(R"({"index": 1})"));
  ASSERT_EQ(d.session.docs.size(), 1u);
  EXPECT_EQ(dialog_of(app), "");
  // The unchanged one closes without a question.
  menus::activate(app, "file.close", json::Value());
  EXPECT_TRUE(d.session.docs.empty());
  EXPECT_EQ(dialog_of(app), "");
  // With nothing open nothing happens; a position past the end is the engine's to refuse.
  menus::close_document(app, std::nullopt);
  EXPECT_EQ(app.ui_state.status, "");
  menus::close_document(app, 3);
  EXPECT_FALSE(app.ui_state.status.empty());
}

TEST(Activation, TheFindContextGoesWithTheFindChangeDialog) {
  Desk d;
  DesignApp& app = d.app;
  d.new_document();
  const auto reset = [&] {
    app.ui_state.dialog = Dialog::new_("findChange");
    d.session.find = FindContext::of(d.session.docs[0]);
  };
  reset();
  menus::activate(app, "window.split", json::Value());  // the dialog stays
  EXPECT_TRUE(d.session.find.has_value());
  menus::activate(app, "view.zoomIn", json::Value());  // no dialog of its own: the dialog stays
  EXPECT_TRUE(d.session.find.has_value());
  menus::activate(app, "app.preferences", json::Value());  // replaced by Preferences
  EXPECT_FALSE(d.session.find.has_value());
  reset();
  menus::activate(app, "file.print", json::Value());  // replaced
  EXPECT_FALSE(d.session.find.has_value());
  reset();
  menus::activate(app, "layout.pages.insert", json::Value());  // replaced by a form
  EXPECT_FALSE(d.session.find.has_value());
  reset();
  app.hooks.panel_docking = [](DesignApp& a, std::string_view id,
                               const json::Value&) -> std::optional<menus::UiResult> {
    if (id != "window.panel.close") return std::nullopt;
    a.ui_state.dialog.reset();
    return menus::UiResult(json::Value());
  };
  ASSERT_TRUE(app.run("window.panel.close", json::Object()).has_value());  // closed by a UI command
  EXPECT_FALSE(d.session.find.has_value());
  // Without the Find/Change dialog open before, nothing is dropped.
  d.session.find = FindContext::of(d.session.docs[0]);
  menus::activate(app, "file.print", json::Value());
  EXPECT_TRUE(d.session.find.has_value());
}

// Every entry of every menu that is enabled acts when chosen: in each state of the selection, an
// entry the menu shows enabled never answers its activation with a refusal. An entry that cannot act
// is disabled, and its reason is the one activation would give.
TEST(Activation, NoEnabledEntryRefuses) {
  struct State {
    const char* name;
    void (*make)(Desk&);
  };
  const State states[] = {
      {"no document", [](Desk&) {}},
      {"an empty document", [](Desk& d) { d.new_document(); }},
      {"a rectangle selected", [](Desk& d) {
         d.new_document();
         d.edit();
       }},
      {"a text frame selected", [](Desk& d) {
         d.new_document();
         d.run("frame.create", R"({"rect": [36, 36, 300, 200], "content": "text", "text": "ab"})");
       }},
      {"the caret in text", [](Desk& d) {
         d.new_document();
         d.caret();
       }},
  };
  std::vector<const Item*> entries;
  const auto walk = [&](auto&& self, const std::vector<Item>& items) -> void {
    for (const Item& item : items) {
      if (item.kind == Item::Kind::command) entries.push_back(&item);
      if (item.kind == Item::Kind::submenu) self(self, item.items);
    }
  };
  for (const menus::Menu& menu : menus::menu_tree()) walk(walk, menu.items);
  for (const State& state : states) {
    for (const Item* entry : entries) {
      // Bold and Italic refuse a family without the linked face, which this binary, carrying no
      // fonts, never has.
      if (entry->command == "type.bold" || entry->command == "type.italic") continue;
      Desk d;
      state.make(d);
      // The canvas as a window shows it.
      d.app.panes.canvas_rect = Rect{{0.0f, 0.0f}, {1200.0f, 800.0f}};
      (void)d.app.view_mut();
      if (menus::disabled_reason(d.app, entry->command)) continue;
      const menus::Activation outcome = menus::activate(d.app, entry->command, entry->params);
      EXPECT_TRUE(outcome.has_value()) << state.name << ": " << entry->label << " (" << entry->command
                                       << ") is enabled and refuses: " << outcome.error();
    }
  }
}

TEST(DialogForms, CommandFields) {
  using dialogs::CommandField;
  struct Case {
    std::string_view text;
    std::vector<CommandField> want;
  };
  const Case cases[] = {
      {"{}", {}},
      {"no braces", {}},
      {"{index}", {{"index", {}, "", false, false}}},
      {"{path?} — write it", {{"path", {}, "", true, false}}},
      {"{scope?: document|story|selection}",
       {{"scope", {"document", "story", "selection"}, "document|story|selection", true, false}}},
      {"{opacity? (0\u20131)}", {{"opacity", {}, "0\u20131", true, false}}},
      {"{select?: bool (default true)}", {{"select", {}, "bool (default true)", true, true}}},
      {"{change: {fill?, stroke?}, x}",
       {{"change", {}, "{fill?, stroke?}", false, false}, {"x", {}, "", false, false}}},
      {"{margins?: number|{top,bottom}}", {{"margins", {}, "number|{top,bottom}", true, false}}},
      {"{a, a?, \u2026find.objects criteria, path?|base64?, 1x}", {{"a", {}, "", false, false}}},
      {"{on: true|false}", {{"on", {}, "true|false", false, true}}},
      {"{on: true}", {{"on", {}, "true", false, true}}},
      {"{a: [1, 2), b} \u2192 {c}", {{"a", {}, "[1, 2)", false, false}, {"b", {}, "", false, false}}},
      {"{a\u3000: x|y}", {{"a", {"x", "y"}, "x|y", false, false}}},
      {"{unclosed, b", {{"unclosed", {}, "", false, false}, {"b", {}, "", false, false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(dialogs::command_fields(c.text), c.want) << c.text;
}

// ---- The per-frame dispatch ----

// The application's frames; after its logic, the key events the rest of the frame still sees.
struct Keys {
  Desk d;
  DesignApp& app = d.app;
  testing::Harness h;
  std::vector<Event> left;
  std::vector<std::string> debug_lines;
  std::vector<std::string> save_asked;
  std::vector<std::string> ran;  // every name run, as the panel docking is offered each first
  bool draw = false;

  struct Host final : App {
    Keys& k;
    explicit Host(Keys& keys) : k(keys) {}
    void logic(Context& ctx) override {
      k.app.logic(ctx);
      k.left.clear();
      for (const Event& e : ctx.input().events()) {
        if (std::holds_alternative<event::Key>(e)) k.left.push_back(e);
      }
    }
    void ui(Context& ctx, Rect root) override {
      if (k.draw) k.app.ui(ctx, root);
    }
  } host{*this};

  Keys() {
    app.services.save_file = [this](std::string_view name) -> std::optional<fs::path> {
      save_asked.emplace_back(name);
      return std::nullopt;
    };
    app.hooks.debug_out = [this](std::string_view line) { debug_lines.emplace_back(line); };
    app.hooks.panel_docking = [this](DesignApp&, std::string_view id,
                                     const json::Value&) -> std::optional<menus::UiResult> {
      ran.emplace_back(id);
      return std::nullopt;
    };
    d.new_document();
    h.frame(host);
  }
  // One frame in which `key` is pressed and released; whether the press got through to the widgets.
  bool press(Key key, Modifiers m = {}) {
    ran.clear();
    h.key(key, m);
    h.frame(host);
    return std::ranges::any_of(left, [](const Event& e) { return std::get<event::Key>(e).pressed; });
  }
  std::string tool() const { return std::string(d.session.tool ? d.session.tool->id() : "selection"); }
  void use(std::string id, bool busy = false, bool text = false) {
    d.session.tool = std::make_unique<FakeTool>(std::move(id), busy, text);
  }
};

Modifiers cmd(bool alt = false, bool shift = false) {
  Modifiers m;
  m.command = m.ctrl = true;  // Ctrl is the command modifier here
  m.alt = alt;
  m.shift = shift;
  return m;
}
Modifiers shift() {
  Modifiers m;
  m.shift = true;
  return m;
}

TEST(ShortcutDispatch, CommandsBeforeEngineCommandsAndTheNativeBar) {
  Keys k;
  // Cmd+S: "app.save" comes before "file.save"; a never-saved document asks for a path.
  EXPECT_FALSE(k.press(Key::S, cmd()));
  EXPECT_EQ(k.ran, std::vector<std::string>{"app.save"});
  EXPECT_EQ(k.save_asked, std::vector<std::string>{k.d.session.docs[0].title() + ".quorvel"});
  // Held down: the repeats do nothing.
  k.h.event(event::Key{Key::S, true, true, cmd()});
  k.h.event(event::Key{Key::S, true, true, cmd()});
  k.h.frame(k.host);
  EXPECT_EQ(k.save_asked.size(), 1u);
  EXPECT_EQ(k.left.size(), 2u);
  // The native menu bar carries Cmd+S: the press is left to it, unless the user set the shortcut.
  k.app.startup.native_shortcuts = {"app.save"};
  EXPECT_TRUE(k.press(Key::S, cmd()));
  EXPECT_EQ(k.save_asked.size(), 1u);
  k.app.ui_state.shortcuts = {{"app.save", "Cmd+S"}};
  EXPECT_FALSE(k.press(Key::S, cmd()));
  EXPECT_EQ(k.save_asked.size(), 2u);
  k.app.startup.native_shortcuts.clear();
  k.app.ui_state.shortcuts.clear();

  // Cmd+Alt+3 is both "transform.again" and "object.showAll": the first in registry order runs.
  EXPECT_FALSE(k.press(Key::Num3, cmd(true)));
  EXPECT_EQ(k.ran, std::vector<std::string>{"transform.again"});
  // Cmd+N, Cmd+O, Cmd+D and Cmd+Shift+S: the interface's rows before "file.new", "file.open" and the
  // others.
  for (const auto& [key, m, id] :
       {std::tuple{Key::N, cmd(), "app.newDocumentDialog"}, std::tuple{Key::O, cmd(), "app.openDialog"},
        std::tuple{Key::D, cmd(), "app.placeDialog"},
        std::tuple{Key::S, cmd(false, true), "app.saveDialog"}}) {
    EXPECT_FALSE(k.press(key, m));
    EXPECT_EQ(k.ran, std::vector<std::string>{id});
    k.app.ui_state.dialog.reset();  // Cmd+N's New Document dialog would take the next press
  }
  // Cmd+P, Cmd+B and, with unsaved changes, Cmd+W open their dialogs; a press then goes to it.
  EXPECT_FALSE(k.press(Key::P, cmd()));
  EXPECT_EQ(dialog_of(k.app), "print");
  EXPECT_TRUE(k.press(Key::B, cmd()));
  EXPECT_EQ(dialog_of(k.app), "print");
  k.app.ui_state.dialog.reset();
  EXPECT_FALSE(k.press(Key::B, cmd()));
  EXPECT_EQ(dialog_of(k.app), "textFrameOptions");
  k.app.ui_state.dialog.reset();
  k.d.edit();
  EXPECT_FALSE(k.press(Key::W, cmd()));
  EXPECT_EQ(dialog_of(k.app), "closeDocument");
  k.app.ui_state.dialog.reset();

  // An empty override takes Cmd+= away; the press then reaches the widgets.
  EXPECT_FALSE(k.press(Key::Equals, cmd()));
  k.app.ui_state.shortcuts = {{"view.zoomIn", ""}};
  EXPECT_TRUE(k.press(Key::Equals, cmd()));
  // An override equal to another command's default: the first in the list decides.
  k.app.ui_state.shortcuts = {{"view.rulers", "Cmd+H"}};
  EXPECT_FALSE(k.press(Key::H, cmd()));
  EXPECT_EQ(k.ran, std::vector<std::string>{"view.frameEdges"});
  k.app.ui_state.shortcuts = {{"view.frameEdges", "Ctrl+F13"}};  // Control is not compared
  EXPECT_FALSE(k.press(Key::F13));
  EXPECT_EQ(k.ran, std::vector<std::string>{"view.frameEdges"});
  k.app.ui_state.shortcuts.clear();
  // The Delete key is left to the canvas and the tool.
  EXPECT_TRUE(k.press(Key::Delete));
  EXPECT_EQ(k.d.session.docs[0].document->spreads[0]->items.size(), 1u);
}

// With no document open, the key of a command that needs one does nothing, as its greyed menu entry
// does: no chooser, no dialog, no path field, no refusal in the status line. The keys of the commands
// that act without one go on acting.
TEST(ShortcutDispatch, NothingForTheCommandsThatNeedADocumentWithoutOne) {
  Keys k;
  k.d.run("file.close", R"({"index": 0})");
  k.h.frame(k.host);
  ASSERT_EQ(k.d.session.active_doc(), nullptr);
  struct Case {
    const char* what;
    Key key;
    Modifiers m;
  };
  const Case cases[] = {
      {"Save", Key::S, cmd()},
      {"Save As", Key::S, cmd(false, true)},
      {"Save a Copy", Key::S, cmd(true)},
      {"Package", Key::P, cmd(true, true)},
      {"Place", Key::D, cmd()},
      {"Find/Change", Key::F, cmd()},
      {"Undo", Key::Z, cmd()},
      {"Zoom In", Key::Equals, cmd()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(k.press(c.key, c.m)) << c.what << ": the key is the command's";
    EXPECT_TRUE(k.ran.empty()) << c.what << " ran " << k.ran.front();
    EXPECT_TRUE(k.save_asked.empty()) << c.what;
    EXPECT_EQ(dialog_of(k.app), "") << c.what;
    EXPECT_FALSE(k.app.file_picking.path_picker.has_value()) << c.what;
    EXPECT_EQ(k.app.ui_state.status, "") << c.what;
  }
  // New Document acts without one; with a document Save a Copy asks where.
  EXPECT_FALSE(k.press(Key::N, cmd()));
  EXPECT_EQ(k.ran, std::vector<std::string>{"app.newDocumentDialog"});
  k.app.ui_state.dialog.reset();
  k.d.new_document();
  EXPECT_FALSE(k.press(Key::S, cmd(true)));
  EXPECT_EQ(k.ran, std::vector<std::string>{"app.saveCopyDialog"});
  EXPECT_EQ(k.save_asked, std::vector<std::string>{k.d.session.docs[0].title() + " copy.quorvel"});
}

TEST(ShortcutDispatch, TextModeToolsAndEscape) {
  Keys k;
  // Control alone (macOS) is not compared: X with Control is the shortcut "X".
  Modifiers control;
  control.ctrl = true;
  EXPECT_FALSE(k.press(Key::X, control));
  EXPECT_EQ(k.ran, std::vector<std::string>{"color.toggleFillStroke"});

  struct Case {
    const char* name;
    Key key;
    Modifiers m;
    const char* tool_before;
    bool busy;
    const char* tool_after;
    bool reaches_widgets;
  };
  const Case cases[] = {
      {"V", Key::V, {}, "type", false, "selection", true},
      {"Shift+P", Key::P, shift(), "selection", false, "page", true},
      {"B: the first of two", Key::B, {}, "selection", false, "contentCollector", true},
      {"=", Key::Equals, {}, "selection", false, "addAnchor", true},
      {"\\", Key::Backslash, {}, "selection", false, "line", true},
      {"Cmd+V: no tool", Key::V, cmd(), "type", false, "type", false},
      {"Escape from an idle pen", Key::Escape, {}, "pen", false, "selection", true},
      {"Escape with the selection tool", Key::Escape, {}, "selection", false, "selection", true},
      {"Escape from a busy pen", Key::Escape, {}, "pen", true, "pen", true},
  };
  for (const Case& c : cases) {
    k.use(c.tool_before, c.busy);
    EXPECT_EQ(k.press(c.key, c.m), c.reaches_widgets) << c.name;
    EXPECT_EQ(k.tool(), c.tool_after) << c.name;
  }
  Modifiers alt;
  alt.alt = true;
  k.use("pen");
  k.press(Key::Escape, alt);
  EXPECT_EQ(k.tool(), "pen");

  // Text mode: plain keys and Shift+X are the text's, Cmd+C is the text editing's, Cmd+A selects all.
  k.use("type", false, true);
  EXPECT_TRUE(k.press(Key::X));
  EXPECT_TRUE(k.press(Key::X, shift()));
  EXPECT_TRUE(k.press(Key::V));
  EXPECT_TRUE(k.press(Key::Escape));
  EXPECT_TRUE(k.press(Key::C, cmd()));
  EXPECT_TRUE(k.press(Key::Delete));
  EXPECT_EQ(k.tool(), "type");
  k.d.edit();
  k.d.run("edit.deselectAll");
  EXPECT_FALSE(k.press(Key::A, cmd()));
  EXPECT_EQ(k.d.session.docs[0].selection.items.size(), 1u);
  EXPECT_TRUE(k.debug_lines.empty());
}

TEST(ShortcutDispatch, NothingWhileADialogThePaletteOrAFieldTakesTheKeys) {
  Keys k;
  k.app.ui_state.dialog = Dialog::new_("print");
  EXPECT_TRUE(k.press(Key::T));
  k.app.ui_state.dialog.reset();
  k.app.ui_state.palette = "";
  EXPECT_TRUE(k.press(Key::T));
  k.app.ui_state.palette.reset();
  EXPECT_EQ(k.tool(), "selection");
  // The in-app path picker takes the keys from the frame it opens, before its field is drawn, and its
  // field once it is.
  k.app.file_picking.path_picker = ImportRequest{std::nullopt, "open"};
  EXPECT_TRUE(k.press(Key::A));
  EXPECT_EQ(k.tool(), "selection");
  k.draw = true;
  for (int i = 0; i < 3; ++i) k.h.frame(k.host);
  ASSERT_TRUE(k.h.ctx().text_input_focused());
  EXPECT_TRUE(k.press(Key::T));
  EXPECT_EQ(k.tool(), "selection");
  k.app.file_picking.path_picker.reset();
  k.h.frame(k.host);
  k.h.frame(k.host);
  EXPECT_TRUE(k.press(Key::T));
  EXPECT_EQ(k.tool(), "type");
}

TEST(ShortcutDispatch, DebugLinesFloodsAndHostileOverrides) {
  Keys k;
  k.app.hooks.getenv = [](const char* name) -> const char* {
    return std::string_view(name) == "QUORVEL_DEBUG_KEYS" ? "" : nullptr;
  };
  k.press(Key::T);
  k.press(Key::P, shift());
  EXPECT_EQ(k.debug_lines,
            (std::vector<std::string>{"tool shortcut T (T, alt: false, ctrl: false, shift: false, mac_cmd: "
                                      "false, command: false) -> type",
                                      "tool shortcut Shift+P (P, alt: false, ctrl: false, shift: true, "
                                      "mac_cmd: false, command: false) -> page"}));

  // Overrides of a megabyte, of bytes that are not UTF-8 and that name no key are inert.
  std::string huge;
  for (int i = 0; i < 131072; ++i) huge += "Cmd+Alt+";  // a mebibyte
  huge += "Q";
  k.app.ui_state.shortcuts = {
      {"view.zoomOut", huge}, {"view.zoomIn", "\xFF\xFE+\xC3"}, {"app.save", "Cmd+\x80S"}};
  EXPECT_FALSE(k.press(Key::Q, cmd(true)));  // the huge one parses: Cmd+Alt+Q
  EXPECT_FALSE(k.press(Key::S, cmd()));      // "file.save" has it now, and it refuses without a path
  EXPECT_NE(k.app.ui_state.status.find("file.save"), std::string::npos);
  EXPECT_TRUE(k.press(Key::Equals, cmd()));

  // Ten thousand presses in one frame, each decided on its own.
  k.app.ui_state.shortcuts.clear();
  k.debug_lines.clear();
  for (int i = 0; i < 10000; ++i) k.h.key(i % 2 ? Key::T : Key::V);
  k.h.key(Key::Num1, cmd());
  k.h.frame(k.host);
  EXPECT_EQ(k.debug_lines.size(), 10000u);
  EXPECT_EQ(k.debug_lines.back().substr(0, 15), "tool shortcut T");
  EXPECT_EQ(k.left.size(), 20001u);  // Cmd+1's press taken, its release left
}

}  // namespace menus_test
}  // namespace qv::ui
