// The font menu, its family boxes and pickers, the OpenType and language menus and the Character and
// Paragraph panels in the headless harness over commands that record their calls, with a font
// database of Debian's font files (Cantarell, Inter's variable font, BIZ UDGothic with its Japanese
// second name, URW's Nimbus Sans).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/tool_util.hpp"
#include "base/utf8.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/text.hpp"
#include "kit/painter.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/properties/text_panels.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/field_driver.hpp"

namespace qv::ui {
namespace text_panels_test {

constexpr const char* kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
constexpr const char* kCantarellBold = "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf";
constexpr const char* kInterVar = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
constexpr const char* kBizGothic = "/usr/share/fonts/truetype/bizud-gothic/BIZUDGothic-Regular.ttf";
constexpr const char* kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

fonts::FontBytes bytes_of(const char* path) { return fonts::FontBytes::from_vector(test::read_file(path)); }

// A face of a file under a name of our own (the styles of a family, hostile names).
fonts::FaceRef named(const fonts::FontBytes& bytes, std::string family, std::string style,
                     fonts::SourceKind kind = fonts::SourceKind::Added) {
  auto f = fonts::FontFace::load_named(bytes, 0, std::move(family), std::move(style), fonts::FontSource{kind, {}});
  EXPECT_TRUE(f.has_value());
  return f ? *f : nullptr;
}

std::vector<fonts::FaceRef> file_faces(const char* path) {
  auto f = fonts::load_faces_from_bytes(test::read_file(path));
  EXPECT_TRUE(f.has_value()) << path;
  return f ? *f : std::vector<fonts::FaceRef>{};
}

// Families: Cantarell (Regular, Bold), Inter (its named instances), BIZ UDGothic, Nimbus Sans,
// ".Hidden", "Bookish" (Book, Bold), "Lower" (regular, Bold), "Trio" (Light, Regular, Bold) and, in the
// bundled group, "Zed Bundled".
void standard_fonts(fonts::FontDb& db) {
  const fonts::FontBytes c = bytes_of(kCantarell);
  std::vector<fonts::FaceRef> faces;
  for (const char* f : {kCantarell, kCantarellBold, kInterVar, kBizGothic, kNimbus}) {
    for (auto& face : file_faces(f)) faces.push_back(face);
  }
  faces.push_back(named(c, ".Hidden", "Regular"));
  faces.push_back(named(c, "Bookish", "Book"));
  faces.push_back(named(bytes_of(kCantarellBold), "Bookish", "Bold"));
  faces.push_back(named(c, "Lower", "regular"));
  faces.push_back(named(bytes_of(kCantarellBold), "Lower", "Bold"));
  faces.push_back(named(bytes_of("/usr/share/fonts/opentype/cantarell/Cantarell-Light.otf"), "Trio", "Light"));
  faces.push_back(named(c, "Trio", "Regular"));
  faces.push_back(named(bytes_of(kCantarellBold), "Trio", "Bold"));
  faces.push_back(named(c, "Zed Bundled", "Regular", fonts::SourceKind::Bundled));
  db.add_faces(faces);
}

const std::vector<std::string> kCommands{"type.selectionAttrs", "type.char",        "type.para",
                                         "type.bold",           "type.italic",      "type.openType",
                                         "style.paragraph.apply", "prefs.set",      "app.paragraphRulesDialog"};

Document one_page() {
  Document doc;
  doc.settings.horizontal_units = Unit::points;
  doc.swatches = swatch::default_swatches();
  Swatch hidden = doc.swatches.back();
  hidden.name = "Unnamed";
  hidden.hidden = true;
  doc.swatches.push_back(hidden);
  return doc;
}

// The interface over recording commands, drawing one function each frame in a 320-wide column.
struct Fixture : testing::FieldDriver<Fixture, Key::Escape> {
  fonts::FontDb db{fonts::FontDb::Options{.compiled_in = false}};
  testing::CommandRecorder rec{kCommands};
  DesignApp app{rec.session(), Services{}};
  testing::Harness h;
  std::function<void(Context&)> body;
  std::size_t seen = 0;
  float column = 320.0f;  // the width of the column the body is drawn in
  float left = 10.0f;     // where the column stands

