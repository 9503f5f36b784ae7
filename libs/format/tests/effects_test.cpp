// A page item's transparency effects: what each member writes and leaves out, and how each reads in
// both settings.
#include "format/effects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/tests/json_test_util.hpp"
#include "format/tests/setting_cases.hpp"

namespace qv {
namespace {

using format::test::expect_settings;
using format::test::SettingCase;
using json::test::compact;
using json::test::json;

// The drop shadow of a new item's effects, as compact text. Whole numbers keep their ".0". There
// is no globalLight key because it is false here, and the drop shadow writes that key only when it
// is true.
constexpr const char* kEffectsTestShadow =
    R"({"on":false,"color":"[Black]","opacity":0.75,"angle":135.0,"distance":7.0,"size":5.0,"spread":0.0})";
// The complete text for effects that differ from the default in nothing: the two members that are
// always written, in the order in which they are written.
const std::string kEffectsTestDefault = std::string(R"({"dropShadow":)") + kEffectsTestShadow + R"(,"feather":0.0})";

// Only what differs from a new item's effects is written, but always the drop shadow and the feather.
TEST(EffectsJson, WritesOnlyWhatDiffers) {
  EXPECT_EQ(compact(Effects{}), kEffectsTestDefault);
  // The start shared by the cases that leave the drop shadow and the feather alone. It ends with a
  // comma, so the text added to it is one or more members and the brace that closes the whole
  // object. That is why those texts end in two closing braces.
  const std::string head = std::string(R"({"dropShadow":)") + kEffectsTestShadow + R"(,"feather":0.0,)";
  struct Case {
    const char* name;
    // Changes one detail of a default Effects. A lambda without captures converts to this plain
    // function pointer, so an edit cannot use local variables of the test.
    void (*edit)(Effects&);
    std::string written;  // "" for the default text
  };
  // One differing value brings out its whole member, defaults included: an inner shadow of size 5
  // is written with all its usual keys, since its default size is 7. Negative zero equals zero, so
  // it counts as no difference. The bevel writes globalLight only when false and the drop shadow
  // only when true, each leaving out its own default. The right width is the last of the four,
  // hence [0.0,0.0,0.0,2.0]. The next 32-bit value above 0.5 needs the digits 0.50000006 to be
  // told apart from it.
  const Case cases[] = {
      {"inner shadow on", [](Effects& e) { e.inner_shadow.on = true; },
       head + R"("innerShadow":{"on":true,"color":"[Black]","opacity":0.75,"angle":135.0,"distance":7.0,)"
              R"("size":7.0,"choke":0.0}})"},
      {"inner shadow of size 5", [](Effects& e) { e.inner_shadow.size = 5; },
       head + R"("innerShadow":{"on":false,"color":"[Black]","opacity":0.75,"angle":135.0,"distance":7.0,)"
              R"("size":5.0,"choke":0.0}})"},
      {"inner shadow choke -0", [](Effects& e) { e.inner_shadow.choke = -0.0; }, ""},
      {"outer glow spread -0", [](Effects& e) { e.outer_glow.spread = -0.0; }, ""},
      {"gradient feather angle -0", [](Effects& e) { e.gradient_feather.angle = -0.0; }, ""},
      {"inner shadow with an empty colour", [](Effects& e) { e.inner_shadow.color.clear(); },
       head + R"("innerShadow":{"on":false,"color":"","opacity":0.75,"angle":135.0,"distance":7.0,)"
              R"("size":7.0,"choke":0.0}})"},
      // The opacity compares as the 32-bit value it is.
      {"opacity a hair off", [](Effects& e) { e.satin.opacity = std::nextafter(0.5f, 1.0f); },
       head + R"("satin":{"on":false,"color":"[Black]","opacity":0.50000006,"angle":120.0,"distance":7.0,)"
              R"("size":7.0,"invert":false}})"},
      {"gradient feather start 0.5", [](Effects& e) { e.gradient_feather.start = 0.5f; },
       head + R"("gradientFeather":{"on":false,"radial":false,"angle":0.0,"start":0.5,"end":0.0}})"},
      {"gradient feather vector alone", [](Effects& e) { e.gradient_feather.vector = GradientLine{}; },
       head + R"("gradientFeather":{"on":false,"radial":false,"angle":0.0,"start":1.0,"end":0.0,)"
              R"("vector":[0.0,0.0,0.0,0.0]}})"},
      {"directional feather width", [](Effects& e) { e.directional_feather.widths.right = 2; },
       head + R"("directionalFeather":{"on":false,"widths":[0.0,0.0,0.0,2.0]}})"},
      {"bevel on the global light", [](Effects& e) { e.bevel.on = true; },
       head + R"("bevel":{"on":true,"size":7.0,"depth":100.0,"angle":120.0,"highlight":"[Paper]",)"
              R"("highlightOpacity":0.75,"shadow":"[Black]","shadowOpacity":0.75}})"},
      {"bevel on its own light", [](Effects& e) { e.bevel.global_light = false; },
       head + R"("bevel":{"on":false,"size":7.0,"depth":100.0,"angle":120.0,"globalLight":false,)"
              R"("highlight":"[Paper]","highlightOpacity":0.75,"shadow":"[Black]","shadowOpacity":0.75}})"},
      {"drop shadow on the global light", [](Effects& e) { e.drop_shadow.global_light = true; },
       R"({"dropShadow":{"on":false,"color":"[Black]","opacity":0.75,"angle":135.0,"globalLight":true,)"
       R"("distance":7.0,"size":5.0,"spread":0.0},"feather":0.0})"},
      {"outer glow and inner glow", [](Effects& e) { e.outer_glow.size = 10, e.inner_glow.center = true; },
       head + R"("outerGlow":{"on":false,"color":"[Black]","opacity":0.75,"size":10.0,"spread":0.0},)"
              R"("innerGlow":{"on":false,"color":"[Paper]","opacity":0.75,"size":7.0,"choke":0.0,"center":true}})"},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh defaults, so an edit cannot carry over into the next one.
    Effects e;
    c.edit(e);
    EXPECT_EQ(compact(e), c.written.empty() ? kEffectsTestDefault : c.written) << c.name;
    // For the negative zeros the member is left out and the sign is lost: the value comes back as
    // positive zero. The effects read back must still equal the defaults, which holds because the
    // two zeros compare equal.
    if (c.written.empty()) {
      EXPECT_EQ(*json::read<Effects>(json(compact(e))), Effects{}) << c.name;
    }
  }
}

// No float of an effect can hold what a file cannot: the writer refuses it rather than write null.
TEST(EffectsJson, NotANumberIsRefusedNotWritten) {
  // JSON has no way to write a number that is not finite. A NaN compares unequal to everything,
  // itself included, so the satin cannot be mistaken for a default one and skipped.
  Effects e;
  e.satin.size = std::numeric_limits<double>::quiet_NaN();  // never default, so written, so refused
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with "error: ". The helper returns a failure as text in that form, and the text is
  // printed if the check fails.
  EXPECT_EQ(compact(e).rfind("error: ", 0), 0u) << compact(e);
}

// Each input is paired with either the text it gives when written again or the message that
// refuses it. Comparing the rewritten text checks the values read, the defaults filled in and the
// members left out all at once.
TEST(EffectsJson, Reading) {
  // The default drop shadow with only `on` changed. It is the result expected when the shadow is
  // given as a record with that single key.
  const std::string on_shadow =
      R"({"on":true,"color":"[Black]","opacity":0.75,"angle":135.0,"distance":7.0,"size":5.0,"spread":0.0})";
  // Effects has nine members, so the tenth element is the one too many. The others must read
  // without a fault for the length to be reported: the second is the feather and takes a number,
  // while the rest are records and take an empty object.
  const std::string ten = "[{}, 0, {}, {}, {}, {}, {}, {}, {}, {}]";
  // A case has a second outcome where the two settings word a failure differently, as they do for
  // arrays that are too long. A record given as an array may stop early, the rest taking defaults,
  // but vector and widths need exactly four numbers. Faults are met in order: the nine-element
  // drop shadow fails on its first value, 0, before its length matters. A null vector means none,
  // while null widths are refused. An opacity of 1e39 is past the 32-bit limit of about 3.4e38.
  const SettingCase cases[] = {
      {"{}", kEffectsTestDefault},
      {"[]", kEffectsTestDefault},
      {R"({"opacity": 1, "DropShadow": {"on": true}, "innerShadow": [], "bevel": {}})", kEffectsTestDefault},
      {R"([{"on": true}, 4])", R"({"dropShadow":)" + on_shadow + R"(,"feather":4.0})"},
      {R"({"feather": 3})", R"({"dropShadow":)" + std::string(kEffectsTestShadow) + R"(,"feather":3.0})"},
      {R"({"feather": "3"})", R"(invalid type: string "3", expected f64)"},
      {R"({"feather": null})", "invalid type: null, expected f64"},
      {ten, "invalid length 10, expected fewer elements in array", "invalid length 10, expected 9 elements in sequence"},
      {"null", "invalid type: null, expected struct Effects"},
      {R"({"gradientFeather": null})", "invalid type: null, expected struct GradientFeather"},
      // Shadows.
      {R"({"dropShadow": [true, "[Paper]", 0.5]})",
       R"({"dropShadow":{"on":true,"color":"[Paper]","opacity":0.5,"angle":135.0,"distance":7.0,"size":5.0,)"
       R"("spread":0.0},"feather":0.0})"},
      {R"({"dropShadow": {"globalLight": true, "angle": 30}})",
       R"({"dropShadow":{"on":false,"color":"[Black]","opacity":0.75,"angle":30.0,"globalLight":true,)"
       R"("distance":7.0,"size":5.0,"spread":0.0},"feather":0.0})"},
      {R"({"dropShadow": {"globalLight": false, "opacity": 1}})",
       R"({"dropShadow":{"on":false,"color":"[Black]","opacity":1.0,"angle":135.0,"distance":7.0,"size":5.0,)"
       R"("spread":0.0},"feather":0.0})"},
      {R"({"dropShadow": [0, 1, 2, 3, 4, 5, 6, 7, 8]})", "invalid type: integer `0`, expected a boolean"},
      {R"({"innerShadow": [false, "x", 1, 2, false, 3, 4, 5, 6]})",
       "invalid length 9, expected fewer elements in array", "invalid length 9, expected 8 elements in sequence"},
      {R"({"dropShadow": {"on": "true"}})", R"(invalid type: string "true", expected a boolean)"},
      {R"({"innerShadow": {"color": null}})", "invalid type: null, expected a string"},
      {R"({"innerShadow": {"distance": "7"}})", R"(invalid type: string "7", expected f64)"},
      {R"({"dropShadow": "on"})", R"(invalid type: string "on", expected struct DropShadow)"},
      // Opacities are 32-bit: past that range a value fails instead of becoming an infinity.
      {R"({"outerGlow": {"opacity": 1e39}})",
       "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {R"({"outerGlow": [true, "[Black]", 0.75, 7, 0, 1]})", "invalid length 6, expected fewer elements in array",
       "invalid length 6, expected 5 elements in sequence"},
      {R"({"innerGlow": {"center": 1}})", "invalid type: integer `1`, expected a boolean"},
      // Bevel and satin.
      {R"({"bevel": [true, 5, 50, 90]})",
       R"({"dropShadow":)" + std::string(kEffectsTestShadow) +
           R"(,"feather":0.0,"bevel":{"on":true,"size":5.0,"depth":50.0,"angle":90.0,"highlight":"[Paper]",)"
           R"("highlightOpacity":0.75,"shadow":"[Black]","shadowOpacity":0.75}})"},
      {R"({"bevel": [true, 5, 50, 90, true, "a", 1, "b", 1, 0]})", "invalid length 10, expected fewer elements in array",
       "invalid length 10, expected 9 elements in sequence"},
      {R"({"bevel": {"shadow": 3}})", "invalid type: integer `3`, expected a string"},
      {R"({"satin": {"invert": "yes"}})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"satin": {"opacity": 0.75}})",
       R"({"dropShadow":)" + std::string(kEffectsTestShadow) +
           R"(,"feather":0.0,"satin":{"on":false,"color":"[Black]","opacity":0.75,"angle":120.0,"distance":7.0,)"
           R"("size":7.0,"invert":false}})"},
      // Feathers.
      {R"({"gradientFeather": {"on": true}})",
       R"({"dropShadow":)" + std::string(kEffectsTestShadow) +
           R"(,"feather":0.0,"gradientFeather":{"on":true,"radial":false,"angle":0.0,"start":1.0,"end":0.0}})"},
      {R"({"gradientFeather": [true, false, 45, 1, 0, null]})",
       R"({"dropShadow":)" + std::string(kEffectsTestShadow) +
           R"(,"feather":0.0,"gradientFeather":{"on":true,"radial":false,"angle":45.0,"start":1.0,"end":0.0}})"},
      {R"({"gradientFeather": {"vector": null}})", kEffectsTestDefault},
      {R"({"gradientFeather": {"vector": [0, 0, 100]}})", "invalid length 3, expected an array of length 4"},
      {R"({"gradientFeather": {"vector": [0, 0, 100, 0, 1]}})", "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"gradientFeather": {"vector": 5}})", "invalid type: integer `5`, expected an array of length 4"},
      {R"({"gradientFeather": [true, true, 0, 1, 0, null, 1]})", "invalid length 7, expected fewer elements in array",
       "invalid length 7, expected 6 elements in sequence"},
      {R"({"gradientFeather": {"start": 1e39}})",
       "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {R"({"directionalFeather": {"widths": null}})", "invalid type: null, expected an array of length 4"},
      {R"({"directionalFeather": {"widths": 5}})", "invalid type: integer `5`, expected an array of length 4"},
      {R"({"directionalFeather": {"widths": [1, 2, 3, "4"]}})", R"(invalid type: string "4", expected f64)"},
      {R"({"directionalFeather": [true]})",
       R"({"dropShadow":)" + std::string(kEffectsTestShadow) +
           R"(,"feather":0.0,"directionalFeather":{"on":true,"widths":[0.0,0.0,0.0,0.0]}})"},
  };
  // The type is named here because the cases hold only text, from which it could not be deduced.
  expect_settings<Effects>(cases);
}

}  // namespace
}  // namespace qv
