#pragma once
// Raising a story's change counter, for every story operation that changes its text or hands out one
// of its notes or tables for change.
#include <cstdint>
#include <limits>

namespace qv::detail {

// `rev` only grows; at the largest value it stays there rather than wrap to an old value, which a
// cache comparing revisions would take for "unchanged".
inline void bump_rev(std::uint64_t& rev) {
  if (rev < std::numeric_limits<std::uint64_t>::max()) ++rev;
}

}  // namespace qv::detail
