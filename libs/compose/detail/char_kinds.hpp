#pragma once
// Character kinds that composition's text rules share: the digits of consecutive-numeral rules and of
// nested styles up to digits, and the letters of nested styles up to letters.
namespace qv::compose::detail {

// ASCII 0 to 9, or a character from U+00B2 on that Unicode gives a numeric type (superscript
// digits, fractions, other scripts' digits, CJK numerals with a numeric value).
bool is_numeric(char32_t c);

// ASCII letters, or a character from U+00AA on with the Unicode Alphabetic property.
bool is_letter(char32_t c);

}  // namespace qv::compose::detail
