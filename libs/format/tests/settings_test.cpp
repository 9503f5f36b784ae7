/*
 * Checks how document settings and layers are read from JSON and what they write back. A settings
 * text goes through one helper that gives either the rewritten record or the error message, so
 * accepted and refused inputs are checked by comparing strings. The accepted rows look at a single
 * key of the written record, and the refused rows at the whole message. One rule runs through
 * several tests: a text without `glyphFallback` reads as true, while a record built in code starts
 * with false, so the writer has to write the key in both states.
 */
#include "format/settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/tests/json_test_util.hpp"

namespace qv {
namespace {

using json::test::compact;
using json::test::json;

// What a settings text reads as, written back in the writer's own key order; or the error.
std::string settings_test_round(std::string_view text) {
  // `json` has two meanings on this line. Before `::` the language looks up namespaces and types
  // and passes over functions, so `json::read` finds the namespace, while the bare call is the
  // test helper that parses the text.
  auto r = json::read<DocSettings>(json(text));
  // Success and failure both end up as a string. An input that should have been refused but was
  // read therefore shows its rewritten record in the failure output.
  return r ? compact(*r) : r.error().text();
}

// The text written for a settings record read from `{}`. Floating-point fields show a decimal
// point even when whole, as in 612.0, while the integers `subdivisions` and `chapterNumber` do
// not. `rightToLeftBinding`, `lists` and `primaryStory` are absent because their default values
// are skipped. `glyphFallback` is true here, which is the reader's default and not that of a
// record built in code.
constexpr const char* kDefaultSettings =
    R"({"intent":"print","pageWidth":612.0,"pageHeight":792.0,"facingPages":true,"primaryTextFrame":false,)"
    R"("bleed":[0.0,0.0,0.0,0.0],"slug":[0.0,0.0,0.0,0.0],"horizontalUnits":"picas","verticalUnits":"picas",)"
    R"("baselineGrid":{"start":36.0,"increment":12.0,"relativeTo":"topOfPage","color":[140,205,230],)"
    R"("viewThreshold":0.75},"grid":{"horizontal":72.0,"vertical":72.0,"subdivisions":8,"color":[200,200,200],)"
    R"("inBack":true},"pasteboard":[72.0,72.0],"marginColor":[255,56,255],"columnColor":[166,40,255],)"
    R"("bleedColor":[255,72,103],"slugColor":[100,188,221],"keyboardIncrement":1.0,"chapterNumber":1,)"
    R"("globalLight":120.0,"advancedType":{"superscriptSize":58.3,"superscriptPosition":33.3,)"
    R"("subscriptSize":58.3,"subscriptPosition":33.3},"blendSpace":"cmyk","overprintBlack":true,)"
    R"("trackChanges":false,"glyphFallback":true})";

TEST(SettingsJson, EmptyObjectReadsTheDefaultsWithFallbackOn) {
  EXPECT_EQ(settings_test_round("{}"), kDefaultSettings);
  // An empty array leaves each position unfilled, so it must end in the same defaults as the empty
  // object, including `glyphFallback` set to true.
  EXPECT_EQ(settings_test_round("[]"), kDefaultSettings);
  const auto d = json::read<DocSettings>(json("{}"));
  ASSERT_TRUE(d);
  // Of the 27 fields, the three that are skipped at their defaults leave no key, which gives 24. A
  // new setting that is written at its default raises this number.
  EXPECT_EQ(json::to_value(*d).if_object()->size(), 24u);
  DocSettings expected;
  expected.glyph_fallback = true;
  // Comparing whole records also covers the fields that the written text leaves out. The reader's
  // defaults may differ from a newly built record in `glyph_fallback` and nowhere else.
  EXPECT_EQ(*d, expected);
  // A new document's record holds fallback off, and says so when written.
  EXPECT_FALSE(DocSettings().glyph_fallback);
  // A written false must survive the round trip. If the writer skipped it as a default, the reader
  // would see no key and turn fallback on.
  EXPECT_EQ(json::read<DocSettings>(json::to_value(DocSettings()))->glyph_fallback, false);
}

TEST(SettingsJson, KeysAndTheirSkipRules) {
  struct Case {
    const char* json;
    const char* key;     // the key whose written value is checked
    const char* result;  // what the record writes under `key`; "(absent)" when the key is left out
  };
  // Rows cover values that are kept, keys that are skipped and keys that are ignored. Nested
  // records fill in their own defaults field by field, so giving just `increment` as 14 leaves
  // `start` at 36.0. Key names are case-sensitive: `Intent` is an unknown key, and `intent` stays
  // `print`. The reader sets no limits beyond the type, so a page width of -5 and zero
  // subdivisions are kept as given.
  const Case cases[] = {
      {R"({"pageWidth": 595})", "pageWidth", "595.0"},
      {R"({"pageWidth": 612.0})", "pageWidth", "612.0"},
      {R"({"pageWidth": -5})", "pageWidth", "-5.0"},
      {R"({"glyphFallback": false})", "glyphFallback", "false"},
      {R"({"rightToLeftBinding": false})", "rightToLeftBinding", "(absent)"},
      {R"({"rightToLeftBinding": true})", "rightToLeftBinding", "true"},
      {R"({"lists": []})", "lists", "(absent)"},
      {R"({"primaryStory": null})", "primaryStory", "(absent)"},
      {R"({"primaryStory": 42})", "primaryStory", "42"},
      {R"({"chapterNumber": 0})", "chapterNumber", "0"},
      {R"({"intent": {"web": null}})", "intent", R"("web")"},
      {R"({"horizontalUnits": "inchesDecimal"})", "horizontalUnits", R"("inchesDecimal")"},
      {R"({"baselineGrid": {"increment": 14}})", "baselineGrid",
       R"({"start":36.0,"increment":14.0,"relativeTo":"topOfPage","color":[140,205,230],"viewThreshold":0.75})"},
      {R"({"grid": {}})", "grid",
       R"({"horizontal":72.0,"vertical":72.0,"subdivisions":8,"color":[200,200,200],"inBack":true})"},
      {R"({"bleed": [1, 2, 3, 4.5]})", "bleed", "[1.0,2.0,3.0,4.5]"},
      {R"({"lists": [{}, ["X"], {"name": "Y", "continueAcrossStories": true, "style": "x"}]})", "lists",
       R"([{"name":"","continueAcrossStories":false},{"name":"X","continueAcrossStories":false},)"
       R"({"name":"Y","continueAcrossStories":true}])"},
      {R"({"pageSize": 5, "Intent": "web"})", "intent", R"("print")"},
      {R"({"pageWidth": 600, "colour": 1})", "pageWidth", "600.0"},
      {R"({"bleed": [9, 9, 9, 9]})", "bleed", "[9.0,9.0,9.0,9.0]"},
      {R"({"baselineGrid": {}})", "baselineGrid",
       R"({"start":36.0,"increment":12.0,"relativeTo":"topOfPage","color":[140,205,230],"viewThreshold":0.75})"},
      {R"({"baselineGrid": {"relativeTo": "topMargin", "viewThreshold": 2}})", "baselineGrid",
       R"({"start":36.0,"increment":12.0,"relativeTo":"topMargin","color":[140,205,230],"viewThreshold":2.0})"},
      {R"({"grid": [24]})", "grid",
       R"({"horizontal":24.0,"vertical":72.0,"subdivisions":8,"color":[200,200,200],"inBack":true})"},
      {R"({"grid": {"subdivisions": 0}})", "grid",
       R"({"horizontal":72.0,"vertical":72.0,"subdivisions":0,"color":[200,200,200],"inBack":true})"},
      {R"({"advancedType": {"superscriptSize": 70}})", "advancedType",
       R"({"superscriptSize":70.0,"superscriptPosition":33.3,"subscriptSize":58.3,"subscriptPosition":33.3})"},
      {R"({"advancedType": [1, 2, 3, 4]})", "advancedType",
       R"({"superscriptSize":1.0,"superscriptPosition":2.0,"subscriptSize":3.0,"subscriptPosition":4.0})"},
  };
  for (const Case& c : cases) {
    auto r = json::read<DocSettings>(json(c.json));
    // ASSERT ends the whole test at the first row that cannot be read, since the lines below
    // dereference the result. The row's text is printed to identify it.
    ASSERT_TRUE(r) << c.json << ": " << r.error().text();
    const std::string written = compact(*r);
    // The opening quote belongs to the search, so a key that is merely the tail of a longer name
    // cannot match. The search takes the first match at any depth, so a key tested here must not
    // occur earlier inside a nested record, as `color` does.
    const std::string key = "\"" + std::string(c.key) + "\":";
    const std::size_t at = written.find(key);
    if (std::string_view(c.result) == "(absent)") {
      EXPECT_EQ(at, std::string::npos) << c.json << " wrote " << written;
    } else {
      // This has to stop the test, because `compare` throws when its start position lies beyond
      // the end of the string, as npos would.
      ASSERT_NE(at, std::string::npos) << c.json << " wrote " << written;
      // Compares just the stretch made of the key and its expected value and ignores what follows.
      // For `pageWidth` and 595.0 that is 12 characters for the quoted key with its colon plus 5
      // for the value, 17 in all.
      EXPECT_EQ(written.compare(at, key.size() + std::strlen(c.result), key + c.result), 0)
          << c.json << " wrote " << written;
    }
  }
  // Between "facingPages" and "primaryTextFrame", and between "lists" and "chapterNumber".
  const std::string written = settings_test_round(R"({"rightToLeftBinding": true, "primaryStory": 42})");
  // These keys are absent from the default text, so their place in the order is pinned here by
  // including a neighbour on either side.
  EXPECT_NE(written.find(R"("facingPages":true,"rightToLeftBinding":true,"primaryTextFrame")"), std::string::npos);
  EXPECT_NE(written.find(R"("keyboardIncrement":1.0,"primaryStory":42,"chapterNumber")"), std::string::npos);
  // The array form: trailing values left at their defaults.
  const auto web = json::read<DocSettings>(json(R"(["web", 600, 800])"));
  ASSERT_TRUE(web);
  EXPECT_EQ(web->intent, Intent::web);
  EXPECT_EQ(web->page_width, 600);
  EXPECT_EQ(web->page_height, 800);
  // The reader's own default also applies to the array form: three values were given, and fallback
  // lies far behind them.
  EXPECT_TRUE(web->glyph_fallback);
}

TEST(SettingsJson, Refusals) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Fixed-length arrays report a shortage with the length they need and an excess with the length
  // they got. Integers do not accept 255.0 or 3.0, although floating-point fields do accept whole
  // numbers. Where several values are bad, the first one read decides: `bleed` comes before
  // `intent` in byte order, and the array of zeros fails at its first element before its length
  // matters. The last long array fills the 27 positions correctly, so its 28th value is what gets
  // refused.
  const Case cases[] = {
      {R"({"marginColor": [255, 0]})", "invalid length 2, expected an array of length 3"},
      {R"({"marginColor": [255, 0, 0, 0]})", "invalid length 4, expected fewer elements in array"},
      {R"({"marginColor": [256, 0, 0]})", "invalid value: integer `256`, expected u8"},
      {R"({"marginColor": [255.0, 0, 0]})", "invalid type: floating point `255.0`, expected u8"},
      {R"({"marginColor": [-1, 0, 0]})", "invalid value: integer `-1`, expected u8"},
      {R"({"marginColor": "red"})", R"(invalid type: string "red", expected an array of length 3)"},
      {R"({"bleed": {"top": 1, "bottom": 1, "inside": 1, "outside": 1}})",
       "invalid type: map, expected an array of length 4"},
      {R"({"bleed": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
      {R"({"slug": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
      {R"({"bleed": "x", "intent": "x"})", R"(invalid type: string "x", expected an array of length 4)"},
      {R"({"pasteboard": [72]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"pasteboard": [72, 72, 72]})", "invalid length 3, expected fewer elements in array"},
      {R"({"intent": "Print"})", "unknown variant `Print`, expected one of `print`, `web`, `mobile`"},
      {R"({"intent": {"web": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"intent": {"web": null, "print": null}})", "invalid value: map, expected map with a single key"},
      {R"({"intent": 1})", "invalid type: integer `1`, expected string or map"},
      {R"({"blendSpace": "lab"})", "unknown variant `lab`, expected `cmyk` or `rgb`"},
      {R"({"horizontalUnits": "pt"})",
       "unknown variant `pt`, expected one of `points`, `picas`, `inches`, `inchesDecimal`, `millimeters`, "
       "`centimeters`, `ciceros`, `agates`, `pixels`, `q`, `ha`"},
      {R"({"chapterNumber": 3.0})", "invalid type: floating point `3.0`, expected u32"},
      {R"({"chapterNumber": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"primaryStory": 1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"primaryStory": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"pageWidth": "612"})", R"(invalid type: string "612", expected f64)"},
      {R"({"facingPages": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"grid": {"subdivisions": -8}})", "invalid value: integer `-8`, expected u32"},
      {R"({"grid": 5})", "invalid type: integer `5`, expected struct DocumentGrid"},
      {R"({"grid": {"subdivisions": 2.5}})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"grid": [72, 72, 8, [0, 0, 0], true, 1]})", "invalid length 6, expected fewer elements in array"},
      {R"({"grid": {"color": [1, 2, 3, 4]}})", "invalid length 4, expected fewer elements in array"},
      {R"({"baselineGrid": "x"})", R"(invalid type: string "x", expected struct BaselineGrid)"},
      {R"({"baselineGrid": {"relativeTo": "margin"}})",
       "unknown variant `margin`, expected `topOfPage` or `topMargin`"},
      {R"({"baselineGrid": {"relativeTo": {"topOfPage": null, "topMargin": null}}})",
       "invalid value: map, expected map with a single key"},
      {R"({"advancedType": {"superscriptSize": "70"}})", R"(invalid type: string "70", expected f64)"},
      {R"({"bleed": 9})", "invalid type: integer `9`, expected an array of length 4"},
      {R"({"baselineGrid": {"relativeTo": "top"}})",
       "unknown variant `top`, expected `topOfPage` or `topMargin`"},
      {R"({"advancedType": null})", "invalid type: null, expected struct AdvancedType"},
      {R"({"lists": null})", "invalid type: null, expected a sequence"},
      {R"({"lists": [null]})", "invalid type: null, expected struct NumberedList"},
      {R"({"lists": [{"name": 5}]})", "invalid type: integer `5`, expected a string"},
      {R"({"lists": [{"continueAcrossStories": "yes"}]})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"lists": [["X", true, 1]]})", "invalid length 3, expected fewer elements in array"},
      {"[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]",
       R"(invalid type: integer `0`, expected string or map)"},
      {R"(["print",612,792,true,false,false,[0,0,0,0],[0,0,0,0],"picas","picas",{},{},[72,72],[1,2,3],[1,2,3],)"
       R"([1,2,3],[1,2,3],1,[],null,1,120,{},"cmyk",true,false,true,false])",
       "invalid length 28, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct DocSettings"},
  };
  // EXPECT lets the loop run on, so one run reports the mismatches of the whole table. The rows
  // are independent of each other.
  for (const Case& c : cases) EXPECT_EQ(settings_test_round(c.json), c.error) << c.json;
}

// A value without a JSON form fails the save, naming its key, instead of writing a file that would
// not open.
TEST(SettingsJson, NonFiniteValuesFailTheWrite) {
  DocSettings d;
  d.global_light = std::numeric_limits<double>::quiet_NaN();
  // The helper gives a failed write as text too, marked with a leading "error: ".
  EXPECT_EQ(compact(d), "error: the number NaN has no JSON form (key `globalLight`)");
  // Starts again from a fresh record, so that the NaN from the first half cannot be the value that
  // fails the second write.
  d = DocSettings();
  d.bleed.outside = std::numeric_limits<double>::infinity();
  // The message names the key `bleed` and not the side that was set. The four sides are written as
  // a plain array, so `outside` has no key of its own in the text.
  EXPECT_EQ(compact(d), "error: the number inf has no JSON form (key `bleed`)");
}

TEST(SettingsJson, Layers) {
  struct Case {
    const char* json;
    const char* result;
  };
  // `id`, `name` and `color` are required, and the other five fields have defaults that are
  // written out even when unchanged. The array form follows the written order, so in the third row
  // the two trailing true values set `visible` and `locked`. An array of two values is refused
  // because `color` is required; the 8 in that message is the full number of fields, although
  // three would be enough.
  const Case cases[] = {
      {R"({"id": 1, "name": "Layer 1", "color": [43, 155, 255]})",
       R"({"id":1,"name":"Layer 1","color":[43,155,255],"visible":true,"locked":false,"printable":true,)"
       R"("showGuides":true,"suppressWrapWhenHidden":false})"},
      {R"({"id": 2, "name": "B", "color": [0, 0, 0], "visible": false, "suppressWrapWhenHidden": true, "x": 1})",
       R"({"id":2,"name":"B","color":[0,0,0],"visible":false,"locked":false,"printable":true,)"
       R"("showGuides":true,"suppressWrapWhenHidden":true})"},
      {R"([3, "C", [1, 2, 3], true, true])",
       R"({"id":3,"name":"C","color":[1,2,3],"visible":true,"locked":true,"printable":true,)"
       R"("showGuides":true,"suppressWrapWhenHidden":false})"},
      {R"({"id": 1, "name": "L"})", "missing field `color`"},
      {R"({"name": "L", "color": [0, 0, 0]})", "missing field `id`"},
      {R"({"id": 1, "name": "L", "color": [255, 0]})", "invalid length 2, expected an array of length 3"},
      {R"({"id": 1, "name": "L", "color": [255, 0, 0, 0]})", "invalid length 4, expected fewer elements in array"},
      {R"({"id": 1, "name": "L", "color": [256, 0, 0]})", "invalid value: integer `256`, expected u8"},
      {R"({"id": 1, "name": "L", "color": "red"})", R"(invalid type: string "red", expected an array of length 3)"},
      {R"({"id": 1, "name": "L", "color": [0, 0, 0], "locked": "no"})",
       R"(invalid type: string "no", expected a boolean)"},
      {R"([1, "L"])", "invalid length 2, expected struct Layer with 8 elements"},
      {R"([1, "L", [0, 0, 0], true, true, true, true, true, true])",
       "invalid length 9, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct Layer"},
  };
  for (const Case& c : cases) {
    auto r = json::read<Layer>(json(c.json));
    // Does for a layer what the settings helper does for document settings, which it cannot share
    // because that helper reads one fixed record type.
    EXPECT_EQ(r ? compact(*r) : r.error().text(), c.result) << c.json;
  }
}

}  // namespace
}  // namespace qv
