/*
 * Checks the JSON form of swatches, colour groups and ink settings. Tables of short inputs pin
 * what reads, with which defaults, and the wording of each refusal; round trips then show that
 * 32-bit numbers survive to the last bit. Other tests follow tints and aliases that loop, to show
 * that using them comes to an end. Last, the palettes and gradients that GIMP installs become one
 * long swatch list whose written digits are compared with numpy's; the helpers before that test
 * build the list and collect its numbers in the writer's order.
 */
#include "format/swatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/tests/json_test_util.hpp"
#include "format/tests/float_digits.hpp"

namespace qv {
namespace {

using json::test::compact;
using json::test::error_of;
using json::test::json;
using json::test::read_text;

constexpr const char* kSwatchTestKinds = "one of `none`, `paper`, `registration`, `color`, `tint`, `gradient`";
constexpr const char* kSwatchTestRed = R"({"model":"rgb","r":1.0,"g":0.0,"b":0.0})";

// Wraps the JSON of a value as the writer puts it out for a swatch read from just a name and a
// value: both flags false and no "hidden" key. The inputs compared with it must therefore name
// their swatch A.
std::string swatch_test_named(const std::string& value) {
  return R"({"name":"A","value":)" + value + R"(,"locked":false,"named":false})";
}

// A swatch needs its name and value; locked, named and hidden follow in that order and default to
// false. The array form may therefore have two to five elements, and a shorter one is reported
// against the full five. Null doesn't stand for a default: a null "locked" is an error.
TEST(SwatchJson, Reading) {
  const std::string red = kSwatchTestRed;
  // Values may be arrays as well, with the kind first and then the variant's fields in order. The
  // lengths in the messages leave the kind out, so ["tint", "B"] has length 1 and lacks one of two
  // fields. Such an array must match exactly, whereas an object may carry other keys. In the
  // colour [1, 0, 0.5, 1, 0] the leading 1 is the index of the model, which gives CMYK with c 0, m
  // 0.5, y 1 and k 0.
  const json::test::ReadTextCase cases[] = {
      // Two keys read as an unnamed, unlocked, listed swatch; "hidden" is written only when true.
      {R"({"name": "A", "value": {"kind": "none"}})", R"({"name":"A","value":{"kind":"none"},"locked":false,"named":false})"},
      {R"({"hidden": true, "named": true, "locked": true, "value": ["none"], "name": "A"})",
       R"({"name":"A","value":{"kind":"none"},"locked":true,"named":true,"hidden":true})"},
      {R"({"name": "A", "value": {"kind": "none"}, "hidden": false, "Named": true})",
       R"({"name":"A","value":{"kind":"none"},"locked":false,"named":false})"},
      {R"(["A", {"kind": "none"}])", R"({"name":"A","value":{"kind":"none"},"locked":false,"named":false})"},
      {R"(["A", ["registration"], true, true, true])",
       R"({"name":"A","value":{"kind":"registration"},"locked":true,"named":true,"hidden":true})"},
      {R"(["A", ["none"], false, false, false, false])", "invalid length 6, expected fewer elements in array"},
      {R"(["A"])", "invalid length 1, expected struct Swatch with 5 elements"},
      {"[]", "invalid length 0, expected struct Swatch with 5 elements"},
      {R"({"value": {"kind": "none"}})", "missing field `name`"},
      {R"({"name": "A"})", "missing field `value`"},
      {R"({"name": null, "value": {"kind": "none"}})", "invalid type: null, expected a string"},
      {R"({"name": "A", "value": {"kind": "none"}, "locked": null})", "invalid type: null, expected a boolean"},
      {R"({"name": "A", "value": {"kind": "none"}, "hidden": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"("A")", R"(invalid type: string "A", expected struct Swatch)"},
      // Swatch values: tagged by "kind" wherever it stands; a variant's other keys are dropped.
      {R"({"name": "A", "value": {"color": {"model": "gray", "k": 1}, "kind": "none"}})",
       swatch_test_named(R"({"kind":"none"})")},
      {R"({"name": "A", "value": {"kind": "paper", "color": {"model": "gray", "k": 0}, "base": "x"}})",
       swatch_test_named(R"({"kind":"paper","color":{"model":"gray","k":0.0}})")},
      {R"({"name": "A", "value": ["tint", "Blue", 1]})",
       swatch_test_named(R"({"kind":"tint","base":"Blue","tint":1.0})")},
      {R"({"name": "A", "value": {"tint": 1.5, "base": "", "kind": "tint"}})",
       swatch_test_named(R"({"kind":"tint","base":"","tint":1.5})")},
      {R"({"name": "A", "value": {"kind": "color", "color_type": "spot", "color": [1, 0, 0.5, 1, 0]}})",
       swatch_test_named(R"({"kind":"color","color":{"model":"cmyk","c":0.0,"m":0.5,"y":1.0,"k":0.0},"color_type":"spot"})")
           },
      {R"({"name": "A", "value": ["color", ["rgb", 1, 0, 0], {"spot": null}]})",
       swatch_test_named(R"({"kind":"color","color":)" + red + R"(,"color_type":"spot"})")},
      {R"({"name": "A", "value": ["color", ["rgb", 1, 0, 0], {"process": {}}]})",
       swatch_test_named(R"({"kind":"color","color":)" + red + R"(,"color_type":"process"})")},
      {R"({"name": "A", "value": {"kind": "gradient", "gradient": {"kind": "Radial", "stops": []}}})",
       swatch_test_named(R"({"kind":"gradient","gradient":{"kind":"Radial","stops":[]}})")},
      // A stop of two keys is written with four; stops keep their order, values stay as given.
      {R"({"name": "A", "value": ["gradient", ["Linear", [[1, ["gray", 1]], {"color": ["gray", 0], "offset": -0.2,
           "opacity": 0, "midpoint": 0.9}]]]})",
       swatch_test_named(R"({"kind":"gradient","gradient":{"kind":"Linear","stops":[)"
                         R"({"offset":1.0,"color":{"model":"gray","k":1.0},"opacity":1.0,"midpoint":0.5},)"
                         R"({"offset":-0.2,"color":{"model":"gray","k":0.0},"opacity":0.0,"midpoint":0.9}]}})")
           },
      // Failures of the value.
      {R"({"name": "A", "value": "none"})", R"(invalid type: string "none", expected internally tagged enum SwatchValue)"},
      {R"({"name": "A", "value": null})", "invalid type: null, expected internally tagged enum SwatchValue"},
      {R"({"name": "A", "value": {}})", "missing field `kind`"},
      {R"({"name": "A", "value": []})", "missing field `kind`"},
      {R"({"name": "A", "value": {"kind": "Color"}})", std::string("unknown variant `Color`, expected ") + kSwatchTestKinds},
      {R"({"name": "A", "value": {"kind": "spot"}})", std::string("unknown variant `spot`, expected ") + kSwatchTestKinds},
      {R"({"name": "A", "value": {"kind": 3}})", "invalid type: integer `3`, expected variant identifier"},
      {R"({"name": "A", "value": {"kind": null}})", "invalid type: null, expected variant identifier"},
      {R"({"name": "A", "value": ["registration", 1]})", "invalid length 1, expected 0 elements in sequence"},
      {R"({"name": "A", "value": ["paper"]})", "invalid length 0, expected struct variant SwatchValue::Paper with 1 element"},
      {R"({"name": "A", "value": ["paper", ["gray", 0], 1]})", "invalid length 2, expected 1 element in sequence"},
      {R"({"name": "A", "value": ["color", ["gray", 0]]})",
       "invalid length 1, expected struct variant SwatchValue::Color with 2 elements"},
      {R"({"name": "A", "value": ["color", ["gray", 0], "spot", 1]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"name": "A", "value": ["tint", "B"]})", "invalid length 1, expected struct variant SwatchValue::Tint with 2 elements"},
      {R"({"name": "A", "value": ["gradient"]})",
       "invalid length 0, expected struct variant SwatchValue::Gradient with 1 element"},
      {R"({"name": "A", "value": {"kind": "color"}})", "missing field `color`"},
      {R"({"name": "A", "value": {"kind": "color", "color": ["gray", 0]}})", "missing field `color_type`"},
      {R"({"name": "A", "value": {"kind": "color", "color": ["gray", 0], "colorType": "spot"}})", "missing field `color_type`"},
      {R"({"name": "A", "value": {"kind": "tint", "tint": 0.5}})", "missing field `base`"},
      {R"({"name": "A", "value": {"kind": "tint", "base": "B"}})", "missing field `tint`"},
      {R"({"name": "A", "value": {"kind": "gradient"}})", "missing field `gradient`"},
      {R"({"name": "A", "value": {"kind": "tint", "base": 5, "tint": 1}})", "invalid type: integer `5`, expected a string"},
      {R"({"name": "A", "value": {"kind": "tint", "base": "B", "tint": "1"}})", R"(invalid type: string "1", expected f32)"},
      {R"({"name": "A", "value": {"kind": "tint", "base": "B", "tint": null}})", "invalid type: null, expected f32"},
      {R"({"name": "A", "value": {"kind": "tint", "base": "B", "tint": 1e39}})",
       "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {R"({"name": "A", "value": ["color", ["gray", 0], "Spot"]})", "unknown variant `Spot`, expected `process` or `spot`"},
      {R"({"name": "A", "value": ["color", ["gray", 0], 1]})", "invalid type: integer `1`, expected string or map"},
      {R"({"name": "A", "value": ["color", ["gray", 0], {}]})", "invalid value: map, expected map with a single key"},
      {R"({"name": "A", "value": ["color", ["gray", 0], {"spot": 1}]})", "invalid type: integer `1`, expected unit"},
      // The colour inside: the model by its index, as in all collected content; errors pass unchanged.
      {R"({"name": "A", "value": ["paper", {"model": 1, "c": 0, "m": 0, "y": 0, "k": 0.5}]})",
       swatch_test_named(R"({"kind":"paper","color":{"model":"cmyk","c":0.0,"m":0.0,"y":0.0,"k":0.5}})")},
      {R"({"name": "A", "value": ["paper", {"model": 3, "k": 0}]})",
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"name": "A", "value": ["paper", "#ff0000"]})",
       R"(invalid type: string "#ff0000", expected internally tagged enum Color)"},
      {R"({"name": "A", "value": ["paper", ["cmyk", 0, 0, 0]]})",
       "invalid length 3, expected struct variant Color::Cmyk with 4 elements"},
      {R"({"name": "A", "value": ["paper", ["cmyk", 0, 0, 0, 0, 0]]})", "invalid length 5, expected 4 elements in sequence"},
      // Gradients and stops.
      {R"({"name": "A", "value": ["gradient", {"kind": "linear", "stops": []}]})",
       "unknown variant `linear`, expected one of `Linear`, `Radial`, `Freeform`"},
      {R"({"name": "A", "value": ["gradient", {"kind": {"Freeform": {}}, "stops": []}]})",
       swatch_test_named(R"({"kind":"gradient","gradient":{"kind":"Freeform","stops":[]}})")},
      {R"({"name": "A", "value": ["gradient", {"stops": []}]})", "missing field `kind`"},
      {R"({"name": "A", "value": ["gradient", {"kind": "Linear"}]})", "missing field `stops`"},
      {R"({"name": "A", "value": ["gradient", ["Linear"]]})", "invalid length 1, expected struct Gradient with 2 elements"},
      {R"({"name": "A", "value": ["gradient", 5]})", "invalid type: integer `5`, expected struct Gradient"},
      {R"({"name": "A", "value": ["gradient", ["Linear", {}]]})", "invalid type: map, expected a sequence"},
      {R"({"name": "A", "value": ["gradient", ["Linear", [null]]]})", "invalid type: null, expected struct GradientStop"},
      {R"({"name": "A", "value": ["gradient", ["Linear", [[0]]]]})",
       "invalid length 1, expected struct GradientStop with 4 elements"},
      {R"({"name": "A", "value": ["gradient", ["Linear", [{"color": ["gray", 0]}]]]})", "missing field `offset`"},
      {R"({"name": "A", "value": ["gradient", ["Linear", [{"offset": 0}]]]})", "missing field `color`"},
      {R"({"name": "A", "value": ["gradient", ["Linear", [{"offset": 0, "color": ["gray", 0], "midpoint": true}]]]})",
       "invalid type: boolean `true`, expected f32"},
  };
  // The table shows two different limits on numbers. 1e39 is refused because it is above the
  // largest 32-bit float, about 3.4e38, and would turn into infinity. Numbers that fit the type
  // but lie outside 0 to 1, such as a tint of 1.5 or an offset of -0.2, are kept as given.
  for (const auto& c : cases) EXPECT_EQ(read_text<Swatch>(c.json), c.want) << c.json;
}

