// The bodies of the document and application dialogs as a person uses them: drop-downs chosen with
// the pointer in the harness, and what OK then makes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/menus.hpp"
#include "ui/menus/routing.hpp"
#include "ui/state.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"

namespace qv::ui {
namespace dialog_bodies_test {

json::Value obj(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Object o;
  for (const auto& [key, value] : members) o.insert_or_assign(key, value);
  return json::Value(std::move(o));
}

std::string compact(const json::Value& v) { return json::to_compact(v).value_or("?"); }

struct Window {
  Session session;
  DesignApp app{session, {}};
  testing::Harness h;
  testing::DesignHost host{app};
  Window() { frames(2); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) h.frame(host);
  }
  void open(std::string_view id, json::Value fields = json::Value()) {
    dialogs::set_dialog(app, Dialog::new_(std::string(id), std::move(fields)));
    frames(3);
  }
  // A click on the widget of this role and label as the last frame drew it, and the frame after it.
  bool click(WidgetRole role, std::string_view label) {
    const bool found = h.click(host, role, label);
    frames(2);
    return found;
  }
  Dialog& dialog() { return *app.ui_state.dialog; }
  std::vector<WidgetRecord> of(WidgetRole role) const {
    std::vector<WidgetRecord> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == role) out.push_back(w);
    }
    return out;
  }
};

TEST(NewDocumentDialog, PresetsFillTheSizeAndFacingPages) {
  Window w;
  w.open("newDocument");
  w.dialog().set("columns", "3");
  ASSERT_TRUE(w.click(WidgetRole::Other, "Letter"));  // the preset's face
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "A4"));
  EXPECT_EQ(w.dialog().s("preset"), "A4");
  EXPECT_EQ(w.dialog().s("width"), "210 mm");
  EXPECT_EQ(w.dialog().s("height"), "297 mm");
  EXPECT_TRUE(w.dialog().b("facingPages"));
  EXPECT_EQ(w.dialog().s("columns"), "3");  // the other fields stay

  ASSERT_TRUE(w.click(WidgetRole::Other, "A4"));
  const auto a4 = w.h.find(WidgetRole::MenuItem, "A4"), letter = w.h.find(WidgetRole::MenuItem, "Letter");
  ASSERT_TRUE(a4 && letter);
  EXPECT_TRUE(a4->state.selected);
  EXPECT_FALSE(letter->state.selected);
  EXPECT_LT(letter->rect.min.y, a4->rect.min.y);
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "Web 1920 \u00d7 1080"));
  EXPECT_EQ(w.dialog().s("width"), "1920 px");
  EXPECT_FALSE(w.dialog().b("facingPages"));

  // A name the list does not hold shows on the face, with no entry selected.
  w.dialog().set("preset", "Custom");
  w.frames(1);
  ASSERT_TRUE(w.click(WidgetRole::Other, "Custom"));
  for (const char* name : {"Letter", "A4", "Tablet 1024 \u00d7 1366"}) {
    const auto e = w.h.find(WidgetRole::MenuItem, name);
    ASSERT_TRUE(e) << name;
    EXPECT_FALSE(e->state.selected) << name;
  }
}

TEST(NewDocumentDialog, OkMakesThePresetsPage) {
  Window w;
  w.open("newDocument");
  ASSERT_TRUE(w.click(WidgetRole::Other, "Letter"));
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "A4"));
  w.dialog().set("width", "200mm");  // typed after the preset: the typed width counts
  ASSERT_TRUE(dialogs::confirm(w.app));
  const DocState* doc = w.session.active_doc();
  ASSERT_NE(doc, nullptr);
  EXPECT_NEAR(doc->document->settings.page_width, 200 * 72 / 25.4, 1e-3);
  EXPECT_NEAR(doc->document->settings.page_height, 297 * 72 / 25.4, 1e-3);
}

TEST(NewDocumentDialog, ArabicRowsReadFromTheRight) {
  struct Case {
    const char* language;
    bool label_right_of_field;
  };
  for (const Case c : {Case{"ar", true}, Case{"en", false}, Case{"ar-EG", false}}) {
    Window w;
    w.app.ui_state.language = c.language;
    w.open("newDocument");
    const auto field = w.h.find(WidgetRole::TextField, "width");
    const auto other = w.h.find(WidgetRole::TextField, "height");
    ASSERT_TRUE(field && other) << c.language;
    EXPECT_EQ(field->rect.min.x > other->rect.min.x, c.label_right_of_field) << c.language;
    EXPECT_EQ(std::abs(field->rect.min.y - other->rect.min.y) < 1, true) << c.language;  // one row
  }
}


