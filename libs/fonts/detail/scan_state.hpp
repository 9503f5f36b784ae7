#pragma once
// The state of a database's background scan of the system's font folders, shared by the database and
// the scan thread. The database waits for a running scan in its destructor (after asking it to stop),
// so the thread never outlives the database it adds faces to.
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qv::fonts::detail {

struct ScanState {
  std::mutex mutex;  // guards `started` and `running`; never held while the scan works
  std::condition_variable finished;
  bool started = false;
  bool running = false;
  std::atomic<bool> cancel{false};  // read by the scan between files
};

}  // namespace qv::fonts::detail
