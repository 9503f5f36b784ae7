// OpenType features ("type.openType", with hb-shape shaping the same list), the CJK character
// features ("type.tateChuYoko", "type.ruby", "type.kenten", "type.warichu"), breaking the link to a
// style ("style.breakLink"), the fonts of a document ("font.list", "font.replace", with fc-list) and
// the numbered list definitions ("list.define", "list.delete"), with seeded runs of them all.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/composed.hpp"
#include "compose/frame_spec.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/text/commands.hpp"
#include "engine_fixture.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/tests/font_fixtures.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using test::js;

// Folds success and refusal into one string: the result as compact JSON, or the bare error
// message. The tables below can therefore hold either kind in a single expected column, such as
// `null` beside `invalid parameters for ...`. A result that cannot be written as JSON fails at
// `.value()`.
std::string feature_run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

// Replaces the whole selection, selected items included, by a text range of story 1 in frame 10.
// Equal ends make a caret, which several commands treat differently: they then change the pending
// typing format and leave the document alone.
void feature_select(Session& s, std::uint64_t anchor, std::uint64_t focus) {
  DocState& d = *s.active_doc();
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{1}, anchor, focus, ItemId{10}, std::nullopt};
}

// Returns the run's local overrides, not the values that its character or paragraph style
// supplies. The reference leads into the session's current document, and commands put a new
// document there, so call this again after each command instead of keeping the result.
const attrs::CharAttrs& feature_run_at(const Session& s, std::size_t at, StoryId id = StoryId{1}) {
  return s.active_doc()->document->story(id)->format_at(at).over;
}

// ---- OpenType ----

