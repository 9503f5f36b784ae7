// The one file of the engine that sees ICU.
#include "engine/detail/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "base/utf8.hpp"

namespace qv::detail {
namespace {

UChar32 icu(char32_t c) { return static_cast<UChar32>(c); }

}  // namespace

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(icu(c), UCHAR_ALPHABETIC) != 0; }

bool is_alphanumeric(char32_t c) {
  constexpr std::uint32_t kNumbers = U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK;
  return is_alphabetic(c) || (U_GET_GC_MASK(icu(c)) & kNumbers) != 0;
}

bool is_uppercase(char32_t c) { return u_hasBinaryProperty(icu(c), UCHAR_UPPERCASE) != 0; }

std::string to_upper(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  std::u16string in;
  utf8::append_utf16(in, c);
  // A full mapping is at most three characters (Unicode's SpecialCasing), six units with surrogates.
  std::array<UChar, 16> out{};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strToUpper(out.data(), static_cast<int32_t>(out.size()), in.data(),
                                 static_cast<int32_t>(in.size()), "", &status);
  std::string result;
  if (U_FAILURE(status) || n <= 0 || n > static_cast<int32_t>(out.size())) {
    utf8::append(result, c);
    return result;
  }
  for (int32_t i = 0; i < n;) {
    UChar32 cp = 0;
    U16_NEXT(out.data(), i, n, cp);
    utf8::append(result, static_cast<char32_t>(cp));
  }
  return result;
}

std::string to_lower(std::string_view text) {
  const std::u16string in = utf8::to_utf16(text);
  if (in.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::string(text);
  // Lower-casing can lengthen a text (U+0130 gives two characters); ICU reports the size it needs.
  std::u16string out(in.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                   reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
                                   "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n), u'\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    std::string result;
    result.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n;) {
      UChar32 cp = 0;
      U16_NEXT(out.data(), i, n, cp);
      utf8::append(result, static_cast<char32_t>(cp));
    }
    return result;
  }
  return std::string(text);
}

}  // namespace qv::detail
