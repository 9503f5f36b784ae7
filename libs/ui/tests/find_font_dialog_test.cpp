// The Find/Replace Font dialog: the summary and the list from "font.list" (asked once per opening, the
// missing fonts marked, a failed query listing nothing), a row choosing the font to replace, the
// replacement's styles from the font database, and what OK sends to "font.replace" (nothing without
// a font or a replacement family; closed whatever the command answers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/tool_util.hpp"
#include "compose/cache.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/state.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/one_page.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace find_font_dialog_test {

using testing::compact;
using testing::obj;

// A missing family, a style its family lacks, an empty style, a present font, and an entry of the
// wrong types, as "font.list" might answer.
json::Value listed() {
  return json::Value(json::Array{
      obj({{"family", "Gone Sans"}, {"style", "Bold"}, {"missing", true}, {"styleMissing", false}}),
      obj({{"family", "Source Sans 3"}, {"style", "Heavy Oblique"}, {"missing", false}, {"styleMissing", true}}),
      obj({{"family", "Source Serif 4"}, {"style", ""}, {"missing", false}, {"styleMissing", false}}),
      obj({{"family", "Source Sans 3"}, {"style", "Regular"}, {"missing", false}, {"styleMissing", false}}),
      obj({{"family", 5}, {"style", json::Value()}, {"missing", "yes"}}),
  });
}

// The replacement's family list over Debian's Cantarell, in its two styles.
std::shared_ptr<fonts::FontDb> cantarell() {
  auto db = std::make_shared<fonts::FontDb>(fonts::FontDb::Options{.compiled_in = false});
  std::vector<fonts::FaceRef> faces;
  for (const char* path : {"/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
                           "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf"}) {
    auto f = fonts::load_faces_from_bytes(test::read_file(path));
    EXPECT_TRUE(f.has_value()) << path;
    if (f) faces.insert(faces.end(), f->begin(), f->end());
  }
  db->add_faces(faces);
  return db;
}

struct Drawn {
  std::shared_ptr<fonts::FontDb> db = cantarell();
  testing::CommandRecorder commands{{"font.list", "font.replace"}};
  DesignApp app{commands.session(), {}};
  testing::Harness h;
  testing::DesignHost host{app};
  explicit Drawn(EngineResult<json::Value> fonts = listed()) {
    commands.session().cache = std::make_shared<compose::cache::Cache>(*db);
    commands.answer("font.list", std::move(fonts));
    commands.session().add_document(DocState(testing::one_page({}), std::nullopt));
    EXPECT_TRUE(app.run("app.findFontDialog", json::Value(json::Object())));
    h.settle(host);
  }
  Dialog& dialog() { return *app.ui_state.dialog; }
  std::size_t asked(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& c : commands.calls()) n += c.name == name;
    return n;
  }
  // The rows of the list as drawn (menu items inside the dialog, after the summary).
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    bool in = false;
    for (const WidgetRecord& w : h.widgets()) {
      in = in || (w.role == WidgetRole::Label && w.label.starts_with("Fonts in Document:"));
      if (in && w.role == WidgetRole::Label && w.label == "Replace With") break;
      if (in && w.role == WidgetRole::MenuItem) out.push_back(w.label);
    }
    return out;
  }
};

TEST(FindFontDialog, TheListAskedOnceWithTheMissingMarked) {
  Drawn f;
  EXPECT_TRUE(f.h.find(WidgetRole::Label, "Fonts in Document: 5    Missing: 2"));
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"\u26a0 Gone Sans Bold", "\u26a0 Source Sans 3 Heavy Oblique",
                                                "Source Serif 4 ", "Source Sans 3 Regular", " "}));
  EXPECT_TRUE(f.h.find(WidgetRole::Label, "Replace With"));
  EXPECT_TRUE(f.h.find(WidgetRole::Label, "OK changes all: text and paragraph/character styles."));
  for (int i = 0; i < 3; ++i) f.h.frame(f.host);
  EXPECT_EQ(f.asked("font.list"), 1u);

  // A row chooses the font to replace; a second click keeps it chosen.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, "\u26a0 Source Sans 3 Heavy Oblique"));
    f.h.settle(f.host);
    EXPECT_EQ(f.dialog().s("family"), "Source Sans 3");
    EXPECT_EQ(f.dialog().s("style"), "Heavy Oblique");
    const auto row = f.h.find(WidgetRole::MenuItem, "\u26a0 Source Sans 3 Heavy Oblique");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->state.selected);
  }
  // Reopened, the list is asked again.
  ASSERT_TRUE(f.app.run("app.findFontDialog", json::Value(json::Object())));
  f.h.settle(f.host);
  EXPECT_EQ(f.asked("font.list"), 2u);
}

TEST(FindFontDialog, AFailedQueryListsNothing) {
  Drawn f(std::unexpected(EngineError::no_document()));
  EXPECT_TRUE(f.h.find(WidgetRole::Label, "Fonts in Document: 0    Missing: 0"));
  EXPECT_TRUE(f.rows().empty());
  ASSERT_TRUE(f.dialog().field("_fonts"));
  EXPECT_TRUE(f.dialog().field("_fonts")->is_null());
  f.h.frame(f.host);
  EXPECT_EQ(f.asked("font.list"), 1u);
}

