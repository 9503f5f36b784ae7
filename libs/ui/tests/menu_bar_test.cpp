// The settings commands, the command palette's rows and modal, and the in-window menu bar with its
// check marks, enabled states, hidden entries and height-limited menus, on a real session.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json_write.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/painter.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/app.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/menus.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/menus/palette.hpp"
#include "ui/menus/settings.hpp"
#include "ui/state.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui {
namespace menu_bar_test {

using menus::CheckState;
using menus::Item;

json::Value js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}
std::string compact(const json::Value& v) { return *json::to_compact(v); }

// What a command answered: its JSON, or "error: " and the message.
std::string answer(DesignApp& app, std::string_view name, std::string_view params) {
  auto r = app.run(name, js(params));
  return r ? compact(*r) : "error: " + r.error();
}

struct Desk {
  Session session;
  DesignApp app{session, Services{}};

  void run(std::string_view name, std::string_view params = "{}") {
    auto r = session.execute(name, js(params));
    ASSERT_TRUE(r.has_value()) << name << ": " << r.error().message();
  }
  // Styles added to the active document's lists as they are.
  void add_styles(std::span<const std::string> paragraph, std::span<const std::string> character = {},
                  std::span<const std::string> object = {}) {
    DocState& doc = *session.doc_mut().value();
    Document copy = *doc.document;
    styles::Styles& s = copy.styles_mut();
    for (const std::string& n : paragraph) s.paragraph.push_back(styles::ParagraphStyle{.name = n});
    for (const std::string& n : character) s.character.push_back(styles::CharacterStyle{.name = n});
    for (const std::string& n : object) s.object.push_back(styles::ObjectStyle{.name = n});
    doc.document = std::make_shared<const Document>(std::move(copy));
  }
};

// ---- The settings commands ----

TEST(SettingsCommands, LanguagePresetThemeScaleAndShortcuts) {
  Desk d;
  DesignApp& app = d.app;
  struct Case {
    const char* name;
    const char* params;
    const char* answer;
  };
  const Case cases[] = {
      {"app.language", R"({"lang": "ja"})", R"("ja")"},
      {"app.language", R"({"lang": "PT-BR"})", "error: unknown language `PT-BR`"},
      {"app.language", "{}", R"("")"},  // English
      {"app.language", R"({"lang": "pt-br"})", R"("pt-br")"},
      {"app.language", R"({"lang": 3})", R"("")"},
      {"app.flattener", R"({"preset": "medium"})", R"("medium")"},
      {"app.flattener", R"({"preset": "Medium"})", "error: unknown preset `Medium`"},
      {"app.flattener", "{}", R"("")"},
      {"window.uiScale", R"({"scale": 5})", R"({"scale":3.0})"},
      {"window.uiScale", R"({"scale": 0.2})", R"({"scale":0.5})"},
      {"window.uiScale", R"({"scale": "2"})", R"({"scale":1.0})"},
      {"window.uiScale", R"({"scale": 1.25})", R"({"scale":1.25})"},
      {"app.formattingAffectsText", "{}", R"({"on":true})"},
      {"app.formattingAffectsText", "{}", R"({"on":false})"},
      {"app.formattingAffectsText", R"({"on": true})", R"({"on":true})"},
      {"window.setShortcut", R"({"id": "view.zoomIn", "shortcut": ""})", R"({"conflicts":[],"shortcut":null})"},
      {"window.setShortcut", R"({"id": "view.zoomIn", "shortcut": "Cmd+S"})",
       R"({"conflicts":["app.save","file.save"],"shortcut":"Cmd+S"})"},
      {"window.setShortcut", R"({"id": "view.zoomIn"})", R"({"conflicts":[],"shortcut":"Cmd+="})"},
      {"window.setShortcut", R"({"id": "view.zoomIn", "shortcut": 7})", "error: shortcut: a string or null"},
      {"window.setShortcut", R"({"id": "view.zoomIn", "shortcut": "Cmd+Nope"})",
       "error: can't read shortcut `Cmd+Nope`"},
      {"window.setShortcut", R"({"shortcut": "Cmd+1"})", "error: missing id"},
      {"window.setShortcut", R"({"id": "view.nothing", "shortcut": "Cmd+1"})",
       "error: unknown command `view.nothing`"},
      {"window.setShortcut", R"({"id": "file.close", "shortcut": "Shift+Cmd+F12"})",
       R"({"conflicts":[],"shortcut":"Shift+Cmd+F12"})"},  // kept as written
      {"window.hideMenuItem", R"({"hidden": true})", "error: missing item"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(app, c.name, c.params), c.answer) << c.name << " " << c.params;
  const UiState& s = app.ui_state;
  EXPECT_EQ(s.language, "");
  EXPECT_EQ(app.startup.language_chosen, std::optional<std::string>(""));  // taken as the next frame begins
  EXPECT_EQ(s.flattener, "");
  EXPECT_FLOAT_EQ(s.ui_scale, 1.25f);
  EXPECT_TRUE(s.formatting_affects_text);
  EXPECT_EQ(s.shortcuts.size(), 1u);
  EXPECT_EQ(s.shortcuts.at("file.close"), "Shift+Cmd+F12");
  EXPECT_EQ(answer(app, "window.resetShortcuts", "{}"), "null");
  EXPECT_TRUE(s.shortcuts.empty());

  // Themes by any letter case; an unknown or missing one is dark.
  for (const auto& [params, theme] : {std::pair{R"({"brightness": "MEDIUMDARK"})", Brightness::MediumDark},
                                      std::pair{R"({"brightness": "light"})", Brightness::Light},
                                      std::pair{R"({"brightness": "Neon"})", Brightness::Dark},
                                      std::pair{R"({"brightness": "highContrast"})", Brightness::HighContrast},
                                      std::pair{"{}", Brightness::Dark}}) {
    app.startup.theme_dirty = false;
    EXPECT_EQ(answer(app, "window.brightness", params), "null");
    EXPECT_EQ(s.brightness, theme) << params;
    EXPECT_TRUE(app.startup.theme_dirty);
  }

  // Hidden entries: appended at the end, shown again with "hidden" false; full menus turn off either way.
  app.ui_state.show_full_menus = true;
  EXPECT_EQ(answer(app, "window.hideMenuItem", R"({"item": "View/Rulers"})"), "null");
  EXPECT_EQ(answer(app, "window.hideMenuItem", R"({"item": "Edit/Copy", "hidden": true})"), "null");
  EXPECT_EQ(answer(app, "window.hideMenuItem", R"({"item": "View/Rulers"})"), "null");
  EXPECT_EQ(s.hidden_menu_items, (std::vector<std::string>{"Edit/Copy", "View/Rulers"}));
  EXPECT_FALSE(s.show_full_menus);
  app.ui_state.show_full_menus = true;
  EXPECT_EQ(answer(app, "window.hideMenuItem", R"({"item": "View/Rulers", "hidden": false})"), "null");
  EXPECT_EQ(s.hidden_menu_items, std::vector<std::string>{"Edit/Copy"});
  EXPECT_FALSE(s.show_full_menus);

  // The dialogs and the palette.
  EXPECT_EQ(answer(app, "app.menus", "{}"), "null");
  EXPECT_EQ(compact(json::Value(s.dialog->fields)), R"({"query":""})");
  EXPECT_EQ(s.dialog->id, "menus");
  EXPECT_EQ(answer(app, "app.keyboardShortcuts", "{}"), "null");
  EXPECT_EQ(compact(json::Value(s.dialog->fields)), R"({"query":"","recording":""})");
  app.ui_state.palette = "zoo";
  EXPECT_EQ(answer(app, "app.palette", "{}"), "null");
  EXPECT_EQ(s.palette, std::optional<std::string>(""));
}

TEST(SettingsCommands, PreferencesSeed) {
  Desk d;
  DesignApp& app = d.app;
  // Without a document: the engine's preferences and the interface's fields only.
  EXPECT_EQ(answer(app, "app.preferences", "{}"), "null");
  ASSERT_TRUE(app.ui_state.dialog && app.ui_state.dialog->id == "preferences");
  const json::Object alone = app.ui_state.dialog->fields;
  EXPECT_EQ(alone.find("horizontalUnits"), nullptr);
  EXPECT_EQ(alone.find("userWords"), nullptr);
  auto engine = d.session.execute("prefs.set", js("{}"));
  ASSERT_TRUE(engine.has_value());
  for (const auto& [key, value] : *engine->if_object()) {
    ASSERT_NE(alone.find(key), nullptr) << key;
    EXPECT_EQ(compact(*alone.find(key)), compact(value)) << key;
  }
  // Twelve interface fields, and the copy of what was shown that OK compares with.
  EXPECT_EQ(alone.size(), engine->if_object()->size() + 13);

  // With one, in its ruler unit; the autocorrect pairs one line each.
  d.run("file.new");
  d.run("document.preferences",
        R"({"horizontalUnits": "millimeters", "advancedType": {"superscriptSize": 58.3},
            "baselineGrid": {"start": 36, "increment": 12, "viewThreshold": 0.755},
            "grid": {"horizontal": 72}, "pasteboard": [72, 36]})");
  d.session.prefs.autocorrect_list = {{"teh", "the"}, {"(c)", "\u00a9"}};
  app.ui_state.ui_scale = 1.5f;
  EXPECT_EQ(answer(app, "app.preferences", "{}"), "null");
  json::Object seed = app.ui_state.dialog->fields;
  // The copy of what was shown holds every field but itself and the page.
  json::Object shown = seed;
  shown.erase(dialogs::kShown);
  shown.erase("section");
  ASSERT_NE(seed.find(dialogs::kShown), nullptr);
  EXPECT_EQ(compact(*seed.find(dialogs::kShown)), compact(json::Value(shown)));
  seed.erase(dialogs::kShown);
  for (const auto& [key, value] : *engine->if_object()) seed.erase(key);
  EXPECT_EQ(compact(json::Value(seed)),
            R"({"adv.subscriptPosition":"33.3","adv.subscriptSize":"58.3","adv.superscriptPosition":"33.3",)"
            R"("adv.superscriptSize":"58.3","autocorrectText":"teh → the\n(c) → ©","bg.color":[140,205,230],)"
            R"("bg.increment":"4.233 mm","bg.relativeTo":"topOfPage","bg.start":"12.7 mm","bg.viewThreshold":76,)"
            R"("bleedColor":[255,72,103],"columnColor":[166,40,255],"displayQuality":"high","dynamicSpelling":false,)"
            R"("glyphFallback":false,"grid.color":[200,200,200],"grid.horizontal":"25.4 mm","grid.inBack":true,)"
            R"("grid.subdivisions":8,"grid.vertical":"25.4 mm","horizontalUnits":"millimeters",)"
            R"("keyboardIncrement":"1 pt","marginColor":[255,56,255],"overprintBlack":true,"pasteboard.h":"25.4 mm",)"
            R"("pasteboard.v":"12.7 mm","richBlack":false,"section":"general","slugColor":[100,188,221],)"
            R"("snap.alignCenters":true,"snap.alignEdges":true,"snap.dimensions":true,"snap.spacing":true,)"
            R"("snap.zone":4.0,"storyEditorSize":14.0,"uiScale":150,"userWords":"","verticalUnits":"picas"})");
}