  explicit Fixture(std::function<void(Context&)> draw, bool fonts = true, float ppp = 1.0f)
      : h({1440.0f, 900.0f}, ppp), body(std::move(draw)) {
    if (fonts) standard_fonts(db);
    rec.session().cache = std::make_shared<compose::cache::Cache>(db);
    rec.session().add_document(DocState(one_page(), std::nullopt));
    attrs(R"({"char": {}, "para": {}})");
  }
  void attrs(std::string_view text) { rec.answer("type.selectionAttrs", json::parse(text).value()); }
  void frame() {
    h.frame([&](Context& c, Rect) {
      ImGui::SetCursorScreenPos(ImVec2(left, 10));
      ImGui::BeginChild("dock", ImVec2(column, 860));
      body(c);
      ImGui::EndChild();
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  std::vector<std::string> sent() {
    return rec.sent_since(seen, {"type.selectionAttrs"});
  }
  void key(Key k) {
    h.key(k);
    frame();
  }
  void type(std::string_view text) {
    h.type(text);
    frame();
  }
  // The menu rows drawn in the last frame, as "label" with "*" for a selected one.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::MenuItem) out.push_back(w.label + (w.state.selected ? "*" : ""));
    }
    return out;
  }
  bool has_label(std::string_view label) const {
    return std::ranges::any_of(h.widgets(), [&](const WidgetRecord& w) { return w.role == WidgetRole::Label && w.label == label; });
  }
};

// ---- The family list and the menu ----

struct MenuHost {
  std::string current;
  std::vector<std::string> chosen_all;
};

struct Menu : Fixture {
  MenuHost host;
  explicit Menu(float ppp = 1.0f) : Fixture([](Context&) {}, true, ppp) {
    body = [this](Context& c) {
      if (auto f = panels::font_combo(app, c, "font_family", host.current, 240.0f)) host.chosen_all.push_back(*f);
    };
    frame();
  }
  void open() {
    ASSERT_TRUE(click(WidgetRole::Button, "font_family"));
    frame();
  }
  std::vector<std::string> families() const {
    std::vector<std::string> out;
    for (const std::string& r : rows()) out.push_back(r);
    return out;
  }
  std::optional<std::size_t> highlight() {
    const auto s = h.ctx().memory().get_temp<panels::FontMenuState>(Id::from_name("font_menu_state"));
    return s ? s->highlighted : std::nullopt;
  }
  bool is_open() { return find(WidgetRole::TextField, "font_search").has_value(); }
};

TEST(FontMenu, FamilyListIsFilteredSortedAndMemoised) {
  Menu m;
  const auto list = panels::font_menu(m.app, m.h.ctx());
  std::vector<std::string> names;
  for (const auto& f : list->families) names.push_back(f.family);
  // Never a "." family; the bundled group first, then the added ones by lower-cased displayed name
  // (BIZ UDGothic by its Japanese name, which begins in Latin).
  EXPECT_EQ(std::ranges::count(names, ".Hidden"), 0);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "Zed Bundled");
  ASSERT_GT(names.size(), 2u);
  EXPECT_EQ(names[1], "BIZ UDGothic");
  EXPECT_EQ(names.back(), "Trio");
  // The same list while nothing it depends on changes; a new one after the database changes.
  EXPECT_EQ(panels::font_menu(m.app, m.h.ctx()).get(), list.get());
  m.rec.session().prefs.show_font_names_in_english = true;
  const auto english = panels::font_menu(m.app, m.h.ctx());
  EXPECT_NE(english.get(), list.get());
  EXPECT_EQ(english->displayed(*english->find("BIZ UDGothic")), "BIZ UDGothic");
  m.db.add_faces(std::vector<fonts::FaceRef>{named(bytes_of(kCantarell), "Added Later", "Regular")});
  EXPECT_TRUE(panels::font_menu(m.app, m.h.ctx())->find("Added Later").has_value());
}

TEST(FontMenu, SecondNamesAsFontconfigGivesThemAndTheEnglishSwitch) {
  // fc-list names the family in English and Japanese.
  const std::string fc = test::run("fc-list : family familylang | grep 'BIZ UDGothic'");
  ASSERT_NE(fc.find("BIZ UDGothic,BIZ UD\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf"), std::string::npos) << fc;
  const std::string second = "BIZ UD\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf";
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english);
    Menu m;
    m.rec.session().prefs.show_font_names_in_english = english;
    m.open();
    const std::string shown = english ? "BIZ UDGothic" : second;
    const auto row = m.find(WidgetRole::MenuItem, shown);
    ASSERT_TRUE(row.has_value());
    // Hovering shows the family name only when it differs from the displayed one.
    m.h.move_to(row->rect.center());
    m.frames(2);
    const bool tooltip = std::ranges::any_of(m.h.widgets(), [](const WidgetRecord& w) {
      return w.role == WidgetRole::Label && w.label == "BIZ UDGothic";
    });
    EXPECT_EQ(tooltip, !english);
    m.click_at(row->rect.center());
    m.frame();
    EXPECT_EQ(m.host.chosen_all, std::vector<std::string>{"BIZ UDGothic"});
    EXPECT_FALSE(m.is_open());
    // The closed box shows the displayed name of the current family.
    m.host.current = "BIZ UDGothic";
    m.frame();
    EXPECT_TRUE(m.has_label(shown));
  }
}

TEST(FontMenu, SearchBothNamesCaseInsensitiveThenEnter) {
  Menu m;
  m.open();
  EXPECT_EQ(m.highlight(), std::nullopt);
  // "ゴシ" is only in the second name.
  m.type("\xe3\x82\xb4\xe3\x82\xb7");
  EXPECT_EQ(m.families(), std::vector<std::string>{"BIZ UD\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf"});
  EXPECT_EQ(m.highlight(), 0u);
  m.key(Key::Backspace);
  m.key(Key::Backspace);
  m.frame();
  EXPECT_EQ(m.highlight(), std::nullopt);
  // Upper case finds lower case, in both names.
  m.type("CANT");
  EXPECT_EQ(m.families(), std::vector<std::string>{"Cantarell"});
  m.key(Key::Enter);
  m.frame();
  EXPECT_EQ(m.host.chosen_all, std::vector<std::string>{"Cantarell"});
  EXPECT_FALSE(m.is_open());
  // Reopened: the search is empty again.
  m.open();
  EXPECT_GT(m.families().size(), 5u);
}

TEST(FontMenu, UnicodeLowerCasingOfTheSearch) {
  Menu m;
  m.db.add_faces(std::vector<fonts::FaceRef>{named(bytes_of(kCantarell), "\xc3\xa9lan", "Regular")});  // "élan"
  m.frame();
  m.open();
  m.type("\xc3\x89");  // "É"
  EXPECT_EQ(m.families(), std::vector<std::string>{"\xc3\xa9lan"});
}

TEST(FontMenu, TheArrowTable) {
  Menu m;
  m.open();
  const std::size_t n = m.families().size();
  ASSERT_GT(n, 3u);
  struct Step {
    Key key;
    std::optional<std::size_t> want;
  };
  const Step steps[] = {
      {Key::ArrowUp, std::nullopt}, {Key::ArrowDown, 0u}, {Key::ArrowUp, 0u}, {Key::ArrowDown, 1u}, {Key::ArrowDown, 2u},
      {Key::ArrowUp, 1u},
  };
  for (const Step& s : steps) {
    m.key(s.key);
    EXPECT_EQ(m.highlight(), s.want) << key_name(s.key);
  }
  for (std::size_t i = 0; i < n + 3; ++i) m.key(Key::ArrowDown);
  EXPECT_EQ(m.highlight(), n - 1);
  // The last row scrolled into view.
  m.frame();
  EXPECT_EQ(m.rows().back().substr(0, 3), m.families().back().substr(0, 3));
  // Escape closes without a choice.
  m.key(Key::Escape);
  m.frame();
  EXPECT_FALSE(m.is_open());
  EXPECT_TRUE(m.host.chosen_all.empty());
}