TEST(FindFontDialog, TheReplacementsStylesAreItsFamilys) {
  Drawn f;
  f.dialog().set("toFamily", json::Value("Cantarell"));
  f.dialog().set("toStyle", json::Value("Nope"));
  f.h.settle(f.host);
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Other, "Nope"));
  f.h.settle(f.host);
  const std::vector<std::string> styles = f.app.session().fonts().scoped(0).styles("Cantarell");
  ASSERT_EQ(styles.size(), 2u);
  for (const std::string& s : styles) EXPECT_TRUE(f.h.find(WidgetRole::MenuItem, s)) << s;
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, styles.back()));
  f.h.settle(f.host);
  EXPECT_EQ(f.dialog().s("toStyle"), styles.back());
  // An unknown family offers no style; the style held stays.
  f.dialog().set("toFamily", json::Value("No Such Family"));
  f.h.settle(f.host);
  EXPECT_EQ(f.dialog().s("toStyle"), styles.back());
}

TEST(FindFontDialog, WhatOkSends) {
  const struct {
    const char* what;
    json::Value fields;
    const char* sent;  // "" when nothing runs
  } cases[] = {
      {"nothing chosen", obj({}), ""},
      {"no replacement family", obj({{"family", "Gone Sans"}, {"style", "Bold"}, {"toStyle", "Bold"}}), ""},
      {"no font to replace", obj({{"toFamily", "Source Serif 4"}}), ""},
      {"both, styles as they stand", obj({{"family", "Gone Sans"}, {"style", "Bold"}, {"toFamily", "Source Serif 4"}, {"toStyle", "Nope"}}),
       R"({"family":"Gone Sans","style":"Bold","toFamily":"Source Serif 4","toStyle":"Nope"})"},
      {"empty styles sent empty", obj({{"family", "Gone Sans"}, {"toFamily", "Source Serif 4"}}),
       R"({"family":"Gone Sans","style":"","toFamily":"Source Serif 4","toStyle":""})"},
  };
  for (const auto& c : cases) {
    Drawn f;
    for (const json::Member& m : c.fields.if_object()->members()) f.dialog().set(m.key, m.value);
    const auto r = dialogs::confirm(f.app);
    EXPECT_TRUE(r) << c.what;
    EXPECT_FALSE(f.app.ui_state.dialog) << c.what;
    EXPECT_EQ(f.asked("font.replace"), *c.sent ? 1u : 0u) << c.what;
    if (*c.sent) {
      EXPECT_EQ(compact(f.commands.calls().back().params), c.sent) << c.what;
    }
  }
  // A refusal: closed all the same, the reason in the status bar.
  Drawn f;
  f.commands.answer("font.replace", std::unexpected(EngineError::bad_params("font.replace", "no font")));
  f.dialog().set("family", json::Value("Gone Sans"));
  f.dialog().set("toFamily", json::Value("Source Serif 4"));
  f.h.settle(f.host);
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Button, "  OK  "));
  f.h.frame(f.host);
  EXPECT_FALSE(f.app.ui_state.dialog);
  EXPECT_NE(f.app.ui_state.status.find("no font"), std::string::npos) << f.app.ui_state.status;
}

// A long list reads and draws only the rows in view; the summary counts the whole list.
TEST(FindFontDialog, OnlyTheRowsInViewAreDrawn) {
  json::Array many;
  for (int i = 0; i < 400; ++i) {
    many.push_back(obj({{"family", "Family " + std::to_string(i)}, {"style", "Regular"}, {"missing", i % 4 == 0}}));
  }
  Drawn f{json::Value(std::move(many))};
  EXPECT_TRUE(f.h.find(WidgetRole::Label, "Fonts in Document: 400    Missing: 100"));
  const std::vector<std::string> rows = f.rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.size(), 40u);
  EXPECT_EQ(rows.front(), "\u26a0 Family 0 Regular");
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, "Family 1 Regular"));
  f.h.settle(f.host);
  EXPECT_EQ(f.dialog().s("family"), "Family 1");
}

// A name holding "##" is drawn whole: its row paints as many glyphs as a row of the same length
// without it (the toolkit would show only the text before "##").
TEST(FindFontDialog, NamesAreShownWhole) {
  Drawn f{json::Value(json::Array{obj({{"family", "Brand##A"}, {"style", "Regular"}, {"missing", true}}),
                                  obj({{"family", "BrandZZA"}, {"style", "Regular"}, {"missing", true}})})};
  f.h.ctx().impl().make_current();
  std::vector<ImVec2> painted;
  for (ImGuiWindow* w : GImGui->Windows) {
    if (!w->Active || std::string_view(w->Name).find("ff_list") == std::string_view::npos) continue;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer) painted.push_back(v.pos);
  }
  const auto glyph_corners = [&](std::string_view label) {
    const auto row = f.h.find(WidgetRole::MenuItem, label);
    EXPECT_TRUE(row) << label;
    std::size_t n = 0;
    for (const ImVec2& p : painted) {
      n += row && p.x >= row->rect.min.x && p.x <= row->rect.max.x && p.y >= row->rect.min.y && p.y <= row->rect.max.y;
    }
    return n;
  };
  const std::size_t hashed = glyph_corners("\u26a0 Brand##A Regular"), plain = glyph_corners("\u26a0 BrandZZA Regular");
  EXPECT_GT(plain, 0u);
  EXPECT_EQ(hashed, plain);
}

}  // namespace find_font_dialog_test
}  // namespace qv::ui