TEST(TypeOpenType, FeatureListEdits) {
  // One command on a fresh document whose text already carries the list `before`. `result` is
  // compared as text, so the order of the features counts as well as their presence.
  struct Case {
    std::vector<std::string> before;  // the runs' list
    const char* params;
    const char* result;  // the command's result, or its error
  };
  // Without "on" a feature toggles, and calt counts as on while unlisted: switching it off stores
  // "-calt", and toggling again just removes that entry. A figure style swaps the number tags, so
  // tnum,lnum becomes tnum,onum. From [3, 1, 1, 25, -2, 2.5, "4", [5]] only 3 and 1 survive,
  // sorted and without the duplicate. Tags are case-sensitive (ss01 and SS01 coexist), a "feature"
  // that is no string is ignored, and a bad tag is reported before a bad figure style.
  const Case cases[] = {
      {{}, R"({"feature": "dlig"})", R"({"features":["dlig"],"figures":"default"})"},
      {{"dlig"}, R"({"feature": "dlig"})", R"({"features":[],"figures":"default"})"},
      {{}, R"({"feature": "calt", "on": false})", R"({"features":["-calt"],"figures":"default"})"},
      {{"-calt"}, R"({"feature": "calt"})", R"({"features":[],"figures":"default"})"},
      {{"tnum", "lnum"}, R"({"figures": "tabularOldstyle"})", R"({"features":["tnum","onum"],"figures":"tabularOldstyle"})"},
      {{"onum", "liga"}, R"({"figures": "default"})", R"({"features":["liga"],"figures":"default"})"},
      {{}, R"({"stylisticSets": [3, 1, 1, 25, -2, 2.5, "4", [5]]})", R"({"features":["ss01","ss03"],"figures":"default"})"},
      {{"ss02", "smcp"}, R"({"stylisticSets": []})", R"({"features":["smcp"],"figures":"default"})"},
      {{"ss01"}, R"({"feature": "SS01"})", R"({"features":["ss01","SS01"],"figures":"default"})"},
      {{"pnum", "lnum"}, "{}", R"({"features":["pnum","lnum"],"figures":"proportionalLining"})"},
      {{"dlig"}, R"({"feature": 5, "on": false})", R"({"features":["dlig"],"figures":"default"})"},
      {{}, R"({"feature": "ss_1"})", "invalid parameters for `type.openType`: bad feature tag `ss_1`"},
      {{}, R"({"feature": ""})", "invalid parameters for `type.openType`: bad feature tag ``"},
      {{}, R"({"feature": "liga1"})", "invalid parameters for `type.openType`: bad feature tag `liga1`"},
      {{}, R"({"feature": "smcp", "figures": "bogus"})", "invalid parameters for `type.openType`: unknown figure style `bogus`"},
      {{}, R"({"feature": "x y", "figures": "bogus"})", "invalid parameters for `type.openType`: bad feature tag `x y`"},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    test::change_document(*s, [&](Document& doc) {
      // Sets the list over all 11 characters even when `before` is empty, so the attribute is then
      // a present but empty list. The check at position 6 relies on this: it expects an empty list
      // there, not an unset value.
      doc.story_mut(StoryId{1})->format_chars(0, 11, [&](CharFormat& f) { f.over.edit().otf_features = c.before; });
    });
    feature_select(*s, 0, 5);
    // Kept to show that a refused command leaves the very same document in place, so no
    // half-applied edit and no needless new version.
    const DocPtr before = s->active_doc()->document;
    const std::string got = feature_run(*s, "type.openType", c.params);
    EXPECT_EQ(got, c.result) << c.params;
    // Refusals are told apart by their first word. A successful result here begins with a brace,
    // so the two cannot be confused.
    if (got.starts_with("invalid")) {
      EXPECT_EQ(s->active_doc()->document, before) << c.params;
    } else {
      // The expected list is read back from the reply, which ties the reply to what the run really
      // stores. It is copied out as a value, so nothing refers into the parsed reply once the
      // statement ends.
      const json::Value want = *js(got).find("features");
      std::vector<std::string> list;
      for (const json::Value& v : *want.if_array()) list.emplace_back(*v.as_string());
      EXPECT_EQ(feature_run_at(*s, 0)->otf_features, std::optional(list)) << c.params;
      // The selection covered 0 to 5, so position 6 must still have the old list: the command has
      // to split the run at 5 and not reformat the whole of it.
      EXPECT_EQ(feature_run_at(*s, 6)->otf_features, std::optional(c.before)) << c.params;
    }
  }
  // A caret: the pending format only.
  auto s = test::text_session();
  feature_select(*s, 3, 3);
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(feature_run(*s, "type.openType", R"({"feature": "smcp"})"), R"({"features":["smcp"],"figures":"default"})");
  // With nothing selected there is no text to format, so the document must stay the same and the
  // new list waits in `typing_format`.
  EXPECT_EQ(s->active_doc()->document, before);
  ASSERT_TRUE(s->typing_format);
  EXPECT_EQ(s->typing_format->attrs->otf_features, std::optional(std::vector<std::string>{"smcp"}));
  // Hostile sizes: a tag of 10^5 bytes, 10^5 stylistic sets, JSON nested deep.
  const std::string long_tag(100'000, 'a');
  // The message quotes the tag in full, so even a tag this long must come back uncut.
  EXPECT_EQ(feature_run(*s, "type.openType", "{\"feature\": \"" + long_tag + "\"}"),
            "invalid parameters for `type.openType`: bad feature tag `" + long_tag + "`");
  std::string many = "{\"stylisticSets\": [";
  // Yields 0 to 29 over and over. The expected reply lists ss01 to ss20 once each, so 0 and 21 to
  // 29 are dropped and the repeats collapse.
  for (int i = 0; i < 100'000; ++i) many += (i ? "," : "") + std::to_string(i % 30);
  // Selects a range again, because at the caret left from above the command would change only the
  // pending format.
  feature_select(*s, 0, 5);
  EXPECT_EQ(feature_run(*s, "type.openType", many + "]}"),
            R"({"features":["ss01","ss02","ss03","ss04","ss05","ss06","ss07","ss08","ss09","ss10","ss11","ss12","ss13","ss14","ss15","ss16","ss17","ss18","ss19","ss20"],"figures":"default"})");
  json::Object deep;
  // The nested array is put together as a value instead of being parsed from text. The selected
  // text still carries ss01 to ss20 from the step before, so the empty list in the reply also
  // shows that a list with no usable number clears the old sets.
  deep.insert_or_assign("stylisticSets", test::deep_array(20'000));
  EXPECT_EQ(s->execute("type.openType", json::Value(std::move(deep))).value(), js(R"({"features":[],"figures":"default"})"));
}

// hb-shape's glyphs of a line with the features given as its --features ("" for none).
std::string hb_glyphs(const std::string& font, const std::string& text, const std::string& features) {
  // The three switches reduce the output to glyph numbers, in the form [12|34] and a line end,
  // which the caller rebuilds for its own glyphs. The arguments stand in single quotes with no
  // escaping, so font path, text and features must not contain a single quote.
  const std::string command = "hb-shape --no-glyph-names --no-clusters --no-positions --features='" + features + "' '" +
                              font + "' '" + text + "'";
  std::string shaped;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) shaped += buffer;
    // popen starts a shell and so succeeds even where hb-shape is not installed. The missing
    // program shows up only in the exit status that pclose returns.
    EXPECT_EQ(::pclose(p), 0) << "libharfbuzz-bin is missing: run scripts/setup";
  }
  return shaped;
}

// The stored list, joined with commas, is hb-shape's --features, and the program composes the line
// with the glyphs hb-shape gives: for "dlig,-calt,ss01" (which Noto Serif does not have, so the
// glyphs are its plain ones) and for small capitals, oldstyle figures and its stylistic set 3.
TEST(TypeOpenType, ComposesTheGlyphsHbShapeGives) {
  const std::string font = fonts::testing::kNoto + "NotoSerif-Regular.ttf";
  fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  // The database loads the same file that hb-shape is given. Glyph numbers are private to a font
  // file, so the comparison has a meaning only while both sides use this one.
  auto faces = fonts::load_faces(fonts::FontBytes::from_vector(fonts::testing::read_file(font)), {fonts::SourceKind::Installed, font});
  ASSERT_TRUE(faces) << "fonts-noto-core is missing: run scripts/setup";
  db.add_faces(*faces);
  const std::string text = "office final 1/2 2024 gag";
  struct Case {
    // Run one after another on the same selection, each adding to the list the one before left.
    // The order here is thus the order of the tags in `features`.
    std::vector<const char*> commands;
    const char* features;
    bool plain;  // the glyphs are those without features
  };
  // In the first case the bare toggle of calt gives "-calt", since the feature counts as on by
  // default. In the second, proportional oldstyle figures add two tags, pnum and onum, between
  // smcp and ss03.
  const Case cases[] = {
      {{R"({"feature": "dlig"})", R"({"feature": "calt"})", R"({"stylisticSets": [1]})"}, "dlig,-calt,ss01", true},
      {{R"({"feature": "smcp"})", R"({"figures": "proportionalOldstyle"})", R"({"stylisticSets": [3]})"}, "smcp,pnum,onum,ss03",
       false},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    s->cache = std::make_shared<compose::cache::Cache>(db);
    test::change_document(*s, [&](Document& doc) {
      ASSERT_TRUE(doc.set_story_text(StoryId{1}, text));
      doc.story_mut(StoryId{1})->format_chars(0, text.size(), [&](CharFormat& f) {
        // Family and style come from the loaded face itself, so the lookup during composition
        // finds this face and does not fall back to another.
        f.over.edit().font_family = faces->front()->family();
        f.over.edit().font_style = faces->front()->style();
      });
    });
    feature_select(*s, 0, text.size());
    for (const char* command : c.commands) ASSERT_TRUE(s->execute("type.openType", js(command))) << command;
    std::string features;
    // Joins the stored list with commas, for instance smcp,pnum,onum,ss03. The string is checked
    // against the case and then handed to hb-shape unchanged, so both shapers get the same
    // request.
    for (const std::string& f : *feature_run_at(*s, 0)->otf_features) features += (features.empty() ? "" : ",") + f;
    EXPECT_EQ(features, c.features);

    const Document& doc = *s->active_doc()->document;
    const compose::ComposedStory composed =
        compose::compose_with_db(doc, *doc.story(StoryId{1}), compose::frame_specs(doc, StoryId{1}), {}, db);
    ASSERT_EQ(composed.frames.size(), 1u);
    // hb-shape shapes the whole text as one line. If the text wrapped in its frame, the first line
    // would hold just part of the glyphs and the comparison below would fail for a reason that has
    // nothing to do with features.
    ASSERT_EQ(composed.frames[0].lines.size(), 1u);
    std::string ours = "[";
    // Rebuilds hb-shape's notation. The string starts as "[", so its size exceeds 1 from the
    // second glyph on, and that is when a separator is due.
    for (const compose::PlacedGlyph& g : composed.frames[0].lines[0].glyphs) ours += (ours.size() > 1 ? "|" : "") + std::to_string(g.gid);
    ours += "]\n";
    const std::string shaped = hb_glyphs(font, text, features);
    EXPECT_EQ(ours, shaped) << features;
    // Guards against an empty success. For the second case the features must really alter the
    // glyphs, otherwise both sides could agree while ignoring them; for the first case the font
    // must show no effect.
    EXPECT_EQ(shaped == hb_glyphs(font, text, ""), c.plain) << features;
  }
}

// ---- CJK features ----

TEST(TypeCjk, ToggleAndSettings) {
  // The attributes are compared as JSON text, so unset ones must be absent and the number form
  // matters: 1.0 is not the same as 1.
  struct Case {
    const char* command;
    const char* params;
    const char* result;
    const char* attrs;  // the first run's own attributes after, as JSON
  };
  // Numbers beyond the limits are clamped: 1 line becomes 2, 40 become 16, size 0.5 becomes 1.0,
  // 250 characters become 100, and line spacing stops at -10000. Values of the wrong kind, such as
  // -3 lines, size "big" or 2.5 characters, are ignored, and the feature is still turned on. With
  // "on" false the other settings are not stored. An unknown alignment refuses the whole command,
  // with `type.char` named in the message.
  const Case cases[] = {
      {"type.kenten", "{}", "null", R"({"kenten":true})"},
      {"type.kenten", R"({"on": false})", "null", R"({"kenten":false})"},
      {"type.tateChuYoko", R"({"on": true})", "null", R"({"tateChuYoko":true})"},
      {"type.ruby", "{}", "null", R"({"ruby":""})"},
      {"type.ruby", R"({"text": 5})", "null", R"({"ruby":""})"},
      {"type.ruby", R"({"text": "かん"})", "null", R"({"ruby":"かん"})"},
      {"type.warichu", R"({"lines": 1})", "null", R"({"warichu":true,"warichuLines":2})"},
      {"type.warichu", R"({"lines": 40, "size": 0.5})", "null", R"({"warichu":true,"warichuLines":16,"warichuSize":1.0})"},
      {"type.warichu", R"({"charsBeforeBreak": 250, "charsAfterBreak": 3})", "null",
       R"({"warichu":true,"warichuCharsAfterBreak":3,"warichuCharsBeforeBreak":100})"},
      {"type.warichu", R"({"lineSpacing": -1e9, "align": "center"})", "null",
       R"({"warichu":true,"warichuAlignment":"center","warichuLineSpacing":-10000.0})"},
      {"type.warichu", R"({"lines": -3, "size": "big", "charsBeforeBreak": 2.5})", "null", R"({"warichu":true})"},
      {"type.warichu", R"({"on": false, "lines": 3})", "null", R"({"warichu":false})"},
      {"type.warichu", "{}", "null", R"({"warichu":true})"},
      {"type.warichu", R"({"align": "diagonal"})",
       "invalid parameters for `type.char`: warichuAlignment: unknown variant `diagonal`, expected one of `auto`, `left`, "
       "`center`, `right`, `justify`",
       "{}"},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    feature_select(*s, 0, 5);
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(feature_run(*s, c.command, c.params), c.result) << c.command << " " << c.params;
    EXPECT_EQ(json::to_compact(json::to_value(feature_run_at(*s, 0))).value(), c.attrs) << c.command << " " << c.params;
    // Wrapped in a string_view because comparing two `const char*` would compare addresses, not
    // the text.
    if (std::string_view(c.result) != "null") {
      EXPECT_EQ(s->active_doc()->document, before);
    }
  }
  // Toggled twice; turned off, the settings stay as they were.
  auto s = test::text_session();
  feature_select(*s, 0, 5);
  ASSERT_EQ(feature_run(*s, "type.kenten", "{}"), "null");
  ASSERT_EQ(feature_run(*s, "type.kenten", "{}"), "null");
  // The second toggle stores an explicit false instead of removing the attribute, which lets local
  // formatting override a style that turns the feature on.
  EXPECT_EQ(feature_run_at(*s, 0)->kenten, std::optional(false));
  ASSERT_EQ(feature_run(*s, "type.warichu", R"({"lines": 4})"), "null");
  ASSERT_EQ(feature_run(*s, "type.warichu", R"({"on": false, "lines": 3})"), "null");
  // The 3 that came along with "on": false is ignored, so the 4 set before it remains and would
  // apply again when the feature is turned back on.
  EXPECT_EQ(feature_run_at(*s, 0)->warichu_lines, std::optional(4u));
  // A character style that sets tate-chu-yoko counts as off: the toggle sets it locally.
  test::change_document(*s, [](Document& doc) {
    styles::CharacterStyle tcy;
    tcy.name = "Upright";
    tcy.chars.edit().tate_chu_yoko = true;
    doc.styles_mut().character.push_back(tcy);
    // The link to the style is by name, so this string has to match the name given above.
    doc.story_mut(StoryId{1})->format_chars(6, 11, [](CharFormat& f) { f.style = "Upright"; });
  });
  feature_select(*s, 6, 11);
  ASSERT_EQ(feature_run(*s, "type.tateChuYoko", "{}"), "null");
  // Had the toggle looked at the effective value, which is true through the style, it would have
  // stored false here.
  EXPECT_EQ(feature_run_at(*s, 6)->tate_chu_yoko, std::optional(true));
  // A caret: only the next typed text.
  feature_select(*s, 2, 2);
  const DocPtr before = s->active_doc()->document;
  // The text around the caret has kenten false from the two toggles above, so this one makes the
  // pending format true.
  ASSERT_EQ(feature_run(*s, "type.kenten", "{}"), "null");
  EXPECT_EQ(s->active_doc()->document, before);
  ASSERT_EQ(feature_run(*s, "text.insert", R"({"text": "x"})"), R"({"pos":3})");
  // The typed letter went in at position 2 and moved the caret to 3, so position 2 is the new
  // letter, and it took the pending format.
  EXPECT_EQ(feature_run_at(*s, 2)->kenten, std::optional(true));
}

// ---- Breaking the link to a style ----

TEST(StyleBreakLink, ParagraphAndCharacterKinds) {
  auto s = test::text_session();
  test::change_document(*s, [](Document& doc) {
    styles::ParagraphStyle centred;
    centred.name = "Centred";
    centred.para.edit().align = attrs::Align::center;
    centred.para.edit().space_before = 6;
    centred.para.edit().left_indent = 0;  // the default: not written
    centred.chars.edit().font_family = std::string("Four");
    doc.styles_mut().paragraph.push_back(centred);
    styles::CharacterStyle em;
    em.name = "Em";
    em.chars.edit().font_style = std::string("Italic");
    doc.styles_mut().character.push_back(em);
    ASSERT_TRUE(doc.set_story_text(StoryId{1}, "Hello world\nsecond"));
    Story& story = *doc.story_mut(StoryId{1});
    // Both paragraphs share the style, so the steps below can show which of them a command unlinks
    // and which it leaves alone.
    for (ParaFormat& p : story.paras) p.style = "Centred";
    story.format_chars(6, 11, [](CharFormat& f) { f.style = "Em"; });
  });
  // Looks up the current document on each call and returns a copy, so it gives fresh values after
  // every command without being set up again.
  const auto para = [&](std::size_t p) { return s->active_doc()->document->story(StoryId{1})->paras[p]; };

  // Nothing is selected yet, and the unknown kind goes unmentioned: whether the command is
  // available is decided before its parameters are read. The same call with a caret then reports
  // the kind, which must be lower case.
  EXPECT_EQ(feature_run(*s, "style.breakLink", R"({"kind": "Paragraph"})"),
            "command `style.breakLink` is not available right now: select text or a text frame");
  feature_select(*s, 8, 8);
  EXPECT_EQ(feature_run(*s, "style.breakLink", R"({"kind": "Paragraph"})"),
            "invalid parameters for `style.breakLink`: unknown kind `Paragraph`");
  // A caret with the character kind: nothing to do, no undo step.
  EXPECT_EQ(feature_run(*s, "style.breakLink", R"({"kind": "character"})"), "null");
  // An empty history also shows that the setup through `change_document` recorded no undo step of
  // its own.
  EXPECT_TRUE(s->active_doc()->history.undo.empty());

  // The character kind over "world": the run keeps its italic locally, the paragraph's font stays
  // with the paragraph.
  feature_select(*s, 6, 11);
  ASSERT_EQ(feature_run(*s, "style.breakLink", R"({"kind": "character"})"), "null");
  EXPECT_EQ(s->active_doc()->document->story(StoryId{1})->format_at(6).style, "[None]");
  // Only what the character style "Em" sets becomes local. If the paragraph style's family "Four"
  // were copied too, the run would stop following its paragraph's font.
  EXPECT_EQ(json::to_compact(json::to_value(feature_run_at(*s, 6))).value(), R"({"fontStyle":"Italic"})");
  EXPECT_EQ(para(0).style, "Centred");

  // {} at a caret unlinks the caret's paragraph: its style's values become local, defaults left out.
  feature_select(*s, 2, 2);
  ASSERT_EQ(feature_run(*s, "style.breakLink", "{}"), "null");
  EXPECT_EQ(para(0).style, "[No Paragraph Style]");
  // The indent of 0 that the style spelled out is absent, because it equals the default. Space
  // before is 6, not the default, so it is written.
  EXPECT_EQ(json::to_compact(json::to_value(para(0).para)).value(), R"({"align":"center","spaceBefore":6.0})");
  EXPECT_EQ(json::to_compact(json::to_value(para(0).chars)).value(), R"({"fontFamily":"Four"})");
  EXPECT_EQ(para(1).style, "Centred");
  // The run unlinked earlier stays as it was: the paragraph kind deals with the paragraph's style
  // and does not touch character styles.
  EXPECT_EQ(s->active_doc()->document->story(StoryId{1})->format_at(6).style, "[None]");

  // A selected frame: every paragraph of its story.
  DocState& d = *s->active_doc();
  d.selection = Selection{};
  // A frame is selected and there is no text selection, so the command has to find the story
  // through the frame. The kind 7 in the next call is no string and is ignored, which leaves the
  // default, the paragraph kind.
  d.selection.items = {ItemId{10}};
  ASSERT_EQ(feature_run(*s, "style.breakLink", R"({"kind": 7})"), "null");
  EXPECT_EQ(para(1).style, "[No Paragraph Style]");
  EXPECT_EQ(d.history.undo.back().label, "Break Link to Style");
  EXPECT_TRUE(d.document->check());
}

// ---- Fonts in the document ----

// DejaVu Sans as installed, Liberation Serif as compiled in (made so here), and each Cell of a table
// in DejaVu too; the composite font "Mixed" sets Latin letters in Liberation and the rest in DejaVu.
std::unique_ptr<Session> font_session(const fonts::FontDb& db) {
  auto s = std::make_unique<Session>();
  s->cache = std::make_shared<compose::cache::Cache>(db);
  s->add_document(DocState(test::text_document(), std::nullopt));
  return s;
}

const fonts::FontDb& font_db() {
  // Built on the first call and never freed, so sessions and caches of different tests can share
  // it until the program ends. The expectations inside run just once, so a font file that cannot
  // be loaded is reported in whichever test calls this first.
  static const fonts::FontDb& db = *[] {
    auto* made = new fonts::FontDb(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
    const std::string dv = fonts::testing::kDejaVu + "DejaVuSans.ttf";
    const std::string bold = fonts::testing::kDejaVu + "DejaVuSans-Bold.ttf";
    const std::string lib = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    for (const std::string& f : {dv, bold}) {
      auto faces = fonts::load_faces(fonts::FontBytes::from_vector(fonts::testing::read_file(f)), {fonts::SourceKind::Installed, f});
      EXPECT_TRUE(faces) << f;
      if (faces) made->add_faces(*faces);
    }
    // Loaded from a system path but registered under a given name and marked as bundled. That
    // mark, not the path, is what makes `font.list` report "bundled" for it.
    auto bundled = fonts::FontFace::load_named(fonts::FontBytes::from_vector(fonts::testing::read_file(lib)), 0,
                                               "Liberation Serif", "Regular", {fonts::SourceKind::Bundled, {}});
    EXPECT_TRUE(bundled);
    if (bundled) made->add_faces(std::vector<fonts::FaceRef>{*bundled});
    return made;
  }();
  return db;
}

// Turns the reply into one line per row, for example "DejaVu Sans/Black:5 styleMissing bundled",
// and keeps the order of the rows so that the tests check the sorting too. A refused command gives
// its message instead.
std::string font_rows(Session& s) {
  const EngineResult<json::Value> r = s.execute("font.list", js("{}"));
  if (!r) return r.error().message();
  std::string out;
  for (const json::Value& row : *r->if_array()) {
    out += std::string(*row.find("family")->as_string()) + "/" + std::string(*row.find("style")->as_string()) + ":" +
           std::to_string(*row.find("characters")->as_u64()) + (*row.find("missing")->as_bool() ? " missing" : "") +
           (*row.find("styleMissing")->as_bool() ? " styleMissing" : "") + " " +
           (row.find("source")->is_null() ? std::string("null") : std::string(*row.find("source")->as_string())) + "\n";
  }
  return out;
}

// Sets local overrides on the characters from `start` up to, but not including, `end`. The strings
// are copied, not moved, in the lambda because it may be called for more than one run of the
// range.
void font_set(Document& doc, StoryId id, std::size_t start, std::size_t end, std::string family, std::string style) {
  doc.story_mut(id)->format_chars(start, end, [&](CharFormat& f) {
    f.over.edit().font_family = family;
    f.over.edit().font_style = style;
  });
}

// The expected rows fall into two groups: first those whose family or style is missing, then those
// found. Within each group they follow byte order, which puts "dejavu sans" after "Liberation
// Serif (OTF)" because capitals sort before small letters.
TEST(FontList, RowsSourcesAndComposites) {
  auto s = font_session(font_db());
  test::change_document(*s, [](Document& doc) {
    font_set(doc, StoryId{1}, 0, 5, "DejaVu Sans", "Book");
    font_set(doc, StoryId{1}, 5, 11, "Made Up Sans", "Regular");
    font_set(doc, StoryId{2}, 0, 6, "dejavu sans", "book");          // grouped apart, found all the same
    font_set(doc, StoryId{2}, 6, 11, "DejaVu Sans", "Black");        // no such style
    // The row keeps the name as the text has it, with the suffix, while the lookup still finds the
    // bundled Liberation Serif. It is therefore listed apart from the plain name but not as
    // missing.
    font_set(doc, StoryId{3}, 0, 7, "Liberation Serif (OTF)", "Regular");
    attrs::CompositeFont mixed;
    mixed.name = "Mixed";
    // A later entry wins where the characters overlap. The "e" is in both the second and the third
    // entry and goes to Made Up Sans; "V" is in neither and falls to the base entry, whose
    // character list is empty.
    mixed.entries = {{"base", "", "DejaVu Sans", "Bold"}, {"latin", "abcdefghijklmnopqrstuvwxyz", "Liberation Serif", "Regular"},
                     {"again", "e", "Made Up Sans", "Bold"}};
    doc.styles_mut().composite_fonts.push_back(mixed);
    ASSERT_TRUE(doc.set_story_text(StoryId{5}, "Vertical\n\nx"));
    // The doubled prefix still leads to "Mixed", as the counts for this story show. The range of
    // 11 takes in both line ends, but these are not counted: V, e and seven more letters make 9.
    font_set(doc, StoryId{5}, 0, 11, "CompositeFont/CompositeFont/Mixed", "Regular");
    ASSERT_TRUE(doc.set_story_text(StoryId{6}, "A\n"));
    font_set(doc, StoryId{6}, 0, 2, "DejaVu Sans", "Bold");
    // Table 7 has two cells, and the next line fills the second. The text there gets no font of
    // its own, which is why its 4 characters, with the note's 4, appear under the default font.
    doc.story_mut(StoryId{6})->insert_table(1, Table::new_(7, 1, 2, 0, 0, 100));
    doc.text_story_mut(StoryId{6}, CellAddr{7, 0, 1})->insert(0, "cell");
    (void)doc.story_mut(StoryId{6})->insert_note(0, "note", ParaFormat{});
    ASSERT_TRUE(doc.check());
  });
  // Story 5: "V" takes the base entry (DejaVu Sans Bold), "ertical" and "x" Liberation but "e" Made Up
  // Sans Bold, the last entry holding it; the empty paragraph of a composite font records nothing.
  // Story 6's empty paragraph after its table counts 0 characters.
  EXPECT_EQ(font_rows(*s),
            "DejaVu Sans/Black:5 styleMissing bundled\n"  // a style it lacks: the database's fallback face
            "Made Up Sans/Bold:1 missing null\n"
            "Made Up Sans/Regular:6 missing null\n"
            "Source Serif 4/Regular:8 missing null\n"  // the cell and the footnote, in the default font
            "DejaVu Sans/Bold:4 installed\n"           // A, the table's and the note's markers, V
            "DejaVu Sans/Book:5 installed\n"
            "Liberation Serif/Regular:7 bundled\n"
            "Liberation Serif (OTF)/Regular:7 bundled\n"
            "dejavu sans/book:6 installed\n");
}

TEST(FontList, AllPresentAndFcList) {
  auto s = font_session(font_db());
  test::change_document(*s, [](Document& doc) {
    for (const auto& [id, story] : doc.stories) font_set(doc, id, 0, story->text.size(), "DejaVu Sans", "Book");
    ASSERT_TRUE(doc.set_story_text(StoryId{2}, ""));
    // A run of length 0 without overrides, so the font of the empty story comes from the
    // paragraph's own character attributes set below. That gives the row "DejaVu Sans/Bold:0": a
    // font in use by an empty paragraph is listed with no characters.
    doc.story_mut(StoryId{2})->chars.front() = CharRun(CharFormat{}, 0);
    doc.story_mut(StoryId{2})->paras[0].chars.edit().font_family = std::string("DejaVu Sans");
    doc.story_mut(StoryId{2})->paras[0].chars.edit().font_style = std::string("Bold");
  });
  EXPECT_EQ(font_rows(*s), "DejaVu Sans/Bold:0 installed\nDejaVu Sans/Book:37 installed\n");
  // fontconfig knows the family as installed.
  std::string listed;
  if (FILE* p = ::popen("fc-list : family", "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) listed += buffer;
    ::pclose(p);
  }
  // The line end is part of the search, so "DejaVu Sans Mono" alone would not satisfy it.
  EXPECT_NE(listed.find("DejaVu Sans\n"), std::string::npos) << "fontconfig is missing: run scripts/setup";
}

TEST(FontReplace, WhatChanges) {
  // The same setup is run for each case, and the three font columns are compared whether the
  // command succeeds or not. "-" stands for an attribute that is not set.
  struct Case {
    const char* params;
    const char* result;
    const char* runs;       // story 1's runs as family/style
    const char* para;       // story 1's paragraph font
    const char* in_styles;  // the paragraph style's font, then the composite font's entry
  };
  // The first case counts 5: two runs, the paragraph's font, the paragraph style and the composite
  // font's entry. Naming the style "book" leaves 2, the first run and the paragraph style, as a
  // run without a style does not match. "redefineStyles": false skips the two definitions and
  // leaves 3, while the string "no" is ignored and gives 5 again. Names match regardless of case,
  // and without "toStyle" the old style name is kept.
  const Case cases[] = {
      {R"({"family": "dejavu SANS", "toFamily": "Liberation Serif"})", R"({"changed":5})",
       "Liberation Serif/Book Liberation Serif/- Made Up/Regular ", "Liberation Serif/Bold", "Liberation Serif/Book Liberation Serif/Bold"},
      {R"({"family": "DejaVu Sans", "style": "book", "toFamily": "Liberation Serif", "toStyle": "Regular"})", R"({"changed":2})",
       "Liberation Serif/Regular DejaVu Sans/- Made Up/Regular ", "DejaVu Sans/Bold", "Liberation Serif/Regular DejaVu Sans/Bold"},
      {R"({"family": "DejaVu Sans", "toFamily": "X", "redefineStyles": false})", R"({"changed":3})",
       "X/Book X/- Made Up/Regular ", "X/Bold", "DejaVu Sans/Book DejaVu Sans/Bold"},
      {R"({"family": "DejaVu Sans", "toFamily": "X", "redefineStyles": "no"})", R"({"changed":5})",
       "X/Book X/- Made Up/Regular ", "X/Bold", "X/Book X/Bold"},
      {R"({"family": "Nobody", "toFamily": "X"})", R"({"changed":0})",
       "DejaVu Sans/Book DejaVu Sans/- Made Up/Regular ", "DejaVu Sans/Bold", "DejaVu Sans/Book DejaVu Sans/Bold"},
      {R"({"toFamily": "X"})", "invalid parameters for `font.replace`: missing family",
       "DejaVu Sans/Book DejaVu Sans/- Made Up/Regular ", "DejaVu Sans/Bold", "DejaVu Sans/Book DejaVu Sans/Bold"},
      {R"({"family": "DejaVu Sans", "toFamily": 3})", "invalid parameters for `font.replace`: missing toFamily",
       "DejaVu Sans/Book DejaVu Sans/- Made Up/Regular ", "DejaVu Sans/Bold", "DejaVu Sans/Book DejaVu Sans/Bold"},
      {"[1]", "invalid parameters for `font.replace`: missing family",
       "DejaVu Sans/Book DejaVu Sans/- Made Up/Regular ", "DejaVu Sans/Bold", "DejaVu Sans/Book DejaVu Sans/Bold"},
  };
  for (const Case& c : cases) {
    auto s = font_session(font_db());
    test::change_document(*s, [](Document& doc) {
      font_set(doc, StoryId{1}, 0, 3, "DejaVu Sans", "Book");
      // This run names a family but no style, which separates a replacement by family alone from
      // one that also asks for a style.
      doc.story_mut(StoryId{1})->format_chars(3, 6, [](CharFormat& f) { f.over.edit().font_family = std::string("DejaVu Sans"); });
      font_set(doc, StoryId{1}, 6, 11, "Made Up", "Regular");
      doc.story_mut(StoryId{1})->paras[0].chars.edit().font_family = std::string("DejaVu Sans");
      doc.story_mut(StoryId{1})->paras[0].chars.edit().font_style = std::string("Bold");
      // No paragraph uses "Body" here. It is counted all the same, since the replacement works on
      // the definitions and not on their use in the text.
      styles::ParagraphStyle body;
      body.name = "Body";
      body.chars.edit().font_family = std::string("DejaVu Sans");
      body.chars.edit().font_style = std::string("Book");
      doc.styles_mut().paragraph.push_back(body);
      attrs::CompositeFont mixed;
      mixed.name = "Mixed";
      mixed.entries = {{"base", "", "DejaVu Sans", "Bold"}};
      doc.styles_mut().composite_fonts.push_back(mixed);
    });
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(feature_run(*s, "font.replace", c.params), c.result) << c.params;
    const Document& doc = *s->active_doc()->document;
    std::string runs;
    for (const RunSpan& r : doc.story(StoryId{1})->runs()) {
      runs += r.format->over->font_family.value_or("-") + "/" + r.format->over->font_style.value_or("-") + " ";
    }
    EXPECT_EQ(runs, c.runs) << c.params;
    const ParaFormat& p = doc.story(StoryId{1})->paras[0];
    EXPECT_EQ(p.chars->font_family.value_or("-") + "/" + p.chars->font_style.value_or("-"), c.para) << c.params;
    const styles::Styles& set = doc.styles_or_default();
    // Both definitions were appended last in the setup, so `back()` finds them whatever the
    // fixture's document already had.
    const styles::ParagraphStyle& body = set.paragraph.back();
    const attrs::CompositeFontEntry& entry = set.composite_fonts.back().entries[0];
    EXPECT_EQ(body.chars->font_family.value_or("-") + "/" + body.chars->font_style.value_or("-") + " " + entry.family + "/" +
                  entry.style,
              c.in_styles)
        << c.params;
    // A replacement that finds nothing is a success, yet it must behave like a refusal: the same
    // document and no undo step.
    if (std::string_view(c.result).starts_with("invalid") || std::string_view(c.result) == R"({"changed":0})") {
      EXPECT_EQ(s->active_doc()->document, before) << c.params;
      EXPECT_TRUE(s->active_doc()->history.undo.empty());
    } else {
      EXPECT_EQ(s->active_doc()->history.undo.back().label, "Find/Replace Font…");
    }
  }
}

// Find/Replace Font's pair of commands: the list names the missing family first; after the
// replacement it is gone, cells and footnotes included.
TEST(FontReplace, MissingFamilyLeavesTheList) {
  auto s = font_session(font_db());
  test::change_document(*s, [](Document& doc) {
    for (const auto& [id, story] : doc.stories) font_set(doc, id, 0, story->text.size(), "DejaVu Sans", "Book");
    font_set(doc, StoryId{1}, 0, 5, "Made Up Sans", "Regular");
    doc.story_mut(StoryId{1})->insert_table(11, Table::new_(7, 1, 1, 0, 0, 100));
    doc.text_story_mut(StoryId{1}, CellAddr{7, 0, 0})->insert(0, "cell");
    font_set(doc, StoryId{1}, 0, 0, "", "");
    // The number returned is what addresses the footnote's text further down, in the way the
    // table's number and cell position address a cell.
    const std::uint64_t note = doc.story_mut(StoryId{1})->insert_note(2, "note", ParaFormat{});
    // Fetched after the table and the note are in, so the reference is not held across an
    // insertion into the story.
    Story& cell = *doc.text_story_mut(StoryId{1}, CellAddr{7, 0, 0});
    cell.format_chars(0, 4, [](CharFormat& f) { f.over.edit().font_family = std::string("Made Up Sans"); });
    Story& foot = *doc.text_story_mut(StoryId{1}, CellAddr::footnote(note));
    foot.format_chars(0, 4, [](CharFormat& f) { f.over.edit().font_family = std::string("Made Up Sans"); });
  });
  EXPECT_TRUE(font_rows(*s).starts_with("Made Up Sans/")) << font_rows(*s);
  // The 3 stands for the run in the story, the cell and the footnote. A replacement that stopped
  // at the story's own text would report fewer and leave the family in the list.
  EXPECT_EQ(feature_run(*s, "font.replace", R"({"family": "Made Up Sans", "toFamily": "DejaVu Sans", "toStyle": "Book"})"),
            R"({"changed":3})");
  EXPECT_EQ(font_rows(*s).find("Made Up"), std::string::npos) << font_rows(*s);
  EXPECT_TRUE(s->active_doc()->document->check());
}

// ---- Numbered lists ----

TEST(ListDefine, DefineRenameDelete) {
  auto s = font_session(font_db());
  struct Step {
    const char* command;
    const char* params;
    const char* result;
  };
  // The steps build on one another in one session. Defining an existing name again changes
  // nothing. "Steps" does not exist, so it is created straight under its new name, and "yes" is
  // ignored in favour of the default true. Renaming "Tables" to "Figures" is allowed and yields
  // two lists of that name; deleting "Figures" then removes both. Deleting an unknown name is no
  // error.
  const Step steps[] = {
      {"list.define", R"({"name": "Figures"})", R"({"lists":[{"continueAcrossStories":true,"name":"Figures"}]})"},
      {"list.define", R"({"name": "Tables", "continueAcrossStories": false})",
       R"({"lists":[{"continueAcrossStories":true,"name":"Figures"},{"continueAcrossStories":false,"name":"Tables"}]})"},
      {"list.define", R"({"name": "Figures"})",
       R"({"lists":[{"continueAcrossStories":true,"name":"Figures"},{"continueAcrossStories":false,"name":"Tables"}]})"},
      {"list.define", R"({"name": "Steps", "rename": "Procedures", "continueAcrossStories": "yes"})",
       R"({"lists":[{"continueAcrossStories":true,"name":"Figures"},{"continueAcrossStories":false,"name":"Tables"},{"continueAcrossStories":true,"name":"Procedures"}]})"},
      {"list.define", R"({"name": "Tables", "rename": "Figures", "continueAcrossStories": true})",
       R"({"lists":[{"continueAcrossStories":true,"name":"Figures"},{"continueAcrossStories":true,"name":"Figures"},{"continueAcrossStories":true,"name":"Procedures"}]})"},
      {"list.delete", R"({"name": "Figures"})", R"({"lists":[{"continueAcrossStories":true,"name":"Procedures"}]})"},
      {"list.delete", R"({"name": "nothing"})", R"({"lists":[{"continueAcrossStories":true,"name":"Procedures"}]})"},
      {"list.define", R"({"name": 5})", "invalid parameters for `list.define`: missing name"},
      {"list.delete", "[]", "invalid parameters for `list.delete`: missing name"},
  };
  // The paragraph refers to the list by name, before any such list is defined. The rename and the
  // deletions below must leave this string alone.
  test::change_document(*s, [](Document& doc) { doc.story_mut(StoryId{1})->paras[0].para.edit().list_name = std::string("Tables"); });
  for (const Step& step : steps) EXPECT_EQ(feature_run(*s, step.command, step.params), step.result) << step.params;
  // The paragraphs keep the name they carry.
  EXPECT_EQ(s->active_doc()->document->story(StoryId{1})->paras[0].para->list_name, std::optional<std::string>("Tables"));
  // The last two steps were refused and recorded nothing, so the newest undo step is still a
  // deletion.
  EXPECT_EQ(s->active_doc()->history.undo.back().label, "Delete List");
}

// ---- Random runs ----

// Seeded runs of the commands above over a story with composite fonts, a table and a footnote, with
// undo and redo: the document check passes, a refusal changes nothing, an undo step holds the
// document from before, and undoing everything gives the start back.
TEST(TextFeaturesRandom, CommandsWithUndoAndRedo) {
  // Some entries are refused on purpose of the test: the tag "b@d" and the alignment "nowhere".
  // The two font replacements undo each other's family change, and "L" is renamed to "M" just as
  // the deletion expects, so later rounds keep finding something to change.
  const std::vector<std::pair<const char*, const char*>> commands = {
      {"type.openType", R"({"feature": "dlig"})"},        {"type.openType", R"({"figures": "tabularLining", "stylisticSets": [2]})"},
      {"type.openType", R"({"feature": "b@d"})"},          {"type.kenten", "{}"},
      {"type.tateChuYoko", "{}"},                          {"type.ruby", R"({"text": "ruby"})"},
      {"type.warichu", R"({"lines": 3, "align": "left"})"}, {"type.warichu", R"({"align": "nowhere"})"},
      {"style.breakLink", "{}"},                           {"style.breakLink", R"({"kind": "character"})"},
      {"font.replace", R"({"family": "dejavu sans", "toFamily": "Made Up"})"},
      {"font.replace", R"({"family": "Made Up", "toFamily": "DejaVu Sans", "toStyle": "Bold"})"},
      {"font.list", "{}"},                                 {"list.define", R"({"name": "L", "rename": "M"})"},
      {"list.delete", R"({"name": "M"})"},                 {"text.insert", R"({"text": "ab"})"},
  };
  // Fixed seeds make a failing run repeatable.
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    auto s = font_session(font_db());
    std::uint64_t note = 0;
    test::change_document(*s, [&](Document& doc) {
      attrs::CompositeFont mixed;
      mixed.name = "Mixed";
      mixed.entries = {{"base", "", "DejaVu Sans", "Book"}, {"x", "xyz", "Made Up", "Regular"}};
      doc.styles_mut().composite_fonts.push_back(mixed);
      ASSERT_TRUE(doc.set_story_text(StoryId{1}, "Hello world\nsecond line xyz"));
      font_set(doc, StoryId{1}, 0, 11, "DejaVu Sans", "Book");
      // The second paragraph starts at 12 and has 15 characters, hence 27. The fonts are set
      // before the table and the note go in, because their markers shift the positions after them.
      font_set(doc, StoryId{1}, 12, 27, "CompositeFont/Mixed", "Regular");
      Story& story = *doc.story_mut(StoryId{1});
      story.insert_table(6, Table::new_(7, 2, 2, 0, 0, 100));
      doc.text_story_mut(StoryId{1}, CellAddr{7, 1, 0})->insert(0, "cell text");
      note = doc.story_mut(StoryId{1})->insert_note(3, "the note", ParaFormat{});
      // Seeds 2, 4 and 6 run with change tracking on and the odd ones with it off, so the same
      // commands are tried in both modes.
      doc.settings.track_changes = seed % 2 == 0;
      ASSERT_TRUE(doc.check());
    });
    test::random_text_commands(*s, note, commands, seed, 80);
  }
}

}  // namespace
}  // namespace qv
