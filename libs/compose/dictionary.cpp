#include "compose/dictionary.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "base/heap.hpp"

namespace qv::hyphen {
namespace {

// The uncompressed list is about 1 MB; anything claiming far more is not our data.
constexpr std::uint32_t kMaxListBytes = 64u << 20;

std::uint32_t get_u32(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A hash of the word's bytes, eight at a time (the words are short, and a byte-at-a-time hash was a
// tenth of the build). Only this file sees its values, so it may change freely.
std::uint64_t hash_of(std::string_view word) {
  constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = word.size() * k;
  std::size_t at = 0;
  for (; at + 8 <= word.size(); at += 8) {
    std::uint64_t v;
    std::memcpy(&v, word.data() + at, 8);
    h = (h ^ v) * k;
    h ^= h >> 29;
  }
  if (at < word.size()) {
    std::uint64_t v = 0;
    std::memcpy(&v, word.data() + at, word.size() - at);
    h = (h ^ v) * k;
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}

}  // namespace

Dictionary Dictionary::from_data(std::span<const unsigned char> blob) {
  Dictionary d;
  if (blob.size() < 16 || std::string_view(reinterpret_cast<const char*>(blob.data()), 4) != "QVWL" ||
      get_u32(blob, 4) != 1)
    return d;
  const std::uint32_t raw_size = get_u32(blob, 8);
  const std::uint32_t count = get_u32(blob, 12);
  if (raw_size > kMaxListBytes || count > raw_size) return d;
  std::size_t size = 16;
  while (size < 2 * std::size_t{count}) size *= 2;
  // Rounded to eight bytes, as the text is, so the 64-bit work table after them stays aligned
  // whatever the word count.
  const std::size_t starts_bytes = ((std::size_t{count} + 1) * sizeof(std::uint32_t) + 7) / 8 * 8;
  // An entry takes at most one byte more than its line (two header bytes for the line's end), so the
  // list is decompressed `slack` bytes further on than the entries are packed from: the write position
  // then stays behind the read position.
  const std::size_t slack = std::size_t{count} + 16;
  const std::size_t text_bytes = (slack + raw_size + 7) / 8 * 8;
  std::shared_ptr<std::byte> block = heap::zeroed_block(size * sizeof(std::uint32_t) + starts_bytes +
                                                          text_bytes + std::size_t{count} * sizeof(std::uint64_t));
  auto* const slots = reinterpret_cast<std::uint32_t*>(block.get());
  auto* const starts = slots + size;
  auto* const text = reinterpret_cast<char*>(starts + count + 1);
  // Filled while the table is: see below.
  auto* const pending = reinterpret_cast<std::uint64_t*>(block.get() + size * sizeof(std::uint32_t) +
                                                         starts_bytes + text_bytes);
  uLongf got = raw_size;
  if (uncompress(reinterpret_cast<Bytef*>(text + slack), &got, blob.data() + 16, blob.size() - 16) != Z_OK ||
      got != raw_size)
    return d;

  std::size_t words = 0;
  starts[words++] = 0;
  std::array<std::uint8_t, 255> marks;
  std::size_t mark_count = 0;
  std::size_t out = 0;  // the entry being packed starts here; its bytes at out + 2 on
  std::size_t length = 0;
  std::uint32_t chars = 0;
  for (std::size_t in = slack; in < slack + raw_size; ++in) {
    const char c = text[in];
    if (c == '\n') {
      if (words > count || length > 255) return d;  // more lines than counted; a word too long
      text[out] = static_cast<char>(length);
      text[out + 1] = static_cast<char>(mark_count);
      std::memcpy(text + out + 2 + length, marks.data(), mark_count);
      out += 2 + length + mark_count;
      starts[words++] = static_cast<std::uint32_t>(out);
      mark_count = 0;
      length = 0;
      chars = 0;
    } else if (c == '=') {
      if (chars > 0 && chars < 256) {
        if (mark_count == marks.size()) return d;  // more marks than the count byte holds
        marks[mark_count++] = static_cast<std::uint8_t>(chars);
      }
    } else {
      text[out + 2 + length++] = c;
      chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
  }
  if (words != std::size_t{count} + 1) return d;
  d.text_ = std::string_view(text, out);
  d.starts_ = std::span<const std::uint32_t>(starts, words);

  while ((std::size_t{1} << d.offset_bits_) <= out) ++d.offset_bits_;  // every entry offset + 1 fits
  const unsigned tag_shift = 64 - (32 - d.offset_bits_);
  // The words go into the table region by region of it (a 256th each): inserted in list order they
  // land all over a megabyte and nearly every one missed the cache. Their home slots and slot values
  // wait in `pending`, sorted by region first (each word's hash is taken twice, which costs less).
  constexpr unsigned kRegionBits = 8;
  unsigned table_bits = 0;
  while ((std::size_t{1} << table_bits) < size) ++table_bits;
  const unsigned region_shift = table_bits > kRegionBits ? table_bits - kRegionBits : 0;
  std::array<std::uint32_t, (std::size_t{1} << kRegionBits) + 1> next{};
  for (std::uint32_t i = 0; i < count; ++i) ++next[1 + ((hash_of(d.word(i)) & (size - 1)) >> region_shift)];
  for (std::size_t r = 1; r < next.size(); ++r) next[r] += next[r - 1];
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t h = hash_of(d.word(i));
    const std::uint64_t home = h & (size - 1);
    const auto value = static_cast<std::uint32_t>((h >> tag_shift) << d.offset_bits_) | (starts[i] + 1);
    pending[next[home >> region_shift]++] = home << 32 | value;
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    std::size_t at = pending[k] >> 32;
    while (slots[at] != 0) at = (at + 1) & (size - 1);
    slots[at] = static_cast<std::uint32_t>(pending[k]);
  }
  d.slots_ = std::span<const std::uint32_t>(slots, size);
  d.block_ = std::move(block);
  return d;
}

namespace {

// The table's header: "QVWT", the format version, the word count, the slot count, the text's bytes
// and the offset bits, then two words of zeros, so the slots after it start eight bytes aligned.
constexpr std::size_t kTableHeader = 32;
constexpr std::uint32_t kTableVersion = 1;

std::size_t padded8(std::size_t bytes) { return (bytes + 7) / 8 * 8; }

}  // namespace

std::string Dictionary::table() const {
  if (slots_.empty()) return {};
  const std::size_t starts_bytes = padded8(starts_.size_bytes());
  std::string out(kTableHeader + slots_.size_bytes() + starts_bytes + text_.size(), '\0');
  const std::uint32_t head[] = {kTableVersion, static_cast<std::uint32_t>(word_count()),
                                static_cast<std::uint32_t>(slots_.size()), static_cast<std::uint32_t>(text_.size()),
                                offset_bits_};
  std::memcpy(out.data(), "QVWT", 4);
  std::memcpy(out.data() + 4, head, sizeof head);
  char* at = out.data() + kTableHeader;
  std::memcpy(at, slots_.data(), slots_.size_bytes());
  at += slots_.size_bytes();
  std::memcpy(at, starts_.data(), starts_.size_bytes());
  at += starts_bytes;
  std::memcpy(at, text_.data(), text_.size());
  return out;
}

Dictionary Dictionary::from_table(std::span<const unsigned char> table) {
  Dictionary d;
  if (table.size() < kTableHeader || std::memcmp(table.data(), "QVWT", 4) != 0 ||
      reinterpret_cast<std::uintptr_t>(table.data()) % 8 != 0)
    return d;
  std::uint32_t head[5];
  std::memcpy(head, table.data() + 4, sizeof head);
  const auto [version, count, slot_count, text_bytes, offset_bits] = head;
  const std::size_t slots_bytes = std::size_t{slot_count} * sizeof(std::uint32_t);
  const std::size_t starts_bytes = padded8((std::size_t{count} + 1) * sizeof(std::uint32_t));
  // The sizes must fill the table exactly, the slots be a power of two at least twice the words and
  // every entry offset + 1 fit the offset bits, as from_data made them. The rest is the build's own
  // output, not read from outside, and is not walked here: not building it is the point.
  if (version != kTableVersion || slot_count < 2 * std::size_t{count} || (slot_count & (slot_count - 1)) != 0 ||
      offset_bits >= 32 || (std::size_t{1} << offset_bits) <= text_bytes ||
      table.size() != kTableHeader + slots_bytes + starts_bytes + text_bytes)
    return d;
  const unsigned char* at = table.data() + kTableHeader;
  d.slots_ = std::span<const std::uint32_t>(reinterpret_cast<const std::uint32_t*>(at), slot_count);
  at += slots_bytes;
  d.starts_ = std::span<const std::uint32_t>(reinterpret_cast<const std::uint32_t*>(at), std::size_t{count} + 1);
  at += starts_bytes;
  d.text_ = std::string_view(reinterpret_cast<const char*>(at), text_bytes);
  d.offset_bits_ = offset_bits;
  return d;
}

std::string_view Dictionary::word(std::size_t index) const {
  if (index >= word_count()) return {};
  const std::size_t at = starts_[index];
  return text_.substr(at + 2, static_cast<unsigned char>(text_[at]));
}

std::optional<std::uint32_t> Dictionary::find_entry(std::string_view lower_word) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t h = hash_of(lower_word);
  const auto tag = static_cast<std::uint32_t>(h >> (64 - (32 - offset_bits_)));
  const std::uint32_t offset_mask = (std::uint32_t{1} << offset_bits_) - 1;
  // The table is at most half full, so every probe ends at a free slot.
  for (std::size_t at = h & mask; slots_[at] != 0; at = (at + 1) & mask) {
    const std::uint32_t slot = slots_[at];
    if (slot >> offset_bits_ != tag) continue;
    const std::uint32_t entry = (slot & offset_mask) - 1;
    if (static_cast<unsigned char>(text_[entry]) == lower_word.size() &&
        text_.compare(entry + 2, lower_word.size(), lower_word) == 0)
      return entry;
  }
  return std::nullopt;
}

void Dictionary::prefetch(std::span<const std::string_view> lower_words) const {
  if (slots_.empty()) return;
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t offset_mask = (std::uint32_t{1} << offset_bits_) - 1;
  // In batches, the hashes kept between the two steps: first every word's home slot is asked for,
  // then (those slots arriving meanwhile) the entry its tag points to.
  constexpr std::size_t kBatch = 32;
  std::array<std::uint64_t, kBatch> hashes{};
  for (std::size_t from = 0; from < lower_words.size(); from += kBatch) {
    const std::size_t n = std::min(kBatch, lower_words.size() - from);
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = hash_of(lower_words[from + i]);
      __builtin_prefetch(slots_.data() + (hashes[i] & mask));
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t h = hashes[i];
      const auto tag = static_cast<std::uint32_t>(h >> (64 - (32 - offset_bits_)));
      for (std::size_t at = h & mask; slots_[at] != 0; at = (at + 1) & mask) {
        if (slots_[at] >> offset_bits_ != tag) continue;
        __builtin_prefetch(text_.data() + ((slots_[at] & offset_mask) - 1));
        break;
      }
    }
  }
}

std::optional<std::size_t> Dictionary::find(std::string_view lower_word) const {
  const std::optional<std::uint32_t> entry = find_entry(lower_word);
  if (!entry) return std::nullopt;
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), *entry) - starts_.begin() - 1);
}

std::span<const std::uint8_t> Dictionary::breaks(std::size_t index) const {
  if (index >= word_count()) return {};
  const std::size_t at = starts_[index];
  const auto length = static_cast<unsigned char>(text_[at]);
  const auto marks = static_cast<unsigned char>(text_[at + 1]);
  return {reinterpret_cast<const std::uint8_t*>(text_.data()) + at + 2 + length, marks};
}

std::optional<std::span<const std::uint8_t>> Dictionary::find_breaks(std::string_view lower_word) const {
  const std::optional<std::uint32_t> entry = find_entry(lower_word);
  if (!entry) return std::nullopt;
  const auto marks = static_cast<unsigned char>(text_[*entry + 1]);
  return std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text_.data()) + *entry + 2 + lower_word.size(), marks);
}

}  // namespace qv::hyphen
