/*
 * Checks how lists of nested, line and grep styles are read from JSON and how they compare. Each
 * table row pairs an input with one expected string, either the JSON written back from the list or
 * the text of the read error, so good and bad input go through the same loop. The last test builds
 * lists in memory and checks that equality takes in order, length and inner fields.
 */
#include "doc/attrs/nested_styles.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"

namespace qv::attrs {
namespace {

using json::test::error_of;
using json::test::json;
using json::test::read_text;
using json::test::ReadCase;

TEST(NestedStyles, ReadingNestedStyleLists) {
  // An entry may be an object or an array that fills the fields by position, and fields left out
  // take their defaults: ["Bold"] sets the style and leaves through true, count 1 and until words.
  // Unknown keys are skipped and key case matters, so "Style" sets nothing. A count must be an
  // integer from 0 to 4294967295.
  const ReadCase cases[] = {
      {"[{}]", R"([{"style":"","through":true,"count":1,"until":{"kind":"words"}}])"},
      {"[[]]", R"([{"style":"","through":true,"count":1,"until":{"kind":"words"}}])"},
      {R"([["Bold"]])", R"([{"style":"Bold","through":true,"count":1,"until":{"kind":"words"}}])"},
      {R"([{"Style": "Bold", "count": 0}])", R"([{"style":"","through":true,"count":0,"until":{"kind":"words"}}])"},
      {R"([{"count": 4294967295, "until": {"kind": "chars", "chars": ":", "x": [1]}}])",
       R"([{"style":"","through":true,"count":4294967295,"until":{"kind":"chars","chars":":"}}])"},
      {R"([{"count": -1}])", "invalid value: integer `-1`, expected u32"},
      {R"([{"count": 4294967296}])", "invalid value: integer `4294967296`, expected u32"},
      {R"([{"count": 2.0}])", "invalid type: floating point `2.0`, expected u32"},
      {R"([{"through": "true"}])", R"(invalid type: string "true", expected a boolean)"},
      {R"([["a", true, 1, {"kind": "words"}, 5]])", "invalid length 5, expected fewer elements in array"},
      {R"([{}, {}, {"until": "words"}])", R"(invalid type: string "words", expected adjacently tagged enum NestedUntil)"},
      {R"({"style": "a"})", "invalid type: map, expected a sequence"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_text<std::vector<NestedStyle>>(c.json), c.want) << c.json;
}

TEST(NestedStyles, ReadingLineAndGrepStyleLists) {
  const ReadCase line_cases[] = {
      {"[[]]", R"([{"style":"","lines":1}])"},
      {R"([["Caps", 3]])", R"([{"style":"Caps","lines":3}])"},
      {R"([["a", 1, 2]])", "invalid length 3, expected fewer elements in array"},
      {"[true]", "invalid type: boolean `true`, expected struct NestedLineStyle"},
  };
  for (const ReadCase& c : line_cases) EXPECT_EQ(read_text<std::vector<NestedLineStyle>>(c.json), c.want) << c.json;
  // The pattern's backslash is escaped in the JSON, so it is held as \d+ and doubled again when
  // written.
  const ReadCase grep_cases[] = {
      {"[[]]", R"([{"style":"","pattern":""}])"},
      {R"([{"pattern": "\\d+"}])", R"([{"style":"","pattern":"\\d+"}])"},
      {R"(["Bold"])", R"(invalid type: string "Bold", expected struct GrepStyle)"},
      {R"([{"style": null}])", "invalid type: null, expected a string"},
  };
  for (const ReadCase& c : grep_cases) EXPECT_EQ(read_text<std::vector<GrepStyle>>(c.json), c.want) << c.json;
}

TEST(NestedStyles, ListsCompareInOrderFieldByField) {
  const NestedStyle a{"A", true, 1, {}};
  const NestedStyle b{"B", false, 2, NestedUntil::any_of(".")};
  using List = std::vector<NestedStyle>;
  EXPECT_EQ((List{a, b}), (List{a, b}));
  EXPECT_NE((List{a, b}), (List{b, a}));
  EXPECT_NE((List{a}), (List{a, a}));
  // One field is changed at a time and c is reset from b in between, so each inequality rests on
  // that field alone.
  NestedStyle c = b;
  c.until.chars = "!";
  EXPECT_NE((List{a, b}), (List{a, c}));
  c = b;
  c.count = 3;
  EXPECT_NE(c, b);
  EXPECT_NE((std::vector<NestedLineStyle>{{"x", 1}}), (std::vector<NestedLineStyle>{{"x", 2}}));
  EXPECT_NE((std::vector<GrepStyle>{{"x", "a"}, {"y", "b"}}), (std::vector<GrepStyle>{{"y", "b"}, {"x", "a"}}));
  // A null is an error here, not an empty list.
  EXPECT_EQ(error_of(json::read<std::vector<GrepStyle>>(json("null"))), "invalid type: null, expected a sequence");
}

}  // namespace
}  // namespace qv::attrs
