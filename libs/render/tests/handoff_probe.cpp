// Run under ThreadSanitizer with the tree's suppressions (cmake/tsan_suppressions.txt): work handed to
// oneTBB as the rasteriser hands out its bands, each piece told to the checker by base::Handoff.
//
//   handoff_probe clean   each piece fills its own rows of a buffer the caller made, and the caller
//                         reads them after: no report, exit status 0
//   handoff_probe race    the pieces also count into one shared int without a lock: the checker must
//                         report it (the suppressions cover TBB's own accesses, never a piece's)
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "base/handoff.hpp"

namespace {

constexpr int kRows = 32;
constexpr std::size_t kRowBytes = 4096;

int unlocked_count = 0;

void count_unlocked() { ++unlocked_count; }

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode != "clean" && mode != "race") {
    std::fprintf(stderr, "usage: handoff_probe clean|race\n");
    return 2;
  }
  tbb::task_arena arena(4);
  std::vector<std::uint8_t> rows(kRows * kRowBytes, 0);
  for (int round = 1; round <= 8; ++round) {
    std::memset(rows.data(), 0, rows.size());
    qv::base::Handoff order;
    order.give();
    arena.execute([&] {
      tbb::parallel_for(
          tbb::blocked_range<int>(0, kRows, 1),
          order.piece([&](const tbb::blocked_range<int>& r) {
            for (int i = r.begin(); i < r.end(); ++i) {
              std::memset(rows.data() + static_cast<std::size_t>(i) * kRowBytes, round, kRowBytes);
              if (mode == "race") count_unlocked();
              // Long enough for the other threads to take pieces of their own.
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
          }),
          tbb::simple_partitioner());
    });
    order.joined();
    for (const std::uint8_t b : rows) {
      if (b != round) {
        std::fprintf(stderr, "round %d: a row was not filled\n", round);
        return 1;
      }
    }
  }
  return 0;
}
