/*
 * Checks how ids and the things built on them pass through JSON: single ids, optional ids, lists,
 * a story's link, maps keyed by id, and shared parts. Most cases are tables of input text with the
 * text expected after reading and writing back, or the error in its place, compared through
 * read_back. Two properties are checked on the values themselves, since the text alone would not
 * show them: which of two equal keys survives, and that a shared part has one owner.
 */
#include "format/ids.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/tests/json_test_util.hpp"
#include "doc/story/story.hpp"

namespace qv {
namespace {

using json::test::compact;
using json::test::json;
using json::test::read_back;

TEST(IdForms, IdsOptionalIdsAndLists) {
  struct Case {
    const char* json;
    const char* result;
  };
  // An id takes the full range of 64 bits without sign, up to 18446744073709551615. One more no
  // longer fits an integer, is parsed as a floating point and is refused as such, as are 12.0 and
  // 1e3 although they are whole.
  const Case ids[] = {
      {"0", "0"},
      {"18446744073709551615", "18446744073709551615"},
      {"12.0", "invalid type: floating point `12.0`, expected u64"},
      {"1e3", "invalid type: floating point `1000.0`, expected u64"},
      {"-1", "invalid value: integer `-1`, expected u64"},
      {"18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {R"("7")", R"(invalid type: string "7", expected u64)"},
      {"null", "invalid type: null, expected u64"},
  };
  for (const Case& c : ids) EXPECT_EQ(read_back<StoryId>(c.json), c.result) << c.json;
  EXPECT_EQ(read_back<std::optional<ItemId>>("null"), "null");
  EXPECT_EQ(read_back<std::optional<ItemId>>("5"), "5");
  // A list keeps its order and its duplicates: 3 stays at both ends.
  EXPECT_EQ(read_back<std::vector<ItemId>>("[3, 1, 3]"), "[3,1,3]");
  EXPECT_EQ(read_back<std::vector<ItemId>>("{}"), "invalid type: map, expected a sequence");
  EXPECT_EQ(read_back<std::vector<ItemId>>("[1, -1]"), "invalid value: integer `-1`, expected u64");
}

// A story's link: the parent story and the revision it last took content from.
TEST(IdForms, StoryLinkPair) {
  using Link = decltype(Story::link);
  struct Case {
    const char* json;
    const char* result;
  };
  // The pair is an array of exactly two numbers or null for no link; a map with names is not
  // accepted in its place.
  const Case cases[] = {
      {"[7, 3]", "[7,3]"},
      {"null", "null"},
      {"[7]", "invalid length 1, expected a tuple of size 2"},
      {"[]", "invalid length 0, expected a tuple of size 2"},
      {"[7, 3, 1]", "invalid length 3, expected fewer elements in array"},
      {R"({"story": 7})", "invalid type: map, expected a tuple of size 2"},
      {"[7, 3.5]", "invalid type: floating point `3.5`, expected u64"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_back<Link>(c.json), c.result) << c.json;
  const Link link = std::pair{StoryId{7}, std::uint64_t{3}};
  EXPECT_EQ(compact(link), "[7,3]");
}

TEST(IdForms, MapsKeyedById) {
  using Map = IdMap<StoryId, std::string>;
  struct Case {
    const char* json;
    const char* result;
  };
  // Keys follow the grammar of JSON numbers. `05`, `-` and `5.` are broken numbers, while `-5` and
  // `5.0` are proper ones that then fail as u64, with the messages a plain id gives.
  const Case cases[] = {
      // Numeric order, whatever the order of the keys' bytes.
      {R"({"10": "ten", "2": "two", "0": "zero"})", R"({"0":"zero","10":"ten","2":"two"})"},
      {"{}", "{}"},
      {R"({"18446744073709551615": "max"})", R"({"18446744073709551615":"max"})"},
      {R"({"s5": "x"})", "invalid value: expected key to be a number in quotes"},
      {R"({"5 ": "x"})", "invalid value: expected key to be a number in quotes"},
      {R"({" 5": "x"})", "invalid value: expected key to be a number in quotes"},
      {R"({"5x": "x"})", "invalid value: expected key to be a number in quotes"},
      {R"({"": "x"})", "invalid value: expected key to be a number in quotes"},
      {R"({"05": "x"})", "invalid number"},
      {R"({"-": "x"})", "invalid number"},
      {R"({"5.": "x"})", "invalid number"},
      {R"({"-5": "x"})", "invalid value: integer `-5`, expected u64"},
      {R"({"5.0": "x"})", "invalid type: floating point `5.0`, expected u64"},
      {R"({"5e0": "x"})", "invalid type: floating point `5.0`, expected u64"},
      {R"({"18446744073709551616": "x"})", "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {R"({"5": 5})", "invalid type: integer `5`, expected a string"},
      {"[]", "invalid type: sequence, expected a map"},
      {"null", "invalid type: null, expected a map"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_back<Map>(c.json), c.result) << c.json;
  // Written in id order, "2" before "10", as the document keeps them.
  const Map map{{StoryId{10}, "ten"}, {StoryId{2}, "two"}};
  EXPECT_EQ(compact(map), R"({"2":"two","10":"ten"})");
  // "-0" spells 0 too; of the two keys the later in byte order wins, as a repeated key does.
  const auto zero = json::read<Map>(json(R"({"-0": "minus", "0": "plain"})"));
  ASSERT_TRUE(zero);
  // Both keys mean id 0, so one entry is left. In bytes '-' (0x2D) comes before '0' (0x30), so
  // "plain" is stored after "minus" and replaces it.
  EXPECT_EQ(zero->size(), 1u);
  EXPECT_EQ(*zero->get(StoryId{0}), "plain");
}

TEST(IdForms, SharedPartsReadUnsharedAndWriteWhatTheyHold) {
  auto part = json::read<Shared<std::string>>(json(R"("text")"));
  ASSERT_TRUE(part);
  // A count of 1 shows that the freshly read part is held by `part` alone.
  EXPECT_EQ(part->use_count(), 1);
  EXPECT_EQ(**part, "text");
  EXPECT_EQ(compact(*part), R"("text")");
  // A Shared made by default holds no string, and writing it gives an error where null might be
  // expected.
  EXPECT_EQ(compact(Shared<std::string>()), "error: a shared part is missing");
}

}  // namespace
}  // namespace qv
