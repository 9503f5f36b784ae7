#pragma once
// The built-in English (en-US) word list with its break marks: the hyphenator's word list and the
// spelling word list. Made at build time from Debian's wamerican list (lower-cased, sorted by bytes,
// without repeats; each word marked by the en-US patterns) and compiled into the program twice:
// compressed, and as the finished tables the program reads in place.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::hyphen {

class Dictionary {
 public:
  // The process-wide dictionary, reading the compiled-in tables on first use and shared read-only
  // from then on (safe to reach from any thread).
  static const Dictionary& en_us();
  // A new dictionary built from the compiled-in data, as en_us() builds its one. Empty if that data
  // cannot be read, which a correct build never gives.
  static Dictionary build_en_us();
  // A dictionary built from a word list in the compiled-in form ("QVWL", version, sizes, zlib stream;
  // see detail/hyphen_data.hpp); empty when the bytes are not such a list.
  static Dictionary from_data(std::span<const unsigned char> blob);

  // The dictionary's tables as one block that reads in place, with nothing to build: the form the
  // build step makes of the compiled-in list, which en_us() reads (building the list's tables took
  // several milliseconds of every start that hyphenates). Values in the machine's byte order; empty
  // for an empty dictionary.
  std::string table() const;

  std::size_t word_count() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  // The word at `index` (< word_count()) without its break marks; empty past the end.
  std::string_view word(std::size_t index) const;
  // The index of a word equal to `lower_word` byte for byte.
  std::optional<std::size_t> find(std::string_view lower_word) const;
  // The break marks of the word at `index`: character positions i after which it may break, ascending.
  std::span<const std::uint8_t> breaks(std::size_t index) const;
  // The break marks of a word equal to `lower_word` byte for byte (find and breaks in one look-up, as
  // the hyphenator asks them of every word); none when the list lacks it.
  std::optional<std::span<const std::uint8_t>> find_breaks(std::string_view lower_word) const;
  // Starts bringing into the cache what find_breaks reads for each of the words, and returns at once:
  // the words of a paragraph land all over the list's two megabytes, and looked up one after another
  // each look-up waited for memory twice. Asked first for all of a paragraph's words, the waits
  // overlap. A hint only: nothing it does changes what any look-up finds.
  void prefetch(std::span<const std::string_view> lower_words) const;

 private:
  // A dictionary reading a block made by table() in place (the block must outlive it, as compiled-in
  // data does); empty when the block's header does not match its size.
  static Dictionary from_table(std::span<const unsigned char> table);

  // The offset in text_ of the entry of a word equal to `lower_word`.
  std::optional<std::uint32_t> find_entry(std::string_view lower_word) const;

  // Every table below lives in one block (see dictionary.cpp), shared by copies of the dictionary;
  // none for a dictionary reading compiled-in tables.
  std::shared_ptr<std::byte> block_;
  // The words and their marks, entry after entry, decompressed and then packed in place: entry i
  // starts at text_[starts_[i]] and holds the word's length in bytes, the number of its marks, its
  // bytes and its marks (one byte each), so a look-up reads one entry and no index.
  std::string_view text_;
  std::span<const std::uint32_t> starts_;
  // Open-addressed hash table, a power of two at least twice the word count: every word of a paragraph
  // is looked up, and a binary search over the list cost some seventeen string comparisons a word. A
  // slot is 0 where free, else the word's entry offset + 1 in its low `offset_bits_` bits and the top
  // bits of the word's hash above them, so a probe past another word rarely has to read that word.
  std::span<const std::uint32_t> slots_;
  unsigned offset_bits_ = 0;
};

}  // namespace qv::hyphen
