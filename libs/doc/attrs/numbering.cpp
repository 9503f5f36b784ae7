/*
 * Turns counters into list, note and page number text and expands the caret codes around them. The
 * style switch tries zero-filled forms first, then sends large numbers to plain decimal, and only
 * then builds Roman numerals, letters or symbols. Digit mapping works separately, on one code
 * point at a time. A bullet label shares the caret expander with numbered lists but has no number
 * to pass. No state is kept between calls.
 */
#include "doc/attrs/numbering.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "base/utf8.hpp"
#include "doc/attrs/para.hpp"

namespace qv::attrs {

namespace {

// Styles other than the zero-filled ones show numbers up to this one in their own form.
constexpr std::uint32_t own_form_limit = 4000;

std::string decimal(std::uint32_t n, std::size_t width = 1) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;  // ten digits always fit
  const auto digits = static_cast<std::size_t>(end - buf);
  std::string out;
  // The test keeps the unsigned subtraction from wrapping when the number is already wider: 7 at
  // width 3 gives "007", 12345 at width 4 stays whole.
  if (digits < width) out.assign(width - digits, '0');
  out.append(buf, digits);
  return out;
}

std::string repeated(std::string_view unit, std::size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// Touches only the bytes A to Z, so the UTF-8 bytes of other characters in a language name stay
// intact.
void lower_ascii(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

std::string roman(std::uint32_t n) {
  if (n == 0) return "0";
  // Values must stay in descending order with the subtractive pairs in place, since each is used
  // up before the next: 1994 takes M, CM, XC, IV and gives MCMXCIV.
  static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 13> pairs{{
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"},
  }};
  std::string out;
  for (const auto& [value, letters] : pairs) {
    while (n >= value) {
      out += letters;
      n -= value;
    }
  }
  return out;
}

std::string format(NumberStyle style, std::uint32_t n) {
  switch (style) {
    case NumberStyle::arabicLeadingZero: return decimal(n, 2);
    case NumberStyle::arabicThreeDigits: return decimal(n, 3);
    case NumberStyle::arabicFourDigits: return decimal(n, 4);
    default: break;
  }
  // The limit also bounds the length of the repeating forms: 3999 in letters is already 154
  // characters.
  if (style == NumberStyle::arabic || n >= own_form_limit) return decimal(n);
  switch (style) {
    case NumberStyle::upperRoman: return roman(n);
    case NumberStyle::lowerRoman: {
      std::string out = roman(n);
      lower_ascii(out);
      return out;
    }
    case NumberStyle::upperLetters:
    case NumberStyle::lowerLetters: {
      // Zero must leave before the subtraction below, which would wrap.
      if (n == 0) return {};
      const std::uint32_t k = n - 1;
      const char first = style == NumberStyle::upperLetters ? 'A' : 'a';
      // Letters repeat rather than count in base 26: 26 gives Z, 27 gives AA and 28 gives BB, not
      // AB.
      return std::string(k / 26 + 1, static_cast<char>(first + k % 26));
    }
    case NumberStyle::symbols: {
      static constexpr std::array<std::string_view, 6> symbols{"*", "\u2020", "\u2021", "\u00A7", "\u00B6", "\u2016"};
      // Zero shares the asterisk of 1. After six symbols the cycle restarts doubled, so 7 gives
      // "**".
      const std::uint32_t k = n == 0 ? 0 : n - 1;
      return repeated(symbols[k % 6], k / 6 + 1);
    }
    default: return decimal(n);
  }
}

char32_t map(Digits digits, char32_t c, std::string_view language) {
  int d = -1;
  if (c >= U'0' && c <= U'9') d = static_cast<int>(c - U'0');
  else if (c >= 0x0660 && c <= 0x0669) d = static_cast<int>(c - 0x0660);
  else if (c >= 0x06F0 && c <= 0x06F9) d = static_cast<int>(c - 0x06F0);
  if (d < 0) return c;

  char32_t zero = 0;
  switch (digits) {
    // Leaves even Arabic-Indic digits as they came, whereas `arabic` turns them into ASCII.
    case Digits::default_: return c;
    case Digits::arabic: zero = U'0'; break;
    case Digits::hindi: zero = 0x0660; break;
    case Digits::farsi: zero = 0x06F0; break;
    case Digits::native: {
      // The language's script, by name ("Bengali: India") or by tag ("fa-IR"), ASCII letters lowered.
      std::string lang(language);
      lower_ascii(lang);
      struct Script {
        std::string_view prefix;
        char32_t zero;
      };
      // The first matching prefix wins. Tag prefixes keep their hyphen so that "ar-" cannot match
      // a name such as "Armenian"; bare two-letter tags are therefore compared whole below.
      static constexpr Script scripts[] = {
          {"arabic", 0x0660},   {"ar-", 0x0660},      {"persian", 0x06F0}, {"farsi", 0x06F0},
          {"urdu", 0x06F0},     {"fa-", 0x06F0},      {"ur-", 0x06F0},     {"hindi", 0x0966},
          {"marathi", 0x0966},  {"nepali", 0x0966},   {"sanskrit", 0x0966}, {"bengali", 0x09E6},
          {"gujarati", 0x0AE6}, {"punjabi", 0x0A66},  {"tamil", 0x0BE6},   {"telugu", 0x0C66},
          {"kannada", 0x0CE6},  {"malayalam", 0x0D66}, {"thai", 0x0E50},   {"lao", 0x0ED0},
          {"tibetan", 0x0F20},  {"burmese", 0x1040},  {"khmer", 0x17E0},
      };
      if (lang == "ar") {
        zero = 0x0660;
      } else if (lang == "fa" || lang == "ur") {
        zero = 0x06F0;
      } else if (lang.size() > 2) {
        for (const Script& s : scripts) {
          if (lang.starts_with(s.prefix)) {
            zero = s.zero;
            break;
          }
        }
      }
      // Zero can mean "no script found" because no digit set in the table starts at U+0000.
      if (zero == 0) return c;
      break;
    }
  }
  // Works because each set's ten digits are consecutive: 7 under `hindi` is 0x0660 + 7, U+0667.
  return zero + static_cast<char32_t>(d);
}

std::uint32_t next_list_number(std::optional<std::uint32_t> start_at, std::uint32_t counter) {
  // An explicit start wins over the counter even when it is lower: a start of 3 after item 10
  // gives 3.
  if (start_at) return std::max<std::uint32_t>(*start_at, 1);
  return counter == std::numeric_limits<std::uint32_t>::max() ? counter : counter + 1;
}

std::string expand_list_text(std::string_view expression, std::string_view number) {
  std::string out;
  out.reserve(expression.size() + number.size());
  for (std::size_t i = 0; i < expression.size();) {
    const char c = expression[i];
    if (c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    if (c != '^') {
      out.push_back(c);  // bytes of other characters, malformed ones included, are copied as they are
      ++i;
      continue;
    }
    // Handled first so that reading the code after the caret stays inside the expression.
    if (i + 1 == expression.size()) {
      out.push_back('^');
      break;
    }
    const char code = expression[i + 1];
    std::size_t code_len = 1;
    // A code outside ASCII must be skipped as a whole character, or its remaining bytes would be
    // copied as stray text. When decoding gives no length, one byte is skipped.
    if (static_cast<unsigned char>(code) >= 0x80) {
      const utf8::Sequence seq = utf8::decode(expression, i + 1);
      if (seq.len > 0) code_len = seq.len;
    }
    // Moves past caret and code together, so the second caret of "^^#" cannot start a new code and
    // the result is "^#". Inserted text is not scanned again, so carets in `number` survive.
    i += 1 + code_len;
    switch (code) {
      case '#': out += number; break;
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case '^': out += '^'; break;
      case 't': out += '\t'; break;
      case 'n': out += "\u2028"; break;
      case 'i': out += "\uE005"; break;  // indent-to-here marker
      case 'y': out += "\uE006"; break;  // right-indent tab marker
      case 's': out += "\u00A0"; break;
      case 'S': out += "\u202F"; break;
      case 'm': out += "\u2003"; break;
      case '>': out += "\u2002"; break;
      case 'f': out += "\u2001"; break;
      case '<': out += "\u2009"; break;
      case '|': out += "\u200A"; break;
      case '.': out += "\u2008"; break;
      case '/': out += "\u2007"; break;
      case '=': out += "\u2013"; break;
      case '_': out += "\u2014"; break;
      case '~': out += "\u2011"; break;
      case '[': out += "\u2018"; break;
      case ']': out += "\u2019"; break;
      case '{': out += "\u201C"; break;
      case '}': out += "\u201D"; break;
      default: break;  // not a code: dropped with its caret
    }
  }
  return out;
}

std::string ParaProps::bullet_label() const {
  std::string label;
  label.reserve(bullet_char.size() + list_separator.size());
  // Carets in the bullet itself are literal; only the separator is expanded, and there "^#" adds
  // nothing because the number is empty.
  for (char c : bullet_char)
    if (c != '\n' && c != '\r') label.push_back(c);
  label += expand_list_text(list_separator, {});
  return label;
}

}  // namespace qv::attrs
