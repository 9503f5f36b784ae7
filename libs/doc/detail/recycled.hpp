#pragma once
// An allocator that keeps a few freed blocks of one record type for the next record of that type,
// for a part copied on every edit whose record is too large for malloc's per-thread caches and small
// bins (above 1 KB). malloc serves such a request from its sorted bins, first merging every small
// block freed since its last such request: a cost that follows the heap's size and fragmentation,
// not the request. A table's record is 1.2 KB (its options hold nine strokes), and a keystroke in a
// cell copies it, the history keeping the earlier one: in a story holding a 2,000-row table the copy
// cost 6 K instructions more than in one holding 200 rows, most of what the keystroke grew by.
//
// Process-wide state: per record type, at most kKept free blocks in a list behind a mutex of its
// own, held only to push or pop one pointer, never while another lock is taken. Records are let go on
// any thread (the thread releasing an earlier composition drops the document parts it held), and a
// block kept here returns to whichever thread makes the next record. The list is never destroyed, so
// that a record let go during the program's exit still finds it. Under AddressSanitizer a kept block
// is poisoned, so that a read of a record after it went still fails as a read after free would.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QV_RECYCLED_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QV_RECYCLED_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QV_RECYCLED_POISON(p, n) ((void)(p), (void)(n))
#define QV_RECYCLED_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qv::detail {

template <class T>
class Recycled {
 public:
  using value_type = T;
  static constexpr std::size_t kKept = 32;

  Recycled() noexcept = default;
  template <class U>
  Recycled(const Recycled<U>&) noexcept {}  // NOLINT: rebound by the shared pointer's control block

  T* allocate(std::size_t n) {
    if (n == 1)
      if (T* kept = Free::list().take()) return kept;
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1 && Free::list().keep(p)) return;
    std::allocator<T>().deallocate(p, n);
  }

 private:
  class Free {
   public:
    static Free& list() {
      static Free* const free = new Free;  // never destroyed: see above
      return *free;
    }
    T* take() {
      std::lock_guard<std::mutex> hold(mutex_);
      if (blocks_.empty()) return nullptr;
      T* p = blocks_.back();
      blocks_.pop_back();
      QV_RECYCLED_UNPOISON(p, sizeof(T));
      return p;
    }
    // Whether `p` was kept; false when the list is full.
    bool keep(T* p) noexcept {
      std::lock_guard<std::mutex> hold(mutex_);
      if (blocks_.size() == kKept) return false;
      QV_RECYCLED_POISON(p, sizeof(T));
      blocks_.push_back(p);  // reserved: never allocates
      return true;
    }

   private:
    Free() { blocks_.reserve(kKept); }
    std::mutex mutex_;
    std::vector<T*> blocks_;
  };
};

// Every such allocator frees what any other made.
template <class T, class U>
bool operator==(const Recycled<T>&, const Recycled<U>&) noexcept {
  return true;
}

}  // namespace qv::detail

#undef QV_RECYCLED_POISON
#undef QV_RECYCLED_UNPOISON
