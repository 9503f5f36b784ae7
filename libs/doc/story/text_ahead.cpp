// Copies of long texts made ahead of their next edit, on a thread of the process's own
// (doc/story/tracked.hpp, detail::copy_text_ahead).
//
// Process-wide state: one slot (the text asked for, the text copied and its copy) behind one mutex,
// and the thread that fills it, started on the first request and never stopped (as the releaser of
// base/release.hpp: no exit path tears down a mutex the thread still waits on). The mutex is a leaf:
// nothing else is locked while it is held, and nothing is copied or freed under it. In a child made
// by fork(), which has no such thread and may have inherited the mutex locked, nothing is asked for
// and nothing taken: every edit there copies for itself.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/forked.hpp"
#include "base/release.hpp"
#include "doc/story/tracked.hpp"

namespace qv::detail {
namespace {

// What a copy is asked for or made of: the content, and the shape the copy is made in.
struct Request {
  std::shared_ptr<const std::string> source;
  std::size_t caret = 0;
  std::ptrdiff_t growth = 0;

  bool same(const Request& o) const { return source == o.source && caret == o.caret && growth == o.growth; }
};

// The shape a request can be made in: a shift that moves the text before the caret, or past either
// end, is made as an unshaped copy.
Request fitted(Request r) {
  const std::size_t size = r.source->size();
  if (r.caret > size || (r.growth < 0 && r.caret < static_cast<std::size_t>(-r.growth))) r.growth = 0;
  if (r.growth == 0) r.caret = 0;
  return r;
}

// The copy of `r.source`, with the text from the caret on standing `r.growth` bytes further on; the
// bytes a growth opens are zero until the edit writes them. Room to grow by a sixteenth, as Tracked's
// own copies keep.
std::shared_ptr<std::string> make_copy(const Request& r) {
  const std::string& from = *r.source;
  auto copy = std::make_shared<std::string>();
  copy->reserve(from.size() + from.size() / 16 + 64);
  if (r.growth >= 0) {
    copy->append(from, 0, r.caret);
    copy->append(static_cast<std::size_t>(r.growth), '\0');
    copy->append(from, r.caret, std::string::npos);
  } else {
    copy->append(from, 0, r.caret - static_cast<std::size_t>(-r.growth));
    copy->append(from, r.caret, std::string::npos);
  }
  return copy;
}

// Makes `copy`, a copy of `r.source` in the shape `r` names, the result of replacing `removed` bytes
// at `at` by `added` ones but for those `added` bytes, which the caller writes. The copy holds the
// source's bytes before the shape's gap at their own places, those from the caret on `r.growth`
// further on, and none of the bytes a negative growth left out; each stretch of the result whose
// bytes do not already stand where the result wants them is copied once from the source (never
// moved within the copy, so no stretch can overwrite one still to be read). Returns the bytes
// written: none for an edit in the copy's shape.
std::size_t fill(std::string& copy, const Request& r, std::size_t at, std::size_t removed, std::size_t added) {
  const std::string& from = *r.source;
  const std::size_t size = from.size();
  const std::size_t caret = r.caret;
  const std::size_t kept = r.growth < 0 ? caret - static_cast<std::size_t>(-r.growth) : caret;
  copy.resize(size - removed + added);
  std::size_t written = 0;
  // The source's bytes [lo, hi), which the result wants `shift` bytes further on.
  const auto place = [&](std::size_t lo, std::size_t hi, std::ptrdiff_t shift) {
    // Where the copy holds them: in place before `kept`, not at all up to the caret, `growth` on
    // from it.
    struct Zone {
      std::size_t lo, hi;
      bool held;
      std::ptrdiff_t offset;
    };
    const Zone zones[] = {{0, kept, true, 0}, {kept, caret, false, 0}, {caret, size, true, r.growth}};
    for (const Zone& z : zones) {
      const std::size_t a = std::max(lo, z.lo);
      const std::size_t b = std::min(hi, z.hi);
      if (a >= b || (z.held && z.offset == shift)) continue;
      std::memcpy(copy.data() + static_cast<std::ptrdiff_t>(a) + shift, from.data() + a, b - a);
      written += b - a;
    }
  };
  place(0, at, 0);
  place(at + removed, size, static_cast<std::ptrdiff_t>(added) - static_cast<std::ptrdiff_t>(removed));
  return written;
}

class TextAhead {
 public:
  void ask(Request wanted) {
    wanted = fitted(std::move(wanted));
    Request dropped;
    std::shared_ptr<std::string> dropped_copy;
    {
      std::lock_guard lock(mutex_);
      if ((wish_.source && wanted.same(wish_)) || (copying_.source && wanted.same(copying_)) ||
          (copy_ && wanted.same(made_))) {
        return;
      }
      // What was made for another text or shape goes: the editing has moved on from it.
      dropped = std::exchange(made_, Request{});
      dropped_copy = std::move(copy_);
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
      wish_ = std::move(wanted);
    }
    changed_.notify_all();
    // A copy no edit took is freed off this thread, as the document states are.
    base::release_later(std::move(dropped_copy));
    base::release_later(std::move(dropped.source));
  }