TEST(FontMenu, FavoritesToggleStarsAndTheHighlight) {
  Menu m;
  m.rec.session().prefs.favorite_fonts = {"Trio", "Cantarell", "Lower"};
  m.open();
  for (int i = 0; i < 8; ++i) m.key(Key::ArrowDown);
  EXPECT_EQ(m.highlight(), 7u);
  ASSERT_TRUE(m.click(WidgetRole::Button, "Favorites"));
  EXPECT_EQ(m.families().size(), 3u);
  EXPECT_EQ(m.highlight(), 2u);
  m.frame();  // the search field takes the keyboard back
  // Closing and reopening clears the search and keeps the toggle.
  m.type("tr");
  EXPECT_EQ(m.families(), std::vector<std::string>{"Trio"});
  EXPECT_EQ(m.highlight(), 0u);
  m.key(Key::Escape);
  m.frames(2);
  m.open();
  EXPECT_EQ(m.families().size(), 3u);
  // A star click appends or drops every copy, and neither chooses nor closes.
  m.rec.session().prefs.favorite_fonts = {"Trio", "Cantarell", "Trio"};
  m.frame();
  ASSERT_TRUE(m.click(WidgetRole::Button, "fav Trio"));
  EXPECT_EQ(m.sent(), std::vector<std::string>{R"(prefs.set {"favoriteFonts":["Cantarell"]})"});
  EXPECT_TRUE(m.is_open());
  EXPECT_TRUE(m.host.chosen_all.empty());
  ASSERT_TRUE(m.click(WidgetRole::Button, "Favorites"));  // off again
  ASSERT_TRUE(m.click(WidgetRole::Button, "fav Bookish"));
  EXPECT_EQ(m.sent(), std::vector<std::string>{R"(prefs.set {"favoriteFonts":["Trio","Cantarell","Trio","Bookish"]})"});
  EXPECT_TRUE(m.is_open());
  // Favorites on with none: an empty list, and the keys change nothing.
  m.rec.session().prefs.favorite_fonts.clear();
  ASSERT_TRUE(m.click(WidgetRole::Button, "Favorites"));
  EXPECT_TRUE(m.families().empty());
  m.key(Key::ArrowDown);
  m.key(Key::Enter);
  EXPECT_EQ(m.highlight(), std::nullopt);
  EXPECT_TRUE(m.host.chosen_all.empty());
}

// The search field and the Favorites toggle after it stand side by side in either direction: the
// toggle, mirrored, was drawn over the field, which stayed where the toolkit put it.
TEST(FontMenu, TheSearchFieldAndTheFavoritesToggleStandApart) {
  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "left to right");
    Menu m;
    m.body = [&](Context& c) {
      const rtl::MirroredRows rows(mirrored);
      if (auto f = panels::font_combo(m.app, c, "font_family", m.host.current, 240.0f)) m.host.chosen_all.push_back(*f);
    };
    m.frame();
    m.open();
    m.frame();
    const auto field = m.find(WidgetRole::TextField, "font_search");
    const auto toggle = m.find(WidgetRole::Button, "Favorites");
    ASSERT_TRUE(field && toggle);
    if (mirrored) {
      EXPECT_LE(toggle->rect.max.x, field->rect.min.x) << "the toggle left of the field";
    } else {
      EXPECT_GE(toggle->rect.min.x, field->rect.max.x) << "the toggle right of the field";
    }
  }
}

TEST(FontMenu, RowsSeparatorsLabelsAndSamples) {
  Menu m;
  // "—" for an empty current family, the text itself for one not in the list.
  EXPECT_TRUE(m.has_label("\xe2\x80\x94"));
  m.host.current = "Not Installed";
  m.frame();
  EXPECT_TRUE(m.has_label("Not Installed"));
  m.host.current = "Cantarell";
  m.open();
  RecordingPainter painter;
  m.h.ctx().impl().widget_recorder = &painter;
  m.frame();
  m.h.ctx().impl().widget_recorder = nullptr;
  // Rows 24 high, one after another; the current one selected.
  std::vector<Rect> rects;
  for (const WidgetRecord& w : m.h.widgets()) {
    if (w.role == WidgetRole::MenuItem) rects.push_back(w.rect);
  }
  ASSERT_GT(rects.size(), 3u);
  for (const Rect& r : rects) EXPECT_FLOAT_EQ(r.height(), 24.0f);
  // One separator: between the bundled family and the rest (a gap of 5 with a line).
  int gaps = 0;
  for (std::size_t i = 1; i < rects.size(); ++i) {
    const float gap = rects[i].min.y - rects[i - 1].max.y;
    if (gap > 0.5f) ++gaps;
  }
  EXPECT_EQ(gaps, 1);
  EXPECT_EQ(std::ranges::count(m.rows(), std::string("Cantarell*")), 1);
  int images = 0;
  for (const auto& op : painter.ops()) images += std::holds_alternative<RecordingPainter::Image>(op);
  EXPECT_EQ(static_cast<std::size_t>(images), rects.size());
}

TEST(FontMenu, SamplesPerScaleAndTheirCacheLimit) {
  for (const float ppp : {1.0f, 2.0f}) {
    SCOPED_TRACE(ppp);
    Menu m(ppp);
    m.open();
    auto& tex = dynamic_cast<MemoryTextures&>(m.h.ctx().textures());
    const std::size_t made = tex.size();
    EXPECT_GT(made, 0u);
    // A Cantarell sample at 18 pixels per point: as high as the pixel size.
    bool found = false;
    for (std::uint64_t id = 1; id < 10'000 && !found; ++id) {
      if (const auto info = tex.info(TextureId{id})) found = info->height == static_cast<std::uint32_t>(18 * ppp);
    }
    EXPECT_TRUE(found);
    m.frames(3);
    EXPECT_EQ(tex.size(), made);  // rendered once per key
  }
}

