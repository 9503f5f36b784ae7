// The character-wise break rule of CJK text (breaker::cjk_pair).
#include "compose/breaker.hpp"
#include "compose/detail/cjk.hpp"

namespace qv::breaker {
namespace {

enum class Breaks : std::uint8_t { no, always, korean };

constexpr bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

constexpr bool is_hangul(char32_t c) {
  return in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F) || in(c, 0xA960, 0xA97F) || in(c, 0xAC00, 0xD7AF) ||
         in(c, 0xD7B0, 0xD7FF) || in(c, 0xFFA0, 0xFFDC);
}

constexpr bool is_ideograph(char32_t c) {
  return in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) || in(c, 0x20000, 0x2FA1F) ||
         in(c, 0x30000, 0x3134F) || c == 0x3005 || c == 0x3007 || in(c, 0x3021, 0x3029) || in(c, 0x3038, 0x303B);
}

// Kana, CJK symbols and punctuation, radicals, Bopomofo, enclosed and compatibility forms, Yi,
// vertical and compatibility forms, full-width forms and the small kana of the supplements.
constexpr bool is_other_cjk(char32_t c) {
  return in(c, 0x2E80, 0x2FDF) || in(c, 0x2FF0, 0x2FFF) || in(c, 0x3000, 0x303F) || in(c, 0x3040, 0x30FF) ||
         in(c, 0x3100, 0x312F) || in(c, 0x3190, 0x31FF) || in(c, 0x3200, 0x33FF) || in(c, 0xA000, 0xA4CF) ||
         in(c, 0xFE10, 0xFE1F) || in(c, 0xFE30, 0xFE4F) || in(c, 0xFF00, 0xFFEF) || in(c, 0x1AFF0, 0x1B16F);
}

Breaks breaks_anywhere(const shape::Glyph& g) {
  const char32_t c = g.ch;
  if (is_hangul(c)) return Breaks::korean;
  if (is_ideograph(c))
    return g.metrics().lang[0] == 'k' && g.metrics().lang[1] == 'o' && g.metrics().lang[2] == 0
               ? Breaks::korean
               : Breaks::always;
  return is_other_cjk(c) ? Breaks::always : Breaks::no;
}

bool counts(Breaks b, bool korean_char_breaks) {
  return b == Breaks::always || (b == Breaks::korean && korean_char_breaks);
}

}  // namespace

namespace detail {

bool korean_pair(const shape::Glyph& glyph, const shape::Glyph& next) {
  // Every Korean letter lies at or above the Hangul Jamo (U+1100): most text is done with at once.
  if (glyph.ch < 0x1100 || next.ch < 0x1100) return false;
  return breaks_anywhere(glyph) == Breaks::korean && breaks_anywhere(next) == Breaks::korean;
}

}  // namespace detail

bool cjk_pair(const shape::Glyph& glyph, const shape::Glyph& next, bool korean_char_breaks) {
  // Every class above starts at or past the Hangul Jamo (U+1100): most text is done with at once.
  if (glyph.ch < 0x1100 && next.ch < 0x1100) return false;
  return counts(breaks_anywhere(glyph), korean_char_breaks) || counts(breaks_anywhere(next), korean_char_breaks);
}

}  // namespace qv::breaker
