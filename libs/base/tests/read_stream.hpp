#pragma once
// Reading what a test wrote or a tool made back into memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace qv::test {

// All that is left in a stream, read in blocks: the tests are built without optimisation, where
// taking a file through istreambuf_iterator costs several calls a byte.
inline std::string read_stream(std::istream& in) {
  std::string out;
  std::array<char, 1 << 16> block;
  while (in.read(block.data(), block.size()) || in.gcount() > 0) {
    out.append(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  return out;
}

inline std::vector<std::uint8_t> read_stream_bytes(std::istream& in) {
  const std::string bytes = read_stream(in);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace qv::test
