// The Properties panel's text sections (Text Style, the text's Appearance, Character, Paragraph,
// Bullets and Numbering) in the headless harness over commands that record their calls, the selection
// attributes answered as a test gives them, with a font database of Debian's font files (Cantarell,
// BIZ UDGothic with its Japanese second name).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/rtl.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/sections.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/field_driver.hpp"

namespace qv::ui {
namespace text_sections_test {

// Fixture hands this list to its CommandRecorder. The first entry is the query that supplies the
// selection's attributes, which sent() filters out; the other names cover the style, character and
// paragraph changes that the tests below expect.
const std::vector<std::string> kCommands{"type.selectionAttrs",   "type.char",           "type.para",
                                         "style.paragraph.apply", "style.character.apply", "style.paragraph.create",
                                         "style.character.create", "type.fillWithPlaceholder", "app.storyEditor"};

// The family name expected on the box while the preference for English font names is off. It is
// written as UTF-8 bytes; each hex escape ends at the next backslash or at the closing quote, so a
// letter from a to f typed straight after one would be read as part of it.
const std::string kJapanese = "BIZ UD\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf";

// The default swatches with Red, four greys and a hidden colour; the default styles ("[No Paragraph
// Style]", "[Basic Paragraph]", "[None]") with Body and a character style in a group.
Document one_page() {
  Document doc;
  doc.settings.horizontal_units = Unit::points;
  doc.swatches = swatch::default_swatches();
  // The grey names give the sum of their channels: 3 x 127 = 381 and 126 + 127 + 127 = 380. The
  // two stand on either side of the point where the letter on the fill chip changes from white to
  // black, so altering a channel by one would break that test.
  for (const auto& [name, r, g, b] : std::vector<std::tuple<std::string, int, int, int>>{
           {"Red", 255, 0, 0}, {"White", 255, 255, 255}, {"Ink", 0, 0, 0}, {"Grey 381", 127, 127, 127}, {"Grey 380", 126, 127, 127}}) {
    // Channels are stored as fractions of one, so 127 becomes 127 / 255, about 0.498.
    doc.swatches.push_back(Swatch{name, SwatchValue(SwatchValue::Color{Color::rgb(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                                                                            static_cast<float>(b) / 255.0f),
                                                                 ColorType::Process})});
  }
  // A copy of the last swatch, Grey 380, that differs in its name and its hidden flag, so a menu
  // that leaves it out can be doing so on those two alone.
  Swatch hidden = doc.swatches.back();
  hidden.name = "Unnamed";
  hidden.hidden = true;
  doc.swatches.push_back(hidden);
  // The new set already holds the built-in styles, and the additions go after them; that is why
  // the menus list "[Basic Paragraph]" before "Body" and "[None]" before "Inline/Emphasis".
  styles::Styles set;
  styles::ParagraphStyle body;
  body.name = "Body";
  set.paragraph.push_back(body);
  styles::CharacterStyle emphasis;
  // The slash puts the style in a group, yet the menu row and the apply command are both expected
  // to carry the full name.
  emphasis.name = "Inline/Emphasis";
  set.character.push_back(emphasis);
  doc.styles = share(std::move(set));
  return doc;
}

// One section (or the whole panel) drawn each frame at the top of a column `column` wide without
// padding, so that the column is the width the section lays out to.
struct Fixture : testing::FieldDriver<Fixture, Key::Escape> {
  // Declared ahead of the recorder and the app because the session's cache is built over this
  // database; members are destroyed in reverse order, so it outlives them. With the compiled-in
  // fonts off, the faces come from the files that the constructor loads.
  fonts::FontDb db{fonts::FontDb::Options{.compiled_in = false}};
  // Must stand before the app, whose initializer takes this recorder's session.
  testing::CommandRecorder rec{kCommands};
  DesignApp app{rec.session(), Services{}};
  testing::Harness h{{1440.0f, 900.0f}};
  // Run once in every frame, inside the child window. Tests pass a section function directly, or a
  // lambda that sets up mirroring around it.
  std::function<void(DesignApp&, Context&)> body;
  // May be changed after construction; the next frame lays out to the new width.
  float column = 300.0f;
  // How far sent() has read the record. It moves forward with each call, so a test sees the
  // commands sent since its previous check.
  std::size_t seen = 0;

