#pragma once
// The chunks a parse carves the tree's memory from (see json::detail::tree_allocate).
#include <cstddef>

namespace qv::json::detail {

struct Chunk;

// While one lives, tree_allocate on this thread carves blocks from chunks of this arena instead of
// asking the heap. `expected_bytes` sizes the first chunk (a parse passes a guess from the text's
// length), so a small text pins only a small chunk. Arenas on one thread nest; the innermost serves.
class ArenaScope {
 public:
  explicit ArenaScope(std::size_t expected_bytes);
  ~ArenaScope();
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;

  void* allocate(std::size_t bytes);

 private:
  void retire();

  ArenaScope* outer_;
  Chunk* chunk_ = nullptr;
  std::size_t carved_ = 0;  // blocks carved from chunk_ so far
  std::size_t next_size_;
};

}  // namespace qv::json::detail
