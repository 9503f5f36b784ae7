#pragma once
// The East Asian characters of a run, which the Word and RTF readers give a font of their own
// (Word's rFonts eastAsia, RTF's \dbch\af) and the RTF export writes in its \dbch font: one test
// for all three, so the text an export marks East Asian is the text its reader gives that font.
#include <cstddef>
#include <string_view>

#include "base/utf8.hpp"

namespace qv::textimport::detail {

// Characters of the East Asian scripts: Hangul, the CJK radicals, symbols and punctuation, kana and
// its supplements, bopomofo, Yi, the ideographs and their compatibility forms, the vertical forms,
// and the full- and halfwidth forms. None lies below U+1100, whose UTF-8 starts with E1.
inline bool east_asian(char32_t c) {
  const auto in = [c](char32_t lo, char32_t hi) { return c >= lo && c <= hi; };
  return in(0x1100, 0x11FF) || in(0x2E80, 0x2FFF) || in(0x3000, 0x9FFF) || in(0xA000, 0xA4CF) ||
         in(0xA960, 0xA97F) || in(0xAC00, 0xD7FF) || in(0xF900, 0xFAFF) || in(0xFE10, 0xFE1F) ||
         in(0xFE30, 0xFE4F) || in(0xFF00, 0xFFEF) || in(0x1AFF0, 0x1B16F) || in(0x20000, 0x3FFFF);
}

// Whether `text` holds an East Asian character.
inline bool has_east_asian(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0xE1) {
      ++pos;
      continue;
    }
    if (east_asian(utf8::next_code_point(text, pos))) return true;
  }
  return false;
}

// Calls `piece(text, east)` for each stretch of `text` whose characters are all East Asian or all
// not, in order; text of one script is one stretch. Empty text gives none.
template <class Piece>
void split_east_asian(std::string_view text, Piece&& piece) {
  std::size_t start = 0;
  bool east = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const bool e = east_asian(utf8::next_code_point(text, pos));
    if (at > start && e != east) {
      piece(text.substr(start, at - start), east);
      start = at;
    }
    east = e;
  }
  if (start < text.size()) piece(text.substr(start), east);
}

}  // namespace qv::textimport::detail
