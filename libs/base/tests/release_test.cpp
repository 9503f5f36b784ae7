#include "base/release.hpp"

#include "base/json.hpp"
#include "base/latency.hpp"
#include "base/tests/heap_bytes.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

// Notes the thread it was destroyed on, after a pause that makes a waiter that does not wait visible.
struct FreedAndNoted {
  FreedAndNoted(std::atomic<int>* d, std::atomic<pid_t>* o) : destroyed(d), on(o) {}
  FreedAndNoted(const FreedAndNoted&) = delete;
  std::atomic<int>* destroyed;
  std::atomic<pid_t>* on;
  ~FreedAndNoted() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    on->store(gettid());
    destroyed->fetch_add(1);
  }
};

// Notes the priority (nice value) and the turn length of the thread it is destroyed on.
struct FreedWithPriority {
  int* nice;
  unsigned long long* turn;
  ~FreedWithPriority() {
    errno = 0;
    *nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    *turn = latency::turn_length_ns();
  }
};

// The frees run in ordinary turns even where the thread that started the releaser asked for short
// ones (in its short turns, a hand-over took the core from the frame handing it over), and at that
// thread's priority (they take malloc's locks, which a thread kept waiting for a core would hold up).
TEST(ReleaseLater, TheReleaserRunsInOrdinaryTurnsAtItsStartersPriority) {
  std::thread([] {
    const unsigned long long ordinary = latency::turn_length_ns();
    const bool short_turns = latency::prefer_short_turns();
    int nice = -100;
    unsigned long long turn = 0;
    base::release_later(std::make_shared<const FreedWithPriority>(&nice, &turn));
    base::release_pending();
    const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    EXPECT_EQ(nice, own);
    if (short_turns) {
      EXPECT_EQ(turn, ordinary);
    }
  }).join();
}

// The last reference is dropped on another thread, and release_pending returns only once every value
// handed over before it is gone, from however many threads they came.
TEST(ReleaseLater, TheLastReferenceIsDroppedElsewhereAndWaitedFor) {
  std::atomic<int> destroyed{0};
  std::atomic<pid_t> on{0};
  base::release_later(std::make_shared<const FreedAndNoted>(&destroyed, &on));
  base::release_pending();
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_NE(on.load(), gettid());

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) base::release_later(std::make_shared<const FreedAndNoted>(&destroyed, &on));
    });
  }
  for (std::thread& t : threads) t.join();
  base::release_pending();
  EXPECT_EQ(destroyed.load(), 101);
}

// Waiting for a ticket waits for that hand-over and the ones before it, not for later ones, even
// when they are freed in the same batch.
TEST(ReleaseLater, ATicketWaitsForItsOwnAndEarlierHandOversOnly) {
  std::atomic<int> destroyed{0};
  std::atomic<pid_t> on{0};
  std::promise<void> open;
  const std::shared_future<void> gate = open.get_future().share();
  struct Gated {
    std::shared_future<void> gate;
    std::atomic<bool>* freed;
    ~Gated() {
      gate.wait_for(std::chrono::seconds(10));
      freed->store(true);
    }
  };
  std::atomic<bool> later_freed{false};
  const base::ReleaseTicket first = base::release_later(std::make_shared<const FreedAndNoted>(&destroyed, &on));
  const base::ReleaseTicket later = base::release_later(std::shared_ptr<const Gated>(new Gated{gate, &later_freed}));
  EXPECT_GT(first, 0u);
  EXPECT_GT(later, first);
  base::release_pending(first);
  const int destroyed_then = destroyed.load();
  const bool later_freed_then = later_freed.load();
  open.set_value();
  base::release_pending(later);
  EXPECT_EQ(destroyed_then, 1);
  EXPECT_FALSE(later_freed_then) << "waited for a later hand-over";
  EXPECT_TRUE(later_freed.load());
  EXPECT_EQ(base::release_later(nullptr), 0u);
  base::release_pending(0);
}

