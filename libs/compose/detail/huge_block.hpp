#pragma once
// Memory for the hyphenator's tables that are built once per process and then only read (the word
// list's, some 2.5 MB, and the pattern machines', some 1 MB for English).
#include <cstddef>
#include <memory>

namespace qv::hyphen::detail {

// A zeroed block of at least `bytes` bytes, 64-byte aligned, held for as long as any copy of the
// pointer lives. It is made of whole 2 MB pages asked of the kernel directly and marked for transparent
// huge pages: each 4 KB page a process first touches costs a page fault, and on the virtual machines
// this runs on a fault costs tens of microseconds, so the hundreds of faults of tables written once
// cost more than building them. Where huge pages are off the hint is ignored and the block is an
// ordinary mapping; where the mapping fails it is ordinary heap memory.
std::shared_ptr<std::byte> zeroed_block(std::size_t bytes);

}  // namespace qv::hyphen::detail
