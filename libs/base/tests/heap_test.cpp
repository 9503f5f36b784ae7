#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/detail/sanitizer.hpp"
#include "base/heap.hpp"

namespace qv {
namespace {

// Built without sanitizers in every build (libs/base/CMakeLists.txt): a sanitizer's allocator would
// replace the heap these tests measure, and they could not fail.
static_assert(!detail::kSanitizerAllocator);

// Whether the kernel offers transparent huge pages to a program that asks for them.
bool heap_test_huge_pages_on() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(in, modes);
  return in && modes.find("[never]") == std::string::npos;
}

// Whether a mapping of the main heap carries the huge-page hint (flag "hg"; the hint splits the heap
// into several mappings, only those inside the marked range carry it).
bool heap_test_heap_marked() {
  std::ifstream in("/proc/self/smaps");
  bool in_heap = false;
  for (std::string line; std::getline(in, line);) {
    // A mapping starts with its address range ("lo-hi"), its fields with a name and a colon.
    if (const std::string first = line.substr(0, line.find(' ')); first.find('-') != std::string::npos)
      in_heap = line.ends_with("[heap]");
    if (in_heap && line.starts_with("VmFlags:") && (line + " ").find(" hg ") != std::string::npos) return true;
  }
  return false;
}

std::size_t heap_test_pages_mapped(const void* data, std::size_t bytes);

TEST(Heap, PreferHugePagesOnceThenAllocatesAsBefore) {
  // Where it runs, the first call marks the main heap for huge pages; a second never does anything,
  // nor does a range too small to hold a huge page.
  const bool marked = heap::prefer_huge_pages();
  if (!detail::kSanitizerAllocator && heap_test_huge_pages_on()) {
    EXPECT_TRUE(marked);
    EXPECT_TRUE(heap_test_heap_marked());
  } else {
    EXPECT_FALSE(marked);
  }
  EXPECT_FALSE(heap::prefer_huge_pages());
  EXPECT_FALSE(heap::prefer_huge_pages(4096));
  // A large block freed and asked for again is the memory the first one touched, not fresh pages:
  // the heap serves it rather than a mapping of its own, and keeps it when it is freed.
  const std::size_t size = std::size_t{8} << 20;
  auto* const first = static_cast<unsigned char*>(std::malloc(size));
  ASSERT_NE(first, nullptr);
  for (std::size_t i = 0; i < size; i += 4096) first[i] = 1;
  std::free(first);
  auto* const again = static_cast<unsigned char*>(std::malloc(size));
  ASSERT_NE(again, nullptr);
  if (!detail::kSanitizerAllocator) {
    const auto at = reinterpret_cast<std::uintptr_t>(again);
    EXPECT_EQ(heap_test_pages_mapped(again, size), (at + size + 4095) / 4096 - at / 4096);
  }
  std::free(again);
  // Blocks in, across and past the marked range are ordinary memory.
  std::vector<std::vector<unsigned char>> blocks;
  for (const std::size_t size : {std::size_t{100}, std::size_t{200} << 10, std::size_t{40} << 20, std::size_t{3} << 20})
    blocks.emplace_back(size, static_cast<unsigned char>(1));
  for (const auto& b : blocks) EXPECT_EQ(std::accumulate(b.begin(), b.end(), std::size_t{0}), b.size());
}

// Blocks below, at and above the size that gets a mapping of its own read as zeros, take writes at
// both ends, and go back without complaint; an empty one is a block too.
TEST(Heap, ZeroedBytesOfEverySize) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, (std::size_t{1} << 20) - 1,
                                 std::size_t{1} << 20, std::size_t{5} << 20}) {
    std::byte* block = heap::alloc_zeroed(size);
    ASSERT_NE(block, nullptr) << size;
    bool zero = true;
    for (std::size_t i = 0; i < size; i += 4093) zero = zero && block[i] == std::byte{0};
    if (size > 0) {
      zero = zero && block[size - 1] == std::byte{0};
      block[0] = block[size - 1] = std::byte{7};
    }
    EXPECT_TRUE(zero) << size;
    heap::free_zeroed(block, size);
  }
  heap::free_zeroed(nullptr, 10);
}

