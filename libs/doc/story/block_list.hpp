#pragma once
// A list held in shared blocks of up to kMaxBlock elements, copy-on-write as the document's parts are
// (doc/shared.hpp): a copy copies a pointer per block, and a write first makes the block it reaches
// this list's own when another copy holds it. A story's paragraph formats sit in one: an Enter in a
// story of 100,000 paragraphs copies the one block it writes, not every format, and two states of the
// story share every block the edit between them left alone (shared_prefix, shared_suffix), so the
// undo history compares only the blocks that differ.
//
// Reads see a plain sequence, as the std::vector the list replaces. Blocks vary in length (an
// insertion grows its block, which splits past kMaxBlock; an erasure shrinks it, and a block left
// short joins a neighbour), so `starts_` holds where each begins; an index finds its block from a
// guess at kBlock elements a block, then by a binary search when the guess is more than a block or
// two away. Invariants: no block is empty; starts_[0] is 0 and starts_[k + 1] is starts_[k] plus the
// length of block k; size_ is the sum of the lengths. The non-const iterators, like operator[], make
// each block they reach the list's own: loops that only read take the list as const.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "doc/index_iterator.hpp"
#include "doc/shared.hpp"

namespace qv {

template <class T>
class BlockList : public IndexedList<BlockList<T>, T> {
  using Sequence = IndexedList<BlockList<T>, T>;

 public:
  using typename Sequence::const_iterator;
  using typename Sequence::iterator;
  // The length of a block as assign() builds them, and the most one may grow to before it splits.
  static constexpr std::size_t kBlock = 64;
  static constexpr std::size_t kMaxBlock = 2 * kBlock;
  // Marks the list for Tracked (doc/story/tracked.hpp), whose copies and replacements then work on
  // the blocks instead of element by element.
  static constexpr bool kBlocked = true;
  using Block = std::vector<T>;

  BlockList() = default;
  // Implicit, so that a list is still made and assigned from a vector.
  BlockList(std::vector<T> items) { assign_vector(std::move(items)); }
  BlockList(std::initializer_list<T> items) { assign_vector(std::vector<T>(items)); }
  explicit BlockList(std::size_t n) { assign_vector(std::vector<T>(n)); }
  BlockList(std::size_t n, const T& item) { assign_vector(std::vector<T>(n, item)); }
  template <class It>
    requires(!std::is_integral_v<It>)
  BlockList(It first, It last) {
    assign_vector(std::vector<T>(first, last));
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // Elements are held in blocks: there is no room beyond them to report or to reserve.
  std::size_t capacity() const noexcept { return size_; }
  void reserve(std::size_t) noexcept {}
  void shrink_to_fit() noexcept {}

  const T& operator[](std::size_t i) const noexcept {
    const std::size_t k = block_of(i);
    return (*blocks_[k])[i - starts_[k]];
  }
  T& operator[](std::size_t i) {
    const std::size_t k = block_of(i);
    return make_mut(blocks_[k])[i - starts_[k]];
  }
  const T& at(std::size_t i) const { return (*this)[check(i)]; }
  T& at(std::size_t i) { return (*this)[check(i)]; }
  const T& front() const { return blocks_.front()->front(); }
  T& front() { return make_mut(blocks_.front()).front(); }
  const T& back() const { return blocks_.back()->back(); }
  T& back() { return make_mut(blocks_.back()).back(); }

  // Calls `visit` on every element in order, a block at a time (cheaper than indexing each).
  template <class F>
  void for_each(F&& visit) const {
    for (const Shared<Block>& b : blocks_) {
      for (const T& item : *b) visit(item);
    }
  }

  // Calls `visit` on every block in order, the very block each copy sharing it holds: for telling
  // what several lists hold apart from what they share.
  template <class F>
  void for_each_block(F&& visit) const {
    for (const Shared<Block>& b : blocks_) visit(*b);
  }

  void clear() noexcept {
    blocks_.clear();
    starts_.clear();
    size_ = 0;
  }
  void assign(std::size_t n, const T& item) { assign_vector(std::vector<T>(n, item)); }
  template <class It>
    requires(!std::is_integral_v<It>)
  void assign(It first, It last) {
    assign_vector(std::vector<T>(first, last));
  }
  void assign(std::initializer_list<T> items) { assign_vector(std::vector<T>(items)); }
  BlockList& operator=(std::vector<T> items) {
    assign_vector(std::move(items));
    return *this;
  }
  BlockList& operator=(std::initializer_list<T> items) {
    assign_vector(std::vector<T>(items));
    return *this;
  }

  // The elements as one vector.
  std::vector<T> to_vector() const {
    std::vector<T> out;
    out.reserve(size_);
    for (const Shared<Block>& b : blocks_) out.insert(out.end(), b->begin(), b->end());
    return out;
  }

  void push_back(T item) { emplace_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (blocks_.empty() || blocks_.back()->size() >= kBlock) {
      starts_.push_back(size_);
      blocks_.push_back(std::make_shared<Block>());
    }
    Block& b = make_mut(blocks_.back());
    T& made = b.emplace_back(std::forward<Args>(args)...);
    ++size_;
    return made;
  }
  void pop_back() { erase_range(size_ - 1, size_); }
  void resize(std::size_t n) { resize(n, T{}); }
  void resize(std::size_t n, const T& item) {
    if (n < size_) {
      erase_range(n, size_);
    } else {
      while (size_ < n) push_back(item);
    }
  }

  // `removed` elements at `at` give way to `added`: only the blocks they lie in are written (made
  // this list's own first), and the blocks after them move in `starts_`.
  void replace(std::size_t at, std::size_t removed, std::span<const T> added) {
    erase_range(at, at + removed);
    insert_span(at, added);
  }

  iterator insert(const_iterator at, const T& item) {
    insert_span(at.index(), std::span<const T>(&item, 1));
    return {this, at.index()};
  }
  iterator insert(const_iterator at, T&& item) {
    const std::size_t i = at.index();
    const std::size_t k = block_for_insert(i);
    Block& b = make_mut(blocks_[k]);
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(i - starts_[k]), std::move(item));
    grew(k, 1);
    return {this, i};
  }
  iterator insert(const_iterator at, std::size_t n, const T& item) {
    const std::vector<T> items(n, item);
    insert_span(at.index(), items);
    return {this, at.index()};
  }
  template <class It>
    requires(!std::is_integral_v<It>)
  iterator insert(const_iterator at, It first, It last) {
    const std::vector<T> items(first, last);
    insert_span(at.index(), items);
    return {this, at.index()};
  }
  iterator erase(const_iterator first, const_iterator last) {
    erase_range(first.index(), last.index());
    return {this, first.index()};
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }

