#include "base/bytes.hpp"

#include <bit>
#include <cstring>

namespace qv {

bool ByteReader::seek(std::size_t offset) {
  if (offset > data_.size()) return false;
  pos_ = offset;
  return true;
}

bool ByteReader::skip(std::size_t n) {
  if (n > remaining()) return false;
  pos_ += n;
  return true;
}

template <typename T, bool Big>
std::optional<T> ByteReader::read_int() {
  if (remaining() < sizeof(T)) return std::nullopt;
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    std::size_t shift = Big ? (sizeof(T) - 1 - i) * 8 : i * 8;
    value |= static_cast<T>(static_cast<T>(data_[pos_ + i]) << shift);
  }
  pos_ += sizeof(T);
  return value;
}

std::optional<std::uint8_t> ByteReader::u8() { return read_int<std::uint8_t, true>(); }
std::optional<std::uint16_t> ByteReader::u16be() { return read_int<std::uint16_t, true>(); }
std::optional<std::uint32_t> ByteReader::u32be() { return read_int<std::uint32_t, true>(); }
std::optional<std::uint64_t> ByteReader::u64be() { return read_int<std::uint64_t, true>(); }
std::optional<std::uint16_t> ByteReader::u16le() { return read_int<std::uint16_t, false>(); }
std::optional<std::uint32_t> ByteReader::u32le() { return read_int<std::uint32_t, false>(); }
std::optional<std::uint64_t> ByteReader::u64le() { return read_int<std::uint64_t, false>(); }

std::optional<std::int16_t> ByteReader::i16be() {
  auto v = u16be();
  if (!v) return std::nullopt;
  return std::bit_cast<std::int16_t>(*v);
}

std::optional<std::int32_t> ByteReader::i32be() {
  auto v = u32be();
  if (!v) return std::nullopt;
  return std::bit_cast<std::int32_t>(*v);
}

std::optional<float> ByteReader::f32be() {
  auto v = u32be();
  if (!v) return std::nullopt;
  return std::bit_cast<float>(*v);
}

std::optional<double> ByteReader::f64be() {
  auto v = u64be();
  if (!v) return std::nullopt;
  return std::bit_cast<double>(*v);
}

std::optional<std::span<const std::uint8_t>> ByteReader::bytes(std::size_t n) {
  if (n > remaining()) return std::nullopt;
  auto out = data_.subspan(pos_, n);
  pos_ += n;
  return out;
}

std::optional<ByteReader> ByteReader::sub(std::size_t offset, std::size_t length) const {
  if (!range_fits(data_.size(), offset, length)) return std::nullopt;
  return ByteReader(data_.subspan(offset, length));
}

}  // namespace qv
