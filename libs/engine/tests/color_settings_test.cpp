// The colour settings commands through Session::execute with no document open: "color.settings"
// changing and reporting the process-wide setting (a refusal installs nothing), "color.loadProfile"
// on Debian's ICC profiles, and "color.convert" through the working spaces. Every test starts and
// ends with the default setting, which the rest of the program's tests expect.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "color/cms.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "color_fixture.hpp"

namespace qv {
namespace {

using test::colour_run;
using test::js;

// Both constants end in a slash because LoadProfile appends bare file names to them. The test
// reads real files below these directories, so the profiles have to be installed where it runs.
const std::string kIcc = "/usr/share/color/icc/";
const std::string kGsIcc = "/usr/share/color/icc/ghostscript/";

// GoogleTest builds a new fixture object for each test, so the session starts fresh every time.
// The colour setting belongs to the process and outlives that object, which is why it is reset by
// hand.
class ColourSettings : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cms::set_active(cms::ColorSettings{})); }
  // TearDown runs even when a failed ASSERT ends the test body early, so a broken row can't leave
  // its setting behind for later tests.
  void TearDown() override { ASSERT_TRUE(cms::set_active(cms::ColorSettings{})); }

  // The whole program's registry, and no document.
  Session session{command_specs()};

  // Gives compact JSON on success and the bare error message on failure, so one `expect` string
  // can describe either outcome.
  std::string run(std::string_view name, std::string_view params) { return colour_run(session, name, js(params)); }
  // The settings part of a "color.settings" result, without the profile list.
  std::string settings(std::string_view params) {
    // Calls the session directly instead of going through `run`, because a key has to be removed
    // from the value before it becomes text.
    const EngineResult<json::Value> r = session.execute("color.settings", js(params));
    if (!r) return r.error().message();
    json::Value v = *r;
    // The list also contains profiles loaded from files, so its text can't be spelled out in a
    // row. SettingsChangeAndReport and LoadProfile look at it separately.
    v.if_object()->erase("profiles");
    return json::to_compact(v).value();
  }
};

TEST_F(ColourSettings, SettingsChangeAndReport) {
  ASSERT_FALSE(session.active_doc());
  struct Case {
    std::string_view params, expect;
  };
  // The rows are cumulative: each starts from the setting the previous one left, so reordering
  // them changes the expected text. In the third row `bpc` is the string "yes", which is ignored,
  // and the report keeps the false set by the second row. Intents are accepted in several
  // spellings but reported as one short word.
  constexpr Case cases[] = {
      {"{}", R"j({"bpc":true,"cmyk":"Vantrel Design Generic CMYK (SWOP-like)","intent":"relative","rgb":"sRGB IEC61966-2.1"})j"},
      {R"j({"intent": "Perceptual", "bpc": false})j",
       R"j({"bpc":false,"cmyk":"Vantrel Design Generic CMYK (SWOP-like)","intent":"perceptual","rgb":"sRGB IEC61966-2.1"})j"},
      {R"j({"intent": "Relative Colorimetric", "bpc": "yes"})j",
       R"j({"bpc":false,"cmyk":"Vantrel Design Generic CMYK (SWOP-like)","intent":"relative","rgb":"sRGB IEC61966-2.1"})j"},
      {R"j({"intent": "absolute_colorimetric"})j",
       R"j({"bpc":false,"cmyk":"Vantrel Design Generic CMYK (SWOP-like)","intent":"absolute","rgb":"sRGB IEC61966-2.1"})j"},
      {R"j({"intent": "saturation", "rgb": "Display P3", "cmyk": "Device CMYK (uncalibrated)"})j",
       R"j({"bpc":false,"cmyk":"Device CMYK (uncalibrated)","intent":"saturation","rgb":"Display P3"})j"},
      // Refusals install nothing, not even the parts that were fine.
      {R"j({"intent": "vivid", "rgb": "sRGB IEC61966-2.1"})j", "invalid parameters for `color.settings`: unknown intent `vivid`"},
      {R"j({"rgb": "Nope", "intent": "perceptual"})j", "invalid parameters for `color.settings`: unknown colour profile: Nope"},
      {R"j({"cmyk": "sRGB IEC61966-2.1"})j", "invalid parameters for `color.settings`: unknown colour profile: sRGB IEC61966-2.1"},
      {R"j({"rgb": 5, "cmyk": null})j",
       R"j({"bpc":false,"cmyk":"Device CMYK (uncalibrated)","intent":"saturation","rgb":"Display P3"})j"},
  };
  // A refused row yields only its message, so the proof that nothing was installed comes from the
  // last row. Its wrongly typed values are ignored, and it still reports saturation, Display P3
  // and the device CMYK, not the perceptual or sRGB that the refused rows also carried.
  for (const Case& c : cases) EXPECT_EQ(settings(c.params), c.expect) << c.params;
  // Asks the colour module itself, which shows that the command changed the process-wide setting
  // and not just its own report.
  EXPECT_TRUE(cms::cmyk_is_device());
  // Only the two spaces are named here, so `bpc` stays false and the intent stays saturation from
  // the rows above.
  EXPECT_EQ(settings(R"j({"cmyk": "Vantrel Design Generic CMYK (SWOP-like)", "rgb": "sRGB IEC61966-2.1"})j"),
            R"j({"bpc":false,"cmyk":"Vantrel Design Generic CMYK (SWOP-like)","intent":"saturation","rgb":"sRGB IEC61966-2.1"})j");
  EXPECT_FALSE(cms::cmyk_is_device());
  EXPECT_TRUE(cms::rgb_is_srgb());
  // The profile list: the six built-in ones first.
  const EngineResult<json::Value> r = session.execute("color.settings", js("{}"));
  ASSERT_TRUE(r);
  const json::Array& profiles = *r->find("profiles")->if_array();
  // A lower bound, since loaded profiles may follow the built-in ones. It has to be an ASSERT
  // because entries 0 and 5 are indexed next.
  ASSERT_GE(profiles.size(), 6u);
  EXPECT_EQ(json::to_compact(profiles[0]).value(), R"j({"builtin":true,"kind":"rgb","name":"sRGB IEC61966-2.1"})j");
  EXPECT_EQ(json::to_compact(profiles[5]).value(), R"j({"builtin":true,"kind":"cmyk","name":"Device CMYK (uncalibrated)"})j");
}

