#include "base/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qv::parallel {

void for_each_index(std::size_t count, std::size_t most_helpers, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex failed_mutex;
  std::exception_ptr failed;
  const auto fail = [&](std::exception_ptr e) {
    const std::lock_guard lock(failed_mutex);
    if (!failed) failed = std::move(e);
    stop.store(true, std::memory_order_relaxed);
  };
  // An exception leaving a thread's function would end the program; it is carried to the caller.
  const auto run = [&] {
    try {
      for (std::size_t i; !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
        work(i);
    } catch (...) {
      fail(std::current_exception());
    }
  };
  const std::size_t helpers =
      std::min<std::size_t>({count - 1, std::max(1u, std::thread::hardware_concurrency()) - 1, most_helpers});
  std::vector<std::thread> threads;
  threads.reserve(helpers);  // so that no thread is running if this throws, and none moves after
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(run);
    } catch (const std::system_error&) {
      break;
    } catch (...) {
      fail(std::current_exception());
      break;
    }
  }
  run();
  for (std::thread& t : threads) t.join();
  if (failed) std::rethrow_exception(failed);
}

}  // namespace qv::parallel
