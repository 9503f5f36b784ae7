#pragma once
// The character classes and the case mapping typing reads (ICU, the Unicode version it carries):
// whether a letter or digit ends a word for autocorrect and typographer's quotes, and the capital
// form an autocorrected word's first letter takes.
#include <string>
#include <string_view>

namespace qv::detail {

// The Alphabetic property.
bool is_alphabetic(char32_t c);
// Alphabetic, or a number: general category Nd, Nl or No.
bool is_alphanumeric(char32_t c);
// The Uppercase property.
bool is_uppercase(char32_t c);
// The full upper-case mapping of one character in the root locale, as UTF-8: it may be several
// characters ("ß" gives "SS"). A value that is no Unicode scalar gives U+FFFD.
std::string to_upper(char32_t c);
// The full lower-case mapping of a UTF-8 text in the root locale (context-dependent forms such as a
// word-final sigma included); malformed bytes read as U+FFFD.
std::string to_lower(std::string_view text);

}  // namespace qv::detail