// ---- Family application and the pickers ----

TEST(FontStyles, ApplyFamilyChoosesRegularElseTheFirstStyle) {
  Fixture f([](Context&) {});
  struct Case {
    const char* family;
    const char* style;
  };
  const Case cases[] = {{"Trio", "Regular"}, {"Bookish", "Book"}, {"Lower", "regular"}, {"Unknown Family", ""},
                        {"Trio", "Regular"}};
  for (const Case& c : cases) {
    panels::apply_font_family(f.app, c.family);
    EXPECT_EQ(f.sent(), std::vector<std::string>{std::string(R"(type.char {"attrs":{"fontFamily":")") + c.family +
                                                 R"(","fontStyle":")" + c.style + R"("}})"})
        << c.family;
  }
}

TEST(FontStyles, StylePickerListsTheFamilysStylesAndSendsEvenTheCurrent) {
  std::string family = "Trio", style = "Regular";
  Fixture f([&](Context& c) { panels::font_style_picker(f.app, c, family, style, 200.0f); });
  f.frame();
  ASSERT_TRUE(f.click(WidgetRole::Button, "font_style"));
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"Light", "Regular*", "Bold"}));
  ASSERT_TRUE(f.click(WidgetRole::MenuItem, "Regular"));
  EXPECT_EQ(f.sent(), std::vector<std::string>{R"(type.char {"attrs":{"fontStyle":"Regular"}})"});
  EXPECT_TRUE(f.rows().empty());
  style.clear();
  f.frame();
  EXPECT_TRUE(f.has_label("\xe2\x80\x94"));
  family = "Unknown";
  ASSERT_TRUE(f.click(WidgetRole::Button, "font_style"));
  EXPECT_TRUE(f.rows().empty());
}

TEST(ParaStylePicker, ListsSendsClearOverridesAndTranslates) {
  std::string current = "Body";
  bool overridden = true;
  Fixture f([&](Context& c) { panels::para_style_picker(f.app, c, current, overridden, 190.0f); });
  Document doc = *f.rec.session().active_doc()->document;
  styles::Styles& set = doc.styles_mut();
  styles::ParagraphStyle body;
  body.name = "Body";
  set.paragraph.push_back(body);
  f.rec.session().active_doc()->document = share(std::move(doc));
  f.frame();
  EXPECT_TRUE(f.has_label("Body+"));
  ASSERT_TRUE(f.click(WidgetRole::Button, "para_style"));
  const auto rows = f.rows();
  EXPECT_EQ(std::ranges::count(rows, std::string("[No Paragraph Style]")), 0);
  EXPECT_EQ(std::ranges::count(rows, std::string("Body*")), 1);
  ASSERT_TRUE(f.click(WidgetRole::MenuItem, "Body"));
  EXPECT_EQ(f.sent(), std::vector<std::string>{R"(style.paragraph.apply {"clearOverrides":true,"name":"Body"})"});
  // In Arabic the built-in names are shown translated and applied under their stored names.
  f.app.ui_state.language = "ar";
  current = "[No Paragraph Style]";
  overridden = false;
  f.frame();
  const std::string basic(i18n::tr("ar", "[Basic Paragraph]"));
  EXPECT_TRUE(f.has_label(std::string(i18n::tr("ar", "[No Paragraph Style]"))));
  ASSERT_TRUE(f.click(WidgetRole::Button, "para_style"));
  ASSERT_TRUE(f.click(WidgetRole::MenuItem, basic));
  EXPECT_EQ(f.sent(), std::vector<std::string>{R"(style.paragraph.apply {"clearOverrides":true,"name":"[Basic Paragraph]"})"});
}

