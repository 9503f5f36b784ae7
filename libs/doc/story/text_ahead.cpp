// Copies of long texts made ahead of their next edit, on a thread of the process's own
// (doc/story/tracked.hpp, detail::copy_text_ahead).
//
// Process-wide state: one slot (the text asked for, the text copied and its copy) behind one mutex,
// and the thread that fills it, started on the first request and never stopped (as the releaser of
// base/release.hpp: no exit path tears down a mutex the thread still waits on). The mutex is a leaf:
// nothing else is locked while it is held, and nothing is copied or freed under it. In a child made
// by fork(), which has no such thread and may have inherited the mutex locked, nothing is asked for
// and nothing taken: every edit there copies for itself.
#include <condition_variable>
#include <memory>
#include <new>
#include <system_error>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

#include "base/release.hpp"
#include "doc/story/tracked.hpp"

namespace qv::detail {
namespace {

class TextAhead {
 public:
  void ask(std::shared_ptr<const std::string> source) {
    std::shared_ptr<const std::string> dropped_source;
    std::shared_ptr<std::string> dropped_copy;
    {
      std::lock_guard lock(mutex_);
      if (source == wish_ || source == copying_ || (source == source_ && copy_)) return;
      // What was made for another text goes: the editing has moved on from it.
      dropped_source = std::move(source_);
      dropped_copy = std::move(copy_);
      source_.reset();
      copy_.reset();
      if (!started_) {
        try {
          std::thread([this] { run(); }).detach();
          started_ = true;
        } catch (const std::system_error&) {
          // No thread to be had: the edits copy for themselves, as they would without this.
          return;
        }
      }
      wish_ = std::move(source);
    }
    changed_.notify_all();
    // A copy no edit took is freed off this thread, as the document states are.
    base::release_later(std::move(dropped_copy));
    base::release_later(std::move(dropped_source));
  }

  std::shared_ptr<std::string> take(const std::string* source) {
    std::shared_ptr<const std::string> held;
    std::shared_ptr<std::string> copy;
    {
      std::lock_guard lock(mutex_);
      if (!copy_ || source_.get() != source) return nullptr;
      held = std::move(source_);
      copy = std::move(copy_);
      source_.reset();
      copy_.reset();
    }
    return copy;
  }

  const std::string* wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !wish_ && !copying_; });
    return copy_.get();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return wish_ != nullptr; });
      std::shared_ptr<const std::string> source = std::move(wish_);
      wish_.reset();
      copying_ = source;
      lock.unlock();
      // With room to grow by a sixteenth, as Tracked's own copies: the edit that takes the copy
      // writes it in place.
      std::shared_ptr<std::string> copy;
      try {
        copy = std::make_shared<std::string>();
        copy->reserve(source->size() + source->size() / 16);
        copy->append(*source);
      } catch (const std::bad_alloc&) {
        // The edit that would have taken it copies for itself, and meets the shortage there.
        copy.reset();
      }
      std::shared_ptr<const std::string> dropped_source;
      std::shared_ptr<std::string> dropped_copy;
      lock.lock();
      copying_.reset();
      if (!wish_ && copy) {
        // A newer wish supersedes this copy before it is ever offered.
        dropped_source = std::exchange(source_, std::move(source));
        dropped_copy = std::exchange(copy_, std::move(copy));
      } else {
        dropped_source = std::move(source);
        dropped_copy = std::move(copy);
      }
      lock.unlock();
      changed_.notify_all();
      dropped_source.reset();
      dropped_copy.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<const std::string> wish_;    // asked for, not yet being copied
  std::shared_ptr<const std::string> source_;  // copied, with its copy
  std::shared_ptr<std::string> copy_;
  std::shared_ptr<const std::string> copying_;  // being copied now
  bool started_ = false;
};

// The process that made the slot: a child made by fork() leaves it alone.
const pid_t kOwner = getpid();

TextAhead* slot() {
  if (getpid() != kOwner) return nullptr;
  // Never destroyed: the thread may be waiting on its mutex while the process ends.
  static TextAhead* const ahead = new TextAhead;
  return ahead;
}

}  // namespace

void copy_text_ahead(std::shared_ptr<const std::string> source) {
  if (!source) return;
  if (TextAhead* s = slot()) s->ask(std::move(source));
}

std::shared_ptr<std::string> take_text_copy(const std::string* source) noexcept {
  TextAhead* s = slot();
  return s ? s->take(source) : nullptr;
}

const std::string* wait_text_copy() {
  TextAhead* s = slot();
  return s ? s->wait() : nullptr;
}

}  // namespace qv::detail