  // Leaves a fixture with one document open and one frame drawn, so a test can look up widgets at
  // once. The document and the first attributes answer have to be in place before that frame.
  explicit Fixture(std::function<void(DesignApp&, Context&)> draw) : body(std::move(draw)) {
    std::vector<fonts::FaceRef> faces;
    for (const char* f : {"/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
                          "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf",
                          "/usr/share/fonts/truetype/bizud-gothic/BIZUDGothic-Regular.ttf"}) {
      auto loaded = fonts::load_faces_from_bytes(test::read_file(f));
      // EXPECT is used because a fatal assertion cannot stand in a constructor. A font that fails
      // to load marks the test as failed, and the remaining files are still tried.
      EXPECT_TRUE(loaded.has_value()) << f;
      if (loaded) faces.insert(faces.end(), loaded->begin(), loaded->end());
    }
    db.add_faces(faces);
    rec.session().cache = std::make_shared<compose::cache::Cache>(db);
    rec.session().add_document(DocState(one_page(), std::nullopt));
    // The starting answer is a text selection with no attribute set. Tests that check defaults,
    // such as "Align left" being on, rely on it without giving an answer of their own.
    attrs(R"({"char": {}, "para": {}})");
    frame();
  }
  // Replaces the recorded answer but draws nothing: the widgets keep their old state until the
  // next frame. Commands sent by the section do not alter this answer either, so a test has to set
  // the new state itself.
  void attrs(std::string_view text) { rec.answer("type.selectionAttrs", json::parse(text).value()); }
  // Draws the section in a child window whose left edge is at x = 10 and whose width is `column`.
  // Expected positions such as 10 + 300 - 8 depend on this origin.
  void frame() {
    h.frame([&](Context& c, Rect) {
      // The style must be popped after the child has ended, so that pushes and pops balance in
      // each frame.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      ImGui::BeginChild("dock", ImVec2(column, 880));
      body(app, c);
      ImGui::EndChild();
      ImGui::PopStyleVar();
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Commands since the last call, each as its name and its JSON arguments. The attributes query is
  // left out because the sections ask it while drawing, which would bury the commands that the
  // clicks cause.
  std::vector<std::string> sent() { return rec.sent_since(seen, {"type.selectionAttrs"}); }
  // The menu rows drawn in the last frame, "*" after a selected one.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::MenuItem) out.push_back(w.label + (w.state.selected ? "*" : ""));
    }
    return out;
  }
  bool has(WidgetRole role, std::string_view label) { return find(role, label).has_value(); }
  // Whether resting the pointer on the button shows `tip`.
  bool hover_shows(std::string_view button, std::string_view tip) {
    // The tip is looked up as a Label widget after two further frames with the pointer at the
    // button's centre. A label with the same text drawn by the section itself would match as well.
    const auto w = find(WidgetRole::Button, button);
    EXPECT_TRUE(w.has_value()) << button;
    // A fatal assertion cannot return from a function that yields a bool, so a missing button is
    // reported by the EXPECT and left here before its rectangle is read.
    if (!w) return false;
    h.move_to(w->rect.center());
    frames(2);
    return has(WidgetRole::Label, tip);
  }
  // The selected state of a recorded button.
  bool on(std::string_view label) {
    // A missing button gives false but also records a failure, so EXPECT_FALSE(f.on(...)) cannot
    // pass merely because the button is absent.
    const auto w = find(WidgetRole::Button, label);
    EXPECT_TRUE(w.has_value()) << label;
    return w && w->state.selected;
  }
  // What the painter drew in the next frame.
  std::vector<RecordingPainter::Op> painted() {
    // The painter is local, so the context must drop its pointer before this returns; otherwise
    // the next frame would draw into a destroyed object. The operations are handed back by value
    // and outlive it.
    RecordingPainter p;
    h.ctx().impl().widget_recorder = &p;
    // Draws a frame of its own, so a test may call attrs() and then painted() without a frame()
    // between them.
    frame();
    h.ctx().impl().widget_recorder = nullptr;
    return p.ops();
  }
};

// ---- Text Style ----

TEST(TextStyleSection, TheParagraphTabShowsOverridesAppliesAndClears) {
  Fixture f(properties::text_style_section);
  f.attrs(R"({"char": {}, "para": {}, "paragraphStyle": "[Basic Paragraph]", "paraOverrides": 1, "charOverrides": 0})");
  f.frame();
  EXPECT_TRUE(f.on("Paragraph Styles"));
  // One paragraph override adds "+" to the shown name. Clicking this label opens the style menu,
  // whose rows carry the plain names.
  ASSERT_TRUE(f.click(WidgetRole::Label, "[Basic Paragraph]+"));
  // The document's own "[No Paragraph Style]" is never offered.
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"[Basic Paragraph]*", "Body"}));
  // Choosing the style that is already current still sends it, with clearOverrides false; the
  // Clear overrides button sends the same command with true.
  ASSERT_TRUE(f.click(WidgetRole::MenuItem, "[Basic Paragraph]"));
  EXPECT_TRUE(f.rows().empty());
  ASSERT_TRUE(f.click(WidgetRole::Button, "Clear overrides"));
  ASSERT_TRUE(f.click(WidgetRole::Button, "Create new style"));
  EXPECT_EQ(f.sent(), (std::vector<std::string>{
                          R"(style.paragraph.apply {"clearOverrides":false,"name":"[Basic Paragraph]"})",
                          R"(style.paragraph.apply {"clearOverrides":true,"name":"[Basic Paragraph]"})",
                          R"(style.paragraph.create {})"}));
  for (const char* button : {"Paragraph Styles panel", "Styles panel"}) {
    // Reset before each click, or the second button would pass on the value left by the first.
    f.app.ui_state.open_panel.reset();
    ASSERT_TRUE(f.click(WidgetRole::Button, button));
    EXPECT_EQ(f.app.ui_state.open_panel, std::optional<std::string>("paragraphStyles")) << button;
  }
}

