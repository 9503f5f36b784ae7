#include "engine/params.hpp"

#include <gtest/gtest.h>

namespace qv::cmd {
namespace {

json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

TEST(Params, TextParamTurnsEveryLineEndIntoLineFeed) {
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
  EXPECT_EQ(with_param(parse(R"([1])"), "a", true), parse(R"({"a": true})"));
}

}  // namespace
}  // namespace qv::cmd
