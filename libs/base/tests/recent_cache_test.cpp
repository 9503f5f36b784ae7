#include "base/recent_cache.hpp"

#include <gtest/gtest.h>

#include <cstddef>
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

// Keys whose hashes agree in their low bits (as a shard's do), or agree entirely, are all found again,
// each with its own value, in the current generation and after moving back from the previous one.
TEST(RecentCache, FindsKeysWhoseHashesCollide) {
  struct Case {
    const char* name;
    std::size_t (*hash)(std::size_t);
  };
  const Case cases[] = {
      {"low bits shared", [](std::size_t i) { return (i << 6) | 0x15; }},
      {"one hash for all", [](std::size_t) { return std::size_t{42}; }},
  };
  constexpr std::size_t kKeys = 300;
  for (const Case& c : cases) {
    // Room for every key in one generation, and no more.
    RecentCache<std::size_t> cache(kKeys * (8 + 8 + 96));  // a value of 8, a key of 8 bytes
    const auto key = [](std::size_t i) { return "key-" + std::to_string(1000 + i); };
    for (std::size_t i = 0; i < kKeys; ++i) cache.keep(key(i), c.hash(i), i, 8);
    for (std::size_t i = 0; i < kKeys; ++i) {
      const std::size_t* v = cache.find(key(i), c.hash(i));
      ASSERT_NE(v, nullptr) << c.name << " " << i;
      EXPECT_EQ(*v, i) << c.name;
    }
    EXPECT_EQ(cache.find("key-none", c.hash(7)), nullptr) << c.name;
    // One more key starts a new generation; the earlier ones move back as they are asked for.
    cache.keep("key-last", c.hash(kKeys), kKeys, 8);
    for (std::size_t i = 0; i < kKeys; i += 3) {
      const std::size_t* v = cache.find(key(i), c.hash(i));
      ASSERT_NE(v, nullptr) << c.name << " " << i;
      EXPECT_EQ(*v, i) << c.name;
    }
    for (std::size_t i = 0; i < kKeys; i += 3) EXPECT_EQ(*cache.find(key(i), c.hash(i)), i) << c.name;
  }
}

}  // namespace
}  // namespace qv