// A label names the field beside it on its line: its text is centred on the field's frame (the text
// lowered by the frame's padding, as the toolkit lowers its own labels), not at the frame's top, in
// left-to-right rows and in mirrored ones alike. Labels in grid cells, captions before a field on
// its line (also after another field), before a drop-down, and a mirrored check box's or radio
// button's own label (the toolkit draws its own, left to right).
TEST(DialogLabels, StandOnTheLineOfTheirFields) {
  struct Case {
    const char* dialog;
    const char* label;  // English, translated for the language
    WidgetRole role;
    const char* field;  // the recorded name; translated for a drop-down's face or a box's label
    bool mirrored_only = false;
  };
  const Case cases[] = {
      {"newDocument", "Width", WidgetRole::TextField, "width"},
      {"newDocument", "Gutter", WidgetRole::TextField, "gutter"},
      {"newDocument", "Preset", WidgetRole::Other, "Letter"},
      {"insertTable", "Body Rows", WidgetRole::TextField, "bodyRows"},
      {"insertTable", "Footer Rows", WidgetRole::TextField, "footerRows"},
      {"pdfExport", "Page Range:", WidgetRole::TextField, "pages"},
      {"pdfExport", "Offset:", WidgetRole::TextField, "marksOffset"},
      {"pdfExport", "Preset:", WidgetRole::Other, "Desktop Printing"},
      {"pdfExport", "Spreads", WidgetRole::Checkbox, "Spreads", true},
      {"importOptions", "Redefine Document Style", WidgetRole::Checkbox, "Redefine Document Style", true},
  };
  for (const char* language : {"en", "ar"}) {
    const bool mirrored = std::string_view(language) == "ar";
    for (const Case& c : cases) {
      if (c.mirrored_only && !mirrored) continue;
      const std::string name = std::string(c.dialog) + " " + c.label + " in " + language;
      Window w;
      w.app.ui_state.language = language;
      json::Value fields;
      if (std::string_view(c.dialog) == "importOptions") {
        fields = obj({{"path", "/in/notes.docx"},
                      {"styles", json::Value(json::Array{json::Value("Body")})},
                      {"conflicts", json::Value(json::Array{json::Value("Body")})},
                      {"styleConflicts", "useExisting"},
                      {"removeStyles", false},
                      {"map", json::Value(json::Object())}});
      }
      w.open(c.dialog, std::move(fields));
      const auto label = w.h.find(WidgetRole::Label, i18n::tr(language, c.label));
      const std::string field = c.role == WidgetRole::TextField ? std::string(c.field) : std::string(i18n::tr(language, c.field));
      const auto framed = w.h.find(c.role, field);
      ASSERT_TRUE(label && framed) << name;
      EXPECT_GT(framed->rect.height(), label->rect.height() + 4.0f) << name;  // a frame taller than its text
      EXPECT_NEAR(label->rect.center().y, framed->rect.center().y, 1.0f) << name;
      // Beside it, on the side the row reads from.
      const bool label_right = label->rect.min.x >= framed->rect.max.x;
      EXPECT_TRUE(label_right || label->rect.max.x <= framed->rect.min.x) << name;
      if (c.role != WidgetRole::Checkbox) {
        EXPECT_EQ(label_right, mirrored) << name;
      }
    }
  }
}