// Tables built once: blocks below a huge page (taken from the heap) and from one up (whole pages of
// their own) alike read as zeros, are 64-byte aligned and take writes at both ends, and live while a
// copy of the pointer does.
TEST(Heap, ZeroedBlocksOnBothSidesOfAHugePageAreZeroedAndAligned) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, std::size_t{804148}, kHuge - 1, kHuge,
                                 kHuge + 1, std::size_t{5} << 20}) {
    std::shared_ptr<std::byte> block = heap::zeroed_block(size);
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % 64, 0u) << size;
    bool zero = block.get()[size - 1] == std::byte{0};
    for (std::size_t i = 0; i < size; i += 4093) zero = zero && block.get()[i] == std::byte{0};
    EXPECT_TRUE(zero) << size;
    block.get()[0] = block.get()[size - 1] = std::byte{7};
    const std::shared_ptr<std::byte> copy = block;
    block.reset();
    EXPECT_EQ(copy.get()[size - 1], std::byte{7}) << size;
  }
}

TEST(Heap, DiscardedPagesGoBackAndReadAsZero) {
  // 5 MiB written through, then 1 MiB + 100 bytes from 4,000 bytes in discarded: the whole pages
  // inside the range read zero where the block is a mapping (not under a sanitizer's allocator), and
  // every byte outside them keeps its value, the partial pages at both ends included.
  const std::size_t size = std::size_t{5} << 20, from = 4000, length = (std::size_t{1} << 20) + 100;
  std::byte* block = heap::alloc_zeroed(size);
  ASSERT_NE(block, nullptr);
  for (std::size_t i = 0; i < size; ++i) block[i] = std::byte{static_cast<unsigned char>(i % 251 + 1)};
  heap::discard_zeroed(block, size, from, length);
  heap::discard_zeroed(block, size, size + 10, 10);  // past the end: nothing
  heap::discard_zeroed(nullptr, size, 0, size);
  const std::size_t first = 4096, last = (from + length) / 4096 * 4096;
  std::size_t kept = 0, zeroed = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto want = std::byte{static_cast<unsigned char>(i % 251 + 1)};
    if (i >= first && i < last) {
      zeroed += block[i] == std::byte{0};
      kept += block[i] == want;
    } else {
      ASSERT_EQ(block[i], want) << i;
    }
  }
  if (detail::kSanitizerAllocator) {
    EXPECT_EQ(kept, last - first);
  } else {
    EXPECT_EQ(zeroed, last - first);
  }
  heap::free_zeroed(block, size);
}

// How many of the pages holding [data, data + bytes) are mapped into the process (the "present" bit
// of /proc/self/pagemap, which a process may read of itself).
std::size_t heap_test_pages_mapped(const void* data, std::size_t bytes) {
  const int map = open("/proc/self/pagemap", O_RDONLY);
  const auto first = reinterpret_cast<std::uintptr_t>(data) / 4096;
  const auto last = (reinterpret_cast<std::uintptr_t>(data) + bytes + 4095) / 4096;
  std::size_t mapped = 0;
  for (std::uintptr_t p = first; p < last; ++p) {
    std::uint64_t entry = 0;
    const bool read = pread(map, &entry, sizeof entry, static_cast<off_t>(p * sizeof entry)) == sizeof entry;
    mapped += read && (entry >> 63) != 0;
  }
  if (map >= 0) close(map);
  return mapped;
}

// Whether the mapping holding `address` carries the huge-page hint.
bool heap_test_marked_at(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream in("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (const std::string first = line.substr(0, line.find(' ')); first.find('-') != std::string::npos) {
      const std::uintptr_t lo = std::stoull(first.substr(0, first.find('-')), nullptr, 16);
      const std::uintptr_t hi = std::stoull(first.substr(first.find('-') + 1), nullptr, 16);
      inside = at >= lo && at < hi;
    }
    if (inside && line.starts_with("VmFlags:")) return (line + " ").find(" hg ") != std::string::npos;
  }
  return false;
}

