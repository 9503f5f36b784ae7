/*
 * Checks that clamping keeps counts, scales and sizes within their limits, even for infinities and
 * NaN.
 */
#include "doc/limits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

TEST(Limits, CountsFromFloatsStayInRange) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    std::int64_t want;
  };
  // Fractions are cut off, so 3.9 gives 3, and NaN gives the lower limit.
  const Case cases[] = {{-1, 1}, {0, 1}, {1, 1}, {3.9, 3}, {1e300, 100}, {inf, 100}, {-inf, 1}, {std::nan(""), 1}};
  for (const Case& c : cases) EXPECT_EQ(limits::clamp_count(c.in, 1, 100), c.want) << c.in;
  EXPECT_EQ(limits::clamp_count(std::int64_t{-5}, 0, 9), 0);
  EXPECT_EQ(limits::clamp_count(std::numeric_limits<std::int64_t>::max(), 0, 9), 9);
}

TEST(Limits, ScalesAndSizesReplaceNaN) {
  // The last argument replaces NaN only; an infinity goes to the nearer limit, as the third check
  // shows.
  EXPECT_EQ(limits::clamp_scale(std::nan(""), 0.01, 100, 1), 1);
  EXPECT_EQ(limits::clamp_scale(1e9, 0.01, 100, 1), 100);
  EXPECT_EQ(limits::clamp_scale(-std::numeric_limits<double>::infinity(), 0.01, 100, 1), 0.01);
  EXPECT_EQ(limits::clamp_size(std::nan(""), 0, 1000, 12), 12);
  EXPECT_EQ(limits::clamp_size(-3, 0, 1000, 12), 0);
}

}  // namespace
}  // namespace qv
