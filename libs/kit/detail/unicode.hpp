#pragma once
// The Unicode services the right-to-left layer uses, over ICU (unicode.cpp sees it, and rtl_bidi.cpp
// for the bidirectional algorithm): bidi classes, mirroring, white space, the characters that draw as nothing,
// extended grapheme clusters, Arabic shaping into presentation forms, and the UTF-16 form of a UTF-8
// text with the offsets between the two. Interface thread only (the break iterator is reused).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ui::detail {

// The UTF-16 form of a UTF-8 text, as ICU takes it, and where each unit and byte lie in the other
// form. A byte that does not start a well-formed sequence is one U+FFFD, so every byte belongs to
// exactly one character.
struct Utf16Text {
  std::u16string units;
  // For each byte, the first unit of the character it belongs to; one more entry for the end.
  std::vector<std::uint32_t> unit_of_byte;
  // For each unit, the first byte of its character; one more entry for the end.
  std::vector<std::uint32_t> byte_of_unit;

  explicit Utf16Text(std::string_view text);
};

// One of the twelve classes that can make a text right to left: R, AL, AN and the explicit
// embedding, override and isolate controls.
bool starts_rtl(char32_t c);
// Bidi class WS or an isolate control: what rule L1 gives back to the paragraph level at a line's end.
bool resets_at_line_end(char32_t c);
// The Bidi_Mirroring_Glyph of a character, or the character itself.
char32_t mirrored(char32_t c);
// The White_Space property.
bool is_white_space(char32_t c);
// Characters that have no glyph of their own and must show as nothing: the default ignorable code
// points (bidi controls, the marks LRM, RLM and ALM, joiners, variation selectors, the soft hyphen)
// and the carriage return.
bool draws_as_nothing(char32_t c);
// Nonspacing and enclosing marks: they stay after their base when a run is reversed.
bool is_combining_mark(char32_t c);
// A letter that Arabic shaping may give another form (the joining letters and marks of the Arabic
// blocks): a piece without one needs no shaping.
bool may_shape(char32_t c);

// The byte offsets of the extended grapheme cluster boundaries of `text[begin, end)`, `begin` and
// `end` included. Bytes that are not well-formed UTF-8 are clusters of their own.
std::vector<std::size_t> grapheme_boundaries(std::string_view text, std::size_t begin, std::size_t end);

// Arabic letters in logical order replaced by their joined presentation forms, lam followed by alef
// by the ligature (the result may be shorter), into `out`. Text without Arabic letters comes back
// unchanged, as does text ICU refuses.
void shape_arabic(std::u16string_view units, std::u16string& out);

}  // namespace qv::ui::detail
