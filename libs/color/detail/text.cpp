/*
 * Works byte by byte on plain ASCII characters, so multi-byte UTF-8 sequences pass through
 * unchanged.
 */
#include "color/detail/text.hpp"

namespace qv::color_detail {

std::string_view trim_nul(std::string_view text) {
  const std::size_t start = text.find_first_not_of('\0');
  if (start == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of('\0');
  // The result points into the caller's buffer and must not outlive it.
  return text.substr(start, last - start + 1);
}

std::string loose_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == ' ' || ch == '-' || ch == '_') continue;
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    out += ch;
  }
  return out;
}

}  // namespace qv::color_detail