TEST(Heap, ThreadHeapReservedUntouchedAndServesTheThread) {
  heap::prefer_huge_pages();
  // Under a sanitizer's allocator the reserve does nothing, and blocks come from its own mappings.
  const bool own = !detail::kSanitizerAllocator;
  // Two threads alive together, so each in an arena of its own (a thread that has ended leaves its
  // arena to the next one): with the reserve, a block the thread then asks for lies in the marked
  // range, whose pages nobody has touched yet; without, the arena is widened for the block alone and
  // carries no hint. With the reserve the block starts in the marked range too, past the arena's
  // first 2 MB page (which holds the arena's header, touched already, so never a huge page).
  struct Case {
    bool reserve;
    std::size_t mapped = 0;
    bool marked = false, kept = false, starts_marked = false;
  };
  std::array<Case, 2> cases{Case{true}, Case{false}};
  std::latch all_done(2);
  std::vector<std::thread> threads;
  for (Case& c : cases) {
    threads.emplace_back([&c, &all_done] {
      if (c.reserve) heap::reserve_thread_heap(std::size_t{12} << 20);
      const std::size_t size = std::size_t{6} << 20;
      if (auto* block = static_cast<unsigned char*>(std::malloc(size))) {
        c.mapped = heap_test_pages_mapped(block + 4096, size - 8192);
        c.marked = heap_test_marked_at(block + size / 2);
        c.starts_marked = heap_test_marked_at(block);
        for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<unsigned char>(i % 253);
        c.kept = true;
        for (std::size_t i = 0; i < size; i += 4099)
          c.kept = c.kept && block[i] == static_cast<unsigned char>(i % 253);
        std::free(block);
      }
      all_done.arrive_and_wait();
    });
  }
  for (std::thread& t : threads) t.join();
  for (const Case& c : cases) {
    EXPECT_TRUE(c.kept) << c.reserve;
    if (own) {
      EXPECT_EQ(c.mapped, 0u) << c.reserve;
    }
    if (own && heap_test_huge_pages_on()) {
      EXPECT_EQ(c.marked, c.reserve);
      EXPECT_EQ(c.starts_marked, c.reserve);
    }
  }
}

// Waits up to 5 s for the pages of [data, data + bytes) to be mapped; gives how many are at the end.
std::size_t heap_test_wait_mapped(const void* data, std::size_t bytes) {
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::size_t all = (at + bytes + 4095) / 4096 - at / 4096;
  std::size_t mapped = 0;
  for (int i = 0; i < 500 && (mapped = heap_test_pages_mapped(data, bytes)) < all; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return mapped;
}

// The priority (nice value) of this process's thread named `name`, or none.
std::optional<int> heap_test_thread_nice(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string got;
    if (!std::getline(comm, got) || got != name) continue;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(task.path().filename().string())));
    if (errno == 0) return nice;
  }
  return std::nullopt;
}