TEST(ImportOptionsDialog, ConflictsAndStyleMapping) {
  Window w;
  ASSERT_TRUE(w.session.execute("file.new", json::Object()));
  ASSERT_TRUE(w.session.execute("style.paragraph.create", obj({{"name", "Quotation"}})));
  w.open("importOptions", obj({{"path", "/in/notes.docx"},
                               {"styles", json::Value(json::Array{json::Value("Body"), json::Value(3), json::Value("Quote")})},
                               {"conflicts", json::Value(json::Array{json::Value("Body"), json::Value("Quote")})},
                               {"styleConflicts", "useExisting"},
                               {"removeStyles", false},
                               {"map", json::Value(json::Object())}}));
  EXPECT_TRUE(w.h.find(WidgetRole::Label, "2 conflicts \u2014 Body, Quote"));
  ASSERT_TRUE(w.click(WidgetRole::Checkbox, "Redefine Document Style"));
  EXPECT_EQ(w.dialog().s("styleConflicts"), "redefine");

  ASSERT_TRUE(w.click(WidgetRole::Other, "map:Quote"));
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "Quotation"));
  EXPECT_EQ(compact(*w.dialog().field("map")), R"({"Quote":"Quotation"})");
  ASSERT_TRUE(w.click(WidgetRole::Other, "map:Quote"));
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "(import)"));
  EXPECT_EQ(compact(*w.dialog().field("map")), "{}");
  EXPECT_FALSE(w.h.find(WidgetRole::Other, "map:3")) << "only the texts of the list are styles";

  // Removing the styles hides the rest; the choices come back with it.
  ASSERT_TRUE(w.click(WidgetRole::Checkbox, "Remove Styles and Formatting from Text and Tables"));
  EXPECT_FALSE(w.h.find(WidgetRole::Other, "map:Quote"));
  ASSERT_TRUE(w.click(WidgetRole::Checkbox, "Remove Styles and Formatting from Text and Tables"));
  EXPECT_TRUE(w.h.find(WidgetRole::Other, "map:Quote"));
  EXPECT_EQ(w.dialog().s("styleConflicts"), "redefine");
}

// The conflicts' count and the three ways of settling them are in the interface language, the
// count put as the language puts it; the style names are the file's own. A choice read in German
// still sends its value.
TEST(ImportOptionsDialog, ConflictsInTheInterfaceLanguage) {
  struct Case {
    const char* language;
    std::vector<std::string> conflicts;
    const char* line;
    const char* auto_rename;
  };
  const Case cases[] = {
      {"de", {"Body", "Quote"}, "2 Konflikte \u2014 Body, Quote", "Automatisch umbenennen"},
      {"de", {"Body"}, "1 Konflikt \u2014 Body", "Automatisch umbenennen"},
      {"uk", {"Body", "Quote"}, "\u041a\u043e\u043d\u0444\u043b\u0456\u043a\u0442\u0438: 2 \u2014 Body, Quote",
       "\u0410\u0432\u0442\u043e\u043c\u0430\u0442\u0438\u0447\u043d\u043e \u043f\u0435\u0440\u0435\u0439\u043c\u0435\u043d\u0443\u0432\u0430\u0442\u0438"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Window w;
    w.app.ui_state.language = c.language;
    json::Array conflicts;
    for (const std::string& name : c.conflicts) conflicts.emplace_back(name);
    w.open("importOptions", obj({{"styles", json::Value(conflicts)}, {"conflicts", json::Value(conflicts)},
                                 {"styleConflicts", "useExisting"}}));
    w.frames(2);  // a choice on a line of its own makes the dialog taller: it is centred again
    EXPECT_TRUE(w.h.find(WidgetRole::Label, c.line));
    ASSERT_TRUE(w.click(WidgetRole::Checkbox, c.auto_rename));
    EXPECT_EQ(w.dialog().s("styleConflicts"), "autoRename");
  }
}

// A style dialog opened on a name the document has no style of says so in the interface language,
// the name as the document would write it.
TEST(StyleOptionsDialog, NoStyleOfThatNameInTheInterfaceLanguage) {
  for (const char* id : {"paragraphStyleOptions", "characterStyleOptions"}) {
    SCOPED_TRACE(id);
    Window w;
    ASSERT_TRUE(w.session.execute("file.new", json::Object()));
    w.app.ui_state.language = "de";
    w.open(id, obj({{"name", "Pull Quote"}}));
    EXPECT_TRUE(w.h.find(WidgetRole::Label, "Kein Format namens Pull Quote"));
  }
}

// A glyph's ink may reach past the advance its label is measured by (the "x" ending a path). Where a
// label ends at the body's edge, the right one when the body is mirrored, the body's clip leaves room
// for it: clipped at the edge, the path's last glyph lost its last pixels.
TEST(ImportOptionsDialog, ALabelAtTheBodysEdgeKeepsItsInk) {
  for (const char* language : {"", "ar"}) {
    SCOPED_TRACE(language);
    Window w;
    w.app.ui_state.language = language;
    // A path longer than anything else the body holds, so that it ends at the body's edge.
    const std::string path = "/in/a folder of letters to the editor, spring and summer/letter.docx";
    w.open("importOptions", obj({{"path", path}, {"removeStyles", true}}));
    w.h.settle(w.host);
    const auto label = w.h.find(WidgetRole::Label, path);
    ASSERT_TRUE(label);
    const ImDrawData* drawn = ImGui::GetDrawData();
    ASSERT_NE(drawn, nullptr);
    bool found = false;
    for (int l = 0; l < drawn->CmdListsCount; ++l) {
      const ImDrawList* list = drawn->CmdLists[l];
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        for (unsigned i = 0; i < cmd.ElemCount; ++i) {
          const ImVec2 at = list->VtxBuffer[static_cast<int>(list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] + cmd.VtxOffset)].pos;
          if (at.y < label->rect.min.y || at.y > label->rect.max.y || at.x < label->rect.max.x - 1.0f ||
              at.x > label->rect.max.x + 4.0f) {
            continue;
          }
          found = true;
          EXPECT_GE(cmd.ClipRect.z, label->rect.max.x + 1.0f) << "the last glyph's ink is clipped";
          break;
        }
      }
    }
    EXPECT_TRUE(found) << "the path's last glyph";
  }
}

