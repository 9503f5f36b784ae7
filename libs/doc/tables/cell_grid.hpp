#pragma once
// A table's cells, row by row, held in shared blocks of kBlock cells, themselves held in shared
// chunks of kFan blocks: copy-on-write on both levels, as the document's parts are (doc/shared.hpp).
// Copying a table (an undo step, the edit transaction's working copy) copies a pointer per chunk, and
// a write through a non-const accessor first makes its chunk and its block this grid's own when
// another copy holds them. A keystroke in one cell of a 2,000-row table thus copies that cell's chunk
// of block pointers and its block of cells, as many as in a 20-row table; every copy of the table kept
// by the history holds the same chunks and blocks but those.
//
// Reads see a plain sequence of cells, as the std::vector the grid replaces. Growing and shrinking at
// the end works on the last block; inserting or erasing in the middle moves every later cell, as it
// did, and sets the blocks again. The non-const iterators, like operator[], make each block they reach
// the grid's own: loops that only read take the grid as const.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "doc/index_iterator.hpp"
#include "doc/shared.hpp"

namespace qv {

// Over the cell type, which table.hpp defines (CellGrid there).
template <class C>
class CellBlocks : public IndexedList<CellBlocks<C>, C> {
  using Sequence = IndexedList<CellBlocks<C>, C>;

 public:
  using typename Sequence::const_iterator;
  using typename Sequence::iterator;
  static constexpr std::size_t kBlock = 64;
  static constexpr std::size_t kFan = 32;               // blocks a chunk
  static constexpr std::size_t kChunk = kBlock * kFan;  // cells a chunk
  using Block = std::vector<C>;
  using Chunk = std::vector<Shared<Block>>;

  CellBlocks() = default;
  // Implicit, so that a grid is still made and assigned from a list of cells.
  CellBlocks(std::vector<C> cells) { assign(std::move(cells)); }
  CellBlocks(std::initializer_list<C> cells) { assign(std::vector<C>(cells)); }
  explicit CellBlocks(std::size_t n) { resize(n); }
  CellBlocks(std::size_t n, const C& cell) { resize(n, cell); }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  const C& operator[](std::size_t i) const noexcept { return (*block_of(i))[i % kBlock]; }
  C& operator[](std::size_t i) {
    return make_mut(make_mut(chunks_[i / kChunk])[i / kBlock % kFan])[i % kBlock];
  }
  const C& at(std::size_t i) const { return (*this)[check(i)]; }
  C& at(std::size_t i) { return (*this)[check(i)]; }
  const C& front() const { return (*this)[0]; }
  C& front() { return (*this)[0]; }
  const C& back() const { return (*this)[size_ - 1]; }
  C& back() { return (*this)[size_ - 1]; }

  void push_back(C cell) { emplace_back(std::move(cell)); }
  template <class... Args>
  C& emplace_back(Args&&... args) {
    C& made = tail_with_room().emplace_back(std::forward<Args>(args)...);
    ++size_;
    return made;
  }
  void pop_back() {
    Chunk& chunk = make_mut(chunks_.back());
    make_mut(chunk.back()).pop_back();
    if (--size_ % kBlock == 0) drop_last_block();
  }
  void resize(std::size_t n) { resize_with(n, [](Block& b) { b.emplace_back(); }); }
  void resize(std::size_t n, const C& cell) { resize_with(n, [&](Block& b) { b.push_back(cell); }); }
  // Cells are held in blocks: nothing to reserve.
  void reserve(std::size_t) noexcept {}
  void clear() noexcept {
    chunks_.clear();
    size_ = 0;
  }
  void assign(std::vector<C> cells) {
    clear();
    if (cells.size() <= kBlock) {
      if (!cells.empty()) {
        size_ = cells.size();
        chunks_.push_back(std::make_shared<Chunk>(Chunk{std::make_shared<Block>(std::move(cells))}));
      }
      return;
    }
    chunks_.reserve((cells.size() + kChunk - 1) / kChunk);
    for (std::size_t from = 0; from < cells.size(); from += kBlock) {
      const std::size_t to = std::min(cells.size(), from + kBlock);
      auto block = std::make_shared<Block>();
      block->reserve(kBlock);
      block->insert(block->end(), std::make_move_iterator(cells.begin() + static_cast<std::ptrdiff_t>(from)),
                    std::make_move_iterator(cells.begin() + static_cast<std::ptrdiff_t>(to)));
      if (from % kChunk == 0) {
        auto chunk = std::make_shared<Chunk>();
        chunk->reserve(std::min(kFan, (cells.size() - from + kBlock - 1) / kBlock));
        chunks_.push_back(std::move(chunk));
      }
      make_mut(chunks_.back()).push_back(std::move(block));
    }
    size_ = cells.size();
  }
  CellBlocks& operator=(std::vector<C> cells) {
    assign(std::move(cells));
    return *this;
  }

