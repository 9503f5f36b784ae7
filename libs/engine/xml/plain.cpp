/*
 * Scans UTF-8 text once, testing for a three-byte sequence at each position and copying other
 * bytes singly, so other characters survive whole.
 */
#include "engine/xml/plain.hpp"

namespace qv::cmd::xml {

std::string plain(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_private_marker_at(text, i)) {
      i += 3;
    } else if (text.substr(i, 3) == "\xE2\x80\xA8") {
      out += '\n';
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace qv::cmd::xml