TEST(ImportOptionsDialog, WithoutAMapOrConflicts) {
  Window w;  // no document: the lists offer only "(import)"
  w.open("importOptions", obj({{"styles", json::Value(json::Array{json::Value("Body")})}}));
  EXPECT_TRUE(w.h.find(WidgetRole::Label, "No conflicts"));
  ASSERT_TRUE(w.click(WidgetRole::Other, "map:Body"));
  EXPECT_TRUE(w.h.find(WidgetRole::MenuItem, "(import)"));
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "(import)"));
  EXPECT_EQ(w.dialog().field("map"), nullptr);
}


TEST(ColorSettingsDialog, ProfilesByKindAndTheIntent) {
  Window w;
  const json::Value profiles(json::Array{obj({{"kind", "rgb"}, {"name", "Screen"}}), obj({{"kind", "cmyk"}, {"name", "Press"}}),
                                         json::Value(5), obj({{"kind", "rgb"}, {"name", "Wide"}})});
  w.open("colorSettings", obj({{"rgb", "Screen"}, {"cmyk", "Press"}, {"intent", "Relative-Colorimetric"},
                               {"bpc", true}, {"profiles", profiles}}));
  EXPECT_TRUE(w.h.find(WidgetRole::Other, "Relative Colorimetric")) << "the intent read leniently";
  ASSERT_TRUE(w.click(WidgetRole::Other, "Screen"));
  EXPECT_TRUE(w.h.find(WidgetRole::MenuItem, "Wide"));
  EXPECT_FALSE(w.h.find(WidgetRole::MenuItem, "Press")) << "the RGB list holds RGB profiles only";
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "Wide"));
  EXPECT_EQ(w.dialog().s("rgb"), "Wide");
  ASSERT_TRUE(w.click(WidgetRole::Other, "Relative Colorimetric"));
  const auto relative = w.h.find(WidgetRole::MenuItem, "Relative Colorimetric");
  ASSERT_TRUE(relative);
  EXPECT_FALSE(relative->state.selected) << "only the exact key marks its entry";
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "Perceptual"));
  EXPECT_EQ(w.dialog().s("intent"), "perceptual");
}

TEST(ColorSettingsDialog, LoadProfile) {
  struct Case {
    const char* picked;  // nullptr: the picker is cancelled
    bool listed;
    const char* status_prefix;
  };
  const Case cases[] = {{"/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", true, ""},
                        {nullptr, false, ""},
                        {"/no/such/profile.icc", false, "Color Settings: "}};
  for (const Case& c : cases) {
    Window w;
    w.app.services.pick_file = [&](std::string_view kind, std::string_view) -> std::optional<std::filesystem::path> {
      EXPECT_EQ(kind, "icc");
      if (c.picked == nullptr) return std::nullopt;
      return std::filesystem::path(c.picked);
    };
    auto settings = w.session.execute("color.settings", json::Value(json::Object()));
    ASSERT_TRUE(settings);
    w.open("colorSettings", *settings);
    const std::string before = compact(*w.dialog().field("profiles"));
    ASSERT_TRUE(w.click(WidgetRole::Button, "Load Profile\u2026"));
    EXPECT_EQ(compact(*w.dialog().field("profiles")) != before, c.listed) << (c.picked ? c.picked : "cancelled");
    EXPECT_TRUE(w.app.ui_state.status.starts_with(c.status_prefix)) << w.app.ui_state.status;
    if (std::string_view(c.status_prefix).empty()) {
      EXPECT_EQ(w.app.ui_state.status, "");
    }
    EXPECT_EQ(w.dialog().s("rgb"), settings->find("rgb")->as_string().value_or(""));
  }
}