// Values handed over while the releaser is held up (on a busy machine its thread may not run for a
// while) pile up in its queue; once they are freed, the room the queue grew for them is given back.
// It was kept for good, and the cache's memory test, which counts the process's heap over thousands
// of edits, found it grown by hundreds of kilobytes when the releaser fell behind.
TEST(ReleaseLater, TheRoomOfABacklogIsGivenBackOnceItIsFreed) {
  std::promise<void> open;
  const std::shared_future<void> gate = open.get_future().share();
  struct Gated {
    std::shared_future<void> gate;
    ~Gated() { gate.wait_for(std::chrono::seconds(10)); }
  };
  base::release_pending();
  const std::size_t before = test::allocated_bytes();
  base::release_later(std::shared_ptr<const Gated>(new Gated{gate}));
  constexpr int kBacklog = 20000;
  for (int i = 0; i < kBacklog; ++i) base::release_later(std::make_shared<const int>(i));
  open.set_value();
  base::release_pending();
  const std::size_t after = test::allocated_bytes();
  // The backlog's list alone is 20000 references of 16 bytes; the room kept between turns is a few
  // kilobytes.
  EXPECT_LT(after, before + 64 * 1024) << "grew by " << (after - before) << " bytes";
}

// A value someone else still holds stays theirs: handing over a shared reference frees nothing, and
// the holder reads it afterwards.
TEST(ReleaseLater, AValueHeldElsewhereStaysWithItsHolder) {
  std::atomic<int> destroyed{0};
  std::atomic<pid_t> on{0};
  auto held = std::make_shared<const FreedAndNoted>(&destroyed, &on);
  std::shared_ptr<const void> copy = held;
  base::release_later(std::move(copy));
  base::release_later(nullptr);
  base::release_pending();
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_EQ(held.use_count(), 1);
}

// A Releasing reference that lets go of the last reference, by being put in another's place, reset,
// moved from into another or destroyed, has it freed on the releaser thread; one that shares its
// value leaves it to the other holder.
TEST(ReleaseLater, AReleasingReferenceFreesWhatItLetsGoOfElsewhere) {
  std::atomic<int> destroyed{0};
  std::atomic<pid_t> on{0};
  const auto make = [&] { return std::make_shared<const FreedAndNoted>(&destroyed, &on); };
  {
    base::Releasing<FreedAndNoted> r = make();
    r = make();  // the first goes
    base::release_pending();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_NE(on.load(), gettid());
    on.store(0);
    base::Releasing<FreedAndNoted> other = std::move(r);
    EXPECT_FALSE(r);
    ASSERT_TRUE(other);
    std::shared_ptr<const FreedAndNoted> kept = other;
    other.reset();  // shared: the holder keeps it
    base::release_pending();
    EXPECT_EQ(destroyed.load(), 1);
    r = kept;
    kept.reset();
    EXPECT_EQ(r.shared().use_count(), 1);
  }  // destroyed holding the last reference
  base::release_pending();
  EXPECT_EQ(destroyed.load(), 2);
  EXPECT_NE(on.load(), gettid());
}

// A parsed tree handed over leaves null behind; parts of it taken before live on, whole, after the
// rest is freed on the releaser thread (its chunks are shared with what was taken).
TEST(ReleaseLater, AJsonTreeIsFreedElsewhereAndWhatWasTakenLives) {
  std::string text = "{\"items\": [";
  for (int i = 0; i < 2000; ++i) text += "{\"id\": " + std::to_string(i) + ", \"name\": \"a name longer than fifteen\"}, ";
  text += "{}], \"kept\": [\"a string long enough for a block\", [1.25, 2]]}";
  auto tree = json::parse(text);
  ASSERT_TRUE(tree);
  json::Value kept = std::move(*tree->if_object()->find("kept"));
  json::release_later(*tree);
  EXPECT_TRUE(tree->is_null());
  base::release_pending();
  EXPECT_EQ(kept, *json::parse("[\"a string long enough for a block\", [1.25, 2]]"));
}

// What is still waiting when the program ends is freed before it ends, not left to race the
// destruction of static objects.
TEST(ReleaseLaterDeathTest, WhatIsPendingAtExitIsFreedBeforeTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct FreedSlowly {
    ~FreedSlowly() {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::fputs("freed before the end\n", stderr);
    }
  };
  EXPECT_EXIT(
      {
        base::release_later(std::make_shared<const FreedSlowly>());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "freed before the end");
}

}  // namespace
}  // namespace qv
