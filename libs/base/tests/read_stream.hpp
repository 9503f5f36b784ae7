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
std::string read_stream(std::istream& in);

std::vector<std::uint8_t> read_stream_bytes(std::istream& in);

}  // namespace qv::test
