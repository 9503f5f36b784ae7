#pragma once
// Text-variable markers in story text: variable n (below 256) stands in the text as the character
// U+E100 + n, in UTF-8 the three bytes EE, 84 + n / 64, 80 + n mod 64.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv::story {

inline constexpr char32_t FIRST_VARIABLE = 0xE100;

// The marker of variable `n` (below 256).
inline std::string variable_mark(std::size_t n) {
  return {static_cast<char>(0xEE), static_cast<char>(0x84 + n / 64), static_cast<char>(0x80 + n % 64)};
}

// The variable number of the marker starting at text[i], if one starts there.
inline std::optional<std::size_t> variable_at(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xEE) return std::nullopt;
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  const auto b2 = static_cast<unsigned char>(text[i + 2]);
  if (b1 < 0x84 || b1 > 0x87 || (b2 & 0xC0) != 0x80) return std::nullopt;
  return (static_cast<std::size_t>(b1 & 0x3F) << 6 | (b2 & 0x3F)) - 0x100;
}

// Calls `visit(at, n)` for every variable marker of the text, in text order: at its byte offset, n its
// variable. In UTF-8 the byte EE only ever leads a three-byte character, so each one found is a
// character start, and a marker's own bytes need no second look.
template <class F>
void for_each_variable(std::string_view text, F&& visit) {
  for (std::size_t at = text.find('\xEE'); at != std::string_view::npos; at = text.find('\xEE', at + 1)) {
    if (const std::optional<std::size_t> n = variable_at(text, at)) {
      visit(at, *n);
      at += 2;  // the marker's last byte; the loop steps past it
    }
  }
}

}  // namespace qv::story