// In a right-to-left interface a name a font or the user gave reads in its own direction, in a
// drop-down's face and in its list: "PDF אב" still reads from the left, where the interface's own
// texts read from the right.
TEST(FontMenu, NamesOfFontsAndStylesKeepTheirOwnDirection) {
  const std::string name = "PDF \u05d0\u05d1";
  const struct Case {
    const char* what;
    const char* combo;
    std::function<void(Fixture&, Context&)> draw;
  } cases[] = {
      {"a font's family", "font_family",
       [&](Fixture& f, Context& c) { (void)panels::font_combo(f.app, c, "font_family", name, 240.0f); }},
      {"a font's style", "font_style",
       [&](Fixture& f, Context& c) { panels::font_style_picker(f.app, c, "Mixed", name, 200.0f); }},
      {"a paragraph style", "para_style",
       [&](Fixture& f, Context& c) { panels::para_style_picker(f.app, c, name, false, 190.0f); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture* at = nullptr;
    Fixture f([&](Context& c) {
      rtl::set_interface_from_right(c, true);
      const rtl::MirroredRows rows(true);
      k.draw(*at, c);
    });
    at = &f;
    const fonts::FontBytes bytes = bytes_of(kCantarell);
    const std::vector<fonts::FaceRef> faces{named(bytes, name, "Regular"), named(bytes, "Mixed", name)};
    f.db.add_faces(faces);
    Document doc = *f.rec.session().active_doc()->document;
    styles::ParagraphStyle style;
    style.name = name;
    doc.styles_mut().paragraph.push_back(style);
    f.rec.session().active_doc()->document = share(std::move(doc));
    RecordingPainter rec(&f.h.ctx().fonts());
    f.h.ctx().impl().widget_recorder = &rec;
    f.frame();
    ASSERT_TRUE(f.click(WidgetRole::Button, k.combo));
    f.frame();
    f.h.ctx().impl().widget_recorder = nullptr;
    std::vector<std::string> painted;
    for (const RecordingPainter::Op& op : rec.ops()) {
      if (const auto* x = std::get_if<RecordingPainter::Text>(&op); x && x->galley && x->galley->text() == name) {
        std::string shown;
        for (const Row& line : x->galley->rows) {
          for (const Glyph& g : line.glyphs) utf8::append(shown, g.chr);
        }
        painted.push_back(shown);
      }
    }
    // The face and the row of the open list, in every frame drawn.
    ASSERT_GE(painted.size(), 2u);
    for (const std::string& p : painted) EXPECT_EQ(p, "PDF \u05d1\u05d0");
  }
}

// ---- The OpenType and language menus ----

TEST(OpenTypeMenu, SwitchesFiguresAndSets) {
  std::vector<std::string> features;
  Fixture f([&](Context& c) {
    ImGui::OpenPopup("ot");
    if (ImGui::BeginPopup("ot")) {
      properties::open_type_menu(f.app, c, features);
      ImGui::EndPopup();
    }
  });
  const auto ticked = [&](std::string_view label) {
    const auto w = f.find(WidgetRole::Checkbox, label);
    EXPECT_TRUE(w.has_value()) << label;
    return w && w->state.selected;
  };
  f.frames(2);
  EXPECT_TRUE(ticked("Contextual Alternates"));
  EXPECT_TRUE(ticked("Localized Forms"));
  EXPECT_TRUE(ticked("Mark Positioning"));
  EXPECT_FALSE(ticked("Fractions"));
  EXPECT_TRUE(ticked("Default Figure Style"));
  features = {"-calt"};
  f.frame();
  EXPECT_FALSE(ticked("Contextual Alternates"));
  ASSERT_TRUE(f.click(WidgetRole::Checkbox, "Contextual Alternates"));
  EXPECT_EQ(f.sent(), std::vector<std::string>{R"(type.openType {"feature":"calt","on":true})"});
  features = {"tnum", "lnum"};
  f.frames(2);
  EXPECT_TRUE(ticked("Tabular Lining"));
  ASSERT_TRUE(f.click(WidgetRole::Checkbox, "Default Figure Style"));
  EXPECT_EQ(f.sent(), std::vector<std::string>{R"(type.openType {"figures":"default"})"});
}

// Mirrored, the menu's check boxes and its figure styles' radio buttons stand at the right of their
// labels, and a click on a radio button still picks its style.
TEST(OpenTypeMenu, MirroredBoxesStandRightOfTheirLabels) {
  std::vector<std::string> features;
  Fixture f([&](Context& c) {
    const rtl::MirroredRows rows(true);
    ImGui::OpenPopup("ot");
    if (ImGui::BeginPopup("ot")) {
      properties::open_type_menu(f.app, c, features);
      ImGui::EndPopup();
    }
  });
  f.frames(3);
  for (const char* text : {"Fractions", "Tabular Lining", "Default Figure Style"}) {
    const auto box = f.find(WidgetRole::Checkbox, text);
    const auto label = f.find(WidgetRole::Label, text);
    ASSERT_TRUE(box && label) << text;
    EXPECT_GE(box->rect.min.x, label->rect.max.x) << text;
  }
  ASSERT_TRUE(f.click(WidgetRole::Checkbox, "Tabular Lining"));
  EXPECT_EQ(f.sent(), std::vector<std::string>{R"(type.openType {"figures":"tabularLining"})"});
}

TEST(LanguageMenu, MarksTheCurrentAndSendsTheName) {
  std::string current = "French";
  Fixture f([&](Context& c) {
    ImGui::OpenPopup("lang");
    if (ImGui::BeginPopup("lang")) {
      properties::language_menu(f.app, c, current);
      ImGui::EndPopup();
    }
  });
  f.frames(2);
  const auto rows = f.rows();
  EXPECT_EQ(rows.size(), 31u);
  EXPECT_EQ(rows[6], "French*");
  current = "Klingon";
  f.frame();
  EXPECT_TRUE(std::ranges::none_of(f.rows(), [](const std::string& r) { return r.ends_with("*"); }));
  ASSERT_TRUE(f.click(WidgetRole::MenuItem, "[No Language]"));
  EXPECT_EQ(f.sent(), std::vector<std::string>{R"(type.char {"attrs":{"language":"[No Language]"}})"});
}

// ---- The Character panel ----

struct CharPanel : Fixture {
  CharPanel() : Fixture([](Context&) {}) {
    body = [this](Context& c) { properties::character_panel(app, c); };
    frame();
  }
};

TEST(CharacterPanel, NoSelectionShowsOnlyItsLabel) {
  CharPanel p;
  p.rec.answer("type.selectionAttrs", std::unexpected(EngineError::bad_params("type.selectionAttrs", "no text selection")));
  p.frame();
  EXPECT_TRUE(p.has_label("Select text or a text frame."));
  EXPECT_FALSE(p.find(WidgetRole::Button, "font_family").has_value());
}

TEST(CharacterPanel, FieldsShowAndSend) {
  CharPanel p;
  p.attrs(R"({"char": {"size": 10, "tracking": 12.6}, "para": {"autoLeading": 1.3}})");
  p.frame();
  EXPECT_EQ(p.shown("pcl"), "13 (auto)");
  EXPECT_EQ(p.shown("pct"), "13");
  p.type_into("pcl", "15");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(type.char {"attrs":{"leading":{"kind":"points","value":15.0}}})"});
  p.attrs(R"({"char": {"size": 10, "leading": {"kind": "points", "value": 15}}, "para": {}})");
  p.frame();
  EXPECT_EQ(p.shown("pcl"), "15 pt");
  p.attrs(R"({"char": {}, "para": {}})");
  p.frame();
  EXPECT_EQ(p.shown("pcl"), "");
  p.type_into("pcs", "14");
  p.type_into("pcb", "-2");
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(type.char {"attrs":{"size":14.0}})",
                                                R"(type.char {"attrs":{"baselineShift":-2.0}})"}));
}

