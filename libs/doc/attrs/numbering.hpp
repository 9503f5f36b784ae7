#pragma once
// Counters turned into the text a reader sees: list, note and page numbers in the nine number styles,
// the digit shapes of a run, and the caret codes of list number and separator expressions. Pure
// functions that never fail: what a style cannot show falls back to decimal digits, unknown codes
// vanish, and characters that are not digits pass unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doc/attrs/enums.hpp"

namespace qv::attrs {

// The number's text in `style`. 0 gives "0" in the arabic and roman styles, nothing in the letter
// styles, zeros in the zero-filled ones and one asterisk in `symbols`; from 4000 on the roman, letter
// and symbol styles give decimal digits. The zero-filled styles only widen (12345 stays whole).
std::string format(NumberStyle style, std::uint32_t n);

// Upper-case Roman numeral, built greedily from M, CM, D, CD, C, XC, L, XL, X, IX, V, IV, I; 0 gives
// "0". No upper limit (4000 gives MMMM), which `format` never relies on.
std::string roman(std::uint32_t n);

// The character to show for `c` under the digit setting: only the ASCII, Arabic-Indic (U+0660..0669)
// and Extended Arabic-Indic (U+06F0..06F9) digits are mapped, to the same value in the chosen set;
// `native` takes the digits of the script of `language` (a name such as "Bengali" or a tag such as
// "fa-IR"), or leaves the digit unchanged when the language names no script with its own digits.
char32_t map(Digits digits, char32_t c, std::string_view language);

// The expression with its caret codes replaced ("^#" by `number`, copied as it is; "^t" by a tab,
// "^n" by a forced line break, ...), line feeds and carriage returns dropped, unknown codes dropped
// with their caret, and a caret at the very end kept.
std::string expand_list_text(std::string_view expression, std::string_view number);

// The number a list item takes after one numbered `counter`: its own start (1 for a start of 0), or
// one more, staying at the largest u32. Composition and every text that quotes a list number count
// with it, so both read one numbering.
std::uint32_t next_list_number(std::optional<std::uint32_t> start_at, std::uint32_t counter);

}  // namespace qv::attrs