  // How many leading elements lie in blocks that `other` holds at the same places: the very same
  // records in both, nothing to compare.
  std::size_t shared_prefix(const BlockList& other) const noexcept {
    std::size_t k = 0;
    while (k < blocks_.size() && k < other.blocks_.size() && blocks_[k] == other.blocks_[k] &&
           starts_[k] == other.starts_[k]) {
      ++k;
    }
    return k < blocks_.size() ? starts_[k] : size_;
  }
  // The same for the trailing elements, counted from the ends.
  std::size_t shared_suffix(const BlockList& other) const noexcept {
    std::size_t n = 0;
    std::size_t a = blocks_.size();
    std::size_t b = other.blocks_.size();
    while (a > 0 && b > 0 && blocks_[a - 1] == other.blocks_[b - 1] && size_ - starts_[a - 1] == other.size_ - other.starts_[b - 1]) {
      n = size_ - starts_[a - 1];
      --a;
      --b;
    }
    return n;
  }

  friend bool operator==(const BlockList& a, const BlockList& b) {
    if (a.size_ != b.size_) return false;
    const std::size_t p = a.shared_prefix(b);
    const std::size_t s = std::min(a.shared_suffix(b), a.size_ - p);
    for (std::size_t i = p; i < a.size_ - s; ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }
  friend bool operator==(const BlockList& a, const std::vector<T>& b) {
    return a.size_ == b.size() && std::equal(b.begin(), b.end(), a.begin());
  }

 private:
  std::size_t check(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("BlockList::at");
    return i;
  }

  void assign_vector(std::vector<T> items) {
    clear();
    if (items.empty()) return;
    blocks_.reserve((items.size() + kBlock - 1) / kBlock);
    starts_.reserve(blocks_.capacity());
    cut_into_blocks(items, 0, blocks_, starts_);
    size_ = items.size();
  }
  // Moves ITEMS into blocks of kBlock (the last shorter) at the ends of BLOCKS and STARTS, the first
  // starting at START.
  static void cut_into_blocks(std::vector<T>& items, std::size_t start, std::vector<Shared<Block>>& blocks,
                              std::vector<std::size_t>& starts) {
    for (std::size_t from = 0; from < items.size(); from += kBlock) {
      const std::size_t to = std::min(items.size(), from + kBlock);
      auto block = std::make_shared<Block>();
      block->reserve(to - from);
      block->insert(block->end(), std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(from)),
                    std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(to)));
      starts.push_back(start + from);
      blocks.push_back(std::move(block));
    }
  }

