/*
 * Cleans story text in one pass over its code points, then trims, so that spaces made from tabs at
 * the ends go too.
 */
#include "doc/xref.hpp"

#include "base/utf8.hpp"
#include "doc/markers.hpp"

namespace qv::xref {

std::string clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const utf8::Sequence seq = utf8::decode(text, i);
    // No well-formed sequence starts here: one byte is kept and the scan steps past it, so the
    // loop always ends.
    if (seq.len == 0) {
      out.push_back(text[i++]);
      continue;
    }
    if (seq.cp >= 0xE000 && seq.cp <= 0xE1FF) {
      // Marker characters and text variables.
    } else if (seq.cp == U'\t' || seq.cp == story::LINE_SEPARATOR) {
      out.push_back(' ');
    } else {
      out.append(text.substr(i, seq.len));
    }
    i += seq.len;
  }
  // The view points into the local `out`, so its text is copied for the caller.
  const std::string_view trimmed = utf8::trim_white_space(out);
  return std::string(trimmed);
}

}  // namespace qv::xref
