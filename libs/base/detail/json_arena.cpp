#include "base/detail/json_arena.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

namespace qv::json::detail {

// A chunk's first bytes: the count of blocks still alive in it. While its arena may still carve from
// it, the count carries a bias no number of frees can reach, so a block freed during the parse cannot
// release the chunk early; retiring the chunk takes the bias off and adds the blocks carved.
struct Chunk {
  std::atomic<std::uint64_t> live;
  Source log2;
};

namespace {

constexpr std::size_t kChunkHeader = 16;  // keeps the blocks after it 8-byte aligned, with room to spare
static_assert(sizeof(Chunk) <= kChunkHeader);
constexpr std::uint64_t kChunkBias = std::uint64_t{1} << 62;
constexpr Source kMinChunkLog2 = 10;
constexpr Source kMaxChunkLog2 = 20;
// Larger blocks come from the heap: carved, they would waste the rest of a chunk.
constexpr std::size_t kLargestCarved = (std::size_t{1} << kMaxChunkLog2) / 8;

// Whole chunks of the largest size are kept for the next parse, up to a bound: handed back to the
// heap, they went back to the kernel, and the next large text paid a page fault per 4 KB of its tree
// (a quarter of the time of parsing a 10 MB text).
constexpr std::size_t kKeptChunks = 16;
// A plain array, not a vector: nothing frees it at exit, so the leak checker still sees the chunks.
std::mutex kept_lock;  // guards kept_chunks and kept_count; once per megabyte of tree, never nested
Chunk* kept_chunks[kKeptChunks];
std::size_t kept_count = 0;

void free_chunk(Chunk* c) noexcept {
  const Source log2 = c->log2;
  if (log2 == kMaxChunkLog2) {
    std::lock_guard lock(kept_lock);
    if (kept_count < kKeptChunks) {
      kept_chunks[kept_count++] = c;
      return;
    }
  }
  c->~Chunk();
  ::operator delete(static_cast<void*>(c), std::align_val_t{std::size_t{1} << log2});
}

Chunk* new_chunk(Source log2) {
  if (log2 == kMaxChunkLog2) {
    std::lock_guard lock(kept_lock);
    if (kept_count > 0) {
      Chunk* c = kept_chunks[--kept_count];
      c->live.store(kChunkBias, std::memory_order_relaxed);
      return c;
    }
  }
  const std::size_t size = std::size_t{1} << log2;
  void* raw = ::operator new(size, std::align_val_t{size});
  return new (raw) Chunk{{kChunkBias}, log2};
}

Source chunk_log2_for(std::size_t bytes) {
  const std::size_t rounded = std::bit_ceil(std::max<std::size_t>(bytes, 1));
  return static_cast<Source>(std::clamp<int>(std::countr_zero(rounded), kMinChunkLog2, kMaxChunkLog2));
}

}  // namespace

void* heap_block(std::size_t bytes) { return ::operator new(bytes); }

void release_block(void* block, Source source) noexcept {
  if (source == kHeap) {
    ::operator delete(block);
    return;
  }
  release_from_chunk(chunk_of(block, source), 1);
}

void release_from_chunk(Chunk* chunk, std::uint64_t count) noexcept {
  if (chunk->live.fetch_sub(count, std::memory_order_acq_rel) == count) free_chunk(chunk);
}

Arena::Arena(std::size_t expected_bytes) : next_log2_(chunk_log2_for(expected_bytes)) {}

Arena::~Arena() { retire(); }

void Arena::retire() noexcept {
  if (!chunk_) return;
  // Adds the blocks carved and takes the bias off in one step.
  release_from_chunk(chunk_, kChunkBias - carved_);
  chunk_ = nullptr;
  at_ = end_ = nullptr;
  carved_ = 0;
}

void* Arena::allocate_slow(std::size_t need, Source& source) {
  if (need > kLargestCarved) {
    source = kHeap;
    return heap_block(need);
  }
  retire();
  Source log2 = next_log2_;
  while ((std::size_t{1} << log2) < need + kChunkHeader) ++log2;
  chunk_ = new_chunk(log2);
  log2_ = log2;
  next_log2_ = static_cast<Source>(std::min<int>(log2 + 1, kMaxChunkLog2));
  std::byte* const base = reinterpret_cast<std::byte*>(chunk_);
  at_ = base + kChunkHeader;
  end_ = base + (std::size_t{1} << log2);
  std::byte* p = at_;
  at_ += need;
  ++carved_;
  source = log2_;
  return p;
}

}  // namespace qv::json::detail
