// ui.json and the records it holds: the colour and proof settings, the saved workspaces, the PDF
// export defaults and the repair of stored docking values, each read whole or not at all.
#include "ui/state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"
#include "ui/prefs/color_json.hpp"
#include "ui/prefs/docking_repair.hpp"

namespace qv::ui {
namespace state_test {

using json::test::compact;
using json::test::json;

// A value as its codec writes it into a file, compactly (members in the file's order).
template <typename T>
std::string file_form(const T& value) {
  // The tests use this text rather than a parsed value where the order of members matters, because
  // a parsed value compares equal whatever order its keys came in.
  return compact(value);
}

// A write that is refused, such as one with an infinite uiScale, yields the plain word "error"
// here, in which keys_of finds no keys.
std::string state_text(const UiState& s) { return s.to_json().value_or("error"); }

// The top-level keys of a written state, in their order.
std::vector<std::string> keys_of(const std::string& text) {
  // This scans the indented text instead of parsing it, since a parsed value sorts its keys and
  // would lose the order the file was written in.
  std::vector<std::string> keys;
  std::size_t at = 0;
  // A line break, exactly two spaces and a quote mark a top-level key. Members of nested records
  // sit four or more spaces deep, so a space stands where the quote would have to be, and a line
  // break inside a JSON string is written as an escape and can't match.
  while ((at = text.find("\n  \"", at)) != std::string::npos) {
    // Four characters are skipped, the line break, two spaces and the quote, so `at` lands on the
    // key's first letter. It also moves the next search past this match, without which the loop
    // would find the same key again.
    at += 4;
    keys.push_back(text.substr(at, text.find('"', at) - at));
  }
  return keys;
}

// ---- The interface state ----

TEST(UiStateFile, WhatReads) {
  // Each case names only what should differ from a default state, so a key that disturbs another
  // member fails too. The table also fixes some general rules: unknown keys are passed over, a key
  // given twice takes its later value, and a top-level array fills the members by position, as
  // `["Light"]` sets the first one, the brightness.
  const struct {
    const char* text;
    std::function<void(UiState&)> expected;  // applied to the defaults
  } cases[] = {
      {"{}", [](UiState&) {}},
      {R"({"rulers": false})", [](UiState& s) { s.rulers = false; }},
      {R"({"uiScale": 2})", [](UiState& s) { s.ui_scale = 2.0f; }},
      {R"({"openPanel": null, "colorSettings": null, "taskBarPin": null})", [](UiState&) {}},
      {R"({"docking": 5, "guides": false})", [](UiState& s) { s.view.show_guides = false; }},
      {R"({"notOurs": {"x": [1, null]}, "about": true})", [](UiState& s) { s.about = true; }},
      {R"(["Light"])", [](UiState& s) { s.brightness = Brightness::Light; }},
      {R"({"units": {"points": null}, "screenMode": "presentation", "hiddenPanels": 2, "refPoint": 255})",
       [](UiState& s) {
         // An enum value reads from its name as a string or from a map whose single key is that
         // name and whose value is null, so `{"points": null}` equals `"points"`.
         s.view.units = Unit::points;
         s.screen_mode = ScreenMode::presentation;
         // 255 is the largest number the eight-bit refPoint holds. The failure table below has
         // 300, which is refused instead of being cut down to fit.
         s.hidden_panels = 2;
         s.ref_point = 255;  // kept as read: its users clamp it
       }},
      {R"({"uiScale": 50, "storyEditorSize": 0.1})",
       [](UiState& s) {
         s.ui_scale = 50.0f;  // kept as read: the frame clamps it
         s.story_editor_size = 0.1f;
       }},
      {R"({"brightness": "Dark", "brightness": "Light"})", [](UiState& s) { s.brightness = Brightness::Light; }},
      {R"({"shortcuts": {"view.zoomIn": "", "app.save": "Cmd+Alt+S"}, "hiddenMenuItems": ["View/Rulers"]})",
       [](UiState& s) {
         // An empty string is a value of its own: view.zoomIn stays in the map with empty text
         // instead of being dropped. The file lists the two shortcuts the other way round, which
         // makes no difference to the result.
         s.shortcuts = {{"app.save", "Cmd+Alt+S"}, {"view.zoomIn", ""}};
         s.hidden_menu_items = {"View/Rulers"};
       }},
      {R"({"taskBarPin": [10, 20.5], "floating": [["stroke", [1, 2]]], "scripts": []})",
       [](UiState& s) {
         // Whole numbers are accepted where a float is wanted, so 10 reads as 10.0.
         s.task_bar_pin = std::array<float, 2>{10.0f, 20.5f};
         s.floating = {{"stroke", {1.0f, 2.0f}}};
         // An empty list in the file replaces the default scripts, of which there are two. Only
         // leaving the key out keeps them.
         s.scripts.clear();
       }},
      // Queued addresses are read for their form only: a settings file opens no pages.
      {R"({"pendingUrls": ["https://example.org/"]})", [](UiState&) {}},
      {R"({"pdfExport": {"preset": "PDF/X-4"}, "displayQuality": "fast", "workspace": "Book"})",
       [](UiState& s) {
         // A nested record may be partial as well: the PDF settings not named here keep their own
         // defaults.
         s.pdf_export.preset = "PDF/X-4";
         s.display_quality = DisplayQuality::Fast;
         s.workspace = "Book";
       }},
  };
  for (const auto& c : cases) {
    // A fresh default state for each case, so that no case sees the changes of the one before.
    UiState expected;
    c.expected(expected);
    const auto read = UiState::from_preferences_json(c.text);
    // The text after the assertion is built only when it fails, so error() is asked for only when
    // there is an error to show.
    ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error();
    // The states are compared through their written text, which covers every member that is
    // written and shows the whole difference on a failure.
    EXPECT_EQ(state_text(*read), state_text(expected)) << c.text;
  }
}

// A value of the wrong form anywhere makes the whole file ignored; the messages are the kit's.
TEST(UiStateFile, WhatFailsTheWholeFile) {
  // Null is accepted only by members that can be unset: openPanel takes it in the test above,
  // while uiScale, dockTab and brightness refuse it here. 1e39 is a valid JSON number but lies
  // beyond the largest 32-bit float, about 3.4e38, so it is refused instead of becoming infinity.
  const struct {
    const char* text;
    // The first problem met is the one reported. The array of 57 numbers fails on its first
    // element, a 1 where the brightness belongs, before its length is looked at.
    const char* message;
  } cases[] = {
      {R"({"rulers": "no"})", R"(invalid type: string "no", expected a boolean)"},
      {R"({"units": "pica"})",
       "unknown variant `pica`, expected one of `points`, `picas`, `inches`, `inchesDecimal`, `millimeters`, "
       "`centimeters`, `ciceros`, `agates`, `pixels`, `q`, `ha`"},
      {R"({"refPoint": 300})", "invalid value: integer `300`, expected u8"},
      {R"({"refPoint": 1.5})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"brightness": null})", "invalid type: null, expected string or map"},
      {R"({"uiScale": 1e39})", "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {R"({"uiScale": null})", "invalid type: null, expected f32"},
      {R"({"dockTab": null})", "invalid type: null, expected a string"},
      {R"({"openPanel": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"pendingUrls": [1]})", "invalid type: integer `1`, expected a string"},
      {R"({"shortcuts": {"app.save": null}})", "invalid type: null, expected a string"},
      {R"({"shortcuts": ["Cmd+S"]})", "invalid type: sequence, expected a map"},
      {R"({"scripts": [["only a name"]]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"taskBarPin": [1]})", "invalid length 1, expected an array of length 2"},
      {R"({"floating": [["stroke", [1]]]})", "invalid length 1, expected an array of length 2"},
      {R"({"colorSettings": {"rgb": "sRGB IEC61966-2.1"}})", "missing field `cmyk`"},
      {R"({"pdfExport": {"marksWeight": 0.25}})", "invalid type: floating point `0.25`, expected a string"},
      {R"({"customWorkspaces": [{"name": 7}]})", "invalid type: integer `7`, expected a string"},
      {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,"
       "40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57]",
       "invalid type: integer `1`, expected string or map"},
      {"5", "invalid type: integer `5`, expected struct UiState"},
  };
  for (const auto& c : cases) {
    const auto read = UiState::from_preferences_json(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error(), c.message) << c.text;
  }
  // The 56 values of the defaults in member order read; 57 are too many.
  const std::string text = state_text(UiState());
  // The values are looked up in the parsed form, but their order has to come from keys_of, as the
  // parsed form is sorted by key and the array is read by position.
  const json::Value parsed = json(text);
  std::string array = "[";
  for (const std::string& key : keys_of(text)) {
    // Each value brings a comma after it, including the last one, and that final comma is what the
    // lines below overwrite.
    array += json::to_compact(*parsed.find(key)).value() + ",";
    // The written defaults have 54 keys because the unset layout and the empty map of remembered
    // places are left out. An array can't skip positions, so both are put in after "floating",
    // which makes 56. Without them each later value would be read into a member two places too
    // early.
    if (key == "floating") array += "null,{},";  // no layout, no remembered places
  }
  array.back() = ']';
  const auto full = UiState::from_preferences_json(array);
  ASSERT_TRUE(full.has_value()) << full.error();
  // Getting the default text back shows that the array's positions follow the order of the written
  // keys.
  EXPECT_EQ(state_text(*full), text);
  // The closing bracket becomes a comma again, so that appending `null]` adds exactly one value,
  // the 57th. The first 56 are known to read, which leaves the length as the only thing to
  // complain about.
  array.back() = ',';
  const auto long_array = UiState::from_preferences_json(array + "null]");
  ASSERT_FALSE(long_array.has_value());
  EXPECT_EQ(long_array.error(), "invalid length 57, expected fewer elements in array");
  // In turn: no text, an object left open, a second value after the first, a whole value that is a
  // string, and a byte that can't occur in UTF-8.
  for (const char* bad : {"", "{", "{} []", "\"x\"", "\xff"}) {
    EXPECT_FALSE(UiState::from_preferences_json(bad).has_value()) << bad;
  }
}

TEST(UiStateFile, TheDefaultFileHas54KeysInOrderAndReadsBack) {
  const std::string text = state_text(UiState());
  const std::vector<std::string> keys = keys_of(text);
  // Later assertions index into the keys, so a wrong count has to stop the test here. Adding a
  // member that is written by default changes this count, the 56 and 57 of the array test and
  // possibly the index 33.
  ASSERT_EQ(keys.size(), 54u) << text;
  EXPECT_EQ(keys.front(), "brightness");
  EXPECT_EQ(keys[33], "dockExpanded");  // "docking" and "dockingHidden" left out
  EXPECT_EQ(keys.back(), "pendingUrls");
  // The file ends at its closing brace, with no line break after it.
  EXPECT_EQ(text.back(), '}');
  // Whole floats keep their ".0". The line break and two spaces in the searched text also fix the
  // indentation and show that the key is at the top level.
  EXPECT_NE(text.find("\n  \"storyEditorSize\": 14.0,\n"), std::string::npos);
  EXPECT_NE(text.find("\n  \"snapZone\": 4.0,\n"), std::string::npos);
  // An unset member isn't treated the same way everywhere: colorSettings is written as null,
  // docking is left out, and so are the separations inside proofSetup.
  EXPECT_NE(text.find("\n  \"colorSettings\": null,\n"), std::string::npos);
  EXPECT_NE(text.find("\n  \"proofSetup\": {\n    \"target\": {\n      \"kind\": \"workingCmyk\"\n    },\n"
                      "    \"intent\": \"relativeColorimetric\",\n    \"simulatePaper\": false\n  },\n"),
            std::string::npos);
  const auto back = UiState::from_preferences_json(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(state_text(*back), text);
  // The value form: the same keys and values, sorted.
  const json::Value v = UiState().to_value();
  // Comparing parsed values ignores order, so this checks that to_value and to_json agree on keys
  // and values, while the order is checked on the text above.
  EXPECT_EQ(v, json(text));
  // The default scripts, as the Scripts panel lists them.
  ASSERT_EQ(UiState().scripts.size(), 2u);
  EXPECT_EQ(UiState().scripts[0].second.substr(UiState().scripts[0].second.rfind('\n') + 1),
            R"(text.insert {"text": "\ue000", "raw": true})");
  EXPECT_EQ(UiState().scripts[1].first, "Two-column grid");
}

TEST(UiStateFile, ThirtyTwoBitNumbersAreWrittenShortestAndNotFiniteOnesRefused) {
  UiState s;
  // Widened to a double, 1.1f is about 1.10000002384. Writing 1.1 means the digits are chosen as
  // the fewest that lead back to the same 32-bit value.
  s.ui_scale = 1.1f;
  s.story_editor_size = 0.3f;
  s.task_bar_pin = std::array<float, 2>{0.1f, 240.0f};
  s.view.snap_zone = 0.1;
  const std::string text = state_text(s);
  EXPECT_NE(text.find("\"uiScale\": 1.1,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"storyEditorSize\": 0.3,"), std::string::npos);
  EXPECT_NE(text.find("\"taskBarPin\": [\n    0.1,\n    240.0\n  ],"), std::string::npos);
  EXPECT_NE(text.find("\"snapZone\": 0.1,"), std::string::npos);
  const auto back = UiState::from_preferences_json(text);
  ASSERT_TRUE(back.has_value());
  // Exact equality is meant here: the shortened text must give back the same float, not one close
  // to it.
  EXPECT_EQ(back->ui_scale, 1.1f);
  EXPECT_EQ(state_text(*back), text);
  // JSON has no number for infinity or NaN, so one such member makes the whole write fail. Nothing
  // is written as null in its place, which uiScale would refuse when read back.
  for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    s.ui_scale = bad;
    EXPECT_FALSE(s.to_json().has_value());
  }
}

// ---- Colour and proof settings ----

TEST(ColorJson, SettingsAndProofSetupRead) {
  // These cases vary the form and not only the values: records as objects or arrays, an enum as a
  // map with one key, and a target whose profile comes before the kind that decides whether a
  // profile is allowed. A null profile is accepted for a kind that has none.
  const struct {
    const char* text;
    std::function<void(UiState&)> expected;
  } cases[] = {
      {R"({"colorSettings": {"rgb": "A", "cmyk": "B", "intent": "perceptual", "bpc": false, "extra": 1}})",
       [](UiState& s) { s.color_settings = cms::ColorSettings{"A", "B", cms::Intent::Perceptual, false}; }},
      {R"({"colorSettings": ["A", "B", {"saturation": null}, true]})",
       [](UiState& s) { s.color_settings = cms::ColorSettings{"A", "B", cms::Intent::Saturation, true}; }},
      {R"({"proofSetup": {"target": {"kind": "srgb", "profile": null}, "intent": "absoluteColorimetric"}})",
       [](UiState& s) { s.proof_setup = {cms::ProofTarget::srgb(), cms::Intent::AbsoluteColorimetric, false, {}}; }},
      {R"({"proofSetup": {"profile": "Press A", "target": {"profile": "Press A", "kind": "cmyk"}, "intent": "perceptual", "separations": null}})",
       [](UiState& s) { s.proof_setup = {cms::ProofTarget::cmyk("Press A"), cms::Intent::Perceptual, false, {}}; }},
      {R"({"proofSetup": {"target": {"kind": {"protanopia": null}}, "intent": "saturation", "simulatePaper": true, "separations": []}})",
       [](UiState& s) {
         // An empty list of separations is kept apart from no list at all: `[]` reads as a list
         // without entries, while null or a missing key leaves the member unset, as in the two
         // cases above.
         s.proof_setup = {cms::ProofTarget::protanopia(), cms::Intent::Saturation, true, std::vector<std::string>{}};
       }},
      {R"({"proofSetup": [["cmyk", "P"], "perceptual"]})",
       [](UiState& s) { s.proof_setup = {cms::ProofTarget::cmyk("P"), cms::Intent::Perceptual, false, {}}; }},
      {R"({"proofSetup": [["deuteranopia", null], "perceptual", false, ["Cyan"]]})",
       [](UiState& s) {
         // In array form the target is its kind followed by its profile, with null where the kind
         // takes none. The setup's last two values may be left off, as in the case before, and
         // then take their defaults.
         s.proof_setup = {cms::ProofTarget::deuteranopia(), cms::Intent::Perceptual, false,
                          std::vector<std::string>{"Cyan"}};
       }},
  };
  for (const auto& c : cases) {
    UiState expected;
    c.expected(expected);
    const auto read = UiState::from_preferences_json(c.text);
    ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error();
    // The records themselves are compared, not their written text, so that this test depends on
    // the reader alone.
    EXPECT_EQ(read->color_settings, expected.color_settings) << c.text;
    EXPECT_EQ(read->proof_setup, expected.proof_setup) << c.text;
  }
}

TEST(ColorJson, WhatFails) {
  // The lists of accepted names are part of the messages, in a fixed order. Adding a kind or an
  // intent changes these strings too.
  const std::string targets =
      "one of `workingCmyk`, `cmyk`, `legacyMacRgb`, `srgb`, `monitorRgb`, `protanopia`, `deuteranopia`";
  const std::string intents = "one of `perceptual`, `relativeColorimetric`, `saturation`, `absoluteColorimetric`";
  // All four colour settings are required, in contrast to the interface state, where a missing key
  // means the default. Three array values are therefore too few and five too many. Names match by
  // exact case, so `Perceptual` is refused.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {R"({"rgb": "A", "cmyk": "B", "intent": "perceptual"})", "missing field `bpc`"},
      {R"(["A", "B", "perceptual"])", "invalid length 3, expected struct ColorSettings with 4 elements"},
      {R"(["A", "B", "perceptual", true, 1])", "invalid length 5, expected fewer elements in array"},
      {R"({"rgb": "A", "cmyk": "B", "intent": "Perceptual", "bpc": true})", "unknown variant `Perceptual`, expected " + intents},
      {R"({"rgb": "A", "cmyk": "B", "intent": "relative", "bpc": true})", "unknown variant `relative`, expected " + intents},
      {R"({"rgb": "A", "cmyk": "B", "intent": {"saturation": null, "perceptual": null}, "bpc": true})",
       "invalid value: map, expected map with a single key"},
      {R"({"rgb": "A", "cmyk": "B", "intent": 1, "bpc": true})", "invalid type: integer `1`, expected string or map"},
      {R"({"rgb": "A", "cmyk": "B", "intent": "perceptual", "bpc": null})", "invalid type: null, expected a boolean"},
      {"7", "invalid type: integer `7`, expected struct ColorSettings"},
  };
  for (const auto& c : cases) {
    // The record is read directly from a parsed value here, and the error is an object with a
    // message. UiState::from_preferences_json hands back the text itself.
    const auto read = json::read<cms::ColorSettings>(json(c.text));
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
  // A proof setup needs its target and its intent, while the other two members have defaults. That
  // is why an array of one value fails here and one of two reads in the test above. Only the cmyk
  // kind is shown to need a profile, and srgb refuses one that isn't null.
  const struct {
    std::string text;
    std::string message;
  } setups[] = {
      {R"({"target": {"kind": "cmyk"}, "intent": "perceptual"})", "missing field `profile`"},
      {R"({"target": {"kind": "CMYK"}, "intent": "perceptual"})", "unknown variant `CMYK`, expected " + targets},
      {R"({"target": {"profile": "P"}, "intent": "perceptual"})", "missing field `kind`"},
      {R"({"target": {"kind": "srgb", "profile": "P"}, "intent": "perceptual"})",
       R"(invalid type: string "P", expected unit variant ProofTarget::Srgb)"},
      {R"({"target": {"kind": "cmyk", "profile": 5}, "intent": "perceptual"})",
       "invalid type: integer `5`, expected a string"},
      {R"({"target": ["srgb"], "intent": "perceptual"})",
       "invalid length 1, expected adjacently tagged enum ProofTarget"},
      {R"({"target": ["srgb", null, 1], "intent": "perceptual"})", "invalid length 3, expected fewer elements in array"},
      {R"({"target": "srgb", "intent": "perceptual"})",
       R"(invalid type: string "srgb", expected adjacently tagged enum ProofTarget)"},
      {R"({"target": {"kind": "srgb"}})", "missing field `intent`"},
      {R"({"intent": "perceptual"})", "missing field `target`"},
      {R"([{"kind": "srgb"}])", "invalid length 1, expected struct ProofSetup with 4 elements"},
      {R"({"target": {"kind": "srgb"}, "intent": "perceptual", "simulatePaper": null})",
       "invalid type: null, expected a boolean"},
      {R"({"target": {"kind": "srgb"}, "intent": "perceptual", "separations": "Cyan"})",
       R"(invalid type: string "Cyan", expected a sequence)"},
      {"null", "invalid type: null, expected struct ProofSetup"},
  };
  for (const auto& c : setups) {
    const auto read = json::read<cms::ProofSetup>(json(c.text));
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
}

TEST(ColorJson, WrittenInTheFilesOrderWithOptionalMembersLeftOut) {
  EXPECT_EQ(file_form(cms::ColorSettings{"A", "B", cms::Intent::AbsoluteColorimetric, true}),
            R"({"rgb":"A","cmyk":"B","intent":"absoluteColorimetric","bpc":true})");
  EXPECT_EQ(file_form(cms::ProofSetup{}),
            R"({"target":{"kind":"workingCmyk"},"intent":"relativeColorimetric","simulatePaper":false})");
  // The empty list must be written as `[]`: left out like an unset one, it would read back as
  // unset and the difference would be lost.
  EXPECT_EQ(file_form(cms::ProofSetup{cms::ProofTarget::cmyk("P"), cms::Intent::Perceptual, true,
                                      std::vector<std::string>{}}),
            R"({"target":{"kind":"cmyk","profile":"P"},"intent":"perceptual","simulatePaper":true,"separations":[]})");
  // Read with an extra key, written without it.
  const auto read = json::read<cms::ProofSetup>(
      json(R"({"target": {"kind": "srgb", "profile": null, "x": 1}, "intent": "saturation", "y": 2})"));
  ASSERT_TRUE(read.has_value());
  // The null profile isn't written back either, so a file read in a looser form comes out in the
  // one standard form.
  EXPECT_EQ(file_form(*read), R"({"target":{"kind":"srgb"},"intent":"saturation","simulatePaper":false})");
  for (DisplayQuality q : {DisplayQuality::Fast, DisplayQuality::Typical, DisplayQuality::High}) {
    EXPECT_EQ(file_form(q), "\"" + std::string(name(q)) + "\"");
    // Both directions go through the same name, so a quality whose written name the reader doesn't
    // know would fail here.
    EXPECT_EQ(json::read<DisplayQuality>(json(file_form(q))), q);
  }
  // The match is by exact case, as for the intents.
  EXPECT_FALSE(json::read<DisplayQuality>(json(R"("High")")).has_value());
}

// ---- Repair of stored docking state ----

// A docking layout and a panel location that read, as the docking library writes them.
std::string readable_layout() { return R"({"root": null, "floating": []})"; }
// The text comes from the docking library's own codec and isn't spelled out here, so it follows
// the library if its form of a location changes.
std::string readable_location() { return json::to_compact(json::to_value(docking::model::Location<std::string>{})).value(); }

TEST(DockingRepair, DropsExactlyWhatDoesNotRead) {
  const std::string location = readable_location();
  // A top-level value that is no object is left alone, even with "docking" inside it. A layout
  // needs its "floating" list but not its "root", so `{"root": null}` is dropped and `{"floating":
  // []}` stays. Hidden places are judged one by one: "b" and "c" go and "a" remains. A wrong value
  // elsewhere, such as `"floating": 5`, is untouched and left for the reader to refuse.
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {R"([{"docking": 5}])", R"([{"docking":5}])"},
      {R"("docking")", R"("docking")"},
      {"7", "7"},
      {R"({"docking": 5, "rulers": false})", R"({"rulers":false})"},
      {R"({"docking": null})", "{}"},
      {R"({"docking": {"floating": []}})", R"({"docking":{"floating":[]}})"},
      {R"({"docking": {"root": null}})", "{}"},
      {R"({"dockingHidden": []})", "{}"},
      {R"({"dockingHidden": "x"})", "{}"},
      {R"({"dockingHidden": {"a": )" + location + R"(, "b": {"floating": null}, "c": null}})",
       R"({"dockingHidden":{"a":)" + location + "}}"},
      {R"({"dockingHidden": {}})", R"({"dockingHidden":{}})"},
      {R"({"rulers": true, "floating": 5})", R"({"floating":5,"rulers":true})"},
  };
  for (const auto& c : cases) {
    json::Value v = json(c.before);
    // The repair changes the value in place and reports nothing. An object it empties stays as
    // `{}`.
    prefs::recover_docking(v);
    EXPECT_EQ(json::to_compact(v).value(), c.after) << c.before;
  }
  // In the file: the same rules at the top and in each saved workspace, which then read.
  const auto read = UiState::from_preferences_json(
      R"({"docking": {"root": 1, "floating": []}, "dockingHidden": {"pages": {}},
          "customWorkspaces": [{"name": "A", "docking": 5, "dockingHidden": {"x": null, "y": )" +
      location + R"(}}, {"name": "B", "docking": )" + readable_layout() + R"(, "dockingHidden": []}],
          "controlBar": true})");
  ASSERT_TRUE(read.has_value()) << read.error();
  // The root of 1 makes the layout unreadable, and the empty object under "pages" is no location.
  // Both are dropped, and the rest of the file, here controlBar, still reads.
  EXPECT_FALSE(read->docking.has_value());
  EXPECT_TRUE(read->docking_hidden.empty());
  EXPECT_TRUE(read->control_bar);
  ASSERT_EQ(read->custom_workspaces.size(), 2u);
  EXPECT_FALSE(read->custom_workspaces[0].docking.has_value());
  // The null under "x" is dropped on its own, without taking the readable place "y" with it.
  EXPECT_EQ(read->custom_workspaces[0].docking_hidden.size(), 1u);
  EXPECT_TRUE(read->custom_workspaces[0].docking_hidden.contains("y"));
  // The two keys are repaired separately: this workspace loses its "dockingHidden", which is an
  // array, and keeps its layout.
  EXPECT_TRUE(read->custom_workspaces[1].docking.has_value());
  // A workspace that is no object is left to its own read, and "customWorkspaces" that is no array
  // is not visited.
  EXPECT_EQ(UiState::from_preferences_json(R"({"customWorkspaces": [5]})").error(),
            "invalid type: integer `5`, expected struct SavedWorkspace");
  // The error names the map and not the docking value in it, so the list's own type is what gets
  // refused.
  EXPECT_EQ(UiState::from_preferences_json(R"({"customWorkspaces": {"docking": 5}})").error(),
            "invalid type: map, expected a sequence");
}

// ---- Saved workspaces ----

TEST(SavedWorkspaceJson, ReadsWithTheEmptyRecordsDefaults) {
  // Every member has a default, so a name alone is enough, and even the name may be missing, as in
  // the docking repair test's refusal-free reads of partial records.
  const auto named = json::read<SavedWorkspace>(json(R"({"name": "Mine"})"));
  ASSERT_TRUE(named.has_value());
  SavedWorkspace expected;
  expected.name = "Mine";
  EXPECT_EQ(*named, expected);
  EXPECT_FALSE(named->dock_expanded || named->task_bar || named->open_panel || named->docking);
  // Written: exactly the nine keys from "name" to "floating", null for what is unset.
  EXPECT_EQ(file_form(*named),
            R"({"name":"Mine","controlBar":false,"taskBar":false,"taskBarPin":null,"toolsDoubleColumn":false,)"
            R"("dockTab":"","dockExpanded":false,"openPanel":null,"floating":[]})");
  SavedWorkspace full = expected;
  full.task_bar_pin = std::array<float, 2>{1.5f, 2.0f};
  full.open_panel = "glyphs";
  full.floating = {{"stroke", {3.0f, 4.0f}}};
  // The layout is obtained by reading text, so the round trip below starts from one that the
  // reader is known to accept.
  full.docking = json::read<docking::model::Layout<std::string>>(json(readable_layout())).value();
  full.docking_hidden.emplace("pages", docking::model::Location<std::string>{});
  const std::string written = file_form(full);
  EXPECT_NE(written.find(R"("taskBarPin":[1.5,2.0])"), std::string::npos) << written;
  // The closing quote in the search keeps "docking" from matching the start of "dockingHidden".
  // With these two keys added to the nine above, a full workspace has eleven.
  EXPECT_LT(written.find("\"docking\""), written.find("\"dockingHidden\""));
  EXPECT_EQ(json::read<SavedWorkspace>(json(written)), full);
  // The array form, up to eleven values.
  const auto array = json::read<SavedWorkspace>(json(R"(["A", true])"));
  ASSERT_TRUE(array.has_value());
  EXPECT_TRUE(array->name == "A" && array->control_bar);

  // In the twelve-value array the first eleven all suit their members, from the name to the empty
  // map of hidden places, so the extra 1 is the only thing wrong and the length is what gets
  // reported.
  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {R"({"name": 7})", "invalid type: integer `7`, expected a string"},
      {R"({"taskBarPin": [1]})", "invalid length 1, expected an array of length 2"},
      {R"({"taskBarPin": [1, 2, 3]})", "invalid length 3, expected fewer elements in array"},
      {R"({"taskBarPin": "left"})", R"(invalid type: string "left", expected an array of length 2)"},
      {R"({"floating": [["stroke"]]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"floating": [[1, [0, 0]]]})", "invalid type: integer `1`, expected a string"},
      {R"({"floating": [["stroke", [0, "0"]]]})", R"(invalid type: string "0", expected f32)"},
      {R"(["A", false, false, null, false, "", false, null, [], null, {}, 1])",
       "invalid length 12, expected fewer elements in array"},
  };
  for (const auto& c : bad) {
    const auto read = json::read<SavedWorkspace>(json(c.text));
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
  // In ui.json, a docking value that is a number costs the workspace its layout only.
  const auto state = UiState::from_preferences_json(R"({"customWorkspaces": [{"name": "A", "docking": 1, "taskBar": true}]})");
  // This differs from the direct reads above because from_preferences_json repairs the docking
  // values before the workspaces are read.
  ASSERT_TRUE(state.has_value());
  ASSERT_EQ(state->custom_workspaces.size(), 1u);
  EXPECT_TRUE(state->custom_workspaces[0].task_bar && !state->custom_workspaces[0].docking);
}

// ---- PDF export defaults ----

TEST(PdfExportJson, MissingKeysTakeTheDefaultsAndAllTwelveAreWritten) {
  const auto read = json::read<PdfExportSettings>(json(R"({"preset": "Screen and Email"})"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->preset, "Screen and Email");
  EXPECT_TRUE(read->bleed && read->tagged);
  EXPECT_EQ(read->standard, "none");
  // The weight and the offset of the marks are kept as text, not numbers, so they are compared as
  // strings and come back exactly as they were entered.
  EXPECT_EQ(read->marks_weight, "0.25");
  EXPECT_EQ(read->marks_offset, "6");
  EXPECT_EQ(file_form(PdfExportSettings()),
            R"({"preset":"Desktop Printing","standard":"none","compressImages":false,"flatten":"","spreads":false,)"
            R"("bleed":true,"marksCrop":false,"marksBleed":false,"marksPageInfo":false,"marksWeight":"0.25",)"
            R"("marksOffset":"6","tagged":true})");
  const auto array = json::read<PdfExportSettings>(json(R"(["Custom", "x4"])"));
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array->standard, "x4");
  // A bare 6 isn't converted to "6", although the default is that same figure as text.
  EXPECT_EQ(json::read<PdfExportSettings>(json(R"({"marksOffset": 6})")).error().message,
            "invalid type: integer `6`, expected a string");
  EXPECT_FALSE(json::read<PdfExportSettings>(json("[1,2,3,4,5,6,7,8,9,10,11,12,13]")).has_value());
}

// ---- Hostile files, under the sanitizers ----

TEST(UiStateFile, LargeAndHostileFilesAreReadOrRefusedWhole) {
  // Ten thousand saved workspaces read and write back.
  std::string many = R"({"customWorkspaces": [)";
  for (int i = 0; i < 10000; ++i) {
    // The comma goes before every entry but the first, since JSON allows none after the last.
    if (i) many += ',';
    many += R"({"name": "W)" + std::to_string(i) + R"(", "docking": )" + readable_layout() + "}";
  }
  many += "]}";
  const auto read = UiState::from_preferences_json(many);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->custom_workspaces.size(), 10000u);
  const auto again = UiState::from_preferences_json(state_text(*read));
  ASSERT_TRUE(again.has_value());
  // The lists are compared entry by entry, so names, layouts and their order must all survive the
  // write.
  EXPECT_EQ(again->custom_workspaces, read->custom_workspaces);
  // A million nested arrays: refused by the parse's depth limit, without recursion.
  EXPECT_FALSE(UiState::from_preferences_json(std::string(1000000, '[')).has_value());
  // With its brackets balanced this text is well-formed JSON, so the refusal can't come from
  // missing closing brackets as it could for the one above.
  EXPECT_FALSE(UiState::from_preferences_json(std::string(1000000, '[') + std::string(1000000, ']')).has_value());
  // Text that is not UTF-8.
  EXPECT_FALSE(UiState::from_preferences_json("{\"language\": \"\xc3\x28\"}").has_value());
  // The bad byte is in a key that no member has. Unknown keys are otherwise passed over, so this
  // shows that the encoding is checked for the whole text.
  EXPECT_FALSE(UiState::from_preferences_json("{\"\xff\": 1}").has_value());
  // 50 MB: a long list of hidden menu items.
  std::string big = R"({"hiddenMenuItems": [)";
  // 50u << 20 is 52,428,800 bytes. Reserving them first avoids copying the text again and again as
  // it grows.
  big.reserve(50u << 20);
  while (big.size() < (50u << 20)) big += R"("View/Rulers/And/Much/More/Of/The/Same",)";
  // The last entry has no comma after it, which closes the list properly after the repeated
  // entries that each end in one.
  big += R"("end"]})";
  const auto large = UiState::from_preferences_json(big);
  ASSERT_TRUE(large.has_value());
  // Each repeated entry takes 40 bytes with its quotes and comma, so filling 50 MB takes 1,310,720
  // of them, and "end" adds one more. The count also shows that equal entries are kept: without
  // repeats only two would be left.
  EXPECT_GT(large->hidden_menu_items.size(), 1000000u);
}

}  // namespace state_test
}  // namespace qv::ui