// ---- The palette's rows ----

std::vector<std::string> labels(const std::vector<menus::QuickItem>& rows) {
  std::vector<std::string> out;
  for (const menus::QuickItem& r : rows) out.push_back(r.label);
  return out;
}

TEST(Palette, RowsForASearch) {
  Desk d;
  Session& s = d.session;
  // An empty search: the first 14 engine commands with a menu path or a shortcut, no style.
  const auto empty = menus::quick_apply_items(s, "");
  ASSERT_EQ(empty.size(), 14u);
  std::size_t next = 0;
  for (const CommandSpec& spec : s.registry()) {
    if (next == 14) break;
    if (spec.menu.empty() && !spec.shortcut) continue;
    EXPECT_EQ(empty[next].command, spec.name);
    EXPECT_EQ(empty[next].label, spec.label);
    EXPECT_EQ(compact(empty[next].params), "{}");
    EXPECT_EQ(empty[next].hint, "");
    ++next;
  }
  // "save" without a style holding it: the engine's three, then the interface's four.
  std::vector<std::string> ids;
  for (const auto& r : menus::quick_apply_items(s, "save")) ids.push_back(r.command);
  EXPECT_EQ(ids, (std::vector<std::string>{"file.save", "file.saveAs", "file.saveACopy", "app.saveDialog", "app.save",
                                           "app.saveCopyDialog", "app.saveSwatches"}));
  // Letter case does not matter; the default shortcut is shown even over an override.
  d.app.ui_state.shortcuts = {{"view.zoomIn", "Cmd+9"}};
  const auto zoom = menus::quick_apply_items(s, "ZOOM");
  ASSERT_FALSE(zoom.empty());
  const auto zoom_in = std::ranges::find(zoom, std::string("view.zoomIn"), &menus::QuickItem::command);
  ASSERT_NE(zoom_in, zoom.end());
  EXPECT_EQ(zoom_in->shortcut, std::optional<std::string>("Cmd+="));

  // Styles come first for a fragment, paragraph then character then object, never those in brackets;
  // non-ASCII names are lower-cased in full.
  d.run("file.new");
  const std::string para[] = {"Heading", "[Heading]", "", "ÜBERSCHRIFT"};
  const std::string chars[] = {"Head Note"};
  const std::string objects[] = {"Headline Box"};
  d.add_styles(para, chars, objects);
  const auto head = menus::quick_apply_items(s, "head");
  ASSERT_GE(head.size(), 3u);
  EXPECT_EQ(head[0], (menus::QuickItem{"Heading", "style.paragraph.apply", js(R"({"name":"Heading"})"), std::nullopt,
                                       "Paragraph Style"}));
  EXPECT_EQ(head[1].hint, "Character Style");
  EXPECT_EQ(head[1].command, "style.character.apply");
  EXPECT_EQ(head[2].hint, "Object Style");
  EXPECT_EQ(head[2].command, "style.object.apply");
  EXPECT_EQ(head.size() == 3 || head[3].hint.empty(), true);
  EXPECT_EQ(labels(menus::quick_apply_items(s, "überschrift")), std::vector<std::string>{"ÜBERSCHRIFT"});
  EXPECT_TRUE(menus::quick_apply_items(s, "[").empty() ||
              menus::quick_apply_items(s, "[").front().hint.empty());  // no bracketed style

  // More than 14 matching styles: styles only, in order; 10,000 of them stay a lean walk.
  std::vector<std::string> many;
  for (int i = 0; i < 10'000; ++i) many.push_back("Body " + std::to_string(i));
  d.add_styles(many);
  const auto body = menus::quick_apply_items(s, "body");
  ASSERT_EQ(body.size(), 14u);
  EXPECT_EQ(body.front().label, "Body 0");
  EXPECT_EQ(body.back().label, "Body 13");
  EXPECT_TRUE(std::ranges::all_of(body, [](const auto& r) { return r.hint == "Paragraph Style"; }));

  // A megabyte of invalid UTF-8 matches nothing and does not fault.
  std::string junk(1 << 20, '\xff');
  junk[100] = 'A';
  junk[5000] = '\xc3';
  EXPECT_TRUE(menus::quick_apply_items(s, junk).empty());
}

// The rows the open palette keeps between frames are the rows of the search, language, styles and
// commands as they are: each step changes one of them (or nothing) and the kept rows must equal
// quick_apply_items for the state after it, built again only when something they read changed.
TEST(Palette, KeptRowsFollowTheSearchLanguageStylesAndCommands) {
  Desk d;
  d.run("file.new");
  Context ctx;
  std::string query = "head", language;
  const Session* session = &d.session;
  std::unique_ptr<Session> other;  // a session over another command table
  std::shared_ptr<const std::vector<menus::QuickItem>> last;
  struct Step {
    const char* what;
    std::function<void()> change;
    bool rebuilt;
    const char* shown = nullptr;  // a label among the rows after the step
    const char* gone = nullptr;   // one not among them
  };
  const std::string heading[] = {"Heading Two"};
  const Step steps[] = {
      {"first", [] {}, true},
      {"nothing changed", [] {}, false},
      {"another search", [&] { query = "save"; }, true, "Save"},
      {"German", [&] { language = "de"; }, true},
      {"a German search", [&] { query = "speichern"; }, true, "Save"},
      {"English again", [&] { language.clear(); }, true, nullptr, "Save"},
      {"a style search", [&] { query = "head"; }, true},
      {"a style made by a command", [&] { d.run("style.paragraph.create", R"({"name": "Heading One"})"); },
       true, "Heading One"},
      {"an edit that leaves the styles", [&] { d.run("layer.new", R"({"name": "Top"})"); }, false},
      {"a style added outside the history", [&] { d.add_styles(heading); }, true, "Heading Two"},
      {"undone", [&] { d.run("edit.undo"); d.run("edit.undo"); }, true, nullptr, "Heading One"},
      {"another document", [&] { d.run("file.new"); }, true, nullptr, "Heading Two"},
      {"no document, no search",
       [&] {
         d.run("file.close");
         d.run("file.close");
         query.clear();
       },
       true},
      {"other commands",
       [&] {
         other = std::make_unique<Session>(d.session.registry().subspan(40));
         session = other.get();
       },
       true},
      {"the same again", [] {}, false},
  };
  for (const Step& step : steps) {
    step.change();
    const auto rows = menus::palette_rows(ctx, *session, query, language);
    ASSERT_TRUE(rows) << step.what;
    EXPECT_EQ(*rows, menus::quick_apply_items(*session, query, language)) << step.what;
    EXPECT_EQ(rows != last, step.rebuilt) << step.what;
    const auto has = [&](const char* label) {
      return std::ranges::find(*rows, std::string(label), &menus::QuickItem::label) != rows->end();
    };
    EXPECT_TRUE(step.shown == nullptr || has(step.shown)) << step.what;
    EXPECT_TRUE(step.gone == nullptr || !has(step.gone)) << step.what;
    last = rows;
  }
}

// ---- The modal and the bar, drawn ----

// The interface drawn every frame over a real session.
struct Window {
  Desk d;
  DesignApp& app = d.app;
  testing::Harness h;
  std::vector<std::string> ran;

  struct Host final : App {
    Window& w;
    explicit Host(Window& window) : w(window) {}
    void logic(Context& ctx) override { w.app.logic(ctx); }
    void ui(Context& ctx, Rect root) override { w.app.ui(ctx, root); }
  } host{*this};

  explicit Window(Vec2 size = {1440.0f, 900.0f}) : h(size) {
    app.hooks.panel_docking = [this](DesignApp&, std::string_view id,
                                     const json::Value&) -> std::optional<menus::UiResult> {
      ran.emplace_back(id);
      return std::nullopt;
    };
    h.settle(host);
  }
  void frames(int n = 3) {
    for (int i = 0; i < n; ++i) h.frame(host);
  }
  std::optional<WidgetRecord> item(std::string_view label) const { return h.find(WidgetRole::MenuItem, label); }
  // Opens a menu of the bar by its title.
  bool open(std::string_view title) {
    if (!h.click(host, WidgetRole::MenuItem, title)) return false;
    frames();
    return true;
  }
};

Modifiers command() {
  Modifiers m;
  m.command = m.ctrl = true;
  return m;
}

TEST(PaletteModal, TypingChoosingAndClosing) {
  Window w;
  w.d.run("file.new");
  const std::string para[] = {"Caption Small"};
  w.d.add_styles(para);
  // Cmd+Return opens it.
  w.h.key(Key::Enter, command());
  w.frames();
  EXPECT_EQ(w.app.ui_state.palette, std::optional<std::string>(""));
  ASSERT_TRUE(w.h.find(WidgetRole::TextField, "palette"));
  EXPECT_TRUE(w.h.ctx().text_input_focused());
  EXPECT_EQ(w.h.find(WidgetRole::Button, "Caption Small"), std::nullopt);

  // Cmd+Return, as it opened the palette, does not choose; a click outside does nothing.
  w.h.key(Key::Enter, command());
  w.frames();
  EXPECT_TRUE(w.app.ui_state.palette.has_value());
  w.h.press({5, 890}).release({5, 890});
  w.frames();
  EXPECT_TRUE(w.app.ui_state.palette.has_value());

  w.h.type("capt sm");
  w.frames();
  EXPECT_EQ(w.app.ui_state.palette, std::optional<std::string>("capt sm"));
  ASSERT_FALSE(w.h.find(WidgetRole::Button, "Caption Small"));  // not a substring
  for (int i = 0; i < 3; ++i) {  // one key a frame, as the toolkit reads them
    w.h.key(Key::Backspace);
    w.frames(1);
  }
  w.frames();
  const auto row = w.h.find(WidgetRole::Button, "Caption Small");
  ASSERT_TRUE(row);
  EXPECT_GE(row->rect.width(), 460.0f);
  EXPECT_GE(row->rect.height(), 22.0f);
  // Return chooses the first row: the style applies (to nothing selected here) and the palette closes.
  w.h.key(Key::Enter);
  w.frames();
  EXPECT_FALSE(w.app.ui_state.palette.has_value());
  EXPECT_FALSE(w.h.find(WidgetRole::TextField, "palette"));

  // Escape closes without running anything.
  const std::size_t docs = w.d.session.docs.size();
  w.app.ui_state.palette = "";
  w.frames();
  w.h.type("file.new");
  w.frames();
  w.h.key(Key::Escape);
  w.frames();
  EXPECT_FALSE(w.app.ui_state.palette.has_value());
  EXPECT_EQ(w.d.session.docs.size(), docs);

  // "Insert Pages…" runs with {} at once; "Close" with unsaved changes asks first.
  const std::size_t pages = w.d.session.active_doc()->document->spreads.size();
  w.app.ui_state.palette = "";
  w.frames();
  w.h.type("layout.pages.insert");
  w.frames();
  ASSERT_TRUE(w.h.click(w.host, WidgetRole::Button, "Insert Pages\u2026"));
  w.frames();
  EXPECT_GT(w.d.session.active_doc()->document->spreads.size(), pages);
  EXPECT_FALSE(w.app.ui_state.dialog.has_value());
  w.app.ui_state.palette = "file.close";
  w.frames();
  w.h.key(Key::Enter);
  w.frames();
  EXPECT_EQ(w.d.session.docs.size(), docs);
  ASSERT_TRUE(w.app.ui_state.dialog.has_value());
  EXPECT_EQ(w.app.ui_state.dialog->id, "closeDocument");
}

// In German a command's row reads and is found in German; a style keeps the name the document gives it.
TEST(PaletteModal, RowsReadInTheInterfaceLanguage) {
  Window w;
  w.app.ui_state.language = "de";
  w.d.run("file.new");
  const std::string para[] = {"Heading"};
  w.d.add_styles(para);
  w.app.ui_state.palette = "layout.pages.insert";
  w.frames();
  EXPECT_TRUE(w.h.find(WidgetRole::Button, "Seiten einf\u00fcgen\u2026"));
  EXPECT_FALSE(w.h.find(WidgetRole::Button, "Insert Pages\u2026"));
  w.app.ui_state.palette.reset();  // closed, then opened on the new search
  w.frames();
  w.app.ui_state.palette = "speichern";
  w.frames();
  EXPECT_TRUE(w.h.find(WidgetRole::Button, "Speichern"));
  EXPECT_TRUE(menus::quick_apply_items(w.d.session, "speichern").empty());
  w.app.ui_state.palette.reset();  // closed, then opened on the new search
  w.frames();
  w.app.ui_state.palette = "head";
  w.frames();
  EXPECT_TRUE(w.h.find(WidgetRole::Button, "Heading"));
}

TEST(MenuBar, ChecksEnabledStatesAndHiddenEntries) {
  Window w;
  DesignApp& app = w.app;
  const json::Value none;
  // Without a document: interface commands outside "app." and "window." are disabled, and so are
  // those that save, copy, package, place into or export a document, fill a table cell, load or save
  // its swatches, or open a dialog that acts only on one. Colour settings are the process's.
  for (const auto& [id, on] : {std::pair{"view.zoomIn", false}, std::pair{"help.about", false},
                               std::pair{"app.newDocumentDialog", true}, std::pair{"window.panel", true},
                               std::pair{"file.close", false}, std::pair{"no.such.command", true},
                               std::pair{"app.openDialog", true}, std::pair{"app.preferences", true},
                               std::pair{"app.colorSettings", true}}) {
    EXPECT_EQ(menus::menu_enabled(app, id), on) << id;
  }
  constexpr const char* kNeedADocument[] = {"app.save",          "app.saveDialog",     "app.saveCopyDialog",
                                            "app.packageDialog", "app.exportPdf",      "app.placeDialog",
                                            "app.placeWithOptions", "app.graphicCell", "app.loadSwatches",
                                            "app.saveSwatches",  "app.qrCode",         "app.userDictionary",
                                            "app.findChange"};
  for (const char* id : kNeedADocument) {
    EXPECT_EQ(menus::disabled_reason(app, id), std::optional<std::string>("no document open")) << id;
  }
  EXPECT_EQ(menus::checked(app, "view.rotateSpread", js(R"({"angle": 0})")), CheckState::unchecked);
  EXPECT_EQ(menus::checked(app, "type.storyDirection", js(R"({"vertical": true})")), CheckState::not_check_item);
  w.d.run("file.new");
  EXPECT_TRUE(menus::menu_enabled(app, "view.zoomIn"));
  EXPECT_TRUE(menus::menu_enabled(app, "file.close"));
  // Filling a table cell needs the selection in one, as its engine command does.
  for (const char* id : kNeedADocument) {
    EXPECT_EQ(menus::disabled_reason(app, id), std::string_view(id) == "app.graphicCell"
                                                   ? std::optional<std::string>("place the insertion point in a table")
                                                   : std::nullopt)
        << id;
  }
  // Export Text writes one story: greyed out with the engine's own reason until text is being edited
  // or a text frame is selected, rather than asking for a path and then refusing.
  const std::optional<std::string> no_story("edit text or select a text frame");
  EXPECT_EQ(menus::disabled_reason(app, "app.exportText"), no_story);
  w.d.run("frame.create", R"({"rect": [36, 36, 200, 200], "content": "text", "text": "ab"})");
  EXPECT_EQ(menus::disabled_reason(app, "app.exportText"), std::nullopt);
  w.d.run("selection.set", R"({"ids": []})");
  EXPECT_EQ(menus::disabled_reason(app, "app.exportText"), no_story);

  struct Case {
    const char* id;
    const char* params;
    CheckState state;
  };
  app.ui_state.view.show_guides = false;
  app.ui_state.language = "ja";
  app.ui_state.flattener = "high";
  app.ui_state.brightness = Brightness::MediumLight;
  const Case cases[] = {
      {"view.guides", "null", CheckState::unchecked},
      {"view.rulers", "null", CheckState::checked},  // ui.json's default
      {"view.flattenerPreview", "null", CheckState::unchecked},
      {"window.split", "null", CheckState::unchecked},
      {"view.highQualityDisplay", "null", CheckState::checked},
      {"view.fastDisplay", "null", CheckState::unchecked},
      {"view.togglePreview", "null", CheckState::unchecked},
      {"view.screenMode", R"({"mode": "normal"})", CheckState::checked},
      {"view.screenMode", R"({"mode": "bleed"})", CheckState::unchecked},
      {"view.screenMode", R"({"mode": "sideways"})", CheckState::not_check_item},
      {"view.screenMode", "null", CheckState::not_check_item},
      {"view.proofSetup", R"({"target": "workingCmyk"})", CheckState::checked},
      {"view.proofSetup", R"({"simulatePaper": true})", CheckState::unchecked},
      {"view.proofSetup", "{}", CheckState::not_check_item},
      {"view.rotateSpread", R"({"angle": 0})", CheckState::checked},
      {"view.rotateSpread", R"({"angle": 90})", CheckState::not_check_item},
      {"view.rotateSpread", R"({"angle": -90})", CheckState::not_check_item},
      {"view.rotateSpread", R"({"angle": 180})", CheckState::not_check_item},
      {"view.rotateSpread", R"({"angle": 0.5})", CheckState::not_check_item},
      {"view.rotateSpread", R"({"angle": "0"})", CheckState::not_check_item},
      {"window.brightness", R"({"brightness": "mediumLight"})", CheckState::checked},
      {"window.brightness", R"({"brightness": "dark"})", CheckState::unchecked},
      {"window.brightness", "{}", CheckState::unchecked},
      {"app.language", R"({"lang": "ja"})", CheckState::checked},
      {"app.language", "{}", CheckState::unchecked},
      {"app.flattener", R"({"preset": "high"})", CheckState::checked},
      {"app.flattener", "null", CheckState::unchecked},
      {"changes.track", "null", CheckState::unchecked},
      {"type.storyDirection", R"({"vertical": false})", CheckState::not_check_item},  // no story selected
      {"view.zoomIn", "null", CheckState::not_check_item},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menus::checked(app, c.id, js(c.params)), c.state) << c.id << " " << c.params;
  }
  // With a text frame's caret: the story's direction.
  auto made = w.d.session.execute("frame.create", js(R"({"rect": [36, 36, 300, 200], "content": "text", "text": "ab"})"));
  ASSERT_TRUE(made.has_value());
  w.d.run("text.placeCaret", R"({"frame": )" + compact(*made->find("id")) + R"(, "point": [37, 37]})");
  EXPECT_EQ(menus::checked(app, "type.storyDirection", js(R"({"vertical": false})")), CheckState::checked);
  EXPECT_EQ(menus::checked(app, "type.storyDirection", js(R"({"vertical": true})")), CheckState::unchecked);
  EXPECT_EQ(menus::checked(app, "type.storyDirection", js(R"({"vertical": 1})")), CheckState::not_check_item);
  {
    DocState& doc = *w.d.session.doc_mut().value();
    Document copy = *doc.document;
    copy.spread_mut(SpreadRef::doc(0))->pages.front().view_rotation = 1;
    doc.document = std::make_shared<const Document>(std::move(copy));
  }
  EXPECT_EQ(menus::checked(app, "view.rotateSpread", js(R"({"angle": 0})")), CheckState::unchecked);
  app.ui_state.language = "";

  // The bar: the nine titles; the View menu with its check marks, shortcuts and a hidden entry.
  w.frames();
  for (const char* title : {"File", "Edit", "Layout", "Type", "Object", "Table", "View", "Window", "Help"}) {
    EXPECT_TRUE(w.item(title)) << title;
  }
  ASSERT_TRUE(w.open("View"));
  const auto rulers = w.item("Show/Hide Rulers");
  ASSERT_TRUE(rulers);
  EXPECT_TRUE(rulers->state.selected);  // checked
  EXPECT_FALSE(w.item("Overprint Preview")->state.selected);
  EXPECT_FALSE(w.item("Show All Menu Items"));
  EXPECT_GE(rulers->rect.width(), 240.0f - 16.0f);  // the menu's least width less its frame
  {
    // The drop-down keeps the theme's margin though the application bar it opens from has none: its
    // rows, and the shortcuts drawn at their right ends, stay clear of the popup's edges.
    w.h.ctx().impl().make_current();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty());
    const ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    const Vec2 margin = w.h.ctx().style().spacing.window_margin;
    EXPECT_EQ(popup->WindowPadding.x, margin.x);
    EXPECT_EQ(popup->WindowPadding.y, margin.y);
    EXPECT_GE(rulers->rect.min.x, popup->Pos.x + margin.x * 0.5f);
    EXPECT_LE(rulers->rect.max.x, popup->Pos.x + popup->Size.x - margin.x * 0.5f);
  }
  app.ui_state.hidden_menu_items = {"View/Show/Hide Rulers", "View/Nothing Such", "View/Grids & Guides/Guides"};
  w.frames();
  EXPECT_FALSE(w.item("Show/Hide Rulers"));
  ASSERT_TRUE(w.item("Show All Menu Items"));
  ASSERT_TRUE(w.h.click(w.host, WidgetRole::MenuItem, "Show All Menu Items"));
  w.frames();
  EXPECT_TRUE(app.ui_state.show_full_menus);
  EXPECT_TRUE(w.item("Show/Hide Rulers"));
  EXPECT_FALSE(w.item("Show All Menu Items"));
  // A click on the open menu's title closes it; Escape closes one too.
  ASSERT_TRUE(w.h.click(w.host, WidgetRole::MenuItem, "View"));
  w.frames();
  EXPECT_FALSE(w.item("Show/Hide Rulers"));
  ASSERT_TRUE(w.open("View"));
  EXPECT_TRUE(w.item("Show/Hide Rulers"));
  w.h.key(Key::Escape);
  w.frames();
  EXPECT_FALSE(w.item("Show/Hide Rulers"));
  // Choosing an entry runs it and closes the menu.
  ASSERT_TRUE(w.open("Window"));
  const auto arrange = w.item("Arrange");
  ASSERT_TRUE(arrange);
  w.h.move_to(arrange->rect.center());
  w.frames(4);
  const auto split = w.item("Split Window");
  ASSERT_TRUE(split);
  EXPECT_FALSE(split->state.selected);
  ASSERT_TRUE(w.h.click(w.host, WidgetRole::MenuItem, "Split Window"));
  w.frames();
  EXPECT_TRUE(app.panes.split_view);
  EXPECT_FALSE(w.item("Split Window"));

  // Ten thousand hidden entries cost one set per frame, and hide nothing in the bar's titles.
  app.ui_state.show_full_menus = false;
  app.ui_state.hidden_menu_items.clear();
  for (int i = 0; i < 10'000; ++i) app.ui_state.hidden_menu_items.push_back("Edit/Entry " + std::to_string(i));
  app.ui_state.hidden_menu_items.push_back("Edit/Copy");
  ASSERT_TRUE(w.open("Edit"));
  EXPECT_FALSE(w.item("Copy"));
  EXPECT_TRUE(w.item("Paste"));
  EXPECT_TRUE(w.item("Show All Menu Items"));
}

