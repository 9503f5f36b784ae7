/*
 * Checks how tab stops and paragraph rules are read from JSON and, for rules, written out and read
 * back. Each table row pairs an input with what read_text must give for it: the value written as
 * compact JSON, or the error message. Both types can be read from an object by member name or from
 * an array by position, and members left out take their defaults, except a tab stop's position,
 * which is required.
 */
#include "doc/attrs/tabs_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"

namespace qv::attrs {
namespace {

using json::test::error_of;
using json::test::compact;
using json::test::json;
using json::test::read_text;
using json::test::ReadCase;

TEST(TabStops, Reading) {
  // Array elements go position, align, leader, alignOn; the empty leader in the second row is
  // dropped on writing. Names are matched by case, so "Position" is ignored and 10 stands. A null
  // leader is an error, not the same as leaving it out.
  const ReadCase cases[] = {
      {R"({"position": 72})", R"({"position":72.0,"align":"left"})"},
      {R"([36, "char", "", ","])", R"({"position":36.0,"align":"char","alignOn":","})"},
      {"[36]", R"({"position":36.0,"align":"left"})"},
      {R"({"position": 10, "Position": 20})", R"({"position":10.0,"align":"left"})"},
      {R"({"position": 5, "leader": "."})", R"({"position":5.0,"align":"left","leader":"."})"},
      {"{}", "missing field `position`"},
      {"[]", "invalid length 0, expected struct TabStop with 4 elements"},
      {R"([1, "left", "", "", 5])", "invalid length 5, expected fewer elements in array"},
      {R"({"position": "10"})", R"(invalid type: string "10", expected f64)"},
      {R"({"position": 1, "leader": null})", "invalid type: null, expected a string"},
      {R"({"position": 1, "align": "decimal"})",
       "unknown variant `decimal`, expected one of `left`, `center`, `right`, `char`"},
      {"36", "invalid type: integer `36`, expected struct TabStop"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_text<TabStop>(c.json), c.want) << c.json;
}

TEST(TabStops, AListFailsWholeAtItsFirstBadStop) {
  // The second stop's own message comes back unchanged, with no index, and the good first stop is
  // not returned.
  EXPECT_EQ(error_of(json::read<std::vector<TabStop>>(json(R"([{"position": 1}, {"align": "right"}])"))),
            "missing field `position`");
  EXPECT_EQ(error_of(json::read<std::vector<TabStop>>(json(R"({"position": 1})"))),
            "invalid type: map, expected a sequence");
  auto empty = json::read<std::vector<TabStop>>(json("[]"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // Order and duplicates are kept.
  auto stops = json::read<std::vector<TabStop>>(json("[[72], [36], [36]]"));
  ASSERT_TRUE(stops);
  ASSERT_EQ(stops->size(), 3u);
  EXPECT_EQ((*stops)[0].position, 72);
  EXPECT_EQ((*stops)[2], (*stops)[1]);
}

TEST(Rules, Reading) {
  // A short array is filled up with defaults: four elements set on, weight, color and tint, and
  // the last four members keep theirs. Nothing is coerced, so 1 is not taken as true.
  const ReadCase cases[] = {
      {"{}",
       R"({"on":false,"weight":1.0,"color":"Text Color","tint":1.0,"columnWidth":true,"offset":0.0,"leftIndent":0.0,"rightIndent":0.0})"},
      {R"([true, 2, "[Black]", 0.3])",
       R"({"on":true,"weight":2.0,"color":"[Black]","tint":0.3,"columnWidth":true,"offset":0.0,"leftIndent":0.0,"rightIndent":0.0})"},
      {"[false, 1, \"\", 1, true, 0, 0, 0, 9]", "invalid length 9, expected fewer elements in array"},
      {R"({"on": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"tint": "x"})", R"(invalid type: string "x", expected f32)"},
      {"true", "invalid type: boolean `true`, expected struct Rule"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_text<Rule>(c.json), c.want) << c.json;
}

TEST(Rules, WrittenAndReadBackUnchanged) {
  // Every member differs from its default, so one lost in writing or reading would come back as
  // the default and fail the comparison.
  Rule r{true, 0.5, "Accent", 0.3f, false, -2, 3, 4};
  auto back = json::read<Rule>(json(compact(r)));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
  EXPECT_EQ(back->tint, 0.3f);
  // As a value the same eight members, the tint widened to the 64-bit number it holds.
  json::Value v = json::to_value(r);
  // A value lists its members in alphabetical order, while direct writing keeps the order of the
  // struct.
  EXPECT_EQ(json::to_compact(v), R"({"color":"Accent","columnWidth":false,"leftIndent":3.0,"offset":-2.0,"on":true,)"
                                 R"("rightIndent":4.0,"tint":0.30000001192092896,"weight":0.5})");
  EXPECT_EQ(*json::read<Rule>(v), r);
}

}  // namespace
}  // namespace qv::attrs