TEST(MenuCustomizationDialog, SearchAndHide) {
  Window w;
  w.open("menus", obj({{"query", "KEYBOARD"}}));
  std::vector<std::string> listed;
  for (const WidgetRecord& r : w.of(WidgetRole::Checkbox)) listed.push_back(r.label);
  EXPECT_EQ(listed, std::vector<std::string>{"Edit \u203a Keyboard Shortcuts\u2026"});
  const std::string key = "Edit/Keyboard Shortcuts\u2026";
  const auto hidden = [&] { return std::ranges::count(w.app.ui_state.hidden_menu_items, key); };
  ASSERT_TRUE(w.click(WidgetRole::Checkbox, "Edit \u203a Keyboard Shortcuts\u2026"));
  EXPECT_EQ(hidden(), 1);
  EXPECT_FALSE(w.h.find(WidgetRole::Checkbox, "Edit \u203a Keyboard Shortcuts\u2026")->state.selected);
  ASSERT_TRUE(w.click(WidgetRole::Checkbox, "Edit \u203a Keyboard Shortcuts\u2026"));
  EXPECT_EQ(hidden(), 0);
  w.dialog().set("query", "");
  w.frames(2);
  EXPECT_GT(w.of(WidgetRole::Checkbox).size(), 20u) << "an empty search lists every item in view";
}


// Every dialog a menu entry opens, read as the frame drew it: no label, hint or caption may show the
// notation of the engine's argument descriptions, which a person cannot read.
TEST(MenuDialogs, NoArgumentNotationInWhatTheyDraw) {
  Window w;
  std::vector<std::pair<std::string, json::Value>> entries;
  std::function<void(const std::vector<menus::Item>&)> walk = [&](const std::vector<menus::Item>& items) {
    for (const menus::Item& i : items) {
      if (i.kind == menus::Item::Kind::submenu) walk(i.items);
      if (i.kind == menus::Item::Kind::command) entries.emplace_back(i.command, i.params);
    }
  };
  for (const menus::Menu& m : menus::menu_tree()) walk(m.items);
  ASSERT_GT(entries.size(), 100u);
  // What would end the session, or leave the window for another program.
  const std::set<std::string_view> skipped{"app.quit", "file.close", "file.closeAll", "file.revert"};
  std::size_t dialogs_seen = 0;
  for (const auto& [command, params] : entries) {
    if (skipped.contains(command)) continue;
    if (!w.session.active_doc()) {
      ASSERT_TRUE(w.session.execute("file.new", json::Object()));
    }
    (void)menus::activate(w.app, command, params);
    if (!w.app.ui_state.dialog) {
      w.app.file_picking.path_picker.reset();
      continue;
    }
    ++dialogs_seen;
    const std::string id = w.app.ui_state.dialog->id;
    w.frames(3);
    std::vector<std::string> shown{dialogs::title(w.app, *w.app.ui_state.dialog)};
    for (const WidgetRecord& r : w.h.widgets()) shown.push_back(r.label);
    for (const std::string& text : shown) {
      for (std::string_view notation : {"|null", "{", "[index]", "?:"}) {
        EXPECT_EQ(text.find(notation), std::string::npos) << command << " (" << id << ") draws \"" << text << "\"";
      }
    }
    dialogs::cancel(w.app);
    w.app.file_picking.path_picker.reset();
    w.frames(1);
  }
  EXPECT_GT(dialogs_seen, 20u);
}