  // The cells as one list: moved out of the blocks only this grid holds, copied from the others.
  // The grid is left empty.
  std::vector<C> take() {
    std::vector<C> out;
    out.reserve(size_);
    for (Shared<Chunk>& chunk : chunks_) {
      if (chunk.use_count() != 1) {
        for (const Shared<Block>& held : *chunk) out.insert(out.end(), held->begin(), held->end());
        continue;
      }
      for (Shared<Block>& held : make_mut(chunk)) {
        if (held.use_count() == 1) {
          Block& own = make_mut(held);
          out.insert(out.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
        } else {
          out.insert(out.end(), held->begin(), held->end());
        }
      }
    }
    clear();
    return out;
  }

  template <class It>
  iterator insert(const_iterator at, It first, It last) {
    const std::size_t i = at.index();
    std::vector<C> cells = take();
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(i), first, last);
    assign(std::move(cells));
    return {this, i};
  }
  iterator insert(const_iterator at, C cell) {
    const std::size_t i = at.index();
    std::vector<C> cells = take();
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(i), std::move(cell));
    assign(std::move(cells));
    return {this, i};
  }
  iterator erase(const_iterator first, const_iterator last) {
    const std::size_t i = first.index();
    if (last.index() == size_) {
      resize(i);
      return this->end();
    }
    std::vector<C> cells = take();
    cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(i), cells.begin() + static_cast<std::ptrdiff_t>(last.index()));
    assign(std::move(cells));
    return {this, i};
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }

  // Whether cell i sits in a block this grid shares with `other` at the same place: then the cells of
  // that block are the very same records in both (i < size() of both).
  bool shares_block(std::size_t i, const CellBlocks& other) const noexcept {
    const std::size_t k = i / kChunk;
    if (k >= chunks_.size() || k >= other.chunks_.size()) return false;
    if (chunks_[k] == other.chunks_[k]) return true;
    const std::size_t b = i / kBlock % kFan;
    const Chunk& mine = *chunks_[k];
    const Chunk& theirs = *other.chunks_[k];
    return b < mine.size() && b < theirs.size() && mine[b] == theirs[b];
  }
  // The first cell from i on that sits in a block this grid does not share with `other`, or size():
  // where two grids' blocks are the same records, nothing in them needs to be looked at again. A
  // chunk the two share is passed at once, and in one they do not, the blocks they share are passed
  // by their pointers alone.
  std::size_t next_unshared(std::size_t i, const CellBlocks& other) const noexcept {
    while (i < size_) {
      const std::size_t k = i / kChunk;
      if (k >= other.chunks_.size()) return i;
      if (chunks_[k] == other.chunks_[k]) {
        i = (k + 1) * kChunk;
        continue;
      }
      const Chunk& mine = *chunks_[k];
      const Chunk& theirs = *other.chunks_[k];
      const std::size_t held = std::min(mine.size(), theirs.size());
      const std::size_t first = i / kBlock % kFan;
      std::size_t b = first;
      while (b < held && mine[b] == theirs[b]) ++b;
      if (b == first) return i;
      if (b < mine.size()) return k * kChunk + b * kBlock;
      i = (k + 1) * kChunk;
    }
    return size_;
  }
  // Calls f(i, cell) on the first `count` cells (at most size()) in order, read only: a walk over the
  // whole grid that steps through each block, where operator[] finds every cell's chunk and block
  // again.
  template <class F>
  void read_each(std::size_t count, F&& f) const {
    count = std::min(count, size_);
    std::size_t i = 0;
    for (const Shared<Chunk>& chunk : chunks_) {
      for (const Shared<Block>& block : *chunk) {
        for (const C& cell : *block) {
          if (i == count) return;
          f(i, cell);
          ++i;
        }
      }
    }
  }
  // Calls f on every cell of the blocks no other grid holds, writable, and on no other: for taking
  // apart what dies with the grid (a grid going away copies none of the blocks it shares).
  template <class F>
  void for_each_held_alone(F&& f) {
    for (Shared<Chunk>& chunk : chunks_)
      if (chunk.use_count() == 1)
        for (Shared<Block>& b : make_mut(chunk))
          if (b.use_count() == 1)
            for (C& cell : make_mut(b)) f(cell);
  }

 private:
  std::size_t check(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("cell index");
    return i;
  }
  // The block holding cell i (< size()).
  const Shared<Block>& block_of(std::size_t i) const noexcept {
    return (*chunks_[i / kChunk])[i / kBlock % kFan];
  }
  // Drops the last block, and its chunk when that held no other.
  void drop_last_block() {
    Chunk& chunk = make_mut(chunks_.back());
    chunk.pop_back();
    if (chunk.empty()) chunks_.pop_back();
  }
  template <class Add>
  void resize_with(std::size_t n, Add&& add) {
    while (size_ > n) {
      const std::size_t keep = (size_ - 1) / kBlock * kBlock;  // cells before the last block
      if (n <= keep) {
        drop_last_block();
        size_ = keep;
      } else {
        make_mut(make_mut(chunks_.back()).back()).resize(n - keep);
        size_ = n;
      }
    }
    while (size_ < n) {
      Block& last = tail_with_room();
      const std::size_t fill = std::min(n - size_, kBlock - last.size());
      for (std::size_t k = 0; k < fill; ++k) add(last);
      size_ += fill;
    }
  }

  // The last block, this grid's own and with room for a whole block's cells; a new one when the grid
  // is empty or its last block is full.
  Block& tail_with_room() {
    if (size_ % kChunk == 0) {
      auto chunk = std::make_shared<Chunk>();
      chunk->reserve(kFan);
      chunks_.push_back(std::move(chunk));
    }
    Chunk& chunk = make_mut(chunks_.back());
    if (size_ % kBlock == 0) {
      auto block = std::make_shared<Block>();
      block->reserve(kBlock);
      chunk.push_back(std::move(block));
    }
    Block& last = make_mut(chunk.back());
    if (last.capacity() < kBlock) last.reserve(kBlock);
    return last;
  }

  // Every chunk holds kFan blocks but the last, which holds the rest (1 to kFan); every block holds
  // kBlock cells but the last, which holds the rest (1 to kBlock).
  std::vector<Shared<Chunk>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace qv
