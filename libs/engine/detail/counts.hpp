#pragma once
// Small counting helpers the session and execution share.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "doc/document.hpp"

namespace qv::detail {

// Revisions only grow; at the largest value they stay.
inline std::uint64_t saturating_inc(std::uint64_t v) {
  return v == std::numeric_limits<std::uint64_t>::max() ? v : v + 1;
}

// The pages of the document spreads (parent spreads not counted).
inline std::size_t page_count(const Document& doc) {
  std::size_t n = 0;
  for (const Shared<Spread>& s : doc.spreads) n += s->pages.size();
  return n;
}

}  // namespace qv::detail