TEST(Heap, MemoryAheadOfTheTopMadeResidentUpToTheMarkedEnd) {
  const bool marked = heap::prefer_huge_pages() || heap_test_heap_marked();
  constexpr std::size_t kMb = std::size_t{1} << 20, kAhead = 8 * kMb;
  const auto heap_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const bool started = heap::keep_ahead(kAhead);
  EXPECT_FALSE(heap::keep_ahead(kAhead));  // once
  if (!marked || !heap_test_huge_pages_on()) {
    EXPECT_FALSE(started);
    return;
  }
  ASSERT_TRUE(started);
  // At the priority of the thread that started it: each of its calls holds the address space's lock,
  // and every page fault of the process may wait behind it.
  std::optional<int> nice;
  for (int i = 0; i < 200 && !nice; ++i) {
    nice = heap_test_thread_nice("heap-ahead");
    if (!nice) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(nice, getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
  // Blocks taken from the heap's top and never touched by this thread: past each one's end, the room
  // ahead of the top becomes resident, while the memory the block holds, below the top, is left to
  // its owner (up to the 8 MB populated ahead of the top before it was taken).
  // The first block takes the heap past memory earlier tests touched and freed.
  std::vector<void*> blocks{std::malloc(30 * kMb)};
  const std::size_t big = 24 * kMb, ahead = 6 * kMb;
  for (int i = 0; i < 2; ++i) {
    auto* const block = static_cast<unsigned char*>(std::malloc(big));
    blocks.push_back(block);
    EXPECT_GE(heap_test_wait_mapped(block + big + 4096, ahead), ahead / 4096) << i;
    // Not none: memory an earlier test's threads touched may lie there.
    EXPECT_LT(heap_test_pages_mapped(block + 10 * kMb, 10 * kMb), 1280u) << i;
  }
  // A burst expected: the room ahead of the top is made resident as far as asked, past what is kept
  // ahead.
  heap::expect_burst(20 * kMb);
  const auto* const top_now = static_cast<unsigned char*>(blocks.back()) + big;
  EXPECT_GE(heap_test_wait_mapped(top_now + 10 * kMb, 8 * kMb), 8 * kMb / 4096);
  // More blocks until the top is within 8 MB of the marked range's end: the room up to that end is
  // filled, and nothing past it, where malloc grows the heap beyond the range.
  const std::uintptr_t marked_end = heap_end & ~((std::uintptr_t{2} << 20) - 1);
  std::uintptr_t top = reinterpret_cast<std::uintptr_t>(blocks.back()) + big;
  while (top + kAhead < marked_end) {
    const std::size_t size = std::min<std::size_t>(marked_end - top - kAhead / 2, 30 * kMb);
    void* const block = std::malloc(size);
    blocks.push_back(block);
    ASSERT_GT(reinterpret_cast<std::uintptr_t>(block), top);  // cut from the top
    top = reinterpret_cast<std::uintptr_t>(block) + size;
  }
  const std::uintptr_t room = (top + 4096 + 4095) & ~std::uintptr_t{4095};
  ASSERT_LT(room, marked_end);
  EXPECT_GE(heap_test_wait_mapped(reinterpret_cast<void*>(room), marked_end - room), (marked_end - room) / 4096);
  auto* const past = static_cast<unsigned char*>(std::malloc(20 * kMb));
  blocks.push_back(past);
  ASSERT_GT(reinterpret_cast<std::uintptr_t>(past), marked_end - kAhead);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // more than the thread's longest pause
  const std::size_t past_mapped = heap_test_pages_mapped(past + 8 * kMb, 8 * kMb);
  // The thread stops and is joined; a second stop does nothing.
  heap::stop_keeping_ahead();
  heap::stop_keeping_ahead();
  for (void* b : blocks) std::free(b);
  EXPECT_EQ(past_mapped, 0u);
}

constexpr std::array<std::uint32_t, 65536> heap_test_table() {
  std::array<std::uint32_t, 65536> t{};
  std::uint32_t x = 2463534242u;
  for (std::uint32_t& v : t) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    v = x;
  }
  return t;
}
// 256 KiB of the program's read-only data, and as much of its writable data.
constexpr std::array<std::uint32_t, 65536> kReadOnly = heap_test_table();
std::array<std::uint32_t, 65536> written = heap_test_table();

TEST(Heap, ReadOnlyDataLetGoReadsTheSameAndOtherMemoryIsKept) {
  const auto sum = [](std::span<const std::uint32_t> v) {
    return std::accumulate(v.begin(), v.end(), std::uint64_t{0}, [](std::uint64_t a, std::uint32_t b) { return a * 31 + b; });
  };
  const std::uint64_t want = sum(heap_test_table());
  // The program's read-only data: read, let go (its whole pages leave the process), read again alike.
  const volatile std::uint32_t* table = kReadOnly.data();
  std::uint64_t read = 0;
  for (std::size_t i = 0; i < kReadOnly.size(); ++i) read = read * 31 + table[i];
  ASSERT_EQ(read, want);
  EXPECT_GE(heap_test_pages_mapped(kReadOnly.data(), sizeof kReadOnly), sizeof kReadOnly / 4096);
  heap::release_read_only(kReadOnly.data(), sizeof kReadOnly);
  EXPECT_LE(heap_test_pages_mapped(kReadOnly.data(), sizeof kReadOnly), 2u);  // the partial pages at both ends
  EXPECT_EQ(sum(kReadOnly), want);

  // Writable data, heap memory and a range past every segment keep what was written into them.
  std::vector<std::uint32_t> heap(written.begin(), written.end());
  for (std::uint32_t& v : written) v = ~v;
  for (std::uint32_t& v : heap) v = ~v;
  heap::release_read_only(written.data(), sizeof written);
  heap::release_read_only(heap.data(), heap.size() * sizeof heap[0]);
  heap::release_read_only(nullptr, 0);
  for (std::uint32_t& v : written) v = ~v;
  for (std::uint32_t& v : heap) v = ~v;
  EXPECT_EQ(sum(written), want);
  EXPECT_EQ(sum(heap), want);
}

}  // namespace
}  // namespace qv
