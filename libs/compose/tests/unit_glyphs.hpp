#pragma once
// Fixed glyph lists with unit advances for the breaking and hyphenation tests, written as short
// strings, and the breaks written back the same way.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "compose/breaker.hpp"
#include "compose/glyph.hpp"

namespace qv::test {

// One glyph per character of `spec`, advance 1, space width 1, font size 3 (so a hyphen is 1 wide):
// - ' ' a word space with a break after it; '_' a word space with no break after it;
// - '=' no glyph: the glyph before it is a hyphenation point;
// - '\n' a forced line end (U+2028), '#' a column break (U+E002), both of advance 0;
// - '^' a glyph that continues the cluster before it;
// - any other character a letter with no break after it.
// Text positions are byte offsets into `spec` with the '=' marks taken out (unit_text gives it).
inline std::vector<shape::Glyph> unit_glyphs(std::string_view spec) {
  std::vector<shape::Glyph> out;
  // At most a glyph a byte: a list of a million glyphs grown from empty copied itself twenty times.
  out.reserve(spec.size());
  std::size_t byte = 0;
  for (std::size_t pos = 0; pos < spec.size();) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(spec, pos);
    if (c == U'=') {
      if (!out.empty()) out.back().break_after = shape::HYPHEN_BREAK;
      continue;
    }
    shape::Glyph g;
    g.text_pos = byte;
    g.text_len = pos - at;
    byte += g.text_len;
    g.ch = c;
    g.advance = 1;
    g.own_run().space_width = 1;
    g.own_run().size = 3;
    switch (c) {
      case U' ':
        g.break_after = shape::MAY_BREAK;
        break;
      case U'_':
        g.ch = U' ';
        break;
      case U'\n':
        g.ch = U'\u2028';
        g.advance = 0;
        break;
      case U'#':
        g.ch = U'\uE002';
        g.advance = 0;
        break;
      case U'^':
        g.cluster_tail = true;
        break;
      default:
        break;
    }
    out.push_back(g);
  }
  return out;
}

// The text the glyphs of unit_glyphs(spec) point into.
inline std::string unit_text(std::string_view spec) {
  std::string out;
  for (const char c : spec)
    if (c != '=') out += c;
  return out;
}

// The lines as text, joined by '|': each line's characters without trailing spaces and break
// characters, with '-' after a hyphenated one.
inline std::string lines_of(const std::vector<shape::Glyph>& glyphs, const std::vector<breaker::Break>& breaks) {
  std::string out;
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    if (i) out += '|';
    std::string line;
    for (std::size_t k = breaks[i].first; k < breaks[i].end && k < glyphs.size(); ++k) {
      const char32_t c = glyphs[k].ch;
      if (c != U'\u2028' && c != U'\uE002') utf8::append(line, c);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    if (breaks[i].hyphenated) out += '-';
  }
  return out;
}

}  // namespace qv::test