// The list: an array of swatches kept in order, two of one name included.
TEST(SwatchJson, List) {
  EXPECT_EQ(read_text<std::vector<Swatch>>("[]"), "[]");
  EXPECT_EQ(read_text<std::vector<Swatch>>(R"([["A", ["none"]], ["A", ["registration"]]])"),
            R"([{"name":"A","value":{"kind":"none"},"locked":false,"named":false},)"
            R"({"name":"A","value":{"kind":"registration"},"locked":false,"named":false}])");
  EXPECT_EQ(read_text<std::vector<Swatch>>("{}"), "invalid type: map, expected a sequence");
  EXPECT_EQ(read_text<std::vector<Swatch>>(R"([["A", ["none"]], ["B"]])"),
            "invalid length 1, expected struct Swatch with 5 elements");
}

// The two-key swatch of a file, written in the document's layout.
TEST(SwatchJson, PrettyLayout) {
  // The input has its keys in another order than the output, so the text shows the writer's own
  // order. The 0.2 is held in 32 bits and written with just the digits it needs; widened to a
  // double it would come out as about 0.200000003.
  auto s = json::read<Swatch>(json(R"({"value": {"kind": "tint", "tint": 0.2, "base": "[Black]"}, "name": "T"})"));
  ASSERT_TRUE(s) << s.error().text();
  json::Writer w;
  json::write(w, *s);
  EXPECT_EQ(std::move(w).finish(), R"({
  "name": "T",
  "value": {
    "kind": "tint",
    "base": "[Black]",
    "tint": 0.2
  },
  "locked": false,
  "named": false
})");
}

