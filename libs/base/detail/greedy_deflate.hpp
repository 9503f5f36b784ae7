#pragma once
// The program's own deflate encoder, for the native file's members, where saving must stay within a
// few times the parse of the text it writes and libdeflate's fastest level was half of a save: one
// hash probe per position (four bytes hashed, the latest position kept), the first match taken whole
// (no lazy step), and one Huffman block per 64 Ki symbols, dynamic, fixed or stored, whichever is
// smallest. It gives up a little size for about twice libdeflate's fastest speed on a document's text.
//
// The bytes depend on the data alone. Blocks written here end on a known bit, so a stream made of
// several parts needs no walk to join them: a part that is not the last ends with an empty stored
// block, on a whole byte, where the next part's first block begins.
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::flate::detail {

// The most bytes greedy_deflate writes for `size` bytes of data (the stored form's, and a little
// room the bit writer stores past its end).
constexpr std::size_t greedy_bound(std::size_t size) { return size + (size >> 12) + 64; }

// `data` as deflate blocks written at `out`, which has room for greedy_bound(data.size()) bytes: the
// last block marked final when `final`, otherwise followed by an empty stored block. Gives the bytes
// written.
std::size_t greedy_deflate(std::span<const std::uint8_t> data, bool final, std::uint8_t* out);

}  // namespace qv::flate::detail
