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

#include <memory>

namespace qv::base {

#if defined(QV_LEAK_CHECKED)
inline constexpr bool kLeakChecked = true;
#else
inline constexpr bool kLeakChecked = false;
#endif

// Ends a program's hold on state it keeps to its very end. Where the leak checker runs, the state is
// freed as usual, so the check sees everything freed; elsewhere it is left for the kernel, which takes
// back the whole heap at once when the process exits: a composed book (its document, compositions and
// caches) is a few hundred thousand small blocks, and freeing them one by one costs several
// milliseconds that nobody sees. Only for state whose destruction changes nothing outside the process
// (no file written, closed or removed, no thread to stop), called after the program's last output.
template <class T>
void leave_to_exit(std::unique_ptr<T> state) {
  if constexpr (kLeakChecked) {
    state.reset();
  } else {
    (void)state.release();
  }
}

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
