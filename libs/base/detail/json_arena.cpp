#include "base/detail/json_arena.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "base/json.hpp"

namespace qv::json::detail {

// Every block starts with a header naming its chunk, or none for a block from the heap, so that
// deallocation needs no state: containers stay as cheap to move as with the standard allocator.
// 16 bytes keep the payload aligned for anything the tree holds.
struct alignas(16) BlockHeader {
  Chunk* chunk;
};
static_assert(sizeof(BlockHeader) == 16);

// A chunk counts the blocks still alive in it. While its arena may still carve from it, the count
// carries a bias no number of frees can reach, so a block freed during the parse cannot release the
// chunk early; retiring the chunk takes the bias off and adds the blocks carved.
struct alignas(16) Chunk {
  std::atomic<std::uint64_t> live;
  std::size_t used;
  std::size_t capacity;
  std::byte* data() { return reinterpret_cast<std::byte*>(this + 1); }
};

namespace {

constexpr std::uint64_t kBias = std::uint64_t{1} << 62;
constexpr std::size_t kMinChunk = 1024;
constexpr std::size_t kMaxChunk = std::size_t{1} << 20;

thread_local ArenaScope* current = nullptr;

// Whole chunks of the largest size are kept for the next parse, up to a bound: handed back to the
// heap, they went back to the kernel, and the next large text paid a page fault per 4 KB of its tree
// (a quarter of the time of parsing a 10 MB text).
constexpr std::size_t kKeptChunks = 16;
// A plain array, not a vector: nothing frees it at exit, so the leak checker still sees the chunks.
std::mutex kept_lock;  // guards kept_chunks and kept_count; once per megabyte of tree, never nested
Chunk* kept_chunks[kKeptChunks];
std::size_t kept_count = 0;

void free_chunk(Chunk* c) {
  if (c->capacity == kMaxChunk) {
    std::lock_guard lock(kept_lock);
    if (kept_count < kKeptChunks) {
      kept_chunks[kept_count++] = c;
      return;
    }
  }
  c->~Chunk();
  ::operator delete(static_cast<void*>(c));
}

Chunk* new_chunk(std::size_t capacity) {
  if (capacity == kMaxChunk) {
    std::lock_guard lock(kept_lock);
    if (kept_count > 0) {
      Chunk* c = kept_chunks[--kept_count];
      c->live.store(kBias, std::memory_order_relaxed);
      c->used = 0;
      return c;
    }
  }
  void* raw = ::operator new(sizeof(Chunk) + capacity);
  return new (raw) Chunk{{kBias}, 0, capacity};
}

void release(Chunk* c, std::uint64_t n) {
  if (c->live.fetch_sub(n, std::memory_order_acq_rel) == n) free_chunk(c);
}

constexpr std::size_t round16(std::size_t n) { return (n + 15) & ~std::size_t{15}; }

}  // namespace

ArenaScope::ArenaScope(std::size_t expected_bytes)
    : outer_(current), next_size_(std::clamp(round16(expected_bytes), kMinChunk, kMaxChunk)) {
  current = this;
}

ArenaScope::~ArenaScope() {
  retire();
  current = outer_;
}

void ArenaScope::retire() {
  if (!chunk_) return;
  // Adds the blocks carved and takes the bias off in one step.
  release(chunk_, kBias - carved_);
  chunk_ = nullptr;
  carved_ = 0;
}

void* ArenaScope::allocate(std::size_t bytes) {
  const std::size_t need = sizeof(BlockHeader) + round16(bytes);
  if (!chunk_ || chunk_->capacity - chunk_->used < need) {
    retire();
    const std::size_t capacity = std::max(next_size_, need);
    chunk_ = new_chunk(capacity);
    next_size_ = std::min(next_size_ * 2, kMaxChunk);
  }
  auto* header = reinterpret_cast<BlockHeader*>(chunk_->data() + chunk_->used);
  chunk_->used += need;
  ++carved_;
  header->chunk = chunk_;
  return header + 1;
}

void* tree_allocate(std::size_t bytes) {
  if (current) return current->allocate(bytes);
  auto* header = static_cast<BlockHeader*>(::operator new(sizeof(BlockHeader) + bytes));
  header->chunk = nullptr;
  return header + 1;
}

void tree_deallocate(void* block) noexcept {
  if (!block) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  if (Chunk* c = header->chunk) {
    release(c, 1);
  } else {
    ::operator delete(static_cast<void*>(header));
  }
}

}  // namespace qv::json::detail