TEST(CharacterPanel, DigitsRowCases) {
  struct Case {
    const char* attrs;
    bool shown;
    const char* face;
  };
  const Case cases[] = {
      {R"({"char": {}, "para": {}})", false, ""},
      {R"({"char": {}, "para": {"direction": "rightToLeft"}})", true, "Default"},
      {R"({"char": {"digits": "hindi"}, "para": {}})", true, "Hindi"},
      {R"({"char": {"digits": "klingon"}, "para": {}})", true, "Default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    CharPanel p;
    p.attrs(c.attrs);
    p.frame();
    EXPECT_EQ(p.find(WidgetRole::Button, "char_digits").has_value(), c.shown);
    if (!c.shown) continue;
    EXPECT_TRUE(p.has_label(c.face));
    ASSERT_TRUE(p.click(WidgetRole::Button, "char_digits"));
    EXPECT_EQ(std::ranges::count_if(p.rows(), [](const std::string& r) { return r.ends_with("*"); }),
              std::string_view(c.face) == "Default" && std::string_view(c.attrs).find("klingon") != std::string_view::npos ? 0 : 1);
    ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Farsi"));
    EXPECT_EQ(p.sent(), std::vector<std::string>{R"(type.char {"attrs":{"digits":"farsi"}})"});
  }
}

TEST(CharacterPanel, TogglesFromTraitsAndAttributes) {
  CharPanel p;
  const auto selected = [&](std::string_view face) {
    const auto w = p.find(WidgetRole::Button, face);
    EXPECT_TRUE(w.has_value()) << face;
    return w && w->state.selected;
  };
  // Inter's variable face at 650 is bold, at 600 not; named by the variation part of the style.
  p.attrs(R"({"char": {"fontFamily": "Inter", "fontStyle": "Regular {wght:650}"}, "para": {}})");
  p.frame();
  EXPECT_TRUE(selected("B")) << "650";
  p.attrs(R"({"char": {"fontFamily": "Inter", "fontStyle": "Regular {wght:600}"}, "para": {}})");
  p.frame();
  EXPECT_FALSE(selected("B")) << "600";
  p.attrs(R"({"char": {"fontFamily": "Trio", "fontStyle": "Bold", "capitalization": "smallCaps", "underline": true}, "para": {}})");
  p.frame();
  EXPECT_TRUE(selected("B"));
  EXPECT_FALSE(selected("TT"));
  EXPECT_TRUE(selected("U"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "TT"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "U"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "B"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "T\xc2\xb9"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(type.char {"attrs":{"capitalization":"allCaps"}})",
                                                R"(type.char {"attrs":{"underline":false}})", "type.bold {}",
                                                R"(type.char {"attrs":{"position":"superscript"}})"}));
}

// The text's colour and a line's are shown by the names the Swatches panel gives the built-in
// swatches in the interface language, not by the names the document stores.
TEST(CharacterPanel, BuiltInColourNamesInTheInterfaceLanguage) {
  CharPanel p;
  p.app.ui_state.language = "fr";
  p.attrs(R"({"char": {"fill": "[Black]", "underline": true, "underlineColor": "[Registration]"}, "para": {}})");
  p.frame();
  EXPECT_TRUE(p.has_label(i18n::tr("fr", "[Black]")));
  EXPECT_FALSE(p.has_label("[Black]"));
  ASSERT_TRUE(p.click(WidgetRole::Button, i18n::tr("fr", "Underline Options")));
  EXPECT_TRUE(p.has_label(i18n::tr("fr", "[Registration]")));
  EXPECT_FALSE(p.has_label("[Registration]"));
}

TEST(CharacterPanel, UnderlineAndStrikethroughOptions) {
  CharPanel p;
  p.attrs(R"({"char": {"size": 20, "underline": true, "strikethrough": true, "underlineColor": ""}, "para": {}})");
  p.frame();
  // Closed until opened.
  EXPECT_FALSE(p.find(WidgetRole::TextField, "underlinew").has_value());
  ASSERT_TRUE(p.click(WidgetRole::Button, "Underline Options"));
  EXPECT_EQ(p.shown("underlinew"), "1.43 pt");
  EXPECT_EQ(p.shown("underlineo"), "2.4 pt");
  // An empty colour name is the text's colour.
  EXPECT_TRUE(p.has_label("(Text Color)"));
  p.type_into("underlinew", "-1");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(type.char {"attrs":{"underlineWeight":0.0}})"});
  ASSERT_TRUE(p.click(WidgetRole::Button, "Strikethrough Options"));
  EXPECT_EQ(p.shown("strikethrougho"), "6 pt");
}

