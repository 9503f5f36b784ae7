#pragma once
// Freeing large values off the calling thread. Dropping the last reference to an old document state
// or an old composition of a long story frees tens of thousands of blocks, milliseconds of work that
// grows with the story; the interface thread hands such references here instead and goes on.
//
// Process-wide state: one releaser thread with its queue, started on the first hand-over and never
// stopped (as the helper pool of parallel.hpp: no exit path tears down a mutex a thread still waits
// on). It runs in the kernel's ordinary turns (latency.hpp), not in the short ones of the thread
// that started it, so that a hand-over does not take the core from a frame. Its mutex is a leaf:
// nothing else is locked while it is held, and nothing is freed under it.
// Whoever hands references over and goes away before the process does (the engine session, the
// composition cache) waits in its destructor for what it handed over itself (release_pending with
// the ticket of its last hand-over), so that what it handed over is gone before the objects its
// destructors may read are, without waiting for anyone else's; the first hand-over also registers a
// wait for everything to run at exit.
//
// The values handed over must be free to destroy on any thread: immutable shared records whose
// destructors read nothing but themselves (documents, stories, compositions).
#include <cstdint>
#include <memory>
#include <utility>

namespace qv::base {

// A place in the order of hand-overs, counted from 1; 0 stands before every hand-over. Values are
// destroyed in the order they were handed over, so the ticket of an owner's last hand-over covers
// all of its earlier ones.
using ReleaseTicket = std::uint64_t;

// Drops `value` on the releaser thread when this is the last reference to it; any other reference
// (or a null one) is dropped here at once, as it frees nothing. In a child made by fork(), or where
// the thread cannot be started, everything is dropped here. Returns the hand-over's ticket, or 0
// when `value` was dropped here.
ReleaseTicket release_later(std::shared_ptr<const void> value);

// Returns once everything handed to release_later before the call has been destroyed.
void release_pending();
// Returns once the hand-over of `ticket` and every one before it have been destroyed, without
// waiting for later ones. Ticket 0 returns at once.
void release_pending(ReleaseTicket ticket);

// A shared reference that hands its value to the releaser thread whenever it lets go of it (put in
// another's place, reset or destroyed), for a holder on the interface thread that may be the last one
// to hold an old document state. Reads as the shared pointer it holds.
template <class T>
class Releasing {
 public:
  Releasing() = default;
  Releasing(std::shared_ptr<const T> p) noexcept : p_(std::move(p)) {}
  Releasing(const Releasing& o) noexcept : p_(o.p_) {}
  Releasing(Releasing&& o) noexcept : p_(std::move(o.p_)) {}
  ~Releasing() { release_later(std::move(p_)); }
  Releasing& operator=(std::shared_ptr<const T> p) noexcept {
    std::shared_ptr<const T> old = std::exchange(p_, std::move(p));
    release_later(std::move(old));
    return *this;
  }
  Releasing& operator=(const Releasing& o) noexcept { return *this = o.p_; }
  Releasing& operator=(Releasing&& o) noexcept {
    if (this != &o) *this = std::exchange(o.p_, nullptr);
    return *this;
  }
  void reset() noexcept { *this = nullptr; }

  const std::shared_ptr<const T>& shared() const noexcept { return p_; }
  operator const std::shared_ptr<const T>&() const noexcept { return p_; }
  const T* get() const noexcept { return p_.get(); }
  const T& operator*() const noexcept { return *p_; }
  const T* operator->() const noexcept { return p_.get(); }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  std::shared_ptr<const T> p_;
};

}  // namespace qv::base
