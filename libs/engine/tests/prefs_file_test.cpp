// prefs.json: the engine preferences' text form, read whole or not at all, and written in a fixed
// layout that a person can edit and that reads back to the same record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "engine/prefs.hpp"

namespace qv {
namespace {

// The file a new user's first exit writes, byte for byte.
std::string default_file() {
  // The pairs are joined here with the comma and newline put before each one but the first, so the
  // last pair ends without a comma, as JSON requires.
  std::string pairs;
  // The order counts as much as the words: the text built from this table is compared byte for
  // byte, so a pair moved here without the same move in the default list fails the first test.
  const char* words[][2] = {{"teh", "the"},       {"adn", "and"},         {"taht", "that"},     {"recieve", "receive"},
                            {"seperate", "separate"}, {"occured", "occurred"}, {"untill", "until"}, {"wich", "which"},
                            {"becuase", "because"}, {"definately", "definitely"}, {"thier", "their"}, {"alot", "a lot"}};
  for (const auto& w : words) {
    if (!pairs.empty()) pairs += ",\n";
    pairs += std::string("    [\n      \"") + w[0] + "\",\n      \"" + w[1] + "\"\n    ]";
  }
  // The keys stand in the order the writer must emit them, not alphabetically. The last pair gets
  // its newline from the text that closes the list, and the file ends at the brace with no newline
  // after it.
  return "{\n"
         "  \"showHiddenCharacters\": false,\n"
         "  \"typographersQuotes\": true,\n"
         "  \"polygonSides\": 6,\n"
         "  \"starInset\": 0.0,\n"
         "  \"scaleStrokes\": true,\n"
         "  \"dimensionsIncludeStroke\": true,\n"
         "  \"transformationsAreTotals\": true,\n"
         "  \"absolutePageNumbers\": false,\n"
         "  \"highlightHj\": false,\n"
         "  \"highlightKeeps\": false,\n"
         "  \"highlightCustomTracking\": false,\n"
         "  \"highlightSubstitutedFonts\": true,\n"
         "  \"richBlackOutput\": false,\n"
         "  \"favoriteFonts\": [],\n"
         "  \"recentFonts\": [],\n"
         "  \"showFontNamesInEnglish\": false,\n"
         "  \"smartTextReflow\": true,\n"
         "  \"autocorrect\": false,\n"
         "  \"autocorrectList\": [\n" +
         pairs +
         "\n  ],\n"
         "  \"showAddedText\": true,\n"
         "  \"showNoteAnchors\": true,\n"
         "  \"recoveryMinutes\": 0.5\n"
         "}";
}

TEST(PrefsFile, TheDefaultFileIsExactAndReadsBack) {
  const auto text = Prefs().serialize();
  ASSERT_TRUE(text.has_value()) << text.error().text();
  EXPECT_EQ(*text, default_file());
  EXPECT_EQ(Prefs::deserialize(*text), Prefs());
  // Counted apart from the text comparison, so a change in the length of the built-in list shows
  // up here by itself.
  EXPECT_EQ(default_autocorrect().size(), 12u);
}

// Files that read, and what they give.
TEST(PrefsFile, WhatReads) {
  const struct {
    const char* text;
    // Each case states just its differences, so a key the text leaves out is expected to keep its
    // default.
    std::function<void(Prefs&)> expected;  // applied to the defaults
  } cases[] = {
      {"{}", [](Prefs&) {}},
      {"{}\n\n\r\n\t ", [](Prefs&) {}},  // trailing blank lines
      {R"({"autocorrectList": []})", [](Prefs& p) { p.autocorrect_list.clear(); }},
      {R"({"bogus": {"deep": [1]}, "polygonSides": 7})", [](Prefs& p) { p.polygon_sides = 7; }},
      {R"({"starInset": 1, "recoveryMinutes": -2})",
       [](Prefs& p) {
         // Whole numbers are accepted for fractional fields, and a negative number of minutes is
         // kept as it stands, neither refused nor clamped.
         p.star_inset = 1.0;
         p.recovery_minutes = -2.0;
       }},
      {"[true]", [](Prefs& p) { p.show_hidden_characters = true; }},
      {"[]", [](Prefs&) {}},
      {R"({"polygonSides": 4294967295, "favoriteFonts": ["Inter", "Inter"], "autocorrectList": [["b", "a"], ["a", "b"]]})",
       [](Prefs& p) {
         // 4294967295 is the largest 32-bit unsigned value; one more is refused in the next test.
         // The repeated font and the pair "b" before "a" show that lists are neither deduplicated
         // nor sorted.
         p.polygon_sides = 4294967295u;
         p.favorite_fonts = {"Inter", "Inter"};
         p.autocorrect_list = {{"b", "a"}, {"a", "b"}};
       }},
  };
  for (const auto& c : cases) {
    Prefs expected;
    c.expected(expected);
    const auto read = Prefs::deserialize(c.text);
    ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().text();
    EXPECT_EQ(*read, expected) << c.text;
  }
  // An extra key is not written back; a whole integer comes back with its fraction.
  const auto read = Prefs::deserialize(R"({"bogus": 1, "starInset": 1})");
  ASSERT_TRUE(read.has_value());
  const std::string text = read->serialize().value();
  EXPECT_EQ(text.find("bogus"), std::string::npos);
  // The comma and newline belong to the search, so the number has to end right after "1.0".
  EXPECT_NE(text.find("\"starInset\": 1.0,\n"), std::string::npos);
}

// Files that are ignored as a whole, with the reader's message (never shown, but it says why).
TEST(PrefsFile, WhatFailsTheWholeFile) {
  // The array form is filled by position, so its case gives 23 values for 22 fields: the first 22
  // are acceptable, and the extra one makes the whole read fail.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"polygonSides": 6.0})", "invalid type: floating point `6.0`, expected u32"},
      {R"({"polygonSides": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"polygonSides": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"typographersQuotes": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"typographersQuotes": "true"})", R"(invalid type: string "true", expected a boolean)"},
      {R"({"smartTextReflow": null})", "invalid type: null, expected a boolean"},
      {R"({"starInset": "0.5"})", R"(invalid type: string "0.5", expected f64)"},
      {R"({"favoriteFonts": [1]})", "invalid type: integer `1`, expected a string"},
      {R"({"autocorrectList": [["teh"]]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"autocorrectList": [["a", "b", "c"]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"autocorrectList": "teh"})", R"(invalid type: string "teh", expected a sequence)"},
      {"[false,true,6,0.0,true,true,true,false,false,false,false,true,false,[],[],false,true,false,[],true,true,0.5,1]",
       "invalid length 23, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct Prefs"},
      {R"("prefs")", R"(invalid type: string "prefs", expected struct Prefs)"},
      {"true", "invalid type: boolean `true`, expected struct Prefs"},
  };
  for (const auto& c : cases) {
    const auto read = Prefs::deserialize(c.text);
    // This has to stop the test, because the next line takes the error, which a successful read
    // does not hold.
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
  // The parse's refusals: a key twice, a second value, text that is no JSON.
  const auto twice = Prefs::deserialize("{\"polygonSides\": 5,\n \"polygonSides\": 5}");
  ASSERT_FALSE(twice.has_value());
  // Both values are 5, so it is the repeated key that is refused, not a conflict between values.
  EXPECT_EQ(twice.error().message, "duplicate field `polygonSides`");
  // In turn: a second value, stray text after the value, an object left open, no text at all, and
  // a byte that is not valid UTF-8. Blank space after the value is fine, as the reading cases
  // show.
  for (const char* bad : {"{} {}", "{}x", "{\"polygonSides\": 5", "", "\xff"}) {
    EXPECT_FALSE(Prefs::deserialize(bad).has_value()) << bad;
  }
}

// The value form "prefs.set" merges into: every key, sorted, and read back equal.
TEST(PrefsFile, TheValueFormHoldsEveryKeyAndReadsBack) {
  // The values are picked to strain the round trip: a letter outside ASCII, an empty replacement
  // and a very small number that must come back exactly equal.
  Prefs p;
  p.autocorrect_list = {{"a", "b"}, {"\u00e9", ""}};
  p.recent_fonts = {"X"};
  p.recovery_minutes = 1e-300;
  const json::Value v = p.to_value();
  ASSERT_NE(v.if_object(), nullptr);
  EXPECT_EQ(v.if_object()->size(), 22u);
  // Sorting shows in the first key: the written file opens with "showHiddenCharacters", while the
  // value form opens with the alphabetically first name.
  EXPECT_EQ(v.if_object()->members().front().key, "absolutePageNumbers");
  EXPECT_EQ(Prefs::from_value(v), p);
  const auto text = p.serialize();
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("\"\u00e9\""), std::string::npos);  // not escaped
  EXPECT_EQ(Prefs::deserialize(*text), p);
}

}  // namespace
}  // namespace qv
