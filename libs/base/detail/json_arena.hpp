#pragma once
// Where the blocks of a value tree come from: the heap, or chunks a parse carves one after another.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace qv::json::detail {

// Where a block came from, kept in the handle that owns it: kHeap, or the base-2 logarithm of the
// size of the chunk it was carved from. A chunk is aligned to its size, so a block's chunk is found
// from the block's address alone: freeing reads no header beside the block, and a block carries none.
using Source = std::uint8_t;
constexpr Source kHeap = 0;

struct Chunk;

// From the heap; throws std::bad_alloc.
void* heap_block(std::size_t bytes);
void release_block(void* block, Source source) noexcept;
// Takes `count` blocks off a chunk's count of live ones, freeing it when none is left.
void release_from_chunk(Chunk* chunk, std::uint64_t count) noexcept;

inline Chunk* chunk_of(void* block, Source source) noexcept {
  const auto mask = ~((std::uintptr_t{1} << source) - 1);
  return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & mask);
}

// Frees the blocks of a whole tree: blocks of one chunk met in a row cost one atomic step together.
// A tree is freed in about the order a parse carved it, from two arenas (containers and leaves), so a
// walk alternates between two runs of long ones: one run is kept for each.
class Releaser {
 public:
  Releaser() = default;
  Releaser(const Releaser&) = delete;
  Releaser& operator=(const Releaser&) = delete;
  ~Releaser() { flush(); }

  void release(void* block, Source source) noexcept {
    if (source == kHeap) return release_block(block, source);
    Chunk* c = chunk_of(block, source);
    int run = c == chunk_[0] ? 0 : c == chunk_[1] ? 1 : -1;
    if (run < 0) {
      // The run used less recently ends.
      run = last_ ^ 1;
      if (chunk_[run]) release_from_chunk(chunk_[run], count_[run]);
      chunk_[run] = c;
      count_[run] = 0;
    }
    ++count_[run];
    last_ = run;
  }
  void flush() noexcept {
    for (int i = 0; i < 2; ++i) {
      if (chunk_[i]) release_from_chunk(chunk_[i], count_[i]);
      chunk_[i] = nullptr;
      count_[i] = 0;
    }
  }

 private:
  Chunk* chunk_[2] = {nullptr, nullptr};
  std::uint64_t count_[2] = {0, 0};
  int last_ = 0;  // the run used last
};

// The chunks one parse carves its blocks from, each in turn. `expected_bytes` sizes the first chunk
// (a parse passes a guess from the text's length), so a small text pins only a small chunk; the
// chunks after it double up to 1 MiB. A block larger than a chunk is worth comes from the heap.
// Blocks are 8-byte aligned.
class Arena {
 public:
  explicit Arena(std::size_t expected_bytes);
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* allocate(std::size_t bytes, Source& source) {
    const std::size_t need = (bytes + 7) & ~std::size_t{7};
    if (static_cast<std::size_t>(end_ - at_) < need) return allocate_slow(need, source);
    std::byte* p = at_;
    at_ += need;
    ++carved_;
    source = log2_;
    return p;
  }

 private:
  void* allocate_slow(std::size_t need, Source& source);
  void retire() noexcept;

  Chunk* chunk_ = nullptr;
  std::byte* at_ = nullptr;
  std::byte* end_ = nullptr;
  std::uint64_t carved_ = 0;  // blocks carved from chunk_ so far
  Source log2_ = 0;           // chunk_'s size
  Source next_log2_;
};

}  // namespace qv::json::detail
