#include <gtest/gtest.h>

#include <cstddef>
#include <numeric>
#include <vector>

#include "base/heap.hpp"

namespace qv {
namespace {

TEST(Heap, PreferHugePagesOnceThenAllocatesAsBefore) {
  // The first call may or may not mark a range (sanitizer builds and kernels without huge pages
  // refuse); a second never does anything, nor does a range too small to hold a huge page.
  heap::prefer_huge_pages();
  EXPECT_FALSE(heap::prefer_huge_pages());
  EXPECT_FALSE(heap::prefer_huge_pages(4096));
  // Blocks in, across and past the marked range are ordinary memory.
  std::vector<std::vector<unsigned char>> blocks;
  for (const std::size_t size : {std::size_t{100}, std::size_t{200} << 10, std::size_t{40} << 20, std::size_t{3} << 20})
    blocks.emplace_back(size, static_cast<unsigned char>(1));
  for (const auto& b : blocks) EXPECT_EQ(std::accumulate(b.begin(), b.end(), std::size_t{0}), b.size());
}

}  // namespace
}  // namespace qv
