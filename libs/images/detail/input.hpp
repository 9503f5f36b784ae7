#pragma once
// A file's bytes as the C libraries read them, through their read callbacks: reads stop at the end of
// the slice, and a position past it (a library may seek there) reads nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace qv::images::detail {

struct MemoryInput {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;

  explicit MemoryInput(std::span<const std::uint8_t> bytes) : data(bytes.data()), size(bytes.size()) {}

  // Copies up to n bytes to `out`; the count copied.
  std::size_t read(void* out, std::size_t n) {
    if (pos >= size) return 0;
    n = std::min(n, size - pos);
    std::memcpy(out, data + pos, n);
    pos += n;
    return n;
  }
};

// The bytes as text, for signature and comment matching.
inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace qv::images::detail
