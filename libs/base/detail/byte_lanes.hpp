#pragma once
// Eight bytes of text tested at once in a 64-bit word, for scans that would otherwise branch on every
// byte. Each test gives the high bit of every byte lane where it holds and nothing else; no lane
// borrows from or carries into its neighbour, so the lanes are exact.
#include <cstdint>

namespace qv::detail::byte_lanes {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fu;

// The lanes holding byte `c`.
constexpr std::uint64_t equal_to(std::uint64_t w, std::uint8_t c) {
  const std::uint64_t x = w ^ (kOnes * c);
  return ~(((x & kLow7) + kLow7) | x) & kHigh;
}

// The lanes holding a byte below `c` (at most 0x80).
constexpr std::uint64_t below(std::uint64_t w, std::uint8_t c) {
  return ~((w & kLow7) + kOnes * static_cast<std::uint8_t>(0x80 - c)) & ~w & kHigh;
}

// The lanes holding a byte from 0x80 up.
constexpr std::uint64_t high(std::uint64_t w) { return w & kHigh; }

static_assert(equal_to(0x2200000000000022u, '"') == 0x8000000000000080u);
static_assert(below(0x1f20ff0a00418000u, 0x20) == 0x8000008080000080u);

}  // namespace qv::detail::byte_lanes
