#include "base/heap.hpp"

#include "base/detail/sanitizer.hpp"

#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace qv::heap {

namespace {

constexpr bool kOwnAllocator = !detail::kSanitizerAllocator;

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr int kDefaultTopPad = 128 * 1024;
// Requests above this are mapped on their own; below it they come from the heap. Fixed, so that the
// threshold does not move with the program's own frees, and large enough that line and paragraph
// buffers stay in the marked range.
constexpr int kMmapThreshold = 32 << 20;

// Whether prefer_huge_pages set the mmap and trim thresholds.
std::atomic<bool> limits_set{false};
// The whole 2 MB pages prefer_huge_pages marked, [first, last) of the main heap; both 0 when none.
// Written once, before keep_ahead may read them.
std::uintptr_t marked_first = 0;
std::uintptr_t marked_last = 0;

}  // namespace

bool prefer_huge_pages(std::size_t reserve) {
  static bool done = false;
  if (!kOwnAllocator || done || reserve < 2 * kHugePage || reserve > std::size_t(INT_MAX)) return false;
  done = true;
  // malloc grows the heap by what a request lacks plus the top pad and gives back what lies free at
  // its top past the trim threshold: with the pad at `reserve` the next growth reserves the whole
  // range at once, and with the trim threshold above it the range stays.
  if (!mallopt(M_MMAP_THRESHOLD, kMmapThreshold) || !mallopt(M_TRIM_THRESHOLD, INT_MAX) ||
      !mallopt(M_TOP_PAD, int(reserve)))
    return false;
  limits_set.store(true, std::memory_order_release);
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // More than the heap's top holds, so that malloc must grow it now.
  const std::size_t ask = mallinfo2().keepcost + 4096;
  void* const grow = ask < std::size_t(kMmapThreshold) ? std::malloc(ask) : nullptr;
  const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::free(grow);
  mallopt(M_TOP_PAD, kDefaultTopPad);
  if (!grow || after <= before) return false;
  const std::uintptr_t first = (before + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = after & ~(kHugePage - 1);
  if (last <= first || madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0) return false;
  marked_first = first;
  marked_last = last;
  return true;
}

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14
#endif

// glibc's chunk header on the main heap: a chunk at c holds its size at c + 8 (the low three bits are
// flags), and the arena's top chunk, from which the heap grows, ends where the heap does.
constexpr std::uintptr_t kSizeOffset = sizeof(std::size_t);
constexpr std::size_t kSizeFlags = 7;
constexpr std::size_t kMinChunk = 4 * sizeof(std::size_t);
// Past this many chunks carved since the last look, the walk gives up and asks malloc.
constexpr int kMostSteps = 16384;

std::size_t chunk_size_at(std::uintptr_t chunk) {
  // The heap's owner writes these words while they are read here: a stale or torn value only makes
  // the walk fail or stop at a chunk that was the top once (see find_top).
  return __atomic_load_n(reinterpret_cast<const std::size_t*>(chunk + kSizeOffset), __ATOMIC_RELAXED) & ~kSizeFlags;
}

// The main arena's top chunk, or 0 when it cannot be told. From `hint`, the top found last, it walks
// the headers of the chunks carved from the top since, reading memory only: mallinfo2 would give the
// top's size, but it holds each arena's lock while it walks every free chunk of its bins, and the
// interface thread's allocations wait meanwhile; it is asked only when the walk fails (the first
// time, or after the top moved down when freed chunks merged into it and the old headers no longer
// lead anywhere). A header read in memory reused since may be stale, but the only header that ends a
// walk is one that reaches the heap's end, written when that chunk was the top: the top found is at
// most as high as the top has ever been, and the memory kept ahead of it stays within `bytes` of what
// the heap has touched. Memory never touched reads as zero, which no walk goes through.
std::uintptr_t find_top(std::uintptr_t hint, std::uintptr_t end) {
  if (hint >= marked_first && hint < end) {
    std::uintptr_t chunk = hint;
    for (int step = 0; step < kMostSteps; ++step) {
      const std::size_t size = chunk_size_at(chunk);
      if (size < kMinChunk || size % 16 != 0 || size > end - chunk) break;
      if (chunk + size == end) return chunk;
      chunk += size;
    }
  }
  const std::size_t top_size = mallinfo2().keepcost;
  if (top_size < kMinChunk || top_size > end - marked_first) return 0;
  const std::uintptr_t top = end - top_size;
  return chunk_size_at(top) == top_size ? top : 0;
}

// The thread keep_ahead starts, with what stops it. Process-wide, made once and never destroyed (the
// thread may still wait on its mutex while the process ends); the mutex is a leaf.
struct Ahead {
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::size_t burst = 0;  // expect_burst's bytes, not yet taken by the thread
  std::thread thread;
  pid_t owner = 0;  // a child made by fork() has no such thread to stop
};

std::atomic<Ahead*> ahead{nullptr};

void populate_ahead(Ahead& state, std::size_t bytes) {
  pthread_setname_np(pthread_self(), "heap-ahead");
  // At the priority of the thread that started it, though its faults are for later frames: each call
  // below holds the address space's lock while it clears a huge page, a thread mapping memory
  // meanwhile (an arena of another thread growing) waits for it, and every page fault of the process
  // then waits behind that one, the interface thread's among them. Ten steps lower, on cores shared
  // with busy programs, the kernel left this thread so little of a core that one call held the lock
  // for 20 to 40 ms (a huge page that needed memory reclaimed first), and the interface thread's frame
  // waited 34 and 74 ms for it. (It is started before the interface thread asks for short turns, and
  // keeps the ordinary ones.)
  using namespace std::chrono_literals;
  constexpr auto kGrowing = 20ms, kResting = 320ms;
  auto pause = kGrowing;
  std::uintptr_t top = 0;
  std::uintptr_t ready = 0;  // the marked memory from the top up to this was populated
  std::uintptr_t burst_end = 0;  // populated up to here too, for a burst expected (expect_burst)
  for (;;) {
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t limit = std::min(marked_last, end & ~(kHugePage - 1));
    top = find_top(top, end);
    // Memory below the top is its owner's: malloc has handed it out, and what was not touched yet is
    // touched (or not) by whoever asked for it. Only the room ahead of the top is populated here.
    if (top != 0) ready = std::max({ready, marked_first, top & ~(kHugePage - 1)});
    std::uintptr_t want = 0;
    if (top != 0 && top < limit)
      want = bytes >= limit - top ? limit : (top + bytes) & ~(kHugePage - 1);  // no more than `bytes` ahead
    {
      const std::lock_guard lock(state.mutex);
      const std::size_t burst = std::exchange(state.burst, 0);
      if (burst > 0 && top != 0 && top < limit)
        burst_end = std::max(burst_end, burst >= limit - top ? limit : (top + burst) & ~(kHugePage - 1));
    }
    if (top != 0 && top < limit && burst_end > want) want = std::min(burst_end, limit);
    if (want > ready) {
      // A huge page a call: the call holds the address space's lock for reading while it clears the
      // page, and a thread that maps memory meanwhile waits for it.
      for (; ready < want; ready += kHugePage) {
        if (madvise(reinterpret_cast<void*>(ready), kHugePage, MADV_POPULATE_WRITE) != 0) return;  // EINVAL: an older kernel
        const std::lock_guard lock(state.mutex);
        if (state.stopping) return;
      }
      pause = kGrowing;
    } else {
      pause = std::min(pause * 2, kResting);
    }
    std::unique_lock lock(state.mutex);
    state.wake.wait_for(lock, pause, [&] { return state.stopping || state.burst > 0; });
    if (state.stopping) return;
    if (state.burst > 0) pause = kGrowing;
  }
}

}  // namespace

