#pragma once
// The plain text of story text, as the clipboard and the XML export hand it to other programs.
#include <string>
#include <string_view>

namespace qv::cmd::xml {

// `text` without the characters U+E000 to U+E1FF (the markers standing for objects and breaks in a
// story) and with every forced line break (U+2028) turned into a line feed; everything else as it is.
std::string plain(std::string_view text);

// Whether `c` is one of the story's marker characters, U+E000 to U+E1FF.
constexpr bool is_private_marker(char32_t c) { return c >= 0xE000 && c <= 0xE1FF; }

// Whether the byte at `at` starts a character from U+E000 to U+E1FF (EE 80 80 to EE 87 BF), all three
// of its bytes present.
constexpr bool is_private_marker_at(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xEE &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x87 &&
         (static_cast<unsigned char>(text[at + 2]) & 0xC0) == 0x80;
}

}  // namespace qv::cmd::xml
