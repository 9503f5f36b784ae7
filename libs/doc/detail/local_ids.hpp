#pragma once
// Runs of new ids for the collections of a story that are numbered by their own ids.
//
// LocalIds: a run of new ids for one collection numbered by its own ids (footnotes, endnotes, editorial notes):
// each next() gives what ids::next_local_id would give over the collection with every id handed out
// so far added, without rescanning the collection per id. Inserting n objects so costs O(m + n) for a
// collection of m, or O((m + n) log m) in the rare case where the largest id is 2^64 − 1.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "doc/ids.hpp"
#include "doc/shared.hpp"
#include "doc/shared_list.hpp"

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
  template <typename T>
  static LocalIds of(const SharedList<Shared<T>>& records) {
    return of(records.get());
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

// A run of new text-anchor ids for one story: each next() gives what Story::next_anchor_id would give
// with every id handed out so far added to the story's anchors.
class AnchorIds {
 public:
  static constexpr unsigned kShift = 24;  // a story's anchors carry its id above the low 24 bits

  // The name an anchor the text edits make gets: "Anchor " and the id's low 24 bits in decimal.
  static std::string default_name(std::uint64_t id) {
    return "Anchor " + std::to_string(id & ((std::uint64_t{1} << kShift) - 1));
  }

  template <typename T>
  AnchorIds(std::uint64_t story, const std::vector<Shared<T>>& anchors, std::uint64_t largest_elsewhere)
      : story_(story), largest_(largest_elsewhere) {
    ids_.reserve(anchors.size());
    for (const Shared<T>& a : anchors) {
      if (a) add(a->id);
    }
    // Story id 0 is every nested story's (a footnote's or endnote's text, a table cell's): block 0 is
    // shared by all of them, so an id of that block known elsewhere counts as taken here, or the first
    // anchor of every note would get 1.
    if (story_ == 0 && largest_elsewhere != 0 && (largest_elsewhere >> kShift) == 0) {
      largest_own_ = std::max(largest_own_.value_or(0), largest_elsewhere);
    }
  }

  std::uint64_t next() {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The story's block: story × 2^24 + 1 up to story × 2^24 + 2^24 − 1. From story 2^40 on it does
    // not fit in 64 bits, and once it is full the next id would fall into the next story's block.
    if (story_ < (std::uint64_t{1} << (64 - kShift))) {
      const std::uint64_t first = (story_ << kShift) + 1;
      std::uint64_t candidate = first;
      if (largest_own_) candidate = *largest_own_ < kMax ? std::max(first, *largest_own_ + 1) : 0;
      if (candidate != 0 && (candidate >> kShift) == story_) return add(candidate);
    }
    // Past the block: one above every anchor id known, so none repeats.
    if (!gaps_ && largest_ < kMax) return add(largest_ + 1);
    // Even that is taken: the lowest free ids of this story from 1.
    if (!gaps_) gaps_.emplace(std::move(ids_));
    return gaps_->next();
  }

 private:
  std::uint64_t add(std::uint64_t id) {
    largest_ = std::max(largest_, id);
    if ((id >> kShift) == story_) largest_own_ = std::max(largest_own_.value_or(0), id);
    ids_.push_back(id);
    return id;
  }

  std::uint64_t story_;
  std::uint64_t largest_;                     // over this story's anchors and the rest of the document
  std::optional<std::uint64_t> largest_own_;  // over the anchors carrying this story's id
  std::vector<std::uint64_t> ids_;            // this story's anchor ids, handed-out ones included
  std::optional<LocalIds> gaps_;
};

}  // namespace qv::detail
