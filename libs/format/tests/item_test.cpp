// Page items: the item record with its export options, liquid-layout pins, form field, media options,
// live caption and button; the frame content tagged by "type" with groups at any depth; a spread of
// every shape and content in a file's layout; and the depth a document may nest to.
#include "format/item.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "base/tests/json_test_util.hpp"
#include "base/tests/tool_util.hpp"
#include "doc/limits.hpp"
#include "format/button_action.hpp"
#include "format/item_options.hpp"
#include "format/pages.hpp"
#include "format/tests/setting_cases.hpp"
#include "test/source_dir.hpp"

namespace qv {
namespace {

using format::test::expect_settings;
using format::test::SettingCase;
using json::test::compact;
using json::test::json;

// Both records can be read from an object or from an array in field order, and members not given
// take their defaults. Unknown keys are skipped. A null is still an error, as `"align": null`
// shows: only an absent key means the default.
TEST(ItemOptionsJson, ExportOptionsAndLiquidPins) {
  // Liquid pins are written in full, the false ones too, so an empty object comes back as six
  // members.
  const std::string no_pins =
      R"({"resizeWidth":false,"resizeHeight":false,"pinTop":false,"pinBottom":false,"pinLeft":false,"pinRight":false})";
  // Each row holds the input, then what the direct setting gives, then what the buffered one gives
  // where it differs. A result is either the record written back or the error text. An array that
  // is too long tells the settings apart: five values for four fields make the direct reader ask
  // for fewer elements, while the buffered one names the four it expected.
  const SettingCase export_cases[] = {
      {"{}", R"({"artifact":false,"rasterize":false,"align":"","pageBreakBefore":false})"},
      {"[true]", R"({"artifact":true,"rasterize":false,"align":"","pageBreakBefore":false})"},
      {R"({"align": "Center", "altText": "x"})", R"({"artifact":false,"rasterize":false,"align":"Center","pageBreakBefore":false})"},
      {R"({"align": null})", "invalid type: null, expected a string"},
      {R"({"rasterize": "yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"([false, false, "left", true, false])", "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {"null", "invalid type: null, expected struct ExportOptions"},
  };
  expect_settings<ExportOptions>(export_cases);
  // Key matching is case sensitive: "PinTop" counts as an unknown key, so pinTop stays false while
  // "pinLeft" beside it takes effect.
  const SettingCase liquid_cases[] = {
      {"{}", no_pins},
      {R"({"pinLeft": true, "PinTop": true})",
       R"({"resizeWidth":false,"resizeHeight":false,"pinTop":false,"pinBottom":false,"pinLeft":true,"pinRight":false})"},
      {"[true, true, true, true, true, true, true]", "invalid length 7, expected fewer elements in array",
       "invalid length 7, expected 6 elements in sequence"},
      {"1", "invalid type: integer `1`, expected struct ObjectLiquid"},
  };
  expect_settings<ObjectLiquid>(liquid_cases);
}

// The variant is named by the "kind" key, which may stand anywhere in an object, or by the first
// element of an array. Lengths in the errors leave that element out: `["goToPage", 4, 5]` is
// reported as length 2, because only 4 and 5 are left for a variant with one field.
TEST(ItemOptionsJson, ButtonActions) {
  // The order matters as well as the names: counted from 0, it gives the numbers the buffered
  // setting takes, so 1 is goToFirstPage, 5 is goToUrl and 6 is out of range.
  const std::string kinds =
      "one of `goToPage`, `goToFirstPage`, `goToLastPage`, `goToNextPage`, `goToPreviousPage`, `goToUrl`";
  // Fields of other variants are dropped on reading, so "page" beside goToNextPage is not written
  // back. A field the variant does need has no default and must be there. The page
  // 18446744073709551615, the largest 64-bit value, comes back digit for digit, which it would not
  // if numbers passed through a double. URLs are kept as given, the empty one included.
  const SettingCase cases[] = {
      {R"({"kind": "goToNextPage", "page": 3})", R"({"kind":"goToNextPage"})"},
      {R"({"page": 0, "kind": "goToPage", "url": "x"})", R"({"kind":"goToPage","page":0})"},
      {R"({"kind": "goToUrl", "url": ""})", R"({"kind":"goToUrl","url":""})"},
      {R"js({"kind": "goToUrl", "url": "javascript:alert(1)"})js", R"js({"kind":"goToUrl","url":"javascript:alert(1)"})js"},
      {R"(["goToPage", 4])", R"({"kind":"goToPage","page":4})"},
      {R"(["goToUrl", "https://example.org/"])", R"({"kind":"goToUrl","url":"https://example.org/"})"},
      {R"(["goToLastPage"])", R"({"kind":"goToLastPage"})"},
      {R"(["goToPage"])", "invalid length 0, expected struct variant ButtonAction::GoToPage with 1 element"},
      {R"(["goToUrl"])", "invalid length 0, expected struct variant ButtonAction::GoToUrl with 1 element"},
      {R"(["goToPage", 4, 5])", "invalid length 2, expected 1 element in sequence"},
      {R"(["goToLastPage", 1])", "invalid length 1, expected 0 elements in sequence"},
      {R"({"kind": "goToPage"})", "missing field `page`"},
      {R"({"page": 2})", "missing field `kind`"},
      {R"({"Kind": "goToPage", "page": 2})", "missing field `kind`"},
      {"[]", "missing field `kind`"},
      {R"({"kind": "goToPage", "page": -1})", "invalid value: integer `-1`, expected usize"},
      {R"({"kind": "goToPage", "page": 2.5})", "invalid type: floating point `2.5`, expected usize"},
      {R"({"kind": "goToPage", "page": "2"})", R"(invalid type: string "2", expected usize)"},
      {R"({"kind": "goToPage", "page": 18446744073709551615})", R"({"kind":"goToPage","page":18446744073709551615})"},
      {R"({"kind": "goToUrl", "url": null})", "invalid type: null, expected a string"},
      {R"({"kind": "GoToPage", "page": 1})", "unknown variant `GoToPage`, expected " + kinds},
      {R"("goToFirstPage")", R"(invalid type: string "goToFirstPage", expected internally tagged enum ButtonAction)"},
      // A number names the variant only in a group's member.
      {R"({"kind": 1})", "invalid type: integer `1`, expected variant identifier", R"({"kind":"goToFirstPage"})"},
      {R"([5, "mailto:a@b.c"])", "invalid type: integer `5`, expected variant identifier",
       R"({"kind":"goToUrl","url":"mailto:a@b.c"})"},
      {R"({"kind": 6})", "invalid type: integer `6`, expected variant identifier",
       "invalid value: integer `6`, expected variant index 0 <= i < 6"},
  };
  expect_settings<ButtonAction>(cases);
  // A new action goes to page 0.
  EXPECT_EQ(json::test::compact(ButtonAction{}), R"({"kind":"goToPage","page":0})");
}

// Here "kind" is an ordinary field of the record, not a tag, so the errors count it:
// `["checkBox"]` has length 1 of 7. It reads as a plain enum, from a string or from a map whose
// one key is the name, and a number is refused in both settings, unlike the button's kind.
TEST(ItemOptionsJson, FormFields) {
  const std::string kinds = "one of `textField`, `checkBox`, `comboBox`, `listBox`, `signature`";
  // Only "kind" and "name" are required. "fontSize" is written even when it is 0, while an empty
  // value, an empty options list and false flags are left out, so the listBox row that spells out
  // the defaults comes back with three keys. The two settings part over `{"checkBox": {}}`:
  // buffered reading takes an empty map for a variant without data, direct reading does not.
  const SettingCase cases[] = {
      {R"({"kind": "textField", "name": "a"})", R"({"kind":"textField","name":"a","fontSize":0.0})"},
      {R"({"kind": "listBox", "name": "b", "value": "", "options": [], "multiline": false, "required": false})",
       R"({"kind":"listBox","name":"b","fontSize":0.0})"},
      {R"({"kind": "comboBox", "name": "c", "value": "x", "options": ["x", "y"], "multiline": true,)"
       R"( "required": true, "fontSize": 12, "label": 3})",
       R"({"kind":"comboBox","name":"c","value":"x","options":["x","y"],"multiline":true,"required":true,"fontSize":12.0})"},
      {R"(["checkBox", "d"])", R"({"kind":"checkBox","name":"d","fontSize":0.0})"},
      {R"(["checkBox"])", "invalid length 1, expected struct FormField with 7 elements"},
      {"[]", "invalid length 0, expected struct FormField with 7 elements"},
      {R"(["checkBox", "d", "", [], false, false, 0, 1])", "invalid length 8, expected fewer elements in array",
       "invalid length 8, expected 7 elements in sequence"},
      {"{}", "missing field `kind`"},
      {R"({"kind": "checkBox"})", "missing field `name`"},
      {R"({"kind": {"checkBox": null}, "name": "e"})", R"({"kind":"checkBox","name":"e","fontSize":0.0})"},
      {R"({"kind": {"checkBox": 1}, "name": "e"})", "invalid type: integer `1`, expected unit"},
      {R"({"kind": {"checkBox": {}}, "name": "e"})", "invalid type: map, expected unit",
       R"({"kind":"checkBox","name":"e","fontSize":0.0})"},
      {R"({"kind": {}, "name": "e"})", "invalid value: map, expected map with a single key"},
      {R"({"kind": 3, "name": "e"})", "invalid type: integer `3`, expected string or map"},
      {R"({"kind": "radio", "name": "e"})", "unknown variant `radio`, expected " + kinds},
      {R"({"kind": "textField", "name": "e", "options": null})", "invalid type: null, expected a sequence"},
      {R"({"kind": "textField", "name": "e", "options": ["a", 1]})", "invalid type: integer `1`, expected a string"},
      {R"({"kind": "textField", "name": "e", "fontSize": null})", "invalid type: null, expected f64"},
      {R"({"kind": "textField", "name": "e", "multiline": 1})", "invalid type: integer `1`, expected a boolean"},
      // The first faulty key in byte order is the one reported.
      {R"({"name": true, "kind": "textField", "fontSize": false})", "invalid type: boolean `false`, expected f64"},
      {"true", "invalid type: boolean `true`, expected struct FormField"},
  };
  expect_settings<FormField>(cases);
}

// The two records differ in what may be missing. Every media option has a default, so `{}` and
// `[]` both read, while a live caption needs both of its fields and refuses either form.
TEST(ItemOptionsJson, MediaAndLiveCaptions) {
  // "poster" is the one optional member: null means none and the key is then not written. The
  // flags beside it are plain booleans, so null is an error for them.
  const SettingCase media_cases[] = {
      {"{}", R"({"playOnPageLoad":false,"loop":false,"controls":false})"},
      {"[]", R"({"playOnPageLoad":false,"loop":false,"controls":false})"},
      {"[true]", R"({"playOnPageLoad":true,"loop":false,"controls":false})"},
      {R"({"poster": null, "Loop": true})", R"({"playOnPageLoad":false,"loop":false,"controls":false})"},
      {R"({"poster": 12})", R"({"playOnPageLoad":false,"loop":false,"controls":false,"poster":12})"},
      {R"({"poster": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"poster": "12"})", R"(invalid type: string "12", expected u64)"},
      {R"({"loop": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"controls": null})", "invalid type: null, expected a boolean"},
      {"[true, true, true, 1, 2]", "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
  };
  expect_settings<MediaOptions>(media_cases);
  // When both fields are missing or faulty, "source" is the one reported, also where "template"
  // comes first in the text. Output puts "source" first whatever the input order.
  const SettingCase caption_cases[] = {
      {R"({"template": "{name}", "source": 18446744073709551615})",
       R"({"source":18446744073709551615,"template":"{name}"})"},
      {R"([5, "x"])", R"({"source":5,"template":"x"})"},
      {"{}", "missing field `source`"},
      {R"({"source": 5})", "missing field `template`"},
      {R"({"template": "x"})", "missing field `source`"},
      {"[5]", "invalid length 1, expected struct LiveCaption with 2 elements"},
      {"[]", "invalid length 0, expected struct LiveCaption with 2 elements"},
      {R"([5, "x", 1])", "invalid length 3, expected fewer elements in array",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"source": -1, "template": "x"})", "invalid value: integer `-1`, expected u64"},
      {R"({"source": 1.5, "template": "x"})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"source": null, "template": "x"})", "invalid type: null, expected u64"},
      {R"({"source": 1, "template": null})", "invalid type: null, expected a string"},
      {R"({"template": true, "source": true})", "invalid type: boolean `true`, expected u64"},
  };
  expect_settings<LiveCaption>(caption_cases);
}

// The part of a written item that is the same for every item below: "xf" to "nonprinting".
constexpr std::string_view kItemTestMiddle =
    R"("xf":[1.0,0.0,0.0,1.0,0.0,0.0],"fill":{"swatch":"[None]","tint":1.0,"overprint":false},)"
    R"("stroke":{"swatch":"[None]","tint":1.0,"weight":1.0,"type":{"kind":"solid"},"align":"center","cap":"butt",)"
    R"("join":"miter","miterLimit":4.0,"start":"none","end":"none","gapSwatch":"[None]","gapTint":1.0,"overprint":false},)"
    R"("corners":{"corners":[{"shape":"none","size":0.0},{"shape":"none","size":0.0},{"shape":"none","size":0.0},)"
    R"({"shape":"none","size":0.0}]},"opacity":1.0,"blend":"Normal","effects":{"dropShadow":{"on":false,)"
    R"("color":"[Black]","opacity":0.75,"angle":135.0,"distance":7.0,"size":5.0,"spread":0.0},"feather":0.0},)"
    R"("wrap":{"mode":"none","offsets":[0.0,0.0,0.0,0.0],"invert":false,"side":"bothSides"},"locked":false,)"
    R"("hidden":false,"nonprinting":false)";

// What `text` reads as in setting `s`, written back compactly with kItemTestMiddle shown as "~"; or
// the error.
template <typename T>
std::string item_test_read(std::string_view text, json::Setting s) {
  // An error text does not contain the middle part, so it passes through the loop below unchanged.
  std::string out = format::test::read_in<T>(text, s);
  // The loop is needed because a group writes the middle once for each member. The search goes on
  // from `at + 1`, the first character after the one-character "~" just put in.
  for (auto at = out.find(kItemTestMiddle); at != std::string::npos; at = out.find(kItemTestMiddle, at + 1)) {
    // Only an exact match is shortened. An item with any other value between "xf" and
    // "nonprinting" keeps its full text and so fails a case that expects "~".
    out.replace(at, kItemTestMiddle.size(), "~");
  }
  return out;
}

// Works like expect_settings but compares the shortened text, so the expected strings can use "~".
template <typename T>
void item_test_expect(std::span<const SettingCase> cases) {
  for (const SettingCase& c : cases) {
    EXPECT_EQ(item_test_read<T>(c.json, json::Setting::direct), c.direct) << c.json;
    // An empty third member means the buffered result equals the direct one, so a case needs it
    // only where the settings differ.
    EXPECT_EQ(item_test_read<T>(c.json, json::Setting::buffered), c.buffered.empty() ? c.direct : c.buffered)
        << c.json;
  }
}

// The smallest path an item can be read with: the key is required, but its list may be empty.
constexpr const char* kItemTestPath = R"("path": {"subpaths": []})";

// `extra` is either empty or starts with a comma, since it is put straight after the path. Because
// it comes last and the parse keeps the last of repeated keys, it can also replace a key given
// before it: `, "id": -1` makes the id -1 and not 1.
std::string item_test_item(std::string_view extra) {
  return std::string(R"({"id": 1, "layer": 2, )") + kItemTestPath + std::string(extra) + "}";
}

// {"id":1,"layer":2,"shape":"rectangle","path":...,~,"objectStyle":"", <tail>}
std::string item_test_written(std::string_view tail, std::string_view style = "") {
  // The comma after "objectStyle" is fixed, so `tail` must not be empty. That suits the writer,
  // which puts out "content" for unassigned items too. Items with a name or another shape do not
  // fit this form, and their cases spell out the whole text.
  return std::string(R"({"id":1,"layer":2,"shape":"rectangle","path":{"subpaths":[]},~,"objectStyle":")") +
         std::string(style) + "\"," + std::string(tail) + "}";
}

// For arrays that are too short, the length in the error is the position of the first required
// member that is missing, not the number of values given. `[7]` has the id, its name at position 1
// takes the default, and the layer at position 2 is missing, hence length 2. `[7, "A", 3]` gets
// past the shape at position 3 and stops at the path, hence length 4.
TEST(ItemJson, Reading) {
  // Content is written even when it is the default, so this is the shortest tail an expected item
  // can have.
  const std::string unassigned = R"("content":{"type":"unassigned"})";
  const std::string shapes = "one of `rectangle`, `oval`, `polygon`, `graphicLine`, `path`, `group`";
  // Every position in its form, and one more.
  const std::string thirty_four =
      R"([1, "", 2, "rectangle", {"subpaths": []}, [1, 0, 0, 1, 0, 0], {}, {}, )"
      R"({"corners": [["none", 0], ["none", 0], ["none", 0], ["none", 0]]}, 1, "Normal", {}, {}, false, false, false,)"
      R"( "", {"type": "unassigned"}, null, "", "", null, {}, null, null, [], null, null, [], 0, "", false, false, 7])";
  // Two kinds of member are left out on writing. Strings, lists, flags and export options go when
  // they equal their default, so `"exportOptions": {}` disappears. Optional records go only when
  // absent: `"liquid": {}` is present and written in full, and `"overrides": 0` is a real id,
  // unlike null. An "activeState" of 2 beside a single state is kept, as reading does not check
  // one against the other. An opacity of 1e39 is an error and does not become infinity, since a
  // float ends near 3.4e38.
  const SettingCase cases[] = {
      // The three required keys alone: seventeen keys written, "objectStyle" empty, content unassigned.
      {item_test_item(""), item_test_written(unassigned)},
      {item_test_item(R"(, "objectStyle": "")"), item_test_written(unassigned)},
      {item_test_item(R"(, "objectStyle": "[None]")"), item_test_written(unassigned, "[None]")},
      {item_test_item(R"(, "name": "", "label": "", "altText": "", "xmlTag": "", "states": [], "pdfHiddenLayers": [])"
                      R"(, "activeState": 0, "isolate": false, "knockout": false, "exportOptions": {}, "Name": 3)"),
       item_test_written(unassigned)},
      // Optional records: null is none; present ones are written in full.
      {item_test_item(R"(, "overrides": null, "liquid": null, "formField": null, "liveCaption": null, "media": null,)"
                      R"( "button": null)"),
       item_test_written(unassigned)},
      {item_test_item(R"(, "overrides": 0, "liquid": {}, "button": ["goToPage", 3], "activeState": 2, "states": ["a"])"),
       item_test_written(unassigned + R"(,"overrides":0,"liquid":{"resizeWidth":false,"resizeHeight":false,)"
                                      R"("pinTop":false,"pinBottom":false,"pinLeft":false,"pinRight":false},)"
                                      R"("button":{"kind":"goToPage","page":3},"states":["a"],"activeState":2)")},
      {item_test_item(R"(, "exportOptions": {"align": "center"}, "knockout": true, "isolate": true, "name": "n")"),
       R"({"id":1,"name":"n","layer":2,"shape":"rectangle","path":{"subpaths":[]},~,"objectStyle":"",)" + unassigned +
           R"(,"exportOptions":{"artifact":false,"rasterize":false,"align":"center","pageBreakBefore":false},)"
           R"("isolate":true,"knockout":true})"},
      {item_test_item(R"(, "media": {"poster": 4}, "liveCaption": [9, "{name}"], "formField": ["signature", "s"])"),
       item_test_written(unassigned + R"(,"formField":{"kind":"signature","name":"s","fontSize":0.0},)"
                                      R"("liveCaption":{"source":9,"template":"{name}"},)"
                                      R"("media":{"playOnPageLoad":false,"loop":false,"controls":false,"poster":4})")},
      // Required keys, in the order "id", "layer", "path".
      {R"({"layer": 2, "path": {"subpaths": []}})", "missing field `id`"},
      {"{}", "missing field `id`"},
      {R"({"id": 1})", "missing field `layer`"},
      {R"({"id": 1, "layer": 2})", "missing field `path`"},
      {"[7]", "invalid length 2, expected struct Item with 33 elements"},
      {R"([7, "A", 3])", "invalid length 4, expected struct Item with 33 elements"},
      {R"([1, "", 2, "rectangle", {"subpaths": []}])", item_test_written(unassigned)},
      {thirty_four, "invalid length 34, expected fewer elements in array",
       "invalid length 34, expected 33 elements in sequence"},
      {"null", "invalid type: null, expected struct Item"},
      // Values.
      {item_test_item(R"(, "id": -1)"), "invalid value: integer `-1`, expected u64"},
      {R"({"id": 1.5, "layer": 2, "path": {"subpaths": []}})", "invalid type: floating point `1.5`, expected u64"},
      {item_test_item(R"(, "activeState": -1)"), "invalid value: integer `-1`, expected usize"},
      {item_test_item(R"(, "overrides": "3")"), R"(invalid type: string "3", expected u64)"},
      {item_test_item(R"(, "opacity": "1")"), R"(invalid type: string "1", expected f32)"},
      {item_test_item(R"(, "opacity": null)"), "invalid type: null, expected f32"},
      {item_test_item(R"(, "opacity": 1e39)"),
       "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {item_test_item(R"(, "xf": [1, 0, 0, 1, 10])"), "invalid length 5, expected an array of length 6"},
      {item_test_item(R"(, "xf": [1, 0, 0, 1, 10, 20, 30])"), "invalid length 7, expected fewer elements in array",
       "invalid length 7, expected 6 elements in sequence"},
      {item_test_item(R"(, "shape": "Oval")"), "unknown variant `Oval`, expected " + shapes},
      {item_test_item(R"(, "shape": {"oval": {}})"), "invalid type: map, expected unit",
       R"({"id":1,"layer":2,"shape":"oval","path":{"subpaths":[]},~,"objectStyle":"",)" + unassigned + "}"},
      {item_test_item(R"(, "shape": 2)"), "invalid type: integer `2`, expected string or map"},
      {item_test_item(R"(, "exportOptions": null)"), "invalid type: null, expected struct ExportOptions"},
      {item_test_item(R"(, "effects": null)"), "invalid type: null, expected struct Effects"},
      {item_test_item(R"(, "button": {"kind": 1})"), "invalid type: integer `1`, expected variant identifier",
       item_test_written(unassigned + R"(,"button":{"kind":"goToFirstPage"})")},
      {item_test_item(R"(, "button": "goToFirstPage")"),
       R"(invalid type: string "goToFirstPage", expected internally tagged enum ButtonAction)"},
      {item_test_item(R"(, "formField": {"kind": {"checkBox": {}}, "name": "c"})"),
       "invalid type: map, expected unit",
       item_test_written(unassigned + R"(,"formField":{"kind":"checkBox","name":"c","fontSize":0.0})")},
  };
  item_test_expect<Item>(cases);
  // A repeated key: the parse keeps the last.
  const auto twice = json::read<Item>(json(R"({"id": 1, "id": 5, "layer": 2, "path": {"subpaths": []}})"));
  // Stops the test here on a failed read, since the next line dereferences the result.
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->id, ItemId{5});
}

// Content follows the tag rules of the button actions: "type" may come anywhere in an object or
// first in an array, and lengths do not count it. Numbers as tags are again for buffered reading
// only, with 1 for text and 4 just out of range.
TEST(ItemJson, Content) {
  // The options of a text frame as the writer gives them when the input sets none. They are
  // written in full, so a new default or a new member in the options has to be changed here too.
  const std::string options =
      R"({"columns":1,"columnsKind":"fixedNumber","gutter":12.0,"columnWidth":0.0,"balanceColumns":false,)"
      R"("inset":[0.0,0.0,0.0,0.0],"verticalJustification":"top","vjParagraphSpacingLimit":0.0,)"
      R"("firstBaseline":"ascent","firstBaselineMin":0.0,"ignoreWrap":false,"autoSize":"off","autoSizeRef":4,)"
      R"("columnRule":false,"columnRuleWeight":1.0,"columnRuleColor":"[Black]","columnRuleTint":1.0,)"
      R"("columnRuleOffset":0.0,"columnRuleTopInset":0.0,"columnRuleBottomInset":0.0})";
  // Several rows share this result, which shows that leaving the options out, giving `{}` and
  // using the array form all read as the same frame.
  const std::string text4 = R"({"type":"text","story":4,"options":)" + options + "}";
  const std::string names = "one of `unassigned`, `text`, `graphic`, `group`";
  const std::string member = item_test_item("");
  // The group rows near the end show that the setting changes inside a group. A member with
  // `"type": 1` or `"shape": {"group": {}}` is accepted even when the group itself is read
  // directly, although the same forms are errors for content or an item read directly on its own.
  // Those rows therefore need no separate buffered result.
  const SettingCase cases[] = {
      {R"({"type": "unassigned", "story": 3})", R"({"type":"unassigned"})"},
      {R"(["unassigned"])", R"({"type":"unassigned"})"},
      {R"(["unassigned", 1])", "invalid length 1, expected 0 elements in sequence"},
      {R"({"story": 4, "type": "text"})", text4},
      {R"(["text", 4])", text4},
      {R"(["text", 4, {}])", text4},
      {R"(["text"])", "invalid length 0, expected struct TextFrame with 2 elements"},
      {R"(["text", 4, {}, 1])", "invalid length 3, expected 2 elements in sequence"},
      {R"({"type": "text"})", "missing field `story`"},
      {R"({"type": "text", "story": null})", "invalid type: null, expected u64"},
      {R"({"type": "text", "story": -4})", "invalid value: integer `-4`, expected u64"},
      {R"({"type": "text", "story": 4, "options": null})", "invalid type: null, expected struct TextFrameOptions"},
      {R"({"type": "Text", "story": 4})", "unknown variant `Text`, expected " + names},
      {R"({"type": 1, "story": 4})", "invalid type: integer `1`, expected variant identifier", text4},
      {R"({"type": 4})", "invalid type: integer `4`, expected variant identifier",
       "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {R"({"story": 4})", "missing field `type`"},
      {"[]", "missing field `type`"},
      {"3", "invalid type: integer `3`, expected internally tagged enum Content"},
      {R"({"type": "graphic", "asset": 9, "size": [100, 50], "xf": [1, 0, 0, 1, 0, 0]})",
       R"({"type":"graphic","asset":9,"size":[100.0,50.0],"xf":[1.0,0.0,0.0,1.0,0.0,0.0],"autoFit":"none",)"
       R"("fitAlign":4,"crop":[0.0,0.0,0.0,0.0]})"},
      {R"({"type": "graphic", "asset": 9, "size": [100, 50]})", "missing field `xf`"},
      {R"({"type": "group", "items": []})", R"({"type":"group","items":[]})"},
      {R"(["group", []])", R"({"type":"group","items":[]})"},
      {R"(["group"])", "invalid length 0, expected struct variant Content::Group with 1 element"},
      {R"(["group", [], []])", "invalid length 2, expected 1 element in sequence"},
      {R"({"type": "group"})", "missing field `items`"},
      {R"({"type": "group", "items": {}})", "invalid type: map, expected a sequence"},
      // Members are read buffered whatever the content's own setting.
      {R"({"type": "group", "items": [)" + item_test_item(R"(, "content": {"type": 1, "story": 4})") + "]}",
       R"({"type":"group","items":[)" + item_test_written(R"("content":)" + text4) + "]}"},
      {R"({"type": "group", "items": [)" + member + ", " + item_test_item(R"(, "shape": {"group": {}})") + "]}",
       R"({"type":"group","items":[)" + item_test_written(R"("content":{"type":"unassigned"})") + "," +
           R"({"id":1,"layer":2,"shape":"group","path":{"subpaths":[]},~,"objectStyle":"","content":{"type":"unassigned"}}]})"},
  };
  item_test_expect<Content>(cases);
}

// Each member of a list is an item of its own.
TEST(ItemJson, ListsHoldNewItems) {
  // Both entries have the same text, including the id, so the reader accepts repeated ids in a
  // list.
  const auto list = json::read<std::vector<Shared<Item>>>(json("[" + item_test_item("") + "," + item_test_item("") + "]"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  // Compares addresses: equal input must not end up as one shared object, or a change to one item
  // would show in the other. The next line then compares the items themselves.
  EXPECT_NE((*list)[0].get(), (*list)[1].get());
  EXPECT_EQ(*(*list)[0], *(*list)[1]);
  // The read is expected to fail, so the error is taken without a check first.
  EXPECT_EQ(json::read<std::vector<Shared<Item>>>(json("{}")).error().text(), "invalid type: map, expected a sequence");
  EXPECT_EQ(compact(std::vector<Shared<Item>>{}), "[]");
}

// The path starts at the source directory, so the test does not depend on the directory it is run
// from. The bytes are copied unchanged into the string.
std::string item_test_file(const char* name) {
  const std::vector<std::uint8_t> bytes =
      test::read_file(std::filesystem::path(QV_SOURCE_DIR) / "libs/format/tests/data" / name);
  return std::string(bytes.begin(), bytes.end());
}

// Spreads have no equality of their own: the same id, pages and items (compared deeply).
bool item_test_same(const Spread& a, const Spread& b) {
  // The sizes are compared before the loop, which uses one index for both lists and would
  // otherwise run past the end of the shorter one.
  if (a.id != b.id || a.pages != b.pages || a.items.size() != b.items.size()) return false;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    // Compares the items behind the pointers. Comparing the pointers would fail for any spread
    // read back, since reading makes new items.
    if (!(*a.items[i] == *b.items[i])) return false;
  }
  return true;
}

// Gives the text in the layout used for files. If writing fails, the failure is recorded here and
// an empty string is returned, so callers have no error to handle. EXPECT is used because a
// GoogleTest ASSERT returns without a value and does not compile in a function that returns a
// string.
std::string item_test_pretty(const Spread& spread) {
  json::Writer w;
  json::write(w, spread);
  // Finishing takes the writer as an rvalue, so it is used up and must not be written to
  // afterwards.
  auto text = std::move(w).finish();
  EXPECT_TRUE(text) << text.error().text();
  return text ? *text : "";
}

// A spread of every shape and every content, groups ten deep, every optional record and effect, as a
// file holds it: what reads writes and reads back equal, the second write is the first byte for byte,
// and the text is what Python's json.dumps(value, indent=2, ensure_ascii=False) makes of the value
// written (tests/data/spread_items.python.json), numbers masked since the two writers' number forms
// differ.
TEST(ItemJson, SpreadFileLayoutIsPythons) {
  // Reading, writing and reading again comes first, since the comparison with the Python text only
  // says something about `text` if that text holds the same spread.
  const auto spread = json::from_text<Spread>(item_test_file("spread_items.json"));
  ASSERT_TRUE(spread) << spread.error().text();
  ASSERT_EQ(spread->items.size(), 7u);
  const std::string text = item_test_pretty(*spread);
  const auto again = json::from_text<Spread>(text);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_TRUE(item_test_same(*again, *spread));
  // Goes further than the equality above: it also fixes the text, so saving an opened file without
  // changes gives the same bytes.
  EXPECT_EQ(item_test_pretty(*again), text);
  const std::string python = item_test_file("spread_items.python.json");
  ASSERT_FALSE(python.empty());
  // Masking hides wrong digits as well as different number forms. The next line makes up for it by
  // reading the Python text and comparing the values.
  EXPECT_EQ(json::test::mask_numbers(text), json::test::mask_numbers(python));
  EXPECT_TRUE(item_test_same(*json::from_text<Spread>(python), *spread));
  // Ten groups deep, the text frame at the bottom.
  const Item* deepest = spread->items.back().get();
  // Counts groups, not items: the loop steps into the first member of each group and ends at the
  // first item whose content is not a group. Each group on this way must have a member, since
  // front() on an empty list is undefined.
  int depth = 0;
  while (const Content::Group* g = deepest->content.group()) deepest = g->items.front().get(), ++depth;
  EXPECT_EQ(depth, 10);
  ASSERT_TRUE(deepest->content.text());
  EXPECT_EQ(deepest->content.text()->story, StoryId{40});
}

// A chain of `groups` groups, each holding the next, the last a text frame with records of its own
// that nest deepest (a baseline grid in its options, a gradient feather's vector, anchors with handles).
Item item_test_chain(std::size_t groups) {
  // The path and the records set below matter for depth, not for their values: they add levels
  // under the innermost item, so a depth limit that counted the groups alone would be too small
  // for this chain.
  PathData path;
  SubPath sub;
  sub.anchors.push_back(Anchor{{0, 0}, {-5, 0}, {5, 0}, AnchorKind::Smooth});
  sub.anchors.push_back(Anchor{{10, 0}, {10, 0}, {10, 0}, AnchorKind::Corner});
  path.subpaths.push_back(sub);
  Item leaf(ItemId{1}, LayerId{1}, Shape::rectangle, path);
  TextFrame frame;
  frame.story = StoryId{2};
  frame.options.baseline_grid = FrameBaselineGrid{0, 12};
  leaf.content = frame;
  leaf.effects.gradient_feather.vector = GradientLine{0, 0, 1, 1};
  Item top = std::move(leaf);
  // Builds from the inside out in a loop, so a chain of 10,000 groups needs no deep recursion to
  // make. The leaf has id 1 and the groups follow: with 3 groups, id 2 holds the leaf, 3 holds 2,
  // and 4 is returned. With 0 groups the leaf itself is returned.
  for (std::size_t i = 0; i < groups; ++i) {
    Item group(ItemId{i + 2}, LayerId{1}, Shape::group, PathData{});
    // `top` is moved into the new group's only member and is given that group on the next line, so
    // it is not read while moved from.
    group.content = Content::Group({share(std::move(top))});
    top = std::move(group);
  }
  return top;
}

// The file of a document holding `spread`: {"spreads": [spread]}, written with the document's depth
// limit.
json::Result<std::string> item_test_document(const Spread& spread) {
  json::Writer w;
  // Set before anything is written, so that it holds for the whole text. The writer would
  // otherwise keep its own default limit.
  w.set_max_depth(limits::DOCUMENT_JSON_DEPTH);
  // The object and the array are opened by hand so that the spread starts two levels down, as in a
  // document, and those levels count toward the limit.
  w.begin_object();
  w.key("spreads");
  w.begin_array();
  json::write(w, spread);
  w.end_array();
  w.end_object();
  return std::move(w).finish();
}

// Groups as deep as the document check allows save, and the file opens again: the depth the reader
// and writer of documents take comes from the model's nesting, not from a fixed count of levels.
TEST(ItemJson, DeepestValidDocumentSavesAndOpens) {
  // Each group costs three JSON levels: the item's object, its "content" object and the "items"
  // array. The document, the "spreads" array, the spread and its item list add four more, and the
  // leaf's own records come on top, so the JSON limit has to be well above three times
  // MAX_NESTING.
  Spread spread;
  spread.items.push_back(share(item_test_chain(limits::MAX_NESTING)));
  ASSERT_TRUE(spread.items[0]->walk([](const Item&) {}, limits::MAX_NESTING));  // what the check accepts
  const auto text = item_test_document(spread);
  ASSERT_TRUE(text) << text.error().text();
  // The reader gets the same limit as the writer in item_test_document. With a lower one, a file
  // that was saved could fail to open.
  const json::ParseOptions document{.max_depth = limits::DOCUMENT_JSON_DEPTH};
  const auto parsed = json::parse(*text, document);
  ASSERT_TRUE(parsed) << parsed.error().text();
  // Goes from the root object to "spreads" and its first element. The steps are not checked one by
  // one because the text was just written in that form.
  const auto back = json::read<Spread>((*parsed->if_object()->find("spreads")->if_array())[0]);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_TRUE(item_test_same(*back, spread));
  // The parse's own limit for text nested past it.
  const std::string deep = std::string(limits::DOCUMENT_JSON_DEPTH + 1, '[') + std::string(limits::DOCUMENT_JSON_DEPTH + 1, ']');
  // The text opens one array more than the limit allows, and the parse answers with an error.
  EXPECT_EQ(json::parse(deep, document).error().message, "recursion limit exceeded");
  // Cutting one character off each end leaves exactly DOCUMENT_JSON_DEPTH pairs, which parse, so
  // the limit itself is still allowed.
  EXPECT_TRUE(json::parse(deep.substr(1, deep.size() - 2), document));
}

// Groups past what any file may hold have no file: the save fails saying why, with no text at all,
// and a chain of any depth is refused without exhausting the stack, as text and as a value.
TEST(ItemJson, GroupsPastTheLimitDoNotSave) {
  Spread spread;
  // A third of the limit is enough because of the three levels for each group. Were the limit 302,
  // the division would give 100 groups taking 300 levels, and the four levels around them would
  // already make 304. What the division rounds off is at most 2, so this holds for any limit.
  spread.items.push_back(share(item_test_chain(limits::DOCUMENT_JSON_DEPTH / 3)));
  const auto text = item_test_document(spread);
  ASSERT_FALSE(text);
  const std::string why = "nesting deeper than " + std::to_string(limits::DOCUMENT_JSON_DEPTH) +
                          " levels of arrays and objects, which no reader of this program takes (key `";
  // Only the start of the message is compared. The key named after it depends on where the writer
  // reached the limit.
  EXPECT_EQ(text.error().message.substr(0, why.size()), why);
  // At three levels a group, this chain is some 30,000 levels deep. It is also destroyed when the
  // test ends, so freeing such a chain has to work as well.
  const Item very_deep = item_test_chain(10'000);
  // rfind with position 0 can match only at the start, so this checks what the text begins with.
  // The limit here is 127 because this write does not set the document's limit.
  EXPECT_EQ(compact(very_deep).rfind("error: nesting deeper than 127 levels", 0), 0u);
  const json::Value value = json::to_value(very_deep);  // the members past the limit become null
  ASSERT_TRUE(value.if_object());
}

// A long list is read in one pass, each item its own.
TEST(ItemJson, HundredThousandSiblings) {
  constexpr std::size_t count = 100'000;
  std::string text = R"({"id": 1, "pages": [], "items": [)";
  // One entry takes at most 47 characters: 40 fixed ones, up to 6 digits for the id and a comma.
  // 48 for each therefore leaves room for the opening and closing text, and the string does not
  // have to grow in the loop.
  text.reserve(count * 48);
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    // Ids start at 2 because the spread has id 1. The last one, for i = 99,999, is 100,001, which
    // is the `count + 1` checked at the end.
    text += R"({"id":)" + std::to_string(i + 2) + R"(,"layer":1,"path":{"subpaths":[]}})";
  }
  text += "]}";
  const auto spread = json::from_text<Spread>(text);
  ASSERT_TRUE(spread) << spread.error().text();
  ASSERT_EQ(spread->items.size(), count);
  EXPECT_EQ(spread->items.back()->id, ItemId{count + 1});
}

// A random item: every optional record and effect set or not, random numbers at both widths, text,
// graphic and group content with members `depth` groups down at most.
Item item_test_random(std::mt19937& rng, int depth) {
  // All random values come from the one generator passed by reference, so a seed gives the same
  // item again in the same build. The standard does not fix the output of its distributions, so
  // another library may make other items from that seed.
  auto coin = [&] { return (rng() & 1) != 0; };
  auto num = [&] { return std::uniform_real_distribution<double>(-1e4, 1e4)(rng); };
  auto f32 = [&] { return std::uniform_real_distribution<float>(0, 1)(rng); };
  // Half of the texts are empty, which tests the keys left out on writing. The others hold a
  // non-ASCII letter, and half of those also a quote and a line break, which JSON has to escape.
  auto text = [&] { return coin() ? std::string() : "t\u00e9" + std::to_string(rng() % 1000) + (coin() ? "\"\n" : ""); };
  // The remainder 6 matches the number of shapes, so the cast gives a valid one. The shape is
  // drawn apart from the content, so an item with the group shape may hold text.
  Item it(ItemId{rng()}, LayerId{rng() % 5}, static_cast<Shape>(rng() % 6), PathData{});
  if (coin()) {
    SubPath sp;
    sp.closed = coin();
    for (int a = 0; a < 3; ++a) sp.anchors.push_back(Anchor::corner(Point{num(), num()}));
    it.path.subpaths.push_back(sp);
  }
  it.name = text();
  it.xf = Affine{num(), num(), num(), num(), num(), num()};
  it.opacity = f32();
  // The remainder keeps the value within the blend modes there are, and so one that has a name to
  // be written by.
  it.blend = BlendMode(static_cast<BlendMode::Value>(rng() % BlendMode::count));
  it.object_style = text();
  it.label = text();
  it.alt_text = text();
  it.xml_tag = text();
  it.locked = coin(), it.hidden = coin(), it.nonprinting = coin(), it.isolate = coin(), it.knockout = coin();
  Effects& e = it.effects;
  if (coin()) e.drop_shadow = DropShadow{coin(), text(), f32(), num(), coin(), num(), num(), num()};
  if (coin()) e.feather = num();
  if (coin()) e.inner_shadow = InnerShadow{coin(), text(), f32(), num(), coin(), num(), num(), num()};
  if (coin()) e.outer_glow = OuterGlow{coin(), text(), f32(), num(), num()};
  if (coin()) e.gradient_feather = GradientFeather{coin(), coin(), num(), f32(), f32(), std::nullopt};
  // A separate toss, so the vector can be set while the rest of the feather keeps its defaults,
  // and the reverse.
  if (coin()) e.gradient_feather.vector = GradientLine{num(), num(), num(), num()};
  if (coin()) e.inner_glow = InnerGlow{coin(), text(), f32(), num(), num(), coin()};
  if (coin()) e.bevel = Bevel{coin(), num(), num(), num(), coin(), text(), f32(), text(), f32()};
  if (coin()) e.satin = Satin{coin(), text(), f32(), num(), num(), num(), coin()};
  // The -0.0 sends a negative zero through writing and reading next to an ordinary zero.
  if (coin()) e.directional_feather = DirectionalFeather{coin(), Sides{num(), 0, -0.0, num()}};
  if (coin()) it.overrides = ItemId{rng()};
  if (coin()) it.liquid = ObjectLiquid{coin(), coin(), coin(), coin(), coin(), coin()};
  if (coin()) it.export_options = ExportOptions{coin(), coin(), text(), coin()};
  if (coin()) it.form_field = FormField{static_cast<FieldKind>(rng() % 5), text(), text(), {text(), text()}, coin(), coin(), num()};
  if (coin()) it.live_caption = LiveCaption{ItemId{rng()}, text()};
  if (coin()) it.pdf_hidden_layers = {text(), "L"};
  // The inner toss decides about the poster alone, so media options occur both with and without
  // it.
  if (coin()) it.media = MediaOptions{coin(), coin(), coin(), coin() ? std::optional<AssetId>(AssetId{rng()}) : std::nullopt};
  if (coin()) it.button = coin() ? ButtonAction(ButtonAction::GoToPage{rng()}) : ButtonAction(ButtonAction::GoToUrl{text()});
  // The comma makes both assignments depend on the one toss. The active state runs from 0 to 3
  // although there are two states, and must come back unchanged even when it names none of them.
  if (coin()) it.states = {text(), text()}, it.active_state = rng() % 4;
  // Content stays unassigned for 0, and also for 3 once no depth is left.
  switch (rng() % 4) {
    case 1: it.content = TextFrame{StoryId{rng()}, {}}; break;
    case 2: {
      Graphic g;
      g.asset = AssetId{rng()};
      g.size = {num(), num()};
      g.fit_align = static_cast<std::uint8_t>(rng() % 9);
      it.content = g;
      break;
    }
    case 3:
      if (depth > 0) {
        std::vector<Shared<Item>> members;
        // Each level passes on one less, which ends the recursion. A group gets 0 to 2 members, so
        // empty groups occur, and a start at depth 3 makes at most 1 + 2 + 4 + 8 = 15 items.
        for (unsigned n = rng() % 3; n > 0; --n) members.push_back(share(item_test_random(rng, depth - 1)));
        it.content = Content::Group(std::move(members));
      }
      break;
    default: break;
  }
  return it;
}

// Random items read back equal from their file text (pretty), from their value tree, and as a group's
// members (buffered).
TEST(ItemJson, RandomItemsReadBackEqual) {
  // The seeds are fixed and each starts a new generator, so an item does not depend on those
  // before it and a failing seed from the message can be run alone.
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng(seed);
    const Item item = item_test_random(rng, 3);
    json::Writer w;
    json::write(w, item);
    const auto text = std::move(w).finish();
    ASSERT_TRUE(text) << "seed " << seed << ": " << text.error().text();
    const auto back = json::from_text<Item>(*text);
    ASSERT_TRUE(back) << "seed " << seed << ": " << back.error().text();
    EXPECT_TRUE(*back == item) << "seed " << seed;
    // Leaves out the text: the item becomes a value tree and is read from that, so a failure here
    // alone does not come from the writer or the parser.
    EXPECT_TRUE(*json::read<Item>(json::to_value(item)) == item) << "seed " << seed;
    // Reads the whole item in the buffered setting, which a group otherwise applies to its
    // members.
    EXPECT_TRUE(*json::read<Item>(json(*text), json::Setting::buffered) == item) << "seed " << seed;
  }
}

}  // namespace
}  // namespace qv
