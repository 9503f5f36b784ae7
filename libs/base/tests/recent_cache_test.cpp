#include "base/recent_cache.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Each entry below costs its value's 100 bytes, its one-letter key and the map allowance.
constexpr std::size_t kEntry = 100 + 1 + 96;

TEST(RecentCache, KeepsTwoGenerationsWithinItsBudget) {
  RecentCache<int> cache(3 * kEntry);  // three entries a generation
  for (int i = 0; i < 3; ++i) cache.keep(std::string(1, char('a' + i)), i, 100);
  EXPECT_EQ(cache.bytes(), 3 * kEntry);
  // A fourth entry starts a new generation; the first three stay behind it.
  cache.keep("d", 3, 100);
  EXPECT_EQ(cache.bytes(), kEntry);
  ASSERT_NE(cache.find("a"), nullptr);  // moved into the current generation
  EXPECT_EQ(*cache.find("a"), 0);
  EXPECT_EQ(cache.bytes(), 2 * kEntry);
  // Two more fill the current generation and the next starts another: what was left behind in the
  // previous generation ("b", "c") is gone, what was used again ("a") and the newer entries stay.
  cache.keep("e", 4, 100);
  cache.keep("f", 5, 100);
  EXPECT_EQ(cache.find("b"), nullptr);
  EXPECT_EQ(cache.find("c"), nullptr);
  for (const char* k : {"a", "d", "e", "f"}) EXPECT_NE(cache.find(k), nullptr) << k;
  // An entry larger than the budget is not kept at all.
  cache.keep("z", 25, 3 * kEntry);
  EXPECT_EQ(cache.find("z"), nullptr);
}

}  // namespace
}  // namespace qv