// Every variant, with 32-bit numbers of every kind, written, read and written again: the same bytes
// and the same bits.
TEST(SwatchJson, EveryVariantReadsBackBitExact) {
  // Both zeros, fractions without an exact binary form, numbers far outside 0 to 1, and the
  // largest and the smallest positive float. The smallest is subnormal, so it also catches a
  // reader or writer that flushes such numbers to zero.
  const float odd[] = {0.0f, -0.0f, 0.1f, 1.0f / 3, 255.0f, -2.5f, 1e-30f, std::numeric_limits<float>::max(),
                       std::numeric_limits<float>::denorm_min(), 0.2f};
  std::vector<Swatch> list = swatch::default_swatches();
  for (const float x : odd) {
    Gradient g;
    g.kind = GradientKind::Freeform;
    g.stops.push_back({x, Color::cmyk(x, 0, 1, x), x, x});
    g.stops.push_back({0, Color::gray(x), 1, 0.5f});
    list.push_back({"paper", SwatchValue::Paper{Color::rgb(x, x, 1)}, true, false, true});
    list.push_back({"spot", SwatchValue::Color{Color::gray(x), ColorType::Spot}, false, true, false});
    list.push_back({"tint", SwatchValue::Tint{"spot", x}, false, false, false});
    list.push_back({"grad", SwatchValue::Gradient{g}, false, false, false});
  }
  list.push_back({"", SwatchValue::Gradient{Gradient{GradientKind::Radial, {}}}, false, false, false});
  const std::string first = compact(list);
  const auto back = json::from_text<std::vector<Swatch>>(first);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(compact(*back), first);
  ASSERT_EQ(back->size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ((*back)[i], list[i]) << i;
    // Signed zeros compare equal: check the bits of the tints too.
    if (const auto* t = list[i].value.get_if<SwatchValue::Tint>()) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>((*back)[i].value.get_if<SwatchValue::Tint>()->tint),
                std::bit_cast<std::uint32_t>(t->tint));
    }
  }
  // A pretty text reads the same.
  json::Writer w;
  json::write(w, list);
  const auto pretty = std::move(w).finish();
  ASSERT_TRUE(pretty);
  EXPECT_EQ(json::from_text<std::vector<Swatch>>(*pretty), list);
}

