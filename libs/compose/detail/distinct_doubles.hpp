#pragma once
// Numbers that repeat, each kept once: the glyphs of prepared paragraphs and of composed lines keep
// their advances as indices into a list of the distinct ones.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv::compose::detail {

// The distinct values among some doubles, bit for bit (a zero of either sign and every NaN stay
// what they are), in the order first met, each found again by its bits in an open table of indices
// at most half full. A thread keeps one and reuses its memory from list to list.
class DistinctDoubles {
 public:
  // The thread's table, emptied and made ready for `count` values of which at most `most` are kept.
  static DistinctDoubles& of_thread(std::size_t count, std::size_t most) {
    thread_local DistinctDoubles table;
    table.start(count, most);
    return table;
  }

  // The index of `v` among the values met, `v` added when it is new; none when it is new and `most`
  // are kept already.
  std::optional<std::size_t> index(double v) {
    const std::uint64_t key = std::bit_cast<std::uint64_t>(v);
    const std::size_t mask = slots_.size() - 1;
    for (auto at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - bits_));; at = (at + 1) & mask) {
      if (slots_[at] == 0) {
        if (values_.size() == most_) return std::nullopt;
        values_.push_back(v);
        slots_[at] = static_cast<std::uint32_t>(values_.size());
        return values_.size() - 1;
      }
      if (std::bit_cast<std::uint64_t>(values_[slots_[at] - 1]) == key) return slots_[at] - 1;
    }
  }
  const std::vector<double>& values() const noexcept { return values_; }

 private:
  // Tables past this many slots that a list needs far fewer of are given back rather than kept.
  static constexpr std::size_t kKeptSlots = std::size_t{1} << 14;

  void start(std::size_t count, std::size_t most) {
    most_ = std::min<std::size_t>(most, UINT32_MAX - 1);
    bits_ = 4;
    while ((std::size_t{1} << bits_) < 2 * std::min(count, most_)) ++bits_;
    const std::size_t slots = std::size_t{1} << bits_;
    if (slots_.capacity() > kKeptSlots && slots_.capacity() > 4 * slots) {
      slots_ = {};
      values_ = {};
    }
    values_.clear();
    slots_.assign(slots, 0);
  }

  std::vector<double> values_;
  std::vector<std::uint32_t> slots_;
  std::size_t most_ = 0;
  int bits_ = 4;
};

}  // namespace qv::compose::detail
