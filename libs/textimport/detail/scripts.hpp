#pragma once
// The split of a run's text where its script changes, which the Word and RTF readers share: both
// give a run's East Asian characters a font of their own (Word's rFonts eastAsia, RTF's \dbch\af).
#include <cstddef>
#include <string_view>

#include "base/utf8.hpp"

namespace qv::textimport::detail {

// Characters of the East Asian scripts: Hangul, the CJK radicals, symbols and punctuation, kana,
// bopomofo, the ideographs and their compatibility forms, and the full- and halfwidth forms.
inline bool east_asian(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x2FF0 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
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
