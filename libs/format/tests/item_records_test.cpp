// The records a page item holds besides its path and paint: corner options, text frame options with
// type on a path, the placed graphic and the text wrap; and all of them in a file's layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/tests/json_test_util.hpp"
#include "base/tests/tool_util.hpp"
#include "format/corners.hpp"
#include "format/graphic.hpp"
#include "format/paint.hpp"
#include "format/path.hpp"
#include "format/tests/setting_cases.hpp"
#include "format/text_frame.hpp"
#include "format/wrap.hpp"
#include "test/source_dir.hpp"

namespace qv {
namespace {

using format::test::expect_settings;
using format::test::SettingCase;
using json::test::compact;
using json::test::error_of;
using json::test::json;

// The text of one corner without a shape, as written. The size shows as 0.0 because it is a
// floating point, even when the input says 0.
constexpr const char* kItemRecordsNoCorner = R"({"shape":"none","size":0.0})";

TEST(CornerOptionsJson, Reading) {
  // Four corners are written even when none of them has a shape, so default options do not shrink
  // to an empty object.
  const std::string none4 = std::string(R"({"corners":[)") + kItemRecordsNoCorner + "," + kItemRecordsNoCorner + "," + kItemRecordsNoCorner + "," +
                            kItemRecordsNoCorner + "]}";
  EXPECT_EQ(compact(CornerOptions{}), none4);
  const std::string shapes = "one of `none`, `rounded`, `inverseRounded`, `inset`, `bevel`, `fancy`";
  const std::string c = R"({"shape": "none", "size": 0})";
  // One corner too few and, below, one too many. The two lengths fail with different messages,
  // since a short array runs out while a long one has something left over.
  const std::string three = "[" + c + "," + c + "," + c + "]";
  const std::string five = "[" + c + "," + c + "," + c + "," + c + "," + c + "]";
  // Mixes the accepted spellings in one input: a corner as an array, a corner with its keys in
  // reverse and its shape as a one-key object, and the unknown keys "radius" and "version", which
  // are skipped. A negative size passes unchanged.
  const std::string four_text = R"({"corners": [["bevel", 6], {"size": 12, "shape": {"fancy": null}, "radius": 3},)"
                                R"( {"shape": "rounded", "size": -2}, {"shape": "inset", "size": 0.5}], "version": 2})";
  // What both the mixed input and the all-array input must come to: objects with shape first, so
  // ["bevel", 6] becomes {"shape":"bevel","size":6.0}.
  const std::string four_written =
      R"({"corners":[{"shape":"bevel","size":6.0},{"shape":"fancy","size":12.0},{"shape":"rounded","size":-2.0},)"
      R"({"shape":"inset","size":0.5}]})";
  // Result for the one case in the table that fails in a direct read but succeeds in a buffered
  // one, where {"fancy": {}} counts as the plain name.
  const std::string buffered_fancy = std::string(R"({"corners":[{"shape":"fancy","size":1.0},)") + kItemRecordsNoCorner + "," +
                                     kItemRecordsNoCorner + "," + kItemRecordsNoCorner + "]}";
  // A case holds the input, the expected text and, where a buffered read differs, a third text for
  // it. Surplus elements differ in wording: "fewer elements in array" directly, "4 elements in
  // sequence" buffered. In the cases on single corners the trailing 1, 2, 3 are no corners at all;
  // the error still comes from the first element, which shows that reading stops at the first
  // failure.
  const SettingCase cases[] = {
      {"{\"corners\": [" + c + "," + c + "," + c + "," + c + "]}", none4},
      {four_text, four_written},
      {"[[[\"bevel\", 6], [\"fancy\", 12], [\"rounded\", -2], [\"inset\", 0.5]]]", four_written},
      {(R"({"corners": )" + three + "}"), "invalid length 3, expected an array of length 4"},
      {R"({"corners": []})", "invalid length 0, expected an array of length 4"},
      {(R"({"corners": )" + five + "}"), "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"corners": null})", "invalid type: null, expected an array of length 4"},
      {R"({"corners": {"0": {}}})", "invalid type: map, expected an array of length 4"},
      {"{}", "missing field `corners`"},
      {"[]", "invalid length 0, expected struct CornerOptions with 1 element"},
      {("[" + three + ", 1]"), "invalid length 3, expected an array of length 4"},
      {(R"([[{"shape": "fancy", "size": 1}, )" + c + "," + c + "," + c + "], 1]"),
       "invalid length 2, expected fewer elements in array", "invalid length 2, expected 1 element in sequence"},
      {R"("corners")", R"(invalid type: string "corners", expected struct CornerOptions)"},
      // The corners themselves.
      {R"({"corners": [{"size": 4}, 1, 2, 3]})", "missing field `shape`"},
      {R"({"corners": [{}, 1, 2, 3]})", "missing field `shape`"},
      {R"({"corners": [{"shape": "inset"}, 1, 2, 3]})", "missing field `size`"},
      {R"({"corners": [{"shape": "Rounded", "size": 1}, 1, 2, 3]})", "unknown variant `Rounded`, expected " + shapes},
      {R"({"corners": [{"shape": {"fancy": 1}, "size": 1}, 1, 2, 3]})", "invalid type: integer `1`, expected unit"},
      {(R"({"corners": [{"shape": {"fancy": {}}, "size": 1}, )" + c + "," + c + "," + c + "]}"),
       "invalid type: map, expected unit", buffered_fancy},
      {R"({"corners": [{"shape": {}, "size": 1}, 1, 2, 3]})", "invalid value: map, expected map with a single key"},
      {R"({"corners": [{"shape": 1, "size": 1}, 1, 2, 3]})", "invalid type: integer `1`, expected string or map"},
      {R"({"corners": [{"shape": "none", "size": "1"}, 1, 2, 3]})", R"(invalid type: string "1", expected f64)"},
      {R"({"corners": [["bevel"], 1, 2, 3]})", "invalid length 1, expected struct Corner with 2 elements"},
      {R"({"corners": [["bevel", 6, 1], 1, 2, 3]})", "invalid length 3, expected fewer elements in array",
       "invalid length 3, expected 2 elements in sequence"},
  };
  // The input is read as a whole CornerOptions, so an inner error such as a missing `shape` has to
  // come out unchanged, without a prefix for the corner it was found in.
  expect_settings<CornerOptions>(cases);
  // A repeated key is not an error: the later size, 2, replaces the 1.
  const auto last_size = json::read<Corner>(json(R"({"shape": "none", "size": 1, "size": 2})"));
  EXPECT_EQ(last_size, (Corner{CornerShape::none, 2}));
}

// The text of default options, with the keys in the order that the array form uses for its
// positions. The two optional members, baselineGrid and path, are absent here because they are
// left out when empty.
constexpr const char* kItemRecordsDefaultOptions =
    R"({"columns":1,"columnsKind":"fixedNumber","gutter":12.0,"columnWidth":0.0,"balanceColumns":false,)"
    R"("inset":[0.0,0.0,0.0,0.0],"verticalJustification":"top","vjParagraphSpacingLimit":0.0,)"
    R"("firstBaseline":"ascent","firstBaselineMin":0.0,"ignoreWrap":false,"autoSize":"off","autoSizeRef":4,)"
    R"("columnRule":false,"columnRuleWeight":1.0,"columnRuleColor":"[Black]","columnRuleTint":1.0,)"
    R"("columnRuleOffset":0.0,"columnRuleTopInset":0.0,"columnRuleBottomInset":0.0})";

// The default options' text with one member's text replaced (`from` by `to`) and members added at the end.
std::string item_records_options(std::string_view from = "", std::string_view to = "", std::string_view added = "") {
  // Starts from the full default text, so a case states just the member it changes and the other
  // members are checked along with it.
  std::string s = kItemRecordsDefaultOptions;
  // Replaces the first occurrence. `from` has to be in the default text, since replace() throws
  // when find() gives npos. It includes the quotes and the key where a bare value would be
  // ambiguous, as with `"gutter":12.0`.
  if (!from.empty()) s.replace(s.find(from), from.size(), to);
  // Inserts before the closing brace, so `added` must begin with its own comma, as in
  // `,"baselineGrid":[0.0,14.0]`. An empty `added` changes nothing.
  s.insert(s.size() - 1, added);
  return s;
}

TEST(TextFrameOptionsJson, Reading) {
  const std::string vjs = "one of `top`, `center`, `bottom`, `justify`";
  // No member is required, so {} and [] give the defaults, and a shorter array fills the first
  // members: [3, "fixedWidth", 6, 120] sets columns, columnsKind, gutter and columnWidth. Keys are
  // matched with their case, so "Columns" is skipped as unknown. Numbers are held to the range of
  // their type and not to what makes sense: 0 columns and an autoSizeRef of 9 pass, 4294967296 and
  // 256 do not. The tint is 32 bits wide, so 1e39 is too large, and 0.3 is written back as 0.3
  // without the digits of a wider type.
  const SettingCase cases[] = {
      {"{}", kItemRecordsDefaultOptions},
      {"[]", kItemRecordsDefaultOptions},
      {R"({"vertical": true, "Columns": 3})", kItemRecordsDefaultOptions},
      {"[3]", item_records_options(R"("columns":1)", R"("columns":3)")},
      {R"([3, "fixedWidth", 6, 120])",
       item_records_options(R"("columns":1,"columnsKind":"fixedNumber","gutter":12.0,"columnWidth":0.0)",
                            R"("columns":3,"columnsKind":"fixedWidth","gutter":6.0,"columnWidth":120.0)")},
      {R"({"columns": 0})", item_records_options(R"("columns":1)", R"("columns":0)")},
      {R"({"columns": 4294967295})", item_records_options(R"("columns":1)", R"("columns":4294967295)")},
      {R"({"columns": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"columns": 2.0})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"columns": 2e0})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"columns": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"inset": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
      {R"({"inset": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"inset": 5})", "invalid type: integer `5`, expected an array of length 4"},
      {R"({"inset": [1, 2, 3, 4]})", item_records_options("[0.0,0.0,0.0,0.0]", "[1.0,2.0,3.0,4.0]")},
      {R"({"baselineGrid": null, "path": null})", kItemRecordsDefaultOptions},
      {R"({"baselineGrid": [0, 14]})", item_records_options("", "", R"(,"baselineGrid":[0.0,14.0])")},
      {R"({"baselineGrid": [0]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"baselineGrid": [0, 14, 1]})", "invalid length 3, expected fewer elements in array",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"path": {}})", item_records_options("", "", R"(,"path":{"start":0.0,"flip":false,"align":"baseline"})")},
      {R"({"verticalJustification": "Top"})", "unknown variant `Top`, expected " + vjs},
      {R"({"verticalJustification": {"center": null}})", item_records_options(R"("top")", R"("center")")},
      {R"({"verticalJustification": {"center": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"verticalJustification": {"center": {}}})", "invalid type: map, expected unit",
       item_records_options(R"("top")", R"("center")")},
      {R"({"gutter": 6, "gutter": 8})", item_records_options(R"("gutter":12.0)", R"("gutter":8.0)")},
      {R"({"autoSizeRef": 9})", item_records_options(R"("autoSizeRef":4)", R"("autoSizeRef":9)")},
      {R"({"autoSizeRef": 256})", "invalid value: integer `256`, expected u8"},
      {R"({"columnRuleTint": 0.3})", item_records_options(R"("columnRuleTint":1.0)", R"("columnRuleTint":0.3)")},
      {R"({"columnRuleTint": 1e39})",
       "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {R"({"gutter": "12"})", R"(invalid type: string "12", expected f64)"},
      {R"({"gutter": null})", "invalid type: null, expected f64"},
      {R"({"balanceColumns": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"columnRuleColor": null})", "invalid type: null, expected a string"},
      {"[1, \"fixedNumber\", 12, 0, false, [0, 0, 0, 0], \"top\", 0, \"ascent\", 0, false, \"off\", 4, false, 1,"
       " \"[Black]\", 1, 0, 0, 0, null, null, 1]",
       "invalid length 23, expected fewer elements in array", "invalid length 23, expected 22 elements in sequence"},
      {"null", "invalid type: null, expected struct TextFrameOptions"},
  };
  expect_settings<TextFrameOptions>(cases);
  // Twenty members are written by default. With baselineGrid and path that makes the 22 elements
  // which the message for the overlong array names.
  EXPECT_EQ(json(kItemRecordsDefaultOptions).if_object()->size(), 20u);
  // The defaults of the C++ type and the defaults filled in by reading {} have to be the same
  // text, or an options object would change by being left out of a file.
  EXPECT_EQ(compact(TextFrameOptions{}), kItemRecordsDefaultOptions);
}

TEST(PathTypeJson, Reading) {
  const std::string aligns = "one of `baseline`, `ascender`, `descender`, `center`";
  // An absent `end` is not written, and null counts as absent. In the array form null is still
  // needed to hold its place: in [8, null, true, "descender"] it keeps `true` at flip and the name
  // at align. No order is imposed on the two numbers, so an end of -10 with a start of -5 is kept.
  const SettingCase cases[] = {
      {"{}", R"({"start":0.0,"flip":false,"align":"baseline"})"},
      {"[]", R"({"start":0.0,"flip":false,"align":"baseline"})"},
      {R"({"start": 10, "end": null, "flip": true, "spacing": 2})", R"({"start":10.0,"flip":true,"align":"baseline"})"},
      {R"({"start": 5, "end": 120.5, "align": "center"})", R"({"start":5.0,"end":120.5,"flip":false,"align":"center"})"},
      {R"({"start": -5, "end": -10})", R"({"start":-5.0,"end":-10.0,"flip":false,"align":"baseline"})"},
      {R"({"align": {"center": null}})", R"({"start":0.0,"flip":false,"align":"center"})"},
      {R"({"align": "Center"})", "unknown variant `Center`, expected " + aligns},
      {R"({"align": "middle"})", "unknown variant `middle`, expected " + aligns},
      {R"([8, null, true, "descender"])", R"({"start":8.0,"flip":true,"align":"descender"})"},
      {"[24]", R"({"start":24.0,"flip":false,"align":"baseline"})"},
      {R"([8, null, true, "descender", 1])", "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"start": "12"})", R"(invalid type: string "12", expected f64)"},
      {R"({"end": "12"})", R"(invalid type: string "12", expected f64)"},
      {R"({"flip": 0})", "invalid type: integer `0`, expected a boolean"},
      {"7", "invalid type: integer `7`, expected struct PathType"},
  };
  expect_settings<PathType>(cases);
  // For a floating-point member 12 and 12.0 are the same value, unlike the integer members, where
  // 2.0 is refused.
  EXPECT_EQ(json::read<PathType>(json(R"({"start": 12})")), json::read<PathType>(json(R"({"start": 12.0})")));
}

// The input names just asset, size and xf; autoFit, fitAlign 4 and the zero crop are defaults
// filled in on reading and always written out.
constexpr const char* kItemRecordsGraphic =
    R"({"asset":9,"size":[100.0,50.0],"xf":[1.0,0.0,0.0,1.0,0.0,0.0],"autoFit":"none","fitAlign":4,)"
    R"("crop":[0.0,0.0,0.0,0.0]})";

TEST(GraphicJson, Reading) {
  const std::string fittings =
      "one of `none`, `fillProportionally`, `fitProportionally`, `fitContentToFrame`, `centerContent`";
  // The first three members are required and the last three are not, so an array of three is
  // enough and one of two fails. Missing members are reported in declaration order, `asset` before
  // `size` before `xf`. A wrong value comes before that: {"asset": 9.5} reports the 9.5 and not
  // the missing size. Negative sizes and asset 0 are taken as they are.
  const SettingCase cases[] = {
      {R"({"asset": 9, "size": [100, 50], "xf": [1, 0, 0, 1, 0, 0]})", kItemRecordsGraphic},
      {R"({"xf": [1, 0, 0, 1, 0, 0], "size": [100.0, 50.0], "opacity": 0.5, "asset": 9})", kItemRecordsGraphic},
      {R"([9, [100, 50], [1, 0, 0, 1, 0, 0]])", kItemRecordsGraphic},
      {R"([9, [100, 50], [1, 0, 0, 1, 0, 0], "none", 4, [0, 0, 0, 0]])", kItemRecordsGraphic},
      {R"({"asset": 0, "size": [0, -1], "xf": [2, 0.5, -0.5, 2, 10, 20.25], "autoFit": {"fitProportionally": null},)"
       R"( "fitAlign": 9, "crop": [1, -2, 3.5, 0]})",
       R"({"asset":0,"size":[0.0,-1.0],"xf":[2.0,0.5,-0.5,2.0,10.0,20.25],"autoFit":"fitProportionally",)"
       R"("fitAlign":9,"crop":[1.0,-2.0,3.5,0.0]})"},
      {R"({"asset": 9, "xf": [1, 0, 0, 1, 0, 0]})", "missing field `size`"},
      {R"({"size": [1, 1]})", "missing field `asset`"},
      {R"({"asset": 9, "size": [1, 1]})", "missing field `xf`"},
      {R"({"asset": 9, "size": {"width": 1, "height": 1}, "xf": []})", "invalid type: map, expected a tuple of size 2"},
      {R"({"asset": 9, "size": [100], "xf": []})", "invalid length 1, expected a tuple of size 2"},
      {R"({"asset": 9, "size": [100, 50, 1], "xf": [1, 0, 0, 1, 0, 0]})",
       "invalid length 3, expected fewer elements in array", "invalid length 3, expected 2 elements in sequence"},
      {R"({"asset": 9, "size": [100, 50], "xf": [1, 0, 0, 1, 0]})", "invalid length 5, expected an array of length 6"},
      {R"({"asset": 9, "size": [100, 50], "xf": [1, 0, 0, 1, 0, 0, 0]})",
       "invalid length 7, expected fewer elements in array", "invalid length 7, expected 6 elements in sequence"},
      {R"({"asset": 9, "size": [100, 50], "xf": {"a": 1}})", "invalid type: map, expected an array of length 6"},
      {R"({"asset": 9, "size": [100, 50], "xf": [1, 0, 0, 1, 0, "0"]})", R"(invalid type: string "0", expected f64)"},
      {R"({"asset": 9.5})", "invalid type: floating point `9.5`, expected u64"},
      {R"({"asset": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"fitAlign": 256})", "invalid value: integer `256`, expected u8"},
      {R"({"fitAlign": 4.0})", "invalid type: floating point `4.0`, expected u8"},
      {R"({"autoFit": "FitProportionally"})", "unknown variant `FitProportionally`, expected " + fittings},
      {R"({"autoFit": null})", "invalid type: null, expected string or map"},
      {R"({"autoFit": {}})", "invalid value: map, expected map with a single key"},
      {R"({"crop": null})", "invalid type: null, expected an array of length 4"},
      {R"({"crop": [1, 2]})", "invalid length 2, expected an array of length 4"},
      {R"([9, [100, 50]])", "invalid length 2, expected struct Graphic with 6 elements"},
      {R"([9, [100, 50], [1, 0, 0, 1, 0, 0], "none", 4, [0, 0, 0, 0], 1])",
       "invalid length 7, expected fewer elements in array", "invalid length 7, expected 6 elements in sequence"},
      {"true", "invalid type: boolean `true`, expected struct Graphic"},
  };
  // Runs both ways of reading; the third text in four of the cases exists because an overlong
  // array is worded differently when it comes from buffered content.
  expect_settings<Graphic>(cases);
}

// A table cell's optional graphic: null is none, written as null by itself (the cell leaves it out).
TEST(GraphicJson, OptionalGraphicOfCells) {
  using Cell = std::optional<Graphic>;
  const auto none = json::read<Cell>(json("null"));
  // There are two layers to look through: the read has to succeed, and then the optional inside it
  // has to be empty. Testing the outer one alone would not tell null from a graphic.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  const auto some = json::read<Cell>(json(R"([9, [100, 50], [1, 0, 0, 1, 0, 0]])"));
  // Success and presence are both asserted first, as the comparison below dereferences both
  // layers.
  ASSERT_TRUE(some && *some);
  EXPECT_EQ(compact(**some), kItemRecordsGraphic);
  EXPECT_EQ(compact(Cell()), "null");
  // Just null means no graphic. An empty array is taken as an attempt at one and fails, because
  // the required members are missing.
  EXPECT_EQ(error_of(json::read<Cell>(json("[]"))), "invalid length 0, expected struct Graphic with 6 elements");
}

// A graphic frame's content holds the graphic's keys beside its tag, read from what followed the tag.
TEST(GraphicJson, KeysBesideATag) {
  // Kept in a variable because the source made from it below works on its members, which have to
  // stay alive during the read. The fitAlign of 2 differs from the default 4, so a dropped key
  // would show.
  const json::Value content =
      json(R"({"type": "graphic", "asset": 9, "size": [100, 50], "xf": [1, 0, 0, 1, 0, 0], "fitAlign": 2})");
  // Calls the codec on a Source instead of a whole Value, since the object also carries the tag,
  // whose key is passed along by name. The setting is buffered, as the content is already parsed
  // when the tag decides its type.
  const auto g = json::Codec<Graphic>::read_source(
      json::Source::object(content.if_object()->members(), "type"), json::Setting::buffered);
  ASSERT_TRUE(g) << g.error().text();
  EXPECT_EQ(g->fit_align, 2);
  json::Writer w(json::Layout::compact);
  // The object is opened and closed here because write_members adds the keys alone. That is what
  // lets the tag stand first in the same object as the graphic's members.
  w.begin_object();
  w.key("type");
  w.string("graphic");
  json::Codec<Graphic>::write_members(w, *g);
  w.end_object();
  // The optional members appear here as well, with fitAlign at the 2 that was read.
  EXPECT_EQ(*std::move(w).finish(),
            R"({"type":"graphic","asset":9,"size":[100.0,50.0],"xf":[1.0,0.0,0.0,1.0,0.0,0.0],"autoFit":"none",)"
            R"("fitAlign":2,"crop":[0.0,0.0,0.0,0.0]})");
  const json::Value short_content = json(R"(["graphic", 9, [1, 1]])");
  // In the array form the tag is element 0 and is cut off before reading. What remains is [9, [1,
  // 1]], so the message says length 2 and not 3. The span owns nothing and points into
  // short_content.
  const auto rest = std::span<const json::Value>(*short_content.if_array()).subspan(1);
  EXPECT_EQ(error_of(json::Codec<Graphic>::read_source(json::Source::array(rest), json::Setting::buffered)),
            "invalid length 2, expected struct Graphic with 6 elements");
}

// The text of a wrap with defaults throughout. All four members are written even then.
constexpr const char* kItemRecordsNoWrap = R"({"mode":"none","offsets":[0.0,0.0,0.0,0.0],"invert":false,"side":"bothSides"})";

TEST(TextWrapJson, Reading) {
  const std::string modes = "one of `none`, `boundingBox`, `contour`, `jumpObject`, `jumpToNextColumn`";
  const std::string sides = "one of `bothSides`, `rightSide`, `leftSide`, `towardsSpine`, `awayFromSpine`, `largestArea`";
  // All members have defaults, so ["contour"] sets the mode and leaves the rest. "offset" is not
  // "offsets" and is skipped, which leaves the zeros in place without an error. A wrong name as a
  // value is an error, though: "both" is refused and not taken for `bothSides`. Offsets may be
  // negative, and 1e3 is written as 1000.0.
  const SettingCase cases[] = {
      {"{}", kItemRecordsNoWrap},
      {"[]", kItemRecordsNoWrap},
      {R"({"offset": 3})", kItemRecordsNoWrap},
      {R"({"mode": "contour", "offsets": [6, 3, 6, 3]})",
       R"({"mode":"contour","offsets":[6.0,3.0,6.0,3.0],"invert":false,"side":"bothSides"})"},
      {R"({"offsets": [1.5, 0, -2, 1e3]})", R"({"mode":"none","offsets":[1.5,0.0,-2.0,1000.0],"invert":false,"side":"bothSides"})"},
      {R"(["jumpObject", [0, 0, 12, 0], true, "largestArea"])",
       R"({"mode":"jumpObject","offsets":[0.0,0.0,12.0,0.0],"invert":true,"side":"largestArea"})"},
      {R"(["contour"])", R"({"mode":"contour","offsets":[0.0,0.0,0.0,0.0],"invert":false,"side":"bothSides"})"},
      {R"({"side": {"leftSide": null}, "mode": "jumpToNextColumn"})",
       R"({"mode":"jumpToNextColumn","offsets":[0.0,0.0,0.0,0.0],"invert":false,"side":"leftSide"})"},
      {R"({"side": {"leftSide": {}}})", "invalid type: map, expected unit",
       R"({"mode":"none","offsets":[0.0,0.0,0.0,0.0],"invert":false,"side":"leftSide"})"},
      {R"({"offsets": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
      {R"({"offsets": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"offsets": 4})", "invalid type: integer `4`, expected an array of length 4"},
      {R"({"mode": "BoundingBox"})", "unknown variant `BoundingBox`, expected " + modes},
      {R"({"side": "both"})", "unknown variant `both`, expected " + sides},
      {R"({"mode": 1})", "invalid type: integer `1`, expected string or map"},
      {R"({"side": {"leftSide": null, "rightSide": null}})", "invalid value: map, expected map with a single key"},
      {R"({"invert": 0})", "invalid type: integer `0`, expected a boolean"},
      {R"(["none", [0, 0, 0, 0], false, "bothSides", 1])", "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {"null", "invalid type: null, expected struct TextWrap"},
  };
  expect_settings<TextWrap>(cases);
  // The later of two equal keys wins for an enumeration too, even when the first one was the
  // default.
  EXPECT_EQ(json::read<TextWrap>(json(R"({"mode": "none", "mode": "contour"})"))->mode, WrapMode::contour);
}

// A page item's records side by side, under keys of their own, for the fixture below.
struct ItemRecordsFixture {
  PathData path;
  Fill fill;
  Stroke stroke;
  // A second stroke under its own key, so that the fixture can hold two different strokes in one
  // file.
  Stroke empty_pattern;
  CornerOptions corners;
  TextFrameOptions options;
  Graphic graphic;
  // Optional in the way a table cell's graphic is, beside the required `graphic` above, so both
  // forms go through the same file.
  std::optional<Graphic> cell_graphic;
  TextWrap wrap;
  // Compares member by member. The file test relies on it to set the direct read, the buffered
  // read and the texts read back against each other, so a member added here is compared without
  // further work.
  bool operator==(const ItemRecordsFixture&) const = default;
};

// Ties each member to its key and fixes the order in which they are written, which has to match
// the key order in the expected Python text. Path, corners and graphic must be present in the
// input; the others may be missing. A member added to the struct needs an entry here, or it is
// neither read nor written.
constexpr auto item_records_fixture_record = json::record<ItemRecordsFixture>(
    "ItemRecordsFixture", json::required_field<&ItemRecordsFixture::path>("path"),
    json::field<&ItemRecordsFixture::fill>("fill"), json::field<&ItemRecordsFixture::stroke>("stroke"),
    json::field<&ItemRecordsFixture::empty_pattern>("emptyPattern"),
    json::required_field<&ItemRecordsFixture::corners>("corners"),
    json::field<&ItemRecordsFixture::options>("options"), json::required_field<&ItemRecordsFixture::graphic>("graphic"),
    json::field<&ItemRecordsFixture::cell_graphic>("cellGraphic"), json::field<&ItemRecordsFixture::wrap>("wrap"));

}  // namespace
}  // namespace qv

// Specialises the codec outside the unnamed namespace, as a template can be specialised only in a
// namespace that encloses it. It has to stand before the first read or write of the fixture, since
// that use would otherwise instantiate the general template.
template <>
struct qv::json::Codec<qv::ItemRecordsFixture> : qv::json::RecordCodec<qv::item_records_fixture_record> {};

namespace qv {
namespace {

std::string item_records_file(const char* name) {
  // The path is built from the source directory, so the test does not depend on the directory it
  // is started in.
  const std::vector<std::uint8_t> bytes = test::read_file(std::filesystem::path(QV_SOURCE_DIR) / "libs/format/tests/data" / name);
  // Copies the bytes one for one, so non-ASCII letters and line ends reach the comparison as they
  // are in the file.
  return std::string(bytes.begin(), bytes.end());
}

// The records of tests/data/item_records.json as a file holds them. The expected text is what Python's
// json.dumps(value, indent=2, ensure_ascii=False) makes of the value written (keys in the order
// written): the layout, the keys, the strings (unescaped non-ASCII letters) and every value but the
// numbers, whose forms differ between the two writers and are masked, are Python's.
TEST(ItemRecordsJson, FileLayoutIsPythons) {
  // Parsed once and read twice, so a difference between the two results can come only from the
  // setting.
  const json::Value input = json(item_records_file("item_records.json"));
  const auto direct = json::read<ItemRecordsFixture>(input, json::Setting::direct);
  ASSERT_TRUE(direct) << direct.error().text();
  const auto buffered = json::read<ItemRecordsFixture>(input, json::Setting::buffered);
  ASSERT_TRUE(buffered) << buffered.error().text();
  // The input has to avoid what the two settings treat differently, such as {} as the value in an
  // enumeration's one-key object.
  EXPECT_EQ(*buffered, *direct);

  // Made without a layout argument, in contrast to the compact writer above: this is the indented
  // form of a file, which is what the Python text shows.
  json::Writer w;
  json::write(w, *direct);
  const auto text = std::move(w).finish();
  ASSERT_TRUE(text) << text.error().text();
  const std::string python = item_records_file("item_records.python.json");
  // Stops here when the expected text has no content, before the comparisons that need it.
  ASSERT_FALSE(python.empty());
  // Masks the numbers on both sides, so 1e-07 against 1e-7 would not count as a difference, while
  // a missing key, another order or another indent does.
  EXPECT_EQ(json::test::mask_numbers(*text), json::test::mask_numbers(python));
  // The numbers themselves, and what was left out, read back to the same records.
  EXPECT_EQ(json::from_text<ItemRecordsFixture>(*text), *direct);
  // Closes the gap the masking leaves: a wrong number in the output would pass the text comparison
  // but would not read back to an equal record. Reading the Python text as well shows that its
  // spelling of the numbers gives the same values.
  EXPECT_EQ(json::from_text<ItemRecordsFixture>(python), *direct);
}

}  // namespace
}  // namespace qv
