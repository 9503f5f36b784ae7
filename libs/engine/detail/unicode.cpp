// The one file of the engine that sees ICU.
#include "engine/detail/unicode.hpp"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "base/utf8.hpp"
#include "doc/markers.hpp"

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

// ICU's iterator over a UText that reads the UTF-8 bytes where they are: its native indexes are the
// byte offsets, so no UTF-16 copy is made and no offset needs mapping back.
struct Graphemes::Iterator {
  UText* text = nullptr;
  UBreakIterator* breaks = nullptr;
  ~Iterator() {
    if (breaks) ubrk_close(breaks);
    if (text) utext_close(text);
  }
};

Graphemes::Graphemes(std::string_view text) : text_(text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return;  // ICU's offsets are 32-bit
  auto it = std::make_unique<Iterator>();
  UErrorCode status = U_ZERO_ERROR;
  it->text = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) return;
  it->breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (U_FAILURE(status)) return;
  ubrk_setUText(it->breaks, it->text, &status);
  if (U_FAILURE(status)) return;
  it_ = std::move(it);
}

Graphemes::~Graphemes() = default;

namespace {

bool is_ascii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// Whether a cluster boundary lies between the bytes at `at - 1` and `at`, when both are ASCII: always
// but between CR and LF (no other rule joins two ASCII characters), so text that is mostly ASCII is
// split without asking ICU.
bool ascii_boundary(std::string_view text, std::size_t at) {
  return is_ascii(text[at - 1]) && is_ascii(text[at]) && !(text[at - 1] == '\r' && text[at] == '\n');
}

}  // namespace

std::size_t Graphemes::start_of(std::size_t pos) {
  if (pos >= text_.size()) return text_.size();
  // ICU moves an index inside a sequence to the sequence's start before it looks: the question is
  // then about that character, whose own cluster start is wanted.
  pos = story::snap(text_, pos);
  if (!it_ || pos == 0 || ascii_boundary(text_, pos)) return pos;
  const auto at = static_cast<int32_t>(pos);
  if (ubrk_isBoundary(it_->breaks, at)) return pos;
  const int32_t before = ubrk_preceding(it_->breaks, at);
  return before == UBRK_DONE ? 0 : static_cast<std::size_t>(before);
}

std::size_t Graphemes::next(std::size_t pos) {
  if (pos >= text_.size()) return text_.size();
  if (pos + 1 == text_.size() || (pos + 1 < text_.size() && ascii_boundary(text_, pos + 1))) return pos + 1;
  if (!it_) {
    std::size_t at = story::snap(text_, pos);
    utf8::next_code_point(text_, at);
    return at;
  }
  const int32_t after = ubrk_following(it_->breaks, static_cast<int32_t>(pos));
  return after == UBRK_DONE ? text_.size() : static_cast<std::size_t>(after);
}

std::size_t Graphemes::previous(std::size_t pos) {
  if (pos == 0) return 0;
  pos = std::min(pos, text_.size());
  if (pos == 1 || (pos >= 2 && ascii_boundary(text_, pos - 1))) return pos - 1;
  if (!it_) return story::snap(text_, pos - 1);
  const int32_t before = ubrk_preceding(it_->breaks, static_cast<int32_t>(pos));
  return before == UBRK_DONE ? 0 : static_cast<std::size_t>(before);
}

}  // namespace qv::detail
