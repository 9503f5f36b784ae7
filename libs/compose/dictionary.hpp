#pragma once
// The built-in English (en-US) word list with its break marks: the hyphenator's word list and the
// spelling word list. Made at build time from Debian's wamerican list (lower-cased, sorted by bytes,
// without repeats; each word marked by the en-US patterns) and compiled into the program compressed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::hyphen {

class Dictionary {
 public:
  // The process-wide dictionary, built on first use and shared read-only from then on (safe to reach
  // from any thread).
  static const Dictionary& en_us();
  // A new dictionary built from the compiled-in data, as en_us() builds its one. Empty if that data
  // cannot be read, which a correct build never gives.
  static Dictionary build_en_us();

  std::size_t word_count() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  // The word at `index` (< word_count()) without its break marks; empty past the end.
  std::string_view word(std::size_t index) const;
  // The index of a word equal to `lower_word` byte for byte.
  std::optional<std::size_t> find(std::string_view lower_word) const;
  // The break marks of the word at `index`: character positions i after which it may break, ascending.
  std::span<const std::uint8_t> breaks(std::size_t index) const;

 private:
  std::string text_;                   // the words, one after another
  std::vector<std::uint32_t> starts_;  // word i is text_[starts_[i], starts_[i + 1])
  std::vector<std::uint8_t> marks_;    // break marks, word after word
  std::vector<std::uint32_t> mark_starts_;
  // Open-addressed hash table of word indices (kNoWord where free), a power of two at least twice
  // the word count: every word of a paragraph is looked up, and a binary search over the list cost
  // some seventeen string comparisons a word. Each slot keeps the upper half of its word's hash, so a
  // probe past another word rarely has to read that word from the list.
  static constexpr std::uint32_t kNoWord = 0xFFFFFFFF;
  struct Slot {
    std::uint32_t index = kNoWord;
    std::uint32_t tag = 0;
  };
  std::vector<Slot> slots_;
};

}  // namespace qv::hyphen
