#include "format/enums.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/json_test_util.hpp"

namespace qv {
namespace {

using json::test::error_of;
using json::test::json;

// Every value of E, written and read back, in both outputs; `names` in declaration order is also the
// list the unknown-name message gives.
template <typename E>
void expect_names(const std::vector<std::string>& names, E (*make)(std::size_t)) {
  std::string listed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const E e = make(i);
    EXPECT_EQ(json::to_value(e), json::Value(names[i]));
    json::Writer w;
    json::write(w, e);
    EXPECT_EQ(std::move(w).finish(), "\"" + names[i] + "\"");
    auto back = json::read<E>(json::Value(names[i]));
    ASSERT_TRUE(back) << names[i];
    EXPECT_TRUE(*back == e) << names[i];
    json::Object one;
    one.insert_or_assign(names[i], json::Value());
    EXPECT_TRUE(json::read<E>(json::Value(one))) << names[i];
    listed += (i == 0 ? "one of `" : ", `") + names[i] + "`";
  }
  EXPECT_EQ(error_of(json::read<E>(json("\"nope\""))), "unknown variant `nope`, expected " + listed);
}

template <typename E>
E by_index(std::size_t i) {
  return static_cast<E>(i);
}

TEST(FormatEnums, EveryNameWritesAndReadsBack) {
  expect_names<Arrowhead>({"none", "simpleWide", "simple", "triangle", "triangleWide", "barbed", "curved", "circle",
                           "circleSolid", "square", "squareSolid", "bar"},
                          by_index<Arrowhead>);
  expect_names<VerticalJustification>({"top", "center", "bottom", "justify"}, by_index<VerticalJustification>);
  expect_names<FirstBaseline>({"ascent", "capHeight", "leading", "xHeight", "fixed", "emboxHeight"},
                              by_index<FirstBaseline>);
  expect_names<Fitting>({"none", "fillProportionally", "fitProportionally", "fitContentToFrame", "centerContent"},
                        by_index<Fitting>);
  expect_names<FieldKind>({"textField", "checkBox", "comboBox", "listBox", "signature"}, by_index<FieldKind>);
  expect_names<CornerShape>({"none", "rounded", "inverseRounded", "inset", "bevel", "fancy"}, by_index<CornerShape>);
  expect_names<LiquidRule>({"off", "scale", "reCenter", "guideBased", "objectBased", "controlledByParent"},
                           by_index<LiquidRule>);
  expect_names<NoteRestart>({"never", "page", "spread", "section"}, by_index<NoteRestart>);
  expect_names<AffixIn>({"none", "reference", "text", "both"}, by_index<AffixIn>);
  expect_names<Unit>({"points", "picas", "inches", "inchesDecimal", "millimeters", "centimeters", "ciceros", "agates",
                      "pixels", "q", "ha"},
                     by_index<Unit>);
  expect_names<BlendMode>({"Normal", "Darken", "Multiply", "ColorBurn", "Lighten", "Screen", "ColorDodge", "Overlay",
                           "SoftLight", "HardLight", "Difference", "Exclusion", "Hue", "Saturation", "Color",
                           "Luminosity"},
                          [](std::size_t i) { return BlendMode(static_cast<BlendMode::Value>(i)); });
}

// The unit reader of the preferences and the rulers' menu: a name exactly, or its one-member object.
TEST(FormatEnums, UnitReader) {
  struct Case {
    const char* json;
    const char* result;  // the unit read, or the error
  };
  const Case cases[] = {
      {R"("q")", "q"},
      {R"("ha")", "ha"},
      {R"({"picas": null})", "picas"},
      {R"("Points")",
       "unknown variant `Points`, expected one of `points`, `picas`, `inches`, `inchesDecimal`, `millimeters`, "
       "`centimeters`, `ciceros`, `agates`, `pixels`, `q`, `ha`"},
      {R"(" points")", "unknown variant ` points`, expected one of `points`, `picas`, `inches`, `inchesDecimal`, "
                       "`millimeters`, `centimeters`, `ciceros`, `agates`, `pixels`, `q`, `ha`"},
      {R"({"picas": 0})", "invalid type: integer `0`, expected unit"},
      {R"({"picas": {}})", "invalid type: map, expected unit"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"picas": null, "q": null})", "invalid value: map, expected map with a single key"},
      {"0", "invalid type: integer `0`, expected string or map"},
      {"1.0", "invalid type: floating point `1.0`, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {R"(["points"])", "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases) {
    auto u = json::read<Unit>(json(c.json));
    EXPECT_EQ(u ? std::string(units::name(*u)) : error_of(u), c.result) << c.json;
  }
  // Group members are read from buffered content, where the one-member object may hold {}.
  EXPECT_EQ(json::read<Unit>(json(R"({"picas": {}})"), json::Setting::buffered), Unit::picas);
}

TEST(FormatEnums, BlendModesKeepTheirCapitalsAndNoSpaces) {
  EXPECT_EQ(json::read<BlendMode>(json(R"("ColorBurn")")), BlendMode(BlendMode::ColorBurn));
  EXPECT_FALSE(json::read<BlendMode>(json(R"("Color Burn")")));
  EXPECT_FALSE(json::read<BlendMode>(json(R"("colorBurn")")));
  EXPECT_FALSE(json::read<BlendMode>(json(R"("normal")")));
}

// A byte that names no value is never made by this program; should one appear, a file refuses it
// and a value holds null.
TEST(FormatEnums, ByteWithoutNameHasNoForm) {
  json::Writer w;
  json::write(w, static_cast<Arrowhead>(200));
  EXPECT_EQ(error_of(std::move(w).finish()), "enumeration value 200 has no name");
  EXPECT_EQ(json::to_value(static_cast<Unit>(11)), json::Value());
  EXPECT_EQ(json::to_value(BlendMode(static_cast<BlendMode::Value>(16))), json::Value());
}

}  // namespace
}  // namespace qv