TEST_F(ColourSettings, LoadProfile) {
  const std::string missing = "/nonexistent/press.icc";
  struct Case {
    std::string path, expect;
  };
  // Each `expect` is only the beginning of the answer. The CMYK rows stop before the profile's
  // name, which comes from the file, and the .ti3 row stops before the parser's detail. The CMYK
  // profile appears twice on purpose, for the duplicate check below.
  const Case cases[] = {
      {"", "invalid parameters for `color.loadProfile`: `path` required"},
      {missing, "invalid parameters for `color.loadProfile`: cannot read profile: " + missing + ": No such file or directory"},
      {kIcc + "Gray.icc",
       "invalid parameters for `color.loadProfile`: unsupported: grayscale profiles can't be working spaces yet"},
      {kIcc + "FOGRA39L.ti3", "invalid parameters for `color.loadProfile`: invalid ICC profile: "},
      {kGsIcc + "ps_cmyk.icc", R"j({"builtin":false,"kind":"cmyk","name":)j"},
      {kGsIcc + "ps_cmyk.icc", R"j({"builtin":false,"kind":"cmyk","name":)j"},
  };
  for (const Case& c : cases) {
    // An empty path stands for a missing `path` parameter, not for an empty string. Other paths
    // are pasted into the JSON unescaped, so they must not contain quotes or backslashes.
    const std::string params = c.path.empty() ? "{}" : R"j({"path": ")j" + c.path + R"j("})j";
    const std::string got = run("color.loadProfile", params);
    EXPECT_EQ(got.substr(0, c.expect.size()), c.expect) << c.path << ": " << got;
  }
  // Loaded twice, listed once; usable as the CMYK space but not as the RGB one.
  const std::string name(*js(run("color.loadProfile", R"j({"path": ")j" + kGsIcc + R"j(ps_cmyk.icc"})j")).find("name")->as_string());
  const EngineResult<json::Value> r = session.execute("color.settings", js("{}"));
  ASSERT_TRUE(r);
  // By now the profile has been loaded three times, twice by the rows and once to learn its name.
  // Each match adds a bool, so a repeated entry would make the count 2 or more.
  int listed = 0;
  for (const json::Value& p : *r->find("profiles")->if_array()) listed += p.find("name")->as_string() == name;
  EXPECT_EQ(listed, 1);
  // The name is found but has the wrong kind, hence "unsupported" and not "unknown colour
  // profile". The next check still reports sRGB, so this refusal left the setting alone.
  EXPECT_EQ(run("color.settings", R"j({"rgb": ")j" + name + R"j("})j"),
            "invalid parameters for `color.settings`: unsupported: " + name + " is not an RGB profile");
  EXPECT_EQ(settings(R"j({"cmyk": ")j" + name + R"j("})j"),
            R"j({"bpc":true,"cmyk":")j" + name + R"j(","intent":"relative","rgb":"sRGB IEC61966-2.1"})j");
}