// A number without a JSON form never reaches a file: the writer refuses it, naming its key.
TEST(SwatchJson, NonFiniteNumbersAreRefused) {
  EXPECT_EQ(compact(Swatch{"T", SwatchValue::Tint{"B", std::numeric_limits<float>::infinity()}, false, true, false}),
            "error: the number inf has no JSON form (key `tint`)");
  Gradient g;
  g.stops.push_back({0, Color::gray(0), std::nanf(""), 0.5f});
  EXPECT_EQ(compact(g), "error: the number NaN has no JSON form (key `opacity`)");
}

// Stored as read, bounded where used: an empty stop list and a tint chain that loops read, and the
// colour model then paints nothing for them rather than indexing or looping.
TEST(SwatchJson, WhatReadsIsSafeToUse) {
  // G has no stops, A and B are tints of each other, S is a tint of itself and M refers to a name
  // the list doesn't hold. Reading checks none of these links, so all five swatches must come
  // through.
  auto list = json::read<std::vector<Swatch>>(json(R"([
    ["G", ["gradient", ["Linear", []]]],
    ["A", ["tint", "B", 0.5]],
    ["B", ["tint", "A", 0.5]],
    ["S", ["tint", "S", 1]],
    ["M", ["tint", "nowhere", 1]]
  ])"));
  ASSERT_TRUE(list) << list.error().text();
  const Gradient& g = (*list)[0].value.get_if<SwatchValue::Gradient>()->gradient;
  EXPECT_TRUE(g.stops.empty());
  EXPECT_EQ(g.sample(0.5f).color, Color::rgb(0, 0, 0));
  EXPECT_TRUE(g.expanded_stops().empty());
  EXPECT_TRUE(g.display_stops().empty());
  // resolve has to give nothing for all five: a loop does not arrive at a colour, the base of M is
  // missing, and G is a gradient without stops.
  for (const char* name : {"G", "A", "B", "S", "M"}) EXPECT_EQ(swatch::resolve(*list, name, 1), std::nullopt) << name;
}

