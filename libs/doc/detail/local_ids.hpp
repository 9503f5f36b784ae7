#pragma once
// A run of new ids for one collection numbered by its own ids (footnotes, endnotes, editorial notes):
// each next() gives what ids::next_local_id would give over the collection with every id handed out
// so far added, without rescanning the collection per id. Inserting n objects so costs O(m + n) for a
// collection of m, or O((m + n) log m) in the rare case where the largest id is 2^64 − 1.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "doc/ids.hpp"
#include "doc/shared.hpp"

namespace qv::detail {

class LocalIds {
 public:
  explicit LocalIds(std::vector<std::uint64_t> ids) : ids_(std::move(ids)) {
    for (std::uint64_t id : ids_) largest_ = std::max(largest_, id);
  }

  // The ids of the records of a vector of Shared records with an `id`; null entries hold none.
  template <typename T>
  static LocalIds of(const std::vector<Shared<T>>& records) {
    std::vector<std::uint64_t> ids;
    ids.reserve(records.size());
    for (const Shared<T>& r : records) {
      if (r) ids.push_back(r->id);
    }
    return LocalIds(std::move(ids));
  }

  std::uint64_t next() {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (!gaps_) {
      if (ids_.empty()) {
        largest_ = 1;
      } else if (largest_ < kMax) {
        ++largest_;
      } else {
        // The largest id is taken: from now on hand out the gaps from 1 upwards, in order.
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
        gaps_ = true;
      }
      if (!gaps_) {
        ids_.push_back(largest_);
        return largest_;
      }
    }
    while (cursor_ < ids_.size() && ids_[cursor_] < candidate_) ++cursor_;
    while (cursor_ < ids_.size() && ids_[cursor_] == candidate_ && candidate_ < kMax) {
      ++cursor_;
      ++candidate_;
    }
    // Every id below 2^64 − 1 taken: that id, as ids::next_local_id gives.
    if (candidate_ == kMax) return kMax;
    return candidate_++;
  }

 private:
  std::vector<std::uint64_t> ids_;  // every id taken, handed-out ones included
  std::uint64_t largest_ = 0;
  bool gaps_ = false;
  std::uint64_t candidate_ = 1;  // in gap mode: the lowest id that may still be free
  std::size_t cursor_ = 0;       // in gap mode: first sorted id not below candidate_
};

}  // namespace qv::detail
