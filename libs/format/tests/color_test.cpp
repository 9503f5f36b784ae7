#include "format/color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"
#include "format/enums.hpp"

namespace qv {
namespace {

using json::test::error_of;
using json::test::json;
using json::test::read_back;

constexpr const char* kModels = "one of `rgb`, `cmyk`, `gray`";

// Each input: what it reads as, written back as a value's compact text (keys sorted, components
// widened from 32 bits), or the error.
TEST(ColorJson, Reader) {
  struct Case {
    const char* json;
    std::string result;
  };
  const Case cases[] = {
      {R"({"model": "rgb", "r": 1, "g": 0, "b": 0})", R"({"b":0.0,"g":0.0,"model":"rgb","r":1.0})"},
      {R"({"b": 0, "r": 1, "model": "rgb", "g": 0.5})", R"({"b":0.0,"g":0.5,"model":"rgb","r":1.0})"},
      {R"({"model": "cmyk", "c": 0, "m": 0.5, "y": 1, "k": 0})", R"({"c":0.0,"k":0.0,"m":0.5,"model":"cmyk","y":1.0})"},
      {R"({"model": "gray", "k": 0.25})", R"({"k":0.25,"model":"gray"})"},
      {R"(["rgb", 1, 0.5, 0])", R"({"b":0.0,"g":0.5,"model":"rgb","r":1.0})"},
      {R"(["cmyk", 0, 0.5, 1, 0])", R"({"c":0.0,"k":0.0,"m":0.5,"model":"cmyk","y":1.0})"},
      {R"(["gray", 0.25])", R"({"k":0.25,"model":"gray"})"},
      // Values stand as given: no clamping, no scaling; 0.1 is held in 32 bits.
      {R"({"model": "rgb", "r": 255, "g": -1, "b": 0.1})",
       R"({"b":0.10000000149011612,"g":-1.0,"model":"rgb","r":255.0})"},
      {R"({"model": "gray", "k": 1, "tint": 0.5})", R"({"k":1.0,"model":"gray"})"},
      {R"({"model": "gray", "k": 1, "r": "x"})", R"({"k":1.0,"model":"gray"})"},
      // Of a key given twice in the text, the last wins.
      {R"({"model": "rgb", "model": "gray", "k": 1})", R"({"k":1.0,"model":"gray"})"},
      {R"({"model": "gray", "k": 0, "k": 0.5})", R"({"k":0.5,"model":"gray"})"},
      // Failures.
      {R"({"r": 1, "g": 0, "b": 0})", "missing field `model`"},
      {"[]", "missing field `model`"},
      {R"({"model": "cmyk", "c": 0, "m": 0, "y": 0})", "missing field `k`"},
      {R"({"model": "rgb"})", "missing field `r`"},
      {R"({"model": "RGB", "r": 1, "g": 0, "b": 0})", std::string("unknown variant `RGB`, expected ") + kModels},
      {R"({"model": "lab", "l": 50})", std::string("unknown variant `lab`, expected ") + kModels},
      {R"(["gray"])", "invalid length 0, expected struct variant Color::Gray with 1 element"},
      {R"(["rgb", 1, 0])", "invalid length 2, expected struct variant Color::Rgb with 3 elements"},
      {R"(["cmyk"])", "invalid length 0, expected struct variant Color::Cmyk with 4 elements"},
      {R"(["rgb", 1, 0, 0, 0])", "invalid length 4, expected 3 elements in sequence"},
      {R"(["gray", 0, 0])", "invalid length 2, expected 1 element in sequence"},
      {R"("#ff0000")", R"(invalid type: string "#ff0000", expected internally tagged enum Color)"},
      {"[1, 0, 0]", "invalid type: integer `1`, expected variant identifier"},
      {R"({"model": 0, "k": 1})", "invalid type: integer `0`, expected variant identifier"},
      {"null", "invalid type: null, expected internally tagged enum Color"},
      {"true", "invalid type: boolean `true`, expected internally tagged enum Color"},
      {"0.5", "invalid type: floating point `0.5`, expected internally tagged enum Color"},
      {R"({"model": "gray", "k": null})", "invalid type: null, expected f32"},
      {R"({"model": "gray", "k": "1"})", R"(invalid type: string "1", expected f32)"},
      {R"({"model": "rgb", "r": [1], "g": 0, "b": 0})", "invalid type: sequence, expected f32"},
      // Beyond the 32-bit range a component would be an infinity, which has no form to write back.
      {R"({"model": "gray", "k": 1e39})", "invalid value: floating point `1000000000000000000000000000000000000000.0`, "
                                          "expected f32"},
      {R"(["rgb", 0, -1e39, 0])", "invalid value: floating point `-1000000000000000000000000000000000000000.0`, "
                                  "expected f32"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_back<Color>(c.json), c.result) << c.json;
  EXPECT_TRUE(error_of(json::read<Color>(json(R"(["gray", 1e308])"))).starts_with("invalid value: floating point `1000"));
}

// The writer: "model" first in a file, keys sorted in a value; a component without a JSON form is
// null in a value, refused in a file, and the null does not read back.
TEST(ColorJson, Writer) {
  EXPECT_EQ(json::test::compact(Color::rgb(1, 0, 0)), R"({"model":"rgb","r":1.0,"g":0.0,"b":0.0})");
  EXPECT_EQ(json::test::compact(Color::cmyk(0, 0.5f, 1, 0)), R"({"model":"cmyk","c":0.0,"m":0.5,"y":1.0,"k":0.0})");
  EXPECT_EQ(json::test::compact(Color::gray(0.1f)), R"({"model":"gray","k":0.1})");
  EXPECT_EQ(json::to_compact(json::to_value(Color::gray(0.1f))), R"({"k":0.10000000149011612,"model":"gray"})");

  const Color odd = Color::rgb(std::nanf(""), std::numeric_limits<float>::infinity(), 0);
  const json::Value v = json::to_value(odd);
  EXPECT_EQ(json::to_compact(v), R"({"b":0.0,"g":null,"model":"rgb","r":null})");
  EXPECT_EQ(error_of(json::read<Color>(v)), "invalid type: null, expected f32");
  EXPECT_EQ(json::test::compact(odd), "error: the number NaN has no JSON form (key `r`)");
}

// Every model, with components of every kind of 32-bit value, reads back as itself from the value and
// from the file text.
TEST(ColorJson, EveryModelReadsBack) {
  const float odd[] = {0.0f, -0.0f, 0.1f, 1.0f / 3, 255.0f, -2.5f, 1e-30f, std::numeric_limits<float>::max(),
                       std::numeric_limits<float>::denorm_min()};
  for (const float x : odd) {
    for (const Color& c : {Color::rgb(x, 1, 0), Color::cmyk(0, x, 1, x), Color::gray(x)}) {
      const auto from_value = json::read<Color>(json::to_value(c));
      ASSERT_TRUE(from_value) << x;
      EXPECT_EQ(*from_value, c) << x;
      EXPECT_EQ(json::read<Color>(json(json::test::compact(c))), c) << x;
    }
  }
}

// In a document a colour stands only inside a swatch value or a gradient stop, both read from content
// their tagged parent collected whole: there the model may also be given by its index, and a surplus
// component is counted against the model's own number.
TEST(ColorJson, InCollectedContent) {
  struct Case {
    const char* json;
    const char* result;
  };
  const Case cases[] = {
      {R"({"model": 1, "c": 0, "m": 0.5, "y": 1, "k": 0})", R"({"c":0.0,"k":0.0,"m":0.5,"model":"cmyk","y":1.0})"},
      {R"([2, 0.25])", R"({"k":0.25,"model":"gray"})"},
      {R"({"model": 3, "k": 1})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"model": -1, "k": 1})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"model": 1.0, "k": 1})", "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"model": null, "k": 1})", "invalid type: null, expected variant identifier"},
      {R"(["cmyk", 0, 0, 0])", "invalid length 3, expected struct variant Color::Cmyk with 4 elements"},
      {R"(["cmyk", 0, 0, 0, 0, 0])", "invalid length 5, expected 4 elements in sequence"},
      {R"("#ff0000")", R"(invalid type: string "#ff0000", expected internally tagged enum Color)"},
  };
  for (const Case& c : cases) {
    auto got = json::read<Color>(json(c.json), json::Setting::buffered);
    const std::string result = got ? *json::to_compact(json::to_value(*got)) : got.error().text();
    EXPECT_EQ(result, c.result) << c.json;
  }
}

// A blend mode: its name, or an object whose one member is named after it and holds null; in content
// a tagged parent collected (a member of a group), an empty object may stand for that null.
TEST(BlendModeJson, Reader) {
  struct Case {
    const char* json;
    json::Setting setting;
    const char* result;
  };
  constexpr auto direct = json::Setting::direct;
  constexpr auto buffered = json::Setting::buffered;
  const std::string modes =
      "one of `Normal`, `Darken`, `Multiply`, `ColorBurn`, `Lighten`, `Screen`, `ColorDodge`, `Overlay`, "
      "`SoftLight`, `HardLight`, `Difference`, `Exclusion`, `Hue`, `Saturation`, `Color`, `Luminosity`";
  const Case cases[] = {
      {R"("Multiply")", direct, R"("Multiply")"},
      {R"({"Multiply": null})", direct, R"("Multiply")"},
      {R"({"Screen": {}})", buffered, R"("Screen")"},
      {R"({"Screen": null})", buffered, R"("Screen")"},
      {R"({"Screen": {}})", direct, "invalid type: map, expected unit"},
      {R"({"Screen": {"x": null}})", buffered, "invalid type: map, expected unit"},
      {R"({"Multiply": 1})", direct, "invalid type: integer `1`, expected unit"},
      {R"({"Multiply": null, "Screen": null})", direct, "invalid value: map, expected map with a single key"},
      {"{}", buffered, "invalid value: map, expected map with a single key"},
      {"2", buffered, "invalid type: integer `2`, expected string or map"},
      {"null", direct, "invalid type: null, expected string or map"},
      {R"(["Multiply"])", direct, "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases) {
    auto got = json::read<BlendMode>(json(c.json), c.setting);
    const std::string result = got ? json::test::compact(*got) : got.error().text();
    EXPECT_EQ(result, c.result) << c.json;
  }
  for (const char* name : {"multiply", "Color Burn", "color-burn", "NORMAL", ""}) {
    EXPECT_EQ(error_of(json::read<BlendMode>(json::Value(std::string(name)))),
              "unknown variant `" + std::string(name) + "`, expected " + modes);
  }
}

}  // namespace
}  // namespace qv
