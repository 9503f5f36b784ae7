/*
 * Over-allocates an anonymous mapping, trims it to an aligned range, and leaves its release to the
 * shared pointer's deleter.
 */
#include "compose/detail/huge_block.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace qv::hyphen::detail {

std::shared_ptr<std::byte> zeroed_block(std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* const mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    constexpr std::align_val_t kAlign{64};
    // The empty parentheses zero the bytes, matching what an anonymous mapping gives.
    return std::shared_ptr<std::byte>(new (kAlign) std::byte[bytes](),
                                      [kAlign](std::byte* b) { ::operator delete[](b, kAlign); });
  }
  // Trimmed to a huge-page boundary at both ends: only a whole aligned 2 MB range can be a huge page.
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  // With size 2 MB and start at 5 MB, aligned is 6 MB and 1 MB goes at each end; an aligned start
  // leaves the whole spare 2 MB here.
  if (const std::size_t tail = start + size + kHugePage - (aligned + size); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  auto* const block = reinterpret_cast<std::byte*>(aligned);
  madvise(block, size, MADV_HUGEPAGE);
  // Captures the rounded size, since unmapping only the requested bytes could leave later pages
  // mapped.
  return std::shared_ptr<std::byte>(block, [size](std::byte* b) { munmap(b, size); });
}

}  // namespace qv::hyphen::detail
