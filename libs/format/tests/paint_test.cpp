/*
 * Checks the JSON form of Fill and Stroke: which inputs are accepted, which defaults fill the
 * gaps, what is written back and which message a refusal gives. The reading tables go through
 * expect_settings, and the stroke tables build their expected texts with paint_test_stroke from
 * one list of default members. Further tests send values from memory to text and back, covering
 * extreme numbers, a very long dash pattern and deeply nested unknown keys. The last test compares
 * the digits written for thousands of 32-bit tints with those numpy gives.
 */
#include "format/paint.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/tests/json_test_util.hpp"
#include "base/tests/tool_util.hpp"
#include "format/tests/float_digits.hpp"
#include "format/tests/setting_cases.hpp"

namespace qv {
namespace {

using format::test::expect_settings;
using format::test::SettingCase;
using json::test::compact;
using json::test::json;

// The gradient angle and vector are missing from this text because they are unset by default, and
// unset values are left out. The overprint flag is written even when it is false.
constexpr const char* kPaintTestDefaultFill = R"({"swatch":"[None]","tint":1.0,"overprint":false})";

TEST(FillJson, Reading) {
  // A case with two strings expects the same outcome in both settings; a third string gives the
  // outcome of the second setting where the two differ. Every field has a default, so an empty
  // object, an empty array and a short array all read. Keys are case-sensitive, which makes
  // "Swatch" an unknown key that leaves the swatch at [None]. Null means unset for the gradient
  // members but is refused for the tint, the swatch and other plain values.
  const SettingCase cases[] = {
      {"{}", kPaintTestDefaultFill},
      {"[]", kPaintTestDefaultFill},
      {R"({"gradientAngle": null, "gradientVector": null, "Swatch": "x", "gradient": [1]})", kPaintTestDefaultFill},
      {R"({"overprint": true, "gradientVector": [0, 0, 100, 0], "gradientAngle": 90, "swatch": "[Black]"})",
       R"({"swatch":"[Black]","tint":1.0,"gradientAngle":90.0,"gradientVector":[0.0,0.0,100.0,0.0],"overprint":true})"},
      // Tints: 32 bits, fewest digits; no clamping.
      {R"({"tint": 0.3})", R"({"swatch":"[None]","tint":0.3,"overprint":false})"},
      {R"({"tint": 12})", R"({"swatch":"[None]","tint":12.0,"overprint":false})"},
      {R"({"tint": 0})", R"({"swatch":"[None]","tint":0.0,"overprint":false})"},
      {R"({"tint": 50})", R"({"swatch":"[None]","tint":50.0,"overprint":false})"},
      {R"({"tint": 0.1, "tint": 0.7})", R"({"swatch":"[None]","tint":0.7,"overprint":false})"},
      {R"({"tint": 3.4028235e38})", R"({"swatch":"[None]","tint":3.4028235e+38,"overprint":false})"},
      // Beyond the 32-bit range a tint would be an infinity no save can write.
      {R"({"tint": 1e39})",
       "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {R"({"tint": -3.5e38})",
       "invalid value: floating point `-350000000000000000000000000000000000000.0`, expected f32"},
      {R"({"tint": "0.5"})", R"(invalid type: string "0.5", expected f32)"},
      {R"({"tint": null})", "invalid type: null, expected f32"},
      {R"({"gradientVector": [0, 0, 100]})", "invalid length 3, expected an array of length 4"},
      {R"({"gradientVector": [0, 0, 100, 0, 5]})", "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"gradientVector": [0, 0, "100", 0]})", R"(invalid type: string "100", expected f64)"},
      {R"({"gradientVector": {"x1": 0}})", "invalid type: map, expected an array of length 4"},
      {R"({"gradientAngle": "90"})", R"(invalid type: string "90", expected f64)"},
      {R"({"overprint": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"swatch": null})", "invalid type: null, expected a string"},
      {R"(["[Black]"])", R"({"swatch":"[Black]","tint":1.0,"overprint":false})"},
      {R"(["[Black]", 0.5, null, [0, 0, 10, 10], true])",
       R"({"swatch":"[Black]","tint":0.5,"gradientVector":[0.0,0.0,10.0,10.0],"overprint":true})"},
      {R"(["[Black]", 0.5, null, null, true, 1])", "invalid length 6, expected fewer elements in array",
       "invalid length 6, expected 5 elements in sequence"},
      {"null", "invalid type: null, expected struct Fill"},
      {R"("[Black]")", R"(invalid type: string "[Black]", expected struct Fill)"},
  };
  expect_settings<Fill>(cases);
}

// The default stroke's text with some values changed and, at the end, members added.
std::string paint_test_stroke(std::initializer_list<std::pair<std::string_view, std::string_view>> changed = {},
                              std::string_view added = "") {
  // These stand in the order in which a stroke is written, and the expected texts are compared as
  // strings, so a new or moved member must take the same place here. The values are raw JSON, so a
  // string value carries its own quotes.
  std::pair<std::string_view, std::string_view> members[] = {
      {"swatch", R"("[Black]")"}, {"tint", "1.0"},        {"weight", "1.0"},        {"type", R"({"kind":"solid"})"},
      {"align", R"("center")"},   {"cap", R"("butt")"},   {"join", R"("miter")"},   {"miterLimit", "4.0"},
      {"start", R"("none")"},     {"end", R"("none")"},   {"gapSwatch", R"("[None]")"}, {"gapTint", "1.0"},
      {"overprint", "false"},
  };
  std::string out = "{";
  // Values are replaced in place in this local array, so one call doesn't affect the next. A
  // changed key that matches no member has no effect, because only the listed members are written.
  for (auto& [key, value] : members) {
    for (const auto& [k, v] : changed)
      if (k == key) value = v;
    // The text starts as a lone brace, so a length above 1 means that a member is already there
    // and a comma is due.
    if (out.size() > 1) out += ',';
    out += '"' + std::string(key) + "\":" + std::string(value);
  }
  // The added text goes in as it is, so it must begin with its own comma, as in
  // ,"gapOverprint":true.
  return out + std::string(added) + "}";
}

TEST(StrokeJson, Reading) {
  // Only the shared tail of the message for a wrong alignment, kept apart so that the table line
  // stays short.
  const std::string aligns = "one of `center`, `inside`, `outside`";
  // Expected texts name only what differs from the default stroke. A repeated key keeps its last
  // value, so weight 2 followed by weight 0.5 reads as 0.5. Negative weights and miter limits and
  // a tint of 50 are kept as given, since reading doesn't clamp them. An enum value may be a plain
  // string or an object with one key holding null, so {"inside": null} equals "inside".
  const SettingCase cases[] = {
      {"{}", paint_test_stroke()},
      {"[]", paint_test_stroke()},
      {R"({"gapOverprint": false, "color": "x", "Swatch": "y"})", paint_test_stroke()},
      {R"({"gapOverprint": true})", paint_test_stroke({}, R"(,"gapOverprint":true)")},
      {R"(["[None]", 0.5])", paint_test_stroke({{"swatch", R"("[None]")"}, {"tint", "0.5"}})},
      {R"({"tint": 0.3, "weight": 2, "weight": 0.5})",
       paint_test_stroke({{"tint", "0.3"}, {"weight", "0.5"}})},
      {R"({"type": {"kind": "dashed", "pattern": [3, 3]}, "align": {"inside": null}, "start": "barbed",)"
       R"( "end": {"circleSolid": null}, "cap": "round", "join": "bevel", "miterLimit": -1, "gapSwatch": "[Paper]",)"
       R"( "gapTint": 0.25, "overprint": true, "gapOverprint": true, "swatch": "Blue", "tint": 50, "weight": -2})",
       R"({"swatch":"Blue","tint":50.0,"weight":-2.0,"type":{"kind":"dashed","pattern":[3.0,3.0]},"align":"inside",)"
       R"("cap":"round","join":"bevel","miterLimit":-1.0,"start":"barbed","end":"circleSolid","gapSwatch":"[Paper]",)"
       R"("gapTint":0.25,"overprint":true,"gapOverprint":true})"},
      // A stroke type's kind may be its index in a group member only.
      {R"({"type": {"kind": 1, "pattern": [3, 3]}})", "invalid type: integer `1`, expected variant identifier",
       paint_test_stroke({{"type", R"({"kind":"dashed","pattern":[3.0,3.0]})"}})},
      {R"({"align": {"inside": {}}})", "invalid type: map, expected unit",
       paint_test_stroke({{"align", R"("inside")"}})},
      {R"({"align": "Center"})", "unknown variant `Center`, expected " + aligns},
      {R"({"align": {"inside": null, "center": null}})", "invalid value: map, expected map with a single key"},
      {R"({"start": null})", "invalid type: null, expected string or map"},
      {R"({"cap": 1})", "invalid type: integer `1`, expected string or map"},
      {R"({"overprint": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"gapOverprint": null})", "invalid type: null, expected a boolean"},
      {R"({"weight": "1"})", R"(invalid type: string "1", expected f64)"},
      {R"({"miterLimit": null})", "invalid type: null, expected f64"},
      {R"({"gapTint": 1e39})",
       "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {R"({"type": "solid"})", R"(invalid type: string "solid", expected internally tagged enum StrokeType)"},
      {R"({"swatch": 3})", "invalid type: integer `3`, expected a string"},
      {R"(["[Black]", 1, 1, {"kind": "solid"}, "center", "butt", "miter", 4, "none", "none", "[None]", 1, false,)"
       R"( true, 0])",
       "invalid length 15, expected fewer elements in array", "invalid length 15, expected 14 elements in sequence"},
      {"null", "invalid type: null, expected struct Stroke"},
  };
  expect_settings<Stroke>(cases);
  // The object has 13 members while the positional form accepts 14 elements. The difference is
  // gapOverprint, which is written only when it is true.
  EXPECT_EQ(json(paint_test_stroke()).if_object()->size(), 13u);
  // A stroke of none differs from the default one in its swatch alone; the weight stays 1.0.
  EXPECT_EQ(compact(Stroke::none()), paint_test_stroke({{"swatch", R"("[None]")"}}));
}

// Every value of every field written and read back, in both settings.
TEST(StrokeJson, EveryFieldReadsBack) {
  // The values are picked to differ from the defaults and to strain the writer: a swatch name with
  // a non-ASCII letter, a quote and a backslash, 0.1 both as a float and as a double, the largest
  // float, and an empty gap swatch, which must come back empty and not as [None].
  Stroke s;
  s.swatch = "Pantone 485 C \u00e9\"\\";
  s.tint = 0.1f;
  s.weight = 0.1;
  s.type = StrokeType(StrokeType::Stripes{{{0, 0.25}, {0.5, 0.5}}});
  s.align = StrokeAlign::outside;
  s.cap = Cap::projecting;
  s.join = Join::round;
  s.miter_limit = 1e300;
  s.start = Arrowhead::bar;
  s.end = Arrowhead::simpleWide;
  s.gap_swatch = "";
  s.gap_tint = 3.4028235e38f;
  s.overprint = true;
  s.gap_overprint = true;
  // The same text must give an equal stroke whether it is read directly or through the buffered
  // setting, since the two can differ in what they accept.
  for (auto setting : {json::Setting::direct, json::Setting::buffered}) {
    EXPECT_EQ(json::read<Stroke>(json(compact(s)), setting), s);
  }
}

// A number without a JSON form in memory fails the save, naming the key; it is never written as null.
TEST(PaintJson, NonFiniteNumbersFailTheWrite) {
  Fill f;
  f.tint = NAN;
  EXPECT_EQ(compact(f), "error: the number NaN has no JSON form (key `tint`)");
  // The pretty layout must fail as well. The write itself returns nothing that is checked here;
  // the failure shows when finish is called, which then yields no text.
  json::Writer pretty;
  json::write(pretty, f);
  EXPECT_FALSE(std::move(pretty).finish());
  Stroke s;
  s.miter_limit = -INFINITY;
  EXPECT_EQ(compact(s), "error: the number -inf has no JSON form (key `miterLimit`)");
  // Starting again from a default stroke clears the infinite miter limit, so the next message can
  // come only from the dash pattern.
  s = Stroke{};
  // The message names the innermost key, pattern, and not the type member around it. The NaN is
  // the second element, so a valid number before it doesn't hide it.
  s.type = StrokeType(StrokeType::Dashed{{4, NAN}});
  EXPECT_EQ(compact(s), "error: the number NaN has no JSON form (key `pattern`)");
}

// Nothing in the form bounds a dash pattern: a million numbers written and read back exactly.
TEST(StrokeJson, AMillionNumberPattern) {
  Stroke s;
  StrokeType::Dashed dashed;
  dashed.pattern.reserve(1'000'000);
  // The values run from -0.5 to 11.5 in steps of 1 and are exact in binary, so an unequal result
  // means a lost or moved element and not rounding.
  for (int i = 0; i < 1'000'000; ++i) dashed.pattern.push_back(i % 13 - 0.5);
  // A distinct last value shows that the reading got to the very end of the list.
  dashed.pattern.back() = 1e300;
  s.type = StrokeType(std::move(dashed));
  const auto back = json::from_text<Stroke>(compact(s));
  // The assertion stops the test before the result is dereferenced, and prints the reading's own
  // message.
  ASSERT_TRUE(back) << back.error().text();
  // Comparing inside EXPECT_TRUE keeps a failure short, where EXPECT_EQ would try to print both
  // strokes.
  EXPECT_TRUE(*back == s);
}

// An unknown key is skipped whatever it holds, here 120 levels of arrays (the parser's limit is 127).
TEST(PaintJson, DeepUnknownKeysAreSkipped) {
  // With the object around it the nesting is 121 levels, still under the parser's limit, so the
  // text parses and the skipping of the value is what gets tested.
  const std::string deep = std::string(120, '[') + std::string(120, ']');
  EXPECT_EQ(json::read<Fill>(json(R"({"swatch": "[Black]", "deep": )" + deep + "}")), Fill::with_swatch("[Black]"));
  EXPECT_EQ(json::read<Stroke>(json(R"({"deep": )" + deep + "}"), json::Setting::buffered), Stroke{});
}

// Writes the tints as members of fills, reads the number texts back out of the parsed document and
// compares their digits with numpy's. Digits are compared and not values, because a text with too
// many digits would still read back as the same float.
TEST(PaintJson, TintDigitsAreNumpys) {
  // The fixed values sit where the choice of digits or notation is delicate: either side of 1e-6,
  // large powers of ten, 2 to the 24th, the largest float, the smallest normal one and the
  // smallest subnormal one.
  std::vector<float> tints = {0.3f, 12, 0, 1, 0.1f, 1.0f / 3, 1e-7f, 1e-6f, 123456.7f, 1e12f, 1e13f, 16777216,
                              3.4028235e38f, 1.17549435e-38f, 1.4e-45f, 9.999999e-7f, 0.5f, 50};
  // The fixed seed gives the same tints on every run, so a failure can be repeated.
  std::mt19937 rng(41);
  // A pass adds one or two values to the 18 above, so the list may end at 5000 or 5001. Later
  // checks therefore use its actual size.
  while (tints.size() < 5000) {
    // Random bit patterns reach the whole range of exponents, which evenly spread numbers would
    // hardly do. Patterns that are NaN or infinite are dropped, because a single one would make
    // the write of the whole list fail.
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (std::isfinite(x)) tints.push_back(x);
    tints.push_back(static_cast<float>(rng() % 100000) / 1000);  // the tints people type
  }
  std::vector<Fill> fills;
  // The index of a fill equals the index of its tint, and the comparison below relies on that.
  for (const float t : tints) fills.emplace_back().tint = t;
  const json::Value written = json(compact(fills));
  const std::vector<std::string> numpy = format::test::numpy_digits(tints, "tints.txt");
  // Equal sizes are required before the loop indexes numpy's list by the position of a tint.
  ASSERT_EQ(numpy.size(), tints.size());
  for (std::size_t i = 0; i < tints.size(); ++i) {
    // The parsed float keeps the number's text, which is what makes a check of the written digits
    // possible after parsing. The optional is empty if the tint was written in a form that doesn't
    // parse as a float, for example without a fraction or exponent.
    const std::optional<json::Value::Float> tint = (*written.if_array())[i].find("tint")->if_float();
    ASSERT_TRUE(tint);
    // The written text is first brought to scientific form, so a difference in notation alone
    // isn't reported as a difference in digits.
    EXPECT_EQ(format::test::numpy_scientific(std::string_view(tint->text.data(), tint->text.size())), numpy[i])
        << tints[i] << " written " << std::string_view(tint->text.data(), tint->text.size());
  }
}

}  // namespace
}  // namespace qv
