#pragma once
// Work split by index over a few helper threads, for the large jobs that are cut into blocks
// (deflating a long stream in pieces).
#include <cstddef>
#include <functional>

namespace qv::parallel {

// Calls work(i) once for every i below `count`, on this thread and on up to `most_helpers` others (no
// more than the processor has cores to spare). The helpers come from threads kept for the life of the
// process, started on the first call: a job of a few milliseconds would otherwise spend a good part of
// them starting and joining its threads. Helpers busy with another job leave their share to this
// thread, so a call never waits for a helper to become free, and work(i) may itself call this. In a
// child made by fork(), which has none of the helpers, every call runs on the calling thread alone.
// What a call throws (std::bad_alloc too) is thrown here once every thread has stopped; the calls
// not begun by then are skipped.
void for_each_index(std::size_t count, std::size_t most_helpers, const std::function<void(std::size_t)>& work);

// The cores this process may run on (its CPU affinity, which `taskset` narrows), at least 1.
std::size_t usable_cores();

// The number of helper threads calls can have at most: one less than usable_cores(), fixed when
// they are started.
std::size_t helper_count();

}  // namespace qv::parallel