TEST_F(ColourSettings, Convert) {
  struct Case {
    std::string_view params, expect;
  };
  // An `expect` that starts with "lab" is not literal output but a label that steers the loop
  // below. Gray `k` is an amount of ink: 0.25 becomes 1 - 0.25 = 0.75 in each RGB channel, while
  // going to CMYK it is carried over as `k` with the other inks at 0. Leaving out `to` gives RGB.
  constexpr Case cases[] = {
      {R"j({"color": {"model": "gray", "k": 0.5}, "to": "cmyk"})j", R"j({"c":0.0,"k":0.5,"m":0.0,"model":"cmyk","y":0.0})j"},
      {R"j({"color": {"model": "gray", "k": 0.25}})j", R"j({"b":0.75,"g":0.75,"model":"rgb","r":0.75})j"},
      {R"j({"color": {"model": "rgb", "r": 1, "g": 0, "b": 0}, "to": "RGB"})j", R"j({"b":0.0,"g":0.0,"model":"rgb","r":1.0})j"},
      {R"j({"color": {"model": "cmyk", "c": 0, "m": 0, "y": 0, "k": 1}, "to": "lab"})j", "lab of black, in gamut"},
      {R"j({"color": {"model": "rgb", "r": 0, "g": 0, "b": 1}, "to": "lab"})j", "lab of blue, out of gamut"},
      {"{}", "invalid parameters for `color.convert`: invalid type: null, expected internally tagged enum Color"},
      {R"j({"color": {"model": "hsv"}})j",
       "invalid parameters for `color.convert`: unknown variant `hsv`, expected one of `rgb`, `cmyk`, `gray`"},
      {R"j({"color": "#ff0000"})j",
       "invalid parameters for `color.convert`: invalid type: string \"#ff0000\", expected internally tagged enum Color"},
      // Components outside 0 to 1, or not finite, are refused by name before any conversion.
      {R"j({"color": {"model": "rgb", "r": 255, "g": 0, "b": 0}, "to": "lab"})j",
       "invalid parameters for `color.convert`: `r` must be a number from 0 to 1"},
      {R"j({"color": {"model": "rgb", "r": 0, "g": -0.01, "b": 0}})j",
       "invalid parameters for `color.convert`: `g` must be a number from 0 to 1"},
      {R"j({"color": {"model": "cmyk", "c": 0, "m": 0, "y": 2, "k": 0}})j",
       "invalid parameters for `color.convert`: `y` must be a number from 0 to 1"},
      {R"j({"color": {"model": "gray", "k": 1.5}, "to": "cmyk"})j",
       "invalid parameters for `color.convert`: `k` must be a number from 0 to 1"},
  };
  for (const Case& c : cases) {
    const std::string got = run("color.convert", c.params);
    if (!c.expect.starts_with("lab")) {
      EXPECT_EQ(got, c.expect) << c.params;
      continue;
    }
    const json::Value lab = js(got);
    // Stops the test if the answer was an error or lacks a component, since the lines below
    // dereference these lookups.
    ASSERT_TRUE(lab.find("l") && lab.find("a") && lab.find("b")) << got;
    // The label's ending supplies the expected flag: "out of gamut" means true, and "in gamut"
    // doesn't match, so it means false.
    EXPECT_EQ(lab.find("outOfGamut")->as_bool(), c.expect.ends_with("out of gamut")) << got;
    // Blue is dark and far towards -b; the black ink alone is dark and near neutral.
    const double l = *lab.find("l")->as_f64(), b = *lab.find("b")->as_f64();
    // Lab numbers depend on the profiles and the conversion engine, so the test sets bounds
    // instead of exact values.
    EXPECT_LT(l, 40) << got;
    if (c.expect.find("blue") != std::string_view::npos) {
      EXPECT_LT(b, -50) << got;
    }
  }
}

}  // namespace
}  // namespace qv
