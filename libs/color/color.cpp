#include "color/color.hpp"

#include "color/detail/text.hpp"

namespace qv {
namespace {

std::optional<int> hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return std::nullopt;
}

}  // namespace

std::optional<Color> Color::from_hex(std::string_view text) {
  const std::string_view trimmed = color_detail::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;

  std::string lower(trimmed);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  if (lower == "red") return rgb(1, 0, 0);
  if (lower == "green") return rgb(0, 128.0f / 255.0f, 0);
  if (lower == "blue") return rgb(0, 0, 1);
  if (lower == "black") return rgb(0, 0, 0);
  if (lower == "white") return rgb(1, 1, 1);

  std::string_view hex = trimmed;
  if (hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() == 3) {
    float c[3];
    for (int i = 0; i < 3; ++i) {
      const auto d = hex_digit(hex[static_cast<std::size_t>(i)]);
      if (!d) return std::nullopt;
      c[i] = static_cast<float>(*d * 17) / 255.0f;
    }
    return rgb(c[0], c[1], c[2]);
  }
  if (hex.size() == 6 || hex.size() == 8) {
    // An alpha pair is dropped unread, whatever it holds.
    float c[3];
    for (std::size_t i = 0; i < 3; ++i) {
      const auto hi = hex_digit(hex[2 * i]);
      const auto lo = hex_digit(hex[2 * i + 1]);
      if (!hi || !lo) return std::nullopt;
      c[i] = static_cast<float>(*hi * 16 + *lo) / 255.0f;
    }
    return rgb(c[0], c[1], c[2]);
  }
  return std::nullopt;
}

}  // namespace qv
