#pragma once
// Small counting helpers the session and execution share.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "doc/document.hpp"

namespace qv::detail {

// Revisions only grow; at the largest value they stay.
inline std::uint64_t saturating_inc(std::uint64_t v) {
  return v == std::numeric_limits<std::uint64_t>::max() ? v : v + 1;
}

// Document page `index` (counted across the document spreads in order): the index of the spread
// holding it, the page and its index in that spread. None past the last page.
struct PageAt {
  std::size_t spread = 0;
  const Page* page = nullptr;
  std::size_t index = 0;
};
inline std::optional<PageAt> page_at(const Document& doc, std::size_t index) {
  for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
    const std::vector<Page>& pages = doc.spreads[i]->pages;
    if (index < pages.size()) return PageAt{i, &pages[index], index};
    index -= pages.size();
  }
  return std::nullopt;
}

// The document page after `at`; none after the last.
inline std::optional<PageAt> page_after(const Document& doc, const PageAt& at) {
  for (std::size_t i = at.spread, next = at.index + 1; i < doc.spreads.size(); ++i, next = 0) {
    const std::vector<Page>& pages = doc.spreads[i]->pages;
    if (next < pages.size()) return PageAt{i, &pages[next], next};
  }
  return std::nullopt;
}

}  // namespace qv::detail
