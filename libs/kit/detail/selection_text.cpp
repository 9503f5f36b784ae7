/*
 * Makes selection bytes UTF-8, either checking and repairing them or widening each Latin-1 byte.
 */
#include "kit/detail/selection_text.hpp"

#include "base/utf8.hpp"

namespace qv::ui::detail {

std::string selection_text(std::string_view bytes, bool latin1) {
  if (!latin1) return utf8::valid(bytes) ? std::string(bytes) : utf8::lossy(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (const unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Two bytes cover 0x80 to 0xff: 0xe9 gives 0xc3, then 0xa9.
      out.push_back(static_cast<char>(0xc0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
  }
  return out;
}

}  // namespace qv::ui::detail