TEST(TextStyleSection, TheCharacterTabAndSelectionsWithoutAStyle) {
  Fixture f(properties::text_style_section);
  // No paragraph style: an empty name, or "+" alone with overrides; Clear overrides does nothing.
  f.attrs(R"({"char": {}, "para": {}, "paraOverrides": 2.5, "charOverrides": 1})");
  // The style name is absent here, so what is shown is the "+" by itself.
  f.frame();
  EXPECT_TRUE(f.has(WidgetRole::Label, "+"));
  ASSERT_TRUE(f.click(WidgetRole::Button, "Clear overrides"));
  f.attrs(R"({"char": {}, "para": {}, "paraOverrides": -1, "charOverrides": 0.5})");
  // Neither a negative count nor a fractional one is taken as an override: with -1 and 0.5 the
  // label is empty, without a "+".
  f.frame();
  EXPECT_TRUE(f.has(WidgetRole::Label, ""));
  // Counts whose sum wraps round to zero still show the overrides.
  f.attrs(R"({"char": {}, "para": {}, "paragraphStyle": "Body", "paraOverrides": 18446744073709551615, "charOverrides": 1})");
  // The paragraph count is 2^64 - 1, so adding the one character override in 64 unsigned bits
  // gives 0. Testing the sum against zero would lose the "+"; each count has to be looked at
  // separately.
  f.frame();
  EXPECT_TRUE(f.has(WidgetRole::Label, "Body+"));
  // Also proves that the earlier click on Clear overrides, made while no paragraph style was set,
  // sent nothing.
  EXPECT_TRUE(f.sent().empty());

  // Switching the tab changes only the interface state.
  ASSERT_TRUE(f.click(WidgetRole::Button, "Character Styles"));
  EXPECT_EQ(f.app.ui_state.text_style_tab, 1);
  EXPECT_TRUE(f.sent().empty());
  // No character style shows "[None]"; the list holds every character style; no "+" on this tab.
  f.attrs(R"({"char": {}, "para": {}, "paragraphStyle": "Body", "paraOverrides": 3})");
  f.frame();
  // The match is on the exact label, so the three paragraph overrides in the answer would make
  // this click fail if they added a "+" here.
  ASSERT_TRUE(f.click(WidgetRole::Label, "[None]"));
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"[None]*", "Inline/Emphasis"}));
  ASSERT_TRUE(f.click(WidgetRole::MenuItem, "Inline/Emphasis"));
  // The answer still holds no character style, even after the choice above, so this click adds
  // nothing to the list expected below.
  ASSERT_TRUE(f.click(WidgetRole::Button, "Clear overrides"));
  ASSERT_TRUE(f.click(WidgetRole::Button, "Create new style"));
  EXPECT_EQ(f.sent(), (std::vector<std::string>{R"(style.character.apply {"name":"Inline/Emphasis"})",
                                                R"(style.character.create {})"}));
  ASSERT_TRUE(f.click(WidgetRole::Button, "Character Styles panel"));
  EXPECT_EQ(f.app.ui_state.open_panel, std::optional<std::string>("characterStyles"));
}

// The four style buttons stand on one row, mirrored too: from the right edge leftwards.
TEST(TextStyleSection, TheButtonsShareARowMirroredOrNot) {
  for (const bool mirrored : {false, true}) {
    Fixture f([mirrored](DesignApp& app, Context& c) {
      // The mirroring lasts as long as this object, so it has to stay alive while the section
      // draws.
      const rtl::MirroredRows rows(mirrored);
      properties::text_style_section(app, c);
    });
    f.frame();
    std::vector<Rect> at;
    for (const char* button : {"Paragraph Styles panel", "Create new style", "Clear overrides", "Styles panel"}) {
      const auto w = f.find(WidgetRole::Button, button);
      ASSERT_TRUE(w.has_value()) << button << (mirrored ? " (mirrored)" : "");
      at.push_back(w->rect);
    }
    // Each button is compared with the one before it. Strict comparison of facing edges proves the
    // order and also that neighbours do not touch or overlap.
    for (std::size_t i = 1; i < at.size(); ++i) {
      EXPECT_EQ(at[i].min.y, at[0].min.y) << i << (mirrored ? " (mirrored)" : "");
      EXPECT_TRUE(mirrored ? at[i].max.x < at[i - 1].min.x : at[i].min.x > at[i - 1].max.x) << i << (mirrored ? " (mirrored)" : "");
    }
  }
}

