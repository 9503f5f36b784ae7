#pragma once
// ASCII case folding for names that compare "ignoring ASCII case" (font families and styles, unit
// words, keys): only A-Z and a-z fold; every other byte, UTF-8 sequences included, compares as is.
#include <string>
#include <string_view>

namespace qv::ascii {

constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = to_lower(c);
  return out;
}

constexpr bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

}  // namespace qv::ascii