bool keep_ahead(std::size_t bytes) {
  static std::atomic<bool> asked{false};
  if (!kOwnAllocator || bytes == 0 || marked_last <= marked_first || asked.exchange(true)) return false;
  auto* const state = new Ahead;  // never deleted: see Ahead
  state->owner = getpid();
  try {
    state->thread = std::thread([state, bytes] { populate_ahead(*state, bytes); });
  } catch (const std::system_error&) {
    delete state;
    return false;
  }
  ahead.store(state, std::memory_order_release);
  std::atexit([] { stop_keeping_ahead(); });
  return true;
}

void expect_burst(std::size_t bytes) {
  Ahead* const state = ahead.load(std::memory_order_acquire);  // never deleted: see Ahead
  if (!state || bytes == 0) return;
  {
    const std::lock_guard lock(state->mutex);
    state->burst = std::max(state->burst, bytes);
  }
  state->wake.notify_all();
}

void stop_keeping_ahead() noexcept {
  Ahead* const state = ahead.exchange(nullptr, std::memory_order_acq_rel);
  if (!state || state->owner != getpid()) return;
  {
    const std::lock_guard lock(state->mutex);
    state->stopping = true;
  }
  state->wake.notify_all();
  if (state->thread.joinable()) state->thread.join();
}

void reserve_thread_heap(std::size_t bytes) {
  if (!kOwnAllocator || bytes == 0 || bytes + kHugePage >= std::size_t(kMmapThreshold)) return;
  if (!limits_set.load(std::memory_order_acquire)) return;
  // Freed at once: with the trim threshold at its highest the arena keeps the range as its top. The
  // range is writable from here on, so its whole 2 MB pages can be huge pages when first touched;
  // they are marked before anything in them is.
  void* const block = std::malloc(bytes + kHugePage);
  if (!block) return;
  prefer_huge_pages_in(block, bytes + kHugePage);
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  std::free(block);
  // The arena's first 2 MB page holds its header, touched when the thread first allocated, so that
  // page can never be a huge one, and the thread's allocations there would each touch a 4 KB page
  // of their own (a helper breaking a book ahead made some 500 such faults). The rest of that page
  // goes to a block that is never freed nor touched (address space only), so that the thread's
  // allocations start on the first marked page. The freed block went back to the arena's top, which
  // the next request is cut from: a chunk's header lies 16 bytes before its memory and a chunk in
  // use may take the next chunk's first 8 bytes, so the block for [start, next - 16) leaves the next
  // chunk's header at the end of the page before, and its memory from the first marked page on,
  // which only the thread's own writes touch. Should it be served from elsewhere, it is given back
  // and the thread allocates as before.
  const std::uintptr_t next = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (next - start < 64) return;
  void* const spacer = std::malloc(next - start - 8);
  if (reinterpret_cast<std::uintptr_t>(spacer) != start) std::free(spacer);
}

