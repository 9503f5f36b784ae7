#pragma once
// A value each thread keeps for itself from one call to the next (a parser's buffers, a walk's stack),
// held in a block on the heap that a process-wide list links as well as the thread's own storage.
//
// Why the list: the leak check at exit reads a live thread's stack and thread-local storage only when
// it finds the thread by its kernel id, and the sanitizer runtime of g++ 12 takes the first record it
// has with that id, ended threads' records included (it never drops them). Ids come round after
// pid_max of them (32768 on the build machines, several times a run on a busy one), so a thread
// started late in a long test binary is now and then skipped ("not found in registry"), and what only
// its storage pointed at was reported as lost after every test had passed. Linked from a global, the
// block is seen whatever the check makes of the thread.
//
// Process-wide state: one list per kept type, under its own mutex, taken only when a thread makes its
// value or ends, with nothing else held.
#include <mutex>
#include <new>

namespace qv::base::detail {

template <class T>
class ThreadKept {
 public:
  // The calling thread's value, made (value-initialised) at its first call; null once the thread's
  // destructors have destroyed it (a call from a destructor that runs after it, as the thread ends,
  // must make do without), or when there is no memory for it.
  static T* get() noexcept {
    if (gone_) return nullptr;
    thread_local ThreadKept holder;
    if (!holder.node_) {
      holder.node_ = new (std::nothrow) Node;
      if (!holder.node_) return nullptr;
      const std::lock_guard lock(mutex_);
      holder.node_->next = head_;
      if (head_) head_->prev = holder.node_;
      head_ = holder.node_;
    }
    return &holder.node_->value;
  }

  ThreadKept(const ThreadKept&) = delete;
  ThreadKept& operator=(const ThreadKept&) = delete;

 private:
  struct Node {
    T value{};
    Node* prev = nullptr;
    Node* next = nullptr;
  };

  ThreadKept() = default;
  ~ThreadKept() {
    gone_ = true;
    if (!node_) return;
    {
      const std::lock_guard lock(mutex_);
      if (node_->prev) node_->prev->next = node_->next;
      else head_ = node_->next;
      if (node_->next) node_->next->prev = node_->prev;
    }
    delete node_;
  }

  Node* node_ = nullptr;
  static inline thread_local bool gone_ = false;
  static inline std::mutex mutex_;
  static inline Node* head_ = nullptr;  // the live threads' blocks, newest first
};

}  // namespace qv::base::detail
