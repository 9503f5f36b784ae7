/*
 * Checks how footnote options and their separator rule turn into JSON and come back. Two write
 * paths are covered: json::to_value builds a value tree, and json::Writer streams text. Reading
 * goes through json::read, either directly or by read_back, whose string is the re-encoded result
 * on success and the error message on failure, so one table can hold both outcomes. The tests run
 * from the defaults written out, through accepted and refused input and partial rules, to full
 * round trips and a number JSON cannot hold.
 */
#include "format/notes.hpp"

#include <gtest/gtest.h>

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

// Keys stand in alphabetical order because that is how the value tree prints them; the streaming
// writer's order is different, so this text does not fit its output.
constexpr const char* default_rule =
    R"({"color":"[Black]","leftIndent":0.0,"offset":0.0,"on":true,"tint":1.0,"weight":1.0,"width":72.0})";

// A new document's options: every member written, the rule as a nested object with all of its own.
TEST(NoteOptionsJson, DefaultsWriteEveryMember) {
  EXPECT_EQ(json::to_compact(json::to_value(FootnoteOptions())),
            std::string(R"({"affixIn":"none","firstBaseline":"leading","firstBaselineMin":0.0,)"
                        R"("paraStyle":"[Basic Paragraph]","prefix":"","refCharStyle":"[None]",)"
                        R"("refPosition":"superscript","restart":"never","rule":)") +
                default_rule +
                R"(,"separator":"\t","spaceBefore":0.0,"spaceBetween":0.0,"spanColumns":false,"startAt":1,)"
                R"("style":"arabic","suffix":""})");
  // The file keeps declaration order and the float's own digits.
  FootnoteOptions o;
  // 0.3 has no exact float, which makes the two paths differ: the writer prints the float's short
  // form 0.3, while the value tree holds it widened to a double and prints 0.30000001192092896.
  o.rule.tint = 0.3f;
  json::Writer w(json::Layout::compact);
  json::write(w, o.rule);
  EXPECT_EQ(std::move(w).finish(),
            R"({"on":true,"weight":1.0,"color":"[Black]","tint":0.3,"width":72.0,"offset":0.0,"leftIndent":0.0})");
  EXPECT_EQ(json::to_compact(*json::to_value(o).find("rule")->find("tint")), "0.30000001192092896");
}

