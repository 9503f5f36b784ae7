/*
 * Makes a bounds-checked reader over part of another's input.
 */
#include "base/bytes.hpp"

namespace qv {

std::optional<ByteReader> ByteReader::sub(std::size_t offset, std::size_t length) const {
  if (!range_fits(data_.size(), offset, length)) return std::nullopt;
  // The new reader starts at position zero; this one's position is unchanged.
  return ByteReader(data_.subspan(offset, length));
}

}  // namespace qv
