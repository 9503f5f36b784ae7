#pragma once
// How the process's heap takes memory from the kernel.
#include <cstddef>

namespace qv::heap {

// Marks the next `reserve` bytes of the main heap for transparent huge pages, so that the first touch
// of fresh memory costs one fault per 2 MB rather than one per 4 KB page. A composed book holds
// close to a hundred megabytes of placed glyphs, and on virtual machines a page fault costs tens of
// microseconds: there the faults alone took longer than composing. Call once, early in main, before
// other threads start; later calls do nothing. Gives whether the range was marked: false when the
// heap could not be grown or the kernel refuses the hint (huge pages off), and always false in builds
// with a sanitizer's allocator. Allocations past the range, and those of other threads' arenas, are
// served as before.
bool prefer_huge_pages(std::size_t reserve = std::size_t{512} << 20);

}  // namespace qv::heap