TEST(ColorGroupJson, Reading) {
  // Both keys are required, and an empty object reports the name first. The swatch names are plain
  // strings that reading doesn't look up, so "nowhere" is kept; an empty list is written out.
  const json::test::ReadCase cases[] = {
      {R"({"name": "G", "swatches": ["A", "B"]})", R"({"name":"G","swatches":["A","B"]})"},
      {R"({"swatches": [], "name": "", "x": 1})", R"({"name":"","swatches":[]})"},
      {R"(["G", ["nowhere"]])", R"({"name":"G","swatches":["nowhere"]})"},
      {R"(["G"])", "invalid length 1, expected struct ColorGroup with 2 elements"},
      {R"(["G", [], 1])", "invalid length 3, expected fewer elements in array"},
      {R"({"name": "G"})", "missing field `swatches`"},
      {R"({})", "missing field `name`"},
      {R"({"name": "G", "swatches": "A"})", R"(invalid type: string "A", expected a sequence)"},
      {R"({"name": "G", "swatches": [1]})", "invalid type: integer `1`, expected a string"},
      {R"({"name": 1, "swatches": []})", "invalid type: integer `1`, expected a string"},
      {"null", "invalid type: null, expected struct ColorGroup"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text<ColorGroup>(c.json), c.want) << c.json;
  EXPECT_EQ(read_text<std::vector<ColorGroup>>("{}"), "invalid type: map, expected a sequence");
}

TEST(InkManagerJson, Reading) {
  constexpr const char* defaults = R"({"allToProcess":false,"toProcess":[],"aliases":[]})";
  // An alias is an array of exactly two names and not an object. Too few names are reported
  // against a tuple of size 2, too many with the same words as for a record read from too long an
  // array. The three outer keys may all be absent and are all written.
  const json::test::ReadCase cases[] = {
      {"{}", defaults},
      {"[]", defaults},
      {R"({"allToProcess": true})", R"({"allToProcess":true,"toProcess":[],"aliases":[]})"},
      {R"({"toProcess": ["Gold"]})", R"({"allToProcess":false,"toProcess":["Gold"],"aliases":[]})"},
      {R"({"aliases": [["Gold", "Brass"]], "other": null})",
       R"({"allToProcess":false,"toProcess":[],"aliases":[["Gold","Brass"]]})"},
      {R"([false, [], [["A", "B"], ["B", "A"]]])", R"({"allToProcess":false,"toProcess":[],"aliases":[["A","B"],["B","A"]]})"},
      {R"([false, [], [], 1])", "invalid length 4, expected fewer elements in array"},
      {R"({"allToProcess": null})", "invalid type: null, expected a boolean"},
      {R"({"toProcess": "Gold"})", R"(invalid type: string "Gold", expected a sequence)"},
      {R"({"toProcess": [null]})", "invalid type: null, expected a string"},
      {R"({"aliases": {}})", "invalid type: map, expected a sequence"},
      {R"({"aliases": ["Gold"]})", R"(invalid type: string "Gold", expected a tuple of size 2)"},
      {R"({"aliases": [["Gold"]]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"aliases": [[]]})", "invalid length 0, expected a tuple of size 2"},
      {R"({"aliases": [["A", "B", "C"]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"aliases": [["A", 1]]})", "invalid type: integer `1`, expected a string"},
      {"true", "invalid type: boolean `true`, expected struct InkManager"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text<InkManager>(c.json), c.want) << c.json;

  // Aliases that loop read as they stand; following them stops after a bounded number of steps.
  auto inks = json::read<InkManager>(json(R"({"aliases": [["A", "B"], ["B", "A"]], "toProcess": ["A"]})"));
  ASSERT_TRUE(inks);
  EXPECT_FALSE(inks->is_default());
  EXPECT_EQ(inks->resolve("A"), (InkManager::Resolved{"A", true}));  // eight steps: back at A
  // Eight is an even number, so from B the walk through the loop of two inks ends at B again. Only
  // A is listed in toProcess; the flag is true for A and false here.
  EXPECT_EQ(inks->resolve("B"), (InkManager::Resolved{"B", false}));
  // A chain of ten inks is followed eight steps.
  std::string chain = R"({"aliases": [)";
  // Builds nine pairs, I1 to I2 up to I9 to I10, with a comma before each pair but the first.
  // Eight steps from I1 arrive at I9, one short of the end of the chain, so the limit shows in the
  // result.
  for (int i = 1; i < 10; ++i) chain += (i > 1 ? ", [\"I" : "[\"I") + std::to_string(i) + "\", \"I" + std::to_string(i + 1) + "\"]";
  auto long_chain = json::read<InkManager>(json(chain + "]}"));
  ASSERT_TRUE(long_chain) << long_chain.error().text();
  EXPECT_EQ(long_chain->resolve("I1").ink, "I9");
  EXPECT_TRUE(json::read<InkManager>(json("[]"))->is_default());
}

// ---- GIMP's palettes and gradients (Debian's gimp-data) --------------------------------------------

const std::filesystem::path kSwatchTestGimp = "/usr/share/gimp/2.0";

// Lists the files of one data folder by extension. The error code keeps a missing folder from
// throwing: the loop then has nothing to visit, and the size checks of the test report the empty
// list. Sorting is needed because a directory is read in no fixed order, and the order of the
// files decides which gradients become radial.
std::vector<std::filesystem::path> swatch_test_files(const std::string& folder, const std::string& extension) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(kSwatchTestGimp / folder, ec)) {
    if (e.path().extension() == extension) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A palette's colours as swatches of every kind: each colour once in one of the three models (process
// or spot), and every third one tinted as well.
void swatch_test_add_palette(const std::filesystem::path& path, std::vector<Swatch>& out) {
  // "i" counts the colours of this file and not its lines; model, type and tint all hang on it.
  // Colour 4 gives 4 % 3 == 1, so it is CMYK with k = 4/7, and a process colour because 4 is even.
  // Colour 3 is RGB and spot, and gets a tint of 0.03 as well.
  std::ifstream in(path);
  std::string line;
  std::size_t i = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    int r = 0, g = 0, b = 0;
    if (!(words >> r >> g >> b)) continue;  // the header, the name, the columns, comments
    std::string name;
    // std::ws skips the gap after the third number, and the rest of the line is the name, spaces
    // included. On a line without a name the read fails and leaves "name" empty, so the colour's
    // number takes its place.
    std::getline(words >> std::ws, name);
    name = path.stem().string() + "/" + (name.empty() ? std::to_string(i) : name);
    const float fr = static_cast<float>(r) / 255, fg = static_cast<float>(g) / 255, fb = static_cast<float>(b) / 255;
    Color color = Color::rgb(fr, fg, fb);
    if (i % 3 == 1) color = Color::cmyk(1 - fr, 1 - fg, 1 - fb, static_cast<float>(i % 7) / 7);
    // Gray is given as an amount of black, so the weighted brightness is taken from 1: white comes
    // to about k = 0, black to k = 1.
    if (i % 3 == 2) color = Color::gray(1 - (0.299f * fr + 0.587f * fg + 0.114f * fb));
    out.push_back({name, SwatchValue::Color{color, i % 2 ? ColorType::Spot : ColorType::Process}, false, true, false});
    if (i % 3 == 0) {
      // The base is the swatch pushed just above. The remainder keeps the tint between 0 and 0.99:
      // colour 102 gets 0.02.
      out.push_back({name + " tint", SwatchValue::Tint{name, static_cast<float>(i % 100) / 100}, false, true, false});
    }
    ++i;
  }
}

// A gradient file's segments as stops: each segment's left end with its colour, opacity and the
// midpoint as a fraction of the segment; the last segment's right end closes the list.
void swatch_test_add_gradient(const std::filesystem::path& path, std::vector<Swatch>& out) {
  std::ifstream in(path);
  std::string line;
  Gradient g;
  // Each file adds one swatch, so the size of the list changes between even and odd from file to
  // file and the two kinds take turns.
  g.kind = out.size() % 2 ? GradientKind::Radial : GradientKind::Linear;
  GradientStop last;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    // A segment line begins with eleven numbers: left end, midpoint and right end, then red,
    // green, blue and opacity at the left, and the same four at the right. A line with fewer is
    // skipped; after the first failed read "ok" stays false and no further word is read.
    double v[11];
    bool ok = true;
    for (double& x : v) ok = ok && static_cast<bool>(words >> x);
    if (!ok) continue;
    const double width = v[2] - v[0];
    // With ends 0.2 and 0.6 and a midpoint at 0.3 the fraction is 0.1 / 0.4 = 0.25. A segment of
    // no width would divide by zero and give a number the writer refuses, so it gets the middle.
    const float midpoint = width > 0 ? static_cast<float>((v[1] - v[0]) / width) : 0.5f;
    g.stops.push_back({static_cast<float>(v[0]),
                       Color::rgb(static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<float>(v[5])),
                       static_cast<float>(v[6]), midpoint});
    // Overwritten by each segment, so only the last one's right end is left after the loop. Where
    // two neighbours have different colours at their shared end, the colour of the segment to the
    // right is the one kept.
    last = {static_cast<float>(v[2]), Color::rgb(static_cast<float>(v[7]), static_cast<float>(v[8]), static_cast<float>(v[9])),
            static_cast<float>(v[10]), 0.5f};
  }
  g.stops.push_back(last);
  out.push_back({path.stem().string(), SwatchValue::Gradient{g}, false, true, false});
}