  // The block holding element i (i < size_): from the guess i / kBlock, stepping while it is near,
  // else by a binary search over `starts_`.
  std::size_t block_of(std::size_t i) const noexcept {
    const std::size_t n = blocks_.size();
    std::size_t k = std::min(i / kBlock, n - 1);
    for (int step = 0; step < 3; ++step) {
      if (starts_[k] > i) {
        --k;
      } else if (k + 1 < n && starts_[k + 1] <= i) {
        ++k;
      } else {
        return k;
      }
    }
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), i);
    return static_cast<std::size_t>(it - starts_.begin()) - 1;
  }

  // The index of the block an insertion at i goes into (a new one on an empty list): the block
  // holding i, or the last block when i is the end.
  std::size_t block_for_insert(std::size_t i) {
    if (blocks_.empty()) {
      blocks_.push_back(std::make_shared<Block>());
      starts_.push_back(0);
    }
    return i >= size_ ? blocks_.size() - 1 : block_of(i);
  }

  // Block k grew by n: the blocks after it move, and a block past kMaxBlock splits into blocks of
  // kBlock.
  void grew(std::size_t k, std::size_t n) {
    size_ += n;
    for (std::size_t j = k + 1; j < starts_.size(); ++j) starts_[j] += n;
    if (blocks_[k]->size() <= kMaxBlock) return;
    Block whole = std::move(make_mut(blocks_[k]));
    const std::size_t start = starts_[k];
    std::vector<Shared<Block>> parts;
    std::vector<std::size_t> part_starts;
    cut_into_blocks(whole, start, parts, part_starts);
    blocks_[k] = std::move(parts.front());
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(k) + 1, std::make_move_iterator(parts.begin() + 1),
                   std::make_move_iterator(parts.end()));
    starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(k) + 1, part_starts.begin() + 1, part_starts.end());
  }

  void insert_span(std::size_t i, std::span<const T> added) {
    if (added.empty()) return;
    i = std::min(i, size_);
    const std::size_t k = block_for_insert(i);
    Block& b = make_mut(blocks_[k]);
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(i - starts_[k]), added.begin(), added.end());
    grew(k, added.size());
  }

  // Removes the elements [from, to): the blocks wholly inside go, the one or two it cuts into are
  // made this list's own and shortened, and a block left short joins its neighbour when the two fit
  // in one.
  void erase_range(std::size_t from, std::size_t to) {
    to = std::min(to, size_);
    if (from >= to) return;
    std::size_t k = block_of(from);
    std::size_t first_kept = k;  // the block that now holds `from`, for joining below
    std::size_t gone = 0;
    std::size_t start = starts_[k];  // where block k starts before the erasure
    while (k < blocks_.size() && start < to) {
      const std::size_t len = blocks_[k]->size();
      const std::size_t lo = std::max(from, start) - start;
      const std::size_t hi = std::min(to, start + len) - start;
      starts_[k] = start - gone;
      if (lo == 0 && hi == len) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(k));
        starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(k));
        gone += len;
        start += len;
        continue;
      }
      Block& b = make_mut(blocks_[k]);
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(lo), b.begin() + static_cast<std::ptrdiff_t>(hi));
      gone += hi - lo;
      start += len;
      ++k;
    }
    for (std::size_t j = k; j < starts_.size(); ++j) starts_[j] -= gone;
    size_ -= gone;
    // Short blocks at the cut join a neighbour, so erasures cannot leave many tiny blocks.
    if (!blocks_.empty()) {
      const std::size_t c = std::min(first_kept, blocks_.size() - 1);
      join_if_short(c);
      if (c > 0) join_if_short(c - 1);
    }
  }

  // Block j and the one after it become one when either is short and the two fit in a block.
  void join_if_short(std::size_t j) {
    if (j + 1 >= blocks_.size()) return;
    const std::size_t a = blocks_[j]->size();
    const std::size_t b = blocks_[j + 1]->size();
    if ((a >= kBlock / 4 && b >= kBlock / 4) || a + b > kMaxBlock) return;
    Block& into = make_mut(blocks_[j]);
    into.insert(into.end(), blocks_[j + 1]->begin(), blocks_[j + 1]->end());
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(j) + 1);
  }

  std::vector<Shared<Block>> blocks_;
  std::vector<std::size_t> starts_;
  std::size_t size_ = 0;
};

}  // namespace qv
