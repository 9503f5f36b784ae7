/*
 * Checks how the attribute enumerations are read from JSON, written back and named in diagnostics.
 * read_enum_text turns each read into one string, the accepted name or the full error text, so one
 * table of cases can hold both outcomes. expect_round_trips casts 0, 1, 2 and so on to the
 * enumeration, which ties these tests to values that start at zero, have no gaps and follow the
 * order of the listed names. Messages are compared whole, so a reworded error or a reordered
 * enumerator fails here.
 */
#include "doc/attrs/enums.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"

namespace qv::attrs {
namespace {

using json::test::json;

// The "ok " prefix keeps a successful read apart from an error text. The name is taken from the
// value read, not from the input, so "center" and {"center": null} both give "ok center".
template <typename E>
std::string read_enum_text(const char* text, json::Setting s = json::Setting::direct) {
  auto r = json::read<E>(json(text), s);
  return r ? "ok " + std::string(name(*r)) : r.error().text();
}

// The tail of the unknown-name message for Align, in the order of its values. Adding or moving an
// alignment means changing this text too.
constexpr const char* align_list =
    "one of `left`, `center`, `right`, `leftJustified`, `centerJustified`, `rightJustified`, `fullyJustified`, "
    "`towardsSpine`, `awayFromSpine`";

// A name is accepted as a string or as an object with exactly one key whose value is null.
// Matching is exact: a capital letter or a leading space makes the name unknown.
TEST(AttrEnums, ReadingAnAlignment) {
  struct Case {
    const char* json;
    std::string want;
  };
  const Case cases[] = {
      {R"("center")", "ok center"},
      {R"("Center")", std::string("unknown variant `Center`, expected ") + align_list},
      {R"(" center")", std::string("unknown variant ` center`, expected ") + align_list},
      {R"({"center": null})", "ok center"},
      {R"({"center": 0})", "invalid type: integer `0`, expected unit"},
      {R"({"center": {}})", "invalid type: map, expected unit"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"left": null, "right": null})", "invalid value: map, expected map with a single key"},
      // The name is checked before the value.
      {R"({"middle": null})", std::string("unknown variant `middle`, expected ") + align_list},
      {R"({"middle": 5})", std::string("unknown variant `middle`, expected ") + align_list},
      {"null", "invalid type: null, expected string or map"},
      {R"(["left"])", "invalid type: sequence, expected string or map"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"1.0", "invalid type: floating point `1.0`, expected string or map"},
      {"-2", "invalid type: integer `-2`, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so the input is printed to tell which case
  // failed.
  for (const Case& c : cases) EXPECT_EQ(read_enum_text<Align>(c.json), c.want) << c.json;
}

// With exactly two accepted names the message joins them with "or"; with three, as for
// KinsokuHang, it changes to the "one of" list.
TEST(AttrEnums, UnknownNamesListTwoNamesWithOr) {
  EXPECT_EQ(read_enum_text<TextDirection>(R"("center")"),
            "unknown variant `center`, expected `leftToRight` or `rightToLeft`");
  EXPECT_EQ(read_enum_text<Composer>(R"("center")"), "unknown variant `center`, expected `paragraph` or `singleLine`");
  EXPECT_EQ(read_enum_text<TabAlign>(R"("middle")"),
            "unknown variant `middle`, expected one of `left`, `center`, `right`, `char`");
  EXPECT_EQ(read_enum_text<KinsokuHang>(R"("hard")"),
            "unknown variant `hard`, expected one of `none`, `regular`, `force`");
}

// The same text has two outcomes: buffered reading takes {} in place of null, direct reading
// refuses it. Only an empty object counts, so {"a": 1} fails in the buffered setting too.
TEST(AttrEnums, BufferedContentAcceptsAnEmptyObjectForTheValue) {
  EXPECT_EQ(read_enum_text<Position>(R"({"superscript": {}})", json::Setting::buffered), "ok superscript");
  EXPECT_EQ(read_enum_text<Position>(R"({"superscript": {}})"), "invalid type: map, expected unit");
  EXPECT_EQ(read_enum_text<Position>(R"({"superscript": {"a": 1}})", json::Setting::buffered),
            "invalid type: map, expected unit");
}

// Takes the JSON names of E in the order of its values and checks each one through name(), the
// writer and the reader.
template <typename E>
void expect_round_trips(std::initializer_list<std::string_view> want_names) {
  // The loop below ends with want_names, so without this check extra names in E would go
  // unnoticed. A failed ASSERT returns from this function only, and the caller goes on with the
  // next enumeration.
  ASSERT_EQ(names<E>().size(), want_names.size());
  std::size_t i = 0;
  for (std::string_view want : want_names) {
    // The position in the list is the value: for TabAlign, i = 3 must give "char".
    const E e = static_cast<E>(i++);
    EXPECT_EQ(name(e), want);
    json::Writer w(json::Layout::compact);
    json::write(w, e);
    // finish() is called on the moved writer, so each pass builds a fresh one.
    auto text = std::move(w).finish();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "\"" + std::string(want) + "\"");
    auto back = json::read<E>(json(*text));
    // Stops before *back is used when the read failed.
    ASSERT_TRUE(back) << want;
    EXPECT_EQ(*back, e);
  }
}

// Equal names can stand for different numbers: "center" is 1 in Align, 2 in WarichuAlignment and 3
// in LeadingModel. A list must therefore keep the order of its own enumeration.
TEST(AttrEnums, EveryValueWritesItsNameAndReadsBack) {
  expect_round_trips<TextDirection>({"leftToRight", "rightToLeft"});
  expect_round_trips<Digits>({"default", "arabic", "hindi", "farsi", "native"});
  expect_round_trips<ChangeMark>({"none", "inserted", "deleted"});
  expect_round_trips<Capitalization>({"normal", "allCaps", "smallCaps", "openTypeAllSmallCaps"});
  expect_round_trips<ListType>({"none", "bullets", "numbers"});
  expect_round_trips<NumberStyle>({"arabic", "upperRoman", "lowerRoman", "upperLetters", "lowerLetters",
                                   "arabicLeadingZero", "arabicThreeDigits", "arabicFourDigits", "symbols"});
  expect_round_trips<Position>(
      {"normal", "superscript", "subscript", "otSuperscript", "otSubscript", "otNumerator", "otDenominator"});
  expect_round_trips<Align>({"left", "center", "right", "leftJustified", "centerJustified", "rightJustified",
                             "fullyJustified", "towardsSpine", "awayFromSpine"});
  expect_round_trips<Composer>({"paragraph", "singleLine"});
  expect_round_trips<GridAlign>({"none", "allLines", "firstLineOnly"});
  expect_round_trips<StartParagraph>(
      {"anywhere", "nextColumn", "nextFrame", "nextPage", "nextOddPage", "nextEvenPage"});
  expect_round_trips<TabAlign>({"left", "center", "right", "char"});
  expect_round_trips<CharacterAlignment>({"baseline", "emTop", "emCenter", "emBottom", "icfTop", "icfBottom"});
  expect_round_trips<LeadingModel>({"roman", "akiBelow", "akiAbove", "center", "centerDown"});
  expect_round_trips<WarichuAlignment>({"auto", "left", "center", "right", "justify"});
  expect_round_trips<CharacterDirection>({"default", "leftToRight", "rightToLeft"});
  expect_round_trips<DiacriticPosition>({"default", "openType", "openTypeFromBaseline", "loose", "medium", "tight"});
  expect_round_trips<KinsokuHang>({"none", "regular", "force"});
}

// The expected text is the JSON name with its first letter raised, so "otSuperscript" becomes
// "OtSuperscript"; the array index is again the value.
TEST(AttrEnums, DiagnosticNamesStartInUpperCase) {
  const char* styles[] = {"Arabic",       "UpperRoman",        "LowerRoman",        "UpperLetters", "LowerLetters",
                          "ArabicLeadingZero", "ArabicThreeDigits", "ArabicFourDigits", "Symbols"};
  for (std::size_t i = 0; i < std::size(styles); ++i) {
    EXPECT_EQ(diagnostic_name(static_cast<NumberStyle>(i)), styles[i]);
  }
  const char* positions[] = {"Normal",      "Superscript", "Subscript",    "OtSuperscript",
                             "OtSubscript", "OtNumerator", "OtDenominator"};
  for (std::size_t i = 0; i < std::size(positions); ++i) {
    EXPECT_EQ(diagnostic_name(static_cast<Position>(i)), positions[i]);
  }
}

}  // namespace
}  // namespace qv::attrs
