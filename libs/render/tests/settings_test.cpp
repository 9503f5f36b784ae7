/*
 * Checks the worker-count rule, the names of display qualities and the per-thread render state.
 * The count is tested as a function of given inputs and again through the process's real affinity
 * mask. Tests that change the mask or the thread's state put it back, since later tests run on the
 * same thread.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "render/quality.hpp"
#include "render/thread_state.hpp"
#include "render/threads.hpp"

namespace qv {
namespace {

TEST(DefaultThreads, VariableFirstThenProcessorsLessOne) {
  struct Case {
    const char* value;  // null: not set
    long processors;
    std::uint16_t want;
  };
  // "65535" fits 16 bits and is capped to 64, while "70000" overflows them and counts as not set,
  // so 4 processors give 3. The processor rule has its own cap: 9 and 12 both give 8.
  const Case cases[] = {
      {"+4", 12, 4},       {"4", 1, 4},          {"0", 12, 0},        {"65535", 12, 64},
      {"64", 2, 64},       {"-1", 12, 8},        {"70000", 4, 3},     {"four", 1, 0},
      {"", 4, 3},          {" 4", 4, 3},         {"4 ", 4, 3},        {"++4", 4, 3},
      {"+", 4, 3},         {"4\xFF", 4, 3},      {nullptr, 12, 8},    {nullptr, 4, 3},
      {nullptr, 1, 0},     {nullptr, 0, 0},      {nullptr, -1, 0},    {nullptr, 9, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(default_threads_from(c.value, c.processors), c.want)
        << (c.value ? c.value : "(unset)") << " with " << c.processors << " processors";
  }
  EXPECT_LE(default_threads(), kMaxRenderThreads);
}

// The count follows the cores the process may run on (taskset, a container's share), not the
// processors the machine has: on two cores of fifteen, eight workers would only contend for the two.
TEST(DefaultThreads, CountTheCoresThisProcessMayRunOn) {
  if (std::getenv("QUORVEL_RENDER_THREADS") != nullptr) GTEST_SKIP() << "QUORVEL_RENDER_THREADS is set";
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cores;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &all)) cores.push_back(c);
  }
  // Results are gathered first and compared after the full mask is back, so a wrong count cannot
  // leave later tests on fewer cores.
  std::vector<std::pair<std::size_t, std::uint16_t>> got;  // cores allowed, workers given
  for (std::size_t n : {std::size_t{1}, std::size_t{2}}) {
    // With a single allowed core only n = 1 is tried, which expects 0 workers.
    if (n > cores.size()) break;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t i = 0; i < n; ++i) CPU_SET(cores[i], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    got.emplace_back(n, default_threads());
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  for (const auto& [n, workers] : got) EXPECT_EQ(workers, n - 1) << "on " << n << " cores";
}

TEST(DisplayQualityNames, RoundTripExactly) {
  for (DisplayQuality q : {DisplayQuality::Fast, DisplayQuality::Typical, DisplayQuality::High}) {
    EXPECT_EQ(display_quality_from_name(name(q)), q);
  }
  EXPECT_EQ(name(DisplayQuality::Typical), "typical");
  EXPECT_EQ(display_quality_from_name("High"), std::nullopt);
  EXPECT_EQ(display_quality_from_name("fast "), std::nullopt);
}

TEST(ThreadState, EachThreadKeepsItsOwnValues) {
  thread_state::set_rich_black(true);
  thread_state::set_plate(2);
  thread_state::set_hidden_layers({"Notes"});
  // These start as the opposite of the defaults, so the checks pass only if the new thread really
  // wrote them.
  bool other_rich = true;
  std::optional<std::uint8_t> other_plate = 0;
  std::size_t other_layers = 1;
  std::thread([&] {
    other_rich = thread_state::rich_black();
    other_plate = thread_state::plate();
    other_layers = thread_state::hidden_layers().size();
    // Set on the other thread last: plate 2 must still stand on this one.
    thread_state::set_plate(3);
  }).join();
  EXPECT_FALSE(other_rich);
  EXPECT_EQ(other_plate, std::nullopt);
  EXPECT_EQ(other_layers, 0u);
  EXPECT_TRUE(thread_state::rich_black());
  EXPECT_EQ(thread_state::plate(), 2);
  EXPECT_EQ(thread_state::hidden_layers(), std::vector<std::string>{"Notes"});
  thread_state::set_rich_black(false);
  thread_state::set_plate(std::nullopt);
  thread_state::set_hidden_layers({});
}

}  // namespace
}  // namespace qv
