#pragma once
// A composition run's per-frame values (its frames, and beside them each frame's shading and the
// lines its decorations follow), one per frame spec of the thread and indexed by thread position,
// made on first use. A run resumed after an edit touches the frames from the edit to where the
// layout settles, a few of a long thread: it makes those, not one for every frame, and not the
// frames between two it makes that it never asks for (those a table's rows pass through as they
// went before, shared with the earlier composition).
#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "compose/composed.hpp"
#include "compose/frame_spec.hpp"

namespace qv::compose::detail {

// A fresh value for frame spec `spec`: a frame with its id and writing direction, nothing else for
// the others.
inline void made_for(FrameText& frame, const FrameSpec& spec) {
  frame.frame = spec.frame;
  frame.vertical = spec.vertical;
}
template <class T>
void made_for(T&, const FrameSpec&) {}

template <class T>
class FrameWindow {
 public:
  FrameWindow() = default;
  explicit FrameWindow(const std::vector<FrameSpec>& specs) : specs_(&specs) {}
  // Moved, the values stay where they are (a deque's move takes its blocks over), and so the index
  // stays right; a copy would index the values of the window copied.
  FrameWindow(FrameWindow&&) = default;
  FrameWindow& operator=(FrameWindow&&) = default;
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;

  std::size_t size() const noexcept { return specs_ ? specs_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  // The value of frame f (f < size()), made when it is first asked for. Made values stay where
  // they are: a reference to one lives as long as the window.
  T& operator[](std::size_t f) { return at(f); }
  // A frame not made yet reads as a fresh one; it is made here too.
  const T& operator[](std::size_t f) const { return at(f); }
  // The frames made lie in [first(), last()); none when first() == last(). A frame in between
  // may not be made (made()).
  std::size_t first() const noexcept { return first_; }
  std::size_t last() const noexcept { return first_ + index_.size(); }
  // Whether frame f's value has been made: one not made reads as a fresh one, so a walk over the
  // frames that only looks for what the run put in them passes it by without making it.
  bool made(std::size_t f) const noexcept {
    const std::size_t i = f - first_;  // wraps round for f < first_
    return i < index_.size() && index_[i] != nullptr;
  }
  // The first frame from f on, before `to`, whose value has been made; `to` when none. The frames a
  // table's rows passed, never made, are passed over in the index alone.
  std::size_t next_made(std::size_t f, std::size_t to) const noexcept {
    const std::size_t end = std::min(to, last());
    for (f = std::max(f, first_); f < end; ++f)
      if (index_[f - first_]) return f;
    return to;
  }

 private:
  // A run asks for the frame it sets lines in many times a line: a frame made already is found
  // here, inline, and only making one goes through make.
  T& at(std::size_t f) const {
    const std::size_t i = f - first_;  // wraps round for f < first_
    return i < index_.size() && index_[i] ? *index_[i] : make(f);
  }
  // Makes frame f's value alone; the frames between it and those made stay unmade until asked for.
  [[gnu::noinline]] T& make(std::size_t f) const {
    if (index_.empty()) {
      first_ = f;
      // A run mostly goes on to the frames after the first it makes: room in the index for a few of
      // them at once, rather than the index grown frame by frame.
      constexpr std::size_t kFramesAhead = 16;
      index_.reserve(std::min(size() - std::min(f, size()), kFramesAhead));
    }
    if (f < first_) {
      index_.insert(index_.begin(), first_ - f, nullptr);
      first_ = f;
    }
    if (f >= last()) index_.resize(f - first_ + 1, nullptr);
    if (!made_) made_.emplace();
    T& made = made_->emplace_back();
    made_for(made, (*specs_)[f]);
    index_[f - first_] = &made;
    return made;
  }

  const std::vector<FrameSpec>* specs_ = nullptr;
  // Making a value leaves the window's contents as they read: a frame not made reads as made. The
  // values stand in the order made (a deque keeps them where they are as it grows). The deque is
  // made with the first value: an empty one holds a block and its map already, and a run keeps
  // four windows, most of which a story without shading or decorations never asks of.
  mutable std::optional<std::deque<T>> made_;
  // Per frame from first_ on, its value or null when not made: a deque's index is found by a
  // division by its block's length, a few times a line.
  mutable std::vector<T*> index_;
  mutable std::size_t first_ = 0;
};

using RunFrames = FrameWindow<FrameText>;

}  // namespace qv::compose::detail
