#include "base/parallel.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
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

// The helpers are kept between calls: twenty calls one after another run on the caller and the same
// helper_count() threads at most (threads started per call would each have a new kernel thread id).
// Calls from several threads at once, and calls made from inside a call, each still call every index
// once: a helper busy elsewhere leaves its share to the caller, which never waits for one to come free.
TEST(ForEachIndex, KeepsItsHelpersAndServesNestedAndConcurrentCalls) {
  const std::size_t helpers = parallel::helper_count();
  std::mutex mutex;
  std::set<pid_t> seen;
  const auto note = [&] {
    const std::lock_guard lock(mutex);
    seen.insert(gettid());
  };
  for (int round = 0; round < 20; ++round) {
    parallel::for_each_index(64, 64, [&](std::size_t) {
      note();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    });
  }
  EXPECT_LE(seen.size(), helpers + 1);

  constexpr std::size_t kOuter = 24, kInner = 40, kCallers = 4;
  std::vector<std::atomic<int>> calls(kCallers * kOuter * kInner);
  std::vector<std::thread> callers;
  for (std::size_t c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      parallel::for_each_index(kOuter, 8, [&](std::size_t o) {
        parallel::for_each_index(kInner, 8, [&](std::size_t i) { calls[(c * kOuter + o) * kInner + i].fetch_add(1); });
      });
    });
  }
  for (std::thread& t : callers) t.join();
  for (std::size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(calls[k].load(), 1) << "call " << k;
}

// A child made by fork() has none of the parent's helpers (and their lock may have been held when it
// forked): there every call runs on the calling thread alone, and ends.
TEST(ForEachIndex, AForkedChildRunsCallsOnItsOwnThread) {
  parallel::for_each_index(100, 8, [](std::size_t) {});  // the parent's helpers are running
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const std::thread::id self = std::this_thread::get_id();
    std::atomic<std::size_t> done{0}, away{0};
    parallel::for_each_index(1000, 16, [&](std::size_t) {
      done.fetch_add(1);
      if (std::this_thread::get_id() != self) away.fetch_add(1);
    });
    const std::size_t out[3] = {done.load(), away.load(), parallel::helper_count()};
    _exit(write(fds[1], out, sizeof out) == sizeof out ? 0 : 1);
  }
  close(fds[1]);
  std::size_t got[3] = {0, 1, 1};
  const bool read_all = read(fds[0], got, sizeof got) == sizeof got;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(read_all);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got[0], 1000u);
  EXPECT_EQ(got[1], 0u) << "indices run on other threads";
  EXPECT_EQ(got[2], 0u) << "helpers";
}

}  // namespace
}  // namespace qv
