#include "compose/glyph.hpp"

namespace qv::shape {

std::array<char, 4> primary_subtag(std::string_view tag) {
  std::array<char, 4> out{};
  std::size_t n = 0;
  while (n < tag.size() && tag[n] != '-' && tag[n] != '_') {
    const char c = tag[n];
    const bool upper = c >= 'A' && c <= 'Z';
    if (n == 3 || !(upper || (c >= 'a' && c <= 'z'))) return {};
    out[n++] = upper ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (n < 2) return {};
  return out;
}

}  // namespace qv::shape
