#pragma once
// The depth guard of the renderer's recursion (groups, frames holding groups, anchored objects, table
// cells, notes): a document can nest items in one another far deeper than any real one, and an
// anchored frame may show its own story, so every level that may recurse takes one of these first.
#include "doc/limits.hpp"

namespace qv::detail {

class Nesting {
 public:
  // Opens a level on `depth`; false (and nothing to draw) past limits::MAX_NESTING open levels.
  explicit Nesting(int& depth) : depth_(depth) { ++depth_; }
  ~Nesting() { --depth_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

  explicit operator bool() const { return depth_ <= limits::MAX_NESTING; }

 private:
  int& depth_;
};

}  // namespace qv::detail