TEST(NoteOptionsJson, Reading) {
  // A result that opens with a quote is a fragment to find in the output; anything else, whether a
  // whole object or an error message, must match exactly.
  struct Case {
    const char* json;
    std::string result;
  };
  // The baseline for input that changes nothing. Keys are case-sensitive and unknown ones are
  // ignored, so "Style" and "note" leave this text as it is.
  const std::string defaults = read_back<FootnoteOptions>("{}");
  // An array is read by position in declaration order, so ["upperRoman", 3, "section"] sets style,
  // startAt and restart, and members past its end keep their defaults. Elements are read before
  // the length is judged: the 17-element row fails on its first element, not on its length.
  // startAt accepts up to 4294967295, the largest u32, and refuses one more.
  const Case cases[] = {
      {"[]", defaults},
      {R"({"Style": "symbols", "rule": {"Weight": 5}, "note": [1]})", defaults},
      {R"({"startAt": 4294967295, "restart": {"page": null}, "affixIn": "both"})",
       R"("affixIn":"both")"},
      {R"(["upperRoman", 3, "section"])", R"("restart":"section")"},
      {R"({"startAt": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"startAt": 2.0})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"startAt": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"startAt": null})", "invalid type: null, expected u32"},
      {R"({"restart": "weekly"})", "unknown variant `weekly`, expected one of `never`, `page`, `spread`, `section`"},
      {R"({"restart": {"page": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"affixIn": {}})", "invalid value: map, expected map with a single key"},
      {R"({"affixIn": "Both"})", "unknown variant `Both`, expected one of `none`, `reference`, `text`, `both`"},
      {R"({"affixIn": 3})", "invalid type: integer `3`, expected string or map"},
      {R"({"style": "roman"})",
       "unknown variant `roman`, expected one of `arabic`, `upperRoman`, `lowerRoman`, `upperLetters`, "
       "`lowerLetters`, `arabicLeadingZero`, `arabicThreeDigits`, `arabicFourDigits`, `symbols`"},
      {R"({"firstBaseline": "baseline"})",
       "unknown variant `baseline`, expected one of `ascent`, `capHeight`, `leading`, `xHeight`, `fixed`, "
       "`emboxHeight`"},
      {R"({"spaceBefore": "6"})", R"(invalid type: string "6", expected f64)"},
      {R"({"spanColumns": 1})", "invalid type: integer `1`, expected a boolean"},
      // A fault inside the rule fails the whole set.
      {R"({"rule": 5})", "invalid type: integer `5`, expected struct NoteRule"},
      {R"({"rule": null})", "invalid type: null, expected struct NoteRule"},
      {R"({"rule": {"tint": 1e39}})",
       "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {R"({"rule": [true, 1, "[Black]", 1, 72, 0, 0, 0]})", "invalid length 8, expected fewer elements in array"},
      {R"("arabic")", R"(invalid type: string "arabic", expected struct FootnoteOptions)"},
      {R"([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, {}, 16])",
       "invalid type: integer `0`, expected string or map"},
  };
  for (const Case& c : cases) {
    const std::string got = read_back<FootnoteOptions>(c.json);
    if (c.result.starts_with("\"")) {
      EXPECT_NE(got.find(c.result), std::string::npos) << c.json << ": " << got;
    } else {
      EXPECT_EQ(got, c.result) << c.json;
    }
  }
  // The table only searched this input's output for affixIn, so the number and the map form of a
  // variant, its name as key with null inside, are checked here on the struct.
  auto read = json::read<FootnoteOptions>(json(R"({"startAt": 4294967295, "restart": {"page": null}})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->start_at, 4294967295u);
  EXPECT_EQ(read->restart, NoteRestart::page);
  // Seventeen values: one more than the keys.
  EXPECT_EQ(error_of(json::read<FootnoteOptions>(json(
                R"(["arabic", 1, "never", "", "", "none", "superscript", "", "", "", 0, 0, "leading", 0, false, {}, 1])"))),
            "invalid length 17, expected fewer elements in array");
}

// A rule read on its own takes a new document's values for every key it leaves out.
TEST(NoteOptionsJson, RuleKeysLeftOutTakeTheDefaults) {
  struct Case {
    const char* json;
    const char* result;
  };
  // The four-element row fills on, weight, color and tint; width, offset and leftIndent stay at
  // their defaults. Its tint is narrowed to float on reading, hence the long digits in the result.
  const Case cases[] = {
      {"{}", default_rule},
      {"[]", default_rule},
      {R"({"weight": 2})",
       R"({"color":"[Black]","leftIndent":0.0,"offset":0.0,"on":true,"tint":1.0,"weight":2.0,"width":72.0})"},
      {R"([false, 0.5, "Accent", 0.3])",
       R"({"color":"Accent","leftIndent":0.0,"offset":0.0,"on":false,"tint":0.30000001192092896,"weight":0.5,)"
       R"("width":72.0})"},
      {R"({"on": null})", "invalid type: null, expected a boolean"},
      {R"({"color": 0})", "invalid type: integer `0`, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_back<NoteRule>(c.json), c.result) << c.json;
  // Inside the options, too: the rest of the rule is the default, not what the options held before.
  auto o = json::read<FootnoteOptions>(json(R"({"rule": {"width": 144}})"));
  // Stops the test here on a failed read, since the next lines dereference the result.
  ASSERT_TRUE(o);
  NoteRule want;
  want.width = 144;
  EXPECT_EQ(o->rule, want);
}

TEST(NoteOptionsJson, EveryFiniteSetReadsBackEqual) {
  // Every member gets a value other than its default. Reading fills a missing key with the
  // default, so a member lost on either side would go unnoticed if it still held that default.
  FootnoteOptions o;
  o.style = attrs::NumberStyle::symbols;
  o.start_at = 4294967295u;
  o.restart = NoteRestart::section;
  o.prefix = "[";
  o.suffix = "]\u2009";
  o.affix_in = AffixIn::reference;
  o.ref_position = attrs::Position::otNumerator;
  o.ref_char_style = "Note Ref";
  o.para_style = "Notes";
  o.separator = ". ";
  o.space_before = 6.5;
  o.space_between = -1e-300;
  o.first_baseline = FirstBaseline::emboxHeight;
  o.first_baseline_min = 1e300;
  o.span_columns = true;
  // A third is not exact in binary or decimal, so equality holds only if the tint returns to the
  // same float by both paths. The quotes inside the color name exercise string escaping.
  o.rule = NoteRule{false, 0.25, "Pantone \"485\"", 1.0f / 3, 0, -3, 12};
  // One set of options goes three ways: the value tree itself, its compact text parsed again, and
  // the writer's pretty text.
  const json::Value v = json::to_value(o);
  EXPECT_EQ(json::read<FootnoteOptions>(v), o);
  EXPECT_EQ(json::read<FootnoteOptions>(json(*json::to_compact(v))), o);
  json::Writer file(json::Layout::pretty);
  json::write(file, o);
  EXPECT_EQ(json::read<FootnoteOptions>(json(*std::move(file).finish())), o);

  // A length that is not finite has no JSON number: null in a value, refused by a file.
  o.space_before = std::numeric_limits<double>::infinity();
  EXPECT_EQ(json::to_compact(*json::to_value(o).find("spaceBefore")), "null");
  // A null that is present counts as a wrong type, unlike a missing key, which would take the
  // default.
  EXPECT_EQ(error_of(json::read<FootnoteOptions>(json::to_value(o))), "invalid type: null, expected f64");
  json::Writer refused(json::Layout::compact);
  json::write(refused, o);
  // The failure shows up in the result of finish, not at the write call, so a caller has to check
  // that result before using the text.
  EXPECT_FALSE(std::move(refused).finish());
}

}  // namespace
}  // namespace qv
