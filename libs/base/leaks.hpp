#pragma once
// For the few library calls whose leaks cannot be mended from here (named where they are used): while
// a LibraryLeaksIgnored lives, the leak checker of sanitizer builds ignores this thread's
// allocations. Elsewhere it does nothing.
#if defined(__SANITIZE_ADDRESS__)
#define QV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_LEAK_CHECKED 1
#endif
#endif
#if defined(QV_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace qv::base {

struct LibraryLeaksIgnored {
#if defined(QV_LEAK_CHECKED)
  LibraryLeaksIgnored() { __lsan_disable(); }
  ~LibraryLeaksIgnored() { __lsan_enable(); }
#else
  LibraryLeaksIgnored() {}
#endif
  LibraryLeaksIgnored(const LibraryLeaksIgnored&) = delete;
  LibraryLeaksIgnored& operator=(const LibraryLeaksIgnored&) = delete;
};

}  // namespace qv::base
