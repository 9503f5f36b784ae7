/*
 * Covers the CJK settings: composite fonts and mojikumi tables as JSON records, and the built-in
 * kinsoku sets. The record tests feed JSON text through a reader and compare either the rewritten
 * record or the error message, so one table of cases holds successes and failures alike. The
 * round-trip test then sends lists of records through the text writer and the tree writer. The
 * kinsoku tests check the sets' sizes, how they relate, their lookup by name, and their characters
 * against ICU's line-break classes.
 */
#include "doc/attrs/cjk_sets.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"
#include "base/utf8.hpp"
#include "doc/attrs/kinsoku.hpp"

namespace qv::attrs {
namespace {

using json::test::compact;
using json::test::error_of;
using json::test::json;
using json::test::read_text;
using json::test::ReadCase;

// Counts code points, not bytes: "かな" is six bytes of UTF-8 but gives 2. The loop header advances
// only n, because next_code_point moves i past the character it reads.
std::size_t cjk_characters(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) utf8::next_code_point(text, i);
  return n;
}

// A complete entry with every field at its default. It serves as the expected text for inputs that
// set nothing and is spliced into the expected font further down.
constexpr const char* cjk_default_entry =
    R"({"name":"","characters":"","family":"","style":"Regular","relativeSize":1.0,"horizontalScale":1.0,)"
    R"("verticalScale":1.0,"baselineShift":0.0,"scaleOption":true})";

TEST(CompositeFonts, EntriesAreCompleteRecords) {
  // Has to stay a named local: the cases hold only its c_str() pointer, which is valid as long as
  // this string lives unchanged.
  const std::string two_strings = std::string(R"({"name":"Kana","characters":"かな","family":"",)") +
                                  R"("style":"Regular","relativeSize":1.0,"horizontalScale":1.0,)" +
                                  R"("verticalScale":1.0,"baselineShift":0.0,"scaleOption":true})";
  // The second string of each case is the rewritten record on success and the error text on
  // failure. Missing members are filled with defaults, and a key with different case, such as
  // "Name", is ignored. An entry has nine fields, so the array of ten fails on length.
  const ReadCase cases[] = {
      {"{}", cjk_default_entry},
      {"[]", cjk_default_entry},
      {R"({"Name": "x", "weight": 3})", cjk_default_entry},
      {R"(["Kana", "かな"])", two_strings.c_str()},
      {R"({"relativeSize": 2, "baselineShift": -0.1, "scaleOption": false, "style": "W3", "family": "Noto Serif CJK JP"})",
       R"({"name":"","characters":"","family":"Noto Serif CJK JP","style":"W3","relativeSize":2.0,)"
       R"("horizontalScale":1.0,"verticalScale":1.0,"baselineShift":-0.1,"scaleOption":false})"},
      {R"(["", "", "", "", 1, 1, 1, 0, true, 1])", "invalid length 10, expected fewer elements in array"},
      {R"({"style": null})", "invalid type: null, expected a string"},
      {R"({"relativeSize": null})", "invalid type: null, expected f64"},
      {R"({"scaleOption": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"("Base")", R"(invalid type: string "Base", expected struct CompositeFontEntry)"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_text<CompositeFontEntry>(c.json), c.want) << c.json;

  // The expected font writes both entries in full object form, although the input gives one as an
  // empty object and the other as a two-element array.
  const std::string with_entries =
      std::string(R"({"name":"Mincho Mix","entries":[)") + cjk_default_entry + "," + two_strings + "]}";
  // An absent entries member means an empty list, but null or an object in its place is an error.
  // A bad field inside one entry fails the whole font.
  const ReadCase font_cases[] = {
      {"{}", R"({"name":"","entries":[]})"},
      {R"({"name": "Mincho Mix", "entries": [{}, ["Kana", "かな"]]})",
       with_entries.c_str()},
      {R"({"entries": null})", "invalid type: null, expected a sequence"},
      {R"({"entries": {}})", "invalid type: map, expected a sequence"},
      {R"({"entries": [{}, {"verticalScale": "1"}]})", R"(invalid type: string "1", expected f64)"},
      {R"(["a", [], 3])", "invalid length 3, expected fewer elements in array"},
      {R"("Mincho Mix")", R"(invalid type: string "Mincho Mix", expected struct CompositeFont)"},
  };
  for (const ReadCase& c : font_cases) EXPECT_EQ(read_text<CompositeFont>(c.json), c.want) << c.json;
}

TEST(MojikumiTables, SettingsTakeSixteenBitClasses) {
  constexpr const char* default_aki =
      R"({"targetClass":0,"sideClass":0,"after":false,"minimum":0.0,"desired":0.0,"maximum":0.0,"priority":0,)"
      R"("doesNotFloat":false})";
  // Both ends of the 16-bit range, -32768 and 32767, are accepted, and one step beyond either is
  // an invalid value. A number written with a point or exponent is refused by type even when
  // whole: 1e2 is reported as floating point 100.0.
  const ReadCase cases[] = {
      {"{}", default_aki},
      {"[]", default_aki},
      {R"({"targetClass": -32768, "sideClass": 32767, "priority": -3, "desired": 0.25, "after": true})",
       R"({"targetClass":-32768,"sideClass":32767,"after":true,"minimum":0.0,"desired":0.25,"maximum":0.0,)"
       R"("priority":-3,"doesNotFloat":false})"},
      {R"({"targetClass": 32768})", "invalid value: integer `32768`, expected i16"},
      {R"({"sideClass": -32769})", "invalid value: integer `-32769`, expected i16"},
      {R"({"targetClass": 1.0})", "invalid type: floating point `1.0`, expected i16"},
      {R"({"priority": 1e2})", "invalid type: floating point `100.0`, expected i16"},
      {R"({"priority": null})", "invalid type: null, expected i16"},
      {"[0, 0, false, 0, 0, 0, 0, false, 0]", "invalid length 9, expected fewer elements in array"},
      {"7", "invalid type: integer `7`, expected struct MojikumiAki"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_text<MojikumiAki>(c.json), c.want) << c.json;

  // Array forms nest: the table and its override are both given by position, and the override [1,
  // 2, true] sets the two classes and after, leaving its other five fields at their defaults.
  const ReadCase table_cases[] = {
      {"{}", R"({"name":"","basedOn":"","overrides":[]})"},
      {R"(["Tight", "Default", [[1, 2, true]]])",
       R"({"name":"Tight","basedOn":"Default","overrides":[{"targetClass":1,"sideClass":2,"after":true,)"
       R"("minimum":0.0,"desired":0.0,"maximum":0.0,"priority":0,"doesNotFloat":false}]})"},
      {R"({"overrides": null})", "invalid type: null, expected a sequence"},
      {R"({"basedOn": false})", "invalid type: boolean `false`, expected a string"},
      {"null", "invalid type: null, expected struct MojikumiTable"},
  };
  for (const ReadCase& c : table_cases) EXPECT_EQ(read_text<MojikumiTable>(c.json), c.want) << c.json;
}

// The style set holds both as lists: JSON arrays read element by element, the first failure failing
// the whole list, and order kept.
TEST(CjkSets, StyleSetListsAndRoundTrips) {
  // Null does not stand for an empty list.
  EXPECT_EQ(error_of(json::read<std::vector<CompositeFont>>(json("null"))), "invalid type: null, expected a sequence");
  EXPECT_EQ(error_of(json::read<std::vector<MojikumiTable>>(json(R"([{}, {"name": 1}])"))),
            "invalid type: integer `1`, expected a string");

  CompositeFontEntry base;
  base.family = "Source Serif 4";
  // Each field differs from its default and the four numbers differ from one another, so a field
  // lost or swapped on the way through JSON breaks the comparison.
  CompositeFontEntry kana{"Kana", "ぁあぃいぅう", "Noto Sans CJK JP", "Medium", 0.9, 1.1, 0.95, -0.05, false};
  // The second font has no entries, so an empty list has to survive the round trip too.
  const std::vector<CompositeFont> fonts{{"Mincho Mix", {base, kana}}, {"Empty", {}}};
  MojikumiAki aki{-3, 12, true, -0.25, 0.0, 0.5, 2, true};
  const std::vector<MojikumiTable> tables{{"Tight", "Default", {aki, MojikumiAki{}}}};

  // Both lists go into one object through the same writer; each key must come directly before its
  // value.
  json::Writer w;
  w.begin_object();
  w.key("compositeFonts");
  json::write(w, fonts);
  w.key("mojikumiTables");
  json::write(w, tables);
  w.end_object();
  // finish() is called on an rvalue, so the writer is used up here. It yields either the text or
  // an error, which is why the next line asserts before the text is read.
  auto text = std::move(w).finish();
  ASSERT_TRUE(text) << text.error().text();
  const json::Value v = json(*text);
  EXPECT_EQ(json::read<std::vector<CompositeFont>>(*v.find("compositeFonts")), fonts);
  EXPECT_EQ(json::read<std::vector<MojikumiTable>>(*v.find("mojikumiTables")), tables);
  // As a command result's value, through the tree writer: the same records.
  EXPECT_EQ(json::read<std::vector<CompositeFont>>(json::to_value(fonts)), fonts);
  EXPECT_EQ(json::read<MojikumiTable>(json::to_value(tables[0])), tables[0]);
}

TEST(Kinsoku, BuiltInSetsByName) {
  const Kinsoku soft = Kinsoku::soft();
  const Kinsoku hard = Kinsoku::hard();
  EXPECT_EQ(cjk_characters(soft.no_start), 31u);
  EXPECT_EQ(cjk_characters(soft.no_end), 16u);
  EXPECT_EQ(cjk_characters(soft.hanging), 6u);
  EXPECT_EQ(cjk_characters(hard.no_start), 60u);
  // The hard set extends the soft one: its first 31 characters are the soft list in the same
  // order, and 29 more follow to make 60.
  EXPECT_TRUE(hard.no_start.starts_with(soft.no_start));
  EXPECT_EQ(hard.no_end, soft.no_end);
  EXPECT_EQ(hard.hanging, soft.hanging);
  EXPECT_TRUE(soft.inseparable.empty() && hard.inseparable.empty());

  struct Case {
    const char* name;
    const Kinsoku* set;  // null: no built-in set
    const char* kept_name;
  };
  // Repeated KinsokuTable/ prefixes come off first, then repeated $ID/ ones, and what is left must
  // match a known name exactly, including case and spaces. The result keeps that remaining name,
  // so the Korean and Chinese names give the soft set's characters under their own name.
  const Case cases[] = {
      {"HardKinsoku", &hard, "HardKinsoku"},
      {"kHardKinsokuName", &hard, "kHardKinsokuName"},
      {"KinsokuTable/$ID/HardKinsoku", &hard, "HardKinsoku"},
      {"KinsokuTable/KinsokuTable/$ID/$ID/kSoftKinsokuName", &soft, "kSoftKinsokuName"},
      {"SoftKinsoku", &soft, "SoftKinsoku"},
      {"KoreanKinsoku", &soft, "KoreanKinsoku"},
      {"kKoreanKinsokuName", &soft, "kKoreanKinsokuName"},
      {"SimplifiedChineseKinsoku", &soft, "SimplifiedChineseKinsoku"},
      {"kSimpChineseKinsokuName", &soft, "kSimpChineseKinsokuName"},
      {"TraditionalChineseKinsoku", &soft, "TraditionalChineseKinsoku"},
      {"kTradChineseKinsokuName", &soft, "kTradChineseKinsokuName"},
      {"$ID/KinsokuTable/HardKinsoku", nullptr, ""},  // the prefixes come off in their own order only
      {"hardKinsoku", nullptr, ""},
      {"HardKinsoku ", nullptr, ""},
      {"", nullptr, ""},
  };
  for (const Case& c : cases) {
    const auto got = Kinsoku::named(c.name);
    // Checks in both directions: a known name must give a set and an unknown one must not.
    ASSERT_EQ(got.has_value(), c.set != nullptr) << c.name;
    // Cases without a set stop here, since c.set is null for them and is dereferenced below.
    if (!got) continue;
    // Only the name may differ from the built-in set, so it is replaced in a copy and the
    // comparison covers everything else.
    Kinsoku want = *c.set;
    want.name = c.kept_name;
    EXPECT_EQ(*got, want) << c.name;
  }
}

// Every character the built-in sets keep from starting a line is one the Unicode line-breaking rules
// already treat as closing or non-starting, and every one they keep from ending a line an opening one:
// ICU's classes check the lists against an outside table.
TEST(Kinsoku, BuiltInListsAgreeWithTheLineBreakClasses) {
  // Returns the characters whose class is not in the allowed list, so an empty result means that
  // the whole list agrees and a failure shows the offending characters themselves.
  const auto classes_of = [](const std::string& list, std::initializer_list<ULineBreak> allowed) {
    std::string stray;
    // No increment in the header: next_code_point advances i by the length of each character.
    for (std::size_t i = 0; i < list.size();) {
      const char32_t c = utf8::next_code_point(list, i);
      const auto lb = static_cast<ULineBreak>(u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK));
      if (std::find(allowed.begin(), allowed.end(), lb) == allowed.end()) utf8::append(stray, c);
    }
    return stray;
  };
  // Checking the hard set covers the soft one as well, whose no_start is a prefix of this one and
  // whose no_end is equal, as the test by name establishes.
  const Kinsoku hard = Kinsoku::hard();
  // Quotation marks are allowed in both lists because their class does not tell opening from
  // closing. The conditional Japanese starters are the small kana and the like.
  EXPECT_EQ(classes_of(hard.no_start, {U_LB_CLOSE_PUNCTUATION, U_LB_CLOSE_PARENTHESIS, U_LB_EXCLAMATION,
                                       U_LB_INFIX_NUMERIC, U_LB_NONSTARTER, U_LB_QUOTATION,
                                       U_LB_CONDITIONAL_JAPANESE_STARTER}),
            "");
  EXPECT_EQ(classes_of(hard.no_end, {U_LB_OPEN_PUNCTUATION, U_LB_QUOTATION}), "");
}

}  // namespace
}  // namespace qv::attrs
