// The commands that read and change settings through their JSON forms: the document preferences, the
// transparency blend space, the application preferences, and the footnote and endnote options, run
// through Session::execute over the program's registry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"
#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/story/story.hpp"
#include "engine/notes/commands.hpp"
#include "engine/prefs.hpp"
#include "engine/prefs/commands.hpp"
#include "engine_fixture.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"

namespace qv {
namespace {

using test::js;

// The answer for a new document, byte for byte: keys sorted at each level, and fractional values
// written with a decimal point even when whole, as in 36.0. The adjacent literals join into one
// string, so each piece must end exactly where the next goes on.
constexpr const char* kDocumentDefaults =
    R"({"advancedType":{"subscriptPosition":33.3,"subscriptSize":58.3,"superscriptPosition":33.3,)"
    R"("superscriptSize":58.3},"baselineGrid":{"color":[140,205,230],"increment":12.0,"relativeTo":"topOfPage",)"
    R"("start":36.0,"viewThreshold":0.75},"bleedColor":[255,72,103],"columnColor":[166,40,255],)"
    R"("glyphFallback":false,"grid":{"color":[200,200,200],"horizontal":72.0,"inBack":true,"subdivisions":8,)"
    R"("vertical":72.0},"horizontalUnits":"picas","keyboardIncrement":1.0,"marginColor":[255,56,255],)"
    R"("overprintBlack":true,"pasteboard":[72.0,72.0],"slugColor":[100,188,221],"verticalUnits":"picas"})";

// Kept apart because footnote_defaults() sets it in the middle of its object.
constexpr const char* kDefaultRule =
    R"({"color":"[Black]","leftIndent":0.0,"offset":0.0,"on":true,"tint":1.0,"weight":1.0,"width":72.0})";

// Put together at run time, as the rule is a separate constant. In the raw literals \t is a
// backslash and a letter, the JSON escape the answer contains, and not a tab.
std::string footnote_defaults() {
  return std::string(R"({"affixIn":"none","firstBaseline":"leading","firstBaselineMin":0.0,)"
                     R"("paraStyle":"[Basic Paragraph]","prefix":"","refCharStyle":"[None]",)"
                     R"("refPosition":"superscript","restart":"never","rule":)") +
         kDefaultRule +
         R"(,"separator":"\t","spaceBefore":0.0,"spaceBetween":0.0,"spanColumns":false,"startAt":1,)"
         R"("style":"arabic","suffix":""})";
}

// EndnoteOptionsReplaceWholeMembers replaces the heading's text by its position in this string, so
// "heading" must stay the first key.
constexpr const char* kEndnoteDefaults =
    R"({"heading":"Endnotes","headingStyle":"[Basic Paragraph]","paraStyle":"[Basic Paragraph]","prefix":"",)"
    R"("separator":"\t","startAt":1,"style":"arabic","suffix":""})";

// What a refused command must leave as it was.
struct PrefsPicture {
  DocPtr document;
  std::size_t undo = 0;
  Prefs prefs;

  // Also works for a session without a document, which gives a null document and no undo steps.
  explicit PrefsPicture(const Session& s)
      : document(s.active_doc() ? s.active_doc()->document : nullptr),
        undo(s.active_doc() ? s.active_doc()->history.undo.size() : 0),
        prefs(s.prefs) {}
  // The defaulted comparison takes in each member, so a member added to this struct is compared
  // without further work.
  friend bool operator==(const PrefsPicture&, const PrefsPicture&) = default;
};

class PrefsCommands : public ::testing::Test {
 protected:
  // Each test starts on a new three-page document with an empty undo history.
  PrefsCommands() { session_.add_document(DocState(test::pages_document(3), std::nullopt)); }

