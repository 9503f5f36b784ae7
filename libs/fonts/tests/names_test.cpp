/*
 * Checks the string functions that split a font name into its parts: the format tag after a
 * family, the base style before a brace, the axis values inside the braces, and the weight, slant
 * and width words. Most tests run a table of inputs through one function and stream the input into
 * the failure message, so a failing row can be told from the others. The tests share only the axis
 * tag constants and do not depend on their order.
 */
#include "fonts/names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::fonts {
namespace {

// A tag packs four ASCII bytes, the first in the highest: 0x77 'w', 0x67 'g', 0x68 'h', 0x74 't'.
constexpr std::uint32_t kWght = 0x77676874;  // "wght"
constexpr std::uint32_t kWdth = 0x77647468;  // "wdth"
constexpr std::uint32_t kItal = 0x6974616C;  // "ital"

TEST(FontNames, WithoutFormatSuffix) {
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  };
  // Case and the spaces before the tag do not matter, and only the last bracketed group goes. No
  // tag gives nullopt rather than the unchanged name.
  const Case cases[] = {
      {"Minion Pro (OTF)", "Minion Pro"},
      {"X  (ttc)", "X"},
      {"X (TTX)", std::nullopt},
      {"X (TT)", "X"},
      {"X (Ttf)", "X"},
      {"X(T1)", "X"},
      {"Minion Pro", std::nullopt},
      {"X (OTF) ", std::nullopt},  // the tag must end the name
      {"Arial (TrueType)", std::nullopt},
      {"X (OTF", std::nullopt},
      {"", std::nullopt},
      {"A (B) (OTF)", "A (B)"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_format_suffix(c.name), c.expected) << c.name;
}

TEST(FontNames, BaseStyle) {
  EXPECT_EQ(base_style("Regular {wght:650}"), "Regular");
  EXPECT_EQ(base_style("  Bold Italic  "), "Bold Italic");
  EXPECT_EQ(base_style("{wght:100}"), "");
  EXPECT_EQ(base_style(""), "");
  // The cut is at the opening brace, even when none closes it.
  EXPECT_EQ(base_style("Semi{Bold"), "Semi");
}

TEST(FontNames, StyleVariations) {
  struct Case {
    const char* style;
    std::vector<VariationCoord> expected;
  };
  // Coordinates keep the order written, and a repeated axis takes its last value. A bad entry is
  // dropped alone, so "{wght:bad, ital:1}" still gives ital 1. Infinity and NaN count as bad, a
  // missing closing brace is tolerated, and a second group is ignored.
  const Case cases[] = {
      {"Regular", {}},
      {"Regular {wght:650,wdth:80}", {{kWght, 650}, {kWdth, 80}}},
      {"Regular { wght : 650.5 }", {{kWght, 650.5f}}},
      {"{wght:100,wght:200}", {{kWght, 200}}},
      {"{wght:bad, ital:1}", {{kItal, 1}}},
      {"{toolong:1,:2,wght:}", {}},
      {"{wght:inf,wdth:nan}", {}},
      {"{wght:650", {{kWght, 650}}},
      {"{wght:1} {wdth:2}", {{kWght, 1}}},
      {"{wght:1e3x}", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(style_variations(c.style), c.expected) << c.style;
}

TEST(FontNames, VariationTextReadsBack) {
  const std::vector<VariationCoord> coords{{kWght, 650.25f}, {kWdth, 80}};
  EXPECT_EQ(variation_text(coords), "{wght:650.25,wdth:80}");
  EXPECT_EQ(style_variations("Regular " + variation_text(coords)), coords);
  // No coordinates give no braces, so appending the text leaves a style name as it was.
  EXPECT_EQ(variation_text({}), "");
  EXPECT_EQ(tag_text(0x6F707A20), "opz");  // trailing spaces dropped
  EXPECT_EQ(tag_from_text("opz"), 0x6F707A20u);
  // These two bytes are one accented letter in UTF-8; a tag takes no bytes outside ASCII.
  EXPECT_EQ(tag_from_text("\xC3\xA9"), std::nullopt);
}

TEST(FontNames, TraitsFromStyleWords) {
  struct Case {
    const char* style;
    float weight;
    bool italic;
  };
  // Words match joined or apart, and the variation part is not read: "Light {wght:900}" stays 300.
  // Without a weight word the result is 400.
  const Case cases[] = {
      {"Regular", 400, false},      {"Italic", 400, true},         {"Bold Italic", 700, true},
      {"SemiboldIt", 600, true},    {"Semi Bold", 600, false},     {"Demibold", 600, false},
      {"Extra Light", 200, false},  {"UltraLight", 200, false},    {"ExtraBold", 800, false},
      {"Black Oblique", 900, true}, {"Heavy", 900, false},         {"Medium", 500, false},
      {"Thin", 100, false},         {"Light", 300, false},         {"Book", 400, false},
      {"It", 400, true},            {"BoldIt", 700, true},         {"Light {wght:900}", 300, false},
      {"Condensed", 400, false},    {"Bold_Condensed", 700, false}, {"", 400, false},
  };
  for (const Case& c : cases) {
    const Traits t = traits_from_style_name(c.style);
    EXPECT_EQ(t.weight, c.weight) << c.style;
    EXPECT_EQ(t.italic, c.italic) << c.style;
  }
}

TEST(FontNames, WidthWords) {
  EXPECT_EQ(width_word_count("Bold"), 0);
  EXPECT_EQ(width_word_count("Condensed Bold"), 1);
  EXPECT_EQ(width_word_count("SemiCondensed"), 1);
  // "Wide" and "Expanded" count one each; "Extra" adds nothing.
  EXPECT_EQ(width_word_count("Extra Wide Expanded"), 2);
  EXPECT_EQ(width_word_count("NARROW"), 1);
}

}  // namespace
}  // namespace qv::fonts
