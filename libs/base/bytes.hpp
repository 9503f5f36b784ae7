#pragma once
// Bounds-checked reading of binary input (ICC profiles, swatch-exchange files, fonts, archive members).
// Every read can fail; a failed read leaves the position where it was, so a caller can report the
// offset of the field it could not read. Nothing here trusts a length taken from the input.
#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
  explicit ByteReader(std::string_view data)
      : data_(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()) {}

  std::size_t pos() const { return pos_; }
  std::size_t size() const { return data_.size(); }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool at_end() const { return pos_ == data_.size(); }
  std::span<const std::uint8_t> data() const { return data_; }

  // Moves to an absolute offset; false (and no move) when it lies past the end.
  bool seek(std::size_t offset) {
    if (offset > data_.size()) return false;
    pos_ = offset;
    return true;
  }
  // Skips n bytes; false (and no move) when fewer remain.
  bool skip(std::size_t n) {
    if (n > remaining()) return false;
    pos_ += n;
    return true;
  }

  // Inline: these are the innermost loop of every binary reader, and a call per field costs ten
  // times the load.
  std::optional<std::uint8_t> u8() { return read_int<std::uint8_t, true>(); }
  std::optional<std::uint16_t> u16be() { return read_int<std::uint16_t, true>(); }
  std::optional<std::uint32_t> u32be() { return read_int<std::uint32_t, true>(); }
  std::optional<std::uint64_t> u64be() { return read_int<std::uint64_t, true>(); }
  std::optional<std::int16_t> i16be() { return as<std::int16_t>(u16be()); }
  std::optional<std::int32_t> i32be() { return as<std::int32_t>(u32be()); }
  std::optional<float> f32be() { return as<float>(u32be()); }
  std::optional<double> f64be() { return as<double>(u64be()); }
  std::optional<std::uint16_t> u16le() { return read_int<std::uint16_t, false>(); }
  std::optional<std::uint32_t> u32le() { return read_int<std::uint32_t, false>(); }
  std::optional<std::uint64_t> u64le() { return read_int<std::uint64_t, false>(); }

  // The next n bytes, as a view into the input.
  std::optional<std::span<const std::uint8_t>> bytes(std::size_t n) {
    if (n > remaining()) return std::nullopt;
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }
  // A reader over `length` bytes at absolute `offset`, or none when that range is not inside the input
  // (checked without overflow).
  std::optional<ByteReader> sub(std::size_t offset, std::size_t length) const;

 private:
  template <typename T, bool Big>
  std::optional<T> read_int() {
    if (remaining() < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, data_.data() + pos_, sizeof(T));
    if constexpr (sizeof(T) > 1 && (Big != (std::endian::native == std::endian::big))) value = std::byteswap(value);
    pos_ += sizeof(T);
    return value;
  }
  template <typename To, typename From>
  static std::optional<To> as(std::optional<From> v) {
    if (!v) return std::nullopt;
    return std::bit_cast<To>(*v);
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// True when [offset, offset + length) lies inside a buffer of `size` bytes; never overflows.
constexpr bool range_fits(std::size_t size, std::size_t offset, std::size_t length) {
  return offset <= size && length <= size - offset;
}

// Appends big-endian integers, as the binary formats written here (ICC profiles, swatch exchange)
// store them.
inline void append_u16be(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
inline void append_u32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  append_u16be(out, static_cast<std::uint16_t>(v >> 16));
  append_u16be(out, static_cast<std::uint16_t>(v));
}

}  // namespace qv
