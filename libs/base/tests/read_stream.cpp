/*
 * Drains a stream into memory through a string, from which the byte vector is then copied.
 */
#include "base/tests/read_stream.hpp"

#include <array>
#include <cstddef>

namespace qv::test {

std::string read_stream(std::istream& in) {
  std::string out;
  std::array<char, 1 << 16> block;
  // The last, short block fails the read but still has a count; without the second test the tail
  // would be lost.
  while (in.read(block.data(), block.size()) || in.gcount() > 0) {
    out.append(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  return out;
}

std::vector<std::uint8_t> read_stream_bytes(std::istream& in) {
  const std::string bytes = read_stream(in);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace qv::test
