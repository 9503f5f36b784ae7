#pragma once
// Finding text-variable markers (U+E100 + n, n below 256) in story text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qv::compose::detail {

// The variable number of a text-variable marker at text[i], if one starts there.
inline std::optional<std::size_t> variable_at(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xEE) return std::nullopt;
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  const auto b2 = static_cast<unsigned char>(text[i + 2]);
  if (b1 < 0x84 || b1 > 0x87 || (b2 & 0xC0) != 0x80) return std::nullopt;
  return (static_cast<std::size_t>(b1 & 0x3F) << 6 | (b2 & 0x3F)) - 0x100;
}

// The text variables `text` refers to, by number, each once, in the order first met.
inline std::vector<std::uint32_t> variables_of(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = text.find('\xEE'); i != std::string_view::npos; i = text.find('\xEE', i + 1)) {
    const std::optional<std::size_t> n = variable_at(text, i);
    if (n && std::find(out.begin(), out.end(), *n) == out.end()) out.push_back(static_cast<std::uint32_t>(*n));
  }
  return out;
}

}  // namespace qv::compose::detail
