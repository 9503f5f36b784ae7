#pragma once
// Work handed out through a scheduler the thread checker cannot see into (oneTBB's library is not
// built with ThreadSanitizer, so the ordering its tasks give is invisible to it). A Handoff states what
// such a scheduler guarantees: every piece runs after what the caller did before handing the work out,
// and the caller goes on only after every piece has ended; and each copy the scheduler makes of a
// piece's function is made before the thread that runs it reads it. The checker then still sees the
// pieces' own accesses against one another and against the caller. Elsewhere it does nothing.
//
//   base::Handoff order;
//   order.give();
//   tbb::parallel_for(range, order.piece([&](const auto& r) { ... }));
//   order.joined();
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define QV_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_THREAD_CHECKED 1
#endif
#endif
#if defined(QV_THREAD_CHECKED)
#include <sanitizer/tsan_interface.h>
#endif

namespace qv::base {

namespace detail {
#if defined(QV_THREAD_CHECKED)
inline void published(const void* at) { __tsan_release(const_cast<void*>(at)); }
inline void taken_up(const void* at) { __tsan_acquire(const_cast<void*>(at)); }
#else
inline void published(const void*) {}
inline void taken_up(const void*) {}
#endif
}  // namespace detail

class Handoff {
 public:
  Handoff() = default;
  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;

  // Before the work is handed out, and once the scheduler has returned.
  void give() const { detail::published(&given_); }
  void joined() const { detail::taken_up(&ended_); }

  // A piece's function F as the scheduler copies and calls it.
  template <class F>
  class Piece {
   public:
    Piece(const Handoff& order, F f) : order_(&order), f_((detail::taken_up(this), std::move(f))) {
      detail::published(this);
    }
    // The copy's memory may have held an earlier task's, used on another thread.
    Piece(const Piece& from) : order_((detail::taken_up(this), detail::taken_up(&from), from.order_)), f_(from.f_) {
      detail::published(this);
    }
    Piece& operator=(const Piece&) = delete;

    template <class... Args>
    void operator()(Args&&... args) const {
      detail::taken_up(this);
      detail::taken_up(&order_->given_);
      f_(std::forward<Args>(args)...);
      detail::published(&order_->ended_);
      detail::published(this);
    }

   private:
    const Handoff* order_;
    F f_;
  };

  template <class F>
  Piece<F> piece(F f) const {
    return Piece<F>(*this, std::move(f));
  }

 private:
  // Only their addresses are used: each names one ordering for the checker.
  char given_ = 0;
  char ended_ = 0;
};

}  // namespace qv::base
