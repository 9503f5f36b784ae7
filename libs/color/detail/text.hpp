#pragma once
// Small text helpers shared by the colour module: UTF-8 for its parsers (hex colours, profile
// descriptions), UTF-16 for the profiles it writes, and the quoted form that keys are made of.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::color_detail {

// True for the code points Unicode gives the White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The text without White_Space code points at either end. Bytes that are not valid UTF-8 count as
// ordinary characters, so a malformed text is never cut in the middle of a sequence.
std::string_view trim_white_space(std::string_view text);

// The text without NUL characters at either end.
std::string_view trim_nul(std::string_view text);

// The code point of the UTF-8 sequence at `pos`, advancing `pos` past it. A byte that does not start
// a valid sequence (stray continuation, overlong form, surrogate, past U+10FFFF, cut short) gives
// U+FFFD and advances by that one byte, so a malformed text is never read out of bounds.
// Precondition: pos < text.size().
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values past U+10FFFF).
void append_utf8(std::string& out, char32_t c);

// The UTF-16 code units of a UTF-8 text; bytes that are not valid UTF-8 become U+FFFD.
std::u16string to_utf16(std::string_view text);

// Appends the text in double quotes with \", \\, \n, \r, \t, \0 and \u{hex} for other control
// characters, so that a quoted name can never run into the text that follows it in a key.
void append_quoted(std::string& out, std::string_view text);

// Lower-cases the ASCII letters A-Z and drops every space, hyphen-minus and underscore: the loose
// form in which rendering intents and blend modes are matched by name.
std::string loose_name(std::string_view text);

}  // namespace qv::color_detail