TEST(CharacterPanel, VariableAxesMatchFonttoolsAndSendEveryAxis) {
  CharPanel p;
  // The axes the face states, as fonttools reads its fvar table.
  const std::string ttx = test::run(std::string("/usr/bin/ttx -q -t fvar -o - ") + kInterVar);
  const auto axes = p.db.scoped(0).axes("Inter", "Regular");
  ASSERT_FALSE(axes.empty());
  for (const auto& a : axes) {
    const std::string want = "<AxisTag>" + a.tag + "</AxisTag>";
    const std::size_t at = ttx.find(want);
    ASSERT_NE(at, std::string::npos) << a.tag;
    const auto value = [&](std::string_view tag) {
      const std::size_t s = ttx.find("<" + std::string(tag) + ">", at) + tag.size() + 2;
      return std::stod(ttx.substr(s, ttx.find('<', s) - s));
    };
    EXPECT_FLOAT_EQ(a.min, value("MinValue")) << a.tag;
    EXPECT_FLOAT_EQ(a.def, value("DefaultValue")) << a.tag;
    EXPECT_FLOAT_EQ(a.max, value("MaxValue")) << a.tag;
  }
  // Dragging the weight slider: every axis goes into the style text, whole numbers.
  p.attrs(R"({"char": {"fontFamily": "Inter", "fontStyle": "Regular {wght:400}"}, "para": {}})");
  p.frame();
  const auto slider = p.find(WidgetRole::Other, "axis wght");
  ASSERT_TRUE(slider.has_value());
  ASSERT_TRUE(slider->value.has_value());
  EXPECT_FLOAT_EQ(static_cast<float>(*slider->value), 400.0f);
  const auto [lo, hi] = *slider->range;
  const float x = slider->rect.min.x + static_cast<float>((612.0 - lo) / (hi - lo)) * slider->rect.width();
  const Pos2 at{x, slider->rect.center().y};
  p.h.move_to(at);
  p.frame();
  p.h.press(at);
  p.frame();
  p.h.release(at);
  p.frame();
  const auto sent = p.sent();
  ASSERT_FALSE(sent.empty());
  // Where the pointer lands on the slider decides the weight; it is a whole number, and every other
  // axis follows at its value.
  const std::string& last = sent.back();
  EXPECT_TRUE(last.starts_with(R"(type.char {"attrs":{"fontStyle":"Regular {wght:)")) << last;
  EXPECT_EQ(last.find("wght:400,"), std::string::npos) << last;
  EXPECT_EQ(last.substr(last.find('{', 12)).find('.'), std::string::npos) << last;
  std::string wdth;
  for (const auto& a : axes) {
    if (a.tag != "wght") wdth += "," + a.tag + ":" + std::to_string(static_cast<long>(std::lround(a.def)));
  }
  EXPECT_TRUE(last.ends_with(wdth + "}\"}}")) << last;
}

// ---- The Paragraph panel ----

struct ParaPanel : Fixture {
  ParaPanel() : Fixture([](Context&) {}, false) {
    body = [this](Context& c) { properties::paragraph_panel(app, c); };
    frame();
  }
};

TEST(ParagraphPanel, DropCapsTintWeightAndOffsets) {
  ParaPanel p;
  p.attrs(R"({"para": {"shadingOn": true}, "paragraphStyle": "Body"})");
  p.frame();
  struct Case {
    const char* field;
    const char* typed;
    const char* want;
  };
  const Case cases[] = {
      {"ppdl", "2.7", R"(type.para {"attrs":{"dropCapLines":2}})"},
      {"ppdl", "40", R"(type.para {"attrs":{"dropCapLines":25}})"},
      {"ppdl", "-3", R"(type.para {"attrs":{"dropCapLines":0}})"},
      {"ppdc", "500", R"(type.para {"attrs":{"dropCapChars":150}})"},
      {"pshtint", "150", R"(type.para {"attrs":{"shadingTint":1.0}})"},
      {"pshtint", "-20", R"(type.para {"attrs":{"shadingTint":0.0}})"},
      {"pshtint", "35", R"(type.para {"attrs":{"shadingTint":0.35}})"},
      {"pbw", "-2", R"(type.para {"attrs":{"borderWeights":[0.0,0.0,0.0,0.0]}})"},
      {"pbo", "-2", R"(type.para {"attrs":{"borderOffsets":[-2.0,-2.0,-2.0,-2.0],"shadingOffsets":[-2.0,-2.0,-2.0,-2.0]}})"},
      {"pp0a", "-4", R"(type.para {"attrs":{"leftIndent":-4.0}})"},
  };
  for (const Case& c : cases) {
    p.type_into(c.field, c.typed);
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.want}) << c.field << " " << c.typed;
  }
}

TEST(ParagraphPanel, DirectionComposerGridAndAlignment) {
  ParaPanel p;
  p.attrs(R"({"para": {"align": "right", "gridAlign": "firstLineOnly"}})");
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Left to Right"));
  EXPECT_TRUE(p.sent().empty());
  ASSERT_TRUE(p.click(WidgetRole::Button, "Right to Left"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Paragraph"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(type.para {"attrs":{"align":"left","direction":"rightToLeft"}})",
                                                R"(type.para {"attrs":{"composer":"paragraph"}})"}));
  const auto grid = p.find(WidgetRole::Checkbox, "Align to baseline grid");
  ASSERT_TRUE(grid.has_value());
  EXPECT_FALSE(grid->state.selected);
  ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Align to baseline grid"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(type.para {"attrs":{"gridAlign":"allLines"}})"});
  p.attrs(R"({"para": {"align": "leftJustified"}})");
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Right to Left"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(type.para {"attrs":{"align":"leftJustified","direction":"rightToLeft"}})"});
  // A centre-justified paragraph selects no alignment button.
  p.attrs(R"({"para": {"align": "centerJustified"}})");
  p.frame();
  for (const char* tip : {"Align left", "Align center", "Align right", "Justify with last line aligned left", "Justify all lines"}) {
    const auto b = p.find(WidgetRole::Button, tip);
    ASSERT_TRUE(b.has_value()) << tip;
    EXPECT_FALSE(b->state.selected) << tip;
  }
}

// The alignment buttons' tooltips read in the interface language.
TEST(ParagraphPanel, TheAlignmentTooltipsReadInTheInterfaceLanguage) {
  ParaPanel p;
  p.app.ui_state.language = "de";
  p.frames(2);
  for (const char* english : {"Align left", "Justify all lines"}) {
    const std::string german(i18n::tr("de", english));
    EXPECT_NE(german, english);
    EXPECT_TRUE(p.find(WidgetRole::Button, german)) << german;
    EXPECT_FALSE(p.find(WidgetRole::Button, english)) << english;
  }
}

// Mirrored (an Arabic interface) the check boxes read from the right: each box stands at the right of
// its label, and a click on either toggles it.
TEST(ParagraphPanel, MirroredCheckBoxesStandRightOfTheirLabels) {
  ParaPanel p;
  p.body = [&](Context& c) {
    const rtl::MirroredRows rows(true);
    properties::paragraph_panel(p.app, c);
  };
  p.frames(2);
  for (const char* text : {"Hyphenate", "Align to baseline grid"}) {
    const auto box = p.find(WidgetRole::Checkbox, text);
    const auto label = p.find(WidgetRole::Label, text);
    ASSERT_TRUE(box && label) << text;
    EXPECT_GE(box->rect.min.x, label->rect.max.x) << text;
    EXPECT_NEAR(box->rect.center().y, label->rect.center().y, 2.0f) << text;
  }
  ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Align to baseline grid"));
  ASSERT_TRUE(p.click(WidgetRole::Label, "Hyphenate"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(type.para {"attrs":{"gridAlign":"allLines"}})",
                                                R"(type.para {"attrs":{"hyphenate":false}})"}));
}

