#include "base/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

namespace qv {
namespace {

TEST(ForEachIndex, CallsEveryIndexOnce) {
  for (const std::size_t count : {0u, 1u, 2u, 1000u}) {
    std::vector<std::atomic<int>> calls(count);
    parallel::for_each_index(count, 7, [&](std::size_t i) { calls[i].fetch_add(1); });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << "index " << i << " of " << count;
  }
}

// A call that throws on a helper thread must not end the program: what it throws, std::bad_alloc as
// much as any other, reaches the caller, and the calls not begun are skipped.
TEST(ForEachIndex, WhatACallThrowsReachesTheCaller) {
  std::atomic<std::size_t> calls{0};
  EXPECT_THROW(parallel::for_each_index(10'000, 7,
                                        [&](std::size_t) {
                                          calls.fetch_add(1);
                                          throw std::bad_alloc();
                                        }),
               std::bad_alloc);
  EXPECT_LT(calls.load(), std::size_t{10'000});
  EXPECT_THROW(parallel::for_each_index(64, 7,
                                        [](std::size_t i) {
                                          if (i == 40) throw std::runtime_error("block 40");
                                        }),
               std::runtime_error);
}

}  // namespace
}  // namespace qv
