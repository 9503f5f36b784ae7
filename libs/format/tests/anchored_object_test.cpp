/*
 * Pins the JSON of anchored objects and their positions: exact written text, defaults for absent
 * keys, and the wording of errors. The first test goes from value to text and back to an equal
 * value; the other two feed in text and compare a single string, which is either the value written
 * back or the error. Each table row is independent of the others, and the input is printed on
 * failure to identify it.
 */
#include "format/anchored_object.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/tests/json_test_util.hpp"
#include "format/item.hpp"

namespace qv {
namespace {

using json::test::compact;
using json::test::read_text;

// A position is a tagged choice, so "kind" has to lead and only the keys of the chosen variant
// follow, those at their default included.
TEST(AnchoredObjectJson, PositionsWriteEveryKeyKindFirst) {
  // Every member is moved off its default, and the paired ones (the two relatives, offsets and
  // points) differ from each other, so a dropped or swapped key changes the text.
  AnchorPosition::Custom custom;
  custom.x_relative = AnchorRelative::pageEdge;
  custom.y_relative = AnchorRelative::columnEdge;
  custom.x_offset = -2.5;
  custom.y_offset = 12;
  custom.object_point = 8;
  // The largest value of the 8-bit member; the reading test below refuses 256.
  custom.ref_point = 255;
  custom.keep_within_column = true;
  struct Case {
    AnchorPosition position;
    const char* want;
  };
  // Offsets and spaces are floating point and keep a fraction even when whole (12 is written
  // 12.0), while the two points are integers and are written without one. The first row also fixes
  // that a default position is inline with no offset.
  const Case cases[] = {
      {AnchorPosition{}, R"({"kind":"inline","y_offset":0.0})"},
      {AnchorPosition::Inline{-3.25}, R"({"kind":"inline","y_offset":-3.25})"},
      {AnchorPosition::AboveLine{AnchorAlign::center, 6, 0.5},
       R"({"kind":"aboveLine","align":"center","space_before":6.0,"space_after":0.5})"},
      {AnchorPosition::Custom{},
       R"({"kind":"custom","x_relative":"anchor","y_relative":"anchor","x_offset":0.0,"y_offset":0.0,)"
       R"("object_point":0,"ref_point":0,"keep_within_column":false})"},
      {custom,
       R"({"kind":"custom","x_relative":"pageEdge","y_relative":"columnEdge","x_offset":-2.5,"y_offset":12.0,)"
       R"("object_point":8,"ref_point":255,"keep_within_column":true})"},
  };
  // The expected text serves again as the input, so both directions are checked against the same
  // literal.
  for (const Case& c : cases) {
    EXPECT_EQ(compact(c.position), c.want);
    auto back = json::from_text<AnchorPosition>(c.want);
    // Must be an ASSERT: the next line dereferences the result, which holds no value when reading
    // failed.
    ASSERT_TRUE(back) << c.want << ": " << back.error().text();
    EXPECT_EQ(*back, c.position) << c.want;
  }
}

// Covers the forms the writer does not produce: keys in another order, missing or foreign keys,
// one-member objects for enumerations, and arrays.
TEST(AnchoredObjectJson, ReadingPositions) {
  const std::string custom_defaults =
      R"({"kind":"custom","x_relative":"anchor","y_relative":"anchor","x_offset":0.0,"y_offset":0.0,)"
      R"("object_point":0,"ref_point":0,"keep_within_column":false})";
  // Puts the tag in front and closes the object, so a row names only the key under test and the
  // remaining members show their defaults.
  const auto custom_with = [&](const std::string& key_value) {
    return R"({"kind":"custom",)" + key_value + "}";
  };
  struct Case {
    std::string json;
    std::string want;
  };
  // In the array form the tag is not counted: ["inline",1,2] is reported as length 2 against 1
  // element, and trailing values may be left out, so ["aboveLine","right",2.5] leaves the space
  // after at 0. Numbers convert one way only: the integer 12 is accepted for an offset, but 1.0 is
  // refused for a point. The range check on a point is that of its 8-bit type, so 9 is accepted.
  const Case cases[] = {
      {R"({"kind":"custom"})", custom_defaults},
      {R"({"y_offset":2,"kind":"inline"})", R"({"kind":"inline","y_offset":2.0})"},
      // Keys of other variants and camel-case spellings are not this variant's: defaults stay.
      {R"({"kind":"aboveLine","spaceBefore":6,"y_offset":3,"align":{"right":null}})",
       R"({"kind":"aboveLine","align":"right","space_before":0.0,"space_after":0.0})"},
      {R"({"kind":"aboveLine","align":{"right":{}}})",
       R"({"kind":"aboveLine","align":"right","space_before":0.0,"space_after":0.0})"},
      {custom_with(R"("x_offset":12)"), R"({"kind":"custom","x_relative":"anchor","y_relative":"anchor",)"
                                        R"("x_offset":12.0,"y_offset":0.0,"object_point":0,"ref_point":0,)"
                                        R"("keep_within_column":false})"},
      {custom_with(R"("object_point":9,"x_relative":"textFrame")"),
       R"({"kind":"custom","x_relative":"textFrame","y_relative":"anchor","x_offset":0.0,"y_offset":0.0,)"
       R"("object_point":9,"ref_point":0,"keep_within_column":false})"},
      {R"(["aboveLine","right",2.5])",
       R"({"kind":"aboveLine","align":"right","space_before":2.5,"space_after":0.0})"},
      {R"(["custom"])", custom_defaults},
      // Faults.
      {R"({"kind":"Inline"})", "unknown variant `Inline`, expected one of `inline`, `aboveLine`, `custom`"},
      {R"({"y_offset":1})", "missing field `kind`"},
      {"[]", "missing field `kind`"},
      {R"({"kind":1})", "invalid type: integer `1`, expected variant identifier"},
      {"null", "invalid type: null, expected internally tagged enum AnchorPosition"},
      {"\"inline\"", "invalid type: string \"inline\", expected internally tagged enum AnchorPosition"},
      {R"(["inline",1,2])", "invalid length 2, expected 1 element in sequence"},
      {R"(["aboveLine","left",0,0,0])", "invalid length 4, expected 3 elements in sequence"},
      {custom_with(R"("object_point":256)"), "invalid value: integer `256`, expected u8"},
      {custom_with(R"("object_point":-1)"), "invalid value: integer `-1`, expected u8"},
      {custom_with(R"("ref_point":1.5)"), "invalid type: floating point `1.5`, expected u8"},
      {custom_with(R"("ref_point":1.0)"), "invalid type: floating point `1.0`, expected u8"},
      {custom_with(R"("x_offset":null)"), "invalid type: null, expected f64"},
      {custom_with(R"("x_offset":"1")"), "invalid type: string \"1\", expected f64"},
      {custom_with(R"("keep_within_column":1)"), "invalid type: integer `1`, expected a boolean"},
      {custom_with(R"("x_relative":"page")"),
       "unknown variant `page`, expected one of `anchor`, `textFrame`, `columnEdge`, `pageMargin`, `pageEdge`"},
      {custom_with(R"("y_relative":3)"), "invalid type: integer `3`, expected string or map"},
      {R"({"kind":"aboveLine","align":"Right"})",
       "unknown variant `Right`, expected one of `left`, `center`, `right`"},
      {R"({"kind":"aboveLine","align":{"left":null,"right":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":"aboveLine","align":{}})", "invalid value: map, expected map with a single key"},
      {R"({"kind":"aboveLine","align":{"right":1}})", "invalid type: integer `1`, expected unit"},
      // The first faulty key in byte order: "keep_within_column" before "x_offset".
      {custom_with(R"("x_offset":"a","keep_within_column":"b")"),
       "invalid type: string \"b\", expected a boolean"},
  };
  // Successes and faults share this loop because the helper returns the error's text in place of
  // the written value.
  for (const Case& c : cases) EXPECT_EQ(read_text<AnchorPosition>(c.json), c.want) << c.json;
}

// The object adds a required item and an optional position; errors inside either come through with
// their own wording, without a mention of the outer object.
TEST(AnchoredObjectJson, ReadingObjects) {
  const std::string item = R"({"id":4,"layer":2,"path":{"subpaths":[]}})";
  // The item's written form is taken from the item's own codec rather than spelled out, so new
  // keys in an item do not disturb this test.
  const std::string item_back = compact(*json::from_text<Item>(item));
  // Deliberately one brace short: it closes the position but not the object, and the rows that use
  // it append the last "}".
  const std::string inline_back = R"({"item":)" + item_back + R"(,"position":{"kind":"inline","y_offset":0.0})";
  struct Case {
    std::string json;
    std::string want;
  };
  // An empty object and an empty array fail differently: the first names the missing key, the
  // second gives a length against the 2 elements of the record. An array holding the item alone is
  // enough, while a third element is refused.
  const Case cases[] = {
      // Without a position: inline with no offset, written back in full.
      {R"({"item":)" + item + "}", inline_back + "}"},
      {"[" + item + "]", inline_back + "}"},
      {"[" + item + R"(,["aboveLine","right",2.5]])",
       R"({"item":)" + item_back +
           R"(,"position":{"kind":"aboveLine","align":"right","space_before":2.5,"space_after":0.0}})"},
      {"{}", "missing field `item`"},
      {R"({"item":{"id":4,"path":{"subpaths":[]}}})", "missing field `layer`"},
      {R"({"item":)" + item + R"(,"position":null})",
       "invalid type: null, expected internally tagged enum AnchorPosition"},
      {R"({"item":)" + item + R"(,"position":{"kind":"Inline"}})",
       "unknown variant `Inline`, expected one of `inline`, `aboveLine`, `custom`"},
      {"[]", "invalid length 0, expected struct AnchoredObject with 2 elements"},
      {"[" + item + R"(,{"kind":"inline"},3])", "invalid length 3, expected fewer elements in array"},
      {"7", "invalid type: integer `7`, expected struct AnchoredObject"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text<AnchoredObject>(c.json), c.want) << c.json;
  // The object a marker gets before it is given one writes and reads back the same.
  const std::string fresh = compact(AnchoredObject{});
  auto back = json::from_text<AnchoredObject>(fresh);
  ASSERT_TRUE(back) << fresh << ": " << back.error().text();
  // Compares with a newly made object and not with the text, so a member whose default differs
  // between reading and construction would be caught.
  EXPECT_EQ(*back, AnchoredObject{});
}

}  // namespace
}  // namespace qv
