#include "base/forked.hpp"

#include <pthread.h>

#include <atomic>

namespace qv::base {

namespace {

// Process-wide, set once by the fork handler in the child; never cleared. Relaxed: the child's
// only thread sets it before fork() returns there.
std::atomic<bool> forked_child{false};

void mark_forked_child() { forked_child.store(true, std::memory_order_relaxed); }

}  // namespace

bool in_forked_child() {
  static const bool registered = pthread_atfork(nullptr, nullptr, mark_forked_child) == 0;
  return !registered || forked_child.load(std::memory_order_relaxed);
}

}  // namespace qv::base