// The style box's sample ("Ag" on white) stands 6 points inside the box's reading start and the name
// 36 from it: mirrored, at the right end, clear of the box's chevron, which moves to the left end.
TEST(TextStyleSection, TheSampleAndTheNameMirrorWithTheBox) {
  for (const bool mirrored : {false, true}) {
    Fixture f([mirrored](DesignApp& app, Context& c) {
      const rtl::MirroredRows rows(mirrored);
      properties::text_style_section(app, c);
    });
    f.attrs(R"({"char": {}, "para": {}, "paragraphStyle": "Body"})");
    f.frame();
    // This draws another frame, so the box is looked up afterwards and its rectangle belongs to
    // the same frame as the operations.
    const std::vector<RecordingPainter::Op> ops = f.painted();
    const auto box = f.find(WidgetRole::Label, "Body");
    ASSERT_TRUE(box) << mirrored;
    const Rect r = box->rect;
    // The square is 22 wide. Mirrored, its left edge is 6 + 22 = 28 in from the box's right end,
    // which leaves the same 6 points outside it.
    const float left = mirrored ? r.max.x - 28 : r.min.x + 6;
    const Rect square{{left, r.min.y + 6}, {left + 22, r.min.y + 28}};
    EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const RecordingPainter::Op& op) {
      const auto* x = std::get_if<RecordingPainter::RectOp>(&op);
      return x && x->rect == square && x->fill == Color32::white();
    })) << "the sample's square, mirrored " << mirrored;
    // Both pointers refer to elements of `ops`, which must stay unchanged while they are in use.
    const RecordingPainter::Text* sample = nullptr;
    const RecordingPainter::Text* name = nullptr;
    for (const RecordingPainter::Op& op : ops) {
      const auto* x = std::get_if<RecordingPainter::Text>(&op);
      if (x && x->galley && x->galley->text() == "Ag") sample = x;
      if (x && x->galley && x->galley->text() == "Body") name = x;
    }
    ASSERT_TRUE(sample && name) << mirrored;
    EXPECT_NEAR(sample->pos.x + sample->galley->size().x / 2, square.center().x, 0.5f) << mirrored;
    // A text's position is its left edge, so the mirrored case adds the width to compare the right
    // edge, where reading starts.
    if (mirrored) {
      EXPECT_NEAR(name->pos.x + name->galley->size().x, r.max.x - 36, 1.0f);
    } else {
      EXPECT_NEAR(name->pos.x, r.min.x + 36, 1.0f);
    }
  }
}

TEST(TextStyleSection, WithoutAttributesOnlyTheHeader) {
  Fixture f(properties::text_style_section);
  // The query fails outright, as it does without a text selection. This differs from an answer
  // with empty "char" and "para", for which the section is drawn in full.
  f.rec.answer("type.selectionAttrs", std::unexpected(EngineError::bad_params("type.selectionAttrs", "no text selection")));
  f.frame();
  ASSERT_EQ(f.h.widgets().size(), 1u);
  EXPECT_EQ(f.h.widgets()[0].label, "Text Style");
}

// ---- Character ----

TEST(CharacterSection, LeadingSizeAndTrackingFields) {
  Fixture f(properties::character_section);
  f.attrs(R"({"char": {"size": 10, "tracking": 25}, "para": {"autoLeading": 1.2}})");
  f.frame();
  // The leading field has two identities: "cleadauto" while leading is automatic and "clead" once
  // a value is set. Exactly one of them is drawn. The automatic value is the size times the
  // factor, 10 x 1.2 = 12, shown in brackets.
  EXPECT_FALSE(f.has(WidgetRole::TextField, "clead"));
  EXPECT_EQ(f.shown("cleadauto"), "(12 pt)");
  EXPECT_EQ(f.shown("csize"), "10 pt");
  EXPECT_EQ(f.shown("ctrack"), "25");
  // Typing into the automatic field sends a fixed leading in points. The recorder does not apply
  // it, so the next answer plays the document's part; its 14.004 also shows that the displayed
  // value is rounded.
  f.type_into("cleadauto", "14");
  f.attrs(R"({"char": {"size": 10, "leading": {"kind": "points", "value": 14.004}}, "para": {}})");
  f.frame();
  EXPECT_FALSE(f.has(WidgetRole::TextField, "cleadauto"));
  EXPECT_EQ(f.shown("clead"), "14 pt");
  // Typed values are held to the fields' ranges.
  f.type_into("csize", "0.05");
  f.type_into("ctrack", "20000");
  // 0.05 is raised to the lowest size, 0.1, and 20000 is cut to the highest tracking, 10000. The
  // value sent is the held one, not the one typed.
  EXPECT_EQ(f.sent(), (std::vector<std::string>{R"(type.char {"attrs":{"leading":{"kind":"points","value":14.0}}})",
                                                R"(type.char {"attrs":{"size":0.1}})",
                                                R"(type.char {"attrs":{"tracking":10000.0}})"}));
  // No size and automatic leading: both fields empty.
  f.attrs(R"({"char": {}, "para": {"autoLeading": 1.2}})");
  // Automatic leading needs a size to multiply, so without one its field is empty too, although
  // the factor is known.
  f.frame();
  EXPECT_EQ(f.shown("csize"), "");
  EXPECT_EQ(f.shown("cleadauto"), "");
}

