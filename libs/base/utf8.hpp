#pragma once
// UTF-8 helpers shared by every parser and writer of text: decoding one sequence strictly (no
// overlong forms, no surrogates, nothing past U+10FFFF), encoding, UTF-16, the Unicode white-space
// set, and the quoted form in which messages and keys show a text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::utf8 {

struct Sequence {
  char32_t cp = 0;
  std::size_t len = 0;  // 0: the bytes at the position are not a well-formed sequence
};

// The well-formed sequence at text[pos] (pos < text.size()); len 0 when there is none.
Sequence decode(std::string_view text, std::size_t pos);

namespace detail {
char32_t next_multibyte(std::string_view text, std::size_t& pos);
}

// The code point at `pos`, advancing `pos` past it. A byte that does not start a well-formed sequence
// gives U+FFFD and advances by that one byte, so malformed text is never read out of bounds. ASCII is
// read in place: most text is ASCII, and the full decoder is a call.
// Precondition: pos < text.size().
inline char32_t next_code_point(std::string_view text, std::size_t& pos) {
  if (const auto b = static_cast<unsigned char>(text[pos]); b < 0x80) {
    ++pos;
    return b;
  }
  return detail::next_multibyte(text, pos);
}

// Appends the UTF-16 code units of a code point (at most U+10FFFF) to `out`, any container of
// char16_t with push_back: one unit, or a surrogate pair past U+FFFF. Gives the number of units.
template <typename Units>
int append_utf16(Units& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
    return 1;
  }
  out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  return 2;
}

// True when the whole text is well-formed UTF-8.
bool valid(std::string_view text);

// The first position from `pos` on whose byte is not ASCII (0x80 or above), or the text's size: a
// run of ASCII is passed eight bytes at a time, as books and most texts read are nearly all ASCII.
std::size_t ascii_end(std::string_view text, std::size_t pos);

// The text with each byte that does not start a well-formed sequence replaced by U+FFFD: for showing
// bytes from outside (file names, system messages) as text, never for a name that is used again.
std::string lossy(std::string_view text);

// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values past U+10FFFF).
void append(std::string& out, char32_t c);

// The UTF-16 code units of a UTF-8 text; bytes that are not well-formed become U+FFFD.
std::u16string to_utf16(std::string_view text);

// UTF-8 of big-endian UTF-16 bytes, as ICC profiles and swatch-exchange files hold text: a surrogate
// without its partner becomes U+FFFD and an odd last byte is left out.
std::string from_utf16be(std::span<const std::uint8_t> bytes);

// True for the code points Unicode gives the White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The text without White_Space code points at either end. Malformed bytes count as ordinary
// characters, so a text is never cut inside a sequence. Costs the white space removed, not the text.
std::string_view trim_white_space(std::string_view text);
// The first `limit` bytes of `text` at most, cut back to the start of a code point.
std::string_view prefix(std::string_view text, std::size_t limit);

// Appends the text in double quotes with \", \\, \n, \r, \t, \0 and \u{hex} for the other control
// characters, so a quoted name can never run into the text that follows it.
void append_quoted(std::string& out, std::string_view text);
std::string quote(std::string_view text);

}  // namespace qv::utf8