// The panel's menu hangs under its button as a drop-down, kept on the screen: it opened beside the
// panel, as a submenu beside its menu, so at the screen's right edge it lay over the dock's icon column
// left of the panel.
TEST(ParagraphPanel, ItsMenuHangsUnderItsButton) {
  for (const float left : {10.0f, 1440.0f - 320.0f}) {
    SCOPED_TRACE(left);
    ParaPanel p;
    p.left = left;
    p.frames(2);
    const auto button = p.find(WidgetRole::MenuItem, "\u2630");
    ASSERT_TRUE(button);
    ASSERT_TRUE(p.click(WidgetRole::MenuItem, "\u2630"));
    p.frames(2);
    const auto entry = p.find(WidgetRole::MenuItem, "Paragraph Rules\u2026");
    ASSERT_TRUE(entry);
    EXPECT_GE(entry->rect.min.y, button->rect.max.y);
    EXPECT_LT(entry->rect.min.y, button->rect.max.y + 24.0f);
    EXPECT_GE(entry->rect.min.x, left) << "within the panel's column";
    EXPECT_LE(entry->rect.min.x, button->rect.max.x);
    EXPECT_LE(entry->rect.max.x, 1440.0f);
  }
}

// Labels longer in translation than in English, in a column narrower than the dock's (German's and
// Ukrainian's drop-cap counts, Japanese's about twice a field's width in the dock), are cut to what their
// row leaves, so every field of the grid stays inside the column and no label runs under a field.
TEST(ParagraphPanel, LongTranslatedLabelsLeaveTheirFieldsInTheColumn) {
  constexpr float kColumn = 250.0f;
  for (const char* language : {"de", "uk", "ja"}) {
    ParaPanel p;
    p.column = kColumn;
    p.app.ui_state.language = language;
    p.frames(3);
    ASSERT_TRUE(p.find(WidgetRole::Label, i18n::tr(language, "Drop Lines"))) << language;
    for (const char* id : {"pp0a", "pp0b", "pp1a", "pp1b", "pp2a", "pp2b", "ppdl", "ppdc"}) {
      const auto field = p.find(WidgetRole::TextField, id);
      ASSERT_TRUE(field) << language << " " << id;
      EXPECT_LE(field->rect.max.x, 10.0f + kColumn) << language << " " << id;
      for (const WidgetRecord& w : p.h.widgets()) {
        if (w.role != WidgetRole::Label) continue;
        const bool apart = w.rect.max.x <= field->rect.min.x || w.rect.min.x >= field->rect.max.x ||
                           w.rect.max.y <= field->rect.min.y || w.rect.min.y >= field->rect.max.y;
        EXPECT_TRUE(apart) << language << ": \"" << w.label << "\" runs under " << id;
      }
    }
  }
}

TEST(ParagraphPanel, OffsetsRowAndTheShadingSwatchList) {
  ParaPanel p;
  p.attrs(R"({"para": {}})");
  p.frame();
  EXPECT_FALSE(p.find(WidgetRole::TextField, "pbo").has_value());
  ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Shading"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(type.para {"attrs":{"shadingOn":true}})"});
  p.attrs(R"({"para": {"shadingOn": true, "shadingColor": "Gone"}})");
  p.frame();
  EXPECT_TRUE(p.find(WidgetRole::TextField, "pbo").has_value());
  EXPECT_TRUE(p.has_label("Gone"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "pbs"));
  const auto rows = p.rows();
  EXPECT_EQ(std::ranges::count(rows, std::string("Unnamed")), 0);
  EXPECT_TRUE(std::ranges::none_of(rows, [](const std::string& r) { return r.ends_with("*"); }));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "[Paper]"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(type.para {"attrs":{"shadingColor":"[Paper]"}})"});
}

// ---- Hostile input under the sanitizers ----

TEST(FontMenuHostile, ManyFamiliesLongAndBrokenNamesHugeSearchAndOddScales) {
  Menu m;
  const fonts::FontBytes c = bytes_of(kCantarell);
  std::vector<fonts::FaceRef> faces;
  for (int i = 0; i < 5000; ++i) {
    std::string name = "Family " + std::to_string(i);
    if (i % 1000 == 0) name += std::string(100 * 1024, 'x');
    if (i % 7 == 0) name += "\xff\xfe\xc3";
    faces.push_back(named(c, std::move(name), "Regular"));
  }
  m.db.add_faces(faces);
  m.frame();
  m.open();
  EXPECT_GT(m.families().size(), 5u);
  for (int i = 0; i < 30; ++i) m.key(Key::ArrowDown);
  EXPECT_EQ(m.highlight(), 29u);
  // A megabyte of search text matches nothing and leaves the menu working.
  m.h.clipboard = std::string(1 << 20, 'q');
  m.h.key(Key::V, Modifiers{.ctrl = true, .command = true});
  m.frames(2);
  EXPECT_EQ(m.h.ctx().memory().get_temp<panels::FontMenuState>(Id::from_name("font_menu_state"))->search.size(), 1u << 20);
  EXPECT_TRUE(m.families().empty());
  m.key(Key::Enter);
  EXPECT_TRUE(m.host.chosen_all.empty());
  for (const float ppp : {0.0f, std::nanf(""), 1e9f}) {
    Menu s(ppp);
    s.open();
    s.frames(2);
    EXPECT_TRUE(s.is_open());
  }
}

TEST(ParaStylePickerHostile, TenThousandStyles) {
  Fixture f([&](Context& c) { panels::para_style_picker(f.app, c, "Style 9999", false, 190.0f); });
  Document doc = *f.rec.session().active_doc()->document;
  for (int i = 0; i < 10'000; ++i) {
    styles::ParagraphStyle s;
    s.name = "Style " + std::to_string(i);
    doc.styles_mut().paragraph.push_back(std::move(s));
  }
  f.rec.session().active_doc()->document = share(std::move(doc));
  f.frame();
  ASSERT_TRUE(f.click(WidgetRole::Button, "para_style"));
  EXPECT_LT(f.rows().size(), 100u);  // only the rows in view
}

}  // namespace text_panels_test
}  // namespace qv::ui