TEST(CharacterSection, KerningBoxAndMenu) {
  struct Case {
    // Carries its own trailing comma, so that it can be put in front of the "size" member and the
    // empty string still gives valid JSON.
    const char* kerning;  // the "kerning" member, or none
    std::string shown;
    std::vector<std::string> rows;
  };
  // A manual value shows as a number and marks no row, while "none" shows as 0 and marks the "0"
  // row. An unknown kind is treated like a missing one, as Metrics.
  const Case cases[] = {
      {R"("kerning": {"kind": "manual", "value": -20}, )", "-20", {"Metrics", "Optical", "0"}},
      {R"("kerning": {"kind": "manual", "value": 1.5}, )", "1.5", {"Metrics", "Optical", "0"}},
      {R"("kerning": {"kind": "none"}, )", "0", {"Metrics", "Optical", "0*"}},
      {R"("kerning": {"kind": "optical"}, )", "Optical", {"Metrics", "Optical*", "0"}},
      {R"("kerning": {"kind": "odd"}, )", "Metrics", {"Metrics*", "Optical", "0"}},
      {"", "Metrics", {"Metrics*", "Optical", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Fixture f(properties::character_section);
    f.attrs(std::string(R"({"char": {)") + c.kerning + R"("size": 12}, "para": {}})");
    f.frame();
    // The box is a button labelled with its current value, so finding it also checks what is
    // shown.
    ASSERT_TRUE(f.click(WidgetRole::Button, c.shown));
    EXPECT_EQ(f.rows(), c.rows);
    ASSERT_TRUE(f.click(WidgetRole::MenuItem, "Optical"));
    // The choice is sent in every case, including the one where Optical is already the current
    // kerning.
    EXPECT_EQ(f.sent(), std::vector<std::string>{R"(type.char {"attrs":{"kerning":{"kind":"optical"}}})"});
    EXPECT_TRUE(f.rows().empty());
  }
}

TEST(CharacterSection, FamilyStyleLanguageAndMoreOptions) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english);
    Fixture f(properties::character_section);
    // Set before the frame that is checked, as the constructor has already drawn one with the
    // preference at its default.
    f.rec.session().prefs.show_font_names_in_english = english;
    f.attrs(R"({"char": {"fontFamily": "BIZ UDGothic", "fontStyle": "Regular"}, "para": {}})");
    f.frame();
    EXPECT_TRUE(f.has(WidgetRole::Button, english ? "BIZ UDGothic" : kJapanese));
  }
  Fixture f(properties::character_section);
  f.attrs(R"({"char": {}, "para": {}})");
  f.frame();
  // No family, no style and no language.
  EXPECT_TRUE(f.has(WidgetRole::Button, "\u2014"));
  EXPECT_TRUE(f.has(WidgetRole::Button, "English: USA"));

  // A style that is not the family's is shown with no entry marked; choosing one sends it.
  f.attrs(R"({"char": {"fontFamily": "Cantarell", "fontStyle": "Heavy", "language": "Klingon"}, "para": {}})");
  f.frame();
  ASSERT_TRUE(f.click(WidgetRole::Button, "Heavy"));
  // The rows come from the Cantarell files loaded by the fixture. "Heavy" is not among them, so it
  // appears on the box but not in the list.
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"Regular", "Bold"}));
  ASSERT_TRUE(f.click(WidgetRole::MenuItem, "Bold"));
  EXPECT_EQ(f.sent(), std::vector<std::string>{R"(type.char {"attrs":{"fontStyle":"Bold"}})"});

  // The language box: named "Language" for accessibility and on hover; a language not in the list
  // marks none; a choice sends its name and closes the list.
  EXPECT_TRUE(f.hover_shows("Language", "Language"));
  // The box now answers to its value, having been found by its accessible name "Language" just
  // above.
  ASSERT_TRUE(f.click(WidgetRole::Button, "Klingon"));
  const std::vector<std::string> rows = f.rows();
  EXPECT_EQ(rows.size(), 31u);
  EXPECT_TRUE(std::ranges::none_of(rows, [](const std::string& r) { return r.ends_with("*"); }));
  ASSERT_TRUE(f.click(WidgetRole::MenuItem, "[No Language]"));
  EXPECT_EQ(f.sent(), std::vector<std::string>{R"(type.char {"attrs":{"language":"[No Language]"}})"});
  EXPECT_TRUE(f.rows().empty());

  // Starts on a different panel, so the check fails if the click leaves the value untouched.
  f.app.ui_state.open_panel = "stroke";
  ASSERT_TRUE(f.click(WidgetRole::Button, "More Options"));
  EXPECT_EQ(f.app.ui_state.open_panel, std::optional<std::string>("character"));
}

