#include "base/release.hpp"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/forked.hpp"
#include "base/latency.hpp"

namespace qv::base {

namespace {

class Releaser {
 public:
  // Null when the thread cannot be had: the caller drops its reference itself.
  static Releaser* get() {
    // A child made by fork() never touches the releaser: its thread was not copied into the child.
    if (in_forked_child()) return nullptr;
    static Releaser* const releaser = start();  // deliberately never deleted: see release.hpp
    return releaser;
  }
  // The releaser when something has started it, without starting it.
  static Releaser* started() { return started_.load(std::memory_order_acquire); }

  ReleaseTicket hand_over(std::shared_ptr<const void> value) {
    ReleaseTicket ticket = 0;
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(value));
      ticket = ++handed_;
    }
    work_.notify_one();
    return ticket;
  }

  void wait_for_pending() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = handed_;
    done_.wait(lock, [&] { return freed_ >= target; });
  }

  void wait_for(ReleaseTicket ticket) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return freed_ >= ticket; });
  }

 private:
  static Releaser* start() {
    auto* r = new Releaser;
    try {
      r->thread_ = std::thread([r] { r->serve(); });
    } catch (const std::system_error&) {
      delete r;
      return nullptr;
    }
    std::atexit([] { release_pending(); });
    started_.store(r, std::memory_order_release);
    return r;
  }

  void serve() {
    pthread_setname_np(pthread_self(), "releaser");
    // In the kernel's ordinary turns: the short ones it inherits from the interface thread are that
    // thread's, for its frames, and a hand-over in the middle of a frame woke this thread ahead of
    // it. Not below its priority: these frees take malloc's locks, and a thread the busy programs
    // sharing its cores keep waiting for a core while it holds one would hold up the frame's
    // allocations.
    latency::take_default_turns();
    std::vector<std::shared_ptr<const void>> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return !queue_.empty(); });
      batch.swap(queue_);
      lock.unlock();
      // The frees, outside the lock, counted one by one: a waiter for an early ticket does not wait
      // for the rest of its batch. The last is counted once the batch's list is emptied, so that a
      // waiter for everything finds the list's room as it stays.
      const std::size_t count = batch.size();
      for (std::size_t i = 0; i < count; ++i) {
        batch[i].reset();
        if (i + 1 == count) {
          // A backlog's room goes with it: the queue and the batch trade lists at every turn, and a
          // list grown for the thousands of values handed over while a busy machine left this thread
          // behind was kept for good.
          if (batch.capacity() > kKeptRoom) {
            std::vector<std::shared_ptr<const void>>().swap(batch);  // `batch = {}` would keep the room
          } else {
            batch.clear();
          }
        }
        lock.lock();
        ++freed_;
        lock.unlock();
        done_.notify_all();
      }
      lock.lock();
    }
  }

  // The values the batch's list keeps room for between turns.
  static constexpr std::size_t kKeptRoom = 1024;

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::vector<std::shared_ptr<const void>> queue_;
  // Counts of values handed over and destroyed, in hand-over order (the queue is served in batches,
  // oldest first), so a waiter knows when everything before its call is gone.
  std::uint64_t handed_ = 0;
  std::uint64_t freed_ = 0;
  std::thread thread_;
  static inline std::atomic<Releaser*> started_{nullptr};
};

}  // namespace

ReleaseTicket release_later(std::shared_ptr<const void> value) {
  if (!value || value.use_count() > 1) return 0;
  if (Releaser* r = Releaser::get()) return r->hand_over(std::move(value));
  return 0;
}

void release_pending() {
  if (in_forked_child()) return;
  if (Releaser* r = Releaser::started()) r->wait_for_pending();
}

void release_pending(ReleaseTicket ticket) {
  if (ticket == 0 || in_forked_child()) return;
  if (Releaser* r = Releaser::started()) r->wait_for(ticket);
}

}  // namespace qv::base