// A generated form starts from what the document holds, in its unit: Margins and Columns shows the
// margins, columns and gutter of the page in view, and OK changes only what was changed.
TEST(CommandForms, ShowTheDocumentsValuesInItsUnit) {
  Window w;
  ASSERT_TRUE(w.session.execute("file.new", obj({{"pages", 3}})));
  ASSERT_TRUE(w.session.execute("document.preferences", obj({{"horizontalUnits", "millimeters"}})));
  ASSERT_TRUE(w.session.execute(
      "layout.marginsAndColumns",
      obj({{"margins", obj({{"top", 36}, {"bottom", 72}, {"inside", 18}, {"outside", 28.3465}})}, {"columns", 3}, {"gutter", 14.1732}})));
  (void)menus::activate(w.app, "layout.marginsAndColumns", json::Value());
  ASSERT_TRUE(w.app.ui_state.dialog);
  w.frames(2);
  const std::pair<const char*, const char*> shown[] = {
      {"columns", "3"},          {"gutter", "5 mm"},          {"margins.top", "12.7 mm"},
      {"margins.bottom", "25.4 mm"}, {"margins.inside", "6.35 mm"}, {"margins.outside", "10 mm"},
  };
  for (const auto& [key, text] : shown) {
    const auto field = w.h.find(WidgetRole::TextField, key);
    ASSERT_TRUE(field) << key;
    EXPECT_EQ(field->text.value_or("?"), text) << key;
  }
  for (const json::Member& m : w.dialog().fields.members()) {
    EXPECT_TRUE(std::string_view(m.key).starts_with("_")) << m.key << ": drawing the form writes none of it into the dialog";
  }
  EXPECT_TRUE(w.h.find(WidgetRole::Other, "All")) << "the pages drop-down shows all pages";
  EXPECT_TRUE(w.h.find(WidgetRole::Checkbox, "")) << "Adjust layout is a check box";

  // A page's own margins stay where only the columns change.
  ASSERT_TRUE(w.session.execute("layout.marginsAndColumns", obj({{"pages", json::Value(json::Array{json::Value(2)})},
                                                                 {"margins", 0}})));
  w.dialog().set("columns", "4");
  ASSERT_TRUE(dialogs::confirm(w.app));
  const Document& doc = *w.session.active_doc()->document;
  std::vector<const qv::Page*> pages;
  for (const auto& s : doc.spreads) {
    for (const qv::Page& p : s->pages) pages.push_back(&p);
  }
  ASSERT_EQ(pages.size(), 3u);
  for (const qv::Page* p : pages) EXPECT_EQ(p->columns.count, 4u);
  EXPECT_NEAR(pages[0]->columns.gutter, 14.1732, 1e-6);
  EXPECT_EQ(pages[2]->margins.top, 0);
  EXPECT_EQ(pages[0]->margins.top, 36);

  // A margin typed in the unit is sent in points, the four sides together.
  (void)menus::activate(w.app, "layout.marginsAndColumns", json::Value());
  w.frames(2);
  w.dialog().set("margins.top", "20 mm");
  ASSERT_TRUE(dialogs::confirm(w.app));
  const qv::Page& first = w.session.active_doc()->document->spreads[0]->pages.at(0);
  EXPECT_NEAR(first.margins.top, 20 * 72 / 25.4, 1e-6);
  EXPECT_NEAR(first.margins.bottom, 72, 0.01);
}

