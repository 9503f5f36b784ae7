#pragma once
// Work split by index over a few short-lived threads, for the large jobs that are cut into blocks
// (deflating a long stream in pieces).
#include <cstddef>
#include <functional>

namespace qv::parallel {

// Calls work(i) once for every i below `count`, on this thread and on up to `most_helpers` others (no
// more than the processor has cores to spare). Threads that cannot be started leave their share to
// the others and to this one. What a call throws (std::bad_alloc too) is thrown here once every
// thread has stopped; the calls not begun by then are skipped.
void for_each_index(std::size_t count, std::size_t most_helpers, const std::function<void(std::size_t)>& work);

}  // namespace qv::parallel
