/*
 * Exercises a store whose entries are found by an id together with the C++ type of the value, so
 * one id can hold a value of each type, and checks how the ids themselves are told apart.
 */
#include "kit/memory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::ui {
namespace memory_test {

struct Clicks {
  double time = 0;
  int count = 0;
};

TEST(Memory, ValuesAreKeyedByIdAndType) {
  Memory m;
  const Id id = Id::from_name("canvas_clicks").with(std::uint64_t{1});
  EXPECT_FALSE(m.get_temp<Clicks>(id).has_value());
  m.insert_temp(id, Clicks{1.5, 2});
  m.insert_temp(id, true);  // another type under the same id
  m.insert_temp(Id::from_name("canvas_clicks").with(std::uint64_t{0}), Clicks{9, 9});
  EXPECT_EQ(m.get_temp<Clicks>(id)->count, 2);
  EXPECT_EQ(m.get_temp<bool>(id), true);
  // Three entries: a Clicks and a bool under the first id, and a Clicks under the second.
  EXPECT_EQ(m.size(), 3u);
  // The change is made in the stored value itself, so the count of 2 reads back as 3 with no new
  // insert.
  m.get_temp_mut_or_default<Clicks>(id).count += 1;
  EXPECT_EQ(m.get_temp<Clicks>(id)->count, 3);
  m.remove_temp<bool>(id);
  EXPECT_FALSE(m.get_temp<bool>(id).has_value());
  EXPECT_TRUE(m.get_temp<Clicks>(id).has_value());

  // Taken out, worked on without the memory, put back.
  m.insert_temp(Id::null(), std::vector<std::string>{"a"});
  auto cache = m.take_temp<std::vector<std::string>>(Id::null());
  ASSERT_TRUE(cache.has_value());
  // Taking moves the entry out of the store, so a lookup finds nothing until the vector is
  // inserted again.
  EXPECT_FALSE(m.get_temp_mut<std::vector<std::string>>(Id::null()));
  cache->push_back("b");
  m.insert_temp(Id::null(), std::move(*cache));
  EXPECT_EQ(m.get_temp<std::vector<std::string>>(Id::null())->size(), 2u);
}

TEST(Memory, IdsOfNamesAndChildren) {
  EXPECT_EQ(Id::from_name("a"), Id::from_name("a"));
  EXPECT_NE(Id::from_name("a"), Id::from_name("b"));
  EXPECT_NE(Id::from_name("a").with(std::uint64_t{0}), Id::from_name("a").with(std::uint64_t{1}));
  EXPECT_NE(Id::from_name("a").with("x"), Id::from_name("a"));
  EXPECT_NE(Id::from_name(""), Id::null());
}

}  // namespace memory_test
}  // namespace qv::ui