// The 32-bit numbers of a colour, in the order the writer puts them.
void swatch_test_numbers(const Color& c, std::vector<float>& out) {
  // The components have to be appended in the order of the JSON keys, because the test later pairs
  // these numbers with the written texts by position.
  if (const auto* rgb = c.as_rgb()) out.insert(out.end(), {rgb->r, rgb->g, rgb->b});
  if (const auto* cmyk = c.as_cmyk()) out.insert(out.end(), {cmyk->c, cmyk->m, cmyk->y, cmyk->k});
  if (const auto* gray = c.as_gray()) out.push_back(gray->k);
}

std::vector<float> swatch_test_numbers(const std::vector<Swatch>& list) {
  std::vector<float> out;
  for (const Swatch& s : list) {
    // Paper also has a colour but isn't collected: the list this runs on holds palette colours,
    // tints and gradients only. Another kind of swatch with numbers in that list would need its
    // own branch, or the count of numbers would no longer match the count of written texts.
    if (const auto* color = s.value.get_if<SwatchValue::Color>()) swatch_test_numbers(color->color, out);
    if (const auto* tint = s.value.get_if<SwatchValue::Tint>()) out.push_back(tint->tint);
    if (const auto* grad = s.value.get_if<SwatchValue::Gradient>()) {
      for (const GradientStop& stop : grad->gradient.stops) {
        out.push_back(stop.offset);
        swatch_test_numbers(stop.color, out);
        out.push_back(stop.opacity);
        out.push_back(stop.midpoint);
      }
    }
  }
  return out;
}

