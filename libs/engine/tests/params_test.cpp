/*
 * Table-driven checks of the helpers that read a command's JSON parameters and of the one that
 * works out which items a command names as its targets. Cases give their parameters as JSON text,
 * which parse turns into a value for the helper under test. Params that are no object give the
 * reading helpers' empty result: an empty string from text_param, nullopt from the others.
 */
#include "engine/params.hpp"

#include "engine/command.hpp"

#include <gtest/gtest.h>

namespace qv::cmd {
namespace {

json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  // EXPECT_TRUE reports a malformed literal but does not stop the test, so a default value stands
  // in and nullopt is never dereferenced.
  return v ? *v : json::Value();
}

TEST(Params, TextParamTurnsEveryLineEndIntoLineFeed) {
  // The raw strings hold JSON escapes, so the parser makes the control characters. CR LF counts as
  // one line end, LF CR as two: a\r\r\nb\n\rc gives two line feeds before b and two before c.
  const struct {
    std::string_view params;
    std::string_view text;
  } cases[] = {
      {R"({"t": "one\r\ntwo\rthree"})", "one\ntwo\nthree"},
      {R"({"t": "a\r\r\nb\n\rc"})", "a\n\nb\n\nc"},
      {R"({"t": "\r"})", "\n"},
      {R"({"t": 5})", ""},
      {R"({})", ""},
      {R"(["t"])", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text_param(parse(c.params), "t"), c.text) << c.params;
}

TEST(Params, StrParam) {
  EXPECT_EQ(str_param(parse(R"({"k": "v"})"), "k"), "v");
  EXPECT_EQ(str_param(parse(R"({"k": 1})"), "k"), std::nullopt);
  EXPECT_EQ(str_param(parse(R"("k")"), "k"), std::nullopt);
}

TEST(Params, PointAndRectTakeTheLeadingNumbers) {
  // A point needs two leading numbers and a rect four; further elements are ignored. [1, "2", 3,
  // 4] fails for both because its second element is a string.
  const struct {
    std::string_view params;
    std::optional<Rect> rect;
    std::optional<Point> point;
  } cases[] = {
      {R"({"r": [1, 2, 3]})", std::nullopt, Point{1, 2}},
      {R"({"r": [1, 2, 3, 4, 5]})", Rect{1, 2, 3, 4}, Point{1, 2}},
      {R"({"r": [1.5, -2, 3e2, 4]})", Rect{1.5, -2, 300, 4}, Point{1.5, -2}},
      {R"({"r": [1, "2", 3, 4]})", std::nullopt, std::nullopt},
      {R"({"r": [1]})", std::nullopt, std::nullopt},
      {R"({"r": {"x": 1}})", std::nullopt, std::nullopt},
      {R"([1, 2, 3, 4])", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const json::Value p = parse(c.params);
    EXPECT_EQ(rect_param(p, "r"), c.rect) << c.params;
    EXPECT_EQ(point_param(p, "r"), c.point) << c.params;
  }
}

TEST(Params, WithParamCopiesAndSets) {
  EXPECT_EQ(with_param(parse(R"({"a": 1, "b": 2})"), "b", "x"), parse(R"({"a": 1, "b": "x"})"));
  // Params that are no object are replaced by a new object holding just the key.
  EXPECT_EQ(with_param(parse(R"([1])"), "a", true), parse(R"({"a": true})"));
}

}  // namespace
}  // namespace qv::cmd

namespace qv::cmd {
namespace {

TEST(Params, NamedTargetsNeedTheWordIdsOrIdAndAValue) {
  // An "ids" array wins over "id" even when nothing usable is in it, so [] beside id 7 gives
  // nullopt, while the non-array 5 falls back to 7. Strings, negatives and fractions are skipped.
  const struct {
    std::string_view description;
    std::string_view params;
    std::optional<std::vector<std::uint64_t>> ids;
  } cases[] = {
      {"{ids?} → {ids}", R"({"ids": [3, "x", 4, -1, 2.5]})", std::vector<std::uint64_t>{3, 4}},
      {"{ids?}", R"({"ids": [], "id": 7})", std::nullopt},
      {"{ids?}", R"({"ids": ["x"], "id": 7})", std::nullopt},
      {"{ids?}", R"({"ids": 5, "id": 7})", std::vector<std::uint64_t>{7}},
      {"{ids?}", R"({"id": 7})", std::vector<std::uint64_t>{7}},
      {"{ids?}", R"({"id": -7})", std::nullopt},
      {"{ids?}", R"({})", std::nullopt},
      {"{ids?}", R"([1, 2])", std::nullopt},
      {"`ids`: the objects", R"({"ids": [1]})", std::vector<std::uint64_t>{1}},
      // "ids" only inside a longer word does not count.
      {"{idsx?, xids?, ids2?, rapids}", R"({"ids": [1]})", std::nullopt},
      // A command that takes its one target as "id" needs no selection either; "ids" is not read.
      {"{id?}", R"({"id": 1})", std::vector<std::uint64_t>{1}},
      {"{id?}", R"({"ids": [1, 2]})", std::nullopt},
      {"{idx?, rapid}", R"({"id": 1})", std::nullopt},
  };
  for (const auto& c : cases) {
    CommandSpec spec;
    spec.params = c.description;
    const auto got = named_targets(spec, parse(c.params));
    std::optional<std::vector<std::uint64_t>> numbers;
    if (got) {
      // Engaged before filling, so an empty list would still differ from nullopt in the
      // comparison.
      numbers.emplace();
      for (const ItemId id : *got) numbers->push_back(id.value);
    }
    EXPECT_EQ(numbers, c.ids) << c.description << " " << c.params;
  }
}

}  // namespace
}  // namespace qv::cmd
