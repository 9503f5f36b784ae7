#pragma once
// Numbers that repeat, each kept once: the glyphs of prepared paragraphs keep their advances as
// indices into a list of the distinct ones.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv::compose::detail {

// The distinct values among some doubles, bit for bit (a zero of either sign and every NaN stay
// what they are), in the order first met, each found again by its bits in an open table at most
// half full. A thread keeps one for list after list: a slot holds the list it was filled for beside
// its index, so a new list starts without clearing the table.
class DistinctDoubles {
 public:
  // The thread's table, emptied for a list of which at most `most` values are kept.
  static DistinctDoubles& of_thread(std::size_t most) {
    thread_local DistinctDoubles table;
    table.start(most);
    return table;
  }

  // The index of `v` among the values met, `v` added when it is new; none when it is new and `most`
  // are kept already.
  std::optional<std::size_t> index(double v) {
    const std::uint64_t key = std::bit_cast<std::uint64_t>(v);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = slot_of(key);; at = (at + 1) & mask) {
      const std::uint64_t slot = slots_[at];
      if (slot >> 32 != list_) {
        if (values_.size() == most_) return std::nullopt;
        slots_[at] = std::uint64_t{list_} << 32 | values_.size();
        values_.push_back(v);
        if (2 * values_.size() > slots_.size()) grow();
        return values_.size() - 1;
      }
      const std::size_t i = static_cast<std::uint32_t>(slot);
      if (std::bit_cast<std::uint64_t>(values_[i]) == key) return i;
    }
  }
  const std::vector<double>& values() const noexcept { return values_; }

  // The table as it stands, for finding values met already without adding any: taken once for a run
  // of values and held in registers (index() reads the table's fields from memory at every value, as
  // a value it adds changes them), and taken again after index() adds one.
  struct Lookup {
    static constexpr std::size_t npos = ~std::size_t{0};
    const std::uint64_t* slots;
    const double* values;
    std::size_t mask;
    int shift;
    std::uint32_t list;
    // The index of `v` among the values met, or npos when it is new.
    std::size_t find(double v) const noexcept {
      const std::uint64_t key = std::bit_cast<std::uint64_t>(v);
      for (std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> shift);; at = (at + 1) & mask) {
        const std::uint64_t slot = slots[at];
        if (slot >> 32 != list) return npos;
        const std::size_t i = static_cast<std::uint32_t>(slot);
        if (std::bit_cast<std::uint64_t>(values[i]) == key) return i;
      }
    }
  };
  Lookup lookup() const noexcept { return {slots_.data(), values_.data(), slots_.size() - 1, 64 - bits_, list_}; }

 private:
  static constexpr int kFirstBits = 6;
  // A table grown past this many slots by a long list is given back when the next list starts.
  static constexpr std::size_t kKeptSlots = std::size_t{1} << 14;

  std::size_t slot_of(std::uint64_t key) const noexcept {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - bits_));
  }
  void start(std::size_t most) {
    most_ = std::min<std::size_t>(most, UINT32_MAX);
    values_.clear();
    if (slots_.size() > kKeptSlots) {
      values_.shrink_to_fit();
      slots_.clear();
    }
    if (slots_.empty() || ++list_ == 0) {
      // The first list, or the count of lists came round: every slot marked empty (list 0) again.
      bits_ = slots_.empty() ? kFirstBits : bits_;
      slots_.assign(std::size_t{1} << bits_, 0);
      list_ = 1;
    }
  }
  void grow() {
    ++bits_;
    slots_.assign(std::size_t{1} << bits_, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < values_.size(); ++i) {
      std::size_t at = slot_of(std::bit_cast<std::uint64_t>(values_[i]));
      while (slots_[at] >> 32 == list_) at = (at + 1) & mask;
      slots_[at] = std::uint64_t{list_} << 32 | i;
    }
  }

  std::vector<double> values_;
  std::vector<std::uint64_t> slots_;  // the list it holds an index for (0: none yet), then the index
  std::uint32_t list_ = 0;
  std::size_t most_ = 0;
  int bits_ = kFirstBits;
};

}  // namespace qv::compose::detail