// Tab with the caret in text belongs to the text after a menu entry was chosen from the bar: the
// click on the menu's title gave the bar's window the keyboard, and closing the menu left it there,
// so the first Tab also focused the bar's Search box and every later one walked the interface's
// fields while the caret stayed put. A plain frame takes a tab character, a table cell passes on to
// the next cell; the menus are closed by an entry, by an entry of a submenu and by Escape.
TEST(MenuBar, TabStaysWithTheTextAfterAMenuCloses) {
  struct Case {
    const char* what;
    bool table;
    const char* submenu;  // null: the entry is in the Type menu itself; "" closes by Escape
    const char* entry;
  };
  const Case cases[] = {
      {"an entry, in a frame", false, nullptr, "Align Center"},
      {"an entry, in a table", true, nullptr, "Align Center"},
      {"a submenu's entry, in a frame", false, "Insert Special Character", "Markers"},
      {"a submenu's entry, in a table", true, "Insert Special Character", "Markers"},
      {"Escape, in a table", true, "", nullptr},
  };
  for (const Case& c : cases) {
    Window w;
    w.d.run("file.new");
    w.d.session.set_tool("type");
    auto made = w.d.session.execute("frame.create", js(R"({"rect": [36, 36, 400, 300], "content": "text", "text": "ab"})"));
    ASSERT_TRUE(made.has_value()) << c.what;
    w.frames();
    // Clicked into the text, as a person does: the canvas's window has the keyboard.
    ASSERT_TRUE(w.app.panes.canvas_rect) << c.what;
    const canvas::Xf xf = canvas::Xf::of(*w.app.view(), *w.app.panes.canvas_rect);
    const Pos2 in_text = xf.to_screen(
        tools::CanvasLayout::make(*w.d.session.active_doc()->document, false).slots[0].xf.apply({60, 40}));
    w.h.press(in_text).release(in_text);
    w.frames();
    ASSERT_TRUE(w.d.session.active_doc()->selection.text) << c.what;
    if (c.table) w.d.run("table.insert", R"({"rows": 2, "cols": 4})");
    w.frames();
    ASSERT_TRUE(w.open("Type")) << c.what;
    if (c.submenu == nullptr) {
      ASSERT_TRUE(w.h.click(w.host, WidgetRole::MenuItem, c.entry)) << c.what;
    } else if (*c.submenu == '\0') {
      w.h.key(Key::Escape);
    } else {
      const auto sub = w.item(c.submenu);
      ASSERT_TRUE(sub) << c.what;
      w.h.move_to(sub->rect.center());
      w.frames(4);
      const auto markers = w.item(c.entry);
      ASSERT_TRUE(markers) << c.what;
      w.h.move_to(markers->rect.center());
      w.frames(4);
      ASSERT_TRUE(w.h.click(w.host, WidgetRole::MenuItem, "Current Page Number")) << c.what;
    }
    w.frames();
    const auto caret = [&] { return *w.d.session.active_doc()->selection.text; };
    const TextSel before = caret();
    for (int i = 1; i <= 3; ++i) {
      w.h.key(Key::Tab);
      w.frames();
      const TextSel now = caret();
      if (c.table) {
        ASSERT_TRUE(now.cell) << c.what;
        EXPECT_EQ(now.cell->col, static_cast<std::uint64_t>(i)) << c.what << ", Tab " << i;
      } else {
        EXPECT_EQ(now.focus, before.focus + static_cast<std::size_t>(i)) << c.what << ", Tab " << i;
      }
      const auto search = w.h.find(WidgetRole::TextField, "Search");
      ASSERT_TRUE(search) << c.what;
      EXPECT_FALSE(search->state.focused) << c.what << ", Tab " << i;
    }
  }
}