// The forms of Corner Options and Feather start from the selected frame's corners and feather, and
// OK with nothing changed leaves them as they were; a size typed in is the only change.
TEST(CommandForms, ShowTheSelectionsValues) {
  Window w;
  ASSERT_TRUE(w.session.execute("file.new", obj({{"pages", 1}})));
  ASSERT_TRUE(w.session.execute("document.preferences", obj({{"horizontalUnits", "points"}})));
  ASSERT_TRUE(w.session.execute("frame.create", obj({{"rect", json::Value(json::Array{json::Value(100), json::Value(100),
                                                                                      json::Value(300), json::Value(250)})}})));
  ASSERT_TRUE(w.session.execute("object.cornerOptions", obj({{"shape", "bevel"}, {"size", 9}})));
  ASSERT_TRUE(w.session.execute("object.feather", obj({{"width", 4}})));
  const auto item = [&]() -> const Item& {
    const DocState& d = *w.session.active_doc();
    return *d.document->item(d.selection.items.at(0));
  };
  struct Case {
    const char* command;
    const char* field;
    const char* shown;
    const char* face;  // the shape drop-down's, or none
  };
  for (const Case& c : {Case{"object.cornerOptions", "size", "9 pt", "Bevel"}, Case{"object.feather", "width", "4 pt", nullptr}}) {
    SCOPED_TRACE(c.command);
    (void)menus::activate(w.app, c.command, json::Value());
    ASSERT_TRUE(w.app.ui_state.dialog);
    w.frames(2);
    // The form's field (the Properties panel has a width field of its own, which tells no text).
    const auto field = std::ranges::find_if(w.h.widgets(), [&](const WidgetRecord& r) {
      return r.role == WidgetRole::TextField && r.label == c.field && r.text;
    });
    ASSERT_NE(field, w.h.widgets().end());
    EXPECT_EQ(field->text.value_or("?"), c.shown);
    if (c.face != nullptr) {
      EXPECT_TRUE(w.h.find(WidgetRole::Other, c.face)) << "the shape drop-down shows the frame's";
    }
    for (const json::Member& m : w.dialog().fields.members()) {
      EXPECT_TRUE(std::string_view(m.key).starts_with("_")) << m.key << ": drawing the form writes none of it";
    }
    ASSERT_TRUE(dialogs::confirm(w.app));
    EXPECT_EQ(item().corners.corners[0], (Corner{CornerShape::bevel, 9}));
    EXPECT_EQ(item().effects.feather, 4);
  }
  (void)menus::activate(w.app, "object.cornerOptions", json::Value());
  w.frames(2);
  w.dialog().set("size", "12 pt");
  ASSERT_TRUE(dialogs::confirm(w.app));
  EXPECT_EQ(item().corners.corners[0], (Corner{CornerShape::bevel, 12}));
}

// Insert Pages picks a page and a parent from the document's own, showing the command's defaults.
TEST(CommandForms, PagePickerAndParents) {
  Window w;
  ASSERT_TRUE(w.session.execute("file.new", obj({{"pages", 2}, {"facingPages", false}})));
  (void)menus::activate(w.app, "layout.pages.insert", json::Value());
  w.frames(3);
  EXPECT_EQ(w.h.find(WidgetRole::TextField, "count")->text, "1");
  ASSERT_TRUE(w.h.find(WidgetRole::Other, "2")) << "after the last page";
  ASSERT_TRUE(w.h.find(WidgetRole::Other, "A-Parent")) << "the first parent";
  ASSERT_TRUE(w.click(WidgetRole::Other, "2"));
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "1"));
  EXPECT_EQ(w.dialog().s("after"), "0");
  ASSERT_TRUE(w.click(WidgetRole::Other, "A-Parent"));
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "[None]"));
  ASSERT_TRUE(dialogs::confirm(w.app));
  const Document& doc = *w.session.active_doc()->document;
  std::vector<const qv::Page*> pages;
  for (const auto& s : doc.spreads) {
    for (const qv::Page& p : s->pages) pages.push_back(&p);
  }
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_FALSE(pages[1]->parent) << "inserted after page 1 without a parent";
  EXPECT_TRUE(pages[0]->parent);
  EXPECT_TRUE(pages[2]->parent);
}

// The open page list is kept from frame to frame, but not past a change of the pages: one added while
// it is open shows in it at once, and a face of digits written otherwise than the list writes them
// names no page.
TEST(CommandForms, PagePickerListFollowsThePages) {
  Window w;
  ASSERT_TRUE(w.session.execute("file.new", obj({{"pages", 2}, {"facingPages", false}})));
  (void)menus::activate(w.app, "layout.pages.insert", json::Value());
  w.frames(3);
  ASSERT_TRUE(w.click(WidgetRole::Other, "2"));
  ASSERT_TRUE(w.h.find(WidgetRole::MenuItem, "1"));
  EXPECT_FALSE(w.h.find(WidgetRole::MenuItem, "3"));
  ASSERT_TRUE(w.session.execute("layout.pages.insert", obj({{"count", 1}})));
  w.frames(1);
  EXPECT_TRUE(w.h.find(WidgetRole::MenuItem, "3")) << "the page added while the list was open";
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "3"));
  EXPECT_EQ(w.dialog().s("after"), "2");
  EXPECT_TRUE(w.h.find(WidgetRole::Other, "3"));
  w.dialog().set("after", "02");
  w.frames(1);
  EXPECT_TRUE(w.h.find(WidgetRole::Other, "02")) << "shown as written";
}

}  // namespace dialog_bodies_test
}  // namespace qv::ui
