// "math.svg" over a session: what it returns, what it refuses, and that it changes nothing.
#include <gtest/gtest.h>

#include "creation_fixture.hpp"
#include "engine/math/svg.hpp"

namespace qv {
namespace math_commands_test {

TEST(MathCommands, SvgTypesetsWithoutPlacing) {
  auto s = test::creation::session_on();
  const DocPtr before = s->active_doc()->document;
  const auto r = s->execute("math.svg", test::js(R"({"latex":"x^2","size":1})"));
  ASSERT_TRUE(r) << r.error().message();
  const auto want = math::to_svg("x^2", 1);
  json::Object o;
  o.insert_or_assign("svg", json::Value(want->text));
  o.insert_or_assign("width", json::Value(want->width));
  o.insert_or_assign("height", json::Value(want->height));
  EXPECT_EQ(json::to_compact(*r).value(), json::to_compact(json::Value(std::move(o))).value());
  const struct {
    const char* params;
    const char* want;
  } errors[] = {
      {R"({})", "invalid parameters for `math.svg`: `latex` required"},
      {R"({"latex":5})", "invalid parameters for `math.svg`: `latex` required"},
      {R"({"latex":"x","size":-3})", "invalid parameters for `math.svg`: the size must be above 0 and at most 100000 points"},
      {R"({"latex":"{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{"})",
       "invalid parameters for `math.svg`: the expression nests deeper than 64 levels"},
  };
  for (const auto& e : errors) EXPECT_EQ(test::creation::run(*s, "math.svg", e.params), e.want) << e.params;
  EXPECT_EQ(s->active_doc()->document, before);
}

}  // namespace math_commands_test
}  // namespace qv