// A menu's labels all start at one edge, its check items' too: the one check item of the Type menu
// stood indented by the room of a mark it did not show. A mark stands in a column of its own past the
// shortcuts, which every row of a menu holding a check item keeps, so the shortcuts still line up.
TEST(MenuBar, LabelsStartAtOneEdgeAndMarksStandPastTheShortcuts) {
  struct Case {
    const char* menu;
    const char* check_item;  // a check item of the menu
    const char* other;       // a plain entry with a shortcut
    bool marked;             // whether the check item is on
  };
  const Case cases[] = {{"Type", "Show/Hide Hidden Characters", "Bold", false},
                        {"View", "Show/Hide Rulers", "Zoom In", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    Window w;
    w.d.run("file.new");
    w.frames();
    ASSERT_TRUE(w.open(c.menu));
    RecordingPainter painter(&w.h.ctx().fonts());
    w.h.ctx().impl().widget_recorder = &painter;
    w.frames(1);
    w.h.ctx().impl().widget_recorder = nullptr;
    const auto row = [&](const char* label) { return w.item(label); };
    const auto painted = [&](std::string_view text, const Rect& in) -> std::optional<Pos2> {
      for (const RecordingPainter::Op& op : painter.ops()) {
        const auto* t = std::get_if<RecordingPainter::Text>(&op);
        if (t != nullptr && t->galley && t->galley->text() == text && in.contains(t->pos)) return t->pos;
      }
      return std::nullopt;
    };
    const auto check_row = row(c.check_item), other_row = row(c.other);
    ASSERT_TRUE(check_row && other_row);
    const auto check_label = painted(c.check_item, check_row->rect);
    const auto other_label = painted(c.other, other_row->rect);
    ASSERT_TRUE(check_label && other_label);
    EXPECT_EQ(check_label->x, other_label->x);
    const std::optional<Pos2> mark = painted("\u2713", check_row->rect);
    EXPECT_EQ(mark.has_value(), c.marked);
    // The other row's shortcut ends left of where a mark stands.
    float keys_right = 0.0f;
    for (const RecordingPainter::Op& op : painter.ops()) {
      const auto* t = std::get_if<RecordingPainter::Text>(&op);
      if (t != nullptr && t->galley && other_row->rect.contains(t->pos) && t->pos.x > other_label->x + 1.0f) {
        keys_right = std::max(keys_right, t->pos.x + t->galley->size().x);
      }
    }
    EXPECT_GT(keys_right, other_label->x);
    if (mark) {
      EXPECT_LT(keys_right, mark->x);
    }
  }
}

// Object > Interactive on a selected rectangle: Convert to Button and Convert to Form Field, whose
// commands have a required argument, open their generated forms; Convert to Object runs at once.
TEST(MenuBar, TheObjectMenusInteractiveEntries) {
  Window w;
  w.d.run("file.new");
  ASSERT_TRUE(w.d.session.execute("frame.create", js(R"({"rect": [36, 36, 200, 200]})")));
  w.frames();
  const auto choose = [&](std::string_view label) {
    w.app.ui_state.dialog.reset();
    ASSERT_TRUE(w.open("Object"));
    const auto interactive = w.item("Interactive");
    ASSERT_TRUE(interactive);
    w.h.move_to(interactive->rect.center());
    w.frames(4);
    ASSERT_TRUE(w.item(label)) << label;
    EXPECT_TRUE(w.item(label)->state.enabled) << label;
    ASSERT_TRUE(w.h.click(w.host, WidgetRole::MenuItem, label)) << label;
    w.frames();
  };
  const auto dialog = [&] { return w.app.ui_state.dialog ? w.app.ui_state.dialog->id : std::string("none"); };
  choose("Convert to Button");
  EXPECT_EQ(dialog(), "cmd:button.set");
  choose("Convert to Form Field");
  EXPECT_EQ(dialog(), "cmd:form.set");
  ASSERT_TRUE(w.d.session.execute("button.set", js("{}")));
  choose("Convert to Object");
  EXPECT_EQ(dialog(), "none");
  EXPECT_EQ(compact(w.d.session.execute("button.list", js("{}")).value()), "[]");
}

// An entry that cannot act on the selection is disabled and says why when the pointer rests on it;
// once the selection allows it, it is enabled.
TEST(MenuBar, DisabledEntriesSayWhy) {
  Window w;
  w.d.run("file.new");
  w.d.run("frame.create", R"({"rect": [36, 36, 200, 200]})");  // a rectangle, selected
  w.frames();
  struct Case {
    const char* menu;
    const char* submenu;  // null: the entry is in the menu itself
    const char* entry;
    const char* reason;
  };
  const Case cases[] = {
      {"Table", nullptr, "Create Table\u2026", "place the insertion point in a text frame to create a table"},
      {"Object", nullptr, "Object Layer Options\u2026", "select a placed PDF"},
      {"Object", "Fitting", "Frame Fitting Options\u2026", "select a frame with a placed graphic"},
      {"Type", nullptr, "Paragraph Rules\u2026", "select text or a text frame"},
      {"Type", "Hyperlinks & Cross-References", "Insert Cross-Reference\u2026",
       "place the insertion point in text to insert a cross-reference"},
      {"Object", nullptr, "Group", "select at least two objects"},
      {"Table", "Convert Cell Type", "Convert Cell to Graphic Cell\u2026", "place the insertion point in a table"},
  };
  for (const Case& c : cases) {
    menus::close_menus();
    w.frames();
    ASSERT_TRUE(w.open(c.menu)) << c.entry;
    if (c.submenu != nullptr) {
      const auto sub = w.item(c.submenu);
      ASSERT_TRUE(sub) << c.submenu;
      w.h.move_to(sub->rect.center());
      w.frames(4);
    }
    const auto row = w.item(c.entry);
    ASSERT_TRUE(row) << c.entry;
    EXPECT_FALSE(row->state.enabled) << c.entry;
    EXPECT_FALSE(w.h.find(WidgetRole::Label, c.reason)) << c.entry;
    w.h.move_to(row->rect.center());
    w.frames();
    EXPECT_TRUE(w.h.find(WidgetRole::Label, c.reason)) << c.entry;
    // A click on it does nothing.
    ASSERT_TRUE(w.h.click(w.host, WidgetRole::MenuItem, c.entry));
    w.frames();
    EXPECT_FALSE(w.app.ui_state.dialog.has_value()) << c.entry;
  }
  // With the caret in text, Create Table… opens its dialog.
  menus::close_menus();
  auto made = w.d.session.execute("frame.create", js(R"({"rect": [36, 250, 300, 400], "content": "text", "text": "ab"})"));
  ASSERT_TRUE(made.has_value());
  w.d.run("text.placeCaret", R"({"frame": )" + compact(*made->find("id")) + R"(, "point": [37, 251]})");
  w.frames();
  ASSERT_TRUE(w.open("Table"));
  ASSERT_TRUE(w.item("Create Table\u2026"));
  EXPECT_TRUE(w.item("Create Table\u2026")->state.enabled);
  ASSERT_TRUE(w.h.click(w.host, WidgetRole::MenuItem, "Create Table\u2026"));
  w.frames();
  ASSERT_TRUE(w.app.ui_state.dialog.has_value());
  EXPECT_EQ(w.app.ui_state.dialog->id, "insertTable");
  // With the caret in the table made there, Convert Cell to Graphic Cell… is enabled.
  w.app.ui_state.dialog.reset();
  menus::close_menus();
  w.d.run("table.insert", R"({"rows": 2, "cols": 2})");
  w.frames();
  EXPECT_TRUE(menus::menu_enabled(w.app, "app.graphicCell"));
}

TEST(MenuBar, ArabicShortWindowsAndScrolledSubmenus) {
  // A window too short for the Type menu: the menu keeps inside it and scrolls.
  Window w({900.0f, 300.0f});
  DesignApp& app = w.app;
  w.d.run("file.new");
  w.frames();
  ASSERT_TRUE(w.open("Type"));
  float lowest = 0.0f;
  std::size_t rows = 0;
  for (const WidgetRecord& r : w.h.widgets()) {
    if (r.role != WidgetRole::MenuItem || r.rect.min.y < 30.0f) continue;
    lowest = std::max(lowest, r.rect.max.y);
    ++rows;
  }
  EXPECT_GT(rows, 5u);
  EXPECT_LE(lowest, 300.0f + 40.0f);  // rows past the window are clipped, the menu's frame is not

  // A submenu open, then its row scrolled out of view: it closes.
  const auto font_row = std::ranges::find_if(w.h.widgets(), [](const WidgetRecord& r) {
    return r.role == WidgetRole::MenuItem && r.label == "Bulleted and Numbered Lists";
  });
  ASSERT_NE(font_row, w.h.widgets().end());
  w.h.move_to(font_row->rect.center());
  w.frames(4);
  ASSERT_TRUE(w.item("Define Lists\u2026"));
  w.h.scroll({0.0f, -4000.0f});
  w.frames(4);
  EXPECT_FALSE(w.item("Bulleted and Numbered Lists"));
  EXPECT_FALSE(w.item("Define Lists\u2026"));

  // Arabic: the menus in reverse order, the drop-downs at most 320 points wide and to the right.
  app.run("app.language", js(R"({"lang": "ar"})"));
  w.h.key(Key::Escape);
  w.frames(4);
  std::vector<std::string> titles;
  for (const WidgetRecord& r : w.h.widgets()) {
    // The menus' titles, not the workspace switcher at the bar's other end.
    if (r.role == WidgetRole::MenuItem && r.rect.max.y < 40.0f && !r.label.ends_with(" \u25be")) titles.push_back(r.label);
  }
  ASSERT_EQ(titles.size(), 9u);
  EXPECT_EQ(titles.front(), i18n::tr("ar", "Help"));
  EXPECT_EQ(titles.back(), i18n::tr("ar", "File"));
  ASSERT_TRUE(w.open(i18n::tr("ar", "Edit")));
  std::size_t rows_ar = 0;
  for (const WidgetRecord& r : w.h.widgets()) {
    if (r.role != WidgetRole::MenuItem || r.rect.min.y < 24.0f) continue;
    EXPECT_LE(r.rect.width(), 320.0f) << r.label;
    ++rows_ar;
  }
  EXPECT_GT(rows_ar, 5u);
}

// With a menu of the bar open, the Left and Right arrows open the menu beside it as the titles stand,
// wrapping round at the ends: Left goes on to the next menu in Arabic, whose menus stand reversed. The
// four arrows are the menus' then: the selected rectangle does not move.
TEST(MenuBar, TheArrowsMoveBetweenTheMenusAsTheyStand) {
  struct Step {
    Key key;
    const char* open;  // the English title of the menu open after it
  };
  struct Case {
    std::string_view lang;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"", {{Key::ArrowRight, "Edit"}, {Key::ArrowLeft, "File"}, {Key::ArrowLeft, "Help"}, {Key::ArrowRight, "File"}}},
      {"ar", {{Key::ArrowLeft, "Edit"}, {Key::ArrowRight, "File"}, {Key::ArrowRight, "Help"}, {Key::ArrowLeft, "File"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    Window w;
    w.app.run("app.language", js("{\"lang\": \"" + std::string(c.lang) + "\"}"));
    w.d.run("file.new");
    w.d.run("frame.create", R"({"rect": [36, 36, 200, 200]})");  // a rectangle, selected
    w.frames();
    const auto open_titles = [&] {
      std::vector<std::string> open;
      for (const WidgetRecord& r : w.h.widgets()) {
        if (r.role == WidgetRole::MenuItem && r.rect.max.y < 40.0f && r.state.selected) open.push_back(r.label);
      }
      return open;
    };
    ASSERT_TRUE(w.open(i18n::tr(c.lang, "File")));
    EXPECT_EQ(open_titles(), std::vector<std::string>{std::string(i18n::tr(c.lang, "File"))});
    const auto document = w.d.session.active_doc()->document;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.open);
      w.h.key(step.key);
      w.frames();
      EXPECT_EQ(open_titles(), std::vector<std::string>{std::string(i18n::tr(c.lang, step.open))});
    }
    for (const Key key : {Key::ArrowUp, Key::ArrowDown}) {
      w.h.key(key);
      w.frames();
    }
    EXPECT_EQ(w.d.session.active_doc()->document, document) << "an arrow nudged the selection";
    // Closed, the arrows are the canvas's again.
    w.h.key(Key::Escape);
    w.frames();
    EXPECT_TRUE(open_titles().empty());
    w.h.key(Key::ArrowRight);
    w.frames();
    EXPECT_NE(w.d.session.active_doc()->document, document);
  }
}

// Whether the last frame's picture holds a popup that is not modal (a menu's; its draw list among
// the frame's).
bool draws_a_menu(testing::Harness& h) {
  h.ctx().impl().make_current();
  const ImDrawData* data = ImGui::GetDrawData();
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if ((window->Flags & ImGuiWindowFlags_Popup) == 0 || (window->Flags & ImGuiWindowFlags_Modal) != 0) continue;
    for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
      if (data->CmdLists[l] == window->DrawList) return true;
    }
  }
  return false;
}