  // The copy for an edit of `source` replacing `removed` bytes at `at` by `added`, made that edit's
  // result but for the `added` bytes.
  std::shared_ptr<std::string> take(const std::string* source, std::size_t at, std::size_t removed, std::size_t added) {
    Request held;
    std::shared_ptr<std::string> copy;
    {
      std::unique_lock lock(mutex_);
      // A copy of this very content under way ends sooner than one begun now would: it is waited for.
      changed_.wait(lock, [&] { return copying_.source.get() != source; });
      if (!copy_ || made_.source.get() != source) return nullptr;
      held = std::exchange(made_, Request{});
      copy = std::move(copy_);
      copy_.reset();
    }
    try {
      // Counted only for a copy made in an edit's shape: an unshaped copy taken for a replacement of
      // as many bytes as it removes writes none either, yet met no shape.
      const std::size_t written = fill(*copy, held, at, removed, added);
      if (held.growth != 0 && written == 0) shaped_taken_.fetch_add(1, std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
      // No room for the edit's result (it grows the text past the room the copy keeps; fill fails
      // before it writes): the edit copies for itself, and meets the shortage there.
      return nullptr;
    }
    return copy;
  }

  void drop(const std::string* source) {
    Request wish;
    Request held;
    std::shared_ptr<std::string> copy;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return copying_.source.get() != source; });
      if (wish_.source.get() == source) wish = std::exchange(wish_, Request{});
      if (made_.source.get() == source) {
        held = std::exchange(made_, Request{});
        copy = std::move(copy_);
        copy_.reset();
      }
    }
    base::release_later(std::move(copy));
  }

  std::size_t shaped_taken() const noexcept { return shaped_taken_.load(std::memory_order_relaxed); }

  const std::string* wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !wish_.source && !copying_.source; });
    return copy_.get();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return wish_.source != nullptr; });
      Request r = std::exchange(wish_, Request{});
      copying_ = r;
      lock.unlock();
      std::shared_ptr<std::string> copy;
      try {
        copy = make_copy(r);
      } catch (const std::bad_alloc&) {
        // The edit that would have taken it copies for itself, and meets the shortage there.
        copy.reset();
      }
      Request dropped;
      std::shared_ptr<std::string> dropped_copy;
      lock.lock();
      copying_ = Request{};
      if (!wish_.source && copy) {
        dropped = std::exchange(made_, std::move(r));
        dropped_copy = std::exchange(copy_, std::move(copy));
      } else {
        // A newer wish came while copying, or the copy failed: this copy is never offered.
        dropped = std::move(r);
        dropped_copy = std::move(copy);
      }
      lock.unlock();
      changed_.notify_all();
      dropped = Request{};
      dropped_copy.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Request wish_;     // asked for, not yet being copied
  Request copying_;  // being copied now
  Request made_;     // copied, with its copy
  std::shared_ptr<std::string> copy_;
  bool started_ = false;
  std::atomic<std::size_t> shaped_taken_{0};
};

// A child made by fork() leaves the slot alone. The first call comes before the thread is started,
// as the fork check asks.
TextAhead* slot() {
  if (base::in_forked_child()) return nullptr;
  // Never destroyed: the thread may be waiting on its mutex while the process ends.
  static TextAhead* const ahead = new TextAhead;
  return ahead;
}

}  // namespace

void copy_text_ahead(std::shared_ptr<const std::string> source, std::size_t caret, std::ptrdiff_t growth) {
  if (!source) return;
  if (TextAhead* s = slot()) s->ask(Request{std::move(source), caret, growth});
}

void drop_text_copy(const std::string* source) noexcept {
  if (TextAhead* s = slot()) s->drop(source);
}

TextWriteInPlace*& text_write_in_place() noexcept {
  thread_local TextWriteInPlace* grant = nullptr;
  return grant;
}

std::size_t shaped_copies_taken() noexcept {
  TextAhead* s = slot();
  return s ? s->shaped_taken() : 0;
}

std::shared_ptr<std::string> take_text_copy(const std::string* source, std::size_t at, std::size_t removed,
                                            std::size_t added) noexcept {
  TextAhead* s = slot();
  return s ? s->take(source, at, removed, added) : nullptr;
}

std::shared_ptr<std::string> take_text_copy(const std::string* source) noexcept {
  return take_text_copy(source, 0, 0, 0);
}

const std::string* wait_text_copy() {
  TextAhead* s = slot();
  return s ? s->wait() : nullptr;
}

}  // namespace qv::detail