void prefer_huge_pages_in(void* data, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

std::shared_ptr<std::byte> zeroed_block(std::size_t bytes) {
  const auto from_heap = [bytes] {
    constexpr std::align_val_t kAlign{64};
    return std::shared_ptr<std::byte>(new (kAlign) std::byte[bytes](),
                                      [](std::byte* b) { ::operator delete[](b, kAlign); });
  };
  // A block smaller than a huge page comes from the heap, whose marked range (or a helper's reserved
  // arena) gives it huge pages it shares with other data: a mapping of its own took a whole 2 MB page
  // for it, all of it fresh memory at its first touch (the English patterns' 0.8 MB cost 2 MB).
  if (bytes < kHugePage) return from_heap();
  const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* const mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return from_heap();
  // Trimmed to a huge-page boundary at both ends: only a whole aligned 2 MB range can be a huge page.
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (const std::size_t tail = start + size + kHugePage - (aligned + size); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  auto* const block = reinterpret_cast<std::byte*>(aligned);
  madvise(block, size, MADV_HUGEPAGE);
  return std::shared_ptr<std::byte>(block, [size](std::byte* b) { munmap(b, size); });
}

namespace {
constexpr std::size_t kZeroedMapFrom = std::size_t{1} << 20;
bool zeroed_is_mapped(std::size_t bytes) { return kOwnAllocator && bytes >= kZeroedMapFrom; }
}  // namespace

std::byte* alloc_zeroed(std::size_t bytes) {
  if (!zeroed_is_mapped(bytes)) return static_cast<std::byte*>(std::calloc(bytes == 0 ? 1 : bytes, 1));
  void* const mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  return static_cast<std::byte*>(mapped);
}

void free_zeroed(std::byte* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (zeroed_is_mapped(bytes)) {
    munmap(block, bytes);
  } else {
    std::free(block);
  }
}

void discard_zeroed(std::byte* block, std::size_t bytes, std::size_t offset, std::size_t length) noexcept {
  if (!block || !zeroed_is_mapped(bytes) || offset >= bytes) return;
  length = std::min(length, bytes - offset);
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(block) + offset;
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t last = (start + length) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

namespace {

// The program's read-only loaded segments (no write, no execute), as address ranges; none when the
// program was linked with relocations in read-only segments, whose pages may have been written.
struct ReadOnlyImage {
  std::uintptr_t first[4] = {};
  std::uintptr_t last[4] = {};
  int count = 0;
};

ReadOnlyImage read_only_image() {
  ReadOnlyImage image;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        auto& found = *static_cast<ReadOnlyImage*>(out);
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
          for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
               d->d_tag != DT_NULL; ++d) {
            if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL) != 0)) return 1;
          }
        }
        for (ElfW(Half) i = 0; i < info->dlpi_phnum && found.count < 4; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD || ph.p_flags != PF_R) continue;
          found.first[found.count] = info->dlpi_addr + ph.p_vaddr;
          found.last[found.count] = info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
          ++found.count;
        }
        return 1;  // the first object listed is the program itself
      },
      &image);
  return image;
}

}  // namespace

void release_read_only(const void* data, std::size_t bytes) noexcept {
  static const ReadOnlyImage image = read_only_image();
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  for (int i = 0; i < image.count; ++i) {
    const std::uintptr_t from = std::max(start, image.first[i]);
    const std::uintptr_t to = std::min(start + bytes, image.last[i]);
    const std::uintptr_t first = (from + page - 1) & ~(page - 1);
    const std::uintptr_t last = to & ~(page - 1);
    if (from < to && last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  }
}

}  // namespace qv::heap