  // The compact result, or the error's message; every result is also kept for the outside readers.
  std::string run(std::string_view name, std::string_view params) {
    // Only successes are put in results_. A refusal returns its message and is not recorded, so
    // the results hold nothing but JSON.
    auto r = session_.execute(name, js(params));
    if (!r) return r.error().message();
    std::string text = json::to_compact(*r).value();
    results_.push_back(text);
    return text;
  }
  // A refusal: its message, with document, history and preferences as they were.
  std::string refused(std::string_view name, std::string_view params) {
    // The picture is taken before the command and compared afterwards whether or not it was
    // refused, so a command that reports an error after changing something fails as well.
    const PrefsPicture before(session_);
    auto r = session_.execute(name, js(params));
    EXPECT_FALSE(r) << name << " " << params;
    EXPECT_TRUE(PrefsPicture(session_) == before) << name << " " << params << " changed something";
    return r ? "(ran)" : r.error().message();
  }
  const Document& doc() const { return *session_.active_doc()->document; }
  std::size_t steps() const { return session_.active_doc()->history.undo.size(); }
  // Needs at least one undo step, since back() on an empty history is undefined. Tests call it
  // after a command that made a step.
  std::string last_label() const { return session_.active_doc()->history.undo.back().label; }

  Session session_;
  std::vector<std::string> results_;
};

// ---- Document preferences ----

TEST_F(PrefsCommands, DocumentPreferencesAnswerTheThirteenKeys) {
  const DocPtr before = session_.active_doc()->document;
  // Parameters that are not an object count as no changes, so a plain read accepts null, arrays
  // and numbers.
  for (const char* empty : {"{}", "null", "[1]", "3"}) {
    EXPECT_EQ(run("document.preferences", empty), kDocumentDefaults) << empty;
  }
  // Ties the expected text to the command's own key list: a preference added to one must be added
  // to the other.
  EXPECT_EQ(js(kDocumentDefaults).if_object()->size(), cmd::prefs::document_keys().size());
  EXPECT_EQ(session_.active_doc()->document, before);
  EXPECT_EQ(steps(), 0u);
}

TEST_F(PrefsCommands, DocumentPreferencesMergeRecordsOneLevelDeep) {
  // The spacing and the colour are moved off their defaults first, so that a later change that
  // reset the grid would show.
  run("document.preferences", R"({"grid": {"horizontal": 36, "color": [1, 2, 3]}})");
  ASSERT_EQ(steps(), 1u);
  EXPECT_EQ(last_label(), "Document Preferences");
  // The grid's spacing and colour stay: only the member given changes.
  const std::string r = run("document.preferences", R"({"grid": {"subdivisions": 4}})");
  EXPECT_NE(r.find(R"("grid":{"color":[1,2,3],"horizontal":36.0,"inBack":true,"subdivisions":4,"vertical":72.0})"),
            std::string::npos)
      << r;
  // The vertical spacing is still 72 and the colour still 1, 2, 3: no call named the first, and
  // the second call left out the other.
  EXPECT_EQ(doc().settings.grid, (DocumentGrid{36, 72, 4, {1, 2, 3}, true}));
  run("document.preferences", R"({"grid": {"subdivisions": 8}})");
  EXPECT_EQ(doc().settings.grid.horizontal, 36);
  EXPECT_EQ(doc().settings.grid.subdivisions, 8u);
  // One step for each of the three calls so far, as each changed a value.
  EXPECT_EQ(steps(), 3u);

  // The cases run in order on one document, so later expectations hold earlier values, such as the
  // colour [1,2,3]. A number just given appears as the caller wrote it, 70 or 14, while stored
  // ones are written as 36.0. A unit may also be given as an object with one null member, such as
  // {"ha": null}.
  const struct {
    const char* params;
    const char* member;  // the member of the answer checked
  } cases[] = {
      {R"({"grid": {"subdivisions": 0}})", R"("subdivisions":0)"},
      {R"({"horizontalUnits": "millimeters", "verticalUnits": {"ha": null}})",
       R"("horizontalUnits":"millimeters","keyboardIncrement":1.0)"},
      {R"({"advancedType": {"superscriptSize": 70}})",
       R"("advancedType":{"subscriptPosition":33.3,"subscriptSize":58.3,"superscriptPosition":33.3,"superscriptSize":70})"},
      {R"({"baselineGrid": {"relativeTo": "topMargin", "increment": 14}})",
       R"("baselineGrid":{"color":[140,205,230],"increment":14,"relativeTo":"topMargin","start":36.0,)"},
      {R"({"marginColor": [255, 0, 0], "pasteboard": [0, 1e300]})", R"("marginColor":[255,0,0])"},
      {R"({"keyboardIncrement": -0.25, "overprintBlack": false, "glyphFallback": true})",
       R"("glyphFallback":true,)"},
      // A member the reader skips is stored nowhere, yet the answer, made from the merged object,
      // shows it.
      {R"({"grid": {"colour": 1}})", R"("grid":{"color":[1,2,3],"colour":1,"horizontal":36.0,)"},
  };
  for (const auto& c : cases) {
    const std::string answer = run("document.preferences", c.params);
    EXPECT_NE(answer.find(c.member), std::string::npos) << c.params << " answered " << answer;
    // Still thirteen in the last case, because the skipped member sits inside the grid and not
    // beside the preferences.
    EXPECT_EQ(js(answer).if_object()->size(), 13u) << c.params;
  }
  const DocSettings& s = doc().settings;
  // The last case left the grid as it was. Zero subdivisions are stored as given.
  EXPECT_EQ(s.grid, (DocumentGrid{36, 72, 0, {1, 2, 3}, true}));
  EXPECT_EQ(s.horizontal_units, Unit::millimeters);
  EXPECT_EQ(s.vertical_units, Unit::ha);
  // The members are given here in the struct's order, which is not the sorted order of the JSON:
  // the 70 is the superscript size.
  EXPECT_EQ(s.advanced_type, (AdvancedType{70, 33.3, 58.3, 33.3}));
  EXPECT_EQ(s.baseline_grid, (BaselineGrid{36, 14, GridRelative::topMargin, {140, 205, 230}, 0.75}));
  EXPECT_EQ(s.margin_color, (Rgb8{255, 0, 0}));
  // Neither the very large pasteboard nor the negative keyboard increment below is limited or
  // refused.
  EXPECT_EQ(s.pasteboard, (std::pair<double, double>(0, 1e300)));
  EXPECT_EQ(s.keyboard_increment, -0.25);
  EXPECT_FALSE(s.overprint_black);
  EXPECT_TRUE(s.glyph_fallback);
  // The keys outside the thirteen are untouched, and each call that changed something was one step,
  // which undo takes back; the call with only a skipped member changed nothing and made none.
  EXPECT_EQ(s.page_width, 612);
  // Seven cases, one of them without effect: 3 + 7 - 1 = 9 steps.
  EXPECT_EQ(steps(), 3u + std::size(cases) - 1);
  // One undo takes back the last call that made a step. That is the sixth case and not the
  // seventh, and its three preferences return together.
  ASSERT_TRUE(session_.execute("edit.undo", js("{}")));
  EXPECT_FALSE(doc().settings.glyph_fallback);
  EXPECT_TRUE(doc().settings.overprint_black);
  EXPECT_EQ(doc().settings.keyboard_increment, 1);
}

TEST_F(PrefsCommands, DocumentPreferencesRefusalsChangeNothing) {
  // Moves one unit off its default, so that the end of the test can tell an untouched document
  // from one put back to its defaults.
  run("document.preferences", R"({"horizontalUnits": "inches"})");
  // The table goes from unknown keys to wrong types, ranges, lengths and names.
  // 18446744073709551616 is 2^64, one more than 64 bits hold, so it is read as a floating point
  // number and refused by type, while -1 is refused by value.
  const struct {
    const char* params;
    const char* error;
  } cases[] = {
      {R"({"pageWidth": 500})", "unknown preference pageWidth"},
      {R"({"colour": 1, "grid": {}})", "unknown preference colour"},
      {R"({"blendSpace": "rgb"})", "unknown preference blendSpace"},
      {R"({"marginColor": [256, 0, 0]})", "invalid value: integer `256`, expected u8"},
      {R"({"marginColor": [1.5, 0, 0]})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"marginColor": [255, 0]})", "invalid length 2, expected an array of length 3"},
      {R"({"marginColor": "#ff0000"})", R"(invalid type: string "#ff0000", expected an array of length 3)"},
      {R"({"grid": {"subdivisions": -1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"grid": {"subdivisions": 2.5}})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"grid": {"subdivisions": 18446744073709551616}})",
       "invalid type: floating point `18446744073709552000.0`, expected u32"},
      {R"({"baselineGrid": {"relativeTo": "margin"}})", "unknown variant `margin`, expected `topOfPage` or `topMargin`"},
      {R"({"grid": 5})", "invalid type: integer `5`, expected struct DocumentGrid"},
      {R"({"horizontalUnits": "mm"})",
       "unknown variant `mm`, expected one of `points`, `picas`, `inches`, `inchesDecimal`, `millimeters`, "
       "`centimeters`, `ciceros`, `agates`, `pixels`, `q`, `ha`"},
      {R"({"pasteboard": [72]})", "invalid length 1, expected a tuple of size 2"},
      // A good key beside a bad one is not applied either.
      {R"({"verticalUnits": "points", "slugColor": [0, 0]})", "invalid length 2, expected an array of length 3"},
      {R"({"advancedType": {"superscriptSize": 70}, "pageWidth": 1})", "unknown preference pageWidth"},
  };
  // Each case goes through refused(), which also compares the document, the history and the
  // preferences, so the mixed cases show that the good key was not applied.
  for (const auto& c : cases) {
    EXPECT_EQ(refused("document.preferences", c.params),
              std::string("invalid parameters for `document.preferences`: ") + c.error)
        << c.params;
  }
  EXPECT_EQ(doc().settings.horizontal_units, Unit::inches);
  // "points" was a valid value in one of the refused calls; the unit is still the default.
  EXPECT_EQ(doc().settings.vertical_units, Unit::picas);
  EXPECT_EQ(doc().settings.advanced_type, AdvancedType{});
}

TEST_F(PrefsCommands, TransparencyBlendSpace) {
  EXPECT_EQ(run("edit.transparencyBlendSpace", R"({"space": "rgb"})"), R"({"space":"rgb"})");
  EXPECT_EQ(doc().settings.blend_space, BlendSpace::rgb);
  EXPECT_EQ(last_label(), "Transparency Blend Space");
  // The value may be a plain name or an object with that name and null. The answer gives the plain
  // name for both.
  EXPECT_EQ(run("edit.transparencyBlendSpace", R"({"space": {"cmyk": null}})"), R"({"space":"cmyk"})");
  // The value the document has already changes nothing and makes no step.
  EXPECT_EQ(run("edit.transparencyBlendSpace", R"({"space": "cmyk"})"), R"({"space":"cmyk"})");
  // Three calls but two steps, since the third found the value already set.
  EXPECT_EQ(steps(), 2u);
  // Every kind of bad input gets the same message: a wrong name, a missing key, a wrong type, two
  // names at once, and parameters that are not an object.
  for (const char* bad : {R"({"space": "RGB"})", "{}", R"({"space": 1})", R"({"space": {"rgb": 1}})",
                          R"({"space": {"rgb": null, "cmyk": null}})", R"({"space": null})", "[\"rgb\"]"}) {
    EXPECT_EQ(refused("edit.transparencyBlendSpace", bad),
              "invalid parameters for `edit.transparencyBlendSpace`: `space`: cmyk or rgb")
        << bad;
  }
}

// ---- Application preferences ----

TEST_F(PrefsCommands, PrefsSetReplacesWholeMembersAndRefusesAsOne) {
  // Taken from a default Prefs and not written out, so only the number of keys needs a change here
  // when a preference is added.
  const std::string all = json::to_compact(Prefs().to_value()).value();
  EXPECT_EQ(js(all).if_object()->size(), 22u);
  EXPECT_EQ(run("prefs.set", "{}"), all);
  EXPECT_EQ(run("prefs.set", "[1]"), all);
  // Set directly on the session so that the list holds two names. The call below gives one, and
  // exactly that one must remain: lists are replaced, not joined.
  session_.prefs.favorite_fonts = {"Inter", "Source Sans 3"};
  const std::string r = run("prefs.set", R"({"favoriteFonts": ["A"], "polygonSides": 5, "starInset": 0.25})");
  EXPECT_NE(r.find(R"("favoriteFonts":["A"])"), std::string::npos) << r;
  EXPECT_EQ(session_.prefs.favorite_fonts, std::vector<std::string>{"A"});
  EXPECT_EQ(session_.prefs.polygon_sides, 5u);
  EXPECT_EQ(session_.prefs.star_inset, 0.25);
  EXPECT_EQ(steps(), 0u);  // the session's, not the document's: no undo step
  // The command is logged although it leaves no step in the document's history.
  EXPECT_EQ(session_.command_log.last()->name, "prefs.set");

  // Several cases put a valid member beside a bad one, such as polygonSides 7 beside an unknown
  // key. refused() compares the preferences, so applying the valid half would fail. Key names are
  // matched by case: "Autocorrect" is unknown.
  const struct {
    const char* params;
    const char* error;
  } cases[] = {
      {R"({"nope": 1, "polygonSides": 7})", "unknown preference nope"},
      {R"({"autocorrect": true, "Autocorrect": false})", "unknown preference Autocorrect"},
      {R"({"polygonSides": 5.5})", "invalid type: floating point `5.5`, expected u32"},
      {R"({"polygonSides": -3})", "invalid value: integer `-3`, expected u32"},
      {R"({"smartTextReflow": "yes", "starInset": 1})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"favoriteFonts": "Inter"})", R"(invalid type: string "Inter", expected a sequence)"},
      {R"({"autocorrectList": [["teh"]]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"recoveryMinutes": null})", "invalid type: null, expected f64"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refused("prefs.set", c.params), std::string("invalid parameters for `prefs.set`: ") + c.error)
        << c.params;
  }
  // Without a document too.
  Session bare;
  // Preferences belong to the session, so the command runs where the document commands are
  // refused.
  EXPECT_TRUE(bare.execute("prefs.set", js(R"({"highlightKeeps": true})")));
  EXPECT_TRUE(bare.prefs.highlight_keeps);
}

// ---- Footnote and endnote options ----

TEST_F(PrefsCommands, FootnoteOptionsMergeDeeplyAndRecordOnlyChanges) {
  const DocPtr before = session_.active_doc()->document;
  // Anything that is not an object, the string included, reads the options without changing them.
  for (const char* empty : {"{}", "null", "[]", "[1]", "\"x\""}) {
    EXPECT_EQ(run("footnote.options", empty), footnote_defaults()) << empty;
  }
  // Only unknown keys, or the values the options hold: the answer, and no edit.
  EXPECT_EQ(run("footnote.options", R"({"colour": 1})"), footnote_defaults());
  // The tint is given as 1 and the held value prints as 1.0. The comparison is by value, so this
  // counts as no change.
  EXPECT_EQ(run("footnote.options", R"({"startAt": 1, "rule": {"color": "[Black]", "tint": 1}, "style": {"arabic": null}})"),
            footnote_defaults());
  EXPECT_EQ(session_.active_doc()->document, before);
  EXPECT_EQ(steps(), 0u);

  // Parses an answer and gives its rule alone, again in compact form, so the checks below need not
  // repeat the other options.
  const auto rule_of = [](const std::string& options) { return json::to_compact(*js(options).find("rule")).value(); };
  std::string r = run("footnote.options", R"({"rule": {"width": 144, "color": "Accent"}})");
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(last_label(), "Document Footnote Options…");
  // A partial rule changes the members it names and keeps the others as they now are.
  r = run("footnote.options", R"({"rule": {"weight": 2}})");
  // The colour and the width come from the call before. The weight was given as 2 and comes back
  // as 2.0: this answer is written from the stored options, unlike that of "document.preferences".
  EXPECT_EQ(rule_of(r),
            R"({"color":"Accent","leftIndent":0.0,"offset":0.0,"on":true,"tint":1.0,"weight":2.0,"width":144.0})");
  r = run("footnote.options", R"({"rule": {"on": false}})");
  EXPECT_EQ(rule_of(r),
            R"({"color":"Accent","leftIndent":0.0,"offset":0.0,"on":false,"tint":1.0,"weight":2.0,"width":144.0})");
  // A rule given as an array is the whole rule: every value it leaves out is a new document's.
  r = run("footnote.options", R"({"rule": [false]})");
  // The array's first value is `on`. Colour, weight and width are back at their defaults although
  // the calls before had changed them, which is the difference from an object.
  EXPECT_EQ(rule_of(r),
            R"({"color":"[Black]","leftIndent":0.0,"offset":0.0,"on":false,"tint":1.0,"weight":1.0,"width":72.0})");
  r = run("footnote.options", R"({"rule": {"tint": 0.3, "on": true}})");
  // The tint is a 32-bit float. 0.3 has no exact form in it, and the nearest value, widened to 64
  // bits for the answer, prints as 0.30000001192092896.
  EXPECT_NE(r.find(R"("tint":0.30000001192092896)"), std::string::npos) << r;
  EXPECT_EQ(doc().footnote_options.rule.tint, 0.3f);

  r = run("footnote.options", R"({"startAt": 5, "affixIn": {"both": null}, "style": "symbols", "prefix": "[")"
                              R"(, "restart": "section", "refPosition": "otNumerator"})");
  // The answer holds all sixteen options even though the call named six.
  EXPECT_EQ(js(r).if_object()->size(), 16u);
  EXPECT_EQ(doc().footnote_options.start_at, 5u);
  EXPECT_EQ(doc().footnote_options.affix_in, AffixIn::both);
  EXPECT_EQ(doc().footnote_options.style, attrs::NumberStyle::symbols);
  EXPECT_EQ(doc().footnote_options.restart, NoteRestart::section);
  run("footnote.options", R"({"startAt": 0, "style": "arabicFourDigits"})");
  // Zero is accepted as a first number.
  EXPECT_EQ(doc().footnote_options.start_at, 0u);
  // Seven calls that changed something since the start: five to the rule, then the two that set
  // several options.
  EXPECT_EQ(steps(), 7u);

  // The limits come from the stored types: 4294967296 is 2^32, one past the largest u32, and 1e39
  // is beyond the largest 32-bit float, about 3.4e38. The array of eight is one longer than the
  // rule's seven members. A null is refused and does not reset the rule.
  const struct {
    const char* params;
    const char* error;
  } cases[] = {
      {R"({"restart": "chapter"})", "unknown variant `chapter`, expected one of `never`, `page`, `spread`, `section`"},
      {R"({"affixIn": {"both": null, "text": null}})", "invalid value: map, expected map with a single key"},
      {R"({"rule": [true, 1, "[Black]", 1, 72, 0, 0, 0]})", "invalid length 8, expected fewer elements in array"},
      {R"({"rule": 5})", "invalid type: integer `5`, expected struct NoteRule"},
      {R"({"rule": null})", "invalid type: null, expected struct NoteRule"},
      {R"({"rule": {"weight": "2"}})", R"(invalid type: string "2", expected f64)"},
      {R"({"rule": {"tint": 1e39}})",
       "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {R"({"startAt": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"startAt": 1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"startAt": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"prefix": null})", "invalid type: null, expected a string"},
      {R"({"style": "roman", "startAt": 2})",
       "unknown variant `roman`, expected one of `arabic`, `upperRoman`, `lowerRoman`, `upperLetters`, "
       "`lowerLetters`, `arabicLeadingZero`, `arabicThreeDigits`, `arabicFourDigits`, `symbols`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refused("footnote.options", c.params), std::string("invalid parameters for `footnote.options`: ") + c.error)
        << c.params;
  }
}

TEST_F(PrefsCommands, EndnoteOptionsReplaceWholeMembers) {
  for (const char* empty : {"{}", "null", "[1]"}) EXPECT_EQ(run("endnote.options", empty), kEndnoteDefaults) << empty;
  // Values equal to those held give the same answer and no step.
  EXPECT_EQ(run("endnote.options", R"({"heading": "Endnotes", "startAt": 1})"), kEndnoteDefaults);
  EXPECT_EQ(steps(), 0u);
  const std::string r = run("endnote.options", R"({"heading": "Notes"})");
  // The text before the heading's value, {"heading":", is 12 characters long and "Endnotes" is 8.
  // Comparing the whole string shows that no other option changed.
  EXPECT_EQ(r, std::string(kEndnoteDefaults).replace(12, 8, "Notes"));
  EXPECT_EQ(doc().endnote_options.heading, "Notes");
  EXPECT_EQ(last_label(), "Document Endnote Options…");
  run("endnote.options", R"({"style": "lowerRoman", "startAt": 5, "separator": ". "})");
  EXPECT_EQ(doc().endnote_options.style, attrs::NumberStyle::lowerRoman);
  EXPECT_EQ(doc().endnote_options.start_at, 5u);
  // The heading made one step, and the three options set together made one more.
  EXPECT_EQ(steps(), 2u);

  // Unlike the footnote options, an unknown key is refused here. With two unknown keys the message
  // names "alpha", though "zeta" was written first: the keys are taken in sorted order.
  const struct {
    const char* params;
    const char* error;
  } cases[] = {
      {R"({"colour": 1})", "unknown option colour"},
      {R"({"zeta": 1, "alpha": 2, "heading": "X"})", "unknown option alpha"},
      // No member is merged below the options' own keys: an object replaces the text whole.
      {R"({"heading": {"text": "X"}})", "invalid type: map, expected a string"},
      {R"({"prefix": null})", "invalid type: null, expected a string"},
      {R"({"startAt": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"style": "Arabic"})",
       "unknown variant `Arabic`, expected one of `arabic`, `upperRoman`, `lowerRoman`, `upperLetters`, "
       "`lowerLetters`, `arabicLeadingZero`, `arabicThreeDigits`, `arabicFourDigits`, `symbols`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refused("endnote.options", c.params), std::string("invalid parameters for `endnote.options`: ") + c.error)
        << c.params;
  }
}

TEST_F(PrefsCommands, WithoutADocument) {
  Session bare;
  // All four act on a document, and execute() refuses them before they run.
  for (const char* name : {"document.preferences", "edit.transparencyBlendSpace", "footnote.options", "endnote.options"}) {
    EXPECT_EQ(bare.execute(name, js("{}")).error().message(),
              std::string("command `") + name + "` is not available right now: no document open");
  }
  // Called directly, past the refusal in execute(), these functions find the missing document
  // themselves and answer with a message of their own.
  EXPECT_EQ(cmd::notes::options(bare, js("{}")).error().message(), "no active document");
  EXPECT_EQ(cmd::endnotes::options(bare, js("{}")).error().message(), "no active document");
}

// Outside readers of every result: jq sorting the keys changes nothing, Python re-dumping it with
// sorted keys gives the engine's bytes back, and Python's 32-bit float (struct 'f') is the widened
// tint the footnote options give.
TEST_F(PrefsCommands, ResultsAreSortedToJqAndPythonAndTintsWidened) {
  // The unknown members stay in the answer, so they test the sorting at depth: alpha must come
  // before zeta, and a before b inside an object in an array.
  run("document.preferences", R"({"grid": {"zeta": [1, {"b": 1, "a": 2}], "alpha": 1}, "horizontalUnits": "q"})");
  run("document.preferences", "{}");
  // Arrays are given out of order on purpose: sorting is for keys, and ["Z", "A"] must keep its
  // order.
  run("prefs.set", R"({"autocorrectList": [["b", "a"]], "favoriteFonts": ["Z", "A"]})");
  const std::string tints = run("footnote.options", R"({"rule": {"tint": 0.3}})");
  // The separator and the heading below bring in characters outside ASCII. The script dumps with
  // ensure_ascii=False, so the engine must write them as they are and not as escapes.
  run("footnote.options", R"({"rule": {"tint": 0.1}, "separator": "\u2003"})");
  run("endnote.options", R"({"heading": "Anmerkungen \u00fc"})");
  run("edit.transparencyBlendSpace", R"({"space": "rgb"})");
  // Seven commands, seven results. As refusals are not recorded, this also shows that each command
  // ran, and it stops the test before the outside tools see an incomplete set.
  ASSERT_EQ(results_.size(), 7u);
  const json::test::LinesFile file(results_);
  const std::string jq = json::test::jq_keys_sorted(file.path());
  // The script is passed to the shell in double quotes, so it must use single quotes only and no
  // character the shell expands there, such as $ or a backtick.
  const std::string script =
      "import json, struct, sys\n"
      "lines = open(sys.argv[1], encoding='utf-8').read().splitlines()\n"
      "for i, line in enumerate(lines):\n"
      "    again = json.dumps(json.loads(line), sort_keys=True, separators=(',', ':'), ensure_ascii=False)\n"
      "    if again != line: sys.exit('line %d: %s != %s' % (i, again, line))\n"
      "print(repr(struct.unpack('f', struct.pack('f', 0.3))[0]))\n";
  // Holds what Python prints on standard output. When a line differs, sys.exit writes to standard
  // error and the last print is not reached, so this stays empty and the comparison at the end
  // fails. The same happens when python3 cannot be started.
  std::string oracle;
  if (FILE* p = ::popen(("python3 -c \"" + script + "\" " + file.path()).c_str(), "r")) {
    char buf[256] = {};
    while (std::fgets(buf, sizeof buf, p)) oracle += buf;
    ::pclose(p);
  }
  const int jq_status = std::system(jq.c_str());
  EXPECT_EQ(jq_status, 0) << jq;
  // Python's repr gives the shortest decimal that reads back to the same double, and the engine
  // must write the same digits. The line end added here is the one print writes.
  EXPECT_EQ(json::to_compact(*js(tints).find("rule")->find("tint")).value() + "\n", oracle);
}

// A character the face lacks: its missing-glyph box until "glyphFallback" is switched on, then the
// glyph of a face that has it, composed again through the shared cache.
TEST(PrefsFallback, GlyphFallbackRecomposesFromAFallbackFace) {
  // The database is filled from two system font folders, so the test depends on these fonts being
  // installed there. It is static and so outlives the session's cache, which is made from it.
  static fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  const std::vector<std::string> folders{"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/dejavu"};
  db.scan_folders(folders);
  // Stops at once when the font is not there; the checks below would otherwise fail for a less
  // obvious reason.
  ASSERT_TRUE(db.scoped(0).exact_face("Liberation Serif", "Regular"));

  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.spreads.push_back(share(compose::test::spread_of(1, {compose::test::frame_item(10, 1, {50, 50, 550, 300})})));
  ParaFormat format;
  format.chars.edit().font_family = std::string("Liberation Serif");
  format.chars.edit().font_style = std::string("Regular");
  // "K" takes one byte, so the chess king starts at byte 1, the offset by which its glyph is found
  // below.
  Story story = Story::with_text(StoryId{1}, "K\u2654", format);
  story.frames = {ItemId{10}};
  compose::test::add_story(doc, std::move(story));
  doc.next_id = 100;

  Session s;
  s.cache = std::make_shared<compose::cache::Cache>(db);
  s.add_document(DocState(std::move(doc), std::nullopt));
  // Asks the cache for the composition of the current document on each call, so the same lambda
  // serves before and after the change. It returns a copy of the first glyph set for byte 1, or
  // nothing if no line has one.
  const auto king = [&]() -> std::optional<compose::PlacedGlyph> {
    const compose::ComposedRef c = s.cache->get(*s.active_doc()->document, StoryId{1});
    for (const compose::FrameText& f : c->frames) {
      for (const compose::Line& l : f.lines) {
        for (const compose::PlacedGlyph& g : l.glyphs) {
          if (l.byte_of(g) == 1) return g;  // after "K"
        }
      }
    }
    return std::nullopt;
  };
  const std::optional<compose::PlacedGlyph> off = king();
  ASSERT_TRUE(off);
  EXPECT_EQ(off->face->family(), "Liberation Serif");
  // Glyph 0 is the face's own box for a character it does not have.
  EXPECT_EQ(off->gid, 0u);

  // Changes the document only. The cache stays the same, so the new glyph shows that a composition
  // made without fallback is not reused.
  ASSERT_TRUE(s.execute("document.preferences", js(R"({"glyphFallback": true})")));
  const std::optional<compose::PlacedGlyph> on = king();
  ASSERT_TRUE(on);
  // Checks the start of the family name only, as the folder may hold several DejaVu families with
  // this character.
  EXPECT_TRUE(on->face->family().starts_with("DejaVu")) << on->face->family();
  EXPECT_NE(on->gid, 0u);
}

}  // namespace
}  // namespace qv
