#include "compose/dictionary.hpp"

#include <zlib.h>

#include <algorithm>

#include "compose/detail/hyphen_data.hpp"

namespace qv::hyphen {
namespace {

// The uncompressed list is about 1 MB; anything claiming far more is not our data.
constexpr std::uint32_t kMaxListBytes = 64u << 20;

std::uint32_t get_u32(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// FNV-1a over the word's bytes.
std::uint64_t hash_of(std::string_view word) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : word) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

const Dictionary& Dictionary::en_us() {
  static const Dictionary dictionary = build_en_us();
  return dictionary;
}

Dictionary Dictionary::build_en_us() {
  Dictionary d;
  const std::span<const unsigned char> blob = detail::en_us_words();
  if (blob.size() < 16 || std::string_view(reinterpret_cast<const char*>(blob.data()), 4) != "QVWL" ||
      get_u32(blob, 4) != 1)
    return d;
  const std::uint32_t raw_size = get_u32(blob, 8);
  const std::uint32_t count = get_u32(blob, 12);
  if (raw_size > kMaxListBytes || count > raw_size) return d;
  std::string raw(raw_size, '\0');
  uLongf got = raw_size;
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &got, blob.data() + 16, blob.size() - 16) != Z_OK ||
      got != raw_size)
    return d;

  d.text_.reserve(raw_size);
  d.starts_.reserve(count + 1);
  d.mark_starts_.reserve(count + 1);
  d.starts_.push_back(0);
  d.mark_starts_.push_back(0);
  std::uint32_t chars = 0;
  for (const char c : raw) {
    if (c == '\n') {
      d.starts_.push_back(static_cast<std::uint32_t>(d.text_.size()));
      d.mark_starts_.push_back(static_cast<std::uint32_t>(d.marks_.size()));
      chars = 0;
    } else if (c == '=') {
      if (chars > 0 && chars < 256) d.marks_.push_back(static_cast<std::uint8_t>(chars));
    } else {
      d.text_.push_back(c);
      chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
  }
  if (d.starts_.size() != std::size_t{count} + 1) return Dictionary{};
  std::size_t size = 16;
  while (size < 2 * std::size_t{count}) size *= 2;
  d.slots_.assign(size, Slot{});
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t h = hash_of(d.word(i));
    std::size_t at = h & (size - 1);
    while (d.slots_[at].index != kNoWord) at = (at + 1) & (size - 1);
    d.slots_[at] = Slot{i, static_cast<std::uint32_t>(h >> 32)};
  }
  return d;
}

std::string_view Dictionary::word(std::size_t index) const {
  if (index >= word_count()) return {};
  return std::string_view(text_).substr(starts_[index], starts_[index + 1] - starts_[index]);
}

std::optional<std::size_t> Dictionary::find(std::string_view lower_word) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t h = hash_of(lower_word);
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  // The table is at most half full, so every probe ends at a free slot.
  for (std::size_t at = h & mask; slots_[at].index != kNoWord; at = (at + 1) & mask)
    if (slots_[at].tag == tag && word(slots_[at].index) == lower_word) return slots_[at].index;
  return std::nullopt;
}

std::span<const std::uint8_t> Dictionary::breaks(std::size_t index) const {
  if (index >= word_count()) return {};
  return std::span<const std::uint8_t>(marks_).subspan(mark_starts_[index],
                                                        mark_starts_[index + 1] - mark_starts_[index]);
}

}  // namespace qv::hyphen