// The number texts of a JSON text, in order, strings skipped.
std::vector<std::string> swatch_test_number_texts(const std::string& text) {
  std::vector<std::string> out;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash takes the next character with it, so an escaped quote inside a name doesn't
      // end the string. Strings have to be followed this closely because names may hold digits,
      // which would otherwise count as numbers.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    if (c == '-' || (c >= '0' && c <= '9')) {
      // Outside strings a digit or a minus can only begin a number in JSON, as true, false and
      // null have neither. The loop below moves "i" to the number's last character, so the text is
      // i - start + 1 long: for -0.5 starting at 7, "i" ends at 10 and the length is 4.
      const std::size_t start = i;
      while (i + 1 < text.size() && std::string_view("0123456789+-.eE").find(text[i + 1]) != std::string_view::npos) ++i;
      out.push_back(text.substr(start, i - start + 1));
    }
  }
  return out;
}

TEST(SwatchJson, GimpPalettesAndGradientsReadBackBitExact) {
  std::vector<Swatch> list;
  for (const auto& p : swatch_test_files("palettes", ".gpl")) swatch_test_add_palette(p, list);
  const std::size_t colours = list.size();
  for (const auto& p : swatch_test_files("gradients", ".ggr")) swatch_test_add_gradient(p, list);
  // Both checks stop the test where the data isn't installed, since an empty list would leave the
  // comparisons below with nothing to compare. The first count includes the tints made from
  // palette colours.
  ASSERT_GT(colours, 1000u) << "gimp-data (scripts/setup) gives the palettes";
  ASSERT_GT(list.size(), colours + 40) << "gimp-data (scripts/setup) gives the gradients";

  json::Writer w;
  json::write(w, list);
  const auto text = std::move(w).finish();
  ASSERT_TRUE(text) << text.error().text();
  const auto back = json::from_text<std::vector<Swatch>>(*text);
  ASSERT_TRUE(back) << back.error().text();
  ASSERT_EQ(back->size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ((*back)[i].name, list[i].name) << i;
    EXPECT_EQ((*back)[i].value.kind(), list[i].value.kind()) << list[i].name;
  }
  const std::vector<float> numbers = swatch_test_numbers(list);
  const std::vector<float> numbers_back = swatch_test_numbers(*back);
  ASSERT_EQ(numbers_back.size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // Names and kinds are compared first, so a shifted list shows up by name before the long run
    // of numbers. Bits are compared instead of values because 0.0 and -0.0 are equal as floats.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(numbers_back[i]), std::bit_cast<std::uint32_t>(numbers[i])) << i;
  }
  EXPECT_EQ(*back, list);  // models with their components, types, tints' bases

  // Every number written has numpy's shortest digits of its 32-bit value.
  const std::vector<std::string> written = swatch_test_number_texts(*text);
  ASSERT_EQ(written.size(), numbers.size());
  std::map<std::uint32_t, std::size_t> distinct;  // numpy is asked once per 32-bit value
  std::vector<float> asked;
  for (const float x : numbers) {
    // try_emplace adds an entry only for bits not seen before, with the index the value is about
    // to get in "asked". For 1, 0.5, 1 the map holds 1 at index 0 and 0.5 at index 1, the third
    // number adds nothing, and "asked" has two entries. Keying by bits keeps 0.0 and -0.0 apart.
    if (distinct.try_emplace(std::bit_cast<std::uint32_t>(x), asked.size()).second) asked.push_back(x);
  }
  const std::vector<std::string> numpy = format::test::numpy_digits(asked, "gimp_swatches.txt");
  ASSERT_EQ(numpy.size(), asked.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The written text is brought into numpy's scientific form first, so only the digits and the
    // exponent count and not the spelling. The map leads from each number back to its one answer.
    EXPECT_EQ(format::test::numpy_scientific(written[i]), numpy[distinct[std::bit_cast<std::uint32_t>(numbers[i])]])
        << numbers[i] << " written " << written[i];
  }
}

}  // namespace
}  // namespace qv
