#include "base/latency.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace qv {
namespace {

// Whether the calling thread's reset-on-fork flag is set, as the kernel reports it.
bool starts_afresh() { return (sched_getscheduler(0) & SCHED_RESET_ON_FORK) != 0; }

int own_nice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }

// Each case runs on a thread of its own, so that the test runner's thread keeps its turns.
TEST(Latency, ShortTurnsReachTheThreadsStartedAfterAndAreGivenBack) {
  std::thread([] {
    const unsigned long long ordinary = latency::turn_length_ns();
    if (!latency::prefer_short_turns()) GTEST_SKIP() << "this kernel has no turns of its own for ordinary threads";
    const unsigned long long short_turn = latency::turn_length_ns();
    EXPECT_LT(short_turn, ordinary);
    EXPECT_EQ(own_nice(), 0);
    std::thread([&] {
      EXPECT_EQ(latency::turn_length_ns(), short_turn) << "a thread started after the request inherits it";
      ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 7), 0);
      latency::take_default_turns();
      EXPECT_EQ(latency::turn_length_ns(), ordinary);
      EXPECT_EQ(own_nice(), 7) << "giving the turns back keeps the priority";
    }).join();
    EXPECT_EQ(latency::turn_length_ns(), short_turn) << "the requesting thread keeps its short turns";
  }).join();
}

// A launcher may start the program with reset-on-fork: asking for short turns and giving them back
// keeps it.
TEST(Latency, ARequestKeepsResetOnFork) {
  std::thread([] {
    const sched_param ordinary{};
    ASSERT_EQ(sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &ordinary), 0);
    ASSERT_TRUE(starts_afresh());
    (void)latency::prefer_short_turns();
    EXPECT_TRUE(starts_afresh());
    latency::take_default_turns();
    EXPECT_TRUE(starts_afresh());
  }).join();
}

TEST(Latency, ARequestKeepsTheThreadsPriority) {
  std::thread([] {
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 3), 0);
    (void)latency::prefer_short_turns();
    EXPECT_EQ(own_nice(), 3);
    latency::take_default_turns();
    EXPECT_EQ(own_nice(), 3);
  }).join();
}

}  // namespace
}  // namespace qv
