#include "base/parallel.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/forked.hpp"

namespace qv::parallel {

namespace {

// One call of for_each_index, on its caller's stack. Helpers join it through the pool while it has
// seats; `inside` counts those in it, and the caller does not return (and so destroy it) before the
// count is back to 0. Both are guarded by the pool's mutex.
struct Job {
  const std::function<void(std::size_t)>* work = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::size_t seats = 0;
  std::size_t inside = 0;
  std::condition_variable emptied;  // inside reached 0
  std::mutex failed_mutex;
  std::exception_ptr failed;

  // Calls work for indices not yet taken, until none is left or a call has thrown. An exception
  // leaving a helper's function would end the program: the first is kept for the caller.
  void run() {
    try {
      for (std::size_t i; !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
        (*work)(i);
    } catch (...) {
      const std::lock_guard lock(failed_mutex);
      if (!failed) failed = std::current_exception();
      stop.store(true, std::memory_order_relaxed);
    }
  }
};

// The process's helper threads: started on the first call, never stopped. The pool is never destroyed
// either (its threads wait on its mutex until the process ends), so no exit path tears down a mutex a
// helper holds. A job's `failed_mutex` is only taken while `mutex_` is not held, so the two never nest.
class Pool {
 public:
  static Pool& get() {
    static Pool* const pool = new Pool;  // deliberately never deleted: see above
    return *pool;
  }

  std::size_t size() const { return threads_.size(); }

  // Offers `job` to up to `seats` helpers.
  void offer(Job& job, std::size_t seats) {
    {
      const std::lock_guard lock(mutex_);
      job.seats = seats;
      jobs_.push_back(&job);
    }
    for (std::size_t i = 0; i < seats; ++i) wake_.notify_one();
  }

  // Takes `job` back (no helper joins it from now on) and waits until the helpers in it have left.
  void withdraw(Job& job) {
    std::unique_lock lock(mutex_);
    if (const auto it = std::find(jobs_.begin(), jobs_.end(), &job); it != jobs_.end()) jobs_.erase(it);
    job.emptied.wait(lock, [&] { return job.inside == 0; });
  }

 private:
  Pool() {
    const std::size_t helpers = usable_cores() - 1;
    threads_.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) {
      try {
        threads_.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break;  // the threads started carry the work, and callers do what they leave
      }
    }
  }

  void serve() {
    pthread_setname_np(pthread_self(), "helper");
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !jobs_.empty(); });
      Job& job = *jobs_.front();
      ++job.inside;
      if (--job.seats == 0) jobs_.pop_front();
      lock.unlock();
      job.run();
      lock.lock();
      // Notified under the lock: once it is released the caller may return and the job be gone.
      if (--job.inside == 0) job.emptied.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job*> jobs_;  // jobs with seats left, oldest first
  std::vector<std::thread> threads_;
};

// A child made by fork() never touches the pool: its threads were not copied into the child.
Pool* pool_if_usable() { return base::in_forked_child() ? nullptr : &Pool::get(); }

}  // namespace

std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t helper_count() {
  const Pool* pool = pool_if_usable();
  return pool ? pool->size() : 0;
}

void for_each_index(std::size_t count, std::size_t most_helpers, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  Job job;
  job.work = &work;
  job.count = count;
  Pool* pool = count > 1 && most_helpers > 0 ? pool_if_usable() : nullptr;
  const std::size_t seats = pool ? std::min({count - 1, most_helpers, pool->size()}) : 0;
  if (seats > 0) pool->offer(job, seats);
  job.run();
  if (seats > 0) pool->withdraw(job);
  if (job.failed) std::rethrow_exception(job.failed);
}

}  // namespace qv::parallel
