#pragma once
// A read-only list kept as slices of shared blocks, each slice with a shift applied to its entries on
// reading: what the next composition of a story after an edit makes of the earlier one's per-paragraph
// lists (the paragraph ranges, the paragraph records). The stretches before and after the edit are
// the earlier list's slices, the ones after it shifted by the edit; only what the edit touched is new.
// So making the list after an edit costs by the slices at the edit, not by the story's paragraphs.
//
// `Shift` is a value with a default that shifts nothing, `then` (this shift, then a later one on top),
// `apply` (an entry shifted) and `==`.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace qv::compose::detail {

template <class T, class Shift>
class SharedSlices {
 public:
  // New entries go out in blocks of kBlock (or one adopted whole). No two neighbouring slices both hold fewer than kSmall
  // entries (two such are copied into one), so a list holds at most 2 × size / kSmall + 1 slices
  // however many edits it went through, and an edit copies at most 2 × kSmall entries to keep it so.
  static constexpr std::size_t kBlock = 1024;
  static constexpr std::size_t kSmall = 32;

  SharedSlices() = default;
  // One block of the entries, unshifted.
  explicit SharedSlices(std::vector<T> entries) {
    const std::size_t n = entries.size();
    push({std::make_shared<const std::vector<T>>(std::move(entries)), 0, n, Shift{}});
  }

  std::size_t size() const noexcept { return ends_.empty() ? 0 : ends_.back(); }
  bool empty() const noexcept { return size() == 0; }
  std::size_t slices() const noexcept { return slices_.size(); }

  // Entry i as its block holds it, and the shift it is read with (i < size()).
  struct Held {
    const T& entry;
    const Shift& shift;
  };
  Held held(std::size_t i) const {
    const std::size_t k = slice_of(i);
    const Slice& s = slices_[k];
    return {(*s.block)[s.from + (i - begin_of(k))], s.shift};
  }
  // Reads one list's entries, mostly one after another, on one thread: the slice the last read found
  // is kept, so that reading the entries next to it finds theirs without a search. The list must
  // outlive it unchanged.
  class Reader {
   public:
    explicit Reader(const SharedSlices& list) : list_(&list) {}
    std::size_t size() const noexcept { return list_->size(); }
    // Inline where it is read: a resumed run reads a few entries a paragraph, nearly all found in
    // the slice kept.
    [[gnu::always_inline]] Held held(std::size_t i) const {
      if (i - begin_ >= end_ - begin_) find(i);  // also when i lies before begin_
      return {first_[i - begin_], *shift_};
    }
    // Entry i, shifted.
    [[gnu::always_inline]] T operator[](std::size_t i) const {
      const Held h = held(i);
      return h.shift.apply(h.entry);
    }

   private:
    void find(std::size_t i) const {
      const std::size_t k = list_->slice_of(i);
      const Slice& s = list_->slices_[k];
      begin_ = list_->begin_of(k);
      end_ = list_->ends_[k];
      first_ = s.block->data() + s.from;
      shift_ = &s.shift;
    }

    const SharedSlices* list_;
    mutable std::size_t begin_ = 0, end_ = 0;  // the slice found last holds entries [begin_, end_)
    mutable const T* first_ = nullptr;
    mutable const Shift* shift_ = nullptr;
  };

  // Entry i, shifted.
  T operator[](std::size_t i) const {
    const Held h = held(i);
    return h.shift.apply(h.entry);
  }
  T back() const { return (*this)[size() - 1]; }

  // The heap bytes held: each block counted whole once, even where other lists share it.
  std::size_t bytes() const noexcept {
    std::size_t n = slices_.capacity() * sizeof(Slice) + ends_.capacity() * sizeof(std::size_t);
    for (std::size_t k = 0; k < slices_.size(); ++k) {
      const auto same = [&](const Slice& s) { return s.block == slices_[k].block; };
      if (std::none_of(slices_.begin(), slices_.begin() + static_cast<std::ptrdiff_t>(k), same))
        n += slices_[k].block->capacity() * sizeof(T);
    }
    return n;
  }

  // Makes a list entry by entry and stretch by stretch, in order.
  class Builder {
   public:
    void add(T entry) { emplace(std::move(entry)); }
    // The next new entry, made in place from `args`.
    template <class... Args>
    void emplace(Args&&... args) {
      pending_.emplace_back(std::forward<Args>(args)...);
      // A long stretch of new entries goes out a block at a time, so that it is not held twice.
      if (pending_.size() >= kBlock) settle_pending();
    }
    // `entries` as the next ones, taken over as one block of their own whatever their number.
    void adopt(std::vector<T>&& entries) {
      settle_pending();
      const std::size_t n = entries.size();
      out_.push({std::make_shared<const std::vector<T>>(std::move(entries)), 0, n, Shift{}});
    }
    // Entries [first, last) of `from` as the next ones, each shifted by `shift` on top of its own:
    // shared, slice by slice.
    void take(const SharedSlices& from, std::size_t first, std::size_t last, const Shift& shift) {
      last = std::min(last, from.size());
      if (first >= last) return;
      settle_pending();
      for (std::size_t k = from.slice_of(first); first < last; ++k) {
        const Slice& s = from.slices_[k];
        const std::size_t begin = from.begin_of(k), stop = std::min(from.ends_[k], last);
        out_.push({s.block, s.from + (first - begin), stop - first, s.shift.then(shift)});
        first = stop;
      }
    }
    SharedSlices finish() {
      settle_pending();
      return std::move(out_);
    }

   private:
    void settle_pending() {
      if (pending_.empty()) return;
      const std::size_t n = pending_.size();
      out_.push({std::make_shared<const std::vector<T>>(std::move(pending_)), 0, n, Shift{}});
      pending_.clear();
    }

    std::vector<T> pending_;
    SharedSlices out_;
  };

 private:
  struct Slice {
    std::shared_ptr<const std::vector<T>> block;
    std::size_t from = 0;   // the slice's first entry in the block
    std::size_t count = 0;
    Shift shift;
  };

  std::size_t slice_of(std::size_t i) const {
    return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), i) - ends_.begin());
  }
  std::size_t begin_of(std::size_t k) const { return k == 0 ? 0 : ends_[k - 1]; }

  void push(Slice s) {
    if (s.count == 0) return;
    if (!slices_.empty()) {
      Slice& last = slices_.back();
      // The slice goes on where the last one ends, alike: one slice.
      if (last.block == s.block && last.from + last.count == s.from && last.shift == s.shift) {
        last.count += s.count;
        ends_.back() += s.count;
        return;
      }
      // Two short neighbours become one block of their own.
      if (last.count < kSmall && s.count < kSmall) {
        std::vector<T> joined;
        joined.reserve(last.count + s.count);
        for (std::size_t i = 0; i < last.count; ++i) joined.push_back(last.shift.apply((*last.block)[last.from + i]));
        for (std::size_t i = 0; i < s.count; ++i) joined.push_back(s.shift.apply((*s.block)[s.from + i]));
        slices_.pop_back();
        ends_.pop_back();
        const std::size_t n = joined.size();
        push({std::make_shared<const std::vector<T>>(std::move(joined)), 0, n, Shift{}});
        return;
      }
    }
    ends_.push_back(size() + s.count);
    slices_.push_back(std::move(s));
  }

  std::vector<Slice> slices_;
  std::vector<std::size_t> ends_;  // the entry after each slice's last
};

}  // namespace qv::compose::detail
