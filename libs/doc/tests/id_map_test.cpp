/*
 * Runs one map through inserting, overwriting, erasing and copying, checking the key order along
 * the way. The steps build on each other, so the expected keys depend on the order of the lines.
 */
#include "doc/id_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

std::vector<int> keys(const IdMap<int, std::string>& m) {
  std::vector<int> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

TEST(IdMap, KeepsKeysInOrderWithOneValueEach) {
  IdMap<int, std::string> m{{5, "five"}, {1, "one"}, {3, "three"}, {1, "uno"}};
  EXPECT_EQ(keys(m), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(*m.get(1), "uno");  // the last of a repeated key

  // emplace leaves an existing value alone, whereas insert_or_assign replaces it; both report
  // false because no key was added.
  EXPECT_FALSE(m.emplace(3, "drei").second);
  EXPECT_EQ(*m.get(3), "three");
  EXPECT_FALSE(m.insert_or_assign(3, "drei").second);
  EXPECT_EQ(*m.get(3), "drei");
  EXPECT_TRUE(m.insert_or_assign(4, "four").second);
  // Indexing with a missing key inserts it, here at the front.
  m[0] = "zero";
  EXPECT_EQ(keys(m), (std::vector<int>{0, 1, 3, 4, 5}));

  EXPECT_EQ(m.erase(3), 1u);
  EXPECT_EQ(m.erase(3), 0u);
  EXPECT_FALSE(m.contains(3));
  EXPECT_EQ(m.find(3), m.end());
  EXPECT_EQ(m.get(3), nullptr);
  // With 3 erased, the first key not below 2 is 4.
  EXPECT_EQ(m.lower_bound(2)->first, 4);
  m.erase(m.find(0));
  EXPECT_EQ(keys(m), (std::vector<int>{1, 4, 5}));

  const IdMap<int, std::string> copy = m;
  EXPECT_EQ(copy, m);
  m[1] = "changed";
  EXPECT_NE(copy, m);
}

}  // namespace
}  // namespace qv