TEST(CharacterSection, BoxesAndColumnsInWideAndNarrowColumns) {
  struct Case {
    // The expected box width, and the distance from the family box's left edge to the kerning
    // control.
    float column, width, field_left;
  };
  // W is the column less 8, at least 60; each metrics column (W - 10) / 2 holds its control from 24.
  const Case cases[] = {{300.0f, 292.0f, 24.0f}, {40.0f, 60.0f, 24.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    Fixture f(properties::character_section);
    // Set after the constructor's frame, so the frame below is the first one laid out to this
    // width.
    f.column = c.column;
    f.attrs(R"({"char": {"size": 12, "language": "French"}, "para": {}})");
    f.frame();
    const auto family = f.find(WidgetRole::Button, "\u2014");
    const auto language = f.find(WidgetRole::Button, "French");
    const auto kerning = f.find(WidgetRole::Button, "Metrics");
    ASSERT_TRUE(family && language && kerning);
    EXPECT_FLOAT_EQ(family->rect.width(), c.width);
    EXPECT_FLOAT_EQ(family->rect.height(), 21.0f);
    EXPECT_FLOAT_EQ(language->rect.width(), c.width);
    // For a column of 300: (292 - 10) / 2 = 141, which leaves 117 for the control. For 40: (60 -
    // 10) / 2 = 25, which leaves 1, the smallest width allowed.
    const float column = (c.width - 10.0f) / 2.0f;
    EXPECT_FLOAT_EQ(kerning->rect.min.x - family->rect.min.x, c.field_left);
    EXPECT_FLOAT_EQ(kerning->rect.width(), std::max(column - 24.0f, 1.0f));
  }
}

// ---- Paragraph ----

TEST(ParagraphSection, TheNineButtonsSpreadOverTheColumn) {
  struct Case {
    float column, button, step;
  };
  // The row is the column less 8, at least 60, split into nine cells. A button is 23 wide, or the
  // cell's width when that is smaller. At 300 the cell is 292 / 9 = 32.44; the spare 9.44 is cut
  // down to 302 / 32 = 9.4375, so the step is 32.4375.
  const Case cases[] = {
      {200.0f, 192.0f / 9.0f, 192.0f / 9.0f},  // cells of 21.33: no spare width
      {300.0f, 23.0f, 23.0f + 9.4375f},        // cells of 32.44: 9.44 spare, to a 32nd
      {50.0f, 60.0f / 9.0f, 60.0f / 9.0f},     // held at 60 / 9
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    Fixture f(properties::paragraph_section);
    f.column = c.column;
    f.frame();
    const auto first = f.find(WidgetRole::Button, "Align left");
    const auto second = f.find(WidgetRole::Button, "Align center");
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(first->rect.width(), c.button, 1e-4);
    EXPECT_FLOAT_EQ(first->rect.height(), 21.0f);
    EXPECT_NEAR(second->rect.min.x - first->rect.min.x, c.step, 1e-4);
  }
}

// The alignment buttons' tooltips read in the interface language.
TEST(ParagraphSection, TheAlignmentTooltipsReadInTheInterfaceLanguage) {
  Fixture f(properties::paragraph_section);
  f.app.ui_state.language = "de";
  f.frame();
  for (const char* english : {"Align left", "Align towards spine"}) {
    const std::string german(i18n::tr("de", english));
    // Guards the two checks after it: if the translation were missing and the English text came
    // back, they would contradict each other without showing why.
    EXPECT_NE(german, english);
    EXPECT_TRUE(f.find(WidgetRole::Button, german)) << german;
    EXPECT_FALSE(f.find(WidgetRole::Button, english)) << english;
  }
}

TEST(ParagraphSection, TheAlignmentShownAndSentAgain) {
  Fixture f(properties::paragraph_section);
  EXPECT_TRUE(f.on("Align left"));  // absent
  f.attrs(R"({"char": {}, "para": {"align": "towardsSpine"}})");
  f.frame();
  EXPECT_TRUE(f.on("Align towards spine"));
  EXPECT_FALSE(f.on("Align left"));
  // This alignment is already on, and the click sends it again: unlike the list buttons, the
  // alignment buttons do not toggle.
  ASSERT_TRUE(f.click(WidgetRole::Button, "Align towards spine"));
  ASSERT_TRUE(f.click(WidgetRole::Button, "Justify with last line aligned center"));
  EXPECT_EQ(f.sent(), (std::vector<std::string>{R"(type.para {"attrs":{"align":"towardsSpine"}})",
                                                R"(type.para {"attrs":{"align":"centerJustified"}})"}));
  f.attrs(R"({"char": {}, "para": {"align": "sideways"}})");
  f.frame();
  // An alignment with an unknown name falls back to left, as a missing one does.
  EXPECT_TRUE(f.on("Align left"));
  f.app.ui_state.open_panel = "swatches";
  ASSERT_TRUE(f.click(WidgetRole::Button, "More Options"));
  EXPECT_EQ(f.app.ui_state.open_panel, std::optional<std::string>("paragraph"));
}

TEST(BulletsSection, ListTogglesAndOptions) {
  struct Case {
    const char* list;  // "listType", or none
    bool bullets_on, numbers_on;
    const char* click;
    std::string sent;
  };
  // Clicking the list type that is on sends "none"; clicking the other one, or either with no list
  // set, switches to the clicked type.
  const Case cases[] = {
      {R"("numbers")", false, true, "Bulleted List", R"(type.para {"attrs":{"listType":"bullets"}})"},
      {R"("bullets")", true, false, "Bulleted List", R"(type.para {"attrs":{"listType":"none"}})"},
      {R"("bullets")", true, false, "Numbered List", R"(type.para {"attrs":{"listType":"numbers"}})"},
      {nullptr, false, false, "Numbered List", R"(type.para {"attrs":{"listType":"numbers"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list ? c.list : "none") + " " + c.click);
    Fixture f(properties::bullets_section);
    // The list value already includes its JSON quotes, so it goes in as it stands. A null pointer
    // leaves the member out.
    f.attrs(c.list ? std::string(R"({"char": {}, "para": {"listType": )") + c.list + "}}" : R"({"char": {}, "para": {}})");
    f.frame();
    EXPECT_EQ(f.on("Bulleted List"), c.bullets_on);
    EXPECT_EQ(f.on("Numbered List"), c.numbers_on);
    ASSERT_TRUE(f.click(WidgetRole::Button, c.click));
    EXPECT_EQ(f.sent(), std::vector<std::string>{c.sent});
  }
  Fixture f(properties::bullets_section);
  f.app.ui_state.open_panel = "character";
  // Looked up in the frame that the constructor drew, with the column at its default of 300.
  const auto options = f.find(WidgetRole::Button, "Options");
  ASSERT_TRUE(options.has_value());
  EXPECT_FLOAT_EQ(options->rect.width(), 66.0f);
  EXPECT_FLOAT_EQ(options->rect.max.x, 10.0f + 300.0f - 8.0f);  // 8 in from the column's right edge
  ASSERT_TRUE(f.click(WidgetRole::Button, "Options"));
  EXPECT_EQ(f.app.ui_state.open_panel, std::optional<std::string>("paragraph"));
}

// ---- The text's Appearance ----

// The colour of the "T" painted on the fill chip.
std::optional<Color32> t_colour(const std::vector<RecordingPainter::Op>& ops) {
  // Returns the first match. If no "T" was painted the result is empty, which the caller's
  // comparison with a set colour reports as a failure.
  for (const RecordingPainter::Op& op : ops) {
    if (const auto* t = std::get_if<RecordingPainter::Text>(&op); t && t->galley && t->galley->text() == "T") return t->fallback;
  }
  return std::nullopt;
}

TEST(TextAppearanceSection, TheLetterOnTheFillChipStaysReadable) {
  struct Case {
    const char* fill;
    Color32 want{};
  };
  // A channel sum of 381 or more gets a black letter and 380 or less a white one, half of the full
  // 765 being 382.5. A fill name that matches no swatch gets a white letter.
  const Case cases[] = {{"White", Color32::black()},     {"Ink", Color32::white()},    {"Grey 381", Color32::black()},
                        {"Grey 380", Color32::white()},  {"No such", Color32::white()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    Fixture f(properties::text_appearance_section);
    f.attrs(std::string(R"({"char": {"fill": ")") + c.fill + R"("}, "para": {}})");
    EXPECT_EQ(t_colour(f.painted()), std::optional<Color32>(c.want));
  }
}

TEST(TextAppearanceSection, ChipsWeightAndTheStrokeLink) {
  Fixture f(properties::text_appearance_section);
  // Neither a fill nor a stroke name: both chips resolve "[None]".
  f.attrs(R"({"char": {"fill": 3, "strokeWeight": 0.75}, "para": {}})");
  // A fill that is a number and not a name counts as no fill, so the chip reads "[None]" and no
  // error arises.
  f.frame();
  EXPECT_TRUE(f.hover_shows("Text fill swatch", "Fill: [None]"));
  EXPECT_EQ(f.shown("tsw"), "0.75 pt");

  // The stroke chip's menu lists the listed swatches, the current one marked.
  f.attrs(R"({"char": {"stroke": "[Black]"}, "para": {}})");
  f.frame();
  EXPECT_TRUE(f.hover_shows("Text stroke swatch", "Stroke: [Black]"));
  // This answer has a stroke but no weight, so the field is empty and does not keep the 0.75 of
  // the answer before.
  EXPECT_EQ(f.shown("tsw"), "");
  ASSERT_TRUE(f.click(WidgetRole::Button, "Text stroke swatch"));
  EXPECT_TRUE(f.has(WidgetRole::MenuItem, "[Black]"));
  EXPECT_FALSE(f.has(WidgetRole::MenuItem, "Unnamed"));
  // The row is clicked by its position, so the test also fails if the listed rectangle is not
  // where the row takes the click.
  const auto red = f.find(WidgetRole::MenuItem, "Red");
  ASSERT_TRUE(red.has_value());
  f.click_at(red->rect.center());
  f.type_into("tsw", "0.5");
  EXPECT_EQ(f.sent(), (std::vector<std::string>{R"(type.char {"attrs":{"stroke":"Red"}})",
                                                R"(type.char {"attrs":{"strokeWeight":0.5}})"}));
  ASSERT_TRUE(f.click(WidgetRole::Link, "Stroke"));
  EXPECT_EQ(f.app.ui_state.open_panel, std::optional<std::string>("stroke"));
}

// Mirrored, the text's fill and stroke rows read from the right whole: each chip at the row's right
// end, the "Fill" label and the Stroke link to its left.
TEST(TextAppearanceSection, TheRowsMirrorWhole) {
  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "left to right");
    Fixture f([mirrored](DesignApp& app, Context& c) {
      const rtl::MirroredRows rows(mirrored);
      properties::text_appearance_section(app, c);
    });
    const std::vector<RecordingPainter::Op> ops = f.painted();
    const auto fill = f.find(WidgetRole::Button, "Text fill swatch");
    const auto stroke = f.find(WidgetRole::Button, "Text stroke swatch");
    const auto link = f.find(WidgetRole::Link, "Stroke");
    ASSERT_TRUE(fill && stroke && link);
    const RecordingPainter::Text* label = nullptr;
    for (const RecordingPainter::Op& op : ops) {
      const auto* x = std::get_if<RecordingPainter::Text>(&op);
      if (x && x->galley && x->galley->text() == "Fill") label = x;
    }
    ASSERT_NE(label, nullptr);
    // Compared exactly: the two chips share one left edge in both directions.
    EXPECT_EQ(fill->rect.min.x, stroke->rect.min.x);
    if (mirrored) {
      // The column runs from 10 to 310, and the chip is 4 in from its reading start: 306 at the
      // right edge when mirrored, 14 at the left edge otherwise.
      EXPECT_NEAR(fill->rect.max.x, 310.0f - 4.0f, 1.0f);
      EXPECT_LT(label->pos.x + label->galley->size().x, fill->rect.min.x);
      EXPECT_LT(link->rect.max.x, stroke->rect.min.x);
    } else {
      EXPECT_NEAR(fill->rect.min.x, 10.0f + 4.0f, 1.0f);
      EXPECT_GT(label->pos.x, fill->rect.max.x);
      EXPECT_GT(link->rect.min.x, stroke->rect.max.x);
    }
  }
}

// ---- In the panel ----

TEST(TextSections, TheTextLayoutAndOneTextFrameShowTheirContent) {
  Fixture f(properties::show);
  f.attrs(R"({"char": {"size": 9, "fill": "[Black]"}, "para": {"align": "center", "listType": "bullets"},
              "paragraphStyle": "Body"})");
  // Puts a text selection in the document, since the whole panel is drawn here and not a single
  // section as in the tests above. It must be set before the frame that is checked.
  f.rec.session().active_doc()->selection.text = TextSel{};
  f.frame();
  EXPECT_TRUE(f.has(WidgetRole::Label, "Body"));
  EXPECT_TRUE(f.has(WidgetRole::Button, "Text fill swatch"));
  EXPECT_TRUE(f.has(WidgetRole::TextField, "csize"));
  EXPECT_TRUE(f.on("Align center"));
  EXPECT_TRUE(f.on("Bulleted List"));
  EXPECT_TRUE(f.has(WidgetRole::Button, "Fill with Placeholder Text"));
  // Drawing all the sections together must send no command besides the attributes query, or merely
  // showing the panel would change the document.
  EXPECT_TRUE(f.sent().empty());
}

}  // namespace text_sections_test
}  // namespace qv::ui