// What the application bar's row drew in the last frame: its draw list's commands, vertices and
// indices, as bytes.
std::string bar_row_drawn(testing::Harness& h) {
  h.ctx().impl().make_current();
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if (std::string_view(window->Name).find("app_bar_scroll") == std::string_view::npos || !window->WasActive) continue;
    const ImDrawList& list = *window->DrawList;
    std::string bytes;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      for (const float f : {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w}) bytes += std::to_string(f) + ",";
      bytes += std::to_string(cmd.ElemCount) + ";";
    }
    bytes.append(reinterpret_cast<const char*>(list.VtxBuffer.Data), list.VtxBuffer.size_in_bytes());
    bytes.append(reinterpret_cast<const char*>(list.IdxBuffer.Data), list.IdxBuffer.size_in_bytes());
    return bytes;
  }
  return {};
}

// A row chosen in a menu (its submenu's too) leaves the menu out of the picture of the frame it is
// chosen in, as the frames after it, and the menu's title in the bar unlit, as the frame after it
// draws it: a dialog the row opens has the window without the menu under it from its first frame on,
// which a window drawing in part keeps as one picture.
TEST(MenuBar, ARowChosenLeavesItsMenuOutOfThatFramesPicture) {
  struct Case {
    const char* menu;
    const char* submenu;  // none: the row is the menu's own
    const char* row;
    const char* dialog;
  };
  const Case cases[] = {
      {"File", nullptr, "Document Setup…", "documentSetup"},
      {"Edit", nullptr, "Preferences…", "preferences"},
      {"Edit", "Spelling", "User Dictionary…", "userDictionary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Window w;
    w.d.run("file.new");
    w.frames();
    ASSERT_TRUE(w.open(c.menu));
    EXPECT_TRUE(draws_a_menu(w.h));
    if (c.submenu) {
      ASSERT_TRUE(w.open(c.submenu));
    }
    ASSERT_TRUE(w.h.click(w.host, WidgetRole::MenuItem, c.row));
    ASSERT_TRUE(w.app.ui_state.dialog) << "the row opened no dialog";
    EXPECT_EQ(w.app.ui_state.dialog->id, c.dialog);
    EXPECT_FALSE(draws_a_menu(w.h)) << "the frame the row was chosen in drew the menu";
    const std::string bar = bar_row_drawn(w.h);
    w.frames(1);
    EXPECT_FALSE(bar.empty()) << "the bar's row was drawn";
    EXPECT_TRUE(bar == bar_row_drawn(w.h)) << "the frame the row was chosen in drew the bar's row otherwise than the next";
    w.frames();
    EXPECT_FALSE(draws_a_menu(w.h));
  }
}

// A submenu of the bar's menus opens beside its row on the side the menu reads towards: to the right in
// English, to the left in Arabic, whose menus hang from their titles' right edges.
TEST(MenuBar, ASubmenuOpensOnTheSideTheMenuReadsTowards) {
  for (const std::string_view lang : {"", "ar"}) {
    SCOPED_TRACE(lang);
    Window w;
    w.app.run("app.language", js("{\"lang\": \"" + std::string(lang) + "\"}"));
    w.d.run("file.new");
    w.frames();
    ASSERT_TRUE(w.open(i18n::tr(lang, "File")));
    const auto rows = [&] {
      std::vector<WidgetRecord> found;
      for (const WidgetRecord& r : w.h.widgets()) {
        if (r.role == WidgetRole::MenuItem && r.rect.min.y > 30.0f && r.rect.max.y < 800.0f) found.push_back(r);
      }
      return found;
    };
    const std::vector<WidgetRecord> menu = rows();
    const auto row = w.item(i18n::tr(lang, "Export"));
    ASSERT_TRUE(row);
    w.h.move_to(row->rect.center());
    w.frames(4);
    float menu_min = FLT_MAX, menu_max = 0.0f, sub_min = FLT_MAX, sub_max = 0.0f;
    for (const WidgetRecord& r : menu) {
      menu_min = std::min(menu_min, r.rect.min.x);
      menu_max = std::max(menu_max, r.rect.max.x);
    }
    std::size_t opened = 0;
    for (const WidgetRecord& r : rows()) {
      const bool before = std::ranges::any_of(menu, [&](const WidgetRecord& m) { return m.id == r.id; });
      if (before) continue;
      ++opened;
      sub_min = std::min(sub_min, r.rect.min.x);
      sub_max = std::max(sub_max, r.rect.max.x);
    }
    ASSERT_GT(opened, 0u) << "the submenu opened";
    if (lang == "ar") {
      EXPECT_LE(sub_max, menu_min) << "left of the menu";
    } else {
      EXPECT_GE(sub_min, menu_max) << "right of the menu";
    }
  }
}

// A mirrored menu hangs from its title's right edge; where the room left of the title is narrower than
// the menu, it moves right until it fits, as the toolkit moves a menu at the screen's right edge left,
// and none of it is cut at the left edge.
TEST(MenuBar, AnArabicMenuWiderThanTheRoomLeftOfItsTitleFits) {
  for (const float width : {900.0f, 560.0f}) {
    SCOPED_TRACE(width);
    Window w({width, 500.0f});
    w.app.run("app.language", js(R"({"lang": "ar"})"));
    w.d.run("file.new");
    w.frames(4);
    const std::string type(i18n::tr("ar", "Type"));
    const auto title = std::ranges::find_if(w.h.widgets(), [&](const WidgetRecord& r) {
      return r.role == WidgetRole::MenuItem && r.label == type && r.rect.max.y < 40.0f;
    });
    ASSERT_NE(title, w.h.widgets().end());
    const float title_right = title->rect.max.x;
    ASSERT_TRUE(w.open(type));
    w.frames(2);
    float left = FLT_MAX, right = 0.0f;
    for (const WidgetRecord& r : w.h.widgets()) {
      // The menu's rows, not the status bar's drop-downs at the window's bottom.
      if (r.role != WidgetRole::MenuItem || r.rect.min.y < 24.0f || r.label.ends_with(" \u25be")) continue;
      left = std::min(left, r.rect.min.x);
      right = std::max(right, r.rect.max.x);
    }
    ASSERT_LT(left, right);
    EXPECT_GE(left, 0.0f);
    if (right - left < title_right) {
      EXPECT_NEAR(right, title_right, 12.0f) << "hangs from its title's right edge";
    } else {
      EXPECT_GT(right, title_right) << "the room left of the title is too narrow";
    }
  }
}

// A menu's rows read from the right wherever the interface does, under mirrored rows or not (a panel's
// menu opened outside its panel's scope): each spans the menu, its text ends at the row's right and a
// check mark stands at its left. The rows right-aligned only under mirrored rows.
TEST(MenuEntry, RowsReadFromTheRightWhereverTheInterfaceDoes) {
  struct Case {
    const char* name;
    bool interface_from_right, mirrored_rows;
  };
  const Case cases[] = {{"left to right", false, false}, {"under mirrored rows", true, true},
                        {"a right-to-left interface outside mirrored rows", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Harness h;
    const auto draw = [&](Context& ctx, Rect) {
      rtl::set_interface_from_right(ctx, c.interface_from_right);
      ctx.impl().make_current();
      ImGui::SetNextWindowPos(ImVec2(100, 100));
      ImGui::SetNextWindowSize(ImVec2(300, 200));
      ImGui::Begin("##entries", nullptr, ImGuiWindowFlags_NoDecoration);
      {
        const rtl::MirroredRows rows(c.mirrored_rows);
        (void)menus::menu_entry(ctx, "Float Panel", "float");
        (void)menus::menu_check(ctx, "Snap to Guides", "snap", true);
      }
      ImGui::End();
    };
    for (int i = 0; i < 3; ++i) h.frame(draw);
    RecordingPainter painter(&h.ctx().fonts());
    h.ctx().impl().widget_recorder = &painter;
    h.frame(draw);
    h.ctx().impl().widget_recorder = nullptr;
    // The galley painted inside the row with this text.
    const auto painted = [&](const Rect& row, std::string_view text) -> const RecordingPainter::Text* {
      for (const RecordingPainter::Op& op : painter.ops()) {
        const auto* t = std::get_if<RecordingPainter::Text>(&op);
        if (t != nullptr && t->galley && t->galley->text() == text && row.contains(t->pos)) return t;
      }
      return nullptr;
    };
    const std::optional<WidgetRecord> entry = h.find(WidgetRole::MenuItem, "Float Panel");
    const std::optional<WidgetRecord> check = h.find(WidgetRole::Checkbox, "Snap to Guides");
    ASSERT_TRUE(entry && check);
    for (const WidgetRecord& row : {*entry, *check}) {
      SCOPED_TRACE(row.label);
      const RecordingPainter::Text* text = painted(row.rect, row.label);
      ASSERT_NE(text, nullptr);
      if (c.interface_from_right) {
        EXPECT_GT(row.rect.width(), 250.0f) << "spans the menu";
        EXPECT_NEAR(text->pos.x + text->galley->size().x, row.rect.max.x, 12.0f) << "ends at the row's right";
      } else {
        EXPECT_NEAR(text->pos.x, row.rect.min.x, 12.0f) << "starts at the row's left";
      }
    }
    const RecordingPainter::Text* mark = painted(check->rect, "\u2713");
    ASSERT_NE(mark, nullptr);
    if (c.interface_from_right) {
      EXPECT_NEAR(mark->pos.x, check->rect.min.x, 12.0f) << "the mark at the row's left";
    } else {
      EXPECT_NEAR(mark->pos.x + mark->galley->size().x, check->rect.max.x, 12.0f) << "the mark at the row's right";
    }
  }
}

// A panel's menu is opened from its rows, where the panel sets no spacing between items, and its
// entries are drawn in their own font, larger than the panel's: each row is as tall as its text, and
// the rows' texts stand apart as those of the menu bar's menus do (the theme's item spacing), where
// the rows took the panel's line height and their texts overlapped.
TEST(MenuEntry, RowsAreAsTallAsTheirTextAndStandApart) {
  testing::Harness h;
  const auto draw = [&](Context& ctx, Rect) {
    ctx.impl().make_current();
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("##panel", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    if (!ImGui::IsPopupOpen("row menu")) ImGui::OpenPopup("row menu");
    if (ImGui::BeginPopup("row menu")) {
      (void)menus::menu_entry(ctx, "Edit \"Paragraph Style 1\"\u2026", "edit");
      (void)menus::menu_check(ctx, "Snap to Guides", "snap", true);
      (void)menus::menu_button(ctx, std::string("Move to Group"), [] {});
      (void)menus::menu_entry(ctx, "Delete Style", "delete");
      ImGui::EndPopup();
    }
    ImGui::PopStyleVar();
    ImGui::End();
  };
  for (int i = 0; i < 3; ++i) h.frame(draw);
  RecordingPainter painter(&h.ctx().fonts());
  h.ctx().impl().widget_recorder = &painter;
  h.frame(draw);
  h.ctx().impl().widget_recorder = nullptr;
  const auto painted = [&](std::string_view text) -> const RecordingPainter::Text* {
    for (const RecordingPainter::Op& op : painter.ops()) {
      const auto* t = std::get_if<RecordingPainter::Text>(&op);
      if (t != nullptr && t->galley && t->galley->text() == text) return t;
    }
    return nullptr;
  };
  const float spacing = h.ctx().style().spacing.item_spacing.y;
  const struct Row {
    WidgetRole role;
    const char* text;
  } rows[] = {{WidgetRole::MenuItem, "Edit \"Paragraph Style 1\"\u2026"},
              {WidgetRole::Checkbox, "Snap to Guides"},
              {WidgetRole::MenuItem, "Move to Group"},
              {WidgetRole::MenuItem, "Delete Style"}};
  std::optional<Rect> above;  // the text of the row before
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<WidgetRecord> r = h.find(row.role, row.text);
    const RecordingPainter::Text* text = painted(row.text);
    ASSERT_TRUE(r && text);
    const Rect box{text->pos, text->pos + text->galley->size()};
    EXPECT_GE(r->rect.height() + 0.01f, box.height()) << "the row is as tall as its text";
    EXPECT_GE(box.min.y + 0.01f, r->rect.min.y);
    EXPECT_LE(box.max.y, r->rect.max.y + 0.01f);
    if (above) {
      EXPECT_GE(box.min.y - above->max.y + 0.01f, spacing) << "apart from the text above";
    }
    above = box;
  }
}

// A button's menu hangs under the button from its reading edge: in a right-to-left interface from its
// right edge, also where the row keeps its English order (the application bar's workspace switcher,
// at the bar's right end in both), where it hung from the left edge as in English.
TEST(MenuBar, AButtonsMenuHangsFromItsRightEdgeInARightToLeftInterface) {
  for (const std::string_view lang : {"", "ar"}) {
    SCOPED_TRACE(lang);
    Window w;
    w.app.run("app.language", js(R"({"lang": ")" + std::string(lang) + R"("})"));
    w.d.run("file.new");
    w.frames(4);
    const auto switcher = std::ranges::find_if(w.h.widgets(), [](const WidgetRecord& r) {
      return r.role == WidgetRole::MenuItem && r.rect.max.y < 40.0f && r.label.ends_with(" \u25be");
    });
    ASSERT_NE(switcher, w.h.widgets().end());
    const Rect button = switcher->rect;
    ASSERT_TRUE(w.open(switcher->label));
    w.frames(2);
    RecordingPainter painter(&w.h.ctx().fonts());
    w.h.ctx().impl().widget_recorder = &painter;
    w.frames(1);
    w.h.ctx().impl().widget_recorder = nullptr;
    float left = FLT_MAX, right = 0.0f;
    std::vector<WidgetRecord> rows;
    for (const WidgetRecord& r : w.h.widgets()) {
      // The menu's rows: under the bar, not the status bar's drop-downs at the window's bottom.
      if (r.role != WidgetRole::MenuItem || r.rect.min.y < button.max.y || r.rect.max.y > 600.0f) continue;
      left = std::min(left, r.rect.min.x);
      right = std::max(right, r.rect.max.x);
      rows.push_back(r);
    }
    ASSERT_LT(left, right);
    if (lang.empty()) {
      EXPECT_NEAR(left, button.min.x, 12.0f) << "hangs from the button's left edge";
      EXPECT_GT(right, button.max.x);
    } else {
      EXPECT_NEAR(right, button.max.x, 12.0f) << "hangs from the button's right edge";
      EXPECT_LT(left, button.min.x);
    }
    // Each row spans the menu and its text keeps to the reading edge: the left in English, the right
    // in Arabic, where the rows' text stood at the left.
    for (const WidgetRecord& row : rows) {
      SCOPED_TRACE(row.label);
      EXPECT_NEAR(row.rect.min.x, left, 1.0f);
      EXPECT_NEAR(row.rect.max.x, right, 1.0f);
      const RecordingPainter::Text* text = nullptr;
      for (const RecordingPainter::Op& op : painter.ops()) {
        const auto* t = std::get_if<RecordingPainter::Text>(&op);
        if (t != nullptr && t->galley && t->galley->text() == row.label && row.rect.contains(t->pos)) text = t;
      }
      ASSERT_NE(text, nullptr);
      const float start = text->pos.x, end = text->pos.x + text->galley->size().x;
      if (lang.empty()) {
        EXPECT_NEAR(start, row.rect.min.x, 12.0f) << "starts at the row's left";
      } else {
        EXPECT_NEAR(end, row.rect.max.x, 12.0f) << "ends at the row's right";
      }
    }
  }
}

// A language chosen while the window runs: its fonts are installed in the frame's logic, after the
// toolkit began the frame; the bar keeps laying out with the atlas the frame began with, and the next
// frame bakes the new one.
// The Window menu's Arrange (the windows) and the Object menu's (the stacking order) share their
// English title; in Japanese the bar shows each in its own word.
TEST(MenuBar, ArrangeReadsInItsMenusSense) {
  Window w;
  w.d.run("file.new");
  w.app.ui_state.language = "ja";
  w.frames();
  const std::string windows = "\u30a2\u30ec\u30f3\u30b8";  // アレンジ
  const std::string stacking = "\u91cd\u306d\u9806";       // 重ね順
  // Each menu's Arrange in its own sense, with its own entries.
  const struct Case {
    const char* menu;
    std::string shown, other;
    const char* entry;
  } cases[] = {{"Window", windows, stacking, "Split Window"}, {"Object", stacking, windows, "Bring to Front"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    ASSERT_TRUE(w.open(i18n::tr("ja", c.menu)));
    const auto arrange = w.item(c.shown);
    ASSERT_TRUE(arrange);
    EXPECT_FALSE(w.item(c.other));
    w.h.move_to(arrange->rect.center());
    w.frames(4);
    EXPECT_TRUE(w.item(i18n::tr("ja", c.entry)));
    w.h.key(Key::Escape);
    w.h.key(Key::Escape);
    w.frames();
  }
}

TEST(MenuBar, ALanguageChangedWhileTheWindowRuns) {
  Window w;
  std::vector<std::string> installed;
  w.app.hooks.install_fonts = [&](Context& ctx, std::string_view language) {
    installed.emplace_back(language);
    ctx.set_fonts(FontDefinitions::defaults());
  };
  w.frames();
  const std::uint64_t before = w.h.ctx().fonts().generation();
  EXPECT_EQ(answer(w.app, "app.language", R"({"lang": "uk"})"), R"("uk")");
  w.frames(1);
  EXPECT_EQ(installed, std::vector<std::string>{"uk"});
  EXPECT_TRUE(w.item(i18n::tr("uk", "File")));
  EXPECT_EQ(w.h.ctx().fonts().generation(), before);
  w.frames(1);
  EXPECT_EQ(w.h.ctx().fonts().generation(), before + 1);
  EXPECT_TRUE(w.item(i18n::tr("uk", "Edit")));
}

}  // namespace menu_bar_test
}  // namespace qv::ui
