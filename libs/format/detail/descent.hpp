#pragma once
// The guard of the writers of records that hold records of their own kind (items in groups, stories in
// notes and table cells), so that a model nested to any depth in memory costs bounded stack to write.
#include <cstddef>
#include <utility>

#include "base/json_write.hpp"

namespace qv::format::detail {

// While it lives, one more record of `Kind` is open on this thread, and the writer may descend into it:
// not once the writer has refused (a text writer writes nothing more after a refusal), nor past `most`
// records of this kind open (a tree writer goes on after a refusal, and has no depth limit of its own),
// which refuses with the text `refusal()` gives.
template <typename Kind>
class Descent {
 public:
  template <typename Refusal>
  Descent(json::Writer& w, std::size_t most, Refusal&& refusal) {
    if (!w.ok()) return;
    if (open() >= most) {
      w.refuse(std::forward<Refusal>(refusal)());
      return;
    }
    ++open();
    entered_ = true;
  }
  ~Descent() {
    if (entered_) --open();
  }
  Descent(const Descent&) = delete;
  Descent& operator=(const Descent&) = delete;

  explicit operator bool() const { return entered_; }

 private:
  static std::size_t& open() {
    thread_local std::size_t n = 0;
    return n;
  }
  bool entered_ = false;
};

}  // namespace qv::format::detail
